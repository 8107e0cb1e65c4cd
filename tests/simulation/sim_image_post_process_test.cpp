// The imaging engine's post-processing set-up from the `postprocess` keys, and the engine operations
// that exist without doing their work (output splitting, volume returns, cross-talk).

#include "config/Config.h"
#include "core/Progress.h"
#include "processing/SAS-PostProcess.h"
#include "simulation/SimImage.h"
#include "support/ConfigText.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using talv::SimImage;
using talv::test::LogCapture;

namespace
{

// The synthetic-aperture example with each (from, to) replacement made and `extra` appended.
std::shared_ptr<talv::config::Config> SasConfig(const std::vector<std::pair<std::string, std::string>>& edits,
                                                const std::string& extra = "")
{
    // The example is read from the source tree, so the tests follow any change made to it. If it
    // cannot be opened the text stays empty, and every requested edit then reports a failure
    // below.
    std::ifstream in(std::filesystem::path(TALV_SOURCE_DIR) / "examples" / "imaging-sas.cfg");
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    // Edits run in order on the text left by the earlier ones, and each replaces only the first
    // match, so a pattern must be specific enough to hit the intended key first.
    for (const auto& [from, to] : edits)
    {
        const auto at = text.find(from);
        // A pattern that is no longer in the example fails the test here, rather than letting it
        // run on an unedited configuration. EXPECT is needed because ASSERT cannot be used in a
        // function that returns a value; the check below keeps npos away from replace(), which
        // would throw.
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    }
    return talv::test::SharedConfigFromText(text + extra);
}

} // namespace

TEST(SimImagePostProcess, ExampleSetsUpTheChain)
{
    auto config = SasConfig({});
    SimImage engine(config);
    ASSERT_TRUE(engine.Setup());
    const auto& pp = engine.GetPostProcess();
    ASSERT_TRUE(pp);
    EXPECT_TRUE(pp->GetUseMatchedFilter());
    EXPECT_FALSE(pp->GetUseAGC());
    // The configuration selects this beamformer as "wk"; the post-processor reports it under its
    // longer name.
    EXPECT_EQ(pp->GetBeamformerName(), "omega-k");
    EXPECT_EQ(pp->GetOutputFile(), "image.h5");
    EXPECT_EQ(pp->GetInputFilename(), "imaging-sas-staves.h5");
    EXPECT_EQ(config->GetKeyBool("postprocess.beamformer.pad_along_track"), true);
    // Every planned ping of every element is kept: 64 x 16 rows.
    EXPECT_EQ(engine.StaveMatrix().rows(), 64 * 16);
}

TEST(SimImagePostProcess, SwitchesDecideWhetherAPostProcessorIsMade)
{
    {
        // AGC alone: a post-processor with the default power written back, and no beamformer.
        auto config = SasConfig({{"agc = false;", "agc = true;"},
                                 {"beamform = true;", "beamform = false;"},
                                 {"matchedfilter = true;", "matchedfilter = false;"},
                                 {"tr_correction = true;", ""}});
        SimImage engine(config);
        LogCapture log;
        ASSERT_TRUE(engine.Setup());
        ASSERT_TRUE(engine.GetPostProcess());
        EXPECT_DOUBLE_EQ(engine.GetPostProcess()->GetAGC(), 1.5);
        EXPECT_EQ(engine.GetPostProcess()->GetBeamformerName(), "");
        // The engine shares this configuration object, so the default it chose can be read back
        // through the test's own pointer.
        EXPECT_EQ(config->GetKeyFloat("postprocess.agcparams.power"), 1.5);
        // The edit removed this key from the text, so the value true comes from Setup(). The last
        // case below shows that it is not added when no post-processor is made.
        EXPECT_EQ(config->GetKeyBool("postprocess.tr_correction"), true);
        EXPECT_TRUE(
            log.Has(talv::eLogType::Note, "Sim image - AGC power not specified. Using default of 1.5"));
        // No ping has run, yet this succeeds; with beamforming on, the same call fails for want of
        // motion data, as NoPingNoImage checks.
        EXPECT_TRUE(engine.PostProcessWrapped()) << "no beamforming: nothing to do";
    }
    {
        // A configured power is used as it stands.
        SimImage engine(SasConfig({{"agc = false;", "agc = true; agcparams = { power = 2; };"}}));
        // The replacement puts agcparams beside the agc switch, in the same group, so Setup()
        // finds the power 2 and does not fall back to 1.5.
        ASSERT_TRUE(engine.Setup());
        EXPECT_DOUBLE_EQ(engine.GetPostProcess()->GetAGC(), 2.0);
    }
    {
        // All three off: no post-processor and no `postprocess` key written.
        auto config = SasConfig({{"beamform = true;", "beamform = false;"},
                                 {"matchedfilter = true;", "matchedfilter = false;"},
                                 {"tr_correction = true;", ""}});
        SimImage engine(config);
        ASSERT_TRUE(engine.Setup());
        EXPECT_FALSE(engine.GetPostProcess());
        EXPECT_FALSE(config->KeyExists("postprocess.tr_correction"));
        // Without a post-processor the call succeeds for either argument, so callers need not test
        // for one first.
        EXPECT_TRUE(engine.PostProcess(true));
        EXPECT_TRUE(engine.PostProcess(false));
    }
}

TEST(SimImagePostProcess, MissingBeamformerTypeAndFileName)
{
    {
        SimImage engine(SasConfig({{"type = \"wk\";", ""}}));
        LogCapture log;
        // The beamformer type has no default and its absence stops Setup(), whereas a missing
        // output file name below only warns and falls back.
        EXPECT_FALSE(engine.Setup());
        EXPECT_TRUE(
            log.HasError("Sim image - Beamformer type not specified (postprocess.beamformer.type); the "
                         "beamformers are \"phase shift\", \"wk\""));
    }
    {
        SimImage engine(SasConfig({{"output_file = \"image.h5\";", ""}}));
        LogCapture log;
        ASSERT_TRUE(engine.Setup());
        EXPECT_TRUE(log.HasWarning("Sim image - Output file not specified, using Processed.txt"));
        EXPECT_EQ(engine.GetPostProcess()->GetOutputFile(), "Processed.txt");
    }
}

TEST(SimImagePostProcess, NoPingNoImage)
{
    SimImage engine(SasConfig({}));
    ASSERT_TRUE(engine.Setup());
    LogCapture log;
    // The example leaves beamforming on, so after Setup() alone there is an image to form but no
    // ping to form it from.
    EXPECT_FALSE(engine.PostProcessWrapped());
    EXPECT_TRUE(log.HasError("Post-process: No motion data available"));
}

TEST(SimImagePostProcess, OperationsWithoutTheirWork)
{
    SimImage engine(SasConfig({}));
    ASSERT_TRUE(engine.Setup());
    for (const talv::eOutFormat kind : {talv::eOutNone, talv::eOutText, talv::eOutJSON, talv::eOutHDF5})
        EXPECT_FALSE(talv::CanSplit(kind));
    // True reports success, not that a split is due: ReadyToSplit() stays false.
    EXPECT_TRUE(engine.CheckIfSplitOutput());
    EXPECT_FALSE(engine.ReadyToSplit());
    bool split = true;
    talv::Stopwatch watch;
    EXPECT_TRUE(engine.SplitIfNeeded(split, watch));
    EXPECT_TRUE(engine.CalcVolumeReturns());
    EXPECT_TRUE(engine.CalcCrossTalk());
    // Unlike its neighbours, this one reports failure.
    EXPECT_FALSE(engine.SetupVolume());
    EXPECT_EQ(engine.ApproxOutputFileSizeMB(), 0u);
    // 16 receiver elements at the platform's pose: time then x, y, z of each.
    EXPECT_EQ(engine.GetRcvCurElemPos(talv::Time(0.5)).size(), 1 + 3 * 16);
    // The first entry is the requested time itself, ahead of the coordinates.
    EXPECT_EQ(engine.GetRcvCurElemPos(talv::Time(0.5))[0], 0.5);
    // One source element: 1 time + 3 coordinates = 4 entries.
    EXPECT_EQ(engine.GetSrcCurElemPos(talv::Time(0.0)).size(), 4);
}
