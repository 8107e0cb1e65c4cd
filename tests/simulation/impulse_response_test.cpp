// Impulse responses of a time series: where an arrival lands, with which phase, and which way the
// receiver's directivity is asked.
#include "simulation/Impulses.h"

#include "environment/FakeGrid.h"
#include "platform/Arrays.h"
#include "platform/TransducerKinds.h"
#include "propagation/Eigenrays.h"
#include "simulation/ReceivedSignal.h"

#include <gtest/gtest.h>
#include <numbers>

#include <cmath>
#include <complex>
#include <memory>

namespace talv
{
namespace
{

// A receiver that remembers the bearing it was last asked about and answers 0.5.
class BearingReceiver : public virtual Receiver
{
public:
    std::string Name() const override { return "Bearing"; }
    eTransducerType Type() const override { return eTransUser; }
    double GetDirectivity(double, double, const HorAngle& bearing, const VerAngle&) const override
    {
        m_Bearing = bearing.deg();
        return 0.5;
    }
    bool Init() override { return true; }
    mutable double m_Bearing = -999.0;
};

struct SImpulseRig
{
    std::shared_ptr<ProjectorOmni> proj = std::make_shared<ProjectorOmni>();
    std::shared_ptr<BearingReceiver> recv = std::make_shared<BearingReceiver>();
    std::shared_ptr<ProjectorArrayUser> projectors;
    std::shared_ptr<ReceiverArrayUser> receivers;
    // 100 samples at 1 kHz from 0.05 s.
    std::shared_ptr<ReceivedSignals> signals = std::make_shared<ReceivedSignals>(1, 100, 1000.0, 0.05);
    Eigenrays table;
    Impulses impulses;

    SImpulseRig()
    {
        proj->SetPosition(Eigen::Vector3d(0, 0, 10));
        proj->SetFrequency(200.0);
        proj->SetSL(3.0);
        recv->SetPosition(Eigen::Vector3d(0, 100, 10));
        projectors = std::make_shared<ProjectorArrayUser>(TransducerList{proj});
        receivers = std::make_shared<ReceiverArrayUser>(TransducerList{recv});
        table.Resize(1, 1);
        impulses.Init(projectors, receivers, signals, nullptr, nullptr, std::make_shared<FakeGrid>());
    }

    void AddRay(double t, double amplitude, double phase)
    {
        SEigenray ray;
        ray.m_TravelTime = t;
        ray.m_Amplitude = amplitude;
        ray.m_Phase = phase;
        ray.m_PathLength = 1500.0 * t;
        table(0, 0, 0).push_back(ray);
    }
};

TEST(Impulses, ArrivalAtWindowStartLandsInSampleZeroWithItsPhase)
{
    SImpulseRig rig;
    rig.AddRay(0.05, 2.0, 0.3);
    ASSERT_TRUE(rig.impulses.Calc(&rig.table));
    // 2 (ray) x 3 (source level) x 1 (omni projector) x 0.5 (receiver), phase 0.3 exactly.
    const std::complex<double> expected = std::polar(3.0, 0.3);
    EXPECT_NEAR(std::abs(rig.signals->GetSignal(0)[0] - expected), 0.0, 1e-14);
    EXPECT_NEAR(std::abs(rig.signals->Signal(0).GetDopplerSignal()(0, 0) - expected), 0.0, 1e-14);
}

TEST(Impulses, ArrivalBetweenSamplesKeepsItsCarrierOffset)
{
    // An arrival lands on the nearest sample with the carrier phase of its time from that sample, on
    // top of the ray's 0.1: 2.3 samples in is sample 2 and +0.3 ms, 2.7 samples in is sample 3 and
    // -0.3 ms; 0.3 ms x 2 pi x 200 Hz = 0.12 pi.
    struct SCase
    {
        double m_Time;
        std::size_t m_Sample;
        double m_Phase;
    };
    const SCase cases[] = {{0.0523, 2, 0.1 + 0.12 * std::numbers::pi},
                           {0.0527, 3, 0.1 - 0.12 * std::numbers::pi}};
    for (const SCase& c : cases)
    {
        SImpulseRig rig;
        rig.AddRay(c.m_Time, 1.0, 0.1);
        ASSERT_TRUE(rig.impulses.Calc(&rig.table));
        const std::complex<double> expected = std::polar(1.5, c.m_Phase);
        const auto& series = rig.signals->GetSignal(0);
        EXPECT_NEAR(std::abs(series[c.m_Sample] - expected), 0.0, 1e-12) << c.m_Time;
        EXPECT_EQ(series[c.m_Sample - 1], std::complex<double>()) << c.m_Time;
        EXPECT_EQ(series[c.m_Sample + 1], std::complex<double>()) << c.m_Time;
    }
}

TEST(Impulses, ArrivalsOutsideTheWindowAddNothing)
{
    SImpulseRig rig;
    rig.AddRay(0.04, 1.0, 0.0);  // before the window
    rig.AddRay(0.151, 1.0, 0.0); // after its last sample (0.149 s)
    ASSERT_TRUE(rig.impulses.Calc(&rig.table));
    for (const auto& v : rig.signals->GetSignal(0))
        EXPECT_EQ(v, std::complex<double>());
    EXPECT_EQ(rig.signals->Signal(0).GetDopplerSignal().norm(), 0.0);
}

TEST(Impulses, ReceiverIsAskedAlongTheReversedBearing)
{
    SImpulseRig rig;
    rig.AddRay(0.07, 1.0, 0.0);
    ASSERT_TRUE(rig.impulses.Calc(&rig.table));
    // The receiver lies due +y of the projector (bearing 90 deg); the sound arrives from 270 deg.
    EXPECT_NEAR(rig.recv->m_Bearing, 270.0, 1e-9);
}

TEST(Impulses, EmptyReceiverArrayAddsNothing)
{
    SImpulseRig rig;
    rig.AddRay(0.06, 1.0, 0.0);
    Impulses empty;
    empty.Init(rig.projectors, std::make_shared<ReceiverArrayUser>(TransducerList{}), rig.signals, nullptr,
               nullptr, nullptr);
    EXPECT_TRUE(empty.Calc(&rig.table));
    EXPECT_EQ(rig.signals->Signal(0).GetDopplerSignal().norm(), 0.0);
    // Without Doppler every arrival goes to bin 0.
    EXPECT_EQ(rig.impulses.ComputeDopplerBin(0, 0, rig.table(0, 0, 0)[0], Angle(), Eigen::Vector3d::Zero()),
              0);
}

} // namespace
} // namespace talv

namespace talv
{
namespace
{

SEigenray ImpulseTestRay(double t, double amplitude)
{
    SEigenray ray;
    ray.m_TravelTime = t;
    ray.m_Amplitude = amplitude;
    ray.m_PathLength = 1500.0 * t;
    return ray;
}

TEST(Impulses, EachElementPairTakesItsOwnTable)
{
    // One projector, two receivers; 100 samples at 1 kHz from 0.05 s.
    auto proj = std::make_shared<ProjectorOmni>();
    proj->SetSL(1.0);
    auto r0 = std::make_shared<ReceiverOmni>();
    auto r1 = std::make_shared<ReceiverOmni>();
    r0->SetPosition(Eigen::Vector3d(0, 100, 10));
    r1->SetPosition(Eigen::Vector3d(0, 101, 10));
    auto signals = std::make_shared<ReceivedSignals>(2, 100, 1000.0, 0.05);
    Impulses impulses;
    impulses.Init(std::make_shared<ProjectorArrayUser>(TransducerList{proj}),
                  std::make_shared<ReceiverArrayUser>(TransducerList{r0, r1}), signals, nullptr, nullptr,
                  std::make_shared<FakeGrid>());
    // Receiver 0 (index 0) hears one arrival at sample 10, receiver 1 (index 1) one at sample 30.
    std::vector<std::shared_ptr<Eigenrays>> tables{std::make_shared<Eigenrays>(),
                                                   std::make_shared<Eigenrays>()};
    for (auto& table : tables)
        table->Resize(1, 1);
    (*tables[0])(0, 0, 0).push_back(ImpulseTestRay(0.0602, 2.0));
    (*tables[1])(0, 0, 0).push_back(ImpulseTestRay(0.0802, 3.0));
    ASSERT_TRUE(impulses.Calc(tables));
    EXPECT_NEAR(std::abs(signals->GetSignal(0)[10]), 2.0, 1e-12);
    EXPECT_NEAR(std::abs(signals->GetSignal(1)[30]), 3.0, 1e-12);
    EXPECT_EQ(signals->GetSignal(0)[30], std::complex<double>()) << "not the other pair's arrival";
    EXPECT_EQ(signals->GetSignal(1)[10], std::complex<double>());

    // A pair without a table adds nothing.
    signals->Clear();
    tables.resize(1);
    ASSERT_TRUE(impulses.Calc(tables));
    EXPECT_NEAR(std::abs(signals->GetSignal(0)[10]), 2.0, 1e-12);
    double energy = 0.0;
    for (const auto& v : signals->GetSignal(1))
        energy += std::norm(v);
    EXPECT_EQ(energy, 0.0);
}

TEST(Impulses, ReceiverLooksBackAlongTheRayInDepressionToo)
{
    // Projector 10 m down, receiver 30 m down and 100 m away (due +y); the receiver has a 20 degree
    // vertical beam depressed 20 degrees, facing back at the projector (bearing 270 degrees).
    auto proj = std::make_shared<ProjectorOmni>();
    proj->SetSL(1.0);
    proj->SetFrequency(100000.0);
    proj->SetPosition(Eigen::Vector3d(0, 0, 10));
    auto recv = std::make_shared<ReceiverRectangular>();
    recv->SetFrequency(100000.0);
    recv->SetPosition(Eigen::Vector3d(0, 100, 30));
    ASSERT_TRUE(recv->SetVerBeamWidth(VerAngle(20.0)));
    ASSERT_TRUE(recv->SetHorBeamWidth(HorAngle(20.0)));
    ASSERT_TRUE(recv->SetAngles(VerAngle(20.0), HorAngle(270.0)));
    ASSERT_TRUE(recv->Init());
    ASSERT_NEAR(recv->GetDirectivity(100000.0, 1.0, HorAngle(270.0), VerAngle(20.0)), 1.0, 1e-12)
        << "on the axis";
    auto signals = std::make_shared<ReceivedSignals>(1, 100, 1000.0, 0.05);
    Impulses impulses;
    impulses.Init(std::make_shared<ProjectorArrayUser>(TransducerList{proj}),
                  std::make_shared<ReceiverArrayUser>(TransducerList{recv}), signals, nullptr, nullptr,
                  std::make_shared<FakeGrid>());
    // The direct path travels down at atan(20 / 100) = 11.31 degrees.
    const double down = std::atan2(20.0, 100.0);
    SEigenray ray = ImpulseTestRay(std::hypot(20.0, 100.0) / 1500.0, 1.0);
    ray.m_LaunchAngle = down;
    ray.m_ArrivalAngle = down;
    Eigenrays table;
    table.Resize(1, 1);
    table(0, 0, 0).push_back(ray);
    ASSERT_TRUE(impulses.Calc(&table));
    const std::int32_t k = signals->GetTimePos(ray.m_TravelTime);
    ASSERT_GE(k, 0);
    const double got = std::abs(signals->GetSignal(0)[static_cast<std::size_t>(k)]);
    // Seen from the receiver the projector is 11.31 degrees up: 31.31 degrees off the axis. The
    // aperture of a 20 degree beam (0.88 lambda / H) gives sinc(x) with x = pi H / lambda sin(off)
    // = (0.88 pi / 0.349066) sin(off) = 7.9197 sin(off):
    //   31.31 deg: x = 4.1157, |sin x / x| = 0.20101 (-13.94 dB);
    //    8.69 deg (the arrival angle taken as is): x = 1.1965, sin x / x = 0.77795 (-2.18 dB).
    const auto sinc = [](double off)
    {
        const double x = 0.88 * std::numbers::pi / (20.0 * std::numbers::pi / 180.0) * std::sin(off);
        return std::abs(std::sin(x) / x);
    };
    const double expected = sinc(down + 20.0 * std::numbers::pi / 180.0);
    const double literal = sinc(20.0 * std::numbers::pi / 180.0 - down);
    EXPECT_NEAR(expected, 0.20101, 1e-4);
    EXPECT_NEAR(got, expected, 1e-6);
    EXPECT_NEAR(20.0 * std::log10(got / literal), -11.76, 0.02) << "11.8 dB weaker than the literal form";
}

} // namespace
} // namespace talv
