#pragma once

// Rotation matrices from roll, pitch and yaw, and the conversion of a direction
// (bearing, depression) between a rotated frame and its parent frame.

#include "numerics/PhysicalTypes.h"

#include <Eigen/Core>

#include <utility>

namespace talv::math
{

Eigen::Matrix3d RotationMatrixXRoll(const Angle& a);
Eigen::Matrix3d RotationMatrixYPitch(const Angle& a);
Eigen::Matrix3d RotationMatrixZYaw(const Angle& a);
// Rz(yaw) Ry(pitch) Rx(roll): turns a body-frame vector into the parent frame.
Eigen::Matrix3d RotationMatrix3DOF(const Angle& roll, const Angle& pitch, const Angle& yaw);
// diag(1, 1, -1): the change between z positive down and z positive up.
Eigen::Matrix3d MatrixNegateZ();
// diag(1, 1, -1) times RotationMatrix3DOF.
Eigen::Matrix3d RotationMatrixToWorld(const Angle& roll, const Angle& pitch, const Angle& yaw);

// Direction given by bearing and depression, turned by the inverse of a rotation; the
// result is the bearing atan2(w2, w1) and depression -asin(w3) of the turned vector.
// Forms 1 to 3 undo Ry(pitch) Rz(yaw) (w = Rz^T Ry^T v); form 4 undoes Rz(yaw) Ry(pitch).
std::pair<HorAngle, VerAngle> ConvertRotationAngles(double cosYaw, double sinYaw, double cosPitch,
                                                    double sinPitch, const HorAngle& bearing,
                                                    const VerAngle& depression);
std::pair<double, double> ConvertRotationAngles(double cosYaw, double sinYaw, double cosPitch,
                                                double sinPitch, double bearingRad, double depressionRad);
std::pair<double, double> ConvertRotationAngles(double yawRad, double pitchRad, double bearingRad,
                                                double depressionRad);
std::pair<HorAngle, VerAngle> ConvertRotationAngles(const HorAngle& yaw, const VerAngle& pitch,
                                                    const HorAngle& bearing, const VerAngle& depression);

} // namespace talv::math
