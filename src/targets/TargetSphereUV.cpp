/*
 * Approximates a sphere with flat rectangles, while rays are tested against the exact surface.
 * InitMesh takes its grid from GridSize, computes the four corners of each cell and hands the
 * rectangles to the base class. A new radius reaches Intersect at once, but the mesh only when
 * InitMesh runs again.
 */
#include "targets/TargetSphereUV.h"

#include "core/Logger.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace talv::targets
{

TargetSphereUV::TargetSphereUV()
{
    m_Name = "Sphere-UV";
    m_bUseRects = true;
}

TargetSphereUV::~TargetSphereUV() = default;

bool TargetSphereUV::SetRadius(double radius)
{
    if (!(radius > 0.0) || !std::isfinite(radius))
    {
        LogWarningFmt("Sphere - Radius outside of bounds");
        return false;
    }
    m_Radius = radius;
    return true;
}

std::pair<std::uint32_t, std::uint32_t> TargetSphereUV::GridSize(double radius, double facetSize)
{
    // Clamped as a double, so that a huge ratio cannot overflow the integer.
    const double b = std::trunc(2.0 * std::numbers::pi * radius / facetSize);
    // std::clamp returns a NaN unchanged and converting that to an integer is undefined, so NaN is
    // given the minimum first. Radius 0.5 with facet size 0.05 gives 62.8, hence 62 rows and 181
    // columns.
    const double rows = std::isnan(b) ? 61.0 : std::clamp(b, 61.0, 5000.0);
    const auto nLat = static_cast<std::uint32_t>(rows);
    return {nLat, std::max<std::uint32_t>(nLat, 181)};
}

bool TargetSphereUV::InitMesh()
{
    const double r = m_Radius;
    const auto [nLat, nLon] = GridSize(r, m_SubdivideSize);
    LogEntryFmt("Sphere: {}x{}", nLat, nLon);

    auto point = [&, nLat = nLat, nLon = nLon](std::uint32_t i, std::uint32_t j)
    {
        // Dividing by the count minus one puts the first and last rows on the poles and lets the
        // last column repeat the first, which closes the surface without a wrap-around index.
        const double theta = double(i) * std::numbers::pi / double(nLat - 1);
        const double phi = double(j) * 2.0 * std::numbers::pi / double(nLon - 1);
        return Vector3d(r * std::cos(phi) * std::sin(theta), r * std::sin(phi) * std::sin(theta),
                        r * std::cos(theta));
    };
    std::vector<Rectangle> rectangles;
    rectangles.reserve(std::size_t(nLat - 1) * (nLon - 1));
    for (std::uint32_t j = 0; j + 1 < nLon; ++j)
    {
        for (std::uint32_t i = 0; i + 1 < nLat; ++i)
        {
            const Vector3d a = point(i, j);
            const Vector3d b = point(i, j + 1);
            const Vector3d c = point(i + 1, j);
            const Vector3d d = point(i + 1, j + 1);
            // A cell's sides along a row shrink towards the poles, so each edge vector is the mean
            // of two opposite sides. At a pole one of them has zero length and the mean is half
            // the other.
            rectangles.emplace_back(Vector3d((a + b + c + d) / 4.0), Vector3d(((c - a) + (d - b)) / 2.0),
                                    Vector3d(((b - a) + (d - c)) / 2.0));
        }
    }
    m_bUseRects = true;
    return SetRectangles(rectangles);
}

bool TargetSphereUV::Intersect(const Ray& ray, double& t)
{
    return IntersectCentredSphere(ray, m_Radius, t);
}

} // namespace talv::targets
