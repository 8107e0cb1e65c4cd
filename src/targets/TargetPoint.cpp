/*
 * Models a target as one point scatterer held in the inherited m_Points, to which the strength and
 * size accessors forward.
 */
#include "targets/TargetPoint.h"

namespace talv::targets
{

TargetPoint::TargetPoint()
{
    m_Name = "Point";
    UsePointsOnly();
    // The accessors call front(), which is undefined on an empty container, so the point has to
    // exist from construction on.
    CreatePoints(1);
}

TargetPoint::~TargetPoint() = default;

bool TargetPoint::SetTS(double ts)
{
    return m_Points.front().SetTS(ts);
}

double TargetPoint::TS() const
{
    return m_Points.front().TS();
}

bool TargetPoint::SetSize(double size)
{
    return m_Points.front().SetSize(size);
}

double TargetPoint::Size() const
{
    return m_Points.front().Size();
}

bool TargetPoint::InitMesh()
{
    CreatePoints(1);
    m_bUseDiffuse = false;
    return true;
}

bool TargetPoint::Intersect(const Ray&, double& t)
{
    t = -1.0;
    return false;
}

} // namespace talv::targets
