/*
 * Computes sea-floor scattering strength as the sum of a rough-interface part and a
 * sediment-volume part, and uses a cosine-squared law for reflection. Choosing a sediment
 * refreshes two derived items, the complex speed ratios and the fluctuation matrix, which the
 * const evaluation methods then read. ScatterStrength gets the interface amplitude from params,
 * which builds on P, cos2T and gamma_w, and passes the same sediment values to Vol_Scat_APL. Only
 * the sediments in kAccepted can be selected through the setters here.
 */
#include "environment/BottomSmallSlope.h"

#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "numerics/SpecialFunctions.h"

#include <omp.h>

#include <atomic>
#include <cmath>
#include <numbers>

namespace talv
{

namespace
{

using cd = std::complex<double>;
using CVec3 = std::array<cd, 3>;

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 6.283185307179586;
// Water sound speed behind the acoustic wavenumber, m/s.
constexpr double kWaterSpeed = 1500.0;

constexpr Bottom::eBottomType kAccepted[] = {Bottom::eRoughRock,   Bottom::eRock,       Bottom::eCobble,
                                             Bottom::eSandyGravel, Bottom::eCoarseSand, Bottom::eMediumSand,
                                             Bottom::eFineSand,    Bottom::eMediumSilt};

constexpr const char* kRefusal =
    "Bottom SSA - Invalid bottom type. Must use Rough Rock, Rock, Cobble, Sandy Gravel, "
    "Coarse Sand, Medium Sand, Fine Sand, or Medium Silt.";

// Cleared by the first reflection query of the process.
std::atomic<bool> g_bSsaReflectionFirst{true};

// No conjugation, even for complex vectors: this keeps a P direction dotted with itself equal to
// 1/ap^2, as the formulas in Vol_Scat_APL need.
cd Dot(const CVec3& a, const CVec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

} // namespace

BottomSSA::BottomSSA()
{
    // The table must be filled before the next line indexes it.
    InitParamsFluct();
    m_FluctCur = m_FluctTable[static_cast<std::size_t>(m_BottomType)];
    UpdateSpeedRatios();
}

bool BottomSSA::Accepted(eBottomType type)
{
    for (const eBottomType t : kAccepted)
    {
        if (t == type)
        {
            return true;
        }
    }
    return false;
}

void BottomSSA::UpdateSpeedRatios()
{
    // Loss makes the ratio complex. A positive loss gives 1/a^2 a positive imaginary part, so the
    // roots taken in P describe waves that decay with depth.
    m_Ap = m_Current[eParSsaCompSpeedRatio] / cd(1.0, m_Current[eParSsaCompLoss]);
    m_At = m_Current[eParSsaShearSpeedRatio] / cd(1.0, m_Current[eParSsaShearLoss]);
}

void BottomSSA::InitParamsFluct()
{
    // Default for the other sediments: density alone fluctuates, so the compressional and shear
    // coefficients drop out of their volume sum.
    Matrix3 densityOnly{};
    densityOnly[0][0] = 1.0;
    m_FluctTable.assign(kNumBottomTypes, densityOnly);
    // Rock: density, compressional and shear fluctuations fully correlated, v v^T with v = (1, 3, 4).
    const std::array<double, 3> v{1.0, 3.0, 4.0};
    Matrix3 rock{};
    for (std::size_t r = 0; r < 3; ++r)
    {
        for (std::size_t c = 0; c < 3; ++c)
        {
            rock[r][c] = v[r] * v[c];
        }
    }
    m_FluctTable[eRoughRock] = rock;
    m_FluctTable[eRock] = rock;
}

bool BottomSSA::SetBottomTypeExtra(eBottomType type)
{
    // Both items depend on the sediment and would otherwise describe the previous one. m_Current
    // must already hold the new parameters, since UpdateSpeedRatios reads them.
    m_FluctCur = m_FluctTable[static_cast<std::size_t>(type)];
    UpdateSpeedRatios();
    return true;
}

bool BottomSSA::SetBottomType(eBottomType type)
{
    // Checked before the base class is called, so a refused type changes nothing.
    if (!Accepted(type))
    {
        LogErrorFmt("{}", kRefusal);
        return false;
    }
    Bottom::SetBottomType(type);
    return true;
}

bool BottomSSA::SetBottomType(const std::string& name)
{
    for (const eBottomType t : kAccepted)
    {
        if (CaseInsStringCompare(name, m_Params[static_cast<std::size_t>(t)].name))
        {
            return BottomSSA::SetBottomType(t);
        }
    }
    LogErrorFmt("{}", kRefusal);
    return false;
}

bool BottomSSA::BottomNames(std::vector<std::string>& names) const
{
    names.clear();
    for (const eBottomType t : kAccepted)
    {
        names.push_back(m_Params[static_cast<std::size_t>(t)].name);
    }
    return true;
}

void BottomSSA::Reflection(std::uint64_t /*freqIndex*/, const Angle& grazing, double& magnitude,
                           double& phase) const
{
    // The exchange is atomic, so at most one call in the process sees true and parallel callers
    // cannot repeat the warning.
    if (g_bSsaReflectionFirst.exchange(false) && omp_get_thread_num() == 0)
    {
        LogWarningFmt("SSA forward scattering does not work properly - using Lambertian");
    }
    const double c = std::cos(grazing.rad());
    magnitude = c * c;
    phase = 0.0;
}

// Vertical wavenumber in the sediment divided by the water wavenumber, for a wave of speed ratio
// a. The horizontal part cos(theta) is the same on both sides of the interface. Below the critical
// angle the root turns nearly imaginary: a near 1.25 at theta 0 gives 0.64 - 1 = -0.36, a root
// near 0.6i.
cd BottomSSA::P(double theta, cd a)
{
    const double c = std::cos(theta);
    return std::sqrt(1.0 / (a * a) - c * c);
}

// By Snell's law a cos(theta) is the cosine of the refracted angle, so this is the cosine of twice
// that angle.
cd BottomSSA::cos2T(double theta, cd a)
{
    const double c = std::cos(theta);
    return 2.0 * a * a * c * c - 1.0;
}

// Plane-wave reflection coefficient of water over an elastic half-space. z is the sediment's
// impedance relative to water, with shear and compressional parts; as the grazing angle goes to 0,
// z goes to 0 and the result to -1.
cd BottomSSA::gamma_w(double theta) const
{
    const double rho = m_Current[eParSsaDensity];
    const cd c = cos2T(theta, m_At);
    const cd z = rho * std::sin(theta) * ((1.0 - c * c) / P(theta, m_At) + c * c / P(theta, m_Ap));
    return (z - 1.0) / (z + 1.0);
}

// Interface scattering amplitude, of which the caller uses the squared magnitude. The expression
// is unchanged when incident and scattered angles are swapped: t1 and t2 are mirror images of each
// other, as are v2 and v3, so an edit to one needs the same edit to its partner.
cd BottomSSA::params(double thetaI, double thetaS, double phi, double k) const
{
    const double rho = m_Current[eParSsaDensity];
    const cd ap = m_Ap;
    const cd at = m_At;
    const double ci = std::cos(thetaI);
    const double cs = std::cos(thetaS);
    const double si = std::sin(thetaI);
    const double ss = std::sin(thetaS);
    const double a = ci * cs * std::cos(phi);
    const cd ppi = P(thetaI, ap);
    const cd pps = P(thetaS, ap);
    const cd pti = P(thetaI, at);
    const cd pts = P(thetaS, at);
    const cd cI = cos2T(thetaI, at);
    const cd cS = cos2T(thetaS, at);
    const cd gi = gamma_w(thetaI);
    const cd gs = gamma_w(thetaS);
    const cd at2 = at * at;
    const cd at4 = at2 * at2;
    const cd ap2 = ap * ap;

    const cd f1 = rho * cI * cS;
    const cd b = at2 * (2.0 * cs * cs * ci * ci + (1.0 / at2 - 2.0 * cs * cs - 2.0 * ci * ci + 2.0 * a) * a);
    const cd v1 = (a - 1.0) + 1.0 / (rho * ap2 * cI * cS) - b / f1;
    const cd v2 = (ci * ci - a) * a + ppi * ppi * cs * cs;
    const cd t1 = -4.0 * at4 * ss * pts * v2 / (cI * cS);
    const cd v3 = (cs * cs - a) * a + pps * pps * ci * ci;
    const cd t2 = -4.0 * at4 * si * pti * v3 / (cI * cS);
    const cd v4 = 2.0 * a * (1.0 / at2 - 2.0 * a) - (1.0 - 2.0 * at2 / ap2) * 4.0 * cs * cs * ci * ci;
    const cd t4 = 2.0 * rho * at4 * at2 * si * ss * pti * pts * v4 / (cI * cS) - (rho - 1.0) * si * ss;
    // Each reflection coefficient enters as 1 + g or 1 - g, the sum or difference of the
    // down-going and up-going waves at the interface.
    return (k * k / 2.0) * (v1 * (1.0 + gi) * (1.0 + gs) + t1 * (1.0 + gi) * (1.0 - gs) +
                            t2 * (1.0 - gi) * (1.0 + gs) + t4 * (1.0 - gi) * (1.0 - gs));
}

double BottomSSA::ScatterStrength(std::uint64_t freqIndex, const Angle& incident, const Angle& scattered,
                                  const HorAngle& azimuth) const
{
    if (freqIndex >= m_Freqs.size())
    {
        return 0.0;
    }
    const double f = m_Freqs[freqIndex];
    const double k = kTwoPi * f / kWaterSpeed;
    const double w2 = m_Current[eParSsaSpectralStrength];
    const double gamma2 = m_Current[eParSsaSpectralExponent];

    // Roughness spectrum normalisation.
    const double alpha = (gamma2 - 2.0) / 2.0;
    // Valid for alpha strictly between 0 and 1, that is a spectral exponent between 2 and 4; an
    // exponent of 3 gives alpha 0.5. Either end makes the divisor zero.
    const double ch2 = 2.0 * kPi * w2 * math::Gamma(2.0 - alpha) /
                       (math::Gamma(1.0 + alpha) * std::pow(2.0, 2.0 * alpha) * alpha * (1.0 - alpha));

    const double ti = incident.rad();
    const double ts = scattered.rad();
    const double phi = azimuth.rad();
    const double ci = std::cos(ti);
    const double cs = std::cos(ts);
    const cd g = params(ti, ts, phi, k);
    // Horizontal Bragg wavenumber over k, kept away from 0.
    const double delta = std::sqrt(cs * cs - 2.0 * ci * cs * std::cos(phi) + ci * ci + 1e-6);
    const double kz = k * (std::sin(ti) + std::sin(ts));
    // In the specular direction delta falls to 0.001, which keeps the negative power and the
    // division by kd squared finite.
    const double kd = k * delta;
    const double q = 0.5 * ch2 * kz * kz * std::pow(kd, -2.0 * alpha);
    // q is zero when kz is, as at two zero grazing angles. Returning here avoids dividing by kz
    // squared, and skips the volume part too.
    if (q == 0.0)
    {
        return 0.0;
    }
    const double sigmaR = std::norm(g) * qintprony(alpha, q) / (2.0 * kPi * kd * kd * kz * kz);

    double sigmaV =
        Vol_Scat_APL(incident, scattered, azimuth, f, kWaterSpeed, m_Ap, m_At, m_Current[eParSsaDensity],
                     m_Current[eParSsaVolumeStrength], m_Current[eParSsaVolumeExponent], 0.001 * k,
                     m_Current[eParSsaVolumeRatio], m_FluctCur);
    // The volume sum is taken at a complex mean wavevector and can dip slightly below zero beneath the
    // critical angles of hard sediments; a scattering strength cannot be negative.
    if (sigmaV < 0.0)
    {
        sigmaV = 0.0;
    }
    // Saturated: sigma_v / (1 + 10 sigma_v), never above 0.1.
    double volume = sigmaV;
    // The guard avoids 1/0. A sigmaV of 0.001 stays near 0.00099, while 0.1 is halved to 0.05.
    if (sigmaV > 0.0)
    {
        volume = 1.0 / (10.0 + 1.0 / sigmaV);
    }
    return sigmaR + volume;
}

// Volume scattering summed over pairs of wave-type channels through the sediment. It works from
// its arguments alone, so it repeats the formulas of P, cos2T and gamma_w inline; the two sets
// must stay in step.
double BottomSSA::Vol_Scat_APL(const Angle& thetaI, const Angle& thetaS, const HorAngle& phi, double f,
                               double c, cd ap, cd at, double rho, double w3, double gamma3, double eps,
                               double mu, const Matrix3& m)
{
    const double k = kTwoPi * f / c;
    const double ci = std::cos(thetaI.rad());
    const double si = std::sin(thetaI.rad());
    const double cs = std::cos(thetaS.rad());
    const double ss = std::sin(thetaS.rad());
    const double cp = std::cos(phi.rad());
    const double sp = std::sin(phi.rad());

    const cd ap2 = ap * ap;
    const cd at2 = at * at;
    const cd ppi = std::sqrt(1.0 / ap2 - ci * ci);
    const cd pti = std::sqrt(1.0 / at2 - ci * ci);
    const cd pps = std::sqrt(1.0 / ap2 - cs * cs);
    const cd pts = std::sqrt(1.0 / at2 - cs * cs);

    const cd cI = 2.0 * at2 * ci * ci - 1.0;
    const cd cS = 2.0 * at2 * cs * cs - 1.0;
    const cd sI = std::sqrt(1.0 - cI * cI);
    const cd sS = std::sqrt(1.0 - cS * cS);

    const cd zi = rho * si * (sI * sI / pti + cI * cI / ppi);
    const cd gi = (zi - 1.0) / (zi + 1.0);
    const cd zs = rho * ss * (sS * sS / pts + cS * cS / pps);
    const cd gs = (zs - 1.0) / (zs + 1.0);

    // Amplitudes of the P and S waves that cross the interface, for the incident and the scattered
    // side.
    const cd tpi = cI * si / ppi * (1.0 - gi);
    const cd tti = sI * si / pti * (1.0 - gi);
    const cd tps = cS * ss / pps * (1.0 - gs);
    const cd tts = sS * ss / pts * (1.0 - gs);

    // Incident waves travel down and scattered waves up, hence the opposite signs of the vertical
    // parts. Each S polarisation is perpendicular to its direction: Dot(dti, eti) is ci pti - pti
    // ci = 0.
    const CVec3 dpi{ci, 0.0, -ppi};
    const CVec3 dti{ci, 0.0, -pti};
    const CVec3 eti{pti, 0.0, ci};
    const CVec3 dps{cp * cs, sp * cs, pps};
    const CVec3 dts{cp * cs, sp * cs, pts};
    const CVec3 ets{-pts * cp, -pts * sp, cs};

    // Channels: P->P, S->P, P->S, S->S. A time-reversed P wave flips its polarisation and an SV wave
    // does not, so the two mode-converting channels enter with a minus sign.
    const std::array<cd, 4> x{tpi * tps, -tti * tps, -tpi * tts, tti * tts};
    const std::array<cd, 4> kz{k * (ppi + pps), k * (pti + pps), k * (ppi + pts), k * (pti + pts)};

    const cd dpps = Dot(dpi, dps);
    const cd h0 = 4.0 * at2 * (dpps * dpps - 1.0 / (ap2 * ap2));
    const cd h1 = -4.0 * at2 * Dot(eti, dps) * Dot(dti, dps);
    const cd h2 = 4.0 * at2 * Dot(dpi, ets) * Dot(dpi, dts);
    const cd h3 = -2.0 * at2 * (Dot(dti, dts) * Dot(eti, ets) + Dot(dti, ets) * Dot(eti, dts));
    // Coefficient triples (density, compressional, shear) per channel.
    const std::array<CVec3, 4> coef{
        CVec3{1.0 / ap2 - dpps + h0 / 2.0, 2.0 / ap2, h0},
        CVec3{Dot(eti, dps) + h1 / 2.0, 0.0, h1},
        CVec3{-Dot(dpi, ets) + h2 / 2.0, 0.0, h2},
        CVec3{Dot(eti, ets) + h3 / 2.0, 0.0, h3},
    };

    // The horizontal wavenumber change is common to the four channels. In backscatter at equal
    // angles it is -2 k ci along x.
    const double dx = k * (cp * cs - ci);
    const double dy = k * sp * cs;
    const double horizontal = mu * mu * (dx * dx + dy * dy) + eps * eps;
    double sum = 0.0;
    for (std::size_t a = 0; a < 4; ++a)
    {
        for (std::size_t b = 0; b < 4; ++b)
        {
            // For a equal to b this is the real part of kz, so the spectrum is real there; mixed
            // pairs give complex values.
            const cd dz = (kz[a] + std::conj(kz[b])) / 2.0;
            const cd wspec = w3 / std::pow(horizontal + dz * dz, gamma3 / 2.0);
            cd qsum = 0.0;
            for (std::size_t r = 0; r < 3; ++r)
            {
                for (std::size_t col = 0; col < 3; ++col)
                {
                    qsum += std::conj(coef[b][r]) * m[col][r] * coef[a][col];
                }
            }
            // The divisor comes from integrating the decaying waves over depth; for a equal to b
            // it is twice i times the imaginary part of kz, so it needs some loss to be non-zero.
            const cd term = x[a] * std::conj(x[b]) * qsum * wspec / (kz[a] - std::conj(kz[b]));
            // With a symmetric matrix m, swapping a and b negates the real part and keeps the
            // imaginary part, so the real parts cancel over the full sum.
            sum += term.imag();
        }
    }
    // Terms with a equal to b have negative imaginary parts, so the leading minus makes their
    // contribution positive.
    return -(kPi / 2.0) * std::pow(k, 4) * rho * rho * sum;
}

} // namespace talv
