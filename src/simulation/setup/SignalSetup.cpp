// The transmit signal of a run from the `sonars.projector` keys and the receiver's sample frequency:
// kind, sweep direction, frequencies, pulse length, listening duration, user samples and window.

#include "simulation/setup/SignalSetup.h"

#include "config/Choices.h"
#include "config/Config.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "numerics/PhysicalRanges.h"
#include "numerics/Units.h"
#include "platform/Signal.h"
#include "platform/SignalFinal.h"
#include "platform/SignalKinds.h"
#include "platform/SignalUser.h"
#include "processing/Window.h"
#include "simulation/Factory.h"
#include "simulation/setup/KeyReaders.h"
#include "simulation/setup/SizeBounds.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace talv
{

namespace
{

const char* const SIGNAL_KEY = "sonars.projector.signal";
const char* const WINDOW_GROUP = "sonars.projector.window";
const char* const WINDOW_KEY = "sonars.projector.window.model";
const char* const TUKEY_KEY = "sonars.projector.window.tukey_alpha";

// A window with one parameter that must be above 0, the key holding it, the errors for a missing and an
// invalid value, and the bounds (SizeBounds) it must then lie in: what is bounded, the lowest and highest
// value and the unit; an infinite highest value bounds it from below only.
struct SPositiveParam
{
    eWindowType type;
    const char* key;
    const char* missing;
    const char* invalid;
    const char* what;
    double lo;
    double hi;
    const char* unit;
};

constexpr double kUnbounded = std::numeric_limits<double>::infinity();

const SPositiveParam POSITIVE_PARAMS[] = {
    {eWindowType::Chebyshev, "sonars.projector.window.cheby_dbdown",
     "Signal Chebyshev window dB down key (sonars.projector.window.cheby_dbdown) missing",
     "Signal Chebyshev window dB down key (sonars.projector.window.cheby_dbdown) must be positive",
     "Chebyshev side-lobe level", 0.0, kMaxSideLobeLevel, " dB"},
    {eWindowType::Exponential, "sonars.projector.window.exponential_tau",
     "Signal exponential window τ key (sonars.projector.window.exponential_tau) missing",
     "Signal exponential window τ key (sonars.projector.window.exponential_tau) must be > 0",
     "Exponential window τ", kMinExponentialWindowTau, kUnbounded, " samples"},
    {eWindowType::Gaussian, "sonars.projector.window.gaussian_stddev",
     "Signal Gaussian window σ key (sonars.projector.window.gaussian_stddev) missing",
     "Signal Gaussian window σ key (sonars.projector.window.gaussian_stddev) must be > 0",
     "Gaussian window σ (a fraction of half the pulse)", 0.0, kMaxGaussianWindowSigma, ""},
    {eWindowType::Kaiser, "sonars.projector.window.kaiser_alpha",
     "Signal Kaiser window α key (sonars.projector.window.kaiser_alpha) missing",
     "Signal Kaiser window α key (sonars.projector.window.kaiser_alpha) must be > 0", "Kaiser window α", 0.0,
     kMaxKaiserWindowAlpha, ""},
};

// True when the parameter lies in its bounds; otherwise the error naming the value, the bounds and the key.
bool ParamInBounds(const SPositiveParam& param, double value)
{
    // A bound of 0 is excluded (the parameter must be above 0), and the words say so.
    if (param.hi != kUnbounded && param.lo == 0.0)
        return InPhysicalRangeAbove("Signal", param.what, value, param.lo, param.hi, param.unit, param.key);
    if (param.hi != kUnbounded)
        return InPhysicalRange("Signal", param.what, value, param.lo, param.hi, param.unit, param.key);
    if (value >= param.lo)
        return true;
    LogErrorFmt("Signal - {} of {}{} must be at least {} ({})", param.what, value, param.unit, param.lo,
                param.key);
    return false;
}

// The window of a type with its parameter keys; false after an error entry.
bool MakeWindow(const config::Config* config, eWindowType type, std::size_t n, std::vector<double>& window)
{
    for (const SPositiveParam& param : POSITIVE_PARAMS)
    {
        if (param.type != type)
            continue;
        const auto value = NumberKey(config, param.key);
        if (!value)
        {
            if (config::NoneGiven(config, {param.key}))
                LogErrorFmt("{}", param.missing);
            return false;
        }
        // A parameter bounded below by more than 0 is told that bound alone, whatever the value below it.
        if (!(*value > 0.0) && !(param.lo > 0.0))
        {
            LogErrorFmt("{}", param.invalid);
            return false;
        }
        if (!ParamInBounds(param, *value))
            return false;
        window = Window(n, type, *value);
        return true;
    }

    switch (type)
    {
    case eWindowType::Taylor:
    {
        const auto dbDown = NumberKey(config, "sonars.projector.window.taylor_dbdown");
        const auto nbar = IntKey(config, "sonars.projector.window.taylor_nbar");
        if (!dbDown)
        {
            if (config::NoneGiven(config, {"sonars.projector.window.taylor_dbdown"}))
                LogErrorFmt("Signal Taylor window dB down key (sonars.projector.window.taylor_dbdown) missing");
            return false;
        }
        if (!nbar)
        {
            // A value given of another form (a fraction) is refused as given, not said missing.
            if (config::NoneGiven(config, {"sonars.projector.window.taylor_nbar"}))
                LogErrorFmt("Signal Taylor window nbar key (sonars.projector.window.taylor_nbar) missing");
            return false;
        }
        if (!(*dbDown > 0.0))
        {
            LogErrorFmt(
                "Signal Taylor window dB down key (sonars.projector.window.taylor_dbdown) must be positive");
            return false;
        }
        if (*nbar < 1)
        {
            LogErrorFmt("Signal Taylor window nbar key (sonars.projector.window.taylor_nbar) must be ≥1");
            return false;
        }
        if (!InPhysicalRangeAbove("Signal", "Taylor side-lobe level", *dbDown, 0.0, kMaxSideLobeLevel, " dB",
                                  "sonars.projector.window.taylor_dbdown") ||
            !InPhysicalRange("Signal", "Taylor window nbar", *nbar, 1.0, kMaxTaylorWindowNbar, "",
                             "sonars.projector.window.taylor_nbar"))
            return false;
        window = Window(n, type, *dbDown, static_cast<double>(*nbar));
        return true;
    }
    case eWindowType::Tukey:
    {
        const auto alpha = NumberKey(config, TUKEY_KEY);
        if (!alpha)
        {
            if (config::NoneGiven(config, {TUKEY_KEY}))
                LogErrorFmt("Signal Tukey window α key (sonars.projector.window.tukey_alpha) missing");
            return false;
        }
        if (!(*alpha >= 0.0 && *alpha <= 1.0))
        {
            LogErrorFmt(
                "Signal Tukey window α key (sonars.projector.window.tukey_alpha) must be between 0 and 1");
            return false;
        }
        window = Window(n, type, *alpha);
        return true;
    }
    default:
        window = Window(n, type);
        return true;
    }
}

// The parameter keys of each window that takes parameters.
struct SWindowParameter
{
    eWindowType type;
    const char* window;
    const char* key;
};

const SWindowParameter WINDOW_PARAMETERS[] = {
    {eWindowType::Chebyshev, "Chebyshev", "sonars.projector.window.cheby_dbdown"},
    {eWindowType::Exponential, "Exponential", "sonars.projector.window.exponential_tau"},
    {eWindowType::Gaussian, "Gaussian", "sonars.projector.window.gaussian_stddev"},
    {eWindowType::Kaiser, "Kaiser", "sonars.projector.window.kaiser_alpha"},
    {eWindowType::Taylor, "Taylor", "sonars.projector.window.taylor_dbdown"},
    {eWindowType::Taylor, "Taylor", "sonars.projector.window.taylor_nbar"},
    {eWindowType::Tukey, "Tukey", TUKEY_KEY},
};

// With no window model given: true when every window parameter given belongs to the default window
// of the signal; otherwise the refusal naming the parameter and the model key, and false.
bool ParametersFitDefault(const config::Config* config, eWindowType defaultType, const std::string& kind)
{
    for (const SWindowParameter& parameter : WINDOW_PARAMETERS)
    {
        if (parameter.type == defaultType || config::NoneGiven(config, {parameter.key}))
            continue;
        const std::string defaultWindow = defaultType == eWindowType::Tukey
                                              ? std::string("the Tukey window")
                                              : fmt::format("the rectangle window of a {} signal", kind);
        return RefuseKey(
            config, parameter.key,
            fmt::format("Signal - {} is a parameter of the {} window, but no window is chosen and "
                        "the default is {}; choose the {} window or remove the key ({}, {})",
                        parameter.key, parameter.window, defaultWindow, parameter.window, parameter.key,
                        WINDOW_KEY));
    }
    return true;
}

// The parameters given for other windows than the one chosen are not read: each is named with the
// window chosen when the unused keys are reported.
void NoteOtherWindowsParameters(const config::Config& config, eWindowType type, const std::string& model)
{
    for (const SWindowParameter& parameter : WINDOW_PARAMETERS)
    {
        if (parameter.type != type)
            config.NoteNotReadBecause(parameter.key,
                                      fmt::format("the {} window ({}) does not read it", model, WINDOW_KEY));
    }
}

const char* const FS_KEYS[] = {"sonars.receiver.fs", "sonars.receiver.sample_freq",
                               "sonars.receiver.sample_frequency"};

// The sample frequency key the configuration uses, for messages.
std::string SampleFrequencyKey(const config::Config* config)
{
    return KeyGiven(config, {FS_KEYS[0], FS_KEYS[1], FS_KEYS[2]});
}

// Whether the buffers of the signal (listening samples plus pulse samples, each of the signal, its
// spectrum, their Doppler copies and the times, plus the window over the pulse) fit in memory. The
// sizes are computed from the keys before any buffer is resized to them. A user signal's pulse is
// not known yet: its samples are bounded by its own file.
bool SignalFitsInMemory(const config::Config* config, const Signal& signal, const Time& listeningDuration)
{
    const double fs = signal.SampleFrequency();
    const double pulse = signal.Name() == "User" ? 0.0 : signal.PulseLength();
    const double listening = std::floor(listeningDuration.s() * fs);
    const double pulseSamples = std::floor(pulse * fs) + 1.0;
    const double total = listening + pulseSamples;
    // Signal, spectrum and one Doppler copy of each (complex), the times and the window (real).
    const double bytes =
        total * (4.0 * sizeof(std::complex<double>) + sizeof(double)) + pulseSamples * sizeof(double);
    return FitsInMemory(
        "Signal",
        fmt::format("A sample frequency of {} Hz over a listening time of {} s and a pulse of {} s", fs,
                    listeningDuration.s(), pulse),
        bytes, SampleFrequencyKey(config) + ", sonars.projector.pulse_length, the listening time");
}

// Whether the pulse fits in the listening window: a kind that lasts its length must take no more samples
// than the window holds, or the staves could not hold one whole echo and the image's matched filter
// could not use it. The kinds whose length follows from elsewhere are one sample or a few periods long.
bool PulseFitsListening(const config::Config* config, const Signal& signal, const Time& listening)
{
    if (!PulseLastsItsLength(signal))
        return true;
    const double fs = signal.SampleFrequency();
    const std::uint64_t pulse = signal.PulseSamples();
    const std::uint32_t window = SignalLength(listening.s(), fs);
    if (pulse <= window)
        return true;
    const std::string key =
        signal.Name() == "User"
            ? KeyGiven(config, {"sonars.projector.usersignal.file", "sonars.projector.usersignal.signal"})
            : std::string("sonars.projector.pulse_length");
    LogErrorFmt(
        "Signal - The pulse lasts {:.6g} s ({} samples at {} Hz), longer than the listening window of "
        "{:.6g} s ({} samples); it must be shorter ({}, propagation.range_min, propagation.range_max)",
        signal.PulseLength(), pulse, fs, listening.s(), window, key);
    return false;
}

// " ({value} {unit} given; above 0 {unit})" after the refusal of a value given but not above 0; nothing
// for a value not given.
std::string AboveZeroNote(const std::optional<double>& value, const char* unit)
{
    return value ? fmt::format(" ({} {} given; above 0 {})", *value, unit, unit) : std::string();
}

} // namespace

template <typename SignalPtr>
bool SetupSignalChirp(const SignalPtr& signal, const std::shared_ptr<config::Config>& config)
{
    const char* const key = "sonars.projector.chirp_direction";
    const char* const oldKey = "sonars.projector.chirp_dir";
    // The current name wins over the old one; either, when given, must be "up" or "down".
    std::optional<std::size_t> direction;
    if (!ReadChoice(config.get(), KeyGiven(config.get(), {key, oldKey}), {"up", "down"}, false, "Signal",
                    "directions", direction))
        return false;
    Signal::eDirection chosen = Signal::Up;
    if (!direction)
    {
        LogEntryFmt("Signal - Using default of up-chirp");
        if (config)
            config->SetKeyString(key, "up");
    }
    else if (*direction == 0)
    {
        LogEntryFmt("Signal - Using up-chirp");
    }
    else
    {
        chosen = Signal::Down;
        LogEntryFmt("Signal - Using down-chirp");
    }
    if (signal)
        signal->SetChirpDirection(chosen);
    return true;
}

template bool SetupSignalChirp(const std::shared_ptr<SignalFM>&, const std::shared_ptr<config::Config>&);
template bool SetupSignalChirp(const std::shared_ptr<SignalSweptSine>&,
                               const std::shared_ptr<config::Config>&);

std::shared_ptr<Signal> ReadSignal(const std::shared_ptr<config::Config>& sharedConfig,
                                   const Time& listeningDuration)
{
    config::Config* config = sharedConfig.get();
    if (config == nullptr)
    {
        LogErrorFmt("Signal - No configuration");
        return nullptr;
    }

    // A kind given but unknown ends the set-up; only a missing kind takes the default.
    std::optional<std::string> given;
    if (!ReadModelKey(config, SIGNAL_KEY, "Signal", "Signal - \"{}\" is not a transmit signal", "signals",
                      given))
        return nullptr;
    if (!given)
    {
        LogWarningFmt("Transmit signal not specified or invalid...using default of LFM");
        given = "LFM";
        if (!config->SetKeyString(SIGNAL_KEY, *given))
            return nullptr;
    }
    const std::string& name = *given;
    const std::shared_ptr<Signal> signal = Factory::CreateSignal(name);
    if (!signal)
        return nullptr;
    LogEntryFmt("Signal - Using transmit signal: {}", name);

    const std::string kind = signal->Name();
    if (EndsWith(kind, "FM") && !SetupSignalChirp(std::dynamic_pointer_cast<SignalFM>(signal), sharedConfig))
        return nullptr;
    if (kind == "Swept-Sine" &&
        !SetupSignalChirp(std::dynamic_pointer_cast<SignalSweptSine>(signal), sharedConfig))
        return nullptr;

    if (!ApplySignalFreq(config, signal.get()))
        return nullptr;

    if (kind != "User")
    {
        const auto pulse = ConfigUnitValue(config, eUnits::Seconds, "sonars.projector.pulse_length");
        if (!pulse || !(*pulse > 0.0))
        {
            // A value of another form is refused by KeysReadable, naming the key.
            if (KeysReadable(*config))
                LogErrorFmt("Pulse length not specified or invalid{} (sonars.projector.pulse_length)",
                            AboveZeroNote(pulse, "s"));
            return nullptr;
        }
        if (!signal->SetPulseLength(Time(*pulse)))
            return nullptr;
    }

    if (!SignalFitsInMemory(config, *signal, listeningDuration))
        return nullptr;
    // One bound on the pulse's length for every kind; a user signal's length is known once it is read.
    if (kind != "User" && !PulseFitsListening(config, *signal, listeningDuration))
        return nullptr;
    if (!signal->SetSamplingDuration(listeningDuration))
        return nullptr;

    if (kind == "User")
    {
        auto user = std::dynamic_pointer_cast<SignalUser>(signal);
        if (!user || !ReadUserSignal(config, user) || !PulseFitsListening(config, *signal, listeningDuration))
            return nullptr;
    }

    if (!ApplyWindow(config, signal))
        return nullptr;
    return signal;
}

bool ApplySignalFreq(const config::Config* config, Signal* signal)
{
    if (signal == nullptr)
    {
        LogErrorFmt("Signal - No signal to set up");
        return false;
    }
    std::string frequencyKey;
    const auto frequency = ConfigUnitValueOf(config, eUnits::Hertz, frequencyKey,
                                             "sonars.projector.frequency", "sonars.projector.freq");
    if (!frequency || !(*frequency > 0.0))
    {
        if (config == nullptr || KeysReadable(*config))
            LogErrorFmt("Center frequency not specified or invalid{} ({})", AboveZeroNote(frequency, "Hz"),
                        frequencyKey.empty() ? "sonars.projector.frequency" : frequencyKey);
        return false;
    }
    if (!FrequencyInRange("Signal", "Centre frequency", *frequency, frequencyKey) ||
        !signal->SetFrequency(*frequency))
        return false;

    std::string bandwidthKey;
    const auto bandwidth = ConfigUnitValueOf(config, eUnits::Hertz, bandwidthKey,
                                             "sonars.projector.bandwidth", "sonars.projector.bw");
    if (!bandwidth || !(*bandwidth > 0.0))
    {
        if (config == nullptr || KeysReadable(*config))
            LogErrorFmt("Transmit bandwidth not specified or invalid{} ({})", AboveZeroNote(bandwidth, "Hz"),
                        bandwidthKey.empty() ? "sonars.projector.bandwidth" : bandwidthKey);
        return false;
    }
    if (!FrequencyInRange("Signal", "Bandwidth", *bandwidth, bandwidthKey) ||
        !signal->SetBandwidth(*bandwidth))
        return false;

    LogEntryFmt("Frequency = {} kHz, bandwidth = {} kHz", *frequency / 1000.0, *bandwidth / 1000.0);

    const std::optional<double> fs = SampleFrequencyGiven(config);
    if (!fs)
        return false;
    if (!FrequencyInRange("Signal", "Sample frequency", *fs, SampleFrequencyKey(config)))
        return false;
    if (!signal->SetSampleFrequency(*fs))
    {
        LogErrorFmt("Signal - Sample frequency of {} Hz gives buffers the signal cannot hold ({})", *fs,
                    SampleFrequencyKey(config));
        return false;
    }
    return true;
}

bool ReadUserSignal(const config::Config* config, const std::shared_ptr<SignalUser>& signal)
{
    if (!signal)
    {
        LogErrorFmt("Signal - No user signal to set up");
        return false;
    }
    const std::string p = "sonars.projector.usersignal.";

    if (BoolKey(config, p + "basebanded").value_or(false))
        signal->SetBasebanded(true);

    if (const auto file = config ? config->GetKeyFilenameNoCheck(p + "file") : std::nullopt)
        return SetUserSignalFile(*file, signal.get(), p + "file");
    RefuseKeyOfWrongForm(config, p + "file");

    std::vector<std::complex<double>> samples;
    std::vector<double> times;
    if (config)
    {
        if (auto given = config->GetKeyComplexVector(p + "signal"))
            samples = std::move(*given);
        else
            RefuseKeyOfWrongForm(config, p + "signal");
        if (auto given = config->GetKeyFloatVector(p + "times"))
            times = std::move(*given);
        else
            RefuseKeyOfWrongForm(config, p + "times");
    }
    return signal->SetSignal(samples, times, fmt::format(" ({0}signal, {0}times)", p));
}

bool ApplyWindow(config::Config* config, const std::shared_ptr<Signal>& signal)
{
    if (!signal)
    {
        LogErrorFmt("Signal - No signal to set up");
        return false;
    }
    const std::size_t n = static_cast<std::size_t>(signal->PulseSamples());
    const std::string kind = signal->Name();

    std::vector<double> window;
    if (kind == "Delta")
        return signal->SetWindow(Window(n, eWindowType::Rectangle));

    // The window's keys live in its group: a window given as a value of its own (`window = "Hann"`) is
    // refused as given, once, rather than taken for a missing window.
    if (config != nullptr && config->GetKeyType(WINDOW_GROUP))
    {
        config::RefuseUnreadable(*config, WINDOW_GROUP,
                                 "is given but is not a group: the window is given as window = { model = "
                                 "\"Hann\"; }, with its parameters beside the model");
        return false;
    }
    const auto model = TextKey(config, WINDOW_KEY);
    // Without a model the window is the default one: a parameter given for it is used, one of
    // another window is refused rather than left unused.
    const eWindowType defaultType = kind == "User" ? eWindowType::Rectangle : eWindowType::Tukey;
    if (!model && !ParametersFitDefault(config, defaultType, kind))
        return false;
    if (!model && kind == "User")
    {
        window = Window(n, eWindowType::Rectangle);
    }
    else
    {
        std::optional<eWindowType> type;
        if (!model)
        {
            // The default window with the α given, else its default α, both written back: the
            // configuration saved with the results holds the window that ran.
            if (config == nullptr || !config->SetKeyString(WINDOW_KEY, "Tukey") ||
                (config::NoneGiven(config, {TUKEY_KEY}) && !WriteNumberKey(config, TUKEY_KEY, 0.7)))
            {
                LogErrorFmt("Signal - Could not write the default window ({})", WINDOW_KEY);
                return false;
            }
            type = eWindowType::Tukey;
        }
        else
        {
            type = WindowNameToType(*model);
            if (!type)
                return config::RefuseChoice(config, WINDOW_KEY, *model,
                                            fmt::format("Invalid signal window {} specified", *model),
                                            "windows", WindowNames());
            NoteOtherWindowsParameters(*config, *type, *model);
        }
        if (!MakeWindow(config, *type, n, window))
            return false;
    }

    if (window.empty())
    {
        LogErrorFmt("Invalid signal window");
        return false;
    }
    // Every window the keys allow is finite; a weight that is not would leave every stave not a number.
    if (!std::all_of(window.begin(), window.end(), [](double w) { return std::isfinite(w); }))
    {
        LogErrorFmt("Signal - The {} window of these parameters has weights that are not finite numbers "
                    "({} and its parameters)",
                    model.value_or(kind == "User" ? "Rectangle" : "Tukey"), WINDOW_KEY);
        return false;
    }
    return signal->SetWindow(window);
}

} // namespace talv
