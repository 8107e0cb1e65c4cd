#include "targets/Scatterer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace talv::targets
{

namespace
{
// Smallest diffuse radius taken as given (m) and the area used below it: pi * 0.002^2.
constexpr double kMinDiffuseRadius = 0.002;
constexpr double kMinDiffuseArea = 1.2566370614359173e-5;
} // namespace

bool Scatterer::PlaneDiffuseScatter(double area, const Vector3d& s, const Vector3d& r, double radius,
                                    eDiffuseType type, std::complex<double>& result) const
{
    const Vector3d ds = s - m_Center;
    const Vector3d dr = r - m_Center;
    const double ns = m_Normal.dot(ds);
    const double nr = m_Normal.dot(dr);
    if (ns <= 0.0 || nr <= 0.0)
    {
        return false;
    }
    const double cosS = ns / ds.norm();
    const double cosR = nr / dr.norm();
    const double a = std::abs(area);

    double amp = 0.0;
    switch (type)
    {
    case eDiffuseType::GaussianIsotropic:
        amp = radius * std::sqrt(a / (2.0 * std::numbers::pi));
        break;
    case eDiffuseType::PointIsotropic:
    case eDiffuseType::PointDirectional:
    {
        const double areaD =
            radius > kMinDiffuseRadius ? std::max(std::numbers::pi * radius * radius, 1e-8) : kMinDiffuseArea;
        // A/A_d independent small spheres with random phases add in power, so the amplitude grows
        // with the square root of their number and splitting a facet keeps the summed level.
        amp = std::sqrt(a / areaD) * radius / 2.0;
        if (type == eDiffuseType::PointDirectional)
        {
            amp *= std::sqrt(std::abs(cosS * cosR));
        }
        break;
    }
    case eDiffuseType::GaussianDirectional:
    default:
        amp = radius * std::sqrt(a / (2.0 * std::numbers::pi)) * std::sqrt(std::abs(cosS * cosR) / 2.0);
        break;
    }
    result = std::complex<double>(0.0, amp);
    return true;
}

} // namespace talv::targets
