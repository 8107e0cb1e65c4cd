/*
 * Evaluates empirical sea-noise formulas without keeping any state. Levels are built in decibels
 * from base-10 logarithms, then converted by Linear so that independent sources can be added as
 * intensities. AmbientIso9407 and SurfaceSourceNormal share the wind and rain levels of
 * NormalLevels, while the surf-zone variant has its own wind term but uses the same rain helpers.
 */
#include "simulation/AmbientNoise.h"

#include <algorithm>
#include <cmath>

namespace talv::ambient
{

namespace
{
constexpr double kPi = 3.14159265358979323846;

double Linear(double level)
{
    return std::pow(10.0, level / 10.0);
}

// Rain-level coefficients (slope, offset) for a wind speed.
void RainCoefficients(double w, double& slope, double& offset)
{
    // The middle branch meets its neighbours closely: at 1.5 it gives 24.95 and 41.6, at 5 exactly
    // 5 and 50.
    if (w < 1.5)
    {
        slope = 25.0;
        offset = 41.6;
    }
    else if (w < 5.0)
    {
        slope = 5.7 * (5.0 - w) + 5.0;
        offset = 50.0 - 2.4 * (5.0 - w);
    }
    else
    {
        slope = 5.0;
        offset = 50.0;
    }
}

// Rain level of a rain rate above 0.01 at fk kHz.
double RainLevel(double rate, double slope, double offset, double fk)
{
    double rl = slope * std::log10(rate) + offset;
    const double lf = std::log10(fk);
    // Between 16 and 24 kHz no correction applies. The branches join at 10 kHz, where both
    // subtract 10 dB.
    if (fk < 10.0)
        rl -= 10.0 * lf;
    else if (fk < 16.0)
        rl += 49.0 * lf - 59.0;
    else if (fk >= 24.0)
        rl += -23.0 * lf + 31.7;
    return rl;
}

// Wind level WL' and rain level RL of the normal model.
void NormalLevels(double f, double wind, double tempDifference, double rainRate, double& wl, double& rl)
{
    const double w = std::max(1.0, wind);
    const double fk = std::max(1.0, f / 1000.0);
    wl = 22.4 * std::log10(w) + 20.5;
    // A difference of 3 lowers the wind level by 0.26 * 4 = 1.04 dB.
    if (tempDifference > 1.0)
        wl -= 0.26 * (tempDifference - 1.0) * (tempDifference - 1.0);
    wl += 20.7 - 15.9 * std::log10(fk);
    if (rainRate <= 0.01)
    {
        // Stands for no rain: Linear turns it into 1e-10, and the logarithm of a zero rate is
        // avoided.
        rl = -100.0;
        return;
    }
    double slope = 0, offset = 0;
    RainCoefficients(w, slope, offset);
    rl = RainLevel(rainRate, slope, offset, fk);
}
} // namespace

double ThermalNoise(double f)
{
    return Linear(20.0 * std::log10(std::max(1.0, f / 1000.0)) - 15.0);
}

double AmbientWenz(double f, double wind, double shipping)
{
    const double fa = std::max(1.0, f);
    const double d = std::log10(fa);
    const double wa = std::max(1.0, wind);
    const double s = std::clamp(shipping, 1.0, 7.0);
    // The offset is log10(30), so the shipping level peaks at 30 Hz, with 76 dB for activity 4.
    const double dShip = d - 1.4771212547196624;
    const double ship = 76.0 - 20.0 * dShip * dShip + 5.0 * (s - 4.0);
    // Both branches equal sqrt(42 wa) + 44 at 1000 Hz, so the level does not jump there.
    const double windLevel = fa < 1000.0 ? 17.0 * (3.0 - d) * (d - 2.0) + std::sqrt(42.0 * wa) + 44.0
                                         : std::sqrt(42.0 * wa) + 95.0 - 17.0 * d;
    const double turbulence = 107.0 - 30.0 * d;
    const double thermal = 20.0 * d - 75.0;
    return (Linear(ship) + Linear(windLevel) + Linear(turbulence) + Linear(thermal)) / (4.0 * kPi);
}

double AmbientIso9407(double f, double wind, double tempDifference, double rainRate, double /*unused1*/,
                      double /*unused2*/)
{
    double wl = 0, rl = 0;
    NormalLevels(f, wind, tempDifference, rainRate, wl, rl);
    return ThermalNoise(f) / (4.0 * kPi) + 0.25 * (Linear(wl) + Linear(rl));
}

double ComputeWaveHeight(double wind)
{
    // A wind of 10 m/s gives 0.2 + 0.2565 = 0.4565 m.
    return wind > 1.0 ? 0.002 * wind * wind + 0.0285 * (wind - 1.0) : 0.0;
}

double SurfaceSourceNormal(double f, double wind, double tempDifference, double rainRate)
{
    double wl = 0, rl = 0;
    NormalLevels(f, wind, tempDifference, rainRate, wl, rl);
    return Linear(wl) + Linear(rl);
}

double SurfaceSourceSurfZone(double f, double wind, double rainRate)
{
    const double fk = std::max(1.0, f / 1000.0);
    const double lf = std::log10(fk);
    double windTerm = 0, slope = 0, offset = 0;
    if (wind >= 3.0)
    {
        windTerm = Linear(5.0 * std::log10(wind) + 50.0 - 15.9 * lf);
        RainCoefficients(wind, slope, offset);
    }
    else
    {
        // The constant is 5 log10(3) + 50, and the slope and offset below are what
        // RainCoefficients yields at 3 m/s.
        windTerm = Linear(52.38560627359831 - 15.9 * lf);
        slope = 16.4;
        offset = 45.2;
    }
    const double rainTerm = rainRate <= 0.01 ? 0.0 : Linear(RainLevel(rainRate, slope, offset, fk));
    return rainTerm + windTerm;
}

} // namespace talv::ambient
