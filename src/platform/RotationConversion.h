#pragma once
// Orientation arithmetic of transducer elements: the rotation that turns platform-frame offsets and
// element axes into world axes, and the conversion of a world direction into an element's own angles.
//
// Directions are named by a bearing h and a depression e as d(h, e) = (cos h cos e, sin h cos e, -sin e)
// in a frame whose z axis points up, so a positive depression points down. World positions have z
// positive down. Element axes, array grid axes and platform offsets all turn with one rotation, so that
// an element keeps its place relative to the direction it faces whatever the platform attitude.

#include "numerics/PhysicalTypes.h"
#include "numerics/Rotations.h"

#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <utility>

namespace talv::math
{

/// The rotation R(roll, pitch, yaw) of the z-up frame seen in world axes (z down): diag(1,1,-1) R
/// diag(1,1,-1), which equals R(-roll, -pitch, yaw). Platform offsets, array grid axes and element
/// normals all use it, so a positive pitch or depression tilts each of them the same way (down).
Eigen::Matrix3d RotationMatrixBodyToWorld(const Angle& roll, const Angle& pitch, const Angle& yaw);

/// World-to-element rotation of one element: the transpose of R(roll, pitch, yaw) R(0, depression,
/// bearing) in the z-up frame.
template <typename T> class RotationConversion
{
public:
    using Matrix = Eigen::Matrix<T, 3, 3>;

    RotationConversion() : m_Matrix(Matrix::Identity()) {}

    void SetAngles(const HorAngle& bearing, const VerAngle& depression, const Angle& roll, const Angle& pitch,
                   const Angle& yaw)
    {
        const Eigen::Matrix3d orientation =
            RotationMatrix3DOF(roll, pitch, yaw) * RotationMatrix3DOF(Angle(0.0), depression, bearing);
        m_Matrix = orientation.transpose().template cast<T>();
    }

    /// The element's local depression and bearing of a world direction (bearing, depression).
    std::pair<VerAngle, HorAngle> ConvertAngles(const HorAngle& bearing, const VerAngle& depression) const
    {
        T localDepression;
        T localBearing;
        ConvertRad(static_cast<T>(bearing.rad()), static_cast<T>(depression.rad()), localDepression,
                   localBearing);
        return {VerAngle::FromRad(static_cast<double>(localDepression)),
                HorAngle::FromRad(static_cast<double>(localBearing))};
    }

    /// The same in radians, without building angle objects.
    void ConvertRad(T bearingRad, T depressionRad, T& localDepressionRad, T& localBearingRad) const
    {
        const T cd = std::cos(depressionRad);
        const Eigen::Matrix<T, 3, 1> d(cd * std::cos(bearingRad), cd * std::sin(bearingRad),
                                       -std::sin(depressionRad));
        const Eigen::Matrix<T, 3, 1> w = m_Matrix * d;
        // Rounding can take |w_z| just past 1; asin would then give NaN.
        localDepressionRad = -std::asin(std::clamp(w.z(), T(-1), T(1)));
        localBearingRad = std::atan2(w.y(), w.x());
    }

    const Matrix& GetMatrix() const { return m_Matrix; }

    Matrix m_Matrix;
};

} // namespace talv::math
