#pragma once

// A sphere about the target-frame origin meshed into rectangles on a latitude-longitude grid whose
// density follows the target's facet size. Rays are intersected with the exact sphere.

#include "targets/Target.h"

#include <cstdint>
#include <utility>

namespace talv::targets
{

class TargetSphereUV : public Target
{
public:
    TargetSphereUV();
    ~TargetSphereUV() override;

    // A radius that is not positive and finite is refused with a warning. Takes effect at the next
    // mesh build.
    bool SetRadius(double radius);
    double Radius() const { return m_Radius; }

    // Rows (latitudes, poles included) and columns (longitudes, the first and last coinciding) of
    // the grid for a radius and a facet size: trunc(2 pi r / s) rows, 61 to 5000, and at least 181
    // columns, never fewer than rows.
    static std::pair<std::uint32_t, std::uint32_t> GridSize(double radius, double facetSize);

    bool InitMesh() override;
    bool Intersect(const Ray& ray, double& t) override;

protected:
    double m_Radius{0.5};
};

} // namespace talv::targets
