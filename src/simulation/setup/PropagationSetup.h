#pragma once
// Propagation set-up from the configuration: the propagation model with its fan, range axis, bounce
// limits, eigenray limit and attenuation switch, the Bellhop beam type, the depth step and the range
// check against the grid. Each logs its own error before giving an empty result or false, and writes
// the defaults it uses back into the configuration.

#include <cstdint>
#include <memory>

namespace talv
{

namespace config
{
class Config;
}
namespace prop
{
class Propagation;
}
class Grid;

/// A ray-trace, eigenray or transmission-loss run (`simType`) of the Bellhop model: Bellhop's sea surface
/// is a pressure-release boundary, and no surface model takes part.
bool BellhopTakesNoSurface(const config::Config& config, std::uint32_t simType);
/// A ray-trace or transmission-loss run of the Bellhop model: Bellhop follows each ray to the end of the
/// range, and no bounce limit takes part (an eigenray run sorts Bellhop's arrivals by them).
bool BellhopTakesNoBounceLimits(const config::Config& config, std::uint32_t simType);
/// In a ray-trace, eigenray or transmission-loss run of the Bellhop model, sets aside
/// (config::Config::SetAside) the keys Bellhop takes no part in, each named once as not used: the sea
/// surface's model (Bellhop's surface is a pressure-release boundary) and, but in an eigenray run (whose
/// arrivals they sort), the bounce limits (Bellhop follows each ray to the end of the range).
void SetAsideKeysBellhopDoesNotTake(const config::Config& config, std::uint32_t simType);

/// The propagation model of `propagation.model` with its fan, range axis, bounce limits, eigenray
/// limit and attenuation switch (also given to the grid). `simType` is the run's type code (0 when unknown):
/// a geometric ray trace says that it does not use a range minimum above 0, and the geometric model reads
/// the bounce limits only in a ray trace (or a run of no known type).
std::shared_ptr<prop::Propagation> ReadPropagation(config::Config& config, const std::shared_ptr<Grid>& grid,
                                                   std::uint32_t simType = 0);
/// The beam type of `propagation.bellhop.beams` given to a Bellhop model; other models are left alone.
/// A beam type given that is none of the three ends the set-up: false after the error naming the key.
bool ApplyBellhopBeams(const config::Config& config, const std::shared_ptr<prop::Propagation>& model);
/// The wall-clock limit of each Bellhop run (`propagation.bellhop.time_limit`, seconds, one hour when
/// missing) given to a Bellhop model, and the bound on its integration steps; other models pass.
bool ApplyBellhopLimits(const config::Config& config, const std::shared_ptr<prop::Propagation>& model);
/// The wall-clock limit in seconds of each run of an outside program, from `key` (a number or a time with a
/// unit); `seconds` holds the default and is left as it is when the key is missing. A limit not above 0
/// ends the set-up with "{part} - time limit of {} s is not above 0 ({key})", a value that cannot be read
/// with the report of KeysReadable: false. The limit taken is logged naming the key.
bool ReadTimeLimit(const config::Config& config, const char* key, const char* part, double& seconds);
/// The depth step of `propagation.depth_inc` (1 m when missing, written back).
bool ApplyDepthInc(config::Config& config, const std::shared_ptr<prop::Propagation>& propagation);

/// True when the propagation model's maximum range lies below the grid's; an error otherwise.
bool CheckPropagationDistance(const std::shared_ptr<prop::Propagation>& propagation,
                              const std::shared_ptr<Grid>& grid);

} // namespace talv
