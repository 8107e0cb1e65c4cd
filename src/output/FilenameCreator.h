#pragma once
// Output file-name patterns: "%" specifiers stand for the sonar side, ping numbers and the date and
// time of the data. The creator holds the values they expand to; the owner sets them before each file
// and asks Filename for the name to use.

#include "platform/Arrays.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace talv
{

struct DateTime;
class EpochTimeMs;

/// The longest pattern, in characters, that parsing accepts.
inline constexpr std::size_t MAX_FILENAME_LENGTH = 4096;

class FilenameCreator
{
public:
    enum TokenType : std::int32_t
    {
        eTokenLiteral = 0,
        eTokenPercent = 1,      ///< "\%": a single "%"
        eTokenSideShort = 2,    ///< "%s"
        eTokenSideLong = 3,     ///< "%S"
        eTokenSideFour = 4,     ///< "%W"
        eTokenPing = 5,         ///< "%n"
        eTokenPingPadded = 6,   ///< "%0<digit>n"
        eTokenPingFirst = 7,    ///< "%PB"
        eTokenPingLast = 8,     ///< "%PE"
        eTokenYearShort = 9,    ///< "%y"
        eTokenYear = 10,        ///< "%Y"
        eTokenMonth = 11,       ///< "%T"
        eTokenMonthName = 12,   ///< "%t"
        eTokenMonthCaps = 13,   ///< "%M"
        eTokenMonthAbbrev = 14, ///< "%m"
        eTokenDayPadded = 15,   ///< "%D"
        eTokenDay = 16,         ///< "%d"
        eTokenHour = 17,        ///< "%h"
        eTokenMinute = 18,      ///< "%j"
        eTokenSecond = 19,      ///< "%k"
        eTokenInvalid = 20,
    };

    struct SToken
    {
        TokenType m_Type = eTokenLiteral;
        std::string m_Text;
        int m_Width = -1; ///< the digit of "%0<digit>n", else -1
    };

    /// Stores the pattern and clears the parsed flag; always true.
    bool SetFormatString(const std::string& pattern);
    const std::string& FormatString() const { return m_FormatString; }

    /// False with an error (fields unchanged) when last < first.
    bool SetPings(std::uint32_t first, std::uint32_t last);

    /// False with an error (fields unchanged) for a month outside 1..12, day 1..31, hour 0..23,
    /// minute or second 0..59. The year is not checked.
    bool SetDateTime(std::uint32_t year, std::uint32_t month, std::uint32_t day, std::uint32_t hour,
                     std::uint32_t minute, std::uint32_t second);
    /// The instant's UTC date and time.
    bool SetDateTime(const EpochTimeMs& time);
    /// Seconds are truncated toward zero to a whole number.
    bool SetDateTime(const DateTime& dateTime);

    /// Builds the token list from the pattern; a successful parse sets the parsed flag. A pattern that
    /// is empty, too long, holds an invalid specifier or no specifier at all does not parse.
    bool ParseFormatString();

    /// Indices where each specifier or escape of the pattern starts; empty (with an error) when the
    /// pattern holds an invalid specifier.
    std::vector<std::uint64_t> SpecifierPositions(const std::string& pattern) const;

    /// Length and type of the specifier of the stored pattern whose letter is at `index` (the
    /// character after a "%", or the "%" of an escape).
    std::pair<std::size_t, TokenType> DetermineSpecType(std::size_t index) const;

    /// Expansion of one specifier from the current fields.
    std::string SpecifierString(TokenType type, int width) const;

    /// The pattern expanded with the current fields when it has been parsed, else unchanged.
    std::string Filename() const;

    bool Parsed() const { return m_bParsed; }
    const std::vector<SToken>& Tokens() const { return m_Tokens; }

    /// Written directly by the owner.
    eSonarSide m_Side = eSideAngles;
    std::uint32_t m_PingCounter = 0;

private:
    bool m_bParsed = true;
    std::string m_FormatString;
    std::uint32_t m_FirstPing = 0;
    std::uint32_t m_LastPing = 0;
    std::int32_t m_Year = 2000;
    std::int32_t m_Month = 1;
    std::int32_t m_Day = 1;
    std::int32_t m_Hour = 12;
    std::int32_t m_Minute = 5;
    std::int32_t m_Second = 13;
    std::vector<SToken> m_Tokens;
};

/// Always false: no text is taken for a format string by itself.
bool IsFormatStringFilename(const std::string& name);

} // namespace talv
