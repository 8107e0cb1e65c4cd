// Vehicle array placement: hull offsets turned by the pose in the frame of the element normals, element
// positions at times within a ping.
#include "platform/Platform.h"

#include "platform/Arrays.h"
#include "platform/MotionLinear.h"
#include "platform/MotionStationary.h"
#include "platform/PingConstTime.h"
#include "platform/TransducerKinds.h"

#include "ElementLists.h"
#include "MotionChecks.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace talv
{
namespace
{

using test::LogCapture;
using test::VectorNear;

using test::MakeElements;

struct SPose
{
    double roll, pitch, yaw;
};

// nH x nV receivers, 0.5 m apart along the row and 0.3 m between rows, mounted at bearing / depression.
std::shared_ptr<ReceiverArrayLinear> Receivers(std::uint64_t nH, std::uint64_t nV, double bearing,
                                               double depression)
{
    auto a = std::make_shared<ReceiverArrayLinear>(MakeElements<ReceiverRectangular>(nH * nV));
    EXPECT_TRUE(a->SetNumElem(nH, nV));
    EXPECT_TRUE(a->SetElemHorSpacing(0.5));
    EXPECT_TRUE(a->SetElemVerSpacing(0.3));
    EXPECT_TRUE(a->SetAngles(VerAngle(depression), HorAngle(bearing)));
    EXPECT_TRUE(a->Init());
    return a;
}

std::shared_ptr<ProjectorArraySingle> OneProjector(double bearing, double depression)
{
    auto a = std::make_shared<ProjectorArraySingle>(MakeElements<ProjectorRectangular>(1));
    EXPECT_TRUE(a->SetAngles(VerAngle(depression), HorAngle(bearing)));
    EXPECT_TRUE(a->Init());
    return a;
}

// A vehicle held at one pose.
std::unique_ptr<Vehicle> VehicleAt(const Eigen::Vector3d& pos, double roll, double pitch, double yaw,
                                   eArrayLocation location, double radius, double length)
{
    auto motion = std::make_shared<StationaryMotionController>();
    EXPECT_TRUE(motion->SetDof(Dof(pos, Angle(roll), Angle(pitch), Angle(yaw))));
    EXPECT_TRUE(motion->Init());
    auto v = std::make_unique<Vehicle>(motion, std::make_shared<PingConstTime>(motion));
    EXPECT_TRUE(v->SetBodyRadius(radius));
    EXPECT_TRUE(v->SetBodyLength(length));
    v->SetArrayLocation(location);
    return v;
}

TEST(Vehicle, ArrayOffsetsTurnWithThePose)
{
    // Hull radius 0.5 m, length 2 m. Body frame: x forward, y to port. A positive roll lowers the
    // starboard side and a positive pitch lowers the nose (world z points down), as for the elements'
    // normals. Expected world offsets worked by hand: yaw turns x towards y; roll 30 turns the
    // starboard offset (0, -0.5, 0) to (0, -0.5 cos 30, 0.5 sin 30); pitch 30 turns the nose offset
    // (1, 0, 0) to (cos 30, 0, sin 30).
    const double c30 = std::cos(30 * (std::numbers::pi / 180.0));
    struct SCase
    {
        eArrayLocation location;
        double roll, pitch, yaw;
        Eigen::Vector3d body, world;
    };
    const SCase cases[] = {
        {eArrayLocation::Nose, 0, 0, 0, {1, 0, 0}, {1, 0, 0}},
        {eArrayLocation::Nose, 0, 0, 90, {1, 0, 0}, {0, 1, 0}},
        {eArrayLocation::Nose, 0, 30, 0, {1, 0, 0}, {c30, 0, 0.5}},
        {eArrayLocation::Nose, 0, 30, 90, {1, 0, 0}, {0, c30, 0.5}},
        {eArrayLocation::Nose, 40, 0, 0, {1, 0, 0}, {1, 0, 0}},
        {eArrayLocation::StarboardSide, 0, 0, 0, {0, -0.5, 0}, {0, -0.5, 0}},
        {eArrayLocation::StarboardSide, 0, 0, 90, {0, -0.5, 0}, {0.5, 0, 0}},
        {eArrayLocation::StarboardSide, 30, 0, 0, {0, -0.5, 0}, {0, -0.5 * c30, 0.25}},
        {eArrayLocation::StarboardSide, 0, 30, 0, {0, -0.5, 0}, {0, -0.5, 0}},
        {eArrayLocation::PortSide, 0, 0, 0, {0, 0.5, 0}, {0, 0.5, 0}},
        {eArrayLocation::PortSide, 0, 0, 180, {0, 0.5, 0}, {0, -0.5, 0}},
        {eArrayLocation::PortSide, 30, 0, 0, {0, 0.5, 0}, {0, 0.5 * c30, -0.25}},
        {eArrayLocation::Centre, 10, 20, 30, {0, 0, 0}, {0, 0, 0}},
    };
    const Eigen::Vector3d ref(100.0, -20.0, 40.0);
    for (const SCase& c : cases)
    {
        auto v = VehicleAt(ref, c.roll, c.pitch, c.yaw, c.location, 0.5, 2.0);
        ASSERT_TRUE(v->SetProjectors(OneProjector(0.0, 0.0)));
        ASSERT_TRUE(v->SetReceivers(Receivers(4, 1, -90.0, 0.0)));
        ASSERT_TRUE(v->Init());
        const std::string label = "location " + std::to_string(static_cast<int>(c.location)) + " roll " +
                                  std::to_string(c.roll) + " pitch " + std::to_string(c.pitch) + " yaw " +
                                  std::to_string(c.yaw);
        EXPECT_TRUE(VectorNear(v->ProjectorOffset(), c.body, 0.0)) << label;
        EXPECT_TRUE(VectorNear(v->ReceiverOffset(), c.body, 0.0)) << label;
        EXPECT_TRUE(VectorNear(v->Position(), ref, 0.0)) << label;
        EXPECT_TRUE(VectorNear(v->GetProjectors()->Position(), ref + c.world, 1e-12)) << label;
        EXPECT_TRUE(VectorNear(v->GetReceivers()->Position(), ref + c.world, 1e-12)) << label;
        // The single projector sits on its array's reference point.
        EXPECT_TRUE(VectorNear(v->GetProjector(0)->Position(), ref + c.world, 1e-12)) << label;
    }
}

TEST(Vehicle, ArrayMountsAddToTheHullLocationAndTurnWithThePose)
{
    // Starboard hull offset (0, -0.5, 0) plus each array's mount (z down). Worked by hand: yaw 90 turns
    // x to y and y to -x; pitch 30 (nose down) turns forward (1, 0, 0) to (cos 30, 0, sin 30) and down
    // (0, 0, 1) to (-sin 30, 0, cos 30).
    const double c30 = std::cos(30 * (std::numbers::pi / 180.0));
    struct SCase
    {
        double pitch, yaw;
        Eigen::Vector3d projectorMount, receiverMount, projectorWorld, receiverWorld;
    };
    const SCase cases[] = {
        {0, 0, {1, 0, 2}, {0, 0, 3}, {1, -0.5, 2}, {0, -0.5, 3}},
        {0, 90, {1, 0, 2}, {0, 0, 3}, {0.5, 1, 2}, {0.5, 0, 3}},
        {30, 0, {2, 0, 0}, {0, 0, 3}, {2 * c30, -0.5, 1}, {-1.5, -0.5, 3 * c30}},
    };
    const Eigen::Vector3d ref(10.0, 20.0, 30.0);
    for (const SCase& c : cases)
    {
        auto v = VehicleAt(ref, 0.0, c.pitch, c.yaw, eArrayLocation::StarboardSide, 0.5, 2.0);
        ASSERT_TRUE(v->SetProjectors(OneProjector(0.0, 0.0)));
        ASSERT_TRUE(v->SetReceivers(Receivers(1, 1, -90.0, 0.0)));
        v->SetArrayMounts(c.projectorMount, c.receiverMount);
        ASSERT_TRUE(v->Init());
        const std::string label = "pitch " + std::to_string(c.pitch) + " yaw " + std::to_string(c.yaw);
        EXPECT_TRUE(VectorNear(v->ProjectorOffset(), Eigen::Vector3d(0, -0.5, 0) + c.projectorMount, 0.0))
            << label;
        EXPECT_TRUE(VectorNear(v->GetProjectors()->Position(), ref + c.projectorWorld, 1e-12)) << label;
        EXPECT_TRUE(VectorNear(v->GetReceivers()->Position(), ref + c.receiverWorld, 1e-12)) << label;
        EXPECT_TRUE(VectorNear(v->GetReceiver(0)->Position(), ref + c.receiverWorld, 1e-12)) << label;
        // At a later time of the ping the same offsets hold.
        EXPECT_TRUE(VectorNear(v->RecvPosAtTime(0, 0.5), ref + c.receiverWorld, 1e-12)) << label;
    }
}

TEST(Vehicle, UnknownArrayLocationLeavesTheOffsets)
{
    auto fresh = VehicleAt({0, 0, 10}, 0, 0, 0, static_cast<eArrayLocation>(7), 0.5, 2.0);
    ASSERT_TRUE(fresh->Init());
    EXPECT_EQ(fresh->ProjectorOffset(), Eigen::Vector3d::Zero());
    EXPECT_EQ(fresh->ReceiverOffset(), Eigen::Vector3d::Zero());

    auto v = VehicleAt({0, 0, 10}, 0, 0, 0, eArrayLocation::Nose, 0.5, 2.0);
    ASSERT_TRUE(v->Init());
    v->SetArrayLocation(static_cast<eArrayLocation>(-1));
    ASSERT_TRUE(v->Init());
    EXPECT_EQ(v->ReceiverOffset(), Eigen::Vector3d(1.0, 0.0, 0.0));
}

// Every element of both arrays: its offset from the vehicle's reference point is perpendicular to its
// normal, and keeps its length.
void ExpectOffsetsPerpendicularToNormals(const Vehicle& v, const std::string& label)
{
    const auto check = [&](const TransducerArray& array, const Eigen::Vector3d& bodyOffset)
    {
        for (std::uint64_t i = 0; i < array.NumElem(); ++i)
        {
            const auto e = array.GetTransducer(i);
            const Eigen::Vector3d offset = e->Position() - v.Position();
            EXPECT_NEAR(offset.dot(e->NormalWorld()), 0.0, 1e-12) << label << " element " << i;
            // A rotation keeps lengths: the length of hull offset plus layout offset in the body frame.
            const double expected = (bodyOffset + array.LocalPositions()[i]).norm();
            EXPECT_NEAR(offset.norm(), expected, 1e-12) << label << " element " << i;
        }
    };
    check(*v.GetReceivers(), v.ReceiverOffset());
    check(*v.GetProjectors(), v.ProjectorOffset());
}

TEST(Vehicle, PitchedVehicleKeepsNoseOffsetsPerpendicularToSideLookingNormals)
{
    // Arrays in the nose (1 m forward) looking to starboard, 20 degrees down. The hull offset runs
    // along the body x axis, across every normal; pitching turns both about one axis.
    const SPose poses[] = {{0, 15, 0}, {0, -25, 40}, {0, 60, -135}, {5, 15, 10}};
    for (const SPose& p : poses)
    {
        auto v = VehicleAt({10, 20, 30}, p.roll, p.pitch, p.yaw, eArrayLocation::Nose, 0.5, 2.0);
        ASSERT_TRUE(v->SetProjectors(OneProjector(-90.0, 20.0)));
        ASSERT_TRUE(v->SetReceivers(Receivers(4, 2, -90.0, 20.0)));
        ASSERT_TRUE(v->Init());
        ExpectOffsetsPerpendicularToNormals(*v, "pitch " + std::to_string(p.pitch));
    }
}

TEST(Vehicle, RolledVehicleKeepsSideOffsetsPerpendicularToForwardNormals)
{
    // Arrays on the starboard side (0.5 m out) looking forward, 20 degrees down.
    const SPose poses[] = {{25, 0, 0}, {-30, 0, -60}, {70, 0, 170}, {25, 8, 10}};
    for (const SPose& p : poses)
    {
        auto v = VehicleAt({10, 20, 30}, p.roll, p.pitch, p.yaw, eArrayLocation::StarboardSide, 0.5, 2.0);
        ASSERT_TRUE(v->SetProjectors(OneProjector(0.0, 20.0)));
        ASSERT_TRUE(v->SetReceivers(Receivers(4, 2, 0.0, 20.0)));
        ASSERT_TRUE(v->Init());
        ExpectOffsetsPerpendicularToNormals(*v, "roll " + std::to_string(p.roll));
    }
}

TEST(Vehicle, SideOffsetFollowsTheSideLookingNormalWhenRolled)
{
    // A starboard array looking straight out to starboard sits on the hull along its own normal,
    // whatever the roll: the offset is the radius times the normal.
    for (double roll : {0.0, 20.0, -35.0, 80.0})
    {
        auto v = VehicleAt({0, 0, 30}, roll, 10.0, 45.0, eArrayLocation::StarboardSide, 0.5, 2.0);
        ASSERT_TRUE(v->SetProjectors(OneProjector(-90.0, 0.0)));
        ASSERT_TRUE(v->SetReceivers(Receivers(4, 1, -90.0, 0.0)));
        ASSERT_TRUE(v->Init());
        const auto e = v->GetProjector(0);
        EXPECT_TRUE(VectorNear(e->Position() - v->Position(), 0.5 * e->NormalWorld(), 1e-12)) << roll;
        EXPECT_TRUE(VectorNear(v->GetReceivers()->Position() - v->Position(), 0.5 * e->NormalWorld(), 1e-12))
            << roll;
    }
}

// A vehicle with arrays in the nose (1 m forward) on a course of bearing 90 at 2 m/s from (0, 0, 10),
// pinging every second: four starboard receivers 0.5 m apart and one projector.
struct SMovingRig
{
    std::shared_ptr<LinearMotionController> motion = std::make_shared<LinearMotionController>();
    std::shared_ptr<PingConstTime> ping = std::make_shared<PingConstTime>(motion);
    Vehicle vehicle{motion, ping};

    explicit SMovingRig(bool stopHop)
    {
        EXPECT_TRUE(motion->SetBearing(Angle(90.0)));
        EXPECT_TRUE(motion->SetSpeed(Speed(2.0)));
        EXPECT_TRUE(motion->SetStopHopParam(Length(2.0)));
        motion->SetStopHop(stopHop);
        EXPECT_TRUE(ping->SetDeltaPing(Time(1.0)));
        EXPECT_TRUE(motion->Init());
        EXPECT_TRUE(ping->Init());
        EXPECT_TRUE(vehicle.SetProjectors(OneProjector(-90.0, 0.0)));
        EXPECT_TRUE(vehicle.SetReceivers(Receivers(4, 1, -90.0, 0.0)));
        EXPECT_TRUE(vehicle.SetBodyLength(2.0));
        vehicle.SetArrayLocation(eArrayLocation::Nose);
        EXPECT_TRUE(vehicle.Init());
    }

    /// Steps to the second ping, at t = 1 s.
    Vehicle& AtSecondPing()
    {
        double t = 0.0;
        EXPECT_TRUE(vehicle.NextPing(t));
        EXPECT_TRUE(vehicle.NextPing(t));
        EXPECT_EQ(t, 1.0);
        return vehicle;
    }
};

// Layout positions of the four starboard receivers along the body x axis, element 0 aft.
constexpr double kAlong[] = {-0.75, -0.25, 0.25, 0.75};

TEST(Platform, ElementPositionsAtTimesWithinAPing)
{
    SMovingRig rig(false);
    Vehicle& v = rig.AtSecondPing();
    // Yaw 90 turns body x into world +y: the nose offset and the row both lie along y.
    // At the ping (t = 1 s) the vehicle is at (0, 2, 10) and the arrays 1 m further along y.
    EXPECT_TRUE(VectorNear(v.Position(), {0, 2, 10}, 1e-12));
    for (std::uint64_t i = 0; i < 4; ++i)
    {
        const Eigen::Vector3d atPing = v.GetReceiver(i)->Position();
        EXPECT_TRUE(VectorNear(atPing, {0, 3 + kAlong[i], 10}, 1e-12)) << i;
        EXPECT_EQ(v.RecvPosAtTime(i, 0.0), atPing) << i;
        // 0.25 s into the ping the vehicle has moved 0.5 m on.
        EXPECT_TRUE(VectorNear(v.RecvPosAtTime(i, 0.25), {0, 3.5 + kAlong[i], 10}, 1e-12)) << i;
        // At run time 0.25 s it was at (0, 0.5, 10).
        EXPECT_TRUE(VectorNear(v.RecvPosAtAbsTime(i, 0.25), {0, 1.5 + kAlong[i], 10}, 1e-12)) << i;
    }
    EXPECT_EQ(v.SrcPosAtTime(0, 0.0), v.GetProjector(0)->Position());
    EXPECT_TRUE(VectorNear(v.SrcPosAtTime(0, 0.0), {0, 3, 10}, 1e-12));
    EXPECT_TRUE(VectorNear(v.SrcPosAtTime(0, -0.5), {0, 2, 10}, 1e-12));
    EXPECT_TRUE(VectorNear(v.SrcPosAtAbsTime(0, 3.0), {0, 7, 10}, 1e-12));
    // The queries moved nothing.
    EXPECT_TRUE(VectorNear(v.GetReceiver(0)->Position(), {0, 2.25, 10}, 1e-12));
    EXPECT_TRUE(VectorNear(v.Position(), {0, 2, 10}, 1e-12));
}

TEST(Platform, StopAndHopGivesThePingPositionsAtEveryTime)
{
    SMovingRig rig(true);
    Vehicle& v = rig.AtSecondPing();
    // One hop of 2 m along y.
    EXPECT_TRUE(VectorNear(v.Position(), {0, 2, 10}, 1e-12));
    for (std::uint64_t i = 0; i < 4; ++i)
    {
        const Eigen::Vector3d expected(0, 3 + kAlong[i], 10);
        for (double dt : {0.0, 0.25, 0.9})
        {
            EXPECT_TRUE(VectorNear(v.RecvPosAtTime(i, dt), expected, 1e-12)) << i << " " << dt;
            EXPECT_TRUE(VectorNear(v.RecvPosAtAbsTime(i, dt), expected, 1e-12)) << i << " " << dt;
        }
    }
    EXPECT_TRUE(VectorNear(v.SrcPosAtTime(0, 0.5), {0, 3, 10}, 1e-12));
    EXPECT_TRUE(VectorNear(v.SrcPosAtAbsTime(0, 7.0), {0, 3, 10}, 1e-12));
}

TEST(Platform, ElementPositionAtTimeZeroIsTheOneLastPlaced)
{
    SMovingRig rig(false);
    Vehicle& v = rig.vehicle;
    // An outside driver puts the vehicle somewhere the motion controller knows nothing of.
    ASSERT_TRUE(v.SetDOF(Dof({50, 60, 70}, Angle(0), Angle(0), Angle(0))));
    v.UpdateTransducerPos();
    for (std::uint64_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(v.RecvPosAtTime(i, 0.0), v.GetReceiver(i)->Position()) << i;
        // Yaw 0: the nose offset and the row lie along x.
        EXPECT_TRUE(VectorNear(v.RecvPosAtTime(i, 0.0), {51 + kAlong[i], 60, 70}, 1e-12)) << i;
        // Any other time asks the motion controller: the track at (0, 2t, 10) with yaw 90.
        EXPECT_TRUE(VectorNear(v.RecvPosAtTime(i, 1.0), {0, 3 + kAlong[i], 10}, 1e-12)) << i;
    }
}

TEST(Platform, PositionsWithinAPingMatchTheArraysOnATiltedVehicle)
{
    // Held still, the pose at any time is the ping's, so the rotation of the queries must give the
    // element positions the arrays got at the ping, whatever the attitude.
    const SPose poses[] = {{0, 20, 0}, {30, 0, 0}, {-12, 33, 147}};
    for (const SPose& p : poses)
    {
        for (eArrayLocation location : {eArrayLocation::Nose, eArrayLocation::PortSide})
        {
            auto v = VehicleAt({5, 6, 40}, p.roll, p.pitch, p.yaw, location, 0.5, 2.0);
            ASSERT_TRUE(v->SetProjectors(OneProjector(90.0, 10.0)));
            ASSERT_TRUE(v->SetReceivers(Receivers(4, 2, 90.0, 10.0)));
            ASSERT_TRUE(v->Init());
            for (std::uint64_t i = 0; i < 8; ++i)
            {
                const Eigen::Vector3d placed = v->GetReceiver(i)->Position();
                EXPECT_TRUE(VectorNear(v->RecvPosAtTime(i, 0.3), placed, 1e-12)) << i;
                EXPECT_TRUE(VectorNear(v->RecvPosAtAbsTime(i, 12.0), placed, 1e-12)) << i;
            }
            EXPECT_TRUE(VectorNear(v->SrcPosAtTime(0, 0.3), v->GetProjector(0)->Position(), 1e-12));
        }
    }
}

TEST(Platform, PositionQueriesOutsideTheArrays)
{
    SMovingRig rig(false);
    Vehicle& v = rig.vehicle;
    LogCapture log;
    // Past the last receiver: an error and the array's reference point (at the pose asked for).
    EXPECT_TRUE(VectorNear(v.RecvPosAtTime(4, 0.0), v.GetReceivers()->Position(), 0.0));
    EXPECT_TRUE(log.HasError("Receiver array - Accessing 5 of 4 elements"));
    EXPECT_TRUE(VectorNear(v.RecvPosAtAbsTime(9, 0.5), {0, 2, 10}, 1e-12));
    EXPECT_TRUE(log.HasError("Receiver array - Accessing 10 of 4 elements"));

    v.DeleteTransducers();
    EXPECT_EQ(v.SrcPosAtTime(0, 0.5), v.Position());
    EXPECT_TRUE(log.HasError("Platform - No projector array to place element 0 in"));
    EXPECT_EQ(v.RecvPosAtAbsTime(2, 0.5), v.Position());
    EXPECT_TRUE(log.HasError("Platform - No receiver array to place element 2 in"));
}

} // namespace
} // namespace talv
