#include "platform/SignalKinds.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace
{

using cd = std::complex<double>;
using talv::Time;
using talv::test::LogCapture;

// Instantaneous frequency between samples i and i + 1 from their phase step (fs well above the band).
double InstFrequency(const std::vector<cd>& x, std::size_t i, double fs)
{
    return std::arg(x[i + 1] / x[i]) * fs / (2.0 * std::numbers::pi);
}

void ExpectPulseThenZeros(const talv::Signal& s, std::size_t pulse)
{
    const auto& x = s.SignalFull();
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        if (i < pulse)
            EXPECT_NE(x[i], cd(0, 0)) << i;
        else
            EXPECT_EQ(x[i], cd(0, 0)) << i;
    }
}

TEST(SignalKinds, NamesOfTheKinds)
{
    talv::SignalFM fm;
    EXPECT_EQ(fm.Name(), "Linear FM");
    fm.SetChirpType(talv::SignalFM::Quadratic);
    EXPECT_EQ(fm.Name(), "Quadratic FM");
    fm.SetChirpType(talv::SignalFM::Logarithmic);
    EXPECT_EQ(fm.Name(), "Logarithmic FM");
    fm.SetChirpType(talv::SignalFM::Hyperbolic);
    EXPECT_EQ(fm.Name(), "Hyperbolic FM");
    fm.SetChirpType(static_cast<talv::SignalFM::eLFMType>(7));
    EXPECT_EQ(fm.Name(), "FM");
    EXPECT_EQ(talv::SignalBoxcar().Name(), "Boxcar");
    EXPECT_EQ(talv::SignalNull().Name(), "Null");
    EXPECT_EQ(talv::SignalCW().Name(), "CW");
    EXPECT_EQ(talv::SignalDelta().Name(), "Delta");
    EXPECT_EQ(talv::SignalGaussPulse().Name(), "Gaussian");
    EXPECT_EQ(talv::SignalQPSK().Name(), "QPSK");
    EXPECT_EQ(talv::SignalRicker().Name(), "Ricker");
    EXPECT_EQ(talv::SignalSweptSine().Name(), "Swept-Sine");
    EXPECT_EQ(talv::SignalFM().ChirpType(), talv::SignalFM::Linear);
    EXPECT_EQ(talv::SignalFM().ChirpDirection(), talv::Signal::Up);
}

TEST(SignalKinds, DefaultPulsesStartAtMinusOneAndEndAfterSample100)
{
    talv::SignalCW cw;
    talv::SignalFM fm;
    talv::SignalSweptSine ss;
    for (talv::Signal* s :
         {static_cast<talv::Signal*>(&cw), static_cast<talv::Signal*>(&fm), static_cast<talv::Signal*>(&ss)})
    {
        SCOPED_TRACE(s->Name());
        ASSERT_TRUE(s->Generate());
        ASSERT_EQ(s->SignalFull().size(), 601u);
        // e^(-i pi / 2).
        EXPECT_NEAR(s->SignalFull()[0].real(), 0.0, 1e-15);
        EXPECT_NEAR(s->SignalFull()[0].imag(), -1.0, 1e-15);
        ExpectPulseThenZeros(*s, 101);
    }
}

TEST(SignalKinds, CwSamplesFollowTheCarrier)
{
    talv::SignalCW s;
    ASSERT_TRUE(s.SetFrequency(3000.0));
    ASSERT_TRUE(s.Generate());
    // Sample 7: t = 7 / 20000 s; real part sin(2 pi 3000 t), imaginary part -cos(2 pi 3000 t).
    const double a = 2.0 * std::numbers::pi * 3000.0 * 7.0 / 20000.0;
    EXPECT_NEAR(s.SignalFull()[7].real(), std::sin(a), 1e-12);
    EXPECT_NEAR(s.SignalFull()[7].imag(), -std::cos(a), 1e-12);
}

TEST(SignalKinds, LinearChirpSweepsNineToElevenKilohertz)
{
    talv::SignalFM s;
    ASSERT_TRUE(s.SetSampleFrequency(2e6));
    ASSERT_TRUE(s.Generate());
    const auto& x = s.SignalFull();
    // 10001 pulse samples over 5 ms.
    EXPECT_NEAR(InstFrequency(x, 0, 2e6), 9000.0, 1.0);
    EXPECT_NEAR(InstFrequency(x, 9999, 2e6), 11000.0, 1.0);
    EXPECT_NEAR(InstFrequency(x, 5000, 2e6), 10000.0, 1.0);

    // Phase against f0 t + (f1 - f0) t^2 / (2T) at sample 123.
    const double t = 123.0 / 2e6;
    const double phase = 9000.0 * t + 2000.0 * t * t / (2.0 * 0.005);
    EXPECT_NEAR(std::abs(x[123] - std::polar(1.0, 2.0 * std::numbers::pi * phase - std::numbers::pi / 2.0)),
                0.0, 1e-9);

    talv::SignalFM down;
    down.SetChirpDirection(talv::Signal::Down);
    ASSERT_TRUE(down.SetSampleFrequency(2e6));
    ASSERT_TRUE(down.Generate());
    EXPECT_NEAR(InstFrequency(down.SignalFull(), 0, 2e6), 11000.0, 1.0);
    EXPECT_NEAR(InstFrequency(down.SignalFull(), 9999, 2e6), 9000.0, 1.0);
}

TEST(SignalKinds, QuadraticAndHyperbolicLaws)
{
    talv::SignalFM q;
    q.SetChirpType(talv::SignalFM::Quadratic);
    ASSERT_TRUE(q.SetSampleFrequency(2e6));
    ASSERT_TRUE(q.Generate());
    // f0 + (f1 - f0) (1/2)^2 at the middle.
    EXPECT_NEAR(InstFrequency(q.SignalFull(), 5000, 2e6), 9500.0, 1.0);

    talv::SignalFM h;
    h.SetChirpType(talv::SignalFM::Hyperbolic);
    ASSERT_TRUE(h.SetSampleFrequency(2e6));
    ASSERT_TRUE(h.Generate());
    // 1 / (1/f0 + c t) with c = -(f1 - f0) / (f0 f1 T): f0 at 0, f1 at T.
    EXPECT_NEAR(InstFrequency(h.SignalFull(), 0, 2e6), 9000.0, 1.0);
    EXPECT_NEAR(InstFrequency(h.SignalFull(), 9999, 2e6), 11000.0, 1.0);
    // The phase keeps its offset ln(1/f0)/c at t = 0.
    const double c = -(2000.0) / (9000.0 * 11000.0 * 0.005);
    const double phase0 = std::log(1.0 / 9000.0) / c;
    EXPECT_NEAR(std::abs(h.SignalFull()[0] -
                         std::polar(1.0, 2.0 * std::numbers::pi * phase0 - std::numbers::pi / 2.0)),
                0.0, 1e-6);
}

TEST(SignalKinds, LogarithmicChirpEqualsTheSweptSine)
{
    talv::SignalFM fm;
    fm.SetChirpType(talv::SignalFM::Logarithmic);
    talv::SignalSweptSine ss;
    for (talv::Signal* s : {static_cast<talv::Signal*>(&fm), static_cast<talv::Signal*>(&ss)})
    {
        ASSERT_TRUE(s->SetSampleFrequency(96000.0));
        ASSERT_TRUE(s->Generate());
    }
    for (std::size_t i = 0; i < fm.SignalFull().size(); ++i)
        EXPECT_NEAR(std::abs(fm.SignalFull()[i] - ss.SignalFull()[i]), 0.0, 1e-9) << i;
    // f0 k^t, geometric between the edges: sqrt(9000 * 11000) at the middle.
    EXPECT_NEAR(InstFrequency(ss.SignalFull(), 240, 96000.0), std::sqrt(9000.0 * 11000.0), 30.0);
}

TEST(SignalKinds, UnknownFmLawHoldsMinusHalfPi)
{
    talv::SignalFM s;
    s.SetChirpType(static_cast<talv::SignalFM::eLFMType>(7));
    ASSERT_TRUE(s.Generate());
    for (std::size_t i = 0; i <= 100; ++i)
        EXPECT_EQ(s.SignalFull()[i], cd(6.123233995736766e-17, -1.0));
    EXPECT_EQ(s.SignalFull()[101], cd(0, 0));
}

TEST(SignalKinds, LawsWithALogarithmRefuseALowerEdgeAtOrBelowZero)
{
    LogCapture log;
    talv::SignalFM logFm;
    logFm.SetChirpType(talv::SignalFM::Logarithmic);
    talv::SignalFM hyp;
    hyp.SetChirpType(talv::SignalFM::Hyperbolic);
    talv::SignalSweptSine ss;
    for (talv::Signal* s : {static_cast<talv::Signal*>(&logFm), static_cast<talv::Signal*>(&hyp),
                            static_cast<talv::Signal*>(&ss)})
    {
        ASSERT_TRUE(s->SetFrequency(1000.0));
        ASSERT_TRUE(s->SetBandwidth(3000.0));
        EXPECT_FALSE(s->Generate());
        EXPECT_TRUE(log.HasError(s->Name() + " signal - Lower band edge -500Hz must be above 0 Hz"));
        for (const cd& v : s->SignalFull())
            EXPECT_FALSE(std::isnan(v.real()) || std::isnan(v.imag()));
    }
    // Exactly 0 Hz is refused too; the linear law has no logarithm and sweeps through 0.
    ASSERT_TRUE(ss.SetBandwidth(2000.0));
    EXPECT_FALSE(ss.Generate());
    EXPECT_TRUE(log.HasError("Swept-Sine signal - Lower band edge 0Hz must be above 0 Hz"));
    talv::SignalFM lin;
    ASSERT_TRUE(lin.SetFrequency(1000.0));
    ASSERT_TRUE(lin.SetBandwidth(3000.0));
    EXPECT_TRUE(lin.Generate());
}

TEST(SignalKinds, BoxcarNullAndDelta)
{
    talv::SignalBoxcar box;
    ASSERT_TRUE(box.Generate());
    for (std::size_t i = 0; i < 601; ++i)
        EXPECT_EQ(box.SignalFull()[i], i < 100 ? cd(1, 0) : cd(0, 0)) << i;

    talv::SignalNull null;
    ASSERT_TRUE(null.Generate());
    for (const cd& v : null.SignalFull())
        EXPECT_EQ(v, cd(0, 0));

    talv::SignalDelta delta;
    ASSERT_TRUE(delta.Generate());
    EXPECT_EQ(delta.SignalFull()[0], cd(1, 0));
    for (std::size_t i = 1; i < 601; ++i)
        EXPECT_EQ(delta.SignalFull()[i], cd(0, 0));
}

TEST(SignalKinds, GaussianEnvelope)
{
    talv::SignalGaussPulse g;
    ASSERT_TRUE(g.Generate());
    const auto& x = g.SignalFull();
    EXPECT_EQ(x[0], cd(1, 0));
    // 0.25 ms is sample 5: u = 2 * 2000 * 0.00025 = 1, envelope e^-1.
    EXPECT_NEAR(std::abs(x[5]), std::exp(-1.0), 1e-12);
    // Carrier without offset: phase 2 pi fc t.
    const double g3 = std::exp(-std::pow(2.0 * 2000.0 * 3.0 / 20000.0, 2));
    EXPECT_NEAR(std::abs(x[3] - std::polar(g3, 2.0 * std::numbers::pi * 10000.0 * 3.0 / 20000.0)), 0.0,
                1e-12);
    EXPECT_GT(std::abs(x[49]), 0.0);
    for (std::size_t i = 50; i < x.size(); ++i)
        EXPECT_EQ(x[i], cd(0, 0)) << i;

    // At 100 Hz the envelope runs on past the 5 ms pulse, to 50 ms.
    talv::SignalGaussPulse slow;
    ASSERT_TRUE(slow.SetBandwidth(100.0));
    ASSERT_TRUE(slow.Generate());
    // Sample 400 (20 ms): u = 2 * 100 * 0.02 = 4, envelope e^-16.
    EXPECT_NEAR(std::abs(slow.SignalFull()[400]), std::exp(-16.0), 1e-20);
    EXPECT_GT(std::abs(slow.SignalFull()[400]), 0.0);
}

TEST(SignalKinds, QpskSymbolBlocksAtTheCarrier)
{
    LogCapture log;
    talv::SignalQPSK s;
    ASSERT_TRUE(s.SetSampleFrequency(200000.0));
    ASSERT_TRUE(s.Generate());
    ASSERT_TRUE(s.Generate());
    // Said once for the signal, not for each buffer it fills nor each generation.
    EXPECT_EQ(log.Count(talv::eLogType::Warning, "QPSK signal algorithm has not been validated"), 1);
    const auto& x = s.SignalFull();
    // A symbol lasts 2 / fc = 40 samples; the offsets cycle 0, pi, 3 pi / 2, pi / 2.
    const double offsets[4] = {0.0, std::numbers::pi, 1.5 * std::numbers::pi, 0.5 * std::numbers::pi};
    for (std::size_t i = 0; i < 160; ++i)
    {
        const double theta = 2.0 * std::numbers::pi * 10000.0 * static_cast<double>(i) / 200000.0;
        const cd expected = std::polar(1.0, theta - offsets[i / 40]);
        EXPECT_NEAR(std::abs(x[i] - expected), 0.0, 1e-9) << i;
    }
    // The pulse is 1001 samples, then zeros.
    EXPECT_NE(x[1000], cd(0, 0));
    EXPECT_EQ(x[1001], cd(0, 0));
}

TEST(SignalKinds, QpskSpectrumLiesAroundTheCentreFrequency)
{
    talv::SignalQPSK s;
    ASSERT_TRUE(s.SetSampleFrequency(200000.0));
    ASSERT_TRUE(s.Generate());
    const auto& spec = s.Spectrum();
    const double df = 200000.0 / static_cast<double>(spec.size());
    std::size_t peak = 0;
    for (std::size_t k = 0; k < spec.size(); ++k)
        if (std::abs(spec[k]) > std::abs(spec[peak]))
            peak = k;
    // Phase steps of a quarter turn per symbol shift the line by at most a quarter of the symbol rate
    // (5 kHz / 4); nothing near twice the carrier.
    EXPECT_NEAR(static_cast<double>(peak) * df, 10000.0, 1250.0 + df);
}

TEST(SignalKinds, RickerWaveletAndItsSamplingCheck)
{
    talv::SignalRicker r;
    ASSERT_TRUE(r.SetSampleFrequency(1e6));
    ASSERT_TRUE(r.Generate());
    const auto& x = r.SignalFull();
    EXPECT_EQ(x[0], cd(1, 0));
    // Sample 20: t = 20 us, w = 2 pi 10 kHz, u = (w t)^2. erfi from its series
    // 2/sqrt(pi) sum x^(2n+1) / (n! (2n+1)).
    const double w = 2.0 * std::numbers::pi * 10000.0;
    const double t = 20e-6;
    const double u = w * w * t * t;
    const double e = std::exp(-u / 4.0);
    const double z = w * t / 2.0;
    double erfi = 0.0, term = z;
    for (int n = 0; n < 60; ++n)
    {
        erfi += term / (2 * n + 1);
        term *= z * z / (n + 1);
    }
    erfi *= 2.0 / std::sqrt(std::numbers::pi);
    EXPECT_NEAR(x[20].real(), (1.0 - u / 2.0) * e, 1e-12);
    EXPECT_NEAR(x[20].imag(), w * t / std::sqrt(std::numbers::pi) - erfi * (e / 2.0) * (u - 2.0), 1e-9);
    // The pulse end is excluded: sample 5000 is at exactly 5 ms.
    EXPECT_EQ(x[5000], cd(0, 0));

    LogCapture log;
    talv::SignalRicker low;
    ASSERT_TRUE(low.SetSampleFrequency(31549.0));
    EXPECT_FALSE(low.CheckSamplingRate());
    EXPECT_EQ(log.Count(talv::eLogType::Warning, "Ricker signal - Highest frequency is"), 1);
    ASSERT_TRUE(low.SetSampleFrequency(31550.0));
    EXPECT_TRUE(low.CheckSamplingRate());
    EXPECT_EQ(log.Count(talv::eLogType::Warning, "Ricker signal - Highest frequency is"), 1);
}

TEST(SignalKinds, StaticPhaseFunctionsUseTheGivenLength)
{
    // Linear: f0 t + (f1 - f0) t^2 / (2T) at t = T is (f0 + f1) T / 2.
    EXPECT_DOUBLE_EQ(talv::SignalFM::LinearPhase(0.01, 1000.0, 3000.0, 0.01), 20.0);
    // Quadratic at t = T: f0 T + (f1 - f0) T / 3.
    EXPECT_NEAR(talv::SignalFM::QuadraticPhase(0.01, 1000.0, 4000.0, 0.01), 20.0, 1e-12);
    // Logarithmic at t = T: (f1 - f0) T / ln(f1 / f0).
    EXPECT_NEAR(talv::SignalFM::LogPhase(0.01, 1000.0, 2000.0, 0.01), 10.0 / std::log(2.0), 1e-9);
    // Hyperbolic: derivative at t = T is f1.
    const double h = 1e-9;
    EXPECT_NEAR((talv::SignalFM::HyperbolicPhase(0.01 + h, 1000.0, 2000.0, 0.01) -
                 talv::SignalFM::HyperbolicPhase(0.01 - h, 1000.0, 2000.0, 0.01)) /
                    (2.0 * h),
                2000.0, 1e-2);
}

} // namespace
