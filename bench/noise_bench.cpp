// Noise: the set-up of the spectra for about 2,000 frequency bins, and one ping of noise for 32
// elements of 50,000 samples. The floor of the per-ping noise is the backward transforms alone (32
// of 65,536 points through the project's FFT object, plans made once): the noise should cost a
// small multiple of it.

#include <benchmark/benchmark.h>

#include "core/Logger.h"
#include "processing/FFT.h"
#include "simulation/Noise.h"

#include "../tests/simulation/NoiseRig.h"

#include <memory>

namespace
{

using namespace talv;

void Quiet()
{
    static const bool quiet = []
    {
        Logger::Instance().ToScreen(false);
        UseLogFile(false);
        return true;
    }();
    (void)quiet;
}

// 50,000 samples at 100 kHz (65,536-point transform, 1.53 Hz bins); a 3 kHz band gives 1,966 bins.
std::unique_ptr<test::SNoiseRig> MakeRig(int elements)
{
    Quiet();
    return std::make_unique<test::SNoiseRig>(elements, 50000, 100000.0, 20000.0, 3000.0);
}

void BM_NoiseSetup(benchmark::State& state)
{
    auto rig = MakeRig(1);
    for (auto _ : state)
    {
        Noise noise(nullptr, rig->grid, rig->receivers, rig->signals);
        benchmark::DoNotOptimize(noise.Init());
        state.counters["bins"] = noise.NumBins();
    }
}
BENCHMARK(BM_NoiseSetup)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NoisePerPing(benchmark::State& state)
{
    auto rig = MakeRig(32);
    Noise noise(nullptr, rig->grid, rig->receivers, rig->signals);
    noise.Init();
    for (auto _ : state)
        benchmark::DoNotOptimize(noise.CreateNoise());
}
BENCHMARK(BM_NoisePerPing)->Unit(benchmark::kMillisecond);

void BM_NoiseFloorTransforms(benchmark::State& state)
{
    Quiet();
    FFT fft(65536);
    for (auto _ : state)
    {
        for (int e = 0; e < 32; ++e)
        {
            std::fill_n(fft.GetInPtr(), 65536, std::complex<double>(1.0, 0.0));
            fft.Transform(FFTDir::Backward);
            benchmark::DoNotOptimize(fft.GetOutPtr()[e]);
        }
    }
}
BENCHMARK(BM_NoiseFloorTransforms)->Unit(benchmark::kMillisecond);

} // namespace
