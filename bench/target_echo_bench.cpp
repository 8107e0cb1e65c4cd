// Target echo of one ping: a 20,000-triangle sphere 60 m from a sonar with one projector and 8
// receivers, 4 eigenrays per table cell (16 ray pairs per facet and element pair), with 1, 2 and all
// threads; the same with the ray-occlusion service on (the sphere shadows its own far side). Items are
// facet contributions: facets x receivers x ray pairs. Aim: parallel efficiency of 0.8 or more at 8
// threads (items per second at T threads / (T x items per second at 1 thread)), measured against the
// floor's own efficiency on the same machine.

#include <benchmark/benchmark.h>

#include "BenchMeshes.h"

#include "core/Logger.h"
#include "environment/Environment.h"
#include "platform/Arrays.h"
#include "platform/MotionStationary.h"
#include "platform/PingConstTime.h"
#include "platform/Platform.h"
#include "platform/TransducerKinds.h"
#include "propagation/Eigenrays.h"
#include "propagation/OcclusionEmbree.h"
#include "targets/TargetGeneric.h"

#include <omp.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

namespace
{

using Eigen::Vector3d;
using talv::targets::Triangle;

constexpr int kReceivers = 8;
constexpr int kRays = 4;

// A range-by-depth table from a source at 10 m depth, 2 m by 2 m cells to 200 m range and 60 m depth,
// four rays per cell (direct and three longer paths).
std::shared_ptr<talv::Eigenrays> Table()
{
    auto t = std::make_shared<talv::Eigenrays>();
    t->SetRanges(talv::Length(0.0), talv::Length(2.0));
    t->SetDepths(talv::Length(0.0), talv::Length(2.0));
    t->SetSoundSpeed(talv::Speed(1500.0));
    const int nr = 100;
    const int nd = 30;
    t->Resize(nr, nd);
    for (int d = 0; d < nd; ++d)
        for (int r = 0; r < nr; ++r)
            for (int k = 0; k < kRays; ++k)
            {
                talv::SEigenray ray;
                const double range = 2.0 * r;
                const double depth = 2.0 * d;
                ray.m_SourcePos = {0.0, 0.0, 10.0};
                ray.m_ReceiverRange = range;
                ray.m_ReceiverDepth = depth;
                ray.m_PathLength = std::hypot(range, depth - 10.0) * (1.0 + 0.05 * k) + 0.1;
                ray.m_TravelTime = ray.m_PathLength / 1500.0;
                ray.m_Amplitude = 1.0 / ray.m_PathLength;
                ray.m_Phase = k * 0.5;
                ray.m_LaunchAngle = std::atan2(depth - 10.0, range + 0.1);
                ray.m_ArrivalAngle = ray.m_LaunchAngle;
                ray.m_SoundSpeed = 1500.0;
                (*t)(0, r, d).push_back(ray);
            }
    return t;
}

// 100 m of water at 1500 m/s.
class DeepWater : public talv::Environment
{
public:
    double WaterDepth(double, double) const override { return 100.0; }
};

struct Scene
{
    std::shared_ptr<talv::Stationary> platform;
    std::shared_ptr<talv::Eigenrays> table = Table();
    std::shared_ptr<talv::targets::TargetGeneric> target = std::make_shared<talv::targets::TargetGeneric>();
    std::shared_ptr<talv::OcclusionEmbree> occlusion = std::make_shared<talv::OcclusionEmbree>();
    std::vector<std::vector<std::complex<double>>> data;
    std::vector<talv::targets::SEchoTrace> traces;

    Scene()
    {
        talv::Logger::Instance().ToScreen(false);
        auto still = std::make_shared<talv::StationaryMotionController>();
        still->SetDof(talv::Dof(Vector3d(0, 0, 10), talv::Angle(0.0), talv::Angle(0.0), talv::Angle(0.0)));
        still->Init();
        platform = std::make_shared<talv::Stationary>(still, std::make_shared<talv::PingConstTime>(still));
        auto projector = std::make_shared<talv::ProjectorOmni>();
        projector->SetSL(1e5);
        projector->SetFrequency(100e3);
        auto projectors = std::make_shared<talv::ProjectorArraySingle>(talv::TransducerList{projector});
        projectors->Init();
        talv::TransducerList elements;
        for (int i = 0; i < kReceivers; ++i)
            elements.push_back(std::make_shared<talv::ReceiverOmni>());
        auto receivers = std::make_shared<talv::ReceiverArrayLinear>(elements);
        receivers->SetElemHorSpacing(0.05);
        receivers->Init();
        platform->SetProjectors(projectors);
        platform->SetReceivers(receivers);
        platform->Init();

        // Radius 2 m on a 100 x 100 grid: 20,000 triangles.
        target->SetTriangles(talv::bench::LatLongSphere(2.0, 100, 100));
        target->SetEnvironment(std::make_shared<DeepWater>());
        target->SetPosition(Vector3d(60, 5, 30), talv::eZOrigin::Surface);
        target->Init();
        occlusion->Init();
        occlusion->AddTarget(target);
        occlusion->Finalize();

        // 0.2 s at 100 kHz.
        data.assign(kReceivers, std::vector<std::complex<double>>(20000));
        for (auto& d : data)
            traces.push_back(talv::targets::SEchoTrace{d.data(), 1, d.size(), 0.0, 1e-5});
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void Echo(benchmark::State& state, bool occlusion)
{
    Scene& s = TheScene();
    const int threads = state.range(0) > 0 ? int(state.range(0)) : omp_get_num_procs();
    const int before = omp_get_max_threads();
    omp_set_num_threads(threads);
    s.target->SetUseOcclusion(occlusion);
    if (occlusion)
        s.target->SetOcclusion(s.occlusion);
    s.target->Init();
    for (auto _ : state)
    {
        const bool ok =
            s.target->ComputeMonostatic(false, s.traces, s.table, nullptr, s.platform.get(), 1000.0);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(s.data[0].data());
    }
    omp_set_num_threads(before);
    std::int64_t touched = 0;
    for (const auto& v : s.data[0])
        touched += v != 0.0 ? 1 : 0;
    if (touched == 0)
        state.SkipWithError("the echo added nothing");
    state.counters["threads"] = threads;
    state.SetItemsProcessed(state.iterations() * std::int64_t(s.target->NumTris()) * kReceivers * kRays *
                            kRays);
}

void BM_TargetEcho(benchmark::State& state)
{
    Echo(state, false);
}
void BM_TargetEchoOcclusion(benchmark::State& state)
{
    Echo(state, true);
}

// Floor: what the machine gives an OpenMP team at all, a loop of independent sines with no shared
// writes, as many as the echo has items. Its own efficiency bounds what the echo can show here.
void BM_ParallelFloor(benchmark::State& state)
{
    const int threads = state.range(0) > 0 ? int(state.range(0)) : omp_get_num_procs();
    const int before = omp_get_max_threads();
    omp_set_num_threads(threads);
    const std::int64_t n = std::int64_t(20000) * kReceivers * kRays * kRays;
    for (auto _ : state)
    {
        double sum = 0.0;
#pragma omp parallel for schedule(static) reduction(+ : sum)
        for (std::int64_t i = 0; i < n; ++i)
            sum += std::sin(double(i) * 1e-7);
        benchmark::DoNotOptimize(sum);
    }
    omp_set_num_threads(before);
    state.counters["threads"] = threads;
    state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

// Argument: thread count (0: all processors).
BENCHMARK(BM_ParallelFloor)->Arg(1)->Arg(2)->Arg(8)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TargetEcho)->Arg(1)->Arg(2)->Arg(8)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TargetEchoOcclusion)
    ->Arg(1)
    ->Arg(2)
    ->Arg(8)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
