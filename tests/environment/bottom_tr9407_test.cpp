// TR 9407 sea-floor model: reflection, scattering terms and frequency notes.
//
// Reference values marked "independent evaluation" come from
// tests/data/environment/boundary_reference.py, a separate plain-Python evaluation of the model's
// published formulas (math/cmath only).

#include "environment/BottomTR9407.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace talv
{
namespace
{

using test::LogCapture;

double Rad(double deg)
{
    return deg * std::numbers::pi / 180.0;
}

void ExpectRel(double actual, double expected, double rel)
{
    EXPECT_NEAR(actual, expected, std::fabs(expected) * rel) << "expected " << expected;
}

TEST(BottomTR9407, NormalIncidenceReflectionIsTheRayleighImpedanceRatio)
{
    BottomTR9407 b;
    // Fine Sand: rho = 1.451, nu = 1.1072, delta = 0.01602. At 90 degrees P = kappa = (1 + i delta)/nu,
    // so Z = rho nu / (1 + i delta) and R = (Z - 1)/(Z + 1) = (rho nu - 1 - i delta)/(rho nu + 1 + i delta).
    const std::complex<double> num(1.451 * 1.1072 - 1.0, -0.01602);
    const std::complex<double> den(1.451 * 1.1072 + 1.0, 0.01602);
    const std::complex<double> expected = num / den; // 0.2326548 - 0.0075760 i
    double mag = 0.0;
    double phase = 0.0;
    b.Reflection(0, Angle(90.0), mag, phase);
    EXPECT_NEAR(mag, std::abs(expected), 1e-12);
    EXPECT_NEAR(phase, std::arg(expected), 1e-12);
    EXPECT_NEAR(std::abs(expected), 0.2327781, 1e-6);
}

TEST(BottomTR9407, GrazingIncidenceReflectsWithMinusOne)
{
    BottomTR9407 b;
    // sin 0 = 0 makes Z = 0 and R = -1 for every sediment.
    const auto r = b.Reflection(0u, Angle(0.0));
    EXPECT_NEAR(r.real(), -1.0, 1e-15);
    EXPECT_NEAR(r.imag(), 0.0, 1e-15);
}

TEST(BottomTR9407, ReflectionMatchesIndependentEvaluationAndIsSymmetricAndFrequencyFree)
{
    BottomTR9407 b;
    ASSERT_TRUE(b.SetFreq(std::vector<double>{20000.0, 50000.0}));
    struct SCase
    {
        double deg;
        std::complex<double> r; // independent evaluation
    };
    const SCase cases[] = {{10.0, {-0.39303308655288005, -0.8392793919241492}},
                           {60.0, {0.2509942896678313, -0.010818930807515757}}};
    for (const auto& c : cases)
    {
        double m0 = 0, p0 = 0, m1 = 0, p1 = 0, mn = 0, pn = 0;
        b.Reflection(0, Angle(c.deg), m0, p0);
        b.Reflection(1, Angle(c.deg), m1, p1);
        b.Reflection(0, Angle(-c.deg), mn, pn);
        EXPECT_NEAR(m0, std::abs(c.r), 1e-12);
        EXPECT_NEAR(p0, std::arg(c.r), 1e-12);
        EXPECT_EQ(m0, m1);
        EXPECT_EQ(p0, p1);
        EXPECT_EQ(m0, mn);
        EXPECT_EQ(p0, pn);
    }
    // Below the critical angle acos(1/1.1072) = 25.4 deg the small loss keeps |R| close to 1.
    double m = 0, p = 0;
    b.Reflection(0, Angle(10.0), m, p);
    EXPECT_GT(m, 0.92);
}

TEST(BottomTR9407, RmsHeightAndSlopeMatchIndependentEvaluation)
{
    BottomTR9407 b;
    const double k20 = 2.0 * std::numbers::pi * 20000.0 / 1528.0;
    ExpectRel(b.RmsHeight(), 0.0041323287452955859, 1e-12);
    ExpectRel(b.RmsSlope(BottomTR9407::Alpha(3.25), k20), 0.045532031831788077, 1e-12);
    ASSERT_TRUE(b.SetBottomType(Bottom::eRoughRock));
    ExpectRel(b.RmsHeight(), 0.036076273955870639, 1e-12);
    ExpectRel(b.RmsSlope(0.625, k20), 1.4586796691149613, 1e-12);
    // Clay and Sandy Silt share the spectral strength, so their roughness is the same.
    ASSERT_TRUE(b.SetBottomType(Bottom::eClay));
    ExpectRel(b.RmsHeight(), 0.0018049901123641811, 1e-12);
    EXPECT_EQ(BottomTR9407::Alpha(3.25), 0.625);
}

TEST(BottomTR9407, ComponentTermsMatchIndependentEvaluation)
{
    BottomTR9407 b; // Fine Sand
    const double k = 2.0 * std::numbers::pi * 30000.0 / 1528.0;
    const double t = Rad(25.0);
    ExpectRel(b.Kirchhoff(k, t), 0.00012525849488117258, 1e-9);
    ExpectRel(b.RoughnessPerturb(k, t), 0.00044434581796786582, 1e-9);
    ExpectRel(b.RoughnessLarge(k, t), 0.00061323912216933413, 1e-9);
    ExpectRel(b.VolumePerturb(k, t), 0.001893714431631377, 1e-9);
    ExpectRel(b.RoughnessMedium(k, t), 0.0004121380163440079, 1e-9);
    EXPECT_EQ(BottomTR9407::ShadowCorrect(t, b.RmsSlope(0.625, k)), 1.0);
    // Kirchhoff folds angles beyond 90 degrees onto normal incidence.
    EXPECT_DOUBLE_EQ(b.Kirchhoff(k, Rad(95.0)), b.Kirchhoff(k, std::numbers::pi / 2.0));
}

struct SScatterCase
{
    Bottom::eBottomType type;
    double freq;
    double deg;
    double expected; // independent evaluation, linear
};

TEST(BottomTR9407, ScatterStrengthMatchesIndependentEvaluation)
{
    const SScatterCase cases[] = {
        {Bottom::eFineSand, 20000.0, 10.0, 0.0001393135430959715},  // -38.56 dB
        {Bottom::eFineSand, 20000.0, 30.0, 0.0029658122954867219},  // -25.28 dB
        {Bottom::eFineSand, 50000.0, 40.0, 0.0037350392311016052},  // -24.28 dB
        {Bottom::eFineSand, 100000.0, 85.0, 0.076321946043783395},  // -11.17 dB
        {Bottom::eRoughRock, 20000.0, 30.0, 0.20736797844787594},   // -6.83 dB
        {Bottom::eRoughRock, 20000.0, 60.0, 0.29202802823124641},   // -5.35 dB
        {Bottom::eClay, 20000.0, 30.0, 0.00098502997400310441},     // -30.07 dB
        {Bottom::eSandySilt, 20000.0, 60.0, 0.0037252641596991613}, // -24.29 dB
        {Bottom::eSandySilt, 100000.0, 85.0, 0.015277320749864248}, // -18.16 dB
    };
    BottomTR9407 b;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.freq << " Hz " << c.deg << " deg");
        ASSERT_TRUE(b.SetBottomType(c.type));
        ASSERT_TRUE(b.SetFreq(std::vector<double>{c.freq}));
        ExpectRel(b.ScatterStrength(0, Angle(c.deg), Angle(c.deg), HorAngle(180.0)), c.expected, 1e-9);
    }
}

TEST(BottomTR9407, ScatterStrengthUsesTheMeanAbsoluteAngleAndIgnoresAzimuth)
{
    BottomTR9407 b;
    ASSERT_TRUE(b.SetFreq(std::vector<double>{20000.0, 40000.0}));
    const double at40 = b.ScatterStrength(1, Angle(40.0), Angle(40.0), HorAngle(180.0));
    EXPECT_DOUBLE_EQ(b.ScatterStrength(1, Angle(30.0), Angle(-50.0), HorAngle(0.0)), at40);
    EXPECT_DOUBLE_EQ(b.ScatterStrength(1, Angle(-50.0), Angle(30.0), HorAngle(77.0)), at40);
    // Index 1 reads the second frequency: different from index 0.
    EXPECT_NE(b.ScatterStrength(0, Angle(40.0), Angle(40.0), HorAngle(180.0)), at40);
}

TEST(BottomTR9407, CriticalAngleOfLargeRoughnessDependsOnSpeedRatio)
{
    // With tm = tc the overshoot factor o is 1 + 0.81 = 1.81; checking the large-roughness term at
    // tm = tc against an evaluation with that o, and at a nearby angle, pins tc.
    BottomTR9407 b;
    const double k = 2.0 * std::numbers::pi * 20000.0 / 1528.0;
    const auto largeAt = [&](double rho, double nu, double tc, double t)
    {
        const double s = b.RmsSlope(0.625, k);
        const double w = std::abs(b.r_theta(std::numbers::pi / 2.0));
        const double o = 1.0 + 0.81 * (tc / t) * (tc / t);
        const double d = 1.0 + (1.0 - 2.0 / rho) / (nu * nu);
        const double x = (t - std::numbers::pi / 2.0) / s;
        return 0.026 * w * w / (s * s * std::pow(1.0 + x * x / 2.6, 1.9) * o) +
               0.04682 * std::pow(s, 1.25) * std::pow(nu, 3.25) * d * d / (1.0 + 3.54 * s / tc) *
                   std::pow(std::sin(std::numbers::pi / o), 0.7263 * std::pow(s, -1.0 / 3.0));
    };
    const double tcSand = std::acos(1.0 / 1.1072); // Fine Sand, nu >= 1.001
    ExpectRel(b.RoughnessLarge(k, tcSand), largeAt(1.451, 1.1072, tcSand, tcSand), 1e-12);
    ASSERT_TRUE(b.SetBottomType(Bottom::eSandySilt)); // nu = 0.9999 takes the fixed angle
    ExpectRel(b.RoughnessLarge(k, 0.3), largeAt(1.169, 0.9999, 0.044703118131330766, 0.3), 1e-12);
}

TEST(BottomTR9407, SlopeAverageClampsItsAnglesToOneAndNinetyDegrees)
{
    BottomTR9407 b;
    const double k = 2.0 * std::numbers::pi * 20000.0 / 1528.0;
    const double d = 1.224745 * b.RmsSlope(0.625, k); // 0.0557 rad, above 1 degree
    const double oneDeg = std::numbers::pi / 180.0;
    const double expected0 = (0.29541 * b.VolumePerturb(k, oneDeg) + 1.181636 * b.VolumePerturb(k, oneDeg) +
                              0.29541 * b.VolumePerturb(k, std::max(oneDeg, d))) /
                             std::sqrt(std::numbers::pi);
    ExpectRel(b.SlopeAvgInt(k, 0.0, &BottomTR9407::VolumePerturb), expected0, 1e-12);
    const double expected90 = (0.29541 * b.VolumePerturb(k, std::numbers::pi / 2 - d) +
                               1.181636 * b.VolumePerturb(k, std::numbers::pi / 2) +
                               0.29541 * b.VolumePerturb(k, std::numbers::pi / 2)) /
                              std::sqrt(std::numbers::pi);
    ExpectRel(b.SlopeAvgInt(k, std::numbers::pi / 2, &BottomTR9407::VolumePerturb), expected90, 1e-12);
}

TEST(BottomTR9407, ShadowFactorIsOneForSteepAnglesAndFallsAtGrazing)
{
    // x = tan(theta)/s; for x = 1: L = (e^-1/sqrt(pi) - erfc(1))/4 = (0.2075537 - 0.1572992)/4
    // = 0.0125636, S = (1 - e^(-2L))/(2L) = 0.987541.
    const double s = std::tan(0.3);
    EXPECT_NEAR(BottomTR9407::ShadowCorrect(0.3, s), 0.987541, 1e-6);
    EXPECT_EQ(BottomTR9407::ShadowCorrect(1.2, 0.05), 1.0);
    // theta = 0: x is taken as 1e-16, L ~ 1/(4 sqrt(pi) 1e-16) is huge, S ~ 1/(2L) ~ 7e-16.
    EXPECT_LT(BottomTR9407::ShadowCorrect(0.0, 0.05), 1e-14);
    EXPECT_GT(BottomTR9407::ShadowCorrect(0.0, 0.05), 0.0);
}

TEST(BottomTR9407, FrequenciesOutsideTenToHundredKilohertzGiveOneNoteEach)
{
    BottomTR9407 b;
    {
        LogCapture log;
        EXPECT_TRUE(b.SetFreq(std::vector<double>{5000.0, 10000.0, 100000.0, 150000.0}));
        const auto notes = log.Texts(eLogType::Note);
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_EQ(notes[0], "Bottom - Frequency of 5 kHz is outside of validated range in TR9407 model");
        EXPECT_EQ(notes[1], "Bottom - Frequency of 150 kHz is outside of validated range in TR9407 model");
        EXPECT_EQ(b.NumFreqs(), 4u);
    }
    {
        // The single form behaves as the list form; a refused entry is noted first.
        LogCapture log;
        EXPECT_FALSE(b.SetFreq(-5.0));
        ASSERT_EQ(log.Texts(eLogType::Note).size(), 1u);
        ASSERT_EQ(log.Texts(eLogType::Error).size(), 1u);
        EXPECT_EQ(log.Texts(eLogType::Error)[0], "Bottom - Frequency must be positive (-5 passed)");
        EXPECT_EQ(b.NumFreqs(), 4u);
    }
    {
        LogCapture log;
        EXPECT_TRUE(b.SetFreq(20000.0));
        EXPECT_EQ(log.Size(), 0u);
    }
}

TEST(BottomTR9407, NameAndDefaults)
{
    BottomTR9407 b;
    EXPECT_EQ(b.Name(), "TR9407");
    EXPECT_EQ(b.BottomType(), Bottom::eFineSand);
    EXPECT_EQ(b.RefLength(), 0.01);
}

} // namespace
} // namespace talv
