#include "platform/Pose.h"

#include "MotionChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

} // namespace
} // namespace talv
