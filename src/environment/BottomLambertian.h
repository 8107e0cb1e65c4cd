#pragma once

#include "environment/Bottom.h"

namespace talv
{

// Lambert's-law sea floor: scattering mu_b sin(incident) sin(scattered), reflection magnitude
// mu_f cos^2(grazing) with zero phase. Independent of frequency and sediment type.
class BottomLambertian : public Bottom
{
public:
    BottomLambertian();

    std::string Name() const override { return "Lambertian"; }
    using Bottom::Reflection;
    void Reflection(std::uint64_t freqIndex, const Angle& grazing, double& magnitude,
                    double& phase) const override;
    double RmsHeight() const override;
    double ScatterStrength(std::uint64_t freqIndex, const Angle& incident, const Angle& scattered,
                           const HorAngle& azimuth) const override;

    double GetForwardLambertParam() const { return m_MuForward; }
    double GetBackwardLambertParam() const { return m_MuBackward; }
    // Linear coefficients in [0, 1].
    bool SetForwardLambertParam(double mu);
    bool SetBackwardLambertParam(double mu);
    // Coefficients in dB, at most 0.
    bool SetForwardLambertParamdB(double muDb);
    bool SetBackwardLambertParamdB(double muDb);

private:
    double m_MuBackward = 0.0012589254117941675; // -29 dB
    double m_MuForward = 1.0;
};

} // namespace talv
