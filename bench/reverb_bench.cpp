// Per-ping reverberation: accurate mode over a sea floor at 0.1 m with 1 projector x 8 receivers,
// and fast mode at 0.1 m cross-range resolution with a 0.2 s window, each at 1, 2 and all threads
// (compare the real times for the parallel efficiency; aim for 0.85 or better at 8 threads).
// The floor is the same cell loop doing only the eigenray lookups and travel of every cell and pair,
// without scattering, directivities or additions: reverberation should cost a small multiple of it.
//
// Default sizes run in seconds: a 400 x 400 floor (a disc of about 20 m). TALV_BENCH_FULL=1 adds the
// full problem: a 2000 x 2000 floor with a disc of about 100 m.

#include <benchmark/benchmark.h>

#include "core/Logger.h"
#include "simulation/BottomReverb.h"

#include "../tests/simulation/ReverbRig.h"

#include <omp.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace
{

using namespace talv;

struct SFloorRun
{
    std::unique_ptr<test::SReverbRig> rig;
    std::shared_ptr<BathymetryFlat> floor;
    BottomReverb reverb;
};

// A floor of n x n cells of 0.1 m centred under the sonar at 10 m over water 30 m deep; the window
// ends when the last sample reaches a disc of radius n * 0.05 m.
std::unique_ptr<SFloorRun> MakeRun(int n, BottomReverb::eCompMode mode, double window)
{
    static const bool quiet = []
    {
        Logger::Instance().ToScreen(false);
        UseLogFile(false);
        return true;
    }();
    (void)quiet;
    const double half = n * 0.05;
    const double tmax = window > 0 ? window : 2.0 * std::hypot(half, 20.0) / 1500.0;
    auto run = std::make_unique<SFloorRun>();
    run->rig = std::make_unique<test::SReverbRig>(Eigen::Vector3d(0, 0, 10), 8, 20000.0, 0.0, tmax, 30.0);
    run->floor = test::FlatFloor(-half, half - 0.1, -half, half - 0.1, 0.1);
    run->reverb.Init(std::make_shared<BottomLambertian>(), run->floor, run->rig->grid,
                     std::make_shared<OcclusionNone>());
    run->reverb.SetMode(mode);
    run->reverb.SetDotCheck(false);
    return run;
}

void SetThreads(benchmark::State& state)
{
    omp_set_num_threads(state.range(1) > 0 ? int(state.range(1)) : omp_get_num_procs());
}

void BM_BottomReverbAccurate(benchmark::State& state)
{
    auto run = MakeRun(int(state.range(0)), BottomReverb::eAccurate, 0.0);
    SetThreads(state);
    for (auto _ : state)
    {
        run->rig->signals->Clear();
        benchmark::DoNotOptimize(run->reverb.ComputeReverbMonostatic(false, run->rig->signals, run->rig->rays,
                                                                     run->rig->platform));
    }
    state.counters["cells"] = double(state.range(0)) * double(state.range(0));
}

void BM_BottomReverbFast(benchmark::State& state)
{
    auto run = MakeRun(int(state.range(0)), BottomReverb::eFast, 0.2);
    SetThreads(state);
    for (auto _ : state)
    {
        run->rig->signals->Clear();
        benchmark::DoNotOptimize(run->reverb.ComputeReverbMonostatic(false, run->rig->signals, run->rig->rays,
                                                                     run->rig->platform));
    }
}

// The floor: the accurate mode's cell loop with eigenray lookups and two-way travel only.
void BM_ReverbFloorLookups(benchmark::State& state)
{
    auto run = MakeRun(int(state.range(0)), BottomReverb::eAccurate, 0.0);
    SetThreads(state);
    const int n = int(state.range(0));
    const double half = n * 0.05;
    const Eigenrays& rays = *run->rig->rays;
    const Platform& platform = *run->rig->platform;
    for (auto _ : state)
    {
        double total = 0.0;
        for (std::uint64_t r = 0; r < platform.NumReceivers(); ++r)
        {
            const Eigen::Vector3d s = platform.SrcPosAtTime(0, 0.0);
            const Eigen::Vector3d rcv = platform.RecvPosAtTime(r, 0.0);
#pragma omp parallel for schedule(dynamic, 1) reduction(+ : total)
            for (int ix = 0; ix < n; ++ix)
            {
                for (int iy = 0; iy < n; ++iy)
                {
                    const Eigen::Vector3d pt(-half + 0.1 * ix, -half + 0.1 * iy, 30.0);
                    const Eigenrays::Iterator out = rays.FindClosest(s, pt, 0);
                    const Eigenrays::Iterator back = rays.FindClosest(rcv, pt, 0);
                    total += InPingTravel(nullptr, out, back, pt, 0).m_TravelTime;
                }
            }
        }
        benchmark::DoNotOptimize(total);
    }
}

void Sizes(benchmark::internal::Benchmark* b)
{
    std::vector<int> sizes{400};
    if (const char* full = std::getenv("TALV_BENCH_FULL"); full && std::string(full) == "1")
        sizes.push_back(2000);
    for (const int n : sizes)
        for (const int threads : {1, 2, 0})
            b->Args({n, threads});
    b->ArgNames({"cells", "threads"})->UseRealTime()->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_BottomReverbAccurate)->Apply(Sizes);
BENCHMARK(BM_BottomReverbFast)->Apply(Sizes);
BENCHMARK(BM_ReverbFloorLookups)->Apply(Sizes);
