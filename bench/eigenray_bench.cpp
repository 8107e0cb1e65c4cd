// Eigenray lookups as the echo and reverberation loops make them: the cell of a source-receiver pair,
// then every ray of that cell evaluated at the exact points, over a 500-range by 200-depth table.
// Floor: the same loop with tabulated rays off (one straight line per lookup, no table read).
#include "propagation/Eigenrays.h"

#include <Eigen/Core>
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

constexpr std::uint64_t kRanges = 500;
constexpr std::uint64_t kDepths = 200;
constexpr double kRangeStep = 2.0;
constexpr double kDepthStep = 0.5;

// Two straight rays per cell from a source at 10 m; the second one has a bottom bounce, so that half
// of the evaluations interpolate and half perturb.
talv::Eigenrays MakeTable()
{
    talv::Eigenrays table;
    table.Resize(kRanges, kDepths);
    table.SetRanges(talv::Length(0.0), talv::Length(kRangeStep));
    table.SetDepths(talv::Length(0.0), talv::Length(kDepthStep));
    for (std::uint64_t d = 0; d < kDepths; ++d)
    {
        for (std::uint64_t r = 0; r < kRanges; ++r)
        {
            for (int bounce = 0; bounce < 2; ++bounce)
            {
                talv::SEigenray e;
                e.m_SourcePos = {0, 0, 10};
                e.m_ReceiverRange = static_cast<double>(r) * kRangeStep;
                e.m_ReceiverDepth = static_cast<double>(d) * kDepthStep;
                e.m_PathLength = std::hypot(e.m_ReceiverRange, e.m_ReceiverDepth - 10) + bounce * 5.0;
                e.m_TravelTime = e.m_PathLength / 1500;
                e.m_LaunchAngle = std::atan2(e.m_ReceiverDepth - 10, e.m_ReceiverRange);
                e.m_ArrivalAngle = e.m_LaunchAngle;
                e.m_Amplitude = 1 / (e.m_PathLength + 1);
                e.m_NumBottomBounces = bounce * static_cast<int>(r % 2);
                e.m_SoundSpeed = 1500;
                table(0, r, d).push_back(e);
            }
        }
    }
    return table;
}

std::vector<Eigen::Vector3d> Receivers(std::size_t n)
{
    std::mt19937_64 random(314159);
    std::uniform_real_distribution<double> x(-1000.0, 1000.0);
    std::uniform_real_distribution<double> z(0.0, kDepths * kDepthStep);
    std::vector<Eigen::Vector3d> points(n);
    for (auto& p : points)
    {
        p = Eigen::Vector3d(x(random), x(random), z(random));
    }
    return points;
}

void Lookups(benchmark::State& state, bool tabulated)
{
    talv::Eigenrays table = MakeTable();
    table.SetIsUsingEigenrays(tabulated);
    const std::vector<Eigen::Vector3d> receivers = Receivers(4096);
    const Eigen::Vector3d source(1.5, -0.5, 11.0);
    std::int64_t rays = 0;
    for (auto _ : state)
    {
        double sum = 0;
        for (const auto& b : receivers)
        {
            auto it = table.FindClosest(source, b, 0);
            for (it.m_Current = 0; static_cast<std::uint64_t>(it.m_Current) < it.m_Count; ++it.m_Current)
            {
                const talv::SInterpVals v =
                    table.InterpValues(it.m_Source, it.m_Receiver, it.m_RangeIdx, it.m_DepthIdx, it.m_Index,
                                       static_cast<std::uint64_t>(it.m_Current));
                sum += v.m_TravelTime * v.m_Amplitude;
                ++rays;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(rays);
}

void BM_FindClosestInterpValues(benchmark::State& state)
{
    Lookups(state, true);
}

void BM_StraightLineFloor(benchmark::State& state)
{
    Lookups(state, false);
}

void BM_FindClosestOnly(benchmark::State& state)
{
    const talv::Eigenrays table = MakeTable();
    const std::vector<Eigen::Vector3d> receivers = Receivers(4096);
    const Eigen::Vector3d source(1.5, -0.5, 11.0);
    for (auto _ : state)
    {
        std::uint64_t sum = 0;
        for (const auto& b : receivers)
        {
            sum += table.FindClosest(source, b, 0).m_Count;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(receivers.size()));
}

BENCHMARK(BM_FindClosestInterpValues);
BENCHMARK(BM_StraightLineFloor);
BENCHMARK(BM_FindClosestOnly);

} // namespace
