#pragma once

// Sea-floor model of the published high-frequency TR 9407 model: fluid-sediment plane-wave reflection
// coefficient and a backscattering strength from roughness (Kirchhoff, composite perturbation,
// large roughness) and sediment volume scattering, slope-averaged and shadow-corrected.

#include "environment/Bottom.h"

namespace talv
{

class BottomTR9407 : public Bottom
{
public:
    // A roughness or volume term of the form f(k, theta).
    using TermFn = double (BottomTR9407::*)(double k, double theta) const;

    BottomTR9407();

    std::string Name() const override { return "TR9407"; }
    using Bottom::SetFreq;
    bool SetFreq(double freq) override;
    bool SetFreq(const std::vector<double>& freqs) override;
    using Bottom::Reflection;
    void Reflection(std::uint64_t freqIndex, const Angle& grazing, double& magnitude,
                    double& phase) const override;
    double RmsHeight() const override;
    double ScatterStrength(std::uint64_t freqIndex, const Angle& incident, const Angle& scattered,
                           const HorAngle& azimuth) const override;

    // Plane-wave functions of the grazing angle theta (radians).
    std::complex<double> r_theta(double theta) const;
    std::complex<double> p_theta(double theta) const;
    std::complex<double> y_theta(double theta) const;

    static double Alpha(double x) { return x / 2.0 - 1.0; }
    // RMS slope of the roughness at wavenumber k (rad/m).
    double RmsSlope(double alpha, double k) const;
    double Kirchhoff(double k, double theta) const;
    double RoughnessPerturb(double k, double theta) const;
    double Composite(double k, double theta) const;
    double RoughnessLarge(double k, double theta) const;
    double RoughnessMedium(double k, double theta) const;
    double Roughness(double k, double theta) const;
    double VolumePerturb(double k, double theta) const;
    double Volume(double k, double theta) const;
    // Three-point Gauss-Hermite average of f over the slope distribution.
    double SlopeAvgInt(double k, double theta, TermFn f) const;
    // Shadowing factor at grazing theta for RMS slope s.
    static double ShadowCorrect(double theta, double s);

    double RefLength() const { return m_RefLength; }

private:
    // Derived numbers of the current sediment.
    double Rho() const { return m_Current[eParDensity]; }
    double Nu() const { return m_Current[eParSoundSpeedRatio]; }
    double Delta() const { return m_Current[eParLossParameter]; }
    double Sigma2() const { return m_Current[eParVolumeParameter]; }
    double Gam() const { return m_Current[eParSpectralExponent]; }
    double W2() const { return m_Current[eParSpectralStrength]; }
    std::complex<double> Kappa2() const;
    double Ch2() const;
    double Qc(double k) const;
    double AAlpha() const;
    // Weight of the medium-roughness regime for RMS slope s.
    static double MediumWeight(double s);

    double m_RefLength = 0.01;
};

} // namespace talv
