/*
 * Checks the way of a user-supplied pulse from a text or WAV file to generated samples. Tests
 * enter at three levels: the readers, which fill a time vector and a sample vector; SetSignal,
 * which checks such a pair against itself, the sample frequency and the listening time; and
 * SetUserSignalFile, which goes from a file name to a signal ready for Generate. The readers take
 * times before samples, while SetSignal takes samples before times. The signals keep the default
 * 20 kHz, so usable data has a step of 50 μs. Many assertions compare log text, including the line
 * or sample number and the configuration key passed in.
 */
#include "platform/SignalUser.h"

#include "output/Wav.h"

#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{

using cd = std::complex<double>;
using talv::test::LogCapture;
using talv::test::TempFolder;

// The directory comes from a macro set by the build; the WAV files read from it must be there when
// the tests run.
const std::string kUserSignalData = std::string(TALV_TEST_DATA_DIR) + "/platform/";
// Only the common start of the message: SetSignal may add which time was at fault, as in " (time
// #4 of 0.0002)".
const char* kBadTimes = "Loaded User Signal - Times not valid. Times must be nonnegative and monotonically "
                        "increasing with a fixed gap.";

// Each time is computed from its index and not by adding up steps, so rounding errors do not grow
// along the 502 entries of the longest list.
std::vector<double> Times(std::size_t n, double step, double start = 0.0)
{
    std::vector<double> t(n);
    for (std::size_t k = 0; k < n; ++k)
        t[k] = start + static_cast<double>(k) * step;
    return t;
}

const std::string kGoodText = "# a transmit pulse\n"
                              "0 0.5 0\n"
                              "5e-5, -0.5, 0.25\n"
                              "1.0e-4 1 -1\n";

TEST(UserSignalText, GoodFileGivesThreeSamples)
{
    TempFolder tmp;
    LogCapture log;
    const std::string name = tmp.Write("pulse.txt", kGoodText);
    talv::SignalUser s;
    ASSERT_TRUE(talv::SetUserSignalFile(name, &s));
    EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Reading user-defined signal file " + name));
    EXPECT_EQ(log.Count(talv::eLogType::Normal, "Read signal file " + name + " in "), 1);
    // The pulse length follows the last time in the file, replacing the default of 0.005 s; 1e-4 s
    // at 20 kHz is 2 steps, hence 3 samples.
    EXPECT_NEAR(s.PulseLength(), 1e-4, 1e-18);
    EXPECT_EQ(s.PulseSamples(), 3u);
    ASSERT_TRUE(s.Generate());
    EXPECT_EQ(s.SignalFull()[0], cd(0.5, 0));
    EXPECT_EQ(s.SignalFull()[1], cd(-0.5, 0.25));
    EXPECT_EQ(s.SignalFull()[2], cd(1, -1));
    EXPECT_EQ(s.SignalFull()[3], cd(0, 0));
    // Logged once per generation, while the Doppler copy is filled: three samples 50 μs apart last
    // 100 μs.
    EXPECT_EQ(log.Count(talv::eLogType::Normal, "User Signal - Pulse length of "), 1);
    EXPECT_TRUE(log.Has(talv::eLogType::Normal, "User Signal - Pulse length of 0.0001 s"));
}

// Only the real part, 1.2, breaks the range. The file is read once directly, for the message, and
// once through SetUserSignalFile, which must pass the failure on.
TEST(UserSignalText, ValueOutsideTheRangeFailsNamingTheLine)
{
    TempFolder tmp;
    LogCapture log;
    const std::string name = tmp.Write("range.txt", kGoodText + "1.5e-4 1.2 0\n");
    std::vector<double> t;
    std::vector<cd> x;
    EXPECT_FALSE(talv::ReadSignalFileText(name, t, x));
    // The comment is line 1, so the fifth line is the bad one.
    EXPECT_TRUE(log.HasError("User signal: Line #5 of " + name + " has values outside of [-1,1] range"));
    talv::SignalUser s;
    EXPECT_FALSE(talv::SetUserSignalFile(name, &s));
}

TEST(UserSignalText, UnconvertibleNumberFailsTheRead)
{
    TempFolder tmp;
    LogCapture log;
    // In "2d-4" the number ends after the 2, since d is not taken as an exponent. The sound line
    // after it must neither rescue the file nor add a second error.
    const std::string name = tmp.Write("dexp.txt", kGoodText + "2d-4 0.1 0.1\n1.5e-4 0 0\n");
    std::vector<double> t;
    std::vector<cd> x;
    EXPECT_FALSE(talv::ReadSignalFileText(name, t, x));
    // Said once, with what a line holds and the word that is not a number.
    EXPECT_EQ(log.Texts(talv::eLogType::Error),
              std::vector<std::string>{
                  "User Signal: Could not parse line #5 of " + name +
                  ": a line holds three numbers, the time (s) and the real and imaginary "
                  "parts; \"2d-4\" is not a number: \"d-4\" follows the number (a unit or other "
                  "text is not read)"});
    talv::SignalUser s;
    EXPECT_FALSE(talv::SetUserSignalFile(name, &s));
}

// The second line has a time and a real part only; the missing imaginary part is not taken as
// zero.
TEST(UserSignalText, LineWithTooFewNumbersFailsTheRead)
{
    TempFolder tmp;
    LogCapture log;
    const std::string name = tmp.Write("short.txt", "0 0.5 0\n5e-5 0.1\n");
    std::vector<double> t;
    std::vector<cd> x;
    EXPECT_FALSE(talv::ReadSignalFileText(name, t, x));
    EXPECT_EQ(log.Count(talv::eLogType::Error, "User Signal: Could not parse line #2 of " + name), 1);
}

TEST(UserSignalText, CommentsAndABlankEnd)
{
    TempFolder tmp;
    // Covers an indented comment, both other comment forms, a tab and a comma as separators, a
    // leading plus sign, numbers without a leading zero and a carriage return before the line
    // feed. The empty line ends the data, and a comment may still follow it.
    const std::string name = tmp.Write("mixed.txt", "  % note\n"
                                                    "// another\n"
                                                    "0\t0.1, -0.1\n"
                                                    "5e-5 +.2 -.3\r\n"
                                                    "\n"
                                                    "# a note after the end\n\n");
    std::vector<double> t;
    std::vector<cd> x;
    ASSERT_TRUE(talv::ReadSignalFileText(name, t, x));
    ASSERT_EQ(t, (std::vector<double>{0.0, 5e-5}));
    ASSERT_EQ(x.size(), 2u);
    EXPECT_EQ(x[0], cd(0.1, -0.1));
    EXPECT_EQ(x[1], cd(0.2, -0.3));
}

// Every line read or the file refused: text around the numbers, a fourth number, and data after the
// empty line that ends the signal.
TEST(UserSignalText, ALineOfOtherThanThreeNumbersRefusesTheFile)
{
    const std::string holds = "a line holds three numbers, the time (s) and the real and imaginary parts";
    const std::pair<const char*, std::string> cases[] = {
        {"t=0\tre=0.1 im=-0.1\n5e-5 0 0\n",
         "Could not parse line #1 of {}: " + holds + "; \"t=0\" is not a number"},
        {"0 0.1 -0.1 99\n5e-5 0 0\n", "Could not parse line #1 of {}: " + holds + "; it holds 4 words"},
        {"# t re im\n0 0.1 -0.1\n5e-5 0.1\n",
         "Could not parse line #3 of {}: " + holds + "; it holds 2 words"},
        {"0 0.1 0\n5e-5 0.2 0\n\n1e-4 0.3 0\n",
         "Line #3 of {} is empty, but a data line follows it (line #4); an empty line ends a signal file"},
        {"0 0.1 0\n5e-5 0.2 0\n\n% note\nthis is never read\n",
         "Line #3 of {} is empty, but a data line follows it (line #5); an empty line ends a signal file"},
    };
    TempFolder tmp;
    for (const auto& [text, message] : cases)
    {
        // A new capture for each case, because the comparison below wants exactly one error and
        // would also see those of earlier cases.
        LogCapture log;
        const std::string name = tmp.Write("s.txt", text);
        std::vector<double> t;
        std::vector<cd> x;
        EXPECT_FALSE(talv::ReadSignalFileText(name, t, x, "sonars.projector.usersignal.file")) << text;
        std::string expected = "User Signal: " + message + " (sonars.projector.usersignal.file)";
        // The placeholder must be present: without it find returns npos and replace throws
        // std::out_of_range.
        expected.replace(expected.find("{}"), 2, name);
        EXPECT_EQ(log.Texts(talv::eLogType::Error), std::vector<std::string>{expected}) << text;
    }
}

// The key passed as the last argument ends the message in parentheses, which tells the user the
// setting that named the file.
TEST(UserSignalText, MissingFileIsReported)
{
    TempFolder tmp;
    LogCapture log;
    std::vector<double> t;
    std::vector<cd> x;
    EXPECT_FALSE(talv::ReadSignalFileText(tmp / "none.txt", t, x, "sonars.projector.usersignal.file"));
    EXPECT_TRUE(log.HasError("User Signal file - Could not open input file " + (tmp / "none.txt") +
                             ": no such file or directory (sonars.projector.usersignal.file)"));
    talv::SignalUser s;
    EXPECT_FALSE(talv::SetUserSignalFile(tmp / "none.dat", &s));
}

// One line parses without trouble, but a single time gives no step to derive a rate from, so two
// entries are the least accepted.
TEST(UserSignalText, SingleDataLineIsNotEnough)
{
    TempFolder tmp;
    LogCapture log;
    talv::SignalUser s;
    const std::string name = tmp.Write("one.txt", "0 0.5 0\n");
    EXPECT_FALSE(talv::SetUserSignalFile(name, &s, "sonars.projector.usersignal.file"));
    EXPECT_TRUE(log.HasError("User Signal: Signal and time vectors do not have enough entries (1 and 1; 2 or "
                             "more each) in \"" +
                             name + "\" (sonars.projector.usersignal.file)"));
}

TEST(UserSignalConfig, ChecksOfSetSignal)
{
    LogCapture log;
    talv::SignalUser s;
    EXPECT_FALSE(s.SetSignal({1, 1, 1}, {0, 5e-5}, " (keys)"));
    EXPECT_TRUE(
        log.HasError("User Signal: Signal and time vectors must have the same length (3 and 2) (keys)"));
    // The last gap is 100 μs after two of 50 μs. The message counts times from 1, so index 3 is
    // time #4.
    EXPECT_FALSE(s.SetSignal({1, 1, 1, 1}, {0, 5e-5, 1e-4, 2e-4}));
    EXPECT_TRUE(log.HasError(std::string(kBadTimes) + " (time #4 of 0.0002)"));
    // The gap is held with a tolerance: here the last step is 20 μs instead of 50 μs, and the list
    // still passes.
    EXPECT_TRUE(s.SetSignal({1, 1, 1, 1}, {0, 5e-5, 1e-4, 1.2e-4}));
    EXPECT_FALSE(s.SetSignal({1, 1, 1}, {0, -5e-5, 1e-4}));
    EXPECT_FALSE(s.SetSignal({1, 1, 1}, {0, 5e-5, 5e-5}));
    EXPECT_FALSE(s.SetSignal({1, 1, 1}, {0, std::nan(""), 1e-4}));
    // Negative, repeated and NaN times, after the uneven step above.
    EXPECT_EQ(log.Count(talv::eLogType::Error, kBadTimes), 4);
}

// The whole time axis is shifted, not just its first entry: the pulse length becomes the span
// 0.0011 - 0.001 = 1e-4 s, and the three samples keep their order from index 0.
TEST(UserSignalConfig, StartingTimeOtherThanZeroIsMovedToZero)
{
    LogCapture log;
    talv::SignalUser s;
    ASSERT_TRUE(s.SetSignal({cd(0.1, 0), cd(0.2, 0), cd(0.3, 0)}, {0.001, 0.00105, 0.0011}));
    EXPECT_TRUE(log.HasWarning("User Signal - Starting time not 0 (0.001) but changed to 0"));
    EXPECT_NEAR(s.PulseLength(), 1e-4, 1e-15);
    ASSERT_TRUE(s.Generate());
    EXPECT_EQ(s.SignalFull()[0], cd(0.1, 0));
    EXPECT_EQ(s.SignalFull()[2], cd(0.3, 0));
}

// Samples are not resampled, so the step of the times has to fit the signal's own 20 kHz; a rate
// of 20001 Hz is already refused.
TEST(UserSignalConfig, RateMustMatchTheSampleFrequency)
{
    LogCapture log;
    talv::SignalUser s;
    EXPECT_TRUE(s.SetSignal(std::vector<cd>(5, cd(0.5, 0)), Times(5, 1.0 / 20000.0)));
    EXPECT_FALSE(s.SetSignal(std::vector<cd>(5, cd(0.5, 0)), Times(5, 1.0 / 20001.0)));
    EXPECT_EQ(log.Count(talv::eLogType::Error, "User Signal: Signal sampled at a different frequency ("), 1);
    // The refused signal stays stored, and every generation refuses it again.
    EXPECT_FALSE(s.Generate());
}

// The last time may equal the listening time but not exceed it: 500 / 20000 = 0.025 s passes, 501
// / 20000 = 0.02505 s does not.
TEST(UserSignalConfig, LastTimeAgainstTheListeningTime)
{
    LogCapture log;
    talv::SignalUser s;
    // 25 ms at 20 kHz: samples 0 to 500.
    EXPECT_TRUE(s.SetSignal(std::vector<cd>(501, cd(0.5, 0)), Times(501, 1.0 / 20000.0)));
    EXPECT_FALSE(s.SetSignal(std::vector<cd>(502, cd(0.5, 0)), Times(502, 1.0 / 20000.0)));
    // Both counts find the same single message, one by its start and the other by its closing
    // sentence.
    EXPECT_EQ(log.Count(talv::eLogType::Error, "User transmit signal lasts "), 1);
    EXPECT_EQ(log.Count(talv::eLogType::Error, "The listening time must be larger."), 1);
    // The file that gave the signal is named after the signal, the sentence keeping its own end.
    EXPECT_FALSE(
        s.SetSignal(std::vector<cd>(502, cd(0.5, 0)), Times(502, 1.0 / 20000.0), " in \"sig.txt\" (k)"));
    const std::vector<std::string> errors = log.Texts(talv::eLogType::Error);
    // Calling back() on an empty vector is undefined, so the test has to stop here if nothing was
    // logged.
    ASSERT_FALSE(errors.empty());
    // With position 0, rfind can match only at the very start, which makes this a prefix test.
    EXPECT_TRUE(errors.back().rfind("User transmit signal in \"sig.txt\" (k) lasts ", 0) == 0)
        << errors.back();
    // The closing sentence has 34 characters, so the substring is exactly the tail of the message.
    EXPECT_TRUE(errors.back().size() > 1 &&
                errors.back().substr(errors.back().size() - 34) == "The listening time must be larger.")
        << errors.back();
}

// A new object holds no samples, and Generate must report that instead of returning a silent
// buffer as a success.
TEST(UserSignalConfig, UnsetSignalCannotBeGenerated)
{
    LogCapture log;
    talv::SignalUser s;
    EXPECT_FALSE(s.Generate());
    EXPECT_TRUE(log.HasError("User-defined signal not set"));
}

TEST(UserSignalConfig, BasebandedSamplesAreMovedToTheCentreFrequency)
{
    talv::SignalUser s;
    // At 5000 Hz and 20 kHz the carrier advances a quarter turn per sample, so constant ones come
    // out as the four points of the unit circle.
    ASSERT_TRUE(s.SetFrequency(5000.0));
    s.SetBasebanded(true);
    ASSERT_TRUE(s.SetSignal(std::vector<cd>(4, cd(1, 0)), Times(4, 1.0 / 20000.0)));
    ASSERT_TRUE(s.Generate());
    // e^(+i 2 pi n / 4): 1, i, -1, -i, then zeros.
    const std::vector<cd> expected{cd(1, 0), cd(0, 1), cd(-1, 0), cd(0, -1), cd(0, 0)};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(std::abs(s.SignalFull()[i] - expected[i]), 0.0, 1e-15) << i;
    // The pulse samples need a tolerance, as the computed carrier is not exact at quarter turns;
    // the padding must be exactly zero.
    for (std::size_t i = 4; i < s.SignalFull().size(); ++i)
        EXPECT_EQ(s.SignalFull()[i], cd(0, 0));
}

// A WAV file stores no times, so they are built from its rate: 100 samples at 20 kHz run from 0 to
// 99 / 20000 s.
TEST(UserSignalWave, StereoFileGivesTimesFromItsRate)
{
    LogCapture log;
    const std::string name = kUserSignalData + "user_signal_stereo.wav";
    std::vector<double> t;
    std::vector<cd> x;
    ASSERT_TRUE(talv::ReadSignalFileWave(name, t, x));
    ASSERT_EQ(t.size(), 100u);
    ASSERT_EQ(x.size(), 100u);
    EXPECT_EQ(t.front(), 0.0);
    EXPECT_DOUBLE_EQ(t.back(), 99.0 / 20000.0);
    // The expected parts go through float first, since the double nearest to 0.1 is a different
    // value and the exact comparison would fail.
    EXPECT_EQ(x[10], cd(static_cast<float>(0.1), static_cast<float>(-0.05)));

    talv::SignalUser s;
    ASSERT_TRUE(talv::SetUserSignalFile(name, &s));
    EXPECT_EQ(s.PulseSamples(), 100u);
}

// The two channels carry the real and the imaginary part. A single channel is refused, not read as
// a real signal with zero imaginary part.
TEST(UserSignalWave, MonoFileIsRefused)
{
    LogCapture log;
    const std::string name = kUserSignalData + "user_signal_mono.wav";
    talv::SignalUser s;
    EXPECT_FALSE(talv::SetUserSignalFile(name, &s, "sonars.projector.usersignal.file"));
    EXPECT_TRUE(log.HasError("Signal file " + name +
                             " does not have two channels (1 found; the real and the imaginary part) "
                             "(sonars.projector.usersignal.file)"));
}

// NaN, infinity and a value above 1 each have to be caught, in the real or the imaginary part, and
// the message counts samples from 1.
TEST(UserSignalWave, SamplesAreCheckedAsInTheTextForm)
{
    TempFolder tmp;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Floating-point WAV files hold any value; the second sample of each is the bad one.
    const struct
    {
        const char* name;
        cd bad;
    } cases[] = {{"nan.wav", cd(nan, 0.0)}, {"inf.wav", cd(0.0, -inf)}, {"loud.wav", cd(1.5, 0.0)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string name = tmp / c.name;
        // The rate and the 50 μs step agree with the default sample frequency, so the middle
        // sample is the only reason to refuse the file.
        ASSERT_TRUE(
            talv::WriteWavFile(name, 20000.0, false, Times(3, 5e-5), {cd(0.5, 0.0), c.bad, cd(0.0, 0.5)}));
        // Made after the file is written, so it catches only what reading and setting the signal
        // log.
        LogCapture log;
        talv::SignalUser s;
        EXPECT_FALSE(talv::SetUserSignalFile(name, &s));
        EXPECT_TRUE(talv::test::HasPart(log, talv::eLogType::Error, "Sample #2 of " + name));
    }
}

// The choice goes by the name and not by the content, and letter case does not matter: ".Wav"
// selects the WAV reader even though the content is valid text.
TEST(UserSignalWave, ExtensionDecidesTheReader)
{
    TempFolder tmp;
    LogCapture log;
    // A text signal under a ".Wav" name is read as WAV and fails at the header.
    const std::string wavName = tmp.Write("text.Wav", kGoodText);
    talv::SignalUser s;
    EXPECT_FALSE(talv::SetUserSignalFile(wavName, &s));
    EXPECT_TRUE(
        talv::test::HasPart(log, talv::eLogType::Error, "Could not read wave file header from " + wavName));
    // Any other extension, or none, is text.
    EXPECT_TRUE(talv::SetUserSignalFile(tmp.Write("pulse", kGoodText), &s));
    // The same object took a refused file before, and must still accept good ones afterwards.
    EXPECT_TRUE(talv::SetUserSignalFile(tmp.Write("pulse.dat", kGoodText), &s));
}

} // namespace
