#pragma once

// A half-line: origin and direction. The direction is kept as given (not normalised),
// so a parameter t is in units of the direction's length.

#include <Eigen/Core>

namespace talv
{

class Ray
{
public:
    // Both vectors are left unset; assign them before use.
    Ray() = default;
    Ray(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction)
        : m_Origin(origin), m_Direction(direction)
    {
    }

    Eigen::Vector3d PointAtT(double t) const { return m_Origin + t * m_Direction; }
    Ray RayAtT(double t) const { return Ray(PointAtT(t), m_Direction); }

    Eigen::Vector3d m_Origin;
    Eigen::Vector3d m_Direction;
};

} // namespace talv
