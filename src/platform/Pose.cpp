/*
 * Builds pose records and works on lists of them: deriving the pointing direction from the angles,
 * shifting times and resampling motion at even intervals. SampleMotions walks the records once in
 * time order, blends the two around each sample time and refreshes the direction from the blended
 * angles.
 */
#include "platform/Pose.h"

#include "numerics/Rotations.h"

#include <algorithm>
#include <cmath>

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
    // Recomputed because the caller may have changed the angles since the direction was last set.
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
    // The first time is read before the loop starts changing records: times 5, 7, 9 become 0, 2,
    // 4.
    ShiftTrajectoryTime(records, Time(records.front().m_Time));
}

double PoseDistance(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    return (a - b).stableNorm();
}

namespace
{

// An angle a fraction f of the way from a to b, turning the shorter way round.
Angle AngleBetween(const Angle& a, const Angle& b, double f)
{
    // remainder gives a turn between -180 and 180. From 350 to 10 the difference of -340 becomes
    // +20, so halfway is 360 rather than 180.
    const double turn = std::remainder(b.deg() - a.deg(), 360.0);
    return Angle(a.deg() + f * turn);
}

} // namespace

std::vector<Motion> SampleMotions(const std::vector<Motion>& records, double interval)
{
    std::vector<Motion> samples;
    if (records.empty() || !(interval > 0.0))
        return samples;
    const double first = records.front().m_Time;
    const double span = std::max(records.back().m_Time - first, 0.0);
    // The last sample lands on the last record when the span is a whole number of intervals, whatever
    // the rounding of the division.
    const auto count = static_cast<std::size_t>(std::floor(span / interval * (1.0 + 1e-12))) + 1;
    samples.reserve(count);
    std::size_t k = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        const double t = first + static_cast<double>(i) * interval;
        // Leaves k at the last record not later than t. Sample times only rise, so k never has to
        // go back, and of records sharing a time the last one wins.
        while (k + 1 < records.size() && records[k + 1].m_Time <= t)
            ++k;
        Motion m = records[k];
        m.m_Time = t;
        // At the last record there is nothing to blend towards, so its values are kept under the
        // sample's time instead of being extrapolated. The time comparison also rules out a
        // division by zero.
        if (k + 1 < records.size() && records[k + 1].m_Time > records[k].m_Time)
        {
            const Motion& a = records[k];
            const Motion& b = records[k + 1];
            const double f = (t - a.m_Time) / (b.m_Time - a.m_Time);
            m.m_Dof.m_Pos = a.m_Dof.m_Pos + f * (b.m_Dof.m_Pos - a.m_Dof.m_Pos);
            m.m_Dof.m_Roll = AngleBetween(a.m_Dof.m_Roll, b.m_Dof.m_Roll, f);
            m.m_Dof.m_Pitch = AngleBetween(a.m_Dof.m_Pitch, b.m_Dof.m_Pitch, f);
            m.m_Dof.m_Yaw = AngleBetween(a.m_Dof.m_Yaw, b.m_Dof.m_Yaw, f);
            m.m_Dof.ComputeDirection();
            m.m_Speed = a.m_Speed + f * (b.m_Speed - a.m_Speed);
        }
        samples.push_back(m);
    }
    return samples;
}

} // namespace talv
