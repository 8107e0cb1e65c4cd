// Image formation against its raw-FFTW floor.
//
// Omega-k on a 2048 x 4096 basebanded stave (40 kHz sampling, 20 kHz band: the focusing works on
// the 2048 x 2049 band) against two raw FFTW 2-D transforms of the same size, plans made once
// (FFTW_ESTIMATE, one thread, out of place). The split between the threaded 2-D transforms and the
// focusing (aperture correction, phase, Stolt mapping, window) is measured on its own.
//
// Memory each step needs, for R x C complex doubles (16 bytes; R C = 128 MiB here) beside the
// caller's stave: a copy of the stave only when basebanding, overlap removal or padding changes it
// (R C); the transform matrix (R C), which becomes the image; the kept band (R x C B / fs, 64 MiB
// here). Padding along track triples R in the copy, the transform matrix and the band (384, 384 and
// 192 MiB here) and adds the unpadded image (128 MiB). The counter peak_MiB is the process's
// resident peak, fixtures included.
//
// Matched filter: rows per second beside raw FFTW's forward and backward 1-D transforms of the same
// rows (plans made once, one thread).

#include "BenchSonar.h"
#include <benchmark/benchmark.h>

#include "core/Logger.h"
#include "processing/DataOperations.h"
#include "processing/OmegaK.h"

#include <fftw3.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace
{

constexpr int kBenchRows = 2048;
constexpr int kBenchCols = 4096;

double PeakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

talv::SBeamformerParams BenchParams()
{
    talv::SBeamformerParams p = BenchSonarParams();
    return p;
}

// A stave with a few point-like echoes over a speckle-like background.
Eigen::MatrixXcd BenchStave(int rows, int cols)
{
    Eigen::MatrixXcd m(rows, cols);
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r)
            m(r, c) = std::polar(1.0 + static_cast<double>((r * 7 + c * 13) % 11), 0.37 * r + 0.11 * c * c);
    return m;
}

// Seconds for a raw forward and a raw backward 2-D transform of rows x cols, plans made once; the
// best of `tries`.
double RawFft2PairSeconds(int rows, int cols, int tries)
{
    const auto total = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    auto* a = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * total));
    auto* b = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * total));
    fftw_plan forward = fftw_plan_dft_2d(rows, cols, a, b, FFTW_FORWARD, FFTW_ESTIMATE);
    fftw_plan backward = fftw_plan_dft_2d(rows, cols, b, a, FFTW_BACKWARD, FFTW_ESTIMATE);
    for (std::size_t i = 0; i < total; ++i)
    {
        a[i][0] = static_cast<double>(i % 17);
        a[i][1] = static_cast<double>(i % 5);
    }
    double best = 1e30;
    for (int k = 0; k < tries; ++k)
    {
        const auto t0 = std::chrono::steady_clock::now();
        fftw_execute(forward);
        fftw_execute(backward);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    fftw_destroy_plan(forward);
    fftw_destroy_plan(backward);
    fftw_free(a);
    fftw_free(b);
    return best;
}

// Floor: two raw 2-D transforms.
void BM_RawFft2Pair(benchmark::State& state)
{
    const auto rows = static_cast<int>(state.range(0));
    const auto cols = static_cast<int>(state.range(1));
    for (auto _ : state)
        state.SetIterationTime(RawFft2PairSeconds(rows, cols, 1));
}

void BM_OmegaK(benchmark::State& state)
{
    talv::Logger::Instance().ToScreen(false);
    const auto rows = static_cast<int>(state.range(0));
    const auto cols = static_cast<int>(state.range(1));
    const bool pad = state.range(2) != 0;
    const Eigen::MatrixXcd stave = BenchStave(rows, cols);
    // The transforms run on the padded size when padding.
    const double floor = RawFft2PairSeconds(pad ? 3 * rows : rows, cols, 3);
    auto params = BenchParams();
    params.padAlongTrack = pad;
    double seconds = 0.0;
    std::int64_t runs = 0;
    for (auto _ : state)
    {
        talv::BeamformerOmegaK bf;
        const auto t0 = std::chrono::steady_clock::now();
        auto result = bf.Beamform(stave, params);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++runs;
        benchmark::DoNotOptimize(std::get<0>(result).data());
    }
    state.counters["fft_pair_ms"] = floor * 1e3;
    state.counters["ratio_to_fft_pair"] = seconds / static_cast<double>(runs) / floor;
    state.counters["peak_MiB"] = PeakMiB();
}

// The share of the two threaded 2-D transforms inside omega-k.
void BM_OmegaKTransforms(benchmark::State& state)
{
    Eigen::MatrixXcd m = BenchStave(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state)
    {
        talv::imaging::internal::Fft2(m, m, talv::FFTDir::Forward);
        talv::imaging::internal::Fft2(m, m, talv::FFTDir::Backward);
        benchmark::DoNotOptimize(m.data());
    }
}

// The share of the focusing (aperture correction, reference phase, Stolt mapping, window): the 20 kHz band of
// 4096 columns at 40 kHz keeps 2049 columns.
void BM_OmegaKStolt(benchmark::State& state)
{
    const auto rows = static_cast<int>(state.range(0));
    const int cols = static_cast<int>(state.range(1)) / 2 + 1;
    const auto p = BenchParams();
    talv::imaging::internal::SStoltParams sp;
    sp.kc = 2.0 * std::numbers::pi * p.centreFreq / p.soundSpeed;
    sp.reference = 40.0;
    sp.projectorWidth = p.projectorWidth;
    sp.receiverWidth = p.receiverWidth;
    for (int n = 0; n < cols; ++n)
    {
        const double f = -0.5 * p.bandwidth + n * p.bandwidth / (cols - 1);
        sp.k.push_back((f + p.centreFreq) * 2.0 * std::numbers::pi / p.soundSpeed);
        sp.g.push_back(2.0 * sp.k.back() - 2.0 * sp.kc);
    }
    for (int u = 0; u < rows; ++u)
        sp.ku.push_back((-0.5 + static_cast<double>(u) / (rows - 1)) * 2.0 * std::numbers::pi / 0.05);
    sp.rowGain.assign(sp.ku.size(), 1.0);
    sp.colCount = cols;
    const Eigen::MatrixXcd band = BenchStave(rows, cols);
    for (auto _ : state)
    {
        state.PauseTiming();
        Eigen::MatrixXcd s = band;
        state.ResumeTiming();
        talv::imaging::internal::StoltMap(s, sp);
        benchmark::DoNotOptimize(s.data());
    }
}

// Floor: raw forward and backward 1-D transforms of every row, plans made once.
void BM_RawRowTransforms(benchmark::State& state)
{
    const auto rows = static_cast<int>(state.range(0));
    const auto n = static_cast<int>(state.range(1));
    auto* buf = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * static_cast<std::size_t>(n)));
    fftw_plan forward = fftw_plan_dft_1d(n, buf, buf, FFTW_FORWARD, FFTW_ESTIMATE);
    fftw_plan backward = fftw_plan_dft_1d(n, buf, buf, FFTW_BACKWARD, FFTW_ESTIMATE);
    const Eigen::MatrixXcd data = BenchStave(rows, n);
    for (auto _ : state)
    {
        for (int r = 0; r < rows; ++r)
        {
            for (int c = 0; c < n; ++c)
            {
                buf[c][0] = data(r, c).real();
                buf[c][1] = data(r, c).imag();
            }
            fftw_execute(forward);
            fftw_execute(backward);
            benchmark::DoNotOptimize(buf[0][0]);
        }
    }
    state.SetItemsProcessed(state.iterations() * rows);
    fftw_destroy_plan(forward);
    fftw_destroy_plan(backward);
    fftw_free(buf);
}

void BM_MatchedFilter(benchmark::State& state)
{
    const auto rows = static_cast<int>(state.range(0));
    const auto n = static_cast<int>(state.range(1));
    const Eigen::MatrixXcd data = BenchStave(rows, n);
    std::vector<std::complex<double>> replica(static_cast<std::size_t>(n / 8));
    for (std::size_t i = 0; i < replica.size(); ++i)
        replica[i] = std::polar(1.0, 1e-3 * static_cast<double>(i * i));
    Eigen::MatrixXcd work = data;
    for (auto _ : state)
    {
        state.PauseTiming();
        work = data;
        state.ResumeTiming();
        talv::MatchedFilter(replica, work);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

} // namespace

BENCHMARK(BM_RawFft2Pair)->Args({kBenchRows, kBenchCols})->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_OmegaK)
    ->Args({kBenchRows, kBenchCols, 0})
    ->Args({kBenchRows, kBenchCols, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_OmegaKTransforms)->Args({kBenchRows, kBenchCols})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OmegaKStolt)->Args({kBenchRows, kBenchCols})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawRowTransforms)->Args({512, 8192})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MatchedFilter)->Args({512, 8192})->Unit(benchmark::kMillisecond)->UseRealTime();
