#include "core/Console.h"

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/Terminal.h"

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

// A standard stream closed when the program starts, or found gone later, keeps its number: it is opened
// on the null device, so the next file opened cannot take it and receive console text. Run in a child
// process whose standard output and error are closed in turn.
TEST(Console, AClosedStandardStreamKeepsItsNumberOnTheNullDevice)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Closed at the start: opened on the null device before any file.
        close(1);
        talv::OpenClosedStandardStreams();
        struct stat st
        {
        };
        if (fstat(1, &st) != 0 || !S_ISCHR(st.st_mode))
            _exit(10);
        if (const int fd = open("/dev/zero", O_RDONLY); fd <= 2)
            _exit(11);
        // Closed behind the console's back: the failed write marks it gone and takes the number back.
        close(2);
        talv::ConsoleWrite("lost\n", stderr);
        if (!talv::ConsoleGone(stderr))
            _exit(12);
        if (fstat(2, &st) != 0 || !S_ISCHR(st.st_mode))
            _exit(13);
        if (const int fd = open("/dev/zero", O_RDONLY); fd <= 2)
            _exit(14);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that failed";
}

// On a terminal that is both standard output and error, a text on one stream begins on a line of its
// own when the other left its line open: a stop's words after a progress percentage. Run in a child
// process whose two streams are one pseudo-terminal; what the terminal shows is read from its master.
TEST(Console, OnATerminalATextBeginsOnALineOfItsOwn)
{
    talv::test::PseudoTerminal terminal;
    ASSERT_TRUE(terminal.Open());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        if (dup2(terminal.Slave(), 1) < 0 || dup2(terminal.Slave(), 2) < 0)
            _exit(10);
        talv::ConsoleWrite("\r 7.50%", stdout);
        talv::ConsoleOffer("Error! Stopped\n", stderr);
        talv::ConsoleDrain(stderr, std::chrono::seconds(5));
        talv::ConsoleWrite("done\n", stdout);
        _exit(0);
    }
    terminal.CloseSlave();
    const std::string shown = terminal.ReadUntilClosed();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The terminal turns each line end into a carriage return and a line feed.
    EXPECT_EQ(shown, "\r 7.50%\r\nError! Stopped\r\ndone\r\n");
}
