/*
 * Checks the tables and lookups of the propagation grid against values worked out by hand. Where
 * prepared data are examined, the inputs go in first through ReadBottom, SetSSP or SetFreqVec;
 * InitGrid then cuts the bottom to the maximum range and fills the slowness and attenuation
 * tables. The bottom and surface lookups and the linear resampling work without InitGrid. Refusals
 * are seen in the return value and in a LogCapture made before the refused call.
 */
#include "environment/FakeGrid.h"

#include "LengthLists.h"
#include "environment/PhysicalParams.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace talv
{
namespace
{

using test::Lengths;
using test::Metres;

// Bottom profile 0 m: 20 m, 5000 m: 40 m, 10000 m: 60 m.
class FakeGridProfile : public ::testing::Test
{
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so no test in this fixture runs on
    // the default bottom instead.
    void SetUp() override
    {
        ASSERT_TRUE(m_Grid.ReadBottom(m_Dir.Write("b.txt", "1D 3 5000 0 20 5000 40 10000 60")));
    }
    test::TempFolder m_Dir;
    FakeGrid m_Grid;
};

TEST_F(FakeGridProfile, CutsTheProfileAtTheMaximumRange)
{
    ASSERT_TRUE(m_Grid.InitGrid(false, Length(7000.0), Angle()));
    // 7000 m lies between the points at 5000 and 10000 m. The cut ends with a new point at 7000 m
    // that repeats the last depth kept, 40 m; interpolation would have given 40 + 20 * 2000 / 5000
    // = 48.
    EXPECT_EQ(Metres(m_Grid.Ranges()), (std::vector<double>{0, 5000, 7000}));
    EXPECT_EQ(Metres(m_Grid.BottomDepthsCut()), (std::vector<double>{20, 40, 40}));
    EXPECT_EQ(m_Grid.ZBtmMin(), 20.0);
    // The extremes follow the cut profile, so the 60 m point at 10000 m no longer counts.
    EXPECT_EQ(m_Grid.ZBtmMax(), 40.0);
    // The grid's own profile is not cut.
    EXPECT_EQ(m_Grid.RangeMax(), 10000.0);
}

TEST_F(FakeGridProfile, KeepsTheWholeProfileWithinTheMaximumRange)
{
    ASSERT_TRUE(m_Grid.InitGrid(false, Length(20000.0), Angle()));
    EXPECT_EQ(Metres(m_Grid.Ranges()), (std::vector<double>{0, 5000, 10000}));
    EXPECT_EQ(Metres(m_Grid.BottomDepthsCut()), (std::vector<double>{20, 40, 60}));
    EXPECT_EQ(m_Grid.ZBtmMax(), 60.0);
}

TEST_F(FakeGridProfile, ProfileRangeEqualToTheMaximumRangeStays)
{
    ASSERT_TRUE(m_Grid.InitGrid(false, Length(5000.0), Angle()));
    // The closing point is added even when a profile point already sits at the maximum, so 5000
    // appears twice. Code that divides by the distance between neighbouring ranges has to expect a
    // step of 0 here.
    EXPECT_EQ(Metres(m_Grid.Ranges()), (std::vector<double>{0, 5000, 5000}));
    EXPECT_EQ(Metres(m_Grid.BottomDepthsCut()), (std::vector<double>{20, 40, 40}));
}

TEST_F(FakeGridProfile, BottomDepthAndSlope)
{
    // Slope of both segments: 20 m over 5000 m = 0.004.
    struct Case
    {
        double range;
        double depth;
        double slope;
    };
    // Depth is the segment's first depth plus slope times distance: 40 + 0.004 * 2500 = 50 at 7500
    // m, 60 + 0.004 * 2000 = 68 at 12000 m, 20 - 0.004 * 1000 = 16 at -1000 m. Grid::BottomDepth
    // differs, as it holds the end depths outside the profile.
    const Case cases[] = {
        {5000, 40, 0.004},  {0, 20, 0.004},     {2500, 30, 0.004}, {7500, 50, 0.004},
        {10000, 60, 0.004}, {12000, 68, 0.004}, // beyond the last point: the last segment continues
        {-1000, 16, 0.004},                     // before the first point: segment 0
    };
    for (const auto& c : cases)
    {
        double depth = -1;
        double slope = -1;
        EXPECT_NEAR(m_Grid.BtmDptG(Length(c.range), depth, slope), c.depth, 1e-9) << c.range;
        EXPECT_NEAR(depth, c.depth, 1e-9) << c.range;
        EXPECT_NEAR(slope, c.slope, 1e-12) << c.range;
        // The pair form gives the slope first and the depth second, the reverse of the output
        // arguments above.
        const auto [pairSlope, pairDepth] = m_Grid.BtmDptG(Length(c.range));
        EXPECT_NEAR(pairDepth, c.depth, 1e-9);
        EXPECT_NEAR(pairSlope, c.slope, 1e-12);
    }
}

TEST(FakeGrid, BottomSlopeFollowsEachSegment)
{
    test::TempFolder dir;
    FakeGrid grid;
    // Segments: 0-100 m rising 10 m (slope 0.1), 100-200 m falling 30 m (slope -0.3).
    ASSERT_TRUE(grid.ReadBottom(dir.Write("b.bty", "'L' 3 0 50 0.1 60 0.2 30")));
    double depth = 0;
    double slope = 0;
    grid.BtmDptG(Length(150.0), depth, slope);
    EXPECT_NEAR(depth, 45.0, 1e-9);
    EXPECT_NEAR(slope, -0.3, 1e-12);
    // 100 m belongs to both segments. The depth is 60 m from either side, but the slope is taken
    // from the segment that starts there, -0.3 and not 0.1.
    grid.BtmDptG(Length(100.0), depth, slope);
    EXPECT_NEAR(depth, 60.0, 1e-9);
    EXPECT_NEAR(slope, -0.3, 1e-12);
}

TEST(FakeGrid, SurfaceIsFlatAtZero)
{
    FakeGrid grid;
    double depth = -1;
    double slope = -1;
    EXPECT_EQ(grid.SrfDptG(Length(300.0), depth, slope), 0.0);
    EXPECT_EQ(depth, 0.0);
    EXPECT_EQ(slope, 0.0);
    EXPECT_EQ(grid.SrfDptG(Length(300.0)), std::make_pair(0.0, 0.0));
}

TEST(FakeGrid, RangesNotIncreasingAreRefused)
{
    test::TempFolder dir;
    FakeGrid grid;
    // Reading the Bellhop form refuses decreasing ranges but not equal ones, so this file loads.
    // InitGrid is stricter: two points at the same range leave the slope between them undefined.
    ASSERT_TRUE(grid.ReadBottom(dir.Write("b.bty", "'L' 3 0 20 0 25 10 30")));
    test::LogCapture log;
    EXPECT_FALSE(grid.InitGrid(false, Length(5000.0), Angle()));
    EXPECT_EQ(log.Count(eLogType::Error, "Range in grid is not monotonically increasing!"), 1);
}

TEST(FakeGrid, SlownessTablesFollowTheProfile)
{
    FakeGrid grid;
    ASSERT_TRUE(grid.SetSSP(Lengths({0, 100, 300}), {1500, 1400, 1450}));
    // The default bottom spans 0 to 10000 m, so the cut at 1000 m leaves two ranges, and both
    // carry the one sound speed profile.
    ASSERT_TRUE(grid.InitGrid(false, Length(1000.0), Angle()));
    EXPECT_EQ(grid.NumDepths(0), 3);
    EXPECT_EQ(grid.NumDepths(1), 3);
    const auto& t = grid.Tables();
    EXPECT_EQ(t.profileDepths[1][2], 300.0);
    const double s0 = 1.0 / (1500.0 * 1500.0);
    const double s1 = 1.0 / (1400.0 * 1400.0);
    const double s2 = 1.0 / (1450.0 * 1450.0);
    // The slowness tables are flat and hold 1 / c^2; their first three entries are the three
    // depths at range 0.
    EXPECT_DOUBLE_EQ(t.slowness2[1], s1);
    // A gradient entry is the difference to the next depth divided by the layer thickness, 100 m
    // and then 200 m. The last depth has no layer below it and repeats the gradient above.
    EXPECT_DOUBLE_EQ(t.slowness2DepthGrad[0], (s1 - s0) / 100.0);
    EXPECT_DOUBLE_EQ(t.slowness2DepthGrad[1], (s2 - s1) / 200.0);
    EXPECT_DOUBLE_EQ(t.slowness2DepthGrad[2], t.slowness2DepthGrad[1]);
    EXPECT_NEAR(t.slowness2DepthGradInterp[0], (s1 - s0) / 100.0, 1e-20);
    // Both profile rows are the same, so nothing changes with range.
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_NEAR(t.slowness2RangeGrad[k], 0.0, 1e-20);
    }
    // Depth step over the first range step (0 to 1000 m): 100 / 1000.
    EXPECT_DOUBLE_EQ(t.depthRangeSlope[0][0], 0.1);
    EXPECT_DOUBLE_EQ(t.depthRangeSlope[0][1], 0.2);
}

TEST(FakeGrid, AttenuationTables)
{
    FakeGrid grid;
    ASSERT_TRUE(grid.SetSSP(Lengths({0, 1000}), {1500, 1480}));
    ASSERT_TRUE(grid.SetFreqVec({10000, 30000}));
    ASSERT_TRUE(grid.InitGrid(false, Length(2000.0), Angle()));
    const auto& t = grid.Tables();
    for (int f = 0; f < 2; ++f)
    {
        const double freq = f == 0 ? 10000.0 : 30000.0;
        // Absorption times the profile's sound speed (the absorption itself uses 1500 m/s).
        const double top = AbsorptionTR9407(freq, 20, 35, 8, 1500, 0) * 1500.0;
        const double bottom = AbsorptionTR9407(freq, 20, 35, 8, 1500, 1000) * 1480.0;
        const double grad = (bottom - top) / 1000.0;
        EXPECT_NEAR(t.attenSpeed[f][0][0], top, 1e-12 * top);
        EXPECT_NEAR(t.attenSpeed[f][1][1], bottom, 1e-12 * bottom);
        EXPECT_NEAR(t.attenDepthGrad[f][0][0], grad, 1e-9 * std::fabs(grad));
        // With two depths there is a single layer, so its gradient also stands at the last depth.
        EXPECT_NEAR(t.attenDepthGrad[f][0][1], grad, 1e-9 * std::fabs(grad));
        EXPECT_NEAR(t.attenDepthGradInterp[f][0][0], grad, 1e-9 * std::fabs(grad));
        EXPECT_NEAR(t.attenRangeGrad[f][1][1], 0.0, 1e-12 * top);
    }
}

TEST(FakeGrid, VolumeAbsorption)
{
    FakeGrid grid;
    ASSERT_TRUE(grid.SetSSP(Lengths({0, 50}), {1500, 1500}));
    ASSERT_TRUE(grid.SetFreqVec({10000}));
    ASSERT_TRUE(grid.InitGrid(false, Length(100.0), Angle()));
    EXPECT_DOUBLE_EQ(grid.GetVlmAtn(0, 0, 0, 10000), AbsorptionTR9407(10000, 20, 35, 8, 1500, 0));
    // Both sides of the line above use the same formula; this fixed number, 0.7455 dB/km / 1000 /
    // 8.686 in nepers per metre, would catch a change in it.
    EXPECT_NEAR(grid.GetVlmAtn(0, 0, 0, 10000), 8.582e-5, 1e-8);

    std::vector<double> out;
    ASSERT_TRUE(grid.VlmAtn(0, 1, out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_DOUBLE_EQ(out[1], AbsorptionTR9407(10000, 20, 35, 8, 1500, 50));

    test::LogCapture log;
    // The cut at 100 m gives the ranges 0 and 100, so index 2 is the first one past the end; with
    // one frequency, index 1 is.
    EXPECT_FALSE(grid.VlmAtn(0, 2, out));
    EXPECT_EQ(log.Count(eLogType::Error, "Range input to Grid::VlmAtn is invalid"), 1);
    EXPECT_FALSE(grid.VlmAtn(1, 0, out));
    EXPECT_EQ(log.Count(eLogType::Error, "Frequency input to Grid::VlmAtn is invalid"), 1);

    // The switch acts at once on GetVlmAtn and VlmAtn. The attenSpeed table is filled by InitGrid,
    // so it is checked after a second call.
    grid.SetUseAttenuation(false);
    EXPECT_EQ(grid.GetVlmAtn(0, 0, 0, 10000), 0.0);
    ASSERT_TRUE(grid.VlmAtn(0, 0, out));
    EXPECT_EQ(out, (std::vector<double>{0, 0}));
    ASSERT_TRUE(grid.InitGrid(false, Length(100.0), Angle()));
    EXPECT_EQ(grid.Tables().attenSpeed[0][0][1], 0.0);
}

TEST(FakeGrid, InputsBeyondTheTablesAreRefused)
{
    {
        FakeGrid grid;
        // SetFreqVec takes eight frequencies without complaint; the limit of seven is applied in
        // InitGrid.
        ASSERT_TRUE(grid.SetFreqVec({1, 2, 3, 4, 5, 6, 7, 8}));
        test::LogCapture log;
        EXPECT_FALSE(grid.InitGrid(false, Length(1000.0), Angle()));
        EXPECT_EQ(
            log.Count(eLogType::Error, "Grid - The propagation grid holds at most 7 frequencies (8 given)"),
            1);
        // Nothing was prepared: the constructor's ranges stand.
        EXPECT_EQ(Metres(grid.Ranges()), (std::vector<double>{0, 10000}));
        ASSERT_TRUE(grid.SetFreqVec({1, 2, 3, 4, 5, 6, 7}));
        EXPECT_TRUE(grid.InitGrid(false, Length(1000.0), Angle()));
    }
    {
        // 1024 depths not starting at 0 become 1025 once 0 m is added.
        std::vector<double> depths(1024);
        for (std::size_t i = 0; i < depths.size(); ++i)
        {
            depths[i] = static_cast<double>(i + 1);
        }
        FakeGrid grid;
        // SetSSP counts the 1024 depths it is given, before the one at 0 m is added, so the list
        // passes there and InitGrid has to refuse it.
        ASSERT_TRUE(grid.SetSSP(Lengths(depths), std::vector<double>(1024, 1500)));
        ASSERT_EQ(grid.NumSSP(), 1025u);
        test::LogCapture log;
        EXPECT_FALSE(grid.InitGrid(false, Length(1000.0), Angle()));
        EXPECT_EQ(log.Count(eLogType::Error,
                            "Grid - The propagation grid holds at most 1024 SSP depths (1025 given)"),
                  1);
    }
}

TEST(FakeGrid, LinearResamplingRule)
{
    FakeGrid grid;
    const std::vector<double> x{0, 10, 20};
    const std::vector<double> y{1, 3, 4};
    const std::vector<double> q{-5, 0, 5, 10, 15, 25};
    std::vector<double> out(q.size());
    ASSERT_TRUE(grid.LinearInterpolation(x, y, q, out));
    // Held ends outside; 1 + 5 * 0.2 = 2 and 3 + 5 * 0.1 = 3.5 inside.
    EXPECT_EQ(out, (std::vector<double>{1, 1, 2, 3, 3.5, 4}));

    // A single point holds its value on both sides.
    const std::vector<double> one{7};
    const std::vector<double> around{6, 8};
    std::vector<double> held(2);
    // The same list serves as position and value: one point at 7 with the value 7.
    ASSERT_TRUE(grid.LinearInterpolation(one, one, around, held));
    EXPECT_EQ(held, (std::vector<double>{7, 7}));
}

} // namespace
} // namespace talv
