// Environment and propagation set-up from the configuration: sea-floor model, sound-speed profile,
// propagation model, depth step, range check and marine-life density, with their defaults written back.

#include "config/Config.h"
#include "environment/Bottom.h"
#include "environment/FakeGrid.h"
#include "propagation/Bellhop.h"
#include "propagation/Propagation.h"
#include "simulation/Simulation.h"
#include "simulation/setup/EnvironmentSetup.h"
#include "simulation/setup/PropagationSetup.h"
#include "support/ConfigText.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using talv::Length;
using talv::test::HasPart;
using talv::test::LogCapture;
using talv::test::SharedConfigFromText;

namespace
{

// Plain numbers let a whole depth profile be compared in one expectation, with a readable list on
// failure.
std::vector<double> Metres(const std::vector<Length>& v)
{
    std::vector<double> out;
    for (const Length& l : v)
        out.push_back(l.m());
    return out;
}

// Bellhop's program found through BELLHOP_PATH: the stand-in, for the life of the object.
struct SStandinBellhop
{
    // The folder must be declared before the variable: members are initialised in order, and
    // m_Path reads the folder's name. They are destroyed in reverse, so the variable is gone
    // before the folder it points to.
    talv::test::TempFolder m_Bin;
    talv::test::ScopedEnv m_Path{"BELLHOP_PATH", m_Bin.str()};
    SStandinBellhop()
    {
        // The link carries the name bellhop.exe whatever the platform, as that is the name the
        // search has to find. This form of create_symlink throws on failure, so a test stops here
        // and does not run on without the program.
        std::filesystem::create_symlink(std::filesystem::path(TALV_STANDIN_DIR) / "bellhop",
                                        m_Bin.path() / "bellhop.exe");
    }
};

} // namespace

// Both the model and the sediment type have defaults. Each is announced with a warning and then
// stored, so that the configuration afterwards describes the floor that was really used.
TEST(SetupBottom, MissingKeysGiveTheDefaultsWrittenBack)
{
    const auto config = SharedConfigFromText("");
    LogCapture log;
    const auto bottom = talv::ReadBottom(*config);
    ASSERT_TRUE(bottom);
    EXPECT_TRUE(log.HasWarning("No bottom model specified. Using default TR9407 model."));
    EXPECT_TRUE(log.HasWarning("No bottom type specified. Using default of fine sand"));
    EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Using TR9407 bottom scattering model"));
    EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Bottom type: Fine Sand"));
    EXPECT_EQ(config->GetKeyString("environment.bottom.model"), std::string("TR9407"));
    // The warning says "fine sand", but the stored value is the type's proper spelling.
    EXPECT_EQ(config->GetKeyString("environment.bottom.type"), std::string("Fine Sand"));
}

// A name given as something other than a text is no missing name: it is named, kept, and no default is
// taken.
TEST(SetupBottom, NamesOfAnotherFormAreNotReplacedByDefaults)
{
    struct SCase
    {
        const char* m_Text;
        const char* m_Key;
    };
    // The second row needs a valid model, because a refused model would end the read before the
    // type is reached.
    const SCase cases[] = {
        {"environment = { bottom = { model = 5; }; };", "environment.bottom.model"},
        {"environment = { bottom = { model = \"TR9407\"; type = [1.0, 2.0]; }; };",
         "environment.bottom.type"},
    };
    for (const SCase& c : cases)
    {
        const auto config = SharedConfigFromText(c.m_Text);
        LogCapture log;
        EXPECT_FALSE(talv::ReadBottom(*config)) << c.m_Text;
        // Only the start of the message is compared, up to the equals sign, so the test does not
        // depend on how a number or a list is printed.
        EXPECT_TRUE(
            HasPart(log, talv::eLogType::Error, std::string("Configuration file - ") + c.m_Key + " = "))
            << c.m_Text;
        EXPECT_FALSE(HasPart(log, talv::eLogType::Warning, "Using default")) << c.m_Text;
        // The value is still not a text, so asking for one gives nothing. Had the default been
        // written over it, this would return a name.
        EXPECT_FALSE(config->GetKeyString(c.m_Key)) << c.m_Text;
    }
    // The propagation model follows the same rule: a boolean in its place is an error and must not
    // lead to the geometric default.
    const auto config = SharedConfigFromText("propagation = { model = true; };");
    LogCapture log;
    EXPECT_FALSE(talv::ReadPropagation(*config, std::make_shared<talv::FakeGrid>()));
    EXPECT_TRUE(HasPart(log, talv::eLogType::Error, "Configuration file - propagation.model = "));
    EXPECT_FALSE(HasPart(log, talv::eLogType::Warning, "Propagation model not specified"));
}

// These two models need no sediment type, so its absence brings neither a default nor a warning.
// The lower-case "dead" also shows that model names are matched without regard to case.
TEST(SetupBottom, DeadAndMirrorFloorsHaveNoSediment)
{
    for (const char* model : {"dead", "Mirror"})
    {
        const auto config =
            SharedConfigFromText(std::string("environment = { bottom = { model = \"") + model + "\"; }; };");
        LogCapture log;
        ASSERT_TRUE(talv::ReadBottom(*config)) << model;
        // For the other models a missing type would be filled in and written back; here the key
        // must stay absent.
        EXPECT_FALSE(config->KeyExists("environment.bottom.type"));
        EXPECT_EQ(log.Count(talv::eLogType::Normal, "Bottom type"), 0);
        EXPECT_EQ(log.Count(talv::eLogType::Warning), 0);
    }
}

// A name that is a text but not a known one is refused with the list of valid names. No default is
// taken, as it would be for a missing key.
TEST(SetupBottom, UnknownModelOrTypeFails)
{
    {
        const auto config = SharedConfigFromText("environment = { bottom = { model = \"Granite\"; }; };");
        LogCapture log;
        EXPECT_FALSE(talv::ReadBottom(*config));
        // Refused once, naming the key; the set-up's words list the models in their own form.
        EXPECT_EQ(log.Texts(talv::eLogType::Error),
                  (std::vector<std::string>{
                      "Bottom model \"Granite\" does not exist. Valid models are BOUNCE, Dead, Lambertian, "
                      "Mirror, SSA "
                      "Continuous, SSA, TR9407 Continuous, and TR9407 (environment.bottom.model)"}));
    }
    {
        // The model is valid, so the error can only be about the type.
        const auto config =
            SharedConfigFromText("environment = { bottom = { model = \"TR9407\"; type = \"Lava\"; }; };");
        LogCapture log;
        EXPECT_FALSE(talv::ReadBottom(*config));
        // The total is checked as well as the text, so that one mistake is not reported twice. The
        // text stops after the first types of the list and leaves the rest free to grow.
        EXPECT_EQ(log.Count(talv::eLogType::Error), 1);
        EXPECT_EQ(log.Count(talv::eLogType::Error,
                            "Bottom - Type \"Lava\" does not exist (environment.bottom.type); "
                            "the types are \"Rough Rock\", \"Rock\", "),
                  1);
    }
    {
        // The small-slope model takes eight of the sediments, and says so of another.
        const auto config =
            SharedConfigFromText("environment = { bottom = { model = \"SSA\"; type = \"Coarse Silt\"; }; };");
        LogCapture log;
        EXPECT_FALSE(talv::ReadBottom(*config));
        EXPECT_TRUE(log.HasError(
            "Bottom - Type \"Coarse Silt\" does not exist for the SSA model "
            "(environment.bottom.type); the types are \"Rough Rock\", \"Rock\", \"Cobble\", "
            "\"Sandy Gravel\", \"Coarse Sand\", \"Medium Sand\", \"Fine Sand\", \"Medium Silt\"; "
            "did you mean \"Coarse Sand\"?"));
    }
}

// Dimension 0 is a single speed, which becomes two equal points, at the surface and at the given
// depth. Dimension 1 is a list of depths with a speed for each. A missing dimension counts as 0.
TEST(GetSsp, ProfilesByDimension)
{
    struct SCase
    {
        const char* m_Text;
        int m_Dimension;
        std::vector<double> m_Depths;
        std::vector<double> m_Speeds;
    };
    // The depth of a single speed comes from the profile's own key if it is there and from the sea
    // floor otherwise. In the second row 20 m is used although the floor lies at 30 m; in the
    // first the floor's 30 m serves. Units are converted, so "2 km" becomes 2000.
    const SCase cases[] = {
        {"environment = { ssp = { dimension = 0; ssp = 1500.0; }; bottom = { depth = 30.0; }; };",
         0,
         {0, 30},
         {1500, 1500}},
        {"environment = { ssp = { ssp = 1500; depth = 20.0; }; bottom = { depth = 30.0; }; };",
         0,
         {0, 20},
         {1500, 1500}},
        {"environment = { ssp = { depth = \"2 km\"; ssp = 1490.0; }; };", 0, {0, 2000}, {1490, 1490}},
        // A speed given with its unit, over a floor given with one: both taken as the plain numbers.
        {"environment = { ssp = { ssp = \"1500 m/s\"; }; bottom = { depth = \"30 m\"; }; };",
         0,
         {0, 30},
         {1500, 1500}},
        {"environment = { ssp = { dim = 1; depths = [0.0, 10.0, 50.0]; ssp = [1500.0, 1495.0, 1490.0]; }; };",
         1,
         {0, 10, 50},
         {1500, 1495, 1490}},
    };
    for (const SCase& c : cases)
    {
        const auto config = SharedConfigFromText(c.m_Text);
        // Starts at -1, a value no row expects, so that a result of 0 has to have been written by
        // the call.
        int dimension = -1;
        std::vector<Length> depths;
        std::vector<double> speeds;
        ASSERT_TRUE(talv::ReadSsp(*config, dimension, depths, speeds)) << c.m_Text;
        EXPECT_EQ(dimension, c.m_Dimension);
        EXPECT_EQ(Metres(depths), c.m_Depths) << c.m_Text;
        EXPECT_EQ(speeds, c.m_Speeds) << c.m_Text;
    }
}

// A profile has no default: without a usable speed and depth the read fails and names the key to
// supply.
TEST(GetSsp, MissingOrShortProfilesFail)
{
    struct SCase
    {
        const char* m_Text;
        const char* m_Error;
    };
    // One speed and a profile have different needs. One speed wants a depth from either of two
    // keys, which the message names together; a profile wants at least two entries, so one depth
    // is refused just like none. A dimension of 2 is refused before its speed and depth matter.
    const SCase cases[] = {
        {"environment = { ssp = { depth = 20.0; }; };",
         "Depth and sound speed must be specified (environment.ssp.ssp)"},
        {"environment = { ssp = { ssp = 1500.0; }; };",
         "Depth and sound speed must be specified (environment.ssp.depth or environment.bottom.depth)"},
        {"environment = { ssp = { dimension = 1; depths = [0.0]; ssp = [1500.0]; }; };",
         "Depths and sound speeds must be specified with 2+ entries (environment.ssp.depths)"},
        {"environment = { ssp = { dimension = 1; ssp = [1500.0, 1490.0]; }; };",
         "Depths and sound speeds must be specified with 2+ entries (environment.ssp.depths)"},
        {"environment = { ssp = { dimension = 2; ssp = 1500.0; depth = 10.0; }; };",
         "SSP dimension out of bounds - 2 given; 0 (one sound speed) or 1 (a profile) "
         "(environment.ssp.dimension)"},
        // A speed given in a unit of another kind is refused as given, not called missing.
        {"environment = { ssp = { ssp = \"1500 s\"; depth = 10.0; }; };",
         "Configuration file - environment.ssp.ssp = \"1500 s\" is given but cannot be read (s is not a unit "
         "of "
         "m/s)"},
    };
    for (const SCase& c : cases)
    {
        const auto config = SharedConfigFromText(c.m_Text);
        LogCapture log;
        int dimension = 0;
        std::vector<Length> depths;
        std::vector<double> speeds;
        EXPECT_FALSE(talv::ReadSsp(*config, dimension, depths, speeds)) << c.m_Text;
        EXPECT_TRUE(log.HasError(c.m_Error)) << c.m_Text;
        // A speed given but unreadable is refused as given, never called missing.
        if (!std::string(c.m_Error).starts_with("Depth and sound speed must be specified"))
        {
            // The two rows that really lack a key expect this very text, so they are left out of
            // the check.
            EXPECT_EQ(log.Count(talv::eLogType::Error, "Depth and sound speed must be specified"), 0)
                << c.m_Text;
        }
    }
}

// For a profile the speed key may hold the name of a cast file in place of a list of speeds. The
// file brings its own depths, which then replace those in the configuration.
TEST(GetSsp, CastFileWinsOverTheDepthList)
{
    talv::test::TempFolder tmp;
    // A header with the dimension and the number of points, followed by one depth and speed on
    // each line.
    const std::string cast = tmp.Write("cast.txt", "1D 3\n0 1510\n25 1500\n60 1495\n");
    // The depth list here has two entries and the file three, so the length of the result alone
    // shows which source was used.
    const auto config = SharedConfigFromText(
        "environment = { ssp = { dimension = 1; depths = [0.0, 5.0]; ssp = \"" + cast + "\"; }; };");
    int dimension = 0;
    std::vector<Length> depths;
    std::vector<double> speeds;
    ASSERT_TRUE(talv::ReadSsp(*config, dimension, depths, speeds));
    EXPECT_EQ(Metres(depths), (std::vector<double>{0, 25, 60}));
    EXPECT_EQ(speeds, (std::vector<double>{1510, 1500, 1495}));
    // A profile takes its depths from its own keys: the depth of one speed is idle, and said to be.
    EXPECT_NE(config->NotReadReason("environment.ssp.depth").find("(environment.ssp.dimension = 1)"),
              std::string::npos);

    auto grid = std::make_shared<talv::FakeGrid>();
    // ApplySsp reads the same configuration and hands the result to the grid, so the grid must end
    // up with the speeds found above.
    ASSERT_TRUE(talv::ApplySsp(*config, grid));
    EXPECT_EQ(grid->SspSpeeds(), (std::vector<double>{1510, 1500, 1495}));
}

// The keys fall into groups: model, ray angles, ranges and bounce limits. A group that is
// completely absent takes its defaults with one warning and has them written back.
TEST(SetupPropagation, DefaultsAreUsedAndWrittenBack)
{
    // No propagation key at all: every default, each with its warning.
    const auto config = SharedConfigFromText("propagation = { use_attenuation = true; };");
    auto grid = std::make_shared<talv::FakeGrid>();
    LogCapture log;
    const auto model = talv::ReadPropagation(*config, grid);
    ASSERT_TRUE(model);
    // A const view for the read-back, so that the checks below can use only functions that leave
    // the configuration as the set-up left it.
    const talv::config::Config& cfg = *config;
    EXPECT_EQ(cfg.GetKeyString("propagation.model"), std::string("geometric"));
    EXPECT_EQ(cfg.GetKeyFloat("propagation.angle_min"), -45.0);
    EXPECT_EQ(cfg.GetKeyFloat("propagation.angle_max"), 45.0);
    EXPECT_EQ(cfg.GetKeyFloat("propagation.angle_inc"), 0.1);
    EXPECT_EQ(cfg.GetKeyFloat("propagation.range_min"), 0.0);
    EXPECT_EQ(cfg.GetKeyFloat("propagation.range_max"), 100.0);
    EXPECT_EQ(cfg.GetKeyFloat("propagation.range_inc"), 1.0);
    EXPECT_EQ(cfg.GetKeyInt("propagation.bounce_surf_max"), 0);
    EXPECT_EQ(cfg.GetKeyInt("propagation.bounce_btm_max"), 0);
    // The configuration and the model are checked separately, because a default could be written
    // back without ever reaching the model.
    EXPECT_EQ(model->RangeMax(), 100.0);
    EXPECT_EQ(model->MaxSrfBounce(), 0u);
    EXPECT_EQ(model->MaxBtmBounce(), 0u);
    // One warning for each group that was missing, not one for each key.
    for (const char* w : {"Propagation model not specified...using defaults",
                          "Propagation angles not specified...using defaults",
                          "Propagation ranges not specified...using defaults",
                          "Multipath bounce limits not set...using default of no bounces"})
        EXPECT_TRUE(log.HasWarning(w)) << w;
    // (45 - -45) / 0.1 + 1 = 901 rays.
    EXPECT_TRUE(
        log.Has(talv::eLogType::Normal, "Ray angles set from -45° to 45° in 0.1° increments (901 rays)"));
    EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Propagating from 0 m to 100 m in 1 m increments"));
    // The message names the model by its proper spelling although the default is stored in lower
    // case.
    EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Using attenuation in Geometric model"));
}

// A group of keys given in part ends the set-up naming the keys given and those missing; what was
// given stays in the configuration, and no default warning is logged.
TEST(SetupPropagation, GroupsGivenInPartEndTheSetUp)
{
    // Complete groups to put beside the incomplete one. Each row then has a single fault, and the
    // error cannot come from the other group.
    const std::string fan = "angle_min = -20.0; angle_max = 20.0; angle_inc = 1.0; ";
    const std::string ranges = "range_min = 0.0; range_max = 500.0; range_inc = 1.0; ";
    struct SCase
    {
        // An owned string, since the rows are joined from the texts above at run time.
        std::string m_Keys;
        const char* m_Error;
        const char* m_Kept; // a key given, with its value 500 or 20 still there
        double m_Value;
    };
    // The message changes with what is given: one key or two are named first, then the missing
    // ones, and the keys in brackets at the end are only those the user wrote. Rows with one key
    // and with two appear for both groups to cover the singular and plural wording.
    const SCase cases[] = {
        {fan + "range_max = 500.0;",
         "Propagation - propagation.range_max is given without propagation.range_min and "
         "propagation.range_inc; give all three range keys or none (propagation.range_max)",
         "propagation.range_max", 500.0},
        {fan + "range_min = 0.0; range_max = 500.0;",
         "Propagation - propagation.range_min and propagation.range_max are given without "
         "propagation.range_inc; give all three range keys or none (propagation.range_min, "
         "propagation.range_max)",
         "propagation.range_max", 500.0},
        {fan + "range_inc = 500.0;",
         "Propagation - propagation.range_inc is given without propagation.range_min and "
         "propagation.range_max; give all three range keys or none (propagation.range_inc)",
         "propagation.range_inc", 500.0},
        {"angle_min = -20.0; angle_max = 20.0; " + ranges,
         "Propagation - propagation.angle_min and propagation.angle_max are given without "
         "propagation.angle_inc; give all three fan angles or none (propagation.angle_min, "
         "propagation.angle_max)",
         "propagation.angle_max", 20.0},
        {"angle_inc = 20.0; " + ranges,
         "Propagation - propagation.angle_inc is given without propagation.angle_min and "
         "propagation.angle_max; give all three fan angles or none (propagation.angle_inc)",
         "propagation.angle_inc", 20.0},
    };
    for (const SCase& c : cases)
    {
        const auto config =
            SharedConfigFromText("propagation = { model = \"Geometric\"; " + c.m_Keys + " };");
        LogCapture log;
        EXPECT_FALSE(talv::ReadPropagation(*config, std::make_shared<talv::FakeGrid>())) << c.m_Keys;
        EXPECT_TRUE(log.HasError(c.m_Error)) << c.m_Keys;
        // Completing the group with defaults would have overwritten this value. For instance, a
        // range_max of 500 would have become 100.
        EXPECT_EQ(config->GetKeyFloat(c.m_Kept), c.m_Value) << c.m_Keys;
        // This wording is shared by the model, angle and range defaults, so one search covers
        // those three. The bounce warning is worded differently and is not matched.
        EXPECT_FALSE(HasPart(log, talv::eLogType::Warning, "not specified...using defaults")) << c.m_Keys;
    }
}

// The two bounce limits form a pair. Each must be a whole number from 0 up, and giving only one is
// refused, because the other would otherwise be filled in without the user knowing.
TEST(SetupPropagation, BounceLimitsAndEigenrayLimitGivenButNotAcceptedEndTheSetUp)
{
    struct SCase
    {
        const char* m_Keys;
        const char* m_Error;
    };
    // The valid partner in the first two rows proves that each limit is checked on its own. 1.5 is
    // refused and not rounded, with the configuration's own message.
    const SCase cases[] = {
        {"bounce_surf_max = 2; bounce_btm_max = -1;",
         "Propagation - Bottom bounce limit of -1 is below 0 (propagation.bounce_btm_max)"},
        {"bounce_surf_max = -1; bounce_btm_max = 2;",
         "Propagation - Surface bounce limit of -1 is below 0 (propagation.bounce_surf_max)"},
        {"bounce_surf_max = 1.5; bounce_btm_max = 2;",
         "Configuration file - propagation.bounce_surf_max = 1.5 is not a whole number"},
        {"bounce_btm_max = 2;",
         "Propagation - propagation.bounce_btm_max is given without propagation.bounce_surf_max; give both "
         "bounce limits or neither (propagation.bounce_btm_max)"},
    };
    for (const SCase& c : cases)
    {
        // The angles and ranges are complete, so only the bounce keys can fail. The run type is
        // left out of the call below, and the limits are then read as they are in a ray trace.
        const auto config = SharedConfigFromText(
            std::string("propagation = { angle_min = -20.0; angle_max = 20.0; angle_inc = 1.0; range_min = "
                        "0.0; range_max = 500.0; range_inc = 1.0; ") +
            c.m_Keys + " };");
        LogCapture log;
        EXPECT_FALSE(talv::ReadPropagation(*config, std::make_shared<talv::FakeGrid>())) << c.m_Keys;
        EXPECT_TRUE(log.HasError(c.m_Error)) << c.m_Keys;
        // A refused limit must not fall back to no bounces, which would give a run the user did
        // not ask for.
        EXPECT_FALSE(log.HasWarning("Multipath bounce limits not set...using default of no bounces"))
            << c.m_Keys;
    }
}

// The geometric model finds one eigenray a cell and keeps no limit: the limit is not read there, not even
// checked, and the report of unused keys says why.
TEST(SetupPropagation, EigenrayLimitIsNotReadByTheGeometricModel)
{
    // The limit of -3 is the probe: since it could not be a usable count, a successful set-up with
    // no errors shows that it was left alone.
    const auto config = SharedConfigFromText(
        "propagation = { model = \"Geometric\"; angle_min = -20.0; angle_max = 20.0; angle_inc = 1.0; "
        "range_min = 0.0; range_max = 500.0; range_inc = 1.0; bounce_surf_max = 0; bounce_btm_max = 0; "
        "max_target_eigenrays = -3; };");
    LogCapture log;
    ASSERT_TRUE(talv::ReadPropagation(*config, std::make_shared<talv::FakeGrid>()));
    EXPECT_EQ(log.Count(talv::eLogType::Error), 0);
    EXPECT_FALSE(config->WasKeyRead("propagation.max_target_eigenrays"));
    // The reason is what the report of unused keys shows to the user, so it has to name the model
    // responsible.
    EXPECT_NE(config->NotReadReason("propagation.max_target_eigenrays").find("\"Geometric\" model"),
              std::string::npos);
}

// The geometric model counts bounces only along the rays of a ray trace: elsewhere its eigenrays are direct
// paths, so the limits are not read (a value out of range is not even checked) and the report says why; in a
// ray trace they are read and checked. Bellhop's own keys are never read by the geometric model.
TEST(SetupPropagation, GeometricModelReadsTheBounceLimitsOnlyInARayTrace)
{
    struct SCase
    {
        std::uint32_t m_Run;
        bool m_bRead;
    };
    // The ray trace is the one run expected to read the limits; the other four must ignore the
    // same configuration.
    for (const SCase c : {SCase{talv::eSimRayTrace, true}, SCase{talv::eSimEigenray, false},
                          SCase{talv::eSimTransmissionLoss, false}, SCase{talv::eSimImaging, false},
                          SCase{talv::eSimTimeSeries, false}})
    {
        // The surface limit of -1 fails as soon as it is read, which makes the outcome of the
        // set-up a sign of whether it was. The bottom limit is valid, and the two Bellhop keys
        // hold values that make no sense either.
        const auto config = SharedConfigFromText(
            "propagation = { model = \"Geometric\"; angle_min = -20.0; angle_max = 20.0; angle_inc = 1.0; "
            "range_min = 0.0; range_max = 500.0; range_inc = 1.0; bounce_surf_max = -1; bounce_btm_max = 2; "
            "bellhop = { beams = \"Laser\"; time_limit = -1.0; }; };");
        LogCapture log;
        const auto model = talv::ReadPropagation(*config, std::make_shared<talv::FakeGrid>(), c.m_Run);
        // The sense is inverted: where the limits are read, the -1 is refused and no model comes
        // back; where they are not, the model is made.
        EXPECT_EQ(model == nullptr, c.m_bRead) << c.m_Run;
        EXPECT_EQ(
            log.HasError("Propagation - Surface bounce limit of -1 is below 0 (propagation.bounce_surf_max)"),
            c.m_bRead)
            << c.m_Run;
        // Both keys need the reason, including the valid bottom limit, because in these runs it
        // has no effect either.
        for (const char* key : {"propagation.bounce_surf_max", "propagation.bounce_btm_max"})
        {
            EXPECT_EQ(config->NotReadReason(key).find("counts bounces only in a ray trace") !=
                          std::string::npos,
                      !c.m_bRead)
                << key << " in run " << c.m_Run;
        }
        // The ray trace ended with the refusal above, so the Bellhop keys are examined only for
        // the runs that gave a model.
        if (c.m_bRead)
            continue;
        for (const char* key : {"propagation.bellhop.beams", "propagation.bellhop.time_limit"})
        {
            EXPECT_FALSE(config->WasKeyRead(key)) << key;
            EXPECT_NE(
                config->NotReadReason(key).find("\"Geometric\" model (propagation.model) runs no outside "
                                                "program"),
                std::string::npos)
                << key;
        }
    }
}

// With each group complete the set-up uses what it was given and logs no warning. The values
// differ from the defaults, so a default taken by mistake would show.
TEST(SetupPropagation, GivenValuesAreApplied)
{
    // The range maximum is a text with a unit and must reach the model as 2000 m. The eigenray
    // limit is valid but idle here, as the geometric model does not read it.
    const auto config = SharedConfigFromText(
        "propagation = { model = \"Geometric\"; angle_min = -30.0; angle_max = 30.0; angle_inc = 0.5;"
        " range_min = 0.0; range_max = \"2 km\"; range_inc = 5.0; bounce_surf_max = 2; bounce_btm_max = 3;"
        " max_target_eigenrays = 7; use_attenuation = false; };");
    auto grid = std::make_shared<talv::FakeGrid>();
    LogCapture log;
    const auto model = talv::ReadPropagation(*config, grid);
    ASSERT_TRUE(model);
    // (30 - -30) / 0.5 + 1 = 121 rays.
    EXPECT_TRUE(
        log.Has(talv::eLogType::Normal, "Ray angles set from -30° to 30° in 0.5° increments (121 rays)"));
    EXPECT_EQ(model->RangeMax(), 2000.0);
    EXPECT_EQ(model->RangeInc(), 5.0);
    EXPECT_EQ(model->MaxSrfBounce(), 2u);
    EXPECT_EQ(model->MaxBtmBounce(), 3u);
    // Attenuation is switched in two places, the model and the grid, and the two have to agree.
    EXPECT_FALSE(model->UseAttenuation());
    EXPECT_FALSE(grid->UseAttenuation());
    EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Attenuation disabled in Geometric model"));
    EXPECT_EQ(log.Count(talv::eLogType::Warning), 0);
}

// A fan given from its maximum is turned at set-up, with the warning before the count, so that the count
// logged is the one launched: 10 - -10 in steps of 1 gives 21 rays.
TEST(SetupPropagation, AReversedFanIsTurnedBeforeItsRaysAreCounted)
{
    const auto config =
        SharedConfigFromText("propagation = { angle_min = 10.0; angle_max = -10.0; angle_inc = 1.0; };");
    LogCapture log;
    const auto model = talv::ReadPropagation(*config, std::make_shared<talv::FakeGrid>());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->AngMin().deg(), -10.0);
    EXPECT_EQ(model->AngMax().deg(), 10.0);
    const auto& entries = log.Entries();
    // Gives the position of a message in the log, or the number of entries if it is absent.
    // Messages are compared whole, so the wording and the numbers both count.
    const auto at = [&entries](const std::string& text)
    {
        return std::find_if(entries.begin(), entries.end(),
                            [&text](const auto& e) { return e.second == text; }) -
               entries.begin();
    };
    const auto swapped = at("Propagation - Minimum and maximum angles swapped (propagation.angle_min = 10°, "
                            "propagation.angle_max = -10°)");
    const auto counted = at("Ray angles set from -10° to 10° in 1° increments (21 rays)");
    // An absent message has the largest position, so this first makes sure that the count was
    // logged. The next check then also proves that the swap was logged, since a missing one could
    // not come earlier.
    ASSERT_LT(counted, static_cast<std::ptrdiff_t>(entries.size()));
    EXPECT_LT(swapped, counted);
    // The swap must be reported once only, not again by a later step that sees the angles.
    EXPECT_EQ(log.Count(talv::eLogType::Warning, "angles swapped"), 1);
}

// Each row is refused outright, with no attempt to correct the value. A reversed range is treated
// more strictly than a reversed fan, which is turned round with a warning.
TEST(SetupPropagation, RefusedValuesGiveNoModel)
{
    // Bellhop's keys are read only when its program is found: the stand-in serves.
    const SStandinBellhop bellhop;
    struct SCase
    {
        const char* m_Text;
        const char* m_Message;
    };
    // The range rows share one message because it covers the three keys together: the maximum and
    // the increment must be above 0, while the minimum may be 0 but not below it. Fan angles run
    // from -90 to 90 degrees, so 91 and -91 fall just outside. For the unknown model only its name
    // is looked for.
    const SCase cases[] = {
        {"propagation = { range_min = 0.0; range_max = 0.0; range_inc = 1.0; };",
         "Propagation ranges must be positive (propagation.range_min, propagation.range_max, and "
         "propagation.range_inc)"},
        {"propagation = { range_min = 0.0; range_max = 100.0; range_inc = 0.0; };",
         "Propagation ranges must be positive (propagation.range_min, propagation.range_max, and "
         "propagation.range_inc)"},
        {"propagation = { range_min = -1.0; range_max = 100.0; range_inc = 1.0; };",
         "Propagation ranges must be positive (propagation.range_min, propagation.range_max, and "
         "propagation.range_inc)"},
        // The fan's refusals name the key and what is accepted.
        {"propagation = { angle_min = -10.0; angle_max = 91.0; angle_inc = 1.0; };",
         "Propagation - Maximum ray fan angle out of bounds: 91° is outside -90° to 90° "
         "(propagation.angle_max)"},
        {"propagation = { angle_min = -91.0; angle_max = 10.0; angle_inc = 1.0; };",
         "Propagation - Minimum ray fan angle out of bounds: -91° is outside -90° to 90° "
         "(propagation.angle_min)"},
        {"propagation = { angle_min = -10.0; angle_max = 10.0; angle_inc = 0.0; };",
         "Propagation - Ray fan angle increment out of bounds: 0° is not above 0° (propagation.angle_inc)"},
        {"propagation = { angle_min = -10.0; angle_max = 10.0; angle_inc = -0.5; };",
         "Propagation - Ray fan angle increment out of bounds: -0.5° is not above 0° "
         "(propagation.angle_inc)"},
        {"propagation = { model = \"Parabolic\"; };", "Parabolic"},
        {"propagation = { range_min = 50.0; range_max = 30.0; range_inc = 1.0; };",
         "Propagation - range minimum of 50 m is above the maximum of 30 m (propagation.range_min, "
         "propagation.range_max)"},
        // 60 degrees in steps of 5e-5: 1.2 million beams, over 505 range steps within the step bound.
        {"propagation = { model = \"Bellhop\"; angle_min = -30.0; angle_max = 30.0; angle_inc = 0.00005; "
         "range_min = 0.0; range_max = 5000.0; range_inc = 10.0; };",
         "Bellhop - Too many beams in the fan (-30 to 30 degrees in steps of 5e-05); fewer than 1,000,000 "
         "(propagation.angle_min, propagation.angle_max, propagation.angle_inc)"},
    };
    // 600,000 beams are taken.
    EXPECT_TRUE(talv::ReadPropagation(
        *SharedConfigFromText(
            "propagation = { model = \"Bellhop\"; angle_min = -30.0; angle_max = 30.0; "
            "angle_inc = 0.0001; range_min = 0.0; range_max = 5000.0; range_inc = 10.0; };"),
        std::make_shared<talv::FakeGrid>()));
    for (const SCase& c : cases)
    {
        const auto config = SharedConfigFromText(c.m_Text);
        auto grid = std::make_shared<talv::FakeGrid>();
        LogCapture log;
        EXPECT_FALSE(talv::ReadPropagation(*config, grid)) << c.m_Text;
        // Error and warning are added up, so a row may be logged as either, but its message has to
        // appear exactly once.
        EXPECT_EQ(log.Count(talv::eLogType::Error, c.m_Message) +
                      log.Count(talv::eLogType::Warning, c.m_Message),
                  1)
            << c.m_Text;
    }
    // Refused ranges are not replaced by the defaults.
    const auto config =
        SharedConfigFromText("propagation = { range_min = 0.0; range_max = 0.0; range_inc = 1.0; };");
    // The result is of no interest here; the call is made for what it might do to the
    // configuration.
    talv::ReadPropagation(*config, std::make_shared<talv::FakeGrid>());
    // The default would be 100. Finding the given 0 shows that the refusal left the user's value
    // in place.
    EXPECT_EQ(config->GetKeyFloat("propagation.range_max"), 0.0);
}

// One model is shared by the three parts, which must run in this order: the step goes from 0.5 to
// 1, and the last part relies on that 1 still being there.
TEST(SetupDepthInc, StepFromUnitsDefaultAndRefusal)
{
    // Only the model is needed, so no grid is passed; the propagation set-up has to manage with a
    // null one.
    auto model = talv::ReadPropagation(*SharedConfigFromText(""), nullptr);
    ASSERT_TRUE(model);
    {
        const auto config = SharedConfigFromText("propagation = { depth_inc = \"50 cm\"; };");
        EXPECT_TRUE(talv::ApplyDepthInc(*config, model));
        // 50 cm is stored in metres, so the step is 0.5.
        EXPECT_DOUBLE_EQ(model->DepthInc(), 0.5);
    }
    {
        const auto config = SharedConfigFromText("");
        EXPECT_TRUE(talv::ApplyDepthInc(*config, model));
        // A missing key sets the default of 1 m and does not keep the 0.5 left by the part above;
        // it is also written back.
        EXPECT_EQ(model->DepthInc(), 1.0);
        EXPECT_EQ(config->GetKeyFloat("propagation.depth_inc"), 1.0);
    }
    // Zero is refused together with the negative step, since a step of no depth would not advance
    // through the water.
    for (const char* step : {"0.0", "-2.0"})
    {
        const auto config = SharedConfigFromText(std::string("propagation = { depth_inc = ") + step + "; };");
        LogCapture log;
        EXPECT_FALSE(talv::ApplyDepthInc(*config, model));
        // The text is compared only up to the opening bracket, which leaves the printed value out
        // of the test.
        EXPECT_EQ(log.Count(talv::eLogType::Error, "Depth increment (propagation.depth_inc) must be >0 ("),
                  1);
        EXPECT_EQ(model->DepthInc(), 1.0) << "the earlier step stays";
    }
}

// The comparison is strict: a range that just reaches the end of the grid is already too far.
TEST(CheckPropagationDistance, RangeMustStayInsideTheGrid)
{
    auto grid = std::make_shared<talv::FakeGrid>();
    // Constant 50 m water over 1000 m of range. The two wrapper types keep the extent and the
    // depth from being exchanged by accident.
    ASSERT_TRUE(
        grid->SetDepthConst(talv::Grid::SRangeExtent{Length(1000.0)}, talv::Grid::SWaterDepth{Length(50.0)}));
    // 999 m lies inside the grid, 1000 m is exactly its end and 1500 m is well past it.
    for (const auto& [rangeMax, ok] :
         {std::pair{999.0, true}, std::pair{1000.0, false}, std::pair{1500.0, false}})
    {
        const auto config =
            SharedConfigFromText("propagation = { range_min = 0.0; range_max = " + std::to_string(rangeMax) +
                                 "; range_inc = 1.0; };");
        // This succeeds even for 1500 m: the set-up does not compare the range with the grid, so
        // the separate check is needed afterwards.
        const auto model = talv::ReadPropagation(*config, grid);
        ASSERT_TRUE(model);
        // Started after the set-up, so that its warnings about missing angles and bounce limits
        // stay out of this log.
        LogCapture log;
        EXPECT_EQ(talv::CheckPropagationDistance(model, grid), ok) << rangeMax;
        EXPECT_EQ(log.Count(talv::eLogType::Error, "Simulation - Attempt to propagate past grid: "),
                  ok ? 0 : 1);
    }
}

// The density word becomes a level from 0 to 2, matched without regard to case. An absent word
// gives 0 silently; an unknown one also gives 0, but with a warning, because the user asked for
// something else.
TEST(VolReverbLevel, DensityWords)
{
    struct SCase
    {
        const char* m_Text;
        int m_Level;
        int m_Warnings;
    };
    const SCase cases[] = {{"", 0, 0},
                           {"environment = { volume = { marine_density = \"Medium\"; }; };", 1, 0},
                           {"environment = { volume = { marine_density = \"HIGH\"; }; };", 2, 0},
                           {"environment = { volume = { marine_density = \"teeming\"; }; };", 0, 1}};
    for (const SCase& c : cases)
    {
        const auto cfg = SharedConfigFromText(c.m_Text);
        LogCapture log;
        // The function takes a plain pointer, so the shared configuration has to stay alive in cfg
        // during the call.
        EXPECT_EQ(talv::VolReverbLevel(cfg.get()), c.m_Level) << c.m_Text;
        EXPECT_EQ(log.Count(talv::eLogType::Warning), c.m_Warnings);
    }
    const auto cfg = SharedConfigFromText("environment = { volume = { marine_density = \"teeming\"; }; };");
    LogCapture log;
    // Called only for its warning; the level for the same word is checked in the table above.
    talv::VolReverbLevel(cfg.get());
    EXPECT_TRUE(
        log.HasWarning("Volume reverberation setting teeming from environment.volume.marine_density is not "
                       "recognized - using low density"));
}

// Without its program Bellhop cannot run, so the set-up stops before it looks at angles, ranges or
// bounce limits.
TEST(SetupPropagation, BellhopWithoutItsProgramEndsTheSetUpAtOnce)
{
    // An empty folder as the working folder, together with BELLHOP_PATH left unset, keeps an
    // installed program from being picked up and changing the result. The folder is declared first
    // so that it outlives the objects that depend on it.
    talv::test::TempFolder work;
    talv::test::ScopedWorkingFolder cwd(work.path());
    talv::test::ScopedEnv path("BELLHOP_PATH", std::nullopt);
    // The ranges and bounce limits are left out on purpose. Had the set-up gone on, they would
    // have brought default warnings, which the count at the end would catch.
    const auto config = SharedConfigFromText("propagation = { model = \"Bellhop\"; angle_min = -10.0; "
                                             "angle_max = 10.0; angle_inc = 1.0; };");
    LogCapture log;
    EXPECT_EQ(talv::ReadPropagation(*config, std::make_shared<talv::FakeGrid>()), nullptr);
    // The one error, and nothing of the set-up after it.
    EXPECT_EQ(log.Count(talv::eLogType::Error), 1);
    EXPECT_EQ(log.Count(talv::eLogType::Error, "Bellhop - Could not locate the Bellhop executable!"), 1);
    // No progress line either, such as the one that reports the ray angles.
    EXPECT_EQ(log.Count(talv::eLogType::Normal), 0);
    EXPECT_EQ(log.Count(talv::eLogType::Warning), 0);
}

// The beam type is a name from a fixed set, and unlike a missing key an unknown name has no
// default to fall back on.
TEST(SetupPropagation, BellhopBeamType)
{
    // Needed for the refused names too: without the program the set-up would end before it reads
    // the beam type, and the error would be a different one.
    const SStandinBellhop bellhop;
    struct SCase
    {
        const char* m_Beams;
        std::optional<talv::prop::eBellhopBeams> m_Type; // nothing: refused
    };
    // Beam names are matched without regard to case; any other name ends the set-up.
    const SCase cases[] = {{"hat ray", talv::prop::eHatRayCentered},
                           {"GAUSSIAN", talv::prop::eGaussianBeams},
                           {"Hat Cartesian", talv::prop::eHatCartesian},
                           {"fan", std::nullopt},
                           {"x", std::nullopt},
                           {"", std::nullopt}};
    for (const SCase& c : cases)
    {
        // "BellHop" in mixed case shows that the model name is matched as loosely as the beam
        // names. The angles, ranges and bounce limits are complete, so no default warning can
        // disturb the count below.
        const auto config = SharedConfigFromText(
            std::string("propagation = { model = \"BellHop\"; bellhop = { beams = \"") + c.m_Beams +
            "\"; }; angle_min = -10.0; angle_max = 10.0; angle_inc = 1.0;"
            " range_min = 0.0; range_max = 100.0; range_inc = 1.0;"
            " bounce_surf_max = 1; bounce_btm_max = 1; };");
        LogCapture log;
        const auto model = talv::ReadPropagation(*config, std::make_shared<talv::FakeGrid>());
        // Holds for refused names as well: the refusal is an error, not a warning followed by a
        // default beam type.
        EXPECT_EQ(log.Count(talv::eLogType::Warning), 0) << c.m_Beams;
        if (!c.m_Type)
        {
            EXPECT_EQ(model, nullptr) << c.m_Beams;
            EXPECT_TRUE(
                log.Has(talv::eLogType::Error,
                        std::string("Bellhop - \"") + c.m_Beams +
                            "\" is not one of the beam types (propagation.bellhop.beams); the beam types "
                            "are \"hat Cartesian\", \"hat ray\", \"Gaussian\""))
                << c.m_Beams;
            continue;
        }
        const auto* bellhop = dynamic_cast<const talv::prop::Bellhop*>(model.get());
        ASSERT_NE(bellhop, nullptr) << c.m_Beams;
        EXPECT_EQ(bellhop->BeamType(), *c.m_Type) << c.m_Beams;
    }
}
