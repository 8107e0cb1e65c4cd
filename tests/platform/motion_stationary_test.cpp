/*
 * Checks a motion controller that holds one pose: whatever time is asked for, the same position
 * and a speed of 0 come back, and just the ping time carried by the motion changes.
 */
#include "platform/MotionStationary.h"

#include "MotionChecks.h"

#include <gtest/gtest.h>

namespace talv
{
namespace
{

using test::VectorNear;

TEST(StationaryMotionController, StaysAtItsPoseAtEveryTime)
{
    StationaryMotionController motion;
    EXPECT_EQ(motion.Name(), "Stationary");
    Dof dof({5, -2, 30}, Angle(1), Angle(2), Angle(90));
    ASSERT_TRUE(motion.SetDof(dof));
    ASSERT_TRUE(motion.Init());
    // The positions are compared without a tolerance up to 1e6 s, so nothing may be accumulated
    // over time.
    for (double t : {0.0, 1.0, 1e6})
    {
        EXPECT_EQ(motion.GetDof(t).m_Pos, dof.m_Pos) << t;
        EXPECT_EQ(motion.GetMotion(Time(t)).m_Time, t);
        EXPECT_EQ(motion.GetMotion(Time(t)).m_Speed, 0.0);
    }
    EXPECT_EQ(motion.CurSpeed(), 0.0);
    EXPECT_EQ(motion.GetSpeed(3.0), 0.0);
    // A distance that is never reached gives 0, so a caller cannot tell it from a distance reached
    // at the start.
    EXPECT_EQ(motion.TimeAtDist(Length(100)), 0.0);
    EXPECT_EQ(motion.DistAtTime(100), 0.0);
}

TEST(StationaryMotionController, SetDofKeepsTheGivenDirectionAndTheMotionRecomputesIt)
{
    StationaryMotionController motion;
    Dof dof;
    dof.m_Yaw = Angle(90.0); // direction left at +x on purpose
    motion.SetDof(dof);
    EXPECT_EQ(motion.GetCurDof().m_Direction, Eigen::Vector3d::UnitX());

    ASSERT_TRUE(motion.SetCurPingTime(4.0));
    EXPECT_EQ(motion.CurPingTime(), 4.0);
    EXPECT_EQ(motion.GetCurMotion().m_Time, 4.0);
    EXPECT_EQ(motion.GetCurMotion().m_Speed, 0.0);
    EXPECT_TRUE(VectorNear(motion.GetCurMotion().m_Dof.m_Direction, Eigen::Vector3d::UnitY(), 1e-15));

    motion.ResetTime();
    EXPECT_EQ(motion.CurPingTime(), 0.0);
}

} // namespace
} // namespace talv
