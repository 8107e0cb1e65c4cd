// The stave parameter record as a snapshot of the engine's state.

#include "TestImageEngine.h"

#include "SignalStub.h"
#include "config/Config.h"
#include "environment/FakeGrid.h"
#include "platform/PingController.h"
#include "platform/Platform.h"
#include "propagation/Geometric.h"
#include "simulation/ReceivedSignal.h"
#include "support/ConfigText.h"

#include <gtest/gtest.h>

#include <memory>

using talv::test::MakePulseSignal;
using talv::test::SharedConfigFromText;
using talv::test::TestImageEngine;

namespace
{

// Water 50 m deep at x = 0 and 80 m deep elsewhere, so the record shows where it looked.
class SlopedWater : public talv::Environment
{
public:
    double WaterDepth(double x, double /*y*/) const override { return x == 0.0 ? 50.0 : 80.0; }
};

// Builds by hand the engine state the record is taken from. The receivers and the signal are in
// place before the two Setup calls. The 0.01 s passed to SetupReceivedSignals at the signal's 100
// kHz give 1000 samples, or 250 after the configured decimation of 4.
std::unique_ptr<TestImageEngine> FilledEngine()
{
    auto engine = std::make_unique<TestImageEngine>(
        SharedConfigFromText("simulation = { name = \"run7\"; }; sonars = { receiver = { baseband = true; "
                             "decimation = 4; }; };"));
    engine->m_Name = "run7";
    engine->m_Environment = std::make_shared<SlopedWater>();
    auto propagation = std::make_shared<talv::prop::Geometric>();
    propagation->SetRangeMax(talv::Length(120.0));
    propagation->SetRangeMin(talv::Length(5.0));
    engine->m_Propagation = propagation;
    engine->m_ProjectorArray = talv::test::MakeProjectorsAt(20000.0);
    engine->m_ReceiverArray = talv::test::MakeLinearReceivers(2, 0.1);
    engine->m_Signal = MakePulseSignal({{1.0, 0.0}}, 100000.0, 0.01, 20000.0, 5000.0);
    EXPECT_TRUE(engine->SetupGainsPhases());
    EXPECT_TRUE(engine->SetupReceivedSignals(0.01, 2, false));
    // Set directly, without the sas_overlap key, so the record is seen to read the member.
    engine->m_SasOverlap = 3;
    return engine;
}

TEST(StaveParams, SampleFrequenciesAndDecimation)
{
    auto engine = FilledEngine();
    const auto p = engine->CreateStaveParams(talv::Length(0.25), Eigen::MatrixXd(), Eigen::MatrixXd());
    // 100 kHz decimated by 4.
    EXPECT_DOUBLE_EQ(p.m_FsOrig, 100000.0);
    EXPECT_DOUBLE_EQ(p.m_Fs, 25000.0);
    EXPECT_EQ(p.m_Decimation, 4u);
    EXPECT_EQ(p.m_NumSamples, 250u); // 1000 samples / 4
    EXPECT_TRUE(p.m_bBasebanded);
    EXPECT_TRUE(p.m_bSignalApplied);
    EXPECT_DOUBLE_EQ(p.m_RangeMin, 5.0);
    EXPECT_DOUBLE_EQ(p.m_RangeMax, 120.0);
    EXPECT_DOUBLE_EQ(p.m_Length.m(), 0.25);
    EXPECT_EQ(p.m_SasOverlap, 3);
    EXPECT_EQ(p.m_Name, "run7");
    // No gains or phases are configured, so each of the two receivers gets gain 1 and phase 0.
    EXPECT_EQ(p.m_Gains, std::vector<double>(2, 1.0));
    EXPECT_EQ(p.m_Phases, std::vector<double>(2, 0.0));
    // These three compare pointers: the record shares the signal, configuration and receiver array
    // with the engine, so a change made inside one of them is visible through both.
    EXPECT_EQ(p.m_Signal, engine->m_Signal);
    EXPECT_EQ(p.m_Config, engine->m_Config);
    EXPECT_EQ(p.m_ReceiverArray, engine->m_ReceiverArray);
}

TEST(StaveParams, BeforeAnyPingTheDepthIsAtTheOrigin)
{
    auto engine = FilledEngine();
    const auto p = engine->CreateStaveParams(talv::Length(0.0), Eigen::MatrixXd(), Eigen::MatrixXd());
    EXPECT_EQ(p.m_NumPings, 0u);
    EXPECT_EQ(p.m_NumPings32, 0u);
    EXPECT_TRUE(p.m_Motion.empty());
    EXPECT_TRUE(p.m_Navigation.empty());
    EXPECT_TRUE(p.m_PingTimes.empty());
    // With m_Motion empty the depth is looked up at x = 0, which gives 50; at another x
    // SlopedWater would give 80.
    EXPECT_DOUBLE_EQ(p.m_WaterDepth, 50.0);
}

TEST(StaveParams, LaterChangesDoNotReachTheRecord)
{
    auto engine = FilledEngine();
    // The motion at x = 3 must be added before the record is made, since the first entry decides
    // where the depth is looked up: 80 instead of 50.
    engine->m_Motion.emplace_back(talv::Dof(Eigen::Vector3d(3.0, 0.0, 10.0), {}, {}, {}), 0.0, 1.0);
    engine->m_PingCounter = 1;
    engine->StorePingTime(0.5);
    Eigen::MatrixXd src = Eigen::MatrixXd::Constant(1, 4, 2.0);
    const auto p = engine->CreateStaveParams(talv::Length(0.0), src, Eigen::MatrixXd());
    EXPECT_DOUBLE_EQ(p.m_WaterDepth, 80.0); // under the first motion, x = 3
    // Each change aims at a different copy: an existing motion entry, the length of the motion
    // list, the ping count, the ping times and the source matrix. A record that referred to engine
    // or caller data would show 99, two entries or -1.
    engine->m_Motion.front().m_Dof.m_Pos.x() = 99.0;
    engine->m_Motion.emplace_back();
    engine->m_PingCounter = 2;
    engine->StorePingTime(1.0);
    src(0, 0) = -1.0;
    ASSERT_EQ(p.m_Motion.size(), 1u);
    EXPECT_DOUBLE_EQ(p.m_Motion[0].m_Dof.m_Pos.x(), 3.0);
    EXPECT_EQ(p.m_NumPings, 1u);
    EXPECT_EQ(p.m_PingTimes.size(), 1u);
    EXPECT_DOUBLE_EQ(p.m_SourcePositions(0, 0), 2.0);
}

} // namespace

namespace
{

// The schedule comes from the platform, so the record is made here without the test setting a
// signal, arrays or propagation.
TEST(StaveParams, PlatformScheduleFields)
{
    // 5 pings 2 m apart at 1 m/s: a ping every 2 s; the distance schedule names its rate type as such.
    auto engine = std::make_unique<TestImageEngine>(
        SharedConfigFromText("platforms = { motion = \"Linear\"; depth = 10.0; bearing = 0.0; speed = 1.0; "
                             "num_pings = 5; dping = 2.0; };"));
    engine->m_Platform = engine->CreatePlatform("Vehicle", "platforms.", 50.0, false);
    ASSERT_NE(engine->m_Platform, nullptr);
    const auto p = engine->CreateStaveParams(talv::Length(0.0), Eigen::MatrixXd(), Eigen::MatrixXd());
    EXPECT_DOUBLE_EQ(p.m_DeltaPing, 2.0);
    // Spacing over speed: 2 m / 1 m/s = 2 s. The two fields are equal in number here but are
    // metres and seconds.
    EXPECT_DOUBLE_EQ(p.m_PingInterval, 2.0);
    EXPECT_EQ(p.m_PingRateType, talv::kPingRateUniformDistance);
    EXPECT_EQ(p.m_MaxPings, 5u);
}

} // namespace
