/*
 * Default behaviour for motion controllers: it keeps the current ping time and pose, and answers
 * for other times through the derived class's GetDof and GetSpeed. GetDofPing counts from the time
 * stored last.
 */
#include "platform/MotionController.h"

#include "core/Logger.h"

namespace talv
{

bool MotionController::Init()
{
    return true;
}

bool MotionController::SetCurPingTime(double t)
{
    m_CurPingTime = t;
    m_CurDof = GetDof(t);
    return true;
}

Dof& MotionController::GetCurDof()
{
    return m_CurDof;
}

Motion& MotionController::GetCurMotion()
{
    return m_CurMotion;
}

Motion MotionController::GetMotion(const Time& t) const
{
    return Motion(GetDof(t.s()), t.s(), GetSpeed(t.s()));
}

Dof MotionController::GetDofPing(double t)
{
    return GetDof(m_CurPingTime + t);
}

bool MotionController::DistValid(const Length& /*d*/)
{
    return true;
}

bool MotionController::TimeValid(double /*t*/)
{
    return true;
}

bool MotionController::CheckStartPos(const Eigen::Vector3d& pos)
{
    // The surface itself, z = 0, passes; a NaN or infinite x or y fails even with a good z.
    if (pos.allFinite() && pos.z() >= 0.0)
        return true;
    LogErrorFmt("Platform starting position must be in the water column ({}m < 0)", pos.z());
    return false;
}

void MotionController::ResetTime()
{
    // The current pose and motion stay as they are until the next SetCurPingTime.
    m_CurPingTime = 0.0;
}

} // namespace talv
