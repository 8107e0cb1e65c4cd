// The engine base: the common set-up step, the log keys, the output-kind decision and the unit
// readers.

#include "simulation/SimBase.h"

#include "config/Config.h"
#include "core/Logger.h"
#include "numerics/Units.h"
#include "support/ConfigText.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

using talv::DetermineOutputFile;
using talv::SimBase;
using talv::config::Config;
using talv::test::LogCapture;
using talv::test::ScopedWorkingFolder;
using talv::test::SharedConfigFromText;
using talv::test::TempFolder;

namespace
{

// The same text is expected whether the value is wrong, the key is missing or the value is a
// number.
const char* const MAGIC_ERROR = "Simulation string must be 'TALVORIN'. Could not verify that this is a "
                                "TALVORIN configuration file. (simulation.simulation)";

// Runs in a fresh working folder so that the log file and output folders land there.
class SimBaseSetup : public ::testing::Test
{
protected:
    // m_Tmp is declared before m_Cwd, so the folder exists when its path is passed on. Destruction
    // runs the other way round, so m_Cwd goes before the folder is removed. Keep the two members
    // in this order.
    SimBaseSetup() : m_Cwd(m_Tmp.path()) {}
    // The logger is one object for the whole process. The destructor body runs before the members
    // are destroyed, so the log file is closed while its folder still exists, and the next test
    // doesn't inherit it.
    ~SimBaseSetup() override { talv::Logger::Instance().Close(); }
    TempFolder m_Tmp;
    ScopedWorkingFolder m_Cwd;
};

} // namespace

TEST_F(SimBaseSetup, MagicTextMustStartWithTheProgramName)
{
    struct SCase
    {
        const char* m_Text;
        bool m_bPasses;
    };
    // The text is compared by prefix and with regard to case: "TALVORIN v0.22 anything" passes,
    // while "talvorin" and the too short "TALV" fail. The last two rows cover a missing key and a
    // number in place of text.
    const SCase cases[] = {
        {"simulation = { simulation = \"TALVORIN\"; };", true},
        {"simulation = { simulation = \"TALVORIN v0.22 anything\"; };", true},
        {"simulation = { simulation = \"talvorin\"; };", false},
        {"simulation = { simulation = \"TALV\"; };", false},
        {"simulation = { type = \"Ray Trace\"; };", false},
        {"simulation = { simulation = 3; };", false},
    };
    for (const SCase& c : cases)
    {
        LogCapture log;
        SimBase engine(SharedConfigFromText(c.m_Text));
        EXPECT_EQ(engine.SetupCommon(), c.m_bPasses) << c.m_Text;
        // Checked in both directions: a refused text must log the error, and an accepted one must
        // not.
        EXPECT_EQ(log.HasError(MAGIC_ERROR), !c.m_bPasses) << c.m_Text;
    }
}

TEST_F(SimBaseSetup, CreatesEveryMissingFolderOfTheOutputFile)
{
    SimBase engine(SharedConfigFromText(
        R"(simulation = { simulation = "TALVORIN"; }; output = { file = "out/run1/staves.h5"; };)"));
    ASSERT_TRUE(engine.SetupCommon());
    // The configured path is relative, so it resolves against the working folder, which is m_Tmp
    // here.
    EXPECT_TRUE(std::filesystem::is_directory(m_Tmp.path() / "out" / "run1"));
    // Set-up prepares the folders only; the result file itself doesn't exist yet.
    EXPECT_FALSE(std::filesystem::exists(m_Tmp.path() / "out" / "run1" / "staves.h5"));
}

TEST_F(SimBaseSetup, DeprecatedOutputNameCreatesNoFolder)
{
    // The configuration is kept in a local because it is handed to DetermineOutputFile below,
    // after the engine has used it.
    auto config =
        SharedConfigFromText(R"(simulation = { simulation = "TALVORIN"; output_file = "old/staves.h5"; };)");
    SimBase engine(config);
    ASSERT_TRUE(engine.SetupCommon());
    // Only output.file leads to folders being made, so a run that still uses
    // simulation.output_file gets none from this step.
    EXPECT_FALSE(std::filesystem::exists(m_Tmp.path() / "old"));
    // The output-kind decision still finds the name under the old key.
    const auto [name, kind] = DetermineOutputFile(config.get());
    // The name comes back as written, folder part included.
    EXPECT_EQ(name, "old/staves.h5");
    EXPECT_EQ(kind, talv::eOutHDF5);
}

TEST_F(SimBaseSetup, OutputFolderThatCannotBeCreatedFailsTheSetup)
{
    // A plain file stands where the output folder's parent should be.
    m_Tmp.Write("blocker", "x");
    LogCapture log;
    SimBase engine(SharedConfigFromText(
        R"(simulation = { simulation = "TALVORIN"; }; output = { file = "blocker/sub/a.txt"; };)"));
    // "blocker" is a regular file, so "blocker/sub" can't be made below it, and the set-up has to
    // report that by returning false.
    EXPECT_FALSE(engine.SetupCommon());
    // The message quotes the whole configured path with its file name, not just the folder that
    // failed.
    EXPECT_EQ(log.Count(talv::eLogType::Error, "Could not create folder blocker/sub/a.txt for output file"),
              1);
}

TEST_F(SimBaseSetup, RunNameComesFromNameThenSimulationName)
{
    {
        SimBase engine(SharedConfigFromText(R"(name = "first"; simulation = { simulation = "TALVORIN"; };)"));
        // The top-level name is already available after construction, before any set-up step.
        EXPECT_EQ(engine.Name(), "first");
        ASSERT_TRUE(engine.SetupCommon());
        // Without simulation.name, the set-up leaves the name it found at construction alone.
        EXPECT_EQ(engine.Name(), "first");
    }
    LogCapture log;
    SimBase engine(SharedConfigFromText(
        R"(name = "first"; simulation = { simulation = "TALVORIN"; name = "second"; };)"));
    ASSERT_TRUE(engine.SetupCommon());
    // simulation.name takes precedence once SetupCommon() has run, so "first" gives way to
    // "second".
    EXPECT_EQ(engine.Name(), "second");
    EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Simulation name: second"));
}

TEST_F(SimBaseSetup, LogKeysSetTheLogger)
{
    talv::Logger& logger = talv::Logger::Instance();
    // Both switches start as the opposite of what is expected below, so the checks prove that the
    // set-up changed them rather than finding them that way.
    logger.SetIsVerbose(false);
    logger.SetFlushes(false);
    SimBase engine(SharedConfigFromText(R"(simulation = { simulation = "TALVORIN"; };
        log = { file = "my.log"; verbose = true; };)"));
    ASSERT_TRUE(engine.SetupCommon());
    EXPECT_TRUE(logger.IsVerbose());
    // A missing log.flush means flushing after every entry.
    EXPECT_TRUE(logger.Flushes());
    // Only the last path component is compared, so the check doesn't depend on whether LogName()
    // gives a folder as well.
    EXPECT_EQ(std::filesystem::path(logger.LogName()).filename(), "my.log");
    EXPECT_TRUE(std::filesystem::exists(m_Tmp.path() / "my.log"));

    // log.verbose absent: the verbosity stays as it was.
    SimBase second(
        SharedConfigFromText(R"(simulation = { simulation = "TALVORIN"; }; log = { flush = false; };)"));
    ASSERT_TRUE(second.SetupCommon());
    EXPECT_TRUE(logger.IsVerbose());
    // An explicit false wins over the flushing that a missing key would give.
    EXPECT_FALSE(logger.Flushes());
    // The second configuration has a log group but no file key, so the default name replaces the
    // "my.log" left by the first engine.
    EXPECT_EQ(std::filesystem::path(logger.LogName()).filename(), "TALVLogFile.txt");
    // Later tests share this logger, so its switches are put to fixed values instead of staying
    // verbose and unflushed.
    logger.SetIsVerbose(false);
    logger.SetFlushes(true);
}

TEST(DetermineOutputFile, KindByExtension)
{
    struct SCase
    {
        const char* m_Value;
        const char* m_Name;
        talv::eOutFormat m_Kind;
    };
    // Extensions are matched without regard to case, but the name is returned exactly as written.
    // "none" counts only as the whole value, so "none.txt" is an ordinary text file. Both "none"
    // and an unknown extension give an empty name, so a caller must look at the kind to tell them
    // apart.
    const SCase cases[] = {
        {"none", "", talv::eOutNone},
        {"NONE", "", talv::eOutNone},
        {"staves.H5", "staves.H5", talv::eOutHDF5},
        {"a/staves.hdf5", "a/staves.hdf5", talv::eOutHDF5},
        {"staves.Json", "staves.Json", talv::eOutJSON},
        {"staves.txt", "staves.txt", talv::eOutText},
        {"staves.dat", "", talv::eOutUndetermined},
        {"staves", "", talv::eOutUndetermined},
        {"none.txt", "none.txt", talv::eOutText},
    };
    for (const SCase& c : cases)
    {
        LogCapture log;
        const auto config = SharedConfigFromText(std::string("output = { file = \"") + c.m_Value + "\"; };");
        const auto [name, kind] = DetermineOutputFile(config.get());
        EXPECT_EQ(name, c.m_Name) << c.m_Value;
        EXPECT_EQ(kind, c.m_Kind) << c.m_Value;
        // An unknown extension logs no error here; eOutUndetermined is the only sign of it.
        EXPECT_EQ(log.Count(talv::eLogType::Error), 0) << c.m_Value;
    }
}

TEST(DetermineOutputFile, MissingKeyIsAnError)
{
    LogCapture log;
    const auto config = SharedConfigFromText("simulation = { type = \"Imaging\"; };");
    const auto [name, kind] = DetermineOutputFile(config.get());
    EXPECT_EQ(name, "");
    // The returned pair is the same as for "staves.dat"; only the logged error sets the missing
    // key apart.
    EXPECT_EQ(kind, talv::eOutUndetermined);
    EXPECT_TRUE(log.HasError("Output file or \"none\" must be specified in output.file key"));
}

TEST(SimBase, UnitReadersConvertAndFallBack)
{
    const auto config = SharedConfigFromText(R"(a = "2 km"; b = 3.5; c = "fast";)");
    const SimBase engine(config);
    // A text with a unit is converted, so "2 km" gives 2000 m, while the bare 3.5 is taken to be
    // in the requested unit already.
    EXPECT_DOUBLE_EQ(engine.GetUnitValue("a", talv::eUnits::Meters).value(), 2000.0);
    EXPECT_DOUBLE_EQ(engine.GetUnitValue("b", talv::eUnits::Meters).value(), 3.5);
    // Without a default, a missing key gives an empty optional. With one, as in the next check,
    // the result is a plain number.
    EXPECT_FALSE(engine.GetUnitValue("missing", talv::eUnits::Meters).has_value());
    EXPECT_DOUBLE_EQ(engine.GetUnitValue("missing", talv::eUnits::Meters, 7.0), 7.0);
    EXPECT_DOUBLE_EQ(engine.GetLength("a")->m(), 2000.0);
    // A text that can't be read as a length gives an empty result, just as a missing key does for
    // GetUnitValue.
    EXPECT_FALSE(engine.GetLength("c").has_value());
}

TEST(SimBase, FlagsAndDefaults)
{
    // No set-up step is run, so these are the answers of a freshly built base engine, and
    // Cleanup() has to succeed without one.
    SimBase engine(SharedConfigFromText("x = 1;"));
    EXPECT_FALSE(engine.IsImaging());
    EXPECT_FALSE(engine.IsFinished());
    EXPECT_TRUE(engine.PingDurations().empty());
    EXPECT_TRUE(engine.Cleanup());
    EXPECT_TRUE(engine.SetupUseGpu());
    EXPECT_EQ(engine.EstimateListeningRange(100.0), 0.0);
    EXPECT_EQ(engine.Name(), "");
}

TEST(SimBase, ConstructionReportsDeprecatedKeys)
{
    // The capture must exist before the engine, because the warning is logged by the constructor
    // and SetupCommon() is never called here.
    LogCapture log;
    SimBase engine(SharedConfigFromText(R"(simulation = { output_file = "a.h5"; };)"));
    EXPECT_EQ(log.Count(talv::eLogType::Warning, "simulation.output_file"), 1);
}
