#include "platform/Pose.h"

#include "MotionChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace talv
{
namespace
{

using test::VectorNear;

TEST(Dof, ZeroPosePointsAlongX)
{
    const Dof dof;
    EXPECT_EQ(dof.m_Pos, Eigen::Vector3d::Zero());
    EXPECT_EQ(dof.m_Direction, Eigen::Vector3d::UnitX());
}

TEST(Dof, DirectionIsTheTurnedBodyXAxis)
{
    // Rz(yaw) Ry(pitch) Rx(roll) applied to (1, 0, 0) is (cos y cos p, sin y cos p, -sin p): roll
    // does not move the nose, a positive pitch raises it (z is positive down).
    const double c30 = std::sqrt(3.0) / 2.0;
    const double h = std::sqrt(0.5);
    struct Case
    {
        double roll, pitch, yaw;
        Eigen::Vector3d expected;
    };
    const Case cases[] = {
        {0, 0, 0, {1, 0, 0}},       {0, 0, 90, {0, 1, 0}},       {0, 0, 180, {-1, 0, 0}},
        {0, 0, -90, {0, -1, 0}},    {45, 0, 0, {1, 0, 0}},       {0, 30, 0, {c30, 0, -0.5}},
        {0, -30, 0, {c30, 0, 0.5}}, {0, 30, 90, {0, c30, -0.5}}, {20, 60, 45, {h * 0.5, h * 0.5, -c30}},
    };
    for (const Case& c : cases)
    {
        const Dof dof({1, 2, 3}, Angle(c.roll), Angle(c.pitch), Angle(c.yaw));
        EXPECT_TRUE(VectorNear(dof.m_Direction, c.expected, 1e-12))
            << c.roll << " " << c.pitch << " " << c.yaw;
        EXPECT_NEAR(dof.m_Direction.norm(), 1.0, 1e-12);
    }
}

TEST(Dof, DirectionFollowsTheAnglesOnlyWhenRecomputed)
{
    Dof dof;
    dof.m_Yaw = Angle(90.0);
    EXPECT_EQ(dof.m_Direction, Eigen::Vector3d::UnitX());
    dof.ComputeDirection();
    EXPECT_TRUE(VectorNear(dof.m_Direction, Eigen::Vector3d::UnitY(), 1e-15));
}

TEST(Motion, RecomputesTheDirectionOfItsPose)
{
    Dof dof;
    dof.m_Yaw = Angle(180.0); // direction deliberately left at +x
    const Motion m(dof, 2.5, 3.0);
    EXPECT_TRUE(VectorNear(m.m_Dof.m_Direction, Eigen::Vector3d(-1, 0, 0), 1e-15));
    EXPECT_EQ(m.m_Time, 2.5);
    EXPECT_EQ(m.m_Speed, 3.0);
}

TEST(CheckDofEntry, RefusesPosesAboveTheSurface)
{
    Dof dof;
    EXPECT_TRUE(CheckDofEntry(dof));
    dof.m_Pos.z() = 12.0;
    EXPECT_TRUE(CheckDofEntry(dof));
    dof.m_Pos.z() = -0.001;
    EXPECT_FALSE(CheckDofEntry(dof));
}

std::vector<Trajectory> Records(std::initializer_list<double> times)
{
    std::vector<Trajectory> out;
    for (double t : times)
    {
        Trajectory r;
        r.m_Time = t;
        out.push_back(r);
    }
    return out;
}

std::vector<double> Times(const std::vector<Trajectory>& records)
{
    std::vector<double> out;
    for (const Trajectory& r : records)
        out.push_back(r.m_Time);
    return out;
}

TEST(ShiftTrajectoryTime, StartsTheRecordsAtZero)
{
    auto records = Records({5, 7, 9});
    ShiftTrajectoryTime(records);
    EXPECT_EQ(Times(records), (std::vector<double>{0, 2, 4}));

    std::vector<Trajectory> none;
    ShiftTrajectoryTime(none);
    EXPECT_TRUE(none.empty());
}

TEST(ShiftTrajectoryTime, SubtractsAGivenTime)
{
    auto records = Records({5, 7, 9});
    ShiftTrajectoryTime(records, Time(1.5));
    EXPECT_EQ(Times(records), (std::vector<double>{3.5, 5.5, 7.5}));
}

TEST(PoseDistance, NeitherOverflowsNorUnderflows)
{
    EXPECT_DOUBLE_EQ(PoseDistance({3, 4, 12}, {0, 0, 0}), 13.0);
    EXPECT_DOUBLE_EQ(PoseDistance({1, 1, 1}, {1, 1, 1}), 0.0);
    // Squaring 1e200 overflows and squaring 1e-200 underflows a double; the distances do not.
    EXPECT_DOUBLE_EQ(PoseDistance({3e200, 4e200, 0}, {0, 0, 0}), 5e200);
    EXPECT_DOUBLE_EQ(PoseDistance({3e-200, 0, 4e-200}, {0, 0, 0}), 5e-200);
}

// Three pings 1 s apart: (0, 0, 10) heading yaw 350 at 2 m/s, (2, 0, 10) yaw 10 at 4 m/s, (2, 3, 12)
// yaw 10. Sampled every 0.25 s: 9 records from 0 s to 2 s, each a straight-line share of the way between
// its two pings; the yaw crosses north the short way (350, 355, 0, 5, 10).
TEST(SampleMotions, InterpolatesBetweenThePingsAtTheInterval)
{
    const std::vector<Motion> pings = {Motion(Dof({0, 0, 10}, Angle(0), Angle(0), Angle(350)), 0.0, 2.0),
                                       Motion(Dof({2, 0, 10}, Angle(0), Angle(0), Angle(10)), 1.0, 4.0),
                                       Motion(Dof({2, 3, 12}, Angle(0), Angle(4), Angle(10)), 2.0, 4.0)};
    const std::vector<Motion> samples = SampleMotions(pings, 0.25);
    ASSERT_EQ(samples.size(), 9u);
    const double yaws[] = {350, 355, 360, 365, 370};
    for (std::size_t i = 0; i < samples.size(); ++i)
    {
        const double t = 0.25 * static_cast<double>(i);
        EXPECT_DOUBLE_EQ(samples[i].m_Time, t) << i;
        const Eigen::Vector3d expected =
            t <= 1.0 ? Eigen::Vector3d(2 * t, 0, 10) : Eigen::Vector3d(2, 3 * (t - 1), 10 + 2 * (t - 1));
        EXPECT_TRUE(VectorNear(samples[i].m_Dof.m_Pos, expected, 1e-12)) << i;
        if (i < 5)
        {
            EXPECT_NEAR(std::remainder(samples[i].m_Dof.m_Yaw.deg() - yaws[i], 360.0), 0.0, 1e-9) << i;
            EXPECT_NEAR(samples[i].m_Speed, 2.0 + 2.0 * t, 1e-12) << i;
        }
        else
        {
            EXPECT_NEAR(samples[i].m_Dof.m_Pitch.deg(), 4.0 * (t - 1), 1e-12) << i;
        }
        // The direction follows the interpolated angles.
        EXPECT_TRUE(VectorNear(
            samples[i].m_Dof.m_Direction,
            Dof(expected, samples[i].m_Dof.m_Roll, samples[i].m_Dof.m_Pitch, samples[i].m_Dof.m_Yaw)
                .m_Direction,
            1e-12))
            << i;
    }
}

TEST(SampleMotions, EdgeCases)
{
    const Motion one(Dof({1, 2, 3}, Angle(0), Angle(0), Angle(45)), 5.0, 1.0);
    // One record: itself. No records, or an interval not above 0: nothing.
    const auto single = SampleMotions({one}, 0.1);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].m_Dof.m_Pos, one.m_Dof.m_Pos);
    EXPECT_EQ(single[0].m_Time, 5.0);
    EXPECT_TRUE(SampleMotions({}, 0.1).empty());
    EXPECT_TRUE(SampleMotions({one, one}, 0.0).empty());
    EXPECT_TRUE(SampleMotions({one, one}, -1.0).empty());
    // An interval longer than the span: the first record alone. A span of 0.3 s at 0.1 s: four records,
    // the last on the last ping although 0.3 / 0.1 rounds below 3.
    Motion later = one;
    later.m_Time = 5.3;
    EXPECT_EQ(SampleMotions({one, later}, 1.0).size(), 1u);
    EXPECT_EQ(SampleMotions({one, later}, 0.1).size(), 4u);
}

} // namespace
} // namespace talv
