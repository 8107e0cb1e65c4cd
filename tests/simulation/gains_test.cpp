// Receiver gains and phases, basebanding and decimation of the engine base.

#include "TestImageEngine.h"

#include "SignalStub.h"
#include "platform/SignalFinal.h"
#include "simulation/ReceivedSignal.h"
#include "support/ConfigText.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

using cd = std::complex<double>;
using talv::ReceivedSignals;
using talv::test::LogCapture;
using talv::test::MakePulseSignal;
using talv::test::SharedConfigFromText;
using talv::test::TestImageEngine;

namespace
{

// An engine whose received set holds `elements` elements of `samples` samples (no receiver array:
// the element count comes from the set).
std::unique_ptr<TestImageEngine> EngineWithReturns(const std::string& text, std::uint64_t elements,
                                                   std::uint64_t samples)
{
    auto engine = std::make_unique<TestImageEngine>(SharedConfigFromText(text));
    // The set is put in place directly, without SetupReceivedSignals, so these tests need no
    // transmit signal. Its series run at 1000 Hz from time 0.
    engine->m_ReceivedSignals = std::make_shared<ReceivedSignals>(elements, samples, 1000.0, 0.0);
    return engine;
}

// SetupGainsPhases turns the configured lists into one gain and one phase per element, and
// ApplyGainsPhases then changes the samples of the received set in place. The set has to exist
// before the first call, because the list lengths are checked against its element count.
TEST(Gains, GainsScaleAndPhasesTurnEachElement)
{
    auto engine = EngineWithReturns("sonars = { receiver = { gains = [1.0, 0.5]; }; };", 2, 3);
    ASSERT_TRUE(engine->SetupGainsPhases());
    EXPECT_TRUE(engine->m_bGainsGiven);
    // A list left out is still filled with neutral values, here two zero phases for two elements.
    // The flag, not the size of the vector, tells whether the user gave one.
    EXPECT_FALSE(engine->m_bPhasesGiven);
    EXPECT_EQ(engine->m_Phases, std::vector<double>(2, 0.0));
    // This reference into the engine's own set stays in use across ApplyGainsPhases, so the reads
    // below see the changed samples.
    auto& rs = *engine->m_ReceivedSignals;
    rs(0, 1) = {2.0, -4.0};
    rs(1, 1) = {2.0, -4.0};
    ASSERT_TRUE(engine->ApplyGainsPhases());
    // Exact comparison works because gains of 1.0 and 0.5 multiply without rounding: (2, -4) x 0.5
    // = (1, -2).
    EXPECT_EQ(rs(0, 1), cd(2.0, -4.0));
    EXPECT_EQ(rs(1, 1), cd(1.0, -2.0));

    auto turned = EngineWithReturns("sonars = { receiver = { phases = [0.0, 90.0]; }; };", 2, 1);
    ASSERT_TRUE(turned->SetupGainsPhases());
    EXPECT_EQ(turned->m_Gains, std::vector<double>(2, 1.0));
    // Phases are configured in degrees and held in radians, so 90 becomes pi / 2.
    EXPECT_DOUBLE_EQ(turned->m_Phases[1], M_PI / 2.0);
    auto& rt = *turned->m_ReceivedSignals;
    rt(0, 0) = {1.0, 0.0};
    rt(1, 0) = {1.0, 0.0};
    ASSERT_TRUE(turned->ApplyGainsPhases());
    // A tolerance is needed once a sample is turned: the cosine of the double nearest pi / 2 is
    // about 6e-17, not 0.
    EXPECT_NEAR(rt(0, 0).real(), 1.0, 1e-15);
    EXPECT_NEAR(rt(0, 0).imag(), 0.0, 1e-15);
    // 1 turned by 90 degrees is i.
    EXPECT_NEAR(rt(1, 0).real(), 0.0, 1e-15);
    EXPECT_NEAR(rt(1, 0).imag(), 1.0, 1e-15);
}

TEST(Gains, GainThenPhaseOnOneSample)
{
    // Both lists have a single entry for the single element. The negative phase turns the sample
    // clockwise, from 90 to 45 degrees, while the gain halves its magnitude.
    auto engine = EngineWithReturns("sonars = { receiver = { gains = [0.5]; phases = [-45.0]; }; };", 1, 1);
    ASSERT_TRUE(engine->SetupGainsPhases());
    auto& rs = *engine->m_ReceivedSignals;
    rs(0, 0) = {0.0, 2.0}; // magnitude 2 at 90 degrees
    ASSERT_TRUE(engine->ApplyGainsPhases());
    // magnitude 1 at 45 degrees: (sqrt(2)/2, sqrt(2)/2).
    EXPECT_NEAR(rs(0, 0).real(), std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(rs(0, 0).imag(), std::sqrt(0.5), 1e-15);
}

TEST(Gains, NothingConfiguredLeavesTheSamples)
{
    // The receiver group is present but holds neither list, so the gains must come out as ones.
    auto engine = EngineWithReturns("sonars = { receiver = { fs = 1000.0; }; };", 2, 2);
    ASSERT_TRUE(engine->SetupGainsPhases());
    EXPECT_FALSE(engine->m_bGainsGiven);
    EXPECT_EQ(engine->m_Gains, std::vector<double>(2, 1.0));
    (*engine->m_ReceivedSignals)(1, 1) = {3.0, 4.0};
    ASSERT_TRUE(engine->ApplyGainsPhases());
    EXPECT_EQ((*engine->m_ReceivedSignals)(1, 1), cd(3.0, 4.0));
}

TEST(Gains, InvalidListsAreRefused)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    // Each text is tried on a set of 3 elements. Entries are numbered from 1 and the first bad one
    // is reported: in the first case 1.2 is named and the later -1.0 is not. In the second, 1.0
    // passes as the upper end of the range and entry 3 is named.
    const Case cases[] = {
        {"sonars = { receiver = { gains = [0.5, 1.2, -1.0]; }; };",
         "Receiver gain entry #2 is invalid (1.2). This must be in [0,1] (sonars.receiver.gains)."},
        {"sonars = { receiver = { gains = [0.5, 1.0, -0.25]; }; };",
         "Receiver gain entry #3 is invalid (-0.25). This must be in [0,1] (sonars.receiver.gains)."},
        {"sonars = { receiver = { gains = [0.5, 1.0]; }; };",
         "Receiver gains array length must be the 3 (the number of elements); 2 given "
         "(sonars.receiver.gains)"},
        {"sonars = { receiver = { phases = [0.0, 1.0, 2.0, 3.0]; }; };",
         "Receiver phases array length must be the 3 (the number of elements); 4 given "
         "(sonars.receiver.phases)"},
    };
    for (const auto& c : cases)
    {
        auto engine = EngineWithReturns(c.text, 3, 4);
        // The capture starts before the set-up call and is made anew for each case, so an error
        // logged for an earlier text cannot satisfy the check.
        LogCapture log;
        EXPECT_FALSE(engine->SetupGainsPhases()) << c.text;
        EXPECT_TRUE(log.HasError(c.error)) << c.text;
    }
}

TEST(Decimation, DownsampleKeepsEveryStepthSample)
{
    const std::vector<int> v{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The arguments after the values are the step and the first index kept. The count rounds up:
    // 10 values by 3 from index 0 give 4, and the 9 values left from index 1 give 3 by 4.
    EXPECT_EQ(talv::downsample(v, 3, 0), (std::vector<int>{0, 3, 6, 9}));
    EXPECT_EQ(talv::downsample(v, 4, 1), (std::vector<int>{1, 5, 9}));
    // With a step of 1 the start index has no effect: a start of 5 still returns all ten values.
    EXPECT_EQ(talv::downsample(v, 1, 5), v); // a step of 1 copies everything
    // A start index equal to the size leaves nothing to keep and gives an empty result.
    EXPECT_TRUE(talv::downsample(v, 2, 10).empty());
}

// The received set-up with a signal at 1 kHz (bandwidth `bw`), `n` samples of listening.
struct DecimationCase
{
    const char* receiver; // the sonars.receiver group's body
    // Without an applied signal a factor above 1 is refused, while a factor of 1 passes.
    bool apply;
    // The lower limit for the decimated rate, in Hz; a rate equal to it is accepted.
    double bandwidth;
    std::uint64_t samples;
    bool ok;
    // Compared even when the set-up fails. An invalid key value leaves the factor at 1, while a
    // factor refused by a later check stays as it was read, such as 4 or 5.
    std::uint32_t decimation;
    // The sample count divided by the factor, rounded up; compared only when the set-up succeeds.
    std::uint64_t decimated;
    // Null means that no error at all may be logged.
    const char* error;
    // Also true for a basebanded factor of 1 and for rows refused after the factor was read, since
    // the rate is logged before those checks end the set-up.
    bool logsRate;                 // "Decimating output by ..." logged
    const char* warning = nullptr; // the one warning logged
};

TEST(Decimation, SettingsTable)
{
    // When both keys are given, decimate wins over decimation: 4 and 2 give 4. With 1001 samples,
    // those at 0, 4, ... 1000 are kept, which makes 251.
    const DecimationCase cases[] = {
        // Decimation without basebanding is not applied, and the warning says so; a factor of 1 is no
        // decimation to leave out.
        {"decimation = 4;", true, 50.0, 1000, true, 1, 1000, nullptr, false,
         "Signal - Decimation factor 4 is not applied: the output is not basebanded "
         "(sonars.receiver.decimation, sonars.receiver.baseband)"},
        {"baseband = false; decimate = 1;", true, 50.0, 1000, true, 1, 1000, nullptr, false},
        {"baseband = true; decimation = 4;", true, 50.0, 1000, true, 4, 250, nullptr, true},
        {"baseband = true; decimate = 4; decimation = 2;", true, 50.0, 1001, true, 4, 251, nullptr, true},
        // A factor given that is not a whole number of at least 1 ends the set-up, basebanded or not.
        {"baseband = true; decimation = 0;", true, 50.0, 1000, false, 1, 0,
         "Signal - Decimation factor of 0 is below 1 (sonars.receiver.decimation)", false},
        {"decimate = -1;", true, 50.0, 1000, false, 1, 0,
         "Signal - Decimation factor of -1 is below 1 (sonars.receiver.decimate)", false},
        {"baseband = true; decimate = 1.5;", true, 50.0, 1000, false, 1, 0,
         "Configuration file - sonars.receiver.decimate = 1.5 is not a whole number", false},
        {"baseband = true; decimation = 4;", false, 50.0, 1000, false, 4, 0,
         "Cannot decimate output data if a transmit signal is not applied (set calc.apply_signal to true "
         "instead)",
         true},
        {"baseband = true; decimation = 1;", false, 50.0, 1000, true, 1, 1000, nullptr, true},
        // 1000 Hz / 4 = 250 Hz is at least the bandwidth of 250 Hz; / 5 = 200 Hz is not.
        {"baseband = true; decimation = 4;", true, 250.0, 1000, true, 4, 250, nullptr, true},
        {"baseband = true; decimation = 5;", true, 250.0, 1000, false, 5, 0,
         "Signal - Decimating by 5 gives a sample frequency of 200 Hz, below the signal bandwidth of 250 Hz "
         "(sonars.receiver.decimate, sonars.receiver.sample_frequency, sonars.projector.bandwidth)",
         true},
    };
    for (const auto& c : cases)
    {
        const std::string text = std::string("sonars = { receiver = { ") + c.receiver + " }; };";
        TestImageEngine engine(SharedConfigFromText(text));
        engine.m_bApplySignal = c.apply;
        // Half a sample more than the count, so that truncation gives the count exactly.
        const double duration = (static_cast<double>(c.samples) + 0.5) / 1000.0;
        engine.m_Signal = MakePulseSignal({{1.0, 0.0}}, 1000.0, duration, 200.0, c.bandwidth);
        ASSERT_NE(engine.m_Signal, nullptr);
        LogCapture log;
        // For 1000 samples the duration is 1.0005 s, which at 1000 Hz is 1000.5 samples and
        // truncates to 1000.
        EXPECT_EQ(engine.SetupReceivedSignals(duration, 2, false), c.ok) << text;
        EXPECT_EQ(engine.Decimation(), c.decimation) << text;
        if (c.ok)
        {
            EXPECT_EQ(engine.NumDecimated(), c.decimated) << text;
        }
        if (c.error)
            EXPECT_TRUE(log.HasError(c.error)) << text;
        else
            EXPECT_EQ(log.Count(talv::eLogType::Error), 0) << text;
        EXPECT_EQ(log.Count(talv::eLogType::Normal, "Decimating output by"), c.logsRate ? 1 : 0) << text;
        // The whole list of warnings is compared, so an unexpected extra one fails the row as a
        // missing one does.
        EXPECT_EQ(log.Texts(talv::eLogType::Warning),
                  c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{})
            << text;
    }
}

TEST(Decimation, LogsTheFinalRate)
{
    TestImageEngine engine(
        SharedConfigFromText("sonars = { receiver = { baseband = true; decimation = 4; }; };"));
    engine.m_Signal = MakePulseSignal({{1.0, 0.0}}, 1000.0, 1.0, 200.0, 50.0);
    LogCapture log;
    ASSERT_TRUE(engine.SetupReceivedSignals(1.0, 1, false));
    EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Signal - Output is basebanded"));
    // 1000 Hz / 4 = 250 Hz, logged in kHz.
    EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Decimating output by 4x for final Fs = 0.25 kHz"));
}

TEST(Decimation, BasebandedAndDecimatedReturns)
{
    // fs 1000 Hz, fc 250 Hz: sample k of a tone at fc is exp(i 2 pi k / 4); basebanding multiplies by
    // exp(-i 2 pi k / 4), leaving 1 everywhere; decimation by 2 keeps samples 0, 2, 4, ...
    TestImageEngine engine(
        SharedConfigFromText("sonars = { receiver = { baseband = true; decimation = 2; }; };"));
    engine.m_Signal = MakePulseSignal({{1.0, 0.0}}, 1000.0, 0.009, 250.0, 100.0);
    // The projectors carry the same 250 Hz as the signal, so the carrier has one value throughout
    // the engine.
    auto projectors = talv::test::MakeProjectorsAt(250.0);
    engine.m_ProjectorArray = projectors;
    ASSERT_TRUE(engine.SetupReceivedSignals(0.009, 1, false));
    auto& series = engine.m_ReceivedSignals->GetSignal(0);
    ASSERT_EQ(series.size(), 9u);
    for (std::size_t k = 0; k < series.size(); ++k)
        series[k] = std::polar(1.0, 2.0 * M_PI * static_cast<double>(k) / 4.0);
    ASSERT_TRUE(engine.BasebandDecimateData());
    ASSERT_EQ(engine.ProcessedReturns().size(), 1u);
    const auto& r = engine.ProcessedReturns()[0];
    // Nine samples by 2 keep indices 0, 2, 4, 6 and 8.
    ASSERT_EQ(r.size(), 5u);
    // Sample 2 of the tone is exp(i pi) = -1, and its shift is also -1, giving 1. Without the
    // shift the kept samples would alternate between 1 and -1.
    for (const auto& s : r)
    {
        EXPECT_NEAR(s.real(), 1.0, 1e-12);
        EXPECT_NEAR(s.imag(), 0.0, 1e-12);
    }
}

TEST(Decimation, WithoutBasebandingTheReturnsAreACopy)
{
    // An empty configuration asks for no basebanding, so neither a transmit signal nor a projector
    // array has to be set.
    auto engine = EngineWithReturns("", 2, 3);
    (*engine->m_ReceivedSignals)(1, 2) = {1.5, -0.5};
    ASSERT_TRUE(engine->BasebandDecimateData());
    ASSERT_EQ(engine->ProcessedReturns().size(), 2u);
    EXPECT_EQ(engine->ProcessedReturns()[1], (std::vector<cd>{{0, 0}, {0, 0}, {1.5, -0.5}}));
}

} // namespace

namespace
{

TEST(Decimation, KeptSamplesMatchBasebandingTheWholeSeries)
{
    // Shifting only the kept samples equals basebanding the whole series and then keeping every
    // third sample (fc 123 Hz at 1 kHz: no simple period).
    TestImageEngine engine(
        SharedConfigFromText("sonars = { receiver = { baseband = true; decimation = 3; }; };"));
    // 0.0505 s at 1000 Hz is 50.5 samples, truncated to 50; by 3 that keeps 17, at indices 0 to
    // 48.
    engine.m_Signal = MakePulseSignal({{1.0, 0.0}}, 1000.0, 0.0505, 123.0, 100.0);
    engine.m_ProjectorArray = talv::test::MakeProjectorsAt(123.0);
    ASSERT_TRUE(engine.SetupReceivedSignals(0.0505, 2, false));
    for (std::uint64_t e = 0; e < 2; ++e)
    {
        // The element number shifts the sine, so returns stored under the wrong element would
        // differ. The ramp in the imaginary part never repeats, which exposes a wrong choice of
        // samples.
        auto& series = engine.m_ReceivedSignals->GetSignal(e);
        for (std::size_t k = 0; k < series.size(); ++k)
            series[k] = {std::sin(0.3 * static_cast<double>(k) + static_cast<double>(e)),
                         0.1 * static_cast<double>(k)};
    }
    ASSERT_TRUE(engine.BasebandDecimateData());
    for (std::uint64_t e = 0; e < 2; ++e)
    {
        // The reference is computed from the received set after BasebandDecimateData has run, so
        // that call must leave the set unshifted; otherwise the carrier would be removed twice
        // here.
        const auto expected =
            talv::downsample(talv::Baseband(engine.m_ReceivedSignals->GetSignal(e), 123.0, 1000.0), 3, 0);
        const auto& r = engine.ProcessedReturns()[e];
        ASSERT_EQ(r.size(), expected.size());
        // The count announced at set-up has to equal the length actually produced.
        ASSERT_EQ(r.size(), engine.NumDecimated());
        for (std::size_t k = 0; k < r.size(); ++k)
        {
            EXPECT_NEAR(r[k].real(), expected[k].real(), 1e-12) << k;
            EXPECT_NEAR(r[k].imag(), expected[k].imag(), 1e-12) << k;
        }
    }
}

} // namespace
