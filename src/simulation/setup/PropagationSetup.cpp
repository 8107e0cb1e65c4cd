// Propagation set-up from the configuration: the propagation model with its fan, range axis, bounce
// limits and attenuation switch, the Bellhop beam type, the depth step and the range check.

#include "simulation/setup/PropagationSetup.h"

#include "config/Config.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "environment/Grid.h"
#include "numerics/PhysicalRanges.h"
#include "numerics/Units.h"
#include "propagation/Bellhop.h"
#include "propagation/Propagation.h"
#include "simulation/Factory.h"
#include "simulation/Simulation.h"
#include "simulation/setup/KeyReaders.h"
#include "simulation/setup/SizeBounds.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

namespace talv
{

namespace
{

// The fan of the three keys: an angle outside the model's bounds or an increment not above 0 is
// refused naming its key and what is accepted; ends given the wrong way round are put in order here,
// so that the count logged is the one launched.
bool FanAccepted(Angle& angMin, Angle& angMax, const Angle& angInc)
{
    constexpr double bound = prop::Propagation::kMaxFanAngle;
    struct SEnd
    {
        const char* m_Words;
        const char* m_Key;
        double m_Deg;
    };
    for (const SEnd& end : {SEnd{"Minimum", "propagation.angle_min", angMin.deg()},
                            SEnd{"Maximum", "propagation.angle_max", angMax.deg()}})
    {
        if (!(std::abs(end.m_Deg) <= bound))
        {
            LogErrorFmt("Propagation - {} ray fan angle out of bounds: {}° is outside {}° to {}° ({})",
                        end.m_Words, MeasureText(end.m_Deg), MeasureText(-bound), MeasureText(bound),
                        end.m_Key);
            return false;
        }
    }
    if (!(angInc.deg() > 0.0))
    {
        LogErrorFmt("Propagation - Ray fan angle increment out of bounds: {}° is not above 0° "
                    "(propagation.angle_inc)",
                    MeasureText(angInc.deg()));
        return false;
    }
    if (angMin.deg() > angMax.deg())
    {
        LogWarningFmt("Propagation - Minimum and maximum angles swapped (propagation.angle_min = {}°, "
                      "propagation.angle_max = {}°)",
                      MeasureText(angMin.deg()), MeasureText(angMax.deg()));
        std::swap(angMin, angMax);
    }
    return true;
}

// The two bounce limits given to the model: both or neither (neither: none, written back); a limit given
// alone, below 0 or with a fraction ends the set-up.
bool ReadBounceLimits(config::Config& cfg, prop::Propagation& model)
{
    const char* const srfKey = "propagation.bounce_surf_max";
    const char* const btmKey = "propagation.bounce_btm_max";
    std::optional<int> srfMax;
    std::optional<int> btmMax;
    if (!ReadCountKey(&cfg, srfKey, 0, "Propagation", "Surface bounce limit", srfMax) ||
        !ReadCountKey(&cfg, btmKey, 0, "Propagation", "Bottom bounce limit", btmMax))
        return false;
    if (!GroupWhole(&cfg, {{srfKey, srfMax.has_value()}, {btmKey, btmMax.has_value()}}, "Propagation",
                    "both bounce limits or neither"))
        return false;
    if (!srfMax)
    {
        LogWarningFmt("Multipath bounce limits not set...using default of no bounces");
        srfMax = 0;
        btmMax = 0;
        cfg.SetKeyInt(srfKey, 0);
        cfg.SetKeyInt(btmKey, 0);
    }
    model.SetMaxSrfBounce(static_cast<std::uint32_t>(*srfMax));
    model.SetMaxBtmBounce(static_cast<std::uint32_t>(*btmMax));
    return true;
}

} // namespace

bool BellhopTakesNoSurface(const config::Config& config, std::uint32_t simType)
{
    return (simType == eSimRayTrace || simType == eSimEigenray || simType == eSimTransmissionLoss) &&
           CaseInsStringCompare(config.GetKeyString("propagation.model").value_or(""), "bellhop");
}

bool BellhopTakesNoBounceLimits(const config::Config& config, std::uint32_t simType)
{
    return simType != eSimEigenray && BellhopTakesNoSurface(config, simType);
}

void SetAsideKeysBellhopDoesNotTake(const config::Config& config, std::uint32_t simType)
{
    if (!BellhopTakesNoSurface(config, simType))
        return;
    config.SetAside(
        "environment.surface.model",
        "Configuration file - environment.surface.model is not used by the Bellhop model: its sea "
        "surface is a pressure-release boundary");
    if (!BellhopTakesNoBounceLimits(config, simType))
        return;
    for (const char* key : {"propagation.bounce_surf_max", "propagation.bounce_btm_max"})
        config.SetAside(key,
                        fmt::format("Configuration file - {} is not used by the Bellhop model: it follows "
                                    "each ray to the end of the range, however often it reflects",
                                    key));
}

std::shared_ptr<prop::Propagation> ReadPropagation(config::Config& config, const std::shared_ptr<Grid>& grid,
                                                   std::uint32_t simType)
{
    config::Config& cfg = config;
    const std::optional<std::string> given =
        ModelOrDefault(cfg, "propagation.model", "Propagation",
                       "Factory - Could not create a propagator ({} does not exist)", "models", "geometric",
                       "Propagation model not specified...using defaults");
    if (!given)
        return nullptr;
    const std::string& name = *given;
    std::shared_ptr<prop::Propagation> model = Factory::CreatePropagation(name);
    if (!model)
        return nullptr;
    // A model that cannot run (Bellhop without its program) ends the set-up at once.
    if (!model->ModelInit())
        return nullptr;
    LogEntryFmt("Using propagation model {}", name);

    // Ray fan: the three keys are taken together or not at all.
    std::optional<Angle> angMin = ConfigAngle(&cfg, "propagation.angle_min");
    std::optional<Angle> angMax = ConfigAngle(&cfg, "propagation.angle_max");
    std::optional<Angle> angInc = ConfigAngle(&cfg, "propagation.angle_inc");
    // A value given but unreadable ends the set-up here, before the defaults replace the three.
    if (!KeysReadable(cfg))
        return nullptr;
    // A fan given in part ends the set-up; only a fan not given at all takes the defaults.
    if (!GroupWhole(&cfg,
                    {{"propagation.angle_min", angMin.has_value()},
                     {"propagation.angle_max", angMax.has_value()},
                     {"propagation.angle_inc", angInc.has_value()}},
                    "Propagation", "all three fan angles or none"))
        return nullptr;
    if (!angMin)
    {
        LogWarningFmt("Propagation angles not specified...using defaults");
        angMin = Angle(-45.0);
        angMax = Angle(45.0);
        angInc = Angle(0.1);
        cfg.SetKeyFloat("propagation.angle_min", angMin->deg());
        cfg.SetKeyFloat("propagation.angle_max", angMax->deg());
        cfg.SetKeyFloat("propagation.angle_inc", angInc->deg());
    }
    if (!FanAccepted(*angMin, *angMax, *angInc) || !model->SetAngles(*angMin, *angMax, *angInc))
        return nullptr;
    // The count the model launches (Bellhop spreads its beams over the fan's ends), numbers as written.
    LogEntryFmt("Ray angles set from {}° to {}° in {}° increments ({} rays)", angMin->deg(), angMax->deg(),
                angInc->deg(), model->FanRayCount());

    // Range axis: the three keys together, or none for the defaults; a set given in part ends the set-up.
    std::optional<Length> rangeMin = ConfigLength(&cfg, "propagation.range_min");
    std::optional<Length> rangeMax = ConfigLength(&cfg, "propagation.range_max");
    std::optional<Length> rangeInc = ConfigLength(&cfg, "propagation.range_inc");
    if (!KeysReadable(cfg))
        return nullptr;
    if (!GroupWhole(&cfg,
                    {{"propagation.range_min", rangeMin.has_value()},
                     {"propagation.range_max", rangeMax.has_value()},
                     {"propagation.range_inc", rangeInc.has_value()}},
                    "Propagation", "all three range keys or none"))
        return nullptr;
    if (rangeMin)
    {
        if (rangeMin->m() < 0 || !(rangeMax->m() > 0) || !(rangeInc->m() > 0))
        {
            LogErrorFmt("Propagation ranges must be positive (propagation.range_min, propagation.range_max, "
                        "and propagation.range_inc)");
            return nullptr;
        }
        if (rangeMin->m() > 0.0 && rangeMin->m() < kMinNonZeroRange)
        {
            LogErrorFmt("Propagation - Range minimum of {} m is neither 0 nor at least {} m "
                        "(propagation.range_min)",
                        rangeMin->m(), kMinNonZeroRange);
            return nullptr;
        }
    }
    else
    {
        LogWarningFmt("Propagation ranges not specified...using defaults");
        rangeMin = Length(0.0);
        rangeMax = Length(100.0);
        rangeInc = Length(1.0);
        cfg.SetKeyFloat("propagation.range_min", rangeMin->m());
        cfg.SetKeyFloat("propagation.range_max", rangeMax->m());
        cfg.SetKeyFloat("propagation.range_inc", rangeInc->m());
    }
    if (!RangeStepsFit(rangeMin->m(), rangeMax->m(), rangeInc->m()) ||
        !model->SetRanges(*rangeMin, *rangeMax, *rangeInc))
        return nullptr;
    // A geometric ray trace follows each ray from its source: a range minimum takes no part in it.
    if (simType == eSimRayTrace && dynamic_cast<prop::Bellhop*>(model.get()) == nullptr)
    {
        if (rangeMin->m() > 0.0)
            LogWarningFmt(
                "Propagation - propagation.range_min = {} m is not used by a geometric ray trace: each "
                "ray is traced from its source",
                MeasureText(rangeMin->m()));
        LogEntryFmt("Propagating to {}m in {}m increments", UnitsSI(rangeMax->m()), UnitsSI(rangeInc->m()));
    }
    else
        LogEntryFmt("Propagating from {}m to {}m in {}m increments", UnitsSI(rangeMin->m()),
                    UnitsSI(rangeMax->m()), UnitsSI(rangeInc->m()));

    // A Bellhop ray trace or transmission-loss run has no bounce limits to read (they are set aside); the
    // geometric model counts bounces only along the rays of a ray trace: its eigenrays are direct paths (a
    // run of no known type reads them).
    const bool bellhopModel = dynamic_cast<prop::Bellhop*>(model.get()) != nullptr;
    if (bellhopModel || simType == eSimRayTrace || simType == 0)
    {
        if (!BellhopTakesNoBounceLimits(cfg, simType) && !ReadBounceLimits(cfg, *model))
            return nullptr;
    }
    else
        for (const char* key : {"propagation.bounce_surf_max", "propagation.bounce_btm_max"})
            cfg.NoteNotReadBecause(key,
                                   "the \"Geometric\" model (propagation.model) counts bounces only in a "
                                   "ray trace: its eigenrays are direct paths");

    // Only Bellhop's tables keep several eigenrays a cell: the geometric model finds one and takes no limit.
    if (bellhopModel)
    {
        std::optional<int> maxTgt;
        if (!ReadCountKey(&cfg, "propagation.max_target_eigenrays", 0, "Propagation",
                          "Eigenray limit per target", maxTgt))
            return nullptr;
        if (maxTgt)
            model->SetMaxTgtEigenrays(static_cast<std::uint32_t>(*maxTgt));
    }
    else
        cfg.NoteNotReadBecause(
            "propagation.max_target_eigenrays",
            "the \"Geometric\" model (propagation.model) finds one eigenray a cell and keeps no "
            "limit");

    const bool useAtten = cfg.GetKeyBool("propagation.use_attenuation").value_or(true);
    model->SetUseAttenuation(useAtten);
    if (grid)
        grid->SetUseAttenuation(useAtten);
    if (useAtten)
        LogEntryFmt("Using attenuation in {} model", model->Name());
    else
        LogEntryFmt("Attenuation disabled in {} model", model->Name());

    if (CaseInsStringCompare(name, "bellhop"))
    {
        if (!ApplyBellhopBeams(cfg, model) || !ApplyBellhopLimits(cfg, model))
            return nullptr;
    }
    else
        for (const char* key : {"propagation.bellhop.beams", "propagation.bellhop.time_limit"})
            cfg.NoteNotReadBecause(
                key,
                fmt::format("the \"{}\" model (propagation.model) runs no outside program", model->Name()));
    return model;
}

bool ApplyBellhopLimits(const config::Config& config, const std::shared_ptr<prop::Propagation>& model)
{
    auto* bellhop = dynamic_cast<prop::Bellhop*>(model.get());
    if (bellhop == nullptr)
        return true;
    double limit = bellhop->TimeLimit();
    if (!ReadTimeLimit(config, "propagation.bellhop.time_limit", "Bellhop", limit))
        return false;
    bellhop->SetTimeLimit(limit);
    return bellhop->IntegrationStepsFit() && bellhop->FanFits();
}

bool ReadTimeLimit(const config::Config& config, const char* key, const char* part, double& seconds)
{
    if (const auto limit = ConfigUnitValue(&config, eUnits::Seconds, key))
    {
        if (!(*limit > 0.0))
        {
            LogErrorFmt("{} - time limit of {} s is not above 0 ({})", part, *limit, key);
            return false;
        }
        seconds = *limit;
    }
    if (!KeysReadable(config))
        return false;
    LogEntryFmt("{} - each run of the program may take {} s ({})", part, seconds, key);
    return true;
}

bool ApplyBellhopBeams(const config::Config& config, const std::shared_ptr<prop::Propagation>& model)
{
    auto* bellhop = dynamic_cast<prop::Bellhop*>(model.get());
    if (bellhop == nullptr)
        return true;
    std::optional<std::size_t> beams;
    if (!ReadChoice(&config, "propagation.bellhop.beams", {"hat Cartesian", "hat ray", "Gaussian"}, false,
                    "Bellhop", "beam types", beams))
        return false;
    const prop::eBellhopBeams types[] = {prop::eHatCartesian, prop::eHatRayCentered, prop::eGaussianBeams};
    if (beams)
        bellhop->SetBeamType(types[*beams]);
    return true;
}

bool ApplyDepthInc(config::Config& config, const std::shared_ptr<prop::Propagation>& propagation)
{
    std::optional<Length> step = ConfigLength(&config, "propagation.depth_inc");
    if (!step)
    {
        config.SetKeyFloat("propagation.depth_inc", 1.0);
        step = Length(1.0);
    }
    else if (!(step->m() > 0))
    {
        LogErrorFmt("Depth increment (propagation.depth_inc) must be >0 ({} provided)", step->m());
        return false;
    }
    return propagation && propagation->SetDepthInc(*step);
}

bool CheckPropagationDistance(const std::shared_ptr<prop::Propagation>& propagation,
                              const std::shared_ptr<Grid>& grid)
{
    if (!propagation || !grid)
        return false;
    if (propagation->RangeMax() >= grid->RangeMax())
    {
        // The bound said is the one held: the range maximum must lie below the grid's last range.
        LogErrorFmt("Simulation - Attempt to propagate past grid: {}m ≥ {}m; the range maximum must be below "
                    "{}m (propagation.range_max)",
                    UnitsSI(propagation->RangeMax()), UnitsSI(grid->RangeMax()), UnitsSI(grid->RangeMax()));
        return false;
    }
    return true;
}

} // namespace talv
