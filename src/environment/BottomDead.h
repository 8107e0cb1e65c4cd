/*
 * Declares a fully absorbing sea floor for use through the Bottom interface, with fixed answers
 * that depend on no frequency, angle or sediment and need no state of its own.
 */
#pragma once

#include "environment/Bottom.h"

namespace talv
{

// Sea floor that neither reflects nor scatters.
class BottomDead : public Bottom
{
public:
    std::string Name() const override { return "Dead"; }
    using Bottom::Reflection;
    void Reflection(std::uint64_t freqIndex, const Angle& grazing, double& magnitude,
                    double& phase) const override;
    double RmsHeight() const override;
    double ScatterStrength(std::uint64_t freqIndex, const Angle& incident, const Angle& scattered,
                           const HorAngle& azimuth) const override;
};

} // namespace talv
