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
#include "HeldStep.h"
#include "ProgramRunner.h"
#include "support/MachineSkip.h"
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
using talv::test::HeldStep;
using talv::test::PausingProgram;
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
// "{base}.log", with `pings` pings.
std::string Imaging(const std::string& base, int pings)
{
    return EditedExample("imaging-sas.cfg",
                         {{"file = \"imaging-sas.log\";", "file = \"" + base + ".log\";"},
                          {"file = \"imaging-sas-staves.h5\";", "file = \"" + base + "-staves.h5\";"},
                          {"num_pings = 64;", fmt::format("num_pings = {};", pings)},
                          {"output_file = \"image.h5\";", "output_file = \"" + base + "-image.h5\";"}});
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

// A ray trace's table, and its earlier content before a trial.
const std::string kRays = "ray-trace-rays.txt";
const std::string kEarlierRays = "the earlier rays\n";

// How a trial of a stop near the end of a short run came out.
enum class eTrial
{
    NotReached, ///< the run never got to the step it was to be held at
    Undone,
    Complete,
};

// A silent ray trace in `tmp` (its table the earlier one), held at `held`'s step and stopped there by
// SIGTERM: the run is either undone (143, the earlier table) or complete (0, a new table), its stop said
// once on standard error either way, and nothing else in the folder changed or left. With `bStopWaits` the
// step is inside what a stop waits for (the outputs moving): the stop is taken while the run is held, and
// carried out once it is let go, the run held again at its end until it is.
eTrial StopTheRayTrace(const TempFolder& tmp, HeldStep& held, bool bStopWaits)
{
    tmp.Write(kRays, kEarlierRays);
    std::error_code ec;
    fs::remove(tmp.path() / "ray-trace.log", ec);
    auto before = talv::test::FolderSnapshot(tmp.path());
    // A stop that waits is carried out before the run goes past its end.
    if (bStopWaits)
        held.Then("configuration ended");
    Started program(PausingProgram({"-s", "run.cfg"}), tmp.path(), -1, held.Prepare());
    held.Started();
    if (!held.Reached())
        return eTrial::NotReached;
    if (bStopWaits)
    {
        EXPECT_TRUE(held.StopTaken(program.Pid(), SIGTERM)) << "the stop was never taken";
        held.Release();
        EXPECT_TRUE(held.Reached()) << "the run never got to its end";
        held.AwaitStopHandled();
    }
    else
        held.StopHandled(program.Pid(), SIGTERM);
    held.Release();
    const int code = program.ExitCode();
    const std::string err = program.Stderr();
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

// The log entries of a run from the first that holds `from` to its last, each as a text that picks it out
// (its words before the first digit) and the how-many-th entry holding that text it is.
std::vector<std::pair<std::string, int>> EntriesFrom(const std::string& log, const std::string& from)
{
    std::vector<std::string> texts;
    std::istringstream lines(log);
    const std::regex entry(R"(^\d\d:\d\d:\d\d\.\d\d\d \| (.*)$)");
    for (std::string line; std::getline(lines, line);)
    {
        std::smatch match;
        if (std::regex_match(line, match, entry))
            texts.push_back(match[1].str());
    }
    std::vector<std::pair<std::string, int>> picked;
    bool bFrom = false;
    for (std::size_t i = 0; i < texts.size(); ++i)
    {
        bFrom = bFrom || Contains(texts[i], from);
        std::string key = texts[i].substr(0, texts[i].find_first_of("0123456789"));
        // The words without the entry's prefix (its indent, or its kind's mark), which the step's detail
        // lacks.
        key.erase(0, key.find_first_not_of(' '));
        for (const std::string mark : {"Error! ", "Note: ", "Warning: ", "Development: ", "To Do: "})
        {
            if (key.rfind(mark, 0) == 0)
                key.erase(0, mark.size());
        }
        while (!key.empty() && (key.back() == ' ' || key.back() == '('))
            key.pop_back();
        if (!bFrom || key.size() < 4)
            continue;
        int occurrence = 0;
        for (std::size_t j = 0; j <= i; ++j)
            occurrence += Contains(texts[j], key) ? 1 : 0;
        picked.emplace_back(key, occurrence);
    }
    return picked;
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
            const std::string text = Imaging(order[i], 2);
            ASSERT_FALSE(text.empty()) << "an edit does not match the example";
            tmp.Write(order[i] + ".cfg", text);
        }
        const auto before = talv::test::FolderSnapshot(tmp.path());
        // Held as the working configuration has written its staves, still under their partial name.
        HeldStep held("log entry", "Finished writing " + order[working] + "-staves.h5");
        ASSERT_TRUE(held.Open());
        Started program(PausingProgram({"-s", "."}), tmp.path(), -1, held.Prepare());
        held.Started();
        ASSERT_TRUE(held.Reached()) << order[working] << ".cfg never wrote its staves";
        EXPECT_FALSE(talv::test::PartialFiles(tmp.path(), order[working] + "-staves").empty())
            << order[working] << ".cfg has no partial staves";
        EXPECT_FALSE(held.StopHandled(program.Pid(), SIGINT)) << "the process outlived the stop";
        held.Release();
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

// A folder run stopped while its second configuration sets up (held at its first entry, the configuration
// loaded and its log still held, not yet opened): the entry goes into the first configuration's log and on
// standard error, and the second's log is never made.
TEST(StopSaid, AStopWhileTheNextConfigurationSetsUpIsSaidInTheLastCompletedLog)
{
    TempFolder tmp;
    const std::vector<std::string> order = ThreeConfigurations(tmp.path());
    ASSERT_EQ(order.size(), 3u);
    for (std::size_t i = 0; i < order.size(); ++i)
    {
        const std::string text = Imaging(order[i], 2);
        ASSERT_FALSE(text.empty()) << "an edit does not match the example";
        tmp.Write(order[i] + ".cfg", text);
    }
    const auto before = talv::test::FolderSnapshot(tmp.path());
    // The second configuration's first entry names the program's version, as every log's does.
    HeldStep held("log entry", "-- TALVORIN", 2);
    ASSERT_TRUE(held.Open());
    Started program(PausingProgram({"-s", "."}), tmp.path(), -1, held.Prepare());
    held.Started();
    ASSERT_TRUE(held.Reached()) << order[1] << ".cfg never began";
    const fs::path firstLog = tmp.path() / (order[0] + ".log");
    EXPECT_TRUE(Contains(ReadWhole(firstLog), "Simulation completed")) << order[0] << ".cfg never completed";
    // The first configuration's log is closed (only its lock still holds it) once the second has begun.
    EXPECT_EQ(OpenCount(program.Pid(), firstLog), 1) << "the first configuration's log is still open";
    EXPECT_FALSE(held.StopHandled(program.Pid(), SIGTERM)) << "the process outlived the stop";
    held.Release();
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

// SIGTERM in the last milliseconds of a short run (a ray trace), the run held at each of the moments from
// its last computation to its end: each of its log entries from the propagation's on, its outputs moving
// into place and its end. Every run is either undone (143, the earlier table) or complete (0, a new table),
// and the stop is said on standard error either way, once.
TEST(StopSaid, AStopInAShortRunsLastMillisecondsIsCarriedOutOrSaid)
{
    TempFolder tmp;
    tmp.Write("run.cfg", EditedExample("ray-trace.cfg"));
    // The entries of a run, from one run to the end.
    const talv::test::SProgramResult measured = talv::test::RunProgram({"-s", "run.cfg"}, tmp.path());
    ASSERT_EQ(measured.m_ExitCode, 0) << measured.m_Stderr;
    struct SMoment
    {
        std::string m_Step;
        std::string m_Text;
        int m_Occurrence;
        bool m_bStopWaits;
    };
    std::vector<SMoment> moments;
    for (const auto& [text, occurrence] :
         EntriesFrom(ReadWhole(tmp.path() / "ray-trace.log"), "Propagating "))
        moments.push_back({"log entry", text, occurrence, false});
    ASSERT_GE(moments.size(), 3u) << ReadWhole(tmp.path() / "ray-trace.log");
    moments.push_back({"run step", "Moving the outputs into place", 1, false});
    moments.push_back({"outputs moving", "", 1, true});
    moments.push_back({"configuration ended", "", 1, false});
    for (const SMoment& moment : moments)
    {
        SCOPED_TRACE("stopped at the " + std::to_string(moment.m_Occurrence) + ". " + moment.m_Step + " \"" +
                     moment.m_Text + "\"");
        HeldStep held(moment.m_Step, moment.m_Text, moment.m_Occurrence);
        ASSERT_TRUE(held.Open());
        EXPECT_NE(StopTheRayTrace(tmp, held, moment.m_bStopWaits), eTrial::NotReached)
            << "the run never got there";
    }
}

// SIGTERM as soon as the program's own first instructions have run (its stop signals blocked, before any
// library's start-up code and long before main; the program held there): exit 143, the stop said, nothing
// written. Run directly, or through unshare as process 1 of its own PID namespace, where a signal with no
// handler would be thrown away.
void StopAtTheFirstInstant(bool bOwnNamespace)
{
    TempFolder tmp;
    tmp.Write("run.cfg", Imaging("run", 2000));
    for (const std::string& output : OutputsOf("run"))
        tmp.Write(output, "earlier " + output + "\n");
    const auto before = talv::test::FolderSnapshot(tmp.path());
    std::vector<std::string> argvText = PausingProgram({"run.cfg"});
    if (bOwnNamespace)
        argvText.insert(argvText.begin(),
                        {"/usr/bin/unshare", "--pid", "--fork", "--kill-child", "--mount-proc"});
    HeldStep held("first instant");
    ASSERT_TRUE(held.Open());
    Started program(argvText, tmp.path(), -1, held.Prepare());
    held.Started();
    ASSERT_TRUE(held.Reached()) << "the program never got to its first step: " << program.Stderr();
    const pid_t target = bOwnNamespace ? ChildOf(program.Pid()) : program.Pid();
    ASSERT_GT(target, 0) << "unshare has no child";
    EXPECT_TRUE(StopSignalsBlocked(target));
    kill(target, SIGTERM);
    // One thread still: the signal came before main started the stop thread.
    EXPECT_EQ(ThreadCount(target), 1);
    held.Release();
    EXPECT_EQ(program.ExitCode(), 143);
    const std::string words =
        "Error! Stopped by SIGTERM (signal 15): the run's outside programs are ended and its "
        "unfinished files removed; every earlier result is kept (exit code 143)";
    EXPECT_EQ(program.Stderr(), words + "\n");
    const auto after = talv::test::FolderSnapshot(tmp.path());
    EXPECT_TRUE(after == before) << "changed or made: " << talv::test::ChangedFiles(before, after);
}

TEST(StopSaid, AStopInTheProgramsFirstInstantIsHandled)
{
    StopAtTheFirstInstant(false);
}

TEST(StopSaid, AStopInTheFirstInstantOfProcessOneOfItsOwnNamespaceIsHandled)
{
    if (geteuid() != 0 || std::system("unshare --pid --fork --mount-proc true >/dev/null 2>&1") != 0)
        TALV_SKIP_FOR_THIS_MACHINE() << "no PID namespace can be made here";
    StopAtTheFirstInstant(true);
}

// A folder run of three configurations, each with an earlier log and earlier outputs, stopped by SIGTERM
// at a sweep of moments after its first configuration completes, the run held at each: its closing entry,
// its end, and the next one's entries as it sets up. Exit 143; whichever phase the stop finds (the first
// configuration complete, or the second begun), it is said once on standard error, naming the first
// configuration completed, and once over all logs; each log is its earlier one byte for byte, the first
// configuration's new log, or a log that holds the stop; only a configuration whose log says it completed
// has new outputs, and nothing else in the folder changed.
TEST(StopSaid, AStopJustAfterAConfigurationCompletesLeavesEachLogEarlierCompleteOrSayingIt)
{
    struct SMoment
    {
        const char* m_Step;
        const char* m_Text;
        int m_Occurrence;
    };
    const SMoment moments[] = {
        {"log entry", "Simulation completed", 1},  {"configuration ended", "", 1},
        {"log entry", "-- TALVORIN", 2},           {"log entry", "Running Imaging simulation", 2},
        {"log entry", "Started simulation on", 2}, {"log entry", "Receiver element #1 position", 2},
        {"log entry", "Setup completed", 2},
    };
    for (const SMoment& moment : moments)
    {
        SCOPED_TRACE(std::string("stopped at the ") + std::to_string(moment.m_Occurrence) + ". " +
                     moment.m_Step + " \"" + moment.m_Text + "\"");
        TempFolder tmp;
        const std::vector<std::string> order = ThreeConfigurations(tmp.path());
        ASSERT_EQ(order.size(), 3u);
        for (const std::string& base : order)
        {
            // The second is long: a stop that let it run would be seen.
            const std::string text = Imaging(base, base == order[1] ? 2000 : 2);
            ASSERT_FALSE(text.empty()) << "an edit does not match the example";
            tmp.Write(base + ".cfg", text);
            tmp.Write(base + ".log", "earlier " + base + ".log\n");
        }
        const auto before = talv::test::FolderSnapshot(tmp.path());
        HeldStep held(moment.m_Step, moment.m_Text, moment.m_Occurrence);
        ASSERT_TRUE(held.Open());
        Started program(PausingProgram({"-s", "."}), tmp.path(), -1, held.Prepare());
        held.Started();
        ASSERT_TRUE(held.Reached()) << "the run never got there";
        held.StopHandled(program.Pid(), SIGTERM);
        held.Release();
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
// run (opening it empties it): the run is held at each of its first log entries in turn, from the first
// one to two past the one that names the simulation, and some of them come before the log opens and some
// after. Each stop ends the run with 143, said once on standard error; the log is either the earlier one
// byte for byte or holds the stop once, never an emptied or half-written log without it; no other file is
// changed or made.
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
    // The entries up to the one that names the simulation, counted in a short run's log.
    int entries = 0;
    {
        TempFolder tmp;
        prepare(tmp);
        tmp.Write("run.cfg", Imaging("run", 2));
        const auto measured = talv::test::RunProgram({"-s", "run.cfg"}, tmp.path());
        ASSERT_EQ(measured.m_ExitCode, 0) << measured.m_Stderr;
        const std::vector<std::pair<std::string, int>> all =
            EntriesFrom(ReadWhole(tmp.path() / "run.log"), "");
        const auto named =
            std::find_if(all.begin(), all.end(),
                         [](const auto& entry) { return Contains(entry.first, "Simulation name"); });
        ASSERT_NE(named, all.end()) << ReadWhole(tmp.path() / "run.log");
        entries = static_cast<int>(named - all.begin()) + 1;
    }
    int heldBeforeTheOpening = 0;
    int heldAfterIt = 0;
    for (int entry = 1; entry <= entries + 2; ++entry)
    {
        SCOPED_TRACE("stopped at log entry " + std::to_string(entry));
        TempFolder tmp;
        prepare(tmp);
        auto before = talv::test::FolderSnapshot(tmp.path());
        HeldStep held("log entry", "", entry);
        ASSERT_TRUE(held.Open());
        Started program(PausingProgram({"run.cfg"}), tmp.path(), -1, held.Prepare());
        held.Started();
        ASSERT_TRUE(held.Reached()) << "the run never wrote the entry";
        ++(ReadWhole(tmp.path() / "run.log") == earlierLog ? heldBeforeTheOpening : heldAfterIt);
        held.StopHandled(program.Pid(), SIGTERM);
        held.Release();
        EXPECT_EQ(program.ExitCode(), 143);
        const std::string err = program.Stderr();
        EXPECT_EQ(TermStopsSaid(err), 1u) << err;
        auto after = talv::test::FolderSnapshot(tmp.path());
        ASSERT_EQ(after.count("run.log"), 1u) << "the log is gone";
        const std::string log = after["run.log"].m_Content;
        EXPECT_TRUE(log == earlierLog || TermStopsSaid(log) == 1) << log;
        after.erase("run.log");
        before.erase("run.log");
        EXPECT_TRUE(after == before) << "changed or made: " << talv::test::ChangedFiles(before, after);
    }
    EXPECT_GT(heldBeforeTheOpening, 0) << "no entry came before the log opened";
    EXPECT_GT(heldAfterIt, 0) << "no entry came after the log opened";
}

// SIGTERM as a short run's output moves into place, the run held just before (its last step the move) and
// while it moves (the earlier output kept under its hidden name, the new one not yet in place): every run
// is either undone (143, the earlier output byte for byte) or complete (0, a new output), the stop said
// once on standard error either way, and nothing else in the folder changed or left behind.
TEST(StopSaid, AStopAsTheOutputMovesIntoPlaceIsCarriedOutOrSaid)
{
    TempFolder tmp;
    tmp.Write("run.cfg", EditedExample("ray-trace.cfg"));
    {
        SCOPED_TRACE("stopped as the move begins");
        HeldStep held("run step", "Moving the outputs into place");
        ASSERT_TRUE(held.Open());
        EXPECT_NE(StopTheRayTrace(tmp, held, false), eTrial::NotReached) << "the run never got there";
    }
    {
        SCOPED_TRACE("stopped while the output moves");
        HeldStep held("outputs moving");
        ASSERT_TRUE(held.Open());
        EXPECT_NE(StopTheRayTrace(tmp, held, true), eTrial::NotReached) << "the output never moved";
    }
}

// A stop in the process's last instant: a ray trace (silent, and not) held where its end has said every
// stop that came and waits for nothing more, just before the process is gone, and stopped there. The run
// is complete and keeps its exit code 0 and its new table; the stop is said on standard error, once, as
// one that came as the run ended.
TEST(StopSaid, AStopInTheProcesssLastInstantIsSaid)
{
    struct SCase
    {
        int m_Signal;
        const char* m_Name;
        bool m_bSilent;
    };
    for (const SCase& stop :
         {SCase{SIGINT, "SIGINT (signal 2)", true}, SCase{SIGTERM, "SIGTERM (signal 15)", false}})
    {
        SCOPED_TRACE(stop.m_Name);
        TempFolder tmp;
        tmp.Write("run.cfg", EditedExample("ray-trace.cfg"));
        tmp.Write(kRays, kEarlierRays);
        HeldStep held("last instant");
        ASSERT_TRUE(held.Open());
        std::vector<std::string> args{"run.cfg"};
        if (stop.m_bSilent)
            args.insert(args.begin(), "-s");
        Started program(PausingProgram(args), tmp.path(), -1, held.Prepare());
        held.Started();
        ASSERT_TRUE(held.Reached()) << "the run never got to its last instant: " << program.Stderr();
        EXPECT_TRUE(held.StopTaken(program.Pid(), stop.m_Signal)) << "the stop was never taken";
        held.Release();
        EXPECT_EQ(program.ExitCode(), 0);
        const std::string err = program.Stderr();
        EXPECT_EQ(CountOf(err, std::string("Stopped by ") + stop.m_Name +
                                   " as the run ended: the run is complete, "
                                   "its results are kept"),
                  1u)
            << err;
        EXPECT_NE(ReadWhole(tmp.path() / kRays), kEarlierRays);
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
