/*
 * Tabulates a wrapped sea-floor model over frequency and grazing angle, then answers reflection
 * and scattering queries by interpolating in those tables. The type setters keep this object and
 * the wrapped model on the same sediment, and Init hands the type and frequencies down before it
 * samples. The three tables share one flat layout, in which RowOffset finds the start of a
 * frequency's row. Frequencies must be set before Init, and queries made before the first
 * successful Init return zero.
 */
#include "environment/BottomLUT.h"

#include "core/Logger.h"
#include "environment/BoundaryCommon.h"
#include "numerics/MathFunctions.h"

#include <cmath>
#include <numbers>

namespace talv
{

BottomLUT::BottomLUT(std::shared_ptr<Bottom> bottom)
    : m_Bottom(std::move(bottom)), m_AngleMin(0.0), m_AngleMax(90.0), m_NumAngles(3601)
{
    // Both 0 and 90 degrees are entries, so 3601 angles make 3600 intervals of 0.025 degrees.
    m_AngleStep = m_AngleMax.deg() / static_cast<double>(m_NumAngles - 1);
    m_AngleStepRad = m_AngleStep * DEG_TO_RAD;
}

bool BottomLUT::SetNumAngles(std::uint64_t n)
{
    // A single entry would make the step below divide by zero.
    if (n < 2)
    {
        LogErrorFmt("Bottom look-up table must have at least two entries");
        return false;
    }
    m_NumAngles = n;
    m_AngleStep = m_AngleMax.deg() / static_cast<double>(m_NumAngles - 1);
    m_AngleStepRad = m_AngleStep * DEG_TO_RAD;
    return true;
}

bool BottomLUT::SetBottomType(eBottomType type)
{
    // The wrapped model decides first, so a type it refuses leaves this object's own type as it
    // was.
    if (!m_Bottom || !m_Bottom->SetBottomType(type))
    {
        return false;
    }
    // Follow the wrapped model's sediment, so that Density, SedimentSpeed and Params describe it.
    return Bottom::SetBottomType(m_Bottom->BottomType());
}

bool BottomLUT::SetBottomType(const std::string& name)
{
    if (!m_Bottom || !m_Bottom->SetBottomType(name))
    {
        return false;
    }
    return Bottom::SetBottomType(m_Bottom->BottomType());
}

bool BottomLUT::BottomNames(std::vector<std::string>& names) const
{
    if (!m_Bottom)
    {
        names.clear();
        return false;
    }
    return m_Bottom->BottomNames(names);
}

double BottomLUT::RmsHeight() const
{
    return m_Bottom ? m_Bottom->RmsHeight() : 0.0;
}

bool BottomLUT::Init()
{
    if (!m_Bottom)
    {
        LogErrorFmt("Bottom look-up table - No bottom model to tabulate");
        return false;
    }
    if (m_Freqs.empty())
    {
        LogErrorFmt("Bottom look-up table - No frequencies to tabulate");
        return false;
    }
    // The wrapped model needs its type and frequencies before its own Init. A failure here returns
    // before the tables are touched, so earlier ones stay readable.
    if (!m_Bottom->SetBottomType(m_BottomType) || !m_Bottom->SetFreq(m_Freqs) || !m_Bottom->Init())
    {
        return false;
    }

    const std::size_t numFreqs = m_Freqs.size();
    const std::size_t numAngles = m_NumAngles;
    const double step = m_AngleStep;
    const double stepRad = m_AngleStepRad;
    m_ReflMag.assign(numFreqs * numAngles, 0.0);
    m_ReflPhase.assign(numFreqs * numAngles, 0.0);
    m_Scatter.assign(numFreqs * numAngles, 0.0);

    const Bottom& model = *m_Bottom;
    const HorAngle backscatter(180.0);
    // One flat, signed index covers both dimensions, so the threads share the work even when there
    // is a single frequency.
    const auto total = static_cast<std::int64_t>(numFreqs * numAngles);
    // The wrapped model's evaluations only read it, so the entries are filled in parallel.
#pragma omp parallel for schedule(dynamic, 64)
    for (std::int64_t e = 0; e < total; ++e)
    {
        // With 3601 angles, entry 3605 is row 1, column 4, which is 0.1 degrees.
        const auto i = static_cast<std::size_t>(e) / numAngles;
        const auto j = static_cast<std::size_t>(e) % numAngles;
        const Angle a(static_cast<double>(j) * step);
        model.Reflection(static_cast<std::uint64_t>(i), a, m_ReflMag[e], m_ReflPhase[e]);
        m_Scatter[e] = model.ScatterStrength(i, a, a, backscatter);
    }
    // One sequence, rows in frequency order.
    math::UnwrapPhase(m_ReflPhase);

    // The shape is recorded apart from m_NumAngles, so a later SetNumAngles cannot change the row
    // stride under the existing tables.
    m_TableFreqs = numFreqs;
    m_TableAngles = numAngles;
    m_TableStepRad = stepRad;
    m_bInit = true;
    return true;
}

bool BottomLUT::RowOffset(std::uint64_t freqIndex, std::size_t& offset) const
{
    if (freqIndex >= m_TableFreqs)
    {
        return false;
    }
    offset = static_cast<std::size_t>(freqIndex * m_TableAngles);
    return true;
}

void BottomLUT::Reflection(std::uint64_t freqIndex, const Angle& grazing, double& magnitude,
                           double& phase) const
{
    std::size_t offset = 0;
    if (!RowOffset(freqIndex, offset))
    {
        magnitude = 0.0;
        phase = 0.0;
        return;
    }
    const boundary::STablePos p = boundary::TablePosition(m_TableAngles, m_TableStepRad, grazing.rad());
    magnitude = boundary::TableValue(m_ReflMag.data() + offset, p);
    phase = boundary::TableValue(m_ReflPhase.data() + offset, p);
}

double BottomLUT::ScatterStrength(std::uint64_t freqIndex, const Angle& incident, const Angle& scattered,
                                  const HorAngle&) const
{
    const double lo = m_AngleMin.deg();
    const double hi = m_AngleMax.deg();
    if (incident.deg() < lo || incident.deg() > hi || scattered.deg() < lo || scattered.deg() > hi)
    {
        return 0.0;
    }
    std::size_t offset = 0;
    if (!RowOffset(freqIndex, offset))
    {
        return 0.0;
    }
    // The table holds backscatter at equal angles, so a pair such as 20 and 40 degrees is read at
    // 30.
    const double theta = (std::fabs(incident.deg()) + std::fabs(scattered.deg())) / 2.0 * DEG_TO_RAD;
    return boundary::TableValue(m_Scatter.data() + offset,
                                boundary::TablePosition(m_TableAngles, m_TableStepRad, theta));
}

} // namespace talv
