/*
 * Wraps another surface model and replaces its angle-dependent evaluations with look-ups in tables
 * over 0 to 90 degrees grazing. Init passes the frequencies and wind speed to the wrapped model,
 * evaluates it at each angle and then swaps in the finished tables. Until that has succeeded once,
 * reflection and scattering come back as zero.
 */
#include "environment/SurfaceLUT.h"

#include "core/Logger.h"
#include "environment/BoundaryCommon.h"
#include "numerics/MathFunctions.h"

#include <cmath>

namespace talv
{

SurfaceLUT::SurfaceLUT(std::shared_ptr<Surface> surface) : m_Surface(std::move(surface))
{
    SetNumAngles(3601);
}

bool SurfaceLUT::SetNumAngles(std::uint64_t n)
{
    if (n < 2)
    {
        LogErrorFmt("Surface look-up table must have at least two entries");
        return false;
    }
    m_NumAngles = n;
    // Both ends of the range are entries, so n points span n - 1 steps: 3601 points give 0.025
    // degrees.
    m_AngleStep = 90.0 / static_cast<double>(n - 1);
    m_AngleStepRad = m_AngleStep * DEG_TO_RAD;
    return true;
}

bool SurfaceLUT::Init()
{
    if (!m_Surface)
    {
        LogErrorFmt("Surface look-up table - No surface model to tabulate");
        return false;
    }
    if (m_Freqs.empty())
    {
        LogErrorFmt("Surface look-up table - No frequencies to tabulate");
        return false;
    }
    // These calls change the wrapped model itself, so other holders of the shared pointer see the
    // new settings, even if a later call here fails.
    if (!m_Surface->SetFreq(m_Freqs) || !m_Surface->SetWindSpeed(Speed(m_WindSpeed)) || !m_Surface->Init())
    {
        return false;
    }

    // Build into new tables, so that a failure leaves the old ones in place.
    const std::size_t n = m_NumAngles;
    const double step = m_AngleStep;
    const double stepRad = m_AngleStepRad;
    // Only the first frequency is tabulated; the look-ups ignore the frequency they are given.
    const double f0 = m_Freqs.front();
    std::vector<double> mag(n, 0.0);
    std::vector<double> phase(n, 0.0);
    std::vector<double> scatter(n, 0.0);
    const Surface& model = *m_Surface;
    const HorAngle backscatter(180.0);
    const auto total = static_cast<std::int64_t>(n);
    // The wrapped model's evaluations only read it, so the entries are filled in parallel.
#pragma omp parallel for schedule(dynamic, 64)
    for (std::int64_t j = 0; j < total; ++j)
    {
        const Angle a(static_cast<double>(j) * step);
        model.Reflection(f0, a, mag[j], phase[j]);
        scatter[j] = model.ScatterStrength(f0, a, a, backscatter);
    }
    // Interpolating across a 2 pi jump would give a false phase: midway between 3.1 and -3.1 lies
    // 0, not pi.
    math::UnwrapPhase(phase);

    m_ReflMag = std::move(mag);
    m_ReflPhase = std::move(phase);
    m_Scatter = std::move(scatter);
    // The step is stored with the tables it belongs to, so a later SetNumAngles cannot shift
    // look-ups before the next Init.
    m_TableStepRad = stepRad;
    m_bInit = true;
    return true;
}

void SurfaceLUT::Reflection(double, const Angle& grazing, double& magnitude, double& phase) const
{
    if (m_ReflMag.empty())
    {
        magnitude = 0.0;
        phase = 0.0;
        return;
    }
    const boundary::STablePos p = boundary::TablePosition(m_ReflMag.size(), m_TableStepRad, grazing.rad());
    magnitude = boundary::TableValue(m_ReflMag.data(), p);
    phase = boundary::TableValue(m_ReflPhase.data(), p);
}

double SurfaceLUT::ScatterStrength(double, const Angle& incident, const Angle& scattered,
                                   const HorAngle&) const
{
    if (m_Scatter.empty())
    {
        return 0.0;
    }
    // Same mean of absolute angles as Surface9407 uses, so a table built with equal angles can
    // serve unequal ones.
    const double theta = (std::fabs(incident.deg()) + std::fabs(scattered.deg())) / 2.0 * DEG_TO_RAD;
    return boundary::TableValue(m_Scatter.data(),
                                boundary::TablePosition(m_Scatter.size(), m_TableStepRad, theta));
}

double SurfaceLUT::RmsHeight() const
{
    // Asked of the wrapped model directly, since the height does not depend on angle.
    return m_Surface ? m_Surface->RmsHeight() : 0.0;
}

} // namespace talv
