#pragma once
// Orientation arithmetic of transducer elements: the rotation that turns platform-frame offsets and
// element axes into world axes, and the conversion of a world direction into an element's own angles.
//
// Directions are named by a bearing h and a depression e as d(h, e) = (cos h cos e, sin h cos e, -sin e)
// in a frame whose z axis points up, so a positive depression points down. World positions have z
// positive down. Element axes, array grid axes and platform offsets all turn with one rotation, so that
// an element keeps its place relative to the direction it faces whatever the platform attitude.

#include "numerics/FastTrig.h"
#include "numerics/PhysicalTypes.h"
#include "numerics/Rotations.h"

#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <type_traits>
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
        T sb, cb;
        SinCosOf(bearingRad, sb, cb);
        ConvertDir(cb, sb, depressionRad, localDepressionRad, localBearingRad);
    }

    /// The same with the bearing given by its cosine and sine (a unit horizontal vector): readers that
    /// hold a direction as a vector need not turn it into an angle and back.
    void ConvertDir(T cosBearing, T sinBearing, T depressionRad, T& localDepressionRad,
                    T& localBearingRad) const
    {
        T sd, cd;
        SinCosOf(depressionRad, sd, cd);
        const Eigen::Matrix<T, 3, 1> d(cd * cosBearing, cd * sinBearing, -sd);
        const Eigen::Matrix<T, 3, 1> w = m_Matrix * d;
        // Rounding can take |w_z| just past 1; asin would then give NaN.
        localDepressionRad = -std::asin(std::clamp(w.z(), T(-1), T(1)));
        localBearingRad = Atan2Of(w.y(), w.x());
    }

    const Matrix& GetMatrix() const { return m_Matrix; }

    Matrix m_Matrix;

private:
    // Directivity is looked up per arrival: double precision takes the fast trigonometry.
    static void SinCosOf(T x, T& s, T& c)
    {
        if constexpr (std::is_same_v<T, double>)
        {
            talv::SinCos(x, s, c);
        }
        else
        {
            s = std::sin(x);
            c = std::cos(x);
        }
    }

    static T Atan2Of(T y, T x)
    {
        if constexpr (std::is_same_v<T, double>)
            return talv::Atan2(y, x);
        else
            return std::atan2(y, x);
    }
};

} // namespace talv::math
