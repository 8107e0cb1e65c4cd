// Meshing of the shape targets at their defaults: the icosphere (5,120 triangles), the
// latitude-longitude sphere (10,800 rectangles) and the torus (32,400 rectangles).

#include <benchmark/benchmark.h>

#include "core/Logger.h"
#include "targets/TargetIcosphere.h"
#include "targets/TargetSphereUV.h"
#include "targets/TargetTorus.h"

namespace
{

template <typename Shape> void Mesh(benchmark::State& state)
{
    talv::Logger::Instance().ToScreen(false);
    Shape shape;
    for (auto _ : state)
    {
        shape.Dirty();
        benchmark::DoNotOptimize(shape.Init());
    }
    state.SetItemsProcessed(state.iterations() *
                            std::int64_t(shape.Triangles(true).size() + shape.Rectangles(true).size()));
}

void BM_MeshIcosphere(benchmark::State& state)
{
    Mesh<talv::targets::TargetIcosphere>(state);
}
BENCHMARK(BM_MeshIcosphere);

void BM_MeshSphereUV(benchmark::State& state)
{
    Mesh<talv::targets::TargetSphereUV>(state);
}
BENCHMARK(BM_MeshSphereUV);

void BM_MeshTorus(benchmark::State& state)
{
    Mesh<talv::targets::TargetTorus>(state);
}
BENCHMARK(BM_MeshTorus);

} // namespace
