/*
 * Pins down how unit names, numbers with units, conversions and display texts behave, using
 * value-parameterized tables and single tests. Each table has a case struct, a PrintTo overload,
 * an empty fixture class and one test body that gtest runs for every row. The tables build on each
 * other: first a name alone is matched, then a number and a unit are split, then the parsed pair
 * goes through the conversion. Where messages matter, a LogCapture is opened before the calls and
 * exact texts are counted, so the wording of those errors is part of the tested behavior.
 */
#include "numerics/Units.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

using talv::eUnits;
using talv::test::LogCapture;

// ---- names

struct NameCase
{
    const char* text;
    // nullopt marks a text that names no unit. The test compares whole optionals, so one field
    // covers both refusal and the right unit.
    std::optional<eUnits> unit;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of NameCase.
// Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class UnitNames : public ::testing::TestWithParam<NameCase>
{
};

// Because case is dropped, "MS" can only mean milliseconds and "Mb" megabytes. Matching is on the
// whole name, so "k" and "fathomss" find nothing.
TEST_P(UnitNames, LowerCasedTrimmedExactMatch)
{
    EXPECT_EQ(talv::ParseUnits(GetParam().text), GetParam().unit) << GetParam().text;
}

// In the escaped names a hex escape runs on for as long as hex digits follow. The s after \xBC
// ends it, but a digit or a letter from a to f there would be swallowed, and the literal would
// have to be split.
INSTANTIATE_TEST_SUITE_P(
    Table, UnitNames,
    ::testing::Values(
        NameCase{"meters", eUnits::Meters}, NameCase{" M ", eUnits::Meters},
        NameCase{"Kilometer", eUnits::Kilometers}, NameCase{"cm", eUnits::Centimeters},
        NameCase{"millimeters", eUnits::Millimeters}, NameCase{"feet", eUnits::Feet},
        NameCase{"inch", eUnits::Inches}, NameCase{"FATHOM", eUnits::Fathoms},
        NameCase{"m/s", eUnits::MetersPerSecond}, NameCase{"meters/second", eUnits::MetersPerSecond},
        NameCase{"feet/second", eUnits::FeetPerSecond}, NameCase{"kts", eUnits::Knots},
        NameCase{"Hz", eUnits::Hertz}, NameCase{"kHz", eUnits::Kilohertz}, NameCase{"MHz", eUnits::Megahertz},
        NameCase{"gigahertz", eUnits::Gigahertz}, NameCase{"min", eUnits::Minutes},
        NameCase{"seconds", eUnits::Seconds}, NameCase{"MS", eUnits::Milliseconds},
        NameCase{"\xCE\xBCs", eUnits::Microseconds}, NameCase{"\xC2\xB5s", eUnits::Microseconds},
        NameCase{"microseconds", eUnits::Microseconds}, NameCase{"deg", eUnits::Degrees},
        NameCase{"\xC2\xB0", eUnits::Degrees}, NameCase{"radian", eUnits::Radians},
        NameCase{"bytes", eUnits::Bytes}, NameCase{"KB", eUnits::Kilobytes},
        NameCase{"Mb", eUnits::Megabytes}, NameCase{"terabytes", eUnits::Terabytes},
        // Not in the vocabulary.
        NameCase{"", std::nullopt}, NameCase{"   ", std::nullopt}, NameCase{"metres", std::nullopt},
        NameCase{"byte", std::nullopt}, NameCase{"k", std::nullopt}, NameCase{"fathomss", std::nullopt}));

// ---- parsing a number and a unit

struct ParseCase
{
    const char* text;
    // When false, only the refusal is checked; the unit and value of the row are not compared.
    bool ok;
    eUnits unit;
    // Compared with ==, without a tolerance, so a row needs a number whose parsed double equals
    // the literal.
    double value;
};

void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class ParseValue : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseValue, NumberBlankUnit)
{
    const ParseCase& c = GetParam();
    const auto r = talv::ParseValueUnits(c.text);
    // ASSERT leaves the test on a mismatch, so r is dereferenced below only when it holds a pair.
    ASSERT_EQ(r.has_value(), c.ok) << c.text;
    if (c.ok)
    {
        EXPECT_EQ(r->first, c.unit) << c.text;
        EXPECT_EQ(r->second, c.value) << c.text;
    }
}

// A blank is required between number and unit, and a tab counts as one; only the degree sign may
// follow the number directly. Unlike a bare name, the text is not trimmed at its ends. 1e-400 is
// below the smallest positive double (about 4.9e-324) and is refused rather than read as 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseValue,
    ::testing::Values(
        ParseCase{"150 kHz", true, eUnits::Kilohertz, 150}, ParseCase{"3 knots", true, eUnits::Knots, 3},
        ParseCase{"1.5e3 Hz", true, eUnits::Hertz, 1500}, ParseCase{"+.5 s", true, eUnits::Seconds, 0.5},
        ParseCase{"-2 km", true, eUnits::Kilometers, -2}, ParseCase{"2e3 m", true, eUnits::Meters, 2000},
        // A d exponent passes the pattern but ends the number.
        ParseCase{"2d3 m", true, eUnits::Meters, 2}, ParseCase{"5 M", true, eUnits::Meters, 5},
        ParseCase{"5 MS", true, eUnits::Milliseconds, 5}, ParseCase{"5 Mb", true, eUnits::Megabytes, 5},
        ParseCase{"10\t ft/s", true, eUnits::FeetPerSecond, 10},
        ParseCase{"45\xC2\xB0", true, eUnits::Degrees, 45},
        ParseCase{"45 \xC2\xB0", true, eUnits::Degrees, 45}, ParseCase{"45 deg", true, eUnits::Degrees, 45},
        ParseCase{"45 DEG", true, eUnits::Degrees, 45}, ParseCase{"5m", false, eUnits::Meters, 0}, // no blank
        ParseCase{" 5 m", false, eUnits::Meters, 0},                // leading blank
        ParseCase{"5 m ", false, eUnits::Meters, 0},                // trailing blank
        ParseCase{"45\xC2\xB0\xC2\xB0", false, eUnits::Degrees, 0}, // two degree signs
        ParseCase{"5. m", false, eUnits::Meters, 0}, ParseCase{"5", false, eUnits::Meters, 0},
        ParseCase{"m", false, eUnits::Meters, 0}, ParseCase{"", false, eUnits::Meters, 0},
        ParseCase{"five m", false, eUnits::Meters, 0}, ParseCase{"5 parsecs", false, eUnits::Meters, 0},
        ParseCase{"5 m2", false, eUnits::Meters, 0},
        // The micro prefix as Greek mu (U+03BC) or the micro sign (U+00B5), after a blank as other names.
        ParseCase{"3 \xCE\xBCs", true, eUnits::Microseconds, 3},
        ParseCase{"3 \xC2\xB5S", true, eUnits::Microseconds, 3},
        ParseCase{"3\xCE\xBCs", false, eUnits::Microseconds, 0},
        ParseCase{"3 \xCE\xBC", false, eUnits::Microseconds, 0},
        ParseCase{"3 \xCE\xBC\xCE\xBCs", false, eUnits::Microseconds, 0},
        ParseCase{"1e999 m", false, eUnits::Meters, 0}, // beyond the double range
        ParseCase{"1e-400 m", false, eUnits::Meters, 0}));

// ---- conversion

struct ConvertCase
{
    const char* text;
    // The rows use a base unit here or the source unit itself, as in the km row; other targets are
    // refused, see RefusedConversionsLogTheirMessage.
    eUnits to;
    double expected; // hand-computed from the unit definitions
};

void PrintTo(const ConvertCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class Convert : public ::testing::TestWithParam<ConvertCase>
{
};

TEST_P(Convert, ToBaseUnit)
{
    const ConvertCase& c = GetParam();
    const auto parsed = talv::ParseValueUnits(c.text);
    ASSERT_TRUE(parsed) << c.text;
    // The parsed pair holds the unit first, while ConvertUnits takes the value first.
    const auto v = talv::ConvertUnits(parsed->second, parsed->first, c.to);
    ASSERT_TRUE(v) << c.text;
    // The tolerance is relative: 1.5e-7 for 150000 Hz but 7e-15 for 0.007 m. A row expecting 0
    // would get a tolerance of 0 and need an exact match.
    EXPECT_NEAR(*v, c.expected, 1e-12 * std::fabs(c.expected)) << c.text;
}

// The knots row pins the rounded factor: 1852/3600 would give 1.54333333, about 1.3e-7 away and
// far outside the tolerance. Data sizes step by 1024 and meet in megabytes, so 1 TB is 1024 x 1024
// = 1048576.
INSTANTIATE_TEST_SUITE_P(
    Table, Convert,
    ::testing::Values(
        ConvertCase{"3 knots", eUnits::MetersPerSecond, 1.5433332}, // 3 x 0.5144444
        ConvertCase{"10 ft", eUnits::Meters, 3.048}, ConvertCase{"6 in", eUnits::Meters, 0.1524},
        ConvertCase{"1 fathom", eUnits::Meters, 1.8288}, ConvertCase{"2 km", eUnits::Meters, 2000},
        ConvertCase{"25 cm", eUnits::Meters, 0.25}, ConvertCase{"7 mm", eUnits::Meters, 0.007},
        ConvertCase{"10 ft/s", eUnits::MetersPerSecond, 3.048}, ConvertCase{"150 kHz", eUnits::Hertz, 150000},
        ConvertCase{"1.2 MHz", eUnits::Hertz, 1.2e6}, ConvertCase{"2 GHz", eUnits::Hertz, 2e9},
        ConvertCase{"1.5 min", eUnits::Seconds, 90}, ConvertCase{"20 ms", eUnits::Seconds, 0.02},
        ConvertCase{"30 microseconds", eUnits::Seconds, 3e-5},
        ConvertCase{"500 \xCE\xBCs", eUnits::Seconds, 5e-4},
        ConvertCase{"500 \xC2\xB5s", eUnits::Seconds, 5e-4},
        ConvertCase{"180 deg", eUnits::Radians, 3.141592653589793},
        ConvertCase{"3.141592653589793 rad", eUnits::Degrees, 180},
        ConvertCase{"1048576 bytes", eUnits::Megabytes, 1}, ConvertCase{"512 KB", eUnits::Megabytes, 0.5},
        ConvertCase{"2 GB", eUnits::Megabytes, 2048}, ConvertCase{"1 TB", eUnits::Megabytes, 1048576},
        ConvertCase{"4 km", eUnits::Kilometers, 4}));

// Equal units hand the value back unchanged, even where the unit is not a base unit.
TEST(ConvertUnits, SameUnitNeedsNoBaseAndLogsNothing)
{
    LogCapture log;
    EXPECT_EQ(talv::ConvertUnits(1.0, eUnits::Kilometers, eUnits::Kilometers), 1.0);
    EXPECT_EQ(talv::ConvertUnits(7.5, eUnits::Megabytes, eUnits::Megabytes), 7.5);
    EXPECT_EQ(log.Size(), 0u);
}

TEST(ConvertUnits, RefusedConversionsLogTheirMessage)
{
    LogCapture log;
    EXPECT_FALSE(talv::ConvertUnits(1.0, eUnits::Feet, eUnits::Hertz));
    EXPECT_EQ(log.Count(talv::eLogType::Error, "Cannot convert unit ft to Hz"), 1);
    // Both units are lengths, so the refusal comes from the target alone: cm is not a base unit.
    EXPECT_FALSE(talv::ConvertUnits(1.0, eUnits::Kilometers, eUnits::Centimeters));
    EXPECT_EQ(log.Count(talv::eLogType::Error,
                        "ConvertUnits requested unit type invalid (cm) - can only be SI units."),
              1);
    // Messages carry the display text of a unit, so degrees appear as the two UTF-8 bytes of the
    // degree sign.
    EXPECT_FALSE(talv::ConvertUnits(1.0, eUnits::Degrees, eUnits::Meters));
    EXPECT_EQ(log.Count(talv::eLogType::Error, "Cannot convert unit \xC2\xB0 to m"), 1);
}

TEST(ConvertUnits, ValuesOverflowingToInfinityAreRefused)
{
    LogCapture log;
    // 1e308 km is 1e311 m, 2e307 GHz is 2e316 Hz: beyond the largest double (about 1.8e308).
    EXPECT_FALSE(talv::ParseLength("1e308 km"));
    // 1e308 fits a double, so the text itself parses; only the factor 1000 takes it out of range.
    // The message shows the value before conversion.
    EXPECT_EQ(log.Count(talv::eLogType::Error, "Units - 1e+308 km is out of range in m"), 1);
    EXPECT_FALSE(talv::ConvertUnits(2e307, eUnits::Gigahertz, eUnits::Hertz));
    EXPECT_EQ(log.Count(talv::eLogType::Error, "Units - 2e+307 GHz is out of range in Hz"), 1);
    // Just inside the range: 1.7e305 km is 1.7e308 m.
    EXPECT_EQ(talv::ParseLength("1.7e305 km"), 1.7e305 * 1000.0);
    // Counts errors of any text: the two refusals above, and none from the conversion that just
    // fits.
    EXPECT_EQ(log.Count(talv::eLogType::Error), 2);
}

TEST(ParseLength, TextToMetres)
{
    EXPECT_DOUBLE_EQ(*talv::ParseLength("10 ft"), 3.048);
    EXPECT_FALSE(talv::ParseLength("10"));
    LogCapture log;
    // The text parses, as "3 s" is a valid value; the refusal and its message come from converting
    // seconds to meters.
    EXPECT_FALSE(talv::ParseLength("3 s"));
    EXPECT_EQ(log.Count(talv::eLogType::Error, "Cannot convert unit s to m"), 1);
}

TEST(UnitString, DisplayTexts)
{
    EXPECT_EQ(talv::UnitString(eUnits::Kilohertz), "kHz");
    EXPECT_EQ(talv::UnitString(eUnits::Fathoms), "fathoms");
    EXPECT_EQ(talv::UnitString(eUnits::Microseconds), "\xCE\xBCs");
    EXPECT_EQ(talv::UnitString(eUnits::Degrees), "\xC2\xB0");
    EXPECT_EQ(talv::UnitString(eUnits::Terabytes), "TB");
    LogCapture log;
    // The casts reach the path for numbers without a unit: empty text and one error each. If the
    // enum ever gives 26 to a new unit, the next line needs another number.
    EXPECT_EQ(talv::UnitString(static_cast<eUnits>(0)), "");
    EXPECT_EQ(talv::UnitString(static_cast<eUnits>(26)), "");
    EXPECT_EQ(log.Count(talv::eLogType::Error, "Internal error in UnitString"), 2);
}

// ---- display

TEST(UnitsSI, ShorterOfFixedAndShortestForms)
{
    EXPECT_EQ(talv::UnitsSI(1500), "1.5 k");
    // Scaled to 1.2345678, the two-decimal form 1.23 is shorter than the full digits, so precision
    // is dropped. For 1500 above, 1.5 beats 1.50.
    EXPECT_EQ(talv::UnitsSI(1234.5678), "1.23 k");
    // The blank stays even without a prefix, so a unit symbol can be appended directly.
    EXPECT_EQ(talv::UnitsSI(2), "2 ");
    EXPECT_EQ(talv::UnitsSI(0), "0 ");
    // Centi is used here, not milli: -0.5 / 0.01 is -50.
    EXPECT_EQ(talv::UnitsSI(-0.5), "-50 c");
    EXPECT_EQ(talv::UnitsSI(1e13), "10 T");
    // 0.00025 / 1e-6 is 250.00000000000003, so the two-decimal form is the shorter one.
    EXPECT_EQ(talv::UnitsSI(0.00025), "250.00 \xCE\xBC");
    EXPECT_EQ(talv::UnitsSI(0.005), "5 m");
    // 2.5e-8 / 1e-9 is 24.999999999999996: again the fixed form.
    EXPECT_EQ(talv::UnitsSI(2.5e-8), "25.00 n");
    EXPECT_EQ(talv::UnitsSI(3e-12), "3 p");
    EXPECT_EQ(talv::UnitsSI(4.5e9), "4.5 G");
    EXPECT_EQ(talv::UnitsSI(-150000), "-150 k");
    EXPECT_EQ(talv::UnitsSI(2.5e6), "2.5 M");
}

TEST(ByteSizeString, PowersOf1024)
{
    EXPECT_EQ(talv::ByteSizeString(0), "0 bytes");
    EXPECT_EQ(talv::ByteSizeString(1023), "1023 bytes");
    EXPECT_EQ(talv::ByteSizeString(1024), "1.0 KB");
    EXPECT_EQ(talv::ByteSizeString(1536), "1.5 KB");
    // 1023.999 rounds to 1024.0 at one decimal; the unit is chosen before rounding and does not
    // move up to MB.
    EXPECT_EQ(talv::ByteSizeString((1UL << 20) - 1), "1024.0 KB"); // 1023 KB + 1023/1024
    // The suffix matters: 3 << 30 does not fit an int, and the shifts by 40 and more below need an
    // unsigned long of 64 bits.
    EXPECT_EQ(talv::ByteSizeString(3UL << 30), "3.0 GB");
    // 2 TB + 512 GB + some MB: only the next unit down contributes to the fraction.
    EXPECT_EQ(talv::ByteSizeString((2UL << 40) + (512UL << 30) + (1000UL << 20)), "2.5 TB");
    EXPECT_EQ(talv::ByteSizeString(1UL << 60), "1.0 EB");
    EXPECT_EQ(talv::ByteSizeString(3UL << 50), "3.0 PB");
}
