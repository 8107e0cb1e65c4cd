/*
 * Computes reflection loss and scattering strength of a wind-roughened sea surface from frequency,
 * wind speed and grazing angle. One bubble-loss function serves both: it sets the reflection
 * magnitude and also attenuates the rough-surface part of the scattering. Scattering is the linear
 * sum of a bubble term and a roughness term, the latter blending two formulas around an angle
 * found by search. The overrides convert hertz to kilohertz before calling these components.
 */
#include "environment/Surface9407.h"

#include "environment/BoundaryCommon.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace talv
{

namespace
{
constexpr double kPi = std::numbers::pi;
constexpr double kSin1Degree = 0.01745240643728351;

// Mean-square facet slope and the facet normalisation 4 pi s2; held at their 1 m/s-like values
// below 1 m/s.
void FacetSlope(double windSpeed, double& s2, double& n)
{
    // The logarithm reaches zero near 0.69 m/s and is negative below, which would break the
    // division by s2 in RoughFacets, so calm wind takes constants.
    if (windSpeed >= 1.0)
    {
        s2 = 0.0046 * std::log(2.1 * windSpeed * windSpeed);
        n = 4.0 * kPi * s2;
    }
    else
    {
        s2 = 0.0034;
        n = 0.042725660088821185;
    }
}
} // namespace

double SBL9407(double fk, double windSpeed, const Angle& grazing)
{
    double a = 0.0;
    if (windSpeed >= 6.0)
    {
        a = 0.00126 * std::pow(windSpeed, 1.57) * std::pow(fk, 0.85);
    }
    else
    {
        // 0.00126 * 6^1.57, so that both branches meet at 6 m/s.
        a = 0.02099268592249189 * std::pow(fk, 0.85) * std::exp(1.2 * (windSpeed - 6.0));
    }
    const double s = std::fabs(grazing.deg()) < 1.0 ? kSin1Degree : std::sin(std::fabs(grazing.rad()));
    // At 6 m/s, 1 kHz and 1 degree this is 0.02099 / 0.01745, about 1.2 dB.
    return std::min(20.0, a / s);
}

bool Surface9407::SetFreq(double freq)
{
    return Surface9407::SetFreq(std::vector<double>{freq});
}

bool Surface9407::SetFreq(const std::vector<double>& freqs)
{
    boundary::NoteFrequenciesOutsideTR9407(freqs, "Surface");
    return Surface::SetFreq(freqs);
}

bool Surface9407::SetParams(void*)
{
    return true;
}

void* Surface9407::GetParams() const
{
    return nullptr;
}

double Surface9407::RmsHeight() const
{
    const double u = m_WindSpeed;
    // The constant is sqrt(0.00533), the formula's value at 1 m/s, so the height is continuous
    // there and stays above zero in calm wind.
    return u > 1.0 ? std::sqrt(0.00533 * u * u) : 0.07300684899377592;
}

void Surface9407::Reflection(double freqHz, const Angle& grazing, double& magnitude, double& phase) const
{
    const double sbl = SBL9407(freqHz / 1000.0, m_WindSpeed, grazing);
    // Amplitude ratio, hence the division by 20; the 20 dB cap keeps the magnitude at 0.1 or more.
    magnitude = std::pow(10.0, -sbl / 20.0);
    phase = -kPi;
}

double Surface9407::ScatterStrength(double freqHz, const Angle& incident, const Angle& scattered,
                                    const HorAngle&) const
{
    // Both directions are reduced to one mean angle: 20 and 40 degrees count as 30. The azimuth
    // plays no part.
    const double deg = (std::fabs(incident.deg()) + std::fabs(scattered.deg())) / 2.0;
    const Angle theta(deg);
    const double fk = freqHz / 1000.0;
    return ScatterBubbles(fk, m_WindSpeed, theta) + ScatterRoughness(fk, m_WindSpeed, theta);
}

double Surface9407::Beta_v(double fk, double windSpeed)
{
    // The branches meet at 11 m/s: 10^(0.4701 * 11 - 5.2577) = 10^-0.0866, about 0.819.
    if (windSpeed >= 11.0)
    {
        return 0.8192189693228678 * std::pow(fk / 25.0, 0.85) * std::pow(windSpeed / 11.0, 3.5);
    }
    return std::pow(10.0, 0.4701 * windSpeed - 5.2577) * std::pow(fk / 25.0, 0.85);
}

double Surface9407::ScatterBubbles(double fk, double windSpeed, const Angle& theta)
{
    const double beta = Beta_v(fk, windSpeed);
    // The threshold is 1e-12 rad written in degrees; the floor keeps beta / s finite at zero
    // grazing angle.
    const double s = std::fabs(theta.deg()) < 5.729577951308232e-11 ? 1e-12 : std::sin(theta.rad());
    const double x = beta / s;
    return beta / 12.566370614359172 * (1.0 - std::exp(-4.0 * x) + 8.0 * x * std::exp(-2.0 * x)) / (2.0 * x) *
           0.0136 / (0.0255 * std::pow(fk, 1.0 / 3.0));
}

double Surface9407::A(double windSpeed)
{
    return 1.3e-5 * windSpeed * windSpeed;
}

double Surface9407::RoughSmall(double windSpeed, const Angle& theta)
{
    // tan^4 grows without limit towards 90 degrees, so the term is cut off before it can swamp the
    // blend.
    if (theta.deg() > 85.0)
    {
        return 0.0;
    }
    const double t = std::tan(theta.rad());
    return A(windSpeed) * t * t * t * t;
}

double Surface9407::RoughFacets(double windSpeed, const Angle& theta)
{
    double s2 = 0.0;
    double n = 0.0;
    FacetSlope(windSpeed, s2, n);
    // Angle away from the vertical: 90 degrees grazing gives 0 and the peak value 1 / n.
    const double beta = kPi / 2.0 - theta.rad();
    const double t = std::tan(beta);
    const double c = std::cos(beta);
    return std::exp(-t * t / s2) / (n * c * c * c * c);
}

double Surface9407::fMixing(double x)
{
    return 1.0 / (std::exp(x) + 1.0);
}

Angle Surface9407::ThetaF(double windSpeed)
{
    double s2 = 0.0;
    double n = 0.0;
    FacetSlope(windSpeed, s2, n);
    // Facet value at vertical incidence; the transition is where the facet term has fallen 15 dB.
    const double peak = 1.0 / n;
    // Scans upward in whole degrees for the first angle within 15 dB of the peak. The 1e-16 floor
    // avoids dividing by a facet value that has underflowed to zero at low angles.
    for (int d = 0; d <= 90; ++d)
    {
        const Angle a(static_cast<double>(d));
        const double f = RoughFacets(windSpeed, a);
        const double r = 10.0 * std::log10(peak / std::max(1e-16, f));
        if (r <= 15.0)
        {
            return a;
        }
    }
    return Angle(90.0);
}

double Surface9407::ScatterRoughness(double fk, double windSpeed, const Angle& theta)
{
    const double facets = RoughFacets(windSpeed, theta);
    const double small = RoughSmall(windSpeed, theta);
    // Facet weight: 0.5 at the transition angle and about 0.995 ten degrees above it, where x =
    // -5.24.
    const double w = fMixing(0.524 * (ThetaF(windSpeed).deg() - theta.deg()));
    const double loss = std::pow(10.0, -SBL9407(fk, windSpeed, theta) / 10.0);
    return loss * ((1.0 - w) * small + w * facets);
}

} // namespace talv
