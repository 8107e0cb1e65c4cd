/*
 * Models an echo source with no extent or facing: its amplitude is half its size whatever the
 * directions and wavenumber, and size and target strength are two forms of one value, so each
 * setter rewrites both.
 */
#include "targets/Point.h"

#include "core/Logger.h"

#include <cmath>

namespace talv::targets
{

Point::Point(const Vector3d& position, double size) : m_Size(size), m_TS(20.0 * std::log10(size / 2.0))
{
    m_Center = position;
}

Point::Point(const SPointScatterer& p)
{
    SetCenter(p.m_Position);
    SetTS(p.m_TS);
}

bool Point::SetTS(double ts)
{
    m_TS = ts;
    // 0 dB gives size 2, 20 dB gives size 20.
    m_Size = 2.0 * std::pow(10.0, ts / 20.0);
    return true;
}

bool Point::SetSize(double size)
{
    // Written as a negated test so that NaN is refused too.
    if (!(size > 0.0))
    {
        LogWarningFmt("Point - Size outside of bounds");
        return false;
    }
    m_Size = size;
    m_TS = 20.0 * std::log10(size / 2.0);
    return true;
}

bool Point::Scatter(const Vector3d&, const Vector3d&, double, std::complex<double>& result) const
{
    result = m_Size / 2.0;
    return true;
}

bool Point::ScatterTS(const Vector3d& a, const Vector3d& b, double, std::complex<double>& result) const
{
    result = (m_Size / 2.0) / ((b - m_Center).norm() * (a - m_Center).norm());
    return false;
}

bool Point::DiffuseScatter(const Vector3d&, const Vector3d&, double, double, eDiffuseType,
                           std::complex<double>&) const
{
    return true;
}

double Point::RayIntersects(const Vector3d&, const Vector3d&)
{
    // A negative value is no hit.
    return -1.0;
}

} // namespace talv::targets
