// The target echoes reach the received signals through views of their Doppler signals; targets are
// loaded through the model factory's kinds.
#include "simulation/TargetEchoSignals.h"

#include "environment/Environment.h"
#include "simulation/Factory.h"
#include "simulation/ReceivedSignal.h"
#include "support/ConfigText.h"
#include "support/LogCapture.h"
#include "targets/TargetList.h"

#include <gtest/gtest.h>

#include <memory>

using namespace talv;

TEST(TargetEchoSignals, ViewsWriteIntoTheDopplerSignals)
{
    // 500 samples at 1e4 per second last 0.05 s, so from 0.02 s the window ends at 0.07 s; the
    // times tried below lie on and around both edges.
    ReceivedSignals signals(3, 500, 1e4, 0.02);
    const std::vector<targets::SEchoTrace> traces = EchoTraces(signals);
    ASSERT_EQ(traces.size(), 3u);
    // Add accumulates: (1.5 - 2i) + (0.5 + i) = 2 - i at sample 7. Signal 1 stays zero there, so
    // the trace writes to its own signal.
    traces[2].Add(7, {1.5, -2.0});
    traces[2].Add(7, {0.5, 1.0});
    EXPECT_EQ(signals.Signal(2).GetDopplerSignal()(0, 7), std::complex<double>(2.0, -1.0));
    EXPECT_EQ(signals.Signal(1).GetDopplerSignal()(0, 7), std::complex<double>(0.0));
    // The same sample positions as the received signal's own.
    for (const double t : {0.0, 0.0199, 0.02, 0.020099, 0.05, 0.0699, 0.07, 1e300, -1e300, std::nan("")})
        EXPECT_EQ(traces[0].TimePos(t), signals.Signal(0).GetTimePos(t)) << t;
}

TEST(TargetEchoSignals, FactoryKindsLoadAndNoSignalsIsRefused)
{
    test::LogCapture log;
    targets::TargetList list;
    list.SetEnvironment(std::make_shared<Environment>());
    // The list gets its targets through this function, which ties it to the kinds the factory
    // knows; it has to be set before Load, which creates the targets.
    list.SetTargetCreator([](const std::string& name) { return Factory::CreateTarget(name); });
    ASSERT_TRUE(list.Load(test::SharedConfigFromText(
        R"(targets: { a: { model = "Box"; }; b: { model = "Point"; ts = -10.0; }; c: { model = "Sphere-UV"; radius = 1.0; }; };)")));
    ASSERT_EQ(list.NumTargets(), 3u);
    EXPECT_EQ(list.GetTarget(2)->Name(), "Sphere-UV");
    // The error quotes "cone", so the name has been lower-cased by the time the look-up fails.
    EXPECT_FALSE(list.Load(test::SharedConfigFromText(R"(targets: { d: { model = "Cone"; }; };)")));
    EXPECT_TRUE(log.HasError("Factory - Could not create a target (\"cone\" does not exist)"));
    EXPECT_FALSE(ComputeTargetEcho(list, false, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 100.0));
    EXPECT_TRUE(log.HasError("Target echo - No received signals given"));
}
