#pragma once
// Environment set-up from the configuration: the sea-floor model, the sound-speed profile and the
// marine-life density; and the set-up sequence shared by the ray-trace, eigenray and
// transmission-loss engines: the ocean description (bottom, surface, environment check, grid with its
// bottom and sound-speed profile), the projector and the propagation model, in the order the engines
// need them. Each reader logs its own error before giving an empty result or false.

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
namespace math
{
class IInterpolant1D;
}
namespace prop
{
class Propagation;
}
class Bottom;
class Environment;
class FakeGrid;
class Grid;
class Projector;
class SimBase;
class Surface;

/// The sea-floor model of `environment.bottom.model` with its sediment `environment.bottom.type` (the
/// defaults used are written back), and for BOUNCE the time limit of its runs
/// (`environment.bottom.bounce_time_limit`, one hour when missing).
std::shared_ptr<Bottom> ReadBottom(config::Config& config);
/// The sound-speed profile of the `environment.ssp` keys: dimension 0 (constant speed) or 1.
bool ReadSsp(const config::Config& config, int& dimension, std::vector<Length>& depths,
             std::vector<double>& speeds);
/// ReadSsp handed to the grid.
bool ApplySsp(const config::Config& config, const std::shared_ptr<Grid>& grid);

/// The sea-surface model of `environment.surface.model` (default "TR9407"); null after an error entry.
std::shared_ptr<Surface> ReadSurface(const config::Config& config);

/// The environment model of `environment.model` (default "Constant"); null after an error entry.
std::shared_ptr<Environment> ReadEnvironmentModel(const config::Config& config);
/// The grid of `environment.grid` (default "FakeGrid"); null after an error entry.
std::shared_ptr<FakeGrid> ReadGrid(const config::Config& config);

/// The cross resolution a run takes when `environment.bottom.cross_res` is missing (m).
inline constexpr double kDefaultCrossRes = 0.1;

/// The size of the reverberation patches across the look direction, `environment.bottom.cross_res` (a
/// length; kDefaultCrossRes when missing); nothing after an error entry: a value not above 0, or one that
/// cannot be read, ends the set-up naming the key.
std::optional<double> ReadCrossRes(const config::Config& config);
/// Marine-life density of `environment.volume.marine_density`: 0 low (default), 1 medium, 2 high.
int VolReverbLevel(const config::Config* config);

/// The models of one engine's set-up. The engine keeps the projector and the propagation model; the
/// others live on through the grid and the propagation model.
struct SRayEngineModels
{
    std::shared_ptr<math::IInterpolant1D> m_BottomInterp;
    std::shared_ptr<math::IInterpolant1D> m_SurfaceInterp;
    std::shared_ptr<Bottom> m_Bottom;
    std::shared_ptr<Surface> m_Surface;
    std::shared_ptr<FakeGrid> m_Grid;
    std::shared_ptr<Projector> m_Projector;
    std::shared_ptr<prop::Propagation> m_Propagation;
};

/// The common set-up of the engine up to its sound-speed profile, then the projector's frequency
/// handed to the grid and the two boundary models. The transmission-loss engine (type 3) neither
/// checks ray tracing nor stretches the flat bottom to the propagation range, and initialises the grid
/// itself at the end of its set-up. False at the first failing step (each reports its own error).
bool SetupRayEngine(SimBase& engine, SRayEngineModels& models);

/// The bottom profile of the `environment.bottom` keys on the grid: a flat bottom at
/// `environment.bottom.depth` (reaching 1.05 times `rangeMax` when `stretch` is set), or the range
/// profile of `environment.bottom.bathymetryfile` for dimension 1. False after an error entry.
bool SetupBottomProfile(SimBase& engine, Grid& grid, double rangeMax, bool stretch);

/// The flat floor's depth, `environment.bottom.depth`: nothing after the error naming the key when it is
/// missing or not above 0.
std::optional<Length> ReadWaterDepth(const config::Config& config);

/// Bottom::Init, then Surface::Init; false at the first that fails.
bool InitBoundaries(const SRayEngineModels& models);

/// `output.file`, else `simulation.output_file`, used as written; `fallback` when neither exists.
std::string EngineOutputFile(const config::Config& config, const char* fallback);

/// The result files of the ray-trace, eigenray and transmission-loss engines when neither key is given
/// (the check that outputs do not overwrite one another uses the same names).
inline constexpr const char* kRayTraceFile = "RayTrace.txt";
inline constexpr const char* kEigenraysFile = "Eigenrays.txt";
inline constexpr const char* kTransmissionLossFile = "TL.txt";

} // namespace talv
