// What a stop says, and that it is carried out whenever it comes: a folder run stopped while a later
// configuration works names the configurations completed and those not run, in a log and on standard
// error; a stop once a configuration is complete is said once; a full console pipe holds up no stop; a
// stop in a short run's last milliseconds is either carried out or said; a stop in the program's first
// instant is handled, also as process 1 of its own PID namespace. Every file of the folder is compared
// byte for byte, with its inode.

#include "FolderWatch.h"
#include "ProgramRunner.h"
#include "support/PartialFiles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using talv::test::Contains;
using talv::test::CountOf;
using talv::test::EditedExample;
using talv::test::ReadWhole;
using talv::test::SFile;
using talv::test::TempFolder;
using talv::test::WaitUntil;

namespace said
{

// A program started in the background with its standard output on `out` (the null device when negative)
// and its standard error kept in a file beside the folder; killed and reaped at the end if still running.
class Started
{
public:
    Started(std::vector<std::string> argvText, const fs::path& folder, int out = -1)
        : m_Err(folder.string() + ".stderr"), m_Program(std::move(argvText), folder, out, m_Err)
    {
    }
    ~Started()
    {
        std::error_code ec;
        fs::remove(m_Err, ec);
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    pid_t Pid() const { return m_Program.Pid(); }
    void Signal(int sig) const
    {
        if (Pid() > 0)
            kill(Pid(), sig);
    }
    /// True once the program has ended (it is reaped then).
    bool Ended() { return !m_Program.Running(); }
    /// The exit code, waiting at most `seconds` (a guard: the program is killed after it); -1 when it did
    /// not exit by itself.
    int ExitCode(int seconds = 120)
    {
        const bool bEnded = WaitUntil([this]() { return Ended(); }, seconds, 2);
        if (!bEnded)
            m_Program.Kill();
        const int status = m_Program.Wait();
        return bEnded && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Stderr() const { return ReadWhole(m_Err); }

private:
    fs::path m_Err;
    talv::test::BackgroundProgram m_Program;
};

// The outputs of the configuration `base`.
std::vector<std::string> OutputsOf(const std::string& base)
{
    return {base + "-staves.h5", base + "-image.h5"};
}

// The configurations of a folder in the order a folder run takes them (the folder's own listing order),
// by their names without ".cfg".
std::vector<std::string> RunOrder(const fs::path& folder)
{
    std::vector<std::string> bases;
    for (const auto& entry : fs::directory_iterator(folder))
    {
        if (entry.path().extension() == ".cfg")
            bases.push_back(entry.path().stem().string());
    }
    return bases;
}

// Makes the configurations a.cfg, b.cfg and c.cfg (empty) and the earlier outputs of each; the names in
// the order the folder run will take them.
std::vector<std::string> ThreeConfigurations(const fs::path& folder)
{
    for (const std::string base : {"a", "b", "c"})
    {
        std::ofstream(folder / (base + ".cfg"));
        for (const std::string& output : OutputsOf(base))
            std::ofstream(folder / output) << "earlier " << output << "\n";
    }
    return RunOrder(folder);
}

// The names "x.cfg, y.cfg" of the configurations from `from` to `to` of `order`.
std::string Names(const std::vector<std::string>& order, std::size_t from, std::size_t to)
{
    std::string names;
    for (std::size_t i = from; i < to; ++i)
        names += (names.empty() ? "" : ", ") + order[i] + ".cfg";
    return names;
}

std::vector<std::string> Program(std::vector<std::string> args)
{
    args.insert(args.begin(), TALV_PROGRAM);
    return args;
}

// A synthetic-aperture imaging configuration writing "{base}-staves.h5" and "{base}-image.h5" and the log
// "{base}.log", with `pings` pings; `more` is added at its end.
std::string Imaging(const std::string& base, int pings, const std::string& more = "")
{
    const std::string text = EditedExample(
        "imaging-sas.cfg", {{"file = \"imaging-sas.log\";", "file = \"" + base + ".log\";"},
                            {"file = \"imaging-sas-staves.h5\";", "file = \"" + base + "-staves.h5\";"},
                            {"num_pings = 64;", fmt::format("num_pings = {};", pings)},
                            {"output_file = \"image.h5\";", "output_file = \"" + base + "-image.h5\";"}});
    return text.empty() ? text : text + more;
}

// A group of `count` entries the run never reads: loading it takes a while.
std::string UnusedGroup(int count)
{
    std::string text = "unused =\n{\n";
    for (int i = 0; i < count; ++i)
        text += fmt::format("  g{} = {{ a = {}; }};\n", i, i);
    return text + "};\n";
}

// The folder after a stopped folder run of a.cfg, b.cfg and c.cfg: the outputs of the configurations
// completed are new files, every other file of the folder is as it was (content and inode), and no log
// but those of the configurations that began was made.
void CheckFolderAfterStop(const fs::path& folder, const std::map<std::string, SFile>& before,
                          const std::vector<std::string>& completed, const std::vector<std::string>& logs)
{
    auto after = talv::test::FolderSnapshot(folder);
    for (const std::string& base : completed)
    {
        for (const std::string& output : OutputsOf(base))
        {
            EXPECT_NE(after[output].m_Content, before.at(output).m_Content)
                << output << " is the earlier one";
            after.erase(output);
        }
    }
    for (const std::string& log : logs)
        after.erase(log);
    auto kept = before;
    for (const std::string& base : completed)
        for (const std::string& output : OutputsOf(base))
            kept.erase(output);
    EXPECT_TRUE(after == kept) << "a file the stop should have left alone was changed, or one was made";
}

// Whether the program's stop signals are blocked: its own first instructions have run.
bool StopSignalsBlocked(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
    {
        if (line.rfind("SigBlk:", 0) != 0)
            continue;
        const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
        const unsigned long long stops =
            (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1)) | (1ull << (SIGHUP - 1));
        return (mask & stops) == stops;
    }
    return false;
}

// The process whose parent is `parent`, 0 when there is none (yet).
pid_t ChildOf(pid_t parent)
{
    for (const auto& entry : fs::directory_iterator("/proc"))
    {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream status(entry.path() / "status");
        for (std::string line; std::getline(status, line);)
        {
            if (line.rfind("PPid:", 0) == 0)
            {
                if (std::stoi(line.substr(5)) == parent)
                    return std::stoi(name);
                break;
            }
        }
    }
    return 0;
}

// How many descriptors of the process are open on `file`.
int OpenCount(pid_t pid, const fs::path& file)
{
    std::error_code ec;
    const fs::path target = fs::canonical(file, ec);
    int count = 0;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
    {
        std::error_code gone;
        count += fs::read_symlink(fd.path(), gone) == target && !gone ? 1 : 0;
    }
    return count;
}

// The number of threads of the process; 0 when it is gone.
int ThreadCount(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
    {
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    }
    return 0;
}

// Whether the process has begun to exit: its main thread's flags hold the kernel's PF_EXITING.
bool Exiting(pid_t pid)
{
    const std::string stat = ReadWhole("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t end = stat.rfind(')');
    if (end == std::string::npos)
        return true;
    std::istringstream fields(stat.substr(end + 1));
    std::string field;
    for (int i = 0; i < 7 && fields >> field; ++i)
    {
    }
    constexpr unsigned long kExiting = 0x4;
    return (std::stoul(field) & kExiting) != 0;
}

// Whether a thread of the process waits in a write to a pipe.
bool WritingAFullPipe(pid_t pid)
{
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
    {
        if (Contains(ReadWhole(task.path() / "wchan"), "pipe_write"))
            return true;
    }
    return false;
}

} // namespace said

using namespace said;

// A folder run of three configurations stopped while the second works, and while the third works: exit
// 130; one entry, in the working configuration's log and on standard error (the run is silent), names it,
// the configurations completed before it (their results new) and those not run (their earlier files
// untouched, as are the working one's).
TEST(StopSaid, AFolderRunStoppedWhileALaterConfigurationWorksNamesWhatCompletedAndWhatDidNot)
{
    for (std::size_t working = 1; working < 3; ++working)
    {
        SCOPED_TRACE("stopped while configuration " + std::to_string(working + 1) + " works");
        TempFolder tmp;
        const std::vector<std::string> order = ThreeConfigurations(tmp.path());
        ASSERT_EQ(order.size(), 3u);
        for (std::size_t i = 0; i < order.size(); ++i)
        {
            const std::string text = Imaging(order[i], i == working ? 2000 : 2);
            ASSERT_FALSE(text.empty()) << "an edit does not match the example";
            tmp.Write(order[i] + ".cfg", text);
        }
        const auto before = talv::test::FolderSnapshot(tmp.path());
        Started program(Program({"-s", "."}), tmp.path());
        const std::string stem = order[working] + "-staves";
        ASSERT_TRUE(WaitUntil([&tmp, &stem]() { return !talv::test::PartialFiles(tmp.path(), stem).empty(); },
                              300, 5))
            << order[working] << ".cfg never began to write";
        program.Signal(SIGINT);
        EXPECT_EQ(program.ExitCode(), 130);

        const std::string notRun =
            working + 1 < order.size() ? "; 1 file was not run: " + Names(order, 2, 3) : "";
        const std::string words = "Error! Batch - The folder run was stopped by SIGINT (signal 2) while " +
                                  order[working] +
                                  ".cfg was running: its outside programs are ended, its unfinished files "
                                  "removed and its earlier results kept; completed, with new results: " +
                                  Names(order, 0, working) + notRun + " (exit code 130)";
        EXPECT_EQ(program.Stderr(), words + "\n");
        const std::string log = ReadWhole(tmp.path() / (order[working] + ".log"));
        EXPECT_EQ(CountOf(log, words), 1u) << log;
        std::vector<std::string> logs;
        for (std::size_t i = 0; i <= working; ++i)
            logs.push_back(order[i] + ".log");
        CheckFolderAfterStop(tmp.path(), before, {order.begin(), order.begin() + static_cast<long>(working)},
                             logs);
    }
}

// A folder run stopped while its second configuration loads (its log still held, not yet opened): the
// entry goes into the first configuration's log and on standard error, and the second's log is never made.
TEST(StopSaid, AStopWhileTheNextConfigurationSetsUpIsSaidInTheLastCompletedLog)
{
    TempFolder tmp;
    const std::vector<std::string> order = ThreeConfigurations(tmp.path());
    ASSERT_EQ(order.size(), 3u);
    for (std::size_t i = 0; i < order.size(); ++i)
    {
        const std::string text = Imaging(order[i], 2, i == 1 ? UnusedGroup(8192) : "");
        ASSERT_FALSE(text.empty()) << "an edit does not match the example";
        tmp.Write(order[i] + ".cfg", text);
    }
    const auto before = talv::test::FolderSnapshot(tmp.path());
    Started program(Program({"-s", "."}), tmp.path());
    const fs::path firstLog = tmp.path() / (order[0] + ".log");
    ASSERT_TRUE(
        WaitUntil([&firstLog]() { return Contains(ReadWhole(firstLog), "Simulation completed"); }, 300, 5))
        << order[0] << ".cfg never completed";
    // The first configuration's log is closed (only its lock still holds it) once the second has begun;
    // the second's group takes seconds to load.
    ASSERT_TRUE(WaitUntil([&]() { return OpenCount(program.Pid(), firstLog) == 1; }, 120, 1))
        << "the first configuration's log was never closed";
    program.Signal(SIGTERM);
    EXPECT_EQ(program.ExitCode(), 143);
    const std::string words =
        "Error! Batch - The folder run was stopped by SIGTERM (signal 15) while " + order[1] +
        ".cfg was running: its outside programs are ended, its unfinished files removed and "
        "its earlier results kept; completed, with new results: " +
        Names(order, 0, 1) + "; 1 file was not run: " + Names(order, 2, 3) + " (exit code 143)";
    EXPECT_EQ(program.Stderr(), words + "\n");
    const std::string log = ReadWhole(firstLog);
    EXPECT_EQ(CountOf(log, words), 1u) << log;
    EXPECT_FALSE(fs::exists(tmp.path() / (order[1] + ".log")));
    CheckFolderAfterStop(tmp.path(), before, {order[0]}, {order[0] + ".log"});
}

// A folder run stopped just as its first configuration completes, at a few moments around its last log
// entry: whichever phase the stop finds (the first configuration complete, or the second begun), it is
// said once, names the first configuration completed, and the run ends with 143; the second
// configuration's outputs are the earlier ones.
TEST(StopSaid, AStopJustAfterAConfigurationCompletesIsSaidOnce)
{
    for (const int delayMs : {0, 2, 5, 10, 20})
    {
        SCOPED_TRACE("stopped " + std::to_string(delayMs) + " ms after the first configuration's last entry");
        TempFolder tmp;
        const std::vector<std::string> order = ThreeConfigurations(tmp.path());
        ASSERT_EQ(order.size(), 3u);
        for (const std::string& base : order)
        {
            const std::string text = Imaging(base, 2);
            ASSERT_FALSE(text.empty()) << "an edit does not match the example";
            tmp.Write(base + ".cfg", text);
        }
        Started program(Program({"-s", "."}), tmp.path());
        const fs::path firstLog = tmp.path() / (order[0] + ".log");
        ASSERT_TRUE(WaitUntil([&firstLog]() { return Contains(ReadWhole(firstLog), "Simulation completed"); },
                              300, 1))
            << order[0] << ".cfg never completed";
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        program.Signal(SIGTERM);
        EXPECT_EQ(program.ExitCode(), 143);
        const std::string err = program.Stderr();
        EXPECT_EQ(CountOf(err, "\n"), 1u) << err;
        EXPECT_EQ(CountOf(err, "stopped by SIGTERM (signal 15)"), 1u) << err;
        const std::string first = order[0] + ".cfg";
        EXPECT_TRUE(Contains(err, "after " + first + " was complete; completed: " + first + ";") ||
                    Contains(err, "completed, with new results: " + first + ";"))
            << err;
        EXPECT_TRUE(Contains(err, "(exit code 143)")) << err;
        std::string logs;
        for (const std::string& base : order)
            logs += ReadWhole(tmp.path() / (base + ".log"));
        EXPECT_EQ(CountOf(logs, "stopped by SIGTERM"), 1u) << logs;
        for (const std::string& output : OutputsOf(order[0]))
            EXPECT_NE(ReadWhole(tmp.path() / output), "earlier " + output + "\n") << output;
        for (const std::string& base : {order[1], order[2]})
            for (const std::string& output : OutputsOf(base))
                EXPECT_EQ(ReadWhole(tmp.path() / output), "earlier " + output + "\n") << output;
    }
}

// SIGTERM while standard output is a pipe that is full and that nobody reads: the program waits on it,
// and the stop is still carried out (143); every earlier file is as it was and the words reach standard
// error.
TEST(StopSaid, AFullConsolePipeHoldsUpNoStop)
{
    TempFolder tmp;
    const std::string text = Imaging("run", 2000);
    ASSERT_FALSE(text.empty()) << "an edit does not match the example";
    tmp.Write("run.cfg", text);
    for (const std::string& output : OutputsOf("run"))
        tmp.Write(output, "earlier " + output + "\n");
    const auto before = talv::test::FolderSnapshot(tmp.path());
    talv::test::Pipe console;
    ASSERT_TRUE(console.Open());
    // Filled to the brim before the program starts: its first line already waits.
    fcntl(console.WriteEnd(), F_SETFL, O_NONBLOCK);
    const std::string block(4096, '.');
    while (write(console.WriteEnd(), block.data(), block.size()) > 0)
    {
    }
    fcntl(console.WriteEnd(), F_SETFL, 0);
    Started program(Program({"run.cfg"}), tmp.path(), console.WriteEnd());
    console.CloseWriteEnd();
    ASSERT_TRUE(WaitUntil([&program]() { return WritingAFullPipe(program.Pid()); }, 120, 5))
        << "the program never waited on its console";
    program.Signal(SIGTERM);
    // A guard of a minute: a stop held up by the console would never end the run.
    EXPECT_EQ(program.ExitCode(60), 143);
    EXPECT_TRUE(Contains(program.Stderr(), "Stopped by SIGTERM (signal 15)")) << program.Stderr();
    // The log is written as the run goes: a run that got as far as opening it before the stop keeps it.
    auto after = talv::test::FolderSnapshot(tmp.path());
    after.erase("run.log");
    EXPECT_TRUE(after == before) << "changed or left: " << talv::test::ChangedFiles(before, after);
}

// SIGTERM in the last milliseconds of a short run (a ray trace), at a sweep of moments from its last
// computation to its end: every run is either undone (143, the earlier table) or complete (0, a new
// table), and the stop is said on standard error either way, once. A run that had ended before the
// signal was sent is left out.
TEST(StopSaid, AStopInAShortRunsLastMillisecondsIsCarriedOutOrSaid)
{
    TempFolder tmp;
    tmp.Write("run.cfg", EditedExample("ray-trace.cfg"));
    int undone = 0;
    int complete = 0;
    for (const int delayMs : {0, 3, 6, 9, 12, 15, 20, 25, 30, 40, 50, 60, 80, 100})
    {
        SCOPED_TRACE("stopped " + std::to_string(delayMs) + " ms after the rays were traced");
        tmp.Write("ray-trace-rays.txt", "the earlier rays\n");
        std::error_code ec;
        fs::remove(tmp.path() / "ray-trace.log", ec);
        Started program(Program({"-s", "run.cfg"}), tmp.path());
        const fs::path log = tmp.path() / "ray-trace.log";
        ASSERT_TRUE(WaitUntil([&log]() { return Contains(ReadWhole(log), "Propagating from"); }, 120, 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        // A process that has begun to exit (its memory being let go, which takes milliseconds) takes no
        // signal any more.
        if (program.Ended() || Exiting(program.Pid()))
            continue;
        program.Signal(SIGTERM);
        // Still running and not exiting just after the signal: it came before the process's end, and must
        // be carried out or said. Otherwise this process may have been held up between its look and the
        // signal while the program ended: a run that then ends 0 unstopped shows nothing.
        const bool bCameBeforeTheEnd = !Exiting(program.Pid());
        const int code = program.ExitCode();
        const std::string rays = ReadWhole(tmp.path() / "ray-trace-rays.txt");
        const std::string err = program.Stderr();
        if (!bCameBeforeTheEnd && code == 0 && !Contains(err, "Stopped by"))
            continue;
        EXPECT_EQ(CountOf(err, "Stopped by SIGTERM (signal 15)"), 1u) << err;
        if (code == 143)
        {
            ++undone;
            EXPECT_EQ(rays, "the earlier rays\n");
            EXPECT_TRUE(Contains(err, "(exit code 143)")) << err;
        }
        else
        {
            ++complete;
            EXPECT_EQ(code, 0);
            EXPECT_NE(rays, "the earlier rays\n");
            EXPECT_TRUE(Contains(err, "the run is complete, its results are kept")) << err;
        }
    }
    EXPECT_GT(undone + complete, 0) << "every run ended before its stop";
}

// SIGTERM as soon as the program's own first instructions have run (its stop signals blocked, before any
// library's start-up code and long before main): exit 143, the stop said, nothing written. Run directly,
// or through unshare as process 1 of its own PID namespace, where a signal with no handler would be
// thrown away.
void StopAtTheFirstInstant(bool bOwnNamespace)
{
    TempFolder tmp;
    tmp.Write("run.cfg", EditedExample("ray-trace.cfg"));
    tmp.Write("ray-trace-rays.txt", "the earlier rays\n");
    const auto before = talv::test::FolderSnapshot(tmp.path());
    std::vector<std::string> argvText = Program({"run.cfg"});
    if (bOwnNamespace)
        argvText.insert(argvText.begin(),
                        {"/usr/bin/unshare", "--pid", "--fork", "--kill-child", "--mount-proc"});
    Started program(argvText, tmp.path());
    pid_t target = program.Pid();
    if (bOwnNamespace)
    {
        ASSERT_TRUE(WaitUntil([&]() { return (target = ChildOf(program.Pid())) > 0; }, 30, 0));
    }
    // The program's own first step: from here a stop must be handled.
    ASSERT_TRUE(WaitUntil([target]() { return StopSignalsBlocked(target); }, 30, 0))
        << "the program never blocked its stop signals";
    kill(target, SIGTERM);
    // One thread still: the signal came before main started the stop thread. A busy machine may delay
    // this process's kill until the run has begun, when the log is written as the run goes.
    const bool bBeforeMain = ThreadCount(target) == 1;
    EXPECT_EQ(program.ExitCode(), 143);
    const std::string words =
        "Error! Stopped by SIGTERM (signal 15): the run's outside programs are ended and its "
        "unfinished files removed; every earlier result is kept (exit code 143)";
    EXPECT_EQ(program.Stderr(), words + "\n");
    auto after = talv::test::FolderSnapshot(tmp.path());
    if (!bBeforeMain && after.count("ray-trace.log") != 0)
    {
        EXPECT_TRUE(Contains(after["ray-trace.log"].m_Content, words));
        after.erase("ray-trace.log");
    }
    EXPECT_TRUE(after == before) << "changed or made: " << talv::test::ChangedFiles(before, after);
}

TEST(StopSaid, AStopInTheProgramsFirstInstantIsHandled)
{
    StopAtTheFirstInstant(false);
}

TEST(StopSaid, AStopInTheFirstInstantOfProcessOneOfItsOwnNamespaceIsHandled)
{
    if (geteuid() != 0 || std::system("unshare --pid --fork --mount-proc true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no PID namespace can be made here";
    StopAtTheFirstInstant(true);
}
