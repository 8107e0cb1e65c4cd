/*
 * Times single uniform and Gaussian draws, a bulk Gaussian fill and the sinc function, with each
 * generator built before its timed loop.
 */
#include "numerics/Random.h"
#include "numerics/SpecialFunctions.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

void BM_RandomUniform(benchmark::State& state)
{
    talv::Random random;
    for (auto _ : state)
        benchmark::DoNotOptimize(random.GetUniform());
}
BENCHMARK(BM_RandomUniform);

void BM_RandomGaussian(benchmark::State& state)
{
    talv::Random random;
    for (auto _ : state)
        benchmark::DoNotOptimize(random.GetGaussian());
}
BENCHMARK(BM_RandomGaussian);

void BM_RandomGaussianArray(benchmark::State& state)
{
    talv::Random random;
    std::vector<float> values(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
    {
        random.GetGaussianArray(values);
        benchmark::DoNotOptimize(values.data());
    }
    // Counts values, not fills: 65536 per iteration, so the item rate compares with single
    // Gaussian draws.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RandomGaussianArray)->Arg(1 << 16);

void BM_Sinc(benchmark::State& state)
{
    double x = 0.1;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(talv::math::Sinc(x));
        // Moves the argument on each pass, 0.1, 0.101, 0.102, so the call can't be folded to a
        // constant.
        x += 1e-3;
    }
}
BENCHMARK(BM_Sinc);

} // namespace
