#pragma once
// Element kinds and their directivity (omnidirectional, rectangular piston by formula or from a table,
// user pattern table) and the eight concrete elements that pair a kind with a role.

#include "platform/Transducer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace talv
{

/// Directivity 1 in every direction; beam widths 180 degrees.
class OmniTransducer : public virtual Transducer
{
public:
    OmniTransducer();
    std::string Name() const override { return "Omnidirectional"; }
    eTransducerType Type() const override { return eTransOmni; }
    double GetDirectivity(double frequency, double distance, const HorAngle& bearing,
                          const VerAngle& depression) const override;
    double GetDirectivityToward(double frequency, double distance, const Eigen::Vector2d& horizontal,
                                const VerAngle& depression) const override;
    /// Accepts any value and changes nothing.
    bool SetHorBeamWidth(const HorAngle& width) override;
    bool SetVerBeamWidth(const VerAngle& width) override;
    bool Init() override { return true; }
};

/// Rectangular piston W x H evaluated by formula: sinc(kW/2 sin h') sinc(kH/2 sin e') over the
/// element's local bearing h' and depression e', 0 beyond 90 degrees off axis.
class RectangularTransducer : public virtual Transducer
{
public:
    RectangularTransducer();
    std::string Name() const override { return "Rectangular"; }
    eTransducerType Type() const override { return eTransRectangular; }
    double GetDirectivity(double frequency, double distance, const HorAngle& bearing,
                          const VerAngle& depression) const override;
    double GetDirectivityToward(double frequency, double distance, const Eigen::Vector2d& horizontal,
                                const VerAngle& depression) const override;
    HorAngle HorBeamWidth() const override;
    VerAngle VerBeamWidth() const override;
    /// 0.88 c / (f W) and 0.88 c / (f H) radians.
    HorAngle HorBeamWidth(double soundSpeed, double frequency) const override;
    VerAngle VerBeamWidth(double soundSpeed, double frequency) const override;
    /// Derives the beam width from the size or the size from the beam width, whichever was given last.
    bool Init() override;

    /// Formula directivity towards a world direction; the second number is not read.
    double GetDi(double frequency, double unused, HorAngle bearing, VerAngle depression) const;

protected:
    /// Formula directivity at local angles (radians) already known to lie within 90 degrees of the axis.
    double DiLocal(double frequency, double localBearingRad, double localDepressionRad) const;
    /// Formula directivity at local angles (radians): 0 beyond 90 degrees off axis (and for NaN).
    double DiAtLocal(double frequency, double localBearingRad, double localDepressionRad) const;

private:
    template <typename AngleKind>
    bool DeriveExtent(std::int32_t units, double& size, AngleKind& beamWidth) const;
};

/// Uniform angle table of a tabulated or user pattern with its linear-interpolation lookup.
class PatternTable
{
public:
    /// Table value at angle a (degrees); 0 outside [min, max] (and for NaN).
    double Lookup(const std::vector<double>& table, double a) const;

protected:
    Angle m_MinAngle{0.0};
    Angle m_MaxAngle{0.0};
    std::uint64_t m_NumAngles = 0;
    Angle m_AngleStep{1.0};
    std::vector<double> m_DiHorizontal;
    std::vector<double> m_DiVertical;

    /// Table product at local angles (radians) of a world direction.
    double TableDirectivity(const math::RotationConversion<double>& conversion, const HorAngle& bearing,
                            const VerAngle& depression) const;
    /// The same toward a bearing given as a unit horizontal vector.
    double TableDirectivity(const math::RotationConversion<double>& conversion,
                            const Eigen::Vector2d& horizontal, const VerAngle& depression) const;
    /// Table product at local angles (radians).
    double TableAtLocal(double localDepressionRad, double localBearingRad) const;
};

/// Rectangular piston whose pattern at the centre frequency is tabulated once in Init, 0.1 degree steps.
class RectangularTransducerLut : public RectangularTransducer, protected PatternTable
{
public:
    RectangularTransducerLut();
    double GetDirectivity(double frequency, double distance, const HorAngle& bearing,
                          const VerAngle& depression) const override;
    double GetDirectivityToward(double frequency, double distance, const Eigen::Vector2d& horizontal,
                                const VerAngle& depression) const override;
    /// Tabulates the pattern; leaves the element unrotated until its array's next update.
    bool Init() override;
    using PatternTable::Lookup;
};

/// Element whose pattern is a user table over local bearing and local depression.
class UserTransducer : public virtual Transducer, protected PatternTable
{
public:
    UserTransducer();
    std::string Name() const override { return "User"; }
    eTransducerType Type() const override { return eTransUser; }
    double GetDirectivity(double frequency, double distance, const HorAngle& bearing,
                          const VerAngle& depression) const override;
    double GetDirectivityToward(double frequency, double distance, const Eigen::Vector2d& horizontal,
                                const VerAngle& depression) const override;
    bool Init() override { return true; }
    /// Refuses (error, false, table unchanged) fewer than two entries, tables of different lengths,
    /// values that are not finite, and a maximum angle not above the minimum.
    bool SetBeampattern(const std::vector<double>& horizontal, const std::vector<double>& vertical,
                        Angle minAngle, Angle maxAngle) override;
    using PatternTable::Lookup;
};

class ProjectorOmni : public virtual Projector, public virtual OmniTransducer
{
};
class ReceiverOmni : public virtual Receiver, public virtual OmniTransducer
{
};
class ProjectorRectangular : public virtual Projector, public virtual RectangularTransducer
{
};
class ReceiverRectangular : public virtual Receiver, public virtual RectangularTransducer
{
};
class ProjectorRectangularLut : public virtual Projector, public virtual RectangularTransducerLut
{
};
class ReceiverRectangularLut : public virtual Receiver, public virtual RectangularTransducerLut
{
};
class ProjectorUser : public virtual Projector, public virtual UserTransducer
{
};
class ReceiverUser : public virtual Receiver, public virtual UserTransducer
{
};

} // namespace talv
