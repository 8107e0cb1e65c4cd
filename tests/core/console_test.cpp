#include "core/Console.h"

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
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

// A console that does not take its text (a pipe nobody reads) holds up only the writes that wait for it:
// once the waits are released, the write blocked on the full pipe returns, later writes return at once,
// and a text offered to standard error gets there although standard output is stuck. Run in a child
// process whose standard output and standard error are pipes.
TEST(Console, ReleasedWaitsEndAndStandardErrorIsWrittenPastAFullStandardOutput)
{
    int out[2];
    int err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        if (dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0)
            _exit(10);
        close(out[0]);
        close(err[0]);
        std::atomic<bool> bReturned{false};
        // More than a pipe holds: the write cannot finish while nobody reads.
        std::thread writer(
            [&bReturned]()
            {
                talv::ConsoleWrite(std::string(1 << 20, 'x'));
                bReturned = true;
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (bReturned)
            _exit(11);
        talv::ReleaseConsoleWaits();
        writer.join();
        talv::ConsoleWrite("after the release\n");
        talv::ConsoleOffer("the stop's words\n", stderr);
        _exit(talv::ConsoleDrain(stderr, std::chrono::seconds(10)) ? 0 : 12);
    }
    close(out[1]);
    close(err[1]);
    std::string said;
    char buffer[256];
    for (ssize_t n = 0; (n = read(err[0], buffer, sizeof(buffer))) > 0;)
        said.append(buffer, static_cast<std::size_t>(n));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(out[0]);
    close(err[0]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(said, "the stop's words\n");
}
