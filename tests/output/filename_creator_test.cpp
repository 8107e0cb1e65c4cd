// File-name patterns: parsing, expansion of every specifier, and the refusals of bad values.

#include "core/DateTime.h"
#include "output/FilenameCreator.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

using talv::FilenameCreator;
using talv::test::LogCapture;

namespace
{

// A creator holding the pattern, parsed.
FilenameCreator Parsed(const std::string& pattern)
{
    FilenameCreator c;
    c.SetFormatString(pattern);
    // EXPECT and not ASSERT, since an ASSERT needs a function returning void. A pattern that fails
    // to parse is reported by its text, and the test still gets the creator back.
    EXPECT_TRUE(c.ParseFormatString()) << pattern;
    return c;
}

} // namespace

TEST(FilenameCreator, UnparsedPatternIsReturnedUnchanged)
{
    FilenameCreator c;
    EXPECT_TRUE(c.SetFormatString("Stave_%03n.h5"));
    // The counter is set to show that it has no effect yet: without a call to ParseFormatString,
    // %03n is not expanded and the pattern comes back as text.
    c.m_PingCounter = 7;
    EXPECT_FALSE(c.Parsed());
    EXPECT_EQ(c.Filename(), "Stave_%03n.h5");
}

TEST(FilenameCreator, ParsingGivesTokensAndExpands)
{
    FilenameCreator c = Parsed("Stave_%03n.h5");
    // Stops here on a wrong count, since the indexing below would read past the end of the tokens.
    ASSERT_EQ(c.Tokens().size(), 3u);
    EXPECT_EQ(c.Tokens()[0].m_Type, FilenameCreator::eTokenLiteral);
    EXPECT_EQ(c.Tokens()[0].m_Text, "Stave_");
    EXPECT_EQ(c.Tokens()[1].m_Type, FilenameCreator::eTokenPingPadded);
    // The width is the number after the leading 0, so %03n gives 3.
    EXPECT_EQ(c.Tokens()[1].m_Width, 3);
    EXPECT_EQ(c.Tokens()[2].m_Text, ".h5");
    EXPECT_TRUE(c.Parsed());
    c.m_PingCounter = 7;
    EXPECT_EQ(c.Filename(), "Stave_007.h5");
    c.m_PingCounter = 12345; // padding is a minimum width
    EXPECT_EQ(c.Filename(), "Stave_12345.h5");
    // A new pattern clears the parsed flag again.
    c.SetFormatString("x%n");
    // The counter is still 12345, so an unexpanded %n shows that the old tokens are not used for
    // the new pattern.
    EXPECT_EQ(c.Filename(), "x%n");
}

// Every specifier on 5 March 2024 at 09:07:02, starboard, ping 3 of 1..20.
TEST(FilenameCreator, SpecifierTable)
{
    struct Case
    {
        const char* pattern;
        const char* expected;
    };
    // A backslash before a percent sign gives a plain percent, and before another character it
    // stays, as in the last case. A percent sign at the very end, as in %n50%, is plain text too:
    // 3, then 50%.
    const Case cases[] = {
        {"Run%PB-%PE_%s", "Run1-20_STBD"},
        {"%S", "STARBOARD"},
        {"%W", "STAR"},
        {"%n", "3"},
        {"%05n", "00003"},
        {"%Y%T%D_%h%j%k", "20240305_090702"},
        {"%y", "24"},
        {"%t", "March"},
        {"%M", "MAR"},
        {"%m", "Mar"},
        {"%d", "5"},
        {"100\\%", "100%"},
        {"%n50%", "350%"},
        {"a\\b%n", "a\\b3"},
    };
    for (const Case& k : cases)
    {
        FilenameCreator c = Parsed(k.pattern);
        // These values are set after parsing and still reach the name, because the tokens are
        // expanded when Filename is called. %n takes the counter, %PB and %PE the two ends of the
        // range.
        c.m_Side = talv::eSideStarboard;
        c.m_PingCounter = 3;
        ASSERT_TRUE(c.SetPings(1, 20));
        ASSERT_TRUE(c.SetDateTime(2024, 3, 5, 9, 7, 2));
        EXPECT_EQ(c.Filename(), k.expected) << k.pattern;
    }
}

TEST(FilenameCreator, SideTable)
{
    struct Case
    {
        int side;
        const char* s;
        const char* S;
        const char* W;
    };
    // The numbers pin the enum's values as well as the texts. %W keeps up to four letters of each
    // hyphenated part, so PORT-STARBOARD gives PORT-STAR. Side 6 has no text: its specifiers
    // expand to nothing and the brackets and bars stay.
    const Case cases[] = {
        {0, "PORT", "PORT", "PORT"},
        {1, "STBD", "STARBOARD", "STAR"},
        {2, "FWD", "FORWARD", "FORW"},
        {3, "DOWN", "DOWNWARD", "DOWN"},
        {4, "UNKNOWN", "UNKNOWN", "UNKN"},
        {5, "PORT-STBD", "PORT-STARBOARD", "PORT-STAR"},
        {6, "", "", ""},
    };
    for (const Case& k : cases)
    {
        FilenameCreator c = Parsed("[%s|%S|%W]");
        c.m_Side = static_cast<talv::eSonarSide>(k.side);
        EXPECT_EQ(c.Filename(), std::string("[") + k.s + "|" + k.S + "|" + k.W + "]") << k.side;
    }
}

TEST(FilenameCreator, DefaultsAndYears)
{
    // A new creator: side 4, counter 0, 2000-01-01 12:05:13.
    FilenameCreator c = Parsed("%W_%n_%Y%T%D%h%j%k_%y");
    EXPECT_EQ(c.Filename(), "UNKN_0_20000101120513_00");
    ASSERT_TRUE(c.SetDateTime(2100, 12, 31, 23, 59, 59));
    // %y is the year less 2000 here, so 2100 gives three digits, 100, and not 00.
    EXPECT_EQ(c.Filename(), "UNKN_0_21001231235959_100");
    // Before 2000 the short year is the last two digits, not a wrapped-around count.
    ASSERT_TRUE(c.SetDateTime(1999, 1, 2, 0, 0, 0));
    EXPECT_EQ(c.Filename(), "UNKN_0_19990102000000_99");
}

TEST(FilenameCreator, PatternsThatDoNotParse)
{
    {
        LogCapture log;
        FilenameCreator c;
        c.SetFormatString("abc");
        // With no specifier there is nothing to expand: parsing returns false without a log
        // message, so false alone does not mean a bad pattern.
        EXPECT_FALSE(c.ParseFormatString());
        EXPECT_TRUE(c.Tokens().empty());
        EXPECT_TRUE(log.Empty());
        EXPECT_EQ(c.Filename(), "abc");
    }
    {
        LogCapture log;
        FilenameCreator c;
        c.SetFormatString("%q");
        EXPECT_FALSE(c.ParseFormatString());
        // The position counts from 1 and points at the character after the percent sign: q is the
        // second character.
        EXPECT_TRUE(log.HasError("Invalid format specifier in %q at position #2"));
    }
    // A doubled percent sign is not an escape, %P needs B or E after it, and a padded width must
    // be above zero and end in n. Even a%%b, with two percent signs, gives one message.
    for (const char* bad : {"a%%b", "x%P", "x%PZ", "%0n", "%00n", "%0a"})
    {
        LogCapture log;
        FilenameCreator c;
        c.SetFormatString(bad);
        EXPECT_FALSE(c.ParseFormatString()) << bad;
        EXPECT_EQ(log.Count(talv::eLogType::Error, "Invalid format specifier"), 1) << bad;
    }
    {
        LogCapture log;
        FilenameCreator c;
        c.SetFormatString("");
        EXPECT_FALSE(c.ParseFormatString());
        EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Empty filename provided"));
    }
    {
        LogCapture log;
        FilenameCreator c;
        // 2 + 4095 = 4097 characters is one too many. The 4094 below make exactly 4096, which the
        // same creator accepts after its refusal.
        c.SetFormatString("%n" + std::string(4095, 'a'));
        EXPECT_FALSE(c.ParseFormatString());
        EXPECT_TRUE(log.HasError("Filename cannot be more than 4096 characters (4097 given)"));
        c.SetFormatString("%n" + std::string(4094, 'a'));
        EXPECT_TRUE(c.ParseFormatString());
    }
}

TEST(FilenameCreator, SpecifierPositionsAndTypes)
{
    FilenameCreator c;
    EXPECT_TRUE(c.SpecifierPositions("%").empty());
    // An escaped percent is listed by its backslash, at 3, and its own index, 4, is left out. The
    // others are the percent signs at 1, 6 and 9.
    EXPECT_EQ(c.SpecifierPositions("a%n\\%b%PE%07n"), (std::vector<std::uint64_t>{1, 3, 6, 9}));
    c.SetFormatString("a%PB%09n");
    // The argument is the index just after the percent sign, and the first result is the
    // specifier's length with that sign: 3 for %PB, 4 for %09n.
    EXPECT_EQ(c.DetermineSpecType(2), std::make_pair(std::size_t{3}, FilenameCreator::eTokenPingFirst));
    EXPECT_EQ(c.DetermineSpecType(5), std::make_pair(std::size_t{4}, FilenameCreator::eTokenPingPadded));
    EXPECT_EQ(c.DetermineSpecType(0).second, FilenameCreator::eTokenInvalid);
    EXPECT_EQ(c.SpecifierString(FilenameCreator::eTokenLiteral, -1), "");
    EXPECT_EQ(c.SpecifierString(FilenameCreator::eTokenInvalid, -1), "");
    EXPECT_FALSE(talv::IsFormatStringFilename("%n.h5"));
}

TEST(FilenameCreator, PingRangeRefusal)
{
    LogCapture log;
    FilenameCreator c = Parsed("%PB-%PE");
    ASSERT_TRUE(c.SetPings(2, 3));
    EXPECT_FALSE(c.SetPings(5, 4));
    EXPECT_TRUE(log.HasError("Start ping number of 5 and/or end ping of 4 invalid"));
    // The refused range changes neither end. Equal ends, as below, are a valid range of one ping.
    EXPECT_EQ(c.Filename(), "2-3");
    EXPECT_TRUE(c.SetPings(4, 4));
}

TEST(FilenameCreator, DateTimeForms)
{
    FilenameCreator c = Parsed("%Y-%T-%D %h:%j:%k");
    {
        LogCapture log;
        // Each call puts one field just past its upper limit and logs one error, and the creator
        // keeps its default date.
        EXPECT_FALSE(c.SetDateTime(2024, 13, 1, 0, 0, 0));
        EXPECT_FALSE(c.SetDateTime(2024, 1, 32, 0, 0, 0));
        EXPECT_FALSE(c.SetDateTime(2024, 1, 1, 24, 0, 0));
        EXPECT_FALSE(c.SetDateTime(2024, 1, 1, 0, 60, 0));
        EXPECT_FALSE(c.SetDateTime(2024, 1, 1, 0, 0, 60));
        EXPECT_EQ(log.Count(talv::eLogType::Error, "Bad date/time provided to FilenameCreator::SetDateTime"),
                  5);
        EXPECT_EQ(c.Filename(), "2000-01-01 12:05:13");
    }
    talv::DateTime dt;
    dt.year = 2023;
    dt.month = 11;
    dt.day = 30;
    dt.hour = 22;
    dt.minute = 1;
    // The fraction is cut off, not rounded: 59.9 gives 59 in the name.
    dt.second = 59.9;
    ASSERT_TRUE(c.SetDateTime(dt));
    EXPECT_EQ(c.Filename(), "2023-11-30 22:01:59");
    dt.second = 60.0;
    EXPECT_FALSE(c.SetDateTime(dt));
    // 1704067200000 ms is 2024-01-01 00:00:00 UTC; 90061 s later is 1 day 1 h 1 min 1 s on.
    ASSERT_TRUE(c.SetDateTime(talv::EpochTimeMs::FromMs(1704067200000 + 90061500)));
    // The 500 ms left over from 90061500 are cut off as well.
    EXPECT_EQ(c.Filename(), "2024-01-02 01:01:01");
}
