// Element directivity and element placement: called per facet or sea-floor cell, per element and per
// ping. Floors: the omnidirectional element (a virtual call and nothing else) and the world-to-element
// angle conversion that every directional kind pays before its pattern.
#include "core/Logger.h"
#include "platform/Arrays.h"
#include "platform/TransducerKinds.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
using namespace talv;

struct SDirection
{
    HorAngle bearing;
    VerAngle depression;
};

// Directions spread over the front half-space of a starboard element depressed 20 degrees.
const std::vector<SDirection>& Directions()
{
    static const std::vector<SDirection> dirs = []
    {
        std::vector<SDirection> d;
        for (int i = 0; i < 1024; ++i)
            d.push_back({HorAngle(-150.0 + 0.117 * i), VerAngle(-5.0 + 0.08 * (i % 617))});
        return d;
    }();
    return dirs;
}

template <typename Element> std::shared_ptr<Transducer> MountedElement()
{
    auto e = std::make_shared<Element>();
    e->SetWidth(Length(0.05));
    e->SetHeight(Length(0.02));
    e->SetFrequency(100000.0);
    e->SetBeampattern({0.1, 0.5, 1.0, 0.5, 0.1}, {0.2, 0.6, 1.0, 0.6, 0.2}, Angle(-60.0), Angle(60.0));
    e->Init();
    e->SetAngles(VerAngle(20.0), HorAngle(-90.0), Angle(2.0), Angle(-1.0), Angle(30.0));
    return e;
}

void RunDirectivity(benchmark::State& state, const Transducer& e)
{
    const auto& dirs = Directions();
    std::size_t i = 0;
    for (auto _ : state)
    {
        const SDirection& d = dirs[i++ & 1023];
        benchmark::DoNotOptimize(e.GetDirectivity(100000.0, 250.0, d.bearing, d.depression));
    }
}

void BM_DirectivityOmniFloor(benchmark::State& state)
{
    RunDirectivity(state, *MountedElement<ReceiverOmni>());
}
BENCHMARK(BM_DirectivityOmniFloor);

void BM_ConvertAnglesFloor(benchmark::State& state)
{
    const auto e = MountedElement<ReceiverRectangular>();
    const auto& dirs = Directions();
    std::size_t i = 0;
    for (auto _ : state)
    {
        const SDirection& d = dirs[i++ & 1023];
        double dep;
        double bear;
        e->Conversion().ConvertRad(d.bearing.rad(), d.depression.rad(), dep, bear);
        benchmark::DoNotOptimize(dep);
        benchmark::DoNotOptimize(bear);
    }
}
BENCHMARK(BM_ConvertAnglesFloor);

void BM_DirectivityFormula(benchmark::State& state)
{
    RunDirectivity(state, *MountedElement<ReceiverRectangular>());
}
BENCHMARK(BM_DirectivityFormula);

void BM_DirectivityLut(benchmark::State& state)
{
    RunDirectivity(state, *MountedElement<ReceiverRectangularLut>());
}
BENCHMARK(BM_DirectivityLut);

void BM_DirectivityUser(benchmark::State& state)
{
    RunDirectivity(state, *MountedElement<ReceiverUser>());
}
BENCHMARK(BM_DirectivityUser);

// A 64 x 1 starboard receiver array, laid out once.
std::unique_ptr<ReceiverArrayLinear> Array64()
{
    TransducerList elements;
    for (int i = 0; i < 64; ++i)
        elements.push_back(std::make_shared<ReceiverRectangularLut>());
    auto a = std::make_unique<ReceiverArrayLinear>(elements);
    a->SetElemHorSpacing(0.05);
    a->SetPosition(Eigen::Vector3d(0.0, 0.0, 20.0));
    a->SetAngles(VerAngle(15.0), HorAngle(-90.0));
    a->Init();
    return a;
}

// Places and orients all 64 elements for a new pose (once per ping and array).
void BM_Array64Update(benchmark::State& state)
{
    PauseLogging();
    const auto a = Array64();
    ResumeLogging();
    double yaw = 0.0;
    for (auto _ : state)
    {
        a->SetAngles(Angle(1.0), Angle(-2.0), Angle(yaw));
        benchmark::DoNotOptimize(a->Update());
        yaw += 0.001;
    }
}
BENCHMARK(BM_Array64Update);

// Positions of all 64 elements at a pose inside a ping.
void BM_Array64TempPositions(benchmark::State& state)
{
    PauseLogging();
    const auto a = Array64();
    ResumeLogging();
    const Eigen::Vector3d p(10.0, 5.0, 20.0);
    for (auto _ : state)
    {
        for (std::uint64_t i = 0; i < 64; ++i)
            benchmark::DoNotOptimize(a->GetTempPosition(p, Angle(1.0), Angle(-2.0), Angle(30.0), i));
    }
}
BENCHMARK(BM_Array64TempPositions);

// The same with the pose rotation computed once for all 64 elements.
void BM_Array64TempPositionsHoisted(benchmark::State& state)
{
    PauseLogging();
    const auto a = Array64();
    ResumeLogging();
    const Eigen::Vector3d p(10.0, 5.0, 20.0);
    for (auto _ : state)
    {
        const Eigen::Matrix3d R = math::RotationMatrixBodyToWorld(Angle(1.0), Angle(-2.0), Angle(30.0));
        for (std::uint64_t i = 0; i < 64; ++i)
            benchmark::DoNotOptimize(a->GetTempPosition(p, R, i));
    }
}
BENCHMARK(BM_Array64TempPositionsHoisted);

void BM_Array64AllLocalElemPos(benchmark::State& state)
{
    PauseLogging();
    const auto a = Array64();
    ResumeLogging();
    for (auto _ : state)
        benchmark::DoNotOptimize(a->GetAllLocalElemPos());
}
BENCHMARK(BM_Array64AllLocalElemPos);

} // namespace
