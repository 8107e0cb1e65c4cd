#include "core/Isolated.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace std::chrono_literals;
using talv::os::eIsolatedOutcome;
using talv::os::RunIsolated;

namespace
{
// A pointer the compiler cannot prove null.
volatile int* volatile g_Nowhere = nullptr;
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
