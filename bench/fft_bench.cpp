// The project's transforms against raw FFTW on the same sizes. The floor is a raw FFTW_ESTIMATE plan
// made once outside the timed loop and executed on its own buffers; the project's routines add the
// plan-cache lookup, the aligned buffer and the copies in and out (and for 2-D the row-major
// reordering of Eigen's column-major storage).

#include <benchmark/benchmark.h>

#include "core/Logger.h"
#include "processing/FFT.h"

#include <fftw3.h>

#include <complex>
#include <vector>

namespace
{

std::vector<std::complex<double>> Ramp(std::size_t n)
{
    std::vector<std::complex<double>> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = {static_cast<double>(i % 17), static_cast<double>(i % 5)};
    return x;
}

// Floor: raw FFTW, in place, plan made once.
void BM_Raw1D(benchmark::State& state)
{
    const auto n = static_cast<int>(state.range(0));
    auto* buf = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * static_cast<std::size_t>(n)));
    fftw_plan plan = fftw_plan_dft_1d(n, buf, buf, FFTW_FORWARD, FFTW_ESTIMATE);
    const auto x = Ramp(static_cast<std::size_t>(n));
    for (auto _ : state)
    {
        std::copy(x.begin(), x.end(), reinterpret_cast<std::complex<double>*>(buf));
        fftw_execute(plan);
        benchmark::DoNotOptimize(buf[0][0]);
    }
    fftw_destroy_plan(plan);
    fftw_free(buf);
}

void BM_FftIP1D(benchmark::State& state)
{
    talv::Logger::Instance().ToScreen(false);
    const auto x = Ramp(static_cast<std::size_t>(state.range(0)));
    std::vector<std::complex<double>> y(x.size());
    for (auto _ : state)
    {
        std::copy(x.begin(), x.end(), y.begin());
        talv::fftIP(y, talv::FFTDir::Forward);
        benchmark::DoNotOptimize(y.data());
    }
}

void BM_FftObject1D(benchmark::State& state)
{
    const auto x = Ramp(static_cast<std::size_t>(state.range(0)));
    std::vector<std::complex<double>> y(x.size());
    talv::FFT f(x.size(), false);
    for (auto _ : state)
    {
        f.Transform(x, y, talv::FFTDir::Forward);
        benchmark::DoNotOptimize(y.data());
    }
}

// Floor: raw FFTW 2-D, out of place, plan made once (rows = cols = n).
void BM_Raw2D(benchmark::State& state)
{
    const auto n = static_cast<int>(state.range(0));
    const auto total = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    auto* a = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * total));
    auto* b = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * total));
    fftw_plan plan = fftw_plan_dft_2d(n, n, a, b, FFTW_FORWARD, FFTW_ESTIMATE);
    const auto x = Ramp(total);
    for (auto _ : state)
    {
        std::copy(x.begin(), x.end(), reinterpret_cast<std::complex<double>*>(a));
        fftw_execute(plan);
        benchmark::DoNotOptimize(b[0][0]);
    }
    fftw_destroy_plan(plan);
    fftw_free(a);
    fftw_free(b);
}

void BM_Fft2(benchmark::State& state)
{
    const auto n = static_cast<Eigen::Index>(state.range(0));
    const auto x = Ramp(static_cast<std::size_t>(n * n));
    const Eigen::MatrixXcd m = Eigen::Map<const Eigen::MatrixXcd>(x.data(), n, n);
    for (auto _ : state)
    {
        Eigen::MatrixXcd f = talv::fft2(m);
        benchmark::DoNotOptimize(f.data());
    }
}

} // namespace

BENCHMARK(BM_Raw1D)->Arg(1024)->Arg(4096)->Arg(6000)->Arg(65536);
BENCHMARK(BM_FftIP1D)->Arg(1024)->Arg(4096)->Arg(6000)->Arg(65536);
BENCHMARK(BM_FftObject1D)->Arg(1024)->Arg(4096)->Arg(6000)->Arg(65536);
BENCHMARK(BM_Raw2D)->Arg(64)->Arg(256)->Arg(512);
BENCHMARK(BM_Fft2)->Arg(64)->Arg(256)->Arg(512);
