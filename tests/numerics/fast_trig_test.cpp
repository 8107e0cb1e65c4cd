// The fast sine, cosine and arc tangent of the per-arrival loops, against closed forms and against the
// math library (an independent implementation) over the arguments those loops meet and beyond.
#include "numerics/FastTrig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace
{
using talv::Atan2;
using talv::SinCos;

// |a - reference| in units of the reference's last place (1 for the next double).
double Ulps(double a, double reference)
{
    if (a == reference)
        return 0.0;
    const double r = std::fabs(reference);
    return std::fabs(a - reference) / (std::nextafter(r, std::numeric_limits<double>::infinity()) - r);
}

TEST(FastTrig, SinCosClosedForms)
{
    constexpr double pi = std::numbers::pi;
    struct SCase
    {
        double x, sin, cos;
    };
    const SCase cases[] = {
        {0.0, 0.0, 1.0},
        {pi / 6.0, 0.5, std::sqrt(3.0) / 2.0},
        {pi / 4.0, std::sqrt(0.5), std::sqrt(0.5)},
        {pi / 3.0, std::sqrt(3.0) / 2.0, 0.5},
        {2.0 * pi / 3.0, std::sqrt(3.0) / 2.0, -0.5},
        {-5.0 * pi / 6.0, -0.5, -std::sqrt(3.0) / 2.0},
        {7.0 * pi / 4.0, -std::sqrt(0.5), std::sqrt(0.5)},
        {200.0 * pi + pi / 6.0, 0.5, std::sqrt(3.0) / 2.0},
    };
    for (const SCase& c : cases)
    {
        double s = 0, co = 0;
        SinCos(c.x, s, co);
        // The argument itself is pi rounded: a few units of the last place of x.
        const double tolerance = 4.0 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::fabs(c.x));
        EXPECT_NEAR(s, c.sin, tolerance) << c.x;
        EXPECT_NEAR(co, c.cos, tolerance) << c.x;
    }
}

TEST(FastTrig, SinCosWithinOneUnitOfTheLibrary)
{
    std::mt19937_64 random(7);
    // Carrier phases stay within tens of radians, angles within 2 pi; the far ranges test the
    // reduction, the last lies beyond it (the library's own values).
    for (const double limit : {0.5, 0.8, 4.0, 100.0, 1e4, 1e5, 1e8})
    {
        std::uniform_real_distribution<double> uniform(-limit, limit);
        double worstUlps = 0, worstAbsolute = 0;
        for (int i = 0; i < 200000; ++i)
        {
            const double x = uniform(random);
            double s = 0, c = 0;
            SinCos(x, s, c);
            worstAbsolute = std::max({worstAbsolute, std::fabs(s - std::sin(x)), std::fabs(c - std::cos(x))});
            if (limit <= 1e4)
                worstUlps = std::max({worstUlps, Ulps(s, std::sin(x)), Ulps(c, std::cos(x))});
        }
        EXPECT_LE(worstUlps, 1.0) << limit;
        EXPECT_LE(worstAbsolute, std::ldexp(1.0, -53)) << limit;
    }
}

TEST(FastTrig, SinCosOfWhatIsNotANumber)
{
    for (const double x : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()})
    {
        double s = 0, c = 0;
        SinCos(x, s, c);
        EXPECT_TRUE(std::isnan(s));
        EXPECT_TRUE(std::isnan(c));
    }
}

TEST(FastTrig, Atan2ClosedFormsAndSpecialValues)
{
    constexpr double pi = std::numbers::pi;
    const double inf = std::numeric_limits<double>::infinity();
    struct SCase
    {
        double y, x, expected;
    };
    const SCase cases[] = {
        {1.0, 1.0, pi / 4.0},
        {-1.0, 1.0, -pi / 4.0},
        {1.0, -1.0, 3.0 * pi / 4.0},
        {-2.0, -2.0, -3.0 * pi / 4.0},
        {1.0, std::sqrt(3.0), pi / 6.0},
        {std::sqrt(3.0), 1.0, pi / 3.0},
        {-std::sqrt(3.0), -1.0, -2.0 * pi / 3.0},
        {1.0, 0.0, pi / 2.0},
        {-3.0, 0.0, -pi / 2.0},
        {0.0, 5.0, 0.0},
        {0.0, -5.0, pi},
        {-0.0, -5.0, -pi},
        {0.0, 0.0, 0.0},
        {inf, 1.0, pi / 2.0},
        {1.0, -inf, pi},
        {1e-300, 1.0, 1e-300},
        {1.0, 1e-300, pi / 2.0},
    };
    for (const SCase& c : cases)
        EXPECT_LE(Ulps(Atan2(c.y, c.x), c.expected), 2.0) << c.y << ", " << c.x;
    EXPECT_TRUE(std::isnan(Atan2(std::numeric_limits<double>::quiet_NaN(), 1.0)));
    EXPECT_TRUE(std::isnan(Atan2(1.0, std::numeric_limits<double>::quiet_NaN())));
}

TEST(FastTrig, Atan2WithinTwoUnitsOfTheLibrary)
{
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), exponent(-70.0, 70.0);
    double worst = 0;
    for (int i = 0; i < 400000; ++i)
    {
        // Every quadrant, quotients from 2^-70 to 2^70 (the ends go to the library), both scales.
        const double x = unit(random) * std::exp2(exponent(random) / 10.0);
        const double y = unit(random) * std::exp2(exponent(random));
        worst = std::max({worst, Ulps(Atan2(y, x), std::atan2(y, x)), Ulps(Atan2(x, y), std::atan2(x, y))});
    }
    EXPECT_LE(worst, 2.0);
}

} // namespace
