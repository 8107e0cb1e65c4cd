/*
 * Builds the platform-to-world rotation, reversing roll and pitch because mirroring z does.
 */
#include "platform/RotationConversion.h"

namespace talv::math
{

Eigen::Matrix3d RotationMatrixBodyToWorld(const Angle& roll, const Angle& pitch, const Angle& yaw)
{
    return RotationMatrix3DOF(-roll, -pitch, yaw);
}

} // namespace talv::math
