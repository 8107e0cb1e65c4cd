#pragma once

#include "environment/Surface9407.h"

namespace talv
{

// Bistatic wind-driven sea-surface scattering: a Kirchhoff (facet) term and a composite-roughness
// (Bragg) term over a wind-wave spectrum, chosen or blended by geometry, damped by the bubble
// layer on the way in and out, plus bubble-layer scattering. Reflection and RMS height are those of
// the TR 9407 surface model.
class SurfacePelm : public Surface9407
{
public:
    std::string Name() const override { return "Surface PELM"; }
    bool SetFreq(double freq) override;
    bool SetFreq(const std::vector<double>& freqs) override;
    // Uses the full incident and scattered grazing angles and the bistatic azimuth.
    double ScatterStrength(double freqHz, const Angle& incident, const Angle& scattered,
                           const HorAngle& azimuth) const override;

    // Components: f in Hz, U wind speed in m/s, angles in radians, k acoustic wavenumber in rad/m.
    // The flag arguments are not used.
    static double ComputeRMSSlope(double windSpeed);
    static double ComputeWindFriction(double windSpeed);
    static double ComputeSpectrum(double K, double windSpeed, double unused = 0.0);
    static double ComputeSrfKA(double k, double windSpeed, double theta1, double theta2, double phi);
    static double ComputeSrfCR(double k, double windSpeed, double theta1, double theta2, double phi);
    static double ComputeBubbleScat(double f, double windSpeed, bool flag, double theta1, double theta2,
                                    double phi);
    static double ComputeBubbleAtten(double f, double windSpeed, bool flag, double theta1, double theta2);
    static double ComputeSrf(double f, double windSpeed, bool flag, double theta1, double theta2, double phi);
};

} // namespace talv
