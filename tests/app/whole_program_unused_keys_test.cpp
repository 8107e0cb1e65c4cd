// Keys a run never used, as the real program reports them: a misspelt key or group is named in one
// warning with the known name it resembles, and no shipped example draws such a warning.

#include "ProgramRunner.h"

#include "config/Config.h"
#include "core/Files.h"
#include "core/StringUtilities.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using talv::test::ReadWhole;
using talv::test::RunProgram;
using talv::test::SProgramResult;
using talv::test::TempFolder;

namespace
{

const fs::path EXAMPLES = fs::path(TALV_SOURCE_DIR) / "examples";

// The console lines that report an unused key or group.
std::vector<std::string> UnusedKeyLines(const std::string& console)
{
    std::vector<std::string> lines;
    for (const std::string& line : talv::SplitString(console, '\n'))
        if (line.find("was not used") != std::string::npos)
            lines.push_back(line);
    return lines;
}

// `text` with the first `from` replaced by `to`; a `from` that is not there fails the test.
std::string ReplacedChecked(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

TEST(UnusedKeysRun, MisspeltKeyOrGroupIsNamedInOneWarning)
{
    const std::string example = ReadWhole(EXAMPLES / "first-look.cfg");
    struct SCase
    {
        const char* m_Name;
        std::string m_Text;
        const char* m_Warning;
    };
    const SCase cases[] = {
        {"a misspelt key",
         ReplacedChecked(example, "  range_max = 1000.0;", "  range_max = 1000.0;\n  rnage_max = 2000.0;"),
         "Configuration file - Key propagation.rnage_max was not used (did you mean propagation.range_max?)"},
        {"a misspelt group", ReplacedChecked(example, "\npropagation =", "\npropagaton ="),
         "Configuration file - Group propagaton was not used (did you mean propagation?)"},
    };
    for (const SCase& c : cases)
    {
        TempFolder tmp;
        tmp.Write("run.cfg", c.m_Text);
        const SProgramResult r = RunProgram({"run.cfg"}, tmp.path());
        // The run goes on with what it has, as before; the stray key is now named.
        EXPECT_EQ(r.m_ExitCode, 0) << c.m_Name;
        const std::vector<std::string> lines = UnusedKeyLines(r.m_Stdout);
        ASSERT_EQ(lines.size(), 1u) << c.m_Name << "\n" << r.m_Stdout;
        EXPECT_NE(lines[0].find(c.m_Warning), std::string::npos) << c.m_Name << ": " << lines[0];
        EXPECT_NE(lines[0].find("Warning"), std::string::npos) << lines[0];
        // The log file holds it too.
        EXPECT_NE(ReadWhole(tmp.path() / "first-look.log").find(c.m_Warning), std::string::npos) << c.m_Name;
    }
}

// A list holding a text under a key nothing reads is dropped with the load error, once, and the run goes on.
TEST(UnusedKeysRun, TextListUnderAKeyNothingReadsIsDroppedAndTheRunGoesOn)
{
    TempFolder tmp;
    tmp.Write("run.cfg", ReadWhole(EXAMPLES / "eigenray.cfg") + "\nnotes = (\"a\", \"b\");\n");
    const SProgramResult r = RunProgram({"run.cfg"}, tmp.path());
    EXPECT_EQ(r.m_ExitCode, 0) << r.m_Stdout;
    const std::string error = "Error! Configuration file - List has a non-numeric element (notes)";
    const std::size_t at = r.m_Stdout.find(error);
    ASSERT_NE(at, std::string::npos) << r.m_Stdout;
    EXPECT_EQ(r.m_Stdout.find(error, at + 1), std::string::npos) << "said once";
    EXPECT_EQ(r.m_Stdout.find("Running simulation failed"), std::string::npos) << r.m_Stdout;
}

// A key of a known name that only another motion reads: the run goes on without it, and names it.
TEST(UnusedKeysRun, KeyTheMotionDoesNotReadIsNamed)
{
    struct SCase
    {
        const char* m_Example;
        const char* m_From;
        const char* m_To;
        const char* m_Log;
        const char* m_Warning;
    };
    const SCase cases[] = {
        {"time-series.cfg", "position = [0.0, 0.0, 20.0];", "position = [0.0, 0.0, 20.0]; speed = 100.5;",
         "time-series.log",
         "Configuration file - Key platforms.projector.speed was not used: the Stationary motion "
         "(platforms.projector.motion) does not read it"},
        {"time-series.cfg", "position = [500.0, 0.0, 32.0];", "position = [500.0, 0.0, 32.0]; speed = -1;",
         "time-series.log",
         "Configuration file - Key platforms.receiver.speed was not used: the Stationary motion "
         "(platforms.receiver.motion) does not read it"},
        {"imaging.cfg", "num_pings = 8;", "num_pings = 1; roll = 5.0;", "imaging.log",
         "Configuration file - Key platforms.roll was not used: the Linear motion (platforms.motion) does "
         "not read it"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Warning);
        TempFolder tmp;
        tmp.Write("run.cfg", ReplacedChecked(ReadWhole(EXAMPLES / c.m_Example), c.m_From, c.m_To));
        const SProgramResult r = RunProgram({"run.cfg"}, tmp.path());
        EXPECT_EQ(r.m_ExitCode, 0);
        const std::vector<std::string> lines = UnusedKeyLines(r.m_Stdout);
        ASSERT_EQ(lines.size(), 1u) << r.m_Stdout;
        EXPECT_NE(lines[0].find("Warning: " + std::string(c.m_Warning)), std::string::npos) << lines[0];
        EXPECT_NE(ReadWhole(tmp.path() / c.m_Log).find(c.m_Warning), std::string::npos);
    }
}

// A known key put in another group is pointed to the group that reads it; the run goes on without it.
TEST(UnusedKeysRun, KeyInTheWrongGroupIsPointedToItsGroup)
{
    struct SCase
    {
        talv::test::ExampleEdits m_Edits;
        const char* m_Warning;
    };
    const SCase cases[] = {
        {{{"num_threads = 2;", "num_threads = 2; num_pings = 4;"}},
         "Configuration file - Key calc.num_pings was not used (did you mean platforms.num_pings?)"},
        {{{"pulse_length = 0.001;", "pulse_length = 0.001; sample_frequency = 40000.0;"}},
         "Configuration file - Key sonars.projector.sample_frequency was not used (did you mean "
         "sonars.receiver.sample_frequency?)"},
        {{{"surface = { model = \"TR9407\"; wind = 3.0; };",
           "surface = { model = \"TR9407\"; wind = 3.0; }; wind = 5.0;"}},
         "Configuration file - Key environment.wind was not used (did you mean environment.surface.wind?)"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Warning);
        // One ping without the sea floor's echoes: the run ends in about a second.
        talv::test::ExampleEdits edits = {{"num_pings = 8;", "num_pings = 1;"},
                                          {"bottom_reverb = true;", "bottom_reverb = false;"}};
        edits.insert(edits.end(), c.m_Edits.begin(), c.m_Edits.end());
        const std::string text = talv::test::EditedExample("imaging.cfg", edits);
        ASSERT_FALSE(text.empty());
        TempFolder tmp;
        tmp.Write("run.cfg", text);
        const SProgramResult r = RunProgram({"run.cfg"}, tmp.path());
        EXPECT_EQ(r.m_ExitCode, 0) << r.m_Stdout;
        const std::vector<std::string> lines = UnusedKeyLines(r.m_Stdout);
        ASSERT_EQ(lines.size(), 1u) << r.m_Stdout;
        EXPECT_NE(lines[0].find("Warning: " + std::string(c.m_Warning)), std::string::npos) << lines[0];
    }
}

TEST(UnusedKeysRun, MisspeltTypeIsNamedWhenTheSetUpFails)
{
    TempFolder tmp;
    tmp.Write("run.cfg", ReplacedChecked(ReadWhole(EXAMPLES / "first-look.cfg"), "  type = ", "  tpye = "));
    const SProgramResult r = RunProgram({"run.cfg"}, tmp.path());
    EXPECT_EQ(r.m_ExitCode, 4);
    const std::vector<std::string> lines = UnusedKeyLines(r.m_Stdout);
    ASSERT_EQ(lines.size(), 1u) << r.m_Stdout;
    EXPECT_NE(lines[0].find("Key simulation.tpye was not used (did you mean simulation.type?)"),
              std::string::npos)
        << lines[0];
}

// Every example that writes an HDF5 result, as a user runs it and then with that result as its
// configuration: no key goes unused. (ExamplesRun runs every example and refuses any warning, an
// unused key included; the others are not run twice.) Imaging runs are cut to two pings, which changes
// no key's name; a time series keeps its one shot.
TEST(UnusedKeysRun, ExamplesWithHdf5ResultsAndTheirResultsRunWithNoUnusedKeyWarning)
{
    TempFolder tmp;
    const fs::path folder = tmp.path() / "examples";
    fs::copy(EXAMPLES, folder, fs::copy_options::recursive);

    const std::vector<std::string> names = talv::ListFilenames(folder.string(), ".cfg$");
    ASSERT_GE(names.size(), 7u);
    int reruns = 0;
    for (const std::string& name : names)
    {
        const talv::config::Config example(name);
        const std::string output = example.GetKeyString("output.file").value_or("");
        if (fs::path(output).extension() != ".h5")
            continue;
        const std::string text = ReadWhole(name);
        // A time series computes one shot: its count of 1 stays.
        if (example.GetKeyString("simulation.type").value_or("") != "Time Series")
            std::ofstream(name) << std::regex_replace(text, std::regex("num_pings = [0-9]+;"),
                                                      "num_pings = 2;");
        const SProgramResult r = RunProgram({fs::path(name).filename().string()}, folder);
        EXPECT_EQ(r.m_ExitCode, 0) << name << "\n" << r.m_Stdout;
        EXPECT_EQ(UnusedKeyLines(r.m_Stdout), std::vector<std::string>()) << name;

        // An HDF5 result holds the run's configuration with the keys the set-up wrote back; given
        // as the configuration, it runs again with none of them reported.
        const std::string again = "again-" + output;
        fs::copy_file(folder / output, folder / again);
        const SProgramResult rerun = RunProgram({again}, folder);
        EXPECT_EQ(rerun.m_ExitCode, 0) << again << "\n" << rerun.m_Stdout;
        EXPECT_EQ(UnusedKeyLines(rerun.m_Stdout), std::vector<std::string>()) << again;
        ++reruns;
    }
    EXPECT_GE(reruns, 3) << "the imaging and time-series examples write HDF5 results";
}
