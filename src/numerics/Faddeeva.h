#pragma once

// The imaginary error function of the Faddeeva algorithms, computed by libcerf.

namespace Faddeeva
{
// erfi(x) = -i erf(ix) for real x.
double erfi(double x);
} // namespace Faddeeva
