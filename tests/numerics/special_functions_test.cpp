#include "numerics/SpecialFunctions.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <numbers>

#include <cmath>
#include <complex>

// Reference values not derived here in closed form come from Abramowitz & Stegun
// tables or from mpmath evaluated at 30 digits (noted per case).

namespace
{
using namespace talv::math;
const double kSqrtPi = std::sqrt(std::numbers::pi);

TEST(SpecialFunctions, Sinc)
{
    EXPECT_EQ(Sinc(0.0), 1.0);
    EXPECT_NEAR(Sinc(std::numbers::pi), 0.0, 1e-16);
    EXPECT_NEAR(Sinc(std::numbers::pi / 2), 2.0 / std::numbers::pi, 1e-15);
    EXPECT_NEAR(Sinc(1.0), std::sin(1.0), 1e-15);
    EXPECT_NEAR(Sinc(-2.0), std::sin(2.0) / 2.0, 1e-15);
}

TEST(SpecialFunctions, GammaRatio)
{
    struct SCase
    {
        double a;
        double b;
        double expected;
    };
    const SCase cases[] = {
        {5.0, 3.0, 12.0},                    // 4! / 2!
        {4.5, 2.5, 3.5 * 2.5},               // recurrence
        {-0.5, 1.0, -2.0 * kSqrtPi},         // Gamma(-1/2) = -2 sqrt(pi)
        {1.0, -0.5, -1.0 / (2.0 * kSqrtPi)}, // 1 / Gamma(-1/2)
        {-0.5, -1.5, -1.5},                  // Gamma(-1/2) / Gamma(-3/2) = -3/2
    };
    for (const auto& c : cases)
        EXPECT_NEAR(GammaRatio(c.a, c.b), c.expected, 1e-12 * std::abs(c.expected)) << c.a << " " << c.b;
}

TEST(SpecialFunctions, LibraryBackedFunctions)
{
    // A&S tables 9.1 and 4.3, mpmath for erfi and the digamma values.
    EXPECT_NEAR(BesselJ1(1.0), 0.4400505857449335, 1e-15);
    EXPECT_NEAR(BesselJ1(10.0), 0.04347274616886144, 1e-15);
    EXPECT_NEAR(Psi(1.0), -0.5772156649015329, 1e-15);
    EXPECT_NEAR(Psi(0.5), -1.963510026021423, 1e-14);
    EXPECT_NEAR(Gamma(2.5), 1.329340388179137, 1e-14);
    EXPECT_NEAR(LnGamma(20.5), 40.8315009745308, 1e-12);
    EXPECT_NEAR(Erf(0.5), 0.5204998778130465, 1e-15);
    EXPECT_NEAR(Erfc(0.5), 1.0 - 0.5204998778130465, 1e-15);
    EXPECT_NEAR(Erfi(1.0), 1.650425758797543, 1e-14);
    EXPECT_NEAR(Erfi(0.5), 0.614952094696511, 1e-15);
    EXPECT_NEAR(Erfi(-0.5), -0.614952094696511, 1e-15);
    EXPECT_NEAR(Erfi(2.5), 130.3957550132469, 1e-11);
}

TEST(SpecialFunctions, PolesAndUnderflowDoNotAbort)
{
    // GSL's default error handler would end the process on these.
    EXPECT_TRUE(std::isnan(Psi(0.0)));
    EXPECT_TRUE(std::isnan(Psi(-2.0)));
    double ai = 1.0;
    double aip = 1.0;
    double bi = 0.0;
    double bip = 0.0;
    Airy(200.0, ai, aip, bi, bip);
    EXPECT_EQ(ai, 0.0);
    EXPECT_EQ(aip, 0.0);
    EXPECT_TRUE(std::isinf(bi));
    EXPECT_EQ(ExpIntegral3(800.0), 0.0);
}

TEST(SpecialFunctions, AiryFromTheLibrary)
{
    struct SCase
    {
        double x;
        double ai;
        double aip;
        double bi;
        double bip;
    };
    // A&S table 10.11 / mpmath
    const SCase cases[] = {
        {0.0, 0.3550280538878172, -0.2588194037928068, 0.6149266274460007, 0.4482883573538264},
        {1.0, 0.1352924163128814, -0.1591474412967932, 1.207423594952871, 0.9324359333927756},
        {-2.0, 0.2274074282016856, 0.618259020741691, -0.4123025879563985, 0.2787951669211695},
    };
    for (const auto& c : cases)
    {
        double ai = 0.0;
        double aip = 0.0;
        double bi = 0.0;
        double bip = 0.0;
        Airy(c.x, ai, aip, bi, bip);
        EXPECT_NEAR(ai, c.ai, 1e-14) << c.x;
        EXPECT_NEAR(aip, c.aip, 1e-14) << c.x;
        EXPECT_NEAR(bi, c.bi, 1e-14) << c.x;
        EXPECT_NEAR(bip, c.bip, 1e-14) << c.x;
    }
}

TEST(SpecialFunctions, DiffractionIntegralFollowsTheAuxiliaryFresnelFunctions)
{
    // f and g from the Fresnel integrals C and S (mpmath):
    // f = (1/2 - S) cos(pi x^2/2) - (1/2 - C) sin(pi x^2/2),
    // g = (1/2 - C) cos(pi x^2/2) + (1/2 - S) sin(pi x^2/2).
    struct SCase
    {
        double x;
        double f;
        double g;
    };
    const SCase cases[] = {
        {0.25, 0.464928238374, 0.297243092764},   {0.5, 0.399205058526, 0.173642699613},
        {1.0, 0.279893400377, 0.0617408526096},   {1.5, 0.203418431226, 0.0250097969428},
        {1.99, 0.157325623597, 0.0119095299112},  {2.0, 0.156584321636, 0.0117465939247},
        {2.01, 0.155849477863, 0.0115864767708},  {3.0, 0.105720789298, 0.00368700103262},
        {5.0, 0.063631188704, 0.000808618082883},
    };
    for (const auto& c : cases)
    {
        const std::complex<double> d = DiffractionIntegral(c.x);
        EXPECT_NEAR(d.real(), c.f, 2e-3) << c.x;
        EXPECT_NEAR(d.imag(), -c.g, 2e-3) << c.x;
        const std::complex<double> m = DiffractionIntegral(-c.x);
        EXPECT_EQ(m, -d) << c.x;
    }
}

TEST(SpecialFunctions, DiffractionIntegralHasNoJumpAtItsSwitch)
{
    // Switching forms must not add more than the forms' own error (2e-3).
    const std::complex<double> below = DiffractionIntegral(std::nextafter(2.0, 0.0));
    const std::complex<double> above = DiffractionIntegral(2.0);
    EXPECT_LT(std::abs(below - above), 3e-3);
    // f(1) = 0.2799: the asymptotic form would give 1/pi - 3/pi^3 = 0.2216 there.
    EXPECT_NEAR(DiffractionIntegral(1.0).real(), 0.279893400377, 1e-3);
}

TEST(SpecialFunctions, DiffractionIntegralAtZero)
{
    const std::complex<double> d = DiffractionIntegral(0.0);
    EXPECT_EQ(d.real(), 0.0);
    EXPECT_EQ(d.imag(), 0.0);
    EXPECT_TRUE(std::signbit(d.imag()));
}

TEST(SpecialFunctions, ExpIntegral3)
{
    struct SCase
    {
        double x;
        double expected;
    };
    // mpmath expint(3, x); E3(1) also by E3 = (e^-x - x E2)/2 from A&S table 5.1.
    const SCase cases[] = {
        {0.5, 0.221604364275178},    {1.0, 0.10969196719776},     {5.0, 0.000877800892770638},
        {9.0, 1.04786278625358e-5},  {9.5, 6.09268097113795e-6},  {9.9, 3.9533493884138e-6},
        {10.0, 3.54876255308438e-6}, {10.4, 2.30568469352379e-6}, {11.7, 5.71379542804659e-7},
        {20.0, 9.0091168133464e-11}, {50.0, 3.6429094264752e-24},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ExpIntegral3(c.x), c.expected, 1e-12 * c.expected) << c.x;

    EXPECT_EQ(ExpIntegral3(0.0), 0.5);
    EXPECT_EQ(ExpIntegral3(1e-7), 0.5);
    EXPECT_TRUE(std::isnan(ExpIntegral3(-1.0)));
}

TEST(SpecialFunctions, StruveAtZero)
{
    EXPECT_EQ(StruveH(0.0, 0.0), 0.0);
    EXPECT_EQ(StruveH(2.5, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(StruveH(-1.0, 0.0), 2.0 / std::numbers::pi);
    EXPECT_EQ(StruveH(-1.5, 0.0), 0.0);
    EXPECT_EQ(StruveH(-2.0, 0.0), -1e300); // sign (-1)^(2 - 1)
    EXPECT_EQ(StruveH(-3.2, 0.0), 1e300);  // sign (-1)^(3 - 1)
}

TEST(SpecialFunctions, StruveHalfIntegerOrdersMatchClosedForms)
{
    // A&S 12.1.16 and H_-(n+1/2) = (-1)^n J_(n+1/2):
    //   H_1/2  = sqrt(2/(pi x)) (1 - cos x)
    //   H_-1/2 = sqrt(2/(pi x)) sin x
    //   H_3/2  = sqrt(x/(2 pi)) (1 + 2/x^2) - sqrt(2/(pi x)) (sin x + cos x / x)
    //   H_-3/2 = -J_3/2 = -sqrt(2/(pi x)) (sin x / x - cos x)
    //   H_-5/2 = J_5/2 = sqrt(2/(pi x)) ((3/x^2 - 1) sin x - 3 cos x / x)
    // Both sides of the switch to the asymptotic sum at x = 20 are covered.
    for (double x : {0.5, 1.0, 5.0, 15.0, 19.9, 20.1, 25.0, 30.0, 50.0})
    {
        const double c = std::sqrt(2.0 / (std::numbers::pi * x));
        const double s = std::sin(x);
        const double k = std::cos(x);
        EXPECT_NEAR(StruveH(0.5, x), c * (1.0 - k), 1e-8) << x;
        EXPECT_NEAR(StruveH(-0.5, x), c * s, 1e-8) << x;
        EXPECT_NEAR(StruveH(1.5, x),
                    std::sqrt(x / (2.0 * std::numbers::pi)) * (1.0 + 2.0 / (x * x)) - c * (s + k / x), 1e-8)
            << x;
        EXPECT_NEAR(StruveH(-1.5, x), -c * (s / x - k), 1e-8) << x;
        EXPECT_NEAR(StruveH(-2.5, x), c * ((3.0 / (x * x) - 1.0) * s - 3.0 * k / x), 1e-8) << x;
    }
}

TEST(SpecialFunctions, StruveGeneralOrders)
{
    struct SCase
    {
        double nu;
        double x;
        double expected;
    };
    // mpmath struveh; H_0(1) also in A&S table 12.1.
    const SCase cases[] = {
        {0.0, 1.0, 0.568656627048288},   {0.3, 15.0, 0.307844499918807},   {0.0, 21.0, 0.200449574577307},
        {1.0, 25.0, 0.538803621326929},  {0.0, 30.0, -0.0960984215541621}, {1.7, 35.0, 3.82681154416639},
        {2.0, 40.0, 8.37798278301567},   {3.5, 22.0, 38.16799891576},      {-0.3, 30.0, -0.140130937738072},
        {-1.3, 25.0, 0.145620754357383}, {-2.7, 40.0, -0.053631390195343},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(StruveH(c.nu, c.x), c.expected, 1e-9 * std::max(1.0, std::abs(c.expected)))
            << c.nu << " " << c.x;
}

TEST(CGammaFn, PolynomialAndStirlingForms)
{
    using talv::math::internal::CGammaFn;
    // The polynomial on [1, 2] has an absolute error of about 3e-7.
    EXPECT_NEAR(CGammaFn::gamma(1.5), kSqrtPi / 2.0, 3e-7);
    EXPECT_NEAR(CGammaFn::gamma(3.5), 3.323350970447843, 3e-6); // 2.5 * 1.5 * Gamma(1.5)
    EXPECT_NEAR(CGammaFn::Gamma(0.5), kSqrtPi, 3e-7);
    EXPECT_NEAR(CGammaFn::Gamma(0.3), 2.991568987687591, 1e-6);
    EXPECT_NEAR(CGammaFn::Gamma(3.3), 2.683437381955768, 2e-6);
    // From 5 on through the logarithm, to double precision.
    EXPECT_NEAR(CGammaFn::Gamma(6.0), 120.0, 1e-12);
    EXPECT_NEAR(CGammaFn::Gamma(7.5), 1871.254305797788, 1e-10);
    // Reflection for non-positive arguments.
    EXPECT_NEAR(CGammaFn::Gamma(-0.5), -2.0 * kSqrtPi, 1e-12);
    EXPECT_NEAR(CGammaFn::Gamma(-1.5), 2.363271801207355, 1e-12);
    EXPECT_TRUE(std::isinf(CGammaFn::Gamma(0.0)));
    EXPECT_NEAR(CGammaFn::LnGamma(20.5), 40.8315009745308, 1e-12);
    EXPECT_NEAR(CGammaFn::LnGamma(0.1), 2.252712651734206, 1e-12);
    EXPECT_NEAR(CGammaFn::LnGammaAsy(20.5), 40.8315009745308, 1e-12);
}

TEST(CGammaFn, PolynomialFormFarFromItsInterval)
{
    using talv::math::internal::CGammaFn;
    // Gamma(172) = 171! is about 1.2e309, beyond the largest double; far below 0 it vanishes
    // (|Gamma(-x)| < 1 / x! for x > 1). NaN stays NaN.
    EXPECT_TRUE(std::isinf(CGammaFn::gamma(172.5)));
    EXPECT_GT(CGammaFn::gamma(172.5), 0.0);
    EXPECT_TRUE(std::isinf(CGammaFn::gamma(1e12)));
    EXPECT_EQ(CGammaFn::gamma(-3e9 - 0.5), 0.0);
    EXPECT_TRUE(std::isnan(CGammaFn::gamma(std::nan(""))));
    // Just inside: Gamma(171) = 170! = 7.257415615307994e306, to the polynomial's 3e-7.
    EXPECT_NEAR(CGammaFn::gamma(171.0) / 7.257415615307994e306, 1.0, 3e-7);
}

TEST(CGammaFn, LogarithmRefusesNonPositiveArguments)
{
    using talv::math::internal::CGammaFn;
    talv::test::LogCapture log;
    EXPECT_EQ(CGammaFn::LnGamma(-1.0), 0.0);
    EXPECT_EQ(CGammaFn::LnGamma(0.0), 0.0);
    EXPECT_EQ(CGammaFn::LnGammaAsy(-2.0), 0.0);
    EXPECT_EQ(log.Count(talv::eLogType::Warning, "LnGamma - Argument outside of bounds"), 3);
}

} // namespace
