// TR 9407 sea-surface model: bubble loss, roughness terms, scattering strength, frequency notes.
//
// Values marked "independent evaluation" come from tests/data/environment/boundary_reference.py,
// a separate plain-Python evaluation of the model's published formulas.

#include "environment/Surface9407.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace talv
{
namespace
{

using test::LogCapture;

TEST(Surface9407, BubbleLossFormulaAndItsCaps)
{
    // U = 10 m/s, 20 kHz, 30 deg: a = 0.00126 10^1.57 20^0.85 = 0.00126 x 37.153523 x 12.760729
    // = 0.5973736 dB per unit sine; / sin 30 = 1.1947472 dB.
    EXPECT_NEAR(SBL9407(20.0, 10.0, Angle(30.0)), 0.00126 * std::pow(10.0, 1.57) * std::pow(20.0, 0.85) / 0.5,
                1e-12);
    EXPECT_NEAR(SBL9407(20.0, 10.0, Angle(30.0)), 1.1947472, 1e-6);
    // Below 1 degree the sine is held at sin 1 deg; the sign is ignored.
    EXPECT_EQ(SBL9407(20.0, 4.0, Angle(0.0)), SBL9407(20.0, 4.0, Angle(1.0)));
    EXPECT_EQ(SBL9407(20.0, 4.0, Angle(0.5)), SBL9407(20.0, 4.0, Angle(1.0)));
    EXPECT_EQ(SBL9407(20.0, 4.0, Angle(-30.0)), SBL9407(20.0, 4.0, Angle(30.0)));
    // Loss saturates at 20 dB: 0.00126 x 20^1.57 x 50^0.85 / sin 1 deg is far above 20.
    EXPECT_EQ(SBL9407(50.0, 20.0, Angle(2.0)), 20.0);
    // Both branches meet at 6 m/s.
    const double below =
        0.00126 * std::pow(6.0, 1.57) * std::pow(30.0, 0.85) / std::sin(std::numbers::pi / 4.0);
    EXPECT_NEAR(SBL9407(30.0, 6.0, Angle(45.0)), below, 1e-12);
    EXPECT_NEAR(SBL9407(30.0, 6.0 - 1e-9, Angle(45.0)), below, 1e-8);
    // Below 6 m/s the exponential branch: exp(1.2 (3 - 6)) = exp(-3.6) times the 6 m/s value.
    EXPECT_NEAR(SBL9407(30.0, 3.0, Angle(45.0)), below * std::exp(-3.6), 1e-12);
}

TEST(Surface9407, ReflectionIsTheBubbleLossWithInvertedPhase)
{
    Surface9407 s;
    ASSERT_TRUE(s.SetWindSpeed(Speed(10.0)));
    double m = 0, p = 0;
    s.Reflection(20000.0, Angle(30.0), m, p);
    EXPECT_NEAR(m, 0.8714905, 1e-7); // 10^(-1.1947472 / 20)
    EXPECT_EQ(p, -std::numbers::pi);
    const auto r = s.Reflection(20000.0, Angle(30.0));
    EXPECT_NEAR(r.real(), -m, 1e-15);
    EXPECT_NEAR(r.imag(), 0.0, 1e-15);
}

TEST(Surface9407, RmsHeight)
{
    Surface9407 s;
    for (double u : {0.0, 0.5, 1.0})
    {
        ASSERT_TRUE(s.SetWindSpeed(Speed(u)));
        EXPECT_NEAR(s.RmsHeight(), std::sqrt(0.00533), 1e-15) << u; // 0.0730068
    }
    ASSERT_TRUE(s.SetWindSpeed(Speed(10.0)));
    EXPECT_NEAR(s.RmsHeight(), 0.7300684899377592, 1e-14);
}

TEST(Surface9407, BubbleScatteringCoefficientBranchesMeetAtElevenMetresPerSecond)
{
    // 10^(0.4701 x 11 - 5.2577) = 10^(-0.0866) = 0.8192190.
    EXPECT_NEAR(Surface9407::Beta_v(25.0, 11.0), 0.8192189693228678, 1e-12);
    EXPECT_NEAR(Surface9407::Beta_v(25.0, 11.0 - 1e-9), 0.8192189693228678, 1e-8);
    // Above 11 m/s: (U/11)^3.5; at 22 m/s and 50 kHz: 0.8192190 x 2^0.85 x 2^3.5.
    EXPECT_NEAR(Surface9407::Beta_v(50.0, 22.0),
                0.8192189693228678 * std::pow(2.0, 0.85) * std::pow(2.0, 3.5), 1e-12);
}

TEST(Surface9407, RoughnessTerms)
{
    // Small roughness: 1.3e-5 U^2 tan^4; at U = 5, 45 deg: 3.25e-4. Zero above 85 deg.
    EXPECT_NEAR(Surface9407::RoughSmall(5.0, Angle(45.0)), 3.25e-4, 1e-15);
    EXPECT_EQ(Surface9407::RoughSmall(5.0, Angle(85.01)), 0.0);
    EXPECT_GT(Surface9407::RoughSmall(5.0, Angle(85.0)), 0.0);
    EXPECT_EQ(Surface9407::A(10.0), 1.3e-3);
    // Facets at vertical incidence: 1 / (4 pi s2), with s2 = 0.0046 ln(2.1 x 100) at 10 m/s.
    const double s2 = 0.0046 * std::log(210.0);
    EXPECT_NEAR(Surface9407::RoughFacets(10.0, Angle(90.0)), 1.0 / (4.0 * std::numbers::pi * s2), 1e-9);
    // Below 1 m/s the slope is fixed: 1 / 0.042725660 = 23.405139 at vertical incidence.
    EXPECT_NEAR(Surface9407::RoughFacets(0.5, Angle(90.0)), 23.40513868998461, 1e-9);
    EXPECT_EQ(Surface9407::fMixing(0.0), 0.5);
}

TEST(Surface9407, TransitionAngle)
{
    // Independent evaluation: first whole degree where the facet term is within 15 dB of its peak.
    EXPECT_EQ(Surface9407::ThetaF(3.0).deg(), 78.0);
    EXPECT_EQ(Surface9407::ThetaF(10.0).deg(), 74.0);
    EXPECT_EQ(Surface9407::ThetaF(15.0).deg(), 73.0);
    EXPECT_EQ(Surface9407::ThetaF(0.5).deg(), 84.0);
    // Constant slope below 1 m/s.
    EXPECT_EQ(Surface9407::ThetaF(0.9).deg(), Surface9407::ThetaF(0.5).deg());
}

TEST(Surface9407, ScatterStrengthMatchesIndependentEvaluation)
{
    struct SCase
    {
        double wind;
        double freq;
        double deg;
        double expected;
    };
    const SCase cases[] = {
        {3.0, 20000.0, 30.0, 2.3978896627827828e-05},
        {10.0, 30000.0, 20.0, 0.004957542249846107},
        {15.0, 50000.0, 60.0, 0.018668369951843969},
        {0.5, 10000.0, 80.0, 0.0032853251898798731},
    };
    Surface9407 s;
    for (const auto& c : cases)
    {
        ASSERT_TRUE(s.SetWindSpeed(Speed(c.wind)));
        const double v = s.ScatterStrength(c.freq, Angle(c.deg), Angle(c.deg), HorAngle(180.0));
        EXPECT_NEAR(v, c.expected, c.expected * 1e-9) << c.wind << " " << c.freq << " " << c.deg;
    }
}

TEST(Surface9407, ScatterStrengthIsSymmetricSignFreeAndIgnoresAzimuth)
{
    Surface9407 s;
    const double ref = s.ScatterStrength(20000.0, Angle(40.0), Angle(40.0), HorAngle(180.0));
    EXPECT_DOUBLE_EQ(s.ScatterStrength(20000.0, Angle(30.0), Angle(50.0), HorAngle(0.0)), ref);
    EXPECT_DOUBLE_EQ(s.ScatterStrength(20000.0, Angle(-50.0), Angle(30.0), HorAngle(90.0)), ref);
    EXPECT_DOUBLE_EQ(s.ScatterStrength(20000.0, Angle(-40.0), Angle(-40.0), HorAngle(12.0)), ref);
    // Finite at grazing 0 (the bubble term guards its sine).
    EXPECT_TRUE(std::isfinite(s.ScatterStrength(20000.0, Angle(0.0), Angle(0.0), HorAngle(180.0))));
}

TEST(Surface9407, FrequencyNotesAndRefusals)
{
    Surface9407 s;
    EXPECT_EQ(s.Name(), "TR9407");
    {
        LogCapture log;
        EXPECT_TRUE(s.SetFreq(std::vector<double>{5000.0, 20000.0}));
        ASSERT_EQ(log.Texts(eLogType::Note).size(), 1u);
        EXPECT_EQ(log.Texts(eLogType::Note)[0],
                  "Surface - Frequency of 5 kHz is outside of validated range in TR9407 model");
        EXPECT_EQ(s.Freq(), (std::vector<double>{5000.0, 20000.0}));
    }
    {
        LogCapture log;
        EXPECT_FALSE(s.SetFreq(std::vector<double>{-5.0}));
        ASSERT_EQ(log.Texts(eLogType::Note).size(), 1u);
        EXPECT_EQ(log.Texts(eLogType::Note)[0],
                  "Surface - Frequency of -5 Hz is outside of validated range in TR9407 model");
        ASSERT_EQ(log.Texts(eLogType::Error).size(), 1u);
        EXPECT_EQ(log.Texts(eLogType::Error)[0], "Surface - Frequency must be positive (-5 passed)");
        EXPECT_EQ(s.Freq(), (std::vector<double>{5000.0, 20000.0}));
    }
    EXPECT_TRUE(s.SetParams(nullptr));
    EXPECT_EQ(s.GetParams(), nullptr);
}

} // namespace
} // namespace talv
