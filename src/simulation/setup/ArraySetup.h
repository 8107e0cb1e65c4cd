#pragma once
// The projector and receiver arrays of the imaging and time-series runs, from the `sonars.projector`
// and `sonars.receiver` keys: elements, array kind, position, orientation, linear layout, user beam
// pattern and the optional beam-pattern dump. Each logs its own error before giving false, and writes
// the defaults it uses back into the configuration.

#include "numerics/PhysicalTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace talv
{

namespace config
{
class Config;
}
class ProjectorArray;
class ReceiverArray;
enum eSonarSide : std::int32_t;

/// The projector array of the `sonars.projector` keys: elements, array kind, position, orientation,
/// linear layout, user beam pattern; initialised. `array` holds it as soon as it is made, even when a
/// later step fails. `setSizes` is handed to the element creation.
bool ReadProjectorArray(config::Config& config, bool setSizes, std::shared_ptr<ProjectorArray>& array);
/// The same for the receiver array, at the projector array's frequency and bandwidth (false without
/// one). `soundSpeed`, when given, is the mean sound speed the element spacing is checked against.
bool ReadReceiverArray(config::Config& config, bool setSizes, const ProjectorArray* projector,
                       std::optional<double> soundSpeed, std::shared_ptr<ReceiverArray>& array);
/// Orientation of one array ("projector" or "receiver") from its side, bearing and depression keys;
/// the results are left as they were when it gives false.
bool ReadTransAngles(const config::Config* config, const std::string& kind, VerAngle& depression,
                     HorAngle& bearing, eSonarSide& side);

} // namespace talv
