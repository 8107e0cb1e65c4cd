#include "environment/SoundSpeedFile.h"

#include "LengthLists.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace talv
{
namespace
{

using test::Lengths;
using test::Metres;

TEST(ReadSSP, ReadsPairsWhateverTheLineBreaks)
{
    test::TempFolder dir;
    for (const std::string text :
         {"1D 3 0 1500 50 1490 100 1495", "1D\n3\n0 1500\n50 1490\n100 1495\n",
          "1D 3\n0\t1500\n\n50 1490 100\n1495 999 999",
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
    const Case cases[] = {
        {"1d 2 0 1500 10 1500", "Grid - Invalid SSP file"}, // lower-case keyword
        {"", "is empty, not a sound-speed cast (environment.ssp.ssp)"},
        {"1D two 0 1500 10 1500", "Grid - Invalid SSP file"}, // count not a number
        {"1D 1 0 1500", "Grid - SSP file must have at least two points"},
        {"1D 3 0 1500 10 1500", "Grid - Invalid SSP file"},  // fewer pairs than announced
        {"1D 2 0 1500 10 fast", "Grid - Invalid SSP file"},  // unreadable number
        {"1D 2 0 1500 10m 1500", "Grid - Invalid SSP file"}, // trailing characters in a number
        {"1D 2 0 1500 10 nan", "Grid - Invalid SSP file"},   // not finite
        {"1D 1000000000 0 1500", "Grid - Invalid SSP file"}, // huge count, short data
    };
    test::TempFolder dir;
    for (const auto& c : cases)
    {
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
                                                 std::to_string(c.line) + ")"),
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
    const std::pair<std::string, std::string> cases[] = {
        {dir / "absent.txt",
         "Grid - Could not open SSP file " + (dir / "absent.txt") + ": no such file or directory"},
        {lower,
         "Grid - Invalid SSP file " + lower + " at line 2: the file begins with \"1D\" and the point count"},
        {shorter,
         "Grid - Invalid SSP file " + shorter +
             " at line 3: each point is two numbers, depth (m) and sound speed (m/s), up to the count the "
             "file gives"},
        {one, "Grid - SSP file must have at least two points (1 in file " + one + ")"},
    };
    for (const auto& [file, message] : cases)
    {
        std::vector<Length> depths;
        std::vector<double> speeds;
        test::LogCapture log;
        EXPECT_FALSE(ReadSSP(file, depths, speeds));
        EXPECT_EQ(log.Texts(eLogType::Error), std::vector<std::string>{message + key});
    }
}

} // namespace
} // namespace talv
