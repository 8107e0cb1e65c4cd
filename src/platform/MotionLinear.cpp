/*
 * Moves a platform along a straight line at constant speed and depth. Init derives the pose and
 * the velocity components from the start position, bearing and speed, so those are set before it.
 * Without stop-and-hop a pose follows from the start position and the time; with it the pose stays
 * fixed between calls of SetCurPingTime.
 */
#include "platform/MotionLinear.h"

#include "core/Logger.h"
#include "numerics/PhysicalRanges.h"

#include <cmath>

namespace talv
{

LinearMotionController::LinearMotionController()
{
    m_CurDof.m_Pos = m_StartPos;
}

bool LinearMotionController::Init()
{
    m_CurDof = Dof(m_StartPos, Angle(), Angle(), m_Bearing);
    m_CurMotion = Motion(m_CurDof, 0.0, m_Speed);
    // For example, a speed of 2 m/s on a bearing of 30 degrees gives about 1.73 m/s along x and 1
    // m/s along y.
    m_Velocity[0] = m_Speed * std::cos(m_Bearing.rad());
    m_Velocity[1] = m_Speed * std::sin(m_Bearing.rad());
    return true;
}

Dof LinearMotionController::GetDof(double t) const
{
    if (m_bStopHop)
        return m_CurDof;
    Dof dof = m_CurDof;
    dof.m_Pos.x() = m_StartPos.x() + m_Velocity[0] * t;
    dof.m_Pos.y() = m_StartPos.y() + m_Velocity[1] * t;
    return dof;
}

bool LinearMotionController::SetCurPingTime(double t)
{
    MotionController::SetCurPingTime(t);
    if (t == 0.0)
    {
        // The first ping of a track is at the start, whatever poses earlier pings left behind.
        m_CurDof.m_Pos = m_StartPos;
        return true;
    }
    if (m_bStopHop && m_bHopByTime)
    {
        // Each hop is computed from the start and not from the previous ping, so uneven ping times
        // add up correctly: at 2 m/s the ping at 5 s stands 10 m along the course.
        m_CurDof.m_Pos = m_StartPos;
        m_CurDof.m_Pos.x() += m_Speed * t * std::cos(m_Bearing.rad());
        m_CurDof.m_Pos.y() += m_Speed * t * std::sin(m_Bearing.rad());
        m_CurMotion = Motion(m_CurDof, t, m_Speed);
        return true;
    }
    // The base call has stored t, so an offset of 0 means this ping. Under stop-and-hop GetDof
    // returns the previous ping's pose instead, and the fixed advance is added to it: with 3 m,
    // the second ping after time 0 is 6 m along.
    m_CurDof = GetDofPing(0.0);
    if (m_bStopHop)
    {
        m_CurDof.m_Pos.x() += m_StopHopDistance * std::cos(m_Bearing.rad());
        m_CurDof.m_Pos.y() += m_StopHopDistance * std::sin(m_Bearing.rad());
    }
    m_CurMotion = Motion(m_CurDof, t, m_Speed);
    return true;
}

bool LinearMotionController::SetBearing(const Angle& bearing)
{
    m_Bearing = bearing;
    return true;
}

bool LinearMotionController::SetStartPos(const Eigen::Vector3d& pos)
{
    if (!CheckStartPos(pos))
        return false;
    m_StartPos = pos;
    m_bStartPosSet = true;
    m_Depth = pos.z();
    return true;
}

bool LinearMotionController::SetDepth(const Length& depth, const std::string& key)
{
    if (!std::isfinite(depth.m()) || !(depth.m() > 0.0))
    {
        LogErrorFmt("Controller - Cannot set vehicle depth <= 0 (a depth of {} m){}", depth.m(),
                    KeyNote(key));
        return false;
    }
    m_StartPos.z() = depth.m();
    m_Depth = depth.m();
    // GetDof takes z from the current pose, so the depth is written there as well as into the
    // start position.
    m_CurDof.m_Pos = Eigen::Vector3d(m_StartPos.x(), m_StartPos.y(), depth.m());
    return true;
}

bool LinearMotionController::SetSpeed(const Speed& speed)
{
    if (!std::isfinite(speed.mps()) || !(speed.mps() >= 0.0))
    {
        LogErrorFmt("Controller - Cannot set negative speeds");
        return false;
    }
    m_Speed = speed.mps();
    return true;
}

bool LinearMotionController::SetStopHopParam(const Length& distance)
{
    if (!std::isfinite(distance.m()) || !(distance.m() >= 0.0))
    {
        LogErrorFmt("Ping distance cannot be negative ({} m given)", distance.m());
        return false;
    }
    m_StopHopDistance = distance.m();
    return true;
}

} // namespace talv
