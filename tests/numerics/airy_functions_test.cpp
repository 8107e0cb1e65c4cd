#include "numerics/AiryFunctions.h"

#include <gsl/gsl_mode.h>
#include <gsl/gsl_sf_airy.h>
#include <gtest/gtest.h>
#include <numbers>

#include <cmath>

namespace
{
using namespace talv::math::internal;

using AiryRoutine = bool (*)(double, double&, double&, double&, double&);

struct SAiry
{
    double ai = 0.0;
    double aip = 0.0;
    double bi = 0.0;
    double bip = 0.0;
};

SAiry Gsl(double x)
{
    return {gsl_sf_airy_Ai(x, GSL_PREC_DOUBLE), gsl_sf_airy_Ai_deriv(x, GSL_PREC_DOUBLE),
            gsl_sf_airy_Bi(x, GSL_PREC_DOUBLE), gsl_sf_airy_Bi_deriv(x, GSL_PREC_DOUBLE)};
}

// Checks a routine against GSL with a relative tolerance plus a small absolute floor
// (the oscillating values for negative x pass through zero).
void ExpectMatchesGsl(AiryRoutine routine, double x, double relTol, double absTol)
{
    SAiry a;
    ASSERT_TRUE(routine(x, a.ai, a.aip, a.bi, a.bip)) << x;
    const SAiry g = Gsl(x);
    EXPECT_NEAR(a.ai, g.ai, relTol * std::abs(g.ai) + absTol) << "Ai at " << x;
    EXPECT_NEAR(a.aip, g.aip, relTol * std::abs(g.aip) + absTol) << "Ai' at " << x;
    EXPECT_NEAR(a.bi, g.bi, relTol * std::abs(g.bi) + absTol) << "Bi at " << x;
    EXPECT_NEAR(a.bip, g.bip, relTol * std::abs(g.bip) + absTol) << "Bi' at " << x;
}

TEST(AiryPower, ExactAtZero)
{
    SAiry a;
    ASSERT_TRUE(AiryPower(0.0, a.ai, a.aip, a.bi, a.bip));
    // Ai(0) = 3^(-2/3)/Gamma(2/3), Ai'(0) = -3^(-1/3)/Gamma(1/3), Bi = sqrt(3) Ai(0), Bi' = -sqrt(3) Ai'(0)
    EXPECT_DOUBLE_EQ(a.ai, 0.35502805388781716);
    EXPECT_DOUBLE_EQ(a.aip, -0.25881940379280677);
    EXPECT_DOUBLE_EQ(a.bi, std::sqrt(3.0) * 0.35502805388781716);
    EXPECT_DOUBLE_EQ(a.bip, std::sqrt(3.0) * 0.25881940379280677);
}

TEST(AiryPower, AgreesWithGslForSmallArguments)
{
    for (double x : {-3.0, -2.0, -1.0, -0.3, 0.3, 1.0, 2.0, 3.0})
        ExpectMatchesGsl(AiryPower, x, 1e-12, 1e-14);
    // At |x| = 4 the 14 terms leave errors near 1e-9 (Ai(4) itself is below 1e-3).
    ExpectMatchesGsl(AiryPower, 4.0, 1e-8, 1e-9);
    ExpectMatchesGsl(AiryPower, -4.0, 1e-8, 1e-9);
}

TEST(AiryPosArg, AgreesWithGslAcrossItsSwitches)
{
    // I recurrence below x = 5, K recurrence from 5 to xi = 30 (x = 12.65), asymptotic above.
    // Ai below x = 5 is a difference of two I values, with cancellation growing towards 5.
    for (double x : {0.01, 0.5, 1.0, 2.0, 3.0, 4.0, 4.99})
        ExpectMatchesGsl(AiryPosArg, x, 1e-8, 0.0);
    for (double x : {5.01, 6.0, 8.0, 10.0, 12.6, 12.7, 15.0, 20.0, 30.0})
        ExpectMatchesGsl(AiryPosArg, x, 1e-12, 0.0);
}

TEST(AiryNegArg, AgreesWithGslAcrossItsSwitch)
{
    // J recurrence below xi = 10 (x = -6.08), asymptotic above. Just past the switch the
    // asymptotic sums are good to about 5e-11; their error falls quickly as xi grows.
    for (double x : {-0.01, -0.5, -1.0, -2.0, -4.0, -5.0, -6.0})
        ExpectMatchesGsl(AiryNegArg, x, 1e-11, 1e-13);
    for (double x : {-6.2, -7.0})
        ExpectMatchesGsl(AiryNegArg, x, 1e-9, 1e-10);
    for (double x : {-10.0, -20.0, -50.0})
        ExpectMatchesGsl(AiryNegArg, x, 1e-11, 1e-13);
}

TEST(AiryBessel, TinyArgumentsStayFinite)
{
    // The Miller recurrences rescale their trial values, so they do not overflow here.
    ExpectMatchesGsl(AiryPosArg, 1e-6, 1e-9, 0.0);
    ExpectMatchesGsl(AiryNegArg, -1e-6, 1e-9, 0.0);
}

TEST(AiryBessel, WrongSignIsRefusedWithoutWriting)
{
    SAiry a{1.0, 2.0, 3.0, 4.0};
    EXPECT_FALSE(AiryPosArg(-1.0, a.ai, a.aip, a.bi, a.bip));
    EXPECT_FALSE(AiryNegArg(1.0, a.ai, a.aip, a.bi, a.bip));
    EXPECT_EQ(a.ai, 1.0);
    EXPECT_EQ(a.aip, 2.0);
    EXPECT_EQ(a.bi, 3.0);
    EXPECT_EQ(a.bip, 4.0);
}

TEST(AiryBessel, NaNGivesNaN)
{
    SAiry a;
    const double nan = std::nan("");
    for (AiryRoutine routine : {AiryPosArg, AiryNegArg})
    {
        a = SAiry{};
        EXPECT_TRUE(routine(nan, a.ai, a.aip, a.bi, a.bip));
        EXPECT_TRUE(std::isnan(a.ai) && std::isnan(a.aip) && std::isnan(a.bi) && std::isnan(a.bip));
    }
}

TEST(AiryNegArg, FarNegativeArgumentsKeepTheirModulus)
{
    // Past x = -5.8e6 the number of whole turns in xi no longer fits a 32-bit integer.
    // The phase-free moduli of the oscillating functions (A&S 10.4.79 and 10.4.82, leading terms):
    //   Ai^2 + Bi^2 = 1 / (pi sqrt(z)),  Ai'^2 + Bi'^2 = sqrt(z) / pi,  z = -x,
    // with relative corrections of order xi^-2 (below 1e-19 here).
    for (double x : {-1e7, -1e9})
    {
        SAiry a;
        ASSERT_TRUE(AiryNegArg(x, a.ai, a.aip, a.bi, a.bip));
        const double z = -x;
        EXPECT_NEAR((a.ai * a.ai + a.bi * a.bi) * std::numbers::pi * std::sqrt(z), 1.0, 1e-12) << x;
        EXPECT_NEAR((a.aip * a.aip + a.bip * a.bip) * std::numbers::pi / std::sqrt(z), 1.0, 1e-12) << x;
    }
    // The values themselves (mpmath at 40 digits). xi = exp(1.5 ln z) / 1.5 = 2.1e10 carries the
    // rounding of its exponent 1.5 ln z = 24.2, a relative 2.7e-15, that is a phase error up to
    // about 6e-5 rad: the tolerance is 1e-4 of each modulus (0.01003 and 31.7 at z = 1e7).
    SAiry a;
    ASSERT_TRUE(AiryNegArg(-1e7, a.ai, a.aip, a.bi, a.bip));
    EXPECT_NEAR(a.ai, 0.005418514944210602, 1e-6);
    EXPECT_NEAR(a.aip, -26.70170781197656, 3.2e-3);
    EXPECT_NEAR(a.bi, 0.008443821410258535, 1e-6);
    EXPECT_NEAR(a.bip, 17.13484875957680, 3.2e-3);
}

} // namespace
