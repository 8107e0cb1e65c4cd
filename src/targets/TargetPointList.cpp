/*
 * Turns position and strength records into points for the base class to append, and reports a miss
 * for every ray.
 */
#include "targets/TargetPointList.h"

namespace talv::targets
{

TargetPointList::TargetPointList()
{
    m_Name = "Point List";
    UsePointsOnly();
}

TargetPointList::~TargetPointList() = default;

bool TargetPointList::AddPoint(const Vector3d& position, double ts)
{
    // Resolves to the SPointScatterer overload below, so single and bulk additions share one path.
    return AddPoints(std::vector<SPointScatterer>{SPointScatterer{position, ts}});
}

bool TargetPointList::AddPoints(const std::vector<SPointScatterer>& points)
{
    std::vector<Point> added;
    added.reserve(points.size());
    for (const SPointScatterer& p : points)
    {
        Point point;
        point.SetCenter(p.m_Position);
        point.SetTS(p.m_TS);
        added.push_back(point);
    }
    // An empty list adds nothing and still counts as success. The qualified name picks the base
    // overload that takes Point.
    if (!added.empty())
        Target::AddPoints(added);
    return true;
}

bool TargetPointList::InitMesh()
{
    m_bUseDiffuse = false;
    Clean();
    return true;
}

bool TargetPointList::Intersect(const Ray&, double& t)
{
    t = -1.0;
    return false;
}

} // namespace talv::targets
