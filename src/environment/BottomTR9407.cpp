/*
 * Computes plane-wave reflection and scattering strength for a fluid sediment from the numbers in
 * m_Current, which are read again on each call, so no derived value is cached. ScatterStrength
 * turns a stored frequency into a wavenumber, finds the RMS slope there, and blends a medium and a
 * large roughness result by that slope before adding volume scattering. The medium result is
 * itself a blend of Kirchhoff near vertical and the slope-averaged, shadowed perturbation term at
 * lower angles. Frequencies must be set before ScatterStrength gives anything but 0, whereas
 * Reflection and RmsHeight need just the sediment.
 */
#include "environment/BottomTR9407.h"

#include "environment/BoundaryCommon.h"
#include "numerics/SpecialFunctions.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace talv
{

namespace
{
constexpr double kPi = std::numbers::pi;
constexpr double kSqrtPi = 1.772453850905516;
// Sound speed behind the acoustic wavenumber of the scattering strength, m/s.
constexpr double kScatterSoundSpeed = 1528.0;

// SlopeAvgInt shifts an angle by a slope and can leave the quadrant: 3 degrees less 5 would be -2,
// which is evaluated at 1 degree instead.
double Clamp1To90Degrees(double theta)
{
    return std::clamp(theta, DEG_TO_RAD, kPi / 2.0);
}
} // namespace

BottomTR9407::BottomTR9407()
{
    m_RefLength = 0.01;
    Bottom::SetBottomType(eFineSand);
}

bool BottomTR9407::SetFreq(double freq)
{
    return BottomTR9407::SetFreq(std::vector<double>{freq});
}

bool BottomTR9407::SetFreq(const std::vector<double>& freqs)
{
    // Out-of-range frequencies are merely noted; whether the list is accepted is left to the base
    // class.
    boundary::NoteFrequenciesOutsideTR9407(freqs, "Bottom");
    return Bottom::SetFreq(freqs);
}

std::complex<double> BottomTR9407::Kappa2() const
{
    const std::complex<double> kappa(1.0 / Nu(), Delta() / Nu());
    return kappa * kappa;
}

// alpha is Gam() / 2 - 1, so the factors alpha and 1 - alpha need a spectral exponent strictly
// between 2 and 4. An exponent of 3 gives alpha = 0.5.
double BottomTR9407::Ch2() const
{
    const double alpha = Alpha(Gam());
    return 2.0 * kPi * W2() * math::Gamma(2.0 - alpha) * std::pow(2.0, -2.0 * alpha) /
           (std::pow(m_RefLength, Gam()) * alpha * (1.0 - alpha) * math::Gamma(1.0 + alpha));
}

double BottomTR9407::Qc(double k) const
{
    const double alpha = Alpha(Gam());
    return std::pow(2.0, 1.0 - 2.0 * alpha) * Ch2() * std::pow(k, 2.0 * (1.0 - alpha));
}

// For alpha = 0.5, inner is 8 * 0.25 * Gamma(1.5) / (Gamma(1) Gamma(0.5) Gamma(2)) = 1, so the
// result is 1 too.
double BottomTR9407::AAlpha() const
{
    const double alpha = Alpha(Gam());
    const double inner = 8.0 * alpha * alpha * math::Gamma(0.5 + 1.0 / (2.0 * alpha)) /
                         (math::Gamma(1.0 / (2.0 * alpha)) * math::Gamma(0.5) * math::Gamma(1.0 / alpha));
    return std::pow(inner, 2.0 * alpha);
}

// The weight is 0.5 at 7 degrees, about 0.88 at 6 and about 0.12 at 8.
double BottomTR9407::MediumWeight(double s)
{
    // Blend around an RMS slope of 7 degrees with a width of 0.5 degree.
    return 1.0 / (1.0 + std::exp((std::atan(s) - 0.12217304763960307) / 0.008726646259971648));
}

// With a positive loss parameter the principal root has a positive imaginary part, also below the
// critical angle, where the real part under the root turns negative.
std::complex<double> BottomTR9407::p_theta(double theta) const
{
    const double c = std::cos(theta);
    return std::sqrt(Kappa2() - c * c);
}

std::complex<double> BottomTR9407::r_theta(double theta) const
{
    const std::complex<double> z = Rho() * std::sin(std::fabs(theta)) / p_theta(theta);
    return (z - 1.0) / (z + 1.0);
}

std::complex<double> BottomTR9407::y_theta(double theta) const
{
    const double rho = Rho();
    const double c = std::cos(theta);
    const std::complex<double> d = rho * std::sin(std::fabs(theta)) + p_theta(theta);
    return (rho * rho + (rho - 1.0) * (rho - 1.0) * c * c - Kappa2()) / (d * d);
}

double BottomTR9407::RmsSlope(double alpha, double k) const
{
    const double s2 = std::pow(2.0 * kPi * W2() * std::pow(m_RefLength, -Gam()), 1.0 / alpha) *
                      std::pow(k * k / alpha, (1.0 - alpha) / alpha) / (2.0 * (1.0 - alpha));
    return std::sqrt(s2);
}

double BottomTR9407::ShadowCorrect(double theta, double s)
{
    double x = std::tan(std::fabs(theta)) / s;
    double e = 0.0;
    // A tiny x replaces 0 to avoid dividing by zero below; l then becomes huge and the factor
    // drops to practically 0.
    if (x == 0.0)
    {
        x = 1e-16;
        e = std::exp(-1e-32);
    }
    else
    {
        e = std::exp(-x * x);
    }
    const double l = (e / kSqrtPi - (1.0 - math::Erf(x)) * x) / (4.0 * x);
    // For l at or below 0.01 the factor would be 0.99 or more, so it is taken as 1.
    return l > 0.01 ? (1.0 - std::exp(-2.0 * l)) / (2.0 * l) : 1.0;
}

double BottomTR9407::SlopeAvgInt(double k, double theta, TermFn f) const
{
    const double s = RmsSlope(Alpha(Gam()), k);
    // 1.224745 is sqrt(3/2), the outer Gauss-Hermite node. The three weights add up to sqrt(pi),
    // so a constant f comes back unchanged.
    const double d = 1.224745 * s;
    const double t = std::fabs(theta);
    const double t0 = Clamp1To90Degrees(t);
    const double t1 = Clamp1To90Degrees(t - d);
    const double t2 = Clamp1To90Degrees(t + d);
    return (0.29541 * (this->*f)(k, t1) + 1.181636 * (this->*f)(k, t0) + 0.29541 * (this->*f)(k, t2)) /
           kSqrtPi;
}

double BottomTR9407::Kirchhoff(double k, double theta) const
{
    const double t = std::fabs(theta);
    double sn = 1.0;
    double cs = 6.123233995736766e-17;
    // Angles beyond 90 degrees keep the vertical values set above.
    if (t <= kPi / 2.0)
    {
        sn = std::sin(t);
        cs = std::cos(t);
    }
    const double alpha = Alpha(Gam());
    const double qc = Qc(k);
    const double a = AAlpha();
    const double r90 = std::abs(r_theta(kPi / 2.0));
    const double num =
        qc * math::Gamma(1.0 / alpha) * std::pow(a, 0.5 + 1.0 / (2.0 * alpha)) * r90 * r90 / (2.0 * alpha);
    const double den =
        25.132741228718345 *
        std::pow(std::pow(cs, 4.0 * alpha) + a * qc * qc * std::pow(sn, 4.0), (1.0 + alpha) / (2.0 * alpha));
    return num / den;
}

double BottomTR9407::RoughnessPerturb(double k, double theta) const
{
    const double t = std::fabs(theta);
    const double c = std::cos(theta);
    const double y = std::abs(y_theta(t));
    // The 0.01 under the root keeps the base above zero at 90 degrees, where the cosine vanishes
    // and the negative exponent would otherwise blow up.
    return 4.0 * std::pow(k, 4.0) * std::pow(std::sin(t), 4.0) * y * y * W2() *
           std::pow(m_RefLength * k * std::sqrt(4.0 * c * c + 0.01), -Gam());
}

double BottomTR9407::Composite(double k, double theta) const
{
    const double s = RmsSlope(Alpha(Gam()), k);
    return SlopeAvgInt(k, theta, &BottomTR9407::RoughnessPerturb) * ShadowCorrect(theta, s);
}

double BottomTR9407::RoughnessMedium(double k, double theta) const
{
    const double alpha = Alpha(Gam());
    const double qc = Qc(k);
    // w is the cosine at which Kirchhoff takes over. With alpha = 0.5 and qc = 0.1 it is 104^-0.25
    // = 0.313, about 72 degrees; as qc grows it tends to 0.707, or 45 degrees.
    const double w = std::pow(
        4.0 + 1.0 / (std::pow(AAlpha() * qc * qc, 1.0 / alpha) * std::pow(1000.0, 1.0 / (1.0 + alpha))),
        -0.25);
    const double a = 1.0 / (1.0 + std::exp((std::cos(theta) - w) / 0.0125));
    const double t = std::fabs(theta);
    return a * Kirchhoff(k, t) + (1.0 - a) * Composite(k, t);
}

double BottomTR9407::RoughnessLarge(double k, double theta) const
{
    const double s = RmsSlope(Alpha(Gam()), k);
    const double nu = Nu();
    const double rho = Rho();
    // The fixed angle equals acos(1 / 1.001), so tc stays continuous and above zero for slower
    // sediments.
    const double tc = nu >= 1.001 ? std::acos(1.0 / nu) : 0.044703118131330766;
    const double w = std::abs(r_theta(kPi / 2.0));
    const double tm = std::max(1e-16, std::fabs(theta));
    // o exceeds 1, which keeps sin(pi / o) from going negative. It is 2 at 0.9 tc, where that sine
    // peaks: near 30 degrees for nu = 1.2.
    const double o = 1.0 + 0.81 * (tc / tm) * (tc / tm);
    const double d = 1.0 + (1.0 - 2.0 / rho) / (nu * nu);
    const double x = (tm - kPi / 2.0) / s;
    const double first = 0.026 * w * w / (s * s * std::pow(1.0 + x * x / 2.6, 1.9) * o);
    const double second = 0.04682 * std::pow(s, 1.25) * std::pow(nu, 3.25) * d * d / (1.0 + 3.54 * s / tc) *
                          std::pow(std::sin(kPi / o), 0.7263 * std::pow(s, -1.0 / 3.0));
    return first + second;
}

double BottomTR9407::Roughness(double k, double theta) const
{
    const double v = MediumWeight(RmsSlope(Alpha(Gam()), k));
    const double t = std::fabs(theta);
    return v * RoughnessMedium(k, t) + (1.0 - v) * RoughnessLarge(k, t);
}

// The unnamed wavenumber is there to match TermFn, so that SlopeAvgInt can take this term.
double BottomTR9407::VolumePerturb(double, double theta) const
{
    const double t = std::fabs(theta);
    const std::complex<double> r = r_theta(t);
    const double one = std::abs(1.0 - r * r);
    const double sn = std::sin(theta);
    const std::complex<double> p = p_theta(theta);
    const double p2 = std::norm(p);
    // The 1e-20 avoids 0 / 0 for a lossless sediment, which then yields 0.
    return 5.0 * Delta() * Sigma2() * one * one * sn * sn /
           (std::fabs(2.302585092994046 * Nu() * p2 * p.imag()) + 1e-20);
}

double BottomTR9407::Volume(double k, double theta) const
{
    const double s = RmsSlope(Alpha(Gam()), k);
    return SlopeAvgInt(k, theta, &BottomTR9407::VolumePerturb) * ShadowCorrect(theta, s);
}

void BottomTR9407::Reflection(std::uint64_t, const Angle& grazing, double& magnitude, double& phase) const
{
    const std::complex<double> r = r_theta(grazing.rad());
    magnitude = std::abs(r);
    phase = std::atan2(r.imag(), r.real());
}

double BottomTR9407::RmsHeight() const
{
    const double gamma = Gam();
    return std::sqrt(2.0 * kPi * W2() * math::Gamma(2.0 - gamma / 2.0) *
                     (std::pow(2.0, 2.0 - gamma / 2.0) - 1.0) * std::pow(0.1, gamma - 2.0) / (gamma - 2.0) /
                     std::pow(0.01, gamma));
}

double BottomTR9407::ScatterStrength(std::uint64_t freqIndex, const Angle& incident, const Angle& scattered,
                                     const HorAngle&) const
{
    if (freqIndex >= m_Freqs.size())
    {
        return 0.0;
    }
    const double k = 2.0 * kPi * m_Freqs[freqIndex] / kScatterSoundSpeed;
    // The two directions collapse into one mean grazing angle, e.g. -20 and 40 degrees give 30;
    // azimuth has no effect.
    const double theta = (std::fabs(incident.deg()) + std::fabs(scattered.deg())) / 2.0 * DEG_TO_RAD;
    const double s = RmsSlope(Alpha(Gam()), k);
    const double v = MediumWeight(s);
    return v * RoughnessMedium(k, theta) + (1.0 - v) * RoughnessLarge(k, theta) +
           ShadowCorrect(theta, s) * SlopeAvgInt(k, theta, &BottomTR9407::VolumePerturb);
}

} // namespace talv
