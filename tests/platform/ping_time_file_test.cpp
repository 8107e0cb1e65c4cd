/*
 * Checks how ping times are read from text and given to a user-defined schedule. ParsePingTimes
 * turns a stream into times or a fault text and logs nothing; LoadPingTimeFile opens the file,
 * runs the parsing, words the error with file, line and key, and sets the times on the controller.
 * The tests compare whole messages and check that a refused file leaves the controller without
 * times. The last one covers a bound on the number of entries, which is enforced while reading.
 */
#include "platform/PingTimeFile.h"

#include "platform/MotionStationary.h"
#include "platform/PingUser.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>

namespace talv
{
namespace
{

const std::string kPingTimeData = std::string(TALV_TEST_DATA_DIR) + "/platform/";

// Converts the stored times to plain seconds, so that a test can compare the whole list with one
// equality.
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
        // The fixtures hold 3 and 5 times, so the controller's default count of 10 must have been
        // replaced by the list's length.
        EXPECT_EQ(controller.NumPings(), static_cast<int>(c.times.size()));
        EXPECT_TRUE(
            log.Has(eLogType::Normal, "Loaded " + std::to_string(c.times.size()) + " times from " + name));
        EXPECT_EQ(log.Count(eLogType::Warning), 0);
    }
}

TEST(LoadPingTimeFile, BadFixtures)
{
    // The strings are pieces of the expected errors. The total is compared with their number and
    // each must occur once, so an extra error from a second layer, such as the controller refusing
    // an empty list, would fail the test.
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

// The holds-text every refusal of a word ends with, before the key.
const std::string kHolds = "a ping-time file holds times in seconds of 0 or more, plain numbers with no unit";

TEST(LoadPingTimeFile, AWordThatIsNotATimeRefusesTheWholeFile)
{
    PingUser controller(std::make_shared<StationaryMotionController>());
    test::LogCapture log;
    const std::string name = kPingTimeData + "ping_times_comment_line2.txt";
    EXPECT_FALSE(LoadPingTimeFile(&controller, name, "platforms.ping_times_file"));
    // Times read before the fault are not handed over: a file is taken whole or not at all.
    EXPECT_TRUE(controller.PingTimes().empty());
    EXPECT_EQ(log.Texts(eLogType::Error), std::vector<std::string>{"Ping-time file - " + name +
                                                                   " does not read at line 2: \"#\" is not a "
                                                                   "number; " +
                                                                   kHolds + " (platforms.ping_times_file)"});
    EXPECT_EQ(log.Count(eLogType::Warning), 0);
}

TEST(ParsePingTimes, EveryWordIsATimeOrTheTextIsRefusedWithItsLine)
{
    // The list of times is checked on failure too, because the loader's choice of message depends
    // on whether a time was read before the fault.
    struct Case
    {
        const char* text;
        std::vector<double> times; // all of them when read; those before the fault otherwise
        const char* fault;         // empty: read whole
    };
    const Case cases[] = {
        {"0 1 2.5e1", {0, 1, 25}, ""},
        {"(0; 1) [2]\r\n", {0, 1, 2}, ""},
        {"1 2 3\n\n\n", {1, 2, 3}, ""},
        // Comment lines are passed over as in every data file, their lines counted.
        {"# seconds\r% more\r0 1\r// last\r2 x\r", {0, 1, 2}, "line 5: \"x\" is not a number"},
        {"", {}, ""},
        {"0\n0.1\n0.2x\n0.3\n",
         {0, 0.1},
         "line 3: \"0.2x\" is not a number: \"x\" follows the number (a unit or "
         "other text is not read)"},
        {"0.00\nabc\n1.00\n", {0}, "line 2: \"abc\" is not a number"},
        {"0 s\n0.5 s\n", {0}, "line 1: \"s\" is not a number"},
        {"0\n0.5s\n",
         {0},
         "line 2: \"0.5s\" is not a number: \"s\" follows the number (a unit or other text "
         "is not read)"},
        {"0\r1\r\rnan", {0, 1}, "line 4: \"nan\" is not a finite number"},
        {"0 1\r\ninf\r\n", {0, 1}, "line 2: \"inf\" is not a finite number"},
        {"1 2 1e999 3", {1, 2}, "line 1: \"1e999\" is not a finite number"},
        {"0\n-0.5\n1\n", {0}, "line 2: a time of -0.5 s is before the start of the run"},
        {"2d-4",
         {},
         "line 1: \"2d-4\" is not a number: \"d-4\" follows the number (a unit or other text is "
         "not read)"},
    };
    for (const Case& c : cases)
    {
        std::istringstream in(c.text);
        std::vector<double> times;
        std::string fault;
        test::LogCapture log;
        // An empty fault stands for success, so the expected return value is derived from it and
        // needs no column of its own.
        EXPECT_EQ(ParsePingTimes(in, times, fault), std::string(c.fault).empty()) << c.text;
        EXPECT_EQ(times, c.times) << c.text;
        EXPECT_EQ(fault, c.fault) << c.text;
        EXPECT_TRUE(log.Empty()) << c.text; // the caller says it, with the file and the key
    }
}

TEST(LoadPingTimeFile, EveryRefusalNamesFileLineAndKey)
{
    test::TempFolder dir;
    PingUser controller(std::make_shared<StationaryMotionController>());
    const std::string key = "platforms.projector.ping_times_file";
    const std::string empty = dir.Write("empty.txt", "");
    // Blanks and a separator alone: the file is not empty in bytes, yet no word is found in it, so
    // it gets a message different from that of the empty file.
    const std::string blank = dir.Write("blank.txt", " \n;\n");
    const std::string words = dir.Write("words.txt", "\n\n at noon\n");
    const std::string word = dir.Write("word.txt", "0\n0.1\n0.2x\n0.3\n");
    const std::string unit = dir.Write("unit.txt", "0 s\n0.5 s\n");
    const std::string early = dir.Write("early.txt", "0\n-1\n");
    const std::string folder = dir / "times";
    std::filesystem::create_directory(folder);
    // The opening of the message depends on what came before the fault. In words.txt the first
    // word is already bad, so it says there are no valid times. In word.txt, unit.txt and
    // early.txt at least one time was read first, so it says the file does not read at that line.
    const std::pair<std::string, std::string> cases[] = {
        // An empty file is said as empty, a file without a number as one.
        {empty, "Ping-time file - " + empty + " is empty, not a ping-time file"},
        {blank, "No valid times in " + blank + ": it holds no number; " + kHolds},
        {words, "No valid times in " + words + ": line 3: \"at\" is not a number; " + kHolds},
        {word, "Ping-time file - " + word +
                   " does not read at line 3: \"0.2x\" is not a number: \"x\" follows "
                   "the number (a unit or other text is not read); " +
                   kHolds},
        {unit, "Ping-time file - " + unit + " does not read at line 1: \"s\" is not a number; " + kHolds},
        {early, "Ping-time file - " + early +
                    " does not read at line 2: a time of -1 s is before the start of "
                    "the run; " +
                    kHolds},
        {dir / "missing.txt", "Could not open " + (dir / "missing.txt") + ": no such file or directory"},
        {folder, "Ping-time file - " + folder + " is a folder, not a ping-time file"},
    };
    for (const auto& [file, message] : cases)
    {
        test::LogCapture log;
        EXPECT_FALSE(LoadPingTimeFile(&controller, file, key)) << file;
        // The key is appended to each expected text here, which holds every kind of refusal in the
        // table to the same ending.
        EXPECT_EQ(log.Texts(eLogType::Error), std::vector<std::string>{message + " (" + key + ")"});
        EXPECT_TRUE(controller.PingTimes().empty());
    }
    test::LogCapture log;
    // The file itself is valid, so the missing controller is the one thing that can be refused.
    EXPECT_FALSE(LoadPingTimeFile(nullptr, dir.Write("t.txt", "0 1")));
    EXPECT_EQ(log.Count(eLogType::Error, "Ping-time file - No controller given for "), 1);
}

TEST(PingUser, TimesBeforeTheStartAreRefusedNamingTheKey)
{
    PingUser controller(std::make_shared<StationaryMotionController>());
    test::LogCapture log;
    // This list both goes below zero and fails to rise. One error is logged, the one about the
    // start, and it numbers the pings from 1.
    EXPECT_FALSE(controller.SetPingTimes(std::vector<double>{0.0, -2.0, 1.0}, "platforms.ping_times"));
    EXPECT_EQ(log.Texts(eLogType::Error),
              std::vector<std::string>{
                  "User-defined ping times must be 0 s or later (ping 2 at -2 s) (platforms.ping_times)"});
    EXPECT_TRUE(controller.PingTimes().empty());
    EXPECT_TRUE(controller.SetPingTimes(std::vector<double>{0.0, 0.5}, "platforms.ping_times"));
}

// A file of more times than the bound is refused for its count, given to the bound's refusal, and the list
// never holds more than the bound: the words past it are counted to the end, not read as times (a word
// that is no time there changes nothing). Within the bound the file is read as without one.
TEST(LoadPingTimeFile, AFileOfMoreTimesThanTheBoundIsRefusedForItsCountAsItIsRead)
{
    test::TempFolder dir;
    // The bound counts words, not lines: these four lines hold six, among them "later", which is
    // no time.
    const std::string over = dir.Write("over.txt", "0\n0.1\n0.2 0.3\nlater 0.5\n");
    std::istringstream in("0\n0.1\n0.2 0.3\nlater 0.5\n");
    std::vector<double> times;
    std::string fault;
    std::uint64_t count = 0;
    // Going over the bound is not a fault of the text, so the call returns true with an empty
    // fault. The caller has to compare the count, 6, with the bound, 2; the list stops at two
    // entries.
    EXPECT_TRUE(ParsePingTimes(in, times, fault, 2, count));
    EXPECT_EQ(times, (std::vector<double>{0.0, 0.1}));
    EXPECT_EQ(count, 6u);
    EXPECT_TRUE(fault.empty()) << fault;

    std::vector<std::uint64_t> refused;
    const SEntryBound bound{2, [&](std::uint64_t n) { refused.push_back(n); }};
    PingUser controller(std::make_shared<StationaryMotionController>());
    // The loader does make that comparison, passes 6 to the refusal function and leaves the
    // controller without times.
    EXPECT_FALSE(LoadPingTimeFile(&controller, over, "platforms.ping_times_file", bound));
    EXPECT_EQ(refused, std::vector<std::uint64_t>{6});
    EXPECT_TRUE(controller.PingTimes().empty());

    refused.clear();
    // Four times against a bound of 4 are accepted, so the bound is the largest allowed count and
    // not the first refused one.
    const SEntryBound roomy{4, [&](std::uint64_t n) { refused.push_back(n); }};
    EXPECT_TRUE(LoadPingTimeFile(&controller, dir.Write("four.txt", "0 0.1 0.2 0.3"), "", roomy));
    EXPECT_EQ(Seconds(controller), (std::vector<double>{0.0, 0.1, 0.2, 0.3}));
    EXPECT_TRUE(refused.empty());
}

} // namespace
} // namespace talv
