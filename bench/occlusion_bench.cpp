// Occlusion queries: a 100,000-triangle target over a 512 x 512 sea floor, queried ray by ray
// (IsRayOccluded) and in batches (AreRaysOccluded). The floor is the same scene queried through
// the ray-tracing library directly (rtcIntersect1 and rtcIntersect16); the project's queries should
// cost no more than 1.5 times that.

#include <benchmark/benchmark.h>

#include "BenchMeshes.h"

#include "core/Logger.h"
#include "environment/BathymetryKinds.h"
#include "propagation/OcclusionEmbree.h"
#include "targets/TargetGeneric.h"

#include <embree3/rtcore.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace
{

using Eigen::Vector3d;
using talv::targets::Triangle;

// One scene held twice, in the project's occlusion object and in a raw Embree scene, with the rays
// that both are asked about. The constructor does all the building, so the benchmarks only query.
struct Scene
{
    std::shared_ptr<talv::targets::TargetGeneric> target;
    std::shared_ptr<talv::BathymetrySine> floor;
    talv::OcclusionEmbree occ;
    RTCDevice device{nullptr};
    RTCScene raw{nullptr};
    // Packed x, y, z triples: ray i takes elements 3i to 3i + 2 here and in directions, so the ray
    // count is size() / 3.
    std::vector<float> origins;
    std::vector<float> directions;

    Scene()
    {
        talv::Logger::Instance().ToScreen(false);
        target = std::make_shared<talv::targets::TargetGeneric>();
        // Radius 8 m on a 250 x 200 grid: 100,000 triangles.
        target->SetTriangles(talv::bench::LatLongSphere(8.0, 250, 200));
        target->SetPosition(Vector3d(256, 256, 40), talv::eZOrigin::Surface);
        target->Init();
        floor = std::make_shared<talv::BathymetrySine>();
        floor->SetDimensions(512u, 512u, 1.0, 1.0, 0.0, 0.0);
        floor->SetHeight(0.5);
        floor->SetSpacing(7.0);
        floor->Generate();
        floor->SetDepth(50.0);
        occ.Init();
        occ.AddTarget(target);
        occ.AddBathymetry(floor);
        occ.Finalize();
        // Has to come after the target is placed and initialised and the floor generated and set
        // to its depth, because it copies the triangles of both as they stand.
        BuildRaw();

        // Rays from a sonar near the surface to random points of the floor around the target, the
        // direction's length the distance to that point.
        std::mt19937_64 rng(7);
        // The fixed seed gives the same rays in every run. The range 156 to 356 is a square of
        // side 200 centred on the target's x and y of 256.
        std::uniform_real_distribution<float> u(156.0f, 356.0f);
        // The count must stay a multiple of 16, since BM_RawIntersect16 fills whole packets only:
        // 4096 rays make 256 packets.
        for (int i = 0; i < 4096; ++i)
        {
            const float x = u(rng);
            const float y = u(rng);
            origins.insert(origins.end(), {100.0f, 256.0f, 5.0f});
            // Left unnormalised, so ray parameter 1 is the chosen point at depth 50. For the point
            // (256, 256) the direction is (156, 0, 45), about 162.4 long.
            directions.insert(directions.end(), {x - 100.0f, y - 256.0f, 50.0f - 5.0f});
        }
    }
    ~Scene()
    {
        rtcReleaseScene(raw);
        rtcReleaseDevice(device);
    }

    // The same triangles straight into the library.
    void BuildRaw()
    {
        device = rtcNewDevice(nullptr);
        raw = rtcNewScene(device);
        // Copies a triangle list into a new geometry with three vertices of its own per triangle,
        // none shared between neighbours.
        auto attach = [&](const std::vector<Triangle>& tris, unsigned id)
        {
            RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
            // The library owns both buffers. A vertex takes four floats of stride, of which the
            // FLOAT3 format reads the first three.
            auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(
                g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 4 * sizeof(float), 3 * tris.size()));
            auto* idx = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
                g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), tris.size()));
            for (std::size_t i = 0; i < tris.size(); ++i)
            {
                const Vector3d* p[3] = {&tris[i].P1(), &tris[i].P2(), &tris[i].P3()};
                for (int k = 0; k < 3; ++k)
                {
                    // Vertex k of triangle i is number 3i + k; vertex 1 of triangle 2 is number 7
                    // and starts at float 28.
                    float* out = v + 4 * (3 * i + k);
                    out[0] = float(p[k]->x());
                    out[1] = float(p[k]->y());
                    out[2] = float(p[k]->z());
                    idx[3 * i + k] = unsigned(3 * i + k);
                }
            }
            // A geometry has to be committed after its buffers are filled and before the scene's
            // own commit, or the scene would not be built from this data.
            rtcCommitGeometry(g);
            rtcAttachGeometryByID(raw, g, id);
            // The scene took its own reference when the geometry was attached, so only the local
            // handle is given up here.
            rtcReleaseGeometry(g);
        };
        attach(talv::GetTargetWorldTris(target), 0);
        attach(floor->Triangles(), 1);
        // Must be set before the commit to affect the build. The slower high-quality build falls
        // outside the timed loops.
        rtcSetSceneBuildQuality(raw, RTC_BUILD_QUALITY_HIGH);
        rtcCommitScene(raw);
    }
};

// Built on the first call and shared by the four benchmarks, so they query identical geometry with
// identical rays. Each one calls it before its loop, which keeps the build out of the timing.
Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_IsRayOccluded(benchmark::State& state)
{
    Scene& s = TheScene();
    const std::size_t n = s.origins.size() / 3;
    std::size_t i = 0;
    for (auto _ : state)
    {
        // Start of the next ray's triple, wrapping after the last ray: with 4096 rays, iteration
        // 4096 reads ray 0 again.
        const std::size_t k = 3 * (i++ % n);
        // Widening the floats to doubles and building the ray are part of the measured time.
        const talv::Ray ray(Vector3d(s.origins[k], s.origins[k + 1], s.origins[k + 2]),
                            Vector3d(s.directions[k], s.directions[k + 1], s.directions[k + 2]));
        benchmark::DoNotOptimize(s.occ.IsRayOccluded(ray));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IsRayOccluded);

// Floor of BM_IsRayOccluded.
void BM_RawIntersect1(benchmark::State& state)
{
    Scene& s = TheScene();
    const std::size_t n = s.origins.size() / 3;
    std::size_t i = 0;
    for (auto _ : state)
    {
        const std::size_t k = 3 * (i++ % n);
        // Starts uninitialised, so each input the library reads has to be set below before the
        // call.
        RTCRayHit rh;
        rh.ray.org_x = s.origins[k];
        rh.ray.org_y = s.origins[k + 1];
        rh.ray.org_z = s.origins[k + 2];
        rh.ray.dir_x = s.directions[k];
        rh.ray.dir_y = s.directions[k + 1];
        rh.ray.dir_z = s.directions[k + 2];
        rh.ray.tnear = 0.0f;
        // Counted in direction lengths, not metres, so it reaches far beyond the floor point at 1.
        rh.ray.tfar = 1e6f;
        rh.ray.time = 0.0f;
        rh.ray.mask = 0xFFFFFFFFu;
        rh.ray.id = 0;
        rh.ray.flags = 0;
        // The library writes the hit only when it finds one, so the invalid id has to be there
        // beforehand to mark a miss.
        rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        rtcIntersect1(s.raw, &context, &rh);
        // A hit shortens tfar to the hit's ray parameter; a miss leaves it at 1e6.
        benchmark::DoNotOptimize(rh.ray.tfar);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawIntersect1);

// One iteration answers the whole ray set in one call, so items are counted as iterations times
// rays, which makes the rate comparable with the single-ray benchmarks. The result buffer is
// allocated once, outside the loop.
void BM_AreRaysOccluded(benchmark::State& state)
{
    Scene& s = TheScene();
    std::vector<float> results(s.origins.size() / 3);
    for (auto _ : state)
    {
        s.occ.AreRaysOccluded(s.origins, s.directions, results);
        benchmark::DoNotOptimize(results.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(results.size()));
}
BENCHMARK(BM_AreRaysOccluded);

// Floor of BM_AreRaysOccluded.
void BM_RawIntersect16(benchmark::State& state)
{
    Scene& s = TheScene();
    const std::size_t n = s.origins.size() / 3;
    std::vector<float> results(n);
    for (auto _ : state)
    {
        for (std::size_t first = 0; first < n; first += 16)
        {
            // rtcIntersect16 requires 64-byte alignment of both the packet and the valid mask.
            alignas(64) RTCRayHit16 packet;
            alignas(64) int valid[16];
            for (std::size_t j = 0; j < 16; ++j)
            {
                const std::size_t k = 3 * (first + j);
                // -1 marks a lane as active; a lane set to 0 would be skipped.
                valid[j] = -1;
                // The packet keeps each component in its own array of 16, so the triples are
                // transposed here. This runs inside the timed loop and is part of the floor.
                packet.ray.org_x[j] = s.origins[k];
                packet.ray.org_y[j] = s.origins[k + 1];
                packet.ray.org_z[j] = s.origins[k + 2];
                packet.ray.dir_x[j] = s.directions[k];
                packet.ray.dir_y[j] = s.directions[k + 1];
                packet.ray.dir_z[j] = s.directions[k + 2];
                packet.ray.tnear[j] = 0.0f;
                packet.ray.tfar[j] = 1e6f;
                packet.ray.time[j] = 0.0f;
                packet.ray.mask[j] = 0xFFFFFFFFu;
                packet.ray.id[j] = unsigned(j);
                packet.ray.flags[j] = 0;
                packet.hit.geomID[j] = RTC_INVALID_GEOMETRY_ID;
                packet.hit.instID[0][j] = RTC_INVALID_GEOMETRY_ID;
            }
            RTCIntersectContext context;
            rtcInitIntersectContext(&context);
            rtcIntersect16(valid, s.raw, &context, &packet);
            for (std::size_t j = 0; j < 16; ++j)
                results[first + j] = packet.ray.tfar[j];
        }
        benchmark::DoNotOptimize(results.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(n));
}
BENCHMARK(BM_RawIntersect16);

} // namespace
