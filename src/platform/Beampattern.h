#pragma once
// User beam-pattern tables from a text file or configuration keys, and the dump of an element's
// directivity over a grid of world directions.

#include "numerics/PhysicalTypes.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talv
{

namespace config
{
class Config;
}
class Transducer;

/// Directivity tables over local bearing and local depression on one shared angle grid: N entries
/// evenly spaced from the minimum to the maximum angle. Values are linear amplitude factors.
struct Beampattern
{
    std::vector<double> m_DiHorizontal;
    std::vector<double> m_DiVertical;
    Angle m_MinAngle{0.0};
    Angle m_MaxAngle{0.0};
};

/// What is wrong with a table of user directivities ("Beam pattern maximum angle -90 must be above
/// minimum angle 90"); empty when it can be used: two or more entries in each table, tables of one
/// length, finite values, a maximum angle above the minimum with room for the entries between them.
std::string BeampatternFault(const std::vector<double>& horizontal, const std::vector<double>& vertical,
                             Angle minAngle, Angle maxAngle);

/// Text file of white-space separated numbers: N, minimum and maximum angle (degrees), then N horizontal
/// and N vertical values. Empty after an error entry that names the file and `key`, the key that named
/// it (when given), and says what is wrong.
std::optional<Beampattern> ReadTextBeampattern(const std::string& filename, const std::string& key = {});

/// The keys prefix + ".beampattern.min_angle", ".max_angle", ".di_horizontal", ".di_vertical" (for example
/// with the prefix "sonars.projector"). Empty after an error entry for each key that cannot be read.
std::optional<Beampattern> ReadConfigFileBeampattern(const config::Config& config, const std::string& prefix);
/// The same through the shared configuration; a null configuration reads nothing (empty, no entry).
std::optional<Beampattern> ReadConfigFileBeampattern(const std::shared_ptr<config::Config>& config,
                                                     const std::string& prefix);

/// Writes "V H D" lines for every whole-degree world depression V and bearing H in -90..90 (V slowest),
/// D the element's directivity at its centre frequency.
bool WriteBeamPattern(const std::string& filename, const std::shared_ptr<Transducer>& element);

} // namespace talv
