// Imaging engine set-up: the ordered steps up to the sonar arrays, the eigenray mode with its
// write-back, and switched-off post-processing and viewer keys.

#include "config/Config.h"
#include "simulation/SimImage.h"
#include "support/ConfigText.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

using talv::SimImage;
using talv::test::HasPart;
using talv::test::LogCapture;
using talv::test::SharedConfigFromText;

namespace
{

// ImagingText joins its pieces with no separator, so a group handed to it has to close itself with
// "};" as this one does.
constexpr const char* kEnvironment = "environment = { bottom = { model = \"TR9407\"; type = \"Fine Sand\";"
                                     " depth = 30.0; }; ssp = { ssp = 1500.0; }; };";
// Has no eigenrays key, so the default mode can be tested with this text as it stands.
constexpr const char* kPropagation =
    "propagation = { model = \"Geometric\"; range_min = 5.0; range_max = 100.0; range_inc = 1.0; };";

// A flat sand floor 30 m down, straight rays out to 100 m; `extra` adds groups, and the environment
// and propagation groups can be replaced.
std::string ImagingText(const std::string& extra, const std::string& environment = kEnvironment,
                        const std::string& propagation = kPropagation)
{
    // A test that changes a key of the environment or propagation group passes the whole group in
    // its place; putting it in `extra` would leave two groups of one name in the text.
    return "simulation = { config_version = 1; type = \"Imaging\"; simulation = \"TALVORIN\"; };"
           "output = { file = \"none\"; };" +
           environment + propagation + extra;
}

} // namespace

TEST(SimImageSetup, ConstructorState)
{
    // Init comes last in this test, so the values before it are those the constructor alone
    // leaves, among them text output although the configuration names "none".
    SimImage engine(SharedConfigFromText(ImagingText("")));
    EXPECT_EQ(engine.SimType(), 5u);
    EXPECT_TRUE(engine.IsImaging());
    EXPECT_EQ(engine.Decimation(), 1u);
    EXPECT_EQ(engine.PingNumber(), 0u);
    EXPECT_EQ(engine.OutputKind(), talv::eOutText);
    EXPECT_TRUE(engine.Init());
}

TEST(SimImageSetup, SwitchedOffFeatureKeysAreAccepted)
{
    // The set-up goes on to its later steps.
    SimImage engine(SharedConfigFromText(ImagingText(
        "postprocess = { matchedfilter = false; agc = false; beamform = false; };"
        "visualization = { world_viewer = false; ping_files = false; target_viewer = false; };")));
    LogCapture log;
    // The result is not checked: the text has no sonars group, so the set-up cannot complete. What
    // it logged on the way is the evidence.
    engine.Setup();
    EXPECT_FALSE(HasPart(log, talv::eLogType::Error, "postprocess"));
    EXPECT_FALSE(HasPart(log, talv::eLogType::Error, "visualization"));
    // This entry gives the two negative checks their weight, since a set-up that stopped at once
    // would log no such errors either.
    EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Using surface model TR9407"));
}

TEST(SimImageSetup, EigenrayModeFromItsKey)
{
    struct SCase
    {
        // Null and "" are different cases: null leaves the key out and is accepted, "" writes
        // eigenrays = "" and is refused.
        const char* m_Text; // nullptr: key absent
        bool m_Ok;
    };
    const SCase cases[] = {
        {nullptr, true},         {"None", true}, {"1d", true}, {"1-D", true},
        {"1-Dimensional", true}, {"2D", true},   {"2d", true}, {"2-D", true},
        {"2-dimensional", true}, {"3D", false},  {"", false},
    };
    for (const SCase& c : cases)
    {
        // The key belongs inside the propagation group, so the group is written out again around
        // it. For "2D" it ends in eigenrays = "2D"; }; and it goes to ImagingText as the
        // propagation argument, not as its `extra`.
        const std::string extra = c.m_Text ? std::string("propagation = { model = \"Geometric\"; range_min = "
                                                         "5.0; range_max = 100.0; range_inc = 1.0;"
                                                         " eigenrays = \"") +
                                                 c.m_Text + "\"; };"
                                           : std::string(kPropagation);
        // Kept in a variable because the engine shares this object: the mode it writes back during
        // Setup is read from here afterwards.
        auto config = SharedConfigFromText(ImagingText("", kEnvironment, extra));
        SimImage engine(config);
        LogCapture log;
        engine.Setup(); // stops later, at the sonar arrays
        const std::string label = c.m_Text ? c.m_Text : "(absent)";
        if (!c.m_Ok)
        {
            // The space goes with the value: "3D" looks for "key of 3D", while the empty text
            // looks for a fragment ending in "key of".
            EXPECT_TRUE(HasPart(log, talv::eLogType::Error,
                                std::string("Invalid propagation.eigenrays key of") +
                                    (*c.m_Text ? std::string(" ") + c.m_Text : std::string())))
                << label;
            // Accepted modes log this entry, so its absence shows that the refusal stops the
            // set-up before that step.
            EXPECT_FALSE(HasPart(log, talv::eLogType::Normal, "Eigenray \u0394range")) << label;
            continue;
        }
        EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Eigenray \u0394range = 1 m, \u0394depth = 1 m"))
            << label;
        if (c.m_Text)
        {
            EXPECT_TRUE(log.Has(talv::eLogType::Normal, std::string("Eigenray mode: ") + c.m_Text)) << label;
            // A given spelling is kept as it was: "2-dimensional" is still "2-dimensional" after
            // the set-up, not turned into a standard form.
            EXPECT_EQ(config->GetKeyString("propagation.eigenrays"), std::string(c.m_Text)) << label;
        }
        else
        {
            EXPECT_FALSE(HasPart(log, talv::eLogType::Normal, "Eigenray mode:"))
                << "no entry for the default";
            EXPECT_EQ(config->GetKeyString("propagation.eigenrays"), std::string("1D")) << "written back";
        }
    }
}

TEST(SimImageSetup, OceanStepsAndTheirErrors)
{
    struct SCase
    {
        // Holds a complete environment group that replaces the default one, not an addition to it.
        const char* m_Extra;
        // A fragment is enough; for the unknown surface model just its name has to appear in an
        // error.
        const char* m_Error;
    };
    // Both `dimension` and `dim` are read as the bottom's dimension. The cases also leave out the
    // ssp group, and the check asks that the expected error is among those logged, not that it is
    // the sole one.
    const SCase cases[] = {
        {"environment = { model = \"Nowhere\"; bottom = { depth = 30.0; }; };",
         "Configuration file - Environment model \"Nowhere\" does not exist"},
        {"environment = { grid = \"Mesh\"; bottom = { depth = 30.0; }; };",
         "Configuration file - Grid \"Mesh\" does not exist"},
        {"environment = { bottom = { dimension = 1; depth = 30.0; }; };",
         "Other bottom dimensions not implemented"},
        {"environment = { bottom = { dim = 2; depth = 30.0; }; };",
         "Other bottom dimensions not implemented"},
        {"environment = { bottom = { model = \"TR9407\"; }; };",
         "Bottom depth must be specified in environment.bottom.depth key"},
        {"environment = { surface = { model = \"Waves\"; }; bottom = { depth = 30.0; }; };", "Waves"},
    };
    for (const SCase& c : cases)
    {
        SimImage engine(SharedConfigFromText(ImagingText("", c.m_Extra)));
        LogCapture log;
        EXPECT_FALSE(engine.Setup()) << c.m_Extra;
        EXPECT_TRUE(HasPart(log, talv::eLogType::Error, c.m_Error)) << c.m_Extra;
    }
    // Dimension 0 is accepted.
    SimImage engine(SharedConfigFromText(ImagingText(
        "", "environment = { bottom = { dimension = 0; depth = 30.0; }; ssp = { ssp = 1500.0; }; };")));
    LogCapture log;
    engine.Setup();
    EXPECT_FALSE(log.HasError("Other bottom dimensions not implemented"));
    // Reaching the eigenray step proves that the set-up got past the bottom, which the missing
    // error alone would not.
    EXPECT_TRUE(HasPart(log, talv::eLogType::Normal, "Eigenray \u0394range"));
}

TEST(SimImageSetup, ShowElementsAndWriteEigenraysSwitches)
{
    SimImage engine(SharedConfigFromText(
        ImagingText("log = { show_elements = true; };", kEnvironment,
                    "propagation = { model = \"Geometric\"; range_min = "
                    "5.0; range_max = 100.0; range_inc = 1.0; write_eigenrays = true; };")));
    // Both switches are read before the set-up stops for want of sonars, so its result is not
    // looked at.
    engine.Setup();
    EXPECT_TRUE(engine.ShowElements());
    EXPECT_TRUE(engine.WriteEigenraysFlag());

    // With neither key in the text, both switches stay off.
    SimImage plain(SharedConfigFromText(ImagingText("")));
    plain.Setup();
    EXPECT_FALSE(plain.ShowElements());
    EXPECT_FALSE(plain.WriteEigenraysFlag());
}
