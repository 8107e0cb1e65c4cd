#pragma once
// Sea-noise level formulas. Frequencies in Hz; every result is a linear intensity (10^(level/10)),
// not decibels.

namespace talv::ambient
{

/// Thermal noise: level 20 log10(max(1, f / 1000)) - 15.
double ThermalNoise(double f);
/// Shipping, wind, turbulence and thermal noise summed and divided by 4 pi; wind below 1 m/s counts
/// as 1 m/s, shipping activity is clamped to [1, 7].
double AmbientWenz(double f, double wind, double shipping);
/// Thermal noise over 4 pi plus a quarter of the wind and rain source levels of the sea surface.
double AmbientIso9407(double f, double wind, double tempDifference, double rainRate, double unused1 = 0.0,
                      double unused2 = 0.0);
/// Significant wave height (m) of a wind speed (m/s): 0.002 w^2 + 0.0285 (w - 1) above 1 m/s, else 0.
double ComputeWaveHeight(double wind);

/// Surface source intensity per unit area at frequency f of the normal model (wind clamped to at
/// least 1 m/s, temperature correction above 1 degree, rain with its frequency corrections).
double SurfaceSourceNormal(double f, double wind, double tempDifference, double rainRate);
/// The same for the surf zone (wind below 3 m/s held at the 3 m/s level, no rain term at or below
/// 0.01).
double SurfaceSourceSurfZone(double f, double wind, double rainRate);

} // namespace talv::ambient
