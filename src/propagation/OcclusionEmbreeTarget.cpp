#include "core/Logger.h"
#include "numerics/Rotations.h"
#include "propagation/OcclusionEmbree.h"
#include "targets/Target.h"

#include <array>

namespace talv
{

std::vector<targets::Triangle> GetTargetWorldTris(const std::shared_ptr<targets::Target>& target)
{
    // Rectangles (the kinds built of them: a UV sphere, a torus) go in as two triangles each, after
    // the triangles, so that every supplied facet casts its shadow.
    const std::vector<targets::Triangle>& triangles = target->Triangles(true);
    const std::vector<targets::Rectangle>& rectangles = target->Rectangles(true);
    std::vector<targets::Triangle> world;
    world.reserve(triangles.size() + 2 * rectangles.size());
    world.insert(world.end(), triangles.begin(), triangles.end());
    for (const targets::Rectangle& rect : rectangles)
    {
        const std::array<targets::Triangle, 2> halves = rect.SplitTriangles();
        world.insert(world.end(), halves.begin(), halves.end());
    }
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
