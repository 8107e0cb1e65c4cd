#include "core/Progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using talv::Progress;
using talv::Stopwatch;

namespace
{

// Collects what is written to std::cout while it exists.
class CoutCapture
{
public:
    CoutCapture() : m_Old(std::cout.rdbuf(m_Text.rdbuf())) {}
    ~CoutCapture()
    {
        std::cout.rdbuf(m_Old);
        std::cout.flags(std::ios::fmtflags{});
        std::cout.precision(6);
    }
    std::string Text() const { return m_Text.str(); }

private:
    std::ostringstream m_Text;
    std::streambuf* m_Old;
};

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

TEST_F(ProgressState, VerbosePrintsPercentOnOneLine)
{
    CoutCapture out;
    Progress::SetProgress(0.5); // quiet: nothing printed
    Progress::SetIsVerbose(true);
    Progress::SetProgress(0.25);
    Progress::SetProgress(1u, 3u);
    Progress::SetProgress(2.0);
    EXPECT_EQ(out.Text(), " 25.00%\r 33.33%\r 100.00%\r");
}

namespace
{
// A text buffer that records what it held each time it was flushed.
class FlushRecorder : public std::stringbuf
{
public:
    std::vector<std::string> m_Flushed;

protected:
    int sync() override
    {
        m_Flushed.push_back(str());
        return 0;
    }
};
} // namespace

TEST_F(ProgressState, EachNewPercentageIsFlushedAtOnce)
{
    FlushRecorder buffer;
    std::streambuf* old = std::cout.rdbuf(&buffer);
    Progress::SetIsVerbose(true);
    Progress::SetProgress(0.25);
    Progress::SetProgress(0.5);
    std::cout.rdbuf(old);
    std::cout.flags(std::ios::fmtflags{});
    std::cout.precision(6);
    // Without a flush the first value would wait in the buffer for the next full line.
    EXPECT_EQ(buffer.m_Flushed, (std::vector<std::string>{" 25.00%\r", " 25.00%\r 50.00%\r"}));
}

TEST_F(ProgressState, UnchangedPercentageIsNotWrittenAgain)
{
    CoutCapture out;
    Progress::SetIsVerbose(true);
    Progress::SetProgress(0.25);
    Progress::SetProgress(0.250001); // prints as 25.00 again
    Progress::SetProgress(1u, 4u);   // the same fraction
    Progress::SetProgress(0.2501);   // 25.01
    Progress::SetIsBusy(true);       // a new computation shows its first value whatever it is
    Progress::SetProgress(0.2501);
    EXPECT_EQ(out.Text(), " 25.00%\r 25.01%\r 25.01%\r");
}

TEST_F(ProgressState, CounterStopsAtTheTotal)
{
    CoutCapture out;
    Progress::SetIsVerbose(true);
    Progress::SetIsBusy(true);
    std::vector<double> seen;
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_TRUE(Progress::SetProgressCounter(4));
        seen.push_back(Progress::GetProgress());
    }
    EXPECT_EQ(seen, (std::vector<double>{0.25, 0.5, 0.75, 1.0, 1.0, 1.0}));
    EXPECT_EQ(out.Text(), " 25.00%\r 50.00%\r 75.00%\r 100.00%\r");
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

TEST(GetTime, MillisecondsSinceEpoch)
{
    const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr)) * 1000;
    const std::int64_t now = talv::GetTime();
    const std::int64_t after = (static_cast<std::int64_t>(std::time(nullptr)) + 1) * 1000;
    EXPECT_GE(now, before);
    EXPECT_LT(now, after);
}
