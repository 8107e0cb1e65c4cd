// Sea-floor lookups and meshing: bilinear and nearest lookups over a 4096 x 4096 field at random
// points, and meshing a 1024 x 1024 field into triangles.

#include <benchmark/benchmark.h>

#include "core/Logger.h"
#include "environment/BathymetryPerlin.h"

#include <memory>
#include <random>
#include <vector>

namespace
{
// Builds Perlin sea floors and times point lookups and triangle meshing on them. The lookup
// benchmarks share one large field and one list of random points, both made on first use and
// fetched before the timed loop, so that generation stays out of the results. The meshing
// benchmarks each build a smaller field of their own and time only the conversion to triangles.
std::unique_ptr<talv::BathymetryPerlin> MakeFloor(unsigned n)
{
    talv::Logger::Instance().ToScreen(false);
    auto b = std::make_unique<talv::BathymetryPerlin>();
    b->SetDimensions(n, n, 0.1, 0.1, 0.0, 0.0);
    b->SetParams(0.5, 8.0, 4, 17);
    b->Generate();
    b->SetDepth(30.0);
    return b;
}

const talv::BathymetryPerlin& Floor4096()
{
    // Generated once, by whichever lookup benchmark runs first, and kept for the rest of the
    // process.
    static const std::unique_ptr<talv::BathymetryPerlin> floor = MakeFloor(4096);
    return *floor;
}

// Random points inside the 4096 x 4096 field (409.5 m square).
const std::vector<std::pair<double, double>>& Points()
{
    static const std::vector<std::pair<double, double>> points = []
    {
        // The fixed seed gives every run and every lookup method the same points.
        std::mt19937_64 rng(42);
        std::uniform_real_distribution<double> u(0.0, 409.5);
        // The count, 65,536, must stay a power of two because the lookups wrap their index with a
        // bit mask.
        std::vector<std::pair<double, double>> p(1 << 16);
        for (auto& xy : p)
        {
            xy = {u(rng), u(rng)};
        }
        return p;
    }();
    return points;
}

void Lookup(benchmark::State& state, talv::eReverbInterp interp)
{
    const talv::BathymetryPerlin& floor = Floor4096();
    const auto& points = Points();
    std::size_t i = 0;
    for (auto _ : state)
    {
        // Masking with 65,535 wraps the index without a division: 65,536 becomes 0 again.
        const auto& [x, y] = points[i++ & (points.size() - 1)];
        double z, mag, phase;
        benchmark::DoNotOptimize(floor.ZRand(x, y, z, mag, phase, interp));
        benchmark::DoNotOptimize(z);
        benchmark::DoNotOptimize(mag);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ZRandNearest4096(benchmark::State& state)
{
    Lookup(state, talv::eReverbInterp::Nearest);
}
BENCHMARK(BM_ZRandNearest4096);

void BM_ZRandBilinear4096(benchmark::State& state)
{
    Lookup(state, talv::eReverbInterp::Bilinear);
}
BENCHMARK(BM_ZRandBilinear4096);

void BM_ZBilinear4096(benchmark::State& state)
{
    const talv::BathymetryPerlin& floor = Floor4096();
    const auto& points = Points();
    std::size_t i = 0;
    for (auto _ : state)
    {
        const auto& [x, y] = points[i++ & (points.size() - 1)];
        double z;
        // Asks for the height alone, whereas ZRand also returns a magnitude and a phase.
        benchmark::DoNotOptimize(floor.Z(x, y, z, talv::eReverbInterp::Bilinear));
        benchmark::DoNotOptimize(z);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ZBilinear4096);

// Meshes a 1024 x 1024 field with one of the two meshing operations.
template <typename List> void Mesh(benchmark::State& state, List (talv::Bathymetry::*mesh)() const)
{
    const auto floor = MakeFloor(1024);
    for (auto _ : state)
    {
        // Dereferenced first because unique_ptr has no ->* operator. The list is destroyed within
        // the iteration, so freeing it is timed as well.
        auto tris = ((*floor).*mesh)();
        benchmark::DoNotOptimize(tris.data());
    }
    // 1024 nodes a side make 1023 cells, each of two triangles: 2,093,058 per pass.
    state.SetItemsProcessed(state.iterations() * 2 * 1023 * 1023);
}

void BM_TrianglesBasic1024(benchmark::State& state)
{
    // List is deduced from the member's return type, so the two operations may return different
    // containers as long as both offer data().
    Mesh(state, &talv::Bathymetry::TrianglesBasic);
}
BENCHMARK(BM_TrianglesBasic1024)->Unit(benchmark::kMillisecond);

void BM_Triangles1024(benchmark::State& state)
{
    Mesh(state, &talv::Bathymetry::Triangles);
}
BENCHMARK(BM_Triangles1024)->Unit(benchmark::kMillisecond);
} // namespace
