// Bistatic wind-driven sea-surface model.
//
// Values marked "independent evaluation" come from tests/data/environment/boundary_reference.py,
// a separate plain-Python evaluation of the model's formulas.

#include "environment/SurfacePelm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace talv
{
namespace
{

double Rad(double deg)
{
    return deg * std::numbers::pi / 180.0;
}

TEST(SurfacePelm, SlopeAndSpectrumConstantsBelowOneMetrePerSecond)
{
    EXPECT_EQ(SurfacePelm::ComputeRMSSlope(0.5), SurfacePelm::ComputeRMSSlope(1.0));
    EXPECT_NEAR(SurfacePelm::ComputeRMSSlope(1.0), std::sqrt(0.0034), 1e-14);
    // Above 1 m/s: sqrt(0.0046 ln(2.1 U^2)); at 10 m/s sqrt(0.0046 ln 210) = 0.157035.
    EXPECT_NEAR(SurfacePelm::ComputeRMSSlope(10.0), std::sqrt(0.0046 * std::log(210.0)), 1e-15);
    // The spectrum constant c0 = 980 / 120^2 holds below 1 m/s: same spectrum at 0.5 and 1.0 m/s.
    EXPECT_EQ(SurfacePelm::ComputeSpectrum(300.0, 0.5), SurfacePelm::ComputeSpectrum(300.0, 1.0));
    EXPECT_NEAR(SurfacePelm::ComputeWindFriction(10.0), 1.31 * std::pow(10.0, 0.77), 1e-12);
}

TEST(SurfacePelm, SpectrumValueAndCutOffs)
{
    // K = 200 rad/m, U = 5 m/s: kc = 2 per cm, c0 = 980 / 600^2 = 0.00272222, d = c0/kc = 0.00136111.
    // W = 6.75e-4 exp(-d^2) 1.7^exp(-1.22 (sqrt(d) - 1)^2) / (kc^2.5 sqrt(c0)) 1e-6
    //   = 6.75e-4 x 0.99999815 x 1.7^0.32250 / (5.6568542 x 0.05217492) x 1e-6 = 2.7139e-09.
    const double d = 980.0 / 360000.0 / 2.0;
    const double expected = 6.75e-4 * std::exp(-d * d) *
                            std::pow(1.7, std::exp(-1.22 * (std::sqrt(d) - 1.0) * (std::sqrt(d) - 1.0))) /
                            (std::pow(2.0, 2.5) * std::sqrt(980.0 / 360000.0)) * 1e-6;
    EXPECT_NEAR(SurfacePelm::ComputeSpectrum(200.0, 5.0), expected, expected * 1e-12);
    EXPECT_NEAR(expected, 2.7139e-09, 0.0001e-09);
    // d = c0/kc >= 10: the spectrum is cut off. At U = 5 that is kc <= 0.000272 (K <= 0.0272 rad/m).
    EXPECT_EQ(SurfacePelm::ComputeSpectrum(0.0272, 5.0), 0.0);
    EXPECT_GT(SurfacePelm::ComputeSpectrum(0.0273, 5.0), 0.0);
    EXPECT_EQ(SurfacePelm::ComputeSpectrum(1e-11, 5.0), 0.0);
}

struct SGeometry
{
    double freq;
    double wind;
    double inc;
    double sca;
    double phi;
    double ka;
    double cr;
    double total;
};

TEST(SurfacePelm, GeometryCasesMatchIndependentEvaluation)
{
    const SGeometry cases[] = {
        // Specular direction: Q = 0, R = 0 < Z, so the rough part is the Kirchhoff term alone.
        {20000.0, 5.0, 30.0, 30.0, 0.0, 2.2435086964189765, 0.0, 2.203111081459046},
        // Backscatter with cos theta > 3 s sin theta: composite roughness alone.
        {20000.0, 5.0, 30.0, 30.0, 180.0, 6.9420504430633459e-72, 4.6676213980875687e-05,
         0.00014153353361438887},
        // Bistatic out of plane.
        {20000.0, 5.0, 20.0, 40.0, 60.0, 4.1531040043272132e-19, 0.00034482413379265727,
         0.00040166032451751976},
        // Steep backscatter at 12 m/s: the blend CR + 0.6 KA, and the 6.025 bubble branch.
        {30000.0, 12.0, 70.0, 70.0, 180.0, 0.0098009065593108284, 0.038853070286191456, 0.045459300506772403},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.inc << " " << c.sca << " " << c.phi);
        const double k = 6.2831853071794 * c.freq / 1500.0;
        const double t1 = Rad(c.inc);
        const double t2 = Rad(c.sca);
        const double phi = Rad(c.phi);
        EXPECT_NEAR(SurfacePelm::ComputeSrfKA(k, c.wind, t1, t2, phi), c.ka, c.ka * 1e-9 + 1e-300);
        EXPECT_NEAR(SurfacePelm::ComputeSrfCR(k, c.wind, t1, t2, phi), c.cr, c.cr * 1e-9);
        EXPECT_NEAR(SurfacePelm::ComputeSrf(c.freq, c.wind, false, t1, t2, phi), c.total, c.total * 1e-9);

        SurfacePelm s;
        ASSERT_TRUE(s.SetWindSpeed(Speed(c.wind)));
        EXPECT_NEAR(s.ScatterStrength(c.freq, Angle(c.inc), Angle(c.sca), HorAngle(c.phi)), c.total,
                    c.total * 1e-9);
    }
}

TEST(SurfacePelm, BackscatterRegimesFollowTheSlopeCriterion)
{
    // Backscatter: R = 2 cos theta, Z = 2 s sin theta. With s = 0.1316 (U = 5 m/s):
    // CR alone while cos > 3 s sin (theta < 68.2 deg), KA alone once s sin > cos (theta > 82.5 deg).
    const double f = 20000.0;
    const double u = 5.0;
    const double k = 6.2831853071794 * f / 1500.0;
    const auto rough = [&](double deg)
    {
        const double t = Rad(deg);
        const double att = SurfacePelm::ComputeBubbleAtten(f, u, false, t, t);
        const double bub = SurfacePelm::ComputeBubbleScat(f, u, false, t, t, std::numbers::pi);
        return (SurfacePelm::ComputeSrf(f, u, false, t, t, std::numbers::pi) - bub) / att;
    };
    const auto ka = [&](double deg)
    { return SurfacePelm::ComputeSrfKA(k, u, Rad(deg), Rad(deg), std::numbers::pi); };
    const auto cr = [&](double deg)
    { return SurfacePelm::ComputeSrfCR(k, u, Rad(deg), Rad(deg), std::numbers::pi); };
    EXPECT_NEAR(rough(60.0), cr(60.0), cr(60.0) * 1e-12);
    EXPECT_NEAR(rough(85.0), ka(85.0), ka(85.0) * 1e-12);
    const double blend = rough(75.0);
    EXPECT_NEAR(blend, std::max(ka(75.0), cr(75.0)) + 0.6 * std::min(ka(75.0), cr(75.0)), blend * 1e-12);
    EXPECT_GE(blend, std::max(ka(75.0), cr(75.0)));
}

TEST(SurfacePelm, BubbleScatteringJumpsAtElevenMetresPerSecond)
{
    const double t = Rad(30.0);
    const double below = SurfacePelm::ComputeBubbleScat(20000.0, 11.0 - 1e-9, false, t, t, std::numbers::pi);
    const double above = SurfacePelm::ComputeBubbleScat(20000.0, 11.0, false, t, t, std::numbers::pi);
    // beta jumps from 0.819 (fk/25)^0.85 to 6.025 (fk/25)^0.85, a factor of 7.35: the layer turns
    // optically thick at 30 deg and the scattering drops by about 40 % instead of varying smoothly.
    EXPECT_LT(above, 0.7 * below);
    const double justAbove =
        SurfacePelm::ComputeBubbleScat(20000.0, 11.0 + 1e-9, false, t, t, std::numbers::pi);
    EXPECT_NEAR(justAbove, above, above * 1e-6);
}

TEST(SurfacePelm, MonostaticAndBistaticBubbleFormulas)
{
    // x = beta / s; monostatic B = (1 - e^-4x + 8x e^-2x) / (2x).
    const double f = 25000.0;
    const double u = 8.0;
    const double beta = std::pow(10.0, 0.4701 * 8.0 - 5.2577); // (f/25000)^0.85 = 1
    const double scale = 0.0136 * beta / (0.0255 * std::pow(25.0, 1.0 / 3.0) * 12.5663706143588);
    const double t = Rad(30.0);
    const double x = beta / 0.5;
    const double mono = (1.0 - std::exp(-4.0 * x) + 8.0 * x * std::exp(-2.0 * x)) / (2.0 * x) * scale;
    EXPECT_NEAR(SurfacePelm::ComputeBubbleScat(f, u, false, t, t, 0.0), mono, mono * 1e-12);
    // Sines 0.5 and 0.5 + 0.5e-5: still monostatic.
    const double tNear = std::asin(0.5 + 0.5e-5);
    EXPECT_NEAR(SurfacePelm::ComputeBubbleScat(f, u, false, t, tNear, 0.0), mono, mono * 1e-4);
    // Sines 0.5 and 0.5 + 2e-5: the bistatic formula, which is the same limit but evaluated
    // through the difference quotient.
    const double tFar = std::asin(0.5 + 2e-5);
    const double x2 = beta / (0.5 + 2e-5);
    const double bi = ((1.0 - std::exp(-2.0 * (x + x2))) / (x + x2) -
                       (std::exp(-2.0 * x) - std::exp(-2.0 * x2)) / (x - x2)) *
                      scale;
    EXPECT_NEAR(SurfacePelm::ComputeBubbleScat(f, u, false, t, tFar, 0.0), bi, std::fabs(bi) * 1e-9);
}

TEST(SurfacePelm, BubbleAttenuationIsTwoWay)
{
    // U = 6 m/s: L = 0.00063 x 6^1.57 x 20^0.85 x 0.115129; exp(-(L/0.51 + L/0.51)) at 30 deg.
    const double l = 0.010496342961245944 * std::pow(20.0, 0.85) * 0.115129;
    EXPECT_NEAR(SurfacePelm::ComputeBubbleAtten(20000.0, 6.0, false, Rad(30.0), Rad(-30.0)),
                std::exp(-2.0 * l / 0.51), 1e-12);
}

TEST(SurfacePelm, FiniteAtGrazingZeroAndKeepsTR9407Reflection)
{
    SurfacePelm s;
    EXPECT_EQ(s.Name(), "Surface PELM");
    EXPECT_TRUE(std::isfinite(s.ScatterStrength(20000.0, Angle(0.0), Angle(0.0), HorAngle(180.0))));
    EXPECT_TRUE(std::isfinite(s.ScatterStrength(20000.0, Angle(0.0), Angle(0.0), HorAngle(0.0))));
    Surface9407 tr;
    double m1 = 0, p1 = 0, m2 = 0, p2 = 0;
    s.Reflection(20000.0, Angle(20.0), m1, p1);
    tr.Reflection(20000.0, Angle(20.0), m2, p2);
    EXPECT_EQ(m1, m2);
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(s.RmsHeight(), tr.RmsHeight());
}

} // namespace
} // namespace talv
