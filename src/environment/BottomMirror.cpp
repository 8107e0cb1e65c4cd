/*
 * Returns full-strength reflection with a phase of minus pi, and unit scattering strength, for
 * each frequency and geometry.
 */
#include "environment/BottomMirror.h"

#include <numbers>

namespace talv
{

void BottomMirror::Reflection(std::uint64_t, const Angle&, double& magnitude, double& phase) const
{
    magnitude = 1.0;
    phase = -std::numbers::pi;
}

double BottomMirror::RmsHeight() const
{
    return 0.0;
}

double BottomMirror::ScatterStrength(std::uint64_t, const Angle&, const Angle&, const HorAngle&) const
{
    return 1.0;
}

} // namespace talv
