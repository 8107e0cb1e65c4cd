// A run stopped by SIGINT, SIGTERM, SIGHUP or SIGXCPU (the soft CPU-time limit) ends its outside program,
// removes its partial files and run folders and keeps every earlier result; one killed outright leaves no
// outside program running, and the next run names what it left. A run's outputs move into place all together
// or not at all, across file systems too, and what cannot be written is refused at set-up.

#include "BellhopFolder.h"
#include "HeldStep.h"
#include "ProgramRunner.h"
#include "support/FifoGuard.h"
#include "support/MachineSkip.h"
#include "support/FileSizeLimit.h"
#include "support/PartialFiles.h"
#include "support/SmallFileSystem.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using talv::test::BackgroundProgram;
using talv::test::Contains;
using talv::test::EditedExample;
using talv::test::IsPartialFile;
using talv::test::ProcessesIn;
using talv::test::ReadWhole;
using talv::test::RunProgram;
using talv::test::SBellhopFolder;
using talv::test::TempFolder;

namespace stops
{

// Every file and link below the folder (hidden ones too), by its relative name: a file's content, a
// link's target, a folder's mark.
// (Links are not followed: a link in a loop is one entry.)
std::map<std::string, std::string> Snapshot(const fs::path& folder, const fs::path& below = {})
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder / below))
    {
        const fs::path name = below / entry.path().filename();
        const fs::file_status status = entry.symlink_status();
        if (fs::is_symlink(status))
            files[name.string()] = "link to " + fs::read_symlink(entry.path()).string();
        else if (fs::is_regular_file(status))
            files[name.string()] = ReadWhole(entry.path());
        else if (fs::is_directory(status))
        {
            files[name.string()] = "a folder";
            files.merge(Snapshot(folder, name));
        }
        else
            files[name.string()] = "a special file";
    }
    return files;
}

// Waits (at most `seconds`, a guard against a run that never gets there, not a measure of speed) until
// `done` holds; whether it does.
bool WaitFor(const std::function<bool()>& done, int seconds)
{
    for (int i = 0; i < seconds * 20; ++i)
    {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// The names in `after` that are not in `before`.
std::vector<std::string> NewNames(const std::map<std::string, std::string>& before,
                                  const std::map<std::string, std::string>& after)
{
    std::vector<std::string> names;
    for (const auto& [name, content] : after)
    {
        if (before.count(name) == 0)
            names.push_back(name);
    }
    return names;
}

// Whether the program ended as a stop by `signal` ends it: with exit code 128 + its number, or killed by
// SIGKILL.
bool EndedBy(int status, int signal)
{
    if (signal == SIGKILL)
        return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal;
}

struct SStop
{
    const char* m_Name;
    int m_Signal;
};

// What a stopped run left in `folder` beside its log: every file that was there before is as it was, and
// after a stop the program could handle nothing is new and the log says so. The new names.
std::vector<std::string> CheckStopped(const fs::path& folder,
                                      const std::map<std::string, std::string>& before,
                                      const std::string& logName, const SStop& stop, bool bLogMade = true)
{
    auto after = Snapshot(folder);
    const std::string log = after[logName];
    after.erase(logName);
    for (const auto& [name, content] : before)
        EXPECT_EQ(after[name], content) << name << " was changed";
    const std::vector<std::string> left = NewNames(before, after);
    if (stop.m_Signal != SIGKILL)
    {
        EXPECT_EQ(left, std::vector<std::string>{});
        if (bLogMade)
        {
            EXPECT_TRUE(Contains(log, std::string("Stopped by ") + stop.m_Name)) << log;
        }
    }
    return left;
}

// The CPU time (user and system, in nanoseconds) of the children `run` starts and waits for.
long CpuTimeOfChildren(const std::function<void()>& run)
{
    const auto nanoseconds = [](const rusage& use)
    {
        return (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1'000'000'000L +
               (use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1'000L;
    };
    rusage before{};
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &before);
    run();
    getrusage(RUSAGE_CHILDREN, &after);
    return nanoseconds(after) - nanoseconds(before);
}

// The last line of `text` that is not empty.
std::string LastLine(const std::string& text)
{
    const std::size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos)
        return {};
    const std::size_t newline = text.rfind('\n', end);
    const std::size_t begin = newline == std::string::npos ? 0 : newline + 1;
    return text.substr(begin, end + 1 - begin);
}

const SStop kStops[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGKILL", SIGKILL}};

std::string TlExample()
{
    return ReadWhole(fs::path(TALV_SOURCE_DIR) / "examples" / "tl-bellhop.cfg");
}

} // namespace stops

using namespace stops;

// A stop while Bellhop computes: the program ends with 128 + the signal's number (SIGKILL: killed), no
// process is left in the run's folder, the earlier results are byte for byte as they were and, but after
// SIGKILL, nothing but the log is new. The run after a SIGKILL names the run folder it left.
TEST(RunStop, AStopWhileBellhopRunsEndsItAndLeavesNothing)
{
    const SBellhopFolder bin;
    for (const SStop& stop : kStops)
    {
        SCOPED_TRACE(stop.m_Name);
        TempFolder tmp;
        tmp.Write("tl-bellhop.cfg", TlExample());
        tmp.Write("tl-bellhop.shd", std::string("an earlier result\0\1\2", 21));
        tmp.Write("tl-bellhop.prt", "an earlier report\n");
        const auto before = Snapshot(tmp.path());
        const talv::test::EnvChanges env{{"BELLHOP_PATH", bin.m_Bin.path().string()},
                                         {"TALV_BELLHOP_STANDIN_MODE", "hang"}};
        BackgroundProgram program({"tl-bellhop.cfg"}, tmp.path(), env);
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(WaitFor([&tmp]() { return !ProcessesIn(tmp.path()).empty(); }, 120))
            << "Bellhop was never started";
        EXPECT_TRUE(EndedBy(program.Signal(stop.m_Signal), stop.m_Signal));
        EXPECT_TRUE(WaitFor([&tmp]() { return ProcessesIn(tmp.path()).empty(); }, 10))
            << "an outside program outlived the run";

        const std::vector<std::string> left = CheckStopped(tmp.path(), before, "tl-bellhop.log", stop);
        if (stop.m_Signal != SIGKILL)
            continue;
        // The killed run's folder stays; the next run names it in a note and leaves it to the user.
        ASSERT_FALSE(left.empty());
        const std::string folder = left.front().substr(0, left.front().find('/'));
        EXPECT_TRUE(Contains(folder, ".tl-bellhop.bellhop-")) << folder;
        const auto next =
            RunProgram({"tl-bellhop.cfg"}, tmp.path(), {{"BELLHOP_PATH", bin.m_Bin.path().string()}});
        EXPECT_EQ(next.m_ExitCode, 0) << next.m_Stdout;
        EXPECT_TRUE(Contains(next.m_Stdout, "left beside this run's outputs by a run that no longer runs"))
            << next.m_Stdout;
        EXPECT_TRUE(Contains(next.m_Stdout, folder + "/")) << next.m_Stdout;
        EXPECT_TRUE(fs::is_directory(tmp.path() / folder));
    }
}

// A stop while the staves are written ping by ping: the same, for the partial files of the run's outputs.
TEST(RunStop, AStopWhileTheOutputsAreWrittenKeepsTheEarlierOnes)
{
    const std::string text =
        EditedExample("imaging-sas.cfg", {{"file = \"imaging-sas-staves.h5\";", "file = \"staves.txt\";"},
                                          {"num_pings = 64;", "num_pings = 2000;"}});
    ASSERT_FALSE(text.empty());
    for (const SStop& stop : kStops)
    {
        SCOPED_TRACE(stop.m_Name);
        TempFolder tmp;
        tmp.Write("run.cfg", text);
        tmp.Write("staves.txt", "the earlier staves\n");
        tmp.Write("image.h5", "the earlier image\n");
        const auto before = Snapshot(tmp.path());
        // Held as a ping begins, the pings before it written.
        talv::test::HeldStep held("run step", "Ping 40 of 2000");
        ASSERT_TRUE(held.Open());
        BackgroundProgram program(talv::test::PausingProgram({"run.cfg"}), tmp.path(), -1, {},
                                  held.Prepare());
        held.Started();
        ASSERT_TRUE(held.Reached()) << "the run never pinged";
        const auto pinged = [&tmp]()
        {
            for (const fs::path& partial : talv::test::PartialFiles(tmp.path(), "staves"))
            {
                std::error_code ec;
                if (fs::file_size(partial, ec) > 100000)
                    return true;
            }
            return false;
        };
        EXPECT_TRUE(pinged()) << "no pings were written";
        // Ended by the stop while it is held.
        EXPECT_TRUE(EndedBy(program.Signal(stop.m_Signal), stop.m_Signal));

        const std::vector<std::string> left = CheckStopped(tmp.path(), before, "imaging-sas.log", stop);
        if (stop.m_Signal != SIGKILL)
            continue;
        ASSERT_FALSE(left.empty());
        for (const std::string& name : left)
            EXPECT_TRUE(IsPartialFile(name)) << name;
        // The next run (refused at once: a ping count of 0) names what the killed one left.
        tmp.Write("short.cfg", EditedExample("imaging-sas.cfg",
                                             {{"file = \"imaging-sas-staves.h5\";", "file = \"staves.txt\";"},
                                              {"num_pings = 64;", "num_pings = 0;"}}));
        const auto next = RunProgram({"short.cfg"}, tmp.path());
        EXPECT_EQ(next.m_ExitCode, 4);
        EXPECT_TRUE(Contains(next.m_Stdout, "left beside this run's outputs by a run that no longer runs"))
            << next.m_Stdout;
        for (const std::string& name : left)
            EXPECT_TRUE(Contains(next.m_Stdout, name)) << name << "\n" << next.m_Stdout;
    }
}

// The soft CPU-time limit, as a batch scheduler's CPU limit sets it (`ulimit -S -t 1`, the hard limit
// unlimited): the kernel's SIGXCPU after one CPU-second of a run that needs many is a stop. Set before the
// program starts, it comes during the set-up or the first pings; set on the running program (as
// `prlimit --cpu=1:unlimited` does) once its staves are being written, it comes while partial files exist.
// The kernel sends it again each CPU-second the process goes on using: a burst of them while the stop
// undoes the run changes nothing. Each way the run ends with 152, says so once on standard error and in its
// log, leaves no partial file and keeps every earlier output. With most of the second spent before the
// start, on a busy machine the signal may land while the system still loads the program, before its own
// code runs: the process is then ended by the signal itself, having written nothing, every earlier output
// kept.
TEST(RunStop, TheSoftCpuTimeLimitIsAStop)
{
    enum class eWay
    {
        AtStart,
        AtStartMostSpent,
        WhileWriting,
        Repeated,
    };
    const std::string text =
        EditedExample("imaging-sas.cfg", {{"file = \"imaging-sas-staves.h5\";", "file = \"staves.txt\";"},
                                          {"num_pings = 64;", "num_pings = 2000;"}});
    ASSERT_FALSE(text.empty());
    const std::string words =
        "Stopped by SIGXCPU (signal 24), the CPU-time limit: the run's outside programs "
        "are ended and its unfinished files removed; every earlier result is kept (exit "
        "code 152)";
    // One CPU-second, the hard limit left unlimited.
    const rlimit cpu{1, RLIM_INFINITY};
    // The CPU time spent before the start in the row that spends it: what leaves a start of the program
    // half again as costly as `--version` (so that the program's own code runs first), whatever the build's
    // cost (a sanitized build spends most of the second on its start).
    const long startCost = CpuTimeOfChildren([] { RunProgram({"--version"}, fs::temp_directory_path()); });
    const long spend = std::max(0L, 1'000'000'000L - startCost * 3 / 2);
    for (const eWay way : {eWay::AtStart, eWay::AtStartMostSpent, eWay::WhileWriting, eWay::Repeated})
    {
        const bool bAtStart = way == eWay::AtStart || way == eWay::AtStartMostSpent;
        SCOPED_TRACE(way == eWay::AtStart            ? "set before the start"
                     : way == eWay::AtStartMostSpent ? "set before the start, most of it spent before"
                     : way == eWay::WhileWriting     ? "set while the staves are written"
                                                     : "sent again and again while the staves are written");
        TempFolder tmp;
        tmp.Write("run.cfg", text);
        tmp.Write("staves.txt", "the earlier staves\n");
        tmp.Write("image.h5", "the earlier image\n");
        const auto before = Snapshot(tmp.path());
        const fs::path errFile = tmp.path().string() + ".stderr";
        BackgroundProgram program({TALV_PROGRAM, "run.cfg"}, tmp.path(), -1, errFile,
                                  [way, bAtStart, cpu, spend]()
                                  {
                                      // As a shell leaves it: SIGXCPU at its default. No core file: a
                                      // signal that ends the process itself would leave one in the folder.
                                      signal(SIGXCPU, SIG_DFL);
                                      const rlimit noCore{0, 0};
                                      setrlimit(RLIMIT_CORE, &noCore);
                                      if (bAtStart && setrlimit(RLIMIT_CPU, &cpu) != 0)
                                          _exit(126);
                                      // CPU time spent before the start, as a busy launcher's: the limit
                                      // then comes early in the run, before its log opens or just after.
                                      timespec spent{};
                                      while (way == eWay::AtStartMostSpent &&
                                             clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent) == 0 &&
                                             spent.tv_sec * 1'000'000'000L + spent.tv_nsec < spend)
                                      {
                                      }
                                  });
        ASSERT_TRUE(program.Started());
        if (!bAtStart)
        {
            ASSERT_TRUE(
                WaitFor([&tmp]() { return !talv::test::PartialFiles(tmp.path(), "staves").empty(); }, 300))
                << "no pings were written";
        }
        if (way == eWay::WhileWriting)
        {
            ASSERT_EQ(prlimit(program.Pid(), RLIMIT_CPU, &cpu, nullptr), 0) << "the limit could not be set";
        }
        for (int i = 0; way == eWay::Repeated && i < 8; ++i)
        {
            kill(program.Pid(), SIGXCPU);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // A guard against a run the limit never ends (it would compute for minutes), not a measure of speed.
        if (!WaitFor([&program]() { return !program.Running(); }, 120))
            program.Kill();
        const int status = program.Wait();
        const std::string said = ReadWhole(errFile);
        fs::remove(errFile);
        ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 126) << "the limit could not be set";
        if (way == eWay::AtStartMostSpent && status != -1 && WIFSIGNALED(status) &&
            WTERMSIG(status) == SIGXCPU)
        {
            // Landed before the program's own code ran.
            EXPECT_EQ(said, "");
            EXPECT_FALSE(fs::exists(tmp.path() / "imaging-sas.log"));
            CheckStopped(tmp.path(), before, "imaging-sas.log", {"SIGXCPU", SIGXCPU}, false);
            continue;
        }
        EXPECT_TRUE(EndedBy(status, SIGXCPU)) << "wait status " << status << "\n" << said;
        EXPECT_EQ(talv::test::CountOf(said, words), 1u) << said;
        // A limit set before the start may come before the log opens: the words are then on standard error
        // alone and no log is made. Once the log is open they are its last entry.
        const fs::path logFile = tmp.path() / "imaging-sas.log";
        const bool bLogMade = fs::exists(logFile);
        EXPECT_TRUE(bLogMade || bAtStart) << "no log made by a run stopped while it wrote its staves";
        if (bLogMade)
        {
            const std::string log = ReadWhole(logFile);
            EXPECT_EQ(talv::test::CountOf(log, words), 1u) << log;
            EXPECT_TRUE(Contains(LastLine(log), words)) << log;
        }
        CheckStopped(tmp.path(), before, "imaging-sas.log", {"SIGXCPU", SIGXCPU}, bLogMade);
    }
}

// Bellhop gets SIGXCPU as the caller gave it (here at its default action, not blocked as in the program),
// so that its own CPU-time limit ends it; the run then fails naming that limit, with exit code 4 and the
// earlier result kept. (The signal is sent to Bellhop while it runs, as the kernel sends it at the limit.)
TEST(RunStop, BellhopEndedByTheCpuTimeLimitIsSaidAsIt)
{
    const SBellhopFolder bin;
    TempFolder tmp;
    tmp.Write("tl-bellhop.cfg", TlExample());
    tmp.Write("tl-bellhop.shd", "an earlier result\n");
    BackgroundProgram program(
        {"tl-bellhop.cfg"}, tmp.path(),
        {{"BELLHOP_PATH", bin.m_Bin.path().string()}, {"TALV_BELLHOP_STANDIN_MODE", "hang"}});
    ASSERT_TRUE(program.Started());
    std::vector<int> bellhop;
    ASSERT_TRUE(WaitFor([&]() { return !(bellhop = ProcessesIn(tmp.path())).empty(); }, 120))
        << "Bellhop was never started";
    for (const int pid : bellhop)
        kill(pid, SIGXCPU);
    // A guard against a Bellhop the signal never reaches (it would sleep for minutes).
    if (!WaitFor([&program]() { return !program.Running(); }, 60))
        program.Kill();
    const int status = program.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << "wait status " << status;
    EXPECT_TRUE(Contains(ReadWhole(tmp.path() / "tl-bellhop.log"),
                         "bellhop.exe was ended by SIGXCPU (signal 24), the CPU-time limit"))
        << ReadWhole(tmp.path() / "tl-bellhop.log");
    EXPECT_EQ(ReadWhole(tmp.path() / "tl-bellhop.shd"), "an earlier result\n");
}

// Bellhop's result named through a link onto another file system: Bellhop runs beside the link's target,
// and what it made there and beside the configuration lands where each output's name leads.
TEST(RunStop, BellhopsResultThroughALinkOntoAnotherFileSystem)
{
    TempFolder tmp;
    struct stat here
    {
    };
    struct stat shm
    {
    };
    if (stat(tmp.path().c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        TALV_SKIP_FOR_THIS_MACHINE() << "no second file system at /dev/shm";
    const fs::path target = fs::path("/dev/shm") / (tmp.path().filename().string() + "-result.shd");
    {
        std::ofstream(target) << "an earlier result\n";
    }
    struct SRemove
    {
        fs::path m_File;
        ~SRemove()
        {
            std::error_code ec;
            fs::remove(m_File, ec);
        }
    } const remove{target};
    fs::create_symlink(target, tmp.path() / "tl-bellhop.shd");
    tmp.Write("tl-bellhop.cfg", TlExample());
    const SBellhopFolder bin;
    const auto run =
        RunProgram({"tl-bellhop.cfg"}, tmp.path(), {{"BELLHOP_PATH", bin.m_Bin.path().string()}});
    ASSERT_EQ(run.m_ExitCode, 0) << run.m_Stdout;
    EXPECT_TRUE(fs::is_symlink(tmp.path() / "tl-bellhop.shd"));
    EXPECT_NE(ReadWhole(target), "an earlier result\n");
    EXPECT_GT(fs::file_size(target), 64u);
    for (const char* made : {"tl-bellhop.env", "tl-bellhop.prt"})
        EXPECT_TRUE(fs::is_regular_file(tmp.path() / made)) << made;
    // Nothing hidden is left on either side.
    for (const fs::path& folder : {tmp.path(), target.parent_path()})
    {
        for (const auto& entry : fs::directory_iterator(folder))
        {
            const std::string name = entry.path().filename().string();
            EXPECT_FALSE(Contains(name, tmp.path().filename().string()) && name.front() == '.') << name;
            EXPECT_FALSE(name.rfind(".tl-bellhop.", 0) == 0) << name;
        }
    }
}

// The log's disc full before the outputs move: the run fails with exit code 4, says so once on standard
// error, and the earlier table is kept. (The file-size limit stands in for the full disc: the table
// stays below it, the log passes it; the console, written to a file here, is cut short by it too.)
TEST(RunStop, ALogThatCannotBeWrittenMovesNoOutput)
{
    TempFolder tmp;
    tmp.Write("run.cfg", EditedExample("eigenray.cfg"));
    tmp.Write("eigenrays.txt", "the earlier table\n");
    talv::test::SProgramResult run;
    {
        const talv::test::FileSizeLimit full(512);
        ASSERT_TRUE(full.IsSet());
        run = RunProgram({"run.cfg"}, tmp.path());
    }
    EXPECT_EQ(run.m_ExitCode, 4);
    EXPECT_EQ(ReadWhole(tmp.path() / "eigenrays.txt"), "the earlier table\n");
    const std::string said = "Log - writing the log file";
    const std::size_t first = run.m_Stderr.find(said);
    ASSERT_NE(first, std::string::npos) << run.m_Stderr;
    EXPECT_EQ(run.m_Stderr.find(said, first + 1), std::string::npos) << "said twice:\n" << run.m_Stderr;
    EXPECT_EQ(talv::test::PartialFiles(tmp.path()), std::vector<fs::path>{});
}

// The same with the log on a small file system that is full (mounted for the test, which needs the
// administrator) and the rest on the working disc: the earlier staves and image are kept, and the
// failure is said once on standard error.
TEST(RunStop, ALogOnAFullDiscMovesNoOutput)
{
    TempFolder tmp;
    const fs::path full = tmp.path() / "full";
    const talv::test::SmallFileSystem small(full, 64 * 1024);
    if (!small.Why().empty())
        GTEST_SKIP() << small.Why();
    {
        std::ofstream fill(full / "fill", std::ios::binary);
        const std::string block(1024, 'x');
        for (int i = 0; i < 128 && fill; ++i)
            fill << block << std::flush;
    }
    tmp.Write("run.cfg", EditedExample("imaging-sas.cfg",
                                       {{"file = \"imaging-sas.log\";", "file = \"full/sas.log\";"}}));
    tmp.Write("imaging-sas-staves.h5", "the earlier staves\n");
    tmp.Write("image.h5", "the earlier image\n");
    const auto run = RunProgram({"run.cfg"}, tmp.path());
    EXPECT_EQ(run.m_ExitCode, 4);
    EXPECT_EQ(ReadWhole(tmp.path() / "imaging-sas-staves.h5"), "the earlier staves\n");
    EXPECT_EQ(ReadWhole(tmp.path() / "image.h5"), "the earlier image\n");
    const std::string said = "Log - writing the log file";
    const std::size_t first = run.m_Stderr.find(said);
    ASSERT_NE(first, std::string::npos) << run.m_Stderr;
    EXPECT_EQ(run.m_Stderr.find(said, first + 1), std::string::npos) << "said twice:\n" << run.m_Stderr;
    EXPECT_TRUE(Contains(run.m_Stdout, "could not be written, so no output of the run is moved into place"))
        << run.m_Stdout;
    EXPECT_EQ(talv::test::PartialFiles(tmp.path()), std::vector<fs::path>{});
}

// What can be known before computing is refused at set-up naming its key, every earlier file kept and
// no folder made: a name of the hidden partial form, a link in a loop, a name longer than the file system
// takes (also one of Bellhop's names made from it), a numbered output that is a pipe.
TEST(RunStop, OutputsThatCannotBeWrittenAreRefusedAtSetUp)
{
    struct SCase
    {
        const char* m_Name;
        const char* m_Example;
        talv::test::ExampleEdits m_Edits;
        std::function<void(const fs::path&)> m_Prepare;
        std::string m_Message;
    };
    const std::string longName(252, 'x');
    const std::vector<SCase> cases = {
        {"a log named like a partial file",
         "ray-trace.cfg",
         {{"file = \"ray-trace.log\";", "file = \".ray-trace-rays.partial-4242-2.txt\";"}},
         nullptr,
         "has the form of the hidden files the program writes beside its outputs"},
        {"a result that is a link in a loop",
         "eigenray.cfg",
         {},
         [](const fs::path& folder)
         {
             fs::create_symlink("loopb", folder / "eigenrays.txt");
             fs::create_symlink("eigenrays.txt", folder / "loopb");
         },
         "\"eigenrays.txt\" is a link in a loop; the run could not write it (output.file)"},
        {"a result name too long for the file system",
         "eigenray.cfg",
         {{"file = \"eigenrays.txt\";", "file = \"" + std::string(253, 'e') + ".txt\";"}},
         nullptr,
         "is a name longer than the 255 bytes its file system takes"},
        {"Bellhop's names from a long result name",
         "tl-bellhop.cfg",
         {{"file = \"tl-bellhop.txt\";", "file = \"" + longName + ".txt\";"}},
         nullptr,
         "is a name longer than the 255 bytes its file system takes"},
        {"a ping map that is a pipe",
         "imaging.cfg",
         {{"log = {", "visualization = { ping_files = true; };\nlog = {"}},
         [](const fs::path& folder) { mkfifo((folder / "VisualizationMap-3.txt").c_str(), 0644); },
         "\"VisualizationMap-3.txt\" is not a regular file (a pipe, a device or a socket); the run could not "
         "write it (visualization.ping_files)"},
        {"a time series' eigenray table that is a pipe",
         "time-series.cfg",
         {{"write_eigenrays = false;", "write_eigenrays = true;"}},
         [](const fs::path& folder) { mkfifo((folder / "Eigenrays-1-0.txt").c_str(), 0644); },
         "\"Eigenrays-1-0.txt\" is not a regular file (a pipe, a device or a socket); the run could not "
         "write "
         "it (propagation.write_eigenrays)"},
    };
    const SBellhopFolder bin;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        TempFolder tmp;
        const std::string text = EditedExample(c.m_Example, c.m_Edits);
        ASSERT_FALSE(text.empty()) << "an edit does not match the example";
        tmp.Write("run.cfg", text);
        if (c.m_Prepare)
            c.m_Prepare(tmp.path());
        const auto before = Snapshot(tmp.path());
        const auto run = RunProgram({"run.cfg"}, tmp.path(), {{"BELLHOP_PATH", bin.m_Bin.path().string()}});
        EXPECT_EQ(run.m_ExitCode, 4);
        EXPECT_TRUE(Contains(run.m_Stdout, c.m_Message)) << run.m_Stdout;
        auto after = Snapshot(tmp.path());
        for (const auto& [name, content] : before)
            EXPECT_EQ(after[name], content) << name << " was changed";
        for (const std::string& name : NewNames(before, after))
            EXPECT_TRUE(Contains(name, ".log")) << name << " was made by the refused run";
    }
}

// A run refused once it has made the result's folders (a receiver below the floor) removes them again.
TEST(RunStop, ARefusedRunRemovesTheFoldersItMade)
{
    TempFolder tmp;
    const std::string text = EditedExample(
        "eigenray.cfg", {{"file = \"eigenrays.txt\";", "file = \"newdir/sub/eigenrays.txt\";"},
                         {"position = [500.0, 0.0, 25.0];", "position = [500.0, 0.0, 3000.0];"}});
    ASSERT_FALSE(text.empty()) << "an edit does not match the example";
    tmp.Write("run.cfg", text);
    const auto run = RunProgram({"run.cfg"}, tmp.path());
    EXPECT_EQ(run.m_ExitCode, 4);
    EXPECT_TRUE(Contains(run.m_Stdout, "sonars.receiver.position")) << run.m_Stdout;
    EXPECT_FALSE(fs::exists(tmp.path() / "newdir"));
}

// A folder run takes no hidden partial file for a configuration: a killed run's partial archive copy
// named "*.cfg" beside two configurations is passed over.
TEST(RunStop, AFolderRunPassesOverPartialFiles)
{
    TempFolder tmp;
    tmp.Write("a.cfg",
              EditedExample("ray-trace.cfg", {{"file = \"ray-trace.log\";", "file = \"a.log\";"},
                                              {"file = \"ray-trace-rays.txt\";", "file = \"a.txt\";"}}));
    tmp.Write("b.cfg",
              EditedExample("ray-trace.cfg", {{"file = \"ray-trace.log\";", "file = \"b.log\";"},
                                              {"file = \"ray-trace-rays.txt\";", "file = \"b.txt\";"}}));
    tmp.Write(".first-look-archive.partial-4242-1.cfg", "simulation = { half a configu");
    const auto run = RunProgram({"."}, tmp.path());
    EXPECT_EQ(run.m_ExitCode, 0) << run.m_Stdout;
    EXPECT_TRUE(fs::is_regular_file(tmp.path() / "a.txt"));
    EXPECT_TRUE(fs::is_regular_file(tmp.path() / "b.txt"));
}

#if defined(__SANITIZE_ADDRESS__)
// With -s a run out of memory says so on standard error: its words, naming the step the run was at, then
// its one failed-run line. (The allocator's cap on one allocation stands in for a machine's memory: the
// stave store passes it.)
TEST(RunStop, ASilentRunOutOfMemorySaysSo)
{
    TempFolder tmp;
    tmp.Write("run.cfg", EditedExample("imaging-sas.cfg"));
    const auto run =
        RunProgram({"-s", "run.cfg"}, tmp.path(),
                   {{"ASAN_OPTIONS", "detect_leaks=0:allocator_may_return_null=1:max_allocation_size_mb=2"}});
    EXPECT_EQ(run.m_ExitCode, 100) << run.m_Stderr;
    EXPECT_TRUE(std::regex_search(run.m_Stderr,
                                  std::regex("Error! Out of memory at \"[^\"\n]+\" - please try running a "
                                             "smaller simulation\\.\nTALVORIN - the run failed \\(exit code "
                                             "100\\)\n")))
        << run.m_Stderr;
    EXPECT_EQ(run.m_Stdout.find("Out of memory"), std::string::npos) << run.m_Stdout;
}
#endif

// In a shared folder with the sticky bit (as /tmp), another user's earlier output cannot be replaced by
// this user: the run is refused at set-up naming the key, before it computes, and the output it could
// have replaced beside it stays as it was too. (Run as the user "nobody", which needs the administrator.)
TEST(RunStop, AnOutputAnotherUserOwnsInAStickyFolderIsRefusedAtSetUp)
{
    if (geteuid() != 0)
        TALV_SKIP_FOR_THIS_MACHINE() << "needs the administrator to run the program as another user";
    constexpr uid_t kNobody = 65534;
    constexpr uid_t kSomeoneElse = 65533;
    TempFolder tmp;
    const fs::path shared = tmp.path() / "shared";
    fs::create_directory(shared);
    fs::permissions(tmp.path(), fs::perms::all);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    const std::string text =
        EditedExample("ray-trace.cfg", {{"log = {", "config = { archive = \"run.archive\"; };\nlog = {"}});
    ASSERT_FALSE(text.empty());
    const auto write = [&shared](const char* name, const std::string& content, uid_t owner)
    {
        std::ofstream(shared / name) << content;
        fs::permissions(shared / name, fs::perms::owner_read | fs::perms::owner_write |
                                           fs::perms::group_read | fs::perms::group_write |
                                           fs::perms::others_read | fs::perms::others_write);
        return chown((shared / name).c_str(), owner, owner) == 0;
    };
    ASSERT_TRUE(write("run.cfg", text, kNobody));
    ASSERT_TRUE(write("ray-trace-rays.txt", "earlier rays of nobody\n", kNobody));
    ASSERT_TRUE(write("run.archive", "earlier archive of someone else\n", kSomeoneElse));
    const auto before = Snapshot(shared);

    const pid_t pid = fork();
    if (pid == 0)
    {
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 || setgroups(0, nullptr) != 0 ||
            setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(126);
        // A checkout inside a folder other users cannot enter (an administrator's home folder) keeps
        // nobody from the test's folder or from the program.
        if (chdir(shared.c_str()) != 0)
            _exit(125);
        if (access(TALV_PROGRAM, X_OK) != 0)
            _exit(124);
        unsetenv("DISPLAY");
        unsetenv("TALVORIN_FOLDER");
        execl(TALV_PROGRAM, TALV_PROGRAM, "run.cfg", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 126) << "could not become the user nobody";
    if (WEXITSTATUS(status) == 125 || WEXITSTATUS(status) == 124)
        TALV_SKIP_FOR_THIS_MACHINE() << "the user nobody cannot reach "
                     << (WEXITSTATUS(status) == 125 ? shared.string() : TALV_PROGRAM)
                     << ": a folder on its path is closed to other users";
    EXPECT_EQ(WEXITSTATUS(status), 4);
    auto after = Snapshot(shared);
    const std::string log = after["ray-trace.log"];
    after.erase("ray-trace.log");
    EXPECT_EQ(after, before);
    EXPECT_TRUE(Contains(log,
                         "\"run.archive\" belongs to another user in a shared folder (with the sticky bit), "
                         "where this user cannot replace it; the run could not write it (config.archive)"))
        << log;
}
