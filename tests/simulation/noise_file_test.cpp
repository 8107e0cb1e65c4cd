// Noise files and the noise set-up: the reader's errors with their line numbers, the record's
// consumption across elements and pings, and the set-up's choices and log entries.
#include "simulation/NoiseData.h"

#include "TestImageEngine.h"

#include "config/Config.h"
#include "simulation/NoiseRig.h"
#include "support/ConfigText.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace talv
{
namespace
{

using test::LogCapture;
using test::SNoiseRig;
using test::TempFolder;

// The unnamed stream is destroyed at the end of its statement, which flushes and closes the file,
// so the text is on disk before the path is returned and handed to a reader.
std::string Write(const TempFolder& dir, const std::string& name, const std::string& text)
{
    const std::string path = dir / name;
    std::ofstream(path) << text;
    return path;
}

// The texts are read from a string stream, so no file is opened and "f.txt" serves only as the
// name in the messages. Each case must fail with exactly one error whose whole text matches. Line
// numbers count from 1 and include the header lines, so with a two-line header sample n stands at
// line n + 2.
TEST(NoiseFile, HeaderAndSampleErrors)
{
    struct Case
    {
        const char* text;
        std::string error;
    };
    // This tail ends the messages about a header that cannot be read as laid out. A header that
    // reads well but holds a refused value (a count of 0, a frequency of 0 Hz, the word "Real")
    // gets its message without it.
    const char* const layout = "the first line holds \"real\" or \"complex\", the second the sample "
                               "frequency (Hz) and the sample count as whole numbers";
    // The simulation runs at 48000 Hz in every case, so a header with another valid frequency is
    // refused for the mismatch alone, as with 44100. The other sample cases declare 48000 to get
    // past the header to the line under test.
    const Case cases[] = {
        {"real\n48000 0\n", "Noise file f.txt has an invalid header: a sample count of 0 is below 1"},
        {"real\n0 3\n1\n2\n3\n",
         "Noise file f.txt has an invalid header: a sample frequency of 0 Hz is below 1 Hz"},
        {"Real\n48000 2\n1\n2\n", "Noise file f.txt has an invalid header: \"Real\" is neither \"real\" nor "
                                  "\"complex\" (written in lower "
                                  "case)"},
        {"real\nfast 2\n1\n2\n", std::string("Noise file f.txt has an invalid header: line 2: the sample "
                                             "frequency \"fast\" is not a number; ") +
                                     layout},
        // A count with a fraction is not taken for its whole part.
        {"real\n48000\n100.5\n1\n", std::string("Noise file f.txt has an invalid header: line 3: the sample "
                                                "count \"100.5\" is not a whole number; ") +
                                        layout},
        {"real\n48000 1e30\n1\n", std::string("Noise file f.txt has an invalid header: line 2: the sample "
                                              "count \"1e30\" is beyond any file; ") +
                                      layout},
        {"real\n48000 2 1\n2\n", std::string("Noise file f.txt has an invalid header: line 2: \"1\" follows "
                                             "the sample count; ") +
                                     layout},
        {"", std::string("Noise file f.txt has an invalid header: ") + layout},
        {"real\n44100 2\n1\n2\n",
         "Noise file sample frequency of 44.1 kHz in f.txt does not match 48 kHz in simulation"},
        // The fifth sample is not a number: line 3 + 4.
        {"real\n48000 6\n1\n2\n3\n4\nx\n6\n", "Reading noise file f.txt at line 7: \"x\" is not a number"},
        // The count on a line of its own: the lines are still the file's own.
        {"real\n48000\n6\n1\n2\n3\n4\nx\n6\n", "Reading noise file f.txt at line 8: \"x\" is not a number"},
        // One sample a line: a complex line of one part or of three is refused where it stands.
        {"complex\n48000 3\n1 2\n3\n4 5\n",
         "Reading noise file f.txt at line 4: a line holds one sample, its real and imaginary parts (1 word "
         "given)"},
        {"complex\n48000 3\n1 2\n3 4 5\n6 7\n",
         "Reading noise file f.txt at line 4: a line holds one sample, its real and imaginary parts (3 words "
         "given)"},
        {"real\n48000 2\n1 2\n3\n",
         "Reading noise file f.txt at line 3: a line holds one sample, a number (2 words given)"},
        // Shorter than declared.
        {"real\n48000 5\n1\n2\n3\n", "Reading noise file f.txt at line 6: the file is cut short after 3 of "
                                     "the 5 samples its header gives"},
        // Longer than declared.
        {"real\n48000 2\n1\n2\n3\n",
         "Reading noise file f.txt at line 5: the file holds more than the 2 samples its header gives"},
        // A count no file could hold is read up to what is there, nothing allocated for it.
        {"real\n48000 4000000000000000000\n1\n", "Reading noise file f.txt at line 4: the file is cut short "
                                                 "after 1 of the 4000000000000000000 samples "
                                                 "its header gives"},
        // Values must be finite.
        {"real\n48000 2\n1\n1e999\n", "Reading noise file f.txt at line 4: \"1e999\" is not a finite number"},
    };
    for (const Case& c : cases)
    {
        std::istringstream in(c.text);
        std::vector<std::complex<double>> record;
        // A new capture for each case keeps the errors of earlier cases out of the count below.
        LogCapture log;
        EXPECT_FALSE(ReadNoiseRecord(in, "f.txt", 48000.0, record)) << c.text;
        const auto errors = log.Texts(eLogType::Error);
        // A second message for the same failure would fail here too. The check also guards
        // errors[0], and being an ASSERT it ends the whole test, so the cases after a failing one
        // are not run.
        ASSERT_EQ(errors.size(), 1u) << c.text;
        EXPECT_EQ(errors[0], c.error) << c.text;
    }
}

// A real record keeps the file's values as real parts and is given imaginary parts, while a
// complex record is stored as it was read.
TEST(NoiseFile, RealRecordsBecomeAnalytic)
{
    // cos(2 pi k / 4): 1, 0, -1, 0 -> exp(i 2 pi k / 4).
    std::istringstream in("real\n48000 4\n1\n0\n-1\n0\n");
    std::vector<std::complex<double>> record;
    ASSERT_TRUE(ReadNoiseRecord(in, "f.txt", 48000.0, record));
    ASSERT_EQ(record.size(), 4u);
    // The four samples span one whole period, so the result has a closed form: k = 1 gives exp(i
    // pi / 2) = (0, 1) and k = 3 gives (0, -1), with the real parts still 1, 0, -1, 0.
    const std::complex<double> expected[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    // The imaginary parts are computed, so they are compared by distance with room for rounding;
    // the complex record further down is compared exactly.
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(std::abs(record[k] - expected[k]), 0.0, 1e-15) << k;
    std::istringstream c("complex\n48000 2\n1 2\n-3 4.5\n");
    // The same vector still holds the four samples from above. The exact comparison with two
    // samples shows that the reader replaces the contents and does not append to them.
    ASSERT_TRUE(ReadNoiseRecord(c, "f.txt", 48000.0, record));
    EXPECT_EQ(record, (std::vector<std::complex<double>>{{1, 2}, {-3, 4.5}}));
}

// Here the files are real ones read through NoiseData, whose messages end with the configuration
// key. One log collects everything, so each check looks at the latest error with back().
TEST(NoiseFile, SetFileChecksThePath)
{
    TempFolder dir;
    // One element of 4 samples at 1000 Hz, around 100 Hz with a band of 10 Hz. The files below
    // declare 1000 Hz so that their frequency is not what gets them refused.
    SNoiseRig rig(1, 4, 1000.0, 100.0, 10.0);
    NoiseData data(nullptr, rig.grid, rig.receivers, rig.signals);
    LogCapture log;
    const std::string missing = dir / "none.txt";
    EXPECT_FALSE(data.SetFile(missing));
    EXPECT_EQ(log.Texts(eLogType::Error).back(), "Noise file " + missing + " does not exist (noise.file)");
    // A file that is there names the key too, after what is wrong with it.
    EXPECT_FALSE(data.SetFile(Write(dir, "short.txt", "complex\n1000 3\n1 0\n")));
    EXPECT_EQ(log.Texts(eLogType::Error).back(),
              "Reading noise file " + (dir / "short.txt") +
                  " at line 4: the file is cut short after 1 of the 3 samples its header gives (noise.file)");
    // An empty file on disk has a message of its own, unlike the empty stream given to
    // ReadNoiseRecord above, which is reported as an invalid header.
    EXPECT_FALSE(data.SetFile(Write(dir, "empty.txt", "")));
    EXPECT_EQ(log.Texts(eLogType::Error).back(),
              "Noise - " + (dir / "empty.txt") + " is empty, not a noise file (noise.file)");
    // The same object has refused three files by now and must still accept a good one.
    EXPECT_TRUE(data.SetFile(Write(dir, "n.txt", "complex\n1000 2\n1 0\n0 1\n")));
    EXPECT_EQ(data.Record().size(), 2u);
    // Both overloads, for real and for complex samples, must refuse an empty vector; the text is
    // checked after the second.
    EXPECT_FALSE(data.SetData(std::vector<double>{}));
    EXPECT_FALSE(data.SetData(std::vector<std::complex<double>>{}));
    EXPECT_EQ(log.Texts(eLogType::Error).back(), "Noise data must not be empty");
    // A new object is needed because data has already been given a record, and this checks that
    // Init fails when there has never been one.
    NoiseData empty(nullptr, rig.grid, rig.receivers, rig.signals);
    EXPECT_FALSE(empty.Init());
    EXPECT_EQ(log.Texts(eLogType::Error).back(), "Noise data does not exist");
}

TEST(NoiseFile, RecordWrapsAcrossElementsAndPings)
{
    // Record of 3 samples, 2 elements of 4 samples: element 0 takes r0 r1 r2 r0, element 1 r1 r2 r0 r1,
    // and the next ping starts at r2.
    SNoiseRig rig(2, 4, 1000.0, 100.0, 10.0);
    NoiseData data(nullptr, rig.grid, rig.receivers, rig.signals);
    const std::vector<std::complex<double>> r{{1, 0}, {2, 0}, {3, 0}};
    // The order matters: the record comes first, since Init refuses to go on without one, and the
    // pings follow Init.
    ASSERT_TRUE(data.SetData(r));
    ASSERT_TRUE(data.Init());
    ASSERT_TRUE(data.CreateNoise());
    using V = std::vector<std::complex<double>>;
    EXPECT_EQ(rig.signals->GetSignal(0), (V{r[0], r[1], r[2], r[0]}));
    EXPECT_EQ(rig.signals->GetSignal(1), (V{r[1], r[2], r[0], r[1]}));
    // Two elements of 4 samples read 8 in all, and 8 mod 3 = 2: the position is held as an index
    // into the record and not as a running total.
    EXPECT_EQ(data.ReadPosition(), 2u);
    // Clearing the signals between pings makes sure that what is compared next comes from the
    // second ping alone.
    rig.signals->Clear();
    ASSERT_TRUE(data.CreateNoise());
    EXPECT_EQ(rig.signals->GetSignal(0), (V{r[2], r[0], r[1], r[2]}));
}

TEST(NoiseFile, ARecordShorterThanTheRunIsSaidOnceToBeRepeated)
{
    // A file of 8 samples read by 2 elements of 4: the first ping reads it once, unrepeated; the second
    // reads it again, said once, naming the file and its key; a third ping adds nothing more to the log.
    TempFolder dir;
    SNoiseRig rig(2, 4, 1000.0, 100.0, 10.0);
    NoiseData data(nullptr, rig.grid, rig.receivers, rig.signals);
    // The length is chosen to be exactly one ping, 2 x 4 = 8 samples, so the first ping ends on
    // the last sample without going back to the first.
    const std::string file = Write(dir, "n.txt", "complex\n1000 8\n1 0\n2 0\n3 0\n4 0\n5 0\n6 0\n7 0\n8 0\n");
    ASSERT_TRUE(data.SetFile(file));
    ASSERT_TRUE(data.Init());
    // The capture starts after Init, so the counts below cover the pings only.
    LogCapture log;
    ASSERT_TRUE(data.CreateNoise());
    // Using up the record is not yet a repeat: the warning has to wait until a sample is read for
    // the second time.
    EXPECT_EQ(log.Count(eLogType::Warning), 0);
    const std::string repeated =
        "Noise file " + file +
        " holds 8 samples, fewer than the run reads: they are repeated from the first "
        "(noise.file)";
    // These are the second and third pings. The whole list of warnings is compared after each, so
    // it must hold one entry after the second and still just that one after the third.
    for (int ping = 0; ping < 2; ++ping)
    {
        rig.signals->Clear();
        ASSERT_TRUE(data.CreateNoise());
        EXPECT_EQ(log.Texts(eLogType::Warning), std::vector<std::string>{repeated});
    }
    // A new run (Init) says it again.
    ASSERT_TRUE(data.Init());
    // Two pings are needed again, since the first after Init uses the 8 samples once and only the
    // next one repeats them.
    for (int ping = 0; ping < 2; ++ping)
        ASSERT_TRUE(data.CreateNoise());
    // The log has been kept since before the first ping, so the count is one warning from each of
    // the two runs.
    EXPECT_EQ(log.Count(eLogType::Warning, repeated), 2);
}

// The record is as long as one element's signal, so element 1 starts at 3 mod 3 = 0, the same
// place as element 0. After a ping the position is 6 mod 3 = 0, so the second ping repeats the
// first.
TEST(NoiseFile, RecordOfOnePingGivesEveryElementTheSameSamples)
{
    SNoiseRig rig(2, 3, 1000.0, 100.0, 10.0);
    NoiseData data(nullptr, rig.grid, rig.receivers, rig.signals);
    const std::vector<std::complex<double>> r{{1, 1}, {2, -1}, {0, 3}};
    ASSERT_TRUE(data.SetData(r));
    ASSERT_TRUE(data.Init());
    for (int ping = 0; ping < 2; ++ping)
    {
        rig.signals->Clear();
        ASSERT_TRUE(data.CreateNoise());
        EXPECT_EQ(rig.signals->GetSignal(0), r);
        EXPECT_EQ(rig.signals->GetSignal(1), r);
    }
}

// Switched-off noise counts as success: SetupNoise returns true and leaves the pointer empty, so a
// caller has to test the pointer as well as the result before using the noise.
TEST(NoiseSetup, SwitchOffMakesNoObject)
{
    SNoiseRig rig(1, 1000, 10000.0, 2000.0, 1000.0);
    config::Config cfg = test::ConfigFromText("");
    std::shared_ptr<Noise> noise;
    LogCapture log;
    ASSERT_TRUE(SetupNoise(false, cfg, nullptr, rig.grid, rig.receivers, rig.signals, noise));
    EXPECT_FALSE(noise);
    EXPECT_EQ(log.Texts(eLogType::Normal), std::vector<std::string>{"Ambient noise disabled"});
}

TEST(NoiseSetup, SynthesisedNoiseWithDefaultSeedAndSurfaceConditions)
{
    SNoiseRig rig(1, 1000, 10000.0, 2000.0, 1000.0);
    config::Config cfg = test::ConfigFromText(
        "environment = { surface = { wind = \"10 knots\"; rain_rate = 2.0; temp_diff = 1.5; }; };");
    std::shared_ptr<Noise> noise;
    LogCapture log;
    ASSERT_TRUE(SetupNoise(true, cfg, nullptr, rig.grid, rig.receivers, rig.signals, noise));
    ASSERT_TRUE(noise);
    // NoiseData is a kind of Noise, so the failing cast is what shows that the noise is
    // synthesised and not read from a record.
    EXPECT_FALSE(std::dynamic_pointer_cast<NoiseData>(noise));
    EXPECT_EQ(noise->Seed(), 314159u);
    EXPECT_NEAR(noise->Wind(), 10 * 1852.0 / 3600.0, 1e-5); // 1 knot = 1852 m/h
    EXPECT_EQ(noise->RainRate(), 2.0);
    EXPECT_EQ(noise->dTemp(), 1.5);
    // 1000 samples take a 1024-point transform, with bins of 10000 / 1024 = 9.77 Hz, and the 1000
    // Hz band holds 102 of them. The count is there without a call to Init in this test, so the
    // set-up has already done that work.
    EXPECT_EQ(noise->NumBins(), 102);
    EXPECT_TRUE(log.Has(eLogType::Normal, "Ambient noise enabled"));
    EXPECT_TRUE(log.Has(eLogType::Normal, "Using ambient noise random seed of 314159"));
    EXPECT_TRUE(log.Has(eLogType::Normal, "Computing noise characteristics"));
    EXPECT_TRUE(log.Texts(eLogType::Error).empty());
    const auto normal = log.Texts(eLogType::Normal);
    // rfind with position 0 can match only at the start, which makes this a prefix test; the rest
    // of the entry varies from run to run. Using back() also requires it to be the last normal
    // entry.
    EXPECT_EQ(normal.back().rfind("Computed noise spectrum in ", 0), 0u) << normal.back();
}

// A value out of range ends the set-up with one error that names its key; it is not clipped to the
// nearest bound.
TEST(NoiseSetup, SurfaceConditionsOutsideTheirRangesEndTheSetUp)
{
    SNoiseRig rig(1, 1000, 10000.0, 2000.0, 1000.0);
    struct SCase
    {
        const char* m_Surface;
        const char* m_Error; // empty: taken
    };
    // The bounds themselves are taken (0 and 500 mm/h, -50 and 50 °C), and values half a unit
    // beyond are refused. 1e308 is still a finite number, so it is the range check that has to
    // catch it.
    const SCase cases[] = {
        {"rain_rate = 0.0;", ""},
        {"rain_rate = 500.0;", ""},
        {"rain_rate = -1.0;",
         "Noise - Rain rate of -1 mm/h is outside 0 to 500 mm/h (environment.surface.rain_rate)"},
        {"rain_rate = 500.5;",
         "Noise - Rain rate of 500.5 mm/h is outside 0 to 500 mm/h (environment.surface.rain_rate)"},
        {"rain_rate = 1e308;",
         "Noise - Rain rate of 1e+308 mm/h is outside 0 to 500 mm/h (environment.surface.rain_rate)"},
        {"temp_diff = -50.0;", ""},
        {"temp_diff = 50.0;", ""},
        {"temp_diff = -50.5;", "Noise - Air-sea temperature difference of -50.5 °C is outside -50 to 50 °C "
                               "(environment.surface.temp_diff)"},
        {"temp_diff = 1e308;", "Noise - Air-sea temperature difference of 1e+308 °C is outside -50 to 50 °C "
                               "(environment.surface.temp_diff)"},
    };
    for (const SCase& c : cases)
    {
        // The checks below carry no text of their own, so the trace tells which setting failed.
        SCOPED_TRACE(c.m_Surface);
        config::Config cfg =
            test::ConfigFromText(std::string("environment = { surface = { ") + c.m_Surface + " }; };");
        std::shared_ptr<Noise> noise;
        LogCapture log;
        const bool ok = SetupNoise(true, cfg, nullptr, rig.grid, rig.receivers, rig.signals, noise);
        if (std::string(c.m_Error).empty())
        {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(log.Texts(eLogType::Error).empty());
        }
        else
        {
            EXPECT_FALSE(ok);
            EXPECT_EQ(log.Texts(eLogType::Error), std::vector<std::string>{c.m_Error});
        }
    }
}

// The presence of noise.file makes the set-up choose NoiseData. A file that cannot be used, or a
// seed that is not a number, makes it return false.
TEST(NoiseSetup, FileNoiseAndItsFailures)
{
    TempFolder dir;
    SNoiseRig rig(1, 4, 1000.0, 100.0, 10.0);
    const std::string good = Write(dir, "good.txt", "complex\n1000 2\n1 0\n0 1\n");
    // The seed is read and kept even though the samples come from a file.
    config::Config cfg = test::ConfigFromText("noise = { file = \"" + good + "\"; seed = 99; };");
    std::shared_ptr<Noise> noise;
    ASSERT_TRUE(SetupNoise(true, cfg, nullptr, rig.grid, rig.receivers, rig.signals, noise));
    ASSERT_TRUE(std::dynamic_pointer_cast<NoiseData>(noise));
    EXPECT_EQ(noise->Seed(), 99u);

    // The file is well formed and differs from the good one only in its 2000 Hz, against 1000 Hz
    // in the rig, so the mismatch is the sole cause of failure.
    const std::string bad = Write(dir, "bad.txt", "complex\n2000 2\n1 0\n0 1\n");
    config::Config badCfg = test::ConfigFromText("noise = { file = \"" + bad + "\"; };");
    std::shared_ptr<Noise> none;
    LogCapture log;
    EXPECT_FALSE(SetupNoise(true, badCfg, nullptr, rig.grid, rig.receivers, rig.signals, none));
    EXPECT_TRUE(log.Has(eLogType::Error, "Noise file sample frequency of 2 kHz in " + bad +
                                             " does not match 1 kHz in simulation (noise.file)"));
    // No file is named here, so the text given as the seed is what ends the set-up.
    config::Config seedCfg = test::ConfigFromText("noise = { seed = \"often\"; };");
    EXPECT_FALSE(SetupNoise(true, seedCfg, nullptr, rig.grid, rig.receivers, rig.signals, none));
}

TEST(NoiseSetup, EngineBaseInstallsAndRunsTheNoise)
{
    // The engine's receiver array, grid and received signals carry the noise; each ping adds it.
    SNoiseRig rig(2, 1000, 10000.0, 2000.0, 1000.0);
    test::TestImageEngine engine(test::SharedConfigFromText("noise = { seed = 11; };"));
    // The noise is built on these three members, so they have to be in place before SetupNoise is
    // called.
    engine.m_ReceiverArray = rig.receivers;
    engine.m_Grid = rig.grid;
    engine.m_ReceivedSignals = rig.signals;
    engine.m_bCalcNoise = true;
    ASSERT_TRUE(engine.SetupNoise());
    ASSERT_TRUE(engine.m_Noise);
    EXPECT_EQ(engine.m_Noise->Seed(), 11u);
    ASSERT_TRUE(engine.CalcNoise());
    // The summed squared magnitude of the second element shows that the noise reaches beyond the
    // first one. The values are random draws, so only a power above zero is asked for.
    double power = 0.0;
    for (const auto& v : rig.signals->GetSignal(1))
        power += std::norm(v);
    EXPECT_GT(power, 0.0);
    // Noise off: nothing made, nothing added.
    test::TestImageEngine quiet(test::SharedConfigFromText(""));
    // This engine is given no receiver array, grid or signals, and the set-up must still succeed
    // with the noise off.
    ASSERT_TRUE(quiet.SetupNoise());
    EXPECT_FALSE(quiet.m_Noise);
}

} // namespace
} // namespace talv
