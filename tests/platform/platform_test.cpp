// Platform: stepping from ping to ping, its controllers and arrays, the kinds' speed rules, the in-ping
// parameters and the advance per ping.
#include "platform/Platform.h"

#include "platform/Arrays.h"
#include "platform/MotionLinear.h"
#include "platform/MotionStationary.h"
#include "platform/MotionUserPath.h"
#include "platform/PingConstTime.h"
#include "platform/TransducerKinds.h"

#include "MotionChecks.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace talv
{
namespace
{

using test::LogCapture;
using test::VectorNear;

// A straight track at 2 m/s along the bearing, pinging every 0.5 s, three pings.
struct SLinearRig
{
    // Members are initialised in the order they are declared, and the schedule below is built from
    // this pointer. Swapping the two would pass a pointer that does not exist yet.
    std::shared_ptr<LinearMotionController> motion = std::make_shared<LinearMotionController>();
    std::shared_ptr<PingConstTime> ping = std::make_shared<PingConstTime>(motion);

    // All settings are made before the Init calls, and the motion is initialised before the
    // schedule that relies on it. The checks use EXPECT because the ASSERT macros return from the
    // function, which a constructor does not allow.
    SLinearRig(double bearing, const Eigen::Vector3d& start)
    {
        EXPECT_TRUE(motion->SetBearing(Angle(bearing)));
        EXPECT_TRUE(motion->SetStartPos(start));
        EXPECT_TRUE(motion->SetSpeed(Speed(2.0)));
        EXPECT_TRUE(ping->SetDeltaPing(Time(0.5)));
        EXPECT_TRUE(ping->SetNumPings(3));
        EXPECT_TRUE(motion->Init());
        EXPECT_TRUE(ping->Init());
    }
};

// An array with one omnidirectional receiver, enough to see whether elements move with the
// platform. EXPECT is used because ASSERT cannot return from a function that has a result.
std::shared_ptr<ReceiverArraySingle> OneReceiver()
{
    auto a = std::make_shared<ReceiverArraySingle>(TransducerList{std::make_shared<ReceiverOmni>()});
    EXPECT_TRUE(a->Init());
    return a;
}

TEST(Platform, StepsFromPingToPingWithItsLogLine)
{
    // Starting 0.4 mm behind x = 0: the first ping's x is written as 0.000, never -0.000.
    SLinearRig rig(0.0, Eigen::Vector3d(-0.0004, 5.0, 10.0));
    Platform platform(rig.motion, rig.ping);
    // The array is attached before the first step, since each step places the elements of the
    // arrays the platform holds at that moment.
    ASSERT_TRUE(platform.SetReceivers(OneReceiver()));
    ASSERT_TRUE(platform.Init());
    platform.UseMaxPings(true);

    LogCapture log;
    double t = -1.0;
    ASSERT_TRUE(platform.NextPing(t));
    EXPECT_EQ(t, 0.0);
    EXPECT_TRUE(VectorNear(platform.Position(), {-0.0004, 5.0, 10.0}, 1e-15));
    EXPECT_EQ(log.Texts(eLogType::Normal).back(),
              "* Pinged at (0.000, 5.000, 10.000) (γ=0.0°, β=0.0°, α=0.0°) at 0 s");

    // 0.5 s at 2 m/s: one metre along +x each ping.
    ASSERT_TRUE(platform.NextPing(t));
    // The step lands on x = 0.9996, which the log line rounds to 1.000. The pose is therefore
    // compared with the unrounded value, with a tolerance for the arithmetic.
    EXPECT_EQ(t, 0.5);
    EXPECT_TRUE(VectorNear(platform.Position(), {0.9996, 5.0, 10.0}, 1e-12));
    EXPECT_EQ(log.Texts(eLogType::Normal).back(),
              "* Pinged at (1.000, 5.000, 10.000) (γ=0.0°, β=0.0°, α=0.0°) at 500 ms");
    // The receiver went with it.
    EXPECT_TRUE(VectorNear(platform.GetReceiver(0)->Position(), {0.9996, 5.0, 10.0}, 1e-12));

    ASSERT_TRUE(platform.NextPing(t));
    EXPECT_EQ(t, 1.0);
    EXPECT_TRUE(VectorNear(platform.Position(), {1.9996, 5.0, 10.0}, 1e-12));
    EXPECT_EQ(log.Count(eLogType::Normal, "* Pinged at"), 3);

    // The count is reached: nothing moves, nothing is logged.
    const std::size_t entries = log.Size();
    EXPECT_FALSE(platform.NextPing(t));
    EXPECT_TRUE(VectorNear(platform.Position(), {1.9996, 5.0, 10.0}, 1e-12));
    EXPECT_TRUE(VectorNear(platform.GetReceiver(0)->Position(), {1.9996, 5.0, 10.0}, 1e-12));
    EXPECT_EQ(log.Size(), entries);

    // Rewound, the schedule starts again at the first ping at time 0.
    platform.ResetTime();
    ASSERT_TRUE(platform.NextPing(t));
    EXPECT_EQ(t, 0.0);
    EXPECT_TRUE(VectorNear(platform.Position(), {-0.0004, 5.0, 10.0}, 1e-15));
}

TEST(Platform, PingBeyondTheCountWhenMaxPingsIsOff)
{
    SLinearRig rig(90.0, Eigen::Vector3d(0.0, 0.0, 10.0));
    Platform platform(rig.motion, rig.ping);
    // The switch is set on the platform but acts on its schedule, whose count is 3; five steps
    // succeed only if it is passed on. Bearing 90 runs along +y, so ping index 4 is at 4 x 0.5 = 2
    // s and 4 m.
    platform.UseMaxPings(false);
    double t = 0.0;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(platform.NextPing(t)) << i;
    // Fifth ping at 2 s, 4 m along +y; yaw 90 in the log line.
    EXPECT_EQ(t, 2.0);
    EXPECT_TRUE(VectorNear(platform.Position(), {0.0, 4.0, 10.0}, 1e-12));
    EXPECT_EQ(platform.Yaw().deg(), 90.0);
}

TEST(Platform, LogLineCarriesTheAttitudeOfAPathPoint)
{
    auto motion = std::make_shared<UserPathController>();
    // The second pose is chosen for the log line: x of -0.0004 must print without a minus sign,
    // 12.34 degrees must round to 12.3, and the negative roll and yaw must keep their signs.
    ASSERT_TRUE(motion->SetPath({Dof({1.0, 2.0, 30.0}, Angle(0.0), Angle(0.0), Angle(0.0)),
                                 Dof({-0.0004, 2.5, 31.25}, Angle(-4.5), Angle(12.34), Angle(-170.0))}));
    ASSERT_TRUE(motion->Init());
    auto ping = std::make_shared<PingConstTime>(motion);
    // With 90 s between pings the second one falls at 90 s, which the log writes in minutes and
    // seconds.
    ASSERT_TRUE(ping->SetDeltaPing(Time(90.0)));
    ASSERT_TRUE(ping->Init());
    Vehicle platform(motion, ping);
    ASSERT_TRUE(platform.Init());
    // Init alone already puts the platform at the first pose, before any ping. The zero tolerance
    // asks for the exact values.
    EXPECT_TRUE(VectorNear(platform.Position(), {1.0, 2.0, 30.0}, 0.0));

    LogCapture log;
    double t = 0.0;
    // The first step pings at the first pose at time 0; the second moves on to the second pose,
    // whose attitude is checked below.
    ASSERT_TRUE(platform.NextPing(t));
    ASSERT_TRUE(platform.NextPing(t));
    EXPECT_EQ(platform.Roll().deg(), -4.5);
    EXPECT_EQ(platform.Pitch().deg(), 12.34);
    EXPECT_EQ(platform.Yaw().deg(), -170.0);
    EXPECT_EQ(log.Texts(eLogType::Normal).back(),
              "* Pinged at (0.000, 2.500, 31.250) (γ=-4.5°, β=12.3°, α=-170.0°) at 1m:30s");
    // The path has no third point: the step fails and the pose stays.
    EXPECT_FALSE(platform.NextPing(t));
    EXPECT_EQ(platform.Pitch().deg(), 12.34);
}

TEST(Platform, ControllersAndArraysAreHeldAndRefused)
{
    LogCapture log;
    // A platform without controllers must stay usable: queries answer with zero, false or a zero
    // pose, and calls that need a controller fail with an error naming the missing one.
    Platform platform;
    double t = 0.0;
    EXPECT_FALSE(platform.NextPing(t));
    EXPECT_TRUE(log.HasError("Platform - No ping controller to step to the next ping"));
    EXPECT_EQ(platform.Speed(), 0.0);
    EXPECT_EQ(platform.Velocity(), Eigen::Vector3d::Zero());
    EXPECT_EQ(platform.MaxPings(), 0);
    EXPECT_FALSE(platform.IsStopHop());
    EXPECT_FALSE(platform.InitialPos());
    EXPECT_TRUE(log.HasError("Platform - No motion controller to take the initial pose from"));
    EXPECT_EQ(platform.DOF().m_Pos, Eigen::Vector3d::Zero());
    EXPECT_TRUE(log.HasError("Platform - No motion controller to give the pose"));

    SLinearRig rig(0.0, Eigen::Vector3d(0.0, 0.0, 10.0));
    // With the schedule in place the error changes to the motion controller, so both are needed
    // for a step.
    EXPECT_TRUE(platform.SetPingController(rig.ping));
    EXPECT_FALSE(platform.NextPing(t));
    EXPECT_TRUE(log.HasError("Platform - No motion controller to step to the next ping"));
    EXPECT_TRUE(platform.SetMotionController(rig.motion));
    // A null controller is refused and the one already set is kept, as the two comparisons below
    // confirm.
    EXPECT_FALSE(platform.SetMotionController(nullptr));
    EXPECT_TRUE(log.HasError("Null pointer passed to platform for motion controller"));
    EXPECT_FALSE(platform.SetPingController(nullptr));
    EXPECT_TRUE(log.HasError("Null pointer passed to platform for ping controller"));
    EXPECT_EQ(platform.GetMotionController(), rig.motion);
    EXPECT_EQ(platform.GetPingController(), rig.ping);

    // Without arrays there is no element to hand out.
    EXPECT_EQ(platform.NumReceivers(), 0u);
    EXPECT_EQ(platform.GetProjector(0), nullptr);
    EXPECT_TRUE(log.HasError("Platform - Requested projector out of bounds"));

    auto receivers = OneReceiver();
    EXPECT_TRUE(platform.SetReceivers(receivers));
    EXPECT_EQ(platform.GetReceivers(), receivers);
    EXPECT_EQ(platform.NumReceivers(), 1u);
    EXPECT_EQ(platform.GetReceiver(0), receivers->GetReceiver(0));
    // Indexes run from 0 to the count less one, so the count itself is the first index out of
    // range and gives a null pointer with an error.
    EXPECT_EQ(platform.GetReceiver(platform.NumReceivers()), nullptr);
    EXPECT_TRUE(log.HasError("Platform - Requested receiver out of bounds"));
    // Stepping with a missing projector array places the receivers alone.
    EXPECT_TRUE(platform.NextPing(t));
    // Drops the arrays the platform holds; the local pointer still keeps the receiver array itself
    // alive.
    platform.DeleteTransducers();
    EXPECT_EQ(platform.GetReceivers(), nullptr);
    EXPECT_EQ(platform.NumReceivers(), 0u);
    // Null is accepted for arrays, unlike for controllers, because a platform may have no
    // projectors or no receivers.
    EXPECT_TRUE(platform.SetProjectors(nullptr));
    EXPECT_TRUE(platform.SetReceivers(nullptr));
}

TEST(Platform, SpeedVelocityAndScheduleComeFromTheControllers)
{
    SLinearRig rig(90.0, Eigen::Vector3d(0.0, 0.0, 10.0));
    Vehicle vehicle(rig.motion, rig.ping);
    EXPECT_EQ(vehicle.Speed(), 2.0);
    // Bearing 90 turns the 2 m/s into +y. The x part is 2 times the cosine of 90 degrees, about
    // 1e-16 and not exactly zero, hence the tolerance.
    EXPECT_TRUE(VectorNear(vehicle.Velocity(), {0.0, 2.0, 0.0}, 1e-15));
    // Setting a speed is accepted and changes nothing.
    EXPECT_TRUE(vehicle.SetSpeed(7.0));
    EXPECT_EQ(vehicle.Speed(), 2.0);
    EXPECT_EQ(vehicle.MaxPings(), 3);
    EXPECT_EQ(vehicle.PingInterval(), 0.5);
    EXPECT_EQ(vehicle.DeltaPing(), 1.0); // 2 m/s x 0.5 s
    EXPECT_EQ(vehicle.GetPingRateType(), kPingRateUniformTime);
    EXPECT_FALSE(vehicle.IsStopHop());
    // The flag is changed on the motion controller after the vehicle was built, and the vehicle
    // reports it at once: it asks the controller each time and keeps no copy.
    rig.motion->SetStopHop(true);
    EXPECT_TRUE(vehicle.IsStopHop());
    // Comparing addresses shows that these accessors return references to the controller's own
    // pose and motion, so what a caller sees through them changes as the controller moves.
    EXPECT_EQ(&vehicle.DOF(), &rig.motion->GetCurDof());
    EXPECT_EQ(&vehicle.GetMotion(), &rig.motion->GetCurMotion());

    auto still = std::make_shared<StationaryMotionController>();
    ASSERT_TRUE(still->SetDof(Dof({3.0, 4.0, 50.0}, Angle(1.0), Angle(2.0), Angle(3.0))));
    ASSERT_TRUE(still->Init());
    Stationary mount(still, std::make_shared<PingConstTime>(still));
    // A stationary mount refuses a speed, where a vehicle accepts the call and ignores the value.
    EXPECT_FALSE(mount.SetSpeed(1.0));
    EXPECT_EQ(mount.Speed(), 0.0);
    EXPECT_EQ(mount.Velocity(), Eigen::Vector3d::Zero());
    // Building the mount does not place it. The pose set on the motion controller arrives with
    // Init, so reading the position earlier gives the origin.
    EXPECT_EQ(mount.Position(), Eigen::Vector3d::Zero());
    ASSERT_TRUE(mount.Init());
    EXPECT_EQ(mount.Position(), Eigen::Vector3d(3.0, 4.0, 50.0));
    EXPECT_EQ(mount.Roll().deg(), 1.0);
    EXPECT_EQ(mount.Pitch().deg(), 2.0);
    EXPECT_EQ(mount.Yaw().deg(), 3.0);
}

TEST(Platform, PoseSettersTakePositionAndAnglesOnly)
{
    Platform platform;
    // Init succeeds without any controller, although asking for the initial pose directly fails in
    // that state. The setters below can therefore be used on a bare platform.
    EXPECT_TRUE(platform.Init());
    EXPECT_FALSE(platform.UseInPingMotion());
    platform.SetInPingMotion(true);
    EXPECT_TRUE(platform.UseInPingMotion());

    Dof dof({1.0, 2.0, 3.0}, Angle(10.0), Angle(20.0), Angle(30.0));
    // This direction does not match the angles above. The platform must report the angles as given
    // and not work them out again from the direction.
    dof.m_Direction = Eigen::Vector3d(0.0, 0.0, 1.0);
    EXPECT_TRUE(platform.SetDOF(dof));
    EXPECT_EQ(platform.Position(), Eigen::Vector3d(1.0, 2.0, 3.0));
    EXPECT_EQ(platform.Roll().deg(), 10.0);
    EXPECT_EQ(platform.Pitch().deg(), 20.0);
    EXPECT_EQ(platform.Yaw().deg(), 30.0);
    EXPECT_TRUE(platform.SetRoll(Angle(-1.0)));
    EXPECT_TRUE(platform.SetPitch(Angle(-2.0)));
    EXPECT_TRUE(platform.SetYaw(Angle(-3.0)));
    // Setting the position after the three angles shows that it leaves them alone; each setter
    // changes its own part of the pose.
    platform.SetPosition(Eigen::Vector3d(4.0, 5.0, 6.0));
    EXPECT_EQ(platform.Position(), Eigen::Vector3d(4.0, 5.0, 6.0));
    EXPECT_EQ(platform.Roll().deg(), -1.0);
    EXPECT_EQ(platform.Pitch().deg(), -2.0);
    EXPECT_EQ(platform.Yaw().deg(), -3.0);
}

TEST(Vehicle, HullSizesRefuseNegativeAndNonFiniteValues)
{
    LogCapture log;
    Vehicle v;
    EXPECT_EQ(v.BodyRadius(), 0.1);
    EXPECT_EQ(v.BodyLength(), 1.0);
    EXPECT_EQ(v.ArrayLocation(), eArrayLocation::StarboardSide);
    // Pins the numeric value of this enumerator, so reordering the list would fail here.
    EXPECT_EQ(static_cast<int>(eArrayLocation::PortSide), 2);
    // Zero is a valid size for both; the refusals begin below it. NaN and infinity are refused
    // too, and a refused value leaves the last good one, 0.25 and 3.5, in place.
    EXPECT_TRUE(v.SetBodyRadius(0.0));
    EXPECT_TRUE(v.SetBodyLength(0.0));
    EXPECT_TRUE(v.SetBodyRadius(0.25));
    EXPECT_TRUE(v.SetBodyLength(3.5));
    EXPECT_FALSE(v.SetBodyRadius(-1.0));
    EXPECT_TRUE(log.HasError("Vehicle - Body radius of -1 is invalid"));
    EXPECT_FALSE(v.SetBodyLength(-0.5));
    EXPECT_TRUE(log.HasError("Vehicle - Body length of -0.5 is invalid"));
    EXPECT_FALSE(v.SetBodyRadius(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(v.SetBodyLength(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(v.BodyRadius(), 0.25);
    EXPECT_EQ(v.BodyLength(), 3.5);
    v.SetArrayLocation(eArrayLocation::Nose);
    EXPECT_EQ(v.ArrayLocation(), eArrayLocation::Nose);
    EXPECT_TRUE(v.SetSpeed(1.0));
}

TEST(Platform, InPingParametersAreCheckedAndKept)
{
    int loops = 0;
    double threshold = 0.0;
    // Reads the values the process starts with. They are globals shared by all tests in this
    // program, so the expectation holds only while each test that changes them puts them back.
    GetInPingNumParams(loops, threshold);
    EXPECT_EQ(loops, 3);
    EXPECT_EQ(threshold, 1e-6);

    LogCapture log;
    struct SCase
    {
        int loops;
        double threshold;
        const char* error;
    };
    // When both values are bad the error names the loop count, which is checked first. In the rows
    // with a loop count of 1 that value is fine by itself, but the bad threshold must keep it from
    // being stored.
    const SCase refused[] = {
        {-1, 1.0, "SetInPingNumParams maxLoops parameter must be positive (-1 given)"},
        {-1, -1.0, "SetInPingNumParams maxLoops parameter must be positive (-1 given)"},
        {1, 0.0, "SetInPingNumParams threshold parameter must be positive (0 given)"},
        {1, -0.5, "SetInPingNumParams threshold parameter must be positive (-0.5 given)"},
        {1, std::numeric_limits<double>::quiet_NaN(),
         "SetInPingNumParams threshold parameter must be positive (nan given)"},
    };
    for (const SCase& c : refused)
    {
        EXPECT_FALSE(SetInPingNumParams(c.loops, c.threshold)) << c.error;
        EXPECT_TRUE(log.HasError(c.error)) << c.error;
        // Both locals are read again after each refusal, so the check sees the stored pair and not
        // what was left from the previous round.
        GetInPingNumParams(loops, threshold);
        EXPECT_EQ(loops, 3);
        EXPECT_EQ(threshold, 1e-6);
    }

    // Zero loops is accepted, whereas the threshold has to be above zero.
    EXPECT_TRUE(SetInPingNumParams(0, 0.001));
    GetInPingNumParams(loops, threshold);
    EXPECT_EQ(loops, 0);
    EXPECT_EQ(threshold, 0.001);
    // The getter and the two globals must agree, since other code can read the globals directly.
    EXPECT_EQ(g_InPingMaxLoops, 0);
    EXPECT_EQ(g_InPingThreshold, 0.001);

    // Back to the starting values for any later test in this process.
    EXPECT_TRUE(SetInPingNumParams(3, 1e-6));
}

TEST(Platform, CalcAdvanceIsTheMeanStepBetweenRecords)
{
    // Builds a record that differs from the others in position alone, so the result can depend on
    // nothing but the distances.
    const auto at = [](double x, double y, double z) {
        return Motion(Dof({x, y, z}, Angle(), Angle(), Angle()), 0.0, 0.0);
    };
    // Without two records there is no step and the result is 0, unlike PathAdvance, which falls
    // back to 1 m. It also differs in averaging all steps where PathAdvance takes the first.
    EXPECT_EQ(CalcAdvance({}), 0.0);
    EXPECT_EQ(CalcAdvance({at(5.0, 6.0, 7.0)}), 0.0);
    // Steps of 5 m (3-4-5) and 12 m straight down: mean 8.5 m.
    EXPECT_DOUBLE_EQ(CalcAdvance({at(0, 0, 0), at(3, 4, 0), at(3, 4, 12)}), 8.5);
    // Two records at one place: no advance.
    EXPECT_EQ(CalcAdvance({at(1, 1, 1), at(1, 1, 1)}), 0.0);
    // Steps of 1 m, (2, 3, 6) = 7 m and 1 m: mean 3 m.
    EXPECT_DOUBLE_EQ(CalcAdvance({at(0, 0, 10), at(1, 0, 10), at(3, 3, 16), at(3, 3, 17)}), 3.0);
}

} // namespace
} // namespace talv

// The test stands outside the namespace, so the names are written out in full. It checks
// ownership: the platform holds its schedule by a shared pointer, and if the schedule held the
// platform the same way, the two would keep each other alive and neither would be freed.
TEST(Platform, PingControllerLinkBackDoesNotKeepThePlatformAlive)
{
    auto motion = std::make_shared<talv::StationaryMotionController>();
    auto ping = std::make_shared<talv::PingConstTime>(motion);
    auto platform = std::make_shared<talv::Stationary>();
    ASSERT_TRUE(platform->SetPingController(ping));
    ASSERT_TRUE(ping->SetPlatform(platform));
    EXPECT_EQ(ping->GetPlatform(), platform);

    // The platform owns the schedule; the schedule's link back must not own the platform.
    const std::weak_ptr<talv::Platform> watch = platform;
    platform.reset();
    EXPECT_TRUE(watch.expired());
    // The schedule is still alive through its own local pointer. Once the platform is gone its
    // link must give a null pointer and not a dangling one, so a caller has to test the result
    // before using it.
    EXPECT_EQ(ping->GetPlatform(), nullptr);
}
