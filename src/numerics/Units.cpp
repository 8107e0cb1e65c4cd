/*
 * Reads quantities such as "12 km", converts them between units and formats numbers for display.
 * Text passes through a hand-written number matcher and a shape check on the unit before the name
 * table decides which unit it is. Conversion goes one way only, from a derived unit to the base
 * unit of its kind, and a refused request comes back as an empty optional. The name table, the
 * display texts and the conversion switch all depend on the same enum, so a new unit has to be
 * added to each of them.
 */
#include "numerics/Units.h"

#include "core/Logger.h"
#include "core/StringUtilities.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace talv
{

namespace
{

struct SUnitName
{
    std::string_view name;
    eUnits unit;
};

// Accepted names, matched after lower-casing and trimming.
constexpr SUnitName kUnitNames[] = {
    {"meter", eUnits::Meters},
    {"meters", eUnits::Meters},
    {"m", eUnits::Meters},
    {"kilometer", eUnits::Kilometers},
    {"kilometers", eUnits::Kilometers},
    {"km", eUnits::Kilometers},
    {"centimeter", eUnits::Centimeters},
    {"centimeters", eUnits::Centimeters},
    {"cm", eUnits::Centimeters},
    {"millimeter", eUnits::Millimeters},
    {"millimeters", eUnits::Millimeters},
    {"mm", eUnits::Millimeters},
    {"foot", eUnits::Feet},
    {"feet", eUnits::Feet},
    {"ft", eUnits::Feet},
    {"inch", eUnits::Inches},
    {"inches", eUnits::Inches},
    {"in", eUnits::Inches},
    {"fathom", eUnits::Fathoms},
    {"fathoms", eUnits::Fathoms},
    {"m/s", eUnits::MetersPerSecond},
    {"meters/second", eUnits::MetersPerSecond},
    {"ft/s", eUnits::FeetPerSecond},
    {"feet/second", eUnits::FeetPerSecond},
    {"knot", eUnits::Knots},
    {"knots", eUnits::Knots},
    {"kts", eUnits::Knots},
    {"hertz", eUnits::Hertz},
    {"hz", eUnits::Hertz},
    {"kilohertz", eUnits::Kilohertz},
    {"khz", eUnits::Kilohertz},
    {"megahertz", eUnits::Megahertz},
    {"mhz", eUnits::Megahertz},
    {"gigahertz", eUnits::Gigahertz},
    {"ghz", eUnits::Gigahertz},
    {"minute", eUnits::Minutes},
    {"minutes", eUnits::Minutes},
    {"min", eUnits::Minutes},
    {"second", eUnits::Seconds},
    {"seconds", eUnits::Seconds},
    {"s", eUnits::Seconds},
    {"millisecond", eUnits::Milliseconds},
    {"milliseconds", eUnits::Milliseconds},
    {"ms", eUnits::Milliseconds},
    {"microsecond", eUnits::Microseconds},
    {"microseconds", eUnits::Microseconds},
    {"\xCE\xBCs", eUnits::Microseconds}, // Greek small letter mu
    {"\xC2\xB5s", eUnits::Microseconds}, // micro sign, as keyboards type it
    {"degrees", eUnits::Degrees},
    {"degree", eUnits::Degrees},
    {"deg", eUnits::Degrees},
    {"\xC2\xB0", eUnits::Degrees},
    {"radians", eUnits::Radians},
    {"radian", eUnits::Radians},
    {"rad", eUnits::Radians},
    {"bytes", eUnits::Bytes},
    {"kilobytes", eUnits::Kilobytes},
    {"kb", eUnits::Kilobytes},
    {"megabytes", eUnits::Megabytes},
    {"mb", eUnits::Megabytes},
    {"gigabytes", eUnits::Gigabytes},
    {"gb", eUnits::Gigabytes},
    {"terabytes", eUnits::Terabytes},
    {"tb", eUnits::Terabytes},
};

// Indexed by the numeric value of eUnits, so the order must follow the enum exactly. Entry 0 is an
// empty placeholder that UnitString refuses; the real units occupy 1 to 25.
constexpr std::array<std::string_view, 26> kUnitText{
    "",          "m",        "km",  "cm",    "mm",  "ft",  "in",  "fathoms", "m/s",
    "ft/s",      "knots",    "Hz",  "kHz",   "MHz", "GHz", "min", "s",       "ms",
    "\xCE\xBCs", "\xC2\xB0", "rad", "bytes", "KB",  "MB",  "GB",  "TB"};

// Plain comparisons make the bytes of multi-byte characters simple non-matches. std::isspace would
// first need a cast to unsigned char, since such bytes can be negative as char.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsUnitChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/';
}

// The micro prefix as the two UTF-8 forms of its letter (Greek mu U+03BC, micro sign U+00B5) at the
// start of a unit name: 0 or its byte count.
std::size_t MicroPrefix(const std::string& unit)
{
    const bool micro = unit.size() >= 2 &&
                       ((unit[0] == '\xCE' && unit[1] == '\xBC') || (unit[0] == '\xC2' && unit[1] == '\xB5'));
    return micro ? 2 : 0;
}

// The bound is tested before each access, so a start index at or past the end gives 0. MatchNumber
// relies on this when a point or an exponent letter is the last character.
std::size_t CountDigits(const std::string& s, std::size_t i)
{
    std::size_t n = 0;
    while (i + n < s.size() && IsDigit(s[i + n]))
    {
        ++n;
    }
    return n;
}

// Length of the number at the start of s: [+-]? (digits* '.')? digits+ ([eEdD] [+-]? digits+)?
// 0 when there is none.
std::size_t MatchNumber(const std::string& s)
{
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
    {
        ++i;
    }
    const std::size_t whole = CountDigits(s, i);
    i += whole;
    if (i < s.size() && s[i] == '.')
    {
        const std::size_t fraction = CountDigits(s, i + 1);
        // A point must be followed by a digit: ".5" matches with length 2, while "5." makes the
        // whole match fail rather than fall back to "5".
        if (fraction == 0)
        {
            return 0;
        }
        i += 1 + fraction;
    }
    else if (whole == 0)
    {
        return 0;
    }
    // The exponent counts only if at least one digit follows. "2e3 m" matches three characters,
    // but in "5deg" the d has no digits after it, so the match stays at "5" and the letters are
    // left for the unit.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D'))
    {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
        {
            ++j;
        }
        const std::size_t exponent = CountDigits(s, j);
        if (exponent > 0)
        {
            i = j + exponent;
        }
    }
    return i;
}

// These must be the same units as the outer cases of ToBase. A target added only there would still
// be refused by the callers, which check this list first. Sizes have megabytes as their base, not
// bytes.
bool IsBaseUnit(eUnits u)
{
    switch (u)
    {
    case eUnits::Meters:
    case eUnits::MetersPerSecond:
    case eUnits::Hertz:
    case eUnits::Seconds:
    case eUnits::Degrees:
    case eUnits::Radians:
    case eUnits::Megabytes:
        return true;
    default:
        return false;
    }
}

// value in `from` converted to the base unit `to`; empty when `to` does not accept `from`.
std::optional<double> ToBase(double value, eUnits from, eUnits to)
{
    // The inner switches do not list the target itself, so equal units would come out empty here;
    // both callers return the value before reaching this point when from equals to.
    switch (to)
    {
    case eUnits::Meters:
        switch (from)
        {
        case eUnits::Kilometers:
            return value * 1000.0;
        case eUnits::Centimeters:
            return value / 100.0;
        case eUnits::Millimeters:
            return value / 1000.0;
        case eUnits::Feet:
            return value * 0.3048;
        case eUnits::Inches:
            return value / 12.0 * 0.3048;
        case eUnits::Fathoms:
            // Six feet to the fathom: 10 fathoms become 60 ft, then 18.288 m.
            return value * 6.0 * 0.3048;
        default:
            return std::nullopt;
        }
    case eUnits::MetersPerSecond:
        switch (from)
        {
        case eUnits::FeetPerSecond:
            return value * 0.3048;
        case eUnits::Knots:
            return value * 0.5144444;
        default:
            return std::nullopt;
        }
    case eUnits::Hertz:
        switch (from)
        {
        case eUnits::Kilohertz:
            return value * 1000.0;
        case eUnits::Megahertz:
            return value * 1000000.0;
        case eUnits::Gigahertz:
            return value * 1e9;
        default:
            return std::nullopt;
        }
    case eUnits::Seconds:
        switch (from)
        {
        case eUnits::Minutes:
            return value * 60.0;
        case eUnits::Milliseconds:
            return value / 1000.0;
        case eUnits::Microseconds:
            return value / 1000000.0;
        default:
            return std::nullopt;
        }
    case eUnits::Degrees:
        if (from == eUnits::Radians)
        {
            return value * 57.29577951308232;
        }
        return std::nullopt;
    case eUnits::Radians:
        if (from == eUnits::Degrees)
        {
            return value * 0.017453292519943295;
        }
        return std::nullopt;
    case eUnits::Megabytes:
        switch (from)
        {
        case eUnits::Bytes:
            // The size factors are powers of two (this one is 2^-20), so 1048576 bytes make
            // exactly 1 MB.
            return value * 9.5367431640625e-07;
        case eUnits::Kilobytes:
            return value * 0.0009765625;
        case eUnits::Gigabytes:
            return value * 1024.0;
        case eUnits::Terabytes:
            return value * 1048576.0;
        default:
            return std::nullopt;
        }
    default:
        return std::nullopt;
    }
}

} // namespace

// Lower-casing makes the match case-insensitive, so "MHz" and "mhz" are the same unit, and "M"
// means meters just as "m" does. Blank or unknown text gives an empty result without a log
// message.
std::optional<eUnits> ParseUnits(std::string text)
{
    const std::string key = trim(StringToLower(std::move(text)));
    if (key.empty())
    {
        return std::nullopt;
    }
    for (const SUnitName& entry : kUnitNames)
    {
        if (entry.name == key)
        {
            return entry.unit;
        }
    }
    return std::nullopt;
}

std::optional<std::pair<eUnits, double>> ParseValueUnits(const std::string& text)
{
    const std::size_t numberEnd = MatchNumber(text);
    if (numberEnd == 0)
    {
        return std::nullopt;
    }
    std::size_t i = numberEnd;
    while (i < text.size() && IsBlank(text[i]))
    {
        ++i;
    }
    const std::size_t blanks = i - numberEnd;
    const std::string unitText = text.substr(i);
    if (unitText.empty())
    {
        return std::nullopt;
    }
    // After a blank a unit name of ASCII letters and slashes, "μs" and "µs" included; or degree signs.
    bool letters = blanks > 0;
    bool degreeBytes = true;
    // Starts after the micro letter, whose two bytes would fail IsUnitChar. A lone micro letter
    // therefore passes this check and is refused later by ParseUnits, which has no such name.
    for (std::size_t k = MicroPrefix(unitText); k < unitText.size(); ++k)
        letters = letters && IsUnitChar(unitText[k]);
    // Looks only at which bytes occur, not at their order or number. A stray half of the sign or a
    // repeated sign gets through here and is then refused by the exact comparison in ParseUnits.
    for (char c : unitText)
        degreeBytes = degreeBytes && (c == '\xC2' || c == '\xB0');
    if (!letters && !degreeBytes)
    {
        return std::nullopt;
    }

    // The number: the longest valid prefix (a d or D exponent ends it), and an empty result
    // for a value beyond the double range rather than an infinity or a zero.
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    double value = 0.0;
    // std::from_chars accepts a leading minus but not a plus, which is why the start was moved
    // past a '+'. It also ignores the locale, so the decimal separator is always a point.
    const auto [end, ec] = std::from_chars(first, text.data() + numberEnd, value);
    if (ec != std::errc() || end == first)
    {
        return std::nullopt;
    }
    const std::optional<eUnits> unit = ParseUnits(unitText);
    if (!unit)
    {
        return std::nullopt;
    }
    return std::make_pair(*unit, value);
}

std::optional<double> ConvertUnits(double value, eUnits from, eUnits to)
{
    // Comes before the base unit test, so feet to feet succeeds although feet are not a valid
    // target otherwise.
    if (from == to)
    {
        return value;
    }
    if (!IsBaseUnit(to))
    {
        LogErrorFmt("ConvertUnits requested unit type invalid ({}) - can only be SI units.", UnitString(to));
        return std::nullopt;
    }
    const std::optional<double> converted = ToBase(value, from, to);
    if (!converted)
    {
        LogErrorFmt("Cannot convert unit {} to {}", UnitString(from), UnitString(to));
        return std::nullopt;
    }
    // A finite value that overflows on conversion ("1e308 km") is refused, not passed on as infinity.
    if (std::isfinite(value) && !std::isfinite(*converted))
    {
        LogErrorFmt("Units - {} {} is out of range in {}", value, UnitString(from), UnitString(to));
        return std::nullopt;
    }
    return converted;
}

// Must accept and refuse the same requests as ConvertUnits, differing only in that it logs
// nothing; a change to the rules of one belongs in the other too.
std::optional<double> ConvertUnitsQuietly(double value, eUnits from, eUnits to)
{
    if (from == to)
        return value;
    const std::optional<double> converted = IsBaseUnit(to) ? ToBase(value, from, to) : std::nullopt;
    if (!converted || (std::isfinite(value) && !std::isfinite(*converted)))
        return std::nullopt;
    return converted;
}

std::optional<double> ParseLength(const std::string& text)
{
    const auto parsed = ParseValueUnits(text);
    if (!parsed)
    {
        return std::nullopt;
    }
    // "100 ft" gives 30.48. Text that does not parse has already returned silently, whereas a
    // valid quantity of another kind, such as "5 s", is refused here with a logged error. Negative
    // lengths pass.
    return ConvertUnits(parsed->second, parsed->first, eUnits::Meters);
}

std::string UnitString(eUnits unit)
{
    const int index = static_cast<int>(unit);
    // Keeps the table access in bounds and also rejects the placeholder at 0. Since the conversion
    // errors call this function, an invalid unit shows up there as empty text.
    if (index < 1 || index > 25)
    {
        LogErrorFmt("Internal error in UnitString");
        return {};
    }
    return std::string(kUnitText[static_cast<std::size_t>(index)]);
}

// Returns the scaled number, a space and the SI prefix, ready for a unit symbol to be appended:
// 1500 gives "1.5 k", 0.25 gives "25 c" and 42 gives "42 " with a trailing space. The small ranges
// are tested upward and the large ones downward, so one bound per branch is enough; values from 1
// up to 1000 match no branch and keep the initial blank prefix.
std::string UnitsSI(double x)
{
    const double a = std::fabs(x);
    const char* prefix = " ";
    double scaled = a;
    // Zero needs its own branch, or it would fall into the smallest range and be shown with the
    // pico prefix.
    if (x == 0.0)
    {
        scaled = 0.0;
    }
    else if (a < 1e-9)
    {
        prefix = " p";
        scaled = a / 1e-12;
    }
    else if (a < 1e-6)
    {
        prefix = " n";
        scaled = a / 1e-9;
    }
    else if (a < 0.001)
    {
        prefix = " \xCE\xBC";
        scaled = a / 1e-6;
    }
    else if (a < 0.01)
    {
        // Milli covers just 0.001 up to 0.01; from there up to 1 the centi prefix takes over, so
        // 0.005 is shown in milli but 0.05 in centi.
        prefix = " m";
        scaled = a / 0.001;
    }
    else if (a < 1.0)
    {
        prefix = " c";
        scaled = a / 0.01;
    }
    else if (a >= 1e12)
    {
        prefix = " T";
        scaled = a / 1e12;
    }
    else if (a >= 1e9)
    {
        prefix = " G";
        scaled = a / 1e9;
    }
    else if (a >= 1000000.0)
    {
        prefix = " M";
        scaled = a / 1000000.0;
    }
    else if (a >= 1000.0)
    {
        prefix = " k";
        scaled = a / 1000.0;
    }
    const char* sign = x < 0.0 ? "-" : "";
    std::string fixed = fmt::format("{}{:.2f}{}", sign, scaled, prefix);
    std::string shortest = fmt::format("{}{}{}", sign, scaled, prefix);
    // Two decimals are the upper limit on detail: 1.5 beats "1.50" by length, but 1.234 is longer
    // than "1.23" and loses. On a tie the two-decimal form is used.
    return shortest.size() < fixed.size() ? shortest : fixed;
}

std::string ByteSizeString(unsigned long bytes)
{
    // Split from the top: each unit takes the remainder of the one above. The arithmetic is
    // 64-bit whatever the width of unsigned long (32 bits on Windows, where a shift by 60
    // would be undefined).
    std::array<std::uint64_t, 7> parts{}; // EB, PB, TB, GB, MB, KB, bytes
    std::uint64_t rest = bytes;
    for (int k = 0; k < 6; ++k)
    {
        // Runs from 60 down to 10 in steps of 10; the mask then keeps just the bits below the unit
        // that was taken out.
        const int shift = 10 * (6 - k);
        parts[static_cast<std::size_t>(k)] = rest >> shift;
        rest &= (std::uint64_t{1} << shift) - 1;
    }
    parts[6] = rest;
    static constexpr std::array<const char*, 6> kNames{"EB", "PB", "TB", "GB", "MB", "KB"};
    for (std::size_t k = 0; k < 6; ++k)
    {
        if (parts[k] != 0)
        {
            // Only the next smaller unit feeds the fraction, since anything below it adds less
            // than 1/1024. For 1536 bytes the parts are 1 KB and 512 bytes, giving "1.5 KB". The
            // unit is fixed before rounding, so 1048575 bytes read "1024.0 KB", not "1.0 MB".
            const double value = static_cast<double>(parts[k]) + static_cast<double>(parts[k + 1]) / 1024.0;
            return fmt::format("{:.1f} {}", value, kNames[k]);
        }
    }
    // Reached for sizes below 1024, zero included, which are printed as whole numbers.
    return fmt::format("{} bytes", bytes);
}

} // namespace talv
