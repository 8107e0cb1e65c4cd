// Environment and propagation set-up of the simulation base: the sea-floor model, the sound-speed
// profile, the propagation model with its fan, range axis, bounce limits and attenuation switch, the
// depth step, the range check against the grid and the marine-life density level.

#include "simulation/SimBase.h"

#include "config/Config.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "environment/Bottom.h"
#include "environment/Grid.h"
#include "environment/SoundSpeedFile.h"
#include "numerics/Units.h"
#include "propagation/Bellhop.h"
#include "propagation/Propagation.h"
#include "simulation/Factory.h"

#include <cstdint>
#include <string>

namespace talv
{

namespace
{

// The text of `key`; when it is missing, the warning, then `fallback` written back and used.
std::string StringOrDefault(config::Config& config, const std::string& key, const char* fallback,
                            const char* warning)
{
    // A present value is returned exactly as configured; nothing here checks it, so a bad name is
    // left for the caller to reject.
    if (auto value = config.GetKeyString(key))
        return *value;
    // The warning goes in as an argument to "{}", not as the format itself, so any braces in it
    // are printed as they are.
    LogWarningFmt("{}", warning);
    // Writing the fallback back makes later reads of the key agree with the value used here, and
    // puts it in the configuration that FinishSetup can archive.
    config.SetKeyString(key, fallback);
    return fallback;
}

} // namespace

// Works in two stages: the model name picks the object, then the sediment name is applied to it. A
// null result means that either name was refused, so callers must test it before use.
std::shared_ptr<Bottom> SimBase::SetupBottom()
{
    const std::string name = StringOrDefault(*m_Config, "environment.bottom.model", "TR9407",
                                             "No bottom model specified. Using default TR9407 model.");
    LogEntryFmt("Using {} bottom scattering model", name);
    std::shared_ptr<Bottom> bottom = Factory::CreateBottom(name);
    if (!bottom)
    {
        LogErrorFmt("Bottom model {} does not exist. Valid models are {}", name,
                    Factory::GetCommaListOfModels("Bottom", true));
        return nullptr;
    }
    // The dead and mirror floors have no sediment.
    const std::string kind = bottom->Name();
    // The test uses the name the model reports, not the configured text. Returning here also
    // leaves environment.bottom.type unread, so these floors neither warn about a missing type nor
    // have the "Fine Sand" default written back.
    if (kind == "Dead" || kind == "Mirror")
        return bottom;

    const std::string type = StringOrDefault(*m_Config, "environment.bottom.type", "Fine Sand",
                                             "No bottom type specified. Using default of fine sand");
    if (!bottom->SetBottomType(type))
        return nullptr;
    LogEntryFmt("Bottom type: {}", type);
    return bottom;
}

// Turns either form of the profile into matching depth and speed lists for SetupSsp. The dimension
// is stored before anything is checked, so it is set even when the result is false.
bool SimBase::GetSsp(int& dimension, std::vector<Length>& depths, std::vector<double>& speeds)
{
    dimension = m_Config->GetKey<int>("environment.ssp.dimension", "environment.ssp.dim").value_or(0);
    // A missing dimension counts as 0, so a configuration giving only one speed and one depth
    // needs no dimension key.
    if (dimension == 0)
    {
        std::optional<Length> depth = GetLength("environment.ssp.depth");
        const std::optional<double> speed = m_Config->GetKeyFloat("environment.ssp.ssp");
        // The sea-floor depth stands in for a missing profile depth, but it is looked up only when
        // there is a speed to go with it.
        if (speed && !depth)
            depth = GetLength("environment.bottom.depth");
        if (!speed || !depth)
        {
            LogErrorFmt("Depth and sound speed must be specified");
            return false;
        }
        // A constant speed becomes a two-point profile with equal ends: speed 1500 and depth 200 m
        // give depths {0, 200} and speeds {1500, 1500}.
        depths = {Length(0.0), *depth};
        speeds = {*speed, *speed};
        return true;
    }
    if (dimension == 1)
    {
        const auto depthList = m_Config->GetKeyFloatVector("environment.ssp.depths");
        // The same key holds either a file name or a list of speeds. Text is tried first, and when
        // there is some, ReadCast fills both lists and environment.ssp.depths plays no part.
        if (const auto castFile = m_Config->GetKeyString("environment.ssp.ssp"))
            return ReadCast(*castFile, depths, speeds);
        const auto speedList = m_Config->GetKeyFloatVector("environment.ssp.ssp");
        // Both lists need at least two entries, but equal lengths are not required at this point.
        if (!depthList || !speedList || depthList->size() < 2 || speedList->size() < 2)
        {
            LogErrorFmt("Depths and sound speeds must be specified with 2+ entries");
            return false;
        }
        // The grid compares the two lengths.
        depths.clear();
        for (double d : *depthList)
            depths.emplace_back(d);
        speeds = *speedList;
        return true;
    }
    LogErrorFmt("SSP dimension out of bounds");
    return false;
}

bool SimBase::SetupSsp(const std::shared_ptr<Grid>& grid)
{
    int dimension = 0;
    std::vector<Length> depths;
    std::vector<double> speeds;
    // The grid is tested first, so a null grid gives false before any key is read or any profile
    // error is logged.
    if (!grid || !GetSsp(dimension, depths, speeds))
        return false;
    return grid->SetSSP(depths, speeds);
}

// Creates the model by name, then hands it the settings group by group. A refused fan or range
// axis ends the set-up with null, while missing values are replaced by defaults that are also
// written back.
std::shared_ptr<prop::Propagation> SimBase::SetupPropagation(bool /*imaging*/,
                                                             const std::shared_ptr<Grid>& grid)
{
    config::Config& cfg = *m_Config;
    const std::string name = StringOrDefault(cfg, "propagation.model", "geometric",
                                             "Propagation model not specified...using defaults");
    std::shared_ptr<prop::Propagation> model = Factory::CreatePropagation(name);
    if (!model)
        return nullptr;
    LogEntryFmt("Using propagation model {}", name);

    // Ray fan: the three keys are taken together or not at all.
    std::optional<Angle> angMin = ConfigAngle(m_Config, "propagation.angle_min");
    std::optional<Angle> angMax = ConfigAngle(m_Config, "propagation.angle_max");
    std::optional<Angle> angInc = ConfigAngle(m_Config, "propagation.angle_inc");
    // One missing angle discards the other two: a minimum of -20 and a maximum of 20 without an
    // increment still give the fan from -45 to 45 in steps of 0.1, and the configured values are
    // overwritten.
    if (!angMin || !angMax || !angInc)
    {
        LogWarningFmt("Propagation angles not specified...using defaults");
        angMin = Angle(-45.0);
        angMax = Angle(45.0);
        angInc = Angle(0.1);
        cfg.SetKeyFloat("propagation.angle_min", angMin->deg());
        cfg.SetKeyFloat("propagation.angle_max", angMax->deg());
        cfg.SetKeyFloat("propagation.angle_inc", angInc->deg());
    }
    if (!model->SetAngles(*angMin, *angMax, *angInc))
        return nullptr;
    // Both edge rays count, hence the + 1: a fan from -10 to 10 in steps of 5 has 20 / 5 + 1 = 5
    // rays. The number is only logged.
    const auto numRays = static_cast<std::int64_t>((angMax->deg() - angMin->deg()) / angInc->deg() + 1);
    LogEntryFmt("Ray angles set from {}° to {}° in {}° increments ({} rays)", angMin->deg(), angMax->deg(),
                angInc->deg(), numRays);

    // Range axis: a maximum alone, or a partial set, gives the defaults for all three.
    std::optional<Length> rangeMin = GetLength("propagation.range_min");
    std::optional<Length> rangeMax = GetLength("propagation.range_max");
    std::optional<Length> rangeInc = GetLength("propagation.range_inc");
    // This only warns; the listening time key is left in the configuration.
    if (rangeMax && cfg.KeyExists("sonars.receiver.listening_time"))
    {
        LogWarningFmt("Both propagation.range_max and sonars.receiver.listening_time are specified - using "
                      "range_max and ignoring listening_time");
    }
    if (rangeMin && rangeMax && rangeInc)
    {
        // The minimum may be 0, but the maximum and the step must be above it. Writing those two
        // as negated comparisons refuses NaN as well.
        if (rangeMin->m() < 0 || !(rangeMax->m() > 0) || !(rangeInc->m() > 0))
        {
            LogErrorFmt("Propagation ranges must be positive (propagation.range_min, propagation.range_max, "
                        "and propagation.range_inc)");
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
    if (!model->SetRanges(*rangeMin, *rangeMax, *rangeInc))
        return nullptr;
    LogEntryFmt("Propagating from {}m to {}m in {}m increments", UnitsSI(rangeMin->m()),
                UnitsSI(rangeMax->m()), UnitsSI(rangeInc->m()));

    // Bounce limits: both or neither.
    std::optional<int> srfMax = cfg.GetKeyInt("propagation.bounce_surf_max");
    std::optional<int> btmMax = cfg.GetKeyInt("propagation.bounce_btm_max");
    // Negative limits must be caught before the casts below, where -1 would become 4294967295
    // bounces. A surface limit of 3 with no bottom limit ends as 0 and 0.
    if (!srfMax || !btmMax || *srfMax < 0 || *btmMax < 0)
    {
        LogWarningFmt("Multipath bounce limits not set...using default of no bounces");
        srfMax = 0;
        btmMax = 0;
        cfg.SetKeyInt("propagation.bounce_surf_max", 0);
        cfg.SetKeyInt("propagation.bounce_btm_max", 0);
    }
    model->SetMaxSrfBounce(static_cast<std::uint32_t>(*srfMax));
    model->SetMaxBtmBounce(static_cast<std::uint32_t>(*btmMax));

    // A missing or negative value leaves the model's own limit in place; 0 is passed on as a real
    // limit.
    if (const auto maxTgt = cfg.GetKeyInt("propagation.max_target_eigenrays"); maxTgt && *maxTgt >= 0)
        model->SetMaxTgtEigenrays(static_cast<std::uint32_t>(*maxTgt));

    // Attenuation is on unless the key turns it off, and this default is not written back.
    const bool useAtten = cfg.GetKeyBool("propagation.use_attenuation").value_or(true);
    model->SetUseAttenuation(useAtten);
    // The grid gets the same switch as the model so that the two agree. A null grid is accepted
    // here and simply skipped.
    if (grid)
        grid->SetUseAttenuation(useAtten);
    if (useAtten)
        LogEntryFmt("Using attenuation in {} model", model->Name());
    else
        LogEntryFmt("Attenuation disabled in {} model", model->Name());

    if (CaseInsStringCompare(name, "bellhop"))
        SetupBellhopBeams(model);
    return model;
}

void SimBase::SetupBellhopBeams(const std::shared_ptr<prop::Propagation>& model)
{
    // The cast gives null for a model of another type, and the beam key then has no effect.
    auto* bellhop = dynamic_cast<prop::Bellhop*>(model.get());
    const auto beams = m_Config->GetKeyString("propagation.bellhop.beams");
    if (bellhop == nullptr || !beams)
        return;
    if (CaseInsStringCompare(*beams, "hat Cartesian"))
        bellhop->SetBeamType(prop::eHatCartesian);
    else if (CaseInsStringCompare(*beams, "hat ray"))
        bellhop->SetBeamType(prop::eHatRayCentered);
    else if (CaseInsStringCompare(*beams, "Gaussian"))
        bellhop->SetBeamType(prop::eGaussianBeams);
    else
        LogWarningFmt("Bellhop: Beam type {} is invalid", *beams);
}

bool SimBase::SetupDepthInc(const std::shared_ptr<prop::Propagation>& propagation)
{
    std::optional<Length> step = GetLength("propagation.depth_inc");
    // Only a missing step gets the 1 m default; a step that is given but not above zero, NaN
    // included, is an error.
    if (!step)
    {
        m_Config->SetKeyFloat("propagation.depth_inc", 1.0);
        step = Length(1.0);
    }
    else if (!(step->m() > 0))
    {
        LogErrorFmt("Depth increment (propagation.depth_inc) must be >0 ({} provided)", step->m());
        return false;
    }
    // A null model gives false without a log entry, after the default may already have been
    // written back.
    return propagation && propagation->SetDepthInc(*step);
}

bool CheckPropagationDistance(const std::shared_ptr<prop::Propagation>& propagation,
                              const std::shared_ptr<Grid>& grid)
{
    if (!propagation || !grid)
        return false;
    // Equality is refused too: with a grid reaching 1000 m, a propagation maximum of 1000 m fails
    // and 999 m passes.
    if (propagation->RangeMax() >= grid->RangeMax())
    {
        LogErrorFmt("Simulation - Attempt to propagate past grid: {}m > {}m",
                    UnitsSI(propagation->RangeMax()), UnitsSI(grid->RangeMax()));
        return false;
    }
    return true;
}

// Maps the density word, in any letter case, to 0, 1 or 2. A null configuration, a missing key and
// an unknown word all give 0, and only the unknown word is warned about.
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

} // namespace talv
