// A run changes no file it did not make: the whole program in a small folder of files, every file that
// existed before compared byte for byte after the run. The held log lands only where it replaces nothing,
// a folder run is checked as a whole before it starts, start-up files count as inputs, and pipes and
// devices named by keys are refused unread.

#include "ProgramRunner.h"

#include "core/Files.h"
#include "environment/HeightmapFile.h"
#include "environment/SoundSpeedFile.h"
#include "output/Wav.h"
#include "platform/Beampattern.h"
#include "platform/PathFile.h"
#include "platform/SignalUser.h"
#include "support/FifoGuard.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <complex>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using talv::test::Contains;
using talv::test::ReadWhole;
using talv::test::RunProgram;
using talv::test::TempFolder;

namespace kept
{

using talv::test::EditedExample;
using talv::test::ExampleEdits;

// Every regular file below the folder, by its name relative to it, with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    {
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = ReadWhole(entry.path());
    }
    return files;
}

const std::string kRayLog = "log = { file = \"ray-trace.log\"; };";
const std::string kRayResult = "file = \"ray-trace-rays.txt\";";

// A second ray trace of a folder run, with a log and a result of its own and more text at its end.
std::string OtherRayTrace(const std::string& more = "")
{
    return EditedExample("ray-trace.cfg", {{kRayLog, "log = { file = \"other.log\"; };"},
                                           {kRayResult, "file = \"other-rays.txt\";"}}) +
           more;
}

struct SKeptCase
{
    const char* m_Name;
    std::vector<std::pair<std::string, std::string>> m_Files; // written before the run
    std::string m_Argument;                                   // the file or folder run
    int m_ExitCode;
    std::string m_Message;                  // on the console
    std::vector<std::string> m_Absent = {}; // not written (the runs that must not have run)
    std::vector<std::string> m_Present = {};
};

const std::string kConsoleOnly = "Log - the log of this run is on the console only: ";
const std::string kNotRead = " is not a regular file (a pipe or a device is not read) (";

// A configuration text of five groups, each including `name`.
std::string IncludingFiveTimes(const std::string& name)
{
    std::string text;
    for (int group = 1; group <= 5; ++group)
        text += "g" + std::to_string(group) + " =\n{\n@include \"" + name + "\"\n};\n";
    return text;
}

std::vector<SKeptCase> KeptCases()
{
    return {
        // The held log of a configuration that does not parse stays on the console.
        {"parse error after naming a cast as the log",
         {{"prof.txt", "0 1500\n100 1500\n"}, {"run.cfg", "log = { file = \"prof.txt\"; };\noops = ;\n"}},
         "run.cfg",
         2,
         "run.cfg did not load, so no log name taken from it is safe"},
        {"folder run: parse error after naming the other configuration as the log",
         {{"b/run.cfg", "log = { file = \"other.cfg\"; };\noops = ;\n"}, {"b/other.cfg", OtherRayTrace()}},
         "b",
         2,
         "run.cfg did not load, so no log name taken from it is safe",
         {"b/other-rays.txt"}},
        // A refused run whose log is itself in the clash keeps it on the console.
        {"log named as the result",
         {{"eigenrays.txt", "an earlier result\n"},
          {"run.cfg",
           EditedExample("eigenray.cfg", {{"file = \"eigenray.log\";", "file = \"eigenrays.txt\";"}})}},
         "run.cfg",
         4,
         kConsoleOnly + "log.file (eigenrays.txt) is also output.file (eigenrays.txt)"},
        {"log named as the archive",
         {{"keep.txt", "an earlier archive\n"},
          {"run.cfg",
           EditedExample(
               "ray-trace.cfg",
               {{kRayLog, "log = { file = \"keep.txt\"; }; config = { archive = \"keep.txt\"; };"}})}},
         "run.cfg",
         4,
         kConsoleOnly + "log.file (keep.txt) is also config.archive (keep.txt)"},
        {"log named as Bellhop's result",
         {{"tl-bellhop.shd", "an earlier shade file"},
          {"run.cfg",
           EditedExample("tl-bellhop.cfg", {{"file = \"tl-bellhop.log\";", "file = \"tl-bellhop.shd\";"}})}},
         "run.cfg",
         4,
         kConsoleOnly + "log.file (tl-bellhop.shd) is also output.file (tl-bellhop.shd)"},
        // A refused run whose log is in no clash writes it, and says where.
        {"refused run with a log of its own",
         {{"run.cfg", EditedExample("ray-trace.cfg",
                                    {{kRayLog, kRayLog + " config = { archive = \"absent/a.cfg\"; };"}})}},
         "run.cfg",
         4,
         "Log - the log of this run is in ",
         {},
         {"ray-trace.log"}},
        // A folder run is checked as a whole before anything runs.
        {"folder run: log over a file another configuration includes",
         {{"b/run.cfg", EditedExample("ray-trace.cfg", {{kRayLog, "log = { file = \"common.inc\"; };"}})},
          {"b/other.cfg", OtherRayTrace("@include \"common.inc\"\n")},
          {"b/common.inc", "# shared settings\n"}},
         "b",
         4,
         "Folder run - log.file of run.cfg (common.inc) is a file other.cfg reads (included by ",
         {"b/ray-trace-rays.txt", "b/other-rays.txt"}},
        {"folder run: result over another configuration's extra file",
         {{"b/run.cfg", EditedExample("ray-trace.cfg", {{kRayResult, "file = \"more.set\";"}})},
          {"b/other.cfg", OtherRayTrace("config = { extra = \"more.set\"; };\n")},
          {"b/more.set", "propagation = { bounce_btm_max = 1; };\n"}},
         "b",
         4,
         "Folder run - output.file of run.cfg (more.set) is a file other.cfg reads (config.extra: ",
         {"b/ray-trace.log", "b/other-rays.txt"}},
        {"folder run: log over another configuration's sound-speed cast",
         {{"b/run.cfg", EditedExample("ray-trace.cfg", {{kRayLog, "log = { file = \"cast.txt\"; };"}})},
          {"b/other.cfg", EditedExample("ray-trace.cfg", {{kRayLog, "log = { file = \"other.log\"; };"},
                                                          {kRayResult, "file = \"other-rays.txt\";"},
                                                          {"ssp = [1520.0, 1518.0, 1505.0, 1495.0, 1494.0];",
                                                           "ssp = \"cast.txt\";"}})},
          {"b/cast.txt", "0 1500\n60 1500\n"}},
         "b",
         4,
         "Folder run - log.file of run.cfg (cast.txt) is a file other.cfg reads (environment.ssp.ssp: ",
         {"b/ray-trace-rays.txt", "b/other-rays.txt"}},
        {"folder run takes only names ending in .cfg",
         {{"b/run.cfg", EditedExample("ray-trace.cfg")}, {"b/release_notes_cfg", "not a configuration\n"}},
         "b",
         0,
         "Simulation completed",
         {},
         {"b/ray-trace-rays.txt"}},
        // Start-up files are read by the run.
        {"log over the user settings",
         {{"User.cfg", "talvorin_options = { font_size = 14; };\n"},
          {"run.cfg", EditedExample("ray-trace.cfg", {{kRayLog, "log = { file = \"User.cfg\"; };"}})}},
         "run.cfg",
         4,
         "Output files - log.file (User.cfg) is a file the run reads (the user settings read at start-up: ",
         {"ray-trace-rays.txt"}},
        {"log over a preset",
         {{"systems/sys1.cfg", "system_name = \"sys1\";\n"},
          {"run.cfg",
           EditedExample("ray-trace.cfg", {{kRayLog, "log = { file = \"systems/sys1.cfg\"; };"}})}},
         "run.cfg",
         4,
         "Output files - log.file (systems/sys1.cfg) is a file the run reads (a preset of the folder "
         "systems: ",
         {"ray-trace-rays.txt"}},
        {"log over the Bellhop program",
         {{"bellhop.exe", "#!/bin/sh\nexit 3\n"},
          {"run.cfg",
           EditedExample("tl-bellhop.cfg", {{"file = \"tl-bellhop.log\";", "file = \"bellhop.exe\";"}})}},
         "run.cfg",
         4,
         "Output files - log.file (bellhop.exe) is a file the run reads (the program the run starts: ",
         {"tl-bellhop.env"}},
        // Devices named by keys are refused unread, naming the key.
        {"device as the sound-speed cast",
         {{"run.cfg", EditedExample("ray-trace.cfg", {{"ssp = [1520.0, 1518.0, 1505.0, 1495.0, 1494.0];",
                                                       "ssp = \"/dev/zero\";"}})}},
         "run.cfg",
         4,
         "Input files - /dev/zero" + kNotRead + "environment.ssp.ssp)"},
        {"device as the bathymetry profile",
         {{"run.cfg", EditedExample("ray-trace.cfg",
                                    {{"dimension = 0;", "dimension = 1; bathymetryfile = \"/dev/zero\";"}})}},
         "run.cfg",
         4,
         "Input files - /dev/zero" + kNotRead + "environment.bottom.bathymetryfile)"},
        {"device as the user signal",
         {{"run.cfg", EditedExample("imaging.cfg",
                                    {{"signal = \"LFM\";", "signal = \"User\"; file = \"/dev/zero\";"}})}},
         "run.cfg",
         4,
         "Input files - /dev/zero" + kNotRead + "sonars.projector.file)"},
        {"device as the path file",
         {{"run.cfg",
           EditedExample("imaging.cfg", {{"num_pings = 8;", "num_pings = 8; path_file = \"/dev/zero\";"}})}},
         "run.cfg",
         4,
         "Input files - /dev/zero" + kNotRead + "platforms.path_file)"},
        // A device that takes no data is no log: refused, the run fails.
        {"full device as the log",
         {{"run.cfg", EditedExample("ray-trace.cfg", {{kRayLog, "log = { file = \"/dev/full\"; };"}})}},
         "run.cfg",
         4,
         "/dev/full",
         {"ray-trace-rays.txt"}},
        // A file already on the chain of includes is refused at once; one included from two places loads.
        {"configuration that includes itself in five groups",
         {{"run.cfg", IncludingFiveTimes("run.cfg")}},
         "run.cfg",
         2,
         "Configuration file - run.cfg includes itself: ",
         {"TALVLogFile.txt"}},
        {"configuration included again by the file it includes",
         {{"run.cfg", EditedExample("ray-trace.cfg") + "more =\n{\n@include \"inc.cfg\"\n};\n"},
          {"inc.cfg", IncludingFiveTimes("run.cfg")}},
         "run.cfg",
         2,
         "run.cfg \u2192 inc.cfg \u2192 run.cfg (inc.cfg:3)", // the configuration named in full
         {"ray-trace.log"}},
        {"diamond of includes",
         {{"run.cfg",
           EditedExample("ray-trace.cfg", {{"surface = { model = \"TR9407\"; };",
                                            "surface =\n  {\n@include \"sea.inc\"\n  };"},
                                           {"model = \"TR9407\";", "\n@include \"floor.inc\"\n"}})},
          {"floor.inc", "@include \"tr.inc\"\n"},
          {"sea.inc", "@include \"tr.inc\"\n"},
          {"tr.inc", "model = \"TR9407\";\n"}},
         "run.cfg",
         0,
         "Simulation completed",
         {},
         {"ray-trace-rays.txt"}},
        // A configuration that does not exist: one message, nothing written.
        {"missing configuration",
         {{"keep.txt", "kept\n"}},
         "missing.cfg",
         2,
         "Error! Cannot open configuration file \"missing.cfg\"",
         {"TALVLogFile.txt"}},
    };
}

TEST(FilesKept, EveryFileThatExistedIsUnchangedAfterARefusedOrFailedRun)
{
    for (const SKeptCase& c : KeptCases())
    {
        SCOPED_TRACE(c.m_Name);
        TempFolder tmp;
        for (const auto& [name, content] : c.m_Files)
        {
            ASSERT_FALSE(content.empty()) << name << ": the example no longer holds a text replaced";
            fs::create_directories((tmp.path() / name).parent_path());
            tmp.Write(name, content);
        }
        const std::map<std::string, std::string> before = Snapshot(tmp.path());
        const auto run = RunProgram({c.m_Argument}, tmp.path());
        const std::string console = run.m_Stdout + run.m_Stderr;
        EXPECT_EQ(run.m_ExitCode, c.m_ExitCode) << console;
        EXPECT_TRUE(Contains(console, c.m_Message)) << console;
        const std::map<std::string, std::string> after = Snapshot(tmp.path());
        for (const auto& [name, content] : before)
        {
            const auto found = after.find(name);
            ASSERT_NE(found, after.end()) << name << " was removed";
            EXPECT_EQ(found->second, content) << name << " was changed";
        }
        for (const std::string& name : c.m_Absent)
            EXPECT_FALSE(fs::exists(tmp.path() / name)) << name;
        for (const std::string& name : c.m_Present)
            EXPECT_TRUE(fs::exists(tmp.path() / name)) << name;
    }
}

// The two names a two-file folder runs, in the order it runs them (the order the file system lists it).
std::vector<std::string> ListedOrder(const TempFolder& tmp, const std::string& folder)
{
    fs::create_directories(tmp.path() / folder);
    tmp.Write(folder + "/one.cfg", "");
    tmp.Write(folder + "/two.cfg", "");
    std::vector<std::string> order;
    for (const std::string& name : talv::ListFilenames((tmp.path() / folder).string(), "\\.cfg$"))
        order.push_back(fs::path(name).filename().string());
    return order;
}

// `text` with "{first}" and "{second}" replaced by the names of the configurations.
std::string WithNames(std::string text, const std::vector<std::string>& order)
{
    for (const auto& [mark, name] : {std::pair{std::string("{first}"), order[0]}, {"{second}", order[1]}})
    {
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
            text.replace(at, mark.size(), name);
    }
    return text;
}

// Configurations of the folder runs below: an eigenray table or a ray trace with files of their own, or a
// one-ping imaging run.
std::string EigenrayTo(const std::string& result, const std::string& log = "eigenray.log")
{
    return EditedExample("eigenray.cfg", {{"file = \"eigenray.log\";", "file = \"" + log + "\";"},
                                          {"file = \"eigenrays.txt\";", "file = \"" + result + "\";"}});
}

std::string OnePing(ExampleEdits edits)
{
    edits.insert(edits.begin(), {"num_pings = 8;", "num_pings = 1;"});
    return EditedExample("imaging.cfg", edits);
}

const ExampleEdits kReaderFiles = {{"file = \"imaging-staves.h5\";", "file = \"reader-staves.h5\";"},
                                   {"file = \"imaging.log\";", "file = \"reader.log\";"}};

ExampleEdits ReadsFloorMap(ExampleEdits edits = kReaderFiles)
{
    edits.insert(edits.begin(), {"model = \"Flat\";", "model = \"User\"; infile = \"floor.txt\";"});
    return edits;
}

struct SBatchCase
{
    const char* m_Name;
    std::string m_First; // the configuration the folder runs first
    std::string m_Second;
    std::vector<std::pair<std::string, std::string>> m_Files; // written before the run, in the folder
    int m_ExitCode;
    std::string m_Message;                // on the console; "{first}" and "{second}" stand for the names
    std::vector<std::string> m_Made = {}; // written by a run that ends 0
    std::vector<std::string> m_Changed = {};
    std::string m_SharedLog = {}; // holds the entries of both runs
};

std::vector<SBatchCase> BatchCases()
{
    const std::string cast = "0 1500\n60 1500\n";
    const std::string castReader = EditedExample(
        "ray-trace.cfg", {{kRayLog, "log = { file = \"reader.log\"; };"},
                          {kRayResult, "file = \"reader-rays.txt\";"},
                          {"ssp = [1520.0, 1518.0, 1505.0, 1495.0, 1494.0];", "ssp = \"cast.txt\";"}});
    const std::string floorWriter =
        OnePing({{"model = \"Flat\";", "model = \"Flat\"; outfile = \"floor.txt\";"}});
    const std::string floorReader = OnePing(ReadsFloorMap());
    const std::string earlierMap = "an earlier height map, not one of this batch\n";
    const std::string sharedLog = "log = { file = \"shared.log\"; };";
    return {
        // A result over a file a configuration reads, in either order.
        {"result over the cast a later configuration reads",
         EigenrayTo("cast.txt"),
         castReader,
         {{"cast.txt", cast}},
         4,
         "Folder run - output.file of {first} (cast.txt) is a file {second} reads (environment.ssp.ssp: "},
        {"result over the cast an earlier configuration reads",
         castReader,
         EigenrayTo("cast.txt"),
         {{"cast.txt", cast}},
         4,
         "Folder run - output.file of {second} (cast.txt) is a file {first} reads (environment.ssp.ssp: "},
        // A data file is handed on only as the same kind of data.
        {"beam pattern over a height map a later configuration reads",
         OnePing({{"signal = \"LFM\";", "signal = \"LFM\"; beampattern_output_file = \"floor.txt\";"}}),
         floorReader,
         {{"floor.txt", earlierMap}},
         4,
         "Folder run - sonars.projector.beampattern_output_file of {first} (floor.txt) is a file {second} "
         "reads (environment.bottom.bathymetry.infile: "},
        {"height map made after a configuration reads it",
         floorReader,
         floorWriter,
         {{"floor.txt", earlierMap}},
         4,
         "Folder run - environment.bottom.bathymetry.outfile of {second} (floor.txt) is a file {first} reads "
         "(environment.bottom.bathymetry.infile: "},
        {"height map made by a configuration and read by a later one",
         floorWriter,
         floorReader,
         {{"floor.txt", earlierMap}},
         0,
         "All simulations completed",
         {"reader-staves.h5", "imaging-staves.h5"},
         {"floor.txt"}},
        // Two configurations never write one file, their logs excepted.
        {"result of one configuration as the log of a later one",
         EigenrayTo("x.txt"),
         EditedExample("ray-trace.cfg", {{kRayLog, "log = { file = \"x.txt\"; };"}}),
         {{"x.txt", "an earlier result\n"}},
         4,
         "Folder run - output.file of {first} (x.txt) and log.file of {second} (x.txt) are the same file; "
         "the batch would overwrite one with the other"},
        {"log of one configuration as the result of a later one",
         EditedExample("ray-trace.cfg", {{kRayLog, "log = { file = \"x.txt\"; };"}}),
         EigenrayTo("x.txt"),
         {{"x.txt", "an earlier result\n"}},
         4,
         "Folder run - log.file of {first} (x.txt) and output.file of {second} (x.txt) are the same file; "
         "the batch would overwrite one with the other"},
        {"one result of two configurations",
         EigenrayTo("eigenrays.txt", "one.log"),
         EigenrayTo("eigenrays.txt", "two.log"),
         {},
         4,
         "Folder run - output.file of {first} (eigenrays.txt) and output.file of {second} (eigenrays.txt) "
         "are "
         "the same file; the batch would overwrite one with the other"},
        {"one log shared by name",
         EditedExample("ray-trace.cfg", {{kRayLog, sharedLog}}),
         EditedExample("ray-trace.cfg", {{kRayLog, sharedLog}, {kRayResult, "file = \"other-rays.txt\";"}}),
         {},
         0,
         "All simulations completed",
         {"shared.log", "ray-trace-rays.txt", "other-rays.txt"},
         {},
         "shared.log"},
    };
}

// A folder run is refused before anything runs when one configuration would write over a file another
// reads or writes; a data file handed on as the same kind of data to a later configuration, and one log,
// are the batch's own. Every file that existed is compared byte for byte after the run.
TEST(FilesKept, FolderRunWritesNoFileAnotherConfigurationReadsOrWrites)
{
    for (const SBatchCase& c : BatchCases())
    {
        SCOPED_TRACE(c.m_Name);
        ASSERT_FALSE(c.m_First.empty() || c.m_Second.empty())
            << "the example no longer holds a text replaced";
        TempFolder tmp;
        const std::vector<std::string> order = ListedOrder(tmp, "b");
        ASSERT_EQ(order.size(), 2U);
        tmp.Write("b/" + order[0], c.m_First);
        tmp.Write("b/" + order[1], c.m_Second);
        for (const auto& [name, content] : c.m_Files)
            tmp.Write("b/" + name, content);
        const std::map<std::string, std::string> before = Snapshot(tmp.path());

        const auto run = RunProgram({"b"}, tmp.path());
        const std::string console = run.m_Stdout + run.m_Stderr;
        EXPECT_EQ(run.m_ExitCode, c.m_ExitCode) << console;
        EXPECT_TRUE(Contains(console, WithNames(c.m_Message, order))) << console;
        const std::map<std::string, std::string> after = Snapshot(tmp.path());
        for (const auto& [name, content] : before)
        {
            const auto found = after.find(name);
            ASSERT_NE(found, after.end()) << name << " was removed";
            const bool bChanged = std::find(c.m_Changed.begin(), c.m_Changed.end(),
                                            fs::path(name).filename().string()) != c.m_Changed.end();
            EXPECT_EQ(found->second != content, bChanged) << name;
        }
        // A refused batch runs nothing: no log, no result.
        if (c.m_ExitCode != 0)
        {
            EXPECT_EQ(after.size(), before.size()) << console;
        }
        for (const std::string& name : c.m_Made)
            EXPECT_TRUE(fs::exists(tmp.path() / "b" / name)) << name;
        if (!c.m_SharedLog.empty())
        {
            const std::string log = ReadWhole(tmp.path() / "b" / c.m_SharedLog);
            for (const std::string& name : order)
                EXPECT_TRUE(Contains(log, "/" + name + ")")) << name << " has no entry in the log:\n" << log;
        }
    }
}

// Pipes named by keys are refused at set-up without being opened, naming the key; the log too. Should one
// be opened, the guard's writer ends the wait and the test fails instead of hanging.
TEST(FilesKept, PipesNamedByKeysAreRefusedUnread)
{
    struct SPipeCase
    {
        const char* m_Pipe;
        const char* m_Example;
        const char* m_From;
        const char* m_To;
        const char* m_Message;
    };
    const SPipeCase cases[] = {
        {"cast.txt", "ray-trace.cfg", "ssp = [1520.0, 1518.0, 1505.0, 1495.0, 1494.0];",
         "ssp = \"cast.txt\";",
         "Input files - cast.txt is not a regular file (a pipe or a device is not read) "
         "(environment.ssp.ssp)"},
        {"floor.txt", "ray-trace.cfg", "dimension = 0;", "dimension = 1; bathymetryfile = \"floor.txt\";",
         "(environment.bottom.bathymetryfile)"},
        {"pulse.txt", "imaging.cfg", "signal = \"LFM\";", "signal = \"User\"; file = \"pulse.txt\";",
         "pulse.txt is not a regular file (a pipe or a device is not read) (sonars.projector.file)"},
        {"pulse.wav", "imaging.cfg", "signal = \"LFM\";", "signal = \"User\"; file = \"pulse.wav\";",
         "(sonars.projector.file)"},
        {"map.txt", "imaging.cfg", "model = \"Flat\";", "model = \"User\"; infile = \"map.txt\";",
         "(environment.bottom.bathymetry.infile)"},
        {"map.h5", "imaging.cfg", "model = \"Flat\";", "model = \"User\"; infile = \"map.h5\";",
         "(environment.bottom.bathymetry.infile)"},
        {"path.txt", "imaging.cfg", "num_pings = 8;", "num_pings = 8; path_file = \"path.txt\";",
         "(platforms.path_file)"},
        {"times.txt", "imaging.cfg", "num_pings = 8;", "num_pings = 8; ping_times_file = \"times.txt\";",
         "(platforms.ping_times_file)"},
        {"run.log", "ray-trace.cfg", "file = \"ray-trace.log\";", "file = \"run.log\";",
         "\"run.log\" is not a regular file (a pipe, a device or a socket); the run could not write it "
         "(log.file)"},
    };
    for (const SPipeCase& c : cases)
    {
        SCOPED_TRACE(c.m_Pipe);
        TempFolder tmp;
        const std::string text = EditedExample(c.m_Example, {{c.m_From, c.m_To}});
        ASSERT_FALSE(text.empty());
        tmp.Write("run.cfg", text);
        const talv::test::FifoGuard pipe(tmp.path() / c.m_Pipe);
        ASSERT_TRUE(pipe.Made());
        const auto run = RunProgram({"run.cfg"}, tmp.path());
        EXPECT_EQ(run.m_ExitCode, 4);
        EXPECT_TRUE(Contains(run.m_Stdout + run.m_Stderr, c.m_Message)) << run.m_Stdout << run.m_Stderr;
        EXPECT_FALSE(pipe.Unblocked());
    }
}

// A log that cannot be written to the end (the file-size limit stands in for a full disc) fails the
// run: the failure is said on standard error and the exit code is 4, though the computation succeeded.
TEST(FilesKept, LogThatCannotBeWrittenFailsTheRun)
{
    TempFolder tmp;
    const std::string text = EditedExample("ray-trace.cfg", {{kRayResult, "file = \"none\";"}});
    ASSERT_FALSE(text.empty());
    tmp.Write("run.cfg", text);
    // The limit and the ignored signal reach the program through fork and exec; past the limit a write
    // fails instead of ending the process. Both are put back at once.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    limited.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const auto run = RunProgram({"run.cfg"}, tmp.path());
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(run.m_ExitCode, 4);
    EXPECT_TRUE(Contains(run.m_Stderr, "Log - writing the log file " +
                                           talv::FullPathName((tmp.path() / "ray-trace.log").string()) +
                                           " failed"))
        << run.m_Stderr;
}

// Each reader of a file named by a key, handed a pipe or a device, refuses it instead of waiting on the
// pipe or reading without end; the pipe is never opened.
TEST(FilesKept, ReadersRefuseSpecialFiles)
{
    const std::vector<std::pair<const char*, std::function<bool(const std::string&)>>> readers = {
        {"sound-speed cast",
         [](const std::string& f)
         {
             std::vector<talv::Length> depths;
             std::vector<double> speeds;
             return talv::ReadSSP(f, depths, speeds);
         }},
        {"height map (text)", [](const std::string& f) { return talv::HeightmapReaderText(f).has_value(); }},
        {"height map (HDF5)", [](const std::string& f) { return talv::HeightmapReaderHDF5(f).has_value(); }},
        {"user signal (text)",
         [](const std::string& f)
         {
             std::vector<double> times;
             std::vector<std::complex<double>> samples;
             return talv::ReadSignalFileText(f, times, samples);
         }},
        {"user signal (WAV)", [](const std::string& f) { return talv::ReadWavFile(f).sampleRate != 0; }},
        {"path file", [](const std::string& f) { return !talv::ReadPathFileText(f).empty(); }},
        {"beam pattern", [](const std::string& f) { return talv::ReadTextBeampattern(f).has_value(); }},
        {"whole text file", [](const std::string& f) { return !talv::ReadFullTextFile(f).empty(); }},
    };
    TempFolder tmp;
    const talv::test::FifoGuard pipe(tmp.path() / "pipe");
    ASSERT_TRUE(pipe.Made());
    for (const auto& [what, read] : readers)
    {
        SCOPED_TRACE(what);
        EXPECT_FALSE(read((tmp.path() / "pipe").string()));
        if (fs::exists("/dev/zero"))
        {
            EXPECT_FALSE(read("/dev/zero"));
        }
    }
    EXPECT_FALSE(pipe.Unblocked());
}

} // namespace kept
