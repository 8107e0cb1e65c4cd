#pragma once
// Trigonometry for the per-arrival loops (carrier phases, leg directions and bearings, directivity),
// where the math library's calls dominated a ping: the library switches the floating-point rounding
// mode around every call, and its sine and cosine each reduce the argument again.
//
// SinCos: one reduction by pi/2 serves both, followed by the classic minimax kernels on
// [-pi/4, pi/4]; within one unit in the last place of the library's. Arguments beyond 2^16 pi/2 in
// magnitude (where the two-term reduction starts to lose bits near the zeros), infinities and NaN go
// to the library.
// Atan2: one division brings the quotient within tan(pi/8) of zero or of one, and the
// classic polynomial of degree 23 takes atan there; within two units in the last place of the
// library's. Zeros, infinities, NaN and quotients beyond 2^+-60 go to the library.

#include <cmath>
#include <cstdint>

namespace talv
{

namespace fasttrig
{
// pi/2 split so that k * kPio2Hi is exact for |k| < 2^20: the first 33 bits and the rest.
inline constexpr double kPio2Hi = 1.57079632673412561417e+00;
inline constexpr double kPio2Lo = 6.07710050650619224932e-11;
inline constexpr double kTwoOverPi = 6.36619772367581382433e-01;
inline constexpr double kReduceLimit = 102943.70807285; // 2^16 * pi/2

// sin(r) and cos(r) for |r| <= pi/4 (minimax polynomials, error below one unit in the last place).
inline double KernelSin(double r)
{
    constexpr double s1 = -1.66666666666666324348e-01, s2 = 8.33333333332248946124e-03,
                     s3 = -1.98412698298579493134e-04, s4 = 2.75573137070700676789e-06,
                     s5 = -2.50507602534068634195e-08, s6 = 1.58969099521155010221e-10;
    const double z = r * r;
    const double w = z * z;
    const double p = s2 + z * (s3 + z * s4) + z * w * (s5 + z * s6);
    return r + z * r * (s1 + z * p);
}

inline double KernelCos(double r)
{
    constexpr double c1 = 4.16666666666666019037e-02, c2 = -1.38888888888741095749e-03,
                     c3 = 2.48015872894767294178e-05, c4 = -2.75573143513906633035e-07,
                     c5 = 2.08757232129817482790e-09, c6 = -1.13596475577881948265e-11;
    const double z = r * r;
    const double w = z * z;
    const double p = z * (c1 + z * (c2 + z * c3)) + w * w * (c4 + z * (c5 + z * c6));
    // 1 - z/2 + z p with the rounding error of 1 - z/2 carried into the small terms.
    const double hz = 0.5 * z;
    const double one = 1.0 - hz;
    return one + (((1.0 - one) - hz) + z * p);
}

// atan(x) - base for |x| <= 7/16 by a polynomial of degree 23, where base = baseHi + baseLo is an exact
// angle split in two (zero, or pi/4); the result is rounded once at the end.
inline double KernelAtan(double x, double baseHi, double baseLo)
{
    constexpr double t0 = 3.33333333333329318027e-01, t1 = -1.99999999998764832476e-01,
                     t2 = 1.42857142725034663711e-01, t3 = -1.11111104054623557880e-01,
                     t4 = 9.09088713343650656196e-02, t5 = -7.69187620504482999495e-02,
                     t6 = 6.66107313738753120669e-02, t7 = -5.83357013379057348645e-02,
                     t8 = 4.97687799461593236017e-02, t9 = -3.65315727442169155270e-02,
                     t10 = 1.62858201153657823623e-02;
    const double z = x * x;
    const double w = z * z;
    const double s1 = z * (t0 + w * (t2 + w * (t4 + w * (t6 + w * (t8 + w * t10)))));
    const double s2 = w * (t1 + w * (t3 + w * (t5 + w * (t7 + w * t9))));
    return baseHi - ((x * (s1 + s2) - baseLo) - x);
}
} // namespace fasttrig

/// sin(x) and cos(x), each within one unit in the last place of std::sin and std::cos.
inline void SinCos(double x, double& s, double& c)
{
    using namespace fasttrig;
    if (!(std::fabs(x) < kReduceLimit))
    {
        s = std::sin(x);
        c = std::cos(x);
        return;
    }
    // Nearest integer to x 2/pi: adding and removing 1.5 * 2^52 rounds it away (round-to-nearest).
    constexpr double kToInt = 6755399441055744.0;
    const double k = (x * kTwoOverPi + kToInt) - kToInt;
    const double r = (x - k * kPio2Hi) - k * kPio2Lo;
    const double sr = KernelSin(r);
    const double cr = KernelCos(r);
    // Quadrant q of x: odd quadrants swap sine and cosine; the sine is negative in quadrants 2 and
    // 3, the cosine in 1 and 2. Selected without branches: quadrants come at random.
    const auto q = static_cast<std::uint64_t>(static_cast<std::int64_t>(k));
    const bool swap = (q & 1) != 0;
    const double ss = (q & 2) != 0 ? -1.0 : 1.0;
    const double cs = ((q + 1) & 2) != 0 ? -1.0 : 1.0;
    s = ss * (swap ? cr : sr);
    c = cs * (swap ? sr : cr);
}

/// atan2(y, x), within two units in the last place of std::atan2.
inline double Atan2(double y, double x)
{
    const double ay = std::fabs(y), ax = std::fabs(x);
    // Quotients within 2^+-60 (finite, non-zero operands); the rest has exact special values.
    if (!(ay > 0.0 && ax > 0.0 && ay < 1e300 && ax < 1e300 && ay < ax * 1.152921504606847e18 &&
          ax < ay * 1.152921504606847e18))
        return std::atan2(y, x);
    constexpr double kPio4Hi = 7.85398163397448278999e-01, kPio4Lo = 3.06161699786838301793e-17;
    constexpr double kPio2Hi = 1.57079632679489655800e+00, kPio2Lo = 6.12323399573676603587e-17;
    constexpr double kPiHi = 3.1415926535897931160e+00, kPiLo = 1.2246467991473531772e-16;
    constexpr double kTanPi8 = 0.41421356237309503;
    // t = min / max in (0, 1]; above tan(pi/8) atan(t) = pi/4 + atan((t - 1) / (t + 1)), whose
    // quotient comes from the operands in one division. Either way |x| <= tan(pi/8) < 7/16.
    const bool steep = ay > ax;
    const double num = steep ? ax : ay, den = steep ? ay : ax;
    double a;
    if (num > kTanPi8 * den)
        a = fasttrig::KernelAtan((num - den) / (num + den), kPio4Hi, kPio4Lo);
    else
        a = fasttrig::KernelAtan(num / den, 0.0, 0.0);
    if (steep)
        a = (kPio2Hi - a) + kPio2Lo;
    if (x < 0.0)
        a = (kPiHi - a) + kPiLo;
    return y < 0.0 ? -a : a;
}

} // namespace talv
