// Element positions at a time within a ping, asked by the echo and reverberation loops per element.
// Floor: the array's own placement of all elements at a pose with the rotation computed once; the
// platform adds the motion controller's pose at that time and the rotation of the hull offset.
#include "core/Logger.h"
#include "platform/Arrays.h"
#include "platform/MotionLinear.h"
#include "platform/PingConstTime.h"
#include "platform/Platform.h"
#include "platform/TransducerKinds.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using namespace talv;

// A 64 x 1 starboard receiver array on the starboard side of a vehicle running at 2 m/s, after its
// second ping.
struct SVehicle64
{
    std::shared_ptr<LinearMotionController> motion = std::make_shared<LinearMotionController>();
    std::shared_ptr<PingConstTime> ping = std::make_shared<PingConstTime>(motion);
    Vehicle vehicle{motion, ping};

    SVehicle64()
    {
        PauseLogging();
        TransducerList elements;
        for (int i = 0; i < 64; ++i)
            elements.push_back(std::make_shared<ReceiverRectangularLut>());
        auto a = std::make_shared<ReceiverArrayLinear>(elements);
        a->SetElemHorSpacing(0.05);
        a->SetAngles(VerAngle(15.0), HorAngle(-90.0));
        a->Init();
        motion->SetBearing(Angle(30.0));
        motion->SetSpeed(Speed(2.0));
        motion->Init();
        ping->Init();
        vehicle.SetReceivers(a);
        vehicle.SetBodyRadius(0.3);
        vehicle.Init();
        double t = 0.0;
        vehicle.NextPing(t);
        vehicle.NextPing(t);
        ResumeLogging();
    }
};

void BM_Vehicle64ArrayFloor(benchmark::State& state)
{
    const SVehicle64 rig;
    const ReceiverArray& a = *rig.vehicle.GetReceivers();
    const Eigen::Vector3d p(10.0, 5.0, 20.0);
    for (auto _ : state)
    {
        const Eigen::Matrix3d R = math::RotationMatrixBodyToWorld(Angle(0.0), Angle(0.0), Angle(30.0));
        for (std::uint64_t i = 0; i < 64; ++i)
            benchmark::DoNotOptimize(a.GetTempPosition(p, R, i));
    }
}
BENCHMARK(BM_Vehicle64ArrayFloor);

// All 64 receivers at one time within the ping, one query each.
void BM_Vehicle64RecvPosAtTime(benchmark::State& state)
{
    const SVehicle64 rig;
    double dt = 0.01;
    for (auto _ : state)
    {
        for (std::uint64_t i = 0; i < 64; ++i)
            benchmark::DoNotOptimize(rig.vehicle.RecvPosAtTime(i, dt));
        dt += 1e-6;
    }
}
BENCHMARK(BM_Vehicle64RecvPosAtTime);

// The positions of the ping itself (time 0): the elements' stored positions.
void BM_Vehicle64RecvPosAtPing(benchmark::State& state)
{
    const SVehicle64 rig;
    for (auto _ : state)
    {
        for (std::uint64_t i = 0; i < 64; ++i)
            benchmark::DoNotOptimize(rig.vehicle.RecvPosAtTime(i, 0.0));
    }
}
BENCHMARK(BM_Vehicle64RecvPosAtPing);

} // namespace
