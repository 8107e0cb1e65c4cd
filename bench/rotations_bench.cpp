#include "numerics/Rotations.h"

#include <benchmark/benchmark.h>

namespace
{

// Built for every transducer and element position update of a moving platform.
void BM_RotationMatrix3DOF(benchmark::State& state)
{
    double deg = 0.0;
    for (auto _ : state)
    {
        const talv::Angle a(deg);
        benchmark::DoNotOptimize(talv::math::RotationMatrix3DOF(a, a, a));
        deg += 0.01;
    }
}
BENCHMARK(BM_RotationMatrix3DOF);

} // namespace
