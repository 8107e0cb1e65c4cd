// The memory an imaging run is said to need, read from its keys as the run itself reads them: the
// beamformer's kind through the factory's names and aliases, and the post-processing's switches with
// the defaults its own set-up uses. Figures are counted by hand in staves of 533 samples (8,528 bytes)
// for the synthetic-aperture example at 600 pings: 16 elements, 4 shared with the next ping, staves at
// baseband.

#include "config/Config.h"
#include "core/Files.h"
#include "processing/Magnitude.h"
#include "processing/OmegaK.h"
#include "processing/PhaseShift.h"
#include "processing/SAS-PostProcess.h"
#include "simulation/Factory.h"
#include "simulation/SimImage.h"
#include "simulation/setup/PostProcessSetup.h"
#include "simulation/setup/SizeBounds.h"
#include "support/ConfigText.h"
#include "support/ExampleText.h"

#include <gtest/gtest.h>

#include <string>
#include <typeindex>
#include <utility>
#include <vector>

using talv::ImagingPeakBytes;
using talv::ImagingRunFromKeys;
using talv::SImagingRun;
using talv::SRunSizes;

namespace
{

constexpr double kStave = 533.0 * 16.0;
// 600 pings of 16 elements: 9,600 staves.
constexpr double kStore = 9600.0;
const SRunSizes kSizes{600.0, 1.0, 16.0, 533.0};

// The synthetic-aperture example with each (from, to) replacement made; empty when one does not match.
std::shared_ptr<talv::config::Config> SasConfig(const std::vector<std::pair<std::string, std::string>>& edits)
{
    const std::string text = talv::test::EditedExample("imaging-sas.cfg", edits);
    if (text.empty())
        return nullptr;
    return talv::test::SharedConfigFromText(text);
}

// What the run's keys add, in staves, beyond what any run of those pings and threads adds.
double ChainStaves(const talv::config::Config& config)
{
    const SImagingRun run = ImagingRunFromKeys(config, kSizes, true, true);
    SImagingRun none;
    none.m_Pings = run.m_Pings;
    none.m_Threads = run.m_Threads;
    return (ImagingPeakBytes(run) - ImagingPeakBytes(none)) / kStave;
}

} // namespace

// Whatever name the factory accepts for a beamformer, the figure is the one of the class it makes: an
// alias added to the factory is counted as its kind without another list to keep.
TEST(ImagingMemoryKeys, EveryNameTheFactoryAcceptsCountsAsTheBeamformerItMakes)
{
    // Each with the example's correction (a copy of the store) and HDF5 image (the store, the image and
    // 1.75 staves of copies a row of pixels):
    // - omega-k: the rows one ping shares with the next dropped leave 4 + 12 x 600 = 7,204, padded to
    //   21,612; at once the store, the padded copy, its spectrum and the band: 9,600 + 3 x 21,612;
    // - phase shift of one look angle: the corrected copy is the largest, 2 x 9,600;
    // - magnitude: the store, the image and the HDF5 writer's copies: 9,600 x 3.75.
    const std::pair<std::type_index, double> expected[] = {
        {typeid(talv::BeamformerOmegaK), kStore + 3.0 * 21612.0},
        {typeid(talv::BeamformerPhaseFLS), 2.0 * kStore},
        {typeid(talv::BeamformerMag), 3.75 * kStore},
    };
    std::vector<std::string> names;
    for (const talv::SModelFamily& family : talv::Factory::ListFamilies())
    {
        if (family.m_Keyword != "Beamformer")
            continue;
        for (const talv::SModelName& name : family.m_Names)
        {
            names.push_back(name.m_Name);
            // ASCII letters fold: the name as a user may write it in capitals is the same kind.
            std::string upper = name.m_Name;
            for (char& c : upper)
                c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
            names.push_back(upper);
        }
    }
    ASSERT_GE(names.size(), 12u) << "the factory's beamformer names are not listed";
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        const auto made = talv::Factory::CreateBeamformer(name);
        ASSERT_NE(made, nullptr);
        const auto config = SasConfig({{"type = \"wk\";", "type = \"" + name + "\";"}});
        ASSERT_NE(config, nullptr);
        bool found = false;
        for (const auto& [type, staves] : expected)
        {
            if (std::type_index(typeid(*made)) != type)
                continue;
            found = true;
            EXPECT_NEAR(ChainStaves(*config), staves, 1e-6);
        }
        EXPECT_TRUE(found) << "a beamformer class the figure has no count for";
    }
}

// A name the factory does not make (the beamformer's own report "omega-k" among them) is refused when
// the chain is set up; until then the figure holds only what every chain holds, the corrected copy.
TEST(ImagingMemoryKeys, ANameTheFactoryDoesNotMakeCountsNoImage)
{
    for (const char* name : {"omega-k", "Ω-k", "beamformer"})
    {
        SCOPED_TRACE(name);
        ASSERT_FALSE(talv::Factory::BeamformerKind(name).has_value());
        const auto config = SasConfig({{"type = \"wk\";", std::string("type = \"") + name + "\";"}});
        ASSERT_NE(config, nullptr);
        EXPECT_NEAR(ChainStaves(*config), 2.0 * kStore, 1e-6);
    }
}

// The keys the example leaves out take the defaults the chain's set-up takes, and the figure reads the
// same: set up with them absent, the engine writes back what it used, and a configuration giving those
// values outright has the same figure. Counted by hand: padded and corrected, a text image.
TEST(ImagingMemoryKeys, TheFigureTakesThePostProcessingsOwnDefaults)
{
    const auto absent = SasConfig({{"tr_correction = true;", ""}, {"output_file = \"image.h5\";", ""}});
    ASSERT_NE(absent, nullptr);
    ASSERT_FALSE(absent->KeyExists("postprocess.beamformer.pad_along_track"));
    const double before = ChainStaves(*absent);
    EXPECT_NEAR(before, kStore + 3.0 * 21612.0, 1e-6);

    talv::SimImage engine(absent);
    ASSERT_TRUE(engine.Setup());
    ASSERT_TRUE(engine.GetPostProcess());
    const auto correction = absent->GetKeyBool("postprocess.tr_correction");
    const auto padding = absent->GetKeyBool("postprocess.beamformer.pad_along_track");
    ASSERT_TRUE(correction.has_value());
    ASSERT_TRUE(padding.has_value());
    const std::string image = engine.GetPostProcess()->GetOutputFile();
    EXPECT_FALSE(talv::IsHdf5FileName(image)) << image;

    const auto given = SasConfig(
        {{"tr_correction = true;", std::string("tr_correction = ") + (*correction ? "true" : "false") + ";"},
         {"output_file = \"image.h5\";",
          "output_file = \"" + image + "\"; pad_along_track = " + (*padding ? "true" : "false") + ";"}});
    ASSERT_NE(given, nullptr);
    EXPECT_NEAR(ChainStaves(*given), before, 1e-6);

    // And the figure follows a key given against its default: no padding leaves the store beside the
    // 7,204 rows kept, their spectrum and the band.
    const auto unpadded =
        SasConfig({{"output_file = \"image.h5\";", "output_file = \"image.txt\"; pad_along_track = false;"}});
    ASSERT_NE(unpadded, nullptr);
    EXPECT_NEAR(ChainStaves(*unpadded), kStore + 3.0 * 7204.0, 1e-6);
}

// The post-processing's switches as one reading gives them: the defaults, and the matched filter only
// with a transmit signal.
TEST(ImagingMemoryKeys, ThePostProcessingKeysAndTheirDefaults)
{
    const talv::config::Config none = talv::test::ConfigFromText("postprocess = { beamform = true; };");
    const talv::SPostProcessKeys defaults = talv::ReadPostProcessKeys(none, true);
    EXPECT_FALSE(defaults.m_bMatchedFilter);
    EXPECT_FALSE(defaults.m_bAgc);
    EXPECT_TRUE(defaults.m_bBeamform);
    EXPECT_TRUE(defaults.m_bTrCorrection);
    EXPECT_TRUE(defaults.m_bPadAlongTrack);
    EXPECT_FALSE(defaults.m_bTvg);
    EXPECT_FALSE(defaults.m_ImageFile.has_value());
    EXPECT_EQ(defaults.ImageFile(), "Processed.txt");

    const talv::config::Config given = talv::test::ConfigFromText(
        "postprocess = { matchedfilter = true; tr_correction = false; beamformer = { tvg = true; "
        "pad_along_track = false; output_file = \"a.H5\"; }; };");
    const talv::SPostProcessKeys read = talv::ReadPostProcessKeys(given, true);
    EXPECT_TRUE(read.m_bMatchedFilter);
    EXPECT_TRUE(read.Runs());
    EXPECT_FALSE(read.m_bTrCorrection);
    // Without an image the beamformer's keys are not read.
    EXPECT_TRUE(read.m_bPadAlongTrack);
    EXPECT_FALSE(read.m_bTvg);
    EXPECT_FALSE(given.WasKeyRead("postprocess.beamformer.tvg"));
    EXPECT_NE(given.NotReadReason("postprocess.beamformer.tvg").find("(postprocess.beamform is false)"),
              std::string::npos);
    EXPECT_FALSE(talv::ReadPostProcessKeys(given, false).Runs()) << "no signal: no matched filter";
    // Nothing to post-process: the correction of the motion is idle too, and named with what leaves it so.
    const talv::config::Config idle = talv::test::ConfigFromText("postprocess = { tr_correction = 5; };");
    EXPECT_FALSE(talv::ReadPostProcessKeys(idle, true).Runs());
    EXPECT_FALSE(idle.WasKeyRead("postprocess.tr_correction"));
    EXPECT_NE(idle.NotReadReason("postprocess.tr_correction").find("no post-processing step runs"),
              std::string::npos);

    const talv::config::Config image = talv::test::ConfigFromText(
        "postprocess = { beamform = true; beamformer = { tvg = true; pad_along_track = false; "
        "output_file = \"a.H5\"; }; };");
    const talv::SPostProcessKeys formed = talv::ReadPostProcessKeys(image, false);
    EXPECT_FALSE(formed.m_bPadAlongTrack);
    EXPECT_TRUE(formed.m_bTvg);
    EXPECT_EQ(formed.ImageFile(), "a.H5");
    EXPECT_TRUE(talv::IsHdf5FileName(formed.ImageFile()));
    EXPECT_FALSE(read.m_Type.has_value());
    EXPECT_FALSE(given.WasKeyRead("postprocess.beamformer.type"));
}

// The beamformer's name and look angles as the one reading gives them to the set-up (which refuses a
// form or a count it cannot take) and to the figures (which count a refused count as one angle and a
// name the factory does not make as no image).
TEST(ImagingMemoryKeys, TheBeamformersNameAndLookAnglesAsOneReadingGivesThem)
{
    struct SCase
    {
        const char* m_Keys;
        std::optional<std::string> m_Type;
        std::optional<talv::eBeamformerKind> m_Kind;
        std::optional<int> m_NumAngles;
        int m_LookAngles;
    };
    const SCase cases[] = {
        {"", std::nullopt, std::nullopt, std::nullopt, 1},
        {"type = \"PHASE\"; num_angles = 40;", "PHASE", talv::eBeamformerKind::PhaseShift, 40, 40},
        {"type = \"wk\"; num_angles = 0;", "wk", talv::eBeamformerKind::OmegaK, 0, 1},
        {"type = \"omega-k\"; num_angles = -3;", "omega-k", std::nullopt, -3, 1},
        {"type = 3; num_angles = 2.5;", std::nullopt, std::nullopt, std::nullopt, 1},
        {"type = \"magnitude\"; num_angles = \"4\";", "magnitude", talv::eBeamformerKind::Magnitude,
         std::nullopt, 1},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Keys);
        const talv::config::Config config = talv::test::ConfigFromText(
            std::string("postprocess = { beamform = true; beamformer = { ") + c.m_Keys + " }; };");
        const talv::SPostProcessKeys keys = talv::ReadPostProcessKeys(config, false);
        EXPECT_EQ(keys.m_Type, c.m_Type);
        EXPECT_EQ(keys.Beamformer(), c.m_Kind);
        EXPECT_EQ(keys.m_NumAngles, c.m_NumAngles);
        EXPECT_EQ(keys.LookAngles(), c.m_LookAngles);
        // The figure takes the same values.
        const SImagingRun run = ImagingRunFromKeys(config, kSizes, false, false);
        EXPECT_EQ(run.m_Beamformer, c.m_Kind);
        EXPECT_EQ(run.m_Angles, c.m_LookAngles);
    }
}
