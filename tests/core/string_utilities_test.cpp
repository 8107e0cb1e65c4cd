/*
 * Checks the text helpers: comparing with and without case, trimming, splitting, reading numbers
 * from text and writing numbers for messages. Each test hands literal input to the functions and
 * compares the result, so the tests share no state and need no order. Many of the cases sit at the
 * edges, such as empty text, bytes above 127, separators at either end and numbers too large for a
 * double. Where a function can fail, the test also checks what it leaves in its output argument.
 */
#include "core/StringUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace talv;

TEST(StringUtilities, CaseInsensitiveCompare)
{
    EXPECT_TRUE(CaseInsStringCompare("Linear", "LINEAR"));
    // A trailing blank counts: texts of different length do not compare equal.
    EXPECT_FALSE(CaseInsStringCompare("Linear", "Linear "));
    EXPECT_TRUE(CaseInsStringCompare("", ""));
    // Bytes above 127 (here UTF-8 of "Ä" and "ä") compare exactly, not by case.
    EXPECT_FALSE(CaseInsStringCompare("\xC3\x84", "\xC3\xA4"));
    // The lead bytes are identical here, so only the ASCII letter "x" has to be folded.
    EXPECT_TRUE(CaseInsStringCompare("\xC3\x84x", "\xC3\x84X"));
    // "@" (0x40) and "`" (0x60) differ by the case bit but are not letters.
    EXPECT_FALSE(CaseInsStringCompare("@", "`"));
}

TEST(StringUtilities, CaseInsensitiveCompareWithCount)
{
    // Only the first 7 characters, "config.", are compared; what follows may differ.
    EXPECT_TRUE(CaseInsStringCompare("config.file1", "CONFIG.x", 7));
    // A text shorter than the count does not match, though its three characters agree with the
    // start of the other.
    EXPECT_FALSE(CaseInsStringCompare("con", "config", 6));
    EXPECT_TRUE(CaseInsStringCompare("abc", "xyz", 0));
    // A count of 8 reaches the letter after the dot, "a" against "b"; 7 would still match.
    EXPECT_FALSE(CaseInsStringCompare("config.a", "config.b", 8));
}

TEST(StringUtilities, StartsAndEnds)
{
    EXPECT_TRUE(EndsWith("run.cfg", ".cfg"));
    EXPECT_FALSE(EndsWith("run.cfg", ".CFG"));
    EXPECT_TRUE(EndsWith("abc", ""));
    // An ending longer than the text itself is simply not found, so the length has to be looked at
    // before any position is computed from the end.
    EXPECT_FALSE(EndsWith("cfg", "x.cfg"));
    EXPECT_TRUE(EndsWithCaseInsensitive("run.CFG", ".cfg"));
    EXPECT_FALSE(EndsWithCaseInsensitive("cfg", ".cfg"));
    EXPECT_TRUE(StartsWith("simulation.type", "simulation"));
    EXPECT_TRUE(StartsWith("abc", ""));
    EXPECT_FALSE(StartsWith("ab", "abc"));
    EXPECT_FALSE(StartsWith("Abc", "ab"));
    EXPECT_TRUE(StartsWithCaseInsensitive("Abc", "aB"));
    EXPECT_FALSE(StartsWithCaseInsensitive("a", "ab"));
    EXPECT_TRUE(IsInString("sea floor", "a f"));
    EXPECT_TRUE(IsInString("x", ""));
    EXPECT_FALSE(IsInString("x", "X"));
}

TEST(StringUtilities, CaseConversion)
{
    EXPECT_EQ(StringToLower("Sim.TYPE_2"), "sim.type_2");
    EXPECT_EQ(CharToLower('Q'), 'q');
    // '[' directly follows 'Z' in ASCII, so this guards the upper edge of the letter range.
    EXPECT_EQ(CharToLower('['), '[');
    // Bytes above 127 stay as they are, in line with the comparison; Latin-1 folding would have
    // turned 0xC4 into 0xE4.
    EXPECT_EQ(CharToLower(0xC4), 0xC4);
    EXPECT_TRUE(IsLower('z'));
    EXPECT_FALSE(IsLower('Z'));
    EXPECT_EQ(BoolToStr(true), "true");
    EXPECT_EQ(BoolToStr(false), "false");
}

TEST(StringUtilities, Trimming)
{
    EXPECT_EQ(ltrim(" \t\n\v\f\r"), "");
    EXPECT_EQ(trim(" a b "), "a b");
    EXPECT_EQ(ltrim("  x  "), "x  ");
    EXPECT_EQ(rtrim("  x \r\n"), "  x");
    // Only the end is trimmed; the line break between "a" and "b" stays.
    EXPECT_EQ(rtrim("a\nb\n"), "a\nb");
    EXPECT_EQ(trim(""), "");
}

TEST(StringUtilities, ReplacePunctuationKeepsLength)
{
    // Each mark becomes one blank and is not dropped: nine characters go in and nine come out, so
    // positions in the text stay valid.
    EXPECT_EQ(ReplacePunctuation("(1, 2; 3)"), " 1  2  3 ");
    EXPECT_EQ(ReplacePunctuation("[a]{b}"), " a  b ");
}

TEST(StringUtilities, StripEnclosingQuotes)
{
    EXPECT_EQ(StripEnclosingQuotes("'abc'"), "abc");
    EXPECT_EQ(StripEnclosingQuotes("\"abc\""), "abc");
    // The quotes have to be the same at both ends; a mixed pair is left in place.
    EXPECT_EQ(StripEnclosingQuotes("\"abc'"), "\"abc'");
    // A lone quote is first and last character at once, a case where removing one from each end
    // would take more than there is.
    EXPECT_EQ(StripEnclosingQuotes("'"), "");
    EXPECT_EQ(StripEnclosingQuotes(""), "");
    EXPECT_EQ(StripEnclosingQuotes("''"), "");
}

TEST(StringUtilities, ConvertStrToDbl)
{
    double v = 7.0;
    // A failed conversion must leave the variable alone, which the 7.0 set beforehand shows.
    EXPECT_FALSE(ConvertStrToDbl("abc", v));
    EXPECT_EQ(v, 7.0);
    // Leading blanks are skipped and reading stops at the first character that does not belong to
    // the number: "-3e2" gives -300 and the "x" is ignored.
    EXPECT_TRUE(ConvertStrToDbl(" -3e2x", v));
    EXPECT_EQ(v, -300.0);
    EXPECT_TRUE(ConvertStrToDbl("12.5 m", v));
    EXPECT_EQ(v, 12.5);
    v = 1.0;
    // Too large for a double, whose limit is near 1.8e308. Overflow counts as failure and does not
    // yield infinity, while an infinity spelled out, as below, is accepted.
    EXPECT_FALSE(ConvertStrToDbl("1e999", v));
    EXPECT_EQ(v, 1.0);
    EXPECT_FALSE(ConvertStrToDbl("", v));
    // Hexadecimal notation with a binary exponent: 1 * 2^-2 = 0.25.
    EXPECT_TRUE(ConvertStrToDbl("0x1p-2", v));
    EXPECT_EQ(v, 0.25);
    EXPECT_TRUE(ConvertStrToDbl("-INF", v));
    EXPECT_TRUE(std::isinf(v) && v < 0);
    EXPECT_TRUE(ConvertStrToDbl("nan", v));
    EXPECT_TRUE(std::isnan(v));
}

TEST(StringUtilities, Capitalize)
{
    EXPECT_EQ(Capitalize("", true), "");
    EXPECT_EQ(Capitalize("sea floor", false), "Sea floor");
    // With true, a blank, a tab and a line break each start a new word; with false only the first
    // letter of the text changes.
    EXPECT_EQ(Capitalize("sea floor\tmodel\nx", true), "Sea Floor\tModel\nX");
    // A separator in the first position is not looked at.
    EXPECT_EQ(Capitalize(" ab cd", true), " ab Cd");
    // Carriage return does not start a word.
    EXPECT_EQ(Capitalize("a\rb", true), "A\rb");
}

TEST(StringUtilities, NarrowAndWideAreCopies)
{
    const std::string name = "h\xC3\xB6he.txt";
    EXPECT_EQ(narrow_str(widen_str(name)), name);
    // Byte for byte: the lead byte 0xC3 of "ö" is the wide character 195.
    const std::wstring wide = widen_str(name);
    ASSERT_EQ(wide.size(), name.size());
    // 195 and not -61: where char is signed, the byte has to pass through an unsigned type before
    // it is widened.
    EXPECT_EQ(wide[1], static_cast<wchar_t>(195));
    EXPECT_EQ(wide[2], static_cast<wchar_t>(0xB6));
    EXPECT_EQ(narrow_str(std::filesystem::path("a/b")), "a/b");
}

TEST(StringUtilities, IsComment)
{
    EXPECT_TRUE(IsComment("   % note"));
    EXPECT_TRUE(IsComment("#x"));
    EXPECT_TRUE(IsComment("\t// x"));
    // The mark counts only as the first thing after leading white space, and a single slash is not
    // one.
    EXPECT_FALSE(IsComment("a # b"));
    EXPECT_FALSE(IsComment("/ x"));
    EXPECT_FALSE(IsComment("   "));
    EXPECT_FALSE(IsComment(""));
}

TEST(StringUtilities, ReplaceBrackets)
{
    // Doubled braces are how a format string of std::format or {fmt} writes a literal brace.
    EXPECT_EQ(ReplaceBrackets("{a}"), "{{a}}");
    EXPECT_EQ(ReplaceBrackets("x}{"), "x}}{{");
}

TEST(StringUtilities, ElementsToString)
{
    EXPECT_EQ(ElementsToString({}), "");
    EXPECT_EQ(ElementsToString({"a"}), "a");
    EXPECT_EQ(ElementsToString({"a", "b"}), "a and b");
    // The comma before "and" appears from three elements on; two are joined by "and" alone.
    EXPECT_EQ(ElementsToString({"x", "y", "z"}), "x, y, and z");
}

TEST(StringUtilities, SplitAtWhiteSpace)
{
    using V = std::vector<std::string>;
    // Runs of white space count as one separator and leave no empty pieces, unlike the split at a
    // given character below. The parentheses around V{...} keep the macro from taking the commas
    // inside the braces as argument separators.
    EXPECT_EQ(SplitString("  12  x\t7 "), (V{"12", "x", "7"}));
    EXPECT_EQ(SplitString(""), V{});
    EXPECT_EQ(SplitString(" \n\t "), V{});
    EXPECT_EQ(SplitString("one"), V{"one"});
}

TEST(StringUtilities, SplitAtSeparator)
{
    using V = std::vector<std::string>;
    // Empty pieces are kept at the front and in the middle, but a separator at the very end adds
    // none: "a,," style gaps count only when something follows them.
    EXPECT_EQ(SplitString("a,,b", ','), (V{"a", "", "b"}));
    EXPECT_EQ(SplitString(",a", ','), (V{"", "a"}));
    EXPECT_EQ(SplitString("a,", ','), V{"a"});
    EXPECT_EQ(SplitString("", ','), V{});
    EXPECT_EQ(SplitString("a", ','), V{"a"});
    EXPECT_EQ(SplitString(" a ;b", ';'), (V{" a ", "b"}));
}

TEST(StringUtilities, CommandLine)
{
    const char* argv[] = {"talvorin", "--silent", "run.cfg"};
    EXPECT_EQ(CommandLine(3, argv), (std::vector<std::string>{"talvorin", "--silent", "run.cfg"}));
    // The count alone decides how much is read, although argv holds three entries here.
    EXPECT_TRUE(CommandLine(0, argv).empty());
}

TEST(StringUtilities, NumberWithCommas)
{
    EXPECT_EQ(NumberWithCommas(0), "0");
    EXPECT_EQ(NumberWithCommas(999), "999");
    EXPECT_EQ(NumberWithCommas(1000), "1,000");
    EXPECT_EQ(NumberWithCommas(12345), "12,345");
    EXPECT_EQ(NumberWithCommas(123456), "123,456");
    EXPECT_EQ(NumberWithCommas(1234567), "1,234,567");
    // The largest 64-bit value has 20 digits, hence six commas and a first group of two.
    EXPECT_EQ(NumberWithCommas(std::numeric_limits<std::uint64_t>::max()), "18,446,744,073,709,551,615");
}

// Numbers in messages: counts whole with commas, measures with six significant digits, and the
// rounding noise of a computed zero shown as 0.
TEST(StringUtilities, MessageNumbers)
{
    // One value with both of its texts. CountText rounds to a whole number, -11.75 to "-12";
    // MeasureText keeps six significant digits, so 1000001 and 1000000 both read "1e+06". Zero
    // loses its sign. In MeasureText -4e-10 already counts as zero while 2e-9 is still shown, so
    // the limit for noise lies between those sizes.
    const struct
    {
        double m_Value;
        const char* m_Count;
        const char* m_Measure;
    } cases[] = {
        {0.0, "0", "0"},
        {-0.0, "0", "0"},
        {19.0, "19", "19"},
        {-19.0, "-19", "-19"},
        {1000000.0, "1,000,000", "1e+06"},
        {1000001.0, "1,000,001", "1e+06"},
        {4.0e9, "4,000,000,000", "4e+09"},
        {1.0e15, "1,000,000,000,000,000", "1e+15"},
        {2.5e20, "2.5e+20", "2.5e+20"},
        {87.13759477388825, "87", "87.1376"},
        {0.1, "0", "0.1"},
        {9.184850993605148e-17, "0", "0"},
        {-4.0e-10, "0", "0"},
        {2.0e-9, "0", "2e-09"},
        {-11.75, "-12", "-11.75"},
        {std::numeric_limits<double>::infinity(), "inf", "inf"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Value);
        EXPECT_EQ(CountText(c.m_Value), c.m_Count);
        EXPECT_EQ(MeasureText(c.m_Value), c.m_Measure);
    }
    // Each coordinate takes the form MeasureText gives it, so noise in the middle one reads 0.
    EXPECT_EQ(PositionText(-11.75, 9.184850993605148e-17, 32.0), "(-11.75, 0, 32)");
    EXPECT_EQ(PositionText(1e308, -0.0, 10.0), "(1e+308, 0, 10)");
}
