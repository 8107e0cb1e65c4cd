#pragma once

// Sea-surface boundary model: plane-wave reflection coefficient and linear scattering strength.
// Surface operations take the frequency in hertz.

#include "numerics/PhysicalTypes.h"

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

namespace talv
{

class Surface
{
public:
    Surface();
    virtual ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    virtual std::string Name() const = 0;
    virtual bool SetFreq(double freq);
    virtual bool SetFreq(const std::vector<double>& freqs);
    virtual const std::vector<double>& Freq() const;
    virtual bool SetWindSpeed(const Speed& windSpeed);
    virtual bool SetParams(void* params);
    virtual void* GetParams() const;
    virtual bool Init();
    // Complex reflection coefficient, from the magnitude-and-phase form.
    virtual std::complex<double> Reflection(double freqHz, const Angle& grazing) const;
    // Reflection magnitude and phase (radians).
    virtual void Reflection(double freqHz, const Angle& grazing, double& magnitude, double& phase) const = 0;
    // RMS surface height, m.
    virtual double RmsHeight() const = 0;
    // Linear scattering strength (not dB).
    virtual double ScatterStrength(double freqHz, const Angle& incident, const Angle& scattered,
                                   const HorAngle& azimuth) const = 0;
    virtual double FreqSpreadingForward(double a, double b, const Angle& grazing) const;

    double WindSpeed() const { return m_WindSpeed; }
    bool IsInit() const { return m_bInit; }
    std::uint64_t NumFreqs() const { return m_NumFreqs; }

protected:
    std::vector<double> m_Freqs;
    std::uint64_t m_NumFreqs = 1;
    double m_WindSpeed = 3.0;
    bool m_bInit = false;
};

} // namespace talv
