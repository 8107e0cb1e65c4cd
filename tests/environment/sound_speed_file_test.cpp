/*
 * Checks how ReadSSP turns a text cast, the word 1D, a point count and then depth and speed pairs,
 * into two parallel vectors, and how it refuses a bad one. The tests write their text into a
 * TempFolder, hand the path that Write returns to the reader, and compare depths in metres. The
 * refusal tests also open a LogCapture before the call and match the logged error, either by a
 * fragment through Count or as the complete list through Texts. Message wording, file name, line
 * number and key are therefore part of the checked behaviour, so changing them in the reader means
 * changing the tables here.
 */
#include "environment/SoundSpeedFile.h"

#include "LengthLists.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace talv
{
namespace
{

using test::Lengths;
using test::Metres;

// All five texts hold the same three points, so one pair of expectations serves them. In the
// third, 100 ends one line and its speed 1495 begins the next, which works only if line breaks
// count as plain blanks between numbers.
TEST(ReadSSP, ReadsPairsWhateverTheLineBreaks)
{
    test::TempFolder dir;
    // The byte-order mark is a literal of its own because a hex escape takes in every hex digit
    // that follows: joined to the keyword, \xBF1D would be read as one escape.
    for (const std::string text :
         {"1D 3 0 1500 50 1490 100 1495", "1D\n3\n0 1500\n50 1490\n100 1495\n",
          "1D 3\n0\t1500\n\n50 1490 100\n1495\n\n",
          // Windows line ends and a byte-order mark, joined to the first word or not.
          "\xEF\xBB\xBF"
          "1D\r\n3\r\n0 1500\r\n50 1490\r\n100 1495\r\n",
          "\xEF\xBB\xBF\r\n1D 3 0 1500 50 1490 100 1495"})
    {
        std::vector<Length> depths;
        std::vector<double> speeds;
        ASSERT_TRUE(ReadSSP(dir.Write("cast.txt", text), depths, speeds)) << text;
        EXPECT_EQ(Metres(depths), (std::vector<double>{0, 50, 100}));
        EXPECT_EQ(speeds, (std::vector<double>{1500, 1490, 1495}));
    }
}

// 12.25 and 1480.5 have exact binary forms, so the vectors can be compared without a tolerance.
TEST(ReadSSP, ReadCastIsTheSameReader)
{
    test::TempFolder dir;
    std::vector<Length> depths;
    std::vector<double> speeds;
    ASSERT_TRUE(ReadCast(dir.Write("cast.txt", "1D 2 0 1480.5 12.25 1490"), depths, speeds));
    EXPECT_EQ(Metres(depths), (std::vector<double>{0, 12.25}));
    EXPECT_EQ(speeds, (std::vector<double>{1480.5, 1490}));
}

TEST(ReadSSP, RefusesBadFilesAndKeepsTheOutputs)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // The last row announces 1000000000 points but holds one. Its message must be about the limit
    // of 1024, not about missing pairs, so the count has to be checked before the pairs are.
    const Case cases[] = {
        {"1d 2 0 1500 10 1500", "Grid - Invalid SSP file"}, // lower-case keyword
        {"", "is empty, not a sound-speed cast (environment.ssp.ssp)"},
        {"1D two 0 1500 10 1500", "Grid - Invalid SSP file"}, // count not a number
        {"1D 1 0 1500", "Grid - SSP file must have at least two points"},
        {"1D 3 0 1500 10 1500", "Grid - Invalid SSP file"},  // fewer pairs than announced
        {"1D 2 0 1500 10 fast", "Grid - Invalid SSP file"},  // unreadable number
        {"1D 2 0 1500 10m 1500", "Grid - Invalid SSP file"}, // trailing characters in a number
        {"1D 2 0 1500 10 nan", "Grid - Invalid SSP file"},   // not finite
        {"1D 1000000000 0 1500", "points; at most 1024"},    // huge count, short data
    };
    test::TempFolder dir;
    for (const auto& c : cases)
    {
        // Both outputs start with a recognisable value; finding 7 m and 1234 again after the call
        // shows that a refusal leaves the caller's old cast alone.
        std::vector<Length> depths{Length(7.0)};
        std::vector<double> speeds{1234};
        test::LogCapture log;
        EXPECT_FALSE(ReadSSP(dir.Write("bad.txt", c.text), depths, speeds)) << c.text;
        EXPECT_EQ(log.Count(eLogType::Error, c.message), 1) << c.text;
        EXPECT_EQ(Metres(depths), std::vector<double>{7.0}) << c.text;
        EXPECT_EQ(speeds, std::vector<double>{1234}) << c.text;
    }
}

TEST(ReadSSP, SpeedsOfZeroAndNegativeDepthsAreRefusedWithFileAndLine)
{
    // A speed of 0 would make the mean speed 0 and the slowness 1/0.
    struct Case
    {
        const char* text;
        const char* message;
        int line;
    };
    const Case cases[] = {
        {"1D 2\n0 1500\n100 0\n", "Grid - SSP sound speed must be greater than 0", 3},
        {"1D 2\n0 1500\n\n100 -1480\n", "Grid - SSP sound speed must be greater than 0", 4},
        {"1D 2\n0 1500\n100 1e-320\n", "Grid - SSP sound speed must be greater than 0", 3},
        {"1D\n2\n-10 1500\n100 1490\n", "Grid - SSP depth must not be negative", 3},
    };
    test::TempFolder dir;
    for (const Case& c : cases)
    {
        std::vector<Length> depths = Lengths({5});
        std::vector<double> speeds{1234};
        test::LogCapture log;
        const auto file = dir.Write("cast.txt", c.text);
        EXPECT_FALSE(ReadSSP(file, depths, speeds)) << c.text;
        EXPECT_EQ(log.Count(eLogType::Error, std::string(c.message) + " in " + file + " (line " +
                                                 std::to_string(c.line) + ", environment.ssp.ssp)"),
                  1)
            << c.text;
        EXPECT_EQ(Metres(depths), std::vector<double>{5}) << c.text;
        EXPECT_EQ(speeds, std::vector<double>{1234}) << c.text;
    }
}

TEST(ReadSSP, RefusalsNameTheFileTheLineAndTheKey)
{
    test::TempFolder dir;
    const std::string key = " (environment.ssp.ssp)";
    const auto lower = dir.Write("lower.txt", "\n1d 2 0 1500 10 1500");
    const auto shorter = dir.Write("short.txt", "1D 3\n0 1500\n10 1500\n");
    const auto one = dir.Write("one.txt", "1D 1\n0 1500\n");
    // absent.txt is named but never written, so opening it is what fails.
    const std::pair<std::string, std::string> cases[] = {
        {dir / "absent.txt",
         "Grid - Could not open SSP file " + (dir / "absent.txt") + ": no such file or directory"},
        {lower,
         "Grid - Invalid SSP file " + lower + " at line 2: the file begins with \"1D\" and the point count"},
        {shorter, "Grid - Invalid SSP file " + shorter +
                      ": the file ends after line 3 with 2 of the 3 points it gives"},
        {one, "Grid - SSP file must have at least two points (1 in file " + one + ")"},
    };
    for (const auto& [file, message] : cases)
    {
        std::vector<Length> depths;
        std::vector<double> speeds;
        test::LogCapture log;
        EXPECT_FALSE(ReadSSP(file, depths, speeds));
        // Comparing the complete list of errors also fails if the reader logs a second one for the
        // same refusal.
        EXPECT_EQ(log.Texts(eLogType::Error), std::vector<std::string>{message + key});
    }
}

// A cast is read whole: one that ends early is said to be cut after its last line, with the points it
// holds; one that holds more than its count, or depths out of order, is refused at the line.
TEST(ReadSSP, CastsAreReadWholeOrRefusedWhereTheyStop)
{
    test::TempFolder dir;
    // A folder named like a cast file, used by the last row of the second table below.
    std::filesystem::create_directory(dir / "folder.txt");
    const std::pair<std::string, std::string> cases[] = {
        {"1D 4\n0 1500\n10 1500\n20 1500\n", ": the file ends after line 4 with 3 of the 4 points it gives"},
        {"1D 2\n0 1500\n10\n", ": the file ends after line 3 with 1 of the 2 points it gives"},
        {"1D 500\n0 1500\n10 1500\n", ": the file ends after line 3 with 2 of the 500 points it gives"},
        {"1D\n", ": the file ends early, after line 1: the file begins with \"1D\" and the point count"},
        {"\n \n\t\n", ": the file holds nothing but blanks"},
        {"1D 2\n0 1500\n10 1500\n20 1500\n", " at line 4: more than the 2 points the file gives"},
        {"1D 2\n0 1500\n10 1500\n\nnotes\n", " at line 5: more than the 2 points the file gives"},
        {"1D 2\n0 1500\n10 1500 fast\n", " at line 3: more than the 2 points the file gives"},
    };
    for (const auto& [text, words] : cases)
    {
        const std::string file = dir.Write("cast.txt", text);
        std::vector<Length> depths;
        std::vector<double> speeds;
        test::LogCapture log;
        EXPECT_FALSE(ReadSSP(file, depths, speeds)) << text;
        EXPECT_EQ(log.Texts(eLogType::Error), std::vector<std::string>{"Grid - Invalid SSP file " + file +
                                                                       words + " (environment.ssp.ssp)"})
            << text;
    }
    const std::string order = dir.Write("order.txt", "1D 3\n0 1500\n20 1500\n10 1500\n");
    // Equal depths are refused too, so the increase must be strict.
    const std::string same = dir.Write("same.txt", "1D 2\n0 1500\n0 1490\n");
    // 1025 is one above the limit. The file also holds too few pairs, but the limit is what must
    // be reported.
    const std::string many = dir.Write("many.txt", "\n1D 1025\n0 1500\n");
    const std::pair<std::string, std::string> refused[] = {
        {order, "Grid - SSP depths must increase in " + order +
                    " (line 4): 10 m follows 20 m (environment.ssp.ssp)"},
        {same,
         "Grid - SSP depths must increase in " + same + " (line 3): 0 m follows 0 m (environment.ssp.ssp)"},
        {many, "Grid - SSP file " + many + " gives 1025 points; at most 1024 (line 2, environment.ssp.ssp)"},
        {dir / "folder.txt",
         "Grid - " + (dir / "folder.txt") + " is a folder, not a sound-speed cast (environment.ssp.ssp)"},
    };
    for (const auto& [file, words] : refused)
    {
        std::vector<Length> depths;
        std::vector<double> speeds;
        test::LogCapture log;
        EXPECT_FALSE(ReadSSP(file, depths, speeds)) << file;
        EXPECT_EQ(log.Texts(eLogType::Error), std::vector<std::string>{words}) << file;
    }
}

} // namespace
} // namespace talv
