// What the caller set for the program stays as it set it: a stop signal the caller ignored is never
// taken (the run goes on to its end), a standard stream the caller closed never receives text into a
// file of the run, and a limit on the size of files is a write that fails, not a kill. The child the
// program forks to read a model is ended with the program, however the program ends.

#include "BellhopFolder.h"
#include "FolderWatch.h"
#include "ProgramRunner.h"
#include "core/os/ControlGroup.h"
#include "core/os/Threads.h"
#include "support/MachineSkip.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using talv::test::ChildOf;
using talv::test::Contains;
using talv::test::CountOf;
using talv::test::EditedExample;
using talv::test::ProcessEnded;
using talv::test::ReadWhole;
using talv::test::Started;
using talv::test::TempFolder;
using talv::test::WaitUntil;

namespace caller
{

// The synthetic-aperture example with `pings` pings, writing "run-staves.h5", "run-image.h5" and the log
// "run.log"; `targets` replaces its point target when given.
std::string Imaging(int pings, const std::string& targets = "")
{
    talv::test::ExampleEdits edits{{"file = \"imaging-sas.log\";", "file = \"run.log\";"},
                                   {"file = \"imaging-sas-staves.h5\";", "file = \"run-staves.h5\";"},
                                   {"num_pings = 64;", fmt::format("num_pings = {};", pings)},
                                   {"output_file = \"image.h5\";", "output_file = \"run-image.h5\";"}};
    if (!targets.empty())
        edits.emplace_back("model = \"Point\";", targets);
    return EditedExample("imaging-sas.cfg", edits);
}

const std::vector<std::string> kOutputs = {"run-staves.h5", "run-image.h5"};

// A folder holding run.cfg and an earlier copy of each output.
void WriteRun(const TempFolder& tmp, const std::string& config)
{
    tmp.Write("run.cfg", config);
    for (const std::string& output : kOutputs)
        tmp.Write(output, "earlier " + output + "\n");
}

// Whether the run works on its pings (its log names the first): a stop now undoes it, and a long run has
// most of its pings before it however busy the machine.
bool Pinging(const fs::path& folder)
{
    return Contains(ReadWhole(folder / "run.log"), "Ping number 1 in");
}

// The process number a shell wrote into `file`; 0 until it is there.
pid_t PidIn(const fs::path& file)
{
    const std::string text = ReadWhole(file);
    return text.empty() || text.back() != '\n' ? 0 : static_cast<pid_t>(std::stol(text));
}

// Every line of a log is a time-stamped entry, or the continuation of one (indented past the stamp): no
// console text has found its way in.
void ExpectOnlyEntries(const std::string& log)
{
    static const std::regex entry(R"((\d\d:\d\d:\d\d\.\d+ \| | {16}).*)");
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(std::regex_match(line, entry)) << "not a log entry: \"" << line << "\"";
}

} // namespace caller

using namespace caller;

// A stop signal the caller ignored (`nohup`, `trap '' HUP`, the SIGINT a shell ignores for a background
// command) stays ignored: sent mid-run, the run goes on to its end, exit 0 with every output new and no
// stop words. The same signal to a run whose caller did not ignore it stops it, every earlier output kept.
TEST(CallerState, AStopSignalTheCallerIgnoredStaysIgnored)
{
    struct SCase
    {
        const char* m_Name;
        int m_Signal;
        std::vector<std::string> m_Command; ///< "$0" is the program; a shell writes its number into pid
        int m_Code;                         ///< 0: ignored, the run completes
    };
    const std::string program = TALV_PROGRAM;
    const std::vector<SCase> cases = {
        {"nohup", SIGHUP, {"/usr/bin/nohup", program, "-s", "run.cfg"}, 0},
        {"trap '' HUP", SIGHUP, {"/bin/sh", "-c", "trap '' HUP; exec \"$0\" -s run.cfg", program}, 0},
        {"a script's background command",
         SIGINT,
         {"/bin/sh", "-c", "\"$0\" -s run.cfg & echo $! > ../pid; wait $!", program},
         0},
        {"SIGHUP not ignored", SIGHUP, {program, "-s", "run.cfg"}, 128 + SIGHUP},
        {"SIGINT not ignored", SIGINT, {program, "-s", "run.cfg"}, 128 + SIGINT},
    };
    for (const SCase& row : cases)
    {
        SCOPED_TRACE(row.m_Name);
        TempFolder tmp;
        const fs::path work = tmp.path() / "work";
        fs::create_directory(work);
        // The signal comes once the pings have begun: a run it stops is long, so that it is stopped while
        // it works; one that ignores it runs to its end.
        const std::string config = Imaging(row.m_Code == 0 ? 24 : 2000);
        ASSERT_FALSE(config.empty()) << "an edit does not match the example";
        tmp.Write("work/run.cfg", config);
        for (const std::string& output : kOutputs)
            tmp.Write("work/" + output, "earlier " + output + "\n");
        const auto before = talv::test::FolderSnapshot(work);
        Started launched(row.m_Command, work);
        pid_t target = launched.Pid();
        if (std::any_of(row.m_Command.begin(), row.m_Command.end(),
                        [](const std::string& word) { return Contains(word, "echo $!"); }))
        {
            ASSERT_TRUE(WaitUntil([&]() { return (target = PidIn(tmp.path() / "pid")) > 0; }, 30, 1));
        }
        ASSERT_TRUE(WaitUntil([&work]() { return Pinging(work); }, 300, 2))
            << "the run never began its pings";
        kill(target, row.m_Signal);
        EXPECT_EQ(launched.ExitCode(), row.m_Code);
        const std::string log = ReadWhole(work / "run.log");
        if (row.m_Code == 0)
        {
            for (const std::string& output : kOutputs)
                EXPECT_NE(ReadWhole(work / output), "earlier " + output + "\n")
                    << output << " is the earlier one";
            EXPECT_FALSE(Contains(launched.Stderr(), "Stopped by")) << launched.Stderr();
            EXPECT_FALSE(Contains(log, "Stopped by")) << log;
            EXPECT_TRUE(Contains(log, "Simulation completed")) << log;
        }
        else
        {
            const std::string words = fmt::format("Stopped by {} (signal {})",
                                                  row.m_Signal == SIGHUP ? "SIGHUP" : "SIGINT", row.m_Signal);
            EXPECT_EQ(CountOf(launched.Stderr(), words), 1u) << launched.Stderr();
            auto after = talv::test::FolderSnapshot(work);
            after.erase("run.log");
            EXPECT_TRUE(after == before) << "changed or left: " << talv::test::ChangedFiles(before, after);
        }
    }
}

// A standard stream the caller closed (`>&-`, `2>&-`) never writes into the log, which would otherwise
// take its number: with standard output closed and -s (progress percentages), with standard error
// closed and a silent run that fails (its one line), and with standard error closed and a stop (its
// words). The log holds nothing but its entries, the first of them where a log begins, and the exit codes
// are those of a run with its streams open.
TEST(CallerState, AClosedStandardStreamNeverWritesIntoTheLog)
{
    struct SCase
    {
        const char* m_Name;
        int m_Closed;
        std::string m_Config;
        int m_Signal; ///< sent once the run writes; 0: none
        int m_Code;
    };
    const std::vector<SCase> cases = {
        {"standard output closed, -s", 1, Imaging(4), 0, 0},
        {"standard error closed, a silent run that fails", 2, Imaging(-3), 0, 4},
        {"standard error closed, a stop", 2, Imaging(2000), SIGINT, 128 + SIGINT},
    };
    for (const SCase& row : cases)
    {
        SCOPED_TRACE(row.m_Name);
        TempFolder tmp;
        ASSERT_FALSE(row.m_Config.empty()) << "an edit does not match the example";
        WriteRun(tmp, row.m_Config);
        const int closed = row.m_Closed;
        Started launched({TALV_PROGRAM, "-s", "run.cfg"}, tmp.path(), -1, [closed]() { close(closed); });
        if (row.m_Signal != 0)
        {
            ASSERT_TRUE(WaitUntil([&tmp]() { return Pinging(tmp.path()); }, 300, 2))
                << "the run never began its pings";
            kill(launched.Pid(), row.m_Signal);
        }
        EXPECT_EQ(launched.ExitCode(), row.m_Code);
        const std::string log = ReadWhole(tmp.path() / "run.log");
        ASSERT_FALSE(log.empty());
        ExpectOnlyEntries(log);
        EXPECT_TRUE(Contains(log.substr(0, log.find('\n')), "TALVORIN")) << log;
        EXPECT_FALSE(Contains(log, "the run failed")) << log;
        if (row.m_Signal != 0)
        {
            EXPECT_EQ(CountOf(log, "Stopped by SIGINT (signal 2)"), 1u) << log;
        }
    }
}

// Under a limit on the size of the files it may write, the example ends as a failed write does, exit code
// 4, no hidden file left beside the outputs, every earlier output byte for byte as before: with a limit
// smaller than the stave file, an error in the log names it (standard error has the silent run's one
// line); with one smaller than the log, the log that cannot grow is said on standard error, as a full
// disc is. The same run without a limit ends 0, its stave file larger than both limits.
TEST(CallerState, AFileSizeLimitIsAFailedWriteNotAKill)
{
    struct SCase
    {
        rlim_t m_Limit;
        const char* m_Said;   ///< in the log, on one line with the limit as the reason
        const char* m_Stderr; ///< begins standard error
    };
    const SCase cases[] = {
        {500 * 1024, "run-staves.h5", "TALVORIN - the run failed (exit code 4)\n"},
        {4 * 1024, "", "Log - writing the log file "},
    };
    TempFolder tmp;
    const std::string config = Imaging(8);
    ASSERT_FALSE(config.empty()) << "an edit does not match the example";
    WriteRun(tmp, config);
    const auto before = talv::test::FolderSnapshot(tmp.path());
    for (const SCase& row : cases)
    {
        SCOPED_TRACE("a limit of " + std::to_string(row.m_Limit) + " bytes");
        const rlim_t bytes = row.m_Limit;
        // As a shell's `ulimit -f` leaves it: the limit, and SIGXFSZ at its default action.
        Started limited({TALV_PROGRAM, "-s", "run.cfg"}, tmp.path(), -1,
                        [bytes]()
                        {
                            signal(SIGXFSZ, SIG_DFL);
                            const rlimit limit{bytes, bytes};
                            setrlimit(RLIMIT_FSIZE, &limit);
                        });
        EXPECT_EQ(limited.ExitCode(), 4);
        const std::string log = ReadWhole(tmp.path() / "run.log") + limited.Stderr();
        const std::string reason =
            ": file too large (the file-size limit is " + std::to_string(row.m_Limit / 1024) + " KiB)";
        const std::size_t at = log.find(reason);
        ASSERT_NE(at, std::string::npos) << log;
        const std::size_t line = log.rfind('\n', at) + 1;
        EXPECT_TRUE(Contains(log.substr(line, at - line), row.m_Said)) << log;
        EXPECT_EQ(limited.Stderr().rfind(row.m_Stderr, 0), 0u) << limited.Stderr();
        for (const auto& entry : fs::directory_iterator(tmp.path()))
            EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path() << " was left";
        auto after = talv::test::FolderSnapshot(tmp.path());
        after.erase("run.log");
        EXPECT_TRUE(after == before) << "changed or left: " << talv::test::ChangedFiles(before, after);
    }
    Started free({TALV_PROGRAM, "-s", "run.cfg"}, tmp.path());
    EXPECT_EQ(free.ExitCode(), 0);
    EXPECT_GT(fs::file_size(tmp.path() / "run-staves.h5"), cases[0].m_Limit)
        << "the limit would not have been met";
}

// The child the program forks to read a 3-D model is ended with the program: by a stop sent to the
// program's whole process group while the child parses (as `timeout` or a terminal sends it), and by
// the kernel when the program is killed. Either way it is gone within a second of the program's end.
TEST(CallerState, TheChildThatReadsAModelEndsWithTheProgram)
{
    struct SCase
    {
        const char* m_Name;
        bool m_bGroupStop;
    };
    for (const SCase& row :
         {SCase{"SIGTERM to the process group", true}, SCase{"SIGKILL to the program", false}})
    {
        SCOPED_TRACE(row.m_Name);
        TempFolder tmp;
        // A model that takes its reader a few seconds: many small triangles in text.
        {
            std::ofstream obj(tmp.path() / "big.obj");
            constexpr int kSide = 700;
            for (int i = 0; i < kSide; ++i)
                for (int j = 0; j < kSide; ++j)
                    obj << "v " << i * 0.01 << ' ' << j * 0.01 << ' ' << (i + j) % 7 * 0.001 << '\n';
            for (int i = 0; i + 1 < kSide; ++i)
                for (int j = 0; j + 1 < kSide; ++j)
                {
                    const int a = i * kSide + j + 1;
                    obj << "f " << a << ' ' << a + 1 << ' ' << a + kSide << '\n';
                }
        }
        const std::string config = Imaging(4, "model = \"Model3D\"; filename = \"big.obj\"; scale = 0.1;");
        ASSERT_FALSE(config.empty()) << "an edit does not match the example";
        WriteRun(tmp, config);
        Started launched({TALV_PROGRAM, "-s", "run.cfg"}, tmp.path(), -1, []() { setpgid(0, 0); });
        const pid_t program = launched.Pid();
        pid_t child = 0;
        ASSERT_TRUE(WaitUntil([&]() { return (child = ChildOf(program)) > 0; }, 120, 1))
            << "the program never forked its reader";
        if (row.m_bGroupStop)
            kill(-program, SIGTERM);
        else
            kill(program, SIGKILL);
        const int code = launched.ExitCode();
        if (row.m_bGroupStop)
        {
            EXPECT_EQ(code, 128 + SIGTERM);
        }
        EXPECT_TRUE(WaitUntil([child]() { return ProcessEnded(child); }, 1, 5))
            << "the reader outlived the program";
        if (!ProcessEnded(child))
            kill(child, SIGKILL);
    }
}

namespace caller
{

// A run tried under a launcher's limit: its configuration (run.cfg) and the outputs it replaces.
struct SLimitedRun
{
    const char* m_Name;
    std::string m_Config;
    std::vector<std::string> m_Outputs;
    bool m_bBellhop = false; ///< runs the Bellhop stand-in (BELLHOP_PATH)
    bool m_bModel = false;   ///< reads model.obj
};

// The synthetic-aperture example, a transmission-loss run of Bellhop and the example with a 3-D model
// target: each would start a thread a core for its parallel loops, and the last its occlusion library's
// workers and the child that reads the model.
std::vector<SLimitedRun> LimitedRuns()
{
    const std::string bellhop =
        EditedExample("tl-bellhop.cfg", {{"file = \"tl-bellhop.log\";", "file = \"run.log\";"}});
    return {
        {"the synthetic-aperture example", Imaging(8), kOutputs},
        {"a Bellhop run", bellhop, {"tl-bellhop.shd"}, true},
        {"a 3-D model target", Imaging(4, "model = \"Model3D\"; filename = \"model.obj\"; scale = 1.0;"),
         kOutputs, false, true},
    };
}

// A tetrahedron in the text form of 3-D models.
void WriteTetrahedron(const TempFolder& tmp, const std::string& name)
{
    tmp.Write(name, "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n");
}

// The outcome of a run that a launcher's limit may leave short: it ends 0 with every output new, or as out
// of memory (100, 101) with every earlier output kept and nothing hidden left; never by a signal (an
// abort), never with a code the README does not give for it. `prepare` runs in the child before the
// program starts (the launcher's limit); `folderMode`, when not zero, opens the folder to other users.
// Returns the exit code and the log.
std::pair<int, std::string> RunLimited(const SLimitedRun& run, const std::function<void()>& prepare,
                                       bool bOpenFolder = false)
{
    TempFolder tmp;
    const talv::test::SBellhopFolder standin;
    if (bOpenFolder)
        fs::permissions(tmp.path(), fs::perms::all);
    tmp.Write("run.cfg", run.m_Config);
    if (run.m_bModel)
        WriteTetrahedron(tmp, "model.obj");
    for (const std::string& output : run.m_Outputs)
        tmp.Write(output, "earlier " + output + "\n");
    if (bOpenFolder)
    {
        for (const auto& entry : fs::directory_iterator(tmp.path()))
            fs::permissions(entry.path(), fs::perms::all);
        fs::permissions(standin.m_Bin.path(), fs::perms::all);
    }
    const auto before = talv::test::FolderSnapshot(tmp.path());
    const std::string bin = standin.m_Bin.str();
    Started launched({TALV_PROGRAM, "-s", "run.cfg"}, tmp.path(), -1,
                     [&]()
                     {
                         if (run.m_bBellhop)
                             setenv("BELLHOP_PATH", bin.c_str(), 1);
                         prepare();
                     });
    const int code = launched.ExitCode(300);
    const std::string log = ReadWhole(tmp.path() / "run.log");
    EXPECT_TRUE(code == 0 || code == 100 || code == 101)
        << "exit code " << code << " (-1: ended by a signal)\n"
        << launched.Stderr() << log;
    if (code == 0)
    {
        for (const std::string& output : run.m_Outputs)
            EXPECT_NE(ReadWhole(tmp.path() / output), "earlier " + output + "\n")
                << output << " is the earlier one";
    }
    else
    {
        auto after = talv::test::FolderSnapshot(tmp.path());
        after.erase("run.log");
        EXPECT_TRUE(after == before) << "changed or left: " << talv::test::ChangedFiles(before, after);
    }
    return {code, log};
}

// A user id that no process on the machine has (as its real, effective, saved or file-system id), so that
// what runs as it is this test's alone and no other process changes its task count; none is needed in the
// password database. The search starts at a number of this process's own, so that two test programs
// running side by side take different ones. 0 when none is found.
uid_t UnusedUserId()
{
    std::set<unsigned long> used;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec))
    {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::istringstream status(ReadWhole(it->path() / "status"));
        for (std::string line; std::getline(status, line);)
        {
            if (line.rfind("Uid:", 0) != 0)
                continue;
            std::istringstream ids(line.substr(4));
            for (unsigned long id = 0; ids >> id;)
                used.insert(id);
        }
    }
    constexpr unsigned long kPidRange = 1UL << 22; // the largest process number the kernel gives, and more
    for (unsigned long candidate = 1000000000UL + static_cast<unsigned long>(getpid()) % kPidRange;
         candidate < 4000000000UL; candidate += kPidRange)
    {
        if (used.count(candidate) == 0)
            return static_cast<uid_t>(candidate);
    }
    return 0;
}

// What keeps `user` (with a group of the same number) from the paths: "" when it can become that user and
// reach each (every folder on a path open to it; a folder itself searchable, a file runnable), else why not.
std::string WhyUserCannotReach(uid_t user, const std::vector<std::string>& paths)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)
            _exit(255);
        for (std::size_t i = 0; i < paths.size() && i < 250; ++i)
        {
            if (access(paths[i].c_str(), X_OK) != 0)
                _exit(static_cast<int>(i) + 1);
        }
        _exit(0);
    }
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return "no process could be made to try";
    const int code = WEXITSTATUS(status);
    if (code == 255)
        return fmt::format("the user id {} cannot be taken", user);
    if (code == 0)
        return std::string();
    return fmt::format("the user {} cannot reach {} (a folder on its path is closed to other users)", user,
                       paths[static_cast<std::size_t>(code) - 1]);
}

// The number a file of a control group holds; -1 when it cannot be read.
long GroupNumber(const fs::path& file)
{
    std::ifstream in(file);
    long value = -1;
    in >> value;
    return in ? value : -1;
}

// The thread notes of a run in a control group of `limit` tasks. Each pool's note is given once: the parallel
// loops' whenever they ask more than one thread (`loops`: "calc.num_threads asks 2", or "the parallel loops
// ask" with the program's default), the occlusion library's workers' in a run that builds a scene
// (`bOcclusion`: an imaging run) by a process that may run on more than one CPU. Its figures add up: what the
// limit leaves is pids.max less what is in use, six of those are kept, the pool gets half of the rest beside
// its calling thread, and it never uses more than it asks.
void ExpectThreadNotesAddUp(const std::string& log, long limit, const std::string& loops, int loopsAsk,
                            bool bOcclusion)
{
    static const std::regex kNote(
        R"(Threads - (calc\.num_threads asks|the parallel loops ask|the occlusion library's workers ask) )"
        R"((?:all threads: )?(\d+)[^;\n]*; the control group's task limit \(pids\.max (\d+), (\d+) in use, [^)\n]*\) )"
        R"(leaves (?:no task|(\d+) tasks?)(?:, all kept for the program's own threads and children|, 6 of them kept )"
        R"(for the program's own threads and children; this pool gets half of the other (\d+) beside its calling )"
        R"(thread)?: using (\d+)([^\n]*))");
    std::map<std::string, int> notes;
    for (auto match = std::sregex_iterator(log.begin(), log.end(), kNote); match != std::sregex_iterator();
         ++match)
    {
        const std::smatch& note = *match;
        SCOPED_TRACE(note.str());
        ++notes[note[1].str()];
        const int asks = std::stoi(note[2].str());
        const long left = std::stol(note[3].str()) - std::stol(note[4].str());
        const int used = std::stoi(note[7].str());
        EXPECT_EQ(std::stol(note[3].str()), limit);
        EXPECT_LT(used, asks);
        if (note[1].str() != "the occlusion library's workers ask")
        {
            EXPECT_EQ(note[1].str(), loops);
            EXPECT_EQ(asks, loopsAsk)
                << "the parallel loops ask what the run's configuration or the cores give";
        }
        if (left <= 0)
        {
            EXPECT_FALSE(note[5].matched) << "a limit that leaves no task";
        }
        else
        {
            ASSERT_TRUE(note[5].matched);
            EXPECT_EQ(std::stol(note[5].str()), left);
        }
        if (note[6].matched)
        {
            EXPECT_EQ(std::stol(note[6].str()), left - 6);
            EXPECT_EQ(used, 1 + (left - 6) / 2);
        }
        else
        {
            EXPECT_LE(left, 6);
            EXPECT_EQ(used, 1);
        }
        EXPECT_EQ(note[8].str(), used == 1 ? ", its calling thread alone" : "");
    }
    const int all = notes["calc.num_threads asks"] + notes["the parallel loops ask"] +
                    notes["the occlusion library's workers ask"];
    EXPECT_EQ(CountOf(log, "Threads - "), static_cast<std::size_t>(all)) << "a thread note of another form:\n"
                                                                         << log;
    EXPECT_EQ(notes[loops], loopsAsk > 1 ? 1 : 0) << log;
    // The occlusion library's workers ask one a CPU the process may run on.
    EXPECT_EQ(notes["the occlusion library's workers ask"], bOcclusion && talv::os::UsableCpus() > 1 ? 1 : 0)
        << log;
}

} // namespace caller

// A launcher that leaves the program fewer tasks than its runs would start threads: a control group's task
// limit (`docker run --pids-limit 8`) and a user's process limit (`ulimit -u`, which binds an ordinary user:
// the program runs as a user id no other process has). Each run ends 0 with new outputs, using fewer threads
// (said in the log where the machine has more than one core), or as out of memory with every earlier output
// kept; never an abort.
TEST(CallerState, ALauncherThatLeavesFewTasksNeverAbortsTheRun)
{
    const auto runs = LimitedRuns();
    for (const SLimitedRun& run : runs)
        ASSERT_FALSE(run.m_Config.empty()) << run.m_Name << ": an edit does not match the example";
    // The parallel loops of a run that does not read calc.num_threads ask what the program's OpenMP runtime
    // gave at load (one a CPU it may run on, or OMP_NUM_THREADS), as this test program's own runtime does in
    // the same environment; the other runs ask calc.num_threads, 2. A run whose loops ask more than one
    // thread says its count lowered.
    const int loopsDefault = talv::os::DefaultLoopThreads();
    const auto asksMany = [loopsDefault](const SLimitedRun& run)
    { return !run.m_bBellhop || loopsDefault > 1; };

    // The task limit of a control group made for the case below this process's own.
    const auto folders = talv::os::ControlGroupFolders(
        talv::os::eGroupResource::Pids, talv::os::OwnCgroupText(), talv::os::OwnMountinfoText(), "/");
    std::string why = folders.empty() ? "no pids control group is mounted" : "";
    fs::path group;
    if (!folders.empty())
    {
        group = fs::path(folders.front().m_Folder) / fmt::format("talvorin-test-{}", getpid());
        std::error_code ec;
        fs::create_directory(group, ec);
        if (ec || !(std::ofstream(group / "pids.max") << "8\n"))
            why = fmt::format("a control group cannot be made in {} ({})", folders.front().m_Folder,
                              ec ? ec.message() : "its pids.max cannot be written");
    }
    if (why.empty())
    {
        for (const SLimitedRun& run : runs)
        {
            SCOPED_TRACE(std::string(run.m_Name) + " in a control group of 8 tasks");
            const std::string procs = (group / "cgroup.procs").string();
            const auto [code, log] = RunLimited(run,
                                                [procs]()
                                                {
                                                    const std::string pid = std::to_string(getpid()) + "\n";
                                                    const int fd = open(procs.c_str(), O_WRONLY);
                                                    if (fd < 0 || write(fd, pid.data(), pid.size()) < 0)
                                                        _exit(125);
                                                    close(fd);
                                                });
            if (code == 0 && asksMany(run))
            {
                EXPECT_TRUE(Contains(log, "the control group's task limit (pids.max 8")) << log;
            }
            if (code == 0)
            {
                ExpectThreadNotesAddUp(log, 8,
                                       run.m_bBellhop ? "the parallel loops ask" : "calc.num_threads asks",
                                       run.m_bBellhop ? loopsDefault : 2, !run.m_bBellhop);
            }
        }
        EXPECT_EQ(GroupNumber(group / "pids.current"), 0);
    }
    if (!group.empty())
        rmdir(group.c_str());

    // The process limit binds an ordinary user: the program runs as a user id no other process has, so
    // that its whole room is the test's.
    const bool bAdministrator = geteuid() == 0;
    const uid_t user = bAdministrator ? UnusedUserId() : 0;
    std::string unreached = !bAdministrator ? "they need the administrator to run the program as another user"
                            : user == 0     ? "no user id is free of processes"
                                            : "";
    if (unreached.empty())
    {
        // The run's folder is opened to that user, the folders above it must be too (TALV_TEST_TMP below a
        // folder closed to others is not).
        const TempFolder probe;
        fs::permissions(probe.path(), fs::perms::all);
        unreached = WhyUserCannotReach(
            user, {TALV_PROGRAM, (fs::path(TALV_STANDIN_DIR) / "bellhop").string(), probe.str()});
    }
    for (const SLimitedRun& run : runs)
    {
        if (!unreached.empty())
            break;
        SCOPED_TRACE(fmt::format("{} as user {} under ulimit -u", run.m_Name, user));
        // Room for the program's own threads and one child beside it; nothing else runs as that user.
        constexpr rlim_t kTasks = 8;
        const auto [code, log] = RunLimited(
            run,
            [user]()
            {
                const rlimit limit{kTasks, kTasks};
                if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setrlimit(RLIMIT_NPROC, &limit) != 0 ||
                    setuid(user) != 0)
                    _exit(126);
            },
            true);
        if (code == 0 && asksMany(run))
        {
            EXPECT_TRUE(Contains(log, "the process limit (ulimit -u")) << log;
        }
    }
    if (!why.empty())
        TALV_SKIP_FOR_THIS_MACHINE() << "the control-group rows were not run: " << why;
    if (!unreached.empty())
        TALV_SKIP_FOR_THIS_MACHINE() << "the process-limit rows were not run: " << unreached;
}

// A large stack limit (`ulimit -s 1000000`, which Fortran users often set) under an address-space limit
// (`ulimit -v 900000`): each thread would map a stack of the stack limit's size. The runs end as a run
// short of memory may, never by an abort. A build with the address sanitizer cannot start at all under an
// address-space limit (its shadow memory is mapped at start): the case is then skipped.
TEST(CallerState, ALargeStackLimitUnderAnAddressSpaceLimitNeverAbortsTheRun)
{
    const auto limits = []()
    {
        const rlimit stack{1000000ULL * 1024, 1000000ULL * 1024};
        const rlimit space{900000ULL * 1024, 900000ULL * 1024};
        if (setrlimit(RLIMIT_STACK, &stack) != 0 || setrlimit(RLIMIT_AS, &space) != 0)
            _exit(126);
    };
    {
        TempFolder probe;
        Started version({TALV_PROGRAM, "--version"}, probe.path(), -1, limits);
        if (version.ExitCode() != 0)
            GTEST_SKIP()
                << "the program cannot start under an address-space limit of 900000 KiB (a sanitizer "
                   "build maps its shadow memory at start): "
                << version.Stderr().substr(0, 300);
    }
    for (const SLimitedRun& run : LimitedRuns())
    {
        SCOPED_TRACE(run.m_Name);
        ASSERT_FALSE(run.m_Config.empty()) << "an edit does not match the example";
        RunLimited(run, limits);
    }
}

// A caller that ignores SIGCHLD (a daemon or supervisor may leave it so, and exec keeps it) would have the
// kernel reap the program's children: the model reader and Bellhop could not be waited for. The runs end 0
// with new outputs.
TEST(CallerState, AnIgnoredSigchldNeverFailsAGoodRun)
{
    for (const SLimitedRun& run : LimitedRuns())
    {
        if (!run.m_bBellhop && !run.m_bModel)
            continue;
        SCOPED_TRACE(run.m_Name);
        ASSERT_FALSE(run.m_Config.empty()) << "an edit does not match the example";
        const auto [code, log] = RunLimited(run, []() { signal(SIGCHLD, SIG_IGN); });
        EXPECT_EQ(code, 0) << log;
    }
}

namespace caller
{

// The synthetic-aperture example of 8 pings run silently with `prepare` (what its caller set) in a folder of
// earlier outputs.
struct SPreparedRun
{
    int m_Code = -1;
    std::string m_Stderr;
    /// What changed in the folder or was left there, the log aside; empty when nothing.
    std::string m_Changed;
};

SPreparedRun RunPrepared(const std::function<void()>& prepare)
{
    TempFolder tmp;
    const std::string config = Imaging(8);
    EXPECT_FALSE(config.empty()) << "an edit does not match the example";
    WriteRun(tmp, config);
    const auto before = talv::test::FolderSnapshot(tmp.path());
    Started launched({TALV_PROGRAM, "-s", "run.cfg"}, tmp.path(), -1, prepare);
    SPreparedRun run;
    run.m_Code = launched.ExitCode();
    run.m_Stderr = launched.Stderr();
    auto after = talv::test::FolderSnapshot(tmp.path());
    after.erase("run.log");
    if (!(after == before))
        run.m_Changed = talv::test::ChangedFiles(before, after);
    return run;
}

} // namespace caller

// A caller that blocked SIGTERM and raised it on its own thread before it ran the program hands the program
// a stop pending on its first thread: a stop that came before the run began, carried out (143) and said,
// with every earlier output kept.
TEST(CallerState, AStopPendingOnTheCallersThreadAtStartIsAStop)
{
    const SPreparedRun run = RunPrepared(
        []()
        {
            sigset_t term;
            sigemptyset(&term);
            sigaddset(&term, SIGTERM);
            pthread_sigmask(SIG_BLOCK, &term, nullptr);
            pthread_kill(pthread_self(), SIGTERM);
        });
    EXPECT_EQ(run.m_Code, 128 + SIGTERM);
    EXPECT_EQ(CountOf(run.m_Stderr, "Stopped by SIGTERM (signal 15)"), 1u) << run.m_Stderr;
    EXPECT_EQ(run.m_Changed, "");
}

// Too few descriptors (`ulimit -n 5`) are said as what they are, once: the log cannot be opened because
// the process may open no more files. Every earlier output is kept. Under the sanitizers no run can be made
// with 5: their checks open descriptors of their own (a pipe a check of a dynamic type), and take their
// failure for a fault of the program (the unit test of the log's refusal covers the words there).
TEST(CallerState, TooFewDescriptorsAreNamedAsTheCause)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer build cannot run with 5 descriptors: its own checks need more";
#endif
    const SPreparedRun run = RunPrepared(
        []()
        {
            // Only the three standard streams stay open: a descriptor the test process left open would
            // take one of the five.
            for (int fd = 3; fd < 1024; ++fd)
                close(fd);
            const rlimit files{5, 5};
            setrlimit(RLIMIT_NOFILE, &files);
        });
    EXPECT_EQ(run.m_Code, 4);
    EXPECT_EQ(CountOf(run.m_Stderr, "cannot be opened"), 1u) << run.m_Stderr;
    EXPECT_TRUE(Contains(run.m_Stderr, "too many open files (this process may open 5)")) << run.m_Stderr;
    EXPECT_EQ(run.m_Changed, "");
}
