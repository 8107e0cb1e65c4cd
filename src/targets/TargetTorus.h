#pragma once

// A torus about the target-frame z axis between an inner and an outer radius, meshed into 180 x 180
// rectangles (2 degree steps around the axis and around the tube). Rays are intersected with the
// exact torus by Newton's method from where they enter its enclosing cylinder.

#include "targets/Target.h"

namespace talv::targets
{

class TargetTorus : public Target
{
public:
    TargetTorus();
    ~TargetTorus() override;

    // Both positive and finite, inner below outer; otherwise an error and nothing stored. Takes
    // effect at the next mesh build.
    bool SetRadii(double inner, double outer);
    double GetRadiusInner() const { return m_RadiusInner; }
    double GetRadiusOuter() const { return m_RadiusOuter; }
    // Distance along a world ray (direction taken as unit length) to the torus, -1 for none. A ray
    // starting inside the enclosing cylinder gives -1.
    double ComputeIntersectTorus(const Ray& ray) const;

    bool InitMesh() override;
    bool Intersect(const Ray& ray, double& t) override;

protected:
    double m_RadiusInner{0.75};
    double m_RadiusOuter{1.0};
};

} // namespace talv::targets
