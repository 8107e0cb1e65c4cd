#include "core/Progress.h"

#include "support/Terminal.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

using talv::Progress;
using talv::Stopwatch;
using talv::test::Pipe;
using talv::test::PseudoTerminal;
using talv::test::ScopedStdoutTo;

namespace
{

// Every test starts from a quiet, idle state.
class ProgressState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Progress::SetIsVerbose(false);
        Progress::SetIsBusy(false);
    }
    void TearDown() override { Progress::SetIsVerbose(false); }
};

// What `steps` print with standard output on a terminal (a pseudo-terminal, which turns "\n" into
// "\r\n") or in a pipe. Verbose is switched on once standard output points there, since that is when
// the kind of output is looked at.
template <typename Steps> std::string Printed(bool onTerminal, Steps steps)
{
    PseudoTerminal terminal;
    Pipe pipe;
    EXPECT_TRUE(terminal.Open() && pipe.Open());
    {
        ScopedStdoutTo redirect(onTerminal ? terminal.Slave() : pipe.WriteEnd());
        Progress::SetIsVerbose(true);
        steps();
        Progress::SetIsVerbose(false);
    }
    terminal.CloseSlave();
    pipe.CloseWriteEnd();
    return onTerminal ? terminal.ReadUntilClosed() : talv::test::ReadUntilClosed(pipe.ReadEnd());
}

} // namespace

TEST_F(ProgressState, FractionIsClampedToZeroOne)
{
    struct SCase
    {
        double m_In;
        double m_Stored;
    };
    for (const SCase& c :
         {SCase{-0.5, 0.0}, SCase{1.5, 1.0}, SCase{0.25, 0.25}, SCase{0.0, 0.0}, SCase{1.0, 1.0}})
    {
        EXPECT_TRUE(Progress::SetProgress(c.m_In));
        EXPECT_EQ(Progress::GetProgress(), c.m_Stored) << c.m_In;
    }
}

TEST_F(ProgressState, DoneOfTotal)
{
    struct SCase
    {
        std::uint32_t m_Done;
        std::uint32_t m_Total;
        double m_Stored;
    };
    // A total of 0 counts as 1; a total beyond the signed 32-bit range reads as negative and
    // the fraction is clamped to 0.
    for (const SCase& c : {SCase{1, 4, 0.25}, SCase{3, 0, 1.0}, SCase{0, 0, 0.0}, SCase{5, 4, 1.0},
                           SCase{2, 3, 2.0 / 3.0}, SCase{1, 0x80000000u, 0.0}})
    {
        EXPECT_TRUE(Progress::SetProgress(c.m_Done, c.m_Total));
        EXPECT_DOUBLE_EQ(Progress::GetProgress(), c.m_Stored) << c.m_Done << " of " << c.m_Total;
    }
}

TEST_F(ProgressState, TerminalShowsEachPercentOnOneLine)
{
    const std::string shown = Printed(true,
                                      []
                                      {
                                          Progress::SetIsVerbose(false);
                                          Progress::SetProgress(0.5); // quiet: nothing printed
                                          Progress::SetIsVerbose(true);
                                          Progress::SetProgress(0.25);
                                          Progress::SetProgress(1u, 3u);
                                          Progress::SetProgress(2.0);
                                      });
    EXPECT_EQ(shown, " 25.00%\r 33.33%\r 100.00%\r");
}

TEST_F(ProgressState, EachNewPercentageReachesTheTerminalAtOnce)
{
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.Open());
    std::string first;
    {
        ScopedStdoutTo redirect(terminal.Slave());
        Progress::SetIsVerbose(true);
        Progress::SetProgress(0.25);
        // Read while the program still runs: without a flush the value would wait in the buffer
        // for the next full line.
        pollfd ready{terminal.Master(), POLLIN, 0};
        ASSERT_EQ(poll(&ready, 1, 5000), 1);
        char buffer[64];
        const ssize_t n = read(terminal.Master(), buffer, sizeof(buffer));
        ASSERT_GT(n, 0);
        first.assign(buffer, static_cast<std::size_t>(n));
        Progress::SetIsVerbose(false);
    }
    EXPECT_EQ(first, " 25.00%\r");
}

TEST_F(ProgressState, UnchangedPercentageIsNotWrittenAgain)
{
    const std::string shown = Printed(true,
                                      []
                                      {
                                          Progress::SetProgress(0.25);
                                          Progress::SetProgress(0.250001); // prints as 25.00 again
                                          Progress::SetProgress(1u, 4u);   // the same fraction
                                          Progress::SetProgress(0.2501);   // 25.01
                                          // A new computation shows its first value whatever it is.
                                          Progress::SetIsBusy(true);
                                          Progress::SetProgress(0.2501);
                                      });
    EXPECT_EQ(shown, " 25.00%\r 25.01%\r 25.01%\r");
}

// In a pipe or a file each new tenth gets a line of its own; the values between them are not
// written, and a fraction below the last one starts the tenths of a new computation.
TEST_F(ProgressState, PipeGetsOneLineForEachNewTenth)
{
    const std::string written =
        Printed(false,
                []
                {
                    for (double f : {0.0, 0.05, 0.1, 0.15, 0.25, 0.26, 0.99, 1.0, 1.0})
                        Progress::SetProgress(f);
                    for (std::uint32_t done = 1; done <= 3; ++done)
                        Progress::SetProgress(done, 3u);
                });
    EXPECT_EQ(written, " 10.00%\n 25.00%\n 99.00%\n 100.00%\n 33.33%\n 66.67%\n 100.00%\n");
    EXPECT_EQ(written.find('\r'), std::string::npos);
}

// Before a log entry a percentage on the terminal's line is blanked, so the entry starts on a clean
// line; the next value is shown again even when unchanged. In a pipe there is nothing to blank.
TEST_F(ProgressState, PercentageIsBlankedBeforeOtherOutput)
{
    const auto steps = []
    {
        Progress::SetProgress(0.25);
        Progress::ClearConsoleLine();
        Progress::ClearConsoleLine(); // nothing left to blank
        Progress::SetProgress(0.25);
        Progress::ClearConsoleLine();
    };
    EXPECT_EQ(Printed(true, steps), " 25.00%\r\r       \r 25.00%\r\r       \r");
    EXPECT_EQ(Printed(false, steps), " 25.00%\n");
}

TEST_F(ProgressState, CounterStopsAtTheTotal)
{
    std::vector<double> seen;
    const std::string shown = Printed(true,
                                      [&seen]
                                      {
                                          Progress::SetIsBusy(true);
                                          for (int i = 0; i < 6; ++i)
                                          {
                                              EXPECT_TRUE(Progress::SetProgressCounter(4));
                                              seen.push_back(Progress::GetProgress());
                                          }
                                      });
    EXPECT_EQ(seen, (std::vector<double>{0.25, 0.5, 0.75, 1.0, 1.0, 1.0}));
    EXPECT_EQ(shown, " 25.00%\r 50.00%\r 75.00%\r 100.00%\r");
}

TEST_F(ProgressState, BusyResetsFractionAndCounter)
{
    Progress::SetIsBusy(true);
    for (int i = 0; i < 4; ++i)
        Progress::SetProgressCounter(4);
    EXPECT_EQ(Progress::GetProgress(), 1.0);
    Progress::SetIsBusy(false);
    EXPECT_FALSE(Progress::GetIsBusy());
    Progress::SetIsBusy(true);
    EXPECT_TRUE(Progress::GetIsBusy());
    EXPECT_EQ(Progress::GetProgress(), 0.0);
    Progress::SetProgressCounter(4); // counting starts again at one
    EXPECT_EQ(Progress::GetProgress(), 0.25);
}

TEST_F(ProgressState, CounterFromManyThreads)
{
    Progress::SetIsBusy(true);
    constexpr int threads = 4;
    constexpr int steps = 500;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(
            []
            {
                for (int i = 0; i < steps; ++i)
                    Progress::SetProgressCounter(threads * steps);
            });
    for (auto& t : pool)
        t.join();
    EXPECT_EQ(Progress::GetProgress(), 1.0);
    Progress::SetProgressCounter(threads * steps); // one past the total changes nothing
    EXPECT_EQ(Progress::GetProgress(), 1.0);
}

TEST_F(ProgressState, Title)
{
    Progress::SetTitle("Ray Trace calculation");
    EXPECT_EQ(Progress::GetTitle(), "Ray Trace calculation");
    Progress::SetDisplayDialog(true);
}

TEST(Stopwatch, RestartMeasuresFromTheRestart)
{
    using namespace std::chrono_literals;
    Stopwatch watch;
    std::this_thread::sleep_for(30ms);
    const double first = watch.Elapsed();
    EXPECT_GE(first, 0.030);
    const double restarted = watch.Restart();
    EXPECT_GE(restarted, first);
    EXPECT_LT(watch.Elapsed(), restarted); // the next interval starts at the restart
    std::this_thread::sleep_for(50ms);
    const double beforeTic = watch.Elapsed();
    EXPECT_GE(beforeTic, 0.050);
    watch.Tic();
    EXPECT_LT(watch.Elapsed(), beforeTic);
}

namespace
{

// A short duration's text: "12 ms", or on a slow machine seconds such as "1.5 s".
bool IsShortDuration(const std::string& text)
{
    const std::size_t blank = text.find(' ');
    if (blank == std::string::npos || blank == 0)
        return false;
    const std::string number = text.substr(0, blank);
    const std::string unit = text.substr(blank + 1);
    if (number.find_first_not_of("0123456789.") != std::string::npos)
        return false;
    return (unit == "ms" && number.find('.') == std::string::npos && number[0] != '0') || unit == "s";
}

} // namespace

TEST(Stopwatch, TextForms)
{
    Stopwatch watch;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(IsShortDuration(watch.ElapsedStr())) << watch.ElapsedStr();
    EXPECT_TRUE(IsShortDuration(watch.RestartStr()));

    testing::internal::CaptureStdout();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double seconds = watch.Toc();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_GE(seconds, 0.005);
    const std::string head = "Time elapsed: ";
    const std::string tail = " s\n";
    ASSERT_TRUE(printed.starts_with(head) && printed.ends_with(tail)) << printed;
    const std::string number = printed.substr(head.size(), printed.size() - head.size() - tail.size());
    EXPECT_EQ(std::stod(number), seconds); // the shortest form reads back exactly
}

// Bracketed by the system's own wall clock in milliseconds. Not by time(): it reads a coarse clock that
// lags the exact one by up to a tick, so across a second's turn it could still say the second before.
namespace
{

std::int64_t WallClockMilliseconds()
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<std::int64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

} // namespace

TEST(GetTime, MillisecondsSinceEpoch)
{
    const std::int64_t before = WallClockMilliseconds();
    const std::int64_t now = talv::GetTime();
    const std::int64_t after = WallClockMilliseconds();
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
    // Milliseconds, not seconds or microseconds: 2026 is about 1.8e12 ms after 1970.
    EXPECT_GT(now, 1'600'000'000'000);
    EXPECT_LT(now, 4'000'000'000'000);
}
