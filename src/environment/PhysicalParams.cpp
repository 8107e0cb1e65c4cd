/*
 * Closed-form sea-water formulas (sound absorption, gravity, depth from pressure, sound speed), a
 * sea-state table with its lookup, and fractional-octave bands. Results depend on the arguments
 * alone, and the functions stand apart except that the depth conversion divides by the local
 * gravity. Out-of-range input is handled in different ways: the sound-speed formulas log a warning
 * and still return the extrapolated value, a negative pressure gives depth 0, and a sea state
 * above 9 returns false.
 */
#include "environment/PhysicalParams.h"

#include "core/Logger.h"

#include <cmath>

namespace talv
{

namespace
{
// dB per km to nepers per metre: / 1000, then ln(10) / 20.
constexpr double kDbPerKmToNepersPerM = 0.11512925464970228 / 1000.0;

constexpr double Square(double x)
{
    return x * x;
}
} // namespace

double AbsorptionTR9407(double frequency, double temperature, double salinity, double pH, double soundSpeed,
                        double depth)
{
    // The frequency comes in Hz; f1 and f2r below are in kHz as well, so the ratios are
    // consistent.
    const double f = frequency / 1000.0; // kHz
    const double f2 = f * f;
    const double T = temperature;
    const double S = salinity;
    const double c = soundSpeed;
    const double D = depth;
    const double thetaK = T + 273.0;

    // Boric acid relaxation.
    const double a1 = 8.86 / c * std::pow(10.0, 0.78 * pH - 5.0);
    const double f1 = 2.8 * std::sqrt(S / 35.0) * std::pow(10.0, 4.0 - 1245.0 / thetaK);
    // Relaxation shape: grows with the square of frequency well below f1 and levels off at a1 * f1
    // well above it.
    const double term1 = a1 * f1 * f2 / (f1 * f1 + f2);

    // Magnesium sulphate relaxation.
    const double a2 = 21.44 * S / c * (1.0 + 0.025 * T);
    // Depth correction, 1 at the surface; at D = 1000 it is 1 - 0.137 + 0.0062 = 0.8692.
    const double p2 = 1.0 - 1.37e-4 * D + 6.2e-9 * D * D;
    const double f2r = 8.17 * std::pow(10.0, 8.0 - 1990.0 / thetaK) / (1.0 + 0.0018 * (S - 35.0));
    const double term2 = a2 * p2 * f2r * f2 / (f2r * f2r + f2);

    // Pure-water viscosity.
    const double a3 = T <= 20.0 ? 4.937e-4 - 2.59e-5 * T + 9.11e-7 * T * T - 1.5e-8 * T * T * T
                                : 3.964e-4 - 1.146e-5 * T + 1.45e-7 * T * T - 6.5e-10 * T * T * T;
    const double p3 = 1.0 - 3.83e-5 * D + 4.9e-10 * D * D;
    const double term3 = a3 * p3 * f2;

    // The three terms are in dB per km; a sum of 1 becomes about 1.15e-4 nepers per metre.
    return (term1 + term2 + term3) * kDbPerKmToNepersPerM;
}

double Gravity(double pressure, double latitude)
{
    // Latitude is in degrees. Squaring the sine makes both hemispheres give the same value.
    const double s2 = Square(std::sin(latitude * 0.017453292519943295));
    return 9.780318 * (1.0 + 5.2788e-3 * s2 + 2.36e-5 * s2 * s2) + 1.092e-6 * pressure;
}

double PressureToDepth(double pressure, double latitude)
{
    if (pressure < 0)
    {
        LogWarningFmt("Pressure cannot be < 0");
        return 0;
    }
    const double p = pressure;
    // Pressure is in decibars, depth in metres: 1000 at the equator gives 9704.3 / 9.78141, about
    // 992.1.
    return (((-1.82e-15 * p + 2.279e-10) * p - 2.2512e-5) * p + 9.72659) * p / Gravity(p, latitude);
}

double SoundSpeedMackenzie(double depth, double temperature, double salinity)
{
    const double D = depth;
    const double T = temperature;
    const double S = salinity;
    if (D < 0 || D > 8000 || T < -2 || T > 30 || S < 30 || S > 40)
    {
        LogWarningFmt("Mackenzie sound speed - Parameters out of valid bounds");
    }
    // The salinity terms vanish at 35. For D = 0, T = 10, S = 35: 1448.96 + 45.91 - 5.304 + 0.2374
    // = 1489.80 m/s.
    return 1448.96 + 4.591 * T - 5.304e-2 * T * T + 2.374e-4 * T * T * T + 1.340 * (S - 35.0) + 1.630e-2 * D +
           1.675e-7 * D * D - 1.025e-2 * T * (S - 35.0) - 7.139e-13 * T * D * D * D;
}

namespace
{
// Horner evaluation of c[0] + c[1] t + c[2] t^2 + ...
template <std::size_t N> double Poly(const double (&c)[N], double t)
{
    double v = 0;
    // The test comes before the decrement, so the body sees N - 1 down to 0 and the unsigned index
    // never wraps inside it.
    for (std::size_t i = N; i-- > 0;)
    {
        v = v * t + c[i];
    }
    return v;
}
} // namespace

double SoundSpeedChenMillero(double pressure, double temperature, double salinity)
{
    const double P = pressure;
    const double T = temperature;
    const double S = salinity;
    // Pressure is in bar here, not in the decibars PressureToDepth takes.
    if (P < 0 || P > 1000 || T < 0 || T > 40 || S < 0 || S > 40)
    {
        LogWarningFmt("Chen-Millero sound speed - Parameters out of valid bounds");
    }

    static constexpr double C0[] = {1402.388, 5.0383, -0.058109, 3.3432e-4, -1.47797e-6, 3.1419e-9};
    static constexpr double C1[] = {0.153563, 6.8999e-4, -8.1829e-6, 1.3632e-7, -6.126e-10};
    static constexpr double C2[] = {3.126e-5, -1.7111e-6, 2.5986e-8, -2.5353e-10, 1.0415e-12};
    static constexpr double C3[] = {-9.7729e-9, 3.8513e-10, -2.3654e-12};
    static constexpr double A0[] = {1.389, -0.01262, 7.166e-5, 2.008e-6, -3.21e-8};
    static constexpr double A1[] = {9.4742e-5, -1.2583e-5, -6.4928e-8, 1.0515e-8, -2.0142e-10};
    static constexpr double A2[] = {-3.9064e-7, 9.1061e-9, -1.6009e-10, 7.994e-12};
    static constexpr double A3[] = {1.1e-10, 6.651e-12, -3.391e-13};
    static constexpr double B0[] = {-0.01922, -4.42e-5};
    static constexpr double B1[] = {7.3637e-5, 1.795e-7};
    constexpr double D00 = 0.001727;
    constexpr double D10 = -7.9836e-6;

    // Horner again, now in pressure, with each coefficient itself a polynomial in temperature.
    const double cw = Poly(C0, T) + (Poly(C1, T) + (Poly(C2, T) + Poly(C3, T) * P) * P) * P;
    const double a = Poly(A0, T) + (Poly(A1, T) + (Poly(A2, T) + Poly(A3, T) * P) * P) * P;
    const double b = Poly(B0, T) + Poly(B1, T) * P;
    const double d = D00 + D10 * P;
    // The salinity to the power 3/2 needs S of at least 0; at S = 0 only the pure-water part cw
    // remains.
    return cw + a * S + b * S * std::sqrt(S) + d * S * S;
}

double SoundSpeedLRG(double depth, double temperature, double salinity, double latitude)
{
    const double Z = depth;
    const double T = temperature;
    const double S = salinity;
    if (Z < 0 || Z > 8000 || T < -2 || T > 30 || S < 30 || S > 40 || latitude < -90 || latitude > 90)
    {
        LogWarningFmt("Leroy-Robinson-Goldsmith sound speed - Parameters out of valid bounds");
    }
    const double Z3 = Z * Z * Z;
    // The latitude term uses the magnitude and is zero at 45 degrees; at the equator and 1000 m it
    // is -0.054 m/s.
    return 1402.5 + 5.0 * T - 5.44e-2 * T * T + 2.1e-4 * T * T * T + 1.33 * S - 1.23e-2 * S * T +
           8.7e-5 * S * T * T + 1.56e-2 * Z + 2.55e-7 * Z * Z - 7.3e-12 * Z3 +
           1.2e-6 * Z * (std::fabs(latitude) - 45.0) - 9.5e-13 * T * Z3 + 3e-7 * T * T * Z + 1.43e-5 * S * Z;
}

std::uint32_t WaveHeightToSeaState(double waveHeight)
{
    if (waveHeight == 0)
    {
        return 0;
    }
    // Inclusive upper bounds of states 1 to 8: 0.3 gives 1, 0.31 gives 2, 13.7 still gives 8, and
    // anything higher falls through to 9.
    static constexpr double kUpper[] = {0.3, 0.6, 1.2, 2.4, 4.0, 6.1, 9.1, 13.7};
    const double h = std::fabs(waveHeight);
    for (std::uint32_t i = 0; i < std::size(kUpper); ++i)
    {
        if (h <= kUpper[i])
        {
            return i + 1;
        }
    }
    return 9;
}

bool SeaState(std::uint32_t seaState, double& windSpeed, double& waveHeight, double& rmsHeight)
{
    struct SRow
    {
        double wind, wave, rms;
    };
    // Indexed directly by sea state, so the row count must agree with the limit of 9 checked
    // below.
    static constexpr SRow kTable[] = {
        {0.8, 0, 0},       {2.6, 0.15, 0.04}, {4.4, 0.46, 0.12}, {6.9, 0.91, 0.23}, {9.8, 1.8, 0.46},
        {12.6, 3.2, 0.79}, {19.3, 5.0, 1.25}, {26.5, 7.6, 1.9},  {30.6, 11.4, 2.9}, {32.9, 13.7, 3.4}};
    // On refusal the three outputs keep their previous values.
    if (seaState > 9)
    {
        LogWarningFmt("Sea state cannot be greater than 9");
        return false;
    }
    windSpeed = kTable[seaState].wind;
    waveHeight = kTable[seaState].wave;
    rmsHeight = kTable[seaState].rms;
    return true;
}

std::vector<SOctaveBand> Octaves(double b, double fc, std::uint32_t nBelow, std::uint32_t nAbove)
{
    // Widened before adding, so large 32-bit counts do not wrap.
    const std::size_t n = std::size_t(nBelow) + nAbove + 1;
    std::vector<SOctaveBand> bands(n);
    const double r = std::pow(2.0, b);
    // Half a band's ratio, so each upper edge meets the next lower edge, up to rounding. With b =
    // 1 and a centre of 1000 the edges are about 707.1 and 1414.2.
    const double h = std::pow(2.0, b / 2.0);

    bands[nBelow].centre = fc;
    // Each centre derives from its neighbour, so filling must move outward from fc.
    for (std::size_t i = nBelow; i-- > 0;)
    {
        bands[i].centre = bands[i + 1].centre / r;
    }
    for (std::size_t i = std::size_t(nBelow) + 1; i < n; ++i)
    {
        bands[i].centre = bands[i - 1].centre * r;
    }
    for (auto& band : bands)
    {
        band.upper = band.centre * h;
        band.lower = band.centre / h;
        band.bandwidthPercent = (band.upper - band.lower) * 100.0 / band.centre;
    }
    return bands;
}

} // namespace talv
