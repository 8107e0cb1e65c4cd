#pragma once

// Occlusion through the Embree 3 ray-tracing library: every added object (a target's world-space
// triangles, a triangle list or the sea floor) becomes one triangle geometry of a single scene,
// attached under the number of objects added before it. Queries are closest-hit intersections; each
// query sets up its own intersection context, so concurrent queries share no mutable state.

#include "propagation/Occlusion.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RTCDeviceTy;
struct RTCSceneTy;

namespace talv
{

class OcclusionEmbree : public IOcclusion
{
public:
    OcclusionEmbree();
    ~OcclusionEmbree() override;

    std::string Name() const override { return "Embree"; }
    bool Init() override;
    bool ClearList() override;
    bool Finalize() override;
    bool Cleanup() override;
    // One object per non-empty list, under the next object number; an empty list adds nothing.
    bool AddTriangles(const std::vector<targets::Triangle>& triangles) override;
    bool AddTriangles(const std::vector<targets::TriangleBasic>& triangles) override;
    // The target's supplied facets in world space (GetTargetWorldTris), as one object; advances the
    // object number even for a target without facets.
    bool AddTarget(std::shared_ptr<targets::Target> target) override;
    // The sea floor at full grid resolution, or resampled (SetResampleBathymetry); one object.
    bool AddBathymetry(std::shared_ptr<Bathymetry> floor) override;
    double IsRayOccluded(const Ray& ray) const override;
    // On a miss both identifiers are 0xFFFFFFFF (no primitive, no geometry).
    double IsRayOccluded(const Ray& ray, std::uint32_t& primitive, std::uint32_t& geometry) const override;
    // Sizes must agree (origins and directions three values per result slot); queried in packets of
    // sixteen, each result the single-ray answer.
    bool AreRaysOccluded(const std::vector<float>& origins, const std::vector<float>& directions,
                         std::vector<float>& results) const override;

    std::uint32_t NumObjects() const { return m_NumObjects; }
    /// Passes each of the library's allocations through `monitor` first (the library's memory monitor: the
    /// bytes asked for, or freed where negative, and whether after the allocation); one it refuses fails as
    /// the system's refusal does, and the call that met it throws std::bad_alloc. For a test of a refusal.
    void MonitorLibraryMemory(bool (*monitor)(void* user, std::ptrdiff_t bytes, bool after), void* user);
    bool IsInitialized() const { return m_Device != nullptr && m_Scene != nullptr; }

private:
    // Device and scene present, else a warning and Init.
    bool EnsureReady();
    // Attaches n triangles, the callback writing the three vertices of each, under the current object
    // number.
    template <typename Fill> bool UploadTriangles(std::size_t n, Fill fill);
    // Attaches the list under the current object number without advancing it.
    bool UploadTriangles(const std::vector<targets::Triangle>& triangles);
    // Attaches a columns x rows grid mesh (two triangles per square) whose vertex (ix, iy) the
    // callback gives, as one object; logs it and advances the object number.
    template <typename Vertex> bool AttachGrid(std::uint64_t columns, std::uint64_t rows, Vertex vertex);
    bool AddBathymetryFull(const Bathymetry& floor);
    bool AddBathymetryResampled(const Bathymetry& floor);

    std::uint32_t m_NumObjects{0};
    // The words of the library's last error, given through its error callback.
    std::string m_LibraryWords;
    RTCDeviceTy* m_Device{nullptr};
    RTCSceneTy* m_Scene{nullptr};
};

// The target's supplied triangles, then its supplied rectangles as two triangles each, moved into world
// space (rotation to world, then its world position).
std::vector<targets::Triangle> GetTargetWorldTris(const std::shared_ptr<targets::Target>& target);

// Text of an Embree error code.
std::string EmbreeErrorString(int code);

} // namespace talv
