#pragma once

// A single point scatterer at the target-frame origin (size 2 m, 0 dB by default); it is never hit
// by a ray.

#include "targets/Target.h"

namespace talv::targets
{

class TargetPoint : public Target
{
public:
    TargetPoint();
    ~TargetPoint() override;

    // Forwarded to the one point.
    bool SetTS(double ts);
    double TS() const;
    bool SetSize(double size);
    double Size() const;

    bool InitMesh() override;
    bool Intersect(const Ray& ray, double& t) override;
};

} // namespace talv::targets
