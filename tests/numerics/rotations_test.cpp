/*
 * Checks rotation matrices and the conversion of bearing and depression into a turned frame
 * against references built with Eigen. The references multiply single-axis rotations in a stated
 * order, because that order is where the functions differ from one another. Angles are in degrees
 * at the test level and turned into radians for the trigonometric calls. Most comparisons allow a
 * rounding error of about 1e-14.
 */
#include "numerics/Rotations.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>
#include <numbers>

#include <cmath>

namespace
{
using namespace talv::math;
using Eigen::Matrix3d;
using Eigen::Vector3d;
using talv::Angle;
using talv::HorAngle;
using talv::VerAngle;

// Reference rotation about an axis by Eigen's angle-axis form (right-handed).
Matrix3d AxisRotation(const Vector3d& axis, double degrees)
{
    return Eigen::AngleAxisd(degrees * (std::numbers::pi / 180.0), axis).toRotationMatrix();
}

// Unit vector for a bearing counted from x toward y. A positive depression points toward negative
// z, so 90 degrees down is (0, 0, -1) up to rounding.
Vector3d Direction(double bearingDeg, double depressionDeg)
{
    const double b = bearingDeg * (std::numbers::pi / 180.0);
    const double d = depressionDeg * (std::numbers::pi / 180.0);
    return {std::cos(d) * std::cos(b), std::cos(d) * std::sin(b), -std::sin(d)};
}

TEST(Rotations, ElementaryRotationsAreRightHanded)
{
    // Includes negative angles and one beyond 180, so no particular input range is assumed.
    for (double a : {-120.0, -30.0, 0.0, 45.0, 90.0, 200.0})
    {
        EXPECT_TRUE(RotationMatrixXRoll(Angle(a)).isApprox(AxisRotation(Vector3d::UnitX(), a), 1e-14)) << a;
        EXPECT_TRUE(RotationMatrixYPitch(Angle(a)).isApprox(AxisRotation(Vector3d::UnitY(), a), 1e-14)) << a;
        EXPECT_TRUE(RotationMatrixZYaw(Angle(a)).isApprox(AxisRotation(Vector3d::UnitZ(), a), 1e-14)) << a;
    }
}

TEST(Rotations, ThreeAxisRotationMapsTheAxes)
{
    struct SCase
    {
        double roll, pitch, yaw;
        Vector3d in, out;
    };
    // One axis is turned at a time, which fixes the signs: a positive pitch of 90 degrees takes x
    // to -z.
    const SCase cases[] = {
        {0, 0, 90, Vector3d::UnitX(), Vector3d::UnitY()},
        {0, 90, 0, Vector3d::UnitX(), -Vector3d::UnitZ()},
        {90, 0, 0, Vector3d::UnitY(), Vector3d::UnitZ()},
    };
    for (const auto& c : cases)
    {
        const Vector3d v = RotationMatrix3DOF(Angle(c.roll), Angle(c.pitch), Angle(c.yaw)) * c.in;
        EXPECT_NEAR((v - c.out).norm(), 0.0, 1e-15);
    }
}

TEST(Rotations, ThreeAxisRotationIsYawPitchRollProduct)
{
    const double angles[][3] = {{10, 20, 30}, {-45, 60, 170}, {180, -89, -100}, {33, 0, 0}};
    for (const auto& a : angles)
    {
        // The matrices act on column vectors, so the rightmost factor comes first: roll, then
        // pitch, then yaw.
        const Matrix3d expected = AxisRotation(Vector3d::UnitZ(), a[2]) *
                                  AxisRotation(Vector3d::UnitY(), a[1]) *
                                  AxisRotation(Vector3d::UnitX(), a[0]);
        const Matrix3d r = RotationMatrix3DOF(Angle(a[0]), Angle(a[1]), Angle(a[2]));
        EXPECT_TRUE(r.isApprox(expected, 1e-14));
        // A determinant of +1 rules out a mirrored axis.
        EXPECT_NEAR(r.determinant(), 1.0, 1e-14);
    }
}

TEST(Rotations, GimbalLockLeavesOnlyRollMinusYaw)
{
    // With pitch 90 degrees, roll and yaw turn about the same axis: only their difference counts.
    const Matrix3d a = RotationMatrix3DOF(Angle(10.0), Angle(90.0), Angle(30.0));
    // Roll minus yaw is -20 in both: 10 - 30 and 0 - 20. Angles recovered from such a matrix are
    // therefore not unique.
    const Matrix3d b = RotationMatrix3DOF(Angle(0.0), Angle(90.0), Angle(20.0));
    EXPECT_TRUE(a.isApprox(b, 1e-14));
    // The bottom row holds -sin(pitch) first, then two terms with cos(pitch), which vanish at 90
    // degrees.
    EXPECT_NEAR((a.row(2) - Eigen::RowVector3d(-1, 0, 0)).norm(), 0.0, 1e-15);
}

TEST(Rotations, ToWorldNegatesZ)
{
    EXPECT_EQ(MatrixNegateZ(), Matrix3d(Vector3d(1, 1, -1).asDiagonal()));
    EXPECT_EQ(RotationMatrixToWorld(Angle(), Angle(), Angle()), Matrix3d(Vector3d(1, 1, -1).asDiagonal()));

    const Matrix3d r = RotationMatrixToWorld(Angle(15.0), Angle(-25.0), Angle(130.0));
    // The negation stands on the left, so it flips z of the rotated result, not of the input
    // vector.
    const Matrix3d expected = Vector3d(1, 1, -1).asDiagonal() * AxisRotation(Vector3d::UnitZ(), 130.0) *
                              AxisRotation(Vector3d::UnitY(), -25.0) * AxisRotation(Vector3d::UnitX(), 15.0);
    EXPECT_TRUE(r.isApprox(expected, 1e-14));
    // The mirror makes the determinant -1. This is no pure rotation and must not be turned into a
    // quaternion or an angle-axis form, though its transpose is still its inverse.
    EXPECT_NEAR(r.determinant(), -1.0, 1e-14);
}

TEST(ConvertRotationAngles, YawOnlyTurnsTheBearing)
{
    // The result is relative to the turned frame: bearing 30 seen from a frame yawed by 30 is 0.
    const auto [b, d] = ConvertRotationAngles(HorAngle(30.0), VerAngle(0.0), HorAngle(30.0), VerAngle(10.0));
    EXPECT_NEAR(b.deg(), 0.0, 1e-12);
    EXPECT_NEAR(d.deg(), 10.0, 1e-12);
    EXPECT_NEAR(d.rad(), 10.0 * (std::numbers::pi / 180.0), 1e-14);
}

TEST(ConvertRotationAngles, ZeroRotationKeepsTheDirection)
{
    const double b = 40.0 * (std::numbers::pi / 180.0);
    const double d = -25.0 * (std::numbers::pi / 180.0);
    // The four forms differ in how the frame's rotation is passed: as cosines and sines, as
    // radians or as angle types. With no rotation they must all agree.
    const auto form1 = ConvertRotationAngles(1.0, 0.0, 1.0, 0.0, HorAngle(40.0), VerAngle(-25.0));
    const auto form2 = ConvertRotationAngles(1.0, 0.0, 1.0, 0.0, b, d);
    const auto form3 = ConvertRotationAngles(0.0, 0.0, b, d);
    const auto form4 = ConvertRotationAngles(HorAngle(), VerAngle(), HorAngle(40.0), VerAngle(-25.0));
    EXPECT_NEAR(form1.first.rad(), b, 1e-14);
    EXPECT_NEAR(form1.second.rad(), d, 1e-14);
    EXPECT_NEAR(form2.first, b, 1e-14);
    EXPECT_NEAR(form2.second, d, 1e-14);
    EXPECT_NEAR(form3.first, b, 1e-14);
    EXPECT_NEAR(form3.second, d, 1e-14);
    EXPECT_NEAR(form4.first.rad(), b, 1e-14);
    EXPECT_NEAR(form4.second.rad(), d, 1e-14);
}

TEST(ConvertRotationAngles, FormsComposeYawAndPitchInOppositeOrders)
{
    const double yaw = 35.0;
    const double pitch = 20.0;
    const Vector3d v = Direction(70.0, 15.0);
    const Matrix3d rz = AxisRotation(Vector3d::UnitZ(), yaw);
    const Matrix3d ry = AxisRotation(Vector3d::UnitY(), pitch);

    // Forms 1 to 3: w = Rz^T Ry^T v
    const Vector3d w13 = rz.transpose() * ry.transpose() * v;
    // The transposes undo the frame's rotation; here the pitch is undone first, then the yaw.
    const auto form3 =
        ConvertRotationAngles(yaw * (std::numbers::pi / 180.0), pitch * (std::numbers::pi / 180.0),
                              70.0 * (std::numbers::pi / 180.0), 15.0 * (std::numbers::pi / 180.0));
    // Reverses Direction: the bearing comes from x and y, the depression from the negated z.
    EXPECT_NEAR(form3.first, std::atan2(w13.y(), w13.x()), 1e-14);
    EXPECT_NEAR(form3.second, -std::asin(w13.z()), 1e-14);
    // The order is cos yaw, sin yaw, cos pitch, sin pitch. All four are plain doubles, so the
    // compiler does not notice a swap.
    const auto form1 = ConvertRotationAngles(
        std::cos(yaw * (std::numbers::pi / 180.0)), std::sin(yaw * (std::numbers::pi / 180.0)),
        std::cos(pitch * (std::numbers::pi / 180.0)), std::sin(pitch * (std::numbers::pi / 180.0)),
        HorAngle(70.0), VerAngle(15.0));
    EXPECT_NEAR(form1.first.rad(), form3.first, 1e-15);
    EXPECT_NEAR(form1.second.rad(), form3.second, 1e-15);

    // Form 4: w = Ry^T Rz^T v
    const Vector3d w4 = ry.transpose() * rz.transpose() * v;
    // Here the yaw is undone first, then the pitch.
    const auto form4 = ConvertRotationAngles(HorAngle(yaw), VerAngle(pitch), HorAngle(70.0), VerAngle(15.0));
    EXPECT_NEAR(form4.first.rad(), std::atan2(w4.y(), w4.x()), 1e-14);
    EXPECT_NEAR(form4.second.rad(), -std::asin(w4.z()), 1e-14);
    // With both angles nonzero the orders give clearly different bearings, so this form cannot
    // replace the others. If either angle is zero they agree, and a mix-up would go unseen.
    EXPECT_GT(std::abs(form4.first.rad() - form3.first), 1e-3);
}

TEST(ConvertRotationAngles, StraightDownStaysFinite)
{
    // The turned vector's z may round just past -1; the depression is still 90 degrees.
    const auto [b, d] = ConvertRotationAngles(HorAngle(17.0), VerAngle(0.0), HorAngle(0.0), VerAngle(90.0));
    // The arcsine is steep near its end: one rounding step in z already moves the angle by about
    // 8.5e-7 degrees, hence the wider tolerance.
    EXPECT_NEAR(d.deg(), 90.0, 1e-6);
    // Straight down has no meaningful bearing, so it only has to be a number.
    EXPECT_FALSE(std::isnan(b.rad()));
}

} // namespace
