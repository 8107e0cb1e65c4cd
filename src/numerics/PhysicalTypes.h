#pragma once
// Small value types for physical quantities passed between parts of the system: angles (held in degrees
// and radians at once), plain degrees, lengths, speeds and times. Everything here is inline.

#include "core/DateTime.h"

#include <fmt/format.h>

namespace talv
{

inline constexpr double DEG_TO_RAD = 0.017453292519943295;
inline constexpr double RAD_TO_DEG = 57.29577951308232;

/// An angle held in degrees and radians. Arithmetic works field by field; nothing wraps.
class Angle
{
public:
    constexpr Angle() = default;
    /// From degrees; radians = degrees × DEG_TO_RAD.
    explicit constexpr Angle(double degrees) : m_Deg(degrees), m_Rad(degrees * DEG_TO_RAD) {}
    /// From radians; degrees = radians × RAD_TO_DEG.
    static constexpr Angle FromRad(double radians) { return Angle(radians * RAD_TO_DEG, radians); }

    constexpr double deg() const { return m_Deg; }
    constexpr double rad() const { return m_Rad; }

    constexpr Angle operator-() const { return Angle(-m_Deg, -m_Rad); }
    friend constexpr Angle operator+(const Angle& a, const Angle& b)
    {
        return Angle(a.m_Deg + b.m_Deg, a.m_Rad + b.m_Rad);
    }
    friend constexpr Angle operator-(const Angle& a, const Angle& b)
    {
        return Angle(a.m_Deg - b.m_Deg, a.m_Rad - b.m_Rad);
    }
    friend constexpr bool operator==(const Angle&, const Angle&) = default;

protected:
    constexpr Angle(double degrees, double radians) : m_Deg(degrees), m_Rad(radians) {}

private:
    double m_Deg = 0.0;
    double m_Rad = 0.0;
};

/// An angle of a particular kind: arithmetic keeps the kind; an Angle reference binds to it directly.
template <typename Kind> class AngleOfKind : public Angle
{
public:
    constexpr AngleOfKind() = default;
    explicit constexpr AngleOfKind(double degrees) : Angle(degrees) {}
    explicit constexpr AngleOfKind(const Angle& a) : Angle(a) {}
    static constexpr Kind FromRad(double radians) { return Kind(Angle::FromRad(radians)); }

    constexpr Kind operator-() const { return Kind(-AsAngle(*this)); }
    friend constexpr Kind operator+(const Kind& a, const Kind& b) { return Kind(AsAngle(a) + AsAngle(b)); }
    friend constexpr Kind operator-(const Kind& a, const Kind& b) { return Kind(AsAngle(a) - AsAngle(b)); }

private:
    static constexpr const Angle& AsAngle(const Angle& a) { return a; }
};

/// Bearings, azimuths and horizontal widths.
class HorAngle : public AngleOfKind<HorAngle>
{
public:
    using AngleOfKind::AngleOfKind;
};

/// Depressions, elevations and vertical widths.
class VerAngle : public AngleOfKind<VerAngle>
{
public:
    using AngleOfKind::AngleOfKind;
};

/// A plain number of degrees (latitudes and longitudes); converts to an Angle by computing the radians.
class Degrees
{
public:
    constexpr Degrees() = default;
    explicit constexpr Degrees(double degrees) : m_Deg(degrees) {}
    constexpr double deg() const { return m_Deg; }
    constexpr operator Angle() const { return Angle(m_Deg); }
    friend constexpr bool operator==(const Degrees&, const Degrees&) = default;
    friend constexpr auto operator<=>(const Degrees&, const Degrees&) = default;

private:
    double m_Deg = 0.0;
};

/// A length in metres.
class Length
{
public:
    constexpr Length() = default;
    explicit constexpr Length(double metres) : m_M(metres) {}
    constexpr double m() const { return m_M; }
    friend constexpr bool operator==(const Length&, const Length&) = default;
    friend constexpr auto operator<=>(const Length&, const Length&) = default;

private:
    double m_M = 0.0;
};

/// A speed in metres per second.
class Speed
{
public:
    constexpr Speed() = default;
    explicit constexpr Speed(double metresPerSecond) : m_Mps(metresPerSecond) {}
    constexpr double mps() const { return m_Mps; }
    friend constexpr bool operator==(const Speed&, const Speed&) = default;
    friend constexpr auto operator<=>(const Speed&, const Speed&) = default;

private:
    double m_Mps = 0.0;
};

/// A time or duration in seconds.
class Time
{
public:
    constexpr Time() = default;
    explicit constexpr Time(double seconds) : m_S(seconds) {}
    /// The whole seconds since the epoch of an instant (milliseconds / 1000, truncated toward zero).
    Time(const EpochTimeMs& t) : m_S(static_cast<double>(t.count() / 1000)) {}
    constexpr double s() const { return m_S; }
    friend constexpr bool operator==(const Time&, const Time&) = default;
    friend constexpr auto operator<=>(const Time&, const Time&) = default;

private:
    double m_S = 0.0;
};

} // namespace talv

/// A Time formats as its duration text ("1.5 s", "1m:0s", ...).
template <> struct fmt::formatter<talv::Time> : fmt::formatter<fmt::string_view>
{
    template <typename FormatContext> auto format(const talv::Time& t, FormatContext& ctx) const
    {
        const std::string text = talv::TimeString(t.s());
        return fmt::formatter<fmt::string_view>::format(fmt::string_view(text), ctx);
    }
};

/// A Length formats as its metres in the shortest form that reads back exactly ("12.5"); any format
/// specification is refused.
template <> struct fmt::formatter<talv::Length>
{
    constexpr auto parse(fmt::format_parse_context& ctx)
    {
        auto it = ctx.begin();
        if (it != ctx.end() && *it != '}')
            throw fmt::format_error("invalid format");
        return it;
    }
    template <typename FormatContext> auto format(const talv::Length& l, FormatContext& ctx) const
    {
        return fmt::format_to(ctx.out(), "{}", l.m());
    }
};
