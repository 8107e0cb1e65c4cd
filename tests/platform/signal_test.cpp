/*
 * Exercises the sizing, windowing, spectrum, sampling check and cropping of the base signal class,
 * through a small derived class that writes chosen samples and through the delta, null and CW
 * kinds. A typical test changes a rate, duration or window, calls Generate and then reads the
 * buffers, the spectrum or the limits. Setters resize the buffers themselves, so some sizes are
 * checked before any generation; weighting by a window shows only in the samples of the next
 * Generate. Expected log messages are caught by a LogCapture, which has to exist before the call
 * that logs them.
 */
#include "platform/Signal.h"
#include "platform/SignalKinds.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <complex>
#include <string>
#include <vector>

namespace
{

using cd = std::complex<double>;
using talv::Time;
using talv::test::LogCapture;

// A kind that writes a fixed pattern and then ones to the end of the buffer.
class PatternSignal : public talv::Signal
{
public:
    using talv::Signal::ComputeSignal;
    // Copied over the start of the fill. A pattern longer than the buffer is cut at its end, and
    // an empty one leaves the fill as it is.
    std::vector<cd> pattern;
    // Makes the listening samples nonzero too, so a test can see whether a change reaches past the
    // pulse.
    bool fillOnes = false;
    std::string Name() const override { return "Pattern"; }
    bool ComputeSignal(double, std::vector<cd>& out) override
    {
        // The fill has to come before the copy: it overwrites the whole buffer and would wipe out
        // the pattern.
        std::fill(out.begin(), out.end(), fillOnes ? cd(1, 0) : cd(0, 0));
        std::copy_n(pattern.begin(), std::min(pattern.size(), out.size()), out.begin());
        return true;
    }
};

// Nothing is generated here: construction alone must give full-size buffers, times and spectra.
// The pulse counts both of its ends, 0.005 s * 20000 Hz + 1 = 101, the listening part does not,
// 0.025 s * 20000 Hz = 500, and together they make 601.
TEST(SignalBase, FreshSignalHasTheDefaultSizes)
{
    PatternSignal s;
    EXPECT_EQ(s.SamplingLen(), 500u);
    EXPECT_EQ(s.PulseSamples(), 101u);
    EXPECT_EQ(s.SignalFull().size(), 601u);
    EXPECT_EQ(s.Times().size(), 601u);
    EXPECT_EQ(s.SpectrumLen(), 601u);
    EXPECT_EQ(s.SpectrumDoppler(0).size(), 601u);
    EXPECT_TRUE(s.GetWindow().empty());
    EXPECT_FALSE(s.UseDoppler());
    EXPECT_DOUBLE_EQ(s.Frequency(), 10000.0);
    EXPECT_DOUBLE_EQ(s.Bandwidth(), 2000.0);
    EXPECT_DOUBLE_EQ(s.PulseLength(), 0.005);
    EXPECT_DOUBLE_EQ(s.SampleFrequency(), 20000.0);
    EXPECT_DOUBLE_EQ(s.SamplingDuration(), 0.025);
}

// Sample frequency and pulse length are refused with a warning, the other three with an error.
TEST(SignalBase, RefusedSettersKeepTheirValues)
{
    LogCapture log;
    PatternSignal s;
    EXPECT_FALSE(s.SetSampleFrequency(0.0));
    EXPECT_TRUE(log.HasWarning("Signal - Sample frequency must be positive"));
    EXPECT_FALSE(s.SetPulseLength(Time(-1.0)));
    EXPECT_TRUE(log.HasWarning("Signal - Pulse length must be positive"));
    EXPECT_FALSE(s.SetFrequency(0.0));
    EXPECT_TRUE(log.HasError("Signal - Frequency must be positive"));
    EXPECT_FALSE(s.SetBandwidth(-5.0));
    EXPECT_TRUE(log.HasError("Signal - Bandwidth must be positive"));
    EXPECT_FALSE(s.SetSamplingDuration(Time(0.0)));
    EXPECT_TRUE(log.HasError("Signal - Sampling duration must be positive"));
    // Ordered comparisons with NaN are false and infinity is above zero, so a bare test for "zero
    // or less" would let both values in.
    EXPECT_FALSE(s.SetFrequency(std::nan("")));
    EXPECT_FALSE(s.SetSampleFrequency(std::numeric_limits<double>::infinity()));
    EXPECT_DOUBLE_EQ(s.Frequency(), 10000.0);
    EXPECT_DOUBLE_EQ(s.Bandwidth(), 2000.0);
    EXPECT_DOUBLE_EQ(s.PulseLength(), 0.005);
    EXPECT_DOUBLE_EQ(s.SampleFrequency(), 20000.0);
    EXPECT_DOUBLE_EQ(s.SamplingDuration(), 0.025);
    EXPECT_EQ(s.SignalFull().size(), 601u);
}

TEST(SignalBase, SettersReportASizeTheBuffersCannotTake)
{
    LogCapture log;
    PatternSignal s;
    // 1e6 s at 20 kHz is 2e10 listening samples, past the 32-bit buffer length: the setter fails
    // rather than leaving the old buffers behind a success.
    EXPECT_FALSE(s.SetSamplingDuration(Time(1.0e6)));
    // HasPart needs no qualification, as argument-dependent lookup finds it in the namespace of
    // LogCapture.
    EXPECT_TRUE(HasPart(log, talv::eLogType::Error, "samples is too large"));
    EXPECT_EQ(s.SignalFull().size(), 601u);
    // Puts a workable duration back, so that the next two results depend on the sample frequency
    // alone.
    ASSERT_TRUE(s.SetSamplingDuration(Time(0.025)));
    // 1e6 Hz over 0.025 s is fine; 1e12 Hz over it is 2.5e10 samples.
    EXPECT_TRUE(s.SetSampleFrequency(1.0e6));
    EXPECT_FALSE(s.SetSampleFrequency(1.0e12));
}

TEST(SignalBase, SettersResizeTheBuffers)
{
    PatternSignal s;
    ASSERT_TRUE(s.SetSampleFrequency(40000.0));
    // 0.025 s and 0.005 s at 40 kHz: 1000 + 201.
    EXPECT_EQ(s.SignalFull().size(), 1201u);
    ASSERT_TRUE(s.SetSamplingDuration(Time(0.05)));
    EXPECT_EQ(s.SamplingLen(), 2000u);
    ASSERT_TRUE(s.SetPulseLength(Time(0.001)));
    // The pulse length takes effect at the next resize.
    EXPECT_EQ(s.SignalFull().size(), 2201u);
    // Generate carries out the pending resize: 0.001 s at 40 kHz is 40 steps or 41 samples, 2000 +
    // 41 = 2041, and index 40 is the end of the pulse.
    ASSERT_TRUE(s.Generate());
    EXPECT_EQ(s.SignalFull().size(), 2041u);
    EXPECT_DOUBLE_EQ(s.Times()[40], 0.001);
}

// A length of 100 is the number of steps in the pulse, one short of its 101 samples. The refusal
// must leave the earlier window in place, not clear it.
TEST(SignalBase, WindowOfTheWrongLengthIsRefused)
{
    LogCapture log;
    PatternSignal s;
    ASSERT_TRUE(s.SetWindow(std::vector<double>(101, 0.25)));
    EXPECT_FALSE(s.SetWindow(std::vector<double>(100, 0.5)));
    EXPECT_TRUE(log.HasError("Signal window size of 100 does not match signal length of 101"));
    EXPECT_EQ(s.GetWindow(), std::vector<double>(101, 0.25));
    EXPECT_EQ(s.PulseSamples(), 101u);
    EXPECT_TRUE(s.ClearWindow());
    EXPECT_TRUE(s.GetWindow().empty());
}

// Both setters report success, yet the flag stays false and the Doppler spectrum keeps the plain
// length.
TEST(SignalBase, DopplerStaysAStub)
{
    PatternSignal s;
    EXPECT_TRUE(s.SetUseDoppler(true));
    EXPECT_FALSE(s.UseDoppler());
    EXPECT_EQ(s.SpectrumDoppler(0).size(), 601u);
    EXPECT_TRUE(s.SetDoppler(0.9, 1.1, 5));
    EXPECT_EQ(s.SpectrumDoppler(0).size(), 601u);
}

// With ones up to the end of the buffer, weighting past the pulse would show: indices 0 to 100
// fall to 0.5 and 101 to 600 must stay 1.
TEST(SignalBase, WindowWeightsOnlyThePulse)
{
    PatternSignal s;
    s.fillOnes = true;
    ASSERT_TRUE(s.Generate());
    EXPECT_EQ(s.SignalFull()[0], cd(1, 0));
    ASSERT_TRUE(s.SetWindow(std::vector<double>(101, 0.5)));
    ASSERT_TRUE(s.Generate());
    for (std::size_t i = 0; i < 601; ++i)
        EXPECT_EQ(s.SignalFull()[i], i <= 100 ? cd(0.5, 0) : cd(1, 0)) << i;
}

TEST(SignalBase, WindowLongerThanTheBufferIsCutAtItsEnd)
{
    // The window fits 101 pulse samples; then the sample frequency drops to 100 Hz and the whole
    // buffer is 3 samples (2 listening + 1 pulse). Generation weights those 3 and no more.
    PatternSignal s;
    s.fillOnes = true;
    ASSERT_TRUE(s.SetWindow(std::vector<double>(101, 0.5)));
    // At 100 Hz the durations are 2.5 and 0.5 steps, counted as 2 and 0; the extra end sample of
    // the pulse makes the total 3.
    ASSERT_TRUE(s.SetSampleFrequency(100.0));
    ASSERT_EQ(s.SignalFull().size(), 3u);
    ASSERT_TRUE(s.Generate());
    for (const cd& v : s.SignalFull())
        EXPECT_EQ(v, cd(0.5, 0));
}

// A unit sample at index 0 transforms to 1 in each bin, so division by the length leaves 1/601
// throughout.
TEST(SignalBase, SpectrumOfAUnitSampleIsFlat)
{
    talv::SignalDelta s;
    ASSERT_TRUE(s.Generate());
    ASSERT_EQ(s.SpectrumLen(), 601u);
    for (const cd& v : s.Spectrum())
    {
        EXPECT_NEAR(v.real(), 1.0 / 601.0, 1e-15);
        EXPECT_NEAR(v.imag(), 0.0, 1e-15);
    }
    EXPECT_EQ(s.SpectrumDoppler(0), s.Spectrum());
}

TEST(SignalBase, SpectrumIsTheNormalisedForwardTransform)
{
    // x = (1, i) padded with zeros: X[k] = (1 + i e^(-i 2 pi k / N)) / N.
    PatternSignal s;
    s.pattern = {cd(1, 0), cd(0, 1)};
    ASSERT_TRUE(s.Generate());
    const double n = 601.0;
    // Bin 0 is the plain sum (1 + i) / 601 and shows the scale. The other bins turn the second
    // sample, so a transform with the opposite sign in its exponent would miss them.
    for (int k : {0, 1, 150, 600})
    {
        const cd expected = (1.0 + cd(0, 1) * std::polar(1.0, -2.0 * M_PI * k / n)) / n;
        EXPECT_NEAR(std::abs(s.Spectrum()[static_cast<std::size_t>(k)] - expected), 0.0, 1e-15) << k;
    }
}

// The band ends at 10000 + 2000 / 2 = 11000 Hz, so 22000 Hz is just enough and 21999 Hz is not. A
// failed check does not stop Generate.
TEST(SignalBase, SampleRateCheckNotesAnUndersampledBand)
{
    talv::SignalCW s;
    {
        LogCapture log;
        ASSERT_TRUE(s.SetSampleFrequency(22000.0));
        EXPECT_TRUE(s.CheckSamplingRate());
        EXPECT_EQ(log.Count(talv::eLogType::Note), 0);
    }
    LogCapture log;
    ASSERT_TRUE(s.SetSampleFrequency(21999.0));
    EXPECT_FALSE(s.CheckSamplingRate());
    EXPECT_EQ(log.Count(talv::eLogType::Note, "Signal - Highest frequency is 11 kHz compared to Fs = "), 1);
    EXPECT_TRUE(s.Generate());
}

TEST(SignalBase, LimitsAndCropping)
{
    {
        LogCapture log;
        talv::SignalNull s;
        ASSERT_TRUE(s.Generate());
        // Starting from 7 shows that Limits writes both values even when it returns false.
        std::int32_t first = 7, last = 7;
        EXPECT_FALSE(s.Limits(first, last));
        EXPECT_EQ(first, 0);
        EXPECT_EQ(last, 0);
        // Limits of 0 and 0 still select one sample, so the crop of an all-zero signal holds a
        // single zero and is not empty.
        EXPECT_EQ(s.SignalCropped(), std::vector<cd>{cd(0, 0)});
        EXPECT_EQ(s.TimesCropped(), std::vector<double>{0.0});
        // Said once however many crops ask; again after the signal is made anew.
        EXPECT_EQ(log.Texts(talv::eLogType::Warning),
                  std::vector<std::string>{"Signal - Signal is all zeros"});
        ASSERT_TRUE(s.Generate());
        EXPECT_FALSE(s.Limits(first, last));
        EXPECT_EQ(log.Count(talv::eLogType::Warning, "Signal - Signal is all zeros"), 2);
    }
    {
        LogCapture log;
        talv::SignalDelta s;
        ASSERT_TRUE(s.Generate());
        std::int32_t first = 7, last = 7;
        // These are the same limits as for the null signal, but here index 0 holds a real sample;
        // only the return value tells the two cases apart.
        EXPECT_TRUE(s.Limits(first, last));
        EXPECT_EQ(first, 0);
        EXPECT_EQ(last, 0);
        EXPECT_EQ(log.Count(talv::eLogType::Warning), 0);
    }
    PatternSignal s;
    // Both limits are inclusive: indices 2 to 3 give two samples, and the cropped times keep their
    // place in the full signal.
    s.pattern = {0, 0, 1, 2, 0};
    ASSERT_TRUE(s.Generate());
    std::int32_t first = 0, last = 0;
    EXPECT_TRUE(s.Limits(first, last));
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 3);
    EXPECT_EQ(s.SignalCropped(), (std::vector<cd>{1, 2}));
    const auto t = s.TimesCropped();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_DOUBLE_EQ(t[0], 2.0 / 20000.0);
    EXPECT_DOUBLE_EQ(t[1], 3.0 / 20000.0);
}

// NaN compares unequal to zero, so the sample at index 1 sets both limits and is not cropped away
// as silence.
TEST(SignalBase, NaNSampleCountsAsNonZero)
{
    PatternSignal s;
    s.pattern = {0, cd(std::nan(""), 0)};
    ASSERT_TRUE(s.Generate());
    std::int32_t first = 0, last = 0;
    EXPECT_TRUE(s.Limits(first, last));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 1);
}

} // namespace
