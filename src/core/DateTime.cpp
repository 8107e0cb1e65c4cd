#include "core/DateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <sstream>

#include <date/date.h>
#include <fmt/format.h>

namespace talv
{

namespace
{
constexpr std::int64_t MS_PER_DAY = 86'400'000;

// Calendar day number (days since 1970-01-01) of a civil date. The arithmetic civil-to-days rule lets a
// day beyond the end of its month run on into the next month.
std::int64_t DaysFromCivil(int year, int month, int day)
{
    const date::year_month_day ymd{date::year{year}, date::month{static_cast<unsigned>(month)},
                                   date::day{static_cast<unsigned>(day)}};
    return date::sys_days(ymd).time_since_epoch().count();
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

bool IsAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// True when the text holds a "%F" date followed by what "%T" reads without failing: optional white
// space, one or two digits, ":", one or two digits, ":", then a digit or a decimal point.
bool TimeOfDayFollowsDate(const std::string& text)
{
    std::istringstream probe(text);
    date::fields<std::chrono::nanoseconds> fields{};
    date::from_stream(probe, "%F", fields);
    if (probe.fail() || probe.eof())
        return false;
    const auto pos = probe.tellg();
    if (pos < 0)
        return false;
    std::size_t i = static_cast<std::size_t>(pos);
    while (i < text.size() && IsAsciiSpace(text[i]))
        ++i;
    // Digits are read greedily, up to two, as the library does.
    const auto field = [&]()
    {
        std::size_t n = 0;
        while (n < 2 && i < text.size() && IsDigit(text[i]))
        {
            ++i;
            ++n;
        }
        return n > 0 && i < text.size() && text[i++] == ':';
    };
    if (!field() || !field())
        return false;
    return i < text.size() && (IsDigit(text[i]) || text[i] == '.');
}

// The local time in `format` (strftime's), with milliseconds after it when asked, written into `out`
// without allocating.
std::size_t LocalTimeText(const char* format, bool withMs, char* out, std::size_t size)
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto secs = floor<seconds>(now);
    const std::time_t tt = system_clock::to_time_t(secs);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &tt);
#else
    localtime_r(&tt, &local);
#endif
    std::size_t n = size == 0 ? 0 : std::strftime(out, size, format, &local);
    if (withMs && n + 4 <= size)
    {
        const auto ms = static_cast<int>(duration_cast<milliseconds>(now - secs).count());
        out[n++] = '.';
        out[n++] = static_cast<char>('0' + ms / 100);
        out[n++] = static_cast<char>('0' + ms / 10 % 10);
        out[n++] = static_cast<char>('0' + ms % 10);
    }
    return n;
}

std::string LocalTimeText(const char* format, bool withMs)
{
    char buf[64];
    return std::string(buf, LocalTimeText(format, withMs, buf, sizeof(buf)));
}
} // namespace

bool CheckDateTime(const DateTime& dt)
{
    return dt.second >= 0.0 && dt.second < 60.0 && dt.day >= 1 && dt.day <= 31 && dt.month >= 1 &&
           dt.month <= 12 && dt.hour >= 0 && dt.hour <= 23 && dt.minute >= 0 && dt.minute <= 59;
}

EpochTimeMs::EpochTimeMs(const DateTime& dt)
{
    Convert(dt);
}

EpochTimeMs::EpochTimeMs(const std::string& text)
{
    Convert(text);
}

bool EpochTimeMs::Convert(const DateTime& dt)
{
    if (!CheckDateTime(dt))
        return false;
    // The calendar conversion works on a signed 16-bit year.
    const int year = static_cast<std::int16_t>(dt.year);
    const std::int64_t days = DaysFromCivil(year, dt.month, dt.day);
    // The seconds are taken to the nearest microsecond before the milliseconds are truncated, so that
    // binary noise cannot cost a millisecond: 30.7 s (stored as 30.6999999...) gives 30700 ms, and the
    // civil form of any instant converts back to the same instant.
    const std::int64_t microseconds = std::llround(dt.second * 1e6);
    const std::int64_t minutesOfDay = static_cast<std::int64_t>(dt.hour) * 60 + dt.minute;
    m_Ms = days * MS_PER_DAY + minutesOfDay * 60'000 + microseconds / 1000;
    return true;
}

bool EpochTimeMs::Convert(const std::string& text)
{
    // The date library fills its seconds from an unset variable when the text of "%T" is incomplete, so
    // it only sees text whose time of day has its digits in place.
    if (!TimeOfDayFollowsDate(text))
        return false;
    // The date and the time of day are read apart and combined in milliseconds: a nanosecond count since
    // 1970 would overflow for dates before 1678 or after 2261.
    std::istringstream in(text);
    date::fields<std::chrono::nanoseconds> fields{};
    fields.has_tod = true;
    date::from_stream(in, "%F %T", fields);
    if (in.fail() || !fields.ymd.ok() || !fields.tod.in_conventional_range())
        return false;
    const std::int64_t days = date::sys_days(fields.ymd).time_since_epoch().count();
    const std::int64_t nsOfDay = fields.tod.to_duration().count();
    std::int64_t ms = days * MS_PER_DAY + nsOfDay / 1'000'000;
    // The nanoseconds since the epoch divided by 1e6 truncate toward zero, also before 1970.
    if (ms < 0 && nsOfDay % 1'000'000 != 0)
        ++ms;
    m_Ms = ms;
    return true;
}

DateTime EpochTimeMs::dateTime() const
{
    const std::int64_t days = FloorDiv(m_Ms, MS_PER_DAY);
    const std::int64_t msOfDay = m_Ms - days * MS_PER_DAY;
    const date::year_month_day ymd{date::sys_days{date::days{days}}};
    DateTime dt;
    dt.year = static_cast<int>(ymd.year());
    dt.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    dt.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    dt.hour = static_cast<int>(msOfDay / 3'600'000);
    dt.minute = static_cast<int>((msOfDay / 60'000) % 60);
    dt.second = static_cast<double>((msOfDay / 1000) % 60) + static_cast<double>(msOfDay % 1000) / 1000.0;
    return dt;
}

EpochTimeMs::operator std::string() const
{
    const date::sys_time<std::chrono::milliseconds> tp{std::chrono::milliseconds{m_Ms}};
    return date::format("%F %T", tp);
}

int OrdinalDay(const EpochTimeMs& t)
{
    const std::int64_t days = FloorDiv(t.count(), MS_PER_DAY);
    const date::year_month_day ymd{date::sys_days{date::days{days}}};
    const date::sys_days first{ymd.year() / date::January / 1};
    return static_cast<int>(days - first.time_since_epoch().count()) + 1;
}

std::string TimeString(double seconds)
{
    double x = std::fabs(seconds);
    if (!(x >= 0.001))
        return "0 s";
    if (std::isinf(x))
        return "inf s";

    double days = 0, hours = 0, minutes = 0, secs = 0, millis = 0;
    if (x >= 86400.0)
    {
        days = std::trunc(x / 86400.0);
        x = std::fmod(x, 86400.0);
    }
    if (x >= 3600.0 && x < 86400.0)
    {
        hours = std::trunc(x / 3600.0);
        x = std::fmod(x, 3600.0);
    }
    if (x >= 60.0 && x < 3600.0)
    {
        minutes = std::trunc(x / 60.0);
        x = std::fmod(x, 60.0);
    }
    if (x >= 1.0 && x < 60.0)
    {
        secs = std::trunc(x);
        x -= secs;
    }
    if (x < 1.0 && x >= 0.001)
        millis = std::trunc(x / 0.001);

    if (days != 0)
        return fmt::format("{:.0f}d:{:.0f}h:{:.0f}m", days, hours, minutes);
    if (hours > 0)
        return fmt::format("{:.0f}h:{:.0f}m:{:.0f}s", hours, minutes, secs);
    if (minutes > 0)
        return fmt::format("{:.0f}m:{:.0f}s", minutes, secs);
    if (secs == 0)
        return millis > 0 ? fmt::format("{:.0f} ms", millis) : std::string("0 s");
    const double v = secs + millis / 1000.0;
    std::string fixed = fmt::format("{:.2f} s", v);
    std::string shortest = fmt::format("{} s", v);
    return shortest.size() < fixed.size() ? shortest : fixed;
}

double CurTime()
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return static_cast<double>(ms) / 1000.0;
}

std::string DateString()
{
    return LocalTimeText("%F", false);
}

std::string DateTimeString(bool withDate, bool withMs)
{
    return LocalTimeText(withDate ? "%F %T" : "%T", withMs);
}

std::size_t DateTimeText(bool withDate, bool withMs, char* out, std::size_t size)
{
    return LocalTimeText(withDate ? "%F %T" : "%T", withMs, out, size);
}

} // namespace talv
