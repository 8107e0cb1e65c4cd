#pragma once

// Special functions of one or two real arguments. Most delegate to the C library,
// GSL or the Faddeeva algorithms (libcerf); those libraries stay out of this header.

#include <complex>

namespace talv::math
{

// sin(x)/x, 1 at x = 0.
double Sinc(double x);
double Gamma(double x);
// ln |Gamma(x)|.
double LnGamma(double x);
// Gamma(a)/Gamma(b), formed in logarithms with reflection for non-positive arguments.
double GammaRatio(double a, double b);
double BesselJ1(double x);
// Digamma function; NaN at its poles.
double Psi(double x);
double Erf(double x);
double Erfc(double x);
// Imaginary error function erfi(x) = -i erf(ix).
double Erfi(double x);
// Ai, Ai', Bi, Bi' of x.
void Airy(double x, double& ai, double& aip, double& bi, double& bip);
// sgn(x) (f(|x|) - i g(|x|)) with the auxiliary Fresnel functions f and g.
std::complex<double> DiffractionIntegral(double x);
// Exponential integral E3(x); NaN for x < 0.
double ExpIntegral3(double x);
// Struve function H_nu(x).
double StruveH(double nu, double x);

namespace internal
{
// Gamma function by a polynomial on [1, 2] with recurrence, and Stirling's series.
class CGammaFn
{
public:
    static double gamma(double x);
    static double LnGammaAsy(double x);
    // ln Gamma(x) for x > 0; logs a warning and gives 0 otherwise.
    static double LnGamma(double x);
    static double Gamma(double x);
};
} // namespace internal

} // namespace talv::math
