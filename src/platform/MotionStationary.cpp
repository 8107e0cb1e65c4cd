/*
 * Keeps a platform at the pose given to SetDof, with zero speed; a new ping changes only the ping
 * time and the motion record.
 */
#include "platform/MotionStationary.h"

namespace talv
{

bool StationaryMotionController::Init()
{
    m_CurMotion = Motion(m_CurDof, 0.0, 0.0);
    return true;
}

bool StationaryMotionController::SetCurPingTime(double t)
{
    m_CurPingTime = t;
    m_CurMotion = Motion(m_CurDof, t, 0.0);
    return true;
}

Dof StationaryMotionController::GetDof(double /*t*/) const
{
    return m_CurDof;
}

bool StationaryMotionController::SetDof(const Dof& dof)
{
    // m_CurMotion takes up the new pose at the next Init or SetCurPingTime.
    m_CurDof = dof;
    return true;
}

} // namespace talv
