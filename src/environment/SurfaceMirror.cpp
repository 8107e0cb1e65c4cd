/*
 * Models an ideal flat reflector: unit magnitude, a phase of minus pi, zero roughness and unit
 * scatter strength at every frequency and angle, with no parameters to hold.
 */
#include "environment/SurfaceMirror.h"

#include <numbers>

namespace talv
{

bool SurfaceMirror::SetParams(void*)
{
    return true;
}

void* SurfaceMirror::GetParams() const
{
    return nullptr;
}

void SurfaceMirror::Reflection(double, const Angle&, double& magnitude, double& phase) const
{
    magnitude = 1.0;
    phase = -std::numbers::pi;
}

double SurfaceMirror::RmsHeight() const
{
    return 0.0;
}

double SurfaceMirror::ScatterStrength(double, const Angle&, const Angle&, const HorAngle&) const
{
    return 1.0;
}

} // namespace talv
