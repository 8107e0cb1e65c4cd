#include "numerics/SpecialFunctions.h"

#include "core/Logger.h"
#include "numerics/Faddeeva.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_mode.h>
#include <gsl/gsl_sf_airy.h>
#include <gsl/gsl_sf_bessel.h>
#include <gsl/gsl_sf_expint.h>
#include <gsl/gsl_sf_gamma.h>
#include <gsl/gsl_sf_psi.h>
#include <gsl/gsl_sf_trig.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace talv::math
{

namespace
{
constexpr double kPi = 3.141592653589793;
constexpr double kSqrtPi = 1.772453850905516;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// GSL reports underflow and poles through its error handler, which by default aborts
// the process. The handler is switched off once and the value GSL sets for each case
// is returned (0 on underflow, NaN at a pole, infinity on overflow).
template <typename F, typename... Args> double GslValue(F function, Args... args)
{
    static const bool handlerOff = (gsl_set_error_handler_off(), true);
    (void)handlerOff;
    gsl_sf_result result{};
    function(args..., &result);
    return result.val;
}

// 1 / Gamma(x), zero at the poles of Gamma.
double GammaInv(double x)
{
    return GslValue(gsl_sf_gammainv_e, x);
}
} // namespace

double Sinc(double x)
{
    return GslValue(gsl_sf_sinc_e, x / kPi);
}

double Gamma(double x)
{
    return std::tgamma(x);
}

double LnGamma(double x)
{
    return std::lgamma(x);
}

double GammaRatio(double a, double b)
{
    double c = 0.0;
    double d = 1.0;
    if (a > 0.0)
    {
        c = std::lgamma(a);
    }
    else
    {
        // Gamma(a) = pi / (sin(pi a) Gamma(1 - a))
        c = -std::lgamma(1.0 - a);
        d = kPi / std::sin(kPi * a);
    }
    if (b > 0.0)
        return std::exp(c - std::lgamma(b)) * d;
    return d * std::sin(kPi * b) / kPi * std::exp(c + std::lgamma(1.0 - b));
}

double BesselJ1(double x)
{
    return GslValue(gsl_sf_bessel_J1_e, x);
}

double Psi(double x)
{
    return GslValue(gsl_sf_psi_e, x);
}

double Erf(double x)
{
    return std::erf(x);
}

double Erfc(double x)
{
    return std::erfc(x);
}

double Erfi(double x)
{
    return Faddeeva::erfi(x);
}

void Airy(double x, double& ai, double& aip, double& bi, double& bip)
{
    ai = GslValue(gsl_sf_airy_Ai_e, x, GSL_PREC_DOUBLE);
    bi = GslValue(gsl_sf_airy_Bi_e, x, GSL_PREC_DOUBLE);
    aip = GslValue(gsl_sf_airy_Ai_deriv_e, x, GSL_PREC_DOUBLE);
    bip = GslValue(gsl_sf_airy_Bi_deriv_e, x, GSL_PREC_DOUBLE);
}

std::complex<double> DiffractionIntegral(double x)
{
    constexpr double kPi2 = 9.869604401089358;
    constexpr double kPi3 = 31.006276680299816;
    constexpr double kPi4 = 97.40909103400242;
    // The rational forms hold to 2e-3 everywhere; the asymptotic forms only beat them
    // from |x| = 2 on (at |x| = 1 they would be off by 0.06).
    constexpr double kAsymptoticFrom = 2.0;

    const double y = std::abs(x);
    double f = 0.0;
    double g = 0.0;
    if (y < kAsymptoticFrom)
    {
        f = (1.0 + 0.926 * y) / (2.0 + 1.792 * y + 3.104 * y * y);
        g = 1.0 / (2.0 + 4.142 * y + 3.492 * y * y + 6.67 * y * y * y);
    }
    else
    {
        f = 1.0 / (kPi * y) - 3.0 / (kPi3 * std::pow(y, 5));
        g = 1.0 / (kPi2 * std::pow(y, 3)) - 15.0 / (kPi4 * std::pow(y, 7));
    }
    if (x > 0.0)
        return {f, -g};
    if (x < 0.0)
        return {-f, g};
    return {f * 0.0, g * -0.0};
}

double ExpIntegral3(double x)
{
    if (x < 0.0 || std::isnan(x))
        return kNaN;
    if (x < 1e-6)
        return 0.5;
    // A truncated series and asymptotic sum both lose all accuracy near x = 10, so
    // GSL's E_n serves the whole range.
    return GslValue(gsl_sf_expint_En_e, 3, x);
}

namespace
{
// Y_mu(x) by Hankel's asymptotic expansion (large x).
double BesselYHankel(double mu, double x)
{
    const double v = 4.0 * mu * mu;
    const double x2 = x * x;
    double p = 1.0;
    double q = 1.0;
    double pk = 1.0;
    double qk = 1.0;
    for (int k = 1; k <= 12; ++k)
    {
        const double a = 4.0 * k;
        pk = -0.0078125 * pk * (v - (a - 3.0) * (a - 3.0)) * (v - (a - 1.0) * (a - 1.0)) /
             ((2.0 * k - 1.0) * k * x2);
        qk = -0.0078125 * qk * (v - (a - 1.0) * (a - 1.0)) * (v - (a + 1.0) * (a + 1.0)) /
             ((2.0 * k + 1.0) * k * x2);
        p += pk;
        q += qk;
    }
    q *= (v - 1.0) / (8.0 * x);
    const double chi = x - (0.5 * mu + 0.25) * kPi;
    return std::sqrt(2.0 / (kPi * x)) * (p * std::sin(chi) + q * std::cos(chi));
}

// Y_nu(x) for large x: Hankel's expansion at the two orders nearest zero with nu's
// fractional part, then the three-term recurrence out to nu (upward for nu >= 0,
// downward for negative orders).
double BesselYLarge(double nu, double x)
{
    const auto n = static_cast<std::int32_t>(nu);
    const double mu0 = nu - n;
    if (n >= 0)
    {
        double y0 = BesselYHankel(mu0, x);
        if (n == 0)
            return y0;
        double y1 = BesselYHankel(mu0 + 1.0, x);
        for (std::int32_t k = 2; k <= n; ++k)
        {
            const double y2 = 2.0 * (mu0 + k - 1.0) / x * y1 - y0;
            y0 = y1;
            y1 = y2;
        }
        return y1;
    }
    double y1 = BesselYHankel(mu0, x);       // order mu0
    double y0 = BesselYHankel(mu0 - 1.0, x); // order mu0 - 1
    for (std::int32_t k = 1; k < -n; ++k)
    {
        // Y_(m-1) = 2m/x Y_m - Y_(m+1) with m = mu0 - k
        const double ym = 2.0 * (mu0 - k) / x * y0 - y1;
        y1 = y0;
        y0 = ym;
    }
    return y0;
}
} // namespace

double StruveH(double nu, double x)
{
    constexpr double kTwoOverPi = 0.6366197723675814;
    // The order is truncated to a 32-bit integer below; beyond this the sums mean nothing.
    if (!(std::abs(nu) < 1e6) || std::isnan(x))
        return kNaN;
    if (x == 0.0)
    {
        if (nu > -1.0 || nu - std::trunc(nu) == -0.5)
            return 0.0;
        if (nu == -1.0)
            return kTwoOverPi;
        const auto m = static_cast<std::int32_t>(0.5 - nu) - 1;
        return (m % 2 == 0 ? 1.0 : -1.0) * 1e300;
    }
    // Reciprocal gamma values throughout: Gamma has poles at the half-integer orders,
    // where the terms vanish instead of turning the sum into NaN.
    if (x <= 20.0)
    {
        const double h = 0.5 * x;
        const double h2 = h * h;
        double s = 2.0 / kSqrtPi * GammaInv(nu + 1.5);
        double r = 1.0;
        for (int k = 1; k <= 100; ++k)
        {
            r = -r * h2;
            const double term = r * GammaInv(k + 1.5) * GammaInv(k + nu + 1.5);
            s += term;
            if (std::abs(term) < 1e-12 * std::abs(s))
                break;
        }
        return std::pow(h, nu + 1.0) * s;
    }
    const double h = 0.5 * x;
    const double h2inv = 1.0 / (h * h);
    double s0 = 0.0;
    double hp = 1.0;
    for (int k = 0; k <= 12; ++k)
    {
        s0 += std::tgamma(k + 0.5) * hp * GammaInv(nu + 0.5 - k);
        hp *= h2inv;
    }
    s0 *= std::pow(h, nu - 1.0) / kPi;
    return BesselYLarge(nu, x) + s0;
}

namespace internal
{

double CGammaFn::gamma(double x)
{
    auto poly = [](double t)
    {
        constexpr double c[] = {1.0,          -0.577191652, 0.988205891,  -0.897056937, 0.918206857,
                                -0.756704078, 0.482199394,  -0.193527818, 0.035868343};
        double p = c[8];
        for (int i = 7; i >= 0; --i)
            p = p * t + c[i];
        return p;
    };
    // The recurrence lengths are truncated to 32-bit integers: keep NaN and the far
    // arguments away from them. Gamma overflows beyond 171.7 and the recurrence's
    // product makes the value vanish far below 0.
    if (std::isnan(x))
        return kNaN;
    if (x > 172.0)
        return std::numeric_limits<double>::infinity();
    if (x < -1e6)
        return 0.0;
    if (x >= 1.0 && x <= 2.0)
        return poly(x - 1.0);
    if (x > 2.0)
    {
        const auto m = static_cast<std::int32_t>(x - 1.0);
        double prod = 1.0;
        for (std::int32_t i = 1; i <= m; ++i)
            prod *= x - i;
        return prod * poly(x - m - 1.0);
    }
    const auto m = static_cast<std::int32_t>(2.0 - x);
    double prod = 1.0;
    for (std::int32_t i = 0; i < m; ++i)
        prod *= x + i;
    return poly(x + m - 1.0) / prod;
}

double CGammaFn::LnGammaAsy(double x)
{
    // Bernoulli numbers B0 .. B30 (odd ones beyond B1 are zero).
    static constexpr double bn[31] = {1.0,
                                      -0.5,
                                      1.0 / 6.0,
                                      0.0,
                                      -1.0 / 30.0,
                                      0.0,
                                      1.0 / 42.0,
                                      0.0,
                                      -1.0 / 30.0,
                                      0.0,
                                      5.0 / 66.0,
                                      0.0,
                                      -691.0 / 2730.0,
                                      0.0,
                                      7.0 / 6.0,
                                      0.0,
                                      -3617.0 / 510.0,
                                      0.0,
                                      43867.0 / 798.0,
                                      0.0,
                                      -174611.0 / 330.0,
                                      0.0,
                                      854513.0 / 138.0,
                                      0.0,
                                      -236364091.0 / 2730.0,
                                      0.0,
                                      8553103.0 / 6.0,
                                      0.0,
                                      -23749461029.0 / 870.0,
                                      0.0,
                                      8615841276005.0 / 14322.0};
    if (x <= 0.0)
    {
        LogWarningFmt("LnGamma - Argument outside of bounds");
        return 0.0;
    }
    double sum = (x - 0.5) * std::log(x) - x + 0.9189385332046728;
    const double x2 = x * x;
    double xp = x; // x^(2k-1)
    for (int k = 1; k <= 10; ++k)
    {
        sum += bn[2 * k] / (2.0 * k * (2.0 * k - 1.0) * xp);
        xp *= x2;
    }
    return sum;
}

double CGammaFn::LnGamma(double x)
{
    if (x <= 0.0)
    {
        LogWarningFmt("LnGamma - Argument outside of bounds");
        return 0.0;
    }
    if (x >= 10.0)
        return LnGammaAsy(x);
    double prod = 1.0;
    for (int i = 0; i < 10; ++i)
        prod *= x + i;
    return LnGammaAsy(x + 10.0) - std::log(prod);
}

double CGammaFn::Gamma(double x)
{
    if (x > 0.0 && x < 5.0)
        return gamma(x);
    if (x >= 5.0)
        return std::exp(LnGamma(x));
    return kPi / (std::sin(kPi * x) * std::exp(LnGamma(1.0 - x)));
}

} // namespace internal

} // namespace talv::math
