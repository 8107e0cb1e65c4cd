// Small-slope sea floor: sediment types, placeholder reflection, the Prony fits and the roughness
// integral, and the elastic volume term.
//
// Independent values:
// - the roughness integral I(alpha, q) is checked against a quadrature of its definition along the
//   ray u = t e^(i pi/4) (J0 written through the Hankel function H0(1), which decays there);
// - the volume term of a sand against the classical first-order (Born) result for a fluid sediment
//   with density fluctuations, written out below; of "Rough Rock" at 30 degrees backscatter and
//   30 kHz against the -39.4 dB of a separate first-order Born evaluation of the elastic half-space;
//   of "Rough Rock" in bistatic geometries against tests/data/environment/ssa_volume_reference.py,
//   a separate plain-Python evaluation (cmath only).

#include "environment/BottomLUT.h"
#include "environment/BottomSmallSlope.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>

namespace talv
{
namespace
{

using test::LogCapture;
using cd = std::complex<double>;

constexpr const char* kRefusal =
    "Bottom SSA - Invalid bottom type. Must use Rough Rock, Rock, Cobble, Sandy Gravel, "
    "Coarse Sand, Medium Sand, Fine Sand, or Medium Silt.";

// Gives tests access to the current row numbers.
class TestSSA : public BottomSSA
{
public:
    void SetNumber(eParam which, double v) { m_Current[which] = v; }
};

// ---- Reference quadrature of I(alpha, q) = int_0^inf u J0(u) exp(-q u^(2 alpha)) du.

// Hankel function H0(1)(z) for Re z, Im z >= 0: power series of J0 + i Y0 for |z| < 11, the
// asymptotic expansion (error about e^(-2|z|)) beyond.
cd HankelH0(cd z)
{
    if (std::abs(z) < 11.0)
    {
        const cd x = z * z / 4.0;
        cd term = 1.0;
        cd j0 = 1.0;
        cd ySum = 0.0;
        double harmonic = 0.0;
        for (int k = 1; k < 200; ++k)
        {
            term *= -x / (static_cast<double>(k) * k);
            harmonic += 1.0 / k;
            j0 += term;
            ySum -= harmonic * term; // (-1)^(k+1) H_k x^k / (k!)^2
            if (std::abs(term) < 1e-18 * std::abs(j0) && k > 5)
                break;
        }
        const cd y0 = (2.0 / std::numbers::pi) * ((std::log(z / 2.0) + 0.5772156649015329) * j0 + ySum);
        return j0 + cd(0.0, 1.0) * y0;
    }
    cd sum = 1.0;
    cd term = 1.0;
    for (int k = 1; k < 40; ++k)
    {
        const double odd = 2.0 * k - 1.0;
        const cd next = term * cd(0.0, 1.0) * (-odd * odd) / (8.0 * k * z);
        if (std::abs(next) > std::abs(term))
            break;
        term = next;
        sum += term;
    }
    return std::sqrt(2.0 / (std::numbers::pi * z)) * std::exp(cd(0.0, 1.0) * (z - std::numbers::pi / 4.0)) *
           sum;
}

// I = Re[ i int_0^inf t H0(1)(t w) exp(-q (t w)^(2 alpha)) dt ], w = e^(i pi/4). For q < 1 the
// integrand takes exp(...) - 1 instead: the part removed integrates to the imaginary 2i/pi, and small
// q then loses no digits. Trapezoid rule in s = ln t, which converges geometrically for this
// analytic, doubly decaying integrand.
double ReferenceIntegral(double alpha, double q)
{
    const cd w = std::polar(1.0, std::numbers::pi / 4.0);
    const cd wBeta = std::polar(1.0, std::numbers::pi * 2.0 * alpha / 4.0);
    const double h = 0.02;
    cd sum = 0.0;
    for (double s = -40.0; s <= 6.0; s += h)
    {
        const double t = std::exp(s);
        const cd x = -q * std::pow(t, 2.0 * alpha) * wBeta;
        cd em1 = std::exp(x);
        if (q < 1.0)
            em1 = std::abs(x) < 1e-3 ? x * (1.0 + x / 2.0 * (1.0 + x / 3.0 * (1.0 + x / 4.0))) : em1 - 1.0;
        sum += t * t * HankelH0(t * w) * em1;
    }
    return (cd(0.0, 1.0) * sum * h).real();
}

TEST(BottomSSAQuadrature, ReferenceQuadratureReproducesTheClosedForms)
{
    // alpha = 1/2: q / (1 + q^2)^1.5; alpha = 1: exp(-1/(4q)) / (2q).
    for (double q : {1e-6, 0.01, 0.3, 1.0, 7.0, 1e3, 1e4})
    {
        EXPECT_NEAR(ReferenceIntegral(0.5, q), q / std::pow(1.0 + q * q, 1.5),
                    1e-9 * q / std::pow(1.0 + q * q, 1.5))
            << q;
    }
    EXPECT_NEAR(ReferenceIntegral(0.999999, 0.25), 2.0 * std::exp(-1.0), 1e-5);
}

TEST(BottomSSAProny, ClosedFormsAtHalfAndOne)
{
    EXPECT_NEAR(BottomSSA::qintprony(0.5, 1.0), std::pow(2.0, -1.5), 1e-15);   // 0.35355...
    EXPECT_NEAR(BottomSSA::qintprony(1.0, 0.25), 2.0 * std::exp(-1.0), 1e-15); // 0.73575...
    EXPECT_NEAR(BottomSSA::qintprony(0.5, 1.0), 0.3535533905932738, 1e-15);
    EXPECT_NEAR(BottomSSA::qintprony(1.0, 0.25), 0.7357588823428847, 1e-15);
}

TEST(BottomSSAProny, IntegralMatchesQuadratureOverTheWholeRangeTheModelUses)
{
    // The model's alpha values are 0.375, 0.5 and 0.625 (spectral exponents 2.75, 3.0 and 3.25); its q
    // runs from about 1e-8 at a degree of grazing and 1 kHz to a few hundred near normal incidence.
    // 0.5000000000000001 differs from 1/2 in the last bit and takes the general path.
    for (double alpha : {0.375, 0.5000000000000001, 0.625})
    {
        for (double lq = -8.0; lq <= 4.01; lq += 0.25)
        {
            const double q = std::pow(10.0, lq);
            const double ref = ReferenceIntegral(alpha, q);
            const double got = BottomSSA::qintprony(alpha, q);
            // The power series are exact to rounding; the Prony fit that covers the gap between
            // them is good to about 2e-5.
            double series = 0.0;
            const double tolerance = BottomSSA::qintSeries(alpha, q, series) ? 1e-9 : 2e-5;
            EXPECT_NEAR(got, ref, tolerance * std::fabs(ref)) << "alpha " << alpha << " q " << q;
        }
    }
}

TEST(BottomSSAProny, FitCoversTheGapBetweenTheSeries)
{
    // Between the small-q and the large-q series (near q = 3 for alpha = 0.375 and q = 0.3 for
    // alpha = 0.625) neither reaches full precision and the order-10 Prony fit answers.
    for (const auto& [alpha, q] :
         {std::pair{0.375, 3.1622776601683795}, std::pair{0.625, 0.31622776601683794}})
    {
        double series = 0.0;
        EXPECT_FALSE(BottomSSA::qintSeries(alpha, q, series)) << alpha;
        const double ref = ReferenceIntegral(alpha, q);
        EXPECT_NEAR(BottomSSA::qintprony(alpha, q), ref, 2e-5 * ref) << alpha;
    }
    double series = 0.0;
    EXPECT_FALSE(BottomSSA::qintSeries(0.5, -1.0, series));
    EXPECT_FALSE(BottomSSA::qintSeries(1.0, 1.0, series));
}

TEST(BottomSSAProny, SmallQBehavesLinearly)
{
    // I ~ q 2^(1 + 2 alpha) Gamma(1 + alpha)^2 sin(pi alpha) / pi for q -> 0 (first series term;
    // Gamma(1.625) = 0.896574, Gamma(1.375) = 0.888914): 1.124490 q and 0.781604 q.
    EXPECT_NEAR(BottomSSA::qintprony(0.625, 1e-6) / 1e-6, 1.124490, 2e-5);
    EXPECT_NEAR(BottomSSA::qintprony(0.375, 1e-6) / 1e-6, 0.781604, 2e-5);
    EXPECT_NEAR(BottomSSA::qintprony(0.625, 1e-9) / BottomSSA::qintprony(0.625, 1e-10), 10.0, 1e-6);
}

TEST(BottomSSAProny, Prony2RecoversASumOfExponentials)
{
    // y = 2 exp(-0.5 t) + exp(-1.5 t) sampled at t = 0, 0.1, ..., 2.9.
    std::vector<double> y;
    for (int n = 0; n < 30; ++n)
    {
        const double t = 0.1 * n;
        y.push_back(2.0 * std::exp(-0.5 * t) + std::exp(-1.5 * t));
    }
    int p = 2;
    const auto table = BottomSSA::prony2(p, 0.0, 0.1, y, 0);
    ASSERT_EQ(p, 2);
    ASSERT_EQ(table.size(), 4u);
    const bool firstIsSlow = table[0][1].real() > table[1][1].real();
    const auto& slow = table[firstIsSlow ? 0 : 1];
    const auto& fast = table[firstIsSlow ? 1 : 0];
    EXPECT_NEAR(slow[1].real(), -0.5, 1e-8);
    EXPECT_NEAR(fast[1].real(), -1.5, 1e-8);
    EXPECT_NEAR(slow[0].real(), 2.0, 1e-8);
    EXPECT_NEAR(fast[0].real(), 1.0, 1e-8);
    EXPECT_EQ(table[2][0], cd(0.0, 0.0));
    EXPECT_LT(table[3][0].real(), 1e-10); // fit error
}

TEST(BottomSSAProny, Prony2DropsGrowingTermsAndRefusesTooFewSamples)
{
    std::vector<double> y;
    for (int n = 0; n < 20; ++n)
    {
        const double t = 0.1 * n;
        y.push_back(std::exp(0.3 * t) + std::exp(-t));
    }
    int p = 2;
    const auto table = BottomSSA::prony2(p, 0.0, 0.1, y, 0);
    EXPECT_EQ(p, 1);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_NEAR(table[0][1].real(), -1.0, 1e-8);

    // Order 10 needs 20 samples: 19 are refused with an empty table, 20 run (10 equations).
    std::vector<double> y19(19);
    std::vector<double> y20(20);
    for (int n = 0; n < 20; ++n)
    {
        y20[n] = std::exp(-0.2 * n);
        if (n < 19)
            y19[n] = y20[n];
    }
    LogCapture log;
    int p10 = 10;
    EXPECT_TRUE(BottomSSA::prony2(p10, 0.0, 1.0, y19, 0).empty());
    EXPECT_EQ(log.Count(eLogType::Error, "BottomSSA - Insufficient number of samples for prony2"), 1);
    p10 = 10;
    EXPECT_FALSE(BottomSSA::prony2(p10, 0.0, 1.0, y20, 0).empty());
    EXPECT_EQ(log.Count(eLogType::Error, "BottomSSA - Insufficient number of samples for prony2"), 1);
}

TEST(BottomSSAProny, NegativeQHasNoSamplesAndGivesZero)
{
    LogCapture log;
    EXPECT_EQ(BottomSSA::qintprony(0.625, -1.0), 0.0);
    EXPECT_EQ(log.Count(eLogType::Error, "BottomSSA - Insufficient number of samples for prony2"), 1);
}

TEST(BottomSSA, AcceptsTheEightElasticSedimentsOnly)
{
    BottomSSA b;
    EXPECT_EQ(b.Name(), "SSA");
    EXPECT_EQ(b.BottomType(), Bottom::eFineSand);
    LogCapture log;
    for (const char* name : {"fine sand", "FINE SAND", "Rough Rock", "rock", "Cobble", "sandy gravel",
                             "Coarse Sand", "Medium Sand", "MEDIUM SILT"})
    {
        EXPECT_TRUE(b.SetBottomType(std::string(name))) << name;
    }
    EXPECT_EQ(b.BottomType(), Bottom::eMediumSilt);
    EXPECT_EQ(log.Size(), 0u);
    for (const char* name : {"Clay", "Fine Sand ", "Very Coarse Sand", ""})
    {
        EXPECT_FALSE(b.SetBottomType(std::string(name))) << name;
    }
    for (int t : {4, 5, 7, 9, 11, 15, 17, 22, 23, -1})
    {
        EXPECT_FALSE(b.SetBottomType(static_cast<Bottom::eBottomType>(t))) << t;
    }
    EXPECT_EQ(log.Count(eLogType::Error, kRefusal), 14);
    EXPECT_EQ(b.BottomType(), Bottom::eMediumSilt);
    // Medium Silt carries the Sandy Mud numbers in its small-slope columns.
    EXPECT_EQ(b.Ap(), cd(0.9873, 0.0) / cd(1.0, 0.00386));
}

TEST(BottomSSA, BottomNamesReplacesTheListWithTheEightNames)
{
    BottomSSA b;
    std::vector<std::string> names{"old"};
    ASSERT_TRUE(b.BottomNames(names));
    const std::vector<std::string> expected{"Rough Rock",  "Rock",        "Cobble",    "Sandy Gravel",
                                            "Coarse Sand", "Medium Sand", "Fine Sand", "Medium Silt"};
    EXPECT_EQ(names, expected);
}

TEST(BottomSSA, FluctuationMatrixIsFullForRocksOnly)
{
    BottomSSA b;
    const BottomSSA::Matrix3 densityOnly{{{1.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}}};
    const BottomSSA::Matrix3 rock{{{1.0, 3.0, 4.0}, {3.0, 9.0, 12.0}, {4.0, 12.0, 16.0}}};
    EXPECT_EQ(b.FluctCur(), densityOnly);
    ASSERT_TRUE(b.SetBottomType(Bottom::eRock));
    EXPECT_EQ(b.FluctCur(), rock);
    ASSERT_TRUE(b.SetBottomType(Bottom::eSandyGravel));
    EXPECT_EQ(b.FluctCur(), densityOnly);
    ASSERT_TRUE(b.SetBottomType(Bottom::eRoughRock));
    EXPECT_EQ(b.FluctCur(), rock);
    // Speed ratios follow the type: a_p = 2.3 / (1 + 0.00174 i), a_t = 1.3 / (1 + 0.085 i).
    EXPECT_NEAR(std::abs(b.Ap() - 2.3 / cd(1.0, 0.00174)), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(b.At() - 1.3 / cd(1.0, 0.085)), 0.0, 1e-15);
}

TEST(BottomSSA, ReflectionIsCosineSquaredAndWarnsAtMostOnce)
{
    BottomSSA b;
    LogCapture log;
    EXPECT_EQ(b.Reflection(0u, Angle(0.0)), cd(1.0, 0.0));
    double mag = 0.0;
    double phase = 1.0;
    b.Reflection(3, Angle(60.0), mag, phase);
    EXPECT_NEAR(mag, 0.25, 1e-15);
    EXPECT_EQ(phase, 0.0);
    EXPECT_LE(
        log.Count(eLogType::Warning, "SSA forward scattering does not work properly - using Lambertian"), 1);
    b.Reflection(0, Angle(10.0), mag, phase);
    EXPECT_LE(log.Count(eLogType::Warning, "SSA forward scattering"), 1);
    EXPECT_EQ(b.RmsHeight(), 0.0);
}

TEST(BottomSSA, HalfSpaceFunctions)
{
    // P(theta, a) = sqrt(1/a^2 - cos^2 theta); cos2T = 2 a^2 cos^2 theta - 1.
    EXPECT_NEAR(std::abs(BottomSSA::P(std::numbers::pi / 2.0, cd(2.0, 0.0)) - cd(0.5, 0.0)), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(BottomSSA::P(0.0, cd(2.0, 0.0)) - cd(0.0, std::sqrt(0.75))), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(BottomSSA::cos2T(0.0, cd(2.0, 0.0)) - cd(7.0, 0.0)), 0.0, 1e-15);
    // A near-fluid sediment (Fine Sand, a_t tiny) reflects like a fluid at normal incidence:
    // Z = rho / P_p(90) = rho a_p, R = (rho a_p - 1) / (rho a_p + 1).
    BottomSSA b;
    const cd zp = 1.451 * 1.1072 / cd(1.0, 0.01602);
    EXPECT_NEAR(std::abs(b.gamma_w(std::numbers::pi / 2.0) - (zp - 1.0) / (zp + 1.0)), 0.0, 1e-5);
    EXPECT_NEAR(std::abs(b.gamma_w(0.0) - cd(-1.0, 0.0)), 0.0, 1e-12);
}

// Classical first-order volume scattering of a fluid sediment with density fluctuations:
// sigma = (pi/2) k^4 rho^2 |T_i T_s|^2 |1/a_p^2 - d_i.d_s|^2 W / (2 Im K_z), with the fluid transmission
// T = sin t / P (1 - R), R the fluid Rayleigh coefficient (Z = rho sin t / P), d_i.d_s = cos t_i cos t_s
// cos phi - P_i P_s, K_z = k (P_i + P_s) and W = w3 / (K_h^2 + (Re K_z)^2 + eps^2)^(gamma3/2).
double FluidVolume(double tiDeg, double tsDeg, double phiDeg, double f, cd ap, double rho, double w3,
                   double gamma3)
{
    const double k = 2.0 * std::numbers::pi * f / 1500.0;
    const double ti = tiDeg * std::numbers::pi / 180.0;
    const double ts = tsDeg * std::numbers::pi / 180.0;
    const double ph = phiDeg * std::numbers::pi / 180.0;
    const cd pi = std::sqrt(1.0 / (ap * ap) - std::cos(ti) * std::cos(ti));
    const cd ps = std::sqrt(1.0 / (ap * ap) - std::cos(ts) * std::cos(ts));
    const cd zi = rho * std::sin(ti) / pi;
    const cd zs = rho * std::sin(ts) / ps;
    const cd tI = std::sin(ti) / pi * (1.0 - (zi - 1.0) / (zi + 1.0));
    const cd tS = std::sin(ts) / ps * (1.0 - (zs - 1.0) / (zs + 1.0));
    const cd dd = std::cos(ti) * std::cos(ts) * std::cos(ph) - pi * ps;
    const cd kz = k * (pi + ps);
    const double kh2 =
        k * k *
        (std::pow(std::cos(ph) * std::cos(ts) - std::cos(ti), 2) + std::pow(std::sin(ph) * std::cos(ts), 2));
    const double w = w3 / std::pow(kh2 + kz.real() * kz.real() + std::pow(0.001 * k, 2), gamma3 / 2.0);
    return std::numbers::pi / 2.0 * std::pow(k, 4) * rho * rho * std::norm(tI * tS) *
           std::norm(1.0 / (ap * ap) - dd) * w / (2.0 * kz.imag());
}

double Volume(const BottomSSA& b, double ti, double ts, double phi, double f)
{
    const auto row = b.Params();
    return BottomSSA::Vol_Scat_APL(
        Angle(ti), Angle(ts), HorAngle(phi), f, 1500.0, b.Ap(), b.At(), row.ssaDensity, row.ssaVolumeStrength,
        row.ssaVolumeExponent, 0.001 * 2.0 * std::numbers::pi * f / 1500.0, row.ssaVolumeRatio, b.FluctCur());
}

TEST(BottomSSAVolume, SandMatchesTheFluidBornResult)
{
    BottomSSA b; // Fine Sand: shear speed ratio 0.002, so it scatters like a fluid
    const cd ap = 1.1072 / cd(1.0, 0.01602);
    struct SCase
    {
        double ti, ts, phi, f;
    };
    for (const SCase& c : {SCase{30, 30, 180, 30000}, SCase{10, 10, 180, 10000}, SCase{45, 70, 120, 30000},
                           SCase{20, 50, 60, 50000}})
    {
        const double expected = FluidVolume(c.ti, c.ts, c.phi, c.f, ap, 1.451, 0.000359, 3.0);
        EXPECT_NEAR(Volume(b, c.ti, c.ts, c.phi, c.f), expected, 3e-5 * expected)
            << c.ti << " " << c.ts << " " << c.phi;
    }
}

TEST(BottomSSAVolume, RockMatchesIndependentEvaluations)
{
    BottomSSA b;
    ASSERT_TRUE(b.SetBottomType(Bottom::eRoughRock));
    // Backscatter at 30 degrees and 30 kHz: -39.4 dB (the mode-converting channels with opposite sign
    // to P->P and S->S; with the same sign it would be -5.9 dB).
    EXPECT_NEAR(10.0 * std::log10(Volume(b, 30, 30, 180, 30000)), -39.4, 0.05);
    // Bistatic values of ssa_volume_reference.py.
    EXPECT_NEAR(Volume(b, 20, 50, 60, 30000), 0.007778210831998368, 1e-9 * 0.0078);
    EXPECT_NEAR(Volume(b, 45, 70, 120, 30000), 0.001704278215173161, 1e-9 * 0.0017);
    EXPECT_NEAR(Volume(b, 60, 20, 30, 30000), -0.007057929057219637, 1e-9 * 0.0071);
}

TEST(BottomSSAVolume, LinearInStrengthAndMatrixAndReciprocal)
{
    BottomSSA b;
    ASSERT_TRUE(b.SetBottomType(Bottom::eRock));
    const cd ap = b.Ap();
    const cd at = b.At();
    const BottomSSA::Matrix3 m = b.FluctCur();
    BottomSSA::Matrix3 m2 = m;
    for (auto& row : m2)
        for (double& v : row)
            v *= 2.0;
    const double k = 2.0 * std::numbers::pi * 20000.0 / 1500.0;
    auto vol = [&](double ti, double ts, double phi, double w3, const BottomSSA::Matrix3& mm)
    {
        return BottomSSA::Vol_Scat_APL(Angle(ti), Angle(ts), HorAngle(phi), 20000.0, 1500.0, ap, at, 2.5, w3,
                                       3.0, 0.001 * k, 1.0, mm);
    };
    const double base = vol(40, 65, 150, 6e-5, m);
    EXPECT_NEAR(vol(40, 65, 150, 1.2e-4, m), 2.0 * base, 1e-12 * std::fabs(base));
    EXPECT_NEAR(vol(40, 65, 150, 6e-5, m2), 2.0 * base, 1e-12 * std::fabs(base));
    // Reciprocity: swapping the incident and scattered directions leaves the strength unchanged.
    EXPECT_NEAR(vol(65, 40, 150, 6e-5, m), base, 1e-10 * std::fabs(base));
    // With only the density coefficient in the matrix, the value differs from the full rock matrix.
    BottomSSA::Matrix3 d{};
    d[0][0] = 1.0;
    EXPECT_GT(std::fabs(vol(40, 65, 150, 6e-5, d) - base), 1e-3 * std::fabs(base));
}

TEST(BottomSSAStrength, VolumePartSaturatesAtOneTenth)
{
    TestSSA b;
    ASSERT_TRUE(b.SetFreq(20000.0));
    b.SetNumber(Bottom::eParSsaVolumeStrength, 0.0);
    const double rough = b.ScatterStrength(0, Angle(30.0), Angle(30.0), HorAngle(180.0));
    EXPECT_GT(rough, 0.0);
    b.SetNumber(Bottom::eParSsaVolumeStrength, 1e12);
    EXPECT_NEAR(b.ScatterStrength(0, Angle(30.0), Angle(30.0), HorAngle(180.0)) - rough, 0.1, 1e-9);
    // A moderate volume term enters as sigma_v / (1 + 10 sigma_v).
    b.SetNumber(Bottom::eParSsaVolumeStrength, 0.000359);
    const double sv = Volume(b, 30, 30, 180, 20000);
    EXPECT_NEAR(b.ScatterStrength(0, Angle(30.0), Angle(30.0), HorAngle(180.0)),
                rough + sv / (1.0 + 10.0 * sv), 1e-12 * rough);
}

TEST(BottomSSAStrength, NegativeVolumeSumIsClampedToZero)
{
    TestSSA b;
    ASSERT_TRUE(b.SetBottomType(Bottom::eRoughRock));
    ASSERT_TRUE(b.SetFreq(30000.0));
    ASSERT_LT(Volume(b, 60, 20, 30, 30000), 0.0); // below the rock's critical angles
    const double total = b.ScatterStrength(0, Angle(60.0), Angle(20.0), HorAngle(30.0));
    b.SetNumber(Bottom::eParSsaVolumeStrength, 0.0);
    EXPECT_EQ(total, b.ScatterStrength(0, Angle(60.0), Angle(20.0), HorAngle(30.0)));
    EXPECT_GT(total, 0.0);
}

TEST(BottomSSAStrength, NoRoughnessMeansNoScattering)
{
    TestSSA b;
    b.SetNumber(Bottom::eParSsaSpectralStrength, 0.0);
    EXPECT_EQ(b.ScatterStrength(0, Angle(30.0), Angle(30.0), HorAngle(180.0)), 0.0);
    EXPECT_EQ(b.ScatterStrength(0, Angle(10.0), Angle(50.0), HorAngle(90.0)), 0.0);
}

TEST(BottomSSAStrength, ReciprocalAndGrowsWithGrazingInBackscatter)
{
    BottomSSA b;
    ASSERT_TRUE(b.SetFreq(std::vector<double>{10000.0, 40000.0}));
    for (std::uint64_t n : {0u, 1u})
    {
        const double a = b.ScatterStrength(n, Angle(25.0), Angle(55.0), HorAngle(140.0));
        const double r = b.ScatterStrength(n, Angle(55.0), Angle(25.0), HorAngle(140.0));
        EXPECT_NEAR(a, r, 1e-9 * a) << n;
        double previous = 0.0;
        for (double deg : {5.0, 15.0, 30.0, 60.0})
        {
            const double s = b.ScatterStrength(n, Angle(deg), Angle(deg), HorAngle(180.0));
            EXPECT_GT(s, previous) << deg;
            EXPECT_LT(s, 1.0) << deg;
            previous = s;
        }
    }
    EXPECT_EQ(b.ScatterStrength(2, Angle(30.0), Angle(30.0), HorAngle(180.0)), 0.0); // no such frequency
}

TEST(BottomSSAStrength, ParallelCallsAgreeWithSerialOnes)
{
    BottomSSA b;
    ASSERT_TRUE(b.SetBottomType(Bottom::eRock));
    ASSERT_TRUE(b.SetFreq(25000.0));
    constexpr int n = 64;
    std::vector<double> serial(n);
    std::vector<double> parallel(n);
    for (int i = 0; i < n; ++i)
        serial[i] = b.ScatterStrength(0, Angle(1.0 + i * 1.4), Angle(1.0 + i * 1.4), HorAngle(180.0));
#pragma omp parallel for num_threads(4)
    for (int i = 0; i < n; ++i)
        parallel[i] = b.ScatterStrength(0, Angle(1.0 + i * 1.4), Angle(1.0 + i * 1.4), HorAngle(180.0));
    EXPECT_EQ(serial, parallel);
}

TEST(BottomSSAStrength, LookUpTableOverTheModelServesItsBackscatter)
{
    auto model = std::make_shared<BottomSSA>();
    BottomLUT lut(model);
    ASSERT_TRUE(lut.SetNumAngles(91)); // one entry per degree
    ASSERT_TRUE(lut.SetBottomType(std::string("Medium Sand")));
    ASSERT_TRUE(lut.SetFreq(20000.0));
    ASSERT_TRUE(lut.Init());
    EXPECT_EQ(model->BottomType(), Bottom::eMediumSand);
    for (double deg : {5.0, 30.0, 70.0})
    {
        const double direct = model->ScatterStrength(0, Angle(deg), Angle(deg), HorAngle(180.0));
        EXPECT_NEAR(lut.ScatterStrength(0, Angle(deg), Angle(deg), HorAngle(180.0)), direct, 1e-9 * direct)
            << deg;
    }
}

} // namespace
} // namespace talv
