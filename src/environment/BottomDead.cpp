/*
 * Answers each reflection and scattering query with zero, whatever the frequency or angles, and
 * leaves no roughness to model.
 */
#include "environment/BottomDead.h"

namespace talv
{

void BottomDead::Reflection(std::uint64_t, const Angle&, double& magnitude, double& phase) const
{
    magnitude = 0.0;
    phase = 0.0;
}

double BottomDead::RmsHeight() const
{
    return 0.0;
}

double BottomDead::ScatterStrength(std::uint64_t, const Angle&, const Angle&, const HorAngle&) const
{
    return 0.0;
}

} // namespace talv
