#pragma once

// Physical formulas of sea water: volume absorption, gravity and depth from pressure,
// sound-speed equations, sea-state tables and octave bands.

#include <cstdint>
#include <vector>

namespace talv
{

/// Volume absorption of sea water (boric acid, magnesium sulphate and pure-water terms).
/// frequency in Hz, temperature in deg C, salinity in ppt, sound speed in m/s, depth in m.
/// Returns nepers per metre.
double AbsorptionTR9407(double frequency, double temperature, double salinity, double pH, double soundSpeed,
                        double depth);

/// Gravity in m/s^2 at a pressure (dbar) and latitude (degrees).
double Gravity(double pressure, double latitude);

/// Depth in metres from pressure (dbar) at a latitude (degrees); a negative pressure warns and gives 0.
double PressureToDepth(double pressure, double latitude);

/// Nine-term sound-speed equation: depth (m), temperature (deg C), salinity (ppt). Out-of-range inputs warn.
double SoundSpeedMackenzie(double depth, double temperature, double salinity);

/// Sound-speed equation over pressure (bar), temperature (deg C), salinity (ppt). Out-of-range inputs warn.
double SoundSpeedChenMillero(double pressure, double temperature, double salinity);

/// Sound-speed equation over depth (m), temperature (deg C), salinity (ppt), latitude (degrees).
double SoundSpeedLRG(double depth, double temperature, double salinity, double latitude);

/// Sea state 0 .. 9 for a wave height in metres (the sign is ignored).
std::uint32_t WaveHeightToSeaState(double waveHeight);

/// Table row of a sea state: wind speed (m/s), wave height (m), rms height (m).
/// A state above 9 warns and returns false, leaving the outputs untouched.
bool SeaState(std::uint32_t seaState, double& windSpeed, double& waveHeight, double& rmsHeight);

/// One frequency band: edges and centre in Hz, bandwidth in percent of the centre.
struct SOctaveBand
{
    double lower = 0;
    double centre = 0;
    double upper = 0;
    double bandwidthPercent = 0;
};

/// Bands of width b octaves: nBelow bands below the centre band fc, nAbove bands above it.
std::vector<SOctaveBand> Octaves(double b, double fc, std::uint32_t nBelow, std::uint32_t nAbove);

} // namespace talv
