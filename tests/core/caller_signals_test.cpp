#include "core/CallerSignals.h"
#include "core/os/OS.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace
{

// The signals a program run by the process ignores, from its own status.
unsigned long long IgnoredByAChild()
{
    std::string status;
    if (!talv::os::RunExternal({"cat", "/proc/self/status"}, status, true))
        return 0;
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind("SigIgn:", 0) == 0)
            return std::stoull(line.substr(7), nullptr, 16);
    }
    return 0;
}

} // namespace

// A caller that ignores SIGCHLD (some daemons and supervisors leave it so, and exec keeps it) would have the
// kernel reap the run's children itself, so that no wait could say how one ended. Taken over, the run reads
// a child's exit status, and the programs it starts get the caller's SIGCHLD back, as SIGPIPE and SIGXFSZ.
// Run in a child process, whose signal actions the test may change.
TEST(CallerSignals, AnIgnoredSigchldStillLetsTheRunWaitForItsChildren)
{
    constexpr int kNotWaited = 1;
    constexpr int kNotGivenBack = 2;
    constexpr int kOurOwn = 3;
    const pid_t child = fork();
    if (child == 0)
    {
        std::signal(SIGCHLD, SIG_IGN);
        std::signal(SIGPIPE, SIG_DFL);
        talv::TakeOverCallerSignals();
        std::string output;
        const talv::os::SExternalRun run = talv::os::RunExternalIn({"false"}, "", 0, output);
        if (!WIFEXITED(run.m_Status) || WEXITSTATUS(run.m_Status) != 1)
            _exit(kNotWaited);
        const unsigned long long ignored = IgnoredByAChild();
        if ((ignored & (1ULL << (SIGCHLD - 1))) == 0 || (ignored & (1ULL << (SIGPIPE - 1))) != 0)
            _exit(kNotGivenBack);
        struct sigaction own
        {
        };
        sigaction(SIGPIPE, nullptr, &own);
        const bool bPipeIgnored = own.sa_handler == SIG_IGN;
        sigaction(SIGCHLD, nullptr, &own);
        _exit(bPipeIgnored && own.sa_handler == SIG_DFL && (own.sa_flags & SA_NOCLDWAIT) == 0 ? 0 : kOurOwn);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), kNotWaited) << "the child's exit status could not be read";
    EXPECT_NE(WEXITSTATUS(status), kNotGivenBack) << "the program did not get the caller's signals back";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
