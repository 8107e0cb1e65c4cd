// TR 9407 sea-floor backscattering strength: direct evaluation against the look-up table that
// wraps it, over a spread of grazing angles (the per-sample call of the reverberation loops).

#include "environment/BottomLUT.h"
#include "environment/BottomTR9407.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

constexpr int kNumAngles = 1024;

std::vector<talv::Angle> GrazingAngles()
{
    std::vector<talv::Angle> angles;
    angles.reserve(kNumAngles);
    for (int i = 0; i < kNumAngles; ++i)
    {
        // 0.5 to 89.5 degrees, off the table grid so that every look-up interpolates.
        angles.emplace_back(0.5 + 89.0 * (i + 0.37) / kNumAngles);
    }
    return angles;
}

void BM_TR9407ScatterDirect(benchmark::State& state)
{
    talv::BottomTR9407 bottom;
    bottom.SetBottomType(talv::Bottom::eMediumSand);
    bottom.SetFreq(30000.0);
    bottom.Init();
    const auto angles = GrazingAngles();
    const talv::HorAngle azimuth(180.0);
    std::size_t i = 0;
    for (auto _ : state)
    {
        const auto& a = angles[i++ % angles.size()];
        benchmark::DoNotOptimize(bottom.ScatterStrength(0, a, a, azimuth));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TR9407ScatterDirect);

void BM_TR9407ScatterLookupTable(benchmark::State& state)
{
    talv::BottomLUT lut(std::make_shared<talv::BottomTR9407>());
    lut.SetBottomType(talv::Bottom::eMediumSand);
    lut.SetFreq(30000.0);
    if (!lut.Init())
    {
        state.SkipWithError("look-up table Init failed");
        return;
    }
    const auto angles = GrazingAngles();
    const talv::HorAngle azimuth(180.0);
    std::size_t i = 0;
    for (auto _ : state)
    {
        const auto& a = angles[i++ % angles.size()];
        benchmark::DoNotOptimize(lut.ScatterStrength(0, a, a, azimuth));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TR9407ScatterLookupTable);

// One-off cost of building the table (3601 angles, one frequency).
void BM_TR9407LookupTableInit(benchmark::State& state)
{
    for (auto _ : state)
    {
        talv::BottomLUT lut(std::make_shared<talv::BottomTR9407>());
        lut.SetFreq(30000.0);
        benchmark::DoNotOptimize(lut.Init());
    }
}
BENCHMARK(BM_TR9407LookupTableInit)->Unit(benchmark::kMillisecond);

} // namespace
