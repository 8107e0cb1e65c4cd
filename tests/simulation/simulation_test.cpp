// The simulation driver: type names, configuration checks, extra files, archive, quick
// visualisation, and the dispatch of a run.

#include "simulation/Simulation.h"

#include "config/Config.h"
#include "support/ConfigText.h"
#include "support/LogCapture.h"
#include "support/PartialFiles.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

using talv::Simulation;
using talv::config::Config;
using talv::test::LogCapture;
using talv::test::ScopedEnv;
using talv::test::ScopedWorkingFolder;
using talv::test::SharedConfigFromText;
using talv::test::TempFolder;

namespace
{

// Every test runs headless in a fresh working folder with no installation folder.
class SimulationDriver : public ::testing::Test
{
protected:
    SimulationDriver()
        : m_Display("DISPLAY", std::nullopt), m_Install("TALVORIN_FOLDER", std::nullopt), m_Cwd(m_Tmp.path())
    {
    }
    // m_Cwd is built from this folder's path, so the folder has to be declared first: members are
    // built in declaration order and destroyed in reverse, which ends the working-folder scope
    // before the folder object goes.
    TempFolder m_Tmp;
    ScopedEnv m_Display;
    ScopedEnv m_Install;
    ScopedWorkingFolder m_Cwd;
};

const char* const VERSION_ERROR =
    "Configuration file: Missing or invalid version number (simulation.config_version key)";

} // namespace

// DetermineSimType takes either a name or a configuration. Code 0 stands for no type in both
// forms, but the logged error differs, so an unknown name and an absent simulation.type key can be
// told apart in the log.
TEST(DetermineSimType, NamesFoldAsciiCaseOnly)
{
    struct SCase
    {
        const char* m_Text;
        std::uint32_t m_Code;
    };
    // Long and short names share a code: "Transmission Loss" and "tl" both give 3. Matching is
    // exact apart from case, so "Ray Trace " with its trailing blank and "RayTrace" without the
    // inner one give 0.
    const SCase cases[] = {
        {"Ray Trace", 1},   {"ray trace", 1},         {"EIGENRAY", 2}, {"Transmission Loss", 3},
        {"tl", 3},          {"TRANSMISSION LOSS", 3}, {"Imaging", 5},  {"imaging monostatic", 5},
        {"Time Series", 7}, {"Ray Trace ", 0},        {"RayTrace", 0}, {"", 0},
    };
    for (const SCase& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(talv::DetermineSimType(std::string(c.m_Text)), c.m_Code) << '"' << c.m_Text << '"';
        EXPECT_EQ(log.HasError("Could not determine simulation type from configuration file"), c.m_Code == 0);
    }
    LogCapture log;
    const auto none = SharedConfigFromText("a = 1;");
    EXPECT_EQ(talv::DetermineSimType(none.get()), 0u);
    EXPECT_TRUE(log.HasError("Configuration file does not have simulation.type key"));
}

TEST_F(SimulationDriver, NullConfigurationIsRefused)
{
    Simulation sim;
    LogCapture log;
    EXPECT_FALSE(sim.SetConfig(nullptr));
    EXPECT_TRUE(log.HasError("Simulation - Attempted to use a null config"));
    EXPECT_EQ(sim.GetSimType(), 0u);
}

TEST_F(SimulationDriver, VersionMustBeTheInteger1)
{
    // The text "1" has the right digit but the wrong type and is refused like the number 2; the
    // value is not converted. The type key beside it is valid, so the refusal comes from the
    // version alone.
    for (const char* version : {"config_version = 2;", "", "config_version = \"1\";"})
    {
        Simulation sim;
        LogCapture log;
        EXPECT_FALSE(sim.SetConfig(
            SharedConfigFromText(std::string("simulation = { type = \"TL\"; ") + version + " };")));
        EXPECT_TRUE(log.HasError(VERSION_ERROR)) << version;
        EXPECT_EQ(sim.GetSimType(), 0u) << "no further key is read";
    }
}

TEST_F(SimulationDriver, TypeMayComeFromAnExtraFileButNotFromAPreset)
{
    // The entries of the config group name further files to merge; the relative name type.cfg
    // resolves because the fixture made m_Tmp the working folder.
    m_Tmp.Write("type.cfg", "simulation = { type = \"Eigenray\"; };");
    {
        Simulation sim;
        LogCapture log;
        ASSERT_TRUE(sim.SetConfig(
            SharedConfigFromText("simulation = { config_version = 1; }; config = { t = \"type.cfg\"; };")));
        EXPECT_EQ(sim.GetSimType(), 2u);
        EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Running Eigenray simulation"));
    }
    {
        ScopedEnv install("TALVORIN_FOLDER", m_Tmp.str());
        std::filesystem::create_directory(m_Tmp.path() / "systems");
        // The preset's type is valid, yet the run is refused as if no type were given: the type
        // has to come from the configuration itself or from its extra files.
        m_Tmp.Write("systems/p.cfg", "system_name = \"P\"; simulation = { type = \"TL\"; };");
        Simulation sim;
        LogCapture log;
        EXPECT_FALSE(
            sim.SetConfig(SharedConfigFromText("simulation = { config_version = 1; }; system = \"P\";")));
        EXPECT_TRUE(log.HasError("Configuration file does not have simulation.type key"));
    }
}

// The archive waits aside, as every output of the run, until the run has succeeded; a driver that
// never ran leaves the earlier archive and no partial file.
TEST_F(SimulationDriver, ArchiveHoldsTheEffectiveConfiguration)
{
    m_Tmp.Write("extra.cfg", "extra = { value = 7; };");
    m_Tmp.Write("archive.cfg", "earlier archive");
    const auto partialFiles = [this] { return talv::test::PartialFiles(m_Tmp.path(), "archive"); };
    {
        // The block bounds the driver's life: the partial file must exist while the driver does
        // and be gone after it, as no run took place.
        Simulation sim;
        ASSERT_TRUE(sim.SetConfig(
            SharedConfigFromText("simulation = { config_version = 1; type = \"TL\"; };"
                                 "config = { archive = \"archive.cfg\"; more = \"extra.cfg\"; };")));
        EXPECT_EQ(talv::test::ReadAll(m_Tmp.path() / "archive.cfg"), "earlier archive");
        const auto partial = partialFiles();
        ASSERT_EQ(partial.size(), 1u);
        EXPECT_EQ(partial.front().extension(), ".cfg");
        Config archived;
        ASSERT_TRUE(archived.LoadConfig(partial.front().string()));
        // The archive is the merged result: the value from extra.cfg is in it, while the entry
        // that named the file is gone, so loading the archive does not need extra.cfg again. The
        // archive key itself stays.
        EXPECT_EQ(archived.GetKeyInt("extra.value"), 7);
        EXPECT_FALSE(archived.KeyExists("config.more"));
        EXPECT_EQ(archived.GetKeyString("config.archive"), std::string("archive.cfg"));
    }
    EXPECT_EQ(talv::test::ReadAll(m_Tmp.path() / "archive.cfg"), "earlier archive");
    EXPECT_TRUE(partialFiles().empty());
}

TEST_F(SimulationDriver, ArchiveThatCannotBeWrittenStopsTheRun)
{
    Simulation sim;
    LogCapture log;
    EXPECT_FALSE(
        sim.SetConfig(SharedConfigFromText("simulation = { config_version = 1; type = \"TL\"; };"
                                           "config = { archive = \"no/such/folder/archive.cfg\"; };")));
    // Refused before anything is written, naming the key.
    EXPECT_TRUE(
        log.HasError("Output files - \"no/such/folder/archive.cfg\" is in a folder that does not exist; "
                     "the run could not write it (config.archive)"));
    // The start message must be absent: the refusal comes before the run is announced.
    EXPECT_FALSE(log.Has(talv::eLogType::Normal, "Running TL simulation"));
}

TEST_F(SimulationDriver, QuickVisualisationKeys)
{
    // The test keeps its pointer to the shared configuration, because SetQuickViz writes its keys
    // into that same object and they are read back here. world_viewer is the integer 0 and
    // time_step is given, to try replacement and preservation.
    auto config =
        SharedConfigFromText("simulation = { config_version = 1; type = \"Imaging\"; };"
                             "visualization = { world_viewer = 0; viewer = { time_step = 1.0; }; };");
    Simulation sim;
    ASSERT_TRUE(sim.SetConfig(config));
    sim.SetQuickViz(false);
    EXPECT_FALSE(config->KeyExists("visualization.ping_files"));
    sim.SetQuickViz(true);
    EXPECT_EQ(config->GetKeyBool("visualization.ping_files"), false);
    EXPECT_EQ(config->GetKeyBool("visualization.target_viewer"), false);
    EXPECT_EQ(config->GetKeyBool("visualization.world_viewer"), true)
        << "a setting of another type is replaced";
    EXPECT_EQ(config->GetKeyBool("visualization.viewer.auto_close"), false);
    EXPECT_EQ(config->GetKeyBool("visualization.viewer.show_beampattern"), true);
    EXPECT_EQ(config->GetKeyBool("visualization.viewer.no_calc"), true);
    EXPECT_EQ(config->GetKeyBool("visualization.viewer.repeat"), false);
    // time_step is a default, not an override: the given 1.0 survives, while the second driver,
    // whose configuration has none, gets 0.25.
    EXPECT_EQ(config->GetKeyFloat("visualization.viewer.time_step"), 1.0);

    auto fresh = SharedConfigFromText("simulation = { config_version = 1; type = \"TL\"; };");
    Simulation other;
    ASSERT_TRUE(other.SetConfig(fresh));
    other.SetQuickViz(true);
    EXPECT_EQ(fresh->GetKeyFloat("visualization.viewer.time_step"), 0.25);
}

TEST_F(SimulationDriver, RunWithoutATypeIsAnInternalError)
{
    // No SetConfig call precedes the run, so the type code is still 0. The run ends before an
    // engine is chosen, which is why the general failure message of the engine runs is absent.
    Simulation sim;
    LogCapture log;
    EXPECT_FALSE(sim.RunSim());
    EXPECT_TRUE(log.HasError("Internal error determining simulation type"));
    EXPECT_FALSE(log.HasError("Running simulation failed"));
}

TEST_F(SimulationDriver, TimeSeriesRunsItsEngineWithoutHoldingIt)
{
    Simulation sim;
    // npings is a deprecated key; it is what gives the one warning counted below.
    ASSERT_TRUE(sim.SetConfig(SharedConfigFromText(
        "simulation = { config_version = 1; type = \"Time Series\"; }; platforms = { npings = 2; };")));
    // The capture starts after SetConfig, so the counts cover the run alone.
    LogCapture log;
    EXPECT_FALSE(sim.RunSim()) << "the engine's set-up stops at the missing magic text";
    EXPECT_TRUE(log.HasError("Simulation string must be 'TALVORIN'. Could not verify that this is a TALVORIN "
                             "configuration file. (simulation.simulation)"));
    EXPECT_EQ(log.Count(talv::eLogType::Error, "not available yet"), 0);
    EXPECT_TRUE(log.HasError("Running simulation failed"));
    EXPECT_EQ(log.Count(talv::eLogType::Warning), 1) << "the deprecated-key warning of the engine set-up";
    // IsFinished tells held from not held here: false means no engine, while the Imaging test
    // below gets true after an equally failed run.
    EXPECT_FALSE(sim.IsFinished()) << "the one-shot engine is not held by the driver";
    EXPECT_TRUE(sim.PingDurations().empty());
}

TEST_F(SimulationDriver, ImagingEngineStaysHeldAfterItsRun)
{
    Simulation sim;
    EXPECT_FALSE(sim.IsFinished()) << "no engine before the run";
    sim.RequestStop(); // nothing held: no effect, no crash
    ASSERT_TRUE(
        sim.SetConfig(SharedConfigFromText("simulation = { config_version = 1; type = \"Imaging\"; };")));
    LogCapture log;
    EXPECT_FALSE(sim.RunSim()) << "the set-up stops at the missing magic text";
    EXPECT_TRUE(log.HasError("Running simulation failed"));
    // A failed set-up still leaves the engine in the driver, so a caller can ask for its end and
    // its ping durations, which are empty because no ping was run.
    EXPECT_TRUE(sim.IsFinished()) << "the engine is still held and reports its end";
    EXPECT_TRUE(sim.PingDurations().empty());
}

TEST_F(SimulationDriver, RayTraceEigenrayAndTransmissionLossRunTheirEngines)
{
    // Without the magic text each engine's set-up stops at its first step.
    for (const char* type : {"Ray Trace", "Eigenray", "TL"})
    {
        Simulation sim;
        ASSERT_TRUE(sim.SetConfig(SharedConfigFromText(
            std::string("simulation = { config_version = 1; type = \"") + type + "\"; };")));
        LogCapture log;
        EXPECT_FALSE(sim.RunSim());
        EXPECT_TRUE(
            log.HasError("Simulation string must be 'TALVORIN'. Could not verify that this is a TALVORIN "
                         "configuration file. (simulation.simulation)"))
            << type;
        EXPECT_TRUE(log.HasError("Running simulation failed"));
        EXPECT_FALSE(sim.IsFinished()) << "no engine is held after these runs";
    }
}
