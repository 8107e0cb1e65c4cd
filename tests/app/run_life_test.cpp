// The edges of a run in time: a stop once the outputs have begun to move leaves the run complete (exit
// 0, every output new, said so); a stop as the process ends crashes nothing and touches no file the run
// does not name; a closed console is no stop; what a killed run left is named in full by the next run,
// also when every run is process 1 of its own namespace; a folder made for outputs and removed by a
// stopped run is made again by the run that needs it; an output through a link whose file does not exist
// yet is compared as the file it becomes.

#include "BellhopFolder.h"
#include "FolderWatch.h"
#include "HeldStep.h"
#include "ProgramRunner.h"
#include "support/MachineSkip.h"
#include "support/PartialFiles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using talv::test::BackgroundProgram;
using talv::test::Contains;
using talv::test::Describe;
using talv::test::EditedExample;
using talv::test::ExitedWith;
using talv::test::HeldStep;
using talv::test::PausingProgram;
using talv::test::ProcessesIn;
using talv::test::ReadWhole;
using talv::test::RunProgram;
using talv::test::SBellhopFolder;
using talv::test::Started;
using talv::test::TempFolder;
using talv::test::WaitUntil;

namespace life
{

// The hidden files and folders the program writes beside its outputs, in the folder.
std::vector<std::string> HiddenLeftovers(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
    {
        const std::string name = entry.path().filename().string();
        if (name.front() == '.' && (Contains(name, ".partial-") || Contains(name, ".earlier-") ||
                                    Contains(name, ".bellhop-") || Contains(name, ".bounce-")))
            names.push_back(name);
    }
    return names;
}

// Starts `argvText` in `folder` with standard output `out` (a descriptor) and standard error thrown away;
// its process number.
pid_t Start(std::vector<std::string> argvText, const fs::path& folder, int out)
{
    std::vector<char*> argv = talv::test::ArgvOf(argvText);
    const pid_t pid = fork();
    if (pid == 0)
    {
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(out < 0 ? null : out, 1) < 0 || dup2(null, 2) < 0 || chdir(folder.c_str()) != 0)
            _exit(126);
        // The program starts with the default action for SIGPIPE, as from a shell.
        signal(SIGPIPE, SIG_DFL);
        talv::test::SetEnvironment({{"DISPLAY", std::nullopt}, {"TALVORIN_FOLDER", std::nullopt}});
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Runs the program with its standard output a pipe of which `keep` bytes are read before the reading end
// is closed (0: closed before the program writes anything, as `| true`); its wait status.
int RunIntoClosedPipe(const std::vector<std::string>& args, const fs::path& folder, std::size_t keep)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    std::vector<std::string> argvText{TALV_PROGRAM};
    argvText.insert(argvText.end(), args.begin(), args.end());
    const pid_t pid = Start(argvText, folder, fds[1]);
    close(fds[1]);
    std::size_t read = 0;
    char buffer[512];
    while (read < keep)
    {
        const ssize_t n = ::read(fds[0], buffer, std::min(sizeof(buffer), keep - read));
        if (n <= 0)
            break;
        read += static_cast<std::size_t>(n);
    }
    close(fds[0]);
    int status = -1;
    if (pid > 0)
        waitpid(pid, &status, 0);
    return status;
}

// Whether an earlier output is being kept under its hidden name: the outputs are moving into place.
bool OutputsMoving(const fs::path& folder)
{
    for (const auto& entry : fs::directory_iterator(folder))
    {
        if (Contains(entry.path().filename().string(), ".earlier-"))
            return true;
    }
    return false;
}

// The hydrophones of ManyTablesSeries, each writing an eigenray table.
constexpr int kManyTables = 32;

// The time-series example with kManyTables hydrophones writing an eigenray table each, its log and result
// under the names given; empty when an edit no longer matches the example.
std::string ManyTablesSeries(const std::string& log, const std::string& result)
{
    return EditedExample("time-series.cfg",
                         {{"file = \"time-series.log\";", "file = \"" + log + "\";"},
                          {"file = \"time-series.h5\";", "file = \"" + result + "\";"},
                          {"write_eigenrays = false;", "write_eigenrays = true;"},
                          {"num_elem_hor = 3;", fmt::format("num_elem_hor = {};", kManyTables)},
                          {"elem_spacing_hor = 0.5;", "elem_spacing_hor = 0.01;"}});
}

} // namespace life

using namespace life;

// A stop that lands as the run ends (held at each of its last log entries, by SIGINT and by SIGTERM): no
// abort, no file the run does not name touched (another configuration's default log beside it stays as
// it was, inode and all), exit code 0 with the result new, and any stop the log names one that came once
// the outputs were in place; a stop that found the run still working would have ended it with 130 and the
// earlier table.
TEST(RunLife, AStopAsTheRunEndsLeavesItComplete)
{
    TempFolder tmp;
    tmp.Write("run.cfg", EditedExample("eigenray.cfg"));
    tmp.Write("TALVLogFile.txt", "another configuration's log\n");
    for (const char* entry : {"Computer name", "Total system memory", "Simulation completed"})
    {
        for (const int sig : {SIGINT, SIGTERM})
        {
            SCOPED_TRACE(std::string("stopped by ") + (sig == SIGINT ? "SIGINT" : "SIGTERM") +
                         " as the entry \"" + entry + "\" was written");
            tmp.Write("eigenrays.txt", "the earlier table\n");
            std::error_code ec;
            fs::remove(tmp.path() / "eigenray.log", ec);
            // Every file but the run's result and log: none may be touched.
            auto before = talv::test::FolderSnapshot(tmp.path());
            before.erase("eigenrays.txt");
            before.erase("eigenray.log");
            HeldStep held("log entry", entry);
            ASSERT_TRUE(held.Open());
            Started program(PausingProgram({"-s", "run.cfg"}), tmp.path(), -1, held.Prepare());
            held.Started();
            ASSERT_TRUE(held.Reached()) << "the run never wrote the entry";
            EXPECT_TRUE(held.StopHandled(program.Pid(), sig)) << "the stop ended the process";
            held.Release();
            EXPECT_EQ(program.ExitCode(), 0) << program.Stderr();
            EXPECT_NE(ReadWhole(tmp.path() / "eigenrays.txt"), "the earlier table\n");
            auto after = talv::test::FolderSnapshot(tmp.path());
            after.erase("eigenrays.txt");
            after.erase("eigenray.log");
            EXPECT_TRUE(after == before) << "a file the run does not name was touched";
            const std::string text = ReadWhole(tmp.path() / "eigenray.log");
            if (Contains(text, "Stopped by"))
            {
                EXPECT_TRUE(Contains(text, "after the run's outputs were in place") ||
                            Contains(text, "as the run ended: the run is complete"))
                    << text;
            }
            EXPECT_EQ(HiddenLeftovers(tmp.path()), std::vector<std::string>{});
        }
    }
}

// A stop that lands while many outputs move into place (the result and an eigenray table for each of many
// hydrophones, each replacing an earlier file; the run held with the earlier files kept under their hidden
// names and none of the new ones in place yet): the moves finish, every output is new, the run ends with
// exit code 0 and the log says the stop came after the outputs were in place.
TEST(RunLife, AStopAsTheOutputsMoveLetsThemFinish)
{
    TempFolder tmp;
    const std::string text = ManyTablesSeries("time-series.log", "time-series.h5");
    ASSERT_FALSE(text.empty()) << "an edit does not match the example";
    tmp.Write("run.cfg", text);
    std::vector<std::string> outputs{"time-series.h5"};
    for (int r = 0; r < kManyTables; ++r)
        outputs.push_back("Eigenrays-" + std::to_string(r) + "-0.txt");
    for (const std::string& name : outputs)
        tmp.Write(name, "earlier " + name + "\n");
    // The run is held again at its end until the stop is carried out.
    HeldStep moving("outputs moving");
    moving.Then("configuration ended");
    ASSERT_TRUE(moving.Open());
    Started program(PausingProgram({"-s", "run.cfg"}), tmp.path(), -1, moving.Prepare());
    moving.Started();
    ASSERT_TRUE(moving.Reached()) << "the outputs never moved";
    EXPECT_TRUE(OutputsMoving(tmp.path())) << "no earlier output is kept while the outputs move";
    // The stop waits for the moves, which go on once the run is let go.
    ASSERT_TRUE(moving.StopTaken(program.Pid(), SIGINT)) << "the stop was never taken";
    moving.Release();
    ASSERT_TRUE(moving.Reached()) << "the run never got to its end";
    EXPECT_TRUE(moving.AwaitStopHandled()) << "the stop ended the process";
    moving.Release();
    EXPECT_EQ(program.ExitCode(), 0) << program.Stderr();
    for (const std::string& name : outputs)
        EXPECT_NE(ReadWhole(tmp.path() / name), "earlier " + name + "\n") << name << " is the earlier file";
    EXPECT_EQ(HiddenLeftovers(tmp.path()), std::vector<std::string>{});
    const std::string log = ReadWhole(tmp.path() / "time-series.log");
    // The stop came after the outputs were in place, and the log, still open, says so.
    EXPECT_TRUE(Contains(log, "Stopped by SIGINT (signal 2) after the run's outputs were in place")) << log;
}

// A closed standard output is no stop: `| true` and `| head -c 3000` (an imaging run writing ping maps,
// more than a pipe holds) end as the run would have, with exit code 0, the outputs new and nothing
// hidden left.
TEST(RunLife, AClosedConsoleIsNoStop)
{
    struct SCase
    {
        const char* m_Name;
        const char* m_Example;
        talv::test::ExampleEdits m_Edits;
        std::size_t m_Keep;
        std::vector<std::string> m_Outputs;
        // What the first output shows when the run ended as it should.
        std::function<void(const fs::path&)> m_Shows;
    };
    const std::vector<SCase> cases = {
        {"eigenray | true",
         "eigenray.cfg",
         {},
         0,
         {"eigenrays.txt"},
         [](const fs::path& table)
         {
             // The example's direct path: (0, 0, 10) to (500, 0, 25), sqrt(500^2 + 15^2) m long.
             const auto rows = talv::test::ReadRows(table);
             ASSERT_EQ(rows.size(), 1u);
             ASSERT_GE(rows[0].size(), 6u);
             EXPECT_NEAR(rows[0][4], std::hypot(500.0, 15.0), 1e-6);
         }},
        {"imaging with ping maps | head -c 3000",
         "imaging.cfg",
         {{"log = {", "visualization = { ping_files = true; };\nlog = {"}},
         3000,
         {"VisualizationMap-1.txt", "VisualizationX.txt", "VisualizationY.txt"},
         [](const fs::path& map)
         {
             // The first ping's map: rows of numbers, none of them empty.
             const auto rows = talv::test::ReadRows(map);
             ASSERT_FALSE(rows.empty());
             for (const auto& row : rows)
                 EXPECT_FALSE(row.empty());
         }},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        TempFolder tmp;
        const std::string text = EditedExample(c.m_Example, c.m_Edits);
        ASSERT_FALSE(text.empty()) << "an edit does not match the example";
        tmp.Write("run.cfg", text);
        for (const std::string& name : c.m_Outputs)
            tmp.Write(name, "earlier\n");
        const int status = RunIntoClosedPipe({"run.cfg"}, tmp.path(), c.m_Keep);
        EXPECT_TRUE(ExitedWith(status, 0)) << Describe(status);
        for (const std::string& name : c.m_Outputs)
            EXPECT_NE(ReadWhole(tmp.path() / name), "earlier\n") << name;
        c.m_Shows(tmp.path() / c.m_Outputs.front());
        EXPECT_EQ(HiddenLeftovers(tmp.path()), std::vector<std::string>{});
    }
}

// A run killed while it holds its ping maps leaves them hidden; the next run names them all in one note,
// with their count and the first eight. So does a run started the moment after the kill, while the system
// has not yet let the killed process go (ended, not yet collected by its parent, as when a launcher killed
// with it leaves it to init): its number is still taken, and it no longer runs.
TEST(RunLife, TheNextRunNamesEveryLeftoverOfTheNumberedOutputs)
{
    for (const bool bCollected : {true, false})
    {
        SCOPED_TRACE(bCollected ? "the killed run collected" : "the killed run not yet collected");
        TempFolder tmp;
        const talv::test::ExampleEdits maps{{"log = {", "visualization = { ping_files = true; };\nlog = {"},
                                            {"dping = 0.25;", "dping = 0.01;"}};
        talv::test::ExampleEdits many = maps;
        many.push_back({"num_pings = 8;", "num_pings = 400;"});
        const std::string text = EditedExample("imaging.cfg", many);
        ASSERT_FALSE(text.empty()) << "an edit does not match the example";
        tmp.Write("run.cfg", text);
        BackgroundProgram program({"-s", "run.cfg"}, tmp.path());
        ASSERT_TRUE(program.Started());
        const auto held = [&tmp]()
        {
            int count = 0;
            for (const std::string& name : HiddenLeftovers(tmp.path()))
                count += Contains(name, ".VisualizationMap-") ? 1 : 0;
            return count >= 3;
        };
        ASSERT_TRUE(WaitUntil(held, 120)) << "no ping maps were held";
        if (bCollected)
        {
            ASSERT_TRUE(program.Kill());
        }
        else
        {
            ASSERT_EQ(kill(program.Pid(), SIGKILL), 0);
            // Ended, and left uncollected until the next run is over.
            siginfo_t info{};
            ASSERT_EQ(waitid(P_PID, static_cast<id_t>(program.Pid()), &info, WEXITED | WNOWAIT), 0);
            ASSERT_EQ(kill(program.Pid(), 0), 0) << "the killed process was collected already";
        }
        const std::vector<std::string> left = HiddenLeftovers(tmp.path());
        ASSERT_GE(left.size(), 3u);

        talv::test::ExampleEdits none = maps;
        none.push_back({"num_pings = 8;", "num_pings = 0;"});
        tmp.Write("short.cfg", EditedExample("imaging.cfg", none));
        const auto next = RunProgram({"short.cfg"}, tmp.path());
        EXPECT_EQ(next.m_ExitCode, 4);
        EXPECT_TRUE(Contains(next.m_Stdout, "left beside this run's outputs by a run that no longer runs"))
            << next.m_Stdout;
        EXPECT_TRUE(Contains(next.m_Stdout, "(" + std::to_string(left.size()) + " in all)")) << next.m_Stdout;
        std::size_t named = 0;
        for (const std::string& name : left)
            named += Contains(next.m_Stdout, name + ",") || Contains(next.m_Stdout, name + " ") ? 1 : 0;
        EXPECT_EQ(named, std::min<std::size_t>(left.size(), 8)) << next.m_Stdout;
        if (!bCollected)
        {
            EXPECT_EQ(WTERMSIG(program.Wait()), SIGKILL);
        }
    }
}

// Every run is process 1 of a PID namespace of its own (as in a container per run): a run killed there
// leaves its hidden files, and the next two runs end with exit code 0, naming what the killed one left.
TEST(RunLife, RunsThatAreAllProcessOneNeverBlockEachOther)
{
    if (geteuid() != 0 || system("unshare --pid --fork --mount-proc true >/dev/null 2>&1") != 0)
        TALV_SKIP_FOR_THIS_MACHINE() << "no PID namespace can be made here";
    TempFolder tmp;
    const std::string text = EditedExample("imaging-sas.cfg");
    ASSERT_FALSE(text.empty());
    tmp.Write("long.cfg", text);
    tmp.Write("run.cfg", EditedExample("imaging-sas.cfg", {{"num_pings = 64;", "num_pings = 2;"}}));
    const auto unshared = [](const char* program, const std::string& cfg)
    {
        return std::vector<std::string>{"/usr/bin/unshare", "--pid", "--fork", "--kill-child",
                                        "--mount-proc",     program, "-s",     cfg};
    };
    // unshare makes the namespace and starts the program in it, held once its staves are written under
    // their partial name, and killed there.
    HeldStep held("log entry", "Finished writing");
    ASSERT_TRUE(held.Open());
    Started launched(unshared(TALV_PAUSING_PROGRAM, "long.cfg"), tmp.path(), -1, held.Prepare());
    held.Started();
    const bool bWriting = held.Reached() && !talv::test::PartialFiles(tmp.path(), "").empty();
    const pid_t program = talv::test::ChildOf(launched.Pid());
    launched.Signal(SIGKILL);
    launched.ExitCode();
    ASSERT_TRUE(bWriting) << "the run in its namespace wrote nothing";
    // The program, process 1 of the namespace, is killed with unshare; its log's lock goes once it has
    // ended, which on a busy machine may take a while after unshare's end.
    ASSERT_GT(program, 0);
    ASSERT_TRUE(WaitUntil([program]() { return talv::test::ProcessEnded(program); }, 30));
    ASSERT_TRUE(WaitUntil([&tmp]() { return ProcessesIn(tmp.path()).empty(); }, 10));
    const std::vector<std::string> left = HiddenLeftovers(tmp.path());
    ASSERT_FALSE(left.empty());
    for (const std::string& name : left)
        EXPECT_TRUE(Contains(name, "partial-1-")) << name << " was not made by process 1";

    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE("run " + std::to_string(run));
        const auto result = talv::test::RunCommand(unshared(TALV_PROGRAM, "run.cfg"), tmp.path());
        const std::string log = ReadWhole(tmp.path() / "imaging-sas.log");
        EXPECT_EQ(result.m_ExitCode, 0) << result.m_Stderr << log;
        EXPECT_TRUE(Contains(log, "left beside this run's outputs by a run that no longer runs")) << log;
    }
    for (const std::string& name : left)
        EXPECT_TRUE(fs::exists(tmp.path() / name)) << name << " was removed";
}

// Two runs write into one new folder: the first makes it and is stopped while it is still empty, which
// removes it; the second, past its set-up by then, makes it again for its result and ends with exit 0.
TEST(RunLife, AFolderRemovedByAStoppedRunIsMadeAgainByTheRunThatNeedsIt)
{
    const SBellhopFolder bin;
    TempFolder tmp;
    const auto config = [](const std::string& base)
    {
        return EditedExample("eigenray.cfg",
                             {{"file = \"eigenray.log\";", "file = \"" + base + ".log\";"},
                              {"model = \"Geometric\";", "model = \"Bellhop\";"},
                              {"file = \"eigenrays.txt\";", "file = \"nd/sub/" + base + ".txt\";"}});
    };
    tmp.Write("a.cfg", config("a"));
    tmp.Write("b.cfg", config("b"));
    ASSERT_FALSE(ReadWhole(tmp.path() / "a.cfg").empty()) << "an edit does not match the example";
    BackgroundProgram first(
        {"-s", "a.cfg"}, tmp.path(),
        {{"BELLHOP_PATH", bin.m_Bin.path().string()}, {"TALV_BELLHOP_STANDIN_MODE", "hang"}});
    ASSERT_TRUE(WaitUntil([&tmp]() { return ProcessesIn(tmp.path()).size() == 1; }, 120))
        << "a's Bellhop never ran";
    ASSERT_TRUE(fs::is_directory(tmp.path() / "nd" / "sub"));
    BackgroundProgram second(
        {"-s", "b.cfg"}, tmp.path(),
        {{"BELLHOP_PATH", bin.m_Bin.path().string()}, {"TALV_BELLHOP_STANDIN_MODE", "slow"}});
    ASSERT_TRUE(WaitUntil([&tmp]() { return ProcessesIn(tmp.path()).size() == 2; }, 120))
        << "b's Bellhop never ran";
    EXPECT_TRUE(ExitedWith(first.Signal(SIGINT), 130));
    EXPECT_FALSE(fs::exists(tmp.path() / "nd" / "sub")) << "the stopped run left the empty folder it made";
    const int status = second.Wait();
    EXPECT_TRUE(ExitedWith(status, 0)) << Describe(status) << "\n" << ReadWhole(tmp.path() / "b.log");
    EXPECT_TRUE(fs::is_regular_file(tmp.path() / "nd" / "sub" / "b.txt"));
}

// An output named through a link whose file does not exist yet (or a chain of two) is the file it will
// become: two outputs of one run, or of two configurations of a folder run, that end there are refused
// before anything is written.
TEST(RunLife, OutputsThroughLinksToFilesNotYetMadeAreComparedAsThoseFiles)
{
    struct SCase
    {
        const char* m_Name;
        std::map<std::string, std::string> m_Configs;
        std::vector<std::pair<std::string, std::string>> m_Links;
        std::string m_Run;
        std::string m_Message;
    };
    const std::map<std::string, std::string> sasThroughLink{
        {"run.cfg",
         EditedExample("imaging-sas.cfg", {{"file = \"imaging-sas-staves.h5\";", "file = \"link.h5\";"}})}};
    // Two ray traces of a folder run, the second's result named through a link.
    const auto rayTrace = [](const std::string& log, const std::string& result)
    {
        return EditedExample("ray-trace.cfg",
                             {{"file = \"ray-trace.log\";", "file = \"" + log + "\";"},
                              {"file = \"ray-trace-rays.txt\";", "file = \"" + result + "\";"}});
    };
    const std::map<std::string, std::string> twoRayTraces{{"a.cfg", rayTrace("a.log", "rays.txt")},
                                                          {"b.cfg", rayTrace("b.log", "link.txt")}};
    const std::string inOneRun = "are the same file; one would overwrite the other";
    const std::string inAFolderRun = "are the same file; the batch would overwrite one with the other";
    const std::vector<SCase> cases = {
        {"staves through a link to the image",
         sasThroughLink,
         {{"link.h5", "image.h5"}},
         "run.cfg",
         inOneRun},
        {"staves through a chain of two links to the image",
         sasThroughLink,
         {{"link.h5", "middle.h5"}, {"middle.h5", "image.h5"}},
         "run.cfg",
         inOneRun},
        {"a folder run's result through a link to another's",
         twoRayTraces,
         {{"link.txt", "rays.txt"}},
         ".",
         inAFolderRun},
        {"a folder run's result through a chain of two links to another's",
         twoRayTraces,
         {{"link.txt", "middle.txt"}, {"middle.txt", "rays.txt"}},
         ".",
         inAFolderRun},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        TempFolder tmp;
        ASSERT_TRUE(talv::test::WriteConfigs(tmp.path(), c.m_Configs))
            << "an edit does not match the example";
        for (const auto& [link, to] : c.m_Links)
            fs::create_symlink(to, tmp.path() / link);
        const auto run = RunProgram({c.m_Run}, tmp.path());
        EXPECT_EQ(run.m_ExitCode, 4) << run.m_Stdout;
        EXPECT_TRUE(Contains(run.m_Stdout, c.m_Message)) << run.m_Stdout;
        for (const char* made : {"image.h5", "rays.txt", "middle.h5", "middle.txt"})
            EXPECT_FALSE(fs::exists(tmp.path() / made)) << made << " was written";
        EXPECT_EQ(HiddenLeftovers(tmp.path()), std::vector<std::string>{});
    }
}

// A folder run stopped as its configurations' outputs move into place (a time series and many eigenray
// tables, each replacing an earlier file), the run held at each moment in turn; the exit code and the logs
// tell the truth:
//  - as the first configuration's outputs move: they finish, and the batch ends before the second with
//    130, the first one's log naming the configuration completed and the one not run;
//  - once the second has begun (its set-up complete): the second is undone (130, its result the earlier
//    one);
//  - as the second's outputs move: both complete, exit code 0.
TEST(RunLife, AFolderRunStoppedAfterAConfigurationEndsBeforeTheNext)
{
    enum class eMoment
    {
        FirstMoving,
        SecondWorking,
        SecondMoving,
    };
    struct SCase
    {
        const char* m_Name;
        eMoment m_Moment;
        const char* m_Step;
        const char* m_Text;
        int m_Occurrence;
    };
    const SCase cases[] = {
        {"stopped as the first configuration's outputs moved", eMoment::FirstMoving, "outputs moving", "", 1},
        {"stopped while the second configuration worked", eMoment::SecondWorking, "log entry",
         "Setup completed", 2},
        {"stopped as the second configuration's outputs moved", eMoment::SecondMoving, "outputs moving", "",
         2},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        TempFolder tmp;
        for (const std::string base : {"x", "y"})
        {
            const std::string text = ManyTablesSeries(base + ".log", base + ".h5");
            ASSERT_FALSE(text.empty()) << "an edit does not match the example";
            tmp.Write(base + ".cfg", text);
            tmp.Write(base + ".h5", "earlier\n");
        }
        for (int r = 0; r < kManyTables; ++r)
            tmp.Write("Eigenrays-" + std::to_string(r) + "-0.txt", "earlier\n");
        HeldStep held(c.m_Step, c.m_Text, c.m_Occurrence);
        const bool bStopWaits = c.m_Moment != eMoment::SecondWorking;
        // A stop that waits for the moves is carried out before the configuration's end is passed.
        if (bStopWaits)
            held.Then("configuration ended");
        ASSERT_TRUE(held.Open());
        Started program(PausingProgram({"-s", "."}), tmp.path(), -1, held.Prepare());
        held.Started();
        ASSERT_TRUE(held.Reached()) << "the run never got there";
        if (bStopWaits)
        {
            // The stop waits for the moves, which go on once the run is let go.
            ASSERT_TRUE(held.StopTaken(program.Pid(), SIGINT)) << "the stop was never taken";
            held.Release();
            ASSERT_TRUE(held.Reached()) << "the configuration never ended";
            EXPECT_TRUE(held.AwaitStopHandled()) << "the stop ended the process";
        }
        else
        {
            // The stop undoes the working configuration and ends the process while the run is held.
            EXPECT_FALSE(held.StopHandled(program.Pid(), SIGINT)) << "the process outlived the stop";
        }
        held.Release();
        const int code = program.ExitCode();
        // The folder's order decides which runs first: the one whose log began first (the other's log may
        // never have been opened).
        const auto began = [&tmp](const std::string& base)
        {
            const std::string log = ReadWhole(tmp.path() / (base + ".log"));
            return log.empty() ? std::string("~") : log.substr(0, 12);
        };
        const bool bXFirst = began("x") <= began("y");
        const std::string first = bXFirst ? "x" : "y";
        const std::string second = bXFirst ? "y" : "x";
        const std::string firstLog = ReadWhole(tmp.path() / (first + ".log"));
        const std::string secondLog = ReadWhole(tmp.path() / (second + ".log"));
        EXPECT_NE(ReadWhole(tmp.path() / (first + ".h5")), "earlier\n");
        for (int r = 0; r < kManyTables; ++r)
            EXPECT_NE(ReadWhole(tmp.path() / ("Eigenrays-" + std::to_string(r) + "-0.txt")), "earlier\n")
                << r;
        EXPECT_EQ(HiddenLeftovers(tmp.path()), std::vector<std::string>{});
        // Whichever phase the stop found, it is said once.
        const std::string logs = firstLog + secondLog;
        EXPECT_LE(talv::test::CountOf(logs, "Stopped by SIGINT") +
                      talv::test::CountOf(logs, "stopped by SIGINT"),
                  1u)
            << logs;
        switch (c.m_Moment)
        {
        case eMoment::FirstMoving:
            EXPECT_EQ(code, 130) << program.Stderr();
            EXPECT_EQ(ReadWhole(tmp.path() / (second + ".h5")), "earlier\n")
                << "the second configuration ran";
            EXPECT_TRUE(Contains(firstLog, "Batch - The folder run was stopped by SIGINT (signal 2) after " +
                                               first + ".cfg was complete; completed: " + first +
                                               ".cfg; 1 file was not run: " + second +
                                               ".cfg (exit code 130)"))
                << firstLog;
            break;
        case eMoment::SecondWorking:
            EXPECT_EQ(code, 130) << program.Stderr();
            EXPECT_EQ(ReadWhole(tmp.path() / (second + ".h5")), "earlier\n");
            // In the second configuration's log when it was open, else in the first one's.
            EXPECT_TRUE(Contains(firstLog + secondLog,
                                 "Batch - The folder run was stopped by SIGINT (signal 2) while " + second +
                                     ".cfg was running: its outside programs are ended, its unfinished files "
                                     "removed and its earlier results kept; completed, with new results: " +
                                     first + ".cfg (exit code 130)"))
                << firstLog << secondLog;
            break;
        case eMoment::SecondMoving:
            EXPECT_EQ(code, 0) << program.Stderr();
            EXPECT_NE(ReadWhole(tmp.path() / (second + ".h5")), "earlier\n");
            EXPECT_FALSE(Contains(secondLog, "every earlier result is kept")) << secondLog;
            break;
        }
    }
}

// A console written to a file keeps up with the log: killed at once while it pings (writing ping maps),
// the run's standard output holds every log entry but the one being written when it died.
TEST(RunLife, AConsoleThatIsAFileKeepsUpWithTheLog)
{
    TempFolder tmp;
    const std::string text =
        EditedExample("imaging.cfg", {{"log = {", "visualization = { ping_files = true; };\nlog = {"},
                                      {"dping = 0.25;", "dping = 0.01;"},
                                      {"num_pings = 8;", "num_pings = 400;"}});
    ASSERT_FALSE(text.empty()) << "an edit does not match the example";
    tmp.Write("run.cfg", text);
    const fs::path console = tmp.path().parent_path() / (tmp.path().filename().string() + "-console.txt");
    const int out = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(out, 0);
    const pid_t pid = Start({TALV_PROGRAM, "run.cfg"}, tmp.path(), out);
    close(out);
    ASSERT_GT(pid, 0);
    const fs::path log = tmp.path() / "imaging.log";
    const bool bPinging =
        WaitUntil([&tmp]() { return talv::test::PartialFiles(tmp.path(), "").size() >= 3; }, 120);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(bPinging) << "the run never wrote a ping";
    const std::string shown = ReadWhole(console);
    std::error_code ec;
    fs::remove(console, ec);
    std::vector<std::string> entries;
    for (const std::string& line : talv::test::FileLines(log))
    {
        // "hh:mm:ss.mmm | text": the console shows the same line.
        if (!line.empty())
            entries.push_back(line);
    }
    ASSERT_GE(entries.size(), 3u);
    entries.pop_back();
    for (const std::string& entry : entries)
        EXPECT_TRUE(Contains(shown, entry)) << "not on the console: " << entry;
}
