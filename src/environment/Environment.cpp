/*
 * Answers water-depth and sound-speed queries by passing them on to the shared grid, with
 * fallbacks while no grid is set. Slowness is derived from the sound speed at the time of the
 * call, so nothing goes stale when the grid changes. ConstantEnvironment holds a separate depth
 * and speed behind its own getters, which leave the inherited queries unaffected.
 */
#include "environment/Environment.h"

#include "core/Logger.h"
#include "environment/Grid.h"

namespace talv
{

namespace
{
constexpr double kSoundSpeed = 1500.0;
}

Environment::Environment() = default;

Environment::~Environment() = default;

void Environment::Init(std::shared_ptr<Grid> grid, std::shared_ptr<Bottom> bottom,
                       std::shared_ptr<Surface> surface)
{
    // Passing a null grid here returns the queries to their fallbacks.
    m_Grid = std::move(grid);
    m_Bottom = std::move(bottom);
    m_Surface = std::move(surface);
}

void Environment::SetOriginGeoCoor(Degrees latitude, Degrees longitude, Angle bearing)
{
    m_OriginLat = Angle(latitude.deg());
    m_OriginLon = Angle(longitude.deg());
    m_OriginBearing = bearing;
}

void Environment::GetOriginGeoCoor(Degrees& latitude, Degrees& longitude, Angle& bearing) const
{
    latitude = Degrees(m_OriginLat.deg());
    longitude = Degrees(m_OriginLon.deg());
    bearing = m_OriginBearing;
}

double Environment::WaterDepth(double x, double y) const
{
    (void)y;
    if (!m_Grid)
    {
        LogErrorFmt("Environment - No grid set before asking for the water depth");
        return 0;
    }
    return m_Grid->BottomDepth(x);
}

double Environment::SoundSpeed(const Eigen::Vector3d& position) const
{
    // Range x as for the water depth; the grid's profile does not change with range.
    return m_Grid ? m_Grid->SoundSpeed(position.x(), position.z()) : kSoundSpeed;
}

double Environment::SoundSlow(const Eigen::Vector3d& position) const
{
    // SoundSpeed is virtual, so an override in a derived class carries through to both slowness
    // functions.
    return 1.0 / SoundSpeed(position);
}

double Environment::SoundSlow2(const Eigen::Vector3d& position) const
{
    const double slowness = SoundSlow(position);
    return slowness * slowness;
}

ConstantEnvironment::ConstantEnvironment() = default;

ConstantEnvironment::~ConstantEnvironment() = default;

double ConstantEnvironment::GetWaterDepth(double x, double y) const
{
    (void)x;
    (void)y;
    return m_WaterDepth;
}

double ConstantEnvironment::GetSoundSpeed(const Eigen::Vector3d& position) const
{
    (void)position;
    return m_SoundSpeed;
}

bool ConstantEnvironment::SetWaterDepth(double depth)
{
    // Written as a negated test so that NaN is refused too.
    if (!(depth > 0))
    {
        LogWarningFmt("Water depth outside of valid range");
        return false;
    }
    m_WaterDepth = depth;
    return true;
}

bool ConstantEnvironment::SetSoundSpeed(double speed)
{
    // NaN fails this test as well, and the previous speed stays in place.
    if (!(speed > 0))
    {
        LogWarningFmt("SSP outside of valid range");
        return false;
    }
    m_SoundSpeed = speed;
    return true;
}

} // namespace talv
