/*
 * Expands a file-name pattern such as "run_%n.h5" into a concrete name from the ping, side and
 * date values held in the object. SetFormatString stores the pattern, ParseFormatString cuts it
 * into literal and specifier tokens, and Filename walks those tokens and formats the current
 * fields. SpecType decides what counts as a specifier both when positions are searched and when
 * tokens are built, so the two passes agree. A parse must follow each SetFormatString; until it
 * succeeds, Filename returns the raw pattern. Changing a ping, date or side afterwards needs no
 * new parse.
 */
#include "output/FilenameCreator.h"

#include "core/DateTime.h"
#include "core/Logger.h"
#include "core/OutOfMemory.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <exception>

namespace talv
{

namespace
{

using TokenType = FilenameCreator::TokenType;

// Indexed by month number minus one, like the two tables below. SpecifierString checks the index
// against the size of this table for all three, so they must keep the same length.
const std::array<const char*, 12> MONTH_NAMES = {"January",   "February", "March",    "April",
                                                 "May",       "June",     "July",     "August",
                                                 "September", "October",  "November", "December"};
const std::array<const char*, 12> MONTH_CAPS = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
const std::array<const char*, 12> MONTH_ABBREV = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Short, long and four-letter forms of each side, by side code.
struct SSideNames
{
    const char* m_Short;
    const char* m_Long;
    const char* m_Four;
};
// The row number is the numeric value of m_Side, so the rows must stay in the order of the
// eSonarSide codes.
const std::array<SSideNames, 6> SIDE_NAMES = {{
    {"PORT", "PORT", "PORT"},
    {"STBD", "STARBOARD", "STAR"},
    {"FWD", "FORWARD", "FORW"},
    {"DOWN", "DOWNWARD", "DOWN"},
    {"UNKNOWN", "UNKNOWN", "UNKN"},
    {"PORT-STBD", "PORT-STARBOARD", "PORT-STAR"},
}};

constexpr std::pair<std::size_t, TokenType> INVALID{0, FilenameCreator::eTokenInvalid};

// Length and type of the specifier whose letter is at p (see DetermineSpecType).
std::pair<std::size_t, TokenType> SpecType(const std::string& pattern, std::size_t p)
{
    // Lengths count from the start of the specifier, one character before p, so the parser can add
    // them to the index of the "%" or backslash: "%n" is 2, "%PB" is 3, "%05n" is 4.
    const std::size_t len = pattern.size();
    if (p >= len)
        return INVALID;
    switch (pattern[p])
    {
    // A second "%" is accepted after a backslash only; "%%" is an invalid specifier, not an
    // escape.
    case '%':
        if (p > 0 && pattern[p - 1] == '\\')
            return {2, FilenameCreator::eTokenPercent};
        return INVALID;
    // Exactly one digit from 1 to 9 must stand between the "0" and the "n": "%03n" is taken,
    // "%00n" and "%012n" are refused.
    case '0':
        if (p + 2 < len && pattern[p + 2] == 'n' && pattern[p + 1] >= '1' && pattern[p + 1] <= '9')
            return {4, FilenameCreator::eTokenPingPadded};
        return INVALID;
    case 'P':
        if (p + 1 < len && pattern[p + 1] == 'B')
            return {3, FilenameCreator::eTokenPingFirst};
        if (p + 1 < len && pattern[p + 1] == 'E')
            return {3, FilenameCreator::eTokenPingLast};
        return INVALID;
    case 's':
        return {2, FilenameCreator::eTokenSideShort};
    case 'S':
        return {2, FilenameCreator::eTokenSideLong};
    case 'W':
        return {2, FilenameCreator::eTokenSideFour};
    case 'n':
        return {2, FilenameCreator::eTokenPing};
    case 'y':
        return {2, FilenameCreator::eTokenYearShort};
    case 'Y':
        return {2, FilenameCreator::eTokenYear};
    case 'T':
        return {2, FilenameCreator::eTokenMonth};
    case 't':
        return {2, FilenameCreator::eTokenMonthName};
    case 'M':
        return {2, FilenameCreator::eTokenMonthCaps};
    case 'm':
        return {2, FilenameCreator::eTokenMonthAbbrev};
    case 'D':
        return {2, FilenameCreator::eTokenDayPadded};
    case 'd':
        return {2, FilenameCreator::eTokenDay};
    case 'h':
        return {2, FilenameCreator::eTokenHour};
    case 'j':
        return {2, FilenameCreator::eTokenMinute};
    case 'k':
        return {2, FilenameCreator::eTokenSecond};
    default:
        return INVALID;
    }
}

std::string Unsigned(std::int32_t value)
{
    // The fields are stored signed; the cast gives back the unsigned year that was passed to
    // SetDateTime, even one above 2147483647.
    return fmt::format("{}", static_cast<std::uint32_t>(value));
}
std::string TwoDigits(std::int32_t value)
{
    // Two is a minimum width: 7 gives "07", while 105 stays "105".
    return fmt::format("{:02}", static_cast<std::uint32_t>(value));
}

} // namespace

bool FilenameCreator::SetFormatString(const std::string& pattern)
{
    m_FormatString = pattern;
    m_bParsed = false;
    return true;
}

bool FilenameCreator::SetPings(std::uint32_t first, std::uint32_t last)
{
    if (last < first)
    {
        LogErrorFmt("Start ping number of {} and/or end ping of {} invalid", first, last);
        return false;
    }
    m_FirstPing = first;
    m_LastPing = last;
    return true;
}

bool FilenameCreator::SetDateTime(std::uint32_t year, std::uint32_t month, std::uint32_t day,
                                  std::uint32_t hour, std::uint32_t minute, std::uint32_t second)
{
    // The day is tested against 31 whatever the month.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
    {
        LogErrorFmt("Bad date/time provided to FilenameCreator::SetDateTime");
        return false;
    }
    m_Year = static_cast<std::int32_t>(year);
    m_Month = static_cast<std::int32_t>(month);
    m_Day = static_cast<std::int32_t>(day);
    m_Hour = static_cast<std::int32_t>(hour);
    m_Minute = static_cast<std::int32_t>(minute);
    m_Second = static_cast<std::int32_t>(second);
    return true;
}

bool FilenameCreator::SetDateTime(const EpochTimeMs& time)
{
    // The check and the truncation of seconds in the DateTime overload apply here too.
    return SetDateTime(time.dateTime());
}

bool FilenameCreator::SetDateTime(const DateTime& dateTime)
{
    // CheckDateTime refuses NaN and seconds outside [0, 60), so the truncation below stays in 0..59.
    if (!CheckDateTime(dateTime))
    {
        LogErrorFmt("Bad date/time provided to FilenameCreator::SetDateTime");
        return false;
    }
    m_Year = dateTime.year;
    m_Month = dateTime.month;
    m_Day = dateTime.day;
    m_Hour = dateTime.hour;
    m_Minute = dateTime.minute;
    // 59.9 gives 59; rounding would give 60, which the other overload refuses.
    m_Second = static_cast<std::int32_t>(std::trunc(dateTime.second));
    return true;
}

std::vector<std::uint64_t> FilenameCreator::SpecifierPositions(const std::string& pattern) const
{
    std::vector<std::uint64_t> positions;
    if (pattern.size() < 2)
        return positions;
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i)
    {
        // An escape is recorded at its backslash. On the next step its "%" fails the test below
        // because a backslash precedes it, so it is not counted twice: "a\%b%n" gives positions 1
        // and 4.
        if (pattern[i] == '\\' && pattern[i + 1] == '%')
        {
            positions.push_back(i);
        }
        else if (pattern[i] == '%' && (i == 0 || pattern[i - 1] != '\\'))
        {
            if (SpecType(pattern, i + 1).second == eTokenInvalid)
            {
                // i is zero-based and points at the "%", so i + 2 is the one-based place of the
                // offending letter: 4 for "ab%q". One bad specifier discards the positions already
                // found.
                LogErrorFmt("Invalid format specifier in {} at position #{}", pattern, i + 2);
                return {};
            }
            positions.push_back(i);
        }
    }
    return positions;
}

std::pair<std::size_t, FilenameCreator::TokenType> FilenameCreator::DetermineSpecType(std::size_t index) const
{
    return SpecType(m_FormatString, index);
}

bool FilenameCreator::ParseFormatString()
{
    m_Tokens.clear();
    if (m_FormatString.empty())
    {
        LogEntryFmt("Empty filename provided");
        return false;
    }
    if (m_FormatString.size() > MAX_FILENAME_LENGTH)
    {
        LogErrorFmt("Filename cannot be more than {} characters ({} given)", MAX_FILENAME_LENGTH,
                    m_FormatString.size());
        return false;
    }
    const std::vector<std::uint64_t> positions = SpecifierPositions(m_FormatString);
    // Either an invalid specifier, already logged, or a pattern without specifiers, which is not
    // logged. The token list is empty in both cases, so Filename gives the pattern unchanged.
    if (positions.empty())
        return false;

    try
    {
        std::size_t next = 0; // index into positions of the next specifier at or after i
        std::size_t i = 0;
        // Each turn takes either the specifier starting at i or the literal run up to the next
        // one, so the tokens cover the pattern without gaps: "a%03n.h5" gives "a", a padded ping
        // of width 3 and ".h5".
        while (i < m_FormatString.size())
        {
            if (next < positions.size() && positions[next] == i)
            {
                const auto [length, type] = DetermineSpecType(i + 1);
                const int width = type == eTokenPingPadded ? m_FormatString[i + 2] - '0' : -1;
                // The stored text is a snapshot of the fields at parse time; Filename ignores it
                // and formats the specifier anew.
                m_Tokens.push_back({type, SpecifierString(type, width), width});
                i += length;
                ++next;
            }
            else
            {
                const std::size_t end = next < positions.size() ? positions[next] : m_FormatString.size();
                m_Tokens.push_back({eTokenLiteral, m_FormatString.substr(i, end - i), -1});
                i = end;
            }
        }
    }
    catch (const std::exception&)
    {
        RethrowShortage();
        LogErrorFmt("Error parsing filename format string {}", m_FormatString);
        // When an already parsed pattern is parsed again, m_bParsed is still true here. Emptying
        // the partial list makes Filename fall back to the pattern instead of giving a cut-off
        // name.
        m_Tokens.clear();
        return false;
    }
    m_bParsed = true;
    return true;
}

std::string FilenameCreator::SpecifierString(TokenType type, int width) const
{
    const auto side = static_cast<std::size_t>(m_Side);
    // The owner writes m_Side directly, without a check, so the range is tested before the table
    // lookup; a code outside it expands to empty text.
    const bool bSideKnown = m_Side >= 0 && side < SIDE_NAMES.size();
    const auto month = static_cast<std::size_t>(m_Month - 1);
    const bool bMonthKnown = m_Month >= 1 && month < MONTH_NAMES.size();
    switch (type)
    {
    case eTokenSideShort:
        return bSideKnown ? SIDE_NAMES[side].m_Short : "";
    case eTokenSideLong:
        return bSideKnown ? SIDE_NAMES[side].m_Long : "";
    case eTokenSideFour:
        return bSideKnown ? SIDE_NAMES[side].m_Four : "";
    case eTokenPing:
        return fmt::format("{}", m_PingCounter);
    case eTokenPingPadded:
        // The width is a minimum: counter 7 with width 3 gives "007", and 12345 stays whole. A
        // width of -1 becomes 1, which means no padding.
        return fmt::format("{:0{}}", m_PingCounter, width > 0 ? width : 1);
    case eTokenPingFirst:
        return fmt::format("{}", m_FirstPing);
    case eTokenPingLast:
        return fmt::format("{}", m_LastPing);
    // 2024 gives "24" and 1998 gives "98"; adding 100 before the second remainder keeps a negative
    // year in range, so -1 gives "99".
    case eTokenYearShort:
        // Years before 2000 give their last two digits rather than a wrapped-around count.
        return TwoDigits(m_Year >= 2000 ? m_Year - 2000 : ((m_Year % 100) + 100) % 100);
    case eTokenYear:
        return Unsigned(m_Year);
    case eTokenMonth:
        return TwoDigits(m_Month);
    case eTokenMonthName:
        return bMonthKnown ? MONTH_NAMES[month] : "";
    case eTokenMonthCaps:
        return bMonthKnown ? MONTH_CAPS[month] : "";
    case eTokenMonthAbbrev:
        return bMonthKnown ? MONTH_ABBREV[month] : "";
    case eTokenDayPadded:
        return TwoDigits(m_Day);
    case eTokenDay:
        return Unsigned(m_Day);
    case eTokenHour:
        return TwoDigits(m_Hour);
    case eTokenMinute:
        return TwoDigits(m_Minute);
    case eTokenSecond:
        return TwoDigits(m_Second);
    // Literal and escaped-percent tokens end here with empty text, which is why Filename handles
    // both itself.
    default:
        return "";
    }
}

std::string FilenameCreator::Filename() const
{
    // Both tests are needed: a new object starts with the flag set but no tokens, while
    // SetFormatString clears the flag but leaves the old pattern's tokens in place.
    if (!m_bParsed || m_Tokens.empty())
        return m_FormatString;
    try
    {
        std::string name;
        name.reserve(256);
        for (const SToken& token : m_Tokens)
        {
            if (token.m_Type == eTokenLiteral)
                name += token.m_Text;
            else if (token.m_Type == eTokenPercent)
                name += '%';
            else
                name += SpecifierString(token.m_Type, token.m_Width);
        }
        return name;
    }
    catch (const std::exception&)
    {
        RethrowShortage();
        LogErrorFmt("Error parsing filename format string {}", m_FormatString);
        return m_FormatString;
    }
}

bool IsFormatStringFilename(const std::string& /*name*/)
{
    return false;
}

} // namespace talv
