/*
 * Answers each acoustic query with zero, whatever the frequency, angle or wind, so it can stand in
 * wherever a Surface is expected.
 */
#include "environment/SurfaceDead.h"

namespace talv
{

bool SurfaceDead::SetParams(void*)
{
    return true;
}

void* SurfaceDead::GetParams() const
{
    return nullptr;
}

void SurfaceDead::Reflection(double, const Angle&, double& magnitude, double& phase) const
{
    magnitude = 0.0;
    phase = 0.0;
}

double SurfaceDead::RmsHeight() const
{
    return 0.0;
}

double SurfaceDead::ScatterStrength(double, const Angle&, const Angle&, const HorAngle&) const
{
    return 0.0;
}

} // namespace talv
