#pragma once

// A sphere about the target-frame origin meshed from an icosahedron whose faces are split into four,
// pass after pass, until the recursion level is reached or the faces are smaller than the size
// threshold. Rays are intersected with the exact sphere.

#include "targets/Target.h"

#include <cstdint>

namespace talv::targets
{

class TargetIcosphere : public Target
{
public:
    TargetIcosphere();
    ~TargetIcosphere() override;

    // A radius that is not positive and finite is refused with a warning. Takes effect at the next
    // mesh build (it does not mark the mesh dirty).
    bool SetRadius(double radius);
    double Radius() const { return m_Radius; }
    // 0 is refused with an error.
    bool SetRecursionLevel(std::uint32_t level);
    std::uint32_t RecursionLevel() const { return m_RecursionLevel; }
    // A threshold that is not positive is refused with an error.
    bool SetSizeThreshold(double threshold);
    double SizeThreshold() const { return m_SizeThreshold; }
    // The middle of a and b pushed out to the sphere.
    Vector3d GetMiddlePoint(const Vector3d& a, const Vector3d& b) const;

    bool InitMesh() override;
    bool Intersect(const Ray& ray, double& t) override;

protected:
    double m_Radius{0.5};
    std::uint32_t m_RecursionLevel{4};
    double m_SizeThreshold{0.001};
};

} // namespace talv::targets
