#pragma once

// The occlusion kind that holds nothing: every ray is free.

#include "propagation/Occlusion.h"

namespace talv
{

class OcclusionNone : public IOcclusion
{
public:
    OcclusionNone() = default;
    ~OcclusionNone() override;

    std::string Name() const override { return "None"; }
    bool Init() override { return true; }
    bool ClearList() override { return true; }
    bool Finalize() override { return true; }
    bool Cleanup() override { return true; }
    bool AddTriangles(const std::vector<targets::Triangle>&) override { return true; }
    bool AddTriangles(const std::vector<targets::TriangleBasic>&) override { return true; }
    bool AddTarget(std::shared_ptr<targets::Target>) override { return true; }
    bool AddBathymetry(std::shared_ptr<Bathymetry>) override { return true; }
    double IsRayOccluded(const Ray&) const override { return -1.0; }
    // Identifiers 0 and no hit.
    double IsRayOccluded(const Ray& ray, std::uint32_t& primitive, std::uint32_t& geometry) const override;
    // There is no batch answer: false, the results untouched.
    bool AreRaysOccluded(const std::vector<float>&, const std::vector<float>&,
                         std::vector<float>&) const override
    {
        return false;
    }
};

} // namespace talv
