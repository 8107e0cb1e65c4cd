/*
 * Creates the models of a ray-based run and connects them in dependency order, giving up at the
 * first failure. SetupRayEngine fills SRayEngineModels: boundaries and projector first, then the
 * grid, then the propagation model that works on them, and last the bottom profile, sound speed
 * and frequencies. Transmission-loss runs take a shorter path, without the ray-tracing check, the
 * stretched bottom and the grid's Init. InitBoundaries is a separate step that needs the bottom
 * and surface created here.
 */
#include "simulation/RayEngineSetup.h"

#include "config/Config.h"
#include "core/Logger.h"
#include "environment/Bottom.h"
#include "environment/Environment.h"
#include "environment/FakeGrid.h"
#include "environment/Surface.h"
#include "numerics/Interpolants.h"
#include "numerics/PhysicalTypes.h"
#include "platform/Transducer.h"
#include "propagation/Propagation.h"
#include "simulation/Factory.h"
#include "simulation/SimBase.h"

#include <vector>

namespace talv
{

namespace
{

// The SimType() value that selects the transmission-loss path in SetupRayEngine.
constexpr std::uint32_t kTransmissionLoss = 3;
// The flat bottom of the ray-trace and eigenray runs reaches this far past the propagation range.
constexpr double kBottomRangeMargin = 1.05;

} // namespace

bool SetupBottomProfile(SimBase& engine, Grid& grid, double rangeMax, bool stretch)
{
    const config::Config& cfg = *engine.GetConfig();
    // 0 means a flat bottom and 1 a profile along the range; a missing key counts as 0, and other
    // values are refused below.
    const int dimension =
        cfg.GetKey<int>("environment.bottom.dimension", "environment.bottom.dim").value_or(0);
    if (dimension == 0)
    {
        const std::optional<Length> depth = engine.GetLength("environment.bottom.depth");
        if (!depth)
        {
            LogErrorFmt("Bottom depth must be specified in environment.bottom.depth key");
            return false;
        }
        if (!stretch)
            return grid.SetDepthConst(*depth);
        // The flat bottom gets an explicit extent here: a rangeMax of 10000 gives 10500. Without
        // stretch only the depth is passed on.
        const Length range(kBottomRangeMargin * rangeMax);
        return grid.SetDepthConst(Grid::SRangeExtent{range}, Grid::SWaterDepth{*depth});
    }
    if (dimension == 1)
    {
        // A bathymetry file takes precedence over the "environment.bottom.bathymetry" key, which
        // is looked at only when no file key exists.
        if (cfg.KeyExists("environment.bottom.bathymetryfile"))
        {
            const auto file = cfg.GetKeyString("environment.bottom.bathymetryfile");
            // An empty name leaves the grid's own profile.
            return !file || file->empty() || grid.ReadBottom(*file);
        }
        // Only the presence of the key is checked; no profile is read at this point.
        if (cfg.KeyExists("environment.bottom.bathymetry"))
            return true;
        LogErrorFmt("Configuration file - Bathymetry or bottom depth information missing");
        return false;
    }
    LogErrorFmt("Configuration file - Bottom dimension out of bounds");
    return false;
}

bool SetupRayEngine(SimBase& engine, SRayEngineModels& m)
{
    const config::Config& cfg = *engine.GetConfig();
    const bool tl = engine.SimType() == kTransmissionLoss;
    if (!engine.SetupCommon())
        return false;

    // Both interpolants are created for each kind of run, but only the grid's Init below uses
    // them, and transmission-loss runs skip that call.
    m.m_BottomInterp = Factory::CreateInterpolant1D("Constant");
    m.m_SurfaceInterp = Factory::CreateInterpolant1D("Constant");
    if (!m.m_BottomInterp || !m.m_SurfaceInterp)
        return false;

    m.m_Bottom = engine.SetupBottom();
    if (!m.m_Bottom)
        return false;

    const std::string surfaceName = cfg.GetKeyString("environment.surface.model").value_or("TR9407");
    m.m_Surface = Factory::CreateSurface(surfaceName);
    if (!m.m_Surface)
        return false;
    LogEntryFmt("Using surface model {}", surfaceName);

    m.m_Projector = engine.SetupProjector();
    if (!m.m_Projector)
        return false;

    // The environment model is only checked here: these engines read the ocean through the grid.
    const std::string envName = cfg.GetKeyString("environment.model").value_or("Constant");
    // The created object is dropped at once; a null result is what shows that the name is unknown.
    if (!Factory::CreateEnvironment(envName))
    {
        LogErrorFmt("Configuration file - Environment model {} does not exist", envName);
        return false;
    }

    const std::string gridName = cfg.GetKeyString("environment.grid").value_or("FakeGrid");
    m.m_Grid = Factory::CreateGrid(gridName);
    if (!m.m_Grid)
    {
        LogErrorFmt("Configuration file - Grid {} does not exist", gridName);
        return false;
    }

    // The grid, bottom and surface must exist by now, since the propagation model is built on the
    // first and initialised with all three.
    m.m_Propagation = engine.SetupPropagation(false, m.m_Grid);
    if (!m.m_Propagation || !m.m_Propagation->Init(m.m_Grid, m.m_Bottom, m.m_Surface))
        return false;
    // Transmission-loss runs are exempt, so they may use a propagation model that cannot trace
    // rays.
    if (!tl && !m.m_Propagation->SupportsRayTracing())
    {
        LogErrorFmt("Propagation model chosen ({}) does not support ray tracing",
                    cfg.GetKeyString("propagation.model").value_or(""));
        return false;
    }

    // The range limit comes from the propagation model, so the profile can be set only after that
    // model is ready. The distance check follows because it looks at the grid with its bottom in
    // place.
    if (!SetupBottomProfile(engine, *m.m_Grid, m.m_Propagation->RangeMax(), !tl) ||
        !CheckPropagationDistance(m.m_Propagation, m.m_Grid))
        return false;
    // Has to come after SetupBottomProfile, so that the grid is initialised with the configured
    // depth.
    if (!tl && !m.m_Grid->Init(m.m_Bottom, m.m_Surface, m.m_BottomInterp, m.m_SurfaceInterp))
        return false;
    if (!engine.SetupSsp(m.m_Grid))
        return false;

    // The ocean's tables (absorption, reflection, the outside model's frequency) are made for the
    // projector's frequency.
    const std::vector<double> frequencies{m.m_Projector->Frequency()};
    // The chain stops at the first refusal, so after a false return the later models may not have
    // the frequency.
    return m.m_Grid->SetFreqVec(frequencies) && m.m_Bottom->SetFreq(frequencies) &&
           m.m_Surface->SetFreq(frequencies);
}

bool InitBoundaries(const SRayEngineModels& m)
{
    // Both pointers are used without a check, so this may be called only after SetupRayEngine has
    // succeeded. A failing bottom leaves the surface uninitialised.
    return m.m_Bottom->Init() && m.m_Surface->Init();
}

std::string EngineOutputFile(const config::Config& config, const char* fallback)
{
    // The fallback applies only when the lookup under these two key names gives no value.
    return config.GetKey<std::string>("output.file", "simulation.output_file").value_or(fallback);
}

} // namespace talv
