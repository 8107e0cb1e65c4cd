#pragma once

#include "environment/Bottom.h"

namespace talv
{

// Perfectly reflecting sea floor with a phase inversion (reflection coefficient -1).
class BottomMirror : public Bottom
{
public:
    std::string Name() const override { return "Mirror"; }
    using Bottom::Reflection;
    void Reflection(std::uint64_t freqIndex, const Angle& grazing, double& magnitude,
                    double& phase) const override;
    double RmsHeight() const override;
    // 1.0 (0 dB) for every geometry.
    double ScatterStrength(std::uint64_t freqIndex, const Angle& incident, const Angle& scattered,
                           const HorAngle& azimuth) const override;
};

} // namespace talv
