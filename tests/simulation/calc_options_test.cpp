// The calculation options of the engine base: thread count and the five switches.

#include "TestImageEngine.h"

#include "support/ConfigText.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cstdlib>
#include <string>

using talv::eLogType;
using talv::test::LogCapture;
using talv::test::SharedConfigFromText;
using talv::test::TestImageEngine;

namespace
{

// Restores the process-wide thread count after each case.
class CalcOptions : public ::testing::Test
{
protected:
    // The OpenMP thread count outlives a test, and the code under test changes it. The fixture is
    // built anew for each test, so the value is read before the body runs and put back by the
    // destructor, even when an ASSERT leaves the body early.
    CalcOptions() : m_Saved(omp_get_max_threads()) {}
    ~CalcOptions() override { omp_set_num_threads(m_Saved); }
    int m_Saved;
};

// Covers the accepted range and its edges: 128 is taken, while 129 and -1 are reported and
// replaced by all threads. Zero and a missing key give all threads without a report, and set-up
// succeeds in each case.
TEST_F(CalcOptions, ThreadCountTable)
{
    struct Case
    {
        const char* text;      // the calc group
        int expectThreads;     // 0: all threads
        bool expectOutOfRange; // "Thread number out of range" logged
    };
    const Case cases[] = {
        {"calc = { num_threads = 128; };", 128, false}, {"calc = { num_threads = 3; };", 3, false},
        {"calc = { num_threads = 1; };", 1, false},     {"calc = { num_threads = 129; };", 0, true},
        {"calc = { num_threads = -1; };", 0, true},     {"calc = { num_threads = 0; };", 0, false},
        {"calc = { noise = false; };", 0, false},
    };
    // All threads: one a processor, or what OMP_NUM_THREADS gives; whatever count an earlier run of the
    // process set (here 5).
    const char* given = std::getenv("OMP_NUM_THREADS");
    // An empty variable counts as not given. Only a leading number is read, so a list such as
    // "4,2" gives 4.
    const int all = given != nullptr && *given != '\0' ? std::atoi(given) : omp_get_num_procs();
    for (const auto& c : cases)
    {
        // A count left over from earlier must not be mistaken for "all": without a usable key the
        // result has to be the full number, not 5.
        omp_set_num_threads(5);
        TestImageEngine engine(SharedConfigFromText(c.text));
        LogCapture log;
        EXPECT_TRUE(engine.SetupCalcOptions()) << c.text;
        const int expected = c.expectThreads == 0 ? all : c.expectThreads;
        EXPECT_EQ(omp_get_max_threads(), expected) << c.text;
        EXPECT_TRUE(log.Has(eLogType::Normal, "Setting max number of threads to " + std::to_string(expected)))
            << c.text;
        // The out-of-range message is expected as a Normal entry, and exactly once, rather than as
        // a warning or an error.
        EXPECT_EQ(log.Count(eLogType::Normal, "Thread number out of range"), c.expectOutOfRange ? 1 : 0)
            << c.text;
    }
}

// Without a calc group the switches must be written with their defaults, not left at whatever they
// held.
TEST_F(CalcOptions, DefaultsWhenTheGroupIsAbsent)
{
    TestImageEngine engine(SharedConfigFromText("simulation = { name = \"x\"; };"));
    // These three are preset to the opposite of their expected defaults, so the test fails if
    // set-up merely leaves them alone.
    engine.m_bApplySignal = false;
    engine.m_bCalcNoise = true;
    engine.m_bSpare = true;
    ASSERT_TRUE(engine.SetupCalcOptions());
    EXPECT_TRUE(engine.m_bApplySignal);
    EXPECT_TRUE(engine.m_bCalcBottomReverb);
    EXPECT_FALSE(engine.m_bCalcNoise);
    EXPECT_FALSE(engine.m_bCalcSurfaceReverb);
    EXPECT_TRUE(engine.m_bCalcTarget);
    EXPECT_FALSE(engine.m_bSpare);
}

// Each switch may be spelled in two ways, and the first usable spelling decides even when the
// other one disagrees.
TEST_F(CalcOptions, SwitchAliasesFirstPresentWins)
{
    struct Case
    {
        const char* text;
        // The expected switches after set-up; those a row does not mention are at their defaults
        // of true, true, false, false, true.
        bool apply, bottom, noise, surface, target;
    };
    // The spelling without the inner underscore is read first, and target comes before
    // target_scatter. Rows two and three swap the values of the same pair, which tells precedence
    // apart from combining the two: the results are true and then false.
    const Case cases[] = {
        {"calc = { apply_signal = false; };", false, true, false, false, true},
        {"calc = { applysignal = true; apply_signal = false; };", true, true, false, false, true},
        {"calc = { applysignal = false; apply_signal = true; };", false, true, false, false, true},
        // A present key that is not a boolean counts as absent: the next alias is read.
        {"calc = { applysignal = \"no\"; apply_signal = false; };", false, true, false, false, true},
        {"calc = { bottom_reverb = false; surface_reverb = true; noise = true; };", true, false, true, true,
         true},
        {"calc = { bottomreverb = true; bottom_reverb = false; surfacereverb = false; surface_reverb = true; "
         "};",
         true, true, false, false, true},
        {"calc = { target_scatter = false; };", true, true, false, false, false},
        {"calc = { target = true; target_scatter = false; };", true, true, false, false, true},
    };
    for (const auto& c : cases)
    {
        TestImageEngine engine(SharedConfigFromText(c.text));
        ASSERT_TRUE(engine.SetupCalcOptions()) << c.text;
        EXPECT_EQ(engine.m_bApplySignal, c.apply) << c.text;
        EXPECT_EQ(engine.m_bCalcBottomReverb, c.bottom) << c.text;
        EXPECT_EQ(engine.m_bCalcNoise, c.noise) << c.text;
        EXPECT_EQ(engine.m_bCalcSurfaceReverb, c.surface) << c.text;
        EXPECT_EQ(engine.m_bCalcTarget, c.target) << c.text;
    }
}

// A warning is due when a switch is off while the configuration still describes what it would
// compute. Set-up succeeds all the same.
TEST_F(CalcOptions, ContradictionsWarn)
{
    // The three texts are kept in full because they name the key and the remedy for the user; a
    // change of wording in the engine has to be repeated here.
    const std::string bottomWarning = "calc.bottom_reverb key is false, but bathymetry is specified. Turn on "
                                      "if bottom reverberation is desired.";
    const std::string surfaceWarning = "calc.surface_reverb key is false, but altimetry is specified. Turn "
                                       "on if surface reverberation is desired.";
    const std::string targetWarning =
        "calc.target key is false, but a target is specified. Turn on if target scattering is desired.";
    struct Case
    {
        const char* text;
        // Which of the three warnings the row expects.
        bool bottom, surface, target;
    };
    // Rows without the matching group, and the last row with the switch on, expect silence. For
    // targets, a numbered group, a list file and a plain target group each suffice to trigger the
    // warning.
    const Case cases[] = {
        {"calc = { bottom_reverb = false; }; environment = { bottom = { bathymetry = { model = \"flat\"; }; "
         "}; };",
         true, false, false},
        {"calc = { bottom_reverb = false; };", false, false, false},
        {"calc = { surface_reverb = false; }; environment = { surface = { altimetry = { model = \"flat\"; }; "
         "}; };",
         false, true, false},
        {"calc = { target = false; }; targets = { target1 = { model = \"sphere\"; }; };", false, false, true},
        {"calc = { target = false; }; targets = { target_list = \"a.txt\"; };", false, false, true},
        {"calc = { target = false; }; targets = { target = { model = \"sphere\"; }; };", false, false, true},
        {"calc = { target = false; };", false, false, false},
        {"calc = { target = true; }; targets = { target1 = { model = \"sphere\"; }; };", false, false, false},
    };
    for (const auto& c : cases)
    {
        TestImageEngine engine(SharedConfigFromText(c.text));
        LogCapture log;
        ASSERT_TRUE(engine.SetupCalcOptions()) << c.text;
        // Comparing with the flag tests both directions, so a warning that appears for the wrong
        // switch fails as surely as one that is absent.
        EXPECT_EQ(log.HasWarning(bottomWarning), c.bottom) << c.text;
        EXPECT_EQ(log.HasWarning(surfaceWarning), c.surface) << c.text;
        EXPECT_EQ(log.HasWarning(targetWarning), c.target) << c.text;
    }
}

} // namespace
