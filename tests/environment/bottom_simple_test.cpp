// Dead, mirror and Lambertian sea floors.

#include "environment/BottomDead.h"
#include "environment/BottomLambertian.h"
#include "environment/BottomMirror.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace talv
{
namespace
{

using test::LogCapture;

// The comparisons are exact because a dead floor must return true zeros, at both ends of the
// grazing range and for a negative angle alike.
TEST(BottomDead, NeitherReflectsNorScatters)
{
    BottomDead b;
    EXPECT_EQ(b.Name(), "Dead");
    for (double deg : {0.0, 30.0, 90.0, -45.0})
    {
        const auto r = b.Reflection(0u, Angle(deg));
        EXPECT_EQ(r, std::complex<double>(0.0, 0.0));
        EXPECT_EQ(b.ScatterStrength(0, Angle(deg), Angle(deg), HorAngle(180.0)), 0.0);
    }
    EXPECT_EQ(b.RmsHeight(), 0.0);
}

TEST(BottomMirror, ReflectsMinusOneAndScattersOne)
{
    BottomMirror b;
    EXPECT_EQ(b.Name(), "Mirror");
    double m = 0, p = 0;
    b.Reflection(0, Angle(37.0), m, p);
    EXPECT_EQ(m, 1.0);
    EXPECT_EQ(p, -std::numbers::pi);
    const auto r = b.Reflection(0u, Angle(37.0));
    EXPECT_EQ(r.real(), -1.0);
    // Magnitude 1 with phase -pi has a sine that rounds to about 1.2e-16 rather than 0, so only
    // the imaginary part needs a tolerance; the cosine is exactly -1.
    EXPECT_NEAR(r.imag(), 0.0, 1e-15);
    // Scattering strength 1.0 (0 dB), not 0.
    EXPECT_EQ(b.ScatterStrength(0, Angle(10.0), Angle(70.0), HorAngle(0.0)), 1.0);
    EXPECT_EQ(b.RmsHeight(), 0.0);
}

TEST(BottomLambertian, ScattersByLambertsLaw)
{
    BottomLambertian b;
    EXPECT_EQ(b.Name(), "Lambertian");
    // -29 dB = 10^(-2.9) = 0.00125893.
    EXPECT_DOUBLE_EQ(b.GetBackwardLambertParam(), std::pow(10.0, -2.9));
    EXPECT_EQ(b.GetForwardLambertParam(), 1.0);
    // sin 30 deg sin 30 deg = 0.25.
    EXPECT_DOUBLE_EQ(b.ScatterStrength(0, Angle(30.0), Angle(30.0), HorAngle(180.0)),
                     0.25 * std::pow(10.0, -2.9));
    // The sign of the sine carries through with no clamping or absolute value: sin(-30 deg) sin(30
    // deg) = -0.5 x 0.5 = -0.25.
    EXPECT_DOUBLE_EQ(b.ScatterStrength(0, Angle(-30.0), Angle(30.0), HorAngle(180.0)),
                     -0.25 * std::pow(10.0, -2.9));
    // sin 90 sin 30 = 0.5, independent of frequency index and sediment.
    ASSERT_TRUE(b.SetBottomType(Bottom::eRoughRock));
    EXPECT_DOUBLE_EQ(b.ScatterStrength(3, Angle(90.0), Angle(30.0), HorAngle(0.0)),
                     0.5 * std::pow(10.0, -2.9));
}

TEST(BottomLambertian, ReflectsWithCosineSquaredMagnitude)
{
    BottomLambertian b;
    // The phase starts at 1 so that reading 0 afterwards proves the call wrote it.
    double m = 0, p = 1;
    b.Reflection(0, Angle(0.0), m, p);
    EXPECT_EQ(m, 1.0);
    EXPECT_EQ(p, 0.0);
    b.Reflection(0, Angle(90.0), m, p);
    // In double precision cos(90 deg) is about 6e-17, not 0, so its square near 4e-33 is checked
    // against a bound instead of for equality.
    EXPECT_LT(m, 1e-30);
    ASSERT_TRUE(b.SetForwardLambertParam(0.5));
    b.Reflection(0, Angle(60.0), m, p); // 0.5 cos^2 60 = 0.125
    EXPECT_DOUBLE_EQ(m, 0.125);
    // With zero phase the complex form carries the whole magnitude in its real part.
    EXPECT_DOUBLE_EQ(b.Reflection(0u, Angle(60.0)).real(), 0.125);
    EXPECT_EQ(b.RmsHeight(), 0.0);
}

// Both limits are inclusive, and a refused value must leave the last accepted one in place.
TEST(BottomLambertian, LinearSettersAcceptZeroToOneOnly)
{
    BottomLambertian b;
    EXPECT_TRUE(b.SetForwardLambertParam(0.0));
    EXPECT_TRUE(b.SetForwardLambertParam(1.0));
    EXPECT_TRUE(b.SetBackwardLambertParam(0.0));
    for (double bad : {-0.01, 1.01})
    {
        // A fresh capture for each bad value keeps the expected count at two, one error per
        // setter.
        LogCapture log;
        EXPECT_FALSE(b.SetForwardLambertParam(bad));
        EXPECT_FALSE(b.SetBackwardLambertParam(bad));
        const auto errors = log.Texts(eLogType::Error);
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_EQ(errors[0],
                  fmt::format("Lambertian bottom - mu out of bounds (0 ≤ mu ≤ 1, {} provided)", bad));
    }
    EXPECT_EQ(b.GetForwardLambertParam(), 1.0);
    EXPECT_EQ(b.GetBackwardLambertParam(), 0.0);
    // NaN compares false with everything, so a range check that only looks for values below 0 or
    // above 1 would let it through.
    EXPECT_FALSE(b.SetForwardLambertParam(std::nan("")));
    EXPECT_EQ(b.GetForwardLambertParam(), 1.0);
}

// The setters store the linear value 10^(dB/10): 0 dB gives 1, the upper limit of the linear
// range, -10 dB gives 0.1 and -3 dB gives 0.501187.
TEST(BottomLambertian, DecibelSettersAcceptZeroAndBelow)
{
    BottomLambertian b;
    EXPECT_TRUE(b.SetBackwardLambertParamdB(0.0));
    EXPECT_EQ(b.GetBackwardLambertParam(), 1.0);
    EXPECT_TRUE(b.SetBackwardLambertParamdB(-10.0));
    EXPECT_DOUBLE_EQ(b.GetBackwardLambertParam(), 0.1);
    EXPECT_TRUE(b.SetForwardLambertParamdB(-3.0));
    EXPECT_NEAR(b.GetForwardLambertParam(), 0.501187, 1e-6);
    LogCapture log;
    // 0.5 dB would be about 1.122 in linear terms, above the limit of 1, so it is refused and the
    // stored 0.1 survives.
    EXPECT_FALSE(b.SetBackwardLambertParamdB(0.5));
    ASSERT_EQ(log.Texts(eLogType::Error).size(), 1u);
    EXPECT_EQ(log.Texts(eLogType::Error)[0], "Lambertian bottom - mu out of bounds (mu ≤ 0, 0.5 provided)");
    EXPECT_DOUBLE_EQ(b.GetBackwardLambertParam(), 0.1);
}

} // namespace
} // namespace talv
