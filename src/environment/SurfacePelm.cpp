/*
 * Turns a frequency, a wind speed, two grazing angles and an azimuth into one linear scattering
 * value. ScatterStrength passes the angles in radians to ComputeSrf, which forms both roughness
 * terms, picks or mixes them by geometry, multiplies by the bubble loss and adds the bubble
 * scattering. The Compute functions are static and keep no state, so the wind speed is the only
 * input taken from the object.
 */
#include "environment/SurfacePelm.h"

#include <algorithm>
#include <cmath>

namespace talv
{

namespace
{
// The model's own truncated forms of pi, 2 pi and 4 pi.
constexpr double kPelmPi = 3.1415926535897;
constexpr double kPelmTwoPi = 6.2831853071794;
constexpr double kPelmFourPi = 12.5663706143588;

// |C1^2 + C2^2 - 2 C1 C2 cos phi|: squared horizontal length of the scattering vector (over k^2).
double HorizontalQ(double theta1, double theta2, double phi)
{
    const double c1 = std::cos(theta1);
    const double c2 = std::cos(theta2);
    // Equal angles at zero azimuth give 0 in exact arithmetic, which rounding could push just
    // below; fabs keeps the callers' square roots from giving NaN. With both angles at 60 degrees
    // and azimuth pi the result is 0.25 + 0.25 + 0.5 = 1.
    return std::fabs(c1 * c1 + c2 * c2 - 2.0 * c1 * c2 * std::cos(phi));
}
} // namespace

bool SurfacePelm::SetFreq(double freq)
{
    return SurfacePelm::SetFreq(std::vector<double>{freq});
}

bool SurfacePelm::SetFreq(const std::vector<double>& freqs)
{
    return Surface9407::SetFreq(freqs);
}

double SurfacePelm::ScatterStrength(double freqHz, const Angle& incident, const Angle& scattered,
                                    const HorAngle& azimuth) const
{
    return ComputeSrf(freqHz, m_WindSpeed, false, incident.rad(), scattered.rad(), azimuth.rad());
}

double SurfacePelm::ComputeRMSSlope(double windSpeed)
{
    // Below about 0.69 m/s the logarithm turns negative and the root would be NaN, so a constant
    // slope holds up to 1 m/s. The squared slope is 0.0034 there and about 0.00341 just above, so
    // the step is small.
    if (windSpeed > 1.0)
    {
        return std::sqrt(0.0046 * std::log(2.1 * windSpeed * windSpeed));
    }
    return 0.058309518948453;
}

double SurfacePelm::ComputeWindFriction(double windSpeed)
{
    return 1.31 * std::pow(windSpeed, 0.77);
}

double SurfacePelm::ComputeSpectrum(double K, double windSpeed, double)
{
    const double kc = K / 100.0;
    if (kc < 1e-12)
    {
        return 0.0;
    }
    // This equals 980 / 120^2, the value the formula below gives at 1 m/s, so the branches meet
    // and zero wind causes no division by zero.
    double c0 = 0.06805555555555555;
    if (windSpeed >= 1.0)
    {
        const double u = 1.2 * windSpeed * 100.0;
        c0 = 980.0 / (u * u);
    }
    const double d = c0 / kc;
    // The factor exp(-d * d) is at most exp(-100) from here on, so the spectrum is cut to zero at
    // these long waves.
    if (d >= 10.0)
    {
        return 0.0;
    }
    // The power of 1.7 peaks at d = 1, where K = 100 c0: about 0.068 rad/m for a wind of 10 m/s.
    const double sd = std::sqrt(d) - 1.0;
    return 6.75e-4 * std::exp(-d * d) * std::pow(1.7, std::exp(-1.22 * sd * sd)) /
           (std::pow(kc, 2.5) * std::sqrt(c0)) * 1e-6;
}

double SurfacePelm::ComputeSrfKA(double, double windSpeed, double theta1, double theta2, double phi)
{
    const double s = ComputeRMSSlope(windSpeed);
    // 0.0034 is the square of the constant slope from ComputeRMSSlope, so the two must change
    // together.
    const double s2 = windSpeed > 1.0 ? s * s : 0.0034;
    const double sn1 = std::sin(std::fabs(theta1));
    const double sn2 = std::sin(std::fabs(theta2));
    const double c1 = std::cos(theta1);
    // The small offset keeps the divisions below finite when both grazing angles are zero.
    const double d = s * std::fabs(sn1 + sn2) + 1e-12;
    const double q = HorizontalQ(theta1, theta2, phi);
    return std::exp(-q / (d * d)) * (0.5 * s2 * c1 * c1 + sn1 * sn1) / (kPelmTwoPi * d * d);
}

double SurfacePelm::ComputeSrfCR(double k, double windSpeed, double theta1, double theta2, double phi)
{
    const double s = ComputeRMSSlope(windSpeed);
    const double s2 = windSpeed > 1.0 ? s * s : 0.0034;
    const double sn1 = std::sin(std::fabs(theta1));
    const double sn2 = std::sin(std::fabs(theta2));
    const double c1 = std::cos(theta1);
    const double c2 = std::cos(theta2);
    const double cp = std::cos(phi);
    const double sp = std::sin(phi);
    const double t = sn1 * sn1 * sn2 * sn2 +
                     0.5 * s2 * (sn1 * sn1 * c2 * c2 - 4.0 * sn1 * sn2 * c1 * c2 * cp) +
                     0.25 * s2 * s2 * c1 * c1 * c2 * c2 * (sp * sp + 3.0 * cp * cp);
    // Towards the specular direction the Bragg wavenumber falls to zero; the floor keeps the final
    // division defined.
    const double bragg = std::max(1e-8, k * std::sqrt(HorizontalQ(theta1, theta2, phi)));
    const double w = ComputeSpectrum(bragg, windSpeed);
    return k * k * k * k * t * w / (kPelmPi * bragg);
}

double SurfacePelm::ComputeBubbleScat(double f, double windSpeed, bool, double theta1, double theta2, double)
{
    const double s1 = std::fabs(theta1) < 1e-12 ? 1e-12 : std::fabs(std::sin(theta1));
    const double s2 = std::fabs(theta2) < 1e-12 ? 1e-12 : std::fabs(std::sin(theta2));
    const double fk = f / 1000.0;
    double beta = 0.0;
    if (windSpeed < 11.0)
    {
        beta = std::pow(10.0, 0.4701 * windSpeed - 5.2577) * std::pow(f / 25000.0, 0.85);
    }
    else
    {
        beta = 6.025 * std::pow(windSpeed / 11.0, 3.5) * std::pow(f / 25000.0, 0.85);
    }
    const double scale = 0.0136 * beta / (0.0255 * std::pow(fk, 1.0 / 3.0) * kPelmFourPi);
    const double x1 = beta / s1;
    const double x2 = beta / s2;
    double b = 0.0;
    // The first form divides by x1 - x2, which vanishes when the sines are equal, so sines within
    // 1e-5 of each other take a form without that difference.
    if (std::fabs(s1 - s2) > 1e-5)
    {
        b = (1.0 - std::exp(-2.0 * (x1 + x2))) / (x1 + x2) -
            (std::exp(-2.0 * x1) - std::exp(-2.0 * x2)) / (x1 - x2);
    }
    else
    {
        b = (1.0 - std::exp(-4.0 * x1) + 8.0 * x1 * std::exp(-2.0 * x1)) / (2.0 * x1);
    }
    return b * scale;
}

double SurfacePelm::ComputeBubbleAtten(double f, double windSpeed, bool, double theta1, double theta2)
{
    // The added 0.01 keeps the slant paths finite at zero grazing angle.
    const double a1 = std::fabs(std::sin(theta1)) + 0.01;
    const double a2 = std::fabs(std::sin(theta2)) + 0.01;
    const double fk = f / 1000.0;
    double l = 0.0;
    if (windSpeed > 6.0)
    {
        l = 0.00063 * std::pow(windSpeed, 1.57) * std::pow(fk, 0.85);
    }
    else
    {
        // 0.00063 * 6^1.57, so that both branches meet at 6 m/s.
        l = 0.010496342961245944 * std::pow(fk, 0.85) * std::exp(1.2 * (windSpeed - 6.0));
    }
    l *= 0.115129;
    return std::exp(-(l / a1 + l / a2));
}

double SurfacePelm::ComputeSrf(double f, double windSpeed, bool flag, double theta1, double theta2,
                               double phi)
{
    const double k = kPelmTwoPi * f / 1500.0;
    const double ka = ComputeSrfKA(k, windSpeed, theta1, theta2, phi);
    const double cr = ComputeSrfCR(k, windSpeed, std::fabs(theta1), std::fabs(theta2), std::fabs(phi));
    const double s = ComputeRMSSlope(windSpeed);
    const double z = s * std::fabs(std::sin(std::fabs(theta1)) + std::sin(std::fabs(theta2)));
    const double r = std::sqrt(HorizontalQ(theta1, theta2, phi));
    double rough = 0.0;
    // Near the specular direction the facet term stands alone, far from it the Bragg term, and in
    // between the larger plus 0.6 of the smaller. For a 10 m/s wind and both angles at 30 degrees,
    // z is about 0.157: azimuth 0 gives r = 0 and the facet term, 20 degrees gives r = 0.30 and
    // the blend, 180 degrees gives r = 1.73 and the Bragg term.
    if (z > r)
    {
        rough = ka;
    }
    else if (r > 3.0 * z)
    {
        rough = cr;
    }
    else
    {
        rough = ka > cr ? ka + 0.6 * cr : cr + 0.6 * ka;
    }
    return rough * ComputeBubbleAtten(f, windSpeed, flag, theta1, theta2) +
           ComputeBubbleScat(f, windSpeed, flag, theta1, theta2, phi);
}

} // namespace talv
