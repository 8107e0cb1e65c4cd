#include "numerics/MathFunctions.h"

#include <cmath>
#include <cstddef>

namespace talv::math
{

namespace
{
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

template <typename T> T NextPower2(T n)
{
    // Set every bit below the highest set bit of n - 1, then add one.
    --n;
    for (unsigned shift = 1; shift < sizeof(T) * 8; shift <<= 1)
        n |= n >> shift;
    return ++n;
}
} // namespace

double cos_deg(double deg)
{
    return std::cos(deg * kDegToRad);
}

double sin_deg(double deg)
{
    return std::sin(deg * kDegToRad);
}

unsigned GetNextPower2(unsigned n)
{
    return NextPower2(n);
}

unsigned long GetNextPower2(unsigned long n)
{
    return NextPower2(n);
}

bool IsPower2(unsigned n)
{
    return GetNextPower2(n) == n;
}

double ConvertDB(double x)
{
    return x > 1e-30 ? 10.0 * std::log10(x) : -300.0;
}

void UnwrapPhase(std::vector<double>& phases)
{
    // Each correction applies to the rest of the vector; the corrections are carried
    // forward one element at a time so the cost stays linear.
    double shift = 0.0;
    for (std::size_t i = 1; i < phases.size(); ++i)
    {
        double corrected = phases[i];
        if (shift != 0.0)
            corrected += shift;
        const double d = corrected - phases[i - 1];
        if (d > kPi)
        {
            corrected -= kTwoPi;
            shift -= kTwoPi;
        }
        else if (d < -kPi)
        {
            corrected += kTwoPi;
            shift += kTwoPi;
        }
        phases[i] = corrected;
    }
}

} // namespace talv::math
