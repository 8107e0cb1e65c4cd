/*
 * Forwards the imaginary error function to libcerf's C function.
 */
#include "numerics/Faddeeva.h"

#include <cerf.h>

namespace Faddeeva
{
double erfi(double x)
{
    // The leading :: selects libcerf's global function; without it this function would call
    // itself.
    return ::erfi(x);
}
} // namespace Faddeeva
