// The per-arrival trigonometry against the math library, on slowly varying arguments as the cell loops
// give them (carrier phases within tens of radians, bearings from one cell to the next): a batch of
// 4096 values per iteration, so the counters read as time per 4096 calls.

#include "numerics/FastTrig.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace
{

constexpr std::size_t kBatch = 4096;

std::vector<double> Phases()
{
    std::vector<double> x(kBatch);
    for (std::size_t i = 0; i < kBatch; ++i)
        x[i] = -30.0 + 60.0 * double(i) / double(kBatch) + 0.01 * std::sin(0.37 * double(i));
    return x;
}

void BM_SinCosOwn(benchmark::State& state)
{
    const std::vector<double> x = Phases();
    std::vector<double> s(kBatch), c(kBatch);
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < kBatch; ++i)
            talv::SinCos(x[i], s[i], c[i]);
        benchmark::DoNotOptimize(s.data());
        benchmark::DoNotOptimize(c.data());
    }
}
BENCHMARK(BM_SinCosOwn);

void BM_SinCosLibrary(benchmark::State& state)
{
    const std::vector<double> x = Phases();
    std::vector<double> s(kBatch), c(kBatch);
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < kBatch; ++i)
        {
            s[i] = std::sin(x[i]);
            c[i] = std::cos(x[i]);
        }
        benchmark::DoNotOptimize(s.data());
        benchmark::DoNotOptimize(c.data());
    }
}
BENCHMARK(BM_SinCosLibrary);

// Bearings of a row of cells seen from one element: y fixed, x sweeping.
template <bool Own> void Atan2Row(benchmark::State& state)
{
    const std::vector<double> x = Phases();
    std::vector<double> out(kBatch);
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < kBatch; ++i)
            out[i] = Own ? talv::Atan2(7.5, x[i]) : std::atan2(7.5, x[i]);
        benchmark::DoNotOptimize(out.data());
    }
}
void BM_Atan2Own(benchmark::State& state)
{
    Atan2Row<true>(state);
}
void BM_Atan2Library(benchmark::State& state)
{
    Atan2Row<false>(state);
}
BENCHMARK(BM_Atan2Own);
BENCHMARK(BM_Atan2Library);

} // namespace
