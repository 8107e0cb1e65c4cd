#pragma once
// Transducer elements: the common element base (frequency, bandwidth, size or beam widths, position and
// orientation), the projector and receiver roles, and the element kinds' shared beam-width rule.
// The element kinds that give an element its directivity are in platform/TransducerKinds.h.

#include "numerics/PhysicalTypes.h"
#include "platform/RotationConversion.h"

#include <Eigen/Core>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace talv
{

/// Element kind codes.
enum eTransducerType : std::uint32_t
{
    eTransOmni = 0,
    eTransRectangular = 1,
    eTransUser = 2,
    eTransInvalid = 9999,
};

/// Beam width factor of a linear aperture: width 0.88 c / (f L) radians.
inline constexpr double BEAM_WIDTH_FACTOR = 0.88;

/// One projector or receiver element. Roles (Projector, Receiver) and kinds (omnidirectional,
/// rectangular, user) derive from it as a virtual base, so a concrete element holds one Transducer part.
class Transducer
{
public:
    Transducer();
    virtual ~Transducer() = default;

    virtual std::string Name() const = 0;
    virtual eTransducerType Type() const = 0;

    /// Element depression and bearing; resets the platform attitude to zero.
    virtual bool SetAngles(const VerAngle& depression, const HorAngle& bearing);
    /// Element depression and bearing with the attitude of the carrying platform.
    virtual bool SetAngles(const VerAngle& depression, const HorAngle& bearing, const Angle& roll,
                           const Angle& pitch, const Angle& yaw);

    /// Amplitude directivity towards a world direction. `distance` is not read by any kind.
    virtual double GetDirectivity(double frequency, double distance, const HorAngle& bearing,
                                  const VerAngle& depression) const = 0;
    /// GetDirectivity toward the bearing whose unit horizontal vector (cos, sin) is `horizontal`:
    /// readers that hold a direction as a vector (the reverberation's legs, per cell and element)
    /// spare turning it into an angle and back. Every kind gives GetDirectivity's value to the last
    /// bits; the base goes through the bearing angle.
    virtual double GetDirectivityToward(double frequency, double distance, const Eigen::Vector2d& horizontal,
                                        const VerAngle& depression) const;

    virtual bool SetWidth(const Length& width);
    virtual Length Width() const;
    virtual bool SetHeight(const Length& height);
    virtual Length Height() const;

    virtual bool SetHorBeamWidth(const HorAngle& width);
    virtual bool SetVerBeamWidth(const VerAngle& width);
    virtual HorAngle HorBeamWidth() const;
    virtual VerAngle VerBeamWidth() const;
    /// Beam widths at a sound speed (m/s) and frequency (Hz); the base gives the stored ones.
    virtual HorAngle HorBeamWidth(double soundSpeed, double frequency) const;
    virtual VerAngle VerBeamWidth(double soundSpeed, double frequency) const;

    virtual bool Init() = 0;
    virtual bool Update();
    /// Installs a user pattern table; kinds without one accept and ignore it.
    virtual bool SetBeampattern(const std::vector<double>& horizontal, const std::vector<double>& vertical,
                                Angle minAngle, Angle maxAngle);
    /// Recomputes the pointing vectors from the stored five angles.
    virtual void GenNormal();

    bool SetFrequency(double frequency);
    bool SetBandwidth(double bandwidth);
    bool SetSoundSpeed(double soundSpeed);
    bool SetPosition(const Eigen::Vector3d& position);

    double Frequency() const { return m_Frequency; }
    double Bandwidth() const { return m_Bandwidth; }
    double SoundSpeed() const { return m_SoundSpeed; }
    const Eigen::Vector3d& Position() const { return m_Position; }
    std::uint32_t SrcRcvType() const { return m_SrcRcvType; }
    const VerAngle& Depression() const { return m_Depression; }
    const HorAngle& Bearing() const { return m_Bearing; }
    void Angles(VerAngle& depression, HorAngle& bearing) const;
    /// Bearing first, depression second.
    std::pair<HorAngle, VerAngle> Angles() const { return {m_Bearing, m_Depression}; }
    /// Bearing plus the platform yaw.
    HorAngle BearingWorld() const;
    const Angle& Roll() const { return m_Roll; }
    const Angle& Pitch() const { return m_Pitch; }
    const Angle& Yaw() const { return m_Yaw; }
    /// Unit pointing vector in the z-up rotation frame, and in world axes (z down).
    const Eigen::Vector3d& NormalLocal() const { return m_NormalLocal; }
    const Eigen::Vector3d& NormalWorld() const { return m_NormalWorld; }
    const math::RotationConversion<double>& Conversion() const { return m_Conversion; }

    /// Upper limit first: (f + bw/2, f - bw/2).
    std::pair<double, double> FreqLimits() const;
    /// Lower limit into the first argument, upper into the second; true.
    bool FreqLimits(double& lower, double& upper) const;

    /// Taylor-shaded pattern of an aperture a with nBar terms and side-lobe level S (dB) at theta.
    static double Taylor(double a, int nBar, double S, const Angle& theta);
    /// Two-term Taylor pattern with a near-field taper; the first argument plays no part.
    static double GetDINearField(double unused, double a, double S, double k, const Angle& theta);

protected:
    std::uint32_t m_SrcRcvType = 9999;
    double m_Frequency = 10000.0;
    double m_Bandwidth = 1000.0;
    Eigen::Vector3d m_Position{0.0, 0.0, 10.0};
    VerAngle m_Depression{0.0};
    HorAngle m_Bearing{0.0};
    Angle m_Roll{0.0};
    Angle m_Pitch{0.0};
    Angle m_Yaw{0.0};
    double m_SoundSpeed = 1500.0;
    std::int32_t m_HorUnits = 0; ///< 0: size given in metres, 1: beam width given
    std::int32_t m_VerUnits = 0;
    double m_Width = 0.01;
    double m_Height = 0.01;
    HorAngle m_HorBeamWidth{0.0};
    VerAngle m_VerBeamWidth{0.0};
    Eigen::Vector3d m_NormalLocal = Eigen::Vector3d::Zero();
    Eigen::Vector3d m_NormalWorld = Eigen::Vector3d::Zero();
    math::RotationConversion<double> m_Conversion;
};

/// A transmitting element with its source level.
class Projector : public virtual Transducer
{
public:
    Projector();
    ~Projector() override = default;

    /// Linear source level (pressure ratio) > 0.
    bool SetSL(double sl);
    /// Source level in dB > 0, stored as 10^(dB/20).
    bool SetSLdB(double dB);
    double GetSL() const { return m_SL; }
    double GetSLdB() const;

protected:
    double m_SL = 1000000.0;
};

/// A receiving element.
class Receiver : public virtual Transducer
{
public:
    Receiver();
    ~Receiver() override = default;
};

/// Beam width (radians) of an aperture L at sound speed c and frequency f.
double ApertureBeamWidthRad(double c, double f, double aperture);

} // namespace talv
