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
    SImpulseRig rig;
    // 2.5 samples in: sample 2, carrier phase 0.5 ms x 2 pi x 200 Hz = 0.2 pi on top of the ray's 0.1.
    rig.AddRay(0.0525, 1.0, 0.1);
    ASSERT_TRUE(rig.impulses.Calc(&rig.table));
    const std::complex<double> expected = std::polar(1.5, 0.1 + 0.2 * std::numbers::pi);
    EXPECT_NEAR(std::abs(rig.signals->GetSignal(0)[2] - expected), 0.0, 1e-12);
    EXPECT_EQ(rig.signals->GetSignal(0)[1], std::complex<double>());
    EXPECT_EQ(rig.signals->GetSignal(0)[3], std::complex<double>());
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
