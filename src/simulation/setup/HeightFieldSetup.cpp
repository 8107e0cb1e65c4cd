// Sea-surface and sea-floor height fields of an imaging run, built from the configuration.

#include "simulation/setup/HeightFieldSetup.h"

#include "config/Config.h"
#include "config/NormalizeConfig.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "environment/Altimetry.h"
#include "environment/Bathymetry.h"
#include "environment/BathymetryKinds.h"
#include "environment/BathymetryPerlin.h"
#include "environment/BathymetryUser.h"
#include "numerics/PhysicalRanges.h"
#include "numerics/Random.h"
#include "numerics/Units.h"
#include "simulation/Factory.h"
#include "simulation/MpiHandler.h"
#include "simulation/setup/KeyReaders.h"
#include "simulation/setup/SizeBounds.h"
#include "viewer/Plotting.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace talv
{

namespace
{

const char* const SURFACE = "environment.surface.altimetry.";
const char* const FLOOR = "environment.bottom.bathymetry.";

bool IsSineName(const std::string& name)
{
    return CaseInsStringCompare(name, "sine") || CaseInsStringCompare(name, "sinusoid");
}

// The kind of the factory's family named under the key; the flat kind, with the warning, when none is
// named. Nothing after a name refused (ReadModelKey, `head` holding the part's words) or a value of
// another form.
std::optional<std::string> ModelName(const config::Config* config, const std::string& key, const char* family,
                                     const std::string& head, const char* what, const char* missingWarning)
{
    std::optional<std::string> given;
    if (!ReadModelKey(config, key, family, head, what, given))
        return std::nullopt;
    if (given)
        return given;
    LogWarningFmt("{}", missingWarning);
    return "Flat";
}

// An angle in degrees (a plain number, or a text with an angle unit); missing it is 0, written back. A
// value given but unreadable gives nothing: the set-up ends on it rather than writing 0 over it.
std::optional<Angle> SineAngle(config::Config* config, const std::string& key)
{
    if (config->KeyExists(key))
    {
        if (const auto degrees = UnitKey(config, key, eUnits::Degrees))
            return Angle(*degrees);
        return std::nullopt;
    }
    if (!WriteNumberKey(config, key, 0.0))
        return std::nullopt;
    return Angle(0.0);
}

// Height, wavelength, orientation and phase of a sinusoidal sea surface or sea floor, in that order.
template <typename Sine>
bool SetupSine(config::Config* config, const std::string& prefix, const char* missingError, Sine& sine)
{
    const std::string heightKey = prefix + "sine.height";
    const std::string wavelengthKey = prefix + "sine.wavelength";
    const auto height = LengthKey(config, heightKey);
    const auto wavelength = LengthKey(config, wavelengthKey);
    if (!height || !wavelength)
    {
        // A value of another form is refused by KeysReadable, naming the key.
        if (KeysReadable(*config))
            LogErrorFmt("{} ({})", missingError, !height ? heightKey : wavelengthKey);
        return false;
    }
    const auto orientation = SineAngle(config, prefix + "sine.orientation");
    const auto phase = SineAngle(config, prefix + "sine.phase");
    return orientation && phase && sine.SetHeight(height->m(), heightKey) &&
           sine.SetSpacing(wavelength->m(), wavelengthKey) && sine.SetOrientation(*orientation) &&
           sine.SetPhase(*phase);
}

// The output file of a height field, when one is named.
template <typename Field>
void SetupOutFile(const config::Config* config, const std::string& prefix, Field& field)
{
    const auto outFile = TextKey(config, prefix + "outfile");
    if (outFile && !outFile->empty())
        field.SetOutFile(*outFile);
}

// The six grid keys of the sea surface, usable only all together.
struct SSurfaceGrid
{
    double dx = 0.1;
    double dy = 0.1;
    double xmin = 0.0;
    double ymin = -30.0;
    double xmax = 60.0;
    double ymax = 30.0;
};

const char* const GRID_KEYS[] = {"dx", "dy", "xmin", "ymin", "xmax", "ymax"};

// The six grid keys under the prefix, for a message.
std::string GridKeys(const std::string& p)
{
    std::string keys;
    for (const char* key : GRID_KEYS)
        keys += (keys.empty() ? "" : ", ") + p + key;
    return keys;
}

// The grid given under the six keys. Nothing when none is given; a grid given in part, or with a step
// not above 0 or a maximum not above its minimum, ends the set-up: false after the error naming the
// keys (a value of another form is reported by KeysReadable).
bool ReadSurfaceGrid(config::Config* config, std::optional<SSurfaceGrid>& grid)
{
    grid.reset();
    const std::string p = SURFACE;
    std::string given;
    std::string missing;
    for (const char* key : GRID_KEYS)
    {
        std::string& list = config != nullptr && config->KeyExists(p + key) ? given : missing;
        list += (list.empty() ? "" : ", ") + p + key;
    }
    if (given.empty())
        return true;
    if (!missing.empty())
        return RefuseKey(config, p + "dx",
                         fmt::format("Altimetry - The grid is given in part: give all six keys or none ({} "
                                     "missing)",
                                     missing));
    const auto dx = LengthKey(config, p + "dx");
    const auto dy = LengthKey(config, p + "dy");
    const auto xmin = LengthKey(config, p + "xmin");
    const auto ymin = LengthKey(config, p + "ymin");
    const auto xmax = LengthKey(config, p + "xmax");
    const auto ymax = LengthKey(config, p + "ymax");
    if (!KeysReadable(*config) || !dx || !dy || !xmin || !ymin || !xmax || !ymax)
        return false;
    if (!(dx->m() > 0.0) || !(dy->m() > 0.0) || !(xmax->m() > xmin->m()) || !(ymax->m() > ymin->m()))
        return RefuseKey(config, p + "dx",
                         fmt::format("Altimetry - The grid steps must be above 0 and each maximum above its "
                                     "minimum ({})",
                                     given));
    if (!HeightFieldFits("Altimetry", xmax->m() - xmin->m(), dx->m(), ymax->m() - ymin->m(), dy->m(),
                         Altimetry::kBytesPerSample, GridKeys(p)))
        return false;
    grid = SSurfaceGrid{dx->m(), dy->m(), xmin->m(), ymin->m(), xmax->m(), ymax->m()};
    return true;
}

bool WriteSurfaceGridDefaults(config::Config* config)
{
    const std::string p = SURFACE;
    const SSurfaceGrid g;
    return WriteNumberKey(config, p + "dx", g.dx) && WriteNumberKey(config, p + "dy", g.dy) &&
           WriteIntegerKey(config, p + "xmin", static_cast<int>(g.xmin)) &&
           WriteIntegerKey(config, p + "ymin", static_cast<int>(g.ymin)) &&
           WriteIntegerKey(config, p + "xmax", static_cast<int>(g.xmax)) &&
           WriteIntegerKey(config, p + "ymax", static_cast<int>(g.ymax));
}

} // namespace

std::shared_ptr<Altimetry> ReadAltimetry(config::Config* config)
{
    if (config == nullptr)
    {
        LogErrorFmt("Altimetry - No configuration");
        return nullptr;
    }
    const std::string p = SURFACE;

    const std::optional<std::string> model = ModelName(
        config, p + "model", "Altimetry", "Factory - Could not create altimetry ({} does not exist)",
        "models", "Imaging simulation - no altimetry type specified");
    if (!model)
        return nullptr;
    const std::string& name = *model;
    std::shared_ptr<Altimetry> surface = Factory::CreateAltimetry(name);
    if (!surface)
        return nullptr;
    LogEntryFmt("Using {} altimetry", name);

    std::optional<SSurfaceGrid> grid;
    if (!ReadSurfaceGrid(config, grid))
        return nullptr;
    if (grid)
    {
        if (!surface->SetDimensions(grid->dx, grid->dy, grid->xmin, grid->ymin, grid->xmax, grid->ymax))
            return nullptr;
    }
    else
    {
        LogWarningFmt("Altimetry - Using defaults");
        const SSurfaceGrid g;
        if (!surface->SetDimensions(g.dx, g.dy, g.xmin, g.ymin, g.xmax, g.ymax))
            return nullptr;
        if (!WriteSurfaceGridDefaults(config))
            return nullptr;
    }

    if (IsSineName(name))
    {
        auto sine = std::dynamic_pointer_cast<AltimetrySine>(surface);
        if (!sine)
        {
            LogErrorFmt("Altimetry - Model {} is not a sinusoidal surface", name);
            return nullptr;
        }
        if (!SetupSine(config, p, "Altimetry - Sinusoid parameters not set", *sine))
            return nullptr;
        if (const auto speed = UnitKey(config, p + "sine.speed", eUnits::MetersPerSecond))
        {
            if (!InPhysicalRange("Altimetry", "Wave speed", *speed, -kMaxSurfaceWaveSpeed,
                                 kMaxSurfaceWaveSpeed, " m/s", p + "sine.speed") ||
                !sine->SetWaveSpeed(Speed(*speed)))
                return nullptr;
        }
    }

    surface->SetBoundaryMode(HeightField::eClip);
    SetupOutFile(config, p, *surface);

    const auto seed = GetRandomSeed(p + "seed", config);
    if (!seed || !surface->SetRandomSeed(*seed))
        return nullptr;
    LogEntryFmt("Using altimetry random seed of {}", *seed);
    if (!WriteSeed(config, p + "rand_seed", *seed))
        return nullptr;

    if (!surface->Generate())
        return nullptr;
    return surface;
}

namespace
{

// The sea floor read from the user's height-map file of `infile`, resampled when both `dx` and `dy`
// are given.
bool ReadUserBathymetry(config::Config* config, const std::string& p,
                        const std::shared_ptr<Bathymetry>& floor)
{
    auto user = std::dynamic_pointer_cast<BathymetryUser>(floor);
    // The file may be given under an old name of the key (file, filename): it is read as infile, and
    // named as given.
    const std::string key = config::GivenName(*config, p + "infile");
    const auto file = config->GetKeyFilenameNoCheck(key);
    if (!user || !file)
    {
        if (!config->GetKeyString(key))
            RefuseKeyOfWrongForm(config, key);
        LogErrorFmt("User heightmap - Could not find filename key in configuration file ({})", key);
        return false;
    }
    const auto dx = LengthKey(config, p + "dx");
    const auto dy = LengthKey(config, p + "dy");
    // Both steps resample the map; one alone ends the set-up rather than being passed over.
    if (!KeysReadable(*config) ||
        !GroupWhole(config, {{p + "dx", dx.has_value()}, {p + "dy", dy.has_value()}}, "Bathymetry",
                    "both grid steps or neither"))
        return false;
    bool resample = false;
    if (dx && dy)
    {
        if (!(dx->m() > 0.0) || !(dy->m() > 0.0))
        {
            const bool dxBad = !(dx->m() > 0.0);
            LogErrorFmt("Bathymetry dx and dy must be > 0 ({} m given) ({}{})", dxBad ? dx->m() : dy->m(), p,
                        dxBad ? "dx" : "dy");
            return false;
        }
        if (!floor->SetResolution(*dx, *dy))
            return false;
        user->m_ResolutionKeys = p + "dx, " + p + "dy";
        resample = true;
    }
    return user->ReadFile(*file, resample, key);
}

// The grid of a generated sea floor; a reversed extent is swapped, with a warning.
bool ReadBathymetryGrid(const config::Config* config, const std::string& p, Bathymetry& floor)
{
    const auto dx = LengthKey(config, p + "dx");
    const auto dy = LengthKey(config, p + "dy");
    const auto xmin = LengthKey(config, p + "xmin");
    const auto xmax = LengthKey(config, p + "xmax");
    const auto ymin = LengthKey(config, p + "ymin");
    const auto ymax = LengthKey(config, p + "ymax");
    // The first key that cannot be taken, and why.
    std::string bad;
    std::string why;
    const std::pair<const std::optional<Length>&, const char*> keys[] = {
        {dx, "dx"}, {dy, "dy"}, {xmin, "xmin"}, {xmax, "xmax"}, {ymin, "ymin"}, {ymax, "ymax"}};
    for (const auto& [value, key] : keys)
    {
        if (bad.empty() && !value)
        {
            bad = p + key;
            why = "missing";
        }
    }
    if (!bad.empty() && !KeysReadable(*config))
        return false;
    for (const auto& [step, key] : {std::pair{dx, "dx"}, std::pair{dy, "dy"}})
    {
        if (bad.empty() && !(step->m() > 0.0))
        {
            bad = p + key;
            why = fmt::format("{} m given; above 0 m", step->m());
        }
    }
    if (bad.empty() && xmax->m() == xmin->m())
    {
        bad = p + "xmin, " + p + "xmax";
        why = fmt::format("xmin and xmax are both {} m", xmin->m());
    }
    if (bad.empty() && ymax->m() == ymin->m())
    {
        bad = p + "ymin, " + p + "ymax";
        why = fmt::format("ymin and ymax are both {} m", ymin->m());
    }
    if (!bad.empty())
    {
        LogErrorFmt("Bathymetry - Missing or bad dimension parameters - {} ({})", why, bad);
        return false;
    }
    double x0 = xmin->m();
    double x1 = xmax->m();
    double y0 = ymin->m();
    double y1 = ymax->m();
    if (x0 > x1)
    {
        LogWarningFmt("Bathymetry xmin > xmax - swapping");
        std::swap(x0, x1);
    }
    if (y0 > y1)
    {
        LogWarningFmt("Bathymetry ymin > ymax - swapping");
        std::swap(y0, y1);
    }
    if (!HeightFieldFits("Bathymetry", x1 - x0, dx->m(), y1 - y0, dy->m(), Bathymetry::kBytesPerSample,
                         GridKeys(p)))
        return false;
    return floor.SetDimensions(dx->m(), dy->m(), x0, y0, x1, y1);
}

// The sinusoidal sea floor's height, wavelength, orientation and phase.
bool ReadSineBathymetry(config::Config* config, const std::string& p, const std::string& name,
                        const std::shared_ptr<Bathymetry>& floor)
{
    auto sine = std::dynamic_pointer_cast<BathymetrySine>(floor);
    if (!sine)
    {
        LogErrorFmt("Bathymetry - Model {} is not a sinusoidal sea floor", name);
        return false;
    }
    return SetupSine(config, p, "Bathymetry - Sinusoid parameters not set", *sine);
}

// The Perlin-noise sea floor's height, frequency and octave count, with the run's seed.
bool ReadPerlinBathymetry(const config::Config* config, const std::string& p,
                          const std::shared_ptr<Bathymetry>& floor, std::uint32_t seed)
{
    auto perlin = std::dynamic_pointer_cast<BathymetryPerlin>(floor);
    const BathymetryPerlin::SKeys keys{p + "perlin.height", p + "perlin.frequency", p + "perlin.octaves"};
    const auto height = LengthKey(config, keys.m_Height);
    std::string frequencyKey = keys.m_Frequency;
    auto frequency = config->GetKeyFloat(frequencyKey);
    if (!frequency)
    {
        RefuseKeyOfWrongForm(config, frequencyKey);
        if (!config->KeyExists(frequencyKey))
            frequencyKey = p + "perlin.freq";
        frequency = NumberKey(config, p + "perlin.freq");
    }
    const auto octaves = IntKey(config, p + "perlin.octaves");
    if (!perlin || !height || !frequency || !octaves)
    {
        // A value of another form is refused by KeysReadable, naming the key.
        if (KeysReadable(*config))
            LogErrorFmt("Bathymetry - Perlin noise bathymetry parameters not set ({})",
                        !height      ? p + "perlin.height"
                        : !frequency ? p + "perlin.frequency"
                                     : p + "perlin.octaves");
        return false;
    }
    // A count outside 1..16 is said as given (a negative one is no huge unsigned count) and replaced.
    return perlin->SetParams(height->m(), *frequency, BathymetryPerlin::OctavesUsed(*octaves, keys.m_Octaves),
                             seed, {keys.m_Height, frequencyKey, keys.m_Octaves});
}

} // namespace

std::shared_ptr<Bathymetry> ReadBathymetry(config::Config* config)
{
    if (config == nullptr)
    {
        LogErrorFmt("Bathymetry - No configuration");
        return nullptr;
    }
    const std::string p = FLOOR;

    const std::optional<std::string> model =
        ModelName(config, p + "model", "Bathymetry",
                  "Bathymetry model {} does not exist. Valid models are " +
                      Factory::GetCommaListOfModels("Bathymetry", true),
                  nullptr, "Imaging simulation - no bathymetry type specified");
    if (!model)
        return nullptr;
    const std::string& name = *model;
    std::shared_ptr<Bathymetry> floor = Factory::CreateBathymetry(name);
    if (!floor)
        return nullptr;
    LogEntryFmt("Bathymetry model: {}", name);

    const auto seed = GetRandomSeed(p + "seed", config);
    if (!seed)
        return nullptr;
    LogEntryFmt("Using bathymetry random seed of {}", *seed);
    if (!WriteSeed(config, p + "rand_seed", *seed))
        return nullptr;

    if (CaseInsStringCompare(floor->Name(), "User-defined"))
    {
        if (!ReadUserBathymetry(config, p, floor))
            return nullptr;
    }
    else
    {
        if (!ReadBathymetryGrid(config, p, *floor))
            return nullptr;
        if (IsSineName(name))
        {
            if (!ReadSineBathymetry(config, p, name, floor))
                return nullptr;
        }
        else if (CaseInsStringCompare(name, "perlin"))
        {
            if (!ReadPerlinBathymetry(config, p, floor, *seed))
                return nullptr;
        }
    }

    floor->SetBoundaryMode(HeightField::eClip);
    SetupOutFile(config, p, *floor);
    if (!floor->SetRandomSeed(*seed))
        return nullptr;
    if (!floor->Generate())
        return nullptr;

    if (MpiHandler::m_CurProcess == 0 && BoolKey(config, p + "display").value_or(false))
    {
        const auto [xs, ys, heights] = floor->GetUniformGrid();
        Plot plot(Plot::Preferred);
        plot.SetTitle("Bathymetry");
        plot.SetColormap("Vik");
        plot.PlotData(xs, ys, heights, true);
    }
    return floor;
}

} // namespace talv
