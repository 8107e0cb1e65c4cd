#include "numerics/AiryFunctions.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace talv::math::internal
{

namespace
{
constexpr double kGamma13 = 2.6789385347077475; // Gamma(1/3)
constexpr double kGamma23 = 1.3541179394264005; // Gamma(2/3)
constexpr double kGamma43 = 0.8929795115692492; // Gamma(4/3)
constexpr double kSqrtPi = 1.7724538509055159;
constexpr double kSqrt3 = 1.7320508075688772;
constexpr double kPiSqrt3 = 5.441398092702653;
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kQuarterPi = 0.7853981633974483;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A NaN argument gives NaN for all four values (the recurrence lengths below are
// truncated from it and would otherwise be undefined).
bool WriteNaN(double& ai, double& aip, double& bi, double& bip)
{
    ai = aip = bi = bip = kNaN;
    return true;
}

// xi = 2/3 |x|^(3/2)
double Xi(double absX)
{
    return std::exp(1.5 * std::log(absX)) / 1.5;
}

struct SAsymptoticSums
{
    double ue = 0.0; // sum of u_k xi^-k over even k
    double uo = 0.0; // ... over odd k
    double ve = 0.0;
    double vo = 0.0;
};

// Partial sums of the asymptotic Airy series, k = 0 .. 2H + 5 with H = trunc(10 / log10 xi).
// With alternate set, the terms of k = 2j and k = 2j + 1 carry the sign (-1)^j.
SAsymptoticSums AsymptoticSums(double xi, bool alternate)
{
    const auto h = static_cast<std::int32_t>(10.0 / std::log10(xi));
    const std::int32_t kMax = 2 * h + 5;
    SAsymptoticSums sums;
    sums.ue = 1.0;
    sums.ve = 1.0;
    double u = 1.0;
    double xiPow = 1.0;
    for (std::int32_t k = 1; k <= kMax; ++k)
    {
        u *= (6.0 * k - 5.0) * (6.0 * k - 3.0) * (6.0 * k - 1.0) / (216.0 * k * (2.0 * k - 1.0));
        const double v = -u * (6.0 * k + 1.0) / (6.0 * k - 1.0);
        xiPow /= xi;
        const double sign = (alternate && (k / 2) % 2 == 1) ? -1.0 : 1.0;
        if (k % 2 == 0)
        {
            sums.ue += sign * u * xiPow;
            sums.ve += sign * v * xiPow;
        }
        else
        {
            sums.uo += sign * u * xiPow;
            sums.vo += sign * v * xiPow;
        }
    }
    return sums;
}

// n = trunc(2 xi) + 40 stays below 100 where the recurrences are used (xi < 30).
constexpr std::size_t kMaxTrial = 128;
using TrialArray = std::array<double, kMaxTrial>;

// Miller's backward recurrence for the family of orders nu + j of I (sign +1) or J
// (sign -1): t[j] is proportional to Z_(nu+j)(xi) for j = 0 .. n, starting from
// t[n + 1] = 0 and t[n] = 1. The values are rescaled by an exact power of two when they
// grow large, so small arguments do not overflow; only ratios matter.
void MillerTrial(double nu, double xi, std::int32_t n, double sign, TrialArray& t)
{
    t[n + 1] = 0.0;
    t[n] = 1.0;
    for (std::int32_t k = n; k >= 1; --k)
    {
        t[k - 1] = 2.0 * (k + nu) / xi * t[k] + sign * t[k + 1];
        if (std::abs(t[k - 1]) > 1e100)
        {
            for (std::int32_t j = k - 1; j <= n + 1; ++j)
                t[j] = std::ldexp(t[j], -332);
        }
    }
}

// Normalising sum over the trial values: sum of (nu + k) Gamma(2 nu + k)/k! t[k]^power,
// the weights built by products from gamma2nu = Gamma(2 nu).
double MillerSum(double nu, double gamma2nu, std::int32_t n, int power, const TrialArray& t)
{
    double w = gamma2nu;
    double s = 0.0;
    for (std::int32_t k = 0; k <= n; ++k)
    {
        if (k > 0)
            w *= (2.0 * nu + k - 1.0) / k;
        const double tk = power == 2 ? t[k] * t[k] : t[k];
        s += (nu + k) * w * tk;
    }
    return s;
}

// K_nu(xi) by backward recurrence; c = 1/4 - nu^2.
double BesselKRecurrence(double c, double xi, std::int32_t nTerms)
{
    double zNext = 0.0; // z_(k+1)
    double z = 1.0;     // z_k
    double sum = 1.0;
    for (std::int32_t k = nTerms; k >= 1; --k)
    {
        const double zPrev = (2.0 * (k + xi) * z - (k + 1.0) * zNext) / (k - 1.0 + c / k);
        zNext = z;
        z = zPrev;
        sum += z;
    }
    return std::sqrt(kPi / (2.0 * xi)) * std::exp(-xi) * z / sum;
}
} // namespace

bool AiryPower(double x, double& ai, double& aip, double& bi, double& bip)
{
    constexpr double c1 = 0.35502805388781716;
    constexpr double c2 = 0.25881940379280677;
    const double x3 = x * x * x;

    double a = 1.0;         // a_k x^(3k)
    double b = x;           // b_k x^(3k+1)
    double c = 0.5 * x * x; // c_k x^(3k-1), from k = 1
    double e = 1.0;         // e_k x^(3k)
    double f = a;
    double g = b;
    double fp = c;
    double gp = e;
    for (int k = 1; k <= 13; ++k)
    {
        a *= x3 / ((3.0 * k - 1.0) * (3.0 * k));
        b *= x3 / ((3.0 * k) * (3.0 * k + 1.0));
        e *= x3 / ((3.0 * k - 2.0) * (3.0 * k));
        const int kc = k + 1;
        c *= x3 / ((3.0 * kc - 3.0) * (3.0 * kc - 1.0));
        f += a;
        g += b;
        gp += e;
        fp += c;
    }
    ai = c1 * f - c2 * g;
    aip = c1 * fp - c2 * gp;
    bi = kSqrt3 * (c1 * f + c2 * g);
    bip = kSqrt3 * (c1 * fp + c2 * gp);
    return true;
}

bool AiryPosArg(double x, double& ai, double& aip, double& bi, double& bip)
{
    if (x < 0.0)
        return false;
    if (std::isnan(x))
        return WriteNaN(ai, aip, bi, bip);
    const double xi = Xi(x);
    const double q = std::sqrt(std::sqrt(x));

    if (xi >= 30.0)
    {
        const SAsymptoticSums s = AsymptoticSums(xi, false);
        const double ex = std::exp(xi);
        ai = 0.5 * (s.ue - s.uo) / (q * kSqrtPi * ex);
        aip = -0.5 * (s.ve - s.vo) * q / (kSqrtPi * ex);
        bi = (s.ue + s.uo) * ex / (q * kSqrtPi);
        bip = (s.ve + s.vo) * ex * q / kSqrtPi;
        return true;
    }

    const auto n = static_cast<std::int32_t>(2.0 * xi) + 40;
    TrialArray t{};
    MillerTrial(1.0 / 3.0, xi, n, 1.0, t);
    const double s13 = MillerSum(1.0 / 3.0, kGamma23, n, 1, t);
    const double m13 = std::exp(-xi) * std::pow(0.5 * xi, -1.0 / 3.0) * s13 * kGamma13 / kGamma23;
    const double i13 = t[0] / m13;
    const double im23 = ((2.0 / 3.0) / xi * t[0] + t[1]) / m13;

    if (x < 5.0)
    {
        MillerTrial(2.0 / 3.0, xi, n, 1.0, t);
        const double s23 = MillerSum(2.0 / 3.0, kGamma43, n, 1, t);
        const double m23 = std::exp(-xi) * std::pow(0.5 * xi, -2.0 / 3.0) * s23 * 3.0 * kGamma23 / kGamma13;
        const double i23 = t[0] / m23;
        const double im13 = (t[1] + (4.0 / 3.0) / xi * t[0]) / m23;
        ai = std::sqrt(x) / 3.0 * (im13 - i13);
        aip = x / 3.0 * (i23 - im23);
        bi = std::sqrt(x / 3.0) * (im13 + i13);
        bip = x / kSqrt3 * (im23 + i23);
        return true;
    }

    const auto nK = static_cast<std::int32_t>(800.0 / x) + 5;
    const double k13 = BesselKRecurrence(0.1388888888888889, xi, nK);
    const double k23 = BesselKRecurrence(-0.19444444444444445, xi, nK);
    ai = k13 * std::sqrt(x) / kPiSqrt3;
    aip = -k23 * x / kPiSqrt3;
    bi = 2.0 * std::sqrt(x / 3.0) * i13 + kSqrt3 * ai;
    bip = 2.0 * x / kSqrt3 * im23 + kSqrt3 * aip;
    return true;
}

bool AiryNegArg(double x, double& ai, double& aip, double& bi, double& bip)
{
    if (x > 0.0)
        return false;
    if (std::isnan(x))
        return WriteNaN(ai, aip, bi, bip);
    const double z = -x;
    const double xi = Xi(z);
    const double q = std::sqrt(std::sqrt(z));

    if (xi >= 10.0)
    {
        const SAsymptoticSums s = AsymptoticSums(xi, true);
        // xi reduced by whole turns before the phase is formed; the turns are truncated in
        // double, since their count passes the 32-bit range for x below about -5.8e6.
        const double theta = (xi - std::trunc(xi / kTwoPi) * kTwoPi) + kQuarterPi;
        const double sn = std::sin(theta) / kSqrtPi;
        const double cs = std::cos(theta) / kSqrtPi;
        ai = (sn * s.ue - cs * s.uo) / q;
        aip = -(cs * s.ve + sn * s.vo) * q;
        bi = (cs * s.ue + sn * s.uo) / q;
        bip = (sn * s.ve - cs * s.vo) * q;
        return true;
    }

    const auto n = static_cast<std::int32_t>(2.0 * xi) + 40;
    TrialArray t{};
    MillerTrial(1.0 / 3.0, xi, n, -1.0, t);
    const double s13 = MillerSum(1.0 / 3.0, kGamma23, n, 2, t);
    const double n13 =
        std::sqrt(std::pow(0.5 * xi, -2.0 / 3.0) * s13 * kGamma13 * kGamma13 / (3.0 * kGamma23));
    const double j13 = t[0] / n13;
    const double jm23 = ((2.0 / 3.0) / xi * t[0] - t[1]) / n13;

    MillerTrial(2.0 / 3.0, xi, n, -1.0, t);
    const double s23 = MillerSum(2.0 / 3.0, kGamma43, n, 2, t);
    const double n23 = std::sqrt(std::pow(0.5 * xi, -4.0 / 3.0) * s23 * 2.0 * kGamma23 * kGamma23 / kGamma13);
    const double j23 = t[0] / n23;
    const double jm13 = ((4.0 / 3.0) / xi * t[0] - t[1]) / n23;

    ai = std::sqrt(z) / 3.0 * (j13 + jm13);
    aip = z / 3.0 * (j23 - jm23);
    bi = std::sqrt(z / 3.0) * (jm13 - j13);
    bip = z / kSqrt3 * (jm23 + j23);
    return true;
}

} // namespace talv::math::internal
