// The post-processor with the model factory's beamformers: the configured name selects the
// beamformer, and the beamformer's own name decides where the matched filter runs.

#include "processing/SAS-PostProcess.h"
#include "simulation/Factory.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

TEST(PostProcessFactory, ConfiguredNamesSelectTheBeamformer)
{
    struct SCase
    {
        const char* m_Configured;
        const char* m_Name;
    };
    // "phase" gives the phase-shift beamformer, whose name makes the matched filter run on the image.
    const SCase cases[] = {
        {"wk", "omega-k"},        {"OmegaK", "omega-k"},          {"ω-k", "omega-k"},
        {"phase", "phase shift"}, {"Phase Shift", "phase shift"}, {"magnitude", "magnitude"}};
    for (const SCase& c : cases)
    {
        talv::PostProcessSas pp(nullptr, &talv::Factory::CreateBeamformer);
        ASSERT_TRUE(pp.SetBeamformer(c.m_Configured)) << c.m_Configured;
        EXPECT_EQ(pp.GetBeamformerName(), c.m_Name) << c.m_Configured;
        EXPECT_EQ(pp.AlongTrackLabel(),
                  std::string(c.m_Name) == "phase shift" ? "Look angle (deg)" : "Along-track distance (m)");
    }
    talv::test::LogCapture log;
    talv::PostProcessSas pp(nullptr, &talv::Factory::CreateBeamformer);
    EXPECT_FALSE(pp.SetBeamformer("Delay And Sum"));
    EXPECT_TRUE(log.HasError("Factory - Could not create beamformer (\"Delay And Sum\" does not exist)"));
    EXPECT_TRUE(log.HasError("Sim image - Beamformer type of \"Delay And Sum\" is unknown"));
}
