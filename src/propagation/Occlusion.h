#pragma once

// Ray occlusion: one triangle scene of every shadow-casting target and the sea floor that answers
// "how far along this ray is the first triangle?". Built once per run on the engine's thread (Init,
// the adds, Finalize); the queries are then called from many threads at once and only read.

#include "numerics/PhysicalTypes.h"
#include "numerics/Ray.h"
#include "targets/Triangle.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace talv
{

class Bathymetry;

namespace targets
{
class Target;
}

class IOcclusion
{
public:
    IOcclusion() = default;
    IOcclusion(const IOcclusion&) = delete;
    IOcclusion& operator=(const IOcclusion&) = delete;
    virtual ~IOcclusion();

    virtual std::string Name() const = 0;
    // Sets both start offsets (m) of test rays; a negative distance is refused (false, unchanged).
    virtual bool SetRayOffset(const Length& offset);
    // An empty scene; may be repeated and discards everything.
    virtual bool Init() = 0;
    // Back to an empty scene, objects and their count reset.
    virtual bool ClearList() = 0;
    // Makes the scene ready for queries.
    virtual bool Finalize() = 0;
    // Releases everything.
    virtual bool Cleanup() = 0;
    virtual bool AddTriangles(const std::vector<targets::Triangle>& triangles) = 0;
    virtual bool AddTriangles(const std::vector<targets::TriangleBasic>& triangles) = 0;
    virtual bool AddTarget(std::shared_ptr<targets::Target> target) = 0;
    virtual bool AddBathymetry(std::shared_ptr<Bathymetry> floor) = 0;
    // Distance to the nearest triangle in units of the ray direction's length, -1 when nothing lies
    // in the way.
    virtual double IsRayOccluded(const Ray& ray) const = 0;
    // The same, also handing out the hit's primitive and geometry identifiers.
    virtual double IsRayOccluded(const Ray& ray, std::uint32_t& primitive, std::uint32_t& geometry) const = 0;
    // A batch of rays as flat lists of x, y, z triples; one result per ray in a list sized by the
    // caller.
    virtual bool AreRaysOccluded(const std::vector<float>& origins, const std::vector<float>& directions,
                                 std::vector<float>& results) const = 0;

    // Resample the sea floor on a grid no finer than minSize (m) before meshing; minSize <= 0 is
    // refused with an error, the old values kept.
    bool SetResampleBathymetry(bool on, double minSize);

    // One of the two start offsets alone (m); the caller has checked that it is not negative.
    void SetBottomRayOffset(double offset) { m_BottomRayOffset = offset; }
    void SetTargetRayOffset(double offset) { m_TargetRayOffset = offset; }

    double BottomRayOffset() const { return m_BottomRayOffset; }
    double TargetRayOffset() const { return m_TargetRayOffset; }
    bool ResampleBathymetry() const { return m_bResampleBathymetry; }
    double BathymetryMinSize() const { return m_BathymetryMinSize; }

protected:
    double m_BottomRayOffset{0.05};
    double m_TargetRayOffset{0.01};
    bool m_bResampleBathymetry{false};
    double m_BathymetryMinSize{0.04};
};

} // namespace talv
