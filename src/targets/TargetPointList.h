#pragma once

// A list of point scatterers at given positions with given target strengths; never hit by a ray.

#include "targets/Target.h"

namespace talv::targets
{

class TargetPointList : public Target
{
public:
    TargetPointList();
    ~TargetPointList() override;

    // Appends one point with that centre and target strength (dB).
    bool AddPoint(const Vector3d& position, double ts);
    // Appends one point per record, in order.
    bool AddPoints(const std::vector<SPointScatterer>& points);
    using Target::AddPoints;

    bool InitMesh() override;
    bool Intersect(const Ray& ray, double& t) override;
};

} // namespace talv::targets
