/*
 * Builds rotation matrices entry by entry and carries directions, given as two angles, into a
 * rotated frame. Each angle conversion takes the same path: the angles become a unit vector, the
 * transposed rotation is applied, and the turned vector is read back as angles. Three of the four
 * overloads end in the one taking plain sines, cosines and radians; the fourth uses the full
 * matrix because it undoes the two turns in the other order.
 */
#include "numerics/Rotations.h"

#include <algorithm>
#include <cmath>

namespace talv::math
{

namespace
{
struct SSinCos
{
    // Callers unpack this struct as [s, c], which follows declaration order, so swapping the
    // fields would exchange sine and cosine without a compile error.
    double s;
    double c;
};

SSinCos SinCos(const Angle& a)
{
    return {std::sin(a.rad()), std::cos(a.rad())};
}

// Bearing atan2(w2, w1) and depression -asin(w3) of a unit vector; w3 is clamped so
// that rounding just past +-1 cannot give NaN.
std::pair<double, double> BearingDepression(const Eigen::Vector3d& w)
{
    return {std::atan2(w.y(), w.x()), -std::asin(std::clamp(w.z(), -1.0, 1.0))};
}

// Undoes BearingDepression for depressions within +-pi/2. A positive depression points to negative
// z: bearing 0 and depression 30 degrees give (0.866, 0, -0.5).
Eigen::Vector3d DirectionVector(double bearingRad, double depressionRad)
{
    const double cd = std::cos(depressionRad);
    return {cd * std::cos(bearingRad), cd * std::sin(bearingRad), -std::sin(depressionRad)};
}
} // namespace

Eigen::Matrix3d RotationMatrixXRoll(const Angle& a)
{
    const auto [s, c] = SinCos(a);
    Eigen::Matrix3d m;
    m << 1.0, 0.0, 0.0, 0.0, c, -s, 0.0, s, c;
    return m;
}

Eigen::Matrix3d RotationMatrixYPitch(const Angle& a)
{
    const auto [s, c] = SinCos(a);
    Eigen::Matrix3d m;
    m << c, 0.0, s, 0.0, 1.0, 0.0, -s, 0.0, c;
    return m;
}

Eigen::Matrix3d RotationMatrixZYaw(const Angle& a)
{
    const auto [s, c] = SinCos(a);
    Eigen::Matrix3d m;
    m << c, -s, 0.0, s, c, 0.0, 0.0, 0.0, 1.0;
    return m;
}

Eigen::Matrix3d RotationMatrix3DOF(const Angle& roll, const Angle& pitch, const Angle& yaw)
{
    const auto [sr, cr] = SinCos(roll);
    const auto [sp, cp] = SinCos(pitch);
    const auto [sy, cy] = SinCos(yaw);
    Eigen::Matrix3d m;
    m << cy * cp, cy * sp * sr - sy * cr, cy * sp * cr + sy * sr, //
        sy * cp, sy * sp * sr + cy * cr, sy * sp * cr - cy * sr,  //
        -sp, cp * sr, cp * cr;
    return m;
}

Eigen::Matrix3d MatrixNegateZ()
{
    return Eigen::Vector3d(1.0, 1.0, -1.0).asDiagonal();
}

Eigen::Matrix3d RotationMatrixToWorld(const Angle& roll, const Angle& pitch, const Angle& yaw)
{
    Eigen::Matrix3d m = RotationMatrix3DOF(roll, pitch, yaw);
    // Same as multiplying by MatrixNegateZ() from the left. The determinant becomes -1, so this is
    // no pure rotation, but its transpose is still its inverse.
    m.row(2) *= -1.0;
    return m;
}

std::pair<double, double> ConvertRotationAngles(double cosYaw, double sinYaw, double cosPitch,
                                                double sinPitch, double bearingRad, double depressionRad)
{
    const Eigen::Vector3d v = DirectionVector(bearingRad, depressionRad);
    // u = Ry(pitch)^T v, then w = Rz(yaw)^T u
    const double u1 = cosPitch * v.x() - sinPitch * v.z();
    const double u2 = v.y();
    const double u3 = sinPitch * v.x() + cosPitch * v.z();
    const Eigen::Vector3d w(cosYaw * u1 + sinYaw * u2, -sinYaw * u1 + cosYaw * u2, u3);
    return BearingDepression(w);
}

std::pair<HorAngle, VerAngle> ConvertRotationAngles(double cosYaw, double sinYaw, double cosPitch,
                                                    double sinPitch, const HorAngle& bearing,
                                                    const VerAngle& depression)
{
    const auto [b, d] =
        ConvertRotationAngles(cosYaw, sinYaw, cosPitch, sinPitch, bearing.rad(), depression.rad());
    return {HorAngle::FromRad(b), VerAngle::FromRad(d)};
}

std::pair<double, double> ConvertRotationAngles(double yawRad, double pitchRad, double bearingRad,
                                                double depressionRad)
{
    return ConvertRotationAngles(std::cos(yawRad), std::sin(yawRad), std::cos(pitchRad), std::sin(pitchRad),
                                 bearingRad, depressionRad);
}

// Takes the yaw off first and the pitch second, so results differ from the other overloads once
// both are non-zero. For yaw 90, pitch 30, bearing 90 and depression 0 degrees this form gives
// bearing 0 and depression -30, while the others give 0 and 0.
std::pair<HorAngle, VerAngle> ConvertRotationAngles(const HorAngle& yaw, const VerAngle& pitch,
                                                    const HorAngle& bearing, const VerAngle& depression)
{
    const Eigen::Matrix3d r = RotationMatrix3DOF(Angle(), pitch, yaw);
    const Eigen::Vector3d w = r.transpose() * DirectionVector(bearing.rad(), depression.rad());
    const auto [b, d] = BearingDepression(w);
    return {HorAngle::FromRad(b), VerAngle::FromRad(d)};
}

} // namespace talv::math
