/*
 * Carries a sonar platform through a run. NextPing takes a time from the ping controller, moves
 * the motion controller to it, copies the resulting pose into the platform and places both arrays
 * from that pose. Element queries then either read the placed elements or work out a temporary
 * pose at another time, leaving the arrays where they are. Position, angles and array offsets are
 * shared state: changing them moves no element until UpdateTransducerPos runs. Vehicle and
 * Stationary differ in how Init prepares the offsets and starting pose and in whether a speed is
 * accepted.
 */
#include "platform/Platform.h"

#include "core/DateTime.h"
#include "core/Logger.h"
#include "platform/Arrays.h"
#include "platform/MotionController.h"
#include "platform/PingController.h"
#include "platform/RotationConversion.h"

#include <cmath>
#include <utility>

namespace talv
{

std::int32_t g_InPingMaxLoops = 3;
double g_InPingThreshold = 1e-6;

bool SetInPingNumParams(int maxLoops, double threshold)
{
    if (maxLoops < 0)
    {
        LogErrorFmt("SetInPingNumParams maxLoops parameter must be positive ({} given)", maxLoops);
        return false;
    }
    // The test is written as a negation around finiteness, so NaN and infinity are refused along
    // with zero and negatives.
    if (!(std::isfinite(threshold) && threshold > 0.0))
    {
        LogErrorFmt("SetInPingNumParams threshold parameter must be positive ({} given)", threshold);
        return false;
    }
    g_InPingMaxLoops = maxLoops;
    g_InPingThreshold = threshold;
    return true;
}

void GetInPingNumParams(int& maxLoops, double& threshold)
{
    maxLoops = g_InPingMaxLoops;
    threshold = g_InPingThreshold;
}

// Averages the straight steps between neighbours, not the end-to-end distance: positions at x = 0,
// 3 and 9 give (3 + 6) / 2 = 4.5. The size check also keeps the unsigned size() - 1 from reaching
// 0 in the division.
double CalcAdvance(const std::vector<Motion>& motions)
{
    if (motions.size() < 2)
        return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i + 1 < motions.size(); ++i)
        sum += PoseDistance(motions[i + 1].m_Dof.m_Pos, motions[i].m_Dof.m_Pos);
    return sum / static_cast<double>(motions.size() - 1);
}

namespace
{

/// A coordinate for the ping log line: magnitudes below a millimetre are written as 0, never "-0.000".
const Dof& ZeroDof()
{
    // Static because DOF returns a reference, which must outlive the call.
    static const Dof zero;
    return zero;
}

const Motion& ZeroMotion()
{
    static const Motion zero;
    return zero;
}

} // namespace

Platform::Platform() = default;

Platform::Platform(std::shared_ptr<MotionController> motion, std::shared_ptr<PingController> ping)
    : m_MotionController(std::move(motion)), m_PingController(std::move(ping))
{
}

Platform::~Platform() = default;

bool Platform::SetSpeed(double /*speed*/)
{
    return true;
}

double Platform::Speed() const
{
    return m_MotionController ? m_MotionController->CurSpeed() : 0.0;
}

Eigen::Vector3d Platform::Velocity() const
{
    if (!m_MotionController)
        return Eigen::Vector3d::Zero();
    const Motion& m = m_MotionController->GetCurMotion();
    // The stored direction is used as it stands, so it must agree with the angles. A direction of
    // (0.6, 0.8, 0) at speed 2 gives (1.2, 1.6, 0).
    return m.m_Dof.m_Direction * m.m_Speed;
}

// Rewinds the controllers only. The platform's own pose and the arrays stay at the last ping until
// NextPing or InitialPos places them again.
void Platform::ResetTime()
{
    if (m_PingController)
        m_PingController->ResetTime();
    if (m_MotionController)
        m_MotionController->ResetTime();
}

// The order matters: the schedule gives the time, the motion must accept it before its current
// pose is read, and the pose must be stored before the arrays are placed from it. Either refusal
// returns before the platform's pose changes.
bool Platform::NextPing(double& t)
{
    if (!m_PingController || !m_MotionController)
    {
        // With both controllers missing, the message names the ping controller.
        LogErrorFmt("Platform - No {} controller to step to the next ping",
                    m_PingController ? "motion" : "ping");
        return false;
    }
    if (!m_PingController->NextPingTime(t))
        return false;
    if (!m_MotionController->SetCurPingTime(t))
        return false;
    const Dof& dof = m_MotionController->GetCurDof();
    m_Position = dof.m_Pos;
    m_Roll = dof.m_Roll;
    m_Pitch = dof.m_Pitch;
    m_Yaw = dof.m_Yaw;
    UpdateTransducerPos();
    LogEntryFmt("* Pinged at ({:.3f}, {:.3f}, {:.3f}) (γ={:.1f}°, β={:.1f}°, α={:.1f}°) at {}",
                LogValue(m_Position.x(), 3), LogValue(m_Position.y(), 3), LogValue(m_Position.z(), 3),
                LogValue(m_Roll.deg(), 1), LogValue(m_Pitch.deg(), 1), LogValue(m_Yaw.deg(), 1),
                TimeString(t));
    return true;
}

int Platform::MaxPings() const
{
    return m_PingController ? m_PingController->NumPings() : 0;
}

void Platform::UseMaxPings(bool use)
{
    if (m_PingController)
        m_PingController->UseMaxPings(use);
}

double Platform::DeltaPing() const
{
    return m_PingController ? m_PingController->DeltaPing() : 0.0;
}

double Platform::PingInterval() const
{
    return m_PingController ? m_PingController->PingInterval() : 0.0;
}

int Platform::GetPingRateType() const
{
    return m_PingController ? m_PingController->GetPingRateType() : kPingRateUniformTime;
}

// Both arrays use one rotation, so they stay rigid relative to each other. With yaw 90° and a
// platform at (10, 0, 20), an offset of (0.5, 0, 0) turns into (0, 0.5, 0) and the array goes to
// (10, 0.5, 20).
void Platform::UpdateTransducerPos()
{
    const Eigen::Matrix3d R = math::RotationMatrixBodyToWorld(m_Roll, m_Pitch, m_Yaw);
    const auto place = [&](TransducerArray* array, const Eigen::Vector3d& offset)
    {
        if (!array)
            return;
        array->SetPosition(m_Position + R * offset);
        array->SetAngles(m_Roll, m_Pitch, m_Yaw);
        // Update comes last so that it works from the new position and angles.
        array->Update();
    };
    place(m_Projectors.get(), m_ProjectorOffset);
    place(m_Receivers.get(), m_ReceiverOffset);
}

// Takes one of two paths: the elements as already placed, or a pose asked of the motion controller
// for time t and applied to the array's layout without storing it.
Eigen::Vector3d Platform::ElementPosAt(const TransducerArray* array, const Eigen::Vector3d& offset,
                                       std::uint64_t i, double t, bool relative, const char* role) const
{
    if (!array)
    {
        LogErrorFmt("Platform - No {} array to place element {} in", role, i);
        return m_Position;
    }
    // Exactly 0 relative to the ping means the pose the arrays already have, so no motion lookup
    // is needed. Without a motion controller there is no other pose to use, and the placed
    // positions answer for any t, relative or absolute.
    if ((relative && t == 0.0) || !m_MotionController)
    {
        // By reference: copying the shared element would touch its count from every thread of a loop.
        const TransducerList& elements = array->Elements();
        if (i < elements.size())
            return elements[i]->Position();
        (void)array->GetTransducer(i); // logs the index error
        return array->Position();
    }
    // GetDofPing counts from the current ping and GetDof from the start of the run, so a caller's
    // t must match the flag.
    const Dof p = relative ? m_MotionController->GetDofPing(t) : m_MotionController->GetDof(t);
    const Eigen::Matrix3d R = math::RotationMatrixBodyToWorld(p.m_Roll, p.m_Pitch, p.m_Yaw);
    return array->GetTempPosition(p.m_Pos + R * offset, R, i);
}

Eigen::Vector3d Platform::RecvPosAtTime(std::uint64_t i, double t) const
{
    return ElementPosAt(m_Receivers.get(), m_ReceiverOffset, i, t, true, "receiver");
}

Eigen::Vector3d Platform::SrcPosAtTime(std::uint64_t i, double t) const
{
    return ElementPosAt(m_Projectors.get(), m_ProjectorOffset, i, t, true, "projector");
}

// An absolute t of 0 does not take the placed-element shortcut when a motion controller is
// present, since the platform may by then be at a later ping.
Eigen::Vector3d Platform::RecvPosAtAbsTime(std::uint64_t i, double t) const
{
    return ElementPosAt(m_Receivers.get(), m_ReceiverOffset, i, t, false, "receiver");
}

Eigen::Vector3d Platform::SrcPosAtAbsTime(std::uint64_t i, double t) const
{
    return ElementPosAt(m_Projectors.get(), m_ProjectorOffset, i, t, false, "projector");
}

bool Platform::Init()
{
    return true;
}

// Replaces the offsets outright, hull location included, so on a vehicle Init has to run
// afterwards to add that location again. The arrays themselves move at the next
// UpdateTransducerPos.
void Platform::SetArrayMounts(const Eigen::Vector3d& projector, const Eigen::Vector3d& receiver)
{
    m_ProjectorMount = projector;
    m_ReceiverMount = receiver;
    m_ProjectorOffset = projector;
    m_ReceiverOffset = receiver;
}

bool Platform::SetMotionController(std::shared_ptr<MotionController> motion)
{
    if (!motion)
    {
        LogErrorFmt("Null pointer passed to platform for motion controller");
        return false;
    }
    m_MotionController = std::move(motion);
    return true;
}

bool Platform::SetPingController(std::shared_ptr<PingController> ping)
{
    if (!ping)
    {
        LogErrorFmt("Null pointer passed to platform for ping controller");
        return false;
    }
    m_PingController = std::move(ping);
    return true;
}

// A new array is not placed here; it takes the platform's pose at the next UpdateTransducerPos.
bool Platform::SetProjectors(std::shared_ptr<ProjectorArray> projectors)
{
    m_Projectors = std::move(projectors);
    return true;
}

bool Platform::SetReceivers(std::shared_ptr<ReceiverArray> receivers)
{
    m_Receivers = std::move(receivers);
    return true;
}

// Drops only the platform's share of the arrays; other holders of the pointers keep them alive.
void Platform::DeleteTransducers()
{
    m_Projectors.reset();
    m_Receivers.reset();
}

std::uint64_t Platform::NumProjectors() const
{
    return m_Projectors ? m_Projectors->NumElem() : 0;
}

std::uint64_t Platform::NumReceivers() const
{
    return m_Receivers ? m_Receivers->NumElem() : 0;
}

std::shared_ptr<Projector> Platform::GetProjector(std::uint64_t i) const
{
    // A missing array counts 0 elements, so this one check also protects the dereference below.
    if (i >= NumProjectors())
    {
        LogErrorFmt("Platform - Requested projector out of bounds");
        return nullptr;
    }
    return m_Projectors->GetProjector(i);
}

std::shared_ptr<Receiver> Platform::GetReceiver(std::uint64_t i) const
{
    if (i >= NumReceivers())
    {
        LogErrorFmt("Platform - Requested receiver out of bounds");
        return nullptr;
    }
    return m_Receivers->GetReceiver(i);
}

// Stores the pose without moving the arrays; InitialPos shows the pairing with
// UpdateTransducerPos. The angle setters below work the same way.
bool Platform::SetDOF(const Dof& dof)
{
    m_Position = dof.m_Pos;
    m_Roll = dof.m_Roll;
    m_Pitch = dof.m_Pitch;
    m_Yaw = dof.m_Yaw;
    return true;
}

// Reads the controller, not the platform's stored pose, so a pose given through SetDOF or
// SetPosition does not show here.
const Dof& Platform::DOF() const
{
    if (!m_MotionController)
    {
        LogErrorFmt("Platform - No motion controller to give the pose");
        return ZeroDof();
    }
    return m_MotionController->GetCurDof();
}

const Motion& Platform::GetMotion() const
{
    if (!m_MotionController)
    {
        LogErrorFmt("Platform - No motion controller to give the motion");
        return ZeroMotion();
    }
    return m_MotionController->GetCurMotion();
}

bool Platform::SetRoll(const Angle& roll)
{
    m_Roll = roll;
    return true;
}

bool Platform::SetPitch(const Angle& pitch)
{
    m_Pitch = pitch;
    return true;
}

bool Platform::SetYaw(const Angle& yaw)
{
    m_Yaw = yaw;
    return true;
}

bool Platform::IsStopHop() const
{
    return m_MotionController && m_MotionController->IsStopHop();
}

bool Platform::StillWithinPing() const
{
    return m_MotionController && m_MotionController->StillWithinPing();
}

bool Platform::InitialPos()
{
    if (!m_MotionController)
    {
        LogErrorFmt("Platform - No motion controller to take the initial pose from");
        return false;
    }
    // Asks for the pose at run time 0 whatever ping the controller is at, and does not rewind it;
    // ResetTime does that.
    SetDOF(m_MotionController->GetDof(0.0));
    UpdateTransducerPos();
    return true;
}

// Returns false to tell the caller the speed was refused, whereas the base class accepts and
// ignores it.
bool Stationary::SetSpeed(double /*speed*/)
{
    return false;
}

double Stationary::Speed() const
{
    return 0.0;
}

bool Stationary::Init()
{
    return InitialPos();
}

// Builds the offsets afresh from the mounts rather than adding to the old offsets, so calling it
// again does not pile up the hull location. A nose array on a 4 m body with a mount of (0.2, 0, 0)
// ends at (2.2, 0, 0).
bool Vehicle::Init()
{
    Eigen::Vector3d offset;
    switch (m_ArrayLocation)
    {
    case eArrayLocation::Nose:
        offset = Eigen::Vector3d(0.5 * m_BodyLength, 0.0, 0.0);
        break;
    case eArrayLocation::StarboardSide:
        // The y axis points to port, hence the minus sign: the default radius of 0.1 gives y =
        // -0.1.
        offset = Eigen::Vector3d(0.0, -m_BodyRadius, 0.0);
        break;
    case eArrayLocation::PortSide:
        offset = Eigen::Vector3d(0.0, m_BodyRadius, 0.0);
        break;
    case eArrayLocation::Centre:
        offset = Eigen::Vector3d::Zero();
        break;
    default:
        // An unknown location leaves the offsets as they are.
        return InitialPos();
    }
    m_ProjectorOffset = offset + m_ProjectorMount;
    m_ReceiverOffset = offset + m_ReceiverMount;
    return InitialPos();
}

bool Vehicle::SetBodyRadius(double radius)
{
    if (!(std::isfinite(radius) && radius >= 0.0))
    {
        LogErrorFmt("Vehicle - Body radius of {} is invalid", radius);
        return false;
    }
    // Reaches the array offsets only at the next Init, as does the body length.
    m_BodyRadius = radius;
    return true;
}

bool Vehicle::SetBodyLength(double length)
{
    if (!(std::isfinite(length) && length >= 0.0))
    {
        LogErrorFmt("Vehicle - Body length of {} is invalid", length);
        return false;
    }
    m_BodyLength = length;
    return true;
}

} // namespace talv
