#include "core/Console.h"

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

// A console whose reader has gone (a pipe closed, as `| head` does) is marked gone at the first failed
// write; later writes by anyone succeed and go nowhere, so nothing fails the run. Run in a child process,
// whose standard output is the pipe, with SIGPIPE ignored as the program ignores it.
TEST(Console, AClosedPipeIsMarkedGoneAndLaterWritesDoNotFail)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        std::signal(SIGPIPE, SIG_IGN);
        if (dup2(fds[1], 1) < 0)
            _exit(10);
        close(fds[1]);
        if (talv::ConsoleGone(stdout))
            _exit(11);
        talv::ConsoleWrite("lost\n");
        if (!talv::ConsoleGone(stdout) || talv::ConsoleGone(stderr))
            _exit(12);
        try
        {
            fmt::print("also goes nowhere\n");
            std::fflush(stdout);
        }
        catch (...)
        {
            _exit(13);
        }
        talv::ConsolePrint("{} and {}\n", "this", "that");
        _exit(std::ferror(stdout) ? 14 : 0);
    }
    close(fds[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
