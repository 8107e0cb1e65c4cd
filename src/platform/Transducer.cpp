/*
 * Holds the state common to transmitting and receiving elements and turns their orientation into a
 * rotation and pointing vectors. Most setters check their value, log a refusal and return false
 * with the old value kept. Size and beam width are two ways to give the same extent: the setter
 * called last marks which one counts, and the element kinds work out the other. The static Taylor
 * patterns stand apart and use no element state.
 */
#include "platform/Transducer.h"

#include "core/Logger.h"
#include "numerics/SpecialFunctions.h"
#include "numerics/Units.h"

#include <cmath>
#include <numbers>

namespace talv
{

namespace
{
bool PositiveFinite(double x)
{
    return std::isfinite(x) && x > 0.0;
}

// acosh(x) in the form the Taylor patterns use: ln(x + sqrt(|x^2 - 1|)).
double TaylorAcosh(double x)
{
    // The absolute value keeps the root real for x below 1, which TaylorConstants reaches when S
    // is under about 3 dB. For x = 0.707 the root is 0.707 and the result is ln(1.414), about
    // 0.347.
    return std::log(x + std::sqrt(std::abs(x * x - 1.0)));
}

struct STaylorConstants
{
    double A2; // A squared
    double B;
};

STaylorConstants TaylorConstants(double S)
{
    const double R = std::pow(10.0, S / 20.0);
    const double acoshR = TaylorAcosh(R);
    const double acoshR2 = TaylorAcosh(R / std::numbers::sqrt2);
    const double A = acoshR / std::numbers::pi;
    const double B = (2.0 / std::numbers::pi) * std::sqrt(acoshR * acoshR - acoshR2 * acoshR2);
    return {A * A, B};
}
} // namespace

double ApertureBeamWidthRad(double c, double f, double aperture)
{
    return BEAM_WIDTH_FACTOR * c / (f * aperture);
}

// Brings the rotation in line with the default angles. The normals stay zero here, since they are
// filled by GenNormal.
Transducer::Transducer()
{
    m_Conversion.SetAngles(m_Bearing, m_Depression, m_Roll, m_Pitch, m_Yaw);
}

double Transducer::GetDirectivityToward(double frequency, double distance, const Eigen::Vector2d& horizontal,
                                        const VerAngle& depression) const
{
    return GetDirectivity(frequency, distance, HorAngle::FromRad(std::atan2(horizontal.y(), horizontal.x())),
                          depression);
}

bool Transducer::SetAngles(const VerAngle& depression, const HorAngle& bearing)
{
    // The qualified call stays in this class even if a derived class overrides the five-angle
    // form.
    return Transducer::SetAngles(depression, bearing, Angle(0.0), Angle(0.0), Angle(0.0));
}

bool Transducer::SetAngles(const VerAngle& depression, const HorAngle& bearing, const Angle& roll,
                           const Angle& pitch, const Angle& yaw)
{
    m_Depression = depression;
    m_Bearing = bearing;
    m_Roll = roll;
    m_Pitch = pitch;
    m_Yaw = yaw;
    // Must come before GenNormal, which reads the matrix set up here.
    m_Conversion.SetAngles(bearing, depression, roll, pitch, yaw);
    GenNormal();
    return true;
}

// Zero is accepted, NaN and infinity are not. Clearing m_HorUnits makes the width the given
// quantity, so a beam width set earlier no longer counts once the extents are derived again.
bool Transducer::SetWidth(const Length& width)
{
    if (!(std::isfinite(width.m()) && width.m() >= 0.0))
    {
        LogErrorFmt("Transducer - Element width {}m is invalid", UnitsSI(width.m()));
        return false;
    }
    m_Width = width.m();
    m_HorUnits = 0;
    return true;
}

Length Transducer::Width() const
{
    return Length(m_Width);
}

bool Transducer::SetHeight(const Length& height)
{
    if (!(std::isfinite(height.m()) && height.m() >= 0.0))
    {
        LogErrorFmt("Transducer - Element height {}m is invalid", UnitsSI(height.m()));
        return false;
    }
    m_Height = height.m();
    m_VerUnits = 0;
    return true;
}

Length Transducer::Height() const
{
    return Length(m_Height);
}

// Only the beam width changes here; m_Width keeps its old value until an element kind derives it
// from the new angle.
bool Transducer::SetHorBeamWidth(const HorAngle& width)
{
    if (!PositiveFinite(width.deg()))
    {
        LogErrorFmt("Transducer - Attempted to set horizontal beamwidth of {} degrees", width.deg());
        return false;
    }
    m_HorBeamWidth = width;
    m_HorUnits = 1;
    return true;
}

bool Transducer::SetVerBeamWidth(const VerAngle& width)
{
    if (!PositiveFinite(width.deg()))
    {
        LogErrorFmt("Transducer - Attempted to set vertical beamwidth of {} degrees", width.deg());
        return false;
    }
    m_VerBeamWidth = width;
    m_VerUnits = 1;
    return true;
}

HorAngle Transducer::HorBeamWidth() const
{
    return m_HorBeamWidth;
}

VerAngle Transducer::VerBeamWidth() const
{
    return m_VerBeamWidth;
}

HorAngle Transducer::HorBeamWidth(double /*soundSpeed*/, double /*frequency*/) const
{
    return HorBeamWidth();
}

VerAngle Transducer::VerBeamWidth(double /*soundSpeed*/, double /*frequency*/) const
{
    return VerBeamWidth();
}

bool Transducer::Update()
{
    return true;
}

bool Transducer::SetBeampattern(const std::vector<double>& /*horizontal*/,
                                const std::vector<double>& /*vertical*/, Angle /*minAngle*/,
                                Angle /*maxAngle*/)
{
    return true;
}

void Transducer::GenNormal()
{
    // The element axis (1, 0, 0) turned by the element's orientation; the first row of the world-to-element
    // matrix is that vector.
    m_NormalLocal = m_Conversion.GetMatrix().row(0).transpose();
    // The local frame has z up and the world frame z down, so (0.6, 0, 0.8) becomes (0.6, 0,
    // -0.8).
    m_NormalWorld = Eigen::Vector3d(m_NormalLocal.x(), m_NormalLocal.y(), -m_NormalLocal.z());
}

bool Transducer::SetFrequency(double frequency)
{
    if (!PositiveFinite(frequency))
    {
        LogErrorFmt("Source - Frequency out of bounds");
        return false;
    }
    m_Frequency = frequency;
    return true;
}

bool Transducer::SetBandwidth(double bandwidth)
{
    if (!PositiveFinite(bandwidth))
    {
        LogErrorFmt("Source - Bandwidth out of bounds");
        return false;
    }
    m_Bandwidth = bandwidth;
    return true;
}

bool Transducer::SetSoundSpeed(double soundSpeed)
{
    if (!PositiveFinite(soundSpeed))
    {
        LogErrorFmt("Transducer - Sound speed of {} is invalid", soundSpeed);
        return false;
    }
    m_SoundSpeed = soundSpeed;
    return true;
}

bool Transducer::SetPosition(const Eigen::Vector3d& position)
{
    m_Position = position;
    return true;
}

void Transducer::Angles(VerAngle& depression, HorAngle& bearing) const
{
    depression = m_Depression;
    bearing = m_Bearing;
}

// Roll and pitch have no part in this sum, whereas the normals take in all five angles.
HorAngle Transducer::BearingWorld() const
{
    return m_Bearing + HorAngle(m_Yaw);
}

// The order is the reverse of the other overload's: the default 10000 Hz and 1000 Hz give {10500,
// 9500} here.
std::pair<double, double> Transducer::FreqLimits() const
{
    return {m_Frequency + m_Bandwidth / 2.0, m_Frequency - m_Bandwidth / 2.0};
}

bool Transducer::FreqLimits(double& lower, double& upper) const
{
    lower = m_Frequency - m_Bandwidth / 2.0;
    upper = m_Frequency + m_Bandwidth / 2.0;
    return true;
}

double Transducer::Taylor(double a, int nBar, double S, const Angle& theta)
{
    const auto [A2, B] = TaylorConstants(S);
    const double sigma = nBar / std::sqrt(A2 + (nBar - 0.5) * (nBar - 0.5));
    const double u = B * sigma * theta.rad() / a;
    double P = 1.0;
    double Q = 1.0;
    // Q divides out the zeros that the sinc has at u = 1 to nBar - 1, and P puts zeros at the
    // Taylor positions instead. With nBar = 1 the loop does not run and a plain sinc remains.
    for (int n = 1; n < nBar; ++n)
    {
        const double us = u / sigma;
        P *= 1.0 - us * us / (A2 + (n - 0.5) * (n - 0.5));
        const double un = u / n;
        Q *= 1.0 - un * un;
    }
    return math::Sinc(std::numbers::pi * u) * P / Q;
}

double Transducer::GetDINearField(double /*unused*/, double a, double S, double k, const Angle& theta)
{
    const auto [A2, B] = TaylorConstants(S);
    const double sigma = 2.0 / std::sqrt(A2 + 2.25);
    const double aEff = k < 1.0 ? a : a / k;
    const double kEff = k < 1.0 ? 1.0 : k;
    const double u = B * sigma * theta.rad() / aEff;
    const double us = u / sigma;
    double result = math::Sinc(std::numbers::pi * u) * (1.0 - us * us / (A2 + 0.25)) / (1.0 - u * u);
    // The taper divides by the aperture as given, not the effective one.
    const double t = 2.0 * std::abs(std::sin(theta.rad()) * kEff) / a - 1.0;
    // The taper starts at a factor of 1, so the pattern has no jump. With a = 0.2 and kEff = 1 it
    // begins at a sine of 0.1; a sine of 0.3 gives t = 2 and a factor of about 0.37.
    if (t > 0.0)
    {
        result *= std::exp(-t / 2.0);
    }
    return result;
}

Projector::Projector()
{
    // Assigned in the body because the member belongs to a virtual base and cannot be named in
    // this initializer list.
    m_SrcRcvType = 0;
}

bool Projector::SetSL(double sl)
{
    if (!PositiveFinite(sl))
    {
        LogErrorFmt("Source - SL out of bounds");
        return false;
    }
    m_SL = sl;
    return true;
}

// A finite dB value can still overflow as a ratio, from roughly 6165 dB up, so the power is tested
// as well. 120 dB gives 1e6, the default level.
bool Projector::SetSLdB(double dB)
{
    if (!PositiveFinite(dB) || !std::isfinite(std::pow(10.0, dB / 20.0)))
    {
        LogErrorFmt("Source - SL out of bounds");
        return false;
    }
    m_SL = std::pow(10.0, dB / 20.0);
    return true;
}

double Projector::GetSLdB() const
{
    return 20.0 * std::log10(m_SL);
}

Receiver::Receiver()
{
    m_SrcRcvType = 1;
}

} // namespace talv
