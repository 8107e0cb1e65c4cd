/*
 * Checks the one-dimensional interpolants: constant, nearest and linear on even steps, linear on
 * uneven steps, and natural cubic splines for real and complex samples. The tests load samples
 * through a constructor or SetData, query Data with an extrapolation behaviour, and compare with
 * values worked out by hand. SetData refuses bad samples by returning false and logging an error,
 * so a LogCapture has to exist before the calls whose messages are counted. Its counts add up over
 * its lifetime, so a later expectation includes the messages of earlier calls in the same test.
 */
#include "numerics/Interpolants.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

using namespace talv::math;
constexpr auto kWarning = talv::eLogType::Warning;
using talv::test::LogCapture;

namespace
{

// Not one of the named behaviours; the cast reaches the branch that warns and gives zero.
const auto kUndefined = static_cast<eExtrapBehavior>(7);

} // namespace

// ---- acceptance of evenly spaced abscissas (every step against the first one, 1 % rule)

struct UniformCase
{
    std::vector<double> x;
    bool accepted;
    const char* message; // error expected when refused
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the abscissas of
// a failing case instead of raw bytes.
void PrintTo(const UniformCase& c, std::ostream* os)
{
    *os << "x = {";
    for (double v : c.x)
    {
        *os << ' ' << v;
    }
    *os << " }";
}

class UniformAcceptance : public ::testing::TestWithParam<UniformCase>
{
};

TEST_P(UniformAcceptance, BothUniformKindsAgree)
{
    const UniformCase& c = GetParam();
    // The ordinates match x in length and are all 1, so the abscissas alone decide whether the
    // data is accepted.
    const std::vector<double> y(c.x.size(), 1.0);
    InterpNearestUniform1D nearest;
    InterpLinearUniform1D linear;
    LogCapture log;
    EXPECT_EQ(nearest.SetData(c.x, y), c.accepted);
    EXPECT_EQ(linear.SetData(c.x, y), c.accepted);
    if (!c.accepted)
    {
        // One error from each of the two objects, both caught by the same log.
        EXPECT_EQ(log.Count(talv::eLogType::Error, c.message), 2);
    }
    else
    {
        EXPECT_EQ(log.Size(), 0u);
    }
}

// The second step of {0, 1, 2.03} is 1.03 against a first step of 1, so it breaks the 1 % rule.
// Which message appears depends on the first step: zero or negative gives the "increasing" text,
// as for {1, 0, 1}, while {0, 1, 1} starts well and fails on spacing with a second step of 0.
INSTANTIATE_TEST_SUITE_P(
    Steps, UniformAcceptance,
    ::testing::Values(
        UniformCase{{0, 1, 2.005}, true, ""},           // 0.5 % off
        UniformCase{{0, 1, 2, 3.004, 4.008}, true, ""}, // each step near the first
        UniformCase{
            {0, 1, 2.03}, false, "Uniform interpolation - x-coordinates must be equally spaced"}, // 3 % off
        UniformCase{{0, 1, 1}, false, "Uniform interpolation - x-coordinates must be equally spaced"},
        UniformCase{
            {2, 1, 0}, false, "Uniform interpolation - x entries must be increasing and also not equal"},
        UniformCase{
            {0, 0, 0}, false, "Uniform interpolation - x entries must be increasing and also not equal"},
        UniformCase{
            {1, 0, 1}, false, "Uniform interpolation - x entries must be increasing and also not equal"},
        UniformCase{{5, 3}, true, ""}, // two points: nothing tested beyond the sizes
        UniformCase{
            {0}, false, "Interpolation - x and y must be the same size and have at least two points"}));

TEST(Interpolants, SizeMismatchIsRefusedAndKeepsPreviousData)
{
    InterpLinear1D lin({0, 1, 2}, {0, 10, 20});
    LogCapture log;
    EXPECT_FALSE(lin.SetData({0, 1}, {5, 6, 7}));
    EXPECT_EQ(log.Count(talv::eLogType::Error,
                        "Interpolation - x and y must be the same size and have at least two points"),
              1);
    // The sizes agree here, so it is the order that fails: 2 is followed by 1.
    EXPECT_FALSE(lin.SetData({0, 2, 1}, {5, 6, 7}));
    EXPECT_EQ(log.Count(talv::eLogType::Error, "Interpolation - x must be monotonically increasing"), 1);
    // Both refusals left the first samples in place: halfway between 10 and 20.
    EXPECT_DOUBLE_EQ(lin.Data(1.5, eExtrapZero), 15.0);
}

TEST(Interpolants, QueriesWithoutDataGiveZero)
{
    for (const char* name : {"Constant", "Uniform nearest", "Uniform linear", "Linear", "Cubic spline"})
    {
        const auto interp = CreateInterpolant1D(name);
        ASSERT_TRUE(interp) << name;
        // With no samples there is no end value to hold, so nearest extrapolation gives zero as
        // well.
        EXPECT_EQ(interp->Data(0.0, eExtrapNearest), 0.0) << name;
        EXPECT_EQ(interp->Data(3.0, eExtrapZero), 0.0) << name;
    }
    InterpCubic1Dc c;
    EXPECT_EQ(c.Data(1.0, eExtrapNearest), std::complex<double>(0.0, 0.0));
}

TEST(Interpolants, FactoryMakesEachKindByName)
{
    // The cast gives null for an object of another kind, so this checks the concrete type and not
    // just that something was made.
    EXPECT_TRUE(std::dynamic_pointer_cast<Constant1D>(CreateInterpolant1D("Constant")));
    EXPECT_TRUE(std::dynamic_pointer_cast<InterpNearestUniform1D>(CreateInterpolant1D("Uniform nearest")));
    EXPECT_TRUE(std::dynamic_pointer_cast<InterpLinearUniform1D>(CreateInterpolant1D("Uniform linear")));
    EXPECT_TRUE(std::dynamic_pointer_cast<InterpLinear1D>(CreateInterpolant1D("Linear")));
    // Names are matched without regard to case.
    EXPECT_TRUE(std::dynamic_pointer_cast<InterpCubic1D>(CreateInterpolant1D("cubic SPLINE")));
    // An unknown name gives a null pointer, so a caller has to test the result before using it.
    EXPECT_FALSE(CreateInterpolant1D("Quadratic"));
    EXPECT_FALSE(CreateInterpolant1D(""));
}

// ---- Constant1D

TEST(Constant1D, MeanOfSamplesEverywhere)
{
    Constant1D c(4.0);
    EXPECT_EQ(c.Data(-1e9, kUndefined), 4.0);
    // The abscissas play no part; the stored value becomes the mean (1 + 2 + 3) / 3 = 2.
    EXPECT_TRUE(c.SetData({7, 8, 9}, {1, 2, 3}));
    for (double x : {-100.0, 0.0, 8.0, 1e6})
    {
        EXPECT_DOUBLE_EQ(c.Data(x, eExtrapZero), 2.0);
    }
}

TEST(Constant1D, EmptySamplesAreRefusedAndKeepTheValue)
{
    Constant1D c;
    LogCapture log;
    EXPECT_FALSE(c.SetData({}, {}));
    EXPECT_EQ(c.Data(1.0, eExtrapZero), 0.0);
    EXPECT_TRUE(c.SetData(3.5));
    // One abscissa but no ordinates: there is nothing to average, so the call is refused and 3.5
    // stays.
    EXPECT_FALSE(c.SetData({1}, {}));
    EXPECT_EQ(c.Data(1.0, eExtrapZero), 3.5);
    // The text is matched as a part of the message, so both refusals count here.
    EXPECT_EQ(log.Count(talv::eLogType::Error, "Interpolation -"), 2);
}

// ---- InterpNearestUniform1D

TEST(InterpNearestUniform1D, PicksSampleAfterAddingHalfAUnit)
{
    // The index is trunc((x - x0 + 0.5) / dx). With dx = 1 that is ordinary rounding: 0.4 gives
    // trunc(0.9) = 0, 0.6 gives trunc(1.1) = 1 and 1.7 gives trunc(2.2) = 2.
    InterpNearestUniform1D n(0.0, 1.0, {10, 20, 30});
    EXPECT_EQ(n.Data(0.4, eExtrapZero), 10.0);
    EXPECT_EQ(n.Data(0.6, eExtrapZero), 20.0);
    EXPECT_EQ(n.Data(1.7, eExtrapZero), 30.0);
    // Both ends count as outside.
    EXPECT_EQ(n.Data(0.0, eExtrapZero), 0.0);
    EXPECT_EQ(n.Data(0.0, eExtrapNearest), 10.0);
    EXPECT_EQ(n.Data(2.0, eExtrapNearest), 30.0);
    EXPECT_EQ(n.Data(2.0, eExtrapZero), 0.0);
    EXPECT_EQ(n.Data(-5.0, eExtrapNearest), 10.0);
}

TEST(InterpNearestUniform1D, LargeStepLeansToLowerSample)
{
    // The 0.5 is added in units of x and is not half a step, so with dx = 10 the change from the
    // first sample to the second comes at 9.5 and not at 5.
    InterpNearestUniform1D n(0.0, 10.0, {1, 2, 3});
    EXPECT_EQ(n.Data(9.4, eExtrapZero), 1.0); // trunc(9.9 / 10) = 0
    EXPECT_EQ(n.Data(9.6, eExtrapZero), 2.0); // trunc(10.1 / 10) = 1
}

TEST(InterpNearestUniform1D, SmallStepNeverReadsPastLastSample)
{
    // dx = 0.25, x_end = 1: at 0.9 the index trunc(1.4 / 0.25) = 5 lies past the last sample 4.
    InterpNearestUniform1D n(0.0, 0.25, {1, 2, 3, 4, 5});
    // 0.9 lies inside the range, so extrapolation does not step in; the index has to be held at 4.
    EXPECT_EQ(n.Data(0.9, eExtrapZero), 5.0);
    EXPECT_EQ(n.Data(0.1, eExtrapZero), 3.0); // trunc(0.6 / 0.25) = 2
}

TEST(InterpNearestUniform1D, StartAndStepForm)
{
    InterpNearestUniform1D n;
    LogCapture log;
    EXPECT_FALSE(n.SetData(0.0, 1.0, {1.0}));
    EXPECT_EQ(log.Count(talv::eLogType::Error, "Interpolation - Must have at least two points"), 1);
    // The index is a quotient by dx, so a zero step would divide by zero, and a negative one would
    // put the end before the start.
    EXPECT_FALSE(n.SetData(0.0, 0.0, {1.0, 2.0}));
    EXPECT_FALSE(n.SetData(0.0, -1.0, {1.0, 2.0}));
    EXPECT_TRUE(n.SetData(100.0, 5.0, {1, 2, 3}));
    // The end is 100 + 2 * 5 = 110 and counts as outside, so it takes the nearest behaviour to get
    // the last sample.
    EXPECT_EQ(n.Data(110.0, eExtrapNearest), 3.0);
    EXPECT_EQ(n.Data(104.4, eExtrapZero), 1.0); // trunc(4.9 / 5) = 0
}

// ---- InterpLinearUniform1D

TEST(InterpLinearUniform1D, InsideAndOutside)
{
    InterpLinearUniform1D l;
    ASSERT_TRUE(l.SetData({0, 1, 2}, {0, 10, 20}));
    EXPECT_DOUBLE_EQ(l.Data(1.5, eExtrapZero), 15.0);
    EXPECT_DOUBLE_EQ(l.Data(0.25, eExtrapZero), 2.5);
    // Less than one step below x0 truncates to cell 0 and extrapolates along it.
    EXPECT_DOUBLE_EQ(l.Data(-0.5, eExtrapZero), -5.0);
    // -1.5 truncates to cell -1 and is outside. The first sample is 0, so both behaviours give the
    // same value here.
    EXPECT_EQ(l.Data(-1.5, eExtrapNearest), 0.0);
    EXPECT_EQ(l.Data(-1.5, eExtrapZero), 0.0);
    // The last abscissa gives index 2, but the last cell is 1, so it is treated as outside.
    EXPECT_EQ(l.Data(2.0, eExtrapZero), 0.0);
    EXPECT_EQ(l.Data(2.0, eExtrapNearest), 20.0);
    // A quotient this large fits no integer index, yet the query must still be taken as above the
    // range.
    EXPECT_EQ(l.Data(1e300, eExtrapNearest), 20.0);
}

TEST(InterpLinearUniform1D, StartAndStepForm)
{
    // Samples of y = 3x - 1 at x = 2, 2.5, 3, 3.5.
    InterpLinearUniform1D l(2.0, 0.5, {5.0, 6.5, 8.0, 9.5});
    // 2.2 is 0.4 of the way through cell 0: 5 + 0.4 * 1.5 = 5.6.
    EXPECT_DOUBLE_EQ(l.Data(2.2, eExtrapZero), 3 * 2.2 - 1);
    EXPECT_DOUBLE_EQ(l.Data(3.4, eExtrapZero), 3 * 3.4 - 1);
    EXPECT_EQ(l.Data(3.5, eExtrapNearest), 9.5);
}

// ---- InterpLinear1D

TEST(InterpLinear1D, UnevenAbscissas)
{
    InterpLinear1D l({0, 1, 3}, {0, 10, 0});
    EXPECT_DOUBLE_EQ(l.Data(0.5, eExtrapZero), 5.0);
    EXPECT_DOUBLE_EQ(l.Data(2.0, eExtrapZero), 5.0); // halfway down from 10 to 0
    EXPECT_DOUBLE_EQ(l.Data(1.0, eExtrapZero), 10.0);
    EXPECT_DOUBLE_EQ(l.Data(3.0, eExtrapZero), 0.0);
    EXPECT_DOUBLE_EQ(l.Data(0.0, eExtrapZero), 0.0);
}

TEST(InterpLinear1D, LastSampleIsInsideJustPastIsNot)
{
    InterpLinear1D l({0, 1, 2}, {0, 10, 20});
    // The uniform kinds give 0 for this query, because they count the last abscissa as outside.
    EXPECT_DOUBLE_EQ(l.Data(2.0, eExtrapZero), 20.0);
    EXPECT_EQ(l.Data(2.0001, eExtrapZero), 0.0);
    EXPECT_EQ(l.Data(2.0001, eExtrapNearest), 20.0);
    EXPECT_EQ(l.Data(-0.0001, eExtrapNearest), 0.0);
}

TEST(InterpLinear1D, TooCloseAbscissasWarnButAreKept)
{
    InterpLinear1D l;
    LogCapture log;
    // 1e-13 is below the limit of 1e-12 but still positive, so the order check passes and the
    // slope can be computed; the result is a warning and not a refusal.
    EXPECT_TRUE(l.SetData({0, 1e-13, 1}, {0, 0, 1}));
    EXPECT_EQ(log.Count(kWarning, "Linear interpolation - x values are too close"), 1);
    // Second segment runs from (1e-13, 0) to (1, 1).
    EXPECT_DOUBLE_EQ(l.Data(0.5, eExtrapZero), (0.5 - 1e-13) / (1 - 1e-13));
    // Every short step is reported: two of the three steps here are below 1e-12.
    EXPECT_TRUE(l.SetData({0, 4e-13, 8e-13, 1}, {0, 0, 0, 1}));
    // The log still holds the warning of the first call: 1 + 2 = 3.
    EXPECT_EQ(log.Count(kWarning, "Linear interpolation - x values are too close"), 3);
}

TEST(InterpLinear1D, NanQueryReportsUndefinedPath)
{
    InterpLinear1D l({0, 1, 2}, {0, 10, 20});
    LogCapture log;
    // Ordered comparisons with NaN are false, so neither a range test nor a segment matches. The
    // query ends at the last sample, not at the zero that was asked for, and an error is logged.
    EXPECT_EQ(l.Data(std::numeric_limits<double>::quiet_NaN(), eExtrapZero), 20.0);
    EXPECT_EQ(log.Count(talv::eLogType::Error, "Linear 1D - Reached undefined path"), 1);
}

// ---- extrapolation behaviour values

TEST(Interpolants, UndefinedBehaviourWarnsOncePerQueryAndGivesZero)
{
    InterpLinear1D l({0, 1, 2}, {1, 2, 3});
    LogCapture log;
    EXPECT_EQ(l.Data(5.0, kUndefined), 0.0);
    EXPECT_EQ(log.Count(kWarning, "Undefined extrapolation behavior"), 1);
    // Inside the samples the behaviour is not consulted.
    EXPECT_DOUBLE_EQ(l.Data(0.5, kUndefined), 1.5);
    EXPECT_EQ(log.Count(kWarning, "Undefined extrapolation behavior"), 1);

    std::vector<double> out;
    l.Data({-1.0, 0.5, 3.0, 4.0}, out, kUndefined);
    ASSERT_EQ(out.size(), 4u); // grown to fit
    EXPECT_EQ(out[0], 0.0);
    EXPECT_DOUBLE_EQ(out[1], 1.5);
    EXPECT_EQ(out[3], 0.0);
    // Three of the four queries, -1, 3 and 4, lie outside and warn once each: 1 + 3 = 4.
    EXPECT_EQ(log.Count(kWarning, "Undefined extrapolation behavior"), 4);

    Constant1D c(2.0);
    EXPECT_EQ(c.Data(100.0, kUndefined), 2.0);
    // The constant never looks at the behaviour, so the count stays at 4.
    EXPECT_EQ(log.Count(kWarning, "Undefined extrapolation behavior"), 4);
}

TEST(Interpolants, VectorQueryKeepsLongerOutput)
{
    InterpLinearUniform1D l(0.0, 1.0, {0, 10, 20});
    // Longer than the two queries: the results go to the front and the last place keeps its -1, so
    // the size of the output does not tell how many results it holds.
    std::vector<double> out(5, -1.0);
    l.Data({0.5, 1.5}, out, eExtrapZero);
    EXPECT_DOUBLE_EQ(out[0], 5.0);
    EXPECT_DOUBLE_EQ(out[1], 15.0);
    EXPECT_EQ(out[4], -1.0);
}

// ---- cubic splines

TEST(InterpCubic1D, NaturalSplineThroughThreePoints)
{
    // Natural spline through (0, 0), (1, 1), (2, 0), h = 1: the moment equation
    // M0 + 4 M1 + M2 = 6 (y0 - 2 y1 + y2) = -12 with M0 = M2 = 0 gives M1 = -3, so on [0, 1]
    // S(x) = M1 x^3 / 6 + (y1 - M1 / 6) x = 1.5 x - 0.5 x^3 and S(0.5) = 0.75 - 0.0625 = 0.6875.
    InterpCubic1D s({0, 1, 2}, {0, 1, 0});
    EXPECT_NEAR(s.Data(0.5, eExtrapZero), 0.6875, 1e-15);
    EXPECT_NEAR(s.Data(1.5, eExtrapZero), 0.6875, 1e-15); // mirror image
    EXPECT_NEAR(s.Data(0.25, eExtrapZero), 1.5 * 0.25 - 0.5 * 0.25 * 0.25 * 0.25, 1e-15);
    EXPECT_NEAR(s.Data(1.0, eExtrapZero), 1.0, 1e-15);
    EXPECT_EQ(s.Data(2.5, eExtrapZero), 0.0);
    EXPECT_EQ(s.Data(-0.5, eExtrapNearest), 0.0);

    const std::vector<SSplineSegment> seg = GenSplineParams({0, 1, 2}, {0, 1, 0});
    // Three points give two segments, each a cubic in t = x - x0. On the first, d = (M1 - M0) / (6
    // h) = -3 / 6 = -0.5, c = M0 / 2 = 0 and b is the slope at x0, 1.5.
    ASSERT_EQ(seg.size(), 2u);
    EXPECT_DOUBLE_EQ(seg[0].b, 1.5);
    EXPECT_DOUBLE_EQ(seg[0].c, 0.0);
    EXPECT_DOUBLE_EQ(seg[0].d, -0.5);
    EXPECT_DOUBLE_EQ(seg[1].x0, 1.0);
    EXPECT_DOUBLE_EQ(seg[1].c, -1.5); // M1 / 2
}

TEST(InterpCubic1D, TwoPointsGiveTheStraightLine)
{
    // Both moments are end moments and therefore zero, which leaves the line y = 2x.
    InterpCubic1D s({1, 3}, {2, 6});
    EXPECT_DOUBLE_EQ(s.Data(2.0, eExtrapZero), 4.0);
    EXPECT_DOUBLE_EQ(s.Data(1.5, eExtrapZero), 3.0);
}

TEST(InterpCubic1D, ReproducesAStraightLineOnUnevenKnots)
{
    // A natural spline through points of a line is that line.
    const std::vector<double> x{0, 0.3, 1.0, 2.5, 2.7, 4.0};
    std::vector<double> y;
    for (double v : x)
    {
        y.push_back(2.0 * v - 1.0);
    }
    InterpCubic1D s(x, y);
    // One query in each of the five segments, so a wrong coefficient in a single segment shows up.
    for (double q : {0.1, 0.65, 1.9, 2.6, 3.99})
    {
        EXPECT_NEAR(s.Data(q, eExtrapZero), 2.0 * q - 1.0, 1e-12) << q;
    }
}

TEST(InterpCubic1D, ShiftMovesTheCurveUp)
{
    InterpCubic1D s({0, 1, 2}, {0, 1, 0});
    // The operator gives back the shifted curve, so the copy carries the shift too.
    const InterpCubic1D copy = (s += 10.0);
    EXPECT_NEAR(s.Data(0.5, eExtrapZero), 10.6875, 1e-13);
    EXPECT_NEAR(copy.Data(0.5, eExtrapZero), 10.6875, 1e-13);
    // The value held outside moves as well: the first sample 0 becomes 10.
    EXPECT_EQ(s.Data(-1.0, eExtrapNearest), 10.0);
}

TEST(InterpCubic1Dc, RealAndImaginaryPartsEachSplined)
{
    // The imaginary samples are twice the real ones, and a spline is linear in its ordinates, so
    // the imaginary result must be twice the real one.
    InterpCubic1Dc s({0, 1, 2}, {{0, 0}, {1, 2}, {0, 0}});
    const std::complex<double> v = s.Data(0.5, eExtrapZero);
    EXPECT_NEAR(v.real(), 0.6875, 1e-15);
    EXPECT_NEAR(v.imag(), 2 * 0.6875, 1e-15);
    EXPECT_EQ(s.Data(3.0, eExtrapZero), std::complex<double>(0, 0));
    // Both end samples are 0, so nearest and zero extrapolation agree.
    EXPECT_EQ(s.Data(3.0, eExtrapNearest), std::complex<double>(0, 0));
    EXPECT_EQ(s.Data(-3.0, eExtrapNearest), std::complex<double>(0, 0));
    std::vector<std::complex<double>> out;
    s.Data({0.5, 1.0}, out, eExtrapZero);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(out[1].imag(), 2.0, 1e-15);
    EXPECT_EQ(s.X().size(), 3u);
    EXPECT_EQ(s.Y()[1], std::complex<double>(1, 2));

    LogCapture log;
    EXPECT_FALSE(s.SetData({0, 1}, {{1, 1}}));
    EXPECT_EQ(log.Count(talv::eLogType::Error, "x and y must be the same size"), 1);
}
