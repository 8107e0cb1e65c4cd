/*
 * Checks how the linear motion controller turns a start position, bearing, speed and optional
 * stop-and-hop distance into a pose. Settings are made first, Init then prepares the run, and
 * SetCurPingTime moves the platform from ping to ping until ResetTime begins a new run. Without
 * stop-and-hop the pose depends on the time; with it, on the number of pings since the start. The
 * last tests cover conversion between distance and time, and which settings are refused.
 */
#include "platform/MotionLinear.h"

#include "MotionChecks.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace talv
{
namespace
{

using test::VectorNear;

TEST(LinearMotionController, DefaultTrackAfterInit)
{
    LinearMotionController motion;
    EXPECT_EQ(motion.Name(), "Linear");
    ASSERT_TRUE(motion.Init());
    const Dof& dof = motion.GetCurDof();
    // With no setter called, the track starts 10 m deep and runs along +x at 1 m/s. The third
    // coordinate is the depth, positive downwards.
    EXPECT_EQ(dof.m_Pos, Eigen::Vector3d(0, 0, 10));
    EXPECT_EQ(dof.m_Yaw.deg(), 0.0);
    EXPECT_EQ(dof.m_Direction, Eigen::Vector3d::UnitX());
    EXPECT_EQ(motion.GetCurMotion().m_Speed, 1.0);
    EXPECT_EQ(motion.GetCurMotion().m_Time, 0.0);
    EXPECT_EQ(motion.CurSpeed(), 1.0);
    EXPECT_EQ(motion.Depth(), 10.0);
    EXPECT_FALSE(motion.IsStopHop());
}

TEST(LinearMotionController, PositionAtATimeFollowsTheCourse)
{
    // Start (0, 0, 10), speed 2 m/s: after t seconds the platform is 2t metres along the course.
    struct Case
    {
        double bearing, t;
        Eigen::Vector3d expected;
    };
    // Bearing 0 points along +x and 90 along +y. For bearing 30 and 5 s the platform covers 10 m,
    // so x = 10 cos 30 = 8.66 and y = 10 sin 30 = 5. The depth stays the same.
    const Case cases[] = {
        {90, 3, {0, 6, 10}},
        {0, 3, {6, 0, 10}},
        {180, 1, {-2, 0, 10}},
        {30, 5, {10 * std::sqrt(3.0) / 2, 5, 10}},
        {-45, 2, {4 * std::sqrt(0.5), -4 * std::sqrt(0.5), 10}},
    };
    for (const Case& c : cases)
    {
        LinearMotionController motion;
        motion.SetBearing(Angle(c.bearing));
        motion.SetSpeed(Speed(2.0));
        ASSERT_TRUE(motion.Init());
        // GetDof takes the time since the start of the track and needs no ping to be set first.
        const Dof dof = motion.GetDof(c.t);
        EXPECT_TRUE(VectorNear(dof.m_Pos, c.expected, 1e-12)) << c.bearing;
        EXPECT_EQ(dof.m_Yaw.deg(), c.bearing);
        EXPECT_TRUE(VectorNear(
            dof.m_Direction, {std::cos(c.bearing * DEG_TO_RAD), std::sin(c.bearing * DEG_TO_RAD), 0}, 1e-15));
    }
}

TEST(LinearMotionController, PingsMoveAlongTheTrackWithoutStopAndHop)
{
    LinearMotionController motion;
    motion.SetBearing(Angle(90.0));
    motion.SetSpeed(Speed(2.0));
    ASSERT_TRUE(motion.SetStartPos({1, 2, 15}));
    ASSERT_TRUE(motion.Init());

    ASSERT_TRUE(motion.SetCurPingTime(2.0));
    // Two seconds at 2 m/s add 4 m to the starting y of 2.
    EXPECT_TRUE(VectorNear(motion.GetCurDof().m_Pos, {1, 6, 15}, 1e-12));
    EXPECT_EQ(motion.GetCurMotion().m_Time, 2.0);
    EXPECT_EQ(motion.GetCurMotion().m_Speed, 2.0);
    EXPECT_TRUE(VectorNear(motion.GetCurMotion().m_Dof.m_Direction, Eigen::Vector3d::UnitY(), 1e-15));
    // Within the ping the platform keeps moving: half a second later it is 1 m further on.
    EXPECT_TRUE(VectorNear(motion.GetDofPing(0.5).m_Pos, {1, 7, 15}, 1e-12));
    // GetMotion counts from the start of the run, unlike GetDofPing, which counts from the current
    // ping: y = 2 + 3 * 2 = 8, where counting from the ping at 2 s would give 12.
    EXPECT_TRUE(VectorNear(motion.GetMotion(Time(3.0)).m_Dof.m_Pos, {1, 8, 15}, 1e-12));

    // A new run starts at the start position.
    motion.ResetTime();
    ASSERT_TRUE(motion.SetCurPingTime(0.0));
    EXPECT_EQ(motion.GetCurDof().m_Pos, Eigen::Vector3d(1, 2, 15));
}

TEST(LinearMotionController, StopAndHopAdvancesOneHopPerPing)
{
    LinearMotionController motion;
    motion.SetStopHop(true);
    ASSERT_TRUE(motion.SetStopHopParam(Length(5.0)));
    ASSERT_TRUE(motion.Init());
    // The ping times do not matter: ping k is k hops from the start.
    const double times[] = {0.0, 7.0, 7.5};
    const double x[] = {0.0, 5.0, 10.0};
    for (int k = 0; k < 3; ++k)
    {
        // The first call after Init stays at the start, and each later call adds one hop of 5 m.
        // Calling it twice for the same ping would therefore move the platform twice.
        ASSERT_TRUE(motion.SetCurPingTime(times[k]));
        EXPECT_TRUE(VectorNear(motion.GetCurDof().m_Pos, {x[k], 0, 10}, 1e-12)) << k;
    }
    // The platform stands still within a ping.
    EXPECT_TRUE(VectorNear(motion.GetDofPing(0.3).m_Pos, {10, 0, 10}, 1e-12));
    // A time of 100 s changes nothing either; at the default 1 m/s a moving platform would be at x
    // = 100.
    EXPECT_TRUE(VectorNear(motion.GetDof(100.0).m_Pos, {10, 0, 10}, 1e-12));

    motion.ResetTime();
    ASSERT_TRUE(motion.SetCurPingTime(0.0));
    EXPECT_EQ(motion.GetCurDof().m_Pos, Eigen::Vector3d(0, 0, 10));
    // ResetTime also restarts the hop count: the ping before this one was at the start again, and
    // this one is a single hop away.
    ASSERT_TRUE(motion.SetCurPingTime(1.0));
    EXPECT_TRUE(VectorNear(motion.GetCurDof().m_Pos, {5, 0, 10}, 1e-12));
}

TEST(LinearMotionController, StopAndHopFollowsTheBearing)
{
    LinearMotionController motion;
    motion.SetStopHop(true);
    motion.SetBearing(Angle(90.0));
    motion.SetStopHopParam(Length(2.0));
    motion.Init();
    motion.SetCurPingTime(0.0);
    motion.SetCurPingTime(1.0);
    motion.SetCurPingTime(2.0);
    // Three pings make two hops of 2 m, here along +y.
    EXPECT_TRUE(VectorNear(motion.GetCurDof().m_Pos, {0, 4, 10}, 1e-12));
}

TEST(LinearMotionController, DistanceAndTimeConvertThroughTheSpeed)
{
    struct Case
    {
        double speed, t, d;
    };
    // d = speed x t.
    const Case cases[] = {{2.0, 3.0, 6.0}, {0.5, 10.0, 5.0}, {1.5, 0.0, 0.0}, {4.0, 2.5, 10.0}};
    for (const Case& c : cases)
    {
        LinearMotionController motion;
        ASSERT_TRUE(motion.SetSpeed(Speed(c.speed)));
        // The conversions depend on the speed alone, so they work before Init.
        EXPECT_DOUBLE_EQ(motion.DistAtTime(c.t), c.d);
        EXPECT_DOUBLE_EQ(motion.TimeAtDist(Length(c.d)), c.t);
        EXPECT_EQ(motion.GetSpeed(c.t), c.speed);
    }
}

TEST(LinearMotionController, SetDepthMovesStartAndCurrentPose)
{
    LinearMotionController motion;
    ASSERT_TRUE(motion.SetStartPos({3, 4, 20}));
    EXPECT_EQ(motion.Depth(), 20.0);
    ASSERT_TRUE(motion.SetDepth(Length(25.0)));
    // Only the depth is replaced; x and y keep their values.
    EXPECT_EQ(motion.StartPos(), Eigen::Vector3d(3, 4, 25));
    EXPECT_EQ(motion.Depth(), 25.0);
    EXPECT_EQ(motion.GetCurDof().m_Pos, Eigen::Vector3d(3, 4, 25));
    ASSERT_TRUE(motion.Init());
    // Init must not bring back the old depth of 20, which is why SetDepth has to change the start
    // position along with the current pose.
    EXPECT_EQ(motion.GetCurDof().m_Pos, Eigen::Vector3d(3, 4, 25));
}

TEST(LinearMotionController, RefusedSettingsChangeNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    LinearMotionController motion;
    test::LogCapture log;
    EXPECT_FALSE(motion.SetDepth(Length(0.0)));
    // NaN compares false with everything, so a bare "<= 0" test would let it through. It must be
    // refused with the same message as zero.
    EXPECT_FALSE(motion.SetDepth(Length(nan)));
    EXPECT_EQ(log.Count(eLogType::Error, "Controller - Cannot set vehicle depth <= 0"), 2);
    EXPECT_FALSE(motion.SetSpeed(Speed(-1.0)));
    // An infinite speed is refused under the same message as a negative one.
    EXPECT_FALSE(motion.SetSpeed(Speed(inf)));
    EXPECT_EQ(log.Count(eLogType::Error, "Controller - Cannot set negative speeds"), 2);
    EXPECT_FALSE(motion.SetStartPos({0, 0, -1}));
    EXPECT_TRUE(log.HasError("Platform starting position must be in the water column (-1m < 0)"));
    EXPECT_FALSE(motion.SetStartPos({nan, 0, 5}));
    EXPECT_FALSE(motion.SetStopHopParam(Length(-1.0)));
    EXPECT_TRUE(log.HasError("Ping distance cannot be negative (-1 m given)"));

    // After all the refusals the defaults must still stand, so a setter has to check its value
    // before storing it.
    EXPECT_EQ(motion.Depth(), 10.0);
    EXPECT_EQ(motion.StartPos(), Eigen::Vector3d(0, 0, 10));
    EXPECT_EQ(motion.CurSpeed(), 1.0);
    EXPECT_EQ(motion.StopHopDistance(), 0.0);

    // Zero is a valid speed: the platform stands still.
    EXPECT_TRUE(motion.SetSpeed(Speed(0.0)));
    EXPECT_EQ(motion.CurSpeed(), 0.0);
    // A start position at the surface is accepted, although SetDepth refuses a depth of 0.
    EXPECT_TRUE(motion.SetStartPos({0, 0, 0}));
}

} // namespace
} // namespace talv
