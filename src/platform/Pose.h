#pragma once
// Pose records passed between the platform, its controllers, the engines and the result files: a
// pose in the local frame (metres, z positive down), the same with time and speed, a pose in earth
// terms, and a pose with its time.

#include "numerics/GeoLocation.h"
#include "numerics/PhysicalTypes.h"

#include <Eigen/Core>

#include <vector>

namespace talv
{

/// Position and attitude. The body frame is turned by Rz(yaw) Ry(pitch) Rx(roll); yaw 0 points
/// along +x. The direction is not kept in step with the angles: whoever changes an angle calls
/// ComputeDirection.
struct Dof
{
    Eigen::Vector3d m_Pos = Eigen::Vector3d::Zero();
    Angle m_Roll;
    Angle m_Pitch;
    Angle m_Yaw;
    Eigen::Vector3d m_Direction = Eigen::Vector3d::UnitX();

    Dof() = default;
    /// Position and angles; the direction is computed.
    Dof(const Eigen::Vector3d& pos, const Angle& roll, const Angle& pitch, const Angle& yaw);

    /// The body x axis in the local frame: the first column of the rotation.
    void ComputeDirection();
};

/// A pose with its time (s) and speed (m/s), one per ping.
struct Motion
{
    Dof m_Dof;
    double m_Time = 0.0;
    double m_Speed = 0.0;

    Motion() = default;
    /// The pose with its direction recomputed, at a time and speed.
    Motion(const Dof& dof, double time, double speed);
};

/// A pose in earth terms. Roll and pitch are in the earth sign convention (the negatives of the
/// local ones); the heading is a compass heading.
struct MotionWorld
{
    double m_Time = 0.0;
    SLatLong m_LatLong;
    double m_Depth = 0.0;
    double m_Altitude = 0.0;
    Angle m_Roll;
    Angle m_Pitch;
    Angle m_Heading;
    double m_Speed = 0.0;
};

/// A pose with its time (s).
struct Trajectory
{
    Dof m_Dof;
    double m_Time = 0.0;
};

/// False when the pose lies above the surface (z < 0).
bool CheckDofEntry(const Dof& dof);

/// Subtracts t from the time of every record.
void ShiftTrajectoryTime(std::vector<Trajectory>& records, const Time& t);
/// Makes the first record's time 0 by subtracting it from every record; an empty list is left alone.
void ShiftTrajectoryTime(std::vector<Trajectory>& records);

/// Records every `interval` seconds from the first record's time to the last's, each interpolated
/// linearly between the records around its time (position, speed, and each angle the shorter way
/// round). Records in time order; empty for none or an interval that is not above 0.
std::vector<Motion> SampleMotions(const std::vector<Motion>& records, double interval);

/// Euclidean distance between two positions, scaled so that neither large nor tiny coordinates
/// overflow or underflow.
double PoseDistance(const Eigen::Vector3d& a, const Eigen::Vector3d& b);

} // namespace talv
