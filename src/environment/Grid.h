#pragma once

// Water-column description read by the propagation models and the engines: sound-speed profile,
// bottom range profile, volume attenuation, frequencies, weather values and the boundary models.

#include "numerics/PhysicalTypes.h"

#include <Eigen/Core>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace talv
{

class Bottom;
class Surface;

namespace math
{
class IInterpolant1D;
}

class Grid
{
public:
    /// Horizontal extent of a flat bottom, measured from range 0 (see SetDepthConst).
    struct SRangeExtent
    {
        Length range;
    };
    /// Water depth of a flat bottom (see SetDepthConst).
    struct SWaterDepth
    {
        Length depth;
    };

    /// The water of the volume absorption: temperature (deg C), salinity (ppt) and pH.
    static constexpr double kWaterTemperature = 20.0;
    static constexpr double kWaterSalinity = 35.0;
    static constexpr double kWaterPH = 8.0;

    /// Largest number of sound-speed profile depths.
    static constexpr std::size_t kMaxSspDepths = 1024;

    Grid();
    virtual ~Grid();
    Grid(const Grid&) = delete;
    Grid& operator=(const Grid&) = delete;

    /// Stores the boundary models and the bottom and surface interpolants; every pointer must be set
    /// and both interpolants must be of the constant kind.
    virtual bool Init(std::shared_ptr<Bottom> bottom, std::shared_ptr<Surface> surface,
                      std::shared_ptr<math::IInterpolant1D> bottomInterp,
                      std::shared_ptr<math::IInterpolant1D> surfaceInterp);

    virtual std::uint64_t NumSSP() const;
    /// Sets the sound-speed profile; a first depth other than 0 is duplicated at 0 m.
    virtual bool SetSSP(const std::vector<Length>& depths, const std::vector<double>& speeds);
    /// Depth and speed of profile point i; false (with a warning) past the end of either list.
    virtual bool SSP(std::uint32_t i, double& depth, double& speed) const;
    /// Profile speed at this depth: linear between profile points, the end values beyond them. The
    /// range is not used (one profile for the whole grid).
    virtual double SoundSpeed(double range, double depth) const;
    /// 1 / SoundSpeed.
    virtual double SoundSlowness(double range, double depth) const;
    virtual double MeanSoundSpeed() const;
    /// Volume absorption (nepers per metre) at frequency index iFreq; 0 with a warning for a bad index.
    virtual double Attenuation(std::uint64_t iFreq, double range, double depth) const;

    /// Flat bottom at this depth over the current range extent.
    virtual bool SetDepthConst(Length depth);
    /// Flat bottom at this depth from range 0 out to the given range. The two lengths carry their
    /// meaning in their types; the argument order does not matter.
    virtual bool SetDepthConst(SRangeExtent range, SWaterDepth depth);
    bool SetDepthConst(SWaterDepth depth, SRangeExtent range) { return SetDepthConst(range, depth); }

    /// Reads a bottom range profile: Bellhop form for a ".bty" name, else the "1D" text form.
    virtual bool ReadBottom(std::string fileName);
    /// Writes the bottom range profile in Bellhop's bottom form.
    virtual bool SaveBottom(std::string fileName);
    /// Writes a bottom range profile (ranges and depths in metres) in Bellhop's bottom form: "'L'", the
    /// point count, then range in km and depth in m per line.
    static bool WriteBellhopBottom(const std::string& fileName, std::span<const Length> ranges,
                                   std::span<const Length> depths);

    virtual double RangeMin() const;
    virtual double RangeMax() const;
    virtual double ZSrfMin() const;
    virtual double ZSrfMax() const;
    virtual double ZBtmMin() const;
    virtual double ZBtmMax() const;
    virtual double SurfaceDepth(double range) const;
    /// Water depth of the bottom profile at this range: linear between profile points, the end values
    /// held beyond them.
    virtual double BottomDepth(double range) const;

    virtual bool SetWind(const Eigen::Vector3d& position, Speed speed);
    virtual double Wind(const Eigen::Vector3d& position) const;
    virtual bool SetTempDifference(const Eigen::Vector3d& position, double difference);
    virtual double TempDifference(const Eigen::Vector3d& position) const;
    virtual bool SetRainRate(const Eigen::Vector3d& position, double rate);
    virtual double RainRate(const Eigen::Vector3d& position) const;

    virtual bool SetFreqVec(const std::vector<double>& freqs);
    virtual const std::vector<double>& FreqVec() const;
    virtual void SetUseAttenuation(bool use);
    virtual bool UseAttenuation() const;
    virtual double GetVlmAtn(double a, double b, double depth, double frequency) const;

    /// Reads a bottom file in Bellhop's form ("'L'", point count, range in km and depth in m per point).
    bool ReadBottomBellhop(const std::string& fileName);

    // Read access to the profile lists.
    const std::vector<Length>& SspDepths() const { return m_SspDepths; }
    const std::vector<double>& SspSpeeds() const { return m_SspSpeeds; }
    const std::vector<Length>& BottomRanges() const { return m_BottomRanges; }
    const std::vector<Length>& BottomDepths() const { return m_BottomDepths; }
    const std::shared_ptr<Bottom>& GetBottom() const { return m_Bottom; }
    const std::shared_ptr<Surface>& GetSurface() const { return m_Surface; }

protected:
    void DefaultInit();
    /// Stores a bottom profile read from a file (ranges times rangeScale, in metres) and updates the
    /// interpolants.
    void SetBottomProfile(const std::vector<double>& ranges, double rangeScale,
                          const std::vector<double>& depths);
    /// Sets the constant interpolants: bottom at the first profile depth, surface at 0, sound speed 1500 m/s
    /// (the interpolants the caller handed to Init; SoundSpeed and BottomDepth follow the profiles).
    void UpdateInterp();

    std::vector<Length> m_SspDepths;
    std::vector<double> m_SspSpeeds;
    double m_MeanSoundSpeed = 1500;
    std::vector<Length> m_BottomRanges;
    std::vector<Length> m_BottomDepths;
    std::shared_ptr<math::IInterpolant1D> m_BottomInterp;
    std::shared_ptr<math::IInterpolant1D> m_SurfaceInterp;
    std::shared_ptr<math::IInterpolant1D> m_SspInterp;
    std::shared_ptr<Bottom> m_Bottom;
    std::shared_ptr<Surface> m_Surface;
    bool m_bUseAttenuation = true;
    std::vector<double> m_FreqVec;
    double m_ZBtmMin = 20;
    double m_ZBtmMax = 20;
    double m_Wind = 3.0;
    double m_RainRate = 0;
    double m_TempDifference = 0;
};

} // namespace talv
