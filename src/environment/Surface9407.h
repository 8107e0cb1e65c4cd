#pragma once

#include "environment/Surface.h"

namespace talv
{

// Surface bubble loss in dB, one way, of the TR 9407 surface model: fk in kHz, wind speed in m/s.
// Capped at 20 dB; grazing angles below 1 degree count as 1 degree.
double SBL9407(double fk, double windSpeed, const Angle& grazing);

// Wind-driven sea-surface model of the published high-frequency TR 9407 model: reflection loss
// through the bubble layer, and backscattering from the bubble layer plus rough-surface scattering
// (small-roughness and facet terms blended around a transition angle).
class Surface9407 : public Surface
{
public:
    std::string Name() const override { return "TR9407"; }
    bool SetFreq(double freq) override;
    bool SetFreq(const std::vector<double>& freqs) override;
    bool SetParams(void* params) override;
    void* GetParams() const override;
    using Surface::Reflection;
    void Reflection(double freqHz, const Angle& grazing, double& magnitude, double& phase) const override;
    double RmsHeight() const override;
    double ScatterStrength(double freqHz, const Angle& incident, const Angle& scattered,
                           const HorAngle& azimuth) const override;

    // Components; fk in kHz, U wind speed in m/s, theta a grazing angle.
    static double Beta_v(double fk, double windSpeed);
    static double ScatterBubbles(double fk, double windSpeed, const Angle& theta);
    static double A(double windSpeed);
    static double RoughSmall(double windSpeed, const Angle& theta);
    static double RoughFacets(double windSpeed, const Angle& theta);
    static double fMixing(double x);
    // Transition angle between the small-roughness and the facet regimes.
    static Angle ThetaF(double windSpeed);
    static double ScatterRoughness(double fk, double windSpeed, const Angle& theta);
};

} // namespace talv
