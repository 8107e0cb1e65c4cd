/*
 * Exercises the reader that splits a text stream into words and numbers while tracking the line of
 * the item last read, and the formatter that writes numbers for it. The streams are built in
 * memory, so line ends and odd bytes are exactly as written. Each successful read moves the reader
 * on, so the checks depend on their order. NumberScaled and FormatScaledDecimal are tested as
 * inverses: 2469 with a power of 3 is written as 2.469 and reads back as 2469.
 */
#include "environment/TokenReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>

namespace talv
{
namespace
{

TEST(TokenReader, LinesCountFromOneWhateverTheLineEnds)
{
    // The byte order mark stands in its own literal because a hex escape takes in every hex digit
    // that follows: joined to 1D, its last byte would become one overlong escape.
    std::istringstream in("\xEF\xBB\xBF"
                          "1D\r\n\n  3 x\n\n\ty");
    TokenReader reader(in);
    std::string word;
    const std::pair<const char*, std::int64_t> expected[] = {{"1D", 1}, {"3", 3}, {"x", 3}, {"y", 5}};
    for (const auto& [text, line] : expected)
    {
        ASSERT_TRUE(reader.Word(word));
        EXPECT_EQ(word, text);
        EXPECT_EQ(reader.Line(), line) << text;
    }
    EXPECT_FALSE(reader.Word(word));
}

// A cast with CR line ends (an old Mac editor's) counts its lines as one with LF ends; comment lines are
// passed over as in every data file.
TEST(TokenReader, CarriageReturnLinesAndCommentsCountAsInEveryDataFile)
{
    for (const char* end : {"\n", "\r\n", "\r"})
    {
        const std::string e = end;
        std::istringstream in("1D 2" + e + "# depth, speed" + e + "0 1500" + e + e + "50 x" + e);
        TokenReader reader(in);
        std::string word;
        std::int64_t count = 0;
        ASSERT_TRUE(reader.Word(word));
        ASSERT_TRUE(reader.Integer(count));
        double value = 0;
        ASSERT_TRUE(reader.Number(value));
        EXPECT_EQ(reader.Line(), 3) << "line end " << (e == "\r" ? "CR" : e == "\n" ? "LF" : "CRLF");
        ASSERT_TRUE(reader.Number(value));
        ASSERT_TRUE(reader.Number(value));
        EXPECT_FALSE(reader.Number(value));
        EXPECT_EQ(reader.Line(), 5);
        EXPECT_FALSE(reader.AtEnd());
    }
}

TEST(TokenReader, PairsReportTheLineOfEachPair)
{
    std::istringstream in("0 1500\n\n50\n1490\n100 1495");
    TokenReader reader(in);
    std::vector<double> a;
    std::vector<double> b;
    std::vector<std::int64_t> lines;
    ASSERT_TRUE(reader.Pairs(3, a, b, &lines));
    EXPECT_EQ(lines, (std::vector<std::int64_t>{1, 3, 5}));
}

TEST(TokenReader, ScaledNumbersAreRoundedOnceFromTheText)
{
    // Each expected value is the decimal text with the point moved by hand.
    const struct
    {
        const char* text;
        int pow10;
        double value;
    } cases[] = {
        {"1.001", 3, 1001.0},  {"+12.3456789e3", 3, 12345678.9},
        {"-0.5", 3, -500.0},   {"2e-3", 3, 2.0},
        {"1E+2", 3, 100000.0}, {"7", 0, 7.0},
        {"1500", -3, 1.5},     {"0", 3, 0.0},
    };
    for (const auto& c : cases)
    {
        std::istringstream in(c.text);
        TokenReader reader(in);
        double v = -1;
        ASSERT_TRUE(reader.NumberScaled(v, c.pow10)) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    // 1e306 fits a double as it stands, but moved three places it becomes 1e309, past the limit
    // near 1.8e308. A refused text must also leave the output at its earlier value, here -1.
    for (const char* bad :
         {"1e306", "abc", "1e", "e5", "1e+-5", "inf", "nan", "1.2.3", "--1", "1e99999999999"})
    {
        std::istringstream in(bad);
        TokenReader reader(in);
        double v = -1;
        EXPECT_FALSE(reader.NumberScaled(v, 3)) << bad;
        EXPECT_EQ(v, -1) << bad;
    }
}

TEST(TokenReader, FormattedScaledDecimalsReadBackExactly)
{
    const struct
    {
        double value;
        int pow10;
        const char* text;
    } cases[] = {
        {1001.0, 3, "1.001"}, {100000.05, 3, "100.00005"}, {0.0, 3, "0"},          {-5.0, 3, "-0.005"},
        {10000.0, 3, "10"},   {1e-05, 0, "0.00001"},       {1.5e-07, 0, "1.5e-7"}, {1e25, 3, "1e22"},
        {123.0, 0, "123"},    {2469.0, 3, "2.469"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(FormatScaledDecimal(c.value, c.pow10), c.text) << c.value;
    }
    // Values spread over a wide range (2^-900 to 2^900), many of whose kilometre values times 1000
    // are not the metre values again.
    std::uint64_t state = 12345;
    for (int i = 0; i < 20000; ++i)
    {
        // Unsigned overflow wraps modulo 2^64, so the fixed seed gives the same values on each
        // run.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top 53 bits over 2^53 give a fraction from 0 to just below 1 without rounding.
        const double fraction = static_cast<double>(state >> 11) / 9007199254740992.0;
        // The remainder runs from 0 to 1800, so the exponent runs from -900 to 900.
        const int exponent = static_cast<int>((state >> 3) % 1801) - 900;
        const double value = ((state & 1) ? -1.0 : 1.0) * std::ldexp(1.0 + fraction, exponent);
        for (int pow10 : {0, 3})
        {
            const std::string text = FormatScaledDecimal(value, pow10);
            std::istringstream in(text);
            TokenReader reader(in);
            double back = 0;
            ASSERT_TRUE(reader.NumberScaled(back, pow10)) << text;
            ASSERT_EQ(back, value) << text;
        }
    }
}

} // namespace
} // namespace talv
