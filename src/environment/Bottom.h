#pragma once

// Sea-floor boundary model: plane-wave reflection coefficient and linear scattering strength,
// plus the sediment table every kind draws its numbers from.

#include "numerics/PhysicalTypes.h"

#include <array>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

namespace talv
{

class Bottom
{
public:
    // Sediment types; the value is the row of the sediment table.
    enum eBottomType : std::int32_t
    {
        eRoughRock = 0,
        eRock,
        eCobble,
        eSandyGravel,
        eVeryCoarseSand,
        eMuddySandyGravel,
        eCoarseSand,
        eGravellyMuddySand,
        eMediumSand,
        eMuddyGravel,
        eFineSand,
        eMuddySand,
        eVeryFineSand,
        eClayeySand,
        eCoarseSilt,
        eSandySilt,
        eMediumSilt,
        eSandyMud,
        eFineSilt,
        eSandyClay,
        eVeryFineSilt,
        eSiltyClay,
        eClay,
    };
    static constexpr std::size_t kNumBottomTypes = 23;
    static constexpr std::size_t kNumParams = 16;

    // Positions of the numbers of a table row inside m_Current.
    enum eParam : std::size_t
    {
        eParDensity = 0,
        eParSoundSpeedRatio,
        eParLossParameter,
        eParVolumeParameter,
        eParSpectralExponent,
        eParSpectralStrength,
        eParSsaSpectralStrength,
        eParSsaSpectralExponent,
        eParSsaDensity,
        eParSsaCompSpeedRatio,
        eParSsaShearSpeedRatio,
        eParSsaCompLoss,
        eParSsaShearLoss,
        eParSsaVolumeExponent,
        eParSsaVolumeStrength,
        eParSsaVolumeRatio,
    };

    // One row of the sediment table: the six TR 9407 numbers, then the ten small-slope numbers.
    struct SBottomParams9407
    {
        std::string name;
        double density = 0.0;          // sediment-to-water density ratio
        double soundSpeedRatio = 0.0;  // sediment-to-water sound-speed ratio
        double lossParameter = 0.0;    // imaginary-to-real wavenumber ratio
        double volumeParameter = 0.0;  // volume scattering to attenuation ratio
        double spectralExponent = 0.0; // roughness spectrum exponent
        double spectralStrength = 0.0; // roughness spectrum strength, m^4
        double ssaSpectralStrength = 0.0;
        double ssaSpectralExponent = 0.0;
        double ssaDensity = 0.0;
        double ssaCompSpeedRatio = 0.0;
        double ssaShearSpeedRatio = 0.0;
        double ssaCompLoss = 0.0;
        double ssaShearLoss = 0.0;
        double ssaVolumeExponent = 0.0;
        double ssaVolumeStrength = 0.0;
        double ssaVolumeRatio = 0.0;

        // The 16 numbers in table order.
        std::array<double, kNumParams> Numbers() const;
    };

    Bottom();
    virtual ~Bottom();
    Bottom(const Bottom&) = delete;
    Bottom& operator=(const Bottom&) = delete;

    virtual std::string Name() const = 0;
    virtual bool SetFreq(double freq);
    virtual bool SetFreq(const std::vector<double>& freqs);
    virtual const std::vector<double>& Freq() const;
    virtual bool SetBottomType(eBottomType type);
    virtual bool SetBottomType(const std::string& name);
    virtual bool BottomNames(std::vector<std::string>& names) const;
    virtual bool Init();
    // Complex reflection coefficient at a grazing angle, from the magnitude-and-phase form.
    virtual std::complex<double> Reflection(std::uint32_t freqIndex, const Angle& grazing) const;
    // Reflection magnitude and phase (radians) at a grazing angle.
    virtual void Reflection(std::uint64_t freqIndex, const Angle& grazing, double& magnitude,
                            double& phase) const = 0;
    // RMS roughness height, m.
    virtual double RmsHeight() const = 0;
    // Linear scattering strength (not dB).
    virtual double ScatterStrength(std::uint64_t freqIndex, const Angle& incident, const Angle& scattered,
                                   const HorAngle& azimuth) const;
    virtual double Density() const;
    // Sediment sound speed, m/s (1500 m/s water times the speed ratio).
    virtual double SedimentSpeed() const;
    virtual SBottomParams9407 Params() const;
    virtual void Init9407BottomParams();
    // Hook for kinds that must react to a change of sediment type.
    virtual bool SetBottomTypeExtra(eBottomType type);

    eBottomType BottomType() const { return m_BottomType; }
    bool IsInit() const { return m_bInit; }
    std::uint64_t NumFreqs() const { return m_NumFreqs; }
    const std::string& Description() const { return m_Description; }

protected:
    std::vector<SBottomParams9407> m_Params;
    std::vector<double> m_Freqs;
    std::uint64_t m_NumFreqs = 0;
    eBottomType m_BottomType = eFineSand;
    std::string m_Description;
    std::array<double, kNumParams> m_Current{};
    bool m_bInit = false;
};

} // namespace talv
