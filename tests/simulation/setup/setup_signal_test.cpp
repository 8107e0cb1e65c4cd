// The transmit signal built from configuration keys: kind, sweep direction, frequencies, pulse,
// user samples and window, with the defaults written back.

#include "simulation/setup/SignalSetup.h"

#include "config/Config.h"
#include "platform/Signal.h"
#include "platform/SignalKinds.h"
#include "processing/Window.h"
#include "simulation/SetupCases.h"
#include "support/ConfigText.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using talv::eLogType;
using talv::eWindowType;
using talv::Signal;
using talv::test::ExpectLogged;
using talv::test::ExpectWritten;
using talv::test::LogCapture;
using talv::test::SharedConfigFromText;
using talv::test::SLogged;
using talv::test::SWritten;
using talv::test::WrongForm;

namespace
{

// The sonars group with the given projector and receiver settings.
std::string SignalSonars(const std::string& projector, const std::string& receiver = "fs = 100000.0;")
{
    // Both arguments go into the text untouched, so each setting must bring its own closing
    // semicolon. An empty receiver leaves the group present but without keys, which is how the
    // case with no sample frequency is made.
    return "sonars = { projector = { " + projector + " }; receiver = { " + receiver + " }; };";
}

// 10 kHz, 2 kHz wide, 1 ms: with fs = 100 kHz the pulse has 100000 * 0.001 + 1 = 101 samples.
const std::string BASE = "frequency = 10000.0; bandwidth = 2000.0; pulse_length = 0.001; ";
// The listening window handed to ReadSignal throughout. At the default 100 kHz it holds 1000
// samples, so the 101-sample pulse of BASE fits well inside it, and at 1 kHz it holds 10, enough
// for the four user samples.
const talv::Time LISTEN(0.01);

using WindowOf = std::function<std::vector<double>(std::size_t)>;

// One row of the table, filled by position, so the order of the members is part of every row.
// Those after m_bBuilt have empty defaults, which lets a short row stop early; a row that needs a
// late member must write {} for the ones it skips.
struct SSignalCase
{
    const char* m_Name;
    // The whole configuration, as SignalSonars returns it. It is also searched by the loop for
    // taylor_nbar, so what a row spells here decides which checks it gets.
    std::string m_Text;
    // Kept apart from m_Logs because an error and a built signal can go together: a window model
    // of the wrong form logs an error and still yields a signal with the default window.
    bool m_bBuilt;
    std::vector<SLogged> m_Logs = {};
    // Keys expected in the configuration after ReadSignal, whether it built a signal or not. They
    // cover both defaults written back and given values left alone, such as "Chirpy" after its
    // refusal.
    std::vector<SWritten> m_Written = {};
    // Every row that builds must fill this, since it is compared without a guard. It is the
    // signal's own name and not the word in the configuration: "hfm" gives "Hyperbolic FM".
    std::string m_Kind = {};                            // Name() of the built signal
    // Empty means the direction is not compared, not that the signal has none. A row for a kind
    // without a sweep shows that through m_Absent instead, as CW and Delta do with
    // chirp_direction.
    std::optional<Signal::eDirection> m_Direction = {}; // of a built FM or swept-sine signal
    // A function rather than a list of weights, because the length is known only once the signal
    // is built and its PulseSamples() can be asked. Left empty, only the window's size is checked.
    WindowOf m_Window = {};                             // the window a built signal must hold
    // Since defaults are written into the configuration, a key still absent afterwards shows that
    // no default was taken for it, or that a refusal came before the default was written.
    std::vector<std::string> m_Absent = {};             // keys that must not have been written
};

// Puts off making the window until the loop knows the pulse's sample count. The type is captured
// by value, so the returned function can outlive this call and sit in the table.
WindowOf Of(eWindowType type)
{
    return [type](std::size_t n) { return talv::Window(n, type); };
}
// The same for windows with one parameter, passed on as the third argument of talv::Window. Taylor
// takes two, its level and nbar, so its row writes its own lambda.
WindowOf Of(eWindowType type, double p)
{
    return [type, p](std::size_t n) { return talv::Window(n, type, p); };
}

// The sweep direction is asked of the two concrete classes, so the signal is tried as each in
// turn. A pointer cast gives null on a mismatch instead of throwing, and a signal that is neither
// ends as an empty optional.
std::optional<Signal::eDirection> DirectionOf(const Signal& s)
{
    if (const auto* fm = dynamic_cast<const talv::SignalFM*>(&s))
        return fm->ChirpDirection();
    if (const auto* swept = dynamic_cast<const talv::SignalSweptSine*>(&s))
        return swept->ChirpDirection();
    return std::nullopt;
}

} // namespace

// Each row is a complete configuration read once by ReadSignal; the loop after the table then
// checks the result, the log, the keys written back and, for a built signal, its contents. To
// cover a new configuration, add a row and leave the loop as it is.
TEST(SetupSignal, TableOfConfigurations)
{
    // Declared before cwd on purpose: locals are destroyed in reverse order, so the working folder
    // is dealt with before the folder it points to.
    talv::test::TempFolder tmp;
    // The row with a user signal from a file names "pulse.txt" without a folder, so the name
    // resolves only while the working folder is the one the file is written to.
    talv::test::ScopedWorkingFolder cwd(tmp.path());
    // Four samples 1 ms apart, matching a 1 kHz sample frequency.
    tmp.Write("pulse.txt", "# time real imaginary\n0 0.5 0\n0.001 1 0\n0.002 -1 0.5\n0.003 0 0\n");

    // A missing kind is a warning and the set-up carries on with LFM, while an unknown, empty or
    // wrongly formed kind is an error and ends it. Only the first row, which gives no kind at all,
    // expects this text.
    const SLogged defaultSignal{eLogType::Warning,
                                "Transmit signal not specified or invalid...using default of LFM"};
    // The four keys that a configuration of bare numbers gains: the kind, the direction and the
    // window with its alpha. The alpha belongs to the defaulted model, so a row giving tukey_alpha
    // alone keeps its own number and gains only the model.
    const std::vector<SWritten> defaults = {{"sonars.projector.signal", std::string("LFM")},
                                            {"sonars.projector.chirp_direction", std::string("up")},
                                            {"sonars.projector.window.model", std::string("Tukey")},
                                            {"sonars.projector.window.tukey_alpha", 0.7}};
    const auto up = Signal::Up;
    const auto down = Signal::Down;
    // The signal array interleaves real and imaginary parts, so eight numbers make four samples
    // for the four times: 0.5, 1, -1 + 0.5i and 0. They are the same samples as the rows of
    // pulse.txt. BASE is not used here because it would bring a pulse length, which one row
    // expects to stay absent.
    const std::string userSamples = R"(signal = "User"; frequency = 250.0; bandwidth = 100.0;
        usersignal = { signal = [0.5, 0.0, 1.0, 0.0, -1.0, 0.5, 0.0, 0.0]; times = [0.0, 0.001, 0.002, 0.003]; };)";

    // Neighbouring rows often differ in one setting, to pin where a rule turns. Without a window
    // model, tukey_alpha alone adjusts the default Tukey window, but kaiser_alpha or taylor_nbar
    // alone is refused, and for a User signal even tukey_alpha is, since its default is the
    // rectangle. Limits are pinned on both sides: 10 MHz is taken and 10000001 Hz refused, 300 dB
    // taken and 300.5 dB refused. Messages are matched as text, so a new kind or window changes
    // the lists quoted in several rows.
    const SSignalCase cases[] = {
        {"nothing but the required numbers: LFM, up-chirp, Tukey 0.7",
         SignalSonars(BASE),
         true,
         {defaultSignal,
          {eLogType::Normal, "Signal - Using default of up-chirp"},
          {eLogType::Normal, "Signal - Using transmit signal: LFM"},
          {eLogType::Normal, "Frequency = 10 kHz, bandwidth = 2 kHz"}},
         defaults,
         "Linear FM",
         up,
         Of(eWindowType::Tukey, 0.7)},
        {"an unknown kind ends the set-up, listing the kinds",
         SignalSonars(BASE + R"(signal = "Chirpy";)"),
         false,
         {{eLogType::Error,
           "Signal - \"Chirpy\" is not a transmit signal (sonars.projector.signal); the "
           "signals are \"Continuous wave\", \"CW\", \"Delta\", \"Gaussian\", \"HFM\", \"LFM\", "
           "\"LogFM\", \"QPSK\", \"QuadFM\", \"Ricker\", \"Swept-sine\", \"User\""}},
         {{"sonars.projector.signal", std::string("Chirpy")}}},
        {"an empty kind ends the set-up",
         SignalSonars(BASE + R"(signal = "";)"),
         false,
         {{eLogType::Error,
           "Signal - \"\" is not a transmit signal (sonars.projector.signal); the signals "
           "are \"Continuous wave\", \"CW\", \"Delta\", \"Gaussian\", \"HFM\", \"LFM\", \"LogFM\", "
           "\"QPSK\", \"QuadFM\", \"Ricker\", \"Swept-sine\", \"User\""}}},
        {"a kind in another case is taken",
         SignalSonars(BASE + R"(signal = "hfm";)"),
         true,
         {},
         {},
         "Hyperbolic FM",
         up},
        {"a kind of the wrong form ends the set-up",
         SignalSonars(BASE + "signal = 3;"),
         false,
         {{eLogType::Error, WrongForm("sonars.projector.signal", "3")}},
         {{"sonars.projector.signal", 3}}},
        {"a Tukey alpha without a window model is the default Tukey window of that alpha",
         SignalSonars(BASE + "window = { tukey_alpha = 0.3; };"),
         true,
         {},
         {{"sonars.projector.window.model", std::string("Tukey")},
          {"sonars.projector.window.tukey_alpha", 0.3}},
         "Linear FM",
         up,
         Of(eWindowType::Tukey, 0.3)},
        {"an integer Tukey alpha without a window model is taken as that number",
         SignalSonars(BASE + "window = { tukey_alpha = 1; };"),
         true,
         {},
         {{"sonars.projector.window.model", std::string("Tukey")},
          {"sonars.projector.window.tukey_alpha", 1}},
         "Linear FM",
         up,
         Of(eWindowType::Tukey, 1.0)},
        {"a Tukey alpha above 1 without a window model is refused as with the model",
         SignalSonars(BASE + "window = { tukey_alpha = 5.0; };"),
         false,
         {{eLogType::Error,
           "Signal Tukey window α key (sonars.projector.window.tukey_alpha) must be between 0 and 1"}},
         {{"sonars.projector.window.tukey_alpha", 5.0}}},
        {"a negative Tukey alpha without a window model is refused",
         SignalSonars(BASE + "window = { tukey_alpha = -1.0; };"),
         false,
         {{eLogType::Error,
           "Signal Tukey window α key (sonars.projector.window.tukey_alpha) must be between 0 and 1"}},
         {{"sonars.projector.window.tukey_alpha", -1.0}}},
        {"another window's parameter without a window model is refused, naming the model key",
         SignalSonars(BASE + "window = { kaiser_alpha = 3.0; };"),
         false,
         {{eLogType::Error,
           "Signal - sonars.projector.window.kaiser_alpha is a parameter of the Kaiser window, but no window "
           "is chosen and the default is the Tukey window; choose the Kaiser window or remove the key "
           "(sonars.projector.window.kaiser_alpha, sonars.projector.window.model)"}},
         {},
         {},
         {},
         {},
         {"sonars.projector.window.model"}},
        {"a Taylor parameter alone is refused as well",
         SignalSonars(BASE + "window = { taylor_nbar = 4; };"),
         false,
         {{eLogType::Error,
           "Signal - sonars.projector.window.taylor_nbar is a parameter of the Taylor window, but no window "
           "is chosen and the default is the Tukey window; choose the Taylor window or remove the key "
           "(sonars.projector.window.taylor_nbar, sonars.projector.window.model)"}}},
        {"a user signal's default rectangle takes no parameter: a Tukey alpha alone is refused",
         SignalSonars(userSamples + " window = { tukey_alpha = 0.2; };", "fs = 1000.0;"),
         false,
         {{eLogType::Error,
           "Signal - sonars.projector.window.tukey_alpha is a parameter of the Tukey window, but no window "
           "is "
           "chosen and the default is the rectangle window of a User signal; choose the Tukey window or "
           "remove the key (sonars.projector.window.tukey_alpha, sonars.projector.window.model)"}}},
        {"Tukey alpha above 1",
         SignalSonars(BASE + R"(window = { model = "tukey"; tukey_alpha = 1.5; };)"),
         false,
         {{eLogType::Error,
           "Signal Tukey window α key (sonars.projector.window.tukey_alpha) must be between 0 and 1"}}},
        {"Tukey alpha 0",
         SignalSonars(BASE + R"(window = { model = "Tukey"; tukey_alpha = 0; };)"),
         true,
         {},
         {{"sonars.projector.window.tukey_alpha", 0}},
         "Linear FM",
         up,
         Of(eWindowType::Tukey, 0.0)},
        {"Tukey alpha 1",
         SignalSonars(BASE + R"(window = { model = "Tukey"; tukey_alpha = 1.0; };)"),
         true,
         {},
         {},
         "Linear FM",
         up,
         Of(eWindowType::Tukey, 1.0)},
        {"Tukey without alpha",
         SignalSonars(BASE + R"(window = { model = "Tukey"; };)"),
         false,
         {{eLogType::Error, "Signal Tukey window α key (sonars.projector.window.tukey_alpha) missing"}}},
        {"a delta takes the rectangle whatever the window says",
         SignalSonars(BASE + R"(signal = "Delta"; window = { model = "Hann"; };)"),
         true,
         {},
         {},
         "Delta",
         std::nullopt,
         Of(eWindowType::Rectangle),
         {"sonars.projector.chirp_direction"}},
        {"a delta still needs a pulse length",
         SignalSonars(R"(signal = "Delta"; frequency = 10000.0; bandwidth = 2000.0;)"),
         false,
         {{eLogType::Error, "Pulse length not specified or invalid (sonars.projector.pulse_length)"}}},
        {"a zero pulse length",
         SignalSonars("frequency = 10000.0; bandwidth = 2000.0; pulse_length = 0.0;"),
         false,
         {{eLogType::Error,
           "Pulse length not specified or invalid (0 s given; above 0 s) (sonars.projector.pulse_length)"}}},
        {"a user signal needs no pulse length and takes the rectangle",
         SignalSonars(userSamples, "fs = 1000.0;"),
         true,
         {},
         {},
         "User",
         std::nullopt,
         Of(eWindowType::Rectangle),
         {"sonars.projector.window.model", "sonars.projector.pulse_length"}},
        {"a user signal from a file",
         SignalSonars(R"(signal = "User"; frequency = 250.0; bandwidth = 100.0;
            usersignal = { file = "pulse.txt"; basebanded = true; }; window = { model = "Hann"; };)",
                      "fs = 1000.0;"),
         true,
         {},
         {},
         "User",
         std::nullopt,
         Of(eWindowType::Hann)},
        {"a user signal without samples",
         SignalSonars(R"(signal = "User"; frequency = 250.0; bandwidth = 100.0;)", "fs = 1000.0;"),
         false,
         {{eLogType::Error,
           "User Signal: Signal and time vectors do not have enough entries (0 and 0; 2 or more "
           "each) (sonars.projector.usersignal.signal, sonars.projector.usersignal.times)"}}},
        {"the older chirp key in capitals",
         SignalSonars(BASE + R"(chirp_dir = "DOWN";)"),
         true,
         {{eLogType::Normal, "Signal - Using down-chirp"}},
         {},
         "Linear FM",
         down,
         {},
         {"sonars.projector.chirp_direction"}},
        {"an invalid chirp word ends the set-up",
         SignalSonars(BASE + R"(signal = "HFM"; chirp_direction = "sideways";)"),
         false,
         {{eLogType::Error,
           "Signal - \"sideways\" is not one of the directions (sonars.projector.chirp_direction); the "
           "directions are \"up\", \"down\""}},
         {{"sonars.projector.chirp_direction", std::string("sideways")}}},
        {"an invalid chirp word under the older key names that key",
         SignalSonars(BASE + R"(chirp_dir = "dwn";)"),
         false,
         {{eLogType::Error, "Signal - \"dwn\" is not one of the directions (sonars.projector.chirp_dir); the "
                            "directions are \"up\", \"down\"; did you mean \"down\"?"}},
         {},
         {},
         {},
         {},
         {"sonars.projector.chirp_direction"}},
        {"a chirp direction of the wrong form ends the set-up",
         SignalSonars(BASE + R"(signal = "Swept-sine"; chirp_direction = 1;)"),
         false,
         {{eLogType::Error, WrongForm("sonars.projector.chirp_direction", "1")}},
         {{"sonars.projector.chirp_direction", 1}}},
        {"a tone has no sweep direction",
         SignalSonars(BASE + R"(signal = "CW";)"),
         true,
         {},
         {},
         "CW",
         std::nullopt,
         {},
         {"sonars.projector.chirp_direction"}},
        {"a frequency with a unit name",
         SignalSonars(R"(frequency = "12 kHz"; bandwidth = 2000.0; pulse_length = "1 ms";)"),
         true,
         {{eLogType::Normal, "Frequency = 12 kHz, bandwidth = 2 kHz"}},
         {},
         "Linear FM"},
        {"no frequency",
         SignalSonars("bandwidth = 2000.0; pulse_length = 0.001;"),
         false,
         {{eLogType::Error, "Center frequency not specified or invalid (sonars.projector.frequency)"}}},
        {"a zero bandwidth",
         SignalSonars("frequency = 10000.0; bandwidth = 0.0; pulse_length = 0.001;"),
         false,
         {{eLogType::Error, "Transmit bandwidth not specified or invalid (0 Hz given; above 0 Hz) "
                            "(sonars.projector.bandwidth)"}}},
        {"no sample frequency",
         SignalSonars(BASE, ""),
         false,
         {{eLogType::Error, "Sampling frequency not specified (sonars.receiver.sample_frequency)"}}},
        {"a sample frequency of 0 is given but not above 0",
         SignalSonars(BASE, "sample_frequency = 0.0;"),
         false,
         {{eLogType::Error,
           "Sampling frequency of 0 Hz is given but not above 0 (sonars.receiver.sample_frequency)"}}},
        {"a sample frequency of exactly 10 MHz is taken",
         SignalSonars(BASE, "sample_frequency = 1.0e7;"),
         true,
         {},
         {},
         "Linear FM"},
        {"a sample frequency past 10 MHz names its key",
         SignalSonars(BASE, "sample_frequency = 10000001.0;"),
         false,
         {{eLogType::Error, "Signal - Sample frequency of 10000001 Hz is outside 0 Hz (excluded) to 10 MHz "
                            "(sonars.receiver.sample_frequency)"}}},
        {"a centre frequency past 10 MHz under its short name",
         SignalSonars("freq = 2.0e7; bandwidth = 2000.0; pulse_length = 0.001;"),
         false,
         {{eLogType::Error, "Signal - Centre frequency of 20000000 Hz is outside 0 Hz (excluded) to 10 MHz "
                            "(sonars.projector.freq)"}}},
        {"a bandwidth past 10 MHz",
         SignalSonars("frequency = 10000.0; bandwidth = 1e300; pulse_length = 0.001;"),
         false,
         {{eLogType::Error, "Signal - Bandwidth of 1e+300 Hz is outside 0 Hz (excluded) to 10 MHz "
                            "(sonars.projector.bandwidth)"}}},
        {"an unknown window",
         SignalSonars(BASE + R"(window = { model = "Blackman"; };)"),
         false,
         {{eLogType::Error,
           "Invalid signal window Blackman specified (sonars.projector.window.model); the "
           "windows are \"Bartlett\", \"Blackman-Harris\", \"Chebyshev\", \"Exponential\", "
           "\"Flat top\", \"Gaussian\", \"Hamming\", \"Hann\", \"Kaiser\", \"Parzen\", "
           "\"Rectangle\", \"None\", \"Sine\", \"Taylor\", \"Triangle\", \"Tukey\", \"Welch\""}}},
        // Refused at once; the set-up goes on with the default, and the run's KeysReadable ends it.
        {"a window model of the wrong form is refused and the default taken",
         SignalSonars(BASE + R"(window = { model = 14; };)"),
         true,
         {{eLogType::Error, WrongForm("sonars.projector.window.model", "14")}},
         {{"sonars.projector.window.model", std::string("Tukey")}},
         "Linear FM",
         up,
         Of(eWindowType::Tukey, 0.7)},
        {"Taylor with nbar 0",
         SignalSonars(BASE + R"(window = { model = "Taylor"; taylor_dbdown = 30.0; taylor_nbar = 0; };)"),
         false,
         {{eLogType::Error,
           "Signal Taylor window nbar key (sonars.projector.window.taylor_nbar) must be ≥1"}}},
        {"Taylor without either key",
         SignalSonars(BASE + R"(window = { model = "Taylor"; };)"),
         false,
         {{eLogType::Error,
           "Signal Taylor window dB down key (sonars.projector.window.taylor_dbdown) missing"}}},
        {"Taylor without nbar",
         SignalSonars(BASE + R"(window = { model = "Taylor"; taylor_dbdown = 30.0; };)"),
         false,
         {{eLogType::Error, "Signal Taylor window nbar key (sonars.projector.window.taylor_nbar) missing"}}},
        // A fraction is refused as given, and not also said missing (see the check after the table).
        {"Taylor with a fraction for nbar",
         SignalSonars(BASE + R"(window = { model = "Taylor"; taylor_dbdown = 30.0; taylor_nbar = 2.5; };)"),
         false,
         {{eLogType::Error,
           "Configuration file - sonars.projector.window.taylor_nbar = 2.5 is not a whole number"}}},
        {"Taylor with a negative level",
         SignalSonars(BASE + R"(window = { model = "Taylor"; taylor_dbdown = -30.0; taylor_nbar = 4; };)"),
         false,
         {{eLogType::Error,
           "Signal Taylor window dB down key (sonars.projector.window.taylor_dbdown) must be positive"}}},
        {"Taylor",
         SignalSonars(BASE + R"(window = { model = "taylor"; taylor_dbdown = 30.0; taylor_nbar = 4; };)"),
         true,
         {},
         {},
         "Linear FM",
         up,
         [](std::size_t n) { return talv::Window(n, eWindowType::Taylor, 30.0, 4.0); }},
        {"Chebyshev without its level",
         SignalSonars(BASE + R"(window = { model = "Chebyshev"; };)"),
         false,
         {{eLogType::Error,
           "Signal Chebyshev window dB down key (sonars.projector.window.cheby_dbdown) missing"}}},
        {"Chebyshev with a zero level",
         SignalSonars(BASE + R"(window = { model = "Chebyshev"; cheby_dbdown = 0; };)"),
         false,
         {{eLogType::Error,
           "Signal Chebyshev window dB down key (sonars.projector.window.cheby_dbdown) must be positive"}}},
        // Side-lobe levels stay within the 300 dB double precision can form.
        {"Chebyshev beyond 300 dB",
         SignalSonars(BASE + R"(window = { model = "Chebyshev"; cheby_dbdown = 300.5; };)"),
         false,
         {{eLogType::Error,
           "Signal - Chebyshev side-lobe level of 300.5 dB is outside 0 dB (excluded) to 300 dB "
           "(sonars.projector.window.cheby_dbdown)"}}},
        {"Chebyshev at 300 dB",
         SignalSonars(BASE + R"(window = { model = "Chebyshev"; cheby_dbdown = 300.0; };)"),
         true,
         {},
         {},
         "Linear FM",
         up,
         Of(eWindowType::Chebyshev, 300.0)},
        {"Taylor beyond 300 dB",
         SignalSonars(BASE + R"(window = { model = "Taylor"; taylor_dbdown = 6000.0; taylor_nbar = 4; };)"),
         false,
         {{eLogType::Error, "Signal - Taylor side-lobe level of 6000 dB is outside 0 dB (excluded) to 300 dB "
                            "(sonars.projector.window.taylor_dbdown)"}}},
        {"Exponential with a negative tau",
         SignalSonars(BASE + R"(window = { model = "Exponential"; exponential_tau = -1.0; };)"),
         false,
         {{eLogType::Error, "Signal - Exponential window τ of -1 samples must be at least 1 "
                            "(sonars.projector.window.exponential_tau)"}}},
        {"Gaussian without sigma",
         SignalSonars(BASE + R"(window = { model = "Gaussian"; };)"),
         false,
         {{eLogType::Error,
           "Signal Gaussian window σ key (sonars.projector.window.gaussian_stddev) missing"}}},
        {"Kaiser alpha given as text",
         SignalSonars(BASE + R"(window = { model = "Kaiser"; kaiser_alpha = "3"; };)"),
         false,
         {{eLogType::Error, WrongForm("sonars.projector.window.kaiser_alpha", "\"3\"")}}},
        {"Kaiser",
         SignalSonars(BASE + R"(window = { model = "Kaiser"; kaiser_alpha = 3.0; };)"),
         true,
         {},
         {},
         "Linear FM",
         up,
         Of(eWindowType::Kaiser, 3.0)},
    };

    // The checks in this loop are expectations rather than assertions, so a row that fails does
    // not keep the later ones from running.
    for (const SSignalCase& c : cases)
    {
        // Puts the row's name on each failure in this pass. Without it, failures would all point
        // at the same few lines with no hint of the configuration behind them.
        SCOPED_TRACE(c.m_Name);
        // Made before the configuration is parsed and read, so that messages from both steps can
        // be caught, and made anew for each row so that counts never include an earlier row's
        // messages.
        LogCapture log;
        // Held in a variable because ReadSignal writes defaults into this same object, and the
        // checks on written and absent keys look at it afterwards.
        auto config = SharedConfigFromText(c.m_Text);
        // A refused configuration comes back as a null pointer; the reason is found only in the
        // log.
        const auto signal = talv::ReadSignal(config, LISTEN);
        EXPECT_EQ(signal != nullptr, c.m_bBuilt);
        ExpectErrors(log, c.m_bBuilt, c.m_Logs);
        ExpectLogged(log, c.m_Logs, c.m_Name);
        // Taylor's nbar, when given, is never said missing.
        if (c.m_Text.find("taylor_nbar") != std::string::npos)
        {
            // The search looks at the row's text, so the rows that omit the key, one of which
            // expects exactly this message, are left out. It matters most for 2.5: the key is
            // there but is not a whole number, and must not be reported as missing too.
            EXPECT_EQ(log.Count(eLogType::Error, "(sonars.projector.window.taylor_nbar) missing"), 0);
        }
        // A refused kind is said once, by the set-up, naming the key.
        EXPECT_EQ(log.Count(eLogType::Error, "Factory - "), 0);
        // Runs for refused rows as well. The row with the direction "sideways" relies on that: the
        // wrong word must still stand in the configuration and not have been replaced by "up".
        ExpectWritten(*config, c.m_Written, c.m_Name);
        // Also before the null check, since a refusal must not leave a default behind. With
        // kaiser_alpha alone, for example, window.model must stay unwritten although a default
        // model exists.
        for (const std::string& key : c.m_Absent)
            EXPECT_FALSE(config->KeyExists(key)) << key;
        // Everything below dereferences the signal. Moving on, rather than asserting, also covers
        // a row that should have built and did not: its failure is already recorded above.
        if (!signal)
            continue;
        EXPECT_EQ(signal->Name(), c.m_Kind);
        if (c.m_Direction)
        {
            EXPECT_EQ(DirectionOf(*signal), c.m_Direction);
        }
        // Compared exactly, so the listening time must pass through the set-up without any
        // arithmetic that could round it.
        EXPECT_EQ(signal->SamplingDuration(), LISTEN.s());
        // Holds for every kind built here, including Delta and User, which take the rectangle by
        // default or by rule: even then there is one weight for each pulse sample.
        EXPECT_EQ(signal->GetWindow().size(), signal->PulseSamples());
        if (c.m_Window)
        {
            // Exact comparison works because the expected weights come from the same function with
            // the same arguments. It therefore proves which window and parameters were chosen, not
            // that the weights are right; the next test checks some of those by number.
            EXPECT_EQ(signal->GetWindow(), c.m_Window(signal->PulseSamples()));
        }
    }
}

// Uses the bare numbers of BASE, so the kind, direction and window all come from the defaults.
// This is where the default window is compared with values worked out by hand.
TEST(SetupSignal, DefaultSignalCarriesTheConfiguredNumbers)
{
    auto config = SharedConfigFromText(SignalSonars(BASE));
    const auto signal = talv::ReadSignal(config, LISTEN);
    ASSERT_NE(signal, nullptr);
    // ChirpType() is reached through the FM class, and the assertion after the cast stops the test
    // before a null pointer could be used.
    const auto* fm = dynamic_cast<const talv::SignalFM*>(signal.get());
    ASSERT_NE(fm, nullptr);
    EXPECT_EQ(fm->ChirpType(), talv::SignalFM::Linear);
    EXPECT_EQ(signal->Frequency(), 10000.0);
    EXPECT_EQ(signal->Bandwidth(), 2000.0);
    EXPECT_EQ(signal->SampleFrequency(), 100000.0);
    EXPECT_EQ(signal->PulseLength(), 0.001);
    // 101 weights; a Tukey taper of 0.7 rises over 0.35 * 100 = 35 samples at each end:
    // w(i) = (1 - cos(2 pi i / 70)) / 2 there, 1 in between.
    const std::vector<double>& w = signal->GetWindow();
    // An assertion, because the lines below index up to 90 and would read past the end of a
    // shorter window.
    ASSERT_EQ(w.size(), 101u);
    EXPECT_NEAR(w[0], 0.0, 1e-12);
    EXPECT_NEAR(w[10], 0.1882550990706332, 1e-12); // (1 - cos(2 pi / 7)) / 2
    // The last point of the rising taper: 2 pi * 35 / 70 is pi, its cosine is -1, and the formula
    // gives (1 + 1) / 2 = 1, so the taper meets the flat part without a step.
    EXPECT_NEAR(w[35], 1.0, 1e-12);
    // The middle of the flat part, which runs from sample 35 to sample 65.
    EXPECT_NEAR(w[50], 1.0, 1e-12);
    // The window is symmetric about sample 50, so weight 90 mirrors weight 100 - 90 = 10. This
    // checks the falling taper without a second worked number.
    EXPECT_NEAR(w[90], w[10], 1e-12);
}

// The sample frequency may be given under several names. Where a row gives two, the values differ,
// so the one the signal reports shows which name was used.
TEST(SetupSignal, ReceiverSampleFrequencyAliasesInLookupOrder)
{
    struct SAlias
    {
        const char* m_Receiver;
        double m_Fs;
    };
    // With plain numbers, fs and sample_freq each win over sample_frequency. The last two rows
    // belong together: "80 kHz" loses to a plain number under a later name, yet is read as 80000
    // Hz when it stands alone, so it was passed over and not unreadable.
    const SAlias cases[] = {
        {"sample_frequency = 50000.0;", 50000.0},
        {"sample_freq = 60000.0; sample_frequency = 50000.0;", 60000.0},
        {"fs = 70000.0; sample_frequency = 50000.0;", 70000.0},
        // A plain number under a later name wins over a text with a unit under an earlier one.
        {R"(fs = "80 kHz"; sample_frequency = 50000.0;)", 50000.0},
        {R"(fs = "80 kHz";)", 80000.0},
    };
    for (const SAlias& c : cases)
    {
        const auto signal = talv::ReadSignal(SharedConfigFromText(SignalSonars(BASE, c.m_Receiver)), LISTEN);
        // An assertion, since the signal is used on the next line; a failure here ends the test,
        // and the receiver text added to the message tells which row it was.
        ASSERT_NE(signal, nullptr) << c.m_Receiver;
        EXPECT_EQ(signal->SampleFrequency(), c.m_Fs) << c.m_Receiver;
    }
}

TEST(SetupSignal, WindowParametersAreHeldAtTheirBoundsNamingKeyAndBound)
{
    // Each bound taken as it stands and refused just outside it, with the key and the bound named.
    const struct
    {
        const char* m_Window;
        const char* m_Key;
        double m_Value;
        // Doubles as the flag for the outcome: an empty text means the value must be taken.
        // Otherwise it is the complete message, including the number as the set-up prints it.
        std::string m_Refusal; // empty when taken
    } cases[] = {
        {"Gaussian", "gaussian_stddev", 0.5, ""},
        {"Gaussian", "gaussian_stddev", 0.5000001,
         "Signal - Gaussian window σ (a fraction of half the pulse) of 0.5000001 is outside 0 (excluded) to 0.5 "
         "(sonars.projector.window.gaussian_stddev)"},
        {"Gaussian", "gaussian_stddev", 1.0,
         "Signal - Gaussian window σ (a fraction of half the pulse) of 1 is outside 0 (excluded) to 0.5 "
         "(sonars.projector.window.gaussian_stddev)"},
        {"Kaiser", "kaiser_alpha", 200.0, ""},
        {"Kaiser", "kaiser_alpha", 200.001,
         "Signal - Kaiser window α of 200.001 is outside 0 (excluded) to 200 (sonars.projector.window.kaiser_alpha)"},
        {"Kaiser", "kaiser_alpha", 1e300,
         "Signal - Kaiser window α of 1e+300 is outside 0 (excluded) to 200 (sonars.projector.window.kaiser_alpha)"},
        {"Kaiser", "kaiser_alpha", 1e-300, ""},
        {"Exponential", "exponential_tau", 1.0, ""},
        {"Exponential", "exponential_tau", 0.999,
         "Signal - Exponential window τ of 0.999 samples must be at least 1 "
         "(sonars.projector.window.exponential_tau)"},
        {"Exponential", "exponential_tau", 1e-3,
         "Signal - Exponential window τ of 0.001 samples must be at least 1 "
         "(sonars.projector.window.exponential_tau)"},
        {"Exponential", "exponential_tau", 1e300, ""},
        // The bound is said whatever the value below it: 0 is not told "above 0", which 0.5 would not meet.
        {"Exponential", "exponential_tau", 0.0,
         "Signal - Exponential window τ of 0 samples must be at least 1 "
         "(sonars.projector.window.exponential_tau)"},
    };
    for (const auto& c : cases)
    {
        // Only a label for failures. std::to_string keeps six decimals, so 1e-300 shows as
        // 0.000000 here, while the number that is parsed is formatted separately below.
        SCOPED_TRACE(std::string(c.m_Key) + " = " + std::to_string(c.m_Value));
        LogCapture log;
        // fmt writes the shortest text that reads back as the same double. Six fixed decimals
        // would not do: 0.5000001 would become 0.500000, land on the bound and be taken instead of
        // refused.
        const std::string window = std::string("window = { model = \"") + c.m_Window + "\"; " + c.m_Key +
                                   " = " + fmt::format("{}", c.m_Value) + "; };";
        const auto signal = talv::ReadSignal(SharedConfigFromText(SignalSonars(BASE + window)), LISTEN);
        EXPECT_EQ(signal != nullptr, c.m_Refusal.empty());
        if (!c.m_Refusal.empty())
        {
            // This looks for the message among the errors; the comparison after it takes the whole
            // list, so a second error from anywhere would fail the case.
            EXPECT_TRUE(log.HasError(c.m_Refusal));
            // Said once, by the set-up: the window's own refusal is not reached.
            EXPECT_EQ(log.Texts(eLogType::Error), std::vector<std::string>{c.m_Refusal});
            continue;
        }
        ASSERT_NE(signal, nullptr);
        // A taken value gives a window of finite weights, largest near 1 at the centre.
        const std::vector<double>& w = signal->GetWindow();
        ASSERT_EQ(w.size(), signal->PulseSamples());
        // The extreme values that are taken, such as a Kaiser alpha of 1e-300 or an exponential
        // tau of 1e300, are where a weight could turn into infinity or not-a-number, so each
        // weight is checked and not just a few.
        for (double weight : w)
            EXPECT_TRUE(std::isfinite(weight) && weight >= 0.0 && weight <= 1.0) << weight;
        // A window of nothing but zeros would pass the range check above; this rules it out. With
        // the 101 samples of BASE the index is 50, the exact centre.
        EXPECT_GT(w[w.size() / 2], 0.5);
    }
}

// Once a model is chosen, parameters of other windows no longer refuse the set-up, as they do when
// the model is left out. They are ignored, and the configuration records why.
TEST(SetupSignal, ParametersOfOtherWindowsThanTheOneChosenAreNamedAsNotRead)
{
    // Kept in a variable because the reasons are stored in the configuration and are asked for
    // after the signal is built.
    auto config = SharedConfigFromText(
        SignalSonars(BASE + R"(window = { model = "Hann"; kaiser_alpha = 3.0; tukey_alpha = 0.2; };)"));
    LogCapture log;
    const auto signal = talv::ReadSignal(config, LISTEN);
    ASSERT_NE(signal, nullptr);
    EXPECT_EQ(signal->GetWindow(), talv::Window(signal->PulseSamples(), eWindowType::Hann));
    for (const char* key : {"sonars.projector.window.kaiser_alpha", "sonars.projector.window.tukey_alpha"})
    {
        EXPECT_EQ(config->NotReadReason(key),
                  "the Hann window (sonars.projector.window.model) does not read it")
            << key;
        // The reason alone would not show that the key was left alone; this checks that ReadSignal
        // did not count it as read while finding out that it belongs to another window.
        EXPECT_FALSE(config->WasKeyRead(key)) << key;
    }
    // The chosen window's own parameter has no such reason.
    EXPECT_EQ(config->NotReadReason("sonars.projector.window.model"), "");
}

// Pairs the two Taylor parameters, since whether the weights are finite depends on both: the
// largest nbar is tried with an ordinary level, with the 300 dB limit and with a level barely
// above zero.
TEST(SetupSignal, TaylorNbarIsHeldToItsBoundAndEveryWindowItAllowsIsFinite)
{
    // 1 and 100 are the bounds and are taken; 101 is the first value outside. 2000000000 still
    // fits a 32-bit integer, so it must be refused for its range and not as a number that cannot
    // be read.
    const struct
    {
        double m_DbDown;
        long long m_Nbar;
        bool m_bTaken;
    } cases[] = {
        {30.0, 1, true},    {30.0, 100, true},   {300.0, 100, true},    {1e-6, 100, true},
        {30.0, 101, false}, {30.0, 1000, false}, {30.0, 100000, false}, {30.0, 2000000000, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(fmt::format("taylor_dbdown = {}, taylor_nbar = {}", c.m_DbDown, c.m_Nbar));
        LogCapture log;
        // The doubled braces are fmt's way of writing one literal brace, here around the window
        // group; the two single pairs take the level and nbar.
        const std::string window =
            fmt::format(R"(window = {{ model = "Taylor"; taylor_dbdown = {}; taylor_nbar = {}; }};)",
                        c.m_DbDown, c.m_Nbar);
        const auto signal = talv::ReadSignal(SharedConfigFromText(SignalSonars(BASE + window)), LISTEN);
        // An assertion, so that the loop over the weights below is reached only with a signal to
        // ask. The trace above names the pair that failed.
        ASSERT_EQ(signal != nullptr, c.m_bTaken);
        if (!c.m_bTaken)
        {
            // Compares the full list of errors, so the refusal must come once and with no other
            // error beside it.
            EXPECT_EQ(log.Texts(eLogType::Error),
                      std::vector<std::string>{fmt::format("Signal - Taylor window nbar of {} is outside 1 "
                                                           "to 100 (sonars.projector.window.taylor_nbar)",
                                                           c.m_Nbar)});
            continue;
        }
        // Only finiteness is asked here, without the range from 0 to 1 that the previous bounds
        // test demands of its windows.
        for (double weight : signal->GetWindow())
            EXPECT_TRUE(std::isfinite(weight)) << weight;
    }
}

// Every kind that lasts `pulse_length` takes no more samples than the listening window holds (10 ms at
// 100 kHz: 1000 samples); the kinds whose length follows from elsewhere are not held to it.
TEST(SetupSignal, APulseLongerThanTheListeningWindowIsRefusedForEveryKindThatLastsIt)
{
    // "Boxcar" here and "Null" further down are accepted as kinds although the message for an
    // unknown kind does not list them. User has no place in either list, because it needs its
    // samples; the table covers it.
    const char* const lasting[] = {"LFM",      "HFM",  "LogFM",      "QuadFM", "CW",
                                   "Gaussian", "QPSK", "Swept-sine", "Boxcar"};
    for (const char* kind : lasting)
    {
        SCOPED_TRACE(kind);
        // Ends after the bandwidth, so the two pulse lengths below can be appended to the same
        // settings and nothing else differs between the accepted and the refused case.
        const std::string head =
            std::string("signal = \"") + kind + "\"; frequency = 10000.0; bandwidth = 2000.0; ";
        {
            // 9.99 ms: floor(999) + 1 samples, inside the window.
            LogCapture log;
            // That makes 1000 samples, exactly as many as the listening window holds, so this is
            // the largest count accepted. The inner block ends this log capture before the next
            // one begins.
            EXPECT_NE(talv::ReadSignal(SharedConfigFromText(SignalSonars(head + "pulse_length = 0.00999;")),
                                       LISTEN),
                      nullptr);
            EXPECT_EQ(log.Count(eLogType::Error, "longer than the listening window"), 0);
        }
        LogCapture log;
        // 0.010505 * 100000 is 1050.5, and floor(1050.5) + 1 gives the 1051 samples named in the
        // message. The half sample keeps the product far from a whole number, so rounding cannot
        // change the count.
        EXPECT_EQ(
            talv::ReadSignal(SharedConfigFromText(SignalSonars(head + "pulse_length = 0.010505;")), LISTEN),
            nullptr);
        // The message names the range keys beside the pulse length because shortening the pulse is
        // not the only remedy; the listening window can be changed too.
        EXPECT_EQ(
            log.Texts(eLogType::Error),
            std::vector<std::string>{
                "Signal - The pulse lasts 0.010505 s (1051 samples at 100000 Hz), longer than the listening "
                "window of 0.01 s (1000 samples); it must be shorter (sonars.projector.pulse_length, "
                "propagation.range_min, propagation.range_max)"});
    }
    // The 20 ms given here would be 2001 samples at 100 kHz, twice what the window holds, and
    // still the signal is built, since these kinds do not take their length from this key.
    for (const char* kind : {"Delta", "Null", "Ricker"})
    {
        SCOPED_TRACE(kind);
        LogCapture log;
        EXPECT_NE(talv::ReadSignal(SharedConfigFromText(SignalSonars(
                                       std::string("signal = \"") + kind +
                                       "\"; frequency = 10000.0; bandwidth = 2000.0; pulse_length = 0.02;")),
                                   LISTEN),
                  nullptr);
        EXPECT_EQ(log.Count(eLogType::Error, "longer than the listening window"), 0);
    }
}
