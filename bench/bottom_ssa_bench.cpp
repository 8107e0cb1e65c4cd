// Small-slope sea-floor scattering strength: one direct evaluation per call (roughness integral and
// elastic volume sum), and the roughness integral alone on its series and fitted paths.

#include "environment/BottomSmallSlope.h"

#include <benchmark/benchmark.h>

namespace
{

void BM_SSAScatterBackscatter(benchmark::State& state)
{
    talv::BottomSSA bottom;
    bottom.SetBottomType(static_cast<talv::Bottom::eBottomType>(state.range(0)));
    bottom.SetFreq(30000.0);
    const talv::HorAngle azimuth(180.0);
    int i = 0;
    for (auto _ : state)
    {
        // 256 grazing angles from 0.5 to 89.5 degrees in turn.
        const talv::Angle a(0.5 + 89.0 * ((i++ & 255) + 0.37) / 256.0);
        benchmark::DoNotOptimize(bottom.ScatterStrength(0, a, a, azimuth));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SSAScatterBackscatter)->Arg(talv::Bottom::eRoughRock)->Arg(talv::Bottom::eFineSand);

void BM_SSARoughnessIntegral(benchmark::State& state)
{
    // q = 1e-4 (small-q series), 1e2 (large-q series), 0.316 (Prony fit) at alpha = 0.625.
    const double q = state.range(0) == 0 ? 1e-4 : (state.range(0) == 1 ? 1e2 : 0.31622776601683794);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(talv::BottomSSA::qintprony(0.625, q));
    }
}
BENCHMARK(BM_SSARoughnessIntegral)->Arg(0)->Arg(1)->Arg(2);

} // namespace
