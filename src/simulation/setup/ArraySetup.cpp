// The projector and receiver arrays of the imaging and time-series runs, from the `sonars.projector`
// and `sonars.receiver` keys: elements, array kind, position, orientation, linear layout, user beam
// pattern and the optional beam-pattern dump.

#include "simulation/setup/ArraySetup.h"

#include "config/Choices.h"
#include "config/Config.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "numerics/Units.h"
#include "platform/Arrays.h"
#include "platform/Beampattern.h"
#include "platform/Transducer.h"
#include "processing/Beamformer.h"
#include "simulation/Factory.h"
#include "simulation/setup/ElementSetup.h"
#include "simulation/setup/KeyReaders.h"
#include "simulation/setup/PostProcessSetup.h"
#include "simulation/setup/SizeBounds.h"

#include <fmt/format.h>

#include <Eigen/Core>

namespace talv
{

namespace
{

// The words and keys of one array.
struct SRole
{
    bool projector;
    std::string kind;   // "projector" or "receiver"
    std::string title;  // "Projector" or "Receiver"
    std::string prefix; // "sonars.projector." or "sonars.receiver."
};

SRole RoleOf(bool projector)
{
    const std::string kind = projector ? "projector" : "receiver";
    return {projector, kind, projector ? "Projector" : "Receiver", "sonars." + kind + "."};
}

// The array's model text ("Linear Rectangular": the array word, then the element kind).
std::optional<std::string> ArrayModel(const config::Config* config, const SRole& role)
{
    const auto model = config ? TextKey(config, role.prefix + "model") : std::nullopt;
    if (!model)
    {
        if (config == nullptr || KeysReadable(*config))
            LogErrorFmt("{} type must be specified ({}model)", role.title, role.prefix);
        return std::nullopt;
    }
    LogEntryFmt("Using {} type: {}", role.kind, *model);
    return model;
}

// The first word of the model text, which names the array kind.
std::string ArrayWord(const std::string& model)
{
    const std::vector<std::string> words = SplitString(model);
    return words.empty() ? model : words.front();
}

// The array's position: the position keys of a placed array, else (0, 0, 0). In these runs it is the
// array's offset on its platform, which adds it (turned by its attitude) to the platform's pose. The
// projector writes the default back when no position is given, without a note; the receiver always
// writes its position back.
std::optional<Eigen::Vector3d> ArrayPosition(config::Config& config, const SRole& role, bool userArray)
{
    if (userArray)
        return Eigen::Vector3d::Zero(); // the position keys hold the element matrix
    const std::string key = role.prefix + "position";
    const std::string oldKey = role.prefix + "pos";
    auto position = config.GetKey<Eigen::Vector3d>(key, oldKey);
    if (!position)
    {
        // Replaced below by the default; a value of another form is named rather than passed over.
        RefuseKeyOfWrongForm(&config, key);
        RefuseKeyOfWrongForm(&config, oldKey);
        position = Eigen::Vector3d::Zero();
        if (role.projector && !config.SetKeyVector3D(key, *position))
            return std::nullopt;
    }
    // The offset moves the array off its platform: held to the bound of every position.
    if (!(position->cwiseAbs().maxCoeff() <= kMaxCoordinate))
    {
        LogErrorFmt("{} array - offset ({}, {}, {}) m is beyond {:.0f} m of the platform ({})", role.title,
                    position->x(), position->y(), position->z(), kMaxCoordinate,
                    KeyGiven(&config, {key.c_str(), oldKey.c_str()}));
        return std::nullopt;
    }
    if (!role.projector)
    {
        if (!config.SetKeyVector3D(key, *position))
            return std::nullopt;
        LogEntryFmt("Receiver array position set to ({}, {}, {})", LogValue(position->x()),
                    LogValue(position->y()), LogValue(position->z()));
    }
    return position;
}

// One spacing of a linear array: the key's length, else the element's size (noted and written back
// when it is used). False after an error entry.
bool LinearSpacing(config::Config& config, const SRole& role, const char* axis, const char* keyAxis,
                   const char* sizeWord, double elementSize, bool noteDefault, int count, double& spacing)
{
    const std::string key = role.prefix + "elem_spacing_" + keyAxis;
    if (const auto given = LengthKey(&config, key))
    {
        spacing = given->m();
    }
    else
    {
        // A spacing given that cannot be read has been refused: the element's size does not stand in.
        if (!config::NoneGiven(config, {key}))
            return false;
        spacing = elementSize;
        if (noteDefault)
        {
            LogNote(
                "Configuration file - {} element {} spacing not specified. Using default of element {}: {}m",
                role.title, axis, sizeWord, UnitsSI(spacing));
            if (!WriteNumberKey(&config, key, spacing))
                return false;
        }
    }
    if (!(spacing > 0.0))
    {
        LogErrorFmt("Configuration file - {} element {} spacing of {}m invalid - above 0 m ({})", role.title,
                    axis, UnitsSI(spacing), key);
        return false;
    }
    // The element positions run over (count - 1) spacings; a span past any array's makes them
    // infinite near the range of a double.
    const double span = spacing * static_cast<double>(count - 1);
    if (!(span <= kMaxArraySpan))
    {
        LogErrorFmt("{} array - {} {} elements {} m apart span {} m; at most {} m ({})", role.title, count,
                    axis, spacing, span, kMaxArraySpan, key);
        return false;
    }
    return true;
}

// Counts and spacings of a linear array; the vertical spacing only matters with more than one row.
bool LayOutLinear(config::Config& config, const SRole& role, TransducerArray& array, ArrayLinear& linear)
{
    const auto numHor = IntKey(&config, role.prefix + "num_elem_hor");
    const auto numVer = IntKey(&config, role.prefix + "num_elem_ver");
    if (!numHor || !numVer || *numHor < 1 || *numVer < 1)
    {
        // A value of another form is refused by KeysReadable, naming the key.
        if (KeysReadable(config))
            LogErrorFmt(
                "Configuration file - {} # elements not present or invalid - 1 or more ({}num_elem_{})",
                role.title, role.prefix, !numHor || *numHor < 1 ? "hor" : "ver");
        return false;
    }
    if (!linear.SetNumElem(static_cast<std::uint64_t>(*numHor), static_cast<std::uint64_t>(*numVer)))
        return false;

    const std::shared_ptr<Transducer> first = array.First();
    double horizontal = 0.0;
    if (!LinearSpacing(config, role, "horizontal", "hor", "width", first->Width().m(), *numHor != 1, *numHor,
                       horizontal) ||
        !linear.SetElemHorSpacing(horizontal))
        return false;
    if (*numVer == 1)
        return true;
    double vertical = 0.0;
    return LinearSpacing(config, role, "vertical", "ver", "height", first->Height().m(), true, *numVer,
                         vertical) &&
           linear.SetElemVerSpacing(vertical);
}

// The nominal spacing of a user receiver array: the distance between its first two elements, or the
// element width when it has only one. Two first elements at one point give none: refused, naming the key
// that placed them.
bool SetUserReceiverSpacing(const config::Config& config, TransducerArray& array)
{
    auto* user = dynamic_cast<ReceiverArrayUser*>(&array);
    if (user == nullptr)
        return true;
    double spacing = array.First()->Width().m();
    if (array.NumElem() >= 2)
    {
        spacing = (array.GetTransducer(1)->Position() - array.GetTransducer(0)->Position()).norm();
        if (!(spacing > 0.0))
        {
            const char* key = config.KeyExists("sonars.receiver.elem_file") ? "sonars.receiver.elem_file"
                              : config.KeyExists("sonars.receiver.pos")     ? "sonars.receiver.pos"
                                                                            : "sonars.receiver.position";
            LogErrorFmt(
                "Receiver array - the first two elements lie at one point, so the array has no element "
                "spacing; they must be apart ({})",
                key);
            return false;
        }
    }
    return user->SetElemHorSpacing(spacing);
}

// The beam-pattern table of user elements, from its file or its keys; an empty table for the other
// element kinds. Empty after an error entry.
std::optional<Beampattern> ArrayBeampattern(const config::Config& config, const SRole& role,
                                            const Transducer& first)
{
    if (first.Type() != eTransUser)
        return Beampattern{};
    // A table that cannot be used is refused here, where its file or keys are known.
    const auto usable = [](std::optional<Beampattern> pattern, const std::string& where)
    {
        if (!pattern)
            return pattern;
        const std::string fault = BeampatternFault(pattern->m_DiHorizontal, pattern->m_DiVertical,
                                                   pattern->m_MinAngle, pattern->m_MaxAngle);
        if (fault.empty())
            return pattern;
        LogErrorFmt("User transducer - {}{}", fault, where);
        return std::optional<Beampattern>();
    };
    const std::string fileKey = role.prefix + "beampattern.filename";
    if (const auto file = TextKey(&config, fileKey))
        return usable(ReadTextBeampattern(*file, fileKey), fmt::format(" in \"{}\" ({})", *file, fileKey));
    if (config.KeyExists(role.prefix + "beampattern.min_angle"))
        return usable(ReadConfigFileBeampattern(config, "sonars." + role.kind),
                      fmt::format(" ({0}beampattern.min_angle, {0}beampattern.max_angle, "
                                  "{0}beampattern.di_horizontal, {0}beampattern.di_vertical)",
                                  role.prefix));
    LogErrorFmt("Configuration file - {0} user beampattern key not found ({1}beampattern.filename or "
                "{1}beampattern.min_angle)",
                role.title, role.prefix);
    return std::nullopt;
}

// True when the run forms its image with the omega-k beamformer. That beamformer synthesises the
// aperture from the phase centres, half the element step apart, and its Stolt window needs a step
// above π / sqrt(kmax² - kmin²), more than λ/2 for any band under half the centre frequency: the λ/2
// advice, which concerns beams formed across one ping's elements, is not given there.
bool FormsOmegaKImage(const config::Config& config)
{
    const SPostProcessKeys post = ReadPostProcessKeys(config, false);
    return post.m_bBeamform && post.Beamformer() == eBeamformerKind::OmegaK;
}

// The steps both arrays share once the factory has made them: position, orientation, linear layout,
// user spacing, beam pattern, initialisation and the optional beam-pattern dump. A receiver array gets
// the projector's frequency and band; `soundSpeed` is given for the spacing check of imaging runs.
bool FinishArray(config::Config& config, const SRole& role, const std::string& model, TransducerArray& array,
                 double frequency, double bandwidth, std::optional<double> soundSpeed)
{
    const bool userArray = array.Name() == "User";
    const std::shared_ptr<Transducer> first = array.First();
    if (!first)
        return false;

    const auto position = ArrayPosition(config, role, userArray);
    if (!position || !array.SetPosition(*position))
        return false;
    if (!role.projector)
    {
        // The receiver array works at the projector's frequency and band.
        array.SetFrequency(frequency);
        array.SetBandwidth(bandwidth);
    }

    if (userArray)
    {
        VerAngle depression;
        HorAngle bearing;
        first->Angles(depression, bearing);
        if (!array.SetAngles(depression, bearing))
            return false;
    }
    else
    {
        VerAngle depression(0.0);
        HorAngle bearing(0.0);
        eSonarSide side = eSideAngles;
        const bool fixedOmni =
            CaseInsStringCompare(ArrayWord(model), "Single") && first->Name() == "Omnidirectional";
        if (!fixedOmni && !ReadTransAngles(&config, role.kind, depression, bearing, side))
            return false;
        if (!array.SetAngles(depression, bearing))
            return false;
        array.SetSide(side);
    }

    if (auto* linear = dynamic_cast<ArrayLinear*>(&array))
    {
        if (!LayOutLinear(config, role, array, *linear))
            return false;
        if (!role.projector && soundSpeed && array.Frequency() > 0.0)
        {
            const double wavelength = *soundSpeed / array.Frequency();
            if (linear->ElemHorSpacing() > wavelength / 2.0 && !FormsOmegaKImage(config))
            {
                LogNote("Element spacing of {}m is greater than λ/2 ideal spacing for SAS (λ = {}m)",
                        UnitsSI(linear->ElemHorSpacing()), UnitsSI(wavelength));
            }
        }
    }
    if (userArray && !role.projector && !SetUserReceiverSpacing(config, array))
        return false;

    const auto pattern = ArrayBeampattern(config, role, *first);
    if (!pattern || !array.SetBeampattern(pattern->m_DiHorizontal, pattern->m_DiVertical, pattern->m_MinAngle,
                                          pattern->m_MaxAngle))
        return false;

    if (!array.Init() || !array.Update())
        return false;

    if (const auto dump = TextKey(&config, role.prefix + "beampattern_output_file"))
        return WriteBeamPattern(*dump, first);
    return true;
}

} // namespace

bool ReadTransAngles(const config::Config* config, const std::string& kind, VerAngle& depression,
                     HorAngle& bearing, eSonarSide& side)
{
    const std::string title = kind == "projector" ? "Projector" : "Receiver";
    const std::string prefix = "sonars." + kind + ".";
    if (config == nullptr)
        return false;

    const auto bearingDeg = ConfigUnitValue(config, eUnits::Degrees, prefix + "bearing");
    auto depressionDeg = ConfigUnitValue(config, eUnits::Degrees, prefix + "depression", prefix + "de");
    const auto sideText = TextKey(config, prefix + "side");
    if (!bearingDeg)
        RefuseUnitKeyOfWrongForm(config, prefix + "bearing");
    if (!depressionDeg)
    {
        RefuseUnitKeyOfWrongForm(config, prefix + "depression");
        RefuseUnitKeyOfWrongForm(config, prefix + "de");
    }

    // A side or an angle given but unreadable has been refused by its reader, or is by KeysReadable: it
    // ends the set-up without being said missing.
    const bool bearingUnread = !bearingDeg && config->KeyExists(prefix + "bearing");
    const bool depressionUnread =
        !depressionDeg && (config->KeyExists(prefix + "depression") || config->KeyExists(prefix + "de"));
    const auto refused = [config]
    {
        KeysReadable(*config);
        return false;
    };
    if (!sideText && config->KeyExists(prefix + "side"))
        return refused();

    eSonarSide code = eSideAngles;
    double bearingValue = 0.0;
    if (sideText)
    {
        if (bearingDeg)
        {
            LogErrorFmt("Both {} bearing and side cannot be specified ({}bearing, {}side)", kind, prefix,
                        prefix);
            return false;
        }
        if (CaseInsStringCompare(*sideText, "down") || CaseInsStringCompare(*sideText, "downward"))
        {
            code = eSideDownward;
            depressionDeg = 90.0;
        }
        else if (depressionUnread)
        {
            return refused();
        }
        else if (!depressionDeg)
        {
            LogErrorFmt("{} depression must be specified ({}depression)", title, prefix);
            return false;
        }
        else if (CaseInsStringCompare(*sideText, "starboard") || CaseInsStringCompare(*sideText, "stbd"))
        {
            code = eSideStarboard;
            bearingValue = -90.0;
        }
        else if (CaseInsStringCompare(*sideText, "port"))
        {
            code = eSidePort;
            bearingValue = 90.0;
        }
        else if (CaseInsStringCompare(*sideText, "forward"))
        {
            code = eSideForward;
        }
        else
        {
            return config::RefuseChoice(config, prefix + "side", *sideText,
                                        fmt::format("{} side {} is not valid", title, *sideText), "sides",
                                        {"down", "starboard", "port", "forward"});
        }
    }
    else
    {
        if (bearingUnread || depressionUnread)
            return refused();
        if (!bearingDeg || !depressionDeg)
        {
            LogErrorFmt("{} bearing and depression must be specified (or use side key) ({})", title,
                        !bearingDeg ? prefix + "bearing" : prefix + "depression");
            return false;
        }
        bearingValue = *bearingDeg;
    }

    depression = VerAngle(*depressionDeg);
    bearing = HorAngle(bearingValue);
    side = code;
    LogEntryFmt("{} bearing/depression angles set to {}° and {}°", title, LogValue(bearingValue),
                LogValue(*depressionDeg));
    return true;
}

bool ReadProjectorArray(config::Config& config, bool setSizes, std::shared_ptr<ProjectorArray>& array)
{
    const SRole role = RoleOf(true);
    const auto model = ArrayModel(&config, role);
    if (!model)
        return false;

    const std::vector<std::shared_ptr<Transducer>> elements = ReadProjectors(config, setSizes);
    if (elements.empty())
        return false;
    array = Factory::CreateProjectorArray(ArrayWord(*model), elements);
    if (!array)
    {
        LogErrorFmt("Configuration file - Projector model {} does not exist ({}model)", Quoted(*model),
                    role.prefix);
        return false;
    }
    return FinishArray(config, role, *model, *array, array->Frequency(), array->Bandwidth(), std::nullopt);
}

bool ReadReceiverArray(config::Config& config, bool setSizes, const ProjectorArray* projector,
                       std::optional<double> soundSpeed, std::shared_ptr<ReceiverArray>& array)
{
    const SRole role = RoleOf(false);
    const auto model = ArrayModel(&config, role);
    if (!model)
        return false;
    if (projector == nullptr)
    {
        LogErrorFmt("Receiver array - The projector array must be set up first");
        return false;
    }

    const double frequency = projector->Frequency();
    const double bandwidth = projector->Bandwidth();
    const std::vector<std::shared_ptr<Transducer>> elements =
        ReadReceivers(config, frequency, bandwidth, setSizes);
    if (elements.empty())
        return false;
    array = Factory::CreateReceiverArray(ArrayWord(*model), elements);
    if (!array)
    {
        LogErrorFmt("Configuration file - Receiver model {} does not exist ({}model)", Quoted(*model),
                    role.prefix);
        return false;
    }
    return FinishArray(config, role, *model, *array, frequency, bandwidth, soundSpeed);
}

} // namespace talv
