// Sonar element creation from the configuration: the single projector of the ray-trace, eigenray and
// transmission-loss runs, and the projector and receiver elements of the sonar arrays.

#include "simulation/setup/ElementSetup.h"

#include "config/Choices.h"
#include "config/Config.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "numerics/PhysicalRanges.h"
#include "numerics/Units.h"
#include "platform/ElementFile.h"
#include "platform/Transducer.h"
#include "simulation/Factory.h"
#include "simulation/setup/KeyReaders.h"
#include "simulation/setup/SizeBounds.h"

#include <fmt/format.h>

#include <Eigen/Core>

#include <algorithm>
#include <cctype>
#include <limits>
#include <utility>

namespace talv
{

namespace
{

// Lowest lower band edge (Hz) of the projector of an imaging sonar; other runs take any band.
constexpr double kMinLowerBandEdge = 50000.0;
// Source level (dB) of the array projectors when none is configured.
constexpr double kDefaultArraySourceLevel = 200.0;
// The point source of a ray-trace or transmission-loss run when none is configured: level (dB), band (Hz),
// and the frequency (Hz) of a ray trace.
constexpr double kPointSourceLevel = 120.0;
constexpr double kPointSourceBandwidth = 1000.0;
constexpr double kRayTraceFrequency = 10000.0;

enum class eRole
{
    Projector,
    Receiver,
};

// "projector" or "receiver", and the same with a capital first letter.
std::string RoleWord(eRole role)
{
    return role == eRole::Projector ? "projector" : "receiver";
}
std::string RoleTitle(eRole role)
{
    return role == eRole::Projector ? "Projector" : "Receiver";
}

// The array word and the element kind of an array's model ("Linear Rectangular"): the first word, and
// what follows it one character later (the kind may hold blanks). Nothing for fewer than two words.
std::optional<std::pair<std::string, std::string>> SplitArrayModel(const std::string& model)
{
    const std::vector<std::string> words = SplitString(model);
    if (words.size() < 2)
        return std::nullopt;
    return std::pair(words.front(), model.substr(std::min(model.size(), words.front().size() + 1)));
}

// The array model under the role's `model` key, an array kind followed by an element kind the factory
// makes. Another text is refused in the words of its fault (a single word, an unknown array kind, or an
// element kind the factory does not make, in the factory's words), naming the key and listing every
// pair of kinds; nothing after that, after a value of another form, or when the key is missing (an
// error).
std::optional<std::string> ReadArrayModel(const config::Config& cfg, eRole role)
{
    const std::string key = "sonars." + RoleWord(role) + ".model";
    const std::optional<std::string> model = TextKey(&cfg, key);
    if (!model)
    {
        if (KeysReadable(cfg))
            LogErrorFmt("Sonar {} model not specified ({})", RoleWord(role), key);
        return std::nullopt;
    }
    const auto parts = SplitArrayModel(*model);
    const std::string arrays = RoleTitle(role) + " array";
    std::string words;
    if (!parts)
        words = fmt::format("Invalid {} string of {}", RoleWord(role), *model);
    else if (!Factory::IsModelName(arrays, parts->first))
        words = fmt::format("{} model {} not supported", RoleTitle(role), *model);
    else if (!Factory::IsModelName(RoleTitle(role), parts->second))
        words = fmt::format("Factory - Could not create a transducer ({} does not exist)",
                            Quoted(RoleTitle(role) + " " + parts->second));
    else
        return model;
    std::vector<std::string> arrayKinds;
    std::vector<std::string> elementKinds;
    Factory::GetListOfModels(arrays, arrayKinds);
    Factory::GetListOfModels(RoleTitle(role), elementKinds);
    std::vector<std::string> names;
    for (const std::string& array : arrayKinds)
        for (const std::string& element : elementKinds)
            names.push_back(array + " " + element);
    config::RefuseChoice(&cfg, key, *model, words, "models", names);
    return std::nullopt;
}

// The user element records of the position matrix `m`: one per row, the first five columns being
// x, y, z (m), depression and bearing (degrees). Empty after an error for a matrix of the wrong size.
std::optional<std::vector<trans_user::STransducer>> RecordsFromMatrix(const Eigen::MatrixXd& m, eRole role,
                                                                      const std::string& key)
{
    const auto entries = static_cast<std::uint64_t>(m.size());
    if (entries == 0 || entries % 5 != 0)
    {
        LogErrorFmt("{} position matrix must have 5 entries for each element ({} total given) ({})",
                    RoleTitle(role), entries, key);
        return std::nullopt;
    }
    if (m.cols() < 5)
    {
        LogErrorFmt("{} position matrix must have 5 columns for each element ({} given) ({})",
                    RoleTitle(role), m.cols(), key);
        return std::nullopt;
    }
    std::vector<trans_user::STransducer> records(static_cast<std::size_t>(m.rows()));
    for (Eigen::Index r = 0; r < m.rows(); ++r)
    {
        trans_user::STransducer& t = records[static_cast<std::size_t>(r)];
        t.x = m(r, 0);
        t.y = m(r, 1);
        t.z = m(r, 2);
        t.depression = Angle(m(r, 3));
        t.bearing = Angle(m(r, 4));
    }
    return records;
}

// A user array is held to the bounds of every array, however its elements are given: at most
// kMaxArrayElements of them, each within kMaxArraySpan of the array's origin, and along each axis all
// within kMaxArraySpan of one another. False after the error naming `key`.
// The bound on a user array's elements; a count past it is refused naming `key`.
SEntryBound UserElementBound(eRole role, const std::string& key)
{
    return {kMaxArrayElements, [role, key](std::uint64_t count)
            {
                LogErrorFmt("{} array - {} user elements; at most {} ({})", RoleTitle(role), count,
                            kMaxArrayElements, key);
            }};
}

bool UserElementsFit(const std::vector<trans_user::STransducer>& records, eRole role, const std::string& key)
{
    const std::string part = RoleTitle(role) + " array";
    if (UserElementBound(role, key).Refuses(records.size()))
        return false;
    const double inf = std::numeric_limits<double>::infinity();
    Eigen::Vector3d low = Eigen::Vector3d::Constant(inf);
    Eigen::Vector3d high = Eigen::Vector3d::Constant(-inf);
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        const Eigen::Vector3d p = records[i].Position();
        const double distance = p.norm();
        if (!(distance <= kMaxArraySpan))
        {
            LogErrorFmt("{} - user element {} lies {} m from the array's origin; at most {} m ({})", part,
                        i + 1, distance, kMaxArraySpan, key);
            return false;
        }
        low = low.cwiseMin(p);
        high = high.cwiseMax(p);
    }
    static const char* const axes[] = {"x", "y", "z"};
    for (int a = 0; a < 3 && !records.empty(); ++a)
    {
        const double span = high[a] - low[a];
        if (!(span <= kMaxArraySpan))
        {
            LogErrorFmt("{} - the user elements span {} m in {}; at most {} m ({})", part, span, axes[a],
                        kMaxArraySpan, key);
            return false;
        }
    }
    return true;
}

// The element count by the array word; the user records are filled for the word "User". Empty after
// an error.
std::optional<std::uint64_t> CountElements(config::Config& cfg, eRole role, const std::string& arrayWord,
                                           const std::string& model,
                                           std::vector<trans_user::STransducer>& records)
{
    const std::string prefix = "sonars." + RoleWord(role) + ".";
    if (CaseInsStringCompare(arrayWord, "Linear"))
    {
        const auto numHor = cfg.GetKeyInt(prefix + "num_elem_hor");
        if (!numHor || *numHor < 1)
        {
            // A count of another form has been refused as given.
            if (!numHor && !config::NoneGiven(cfg, {prefix + "num_elem_hor"}))
                return std::nullopt;
            LogErrorFmt(
                "Linear array number of horizontal elements not specified or invalid ({}num_elem_hor)",
                prefix);
            return std::nullopt;
        }
        auto numVer = cfg.GetKeyInt(prefix + "num_elem_ver");
        if (!numVer && !config::NoneGiven(cfg, {prefix + "num_elem_ver"}))
            return std::nullopt;
        if (!numVer)
        {
            numVer = 1;
            cfg.SetKeyInt(prefix + "num_elem_ver", 1);
        }
        else if (*numVer < 1)
        {
            LogErrorFmt("Linear rectangular number vertical elements invalid ({}) - below 1 ({}num_elem_ver)",
                        *numVer, prefix);
            return std::nullopt;
        }
        const std::uint64_t count = static_cast<std::uint64_t>(*numHor) * static_cast<std::uint64_t>(*numVer);
        if (count > kMaxArrayElements)
        {
            LogErrorFmt("Linear array - {} x {} elements is {}; at most {} ({}num_elem_hor, {}num_elem_ver)",
                        *numHor, *numVer, count, kMaxArrayElements, prefix, prefix);
            return std::nullopt;
        }
        LogEntryFmt("Number of {} linear array elements: {} x {}", RoleWord(role), *numHor, *numVer);
        return count;
    }
    // The counts and spacings lay out a line of elements: another kind of array places its own.
    for (const char* leaf : {"num_elem_hor", "num_elem_ver", "elem_spacing_hor", "elem_spacing_ver"})
        cfg.NoteNotReadBecause(
            prefix + leaf, fmt::format("the \"{}\" array ({}model) is no line of elements", model, prefix));
    if (CaseInsStringCompare(arrayWord, "Single"))
        return 1;
    if (CaseInsStringCompare(arrayWord, "User"))
    {
        const auto file = cfg.GetKeyFilenameNoCheck(prefix + "elem_file");
        std::string matrixKey = prefix + "position";
        auto matrix = cfg.GetKeyMatrix(matrixKey);
        if (!matrix)
        {
            matrixKey = prefix + "pos";
            matrix = cfg.GetKeyMatrix(matrixKey);
        }
        if (file && matrix)
        {
            LogErrorFmt("Cannot specify both {} elem_file and position keys ({}elem_file, {}position)",
                        RoleWord(role), prefix, prefix);
            return std::nullopt;
        }
        if (!file && !matrix &&
            !config::NoneGiven(cfg, {prefix + "elem_file", prefix + "position", prefix + "pos"}))
            return std::nullopt;
        if (!file && !matrix)
        {
            LogErrorFmt(
                "Missing {0}elem_file or {0}position keys for specifying user-defined element positions",
                prefix);
            return std::nullopt;
        }
        if (matrix)
        {
            auto fromMatrix = RecordsFromMatrix(*matrix, role, matrixKey);
            if (!fromMatrix)
                return std::nullopt;
            records = std::move(*fromMatrix);
        }
        else if (!LoadArrayFile(*file, records, prefix + "elem_file",
                                UserElementBound(role, prefix + "elem_file")))
        {
            return std::nullopt;
        }
        if (!UserElementsFit(records, role, matrix ? matrixKey : prefix + "elem_file"))
            return std::nullopt;
        return records.size();
    }
    LogErrorFmt("{} model {} not supported (sonars.{}.model)", RoleTitle(role), model, RoleWord(role));
    return std::nullopt;
}

} // namespace

std::uint64_t ElementsFromKeys(const config::Config& config, const std::string& kind)
{
    const std::string prefix = "sonars." + kind + ".";
    const std::vector<std::string> words = SplitString(config.GetKeyString(prefix + "model").value_or(""));
    if (words.empty() || !CaseInsStringCompare(words.front(), "Linear"))
        return 1;
    const int numHor = config.GetKeyInt(prefix + "num_elem_hor").value_or(1);
    const int numVer = config.GetKeyInt(prefix + "num_elem_ver").value_or(1);
    return static_cast<std::uint64_t>(std::max(numHor, 1)) * static_cast<std::uint64_t>(std::max(numVer, 1));
}

namespace
{

// Size keys of the elements.
struct SSizes
{
    std::optional<Length> width;
    std::optional<Length> height;
    std::optional<Angle> horBeamWidth;
    std::optional<Angle> verBeamWidth;
};

bool ApplySizes(Transducer& element, const SSizes& sizes)
{
    if (sizes.width && !element.SetWidth(*sizes.width))
        return false;
    if (sizes.height && !element.SetHeight(*sizes.height))
        return false;
    if (sizes.horBeamWidth && !element.SetHorBeamWidth(HorAngle(*sizes.horBeamWidth)))
        return false;
    return !sizes.verBeamWidth || element.SetVerBeamWidth(VerAngle(*sizes.verBeamWidth));
}

// One size of GetTransducerSizes: the length key, else the beam-width key that stands for it.
bool ReadSize(const std::string& kind, const config::Config* config, const char* lengthName,
              const char* widthKey, const char* beamKey, const char* dimension, std::optional<Length>& length,
              std::optional<Angle>& beam)
{
    const std::string prefix = "sonars." + kind + ".";
    const bool receiver = kind == "receiver";
    std::string title = kind;
    if (!title.empty())
        title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));

    length = ConfigLength(config, prefix + widthKey);
    if (length)
    {
        if (!(length->m() > 0))
        {
            LogErrorFmt("{} element {} of {} is invalid - above 0 m ({}{})", receiver ? "Receiver" : title,
                        lengthName, length->m(), prefix, widthKey);
            length.reset();
            return false;
        }
        if (!(length->m() <= kMaxElementSize))
        {
            LogErrorFmt("{} element {} of {} m is above {} m ({}{})", receiver ? "Receiver" : title,
                        lengthName, length->m(), kMaxElementSize, prefix, widthKey);
            length.reset();
            return false;
        }
        if (config->KeyExists(prefix + beamKey))
        {
            LogWarningFmt("Both sonars.{0}.{1} and sonars.{0}.{2} specified - using element {3}", kind,
                          widthKey, beamKey, lengthName);
        }
        return true;
    }
    const std::optional<double> degrees = ConfigUnitValue(config, eUnits::Degrees, prefix + beamKey);
    if (!degrees)
    {
        // A size given that cannot be read has been refused: it is not said to be missing.
        if (config::NoneGiven(config, {prefix + widthKey, prefix + beamKey}))
            LogErrorFmt("Either sonars.{0}.{1} or sonars.{0}.{2} must be specified", kind, widthKey, beamKey);
        return false;
    }
    if (!(*degrees > 0))
    {
        LogErrorFmt("{} element {} beam width of {} is invalid - above 0° ({}{})", title, dimension, *degrees,
                    prefix, beamKey);
        return false;
    }
    beam = Angle(*degrees);
    return true;
}

} // namespace

bool GetTransducerSizes(const std::string& kind, const config::Config* config, std::optional<Length>& width,
                        std::optional<Length>& height, std::optional<Angle>& horBeamWidth,
                        std::optional<Angle>& verBeamWidth)
{
    if (config == nullptr)
        return false;
    return ReadSize(kind, config, "width", "elem_width", "hor_beamwidth", "horizontal", width,
                    horBeamWidth) &&
           ReadSize(kind, config, "height", "elem_height", "ver_beamwidth", "vertical", height, verBeamWidth);
}

namespace
{

// The projector's source level under either name: nothing when neither is given. A level given is
// checked against the physical range; false after the error naming the key, or on a value of another
// form.
bool ReadSourceLevel(const config::Config& cfg, std::optional<double>& level)
{
    level = cfg.GetKey<double>("sonars.projector.source_level", "sonars.projector.sl");
    if (!level)
        return KeysReadable(cfg);
    return InPhysicalRangeAbove("Projector", "Source level", *level, kMinSourceLevel, kMaxSourceLevel, " dB",
                                KeyGiven(&cfg, {"sonars.projector.source_level", "sonars.projector.sl"}));
}

// A frequency of the projector under either name: nothing when neither is given, else the value in
// 0 to 10 MHz; false after the error naming the key, or on a value of another form.
bool ReadProjectorFrequency(const config::Config& cfg, const char* what, const char* key, const char* oldKey,
                            std::optional<double>& hz)
{
    std::string taken;
    hz = ConfigUnitValueOf(&cfg, eUnits::Hertz, taken, key, oldKey);
    if (!hz)
        return KeysReadable(cfg);
    return FrequencyInRange("Projector", what, *hz, taken);
}

// The projector placed at `sonars.projector.position` (or its older name), the origin when neither is given
// (written back); nothing when a position given cannot be read.
std::shared_ptr<Projector> PlaceProjector(config::Config& config, std::shared_ptr<Projector> projector)
{
    const config::Config& cfg = config;
    auto position = cfg.GetKey<Eigen::Vector3d>("sonars.projector.position", "sonars.projector.pos");
    if (!position)
    {
        // A position given that cannot be read is refused as given, once: no default stands in for it.
        if (!config::NoneGiven(cfg, {"sonars.projector.position", "sonars.projector.pos"}))
            return nullptr;
        LogNote("Projector position not specified...using defaults");
        position = Eigen::Vector3d::Zero();
        config.SetKeyVector3D("sonars.projector.position", *position);
    }
    projector->SetPosition(*position);
    return projector;
}

} // namespace

std::shared_ptr<Projector> ReadProjector(config::Config& config, std::uint32_t simType)
{
    const config::Config& cfg = config;
    std::optional<std::string> model;
    if (!ReadModelKey(&cfg, "sonars.projector.model", "Projector", "Projector model {} does not exist",
                      "models", model))
        return nullptr;
    if (!model)
    {
        LogErrorFmt("Simulation - Projector type must be specified (sonars.projector.model)");
        return nullptr;
    }
    std::shared_ptr<Projector> projector = Factory::CreateProjector(*model);
    if (!projector)
        return nullptr;
    // Ray-trace and transmission-loss runs may leave out what they do not use.
    const bool rayTrace = simType == 1;
    const bool rayOrTL = simType == 1 || simType == 3;

    // A geometric ray trace writes the rays' paths and times, which neither the level nor the band
    // changes: it reads none of the three and takes the defaults for the ocean's tables.
    if (rayTrace && !CaseInsStringCompare(cfg.GetKeyString("propagation.model").value_or(""), "bellhop"))
    {
        for (const char* key :
             {"sonars.projector.source_level", "sonars.projector.sl", "sonars.projector.frequency",
              "sonars.projector.freq", "sonars.projector.bandwidth", "sonars.projector.bw"})
            config.NoteNotReadBecause(key,
                                      "a ray trace of the \"Geometric\" model (propagation.model) writes "
                                      "the rays' paths and times, which no level or frequency changes");
        projector->SetSLdB(kPointSourceLevel);
        projector->SetFrequency(kRayTraceFrequency);
        projector->SetBandwidth(kPointSourceBandwidth);
        return PlaceProjector(config, projector);
    }

    // A value given is used or refused; only a missing one takes the default of the run types that
    // may leave it out.
    std::optional<double> level;
    if (!ReadSourceLevel(cfg, level))
        return nullptr;
    if (!level)
    {
        if (!rayOrTL)
        {
            LogErrorFmt("Projector source level not specified or invalid (sonars.projector.source_level)");
            return nullptr;
        }
        level = kPointSourceLevel;
    }
    projector->SetSLdB(*level);

    std::optional<double> frequency;
    if (!ReadProjectorFrequency(cfg, "Centre frequency", "sonars.projector.frequency",
                                "sonars.projector.freq", frequency))
        return nullptr;
    if (!frequency)
    {
        if (!rayTrace)
        {
            LogErrorFmt("Center frequency not specified or invalid (sonars.projector.frequency)");
            return nullptr;
        }
        frequency = kRayTraceFrequency;
    }
    projector->SetFrequency(*frequency);

    std::optional<double> bandwidth;
    if (!ReadProjectorFrequency(cfg, "Bandwidth", "sonars.projector.bandwidth", "sonars.projector.bw",
                                bandwidth))
        return nullptr;
    if (!bandwidth)
    {
        if (!rayOrTL)
        {
            LogErrorFmt("Transmit bandwidth not specified or invalid (sonars.projector.bandwidth)");
            return nullptr;
        }
        bandwidth = kPointSourceBandwidth;
    }
    projector->SetBandwidth(*bandwidth);
    return PlaceProjector(config, projector);
}

namespace
{

// What the element loop gives every element of one array.
struct SElementSettings
{
    SSizes sizes;
    bool applySizes = false;
    std::optional<double> sourceLevel;
    double frequency = 0;
    double bandwidth = 0;
    VerAngle depression;
    HorAngle bearing;
};

// The projector's source level, centre frequency and bandwidth; false after an entry when missing.
bool ReadProjectorSignal(config::Config& cfg, SElementSettings& s)
{
    std::optional<double> level;
    if (!ReadSourceLevel(cfg, level))
        return false;
    if (!level)
    {
        LogNote("Configuration file - Projector source level not specified...using default of {} dB",
                kDefaultArraySourceLevel);
        cfg.SetKeyFloat("sonars.projector.source_level", kDefaultArraySourceLevel);
        level = kDefaultArraySourceLevel;
    }
    s.sourceLevel = level;

    std::optional<double> frequency;
    if (!ReadProjectorFrequency(cfg, "Centre frequency", "sonars.projector.frequency",
                                "sonars.projector.freq", frequency))
        return false;
    if (!frequency)
    {
        // The run ends here: an error, naming the key.
        LogErrorFmt("Center frequency not specified or invalid (sonars.projector.frequency)");
        return false;
    }
    // The arrays take `bw` before `bandwidth`.
    std::optional<double> bandwidth;
    if (!ReadProjectorFrequency(cfg, "Bandwidth", "sonars.projector.bw", "sonars.projector.bandwidth",
                                bandwidth))
        return false;
    if (!bandwidth)
    {
        LogErrorFmt("Configuration file - Bandwidth not specified (sonars.projector.bandwidth)");
        return false;
    }
    s.frequency = *frequency;
    s.bandwidth = *bandwidth;
    return true;
}

// The elements of one array, created through the factory and configured.
std::vector<std::shared_ptr<Transducer>> CreateElements(config::Config& cfg, eRole role, bool setSizes,
                                                        SElementSettings settings)
{
    const std::string prefix = "sonars." + RoleWord(role) + ".";
    const std::optional<std::string> model = ReadArrayModel(cfg, role);
    if (!model)
        return {};
    const auto [arrayWord, elementName] = *SplitArrayModel(*model);
    const bool omni =
        CaseInsStringCompare(elementName, "Omnidirectional") || CaseInsStringCompare(elementName, "Omni");

    std::vector<trans_user::STransducer> records;
    const auto count = CountElements(cfg, role, arrayWord, *model, records);
    if (!count)
        return {};
    const bool user = CaseInsStringCompare(arrayWord, "User");

    if (setSizes && !omni)
    {
        SSizes& z = settings.sizes;
        if (!GetTransducerSizes(RoleWord(role), &cfg, z.width, z.height, z.horBeamWidth, z.verBeamWidth))
            return {};
    }
    else
    {
        settings.sizes.width = ConfigLength(&cfg, prefix + "elem_width");
        settings.sizes.height = ConfigLength(&cfg, prefix + "elem_height");
    }
    settings.applySizes = setSizes;

    if (role == eRole::Projector && !ReadProjectorSignal(cfg, settings))
        return {};

    if (!user)
    {
        settings.depression = VerAngle(
            ConfigUnitValue(&cfg, eUnits::Degrees, prefix + "depression", prefix + "de").value_or(0.0));
        settings.bearing =
            HorAngle(ConfigUnitValue(&cfg, eUnits::Degrees, prefix + "bearing").value_or(-90.0));
    }

    std::vector<std::shared_ptr<Transducer>> elements;
    elements.reserve(static_cast<std::size_t>(*count));
    for (std::uint64_t i = 0; i < *count; ++i)
    {
        std::shared_ptr<Transducer> element;
        std::shared_ptr<Projector> projector;
        if (role == eRole::Projector)
        {
            projector = Factory::CreateProjector(elementName);
            element = projector;
        }
        else
        {
            element = Factory::CreateReceiver(elementName);
        }
        if (!element)
            return {};
        if (settings.applySizes && !ApplySizes(*element, settings.sizes))
            return {};
        if (projector && !projector->SetSLdB(*settings.sourceLevel))
            return {};
        if (!element->SetFrequency(settings.frequency) || !element->SetBandwidth(settings.bandwidth))
            return {};
        bool placed = true;
        if (user)
        {
            const trans_user::STransducer& r = records[static_cast<std::size_t>(i)];
            placed = element->SetPosition(Eigen::Vector3d(r.x, r.y, r.z)) &&
                     element->SetAngles(VerAngle(r.depression), HorAngle(r.bearing));
        }
        else
        {
            placed = element->SetAngles(settings.depression, settings.bearing);
        }
        if (!placed)
            return {};
        elements.push_back(std::move(element));
    }
    return elements;
}

} // namespace

bool ImagingBandHighEnough(double frequency, double bandwidth)
{
    if (frequency - 0.5 * bandwidth < kMinLowerBandEdge)
    {
        LogErrorFmt("Frequency too low for an imaging simulation - the band starts at {} Hz; at least {} Hz "
                    "(sonars.projector.frequency, sonars.projector.bandwidth)",
                    frequency - 0.5 * bandwidth, kMinLowerBandEdge);
        return false;
    }
    return true;
}

std::vector<std::shared_ptr<Transducer>> ReadProjectors(config::Config& config, bool setSizes)
{
    return CreateElements(config, eRole::Projector, setSizes, SElementSettings{});
}

std::vector<std::shared_ptr<Transducer>> ReadReceivers(config::Config& config, double frequency,
                                                       double bandwidth, bool setSizes)
{
    SElementSettings settings;
    settings.frequency = frequency;
    settings.bandwidth = bandwidth;
    return CreateElements(config, eRole::Receiver, setSizes, settings);
}

} // namespace talv
