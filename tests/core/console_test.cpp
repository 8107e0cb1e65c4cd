#include "core/Console.h"
#include "refusing/RefuseOnThisThread.h"

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <poll.h>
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

// Once a stop has released the waits, the run's text not yet taken by the writer is dropped, so is every
// later text of the run, and the stop's words are the next text shown. Run in a child process whose
// standard output is a pipe, full until the child has offered the words (it says so on a second pipe);
// the test reads it to its end afterwards.
TEST(Console, AfterAStopTheRunsTextNotYetShownIsDroppedAndTheWordsComeNextWhateverEndsLater)
{
    talv::test::Pipe out;
    talv::test::Pipe offered;
    ASSERT_TRUE(out.Open() && offered.Open());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        if (dup2(out.WriteEnd(), 1) < 0)
            _exit(10);
        close(out.ReadEnd());
        close(offered.ReadEnd());
        // More than a pipe holds, then a text queued behind it: neither finishes while nobody reads.
        std::thread first([]() { talv::ConsoleWrite(std::string(1 << 20, 'x')); });
        // The writer has taken the big text once the pipe is full.
        for (pollfd room{1, POLLOUT, 0}; poll(&room, 1, 0) == 1; room.revents = 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::thread second([]() { talv::ConsoleWrite("not yet shown\n"); });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        talv::ReleaseConsoleWaits();
        first.join();
        second.join();
        talv::ConsoleWrite("made after the stop\n");
        talv::ConsoleOffer("the stop's words\n", stdout);
        // A second end releases the waits again (a stop that comes while a shortage ends the process):
        // the words queued by the first are not dropped.
        talv::ReleaseConsoleWaits();
        if (write(offered.WriteEnd(), "o", 1) != 1)
            _exit(11);
        // A drain gives up on a pipe without room: it is tried again while the test begins to read.
        for (int tries = 0; tries < 1000; ++tries)
        {
            if (talv::ConsoleDrain(stdout, std::chrono::seconds(60)))
                _exit(0);
        }
        _exit(12);
    }
    out.CloseWriteEnd();
    offered.CloseWriteEnd();
    // Read only once the child's texts are all handed over: the big text's write is under way then.
    char mark = 0;
    ASSERT_EQ(read(offered.ReadEnd(), &mark, 1), 1);
    const std::string shown = talv::test::ReadUntilClosed(out.ReadEnd());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(shown.find("not yet shown"), std::string::npos);
    EXPECT_EQ(shown.find("made after the stop"), std::string::npos);
    ASSERT_GE(shown.size(), std::string("the stop's words\n").size());
    EXPECT_EQ(shown.substr(shown.find_first_not_of('x')), "the stop's words\n");
}

// A drain does not wait on a console with no room (a full pipe nobody reads): it gives up long before its
// limit of a minute, and says the text was not written. Run in a child process whose standard error is
// that pipe; the time it took is its exit code's concern, in seconds.
TEST(Console, ADrainGivesUpOnAConsoleWithNoRoom)
{
    talv::test::Pipe err;
    ASSERT_TRUE(err.Open());
    fcntl(err.WriteEnd(), F_SETFL, O_NONBLOCK);
    const std::string block(4096, '.');
    while (write(err.WriteEnd(), block.data(), block.size()) > 0)
    {
    }
    fcntl(err.WriteEnd(), F_SETFL, 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        if (dup2(err.WriteEnd(), 2) < 0)
            _exit(10);
        talv::ReleaseConsoleWaits();
        talv::ConsoleOffer("the stop's words\n", stderr);
        const auto start = std::chrono::steady_clock::now();
        const bool bDrained = talv::ConsoleDrain(stderr, std::chrono::seconds(60));
        const auto waited = std::chrono::steady_clock::now() - start;
        if (bDrained)
            _exit(11);
        _exit(waited < std::chrono::seconds(30) ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "11: the words were written into a full pipe; 12: it waited its limit";
}

// A line left open on a terminal (a progress percentage) is ended: as the run ends (ConsoleEndLines), and
// when the stop's words go to standard error elsewhere. Nothing is added where the line was ended, nor
// on a console that is no terminal. Run in a child process whose standard output is a pseudo-terminal
// (or a pipe) and standard error the null device.
TEST(Console, ALineLeftOpenOnATerminalIsEnded)
{
    struct SRow
    {
        const char* m_Name;
        bool m_bTerminal;
        bool m_bStop;
        const char* m_Text;
        const char* m_Shown;
    };
    const SRow rows[] = {
        {"the run ends on a percentage", true, false, "\r 7.50%", "\r 7.50%\r\n"},
        {"the run ends on a line end", true, false, "done\n", "done\r\n"},
        {"a stop said elsewhere", true, true, "\r 7.50%", "\r 7.50%\r\n"},
        {"the run ends on a percentage in a pipe", false, false, "\r 7.50%", "\r 7.50%"},
    };
    for (const SRow& row : rows)
    {
        SCOPED_TRACE(row.m_Name);
        talv::test::PseudoTerminal terminal;
        talv::test::Pipe pipe;
        ASSERT_TRUE(terminal.Open() && pipe.Open());
        const int out = row.m_bTerminal ? terminal.Slave() : pipe.WriteEnd();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            const int null = open("/dev/null", O_WRONLY);
            if (dup2(out, 1) < 0 || null < 0 || dup2(null, 2) < 0)
                _exit(10);
            talv::ConsoleWrite(row.m_Text, stdout);
            if (row.m_bStop)
            {
                talv::ReleaseConsoleWaits();
                talv::ConsoleOffer("Error! Stopped\n", stderr);
            }
            else
                talv::ConsoleEndLines();
            talv::ConsoleDrain(stdout, std::chrono::seconds(5));
            _exit(0);
        }
        terminal.CloseSlave();
        pipe.CloseWriteEnd();
        const std::string shown =
            row.m_bTerminal ? terminal.ReadUntilClosed() : talv::test::ReadUntilClosed(pipe.ReadEnd());
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_EQ(shown, row.m_Shown);
    }
}

// A refused allocation in the console's writes is never swallowed: a write that cannot be queued throws
// it on, for the run to end on, and the words of a stop or a shortage that cannot
// be queued are written directly, never lost. Each row runs in a child whose standard output is a
// terminal and whose standard error is a pipe the test reads; the child's exit code says whether the
// refusal came out of the call (20) or not (0).
TEST(Console, ARefusalInAWriteIsThrownOnAndTheWordsOfAnEndAreWrittenAllTheSame)
{
    struct SRow
    {
        const char* m_Name;
        void (*m_Call)();
        int m_Code;
        const char* m_OnStandardError;
    };
    const SRow rows[] = {
        {"a write", [] { talv::ConsoleWrite("a text longer than a short string holds\n", stderr); }, 20, ""},
        {"the words of an end",
         [] { talv::ConsoleOffer("Error! Out of memory at \"Ping 3 of 8\" - words\n"); }, 0,
         "Error! Out of memory at \"Ping 3 of 8\" - words\n"},
    };
    for (const SRow& row : rows)
    {
        SCOPED_TRACE(row.m_Name);
        talv::test::PseudoTerminal terminal;
        talv::test::Pipe pipe;
        ASSERT_TRUE(terminal.Open() && pipe.Open());
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            if (dup2(terminal.Slave(), 1) < 0 || dup2(pipe.WriteEnd(), 2) < 0)
                _exit(10);
            // A percentage leaves the terminal's line open; its writer thread is started.
            talv::ConsoleWrite("\r 7.50%", stdout);
            int code = 0;
            talv::test::RefuseOnThisThread(1);
            try
            {
                row.m_Call();
            }
            catch (const std::bad_alloc&)
            {
                code = 20;
            }
            talv::test::RefuseOnThisThread(0);
            talv::ConsoleDrain(stderr, std::chrono::seconds(5));
            _exit(code);
        }
        terminal.CloseSlave();
        pipe.CloseWriteEnd();
        const std::string said = talv::test::ReadUntilClosed(pipe.ReadEnd());
        terminal.ReadUntilClosed();
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), row.m_Code);
        EXPECT_EQ(said, row.m_OnStandardError);
    }
}

namespace
{
// Set in a child of the test below: the console's writer that takes a text holds it, unwritten, until the
// child ends (a writer thread the system does not let run while the process ends).
std::atomic<bool> g_bHoldWriter{false};
std::atomic<bool> g_bWriterHeld{false};
} // namespace

// The program's steps (core/StepHook.h), as this test program sees them: only the writer's taking of a text
// is held, and only where the test below asks for it.
extern "C" void TalvPauseAt(const char* step, const char*, std::size_t)
{
    if (!g_bHoldWriter.load() || std::string_view(step) != "console text taken")
        return;
    g_bWriterHeld = true;
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

// The words of an end that must be said (a shortage's) reach standard error once, however the writer and a
// stop's release meet them: offered behind a text the writer holds unwritten, released again by a second
// end, they are taken back and written by the end itself; with a writer that runs, it writes them and the end
// does not write them again. Each row runs in a child whose standard error is a pipe the test reads.
TEST(Console, AnEndsWordsAreSaidOnceWhenTheWriterDoesNotRunAndAStopReleasesTheWaits)
{
    const std::string words = "Error! Out of memory - please try running a smaller simulation.\n";
    for (const bool bHeld : {true, false})
    {
        SCOPED_TRACE(bHeld ? "the writer holds a text unwritten" : "the writer runs");
        talv::test::Pipe pipe;
        ASSERT_TRUE(pipe.Open());
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            if (dup2(pipe.WriteEnd(), 2) < 0)
                _exit(10);
            g_bHoldWriter = bHeld;
            if (bHeld)
            {
                talv::ConsoleOffer("the run's text, never shown\n", stderr);
                while (!g_bWriterHeld.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // A stop comes: the waits are released; then the end offers its words, and a second end
            // releases them again.
            talv::ReleaseConsoleWaits();
            const std::uint64_t offered = talv::ConsoleOffer(words, stderr);
            talv::ReleaseConsoleWaits();
            talv::ConsoleSayOffered(stderr, offered,
                                    bHeld ? std::chrono::milliseconds(0) : std::chrono::seconds(30));
            _exit(offered != 0 ? 0 : 11);
        }
        pipe.CloseWriteEnd();
        std::string said;
        char buffer[256];
        for (ssize_t n = 0; (n = read(pipe.ReadEnd(), buffer, sizeof(buffer))) > 0;)
            said.append(buffer, static_cast<std::size_t>(n));
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(said, words);
    }
}
