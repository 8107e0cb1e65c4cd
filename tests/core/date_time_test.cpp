#include "core/DateTime.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>

using namespace talv;

namespace
{
constexpr std::int64_t MS_PER_DAY = 86'400'000;

void ExpectCivil(const DateTime& dt, int y, int mo, int d, int h, int mi, double s)
{
    EXPECT_EQ(dt.year, y);
    EXPECT_EQ(dt.month, mo);
    EXPECT_EQ(dt.day, d);
    EXPECT_EQ(dt.hour, h);
    EXPECT_EQ(dt.minute, mi);
    EXPECT_DOUBLE_EQ(dt.second, s);
}

bool DigitsAt(const std::string& s, std::initializer_list<std::size_t> positions)
{
    for (std::size_t p : positions)
    {
        if (p >= s.size() || !std::isdigit(static_cast<unsigned char>(s[p])))
            return false;
    }
    return true;
}
} // namespace

TEST(TimeString, Table)
{
    const struct
    {
        double seconds;
        const char* text;
    } cases[] = {
        {0.0005, "0 s"},
        {0.001, "1 ms"},
        {0.0123, "12 ms"},
        {1, "1 s"},
        {1.5, "1.5 s"},
        {1.25, "1.25 s"},
        {1.2345, "1.23 s"},
        {60, "1m:0s"},
        {3661.5, "1h:1m:1s"},
        {86399, "23h:59m:59s"},
        {86400, "1d:0h:0m"},
        {90061, "1d:1h:1m"},
        {-2.5, "2.5 s"},
        {0, "0 s"},
        {59.999, "60.00 s"},
        {0.999, "999 ms"},
        {10.1, "10.10 s"},
        {7200, "2h:0m:0s"},
        {3 * 86400 + 59, "3d:0h:0m"},
    };
    // 59.999: 59 whole seconds and 999 ms give 59.999, whose "{:.2f}" form "60.00 s" is the shorter.
    // 10.1: the fraction 0.0999... truncates to 99 ms, so 10.099 is shown as "10.10 s".
    for (const auto& c : cases)
        EXPECT_EQ(TimeString(c.seconds), c.text) << c.seconds;
    EXPECT_EQ(TimeString(std::numeric_limits<double>::quiet_NaN()), "0 s");
}

TEST(EpochTime, EpochAndLeapYears)
{
    EXPECT_EQ(EpochTimeMs().count(), 0);
    EXPECT_EQ(EpochTimeMs(DateTime{1970, 1, 1, 0, 0, 0.0}).count(), 0);
    // 2024-01-01 is day 19723: 54 years of 365 days plus the 13 leap days of 1972 ... 2020.
    EXPECT_EQ(EpochTimeMs(DateTime{2024, 1, 1, 0, 0, 0.0}).count(), 19723 * MS_PER_DAY);
    // 2024 is a leap year: 1 March is 31 + 29 days after 1 January.
    EXPECT_EQ(EpochTimeMs(DateTime{2024, 3, 1, 0, 0, 0.0}).count(), (19723 + 60) * MS_PER_DAY);
    // 1900 is not a leap year (divisible by 100, not by 400); 1900-01-01 is day -25567.
    EXPECT_EQ(EpochTimeMs(DateTime{1900, 3, 1, 0, 0, 0.0}).count(), (-25567 + 59) * MS_PER_DAY);
    EXPECT_EQ(EpochTimeMs(DateTime{1900, 2, 29, 0, 0, 0.0}), EpochTimeMs(DateTime{1900, 3, 1, 0, 0, 0.0}));
    // 2000 is a leap year (divisible by 400): 29 February is a day of its own.
    EXPECT_EQ(EpochTimeMs(DateTime{2000, 3, 1, 0, 0, 0.0}).count() -
                  EpochTimeMs(DateTime{2000, 2, 29, 0, 0, 0.0}).count(),
              MS_PER_DAY);
    // Time of day and the fraction of the second: 10:20:30.5 is 37230.5 s.
    EXPECT_EQ(EpochTimeMs(DateTime{2024, 2, 29, 10, 20, 30.5}).count(),
              (19723 + 59) * MS_PER_DAY + 37'230'500);
}

TEST(EpochTime, DayBeyondMonthRunsOn)
{
    EXPECT_EQ(EpochTimeMs(DateTime{2023, 2, 30, 12, 0, 0.0}), EpochTimeMs(DateTime{2023, 3, 2, 12, 0, 0.0}));
    EXPECT_EQ(EpochTimeMs(DateTime{2023, 4, 31, 0, 0, 0.0}), EpochTimeMs(DateTime{2023, 5, 1, 0, 0, 0.0}));
}

TEST(EpochTime, InvalidFieldsAreRefused)
{
    const DateTime bad[] = {
        {2023, 1, 1, 0, 0, 60.0}, {2023, 1, 1, 24, 0, 0.0},         {2023, 0, 1, 0, 0, 0.0},
        {2023, 13, 1, 0, 0, 0.0}, {2023, 1, 0, 0, 0, 0.0},          {2023, 1, 32, 0, 0, 0.0},
        {2023, 1, 1, -1, 0, 0.0}, {2023, 1, 1, 0, 60, 0.0},         {2023, 1, 1, 0, -1, 0.0},
        {2023, 1, 1, 0, 0, -0.5}, {2023, 1, 1, 0, 0, std::nan("")},
    };
    for (const DateTime& dt : bad)
    {
        EXPECT_FALSE(CheckDateTime(dt));
        EXPECT_EQ(EpochTimeMs(dt).count(), 0);
        EpochTimeMs t = EpochTimeMs::FromMs(1234);
        EXPECT_FALSE(t.Convert(dt));
        EXPECT_EQ(t.count(), 1234);
    }
    EXPECT_TRUE(CheckDateTime(DateTime{2023, 2, 31, 23, 59, 59.999}));
}

TEST(EpochTime, FractionOfSecondKeepsItsMilliseconds)
{
    // 30.7 s is 30 700 ms, although the double 30.7 lies just below it; 30.5005 s truncates to 30 500 ms.
    EXPECT_EQ(EpochTimeMs(DateTime{1970, 1, 1, 0, 0, 30.7}).count(), 30'700);
    EXPECT_EQ(EpochTimeMs(DateTime{1970, 1, 1, 0, 0, 30.5005}).count(), 30'500);
    EXPECT_EQ(EpochTimeMs(DateTime{1970, 1, 1, 0, 0, 59.999}).count(), 59'999);
    // Every millisecond of a minute comes back unchanged through its civil form.
    const std::int64_t start = (19723 + 59) * MS_PER_DAY; // 2024-02-29 00:00:00
    int changed = 0;
    for (std::int64_t ms = start; ms < start + 60'000; ++ms)
    {
        const EpochTimeMs t = EpochTimeMs::FromMs(ms);
        changed += EpochTimeMs(t.dateTime()) == t ? 0 : 1;
    }
    EXPECT_EQ(changed, 0);
}

TEST(EpochTime, ParseFarFromEpochAndTruncateTowardZero)
{
    // 1970 ... 2299 are 330 years with 80 leap days (82 years divisible by 4 from 1972 to 2296, less
    // 2100 and 2200): 2300-01-01 is day 330 * 365 + 80 = 120 530.
    EXPECT_EQ(EpochTimeMs(std::string("2300-01-01 00:00:00")).count(), 120'530 * MS_PER_DAY);
    // 1600 ... 1969 are 370 years with 90 leap days (93 from 1600 to 1968, less 1700, 1800, 1900).
    EXPECT_EQ(EpochTimeMs(std::string("1600-01-01 00:00:00")).count(), -135'140 * MS_PER_DAY);
    // Half a millisecond before the epoch truncates toward zero to 0; 1.5 ms before it to -1.
    EpochTimeMs t = EpochTimeMs::FromMs(5);
    ASSERT_TRUE(t.Convert(std::string("1969-12-31 23:59:59.9995")));
    EXPECT_EQ(t.count(), 0);
    ASSERT_TRUE(t.Convert(std::string("1969-12-31 23:59:59.9985")));
    EXPECT_EQ(t.count(), -1);
    ASSERT_TRUE(t.Convert(std::string("1970-01-01 00:00:00.0015")));
    EXPECT_EQ(t.count(), 1);
    // A month or a time of day out of range is refused.
    EXPECT_FALSE(t.Convert(std::string("2024-13-01 00:00:00")));
    EXPECT_FALSE(t.Convert(std::string("2024-01-01 25:00:00")));
    EXPECT_EQ(t.count(), 1);
}

TEST(EpochTime, ToCivilAroundEpoch)
{
    ExpectCivil(EpochTimeMs::FromMs(-1).dateTime(), 1969, 12, 31, 23, 59, 59.999);
    ExpectCivil(EpochTimeMs::FromMs(0), 1970, 1, 1, 0, 0, 0.0);
    ExpectCivil(EpochTimeMs::FromMs(-MS_PER_DAY), 1969, 12, 31, 0, 0, 0.0);
    ExpectCivil(EpochTimeMs::FromMs(-MS_PER_DAY - 1), 1969, 12, 30, 23, 59, 59.999);
    ExpectCivil(EpochTimeMs::FromMs((19723 + 59) * MS_PER_DAY + 37'230'500), 2024, 2, 29, 10, 20, 30.5);
    EXPECT_DOUBLE_EQ(EpochTimeMs::FromMs(1999).s(), 1.999);
    EXPECT_EQ(EpochTimeMs::FromMs(1999).ms(), 1999.0);
}

TEST(EpochTime, OrdinalDay)
{
    EXPECT_EQ(OrdinalDay(EpochTimeMs(DateTime{2024, 12, 31, 12, 0, 0.0})), 366);
    EXPECT_EQ(OrdinalDay(EpochTimeMs(DateTime{2023, 12, 31, 12, 0, 0.0})), 365);
    EXPECT_EQ(OrdinalDay(EpochTimeMs(DateTime{2023, 1, 1, 0, 0, 0.0})), 1);
    EXPECT_EQ(OrdinalDay(EpochTimeMs::FromMs(-1)), 365); // 1969-12-31
}

TEST(EpochTime, ParseAndText)
{
    EpochTimeMs t;
    ASSERT_TRUE(t.Convert(std::string("2024-02-29 10:20:30.5")));
    EXPECT_EQ(t.count(), (19723 + 59) * MS_PER_DAY + 37'230'500);
    EXPECT_EQ(static_cast<std::string>(t), "2024-02-29 10:20:30.500");

    EpochTimeMs u = EpochTimeMs::FromMs(42);
    EXPECT_FALSE(u.Convert(std::string("2024-02-29")));
    EXPECT_EQ(u.count(), 42);
    EXPECT_FALSE(u.Convert(std::string("yesterday")));
    // Time parts that stop short or run long are refused (the seconds never read from nothing).
    for (const char* text : {"2024-02-29 ", "2024-02-29 10", "2024-02-29 10:20", "2024-02-29 10:20:",
                             "2024-02-29 10:x:30", "2024-02-29 100:20:30", "2024-02-29 10:20:x"})
        EXPECT_FALSE(u.Convert(std::string(text))) << text;
    EXPECT_EQ(u.count(), 42);
    // Blanks between the date and the time do not matter; one-digit fields are read.
    ASSERT_TRUE(u.Convert(std::string("1970-01-02  1:02:03")));
    EXPECT_EQ(u.count(), MS_PER_DAY + 3'723'000); // 1 h 2 min 3 s = 3723 s
    EXPECT_EQ(EpochTimeMs(std::string("not a date")).count(), 0);

    const EpochTimeMs before = EpochTimeMs::FromMs(-1);
    EXPECT_EQ(static_cast<std::string>(before), "1969-12-31 23:59:59.999");
    EXPECT_EQ(EpochTimeMs(static_cast<std::string>(before)), before);
}

TEST(EpochTime, LocalTimeTextShapes)
{
    const std::string t = DateTimeString(false, true); // hh:mm:ss.mmm
    ASSERT_EQ(t.size(), 12u) << t;
    EXPECT_TRUE(DigitsAt(t, {0, 1, 3, 4, 6, 7, 9, 10, 11})) << t;
    EXPECT_EQ(t[2], ':');
    EXPECT_EQ(t[8], '.');
    const std::string dt = DateTimeString(true, false); // yyyy-mm-dd hh:mm:ss
    ASSERT_EQ(dt.size(), 19u) << dt;
    EXPECT_EQ(dt[4], '-');
    EXPECT_EQ(dt[10], ' ');
    const std::string d = DateString();
    ASSERT_EQ(d.size(), 10u);
    EXPECT_TRUE(DigitsAt(d, {0, 1, 2, 3, 5, 6, 8, 9})) << d;
    const double now = CurTime();
    EXPECT_GT(now, 1.6e9); // after 2020
    EXPECT_EQ(std::round(now * 1000) / 1000, now);
}
