#pragma once

// Small-slope sea-floor model over an elastic (shear-supporting) sediment half-space: interface
// roughness scattering by the small-slope approximation with a power-law roughness spectrum, plus
// volume scattering from fluctuations of the sediment's density and elastic moduli. Only the eight
// sediment types that carry elastic numbers in the sediment table are accepted.

#include "environment/Bottom.h"

#include <array>
#include <complex>
#include <string>
#include <vector>

namespace talv
{

class BottomSSA : public Bottom
{
public:
    // 3 x 3 real matrix, [row][column]; rows and columns in the order density, compressional, shear.
    using Matrix3 = std::array<std::array<double, 3>, 3>;
    // One row of a Prony table: (amplitude, exponent), see prony2.
    using PronyRow = std::array<std::complex<double>, 2>;

    BottomSSA();

    std::string Name() const override { return "SSA"; }
    bool SetBottomType(eBottomType type) override;
    bool SetBottomType(const std::string& name) override;
    bool BottomNames(std::vector<std::string>& names) const override;
    using Bottom::Reflection;
    // Placeholder reflection: magnitude cos^2(grazing), phase 0 (warns once per process).
    void Reflection(std::uint64_t freqIndex, const Angle& grazing, double& magnitude,
                    double& phase) const override;
    double RmsHeight() const override { return 0.0; }
    // Roughness plus saturated volume scattering strength (linear) at the freqIndex-th frequency.
    double ScatterStrength(std::uint64_t freqIndex, const Angle& incident, const Angle& scattered,
                           const HorAngle& azimuth) const override;
    bool SetBottomTypeExtra(eBottomType type) override;

    void InitParamsFluct();

    // Small-slope kernel G at grazing angles thetaI, thetaS and azimuth phi (radians), wavenumber k.
    std::complex<double> params(double thetaI, double thetaS, double phi, double k) const;
    // Plane-wave reflection coefficient of the elastic half-space at grazing theta (radians).
    std::complex<double> gamma_w(double theta) const;
    // Vertical wavenumber ratio sqrt(1/a^2 - cos^2 theta) of a wave with complex speed ratio a.
    static std::complex<double> P(double theta, std::complex<double> a);
    // 2 a^2 cos^2 theta - 1.
    static std::complex<double> cos2T(double theta, std::complex<double> a);

    // Prony fit of y[n] (samples at t0 + n dt) by p decaying complex exponentials: rows (c_k, s_k) of
    // y ~ sum c_k exp(s_k t), then (0, 0), then (fit error, 0); p becomes the number of terms kept.
    // Fewer than 2p samples log an error and give an empty table. The last argument is not used.
    static std::vector<PronyRow> prony2(int& p, double t0, double dt, const std::vector<double>& y,
                                        int unused);
    // I(alpha, q) = integral over u from 0 to infinity of u J0(u) exp(-q u^(2 alpha)).
    static double qintprony(double alpha, double q);
    // I(alpha, q) from its power series in q (small q) or in 1/q (large q); false when neither
    // reaches full precision.
    static bool qintSeries(double alpha, double q, double& result);

    // Bistatic volume-scattering strength (linear) of an elastic half-space with power-law
    // fluctuations of density and moduli (spectrum strength w3, exponent gamma3, eps added in
    // quadrature, mu on the horizontal components) and fluctuation coefficient matrix m.
    static double Vol_Scat_APL(const Angle& thetaI, const Angle& thetaS, const HorAngle& phi, double f,
                               double c, std::complex<double> ap, std::complex<double> at, double rho,
                               double w3, double gamma3, double eps, double mu, const Matrix3& m);

    const Matrix3& FluctCur() const { return m_FluctCur; }
    std::complex<double> Ap() const { return m_Ap; }
    std::complex<double> At() const { return m_At; }

private:
    static bool Accepted(eBottomType type);
    void UpdateSpeedRatios();

    Matrix3 m_FluctCur{};
    std::complex<double> m_Ap;
    std::complex<double> m_At;
    std::vector<Matrix3> m_FluctTable;
};

} // namespace talv
