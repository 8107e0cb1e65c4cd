#pragma once
// Points in time (milliseconds since the Unix epoch, UTC, proleptic Gregorian calendar, no leap
// seconds), their civil form, the current local date and time as text, and short duration text.

#include <cstddef>
#include <cstdint>
#include <string>

namespace talv
{

/// Civil date and time. The fraction of `second` carries the milliseconds.
struct DateTime
{
    std::int32_t year = 1970;
    std::int32_t month = 1;
    std::int32_t day = 1;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    double second = 0.0;
};

/// True when second is in [0, 60), day 1..31, month 1..12, hour 0..23 and minute 0..59. The day is not
/// compared with the length of the month.
bool CheckDateTime(const DateTime& dt);

/// Milliseconds since 1970-01-01 00:00:00 UTC (negative before it).
class EpochTimeMs
{
public:
    EpochTimeMs() = default;
    /// From a civil date and time; an invalid one leaves 0.
    explicit EpochTimeMs(const DateTime& dt);
    /// From "%F %T" text (seconds may carry a fraction); text that cannot be parsed leaves 0.
    explicit EpochTimeMs(const std::string& text);

    static EpochTimeMs FromMs(std::int64_t ms)
    {
        EpochTimeMs t;
        t.m_Ms = ms;
        return t;
    }

    /// Sets the value from a valid civil date and time; a day beyond its month runs on into the next
    /// month. Returns false and keeps the value when the fields are invalid.
    bool Convert(const DateTime& dt);
    /// Parses "%F %T" text; returns false and keeps the value when it cannot be parsed.
    bool Convert(const std::string& text);

    /// The civil date and time of the instant in UTC.
    DateTime dateTime() const;
    operator DateTime() const { return dateTime(); }
    /// "%F %T" in UTC with three digits of milliseconds.
    operator std::string() const;

    /// Seconds since the epoch with their fraction.
    double s() const { return static_cast<double>(m_Ms) / 1000.0; }
    double ms() const { return static_cast<double>(m_Ms); }
    std::int64_t count() const { return m_Ms; }

    friend bool operator==(const EpochTimeMs&, const EpochTimeMs&) = default;
    friend auto operator<=>(const EpochTimeMs&, const EpochTimeMs&) = default;

private:
    std::int64_t m_Ms = 0;
};

/// Day of the year of the instant's UTC date, 1 for 1 January.
int OrdinalDay(const EpochTimeMs& t);

/// Short text of a duration in seconds: "0 s", "{} ms", "{:.2f} s" or "{} s" (the shorter), "{}m:{}s",
/// "{}h:{}m:{}s" or "{}d:{}h:{}m". The sign is ignored.
std::string TimeString(double seconds);

/// The current system-clock time in seconds since the epoch, at millisecond resolution.
double CurTime();

/// The current local date as "%F".
std::string DateString();

/// The current local time as "%F %T" (with date) or "%T", then with `withMs` "." and three digits of
/// milliseconds.
std::string DateTimeString(bool withDate, bool withMs);

/// DateTimeString(withDate, withMs) written into `out` (at most `size` bytes, no terminating zero)
/// without allocating, for a process that ends for want of memory; returns its length.
std::size_t DateTimeText(bool withDate, bool withMs, char* out, std::size_t size);

} // namespace talv
