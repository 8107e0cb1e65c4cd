// Prony fits and the roughness integral of the small-slope sea-floor model.

#include "core/Logger.h"
#include "environment/BottomSmallSlope.h"

#include "numerics/LinearSolvers.h"

#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace talv
{

namespace
{

constexpr int kPronyOrder = 10;
constexpr int kNumSamples = 100;
constexpr double kLn1000 = 6.907755278982137;
constexpr int kMaxSeriesTerms = 400;

// ln Gamma(x) for x > 0 without touching the process-wide sign variable of lgamma, since the
// reverberation loops call this from many threads.
double LnGammaPositive(double x)
{
#if defined(__GLIBC__)
    int sign = 0;
    return lgamma_r(x, &sign);
#else
    return std::lgamma(x);
#endif
}

// The Prony procedure on samples y at t0 + n dt with order p (p updated to the terms kept).
std::vector<BottomSSA::PronyRow> PronyFit(int& p, double t0, double dt, const std::vector<double>& y)
{
    const auto n = static_cast<Eigen::Index>(y.size());
    if (p < 1 || 2 * static_cast<Eigen::Index>(p) > n)
    {
        LogErrorFmt("BottomSSA - Insufficient number of samples for prony2");
        return {};
    }

    // Linear prediction: a_0 y[r] + ... + a_(p-1) y[r+p-1] = -y[r+p], least squares.
    const Eigen::Index rows = n - p;
    Eigen::MatrixXd a(rows, p);
    Eigen::VectorXd b(rows);
    for (Eigen::Index r = 0; r < rows; ++r)
    {
        for (Eigen::Index j = 0; j < p; ++j)
        {
            a(r, j) = y[static_cast<std::size_t>(r + j)];
        }
        b(r) = -y[static_cast<std::size_t>(r + p)];
    }
    const Eigen::VectorXd pred = math::SolveLeastSquares(a, b);

    // Roots of z^p + a_(p-1) z^(p-1) + ... + a_0, coefficients in increasing degree.
    Eigen::VectorXd coeffs(p + 1);
    coeffs.head(p) = pred;
    coeffs(p) = 1.0;
    const Eigen::VectorXcd roots = math::PolynomialRoots(coeffs);

    // Exponents, latest root first; growing exponentials are dropped.
    std::vector<std::complex<double>> exps;
    exps.reserve(static_cast<std::size_t>(p));
    for (Eigen::Index k = roots.size() - 1; k >= 0; --k)
    {
        const std::complex<double> z = roots(k);
        const std::complex<double> s(std::log(std::abs(z)) / dt, std::atan2(z.imag(), z.real()) / dt);
        if (!(s.real() > 0.0))
        {
            exps.push_back(s);
        }
    }
    p = static_cast<int>(exps.size());
    const auto kept = static_cast<Eigen::Index>(exps.size());

    // Amplitudes: E c = y in the least-squares sense, E[n][k] = exp(s_k t_n).
    Eigen::MatrixXcd e(n, kept);
    Eigen::VectorXcd yc(n);
    for (Eigen::Index i = 0; i < n; ++i)
    {
        const double t = t0 + static_cast<double>(i) * dt;
        for (Eigen::Index k = 0; k < kept; ++k)
        {
            e(i, k) = std::exp(exps[static_cast<std::size_t>(k)] * t);
        }
        yc(i) = y[static_cast<std::size_t>(i)];
    }
    Eigen::VectorXcd c = Eigen::VectorXcd::Zero(kept);
    if (kept > 0)
    {
        c = math::SolveLeastSquares(e, yc);
    }
    const Eigen::VectorXcd fit = e * c;
    double num = 0.0;
    double den = 0.0;
    for (Eigen::Index i = 0; i < n; ++i)
    {
        const double yi = y[static_cast<std::size_t>(i)];
        const double d = fit(i).real() - yi;
        num += d * d;
        den += yi * yi;
    }

    std::vector<BottomSSA::PronyRow> table;
    table.reserve(exps.size() + 2);
    for (Eigen::Index k = 0; k < kept; ++k)
    {
        table.push_back({c(k), exps[static_cast<std::size_t>(k)]});
    }
    table.push_back({0.0, 0.0});
    table.push_back({std::sqrt(num / den), 0.0});
    return table;
}

} // namespace

std::vector<BottomSSA::PronyRow> BottomSSA::prony2(int& p, double t0, double dt, const std::vector<double>& y,
                                                   int /*unused*/)
{
    return PronyFit(p, t0, dt, y);
}

namespace
{

// Sums the terms sign(n) exp(lnBound(n)) * factor(n) for n = first, first + 1, ... while the bounds
// exp(lnBound) fall; succeeds once a bound is below the rounding level of the sum and the terms did
// not cancel by more than two digits. Used for both the convergent and the asymptotic series.
template <typename LnBound, typename Factor>
bool SumSeries(int first, LnBound lnBoundOf, Factor factorOf, double& result)
{
    double sum = 0.0;
    double largest = 0.0;
    double prevLnBound = INFINITY;
    for (int n = first; n < first + kMaxSeriesTerms; ++n)
    {
        const double lnBound = lnBoundOf(n);
        if (lnBound > 700.0)
        {
            return false;
        }
        const double bound = std::exp(lnBound);
        const double term = bound * factorOf(n);
        sum += term;
        largest = std::max(largest, std::fabs(term));
        if (lnBound < prevLnBound && bound < 1e-17 * std::fabs(sum))
        {
            if (largest > 100.0 * std::fabs(sum))
            {
                return false;
            }
            result = sum;
            return true;
        }
        prevLnBound = lnBound;
    }
    return false;
}

} // namespace

bool BottomSSA::qintSeries(double alpha, double q, double& result)
{
    if (!(q > 0.0) || !(alpha > 0.0 && alpha < 1.0))
    {
        return false;
    }
    const double lnQ = std::log(q);
    const double ln2 = std::numbers::ln2;
    const double lnPi = std::log(std::numbers::pi);
    // Small q: I = sum over n >= 1 of (-q)^n / n! 2^(1 + 2 alpha n) Gamma(1 + alpha n) / Gamma(-alpha n);
    // with 1/Gamma(-x) = -Gamma(1 + x) sin(pi x) / pi every term is
    // -(-q)^n 2^(1 + 2 alpha n) Gamma(1 + alpha n)^2 sin(pi alpha n) / (pi n!).
    // For alpha > 1/2 the series is asymptotic; it is taken only where it reaches full precision.
    const auto smallBound = [&](int n)
    {
        const double an = alpha * n;
        return n * lnQ + (1.0 + 2.0 * an) * ln2 + 2.0 * LnGammaPositive(1.0 + an) - LnGammaPositive(n + 1.0) -
               lnPi;
    };
    const auto smallFactor = [&](int n)
    { return ((n % 2 == 1) ? 1.0 : -1.0) * std::sin(std::numbers::pi * alpha * n); };
    if (SumSeries(1, smallBound, smallFactor, result))
    {
        return true;
    }
    // Large q: expanding J0 gives I = sum over m >= 0 of
    // (-1)^m q^(-(2m + 2)/(2 alpha)) Gamma((2m + 2)/(2 alpha)) / (2 alpha 4^m (m!)^2),
    // convergent for alpha > 1/2 and asymptotic below.
    const double beta = 2.0 * alpha;
    const auto largeBound = [&](int m)
    {
        const double e = (2.0 * m + 2.0) / beta;
        return -e * lnQ + LnGammaPositive(e) - std::log(beta) - 2.0 * m * ln2 -
               2.0 * LnGammaPositive(m + 1.0);
    };
    const auto largeFactor = [](int m) { return (m % 2 == 0) ? 1.0 : -1.0; };
    return SumSeries(0, largeBound, largeFactor, result);
}

double BottomSSA::qintprony(double alpha, double q)
{
    if (alpha == 0.5)
    {
        return std::pow(std::pow(q, -2.0) + 1.0, -1.5) / (q * q);
    }
    if (alpha == 1.0)
    {
        return std::exp(-1.0 / (4.0 * q)) / (2.0 * q);
    }
    // The fit below samples the same scaled curve for every q and loses the linear behaviour I ~ q
    // at small q; where a power series in q or 1/q reaches full precision it is used instead.
    double series = 0.0;
    if (qintSeries(alpha, q, series))
    {
        return series;
    }

    // Sample exp(-q u^(2 alpha)) up to where it has fallen to 1/1000.
    const double uMax = std::pow(kLn1000 / q, 1.0 / (2.0 * alpha));
    const int numSamples = (uMax >= 0.0) ? kNumSamples : 0;
    if (numSamples < 2 * kPronyOrder)
    {
        LogErrorFmt("BottomSSA - Insufficient number of samples for prony2");
        return 0.0;
    }
    const double h = uMax / (numSamples - 1);
    std::vector<double> y(static_cast<std::size_t>(numSamples));
    for (int n = 0; n < numSamples; ++n)
    {
        const double u = (n + 1 == numSamples) ? uMax : n * h;
        y[static_cast<std::size_t>(n)] = std::exp(-q * std::pow(u, 2.0 * alpha));
    }
    int p = kPronyOrder;
    const std::vector<PronyRow> table = PronyFit(p, 0.0, h, y);

    // Closed-form integral of u J0(u) c exp(s u) for every kept (decaying) term.
    double sum = 0.0;
    for (int k = 0; k < p; ++k)
    {
        const std::complex<double> c = table[static_cast<std::size_t>(k)][0];
        const std::complex<double> s = table[static_cast<std::size_t>(k)][1];
        sum += (c / (s * s * std::pow(1.0 + 1.0 / (s * s), 1.5))).real();
    }
    return sum;
}

} // namespace talv
