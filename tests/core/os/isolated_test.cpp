#include "core/os/Isolated.h"

#include "core/os/ControlGroup.h"
#include "support/MachineSkip.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;
using talv::os::eIsolatedOutcome;
using talv::os::RunIsolated;

namespace
{
// A pointer the compiler cannot prove null.
volatile int* volatile g_Nowhere = nullptr;

// `body` run in a forked copy of this process (which may then join a control group or lower a limit
// without touching the test program); its exit status, or -1 when it did not exit.
int InForkedCopy(const std::function<int()>& body)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A control group of `resource` made below this process's own with the limit written into `limitFile`;
// empty with `why` set when none can be made. Removed by the caller.
std::string MakeGroup(talv::os::eGroupResource resource, const char* limitFile, std::uint64_t limit,
                      std::string& why)
{
    const auto folders =
        talv::os::ControlGroupFolders(resource, talv::os::OwnCgroupText(), talv::os::OwnMountinfoText(), "/");
    for (const auto& folder : folders)
    {
        if (folder.m_bUnified)
            continue;
        const std::string path = folder.m_Folder + "/talv-isolated-" + std::to_string(getpid());
        if (mkdir(path.c_str(), 0755) != 0)
            continue;
        std::ofstream out(path + "/" + limitFile);
        out << limit << "\n";
        out.close();
        if (out)
            return path;
        rmdir(path.c_str());
    }
    why = "no v1 control group of the controller can be made below this process's own";
    return {};
}

void RemoveGroup(const std::string& path)
{
    for (int attempt = 0; attempt < 100 && rmdir(path.c_str()) != 0 && errno == EBUSY; ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Joins the group at `path` (the calling process).
bool Join(const std::string& path)
{
    std::ofstream procs(path + "/cgroup.procs");
    procs << getpid() << "\n";
    procs.close();
    return bool(procs);
}

// `body` run in a forked copy of this process that has joined a new control group of `resource` (the limit
// `limit` written into `limitFile`); its exit status. Empty, with `skip` set, where no group can be made
// or joined.
std::optional<int> InNewGroup(talv::os::eGroupResource resource, const char* limitFile, std::uint64_t limit,
                              const std::function<int()>& body, std::string& skip)
{
    const std::string group = MakeGroup(resource, limitFile, limit, skip);
    if (group.empty())
        return std::nullopt;
    constexpr int kNotJoined = 125;
    const int code = InForkedCopy([&]() { return Join(group) ? body() : kNotJoined; });
    RemoveGroup(group);
    if (code != kNotJoined)
        return code;
    skip = "a process cannot be moved into the group made";
    return std::nullopt;
}

// A work that gives "ok".
bool GivesOk(std::string& out)
{
    out = "ok";
    return true;
}
} // namespace

TEST(Isolated, ResultComesBackWhole)
{
    // More than a pipe holds at once, with every byte value.
    std::string expected;
    for (int i = 0; i < (1 << 20); ++i)
        expected.push_back(char(i * 7 % 256));
    const auto run = RunIsolated(
        [&](std::string& out)
        {
            out = expected;
            return true;
        },
        30s, 1 << 21);
    EXPECT_EQ(run.m_Outcome, eIsolatedOutcome::Done);
    EXPECT_EQ(run.m_Data, expected);
}

TEST(Isolated, FailuresAndCrashesAreReportedNotShared)
{
    struct Case
    {
        const char* name;
        std::function<bool(std::string&)> work;
        eIsolatedOutcome outcome;
        int signal;
    };
    const Case cases[] = {
        {"false", [](std::string& out) { return out = "partial", false; }, eIsolatedOutcome::Failed, 0},
        {"throws", [](std::string&) -> bool { throw std::runtime_error("bad"); }, eIsolatedOutcome::Failed,
         0},
        {"null write",
         [](std::string&)
         {
             *g_Nowhere = 1;
             return true;
         },
         eIsolatedOutcome::Crashed, SIGSEGV},
        {"abort",
         [](std::string&)
         {
             std::abort();
             return true;
         },
         eIsolatedOutcome::Crashed, SIGABRT},
        {"exit", [](std::string&) -> bool { std::exit(3); }, eIsolatedOutcome::Failed, 0},
        // A size beyond what a container holds is a length, as in the run's own process (101), never a
        // failed work.
        {"length",
         [](std::string& out)
         {
             out.reserve(out.max_size() + 1);
             return true;
         },
         eIsolatedOutcome::Length, 0},
    };
    for (const Case& c : cases)
    {
        const auto run = RunIsolated(c.work, 30s, 1024);
        EXPECT_TRUE(run.m_Data.empty()) << c.name;
        // Under AddressSanitizer the child reports a bad access itself and exits with status 1.
        if (c.signal == SIGSEGV && run.m_Outcome == eIsolatedOutcome::Failed)
            continue;
        EXPECT_EQ(run.m_Outcome, c.outcome) << c.name;
        EXPECT_EQ(run.m_Signal, c.signal) << c.name;
    }
}

TEST(Isolated, WorkThatNeverEndsOrGivesTooMuchIsKilled)
{
    // Without the time limit this would wait for ever.
    const auto forever = RunIsolated(
        [](std::string&)
        {
            while (true)
                ::pause();
            return true;
        },
        200ms, 1024);
    EXPECT_EQ(forever.m_Outcome, eIsolatedOutcome::TimedOut);

    const auto large = RunIsolated(
        [](std::string& out)
        {
            out.assign(std::size_t(2) << 20, 'x');
            return true;
        },
        30s, 1 << 20);
    EXPECT_EQ(large.m_Outcome, eIsolatedOutcome::TooLarge);
    EXPECT_TRUE(large.m_Data.empty());
}

TEST(Isolated, WorkBeyondItsMemoryEndsWithoutTakingTheMachine)
{
    // 64 MB beyond what the child holds: an 8 MB block fits, a 1 GB block does not.
    const std::uint64_t allowed = std::uint64_t(64) << 20;
    const auto small = RunIsolated(
        [](std::string& out)
        {
            std::vector<char> block(std::size_t(8) << 20, 'a');
            out.assign(1, block.back());
            return true;
        },
        30s, 1024, allowed);
    EXPECT_EQ(small.m_Outcome, eIsolatedOutcome::Done);
    EXPECT_EQ(small.m_Data, "a");

    const auto large = RunIsolated(
        [](std::string& out)
        {
            std::vector<char> block(std::size_t(1) << 30, 'a');
            out.assign(1, block.back());
            return true;
        },
        30s, 1024, allowed);
    EXPECT_TRUE(large.m_Data.empty());
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator reports the failed mapping itself and ends the child.
    EXPECT_NE(large.m_Outcome, eIsolatedOutcome::Done);
#else
    EXPECT_EQ(large.m_Outcome, eIsolatedOutcome::NoMemory);
#endif
}

// The child is owned as an outside program is: a process group of its own (out of the reach of a
// Ctrl-C meant for the program), the kernel's signal when its parent dies, and no signal blocked (the
// program blocks its stop signals for its stop thread; the child must die of them). Read in the child.
TEST(Isolated, TheChildIsOwnedAndTakesSignals)
{
    sigset_t stops;
    sigemptyset(&stops);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGXCPU})
        sigaddset(&stops, sig);
    sigset_t before;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &stops, &before), 0);
    const auto run = RunIsolated(
        [](std::string& out)
        {
            int deathSignal = 0;
            prctl(PR_GET_PDEATHSIG, &deathSignal);
            sigset_t blocked;
            sigprocmask(SIG_BLOCK, nullptr, &blocked);
            out = std::to_string(getpgid(0) == getpid()) + " " + std::to_string(deathSignal) + " " +
                  std::to_string(sigismember(&blocked, SIGTERM) + sigismember(&blocked, SIGINT) +
                                 sigismember(&blocked, SIGHUP) + sigismember(&blocked, SIGXCPU));
            return true;
        },
        30s, 1 << 10);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    EXPECT_EQ(run.m_Outcome, eIsolatedOutcome::Done);
    EXPECT_EQ(run.m_Data, "1 " + std::to_string(SIGKILL) + " 0");
}

// A stop sent to the program's process group (by a terminal, or `timeout`) between the fork and the child's
// move to a group of its own reaches the child too. The program's stop ends the child, which must not take
// the signal as its own end: its work finishes. The signal is sent from the child's side of the fork, in the
// window, by a fork handler. In a forked copy of this process, which blocks the stop signals as the
// program does and keeps its fork handler to itself.
TEST(Isolated, AStopSentToTheGroupAsTheChildIsMadeIsTheProgramsNotTheChilds)
{
    static int s_Signal = 0;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP})
    {
        SCOPED_TRACE(strsignal(sig));
        s_Signal = sig;
        const int status = InForkedCopy(
            []()
            {
                sigset_t stops;
                sigemptyset(&stops);
                for (const int stop : {SIGINT, SIGTERM, SIGHUP, SIGXCPU})
                    sigaddset(&stops, stop);
                pthread_sigmask(SIG_BLOCK, &stops, nullptr);
                pthread_atfork(nullptr, nullptr, []() { kill(getpid(), s_Signal); });
                const auto run = RunIsolated(
                    [](std::string& out)
                    {
                        out = "done";
                        return true;
                    },
                    30s, 1 << 10);
                if (run.m_Outcome == eIsolatedOutcome::Crashed)
                    return 100 + run.m_Signal;
                return run.m_Outcome == eIsolatedOutcome::Done && run.m_Data == "done" ? 0 : 1;
            });
        EXPECT_NE(status, 100 + sig) << "the child was ended by the stop sent to the program";
        EXPECT_EQ(status, 0);
    }
}

// The soft CPU-time limit's signal, which the program blocks for its stop thread, reaches the child at its
// own limit with the caller's action (here the default): the child ends by it, and says so.
TEST(Isolated, AChildAtItsCpuTimeLimitEndsBySigxcpu)
{
    sigset_t cpu;
    sigemptyset(&cpu);
    sigaddset(&cpu, SIGXCPU);
    sigset_t before;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &cpu, &before), 0);
    const auto run = RunIsolated(
        [](std::string&)
        {
            // A second of CPU time, then the kernel's signal (no core file: the limit on them is 0).
            rlimit cpuTime{};
            const rlimit noCore{0, 0};
            if (getrlimit(RLIMIT_CPU, &cpuTime) != 0)
                return false;
            cpuTime.rlim_cur = 1;
            if (setrlimit(RLIMIT_CPU, &cpuTime) != 0 || setrlimit(RLIMIT_CORE, &noCore) != 0)
                return false;
            volatile unsigned long spin = 0;
            for (;;)
                spin = spin + 1;
        },
        30s, 1 << 10);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    EXPECT_EQ(run.m_Outcome, eIsolatedOutcome::Crashed);
    EXPECT_EQ(run.m_Signal, SIGXCPU);
}

// A pipe the system refuses (no descriptor left) comes back as NoProcess with the system's error, the pipe
// named: no child is made.
TEST(Isolated, ARefusedPipeGivesItsErrorNumber)
{
    const int code = InForkedCopy(
        []()
        {
            // The lowest free descriptor becomes the limit: none can be opened.
            const int free = fcntl(0, F_DUPFD, 0);
            close(free);
            const rlimit files{rlim_t(free), rlim_t(free)};
            if (free < 0 || setrlimit(RLIMIT_NOFILE, &files) != 0)
                return 10;
            const auto run = RunIsolated(GivesOk, 30s, 1024);
            if (run.m_Outcome != eIsolatedOutcome::NoProcess || !run.m_bNoPipe)
                return 11;
            return run.m_Error == EMFILE ? 0 : 12;
        });
    EXPECT_EQ(code, 0) << "10: no limit set; 11: not a refused pipe; 12: not EMFILE";
}

// A child the system refuses (a task limit already reached: a pids control group of 1 holding the caller)
// comes back as NoProcess with fork's error, the process named, not the pipe.
TEST(Isolated, ARefusedForkGivesItsErrorNumber)
{
    std::string skip;
    const std::optional<int> code = InNewGroup(
        talv::os::eGroupResource::Pids, "pids.max", 1,
        []()
        {
            const auto run = RunIsolated(GivesOk, 30s, 1024);
            if (run.m_Outcome != eIsolatedOutcome::NoProcess || run.m_bNoPipe)
                return 11;
            return run.m_Error == EAGAIN ? 0 : 12;
        },
        skip);
    if (!code)
        TALV_SKIP_FOR_THIS_MACHINE() << skip;
    EXPECT_EQ(*code, 0) << "11: not a refused fork; 12: not EAGAIN";
}

// An allocation refused in the child ends it as NoMemory even where the work catches the refusal and fails
// in its own way, as the model importer turns it into "no scene".
TEST(Isolated, AnAllocationRefusedAndCaughtInTheChildIsStillNoMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator reports a refused allocation itself and never calls the "
                    "new-handler";
#endif
    const auto run = RunIsolated(
        [](std::string& out)
        {
            try
            {
                std::vector<char> block(std::size_t(1) << 30, 'a');
                out.assign(1, block.back());
                return true;
            }
            catch (const std::bad_alloc&)
            {
                return false;
            }
        },
        30s, 1024, std::uint64_t(64) << 20);
    EXPECT_EQ(run.m_Outcome, eIsolatedOutcome::NoMemory);
    EXPECT_FALSE(run.m_bGroupKill);
}

// The kernel's kill of the child for its memory group's limit is NoMemory, the group named; a SIGKILL sent
// by another hand stays a crash by that signal.
TEST(Isolated, AKillForTheMemoryGroupsLimitIsNoMemory)
{
    std::string skip;
    const std::optional<int> code = InNewGroup(
        talv::os::eGroupResource::Memory, "memory.limit_in_bytes", std::uint64_t(256) << 20,
        []()
        {
            // Each page touched, so that the group holds them all.
            const auto run = RunIsolated(
                [](std::string& out)
                {
                    std::vector<char> block(std::size_t(1) << 30, 'a');
                    out.assign(1, block.back());
                    return true;
                },
                60s, 1024);
            if (run.m_Outcome != eIsolatedOutcome::NoMemory || !run.m_bGroupKill)
                return 11;
            const auto killed = RunIsolated(
                [](std::string&)
                {
                    raise(SIGKILL);
                    return true;
                },
                30s, 1024);
            return killed.m_Outcome == eIsolatedOutcome::Crashed && killed.m_Signal == SIGKILL ? 0 : 12;
        },
        skip);
    if (!code)
        TALV_SKIP_FOR_THIS_MACHINE() << skip;
    EXPECT_EQ(*code, 0) << "11: the group's kill was not NoMemory; 12: another SIGKILL was not a crash";
}

// The caller sees the result's first bytes before the rest is taken: a size it returns is made room for
// and the result comes whole; refused, the child is ended and nothing comes back.
TEST(Isolated, TheHeadOfTheResultIsLookedAtBeforeTheRest)
{
    const std::string result = std::string("HEAD") + std::string(std::size_t(1) << 20, 'r');
    const auto work = [&](std::string& out)
    {
        out = result;
        return true;
    };
    std::string seen;
    const talv::os::SIsolatedHead take{4,
                                       [&](std::string_view head) -> std::optional<std::uint64_t>
                                       {
                                           seen = std::string(head);
                                           return result.size();
                                       }};
    const auto taken = RunIsolated(work, 30s, std::uint64_t(2) << 20, 0, take);
    EXPECT_EQ(taken.m_Outcome, eIsolatedOutcome::Done);
    EXPECT_EQ(taken.m_Data, result);
    EXPECT_EQ(seen, "HEAD");

    const talv::os::SIsolatedHead refuse{4,
                                         [](std::string_view) -> std::optional<std::uint64_t> { return {}; }};
    const auto refused = RunIsolated(work, 30s, std::uint64_t(2) << 20, 0, refuse);
    EXPECT_EQ(refused.m_Outcome, eIsolatedOutcome::Refused);
    EXPECT_TRUE(refused.m_Data.empty());

    // A size beyond the bound is a result beyond it, before its bytes are taken.
    const talv::os::SIsolatedHead huge{
        4, [](std::string_view) -> std::optional<std::uint64_t> { return 1ull << 40; }};
    EXPECT_EQ(RunIsolated(work, 30s, std::uint64_t(2) << 20, 0, huge).m_Outcome, eIsolatedOutcome::TooLarge);
}
