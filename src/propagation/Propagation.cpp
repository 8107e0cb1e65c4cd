/*
 * Keeps the settings that propagation models share and turns them into a range grid and a set of
 * depth rows. Setters check and store single values; Init then takes the ocean objects, counts
 * ranges and rows from the stored limits and steps, and ends with the ModelInit hook. Range and
 * depth settings belong before Init, since the plain setters leave the counts alone; ResetRangeMin
 * is the one that recounts the ranges itself. A refused value leaves the old one stored.
 */
#include "propagation/Propagation.h"

#include "core/Logger.h"
#include "environment/FakeGrid.h"

#include <cmath>
#include <limits>
#include <utility>

namespace talv::prop
{

namespace
{
// Points from `from` to `to` by `step`, both ends included when the step fits: trunc(span / step) + 1.
// NaN when an input is not a number.
double PointCount(double from, double to, double step)
{
    return std::trunc((to - from) / step) + 1;
}

// Counts beyond a signed 32-bit integer come only from absurd steps; no table of that size could be held.
constexpr double kMaxPoints = std::numeric_limits<std::int32_t>::max();

bool IsPositive(double v)
{
    // Infinity passes the first test, so the second is needed; NaN already fails the first.
    return v > 0 && std::isfinite(v);
}

bool InFanBounds(const Angle& a)
{
    return a.deg() >= -Propagation::kMaxFanAngle && a.deg() <= Propagation::kMaxFanAngle;
}
} // namespace

Propagation::Propagation() = default;

Propagation::~Propagation() = default;

std::optional<std::uint64_t> Propagation::CountRanges() const
{
    // With the defaults 0 m, 100 m and 1 m this is trunc(100) + 1 = 101 ranges.
    const double n = PointCount(m_RangeMin, m_RangeMax, m_RangeInc);
    // Negated so that a NaN count is refused too; it would slip through n < 1.
    if (!(n >= 1))
    {
        LogErrorFmt("Propagation - Range maximum ({} m) is below the minimum ({} m)", m_RangeMax, m_RangeMin);
        return std::nullopt;
    }
    if (n > kMaxPoints)
    {
        LogErrorFmt("Propagation - Too many ranges ({} m to {} m in steps of {} m)", m_RangeMin, m_RangeMax,
                    m_RangeInc);
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(n);
}

std::optional<std::uint64_t> Propagation::CountDepths(double top, double bottom) const
{
    const double n = PointCount(top, bottom, m_DepthInc);
    if (!(n >= 2))
    {
        LogErrorFmt("Propagation depth increment is too large. Set propagation.depth_inc smaller");
        return std::nullopt;
    }
    if (n > kMaxPoints)
    {
        LogErrorFmt("Propagation - Too many depth rows ({} m to {} m in steps of {} m)", top, bottom,
                    m_DepthInc);
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(n);
}

bool Propagation::Init(std::shared_ptr<FakeGrid>& grid, std::shared_ptr<Bottom>& bottom,
                       std::shared_ptr<Surface>& surface)
{
    if (!grid || !bottom || !surface)
    {
        LogErrorFmt("Propagation - Null pointer passed to initialization function");
        return false;
    }
    m_Grid = grid;
    m_Bottom = bottom;
    m_Surface = surface;

    const auto numRanges = CountRanges();
    if (!numRanges)
    {
        return false;
    }
    m_NumRanges = *numRanges;

    m_ZTop = m_Grid->ZSrfMin();
    m_ZBottom = m_Grid->ZBtmMax();
    const double numDepths = PointCount(m_ZTop, m_ZBottom, m_DepthInc);
    // Converting a NaN, negative or oversized double to an integer is undefined, so such counts
    // become 0 before the cast and CountDepths then reports the problem.
    m_NumDepths = numDepths >= 0 && numDepths <= kMaxPoints ? static_cast<std::uint64_t>(numDepths) : 0;
    // Must precede the division below, which needs at least two rows. The step is then stretched
    // to fit: 10 m of water at 3 m gives 4 rows, and the step becomes 10 / 3, about 3.33 m.
    if (!CountDepths(m_ZTop, m_ZBottom))
    {
        return false;
    }
    // The rows run exactly from the top to the bottom of the water column.
    m_DepthInc = (m_ZBottom - m_ZTop) / static_cast<double>(m_NumDepths - 1);
    // Runs last so that a model's override finds the counts and the fitted depth step ready; its
    // result becomes Init's.
    return ModelInit();
}

bool Propagation::SetRangeInc(Length inc)
{
    if (!IsPositive(inc.m()))
    {
        LogErrorFmt("Propagation - Range increment must be positive ({} m given)", inc.m());
        return false;
    }
    m_RangeInc = inc.m();
    return true;
}

bool Propagation::SetDepthInc(Length inc)
{
    if (!IsPositive(inc.m()))
    {
        LogErrorFmt("Propagation - Depth increment must be positive ({} m given)", inc.m());
        return false;
    }
    m_DepthInc = inc.m();
    return true;
}

bool Propagation::ComputeEigenraysStrict(const Eigen::Vector3d& source, Eigenrays* table)
{
    (void)source;
    (void)table;
    LogErrorFmt("Unsupported propagation method");
    return false;
}

bool Propagation::ModelInit()
{
    return true;
}

double Propagation::TimeMin() const
{
    // Until a grid is set, 1500 m/s is used: a minimum range of 75 m then gives 0.05 s.
    const double speed = m_Grid ? m_Grid->MeanSoundSpeed() : 1500.0;
    return m_RangeMin / speed;
}

bool Propagation::SetEigenrayMode(EigenrayModes mode)
{
    if (mode > TwoD)
    {
        return false;
    }
    m_EigenrayMode = mode;
    return true;
}

// This limit and the three after it are stored unchecked, 0 included.
bool Propagation::SetMaxBtmBounce(std::uint32_t n)
{
    m_MaxBtmBounce = n;
    return true;
}

bool Propagation::SetMaxSrfBounce(std::uint32_t n)
{
    m_MaxSrfBounce = n;
    return true;
}

bool Propagation::SetMaxVertex(std::uint32_t n)
{
    m_MaxVertex = n;
    return true;
}

bool Propagation::SetMaxTgtEigenrays(std::uint32_t n)
{
    m_MaxTgtEigenrays = n;
    return true;
}

bool Propagation::SetAngMin(Angle min)
{
    if (!InFanBounds(min))
    {
        LogWarningFmt("Propagation - Minimum ray fan angle out of bounds");
        return false;
    }
    m_AngMin = min;
    return true;
}

bool Propagation::SetAngMax(Angle max)
{
    if (!InFanBounds(max))
    {
        LogWarningFmt("Propagation - Maximum ray fan angle out of bounds");
        return false;
    }
    m_AngMax = max;
    return true;
}

bool Propagation::SetAngInc(Angle inc)
{
    // The negated test also refuses NaN; a zero step would make FanRayCount divide by zero.
    if (!(inc.deg() > 0))
    {
        LogWarningFmt("Propagation - Ray fan angle increment out of bounds");
        return false;
    }
    m_AngInc = inc;
    return true;
}

bool Propagation::SetAngles(Angle min, Angle max, Angle inc)
{
    // Values accepted before a refusal stay stored: a bad increment still leaves the new minimum
    // and maximum in place.
    return SetAngMin(min) && SetAngMax(max) && SetAngInc(inc);
}

double Propagation::FanRayCount() const
{
    // From -45 to 45 degrees by 4 this gives trunc(22.5) + 1 = 23 rays, the last at 43 degrees.
    return std::trunc((m_AngMax.deg() - m_AngMin.deg()) / m_AngInc.deg()) + 1;
}

std::string Propagation::ResultFile(const std::string& fileName, bool /*ray*/) const
{
    return fileName;
}

bool Propagation::CheckAngles()
{
    if (m_AngMin.deg() > m_AngMax.deg())
    {
        LogWarningFmt("Propagation - Minimum and maximum angles swapped");
        std::swap(m_AngMin, m_AngMax);
    }
    return true;
}

bool Propagation::SetRangeMin(Length min)
{
    if (!(min.m() < m_RangeMax))
    {
        LogWarningFmt("Propagation - Range minimum > maximum");
    }
    m_RangeMin = min.m();
    return true;
}

bool Propagation::ResetRangeMin(Length min)
{
    const double previous = m_RangeMin;
    m_RangeMin = min.m();
    // Zero means that Init has not sized the axis, so there is no count to renew.
    if (m_NumRanges == 0)
        return true;
    // CountRanges reads the member, hence the new start is stored first and put back on failure.
    // From 10 m to 100 m by 1 m it gives 91.
    const auto count = CountRanges();
    if (!count)
    {
        m_RangeMin = previous;
        return false;
    }
    m_NumRanges = *count;
    return true;
}

bool Propagation::SetRangeMax(Length max)
{
    if (!(max.m() > m_RangeMin))
    {
        LogWarningFmt("Propagation - Range maximum < minimum");
    }
    m_RangeMax = max.m();
    return true;
}

bool Propagation::SetRanges(Length min, Length max, Length inc)
{
    m_RangeMin = min.m();
    m_RangeMax = max.m();
    if (!(m_RangeMin < m_RangeMax))
    {
        LogWarningFmt("Propagation - Range minimum > maximum");
        LogWarningFmt("Propagation - Range maximum < minimum");
    }
    // Both ends are already stored if the step is refused here.
    return SetRangeInc(inc);
}

} // namespace talv::prop
