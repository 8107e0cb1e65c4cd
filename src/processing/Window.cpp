/*
 * Computes window weights of a requested length and type and translates between window types and
 * their names. The three Window overloads differ in the number of shape parameters: each handles
 * the types that need its parameters and passes the rest to the overload with fewer. The form
 * without parameters ends this chain with a warning and an empty result for a type it can't build.
 * Lengths 0 and 1 are answered before any formula runs. Most shapes go through Fill, while Taylor
 * and Chebyshev weights are written into a prepared vector.
 */
#include "processing/Window.h"
#include "processing/FFT.h"

#include "core/Logger.h"
#include "core/StringUtilities.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <utility>

namespace talv
{

namespace
{

constexpr double pi = std::numbers::pi;
// Largest Kaiser α whose I0(πα) is a finite double (I0(x) ≈ e^x / √(2πx) overflows near x = 713).
constexpr double kMaxKaiserAlpha = 225.0;

// Names in the order they are tried; "None" is a second name of the rectangle.
constexpr std::array<std::pair<const char*, eWindowType>, 17> kWindowNames{{
    {"Bartlett", eWindowType::Bartlett},
    {"Blackman-Harris", eWindowType::BlackmanHarris},
    {"Chebyshev", eWindowType::Chebyshev},
    {"Exponential", eWindowType::Exponential},
    {"Flat top", eWindowType::FlatTop},
    {"Gaussian", eWindowType::Gaussian},
    {"Hamming", eWindowType::Hamming},
    {"Hann", eWindowType::Hann},
    {"Kaiser", eWindowType::Kaiser},
    {"Parzen", eWindowType::Parzen},
    {"Rectangle", eWindowType::Rectangle},
    {"None", eWindowType::Rectangle},
    {"Sine", eWindowType::Sine},
    {"Taylor", eWindowType::Taylor},
    {"Triangle", eWindowType::Triangle},
    {"Tukey", eWindowType::Tukey},
    {"Welch", eWindowType::Welch},
}};

// Fills an n-point window (n >= 2) from a weight function of i, N1 = n - 1 and h = N1 / 2.
template <typename F> std::vector<double> Fill(std::size_t n, F weight)
{
    // A single point would make n1 and h zero, and several weight functions divide by them; the
    // Window overloads therefore answer n = 1 themselves.
    std::vector<double> w(n);
    const double n1 = static_cast<double>(n - 1);
    const double h = n1 / 2.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        w[i] = weight(static_cast<double>(i), n1, h);
    }
    return w;
}

// Sum of cosine terms a0 - a1 cos(2 pi i / N1) + a2 cos(4 pi i / N1) - ...
template <std::size_t K> std::vector<double> CosineSum(std::size_t n, const std::array<double, K>& a)
{
    return Fill(n,
                [&](double i, double n1, double)
                {
                    double v = 0.0;
                    for (std::size_t k = 0; k < K; ++k)
                    {
                        const double sign = k % 2 == 0 ? 1.0 : -1.0;
                        v += sign * a[k] * std::cos(2.0 * pi * static_cast<double>(k) * i / n1);
                    }
                    return v;
                });
}

} // namespace

// Case is ignored, and an unknown name gives an empty optional rather than a default window.
std::optional<eWindowType> WindowNameToType(std::string name)
{
    for (const auto& [text, type] : kWindowNames)
    {
        if (CaseInsStringCompare(name, text))
        {
            return type;
        }
    }
    return std::nullopt;
}

// The list follows the table, so the rectangle appears under both of its names, and each entry is
// accepted by WindowNameToType.
std::vector<std::string> WindowNames()
{
    std::vector<std::string> names;
    for (const auto& [text, type] : kWindowNames)
        names.emplace_back(text);
    return names;
}

std::vector<double> Window(std::size_t n, eWindowType type)
{
    if (n == 0)
    {
        return {};
    }
    if (n == 1)
    {
        return {1.0};
    }
    switch (type)
    {
    case eWindowType::Bartlett:
        // Falls to zero at both ends: n = 5 gives 0, 0.5, 1, 0.5, 0.
        return Fill(n, [](double i, double n1, double h) { return (2.0 / n1) * (h - std::abs(i - h)); });
    case eWindowType::BlackmanHarris:
        return CosineSum<4>(n, {0.35875, 0.48829, 0.14128, 0.01168});
    case eWindowType::FlatTop:
        return CosineSum<5>(n, {0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368});
    // The ends stay at 0.54 - 0.46 = 0.08, while the Hann terms below cancel to 0 there.
    case eWindowType::Hamming:
        return CosineSum<2>(n, {0.54, 0.46});
    case eWindowType::Hann:
        return CosineSum<2>(n, {0.5, 0.5});
    case eWindowType::Parzen:
        return Fill(n, [n](double i, double, double h) { return ParzenW0(i - h, static_cast<int>(n)); });
    case eWindowType::Sine:
        return Fill(n, [](double i, double n1, double) { return std::sin(pi * i / n1); });
    case eWindowType::Rectangle:
        return std::vector<double>(n, 1.0);
    // Unlike Bartlett, the end weights stay above zero: n = 4 gives 0.25, 0.75, 0.75, 0.25, and n
    // = 5 starts at 1/3.
    case eWindowType::Triangle:
    {
        // The length rounded up to even.
        const double half = static_cast<double>(n % 2 == 0 ? n : n + 1) / 2.0;
        return Fill(n, [half](double i, double, double h) { return 1.0 - std::abs((i - h) / half); });
    }
    case eWindowType::Welch:
        return Fill(n, [](double i, double, double h) { return 1.0 - std::pow((i - h) / h, 2); });
    // Types that need a parameter, such as Kaiser or Taylor, also land here when called without
    // one.
    default:
        LogWarningFmt("Window - Number of parameters does not match type of window. Refer to documentation.");
        return {};
    }
}

// The meaning of p depends on the type: an attenuation in dB for Chebyshev, a decay length in
// samples for Exponential, a fraction for Gaussian and Tukey, and α for Kaiser. Types without a
// parameter ignore it.
std::vector<double> Window(std::size_t n, eWindowType type, double p)
{
    if (n == 0)
    {
        return {};
    }
    if (n == 1)
    {
        return {1.0};
    }
    switch (type)
    {
    case eWindowType::Chebyshev:
    {
        std::vector<double> w(n, 0.0);
        ChebyWin(w, p);
        return w;
    }
    case eWindowType::Exponential:
        // Written as a negated comparison so that NaN is refused as well; the Gaussian and Kaiser
        // checks do the same.
        if (!(p >= 1e-10))
        {
            LogErrorFmt("Exponential window - τ out of bounds - {} given; at least 1e-10 samples", p);
            return {};
        }
        return Fill(n, [p](double i, double, double h) { return std::exp(-std::abs(i - h) / p); });
    case eWindowType::Gaussian:
        if (!(p > 0.0 && p <= 0.5))
        {
            LogErrorFmt("Gaussian window - standard deviation out of bounds - {} given; above 0, at most 0.5",
                        p);
            return {};
        }
        return Fill(n,
                    [p](double i, double, double h)
                    {
                        // The standard deviation is p times the half length. With n = 101 and p =
                        // 0.4 it is 20 samples, so the ends lie 2.5 deviations out and weigh about
                        // 0.044.
                        const double t = (i - h) / (p * h);
                        return std::exp(-t * t / 2.0);
                    });
    case eWindowType::Kaiser:
    {
        // I0(πα) overflows a double just above α = 225; the Bessel function refuses a negative argument.
        if (!(p >= 0.0 && p <= kMaxKaiserAlpha))
        {
            LogErrorFmt("Kaiser window - α out of bounds - {} given; 0 to {}", p, kMaxKaiserAlpha);
            return {};
        }
        const double beta = pi * p;
        // Computed once, as it is the same for every point. Dividing by it makes the weight 1 at
        // the centre, and p = 0 gives all ones.
        const double i0Beta = std::cyl_bessel_i(0.0, beta);
        return Fill(n,
                    [beta, i0Beta](double i, double n1, double)
                    {
                        // Maps the index to -1 .. 1. Rounding could push 1 - x * x slightly below
                        // zero, hence the floor of 0 before the square root.
                        const double x = 2.0 * i / n1 - 1.0;
                        return std::cyl_bessel_i(0.0, beta * std::sqrt(std::max(0.0, 1.0 - x * x))) / i0Beta;
                    });
    }
    case eWindowType::Tukey:
        return Fill(n, [n, p](double i, double, double)
                    { return TukeyW(static_cast<int>(i), static_cast<int>(n), p); });
    default:
        return Window(n, type);
    }
}

// Only Taylor uses both values, p as the sidelobe level in dB and q as nBar; for other types q is
// dropped.
std::vector<double> Window(std::size_t n, eWindowType type, double p, double q)
{
    if (n == 0)
    {
        return {};
    }
    if (n == 1)
    {
        return {1.0};
    }
    if (type != eWindowType::Taylor)
    {
        return Window(n, type, p);
    }
    // nBar as a whole number; values beyond the int range or NaN are refused like 0.
    const int nbar = std::isfinite(q) && q < 2147483647.0 && q > -2147483648.0 ? static_cast<int>(q) : 0;
    // The conversion cuts off the fraction, so 4.7 counts as 4, while 0.9 becomes 0 and is
    // refused.
    if (nbar <= 0)
    {
        LogErrorFmt("Taylor window - nBar must be > 0");
        return {};
    }
    std::vector<double> w(n, 0.0);
    if (!TaylorWindow(w, p, static_cast<unsigned>(nbar)))
    {
        return {};
    }
    return w;
}

// Gives the weight of the m-th cosine term for a whole m from 1 to nbar - 1. At j = m the
// denominator would be zero, so only that factor's numerator is used.
double TaylorFm(double m, unsigned nbar, double sigma, double A)
{
    // Each factor divided as it is taken: the products of the numerators and of the denominators
    // alone overflow for an nBar of several hundred, while the product of the ratios stays bounded.
    double product = 1.0;
    for (unsigned j = 1; j < nbar; ++j)
    {
        const double jd = static_cast<double>(j);
        double factor = 1.0 - (m * m / (sigma * sigma)) / ((jd - 0.5) * (jd - 0.5) + A * A);
        if (jd != m)
        {
            factor /= 1.0 - m * m / (jd * jd);
        }
        product *= factor;
    }
    // The sign alternates with m: the leading factor is +0.5 for m = 1 and -0.5 for m = 2.
    const double sign = static_cast<long long>(m) % 2 == 0 ? 1.0 : -1.0;
    return -0.5 * sign * product;
}

// Overwrites w with 1 plus a sum of nbar - 1 cosine terms; nbar = 1 leaves all ones. The result is
// not scaled to a peak of 1, unlike that of ChebyWin.
bool TaylorWindow(std::vector<double>& w, double sll, unsigned nbar)
{
    if (nbar == 0)
    {
        LogErrorFmt("Taylor window - nBar must be > 0");
        return false;
    }
    const double n = static_cast<double>(w.size());
    // The sign of sll doesn't matter: 40 and -40 both give B = 100. A is then acosh(B) / π,
    // written as a logarithm, about 1.69.
    const double B = std::pow(10.0, std::abs(sll) / 20.0);
    const double A = std::log(B + std::sqrt(std::abs(B * B - 1.0))) / pi;
    const double nb = static_cast<double>(nbar);
    const double sigma = std::sqrt(nb * nb / ((nb - 0.5) * (nb - 0.5) + A * A));
    std::fill(w.begin(), w.end(), 1.0);
    for (unsigned m = 1; m < nbar; ++m)
    {
        const double md = static_cast<double>(m);
        const double fm = TaylorFm(md, nbar, sigma, A);
        for (std::size_t k = 0; k < w.size(); ++k)
        {
            const double kd = static_cast<double>(k);
            // The bracket equals (k - (n - 1) / 2) / n, which is zero at the centre and makes the
            // weights symmetric.
            w[k] += 2.0 * fm * std::cos(2.0 * pi * md * (kd / n - (n - 1.0) / (2.0 * n)));
        }
    }
    return true;
}

// Samples a Chebyshev polynomial of order n - 1 in frequency, transforms it back and scales the
// largest weight to 1. Lengths 0 and 1 leave early because the order would otherwise be unusable
// as a divisor.
bool ChebyWin(std::vector<double>& w, double sll)
{
    const std::size_t n = w.size();
    if (n == 0)
    {
        return true;
    }
    if (n == 1)
    {
        w[0] = 1.0;
        return true;
    }
    const std::size_t M = n - 1;
    const double md = static_cast<double>(M);
    // Chosen so that the polynomial at k = 0 equals the wanted amplitude ratio, for example 100
    // for 40 dB.
    const double beta = std::cosh(std::acosh(std::pow(10.0, std::abs(sll) / 20.0)) / md);
    std::vector<std::complex<double>> P(M);
    for (std::size_t k = 0; k < M; ++k)
    {
        const double x = beta * std::cos(pi * static_cast<double>(k) / md);
        const std::complex<double> cx(x, 0.0);
        // The cosh form applies outside -1 .. 1 and the cos form inside. Complex arguments are
        // needed because the real acosh is undefined for x below -1.
        const std::complex<double> c =
            std::abs(x) > 1.0 ? std::cosh(md * std::acosh(cx)) : std::cos(md * std::acos(cx));
        // The alternating sign moves the peak of the transformed sequence from its start to the
        // middle of the window.
        P[k] = (k % 2 == 0 ? 1.0 : -1.0) * c;
    }
    sigproc::internal::fftIPinternal(P.data(), M, FFTDir::Backward);
    // The transform yields M values for M + 1 weights, so the first is split equally between the
    // two ends.
    w[0] = 0.5 * P[0].real() / md;
    w[M] = w[0];
    for (std::size_t k = 1; k < M; ++k)
    {
        w[k] = P[k].real() / md;
    }
    const double peak = *std::max_element(w.begin(), w.end());
    for (double& v : w)
    {
        v /= peak;
    }
    return true;
}

// Cosine tapers cover a fraction r of the window, half at each end, with ones between. For n = 11
// and r = 0.5, weights 0 to 2 are 0, about 0.35 and 0.90, and 3 to 7 are 1. With r = 0 neither
// taper test holds for an index inside the window, so d = 0 is never a divisor.
double TukeyW(int i, int n, double r)
{
    r = std::clamp(r, 0.0, 1.0);
    const double M = static_cast<double>(n - 1);
    const double d = r * M;
    const double id = static_cast<double>(i);
    if (d / 2.0 > id)
    {
        return 0.5 - 0.5 * std::cos(2.0 * pi * id / d);
    }
    if (id > M * (1.0 - r / 2.0))
    {
        return 0.5 - 0.5 * std::cos(2.0 * pi * (M - id) / d);
    }
    return 1.0;
}

// Takes x as the distance from the window's centre. The two cubic pieces meet at a quarter of the
// length, where both give 0.25.
double ParzenW0(double x, int n)
{
    const double a = std::abs(x);
    const double m = static_cast<double>(n) / 2.0;
    if (a <= static_cast<double>(n) / 4.0)
    {
        return 1.0 - 6.0 * (x / m) * (x / m) * (1.0 - a / m);
    }
    return 2.0 * std::pow(1.0 - a / m, 3);
}

} // namespace talv
