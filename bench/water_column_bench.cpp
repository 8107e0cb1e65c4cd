// Speed of the water-column lookups used per ray and per sample, and of preparing the propagation grid.

#include "environment/FakeGrid.h"
#include "environment/PhysicalParams.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

void BM_AbsorptionTR9407(benchmark::State& state)
{
    double depth = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(talv::AbsorptionTR9407(30000, 12, 35, 8, 1500, depth));
        depth = depth < 5000 ? depth + 1 : 0;
    }
}
BENCHMARK(BM_AbsorptionTR9407);

// Bottom depth and slope on a flat two-point profile, the form every set-up without a bottom file makes.
void BM_BtmDptG(benchmark::State& state)
{
    talv::FakeGrid grid;
    const double maxRange = 10000.0;
    grid.SetDepthConst(talv::Grid::SRangeExtent{talv::Length(maxRange)},
                       talv::Grid::SWaterDepth{talv::Length(50.0)});
    double range = 0;
    for (auto _ : state)
    {
        double depth = 0;
        double slope = 0;
        benchmark::DoNotOptimize(grid.BtmDptG(talv::Length(range), depth, slope));
        range = range < maxRange ? range + 7.3 : 0;
    }
}
BENCHMARK(BM_BtmDptG);

// InitGrid with a profile of state.range(0) depths and seven frequencies.
void BM_InitGrid(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<talv::Length> depths;
    std::vector<double> speeds;
    for (std::size_t i = 0; i < n; ++i)
    {
        depths.emplace_back(static_cast<double>(i));
        speeds.push_back(1500.0 - 0.01 * static_cast<double>(i));
    }
    talv::FakeGrid grid;
    grid.SetSSP(depths, speeds);
    grid.SetFreqVec({10000, 20000, 30000, 40000, 50000, 60000, 70000});
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(grid.InitGrid(false, talv::Length(5000.0), talv::Angle()));
    }
}
BENCHMARK(BM_InitGrid)->Arg(16)->Arg(1024);

} // namespace
