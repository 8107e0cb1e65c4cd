// One ping of transmit-signal application: 32 receiver elements of 50,000 samples convolved with a
// 1,000-sample pulse (transform length 51,000, not a power of two), on 1, 2 and all threads.
// Floor: raw FFTW doing the same forward transform, spectrum product and backward transform per
// element with estimated plans made once, parallel over elements in the same way.
// Aim: within 1.3x of the floor on one thread; parallel efficiency of at least 0.8 at 8 threads.

#include "platform/Signal.h"
#include "simulation/ApplySignal.h"
#include "simulation/ReceivedSignal.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace
{

// Times the convolution of one ping with the transmit pulse, once through ApplySignal and once
// through a plain FFTW loop that sets the floor. Both benchmarks take their pulse from MakeSignal
// and load the same 300 echoes per element, so their times can be compared directly. ApplySignal
// leaves its result in the object that held the echoes, which is therefore reloaded off the clock
// before each pass. The raw loop keeps input and output in separate arrays and needs no reload.
constexpr std::uint64_t kElements = 32;
constexpr double kFs = 100000.0;
constexpr double kListen = 0.5;        // 50,000 samples
constexpr std::uint64_t kPulse = 1000; // pulse samples

class BenchPulse : public talv::Signal
{
public:
    std::string Name() const override { return "Bench pulse"; }
    std::uint64_t PulseSamples() const override { return kPulse; }
    bool ComputeSignal(double /*d*/, std::vector<std::complex<double>>& out) override
    {
        // The buffer may be longer than the pulse, so everything past sample 999 has to be zero;
        // the loop bound also covers a shorter buffer.
        std::fill(out.begin(), out.end(), std::complex<double>(0.0, 0.0));
        for (std::uint64_t i = 0; i < kPulse && i < out.size(); ++i)
        {
            // Linear sweep with instantaneous frequency 5000 + 1e7 t. The pulse lasts 1000 /
            // 100000 = 0.01 s, so it runs from 5 kHz to 15 kHz.
            const double phase = 2.0 * M_PI *
                                 (5000.0 * static_cast<double>(i) / kFs +
                                  0.5 * 1e7 * std::pow(static_cast<double>(i) / kFs, 2));
            out[i] = std::polar(1.0, phase);
        }
        return true;
    }
    using Signal::ComputeSignal;
};

std::shared_ptr<BenchPulse> MakeSignal()
{
    auto s = std::make_shared<BenchPulse>();
    s->SetSampleFrequency(kFs);
    // Centre and width of the sweep that ComputeSignal hard-codes; changing them here does not
    // change the samples it writes.
    s->SetFrequency(10000.0);
    s->SetBandwidth(10000.0);
    s->SetSamplingDuration(talv::Time(kListen));
    s->Generate();
    return s;
}

// A few hundred scattered echoes per element, as a target and the sea floor would leave.
void FillImpulses(talv::ReceivedSignals& received)
{
    const auto n = static_cast<Eigen::Index>(received.NumTime());
    for (std::uint64_t e = 0; e < received.NumElem(); ++e)
    {
        auto& d = received.Signal(e).GetDopplerSignal();
        // The largest index is 299 * 163 + 31 * 7 = 48,954, below the 50,000 samples, so no echo
        // wraps or overwrites another.
        for (Eigen::Index k = 0; k < 300; ++k)
            d(0, (k * 163 + static_cast<Eigen::Index>(e) * 7) % n) = {1.0 / (1.0 + k), 0.5 / (1.0 + k)};
    }
}

int ThreadsOf(const benchmark::State& state)
{
    // Counts processors rather than reading the OpenMP thread limit, so the answer stays the same
    // after omp_set_num_threads.
    return state.range(0) == 0 ? omp_get_num_procs() : static_cast<int>(state.range(0));
}

void BM_ApplySignal(benchmark::State& state)
{
    const int saved = omp_get_max_threads();
    // Apply takes no thread count, so the benchmark argument reaches it through the OpenMP
    // default.
    omp_set_num_threads(ThreadsOf(state));
    auto signal = MakeSignal();
    const auto n = static_cast<std::uint64_t>(kListen * kFs);
    auto received = std::make_shared<talv::ReceivedSignals>(kElements, n, kFs, 0.0);
    talv::ApplySignal apply(received, signal, true);
    if (!apply.Init())
    {
        state.SkipWithError("Init failed");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        received->Clear();
        FillImpulses(*received);
        state.ResumeTiming();
        apply.Apply();
        benchmark::DoNotOptimize(received->GetSignal(0).data());
    }
    state.counters["threads"] = ThreadsOf(state);
    omp_set_num_threads(saved);
}

void BM_RawFFTWFloor(benchmark::State& state)
{
    const int threads = ThreadsOf(state);
    auto signal = MakeSignal();
    const std::size_t L = signal->SpectrumLen();
    const auto n = static_cast<std::size_t>(kListen * kFs);
    const auto& spectrum = signal->SpectrumDoppler(0);
    // One buffer pair per thread, indexed by thread number, so that elements transformed at the
    // same time never share storage.
    std::vector<fftw_complex*> in(threads), out(threads);
    for (int t = 0; t < threads; ++t)
    {
        in[t] = fftw_alloc_complex(L);
        out[t] = fftw_alloc_complex(L);
    }
    // Planned before the parallel region because FFTW's planner is not thread-safe, while
    // fftw_execute_dft is. Running these plans on the other threads' buffers requires the same
    // alignment, which fftw_alloc_complex provides.
    fftw_plan fwd = fftw_plan_dft_1d(static_cast<int>(L), in[0], out[0], FFTW_FORWARD, FFTW_ESTIMATE);
    fftw_plan bwd = fftw_plan_dft_1d(static_cast<int>(L), in[0], out[0], FFTW_BACKWARD, FFTW_ESTIMATE);
    std::vector<std::vector<std::complex<double>>> h(kElements, std::vector<std::complex<double>>(n));
    std::vector<std::vector<std::complex<double>>> y(kElements, std::vector<std::complex<double>>(n));
    for (std::size_t e = 0; e < kElements; ++e)
        for (std::size_t k = 0; k < 300; ++k)
            h[e][(k * 163 + e * 7) % n] = {1.0 / (1.0 + static_cast<double>(k)),
                                           0.5 / (1.0 + static_cast<double>(k))};
    for (auto _ : state)
    {
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1)
        for (std::size_t e = 0; e < kElements; ++e)
        {
            const int t = omp_get_thread_num();
            auto* a = reinterpret_cast<std::complex<double>*>(in[t]);
            auto* b = reinterpret_cast<std::complex<double>*>(out[t]);
            for (std::size_t j = 0; j < n; ++j)
                a[j] = std::conj(h[e][j]);
            // The padding must be cleared for every element, since the spectrum product below
            // overwrites all L entries of this buffer.
            std::fill(a + n, a + L, std::complex<double>(0.0, 0.0));
            fftw_execute_dft(fwd, in[t], out[t]);
            for (std::size_t k = 0; k < L; ++k)
            {
                const double re = b[k].real(), im = b[k].imag();
                // Written out in real arithmetic, as std::complex multiplication can add checks
                // for NaN and infinity.
                a[k] = {re * spectrum[k].real() - im * spectrum[k].imag(),
                        re * spectrum[k].imag() + im * spectrum[k].real()};
            }
            // FFTW does not normalise, so the output is L times the inverse transform; no division
            // follows.
            fftw_execute_dft(bwd, in[t], out[t]);
            std::copy_n(b, n, y[e].begin());
        }
        benchmark::DoNotOptimize(y[0].data());
    }
    state.counters["threads"] = threads;
    fftw_destroy_plan(fwd);
    fftw_destroy_plan(bwd);
    for (int t = 0; t < threads; ++t)
    {
        fftw_free(in[t]);
        fftw_free(out[t]);
    }
}

// Argument: thread count (0 = every processor).
BENCHMARK(BM_RawFFTWFloor)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall time is reported because CPU time of the main thread would not show the gain from extra
// threads.
BENCHMARK(BM_ApplySignal)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
