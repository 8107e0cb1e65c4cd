/*
 * Drives a motion controller along a list of poses, one step per ping. A path is set whole or
 * built point by point, Init puts the platform at its first point, and each later ping time moves
 * it on until the points run out and the call returns false. The distance grows with the steps
 * taken, not with the clock. The tests also cover the fallback to a default point, refused input,
 * the rewind for a second run, and why the start position has to be set after the path.
 */
#include "platform/MotionUserPath.h"

#include "MotionChecks.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace talv
{
namespace
{

using test::VectorNear;

// The yaw goes through the constructor, which computes the direction too; a test that needs a
// stale direction has to assign m_Yaw afterwards.
Dof Point(double x, double y, double z, double yaw = 0.0)
{
    return Dof({x, y, z}, Angle(), Angle(), Angle(yaw));
}

TEST(UserPathController, StepsOnePointPerPingAndStopsAtTheEnd)
{
    UserPathController motion;
    EXPECT_EQ(motion.Name(), "User Path");
    ASSERT_TRUE(motion.SetPath({Point(0, 0, 5), Point(3, 4, 5, 90), Point(3, 4, 17)}));
    ASSERT_TRUE(motion.Init());
    EXPECT_EQ(motion.GetCurDof().m_Pos, Eigen::Vector3d(0, 0, 5));

    // The ping times do not matter: each non-zero time steps one point.
    ASSERT_TRUE(motion.SetCurPingTime(0.0));
    // Time 0 marks the first ping, which is sent from the first point, so it must succeed without
    // a step.
    EXPECT_EQ(motion.GetCurDof().m_Pos, Eigen::Vector3d(0, 0, 5));
    // The argument is ignored: the result is the length of the steps taken so far, still 0 here
    // although 123 s is asked for.
    EXPECT_EQ(motion.DistAtTime(123.0), 0.0);
    ASSERT_TRUE(motion.SetCurPingTime(0.1));
    EXPECT_EQ(motion.GetCurDof().m_Pos, Eigen::Vector3d(3, 4, 5));
    EXPECT_EQ(motion.GetCurMotion().m_Time, 0.1);
    EXPECT_TRUE(VectorNear(motion.GetCurMotion().m_Dof.m_Direction, Eigen::Vector3d::UnitY(), 1e-15));
    EXPECT_DOUBLE_EQ(motion.DistAtTime(0.0), 5.0); // 3-4-5 triangle
    ASSERT_TRUE(motion.SetCurPingTime(50.0));
    EXPECT_EQ(motion.GetCurDof().m_Pos, Eigen::Vector3d(3, 4, 17));
    EXPECT_DOUBLE_EQ(motion.DistAtTime(0.0), 17.0); // then 12 m down

    // No fourth point: the platform stops pinging, the pose and the distance stay at the last point.
    EXPECT_FALSE(motion.SetCurPingTime(51.0));
    // A second refusal shows that the end of the path is a lasting state and that further calls
    // add no distance.
    EXPECT_FALSE(motion.SetCurPingTime(52.0));
    EXPECT_EQ(motion.GetCurDof().m_Pos, Eigen::Vector3d(3, 4, 17));
    EXPECT_DOUBLE_EQ(motion.DistAtTime(0.0), 17.0);

    // Within a ping the pose does not change, and the speed is 0.
    EXPECT_EQ(motion.GetDofPing(0.4).m_Pos, Eigen::Vector3d(3, 4, 17));
    EXPECT_EQ(motion.CurSpeed(), 0.0);
    EXPECT_EQ(motion.TimeAtDist(Length(5.0)), 0.0);
}

TEST(UserPathController, ARepeatedRunStartsAgainAtTheFirstPoint)
{
    UserPathController motion;
    ASSERT_TRUE(motion.SetPath({Point(0, 0, 5), Point(1, 0, 5), Point(2, 0, 5)}));
    ASSERT_TRUE(motion.Init());
    // Time 0 stays on the first point, 1 and 2 step to the second and third, so the call at 3 s
    // finds no point left.
    for (double t : {0.0, 1.0, 2.0})
        ASSERT_TRUE(motion.SetCurPingTime(t));
    EXPECT_FALSE(motion.SetCurPingTime(3.0));

    motion.ResetTime();
    ASSERT_TRUE(motion.SetCurPingTime(0.0));
    EXPECT_EQ(motion.GetCurDof().m_Pos, Eigen::Vector3d(0, 0, 5));
    EXPECT_EQ(motion.GetCurMotion().m_Time, 0.0);
    ASSERT_TRUE(motion.SetCurPingTime(1.0));
    EXPECT_EQ(motion.GetCurDof().m_Pos, Eigen::Vector3d(1, 0, 5));
}

TEST(UserPathController, WithoutAPathPingsOnceAtTheDefaultPoint)
{
    UserPathController motion;
    ASSERT_TRUE(motion.Init());
    // The default point counts as a path of one point, so the first ping succeeds and the second
    // already runs out.
    EXPECT_EQ(motion.NumPath(), 1u);
    EXPECT_EQ(motion.GetCurDof().m_Pos, Eigen::Vector3d(0, 0, 10));
    EXPECT_EQ(motion.GetCurDof().m_Direction, Eigen::Vector3d::UnitX());
    ASSERT_TRUE(motion.SetCurPingTime(0.0));
    EXPECT_FALSE(motion.SetCurPingTime(1.0));
}

TEST(UserPathController, ALoadedEmptyPathFailsInitAndNeverSteps)
{
    UserPathController motion;
    // An empty list is accepted here and refused by Init. It is not the same as no path at all,
    // which would fall back to the default point.
    ASSERT_TRUE(motion.SetPath({}));
    test::LogCapture log;
    EXPECT_FALSE(motion.Init());
    EXPECT_TRUE(log.HasError("User path - The loaded path holds no point"));
    // Time 0 asks for no step and so succeeds even without points; 1.0 asks for a next point and
    // fails.
    EXPECT_TRUE(motion.SetCurPingTime(0.0));
    EXPECT_FALSE(motion.SetCurPingTime(1.0));
    EXPECT_EQ(motion.DistAtTime(0.0), 0.0);
}

TEST(UserPathController, RefusesAPointAboveTheSurfaceAndKeepsTheOldPath)
{
    UserPathController motion;
    ASSERT_TRUE(motion.SetPath({Point(9, 9, 9)}));
    test::LogCapture log;
    EXPECT_FALSE(motion.SetPath({Point(0, 0, 5), Point(0, 0, 3), Point(0, 0, -2)}));
    // Entries are counted from 1 in this message: the third point, at z = -2, is the bad one. The
    // two valid points before it are not taken over either.
    EXPECT_TRUE(log.HasError("User-defined path entry #3 invalid"));
    ASSERT_EQ(motion.NumPath(), 1u);
    EXPECT_EQ(motion.Path()[0].m_Pos, Eigen::Vector3d(9, 9, 9));
    // The refusal leaves no loaded path: Init falls back to the default point.
    ASSERT_TRUE(motion.Init());
    EXPECT_EQ(motion.GetCurDof().m_Pos, Eigen::Vector3d(0, 0, 10));
}

TEST(UserPathController, StartPositionMovesThePathOnlyWhenSetAfterIt)
{
    const std::vector<Dof> path{Point(10, 20, 5), Point(11, 20, 6)};
    {
        UserPathController motion;
        ASSERT_TRUE(motion.SetStartPos({0, 0, 50}));
        ASSERT_TRUE(motion.SetPath(path));
        ASSERT_TRUE(motion.Init());
        // The path set later wins over the start position, so its points stay where they were
        // given.
        EXPECT_EQ(motion.GetCurDof().m_Pos, Eigen::Vector3d(10, 20, 5));
    }
    {
        UserPathController motion;
        ASSERT_TRUE(motion.SetPath(path));
        ASSERT_TRUE(motion.SetStartPos({0, 0, 50}));
        ASSERT_TRUE(motion.Init());
        // The whole path is shifted by (0, 0, 50) - (10, 20, 5) = (-10, -20, 45), which takes the
        // second point from (11, 20, 6) to (1, 0, 51).
        EXPECT_EQ(motion.GetCurDof().m_Pos, Eigen::Vector3d(0, 0, 50));
        ASSERT_TRUE(motion.SetCurPingTime(1.0));
        EXPECT_EQ(motion.GetCurDof().m_Pos, Eigen::Vector3d(1, 0, 51));
    }
    UserPathController motion;
    test::LogCapture log;
    EXPECT_FALSE(motion.SetStartPos({0, 0, -1}));
    EXPECT_TRUE(log.HasError("Platform starting position must be in the water column (-1m < 0)"));
}

TEST(UserPathController, AddPathPointStartsOrExtendsThePath)
{
    UserPathController motion;
    Dof first = Point(1, 1, 1);
    first.m_Yaw = Angle(90.0); // direction left at +x: kept in the pose, recomputed in the motion
    ASSERT_TRUE(motion.AddPathPoint(first));
    EXPECT_EQ(motion.GetCurDof().m_Direction, Eigen::Vector3d::UnitX());
    EXPECT_TRUE(VectorNear(motion.GetCurMotion().m_Dof.m_Direction, Eigen::Vector3d::UnitY(), 1e-15));
    ASSERT_TRUE(motion.AddPathPoint(Point(4, 5, 1)));
    // The first added point replaced the default one; had it been appended, the count would be 3.
    EXPECT_EQ(motion.NumPath(), 2u);
    ASSERT_TRUE(motion.Init());
    ASSERT_TRUE(motion.SetCurPingTime(1.0));
    EXPECT_DOUBLE_EQ(motion.DistAtTime(0.0), 5.0);
}

} // namespace
} // namespace talv
