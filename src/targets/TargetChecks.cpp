/*
 * Judges a target's mesh by simple measures of its supplied facets: extents, centroid, normal
 * directions and lowest vertex. CheckTargetGeometries chains the centre, size and normal tests and
 * stops at the first failure. The floating test stands apart because it also needs the world
 * position and a water depth.
 */
#include "targets/TargetChecks.h"

#include "environment/Environment.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace talv::targets
{

// An extent equal to the limit passes: -5 to 5 against 10 is accepted.
bool CheckLimitsSize(double xmin, double xmax, double ymin, double ymax, double zmin, double zmax,
                     double limit)
{
    return !(xmax - xmin > limit) && !(ymax - ymin > limit) && !(zmax - zmin > limit);
}

bool CheckTargetSize(const std::shared_ptr<Target>& target, double limit)
{
    if (!target)
        return false;
    const std::vector<Triangle>& tris = target->Triangles(true);
    if (tris.empty())
        return true;
    double l[6];
    GetLimits(tris, l[0], l[1], l[2], l[3], l[4], l[5]);
    return CheckLimitsSize(l[0], l[1], l[2], l[3], l[4], l[5], limit);
}

bool CheckTargetNormals(const std::shared_ptr<Target>& target)
{
    if (!target)
        return false;
    const std::vector<Triangle>& tris = target->Triangles(true);
    if (tris.empty())
        return true;
    const Eigen::Vector3d c = GetCentroid(tris);
    std::size_t outward = 0;
    for (const Triangle& t : tris)
        outward += (t.Center() - c).dot(t.Normal()) > 0.0 ? 1 : 0;
    // A strict majority is required, so 6 outward of 12 fails. A normal perpendicular to the line
    // from the centroid counts as not outward.
    return outward > tris.size() - outward;
}

bool CheckTargetFloating(const std::shared_ptr<Target>& target,
                         const std::shared_ptr<Environment>& environment, Length& gap)
{
    if (!target || !environment)
        return false;
    const std::vector<Triangle>& tris = target->Triangles(true);
    if (tris.empty())
        return false;
    const Eigen::Vector3d p = target->WorldPosition();
    // Target z points up: the depth of a triangle's lowest vertex is p.z minus its smallest z.
    double deepest = std::numeric_limits<double>::min();
    for (const Triangle& t : tris)
        deepest = std::max(deepest, p.z() - std::min({t.P1().z(), t.P2().z(), t.P3().z()}));
    // The sea-floor height field under the target when it has one, as its placement uses.
    const double water =
        target->GetBathymetry() ? target->WaterDepthAt(p.x(), p.y()) : environment->WaterDepth(p.x(), p.y());
    // Set even when the result is false, and negative once the lowest vertex is below the floor:
    // water 10, origin depth 9.8 and lowest z -0.5 give 10 - 10.3 = -0.3.
    gap = Length(water - deepest);
    return water > deepest + 0.005;
}

bool CheckTargetCenter(const std::shared_ptr<Target>& target)
{
    if (!target)
        return false;
    const std::vector<Triangle>& tris = target->Triangles(true);
    // One facet list enclosing the origin is enough; the lists are not combined.
    const bool centred = CheckCenters(tris) || CheckCenters(target->Rectangles(true)) ||
                         CheckCenters(target->Points()) || CheckCenters(target->Edges());
    if (!centred)
        return false;
    if (tris.empty())
        return true;
    double l[6];
    GetLimits(tris, l[0], l[1], l[2], l[3], l[4], l[5]);
    const double extent = std::max({l[1] - l[0], l[3] - l[2], l[5] - l[4]});
    // Enclosing the origin can still be lopsided, so the centroid must also lie within a tenth of
    // the largest extent, 0.2 m for a 2 m mesh.
    return GetCentroid(tris).norm() <= 0.1 * extent;
}

bool CheckTargetGeometries(const std::shared_ptr<Target>& target)
{
    return CheckTargetCenter(target) && CheckTargetSize(target, 10.0) && CheckTargetNormals(target);
}

} // namespace talv::targets
