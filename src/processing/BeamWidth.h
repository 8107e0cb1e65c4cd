#pragma once
// Aperture length of a linear element or array from the beam width it should have.

#include "numerics/PhysicalTypes.h"

namespace talv
{

/// k * c / (f * beam width in radians): the length in metres of a linear aperture whose beam width at
/// sound speed c (m/s) and frequency f (Hz) is the given angle. Elements use k = 0.88.
double CalcLinearWidth(double c, double f, const Angle& beamWidth, double k);

} // namespace talv
