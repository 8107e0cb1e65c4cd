// Keys a run never used, as the real program reports them: a misspelt key or group is named in one
// warning with the known name it resembles, and no shipped example draws such a warning.

#include "BellhopFolder.h"
#include "ProgramRunner.h"

#include "config/Config.h"
#include "config/KnownKeys.h"
#include "config/NormalizeConfig.h"
#include "core/Files.h"
#include "core/StringUtilities.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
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

// --- Keys a run type does not read ---

namespace
{

// The warning lines of a console, without their times, in order.
std::vector<std::string> WarningLines(const std::string& console)
{
    std::vector<std::string> lines;
    for (const std::string& line : talv::SplitString(console, '\n'))
    {
        const std::size_t at = line.find("Warning: ");
        if (at != std::string::npos)
            lines.push_back(line.substr(at));
    }
    return lines;
}

// The regular files of a folder but the configuration, the log and the archive, each with its bytes.
std::map<std::string, std::string> OutputFiles(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name == "run.cfg" || entry.path().extension() == ".log" ||
            entry.path().extension() == ".archive")
            continue;
        files[name] = ReadWhole(entry.path());
    }
    return files;
}

// A run of an example of each run type, small enough to end in seconds.
struct SRunTypeExample
{
    talv::config::eRunType m_Run;
    const char* m_Example;
    talv::test::ExampleEdits m_Edits;
};

std::vector<SRunTypeExample> RunTypeExamples()
{
    return {
        {talv::config::eRunRayTrace, "first-look.cfg", {}},
        {talv::config::eRunEigenray, "eigenray.cfg", {}},
        {talv::config::eRunTransmissionLoss, "tl-bellhop.cfg", {}},
        {talv::config::eRunImaging,
         "imaging.cfg",
         {{"num_pings = 8;", "num_pings = 1;"},
          {"num_threads = 2;", "num_threads = 1;"}, // one thread: sums in one order, staves to the bit
          {"bottom_reverb = true;", "bottom_reverb = false;"},
          {"file = \"imaging-staves.h5\";", "file = \"staves.txt\";"}}},
        {talv::config::eRunTimeSeries,
         "time-series.cfg",
         {{"file = \"time-series.h5\";", "file = \"ts.txt\";"}}},
    };
}

// Every known key (by its current name; a name the user chooses as "mine") that the run type does not read.
// The target list among them names a file that is not there: a run that does not read it opens nothing.
std::vector<std::string> KeysNotReadBy(talv::config::eRunType run)
{
    std::set<std::string> oldNames;
    for (const talv::config::SKeyRename& rename : talv::config::DeprecatedKeyTable())
        oldNames.insert(rename.m_OldName);
    std::vector<std::string> keys;
    for (const std::string& pattern : talv::config::KnownKeyPatterns())
    {
        std::string key = std::regex_replace(pattern, std::regex("\\*"), "mine");
        if ((talv::config::RunTypesReading(key) & run) == 0 && oldNames.count(key) == 0)
            keys.push_back(key);
    }
    return keys;
}

} // namespace

// For each run type, one run given every key it does not read: each key is named once as not used by that
// run type, nothing else is said that the run without them does not say, the outputs are byte for byte
// those of the run without them, and the archive keeps the keys as given.
TEST(RunTypeKeys, EveryKeyARunTypeDoesNotReadIsNamedOnceAndChangesNothing)
{
    const talv::test::SBellhopFolder bellhop;
    const talv::test::EnvChanges env{{"BELLHOP_PATH", bellhop.m_Bin.path().string()}};
    for (const SRunTypeExample& example : RunTypeExamples())
    {
        const std::string type = talv::config::RunTypeName(example.m_Run);
        SCOPED_TRACE(type);
        const std::string text = talv::test::EditedExample(example.m_Example, example.m_Edits);
        ASSERT_FALSE(text.empty()) << example.m_Example;
        talv::config::Config given;
        ASSERT_TRUE(given.LoadConfigFromString(text));
        given.SetKeyString("config.archive", "run.cfg.archive");
        const std::string plain = given.SaveConfigToString();
        const std::vector<std::string> keys = KeysNotReadBy(example.m_Run);
        ASSERT_GT(keys.size(), 10u);
        for (const std::string& key : keys)
            ASSERT_TRUE(given.SetKeyInt(key, 1)) << key;
        const std::string extended = given.SaveConfigToString();

        TempFolder without;
        TempFolder with;
        without.Write("run.cfg", plain);
        with.Write("run.cfg", extended);
        const SProgramResult base = RunProgram({"run.cfg"}, without.path(), env);
        const SProgramResult r = RunProgram({"run.cfg"}, with.path(), env);
        ASSERT_EQ(base.m_ExitCode, 0) << base.m_Stdout;
        EXPECT_EQ(r.m_ExitCode, 0) << r.m_Stdout;

        // One warning per key, and the run's other warnings are those of the run without them.
        std::vector<std::string> others;
        std::map<std::string, int> named;
        for (const std::string& line : WarningLines(r.m_Stdout))
        {
            // Set aside for the run type: "... is not used by a(n) {type} run"; a key of the example that
            // its own choices leave idle ("... is not used by this {type} run") is said by both runs.
            std::size_t at = line.find(" is not used by a ");
            if (at == std::string::npos)
                at = line.find(" is not used by an ");
            if (at == std::string::npos)
            {
                others.push_back(line);
                continue;
            }
            const std::string key = line.substr(std::string("Warning: Configuration file - ").size(),
                                                at - std::string("Warning: Configuration file - ").size());
            ++named[key];
            EXPECT_EQ(line,
                      "Warning: Configuration file - " + talv::config::NotUsedByRunText(key, example.m_Run));
        }
        EXPECT_EQ(others, WarningLines(base.m_Stdout));
        EXPECT_EQ(named.size(), keys.size());
        for (const std::string& key : keys)
            EXPECT_EQ(named[key], 1) << key;
        EXPECT_EQ(r.m_Stdout.find("was not used"), std::string::npos) << r.m_Stdout;

        const std::map<std::string, std::string> outputs = OutputFiles(without.path());
        const std::map<std::string, std::string> withKeys = OutputFiles(with.path());
        EXPECT_GE(outputs.size(), 1u);
        EXPECT_EQ(outputs.size(), withKeys.size());
        for (const auto& [name, bytes] : outputs)
        {
            const auto other = withKeys.find(name);
            EXPECT_TRUE(other != withKeys.end() && other->second == bytes) << name << " differs";
        }

        const talv::config::Config archive((with.path() / "run.cfg.archive").string());
        for (const std::string& key : keys)
            EXPECT_EQ(archive.GetKeyInt(key), 1) << key;
    }
}

// Keys that do not act in one run type, one row each: the run ends as the words say, without the words of
// a key that acts, and its result is that of the run without the key.
TEST(RunTypeKeys, KeysThatDoNotActInARunTypeAreNamedAndLeaveTheResult)
{
    struct SRow
    {
        const char* m_Example;
        talv::test::ExampleEdits m_Edits;
        const char* m_Result;
        int m_ExitCode;
        std::vector<std::string> m_Said;
        std::vector<std::string> m_NotSaid;
        std::vector<std::string> m_NotWritten = {};
    };
    const talv::test::ExampleEdits oneTimeSeries = {{"file = \"time-series.h5\";", "file = \"ts.txt\";"}};
    const auto timeSeries = [&](const char* from, const char* to)
    {
        talv::test::ExampleEdits edits = oneTimeSeries;
        edits.emplace_back(from, to);
        return edits;
    };
    const SRow rows[] = {
        // A time series computes the direct arrival between its platforms: no echo switch acts.
        {"time-series.cfg",
         timeSeries(
             "apply_signal = true;",
             "apply_signal = true; bottom_reverb = false; surface_reverb = true; target_scatter = false;"),
         "ts.txt",
         0,
         {"Configuration file - calc.bottom_reverb is not used by a Time Series run",
          "Configuration file - calc.surface_reverb is not used by a Time Series run",
          "Configuration file - calc.target_scatter is not used by a Time Series run"},
         {"calc.bottom_reverb key is false", "calc.target key is false"}},
        // Bellhop's own rules: its sea surface is a pressure-release boundary and it follows each ray to
        // the end of the range; the wind is read by no transmission-loss run.
        {"tl-bellhop.cfg",
         {{"depth_inc = 1.0;", "depth_inc = 1.0; bounce_surf_max = 5; bounce_btm_max = 5;"},
          {"type = \"Coarse Silt\";\n  };",
           "type = \"Coarse Silt\";\n  };\n  surface = { model = \"Mirror\"; wind = 5.0; };"}},
         "tl-bellhop.env",
         0,
         {"Configuration file - environment.surface.model is not used by the Bellhop model: its sea surface "
          "is a "
          "pressure-release boundary",
          "Configuration file - propagation.bounce_surf_max is not used by the Bellhop model: it follows "
          "each ray "
          "to the end of the range, however often it reflects",
          "Configuration file - propagation.bounce_btm_max is not used by the Bellhop model: it follows each "
          "ray "
          "to the end of the range, however often it reflects",
          "Configuration file - environment.surface.wind is not used by a Transmission Loss run"},
         {"Using surface model", "Multipath bounce limits"}},
        // A geometric ray trace traces each ray from its source: the range minimum is checked, then named.
        {"ray-trace.cfg",
         {{"range_min = 0.0;", "range_min = 100.0;"}},
         "ray-trace-rays.txt",
         0,
         {"Propagation - propagation.range_min = 100 m is not used by a geometric ray trace: each ray is "
          "traced "
          "from its source",
          "Propagating to 800 m in 20 m increments"},
         {"Propagating from"}},
        // No run reads the listening time: the range window is set by propagation.range_max.
        {"eigenray.cfg",
         {{"position = [500.0, 0.0, 25.0];", "position = [500.0, 0.0, 25.0]; listening_time = 0.5;"}},
         "eigenrays.txt",
         0,
         {"Configuration file - sonars.receiver.listening_time is not used by an Eigenray run"},
         {"ignoring listening_time"}},
        // A key no run reads that names an existing output is no file of the run: the run writes its result.
        {"ray-trace.cfg",
         {{"model = \"Geometric\";", "model = \"Geometric\"; old_result = \"ray-trace-rays.txt\";"}},
         "ray-trace-rays.txt",
         0,
         {"Configuration file - Key propagation.old_result was not used"},
         {"a file the run reads"}},
        // Nor is one that names a file of a run type that does not read it.
        {"ray-trace.cfg",
         {{"model = \"Geometric\";", "model = \"Geometric\";\n  eigenrays = \"ray-trace-rays.txt\";"}},
         "ray-trace-rays.txt",
         0,
         {"Configuration file - propagation.eigenrays is not used by a Ray Trace run"},
         {"a file the run reads"}},
        // The point source of a ray trace, an eigenray or a transmission-loss run takes no element size or
        // beam pattern: no beam pattern is written, and one named as the run's result refuses nothing.
        {"first-look.cfg",
         {{"model = \"Omni\";", "model = \"Omni\"; beampattern_output_file = \"bp.txt\";"}},
         "first-look-rays.txt",
         0,
         {"Configuration file - sonars.projector.beampattern_output_file is not used by a Ray Trace run"},
         {"beam pattern"},
         {"bp.txt"}},
        {"eigenray.cfg",
         {{"position = [500.0, 0.0, 25.0];",
           "position = [500.0, 0.0, 25.0]; beampattern_output_file = \"eigenrays.txt\";"}},
         "eigenrays.txt",
         0,
         {"Configuration file - sonars.receiver.beampattern_output_file is not used by an Eigenray run"},
         {"beam pattern", "Output files"}},
        {"tl-bellhop.cfg",
         {{"model = \"Omni\";", "model = \"Omni\"; beampattern_output_file = \"bp.txt\";"}},
         "tl-bellhop.env",
         0,
         {"Configuration file - sonars.projector.beampattern_output_file is not used by a Transmission Loss "
          "run"},
         {"beam pattern"},
         {"bp.txt"}},
        // Two names of one key: the one the run takes, and the other named once (an out-of-range value
        // under it is not checked).
        {"time-series.cfg",
         timeSeries("num_pings = 1;", "num_pings = 1; npings = 0;"),
         "ts.txt",
         0,
         {"Configuration file - platforms.projector.npings is not used: platforms.projector.num_pings, "
          "another "
          "name of it, is given and taken"},
         {"number of pings"}},
        {"eigenray.cfg",
         {{"position = [500.0, 0.0, 25.0];", "position = [500.0, 0.0, 25.0]; pos = [400.0, 0.0, 25.0];"}},
         "eigenrays.txt",
         0,
         {"Configuration file - sonars.receiver.pos is not used: sonars.receiver.position, another name of "
          "it, is given and taken"},
         {"deprecated"}},
        // Both platforms of this time series are placed by their positions: the depth is no platform's.
        {"time-series.cfg",
         timeSeries("platforms = {", "platforms = {\n  depth = -5.0;"),
         "ts.txt",
         0,
         {"Configuration file - Key platforms.depth was not used: the position given "
          "(platforms.projector.position) places the platform"},
         {"depth of -5"}},
    };
    const talv::test::SBellhopFolder bellhop;
    const talv::test::EnvChanges env{{"BELLHOP_PATH", bellhop.m_Bin.path().string()}};
    for (const SRow& row : rows)
    {
        SCOPED_TRACE(row.m_Said.front());
        talv::test::ExampleEdits plainEdits;
        for (const auto& edit : row.m_Edits)
            if (std::find(oneTimeSeries.begin(), oneTimeSeries.end(), edit) != oneTimeSeries.end())
                plainEdits.push_back(edit);
        const std::string text = talv::test::EditedExample(row.m_Example, row.m_Edits);
        const std::string plain = talv::test::EditedExample(row.m_Example, plainEdits);
        ASSERT_FALSE(text.empty());
        TempFolder without;
        TempFolder with;
        without.Write("run.cfg", plain);
        with.Write("run.cfg", text);
        // The result of an earlier run is there, as a user's folder would have it.
        with.Write(row.m_Result, "an earlier result\n");
        const SProgramResult base = RunProgram({"run.cfg"}, without.path(), env);
        const SProgramResult r = RunProgram({"run.cfg"}, with.path(), env);
        ASSERT_EQ(base.m_ExitCode, 0) << base.m_Stdout;
        EXPECT_EQ(r.m_ExitCode, row.m_ExitCode) << r.m_Stdout;
        for (const std::string& said : row.m_Said)
        {
            const std::size_t at = r.m_Stdout.find(said);
            EXPECT_NE(at, std::string::npos) << said << "\n" << r.m_Stdout;
            EXPECT_EQ(r.m_Stdout.find(said, at + 1), std::string::npos) << "said once: " << said;
        }
        for (const std::string& unsaid : row.m_NotSaid)
            EXPECT_EQ(r.m_Stdout.find(unsaid), std::string::npos) << unsaid << "\n" << r.m_Stdout;
        const std::string result = ReadWhole(with.path() / row.m_Result);
        EXPECT_FALSE(result.empty());
        EXPECT_EQ(result, ReadWhole(without.path() / row.m_Result));
        for (const std::string& file : row.m_NotWritten)
            EXPECT_FALSE(fs::exists(with.path() / file)) << file;
    }
}
