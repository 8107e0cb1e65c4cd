/*
 * Computes how strongly an element responds in a given direction, as a constant, a product of two
 * sinc functions or a lookup in pattern tables. Apart from the constant kind, a world direction is
 * first rotated into the element's own bearing and depression, and each axis then gives one
 * factor. Rectangular elements need Init after a change of size, beam width, frequency or sound
 * speed, because it derives the dependent values and, for the table form, the tables. User
 * elements take their tables from SetBeampattern.
 */
#include "platform/TransducerKinds.h"

#include "core/Logger.h"
#include "numerics/SpecialFunctions.h"
#include "platform/Beampattern.h"
#include "processing/BeamWidth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace talv
{

namespace
{
constexpr double kHalfPi = std::numbers::pi / 2.0;
} // namespace

// One axis of a rectangular element: the beam width from the size (units 0) or the size from the beam
// width (units 1) at the element's centre frequency and sound speed.
template <typename AngleKind>
bool RectangularTransducer::DeriveExtent(std::int32_t units, double& size, AngleKind& beamWidth) const
{
    // A size of 0.1 m at 1500 m/s and 10000 Hz gives 0.88 * 1500 / 1000 = 1.32 rad, about 75.6
    // degrees.
    if (units == 0)
    {
        beamWidth = AngleKind::FromRad(ApertureBeamWidthRad(m_SoundSpeed, m_Frequency, size));
        return true;
    }
    if (units == 1)
    {
        // Passes the same factor that ApertureBeamWidthRad uses, so both directions follow one
        // rule.
        size = CalcLinearWidth(m_SoundSpeed, m_Frequency, beamWidth, BEAM_WIDTH_FACTOR);
        return true;
    }
    return false;
}

// ---- Omnidirectional ----

OmniTransducer::OmniTransducer()
{
    // Written straight to the members because this class's own beam-width setters discard their
    // argument.
    m_HorBeamWidth = HorAngle(180.0);
    m_VerBeamWidth = VerAngle(180.0);
    m_HorUnits = 1;
    m_VerUnits = 1;
}

double OmniTransducer::GetDirectivity(double /*frequency*/, double /*distance*/, const HorAngle& /*bearing*/,
                                      const VerAngle& /*depression*/) const
{
    return 1.0;
}

double OmniTransducer::GetDirectivityToward(double /*frequency*/, double /*distance*/,
                                            const Eigen::Vector2d& /*horizontal*/,
                                            const VerAngle& /*depression*/) const
{
    return 1.0;
}

// Reports success although nothing is stored, so code that sets beam widths on any kind of element
// need not single this one out.
bool OmniTransducer::SetHorBeamWidth(const HorAngle& /*width*/)
{
    return true;
}

bool OmniTransducer::SetVerBeamWidth(const VerAngle& /*width*/)
{
    return true;
}

// ---- Rectangular piston, formula ----

RectangularTransducer::RectangularTransducer()
{
    // SetWidth and SetHeight also mark the size as the given quantity, so Init derives the beam
    // widths from it.
    SetWidth(Length(0.01));
    SetHeight(Length(0.01));
}

// Each factor is 1 on the axis and can turn negative in the side lobes. With f = 15000 Hz, c =
// 1500 m/s and a width of 0.2 m, halfK is about 31.4; at a bearing of 30 degrees the argument is
// pi and the response is zero.
double RectangularTransducer::DiLocal(double frequency, double localBearingRad,
                                      double localDepressionRad) const
{
    const double halfK = std::numbers::pi * frequency / m_SoundSpeed; // k / 2
    return math::Sinc(halfK * m_Width * std::sin(localBearingRad)) *
           math::Sinc(halfK * m_Height * std::sin(localDepressionRad));
}

double RectangularTransducer::GetDi(double frequency, double /*unused*/, HorAngle bearing,
                                    VerAngle depression) const
{
    double localDepression;
    double localBearing;
    m_Conversion.ConvertRad(bearing.rad(), depression.rad(), localDepression, localBearing);
    // The conversion returns depression first, while DiAtLocal takes bearing first. Both are plain
    // doubles, so a swap would compile unnoticed.
    return DiAtLocal(frequency, localBearing, localDepression);
}

// The cut-off is needed because the sine is symmetric about 90 degrees: 120 degrees would
// otherwise give the same response as 60 and put a false lobe behind the element.
double RectangularTransducer::DiAtLocal(double frequency, double localBearingRad,
                                        double localDepressionRad) const
{
    // Exactly 90 degrees off axis is inside; the negated test also sends NaN to 0.
    if (!(std::abs(localBearingRad) <= kHalfPi && std::abs(localDepressionRad) <= kHalfPi))
    {
        return 0.0;
    }
    return DiLocal(frequency, localBearingRad, localDepressionRad);
}

double RectangularTransducer::GetDirectivity(double frequency, double distance, const HorAngle& bearing,
                                             const VerAngle& depression) const
{
    return GetDi(frequency, distance, bearing, depression);
}

double RectangularTransducer::GetDirectivityToward(double frequency, double /*distance*/,
                                                   const Eigen::Vector2d& horizontal,
                                                   const VerAngle& depression) const
{
    double localDepression;
    double localBearing;
    m_Conversion.ConvertDir(horizontal.x(), horizontal.y(), depression.rad(), localDepression, localBearing);
    return DiAtLocal(frequency, localBearing, localDepression);
}

HorAngle RectangularTransducer::HorBeamWidth() const
{
    return m_HorBeamWidth;
}

VerAngle RectangularTransducer::VerBeamWidth() const
{
    return m_VerBeamWidth;
}

// Works from m_Width at the given sound speed and frequency, unlike the overload without
// arguments, which returns the stored angle. If a beam width was set, m_Width is right only after
// Init.
HorAngle RectangularTransducer::HorBeamWidth(double soundSpeed, double frequency) const
{
    return HorAngle::FromRad(ApertureBeamWidthRad(soundSpeed, frequency, m_Width));
}

VerAngle RectangularTransducer::VerBeamWidth(double soundSpeed, double frequency) const
{
    return VerAngle::FromRad(ApertureBeamWidthRad(soundSpeed, frequency, m_Height));
}

bool RectangularTransducer::Init()
{
    if (!DeriveExtent(m_HorUnits, m_Width, m_HorBeamWidth) ||
        !DeriveExtent(m_VerUnits, m_Height, m_VerBeamWidth))
    {
        LogErrorFmt("Rectangular transducer - internal error for units");
        return false;
    }
    GenNormal();
    return true;
}

// ---- Pattern tables ----

double PatternTable::Lookup(const std::vector<double>& table, double a) const
{
    const double minDeg = m_MinAngle.deg();
    const double maxDeg = m_MaxAngle.deg();
    const std::size_t n = table.size();
    // Negated so that a NaN angle gives 0 too and never reaches the conversion to an index.
    if (!(a >= minDeg && a <= maxDeg) || n == 0)
    {
        return 0.0;
    }
    const double step = m_AngleStep.deg();
    // Entries are evenly spaced from the minimum. With a minimum of -90 and a step of 0.1, an
    // angle of 0.25 gives x = 902.5, so the result lies halfway between entries 902 and 903.
    const double x = (a - minDeg) / step;
    // x lies in [0, n - 1] up to rounding; the last entry also serves a = max exactly.
    const std::size_t i = std::min(static_cast<std::size_t>(x), n - 1);
    // Keeps table[i + 1] below inside the table.
    if (i >= n - 1)
    {
        return table[n - 1];
    }
    const double f = std::abs(x - static_cast<double>(i));
    return table[i] + f * (table[i + 1] - table[i]);
}

double PatternTable::TableDirectivity(const math::RotationConversion<double>& conversion,
                                      const HorAngle& bearing, const VerAngle& depression) const
{
    double localDepression;
    double localBearing;
    conversion.ConvertRad(bearing.rad(), depression.rad(), localDepression, localBearing);
    return TableAtLocal(localDepression, localBearing);
}

double PatternTable::TableDirectivity(const math::RotationConversion<double>& conversion,
                                      const Eigen::Vector2d& horizontal, const VerAngle& depression) const
{
    double localDepression;
    double localBearing;
    conversion.ConvertDir(horizontal.x(), horizontal.y(), depression.rad(), localDepression, localBearing);
    return TableAtLocal(localDepression, localBearing);
}

// The pattern is the product of a horizontal and a vertical cut, so an angle outside the range on
// either axis makes the whole result 0. The tables are indexed in degrees, hence the conversion.
double PatternTable::TableAtLocal(double localDepressionRad, double localBearingRad) const
{
    return Lookup(m_DiHorizontal, localBearingRad * RAD_TO_DEG) *
           Lookup(m_DiVertical, localDepressionRad * RAD_TO_DEG);
}

// ---- Rectangular piston, table ----

RectangularTransducerLut::RectangularTransducerLut()
{
    m_MinAngle = Angle(-90.0);
    m_MaxAngle = Angle(90.0);
    m_NumAngles = 1801;
    m_AngleStep = Angle(0.1);
}

bool RectangularTransducerLut::Init()
{
    // Tabulate with the element unrotated, so world and local angles agree.
    SetAngles(VerAngle(0.0), HorAngle(0.0));
    // Has to run before the tables are filled, because DiLocal reads the width and height that it
    // settles.
    if (!RectangularTransducer::Init())
    {
        return false;
    }
    // At least two entries, so that n - 1 is never a zero divisor.
    const std::size_t n = std::max<std::uint64_t>(m_NumAngles, 2);
    m_AngleStep = Angle((m_MaxAngle.deg() - m_MinAngle.deg()) / static_cast<double>(n - 1));
    m_DiHorizontal.resize(n);
    m_DiVertical.resize(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        // The last angle is the maximum exactly, not the sum of n - 1 rounded steps.
        const double deg =
            i + 1 == n ? m_MaxAngle.deg() : m_MinAngle.deg() + static_cast<double>(i) * m_AngleStep.deg();
        const double rad = deg * DEG_TO_RAD;
        const bool inside = std::abs(deg) <= 90.0;
        // Each axis is tabulated with the other at zero, where the other sinc is 1. The product of
        // two entries therefore equals DiLocal at those angles, and values between entries are
        // interpolated.
        m_DiHorizontal[i] = inside ? DiLocal(m_Frequency, rad, 0.0) : 0.0;
        m_DiVertical[i] = inside ? DiLocal(m_Frequency, 0.0, rad) : 0.0;
    }
    SetAngles(m_Depression, m_Bearing);
    return true;
}

// The frequency argument is ignored: the tables hold the pattern at the m_Frequency and
// m_SoundSpeed in force when Init ran.
double RectangularTransducerLut::GetDirectivity(double /*frequency*/, double /*distance*/,
                                                const HorAngle& bearing, const VerAngle& depression) const
{
    return TableDirectivity(m_Conversion, bearing, depression);
}

double RectangularTransducerLut::GetDirectivityToward(double /*frequency*/, double /*distance*/,
                                                      const Eigen::Vector2d& horizontal,
                                                      const VerAngle& depression) const
{
    return TableDirectivity(m_Conversion, horizontal, depression);
}

// ---- User pattern ----

UserTransducer::UserTransducer()
{
    SetWidth(Length(0.01));
    SetHeight(Length(0.01));
}

bool UserTransducer::SetBeampattern(const std::vector<double>& horizontal,
                                    const std::vector<double>& vertical, Angle minAngle, Angle maxAngle)
{
    // Checked before any member changes, so a refused pattern leaves the earlier tables and range
    // in use.
    if (const std::string fault = BeampatternFault(horizontal, vertical, minAngle, maxAngle); !fault.empty())
    {
        LogErrorFmt("User transducer - {}", fault);
        return false;
    }
    // One step, taken from the horizontal count, serves both tables in Lookup, so both must cover
    // the same angles with equal counts. 181 entries from -90 to 90 degrees give a step of 1
    // degree.
    const double step = (maxAngle.deg() - minAngle.deg()) / static_cast<double>(horizontal.size() - 1);
    m_NumAngles = horizontal.size();
    m_MinAngle = minAngle;
    m_MaxAngle = maxAngle;
    m_AngleStep = Angle(step);
    m_DiHorizontal = horizontal;
    m_DiVertical = vertical;
    return true;
}

// Neither the frequency nor the element's size affects the result, and an empty table gives 0.
double UserTransducer::GetDirectivity(double /*frequency*/, double /*distance*/, const HorAngle& bearing,
                                      const VerAngle& depression) const
{
    return TableDirectivity(m_Conversion, bearing, depression);
}

double UserTransducer::GetDirectivityToward(double /*frequency*/, double /*distance*/,
                                            const Eigen::Vector2d& horizontal,
                                            const VerAngle& depression) const
{
    return TableDirectivity(m_Conversion, horizontal, depression);
}

} // namespace talv
