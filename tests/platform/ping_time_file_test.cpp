#include "platform/PingTimeFile.h"

#include "platform/MotionStationary.h"
#include "platform/PingUser.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace talv
{
namespace
{

const std::string kPingTimeData = std::string(TALV_TEST_DATA_DIR) + "/platform/";

std::vector<double> Seconds(const PingUser& c)
{
    std::vector<double> out;
    for (const Time& t : c.PingTimes())
        out.push_back(t.s());
    return out;
}

TEST(LoadPingTimeFile, GoodFixtures)
{
    struct Case
    {
        const char* file;
        std::vector<double> times;
    };
    const Case cases[] = {
        {"ping_times_lines.txt", {0, 1, 2}},
        {"ping_times_punctuation.txt", {0, 0.5, 1.25, 2.5, 4}},
    };
    for (const Case& c : cases)
    {
        PingUser controller(std::make_shared<StationaryMotionController>());
        test::LogCapture log;
        const std::string name = kPingTimeData + c.file;
        ASSERT_TRUE(LoadPingTimeFile(&controller, name)) << c.file;
        EXPECT_EQ(Seconds(controller), c.times);
        EXPECT_EQ(controller.NumPings(), static_cast<int>(c.times.size()));
        EXPECT_TRUE(
            log.Has(eLogType::Normal, "Loaded " + std::to_string(c.times.size()) + " times from " + name));
        EXPECT_EQ(log.Count(eLogType::Warning), 0);
    }
}

TEST(LoadPingTimeFile, BadFixtures)
{
    struct Case
    {
        const char* file;
        std::vector<const char*> errors;
    };
    const Case cases[] = {
        // Said once: the file holds no time, not that no times were given.
        {"ping_times_no_number.txt", {"No valid times in "}},
        {"ping_times_repeated.txt", {"User-defined ping times must be monotonically increasing"}},
    };
    for (const Case& c : cases)
    {
        PingUser controller(std::make_shared<StationaryMotionController>());
        test::LogCapture log;
        EXPECT_FALSE(LoadPingTimeFile(&controller, kPingTimeData + c.file)) << c.file;
        EXPECT_EQ(log.Count(eLogType::Error), static_cast<int>(c.errors.size())) << c.file;
        for (const char* e : c.errors)
            EXPECT_EQ(log.Count(eLogType::Error, e), 1) << c.file << ": " << e;
        EXPECT_TRUE(controller.PingTimes().empty());
    }
}

TEST(LoadPingTimeFile, AWordThatIsNotANumberEndsTheListWithAWarning)
{
    PingUser controller(std::make_shared<StationaryMotionController>());
    test::LogCapture log;
    const std::string name = kPingTimeData + "ping_times_comment_line2.txt";
    ASSERT_TRUE(LoadPingTimeFile(&controller, name));
    EXPECT_EQ(Seconds(controller), (std::vector<double>{0, 1, 2}));
    EXPECT_TRUE(log.HasWarning("Ping-time file - Reading of " + name +
                               " stopped at line 2 (not a number); the rest is ignored"));
}

TEST(ParsePingTimes, StopLineCountsEveryLineEnd)
{
    struct Case
    {
        const char* text;
        std::vector<double> times;
        int line; // 0: no warning
    };
    const Case cases[] = {
        {"0 1 x 3", {0, 1}, 1},
        {"0\r1\r\rstop", {0, 1}, 4},
        {"0\r\n1\r\n2\r\nend\r\n", {0, 1, 2}, 4},
        {"5abc 6", {5}, 1},            // the stream reads 5, then stops at the letters
        {"1 2 1e999 3", {1, 2}, 1},    // out of range
        {"1 2 3\n\n\n", {1, 2, 3}, 0}, // only white space follows
        {"", {}, 0},
        {"nan 1", {}, 0}, // nothing read: the caller reports it
    };
    for (const Case& c : cases)
    {
        test::LogCapture log;
        EXPECT_EQ(ParsePingTimes(c.text, "t.txt"), c.times) << c.text;
        if (c.line == 0)
            EXPECT_TRUE(log.Empty()) << c.text;
        else
            EXPECT_TRUE(log.HasWarning("Ping-time file - Reading of t.txt stopped at line " +
                                       std::to_string(c.line) + " (not a number); the rest is ignored"))
                << c.text;
    }
}

TEST(LoadPingTimeFile, EmptyMissingAndNoController)
{
    test::TempFolder dir;
    PingUser controller(std::make_shared<StationaryMotionController>());
    const std::string key = "platforms.ping_times_file";
    const std::string empty = dir.Write("empty.txt", "");
    const std::string blank = dir.Write("blank.txt", " \n;\n");
    const std::string words = dir.Write("words.txt", "\n\n at noon\n");
    const std::pair<std::string, std::string> cases[] = {
        // An empty file is said as empty, a file without a number as one.
        {empty, "Ping-time file - " + empty + " is empty, not a ping-time file"},
        {blank,
         "No valid times in " + blank + ": it holds no number; a ping-time file holds times in seconds"},
        {words, "No valid times in " + words +
                    ": line 3 does not begin with a number; a ping-time file holds times in seconds"},
        {dir / "missing.txt", "Could not open " + (dir / "missing.txt") + ": no such file or directory"},
    };
    for (const auto& [file, message] : cases)
    {
        test::LogCapture log;
        EXPECT_FALSE(LoadPingTimeFile(&controller, file, key));
        EXPECT_EQ(log.Texts(eLogType::Error), std::vector<std::string>{message + " (" + key + ")"});
    }
    test::LogCapture log;
    EXPECT_FALSE(LoadPingTimeFile(nullptr, dir.Write("t.txt", "0 1")));
    EXPECT_EQ(log.Count(eLogType::Error, "Ping-time file - No controller given for "), 1);
}

} // namespace
} // namespace talv
