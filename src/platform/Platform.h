#pragma once
// The sonar carrier of a run: a projector array and a receiver array placed on a pose that a motion
// controller supplies, stepped from ping to ping on a ping controller's schedule. The engines, the
// target echoes and the reverberation ask it where each element is at a time within a ping.
//
// Array offsets are fixed vectors in the platform's own axes (x forward, y to port, z positive down as
// positions are): the place the platform kind gives an array (a vehicle's hull location) plus the
// mount the configuration gives it. They turn into world axes with math::RotationMatrixBodyToWorld,
// the rotation the arrays use for their element layout and the elements for their normals, so an
// offset keeps its place relative to the directions the elements face whatever the attitude.

#include "numerics/PhysicalTypes.h"
#include "platform/Pose.h"

#include <Eigen/Core>

#include <cstdint>
#include <memory>
#include <vector>

namespace talv
{

class MotionController;
class PingController;
class Projector;
class ProjectorArray;
class Receiver;
class ReceiverArray;
class TransducerArray;

/// Where both arrays sit on a vehicle's hull. Post-processing reads 1 as starboard and 2 as port.
enum class eArrayLocation : std::int32_t
{
    Nose = 0,
    StarboardSide = 1,
    PortSide = 2,
    Centre = 3,
};

/// In-ping motion iteration limits. They are settable and reported but drive no computation: within a
/// ping the platform is not moved.
extern std::int32_t g_InPingMaxLoops;
extern double g_InPingThreshold;

/// maxLoops >= 0 and a finite threshold > 0 (s); else an error and false, both values unchanged.
bool SetInPingNumParams(int maxLoops, double threshold);
void GetInPingNumParams(int& maxLoops, double& threshold);

/// Mean distance between consecutive positions of the records (metres per ping); 0 for fewer than two.
double CalcAdvance(const std::vector<Motion>& motions);

class Platform
{
public:
    Platform();
    /// Either pointer may be null.
    Platform(std::shared_ptr<MotionController> motion, std::shared_ptr<PingController> ping);
    virtual ~Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    /// Accepted and not used: the speed always comes from the motion controller.
    virtual bool SetSpeed(double speed);
    /// The motion controller's current speed; 0 without one.
    virtual double Speed() const;
    /// Pointing direction of the current motion times its speed; zero without a motion controller.
    virtual Eigen::Vector3d Velocity() const;
    /// Rewinds the ping schedule and the motion, so that the next NextPing is the first ping again.
    virtual void ResetTime();
    /// Steps to the next ping: its time into t, the pose there, both arrays placed, one log line. False
    /// when the schedule or the motion has no further ping (then nothing is moved or logged).
    virtual bool NextPing(double& t);
    /// The ping controller's ping count (0 without one).
    virtual int MaxPings() const;
    virtual void UseMaxPings(bool use);
    /// Metres between pings (0 without a ping controller).
    virtual double DeltaPing() const;
    /// Seconds between pings (0 without a ping controller).
    virtual double PingInterval() const;
    /// The ping controller's rate type (uniform time without one).
    virtual int GetPingRateType() const;
    /// Places both arrays (those present) at the platform pose plus their rotated offsets.
    virtual void UpdateTransducerPos();
    /// Element positions at a time t relative to the current ping (t exactly 0: the positions of the
    /// ping itself) or at an absolute run time. The arrays are not moved. An index past the array
    /// logs an error and gives the array's reference point; a missing array logs an error and gives
    /// the platform position. Read-only: parallel loops within a ping may call them concurrently, as
    /// long as nothing moves the platform meanwhile.
    virtual Eigen::Vector3d RecvPosAtTime(std::uint64_t i, double t) const;
    virtual Eigen::Vector3d SrcPosAtTime(std::uint64_t i, double t) const;
    virtual Eigen::Vector3d RecvPosAtAbsTime(std::uint64_t i, double t) const;
    virtual Eigen::Vector3d SrcPosAtAbsTime(std::uint64_t i, double t) const;
    /// The base kind does nothing and succeeds.
    virtual bool Init();

    /// Null refused with an error (the old one kept).
    bool SetMotionController(std::shared_ptr<MotionController> motion);
    bool SetPingController(std::shared_ptr<PingController> ping);
    /// Null accepted (no array of that role).
    bool SetProjectors(std::shared_ptr<ProjectorArray> projectors);
    bool SetReceivers(std::shared_ptr<ReceiverArray> receivers);
    void DeleteTransducers();
    const std::shared_ptr<ProjectorArray>& GetProjectors() const { return m_Projectors; }
    const std::shared_ptr<ReceiverArray>& GetReceivers() const { return m_Receivers; }
    const std::shared_ptr<MotionController>& GetMotionController() const { return m_MotionController; }
    const std::shared_ptr<PingController>& GetPingController() const { return m_PingController; }
    /// Element counts; 0 without the array.
    std::uint64_t NumProjectors() const;
    std::uint64_t NumReceivers() const;
    /// Element i; past the end an error and null.
    std::shared_ptr<Projector> GetProjector(std::uint64_t i) const;
    std::shared_ptr<Receiver> GetReceiver(std::uint64_t i) const;

    void SetPosition(const Eigen::Vector3d& position) { m_Position = position; }
    const Eigen::Vector3d& Position() const { return m_Position; }
    /// Takes the pose's position and angles (not its direction).
    bool SetDOF(const Dof& dof);
    /// The motion controller's current pose and motion; without a controller an error and a zero pose.
    const Dof& DOF() const;
    const Motion& GetMotion() const;
    bool SetRoll(const Angle& roll);
    bool SetPitch(const Angle& pitch);
    bool SetYaw(const Angle& yaw);
    const Angle& Roll() const { return m_Roll; }
    const Angle& Pitch() const { return m_Pitch; }
    const Angle& Yaw() const { return m_Yaw; }
    /// The motion controller's stop-and-hop flag; false without one.
    bool IsStopHop() const;
    /// The motion controller's StillWithinPing; false without one.
    bool StillWithinPing() const;
    void SetInPingMotion(bool on) { m_bInPingMotion = on; }
    bool UseInPingMotion() const { return m_bInPingMotion; }
    /// Takes the pose at time 0 from the motion controller and places the arrays. Without a motion
    /// controller an error and false.
    bool InitialPos();

    /// Mounts of the arrays on the platform (in its axes), added to the place the platform kind gives
    /// them; the offsets take them at once and a vehicle adds its hull location at Init.
    void SetArrayMounts(const Eigen::Vector3d& projector, const Eigen::Vector3d& receiver);
    const Eigen::Vector3d& ProjectorMount() const { return m_ProjectorMount; }
    const Eigen::Vector3d& ReceiverMount() const { return m_ReceiverMount; }
    const Eigen::Vector3d& ProjectorOffset() const { return m_ProjectorOffset; }
    const Eigen::Vector3d& ReceiverOffset() const { return m_ReceiverOffset; }

protected:
    /// Where element i of an array with this body offset is at time t (relative to the current ping
    /// or absolute).
    Eigen::Vector3d ElementPosAt(const TransducerArray* array, const Eigen::Vector3d& offset, std::uint64_t i,
                                 double t, bool relative, const char* role) const;

    Eigen::Vector3d m_Position = Eigen::Vector3d::Zero();
    Eigen::Vector3d m_ProjectorOffset = Eigen::Vector3d::Zero();
    Eigen::Vector3d m_ReceiverOffset = Eigen::Vector3d::Zero();
    Eigen::Vector3d m_ProjectorMount = Eigen::Vector3d::Zero();
    Eigen::Vector3d m_ReceiverMount = Eigen::Vector3d::Zero();
    Angle m_Roll;
    Angle m_Pitch;
    Angle m_Yaw;
    bool m_bInPingMotion = false;
    std::shared_ptr<ProjectorArray> m_Projectors;
    std::shared_ptr<ReceiverArray> m_Receivers;
    std::shared_ptr<MotionController> m_MotionController;
    std::shared_ptr<PingController> m_PingController;
};

/// A mount that cannot move: its speed is 0 and cannot be set.
class Stationary : public Platform
{
public:
    using Platform::Platform;

    bool SetSpeed(double speed) override;
    double Speed() const override;
    /// Takes the pose at time 0.
    bool Init() override;
};

/// A hull with a radius and a length; both arrays sit at one place on it.
class Vehicle : public Platform
{
public:
    using Platform::Platform;

    /// Sets both array offsets from the array location plus each array's mount, then takes the pose at
    /// time 0.
    bool Init() override;

    /// 0 or more metres; else an error and false, the old value kept.
    bool SetBodyRadius(double radius);
    bool SetBodyLength(double length);
    double BodyRadius() const { return m_BodyRadius; }
    double BodyLength() const { return m_BodyLength; }
    void SetArrayLocation(eArrayLocation location) { m_ArrayLocation = location; }
    eArrayLocation ArrayLocation() const { return m_ArrayLocation; }

private:
    double m_BodyRadius = 0.1;
    double m_BodyLength = 1.0;
    eArrayLocation m_ArrayLocation = eArrayLocation::StarboardSide;
};

} // namespace talv
