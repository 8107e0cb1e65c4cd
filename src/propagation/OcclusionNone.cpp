/*
 * Answers identifier queries through the plain overload's constant -1.0.
 */
#include "propagation/OcclusionNone.h"

namespace talv
{

OcclusionNone::~OcclusionNone() = default;

double OcclusionNone::IsRayOccluded(const Ray& ray, std::uint32_t& primitive, std::uint32_t& geometry) const
{
    // Unlike Embree's 0xFFFFFFFF on a miss, 0 is also the first object's number there.
    primitive = 0;
    geometry = 0;
    return IsRayOccluded(ray);
}

} // namespace talv
