#include "propagation/Eigenrays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace talv
{
namespace
{

// A straight ray from the source to a point at this range and depth, in water of speed c.
SEigenray StraightRay(const Eigen::Vector3d& source, double range, double depth, double c, double amplitude,
                      double phase = 0)
{
    SEigenray e;
    e.m_SourcePos = {source.x(), source.y(), source.z()};
    e.m_ReceiverRange = range;
    e.m_ReceiverDepth = depth;
    e.m_PathLength = std::hypot(range, depth - source.z());
    e.m_TravelTime = e.m_PathLength / c;
    e.m_LaunchAngle = std::atan2(depth - source.z(), range);
    e.m_ArrivalAngle = e.m_LaunchAngle;
    e.m_Amplitude = amplitude;
    e.m_Phase = phase;
    e.m_SoundSpeed = c;
    return e;
}

TEST(EigenrayInterp, StraightLineWhenTabulatedRaysAreOff)
{
    Eigenrays table;
    table.SetIsUsingEigenrays(false);
    const Eigen::Vector3d a(0, 0, 10);
    const Eigen::Vector3d b(30, 40, 10);
    const SInterpVals v = table.InterpValues(a, b, 0, 0, 0, 0);
    EXPECT_DOUBLE_EQ(v.m_Range, 50.0);
    EXPECT_DOUBLE_EQ(v.m_PathLength, 50.0);
    EXPECT_DOUBLE_EQ(v.m_TravelTime, 50.0 / 1500.0);
    EXPECT_DOUBLE_EQ(v.m_Amplitude, 0.02);
    EXPECT_EQ(v.m_Phase, 0.0);
    EXPECT_EQ(v.m_LaunchAngle.rad(), 0.0);
    EXPECT_EQ(v.m_ArrivalAngle.rad(), 0.0);
    EXPECT_DOUBLE_EQ(v.m_Bearing.rad(), std::atan2(40.0, 30.0));
    EXPECT_DOUBLE_EQ(v.m_Bearing.deg(), std::atan2(40.0, 30.0) * 180 / std::numbers::pi);
    EXPECT_EQ(v.m_Depth, 10.0);

    // In 1480 m/s water the straight line is timed at the table's speed; 30 m down is a 90-degree elevation.
    ASSERT_TRUE(table.SetSoundSpeed(Speed(1480.0)));
    const SInterpVals down = table.InterpValues(a, Eigen::Vector3d(0, 0, 40), 0, 0, 0, 0);
    EXPECT_DOUBLE_EQ(down.m_TravelTime, 30.0 / 1480.0);
    EXPECT_DOUBLE_EQ(down.m_LaunchAngle.deg(), 90.0);
}

// Two range columns at 10 m and 20 m on one depth row at 10 m.
class OneRowTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Table.Resize(2, 1));
        ASSERT_TRUE(m_Table.SetRanges(Length(10.0), Length(10.0)));
        ASSERT_TRUE(m_Table.SetDepths(Length(10.0), Length(1.0)));
    }
    void Put(std::uint64_t column, const SEigenray& e) { m_Table(0, column, 0).push_back(e); }

    Eigenrays m_Table;
    const Eigen::Vector3d m_Source{0, 0, 10};
};

TEST_F(OneRowTable, HalfwayBetweenMatchingRaysGivesTheirMeans)
{
    SEigenray e0 = StraightRay(m_Source, 10, 10, 1500, 0.1, 0.2);
    SEigenray e1 = StraightRay(m_Source, 20, 10, 1480, 0.05, 0.4);
    Put(0, e0);
    Put(1, e1);
    const Eigen::Vector3d b(9, 12, 10); // 15 m away
    const SInterpVals v = m_Table.InterpValues(m_Source, b, 0, 0, 0, 0);
    EXPECT_DOUBLE_EQ(v.m_Amplitude, 0.075);
    EXPECT_DOUBLE_EQ(v.m_Phase, 0.3);
    EXPECT_DOUBLE_EQ(v.m_PathLength, 15.0);
    EXPECT_DOUBLE_EQ(v.m_TravelTime, (10.0 / 1500 + 20.0 / 1480) / 2);
    EXPECT_DOUBLE_EQ(v.m_Range, 15.0);
    EXPECT_EQ(v.m_Depth, 10.0);
    EXPECT_DOUBLE_EQ(v.m_Bearing.rad(), std::atan2(12.0, 9.0));

    // Beyond the pair the same line extrapolates: at 25 m, 0.1 - 1.5 * 0.05.
    const SInterpVals far = m_Table.InterpValues(m_Source, Eigen::Vector3d(25, 0, 10), 1, 0, 0, 0);
    EXPECT_DOUBLE_EQ(far.m_Amplitude, 0.025);
    EXPECT_DOUBLE_EQ(far.m_PathLength, 25.0);
}

TEST_F(OneRowTable, SourceDepthCorrectionUsesTheLaunchAngle)
{
    // Both rays launched at 30 degrees from 10 m; their tabulated receiver depth stays at 10 m so that
    // the receiver correction compares like with like.
    SEigenray e0 = StraightRay(m_Source, 10, 10, 1500, 0.1);
    SEigenray e1 = StraightRay(m_Source, 20, 10, 1480, 0.05);
    const double base = (e0.m_TravelTime + e1.m_TravelTime) / 2;
    Put(0, e0);
    Put(1, e1);
    const Eigen::Vector3d shallower(0, 0, 8);
    const Eigen::Vector3d b(15, 0, 10);
    // Launch angle 0: a source 2 m shallower changes nothing.
    EXPECT_DOUBLE_EQ(m_Table.InterpValues(shallower, b, 0, 0, 0, 0).m_TravelTime, base);

    m_Table(0, 0, 0)[0].m_LaunchAngle = std::numbers::pi / 6;
    // 2 m × sin 30° over the speed of the ray in the upper column (1480 m/s).
    EXPECT_NEAR(m_Table.InterpValues(shallower, b, 0, 0, 0, 0).m_TravelTime, base + 2 * 0.5 / 1480, 1e-15);

    // The receiver correction: b 3 m above the tabulated 10 m with a 30-degree arrival subtracts
    // 3 × 0.5 / 1480 (a single row always corrects).
    m_Table(0, 0, 0)[0].m_LaunchAngle = 0;
    m_Table(0, 0, 0)[0].m_ArrivalAngle = std::numbers::pi / 6;
    EXPECT_NEAR(m_Table.InterpValues(m_Source, Eigen::Vector3d(15, 0, 7), 0, 0, 0, 0).m_TravelTime,
                base - 3 * 0.5 / 1480, 1e-15);
    // Without the correction only the range interpolation remains.
    EXPECT_DOUBLE_EQ(
        m_Table.InterpValues1D(m_Source, Eigen::Vector3d(15, 0, 7), 0, 0, 0, 0, false).m_TravelTime, base);
}

TEST_F(OneRowTable, DifferentBouncesFallBackToThePerturbedLowerRay)
{
    SEigenray e0 = StraightRay(m_Source, 10, 10, 1500, 0.1, 0.7);
    SEigenray e1 = StraightRay(m_Source, 20, 10, 1500, 0.05, 0.4);
    e1.m_NumBottomBounces = 1;
    Put(0, e0);
    Put(1, e1);
    // At 15 m the lower ray (10 m long, horizontal) is scaled by 1 + (15 - 10) × 15 / 10² = 1.75; a
    // horizontal ray between points at its own depths needs no end correction.
    const SInterpVals v = m_Table.InterpValues(m_Source, Eigen::Vector3d(15, 0, 10), 0, 0, 0, 0);
    EXPECT_DOUBLE_EQ(v.m_PathLength, 17.5);
    EXPECT_DOUBLE_EQ(v.m_TravelTime, 17.5 / 1500);
    EXPECT_EQ(v.m_Amplitude, 0.1);
    EXPECT_EQ(v.m_Phase, 0.7);
    EXPECT_EQ(v.m_Range, 15.0);
}

TEST_F(OneRowTable, MissingRayInTheNextColumnFallsBackToThePerturbedLowerRay)
{
    Put(0, StraightRay(m_Source, 10, 10, 1500, 0.1));
    Put(0, StraightRay(m_Source, 10, 10, 1500, 0.08));
    Put(1, StraightRay(m_Source, 20, 10, 1500, 0.05));
    const SInterpVals v = m_Table.InterpValues(m_Source, Eigen::Vector3d(15, 0, 10), 0, 0, 0, 1);
    EXPECT_DOUBLE_EQ(v.m_PathLength, 17.5);
    EXPECT_EQ(v.m_Amplitude, 0.08);
}

TEST_F(OneRowTable, LowerColumnWithoutRayKUsesTheLookedUpCell)
{
    // The point lies in the last column, which holds two rays; the column before it holds one.
    Put(0, StraightRay(m_Source, 10, 10, 1500, 0.1));
    Put(1, StraightRay(m_Source, 20, 10, 1500, 0.05));
    Put(1, StraightRay(m_Source, 20, 10, 1500, 0.04, 0.9));
    // Ray 1 of column 1 (20 m) scaled to 24 m: 1 + (24 - 20) × 24 / 20² = 1.24, length 24.8.
    const SInterpVals v = m_Table.InterpValues(m_Source, Eigen::Vector3d(24, 0, 10), 1, 0, 0, 1);
    EXPECT_DOUBLE_EQ(v.m_PathLength, 24.8);
    EXPECT_DOUBLE_EQ(v.m_TravelTime, 24.8 / 1500);
    EXPECT_EQ(v.m_Amplitude, 0.04);
    EXPECT_EQ(v.m_Phase, 0.9);

    // A ray number no cell holds: nothing to add.
    const SInterpVals none = m_Table.InterpValues(m_Source, Eigen::Vector3d(24, 0, 10), 1, 0, 0, 5);
    EXPECT_EQ(none.m_Amplitude, 0.0);
    EXPECT_EQ(none.m_Range, 24.0);
}

TEST(EigenrayInterp, OneColumnTablePerturbsTheCellsRay)
{
    Eigenrays table;
    ASSERT_TRUE(table.Resize(1, 1));
    ASSERT_TRUE(table.SetRanges(Length(0.0), Length(10.0)));
    const Eigen::Vector3d source(0, 0, 10);
    table(0, 0, 0).push_back(StraightRay(source, 10, 10, 1500, 0.3, 0.1));
    // Same scaling as above: 17.5 m at 15 m range.
    const SInterpVals v = table.InterpValues(source, Eigen::Vector3d(0, 15, 10), 0, 0, 0, 0);
    EXPECT_DOUBLE_EQ(v.m_PathLength, 17.5);
    EXPECT_EQ(v.m_Amplitude, 0.3);
    EXPECT_DOUBLE_EQ(v.m_Bearing.deg(), 90.0);
}

// Two columns (10 m, 20 m) and two rows (0 m, 10 m); the rays of row 1 are the straight paths from a
// source at 0 m, those of row 0 are horizontal (launched flat from 0 m).
class TwoRowTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Table.Resize(2, 2));
        ASSERT_TRUE(m_Table.SetRanges(Length(10.0), Length(10.0)));
        ASSERT_TRUE(m_Table.SetDepths(Length(0.0), Length(10.0)));
        m_Table(0, 0, 0).push_back(StraightRay(m_Source, 10, 0, 1500, 0.1, 1.0));
        m_Table(0, 1, 0).push_back(StraightRay(m_Source, 20, 0, 1500, 0.05, 1.0));
        m_Table(0, 0, 1).push_back(StraightRay(m_Source, 10, 10, 1500, 0.2, 2.0));
        m_Table(0, 1, 1).push_back(StraightRay(m_Source, 20, 10, 1500, 0.1, 2.0));
    }

    Eigenrays m_Table;
    const Eigen::Vector3d m_Source{0, 0, 0};
};

TEST_F(TwoRowTable, PointOnTheNextRowGivesThatRowsValues)
{
    // At 10 m range and 10 m depth, asked through row 0: all weight on row 1, whose ray at column 0 is
    // the 45-degree path of length 10 √2.
    const SInterpVals v = m_Table.InterpValues(m_Source, Eigen::Vector3d(10, 0, 10), 0, 0, 0, 0);
    EXPECT_DOUBLE_EQ(v.m_PathLength, 10 * std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(v.m_TravelTime, 10 * std::sqrt(2.0) / 1500);
    EXPECT_DOUBLE_EQ(v.m_Amplitude, 0.2);
    EXPECT_DOUBLE_EQ(v.m_Phase, 2.0);
    EXPECT_NEAR(v.m_LaunchAngle.deg(), 45.0, 1e-12);
    EXPECT_NEAR(v.m_LaunchAngle.rad(), std::numbers::pi / 4, 1e-15);
    EXPECT_NEAR(v.m_ArrivalAngle.deg(), 45.0, 1e-12);
    EXPECT_EQ(v.m_Range, 10.0);
    EXPECT_EQ(v.m_Depth, 10.0);
}

TEST_F(TwoRowTable, HalfwayBetweenRowsAveragesThem)
{
    // At 15 m range and 5 m depth: row 0 gives amplitude 0.075, row 1 gives 0.15; their mean 0.1125.
    // Lengths: row 0 gives 15, row 1 the mean of 10√2 and √500.
    const SInterpVals v = m_Table.InterpValues(m_Source, Eigen::Vector3d(15, 0, 5), 0, 0, 0, 0);
    EXPECT_DOUBLE_EQ(v.m_Amplitude, 0.1125);
    EXPECT_DOUBLE_EQ(v.m_Phase, 1.5);
    EXPECT_DOUBLE_EQ(v.m_PathLength, (15 + (10 * std::sqrt(2.0) + std::sqrt(500.0)) / 2) / 2);
    // Launch angles are those of the lower columns: 0 and 45 degrees.
    EXPECT_NEAR(v.m_LaunchAngle.deg(), 22.5, 1e-12);
}

TEST_F(TwoRowTable, LastRowAndPointsAboveTheFirstUseOneRowWithTheReceiverCorrection)
{
    // Row 1 is the last: the 45-degree ray of column 0 corrected from 10 m to 12 m depth subtracts
    // (10 - 12) sin 45° / 1500 from the interpolated time.
    const SInterpVals last = m_Table.InterpValues(m_Source, Eigen::Vector3d(10, 0, 12), 0, 1, 0, 0);
    EXPECT_NEAR(last.m_TravelTime, 10 * std::sqrt(2.0) / 1500 + 2 * std::sin(std::numbers::pi / 4) / 1500,
                1e-15);

    // Above the first row: raise the depth origin to 5 m so that a point at 2 m lies above it.
    ASSERT_TRUE(m_Table.SetDepths(Length(5.0), Length(10.0)));
    m_Table(0, 0, 0)[0].m_ArrivalAngle = std::numbers::pi / 6;
    const SInterpVals above = m_Table.InterpValues(m_Source, Eigen::Vector3d(10, 0, 2), 0, 0, 0, 0);
    // Row 0's rays were tabulated at 0 m: (0 - 2) × sin 30° is subtracted.
    EXPECT_NEAR(above.m_TravelTime, 10.0 / 1500 + 2 * 0.5 / 1500, 1e-15);
    EXPECT_DOUBLE_EQ(above.m_Amplitude, 0.1);
}

TEST_F(TwoRowTable, NextRowWithoutRayKUsesThisRowAlone)
{
    m_Table(0, 0, 0).push_back(StraightRay(m_Source, 10, 0, 1500, 0.01, 3.0));
    m_Table(0, 1, 0).push_back(StraightRay(m_Source, 20, 0, 1500, 0.01, 3.0));
    const SInterpVals v = m_Table.InterpValues(m_Source, Eigen::Vector3d(15, 0, 5), 0, 0, 0, 1);
    EXPECT_DOUBLE_EQ(v.m_Amplitude, 0.01);
    EXPECT_DOUBLE_EQ(v.m_Phase, 3.0);
}

TEST(EigenrayPerturb, VerticalPathUsesTheRaysOwnSpeed)
{
    Eigenrays table;
    SEigenray e = StraightRay(Eigen::Vector3d(0, 0, 0), 100, 0, 1480, 1);
    double time = 0;
    double length = 0;
    Angle bearing;
    Angle launch;
    Angle arrival;
    const Eigen::Vector3d a(5, 5, 0);
    const Eigen::Vector3d b(5, 5, 30);
    ASSERT_TRUE(table.PerturbRay(a, b, e, time, length, bearing, launch, arrival));
    EXPECT_DOUBLE_EQ(length, 30.0);
    EXPECT_DOUBLE_EQ(time, 30.0 / 1480);
    // Without a travel time the table's speed.
    e.m_TravelTime = 0;
    ASSERT_TRUE(table.PerturbRay(a, b, e, time, length, bearing, launch, arrival));
    EXPECT_DOUBLE_EQ(time, 30.0 / 1500);
}

TEST(EigenrayPerturb, TimeScalesExactlyWithTheLength)
{
    Eigenrays table;
    double time = 0;
    double length = 0;
    Angle bearing;
    Angle launch;
    Angle arrival;

    // A horizontal ray 100 m long at 10 m; the source moved 2 m down. The new path is the straight
    // line √(100² + 2²) and its time that length over 1500 m/s.
    const SEigenray flat = StraightRay(Eigen::Vector3d(0, 0, 10), 100, 10, 1500, 1);
    ASSERT_TRUE(table.PerturbRay(Eigen::Vector3d(0, 0, 12), Eigen::Vector3d(100, 0, 10), flat, time, length,
                                 bearing, launch, arrival));
    EXPECT_NEAR(length, std::sqrt(10004.0), 1e-12);
    EXPECT_NEAR(time, std::sqrt(10004.0) / 1500, 1e-15);
    EXPECT_EQ(launch.rad(), 0.0);

    // A 30-degree ray from 10 m reaching 100 m range; the source moved 2 m down. The far end stays, so
    // the new length is the distance from the moved source to it (about 1 m shorter), and the time is
    // that over 1500 m/s; the first-order update would be Δ²/(c(L + Δ)) ≈ 5.8 µs off.
    const double depth = 10 + 100 * std::tan(std::numbers::pi / 6);
    const SEigenray steep = StraightRay(Eigen::Vector3d(0, 0, 10), 100, depth, 1500, 1);
    const Eigen::Vector3d a(0, 0, 12);
    const Eigen::Vector3d b(100, 0, depth);
    ASSERT_TRUE(table.PerturbRay(a, b, steep, time, length, bearing, launch, arrival));
    EXPECT_NEAR(length, (b - a).norm(), 1e-10);
    EXPECT_NEAR(time, (b - a).norm() / 1500, 1e-13);
    EXPECT_NEAR(launch.deg(), 30.0, 1e-12);
}

TEST(EigenrayPerturb, Helpers)
{
    EXPECT_EQ(Eigenrays::GetScaleDiff(12, 10, 0), 0.0);
    EXPECT_DOUBLE_EQ(Eigenrays::GetScaleDiff(12, 10, 20), 0.06);
    EXPECT_EQ(Eigenrays::GetScaleDiff(12, 10, -3), 0.0);
    const Eigen::Vector3d p0(1, 2, 3);
    const Angle h(40.0);
    const Angle v(-25.0);
    const Eigen::Vector3d u(std::cos(h.rad()) * std::cos(v.rad()), std::sin(h.rad()) * std::cos(v.rad()),
                            std::sin(v.rad()));
    // An unmoved start leaves the length unchanged, in either direction along the ray.
    EXPECT_NEAR(Eigenrays::GetPathDiff(p0, p0, 7.5, h, v), 0.0, 1e-12);
    EXPECT_NEAR(Eigenrays::GetPathDiff(p0, p0, -7.5, h, v), 0.0, 1e-12);
    // p1 on the ray 4.5 m from p0: the segment's far end lies 3 m from it, 3 - 7.5.
    EXPECT_NEAR(Eigenrays::GetPathDiff(p0, p0 + 4.5 * u, 7.5, h, v), -4.5, 1e-12);
    // p1 4 m across the ray from p0, at right angles (the horizontal normal): √(7.5² + 4²) - 7.5 = 1.
    const Eigen::Vector3d across(-std::sin(h.rad()), std::cos(h.rad()), 0);
    EXPECT_NEAR(Eigenrays::GetPathDiff(p0, p0 + 4 * across, 7.5, h, v), 1.0, 1e-12);
}

TEST(EigenrayBuried, ChoosesTheClosestArrivalAngle)
{
    auto table = std::make_shared<Eigenrays>();
    ASSERT_TRUE(table->Resize(1, 1));
    ASSERT_TRUE(table->SetRanges(Length(0.0), Length(10.0)));
    const Eigen::Vector3d a(0, 0, 0);
    const Eigen::Vector3d b(5, 0, 0);
    SInterpVals out;
    out.m_Amplitude = -1;
    EXPECT_FALSE(BottomBuriedEigenRays(table, 0, Angle(10.0), a, b, out));
    EXPECT_EQ(out.m_Amplitude, -1.0);
    EXPECT_FALSE(BottomBuriedEigenRays(nullptr, 0, Angle(10.0), a, b, out));

    SEigenray e = StraightRay(a, 5, 0, 1500, 0.1);
    // Arrival angles in radians that binary fractions hold exactly, so that distances tie exactly.
    for (double arrival : {1.0, 0.25, 0.75})
    {
        e.m_ArrivalAngle = arrival;
        e.m_Amplitude = arrival / 10;
        (*table)(0, 0, 0).push_back(e);
    }
    // 0.5 rad lies 0.25 from both 0.25 and 0.75: the first of them wins.
    ASSERT_TRUE(BottomBuriedEigenRays(table, 0, Angle::FromRad(0.5), a, b, out));
    EXPECT_DOUBLE_EQ(out.m_Amplitude, 0.025);
    EXPECT_EQ(out.m_ArrivalAngle.rad(), 0.25);
    ASSERT_TRUE(BottomBuriedEigenRays(table, 0, Angle::FromRad(0.95), a, b, out));
    EXPECT_DOUBLE_EQ(out.m_Amplitude, 0.1);

    // Straight-line mode: the one candidate is the straight line (arrival 0, amplitude 1 / 5 m).
    table->SetIsUsingEigenrays(false);
    ASSERT_TRUE(BottomBuriedEigenRays(table, 0, Angle::FromRad(0.95), a, b, out));
    EXPECT_DOUBLE_EQ(out.m_Amplitude, 0.2);
    EXPECT_EQ(out.m_ArrivalAngle.rad(), 0.0);
}

} // namespace
} // namespace talv
