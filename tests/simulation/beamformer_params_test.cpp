// The record handed to image formation: its default state and its value semantics.

#include "simulation/BeamformerParams.h"

#include "config/Config.h"
#include "platform/SignalKinds.h"

#include <gtest/gtest.h>

#include <memory>

using talv::SBeamformerParams;

// Guards the state a caller starts from: a field left unset reads as zero, empty or null rather
// than as an arbitrary value.
TEST(BeamformerParams, DefaultRecordIsEmptyAndZero)
{
    const SBeamformerParams p;
    EXPECT_TRUE(p.name.empty());
    // The list is written by hand, so a new floating-point field is covered only once it is added
    // here.
    for (double v : {p.soundSpeed, p.projectorWidth, p.receiverWidth, p.halfElemSpacing, p.pingInterval,
                     p.deltaPing, p.rangeMin, p.rangeMax, p.minAngle, p.maxAngle, p.sampleFreq, p.centreFreq,
                     p.bandwidth, p.waterDepth})
        EXPECT_EQ(v, 0.0);
    EXPECT_EQ(p.numPings, 0u);
    EXPECT_EQ(p.numAngles, 0u);
    EXPECT_FALSE(p.basebanded || p.signalApplied || p.padAlongTrack || p.trCorrection || p.tvg);
    EXPECT_EQ(p.sourcePositions.size(), 0);
    EXPECT_EQ(p.receiverPositions.size(), 0);
    EXPECT_TRUE(p.receiverGains.empty() && p.receiverPhases.empty() && p.navigation.empty() &&
                p.motion.empty() && p.motionWorld.empty() && p.insData.empty() && p.pingTimes.empty());
    EXPECT_FALSE(p.config || p.projectorArray || p.receiverArray || p.vehicle || p.signal ||
                 p.receivedSignals);
}

// Separates the two kinds of member: lists and matrices are duplicated by a copy, while models
// held by shared pointer remain one object with several owners.
TEST(BeamformerParams, CopiesOwnTheirListsAndShareTheModels)
{
    SBeamformerParams filled;
    filled.name = "run";
    filled.soundSpeed = 1500.0;
    filled.numPings = 3;
    filled.sourcePositions = Eigen::MatrixXd::Constant(3, 4, 2.0);
    filled.receiverGains = {1.0, 0.5};
    filled.navigation = {{50.0, -4.0}};
    filled.motion.resize(3);
    filled.pingTimes = {talv::EpochTimeMs::FromMs(1000)};
    filled.config = std::make_shared<talv::config::Config>();
    filled.signal = std::make_shared<talv::SignalCW>();

    SBeamformerParams copy; // as a beamformer keeps it: assigned over a default record
    copy = filled;
    // Exactly two owners, the original and the assigned copy; a deep copy of the model would leave
    // this at one.
    EXPECT_EQ(filled.config.use_count(), 2);
    EXPECT_EQ(filled.signal.use_count(), 2);
    EXPECT_EQ(copy.config, filled.config);
    EXPECT_EQ(copy.name, "run");
    EXPECT_EQ(copy.soundSpeed, 1500.0);
    EXPECT_EQ(copy.numPings, 3u);
    EXPECT_EQ(copy.sourcePositions, filled.sourcePositions);
    EXPECT_EQ(copy.navigation.front(), filled.navigation.front());
    EXPECT_EQ(copy.pingTimes.front().count(), 1000);

    // Changing the copy's lists and matrices leaves the original as it was.
    copy.sourcePositions(0, 0) = -1.0;
    // Each edit differs from the value set above, so shared storage would show up in the original
    // as 0.0 instead of 0.5.
    copy.receiverGains[1] = 0.0;
    copy.motion.clear();
    EXPECT_EQ(filled.sourcePositions(0, 0), 2.0);
    EXPECT_EQ(filled.receiverGains[1], 0.5);
    EXPECT_EQ(filled.motion.size(), 3u);

    {
        // Checks copy construction as well as assignment. The count rises to three, for the
        // original, the assigned copy and this one, and the inner scope ends its life before the
        // last check.
        const SBeamformerParams constructed(filled);
        EXPECT_EQ(filled.signal.use_count(), 3);
        // Compares with the original, whose gains are still 1.0 and 0.5 although the first copy's
        // were edited.
        EXPECT_EQ(constructed.receiverGains, filled.receiverGains);
    }
    EXPECT_EQ(filled.signal.use_count(), 2); // the destroyed copy released its share
}
