// What a stop says, and that it is carried out whenever it comes: a folder run stopped while a later
// configuration works names the configurations completed and those not run, in a log and on standard
// error; a stop once a configuration is complete is said once; a full console pipe holds up no stop; a
// stop in a short run's last milliseconds is either carried out or said; a stop in the program's first
// instant is handled, also as process 1 of its own PID namespace. Once a stop has come the run makes
// nothing: a log written before the run is left as it was or holds the stop, whether the stop comes around
// the log's opening or just after a configuration of a folder run completes, and a stop as an output moves
// into place is carried out or said. A silent folder run writes only its progress. Every file of the
// folder is compared byte for byte, with its inode.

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

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using talv::test::ChildOf;
using talv::test::Contains;
using talv::test::CountOf;
using talv::test::EditedExample;
using talv::test::ReadProcFile;
using talv::test::ReadWhole;
using talv::test::SFile;
using talv::test::Started;
using talv::test::TempFolder;
using talv::test::WaitUntil;

namespace said
{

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
        const unsigned long long stops = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1)) |
                                         (1ull << (SIGHUP - 1)) | (1ull << (SIGXCPU - 1));
        return (mask & stops) == stops;
    }
    return false;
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
    const std::string stat = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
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

// The trials of a test that aims a signal at an instant. A trial whose signal landed where no program can
// take it (before the program's own code blocked its stop signals, or once the kernel had begun its exit)
// is counted apart, never failed; the test requires `needed` trials landed where they aim, and says how
// many did (on standard output, and as a property of the test).
class Trials
{
public:
    Trials(std::string aim, int needed) : m_Aim(std::move(aim)), m_Needed(needed) {}
    ~Trials()
    {
        const std::string report =
            fmt::format("{} of {} trials landed {}; counted apart: {} before the program blocked its stop "
                        "signals, {} once its exit had begun",
                        m_Landed, m_Landed + m_Elsewhere + m_BeforeBlocked + m_Exiting, m_Aim,
                        m_BeforeBlocked, m_Exiting) +
            (m_Elsewhere > 0 ? fmt::format(", {} landed later than aimed", m_Elsewhere) : "");
        std::printf("[ trials   ] %s\n", report.c_str());
        ::testing::Test::RecordProperty("trials", report);
        EXPECT_GE(m_Landed, m_Needed) << report;
    }
    Trials(const Trials&) = delete;
    Trials& operator=(const Trials&) = delete;

    void Landed() { ++m_Landed; }
    /// Taken by the program, but later than the moment aimed at (a busy machine held this process up).
    void LandedLater() { ++m_Elsewhere; }
    void BeforeBlocked() { ++m_BeforeBlocked; }
    void Exiting() { ++m_Exiting; }
    bool Enough() const { return m_Landed >= m_Needed; }

private:
    std::string m_Aim;
    int m_Needed;
    int m_Landed = 0;
    int m_Elsewhere = 0;
    int m_BeforeBlocked = 0;
    int m_Exiting = 0;
};

// Whether a thread of the process waits in a write to a pipe.
bool WritingAFullPipe(pid_t pid)
{
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
    {
        if (Contains(ReadProcFile(task.path() / "wchan"), "pipe_write"))
            return true;
    }
    return false;
}

// How often the text says a stop by SIGTERM: a run's words begin "Stopped by", a folder run's "The folder
// run was stopped by".
std::size_t TermStopsSaid(const std::string& text)
{
    return CountOf(text, "Stopped by SIGTERM (signal 15)") + CountOf(text, "stopped by SIGTERM (signal 15)");
}

// Looks at the folder without pause until the output `name` begins to move into place: its earlier file
// kept under a hidden ".earlier-" name, a ".partial-" file of it seen before gone, or the output no longer
// `earlier`. False when the program ended first, or after `seconds` (a guard).
bool OutputBeganToMove(Started& program, const fs::path& folder, const std::string& name,
                       const std::string& earlier, int seconds)
{
    const fs::path output(name);
    const std::string partial = "." + output.stem().string() + ".partial-";
    const std::string kept = "." + output.stem().string() + ".earlier-";
    bool bPartialSeen = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end && !program.Ended())
    {
        bool bPartial = false;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), last; !ec && it != last; it.increment(ec))
        {
            const std::string file = it->path().filename().string();
            if (file.rfind(kept, 0) == 0)
                return true;
            bPartial = bPartial || file.rfind(partial, 0) == 0;
        }
        if ((bPartialSeen && !bPartial) || ReadWhole(folder / name) != earlier)
            return true;
        bPartialSeen = bPartialSeen || bPartial;
    }
    return false;
}

// A ray trace's table, and its earlier content before a trial.
const std::string kRays = "ray-trace-rays.txt";
const std::string kEarlierRays = "the earlier rays\n";

// How a trial of a stop near the end of a short run came out.
enum class eTrial
{
    LeftOut, ///< the run ended (or began to exit) before its stop could come
    Undone,
    Complete,
};

// A silent ray trace in `tmp` (its table the earlier one), stopped by SIGTERM once `reachEnd` says the
// moment has come: the run is either undone (143, the earlier table) or complete (0, a new table), its stop
// said once on standard error either way, and nothing else in the folder changed or left. A process that
// has begun to exit (its memory being let go, which takes milliseconds) takes no signal any more: a run
// found exiting before its signal is left out, and so is one found exiting just after it that then ends 0
// with nothing said (this process may have been held up between its look and the signal).
eTrial StopTheRayTrace(const TempFolder& tmp, const std::function<bool(Started&)>& reachEnd)
{
    tmp.Write(kRays, kEarlierRays);
    std::error_code ec;
    fs::remove(tmp.path() / "ray-trace.log", ec);
    auto before = talv::test::FolderSnapshot(tmp.path());
    Started program(Program({"-s", "run.cfg"}), tmp.path());
    if (!reachEnd(program) || program.Ended() || Exiting(program.Pid()))
        return eTrial::LeftOut;
    program.Signal(SIGTERM);
    const bool bCameBeforeTheEnd = !Exiting(program.Pid());
    const int code = program.ExitCode();
    const std::string err = program.Stderr();
    if (!bCameBeforeTheEnd && code == 0 && TermStopsSaid(err) == 0)
        return eTrial::LeftOut;
    EXPECT_EQ(TermStopsSaid(err), 1u) << err;
    const std::string rays = ReadWhole(tmp.path() / kRays);
    auto after = talv::test::FolderSnapshot(tmp.path());
    for (const std::string& name : {kRays, std::string("ray-trace.log")})
    {
        after.erase(name);
        before.erase(name);
    }
    EXPECT_TRUE(after == before) << "changed or left: " << talv::test::ChangedFiles(before, after);
    if (code == 143)
    {
        EXPECT_EQ(rays, kEarlierRays);
        EXPECT_TRUE(Contains(err, "(exit code 143)")) << err;
        return eTrial::Undone;
    }
    EXPECT_EQ(code, 0) << err;
    EXPECT_NE(rays, kEarlierRays);
    EXPECT_TRUE(Contains(err, "the run is complete, its results are kept")) << err;
    return eTrial::Complete;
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

// SIGTERM while standard output and standard error are one pipe that is full and that nobody reads: the
// program waits on it, and the stop is still carried out (143). Every earlier result is as it was; the
// log, written before the run, is either the earlier one or holds the stop's words, which the console
// cannot take.
TEST(StopSaid, AFullConsolePipeHoldsUpNoStop)
{
    TempFolder tmp;
    const std::string text = Imaging("run", 2000);
    ASSERT_FALSE(text.empty()) << "an edit does not match the example";
    tmp.Write("run.cfg", text);
    const std::string earlierLog = "earlier log\n";
    tmp.Write("run.log", earlierLog);
    for (const std::string& output : OutputsOf("run"))
        tmp.Write(output, "earlier " + output + "\n");
    auto before = talv::test::FolderSnapshot(tmp.path());
    talv::test::Pipe console;
    ASSERT_TRUE(console.Open());
    // Filled to the brim before the program starts: its first line already waits.
    fcntl(console.WriteEnd(), F_SETFL, O_NONBLOCK);
    const std::string block(4096, '.');
    while (write(console.WriteEnd(), block.data(), block.size()) > 0)
    {
    }
    fcntl(console.WriteEnd(), F_SETFL, 0);
    Started program(Program({"run.cfg"}), tmp.path(), console.WriteEnd(), []() { dup2(1, 2); });
    console.CloseWriteEnd();
    ASSERT_TRUE(WaitUntil([&program]() { return WritingAFullPipe(program.Pid()); }, 120, 5))
        << "the program never waited on its console";
    const std::string fd = "/proc/" + std::to_string(program.Pid()) + "/fd/";
    std::error_code ec;
    const std::string out = fs::read_symlink(fd + "1", ec).string();
    const std::string err = fs::read_symlink(fd + "2", ec).string();
    EXPECT_TRUE(Contains(out, "pipe:") && out == err)
        << "standard output (" << out << ") and standard error (" << err << ") are not the one pipe";
    program.Signal(SIGTERM);
    // A guard of a minute: a stop held up by the console would never end the run.
    EXPECT_EQ(program.ExitCode(60), 143);
    EXPECT_EQ(program.Stderr(), "") << "standard error was not the pipe";
    // The log is written as the run goes: a run that got as far as opening it says its stop there, once.
    auto after = talv::test::FolderSnapshot(tmp.path());
    ASSERT_EQ(after.count("run.log"), 1u) << "the log is gone";
    const std::string log = after["run.log"].m_Content;
    EXPECT_TRUE(log == earlierLog || TermStopsSaid(log) == 1) << log;
    after.erase("run.log");
    before.erase("run.log");
    EXPECT_TRUE(after == before) << "changed or left: " << talv::test::ChangedFiles(before, after);
}

// SIGTERM in the last milliseconds of a short run (a ray trace), at a sweep of moments from its last
// computation to its end: every run is either undone (143, the earlier table) or complete (0, a new
// table), and the stop is said on standard error either way, once. A run that had ended, or begun to
// exit, before the signal was sent is counted apart; the sweep is made again (twice at most) until four
// runs took their stop.
TEST(StopSaid, AStopInAShortRunsLastMillisecondsIsCarriedOutOrSaid)
{
    TempFolder tmp;
    tmp.Write("run.cfg", EditedExample("ray-trace.cfg"));
    Trials trials("in the run's last milliseconds", 4);
    for (int round = 0; round < 3 && !trials.Enough(); ++round)
    {
        for (const int delayMs : {0, 3, 6, 9, 12, 15, 20, 25, 30, 40, 50, 60, 80, 100})
        {
            SCOPED_TRACE("stopped " + std::to_string(delayMs) + " ms after the rays were traced");
            const fs::path log = tmp.path() / "ray-trace.log";
            const eTrial trial = StopTheRayTrace(
                tmp,
                [&](Started&)
                {
                    if (!WaitUntil([&log]() { return Contains(ReadWhole(log), "Propagating "); }, 120, 1))
                        return false;
                    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                    return true;
                });
            if (trial == eTrial::LeftOut)
                trials.Exiting();
            else
                trials.Landed();
        }
    }
}

// SIGTERM as soon as the program's own first instructions have run (its stop signals blocked, before any
// library's start-up code and long before main): exit 143, the stop said, nothing written. Run directly,
// or through unshare as process 1 of its own PID namespace, where a signal with no handler would be
// thrown away. The run is a long one, so that the look for its blocked signals finds it however late the
// scheduler lets this process look; a busy machine may still hold the kill up until main has begun (the
// stop is then carried out in the run, which may have opened its log), and such a trial is made again
// (five times at most) until one signal came before main.
void StopAtTheFirstInstant(bool bOwnNamespace)
{
    Trials trials("before main", 1);
    for (int trial = 0; trial < 6 && !trials.Enough(); ++trial)
    {
        SCOPED_TRACE("trial " + std::to_string(trial));
        TempFolder tmp;
        tmp.Write("run.cfg", Imaging("run", 2000));
        for (const std::string& output : OutputsOf("run"))
            tmp.Write(output, "earlier " + output + "\n");
        const auto before = talv::test::FolderSnapshot(tmp.path());
        std::vector<std::string> argvText = Program({"run.cfg"});
        if (bOwnNamespace)
            argvText.insert(argvText.begin(),
                            {"/usr/bin/unshare", "--pid", "--fork", "--kill-child", "--mount-proc"});
        Started program(argvText, tmp.path());
        pid_t target = program.Pid();
        if (bOwnNamespace)
        {
            ASSERT_TRUE(
                WaitUntil([&]() { return (target = ChildOf(program.Pid())) > 0 || program.Ended(); }, 120, 0))
                << "unshare never started the program";
            ASSERT_GT(target, 0) << "unshare ended without a child: " << program.Stderr();
        }
        // The program's own first step: from here a stop must be handled.
        ASSERT_TRUE(WaitUntil([target]() { return StopSignalsBlocked(target) || Exiting(target); }, 120, 0))
            << "the program never blocked its stop signals";
        if (Exiting(target))
        {
            trials.Exiting();
            continue;
        }
        kill(target, SIGTERM);
        // One thread still: the signal came before main started the stop thread. A busy machine may
        // delay this process's kill until the run has begun, when the log is written as the run goes.
        const bool bBeforeMain = ThreadCount(target) == 1;
        if (bBeforeMain)
            trials.Landed();
        else
            trials.LandedLater();
        EXPECT_EQ(program.ExitCode(), 143);
        const std::string words =
            "Error! Stopped by SIGTERM (signal 15): the run's outside programs are ended and its "
            "unfinished files removed; every earlier result is kept (exit code 143)";
        EXPECT_EQ(program.Stderr(), words + "\n");
        auto after = talv::test::FolderSnapshot(tmp.path());
        if (!bBeforeMain && after.count("run.log") != 0)
        {
            EXPECT_TRUE(Contains(after["run.log"].m_Content, words));
            after.erase("run.log");
        }
        EXPECT_TRUE(after == before) << "changed or made: " << talv::test::ChangedFiles(before, after);
    }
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

// A folder run of three configurations, each with an earlier log and earlier outputs, stopped by SIGTERM
// at a sweep of moments after its first configuration completes (densest in the first 2 ms, as the next
// one sets up): exit 143; whichever phase the stop finds (the first configuration complete, or the second
// begun), it is said once on standard error, naming the first configuration completed, and once over
// all logs; each log is its earlier one byte for byte, the first configuration's new log, or a log that
// holds the stop; only a configuration whose log says it completed has new outputs, and nothing else in
// the folder changed. The second configuration is long: the signal lands before it is complete. A run
// found ended, or exiting, before its signal is counted apart.
TEST(StopSaid, AStopJustAfterAConfigurationCompletesLeavesEachLogEarlierCompleteOrSayingIt)
{
    Trials trials("after the first configuration completed", 4);
    for (const int delayUs : {0, 500, 1000, 1500, 2000, 5000, 10000, 20000})
    {
        SCOPED_TRACE("stopped " + std::to_string(delayUs) + " us after the first configuration completed");
        TempFolder tmp;
        const std::vector<std::string> order = ThreeConfigurations(tmp.path());
        ASSERT_EQ(order.size(), 3u);
        for (const std::string& base : order)
        {
            // The second is long, so that however late a busy machine lets the signal come, the run has
            // not ended by then.
            const std::string text = Imaging(base, base == order[1] ? 2000 : 2);
            ASSERT_FALSE(text.empty()) << "an edit does not match the example";
            tmp.Write(base + ".cfg", text);
            tmp.Write(base + ".log", "earlier " + base + ".log\n");
        }
        const auto before = talv::test::FolderSnapshot(tmp.path());
        Started program(Program({"-s", "."}), tmp.path());
        const fs::path firstLog = tmp.path() / (order[0] + ".log");
        ASSERT_TRUE(WaitUntil([&firstLog]() { return Contains(ReadWhole(firstLog), "Simulation completed"); },
                              300, 1))
            << order[0] << ".cfg never completed";
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        if (program.Ended() || Exiting(program.Pid()))
        {
            trials.Exiting();
            continue;
        }
        program.Signal(SIGTERM);
        trials.Landed();
        EXPECT_EQ(program.ExitCode(), 143);
        const std::string err = program.Stderr();
        EXPECT_EQ(TermStopsSaid(err), 1u) << err;
        EXPECT_EQ(CountOf(err, "\n"), 1u) << err;
        const std::string first = order[0] + ".cfg";
        EXPECT_TRUE(Contains(err, "after " + first + " was complete; completed: " + first + ";") ||
                    Contains(err, "completed, with new results: " + first + ";"))
            << err;
        EXPECT_TRUE(Contains(err, "(exit code 143)")) << err;
        std::size_t said = 0;
        std::vector<std::string> completed;
        std::vector<std::string> logs;
        for (std::size_t i = 0; i < order.size(); ++i)
        {
            const std::string name = order[i] + ".log";
            const std::string log = ReadWhole(tmp.path() / name);
            const bool bCompleted = Contains(log, "Simulation completed");
            EXPECT_TRUE(log == "earlier " + name + "\n" || (i == 0 && bCompleted) || TermStopsSaid(log) > 0)
                << name << ":\n"
                << log;
            said += TermStopsSaid(log);
            if (bCompleted)
                completed.push_back(order[i]);
            logs.push_back(name);
        }
        EXPECT_EQ(said, 1u) << "the stop is not said once over the logs";
        ASSERT_FALSE(completed.empty());
        EXPECT_EQ(completed.front(), order[0]);
        // The outputs of every configuration not completed are the earlier ones (inode and all); the logs
        // were looked at above.
        auto beforeOutputs = before;
        for (const std::string& log : logs)
            beforeOutputs.erase(log);
        CheckFolderAfterStop(tmp.path(), beforeOutputs, completed, logs);
    }
}

// A single run stopped at a sweep of moments around the opening of its log, which was written before the
// run (opening it empties it): how long after the program's own first step (its stop signals blocked) the
// log opens is measured once first, and each trial aims from that step, however long a busy machine takes
// to load the program before it. Each stop ends the run with 143, said once on standard error; the log is
// either the earlier one byte for byte or holds the stop once, never an emptied or half-written log
// without it; no other file is changed or made. A trial whose program had begun to exit before its signal
// (or had not blocked its stop signals, where the signal would end it by itself) is counted apart and made
// again (twice at most).
TEST(StopSaid, AStopAroundTheOpeningOfTheLogLeavesItEarlierOrSaysTheStop)
{
    const std::string text = Imaging("run", 2000);
    ASSERT_FALSE(text.empty()) << "an edit does not match the example";
    const std::string earlierLog = "earlier log\n";
    const auto prepare = [&](const TempFolder& tmp)
    {
        tmp.Write("run.cfg", text);
        tmp.Write("run.log", earlierLog);
        for (const std::string& output : OutputsOf("run"))
            tmp.Write(output, "earlier " + output + "\n");
    };
    // The program's own first step: from here a stop is handled.
    const auto blocks = [](Started& program)
    {
        const pid_t pid = program.Pid();
        return WaitUntil([pid]() { return StopSignalsBlocked(pid) || Exiting(pid); }, 120, 0);
    };
    std::chrono::milliseconds opensAfter{0};
    {
        TempFolder tmp;
        prepare(tmp);
        Started program(Program({"run.cfg"}), tmp.path());
        ASSERT_TRUE(blocks(program)) << "the program never blocked its stop signals";
        const auto start = std::chrono::steady_clock::now();
        const fs::path log = tmp.path() / "run.log";
        ASSERT_TRUE(WaitUntil([&]() { return ReadWhole(log) != earlierLog; }, 120, 1))
            << "the run never opened its log";
        opensAfter =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        program.Signal(SIGKILL);
        program.ExitCode();
    }
    Trials trials("around the opening of the log", 4);
    for (const int offsetMs : {-20, -10, -5, -2, 0, 2, 5, 10})
    {
        const auto delay =
            std::max(std::chrono::milliseconds(0), opensAfter + std::chrono::milliseconds(offsetMs));
        SCOPED_TRACE("stopped " + std::to_string(delay.count()) +
                     " ms after the stop signals were blocked (the log opened after " +
                     std::to_string(opensAfter.count()) + " ms)");
        TempFolder tmp;
        prepare(tmp);
        auto before = talv::test::FolderSnapshot(tmp.path());
        std::optional<Started> program;
        for (int attempt = 0; attempt < 3 && !program; ++attempt)
        {
            program.emplace(Program({"run.cfg"}), tmp.path());
            ASSERT_TRUE(blocks(*program)) << "the program never blocked its stop signals";
            std::this_thread::sleep_for(delay);
            // The stop signals stay blocked from the program's first step to its end.
            if (StopSignalsBlocked(program->Pid()) && !Exiting(program->Pid()))
                break;
            if (Exiting(program->Pid()))
                trials.Exiting();
            else
                trials.BeforeBlocked();
            program.reset();
        }
        if (!program)
            continue;
        program->Signal(SIGTERM);
        EXPECT_EQ(program->ExitCode(), 143);
        trials.Landed();
        const std::string err = program->Stderr();
        EXPECT_EQ(TermStopsSaid(err), 1u) << err;
        auto after = talv::test::FolderSnapshot(tmp.path());
        ASSERT_EQ(after.count("run.log"), 1u) << "the log is gone";
        const std::string log = after["run.log"].m_Content;
        EXPECT_TRUE(log == earlierLog || TermStopsSaid(log) == 1) << log;
        after.erase("run.log");
        before.erase("run.log");
        EXPECT_TRUE(after == before) << "changed or made: " << talv::test::ChangedFiles(before, after);
    }
}

// SIGTERM the moment a short run's output begins to move into place (or a few microseconds later, varied
// from trial to trial): every run is either undone (143, the earlier output byte for byte) or complete
// (0, a new output), the stop said once on standard error either way, and nothing else in the folder
// changed or left behind. A run found exiting, or ended, before its signal is counted apart; the trials
// are made again (twice at most) until two runs took their stop.
TEST(StopSaid, AStopAsTheOutputMovesIntoPlaceIsCarriedOutOrSaid)
{
    TempFolder tmp;
    tmp.Write("run.cfg", EditedExample("ray-trace.cfg"));
    Trials trials("as the output moved into place", 2);
    for (int round = 0; round < 3 && !trials.Enough(); ++round)
    {
        for (const int delayUs : {0, 0, 0, 20, 50, 100, 200, 400})
        {
            SCOPED_TRACE("stopped " + std::to_string(delayUs) + " us after the output began to move");
            const eTrial trial =
                StopTheRayTrace(tmp,
                                [&](Started& program)
                                {
                                    if (!OutputBeganToMove(program, tmp.path(), kRays, kEarlierRays, 120))
                                        return false;
                                    if (delayUs > 0)
                                        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
                                    return true;
                                });
            if (trial == eTrial::LeftOut)
                trials.Exiting();
            else
                trials.Landed();
        }
    }
}

// A silent folder run (-s) of two short configurations, its standard output a file: the file holds the
// progress percentages (" 12.34%", a line each) and nothing else, not even the closing summary; nothing
// goes to standard error, and the run ends with 0.
TEST(StopSaid, ASilentFolderRunWritesOnlyItsProgress)
{
    TempFolder tmp;
    for (const std::string base : {"a", "b"})
    {
        const std::string text = EditedExample(
            "ray-trace.cfg", {{"file = \"ray-trace.log\";", "file = \"" + base + ".log\";"},
                              {"file = \"ray-trace-rays.txt\";", "file = \"" + base + "-rays.txt\";"}});
        ASSERT_FALSE(text.empty()) << "an edit does not match the example";
        tmp.Write(base + ".cfg", text);
    }
    const talv::test::SProgramResult result = talv::test::RunProgram({"-s", "."}, tmp.path());
    EXPECT_EQ(result.m_ExitCode, 0) << result.m_Stderr;
    EXPECT_EQ(result.m_Stderr, "");
    EXPECT_FALSE(Contains(result.m_Stdout, "All simulations completed")) << result.m_Stdout;
    const std::regex percentage(R"( \d{1,3}\.\d{2}%)");
    int shown = 0;
    std::string piece;
    for (const char c : result.m_Stdout + "\n")
    {
        if (c != '\r' && c != '\n')
        {
            piece += c;
            continue;
        }
        if (!piece.empty())
        {
            EXPECT_TRUE(std::regex_match(piece, percentage)) << "not a percentage: \"" << piece << "\"";
            ++shown;
        }
        piece.clear();
    }
    EXPECT_GT(shown, 0) << "no progress was shown:\n" << result.m_Stdout;
    for (const std::string base : {"a", "b"})
        EXPECT_TRUE(Contains(ReadWhole(tmp.path() / (base + ".log")), "Simulation completed")) << base;
}

// A silent run (-s) with its standard output on a terminal ends that output on a line end, so that the
// shell's prompt starts on a line of its own, whether it runs to its end or is stopped by SIGTERM while
// it pings (its standard error is a file either way, where the stop's words go). What the terminal shows is
// progress percentages, each overwriting the one before, and a last line end after the last one.
TEST(StopSaid, ASilentRunOnATerminalEndsOnALineEnd)
{
    const std::regex percentages(R"(( \d{1,3}\.\d{2}%\r)+\r\n)");
    {
        SCOPED_TRACE("run to its end");
        TempFolder tmp;
        tmp.Write("run.cfg", EditedExample("ray-trace.cfg"));
        const talv::test::SProgramResult result =
            talv::test::RunProgram({"-s", "run.cfg"}, tmp.path(), {}, talv::test::eStdout::Terminal);
        EXPECT_EQ(result.m_ExitCode, 0) << result.m_Stderr;
        EXPECT_TRUE(std::regex_match(result.m_Stdout, percentages)) << result.m_Stdout;
    }
    {
        SCOPED_TRACE("stopped while it pings");
        TempFolder tmp;
        tmp.Write("run.cfg", Imaging("run", 2000));
        talv::test::PseudoTerminal terminal;
        ASSERT_TRUE(terminal.Open());
        Started program(Program({"-s", "run.cfg"}), tmp.path(), terminal.Slave());
        terminal.CloseSlave();
        // The terminal is read as the run writes it, so that it never fills.
        std::mutex mutex;
        std::string shown;
        std::thread reader(
            [&]()
            {
                char buffer[256];
                for (ssize_t n = 0; (n = read(terminal.Master(), buffer, sizeof(buffer))) > 0;)
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    shown.append(buffer, static_cast<std::size_t>(n));
                }
            });
        const bool bPinging = WaitUntil(
            [&]()
            {
                const std::lock_guard<std::mutex> lock(mutex);
                return Contains(shown, "%\r");
            },
            300, 5);
        program.Signal(SIGTERM);
        const int code = program.ExitCode();
        reader.join();
        ASSERT_TRUE(bPinging) << "no progress was shown";
        EXPECT_EQ(code, 143) << program.Stderr();
        EXPECT_EQ(TermStopsSaid(program.Stderr()), 1u) << program.Stderr();
        EXPECT_TRUE(std::regex_match(shown, percentages)) << shown;
    }
}

// What follows the stop's entry in a log: empty when it is the log's last line; the whole log when it
// holds no stop.
std::string AfterTheStop(const std::string& log)
{
    std::size_t at = log.find("stopped by SIGTERM (signal 15)");
    if (at == std::string::npos)
        at = log.find("Stopped by SIGTERM (signal 15)");
    if (at == std::string::npos)
        return log;
    const std::size_t end = log.find('\n', at);
    return end == std::string::npos ? std::string() : log.substr(end + 1);
}

// A folder run of a ray trace and then an imaging run, its standard output and error one small pipe that
// nobody reads, stopped by SIGTERM at a spread of moments from the end of the ray trace through the
// imaging configuration's set-up: the pipe is left with room for a spread of amounts of the run's console
// text (measured first by a run whose console is a file), so that the full pipe holds the run up at a
// different entry each time, and the stop comes then. The run goes on writing entries at once when the
// stop releases the console; none of them may follow the stop's entry. Every run ends with 143, its stop
// is in a log once (the imaging configuration's, or the ray trace's while the other is not yet open),
// and it is that log's last entry.
TEST(StopSaid, NoEntryFollowsTheStopsEntryInItsLog)
{
    TempFolder tmp;
    for (const std::string base : {"a", "b"})
        std::ofstream(tmp.path() / (base + ".cfg"));
    const std::vector<std::string> order = RunOrder(tmp.path());
    ASSERT_EQ(order.size(), 2u);
    const auto configure = [&](int pings)
    {
        return talv::test::WriteConfigs(
            tmp.path(),
            {{order[0] + ".cfg", EditedExample("ray-trace.cfg", {{"file = \"ray-trace.log\";",
                                                                  "file = \"" + order[0] + ".log\";"}})},
             {order[1] + ".cfg", Imaging(order[1], pings)}});
    };
    ASSERT_TRUE(configure(2)) << "an edit does not match an example";
    const talv::test::SProgramResult measured = talv::test::RunProgram({"."}, tmp.path());
    ASSERT_EQ(measured.m_ExitCode, 0) << measured.m_Stderr;
    const std::string firstDone = "/" + order[0] + ".cfg)\n";
    const std::size_t from = measured.m_Stdout.find(firstDone);
    const std::size_t to = measured.m_Stdout.find("Setup completed", from);
    ASSERT_NE(to, std::string::npos) << measured.m_Stdout;
    const std::size_t begin = from + firstDone.size();
    ASSERT_TRUE(configure(2000));

    constexpr int kTrials = 8;
    for (int trial = 0; trial < kTrials; ++trial)
    {
        const std::size_t room = begin + (to - begin) * static_cast<std::size_t>(trial) / (kTrials - 1);
        SCOPED_TRACE(fmt::format("room for {} bytes of console text (the imaging configuration's text from "
                                 "{} to {})",
                                 room, begin, to));
        for (const std::string& base : order)
        {
            std::error_code ec;
            fs::remove(tmp.path() / (base + ".log"), ec);
        }
        talv::test::Pipe console;
        ASSERT_TRUE(console.Open());
        const int capacity = fcntl(console.WriteEnd(), F_SETPIPE_SZ, static_cast<int>(room) + 65536);
        ASSERT_GT(capacity, static_cast<int>(room));
        fcntl(console.WriteEnd(), F_SETFL, O_NONBLOCK);
        const std::string filler(static_cast<std::size_t>(capacity) - room, '.');
        for (std::size_t at = 0; at < filler.size(); at += 4096)
        {
            const std::size_t size = std::min<std::size_t>(4096, filler.size() - at);
            ASSERT_EQ(write(console.WriteEnd(), filler.data() + at, size), static_cast<ssize_t>(size));
        }
        fcntl(console.WriteEnd(), F_SETFL, 0);
        Started program(Program({"."}), tmp.path(), console.WriteEnd(), []() { dup2(1, 2); });
        console.CloseWriteEnd();
        ASSERT_TRUE(WaitUntil([&program]() { return WritingAFullPipe(program.Pid()); }, 120, 2))
            << "the program never waited on its console";
        program.Signal(SIGTERM);
        EXPECT_EQ(program.ExitCode(60), 143);
        std::size_t said = 0;
        for (const std::string& base : order)
        {
            const std::string log = ReadWhole(tmp.path() / (base + ".log"));
            if (TermStopsSaid(log) == 0)
                continue;
            said += TermStopsSaid(log);
            EXPECT_EQ(AfterTheStop(log), "") << base << ".log holds entries after the stop's:\n" << log;
        }
        EXPECT_EQ(said, 1u) << "the stop is not in a log once";
    }
}
