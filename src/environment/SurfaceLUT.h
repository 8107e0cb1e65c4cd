#pragma once

#include "environment/Surface.h"

#include <memory>

namespace talv
{

// Wraps another sea-surface model and answers reflection and backscattering from tables over
// grazing angles 0 to 90 degrees at the first frequency of the list, computed once by Init.
// Look-ups ignore their frequency, clamp beyond 90 degrees, take constant time and allocate nothing.
class SurfaceLUT : public Surface
{
public:
    explicit SurfaceLUT(std::shared_ptr<Surface> surface);

    std::string Name() const override { return "LUT"; }
    bool Init() override;
    using Surface::Reflection;
    void Reflection(double freqHz, const Angle& grazing, double& magnitude, double& phase) const override;
    double RmsHeight() const override;
    double ScatterStrength(double freqHz, const Angle& incident, const Angle& scattered,
                           const HorAngle& azimuth) const override;

    // Number of table angles (at least 2); takes effect at the next Init.
    bool SetNumAngles(std::uint64_t n);
    std::uint64_t NumAngles() const { return m_NumAngles; }
    double AngleStep() const { return m_AngleStep; }
    double AngleStepRad() const { return m_AngleStepRad; }
    const std::shared_ptr<Surface>& Wrapped() const { return m_Surface; }

private:
    std::shared_ptr<Surface> m_Surface;
    std::vector<double> m_ReflMag;
    std::vector<double> m_ReflPhase;
    std::vector<double> m_Scatter;
    std::uint64_t m_NumAngles = 3601;
    double m_AngleStep = 0.025;
    double m_AngleStepRad = 0.0004363323129985824;
    // Step of the tables as built by the last successful Init.
    double m_TableStepRad = 0.0;
};

} // namespace talv
