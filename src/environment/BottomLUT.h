#pragma once

#include "environment/Bottom.h"

#include <memory>

namespace talv
{

// Wraps another sea-floor model and answers reflection and backscattering from tables over
// grazing angles 0 to 90 degrees, one row per frequency, computed once by Init. Look-ups are
// constant-time linear interpolations that allocate nothing.
class BottomLUT : public Bottom
{
public:
    explicit BottomLUT(std::shared_ptr<Bottom> bottom);

    std::string Name() const override { return "LUT"; }
    bool SetBottomType(eBottomType type) override;
    bool SetBottomType(const std::string& name) override;
    bool BottomNames(std::vector<std::string>& names) const override;
    bool Init() override;
    using Bottom::Reflection;
    void Reflection(std::uint64_t freqIndex, const Angle& grazing, double& magnitude,
                    double& phase) const override;
    double RmsHeight() const override;
    // Backscattering strength at the mean absolute grazing angle; 0 when either angle lies
    // outside [m_AngleMin, m_AngleMax]. The azimuth is not used.
    double ScatterStrength(std::uint64_t freqIndex, const Angle& incident, const Angle& scattered,
                           const HorAngle& azimuth) const override;

    // Number of table angles (at least 2); takes effect at the next Init.
    bool SetNumAngles(std::uint64_t n);
    std::uint64_t NumAngles() const { return m_NumAngles; }
    double AngleStep() const { return m_AngleStep; }
    double AngleStepRad() const { return m_AngleStepRad; }
    const std::shared_ptr<Bottom>& Wrapped() const { return m_Bottom; }

private:
    // Table rows hold m_TableAngles entries; m_TableFreqs rows exist (both set by Init).
    bool RowOffset(std::uint64_t freqIndex, std::size_t& offset) const;

    std::shared_ptr<Bottom> m_Bottom;
    std::vector<double> m_ReflMag;
    std::vector<double> m_ReflPhase;
    std::vector<double> m_Scatter;
    Angle m_AngleMin;
    Angle m_AngleMax;
    std::uint64_t m_NumAngles = 3601;
    double m_AngleStep = 0.0;
    double m_AngleStepRad = 0.0;
    // Shape and step of the tables as built by the last successful Init.
    std::uint64_t m_TableFreqs = 0;
    std::uint64_t m_TableAngles = 0;
    double m_TableStepRad = 0.0;
};

} // namespace talv
