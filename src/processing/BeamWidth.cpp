/*
 * Solves the beam-width relation for the aperture length; halving the angle doubles the length.
 */
#include "processing/BeamWidth.h"

namespace talv
{

double CalcLinearWidth(double c, double f, const Angle& beamWidth, double k)
{
    return k * c / (f * beamWidth.rad());
}

} // namespace talv
