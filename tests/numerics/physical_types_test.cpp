/*
 * Checks the value types for angles, lengths, speeds and times: construction, arithmetic,
 * conversion between them and text output. Angles carry degrees and radians side by side, so many
 * comparisons are exact to show that neither unit is recomputed from the other. The conversions
 * tested are implicit ones, which lets specific types be passed where general ones are expected.
 */
#include "numerics/PhysicalTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <type_traits>

using namespace talv;

// Adding a virtual function or a hand-written copy constructor or destructor to one of these types
// would stop the build here.
static_assert(std::is_trivially_copyable_v<Angle> && std::is_trivially_copyable_v<HorAngle> &&
              std::is_trivially_copyable_v<VerAngle> && std::is_trivially_copyable_v<Length> &&
              std::is_trivially_copyable_v<Speed> && std::is_trivially_copyable_v<Time>);

namespace
{
// Takes the general type on purpose, so that the call with a HorAngle below compiles only while
// that type converts to Angle.
double HalfOfRad(const Angle& a)
{
    return a.rad() / 2;
}
} // namespace

TEST(PhysicalTypes, AngleFromDegreesAndRadians)
{
    EXPECT_EQ(Angle().deg(), 0.0);
    EXPECT_EQ(Angle().rad(), 0.0);
    const Angle right(90.0);
    EXPECT_EQ(right.deg(), 90.0);
    EXPECT_DOUBLE_EQ(right.rad(), std::numbers::pi / 2);
    // Radians are the degrees times the constant, not the degrees divided by its inverse.
    EXPECT_EQ(Angle(33.3).rad(), 33.3 * 0.017453292519943295);

    const Angle half = Angle::FromRad(std::numbers::pi);
    // Exact equality: the radians handed in are kept, not rebuilt from the degrees, which could
    // change the last digit.
    EXPECT_EQ(half.rad(), std::numbers::pi);
    EXPECT_DOUBLE_EQ(half.deg(), 180.0);
    EXPECT_EQ(Angle::FromRad(1.0).deg(), 57.29577951308232);
}

TEST(PhysicalTypes, AngleArithmeticIsFieldByField)
{
    const Angle a(90.0);
    const Angle b = Angle::FromRad(1.5707963267948966);
    const Angle sum = a + b;
    // Each unit is summed on its own. Converting the summed degrees to radians could round
    // differently from adding the two radian values.
    EXPECT_EQ(sum.deg(), a.deg() + b.deg());
    EXPECT_EQ(sum.rad(), a.rad() + b.rad());
    const Angle diff = Angle(10.0) - Angle(30.0);
    EXPECT_DOUBLE_EQ(diff.deg(), -20.0);
    EXPECT_DOUBLE_EQ(diff.rad(), -20.0 * std::numbers::pi / 180);
    // No wrapping into a range.
    const Angle big = Angle(350.0) + Angle(20.0);
    EXPECT_DOUBLE_EQ(big.deg(), 370.0);
    EXPECT_EQ((-Angle(5.0)).deg(), -5.0);
}

TEST(PhysicalTypes, HorizontalAndVerticalAnglesAreAngles)
{
    const HorAngle bearing(45.0);
    const VerAngle depression = VerAngle::FromRad(std::numbers::pi / 6);
    EXPECT_DOUBLE_EQ(HalfOfRad(bearing), std::numbers::pi / 8);
    EXPECT_DOUBLE_EQ(depression.deg(), 30.0);
    const HorAngle width = bearing + HorAngle(15.0);
    EXPECT_DOUBLE_EQ(width.deg(), 60.0);
    EXPECT_DOUBLE_EQ((-depression).rad(), -std::numbers::pi / 6);
    // Arithmetic keeps the specific type; falling back to Angle would let bearings and depressions
    // be mixed unnoticed.
    static_assert(std::is_same_v<decltype(bearing - bearing), HorAngle>);
    static_assert(std::is_same_v<decltype(depression + depression), VerAngle>);
}

TEST(PhysicalTypes, DegreesConvertToAngle)
{
    const Degrees latitude(-33.5);
    const Angle a = latitude;
    EXPECT_EQ(a.deg(), -33.5);
    EXPECT_DOUBLE_EQ(a.rad(), -33.5 * std::numbers::pi / 180);
    EXPECT_LT(Degrees(1.0), Degrees(2.0));
}

TEST(PhysicalTypes, OneNumberTypes)
{
    EXPECT_EQ(Length(12.5).m(), 12.5);
    EXPECT_EQ(Speed(1500.0).mps(), 1500.0);
    EXPECT_EQ(Time(0.25).s(), 0.25);
    EXPECT_EQ(Length().m(), 0.0);
    EXPECT_LT(Length(1.0), Length(2.0));
}

TEST(PhysicalTypes, TimeFromEpochTruncatesToWholeSeconds)
{
    // Truncation goes toward zero on both sides of the epoch: -1999 ms gives -1 s, where rounding
    // down would give -2 s.
    EXPECT_EQ(Time(EpochTimeMs::FromMs(1999)).s(), 1.0);
    EXPECT_EQ(Time(EpochTimeMs::FromMs(-1999)).s(), -1.0);
    // One day and half a second after the epoch; the half second is dropped, leaving 86400.
    const Time t = EpochTimeMs(DateTime{1970, 1, 2, 0, 0, 0.5});
    EXPECT_EQ(t.s(), 86400.0);
}

TEST(PhysicalTypes, FormatTimeAsDuration)
{
    // The unit follows the size: milliseconds for 0.012, seconds for 1.5, minutes and seconds from
    // 60.
    EXPECT_EQ(fmt::format("{}", Time(1.5)), "1.5 s");
    EXPECT_EQ(fmt::format("{}", Time(60.0)), "1m:0s");
    EXPECT_EQ(fmt::format("ping at {}", Time(0.012)), "ping at 12 ms");
}

TEST(PhysicalTypes, FormatLengthShortest)
{
    EXPECT_EQ(fmt::format("{}", Length(12.5)), "12.5");
    EXPECT_EQ(fmt::format("{}", Length(0.1)), "0.1");
    // As many digits as are needed to read back the same double, so 0.1 above stays "0.1".
    EXPECT_EQ(fmt::format("{}", Length(1.0 / 3.0)), "0.3333333333333333");
    EXPECT_EQ(fmt::format("{}", Length(100.0)), "100");
    // Length accepts no precision. fmt::runtime moves the check of the format string to run time,
    // where the exception can be observed.
    EXPECT_THROW((void)fmt::format(fmt::runtime("{:.2f}"), Length(1.0)), fmt::format_error);
}
