#pragma once

#include "environment/Surface.h"

namespace talv
{

// Sea surface removed from the acoustics: no reflection, no scattering.
class SurfaceDead : public Surface
{
public:
    std::string Name() const override { return "Dead"; }
    bool SetParams(void* params) override;
    void* GetParams() const override;
    using Surface::Reflection;
    void Reflection(double freqHz, const Angle& grazing, double& magnitude, double& phase) const override;
    double RmsHeight() const override;
    double ScatterStrength(double freqHz, const Angle& incident, const Angle& scattered,
                           const HorAngle& azimuth) const override;
};

} // namespace talv
