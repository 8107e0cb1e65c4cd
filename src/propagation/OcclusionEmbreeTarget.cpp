#include "core/Logger.h"
#include "numerics/Rotations.h"
#include "propagation/OcclusionEmbree.h"
#include "targets/Target.h"

namespace talv
{

std::vector<targets::Triangle> GetTargetWorldTris(const std::shared_ptr<targets::Target>& target)
{
    std::vector<targets::Triangle> world(target->Triangles(true));
    const Eigen::Matrix3d r = math::RotationMatrixToWorld(target->Roll(), target->Pitch(), target->Yaw());
    const Eigen::Vector3d w = target->WorldPosition();
    for (targets::Triangle& t : world)
        t.SetVertices(r * t.P1() + w, r * t.P2() + w, r * t.P3() + w);
    return world;
}

bool OcclusionEmbree::AddTarget(std::shared_ptr<targets::Target> target)
{
    if (!target)
    {
        LogErrorFmt("Occlusion - Null pointer passed as target");
        return false;
    }
    if (!UploadTriangles(GetTargetWorldTris(target)))
        return false;
    // A target takes a number even without triangles, so that numbers follow the target list.
    ++m_NumObjects;
    return true;
}

} // namespace talv
