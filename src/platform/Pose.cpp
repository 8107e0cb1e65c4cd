#include "platform/Pose.h"

#include "numerics/Rotations.h"

namespace talv
{

Dof::Dof(const Eigen::Vector3d& pos, const Angle& roll, const Angle& pitch, const Angle& yaw)
    : m_Pos(pos), m_Roll(roll), m_Pitch(pitch), m_Yaw(yaw)
{
    ComputeDirection();
}

void Dof::ComputeDirection()
{
    m_Direction = math::RotationMatrix3DOF(m_Roll, m_Pitch, m_Yaw).col(0);
}

Motion::Motion(const Dof& dof, double time, double speed) : m_Dof(dof), m_Time(time), m_Speed(speed)
{
    m_Dof.ComputeDirection();
}

bool CheckDofEntry(const Dof& dof)
{
    return !(dof.m_Pos.z() < 0.0);
}

void ShiftTrajectoryTime(std::vector<Trajectory>& records, const Time& t)
{
    for (Trajectory& r : records)
        r.m_Time -= t.s();
}

void ShiftTrajectoryTime(std::vector<Trajectory>& records)
{
    if (records.empty())
        return;
    ShiftTrajectoryTime(records, Time(records.front().m_Time));
}

double PoseDistance(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    return (a - b).stableNorm();
}

} // namespace talv
