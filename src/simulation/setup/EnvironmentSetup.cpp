// Environment set-up from the configuration: the sea-floor model, the sound-speed profile, the
// marine-life density level and the set-up sequence of the ray-trace, eigenray and transmission-loss
// engines.

#include "simulation/setup/EnvironmentSetup.h"

#include "config/Choices.h"
#include "config/Config.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "environment/Bottom.h"
#include "environment/BottomBounce.h"
#include "environment/Environment.h"
#include "environment/FakeGrid.h"
#include "environment/SoundSpeedFile.h"
#include "environment/Surface.h"
#include "numerics/Interpolants.h"
#include "numerics/PhysicalTypes.h"
#include "numerics/Units.h"
#include "platform/Transducer.h"
#include "propagation/Bellhop.h"
#include "propagation/Propagation.h"
#include "simulation/Factory.h"
#include "simulation/SimBase.h"
#include "simulation/setup/KeyReaders.h"
#include "simulation/setup/PropagationSetup.h"
#include "simulation/setup/SizeBounds.h"

#include <fmt/format.h>

#include <cmath>
#include <vector>

namespace talv
{

namespace
{

constexpr std::uint32_t kTransmissionLoss = 3;
// The flat bottom of the ray-trace and eigenray runs reaches this far past the propagation range.
constexpr double kBottomRangeMargin = 1.05;

} // namespace

bool SetupBottomProfile(SimBase& engine, Grid& grid, double rangeMax, bool stretch)
{
    const config::Config& cfg = *engine.GetConfig();
    const int dimension =
        cfg.GetKey<int>("environment.bottom.dimension", "environment.bottom.dim").value_or(0);
    if (dimension == 0)
    {
        const std::optional<Length> depth = ReadWaterDepth(cfg);
        if (!depth)
            return false;
        if (!stretch)
            return grid.SetDepthConst(*depth);
        const Length range(kBottomRangeMargin * rangeMax);
        return grid.SetDepthConst(Grid::SRangeExtent{range}, Grid::SWaterDepth{*depth});
    }
    if (dimension == 1)
    {
        if (cfg.KeyExists("environment.bottom.bathymetryfile"))
        {
            const auto file = cfg.GetKeyString("environment.bottom.bathymetryfile");
            // A name of another form is refused here, naming the key, before the profile it would give is
            // looked at; an empty name leaves the grid's own profile.
            if (!file)
                return KeysReadable(cfg);
            return file->empty() || grid.ReadBottom(*file);
        }
        if (cfg.KeyExists("environment.bottom.bathymetry"))
            return true;
        LogErrorFmt("Configuration file - Bathymetry or bottom depth information missing "
                    "(environment.bottom.bathymetryfile or environment.bottom.bathymetry)");
        return false;
    }
    LogErrorFmt("Configuration file - Bottom dimension out of bounds - {} given; 0 (a flat floor) or 1 (a "
                "range profile) ({})",
                dimension, KeyGiven(&cfg, {"environment.bottom.dimension", "environment.bottom.dim"}));
    return false;
}

std::optional<Length> ReadWaterDepth(const config::Config& config)
{
    const char* const key = "environment.bottom.depth";
    const std::optional<Length> depth = ConfigLength(&config, key);
    if (!depth)
    {
        if (config::NoneGiven(config, {key}))
            LogErrorFmt("Bottom depth must be specified in {} key", key);
        return std::nullopt;
    }
    // A depth of 0 or less would give a sound-speed profile that does not increase in depth.
    if (!(depth->m() > 0.0) || !std::isfinite(depth->m()))
    {
        LogErrorFmt("Grid - Water depth must be positive ({} m given) ({})", depth->m(), key);
        return std::nullopt;
    }
    return depth;
}

std::shared_ptr<Bottom> ReadBottom(config::Config& config)
{
    const char* const modelKey = "environment.bottom.model";
    // A name the factory does not make is refused before anything is made, once, naming the key.
    const std::optional<std::string> given = ModelOrDefault(
        config, modelKey, "Bottom",
        "Bottom model {} does not exist. Valid models are " + Factory::GetCommaListOfModels("Bottom", true),
        nullptr, "TR9407", "No bottom model specified. Using default TR9407 model.");
    if (!given)
        return nullptr;
    const std::string& name = *given;
    LogEntryFmt("Using {} bottom scattering model", name);
    std::shared_ptr<Bottom> bottom = Factory::CreateBottom(name);
    if (!bottom)
        return nullptr;
    // The dead and mirror floors have no sediment.
    const std::string kind = bottom->Name();
    if (kind == "Dead" || kind == "Mirror")
        return bottom;

    const char* const typeKey = "environment.bottom.type";
    const std::optional<std::string> type =
        StringOrDefault(config, typeKey, "Fine Sand", "No bottom type specified. Using default of fine sand");
    if (!type)
        return nullptr;
    // A model that takes only some of the sediments lists those and says so.
    std::vector<std::string> types;
    bottom->BottomNames(types);
    if (!config::ChoiceIndex(*type, types, false))
    {
        const std::string only =
            types.size() < Bottom::kNumBottomTypes ? fmt::format(" for the {} model", name) : "";
        config::RefuseChoice(&config, typeKey, *type,
                             fmt::format("Bottom - Type {} does not exist{}", Quoted(*type), only), "types",
                             types);
        return nullptr;
    }
    if (!bottom->SetBottomType(*type))
        return nullptr;
    LogEntryFmt("Bottom type: {}", *type);
    if (auto* bounce = dynamic_cast<BottomBOUNCE*>(bottom.get()))
    {
        double limit = bounce->TimeLimit();
        if (!ReadTimeLimit(config, BottomBOUNCE::kTimeLimitKey, "BOUNCE", limit))
            return nullptr;
        bounce->SetTimeLimit(limit);
    }
    else
        config.NoteNotReadBecause(
            BottomBOUNCE::kTimeLimitKey,
            fmt::format("the \"{}\" bottom model (environment.bottom.model) runs no outside "
                        "program",
                        name));
    return bottom;
}

std::shared_ptr<Surface> ReadSurface(const config::Config& config)
{
    std::optional<std::string> name;
    if (!ReadModelKey(&config, "environment.surface.model", "Surface",
                      "Factory - Could not create a surface ({} does not exist)", "models", name))
        return nullptr;
    std::shared_ptr<Surface> surface = Factory::CreateSurface(name.value_or("TR9407"));
    if (surface)
        LogEntryFmt("Using surface model {}", name.value_or("TR9407"));
    return surface;
}

namespace
{

constexpr const char* kSspKey = "environment.ssp.ssp";
constexpr const char* kSspDepthsKey = "environment.ssp.depths";

// The profile given as lists under dimension 1, held to what the grid takes, each fault naming its
// key: as many speeds as depths, depths of 0 m or more that increase, at most Grid::kMaxSspDepths.
bool SspListsFit(const std::vector<double>& depths, const std::vector<double>& speeds)
{
    if (depths.size() != speeds.size())
    {
        LogErrorFmt("Sound speed profile - {} depths and {} sound speeds: one speed for each depth ({}, {})",
                    depths.size(), speeds.size(), kSspDepthsKey, kSspKey);
        return false;
    }
    if (depths.size() > Grid::kMaxSspDepths)
    {
        LogErrorFmt("Sound speed profile - {} depths; at most {} ({})", depths.size(), Grid::kMaxSspDepths,
                    kSspDepthsKey);
        return false;
    }
    for (std::size_t i = 0; i < depths.size(); ++i)
    {
        if (!(depths[i] >= 0.0) || !std::isfinite(depths[i]))
        {
            LogErrorFmt("Sound speed profile - depth {} of {} m is not a finite depth of 0 m or more ({})",
                        i + 1, depths[i], kSspDepthsKey);
            return false;
        }
        if (i > 0 && !(depths[i] > depths[i - 1]))
        {
            LogErrorFmt("Sound speed profile - depths must increase: depth {} of {} m follows {} m ({})",
                        i + 1, depths[i], depths[i - 1], kSspDepthsKey);
            return false;
        }
    }
    return true;
}

} // namespace

bool ReadSsp(const config::Config& config, int& dimension, std::vector<Length>& depths,
             std::vector<double>& speeds)
{
    dimension = config.GetKey<int>("environment.ssp.dimension", "environment.ssp.dim").value_or(0);
    if (dimension == 0)
    {
        const char* depthKey = "environment.ssp.depth";
        std::optional<Length> depth = LengthKey(&config, depthKey);
        const std::optional<double> speed = UnitKey(&config, kSspKey, eUnits::MetersPerSecond);
        if (speed && !depth && !config.KeyExists(depthKey))
        {
            depthKey = "environment.bottom.depth";
            depth = LengthKey(&config, depthKey);
        }
        // A value given but unreadable is refused as such, not called missing.
        if (!KeysReadable(config))
            return false;
        if (!speed || !depth)
        {
            LogErrorFmt("Depth and sound speed must be specified ({})",
                        speed ? "environment.ssp.depth or environment.bottom.depth" : kSspKey);
            return false;
        }
        // One speed from the surface down to this depth: a depth of 0 or less leaves no water.
        if (!(depth->m() > 0.0) || !std::isfinite(depth->m()))
        {
            LogErrorFmt(
                "Sound speed profile - the depth of one sound speed must be above 0 m ({} m given) ({})",
                depth->m(), depthKey);
            return false;
        }
        depths = {Length(0.0), *depth};
        speeds = {*speed, *speed};
        return true;
    }
    if (dimension == 1)
    {
        config.NoteNotReadBecause("environment.ssp.depth",
                                  "a profile (environment.ssp.dimension = 1) takes its depths from "
                                  "environment.ssp.depths");
        // One number is the form of dimension 0: here a list of speeds or a cast file is asked for.
        if (const std::optional<int> type = config.GetKeyType(kSspKey); type && (*type == 1 || *type == 2))
        {
            return RefuseKey(&config, kSspKey,
                             fmt::format("Sound speed profile - {} is one number ({}) under "
                                         "environment.ssp.dimension 1, which takes a list of speeds, one for "
                                         "each of {}, or the name of a cast file ({})",
                                         kSspKey, config.GetKeyFloat(kSspKey).value_or(0.0), kSspDepthsKey,
                                         kSspKey));
        }
        const auto depthList = config.GetKeyFloatVector(kSspDepthsKey);
        if (const auto castFile = config.GetKeyString(kSspKey))
            return ReadCast(*castFile, depths, speeds);
        const auto speedList = config.GetKeyFloatVector(kSspKey);
        // A list given that is no list of numbers is refused as given, once, not called missing.
        if ((!depthList && !config::NoneGiven(&config, {kSspDepthsKey})) ||
            (!speedList && !config::NoneGiven(&config, {kSspKey})))
            return false;
        if (!depthList || !speedList || depthList->size() < 2 || speedList->size() < 2)
        {
            LogErrorFmt("Depths and sound speeds must be specified with 2+ entries ({})",
                        !depthList || depthList->size() < 2 ? kSspDepthsKey : kSspKey);
            return false;
        }
        if (!SspListsFit(*depthList, *speedList))
            return false;
        depths.clear();
        for (double d : *depthList)
            depths.emplace_back(d);
        speeds = *speedList;
        return true;
    }
    // The key that gave the dimension: the long name first, as it is read.
    const char* key =
        config.GetKeyInt("environment.ssp.dimension") ? "environment.ssp.dimension" : "environment.ssp.dim";
    LogErrorFmt("SSP dimension out of bounds - {} given; 0 (one sound speed) or 1 (a profile) ({})",
                dimension, key);
    return false;
}

bool ApplySsp(const config::Config& config, const std::shared_ptr<Grid>& grid)
{
    int dimension = 0;
    std::vector<Length> depths;
    std::vector<double> speeds;
    if (!grid || !ReadSsp(config, dimension, depths, speeds))
        return false;
    // A speed far outside water's sizes every time window of the run by its inverse: 1e-300 m/s
    // would ask for a listening window of 2^32 samples.
    for (const double c : speeds)
    {
        if (!(c >= kMinSoundSpeed && c <= kMaxSoundSpeed))
        {
            LogErrorFmt(
                "Sound speed profile - sound speed of {} m/s is outside {} to {} m/s (environment.ssp.ssp)",
                c, kMinSoundSpeed, kMaxSoundSpeed);
            return false;
        }
    }
    return grid->SetSSP(depths, speeds);
}

std::shared_ptr<Environment> ReadEnvironmentModel(const config::Config& config)
{
    std::optional<std::string> name;
    if (!ReadModelKey(&config, "environment.model", "Environment",
                      "Configuration file - Environment model {} does not exist", "models", name))
        return nullptr;
    return Factory::CreateEnvironment(name.value_or("Constant"));
}

std::shared_ptr<FakeGrid> ReadGrid(const config::Config& config)
{
    std::optional<std::string> name;
    if (!ReadModelKey(&config, "environment.grid", "Grid", "Configuration file - Grid {} does not exist",
                      "grids", name))
        return nullptr;
    return Factory::CreateGrid(name.value_or("FakeGrid"));
}

std::optional<double> ReadCrossRes(const config::Config& config)
{
    const std::optional<double> given = UnitKey(&config, "environment.bottom.cross_res", eUnits::Meters);
    if (!KeysReadable(config))
        return std::nullopt;
    const double crossRes = given.value_or(kDefaultCrossRes);
    if (!(crossRes > 0.0))
    {
        LogErrorFmt("Imaging simulation - Bottom cross resolution must be > 0 ({} given) "
                    "(environment.bottom.cross_res)",
                    crossRes);
        return std::nullopt;
    }
    return crossRes;
}

int VolReverbLevel(const config::Config* config)
{
    const std::string level =
        (config != nullptr ? config->GetKeyString("environment.volume.marine_density") : std::nullopt)
            .value_or("low");
    if (CaseInsStringCompare(level, "low"))
    {
        LogEntryFmt("Using low density for marine life");
        return 0;
    }
    if (CaseInsStringCompare(level, "medium"))
    {
        LogEntryFmt("Using medium density for marine life");
        return 1;
    }
    if (CaseInsStringCompare(level, "high"))
    {
        LogEntryFmt("Using high density for marine life");
        return 2;
    }
    LogWarningFmt(
        "Volume reverberation setting {} from environment.volume.marine_density is not recognized - "
        "using low density",
        level);
    return 0;
}

namespace
{

// The projector must start its rays from a finite point: a position near the range of a double turns
// every ray point into NaN or infinity. One outside the water column is refused for the straight-ray
// model: its rays would start in the air or in the floor and "reflect" off the far side of a boundary,
// every path meaningless. The outside models place the source themselves (and check it there), so
// for them it stays a warning here.
bool CheckSourceInWater(const Transducer& projector, const Grid& grid, const prop::Propagation& model)
{
    const Eigen::Vector3d p = projector.Position();
    if (!(p.cwiseAbs().maxCoeff() <= kMaxCoordinate))
    {
        LogErrorFmt(
            "Projector - position ({}, {}, {}) m is beyond {} m of the origin (sonars.projector.position)",
            p.x(), p.y(), p.z(), kMaxCoordinate);
        return false;
    }
    const double surface = grid.SurfaceDepth(0.0);
    const double bottom = grid.BottomDepth(0.0);
    if (p.z() >= surface && p.z() <= bottom)
        return true;
    if (model.Name() == "Geometric")
    {
        LogErrorFmt("Projector - depth of {} m is outside the water column ({} m to {} m); the Geometric "
                    "model traces rays only from a point in the water (sonars.projector.position)",
                    p.z(), surface, bottom);
        return false;
    }
    LogWarningFmt("Projector - depth of {} m is outside the water column ({} m to {} m) "
                  "(sonars.projector.position)",
                  p.z(), surface, bottom);
    return true;
}

} // namespace

bool SetupRayEngine(SimBase& engine, SRayEngineModels& m)
{
    const config::Config& cfg = *engine.GetConfig();
    const bool tl = engine.SimType() == kTransmissionLoss;
    if (!engine.SetupCommon())
        return false;
    SimBase::SetDefaultThreads();

    m.m_BottomInterp = Factory::CreateInterpolant1D("Constant");
    m.m_SurfaceInterp = Factory::CreateInterpolant1D("Constant");
    if (!m.m_BottomInterp || !m.m_SurfaceInterp)
        return false;

    m.m_Bottom = engine.SetupBottom();
    if (!m.m_Bottom)
        return false;

    // The grid holds a surface model; Bellhop takes none, so its run reads no key for it and names none.
    m.m_Surface =
        BellhopTakesNoSurface(cfg, engine.SimType()) ? Factory::CreateSurface("TR9407") : ReadSurface(cfg);
    if (!m.m_Surface)
        return false;

    m.m_Projector = engine.SetupProjector();
    if (!m.m_Projector)
        return false;

    // The environment model is only checked here: these engines read the ocean through the grid.
    if (!ReadEnvironmentModel(cfg))
        return false;

    m.m_Grid = ReadGrid(cfg);
    if (!m.m_Grid)
        return false;

    m.m_Propagation = engine.SetupPropagation(false, m.m_Grid);
    if (!m.m_Propagation || !m.m_Propagation->Init(m.m_Grid, m.m_Bottom, m.m_Surface))
        return false;
    if (!tl && !m.m_Propagation->SupportsRayTracing())
    {
        LogErrorFmt("Propagation model chosen ({}) does not support ray tracing",
                    cfg.GetKeyString("propagation.model").value_or(""));
        return false;
    }

    if (!SetupBottomProfile(engine, *m.m_Grid, m.m_Propagation->RangeMax(), !tl) ||
        !CheckPropagationDistance(m.m_Propagation, m.m_Grid))
        return false;
    if (!tl && !m.m_Grid->Init(m.m_Bottom, m.m_Surface, m.m_BottomInterp, m.m_SurfaceInterp))
        return false;
    if (!engine.SetupSsp(m.m_Grid) || !CheckSourceInWater(*m.m_Projector, *m.m_Grid, *m.m_Propagation))
        return false;
    // Bellhop cannot place a source outside the water: refused here rather than run to a field of zeros.
    if (const auto* bellhop = dynamic_cast<const prop::Bellhop*>(m.m_Propagation.get());
        bellhop != nullptr && !bellhop->SourceInWater(m.m_Projector->Position().z()))
        return false;

    // The ocean's tables (absorption, reflection, the outside model's frequency) are made for the
    // projector's frequency.
    const std::vector<double> frequencies{m.m_Projector->Frequency()};
    return m.m_Grid->SetFreqVec(frequencies) && m.m_Bottom->SetFreq(frequencies) &&
           m.m_Surface->SetFreq(frequencies);
}

bool InitBoundaries(const SRayEngineModels& m)
{
    return m.m_Bottom->Init() && m.m_Surface->Init();
}

std::string EngineOutputFile(const config::Config& config, const char* fallback)
{
    return config.GetKey<std::string>("output.file", "simulation.output_file").value_or(fallback);
}

} // namespace talv
