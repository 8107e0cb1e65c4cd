/*
 * Builds a triangle mesh of a sphere by repeatedly splitting the faces of a regular icosahedron.
 * The setters check their value and keep the old one on refusal; level and threshold also mark the
 * mesh dirty. InitMesh starts from twelve corners on the sphere, takes each new vertex from
 * GetMiddlePoint so that it lies at the radius too, and hands the triangles to SetTriangles. Ray
 * hits use the radius alone, so the fineness of the mesh does not alter them.
 */
#include "targets/TargetIcosphere.h"

#include "core/Logger.h"

#include <array>
#include <cmath>

namespace talv::targets
{

TargetIcosphere::TargetIcosphere()
{
    m_Name = "Sphere";
    m_bUseTris = true;
}

TargetIcosphere::~TargetIcosphere() = default;

bool TargetIcosphere::SetRadius(double radius)
{
    // The negated comparison also refuses NaN, which a plain radius <= 0.0 would let through.
    if (!(radius > 0.0) || !std::isfinite(radius))
    {
        LogWarningFmt("Icosphere - Radius outside of bounds");
        return false;
    }
    m_Radius = radius;
    return true;
}

bool TargetIcosphere::SetRecursionLevel(std::uint32_t level)
{
    if (level == 0)
    {
        LogErrorFmt("Icosphere - Recursion level must be a positive value");
        return false;
    }
    m_RecursionLevel = level;
    Dirty();
    return true;
}

bool TargetIcosphere::SetSizeThreshold(double threshold)
{
    if (!(threshold > 0.0))
    {
        LogErrorFmt("Icosphere - Threshold must be a positive value");
        return false;
    }
    m_SizeThreshold = threshold;
    Dirty();
    return true;
}

Vector3d TargetIcosphere::GetMiddlePoint(const Vector3d& a, const Vector3d& b) const
{
    // The chord's middle lies inside the sphere: on a first edge at radius 0.5 its length is about
    // 0.425, so it is scaled by about 1.18. Opposite points have their middle at the origin, which
    // has no direction; that case skips the division and returns the origin.
    const Vector3d m = (a + b) / 2.0;
    const double len = m.norm();
    return len == 0.0 ? Vector3d(m * m_Radius) : Vector3d(m * (m_Radius / len));
}

bool TargetIcosphere::InitMesh()
{
    // The golden ratio, which makes the twelve corners below those of a regular icosahedron.
    const double t = 1.618033988749895;
    const std::array<Vector3d, 12> base{Vector3d(-1, t, 0),  Vector3d(1, t, 0),   Vector3d(-1, -t, 0),
                                        Vector3d(1, -t, 0),  Vector3d(0, -1, t),  Vector3d(0, 1, t),
                                        Vector3d(0, -1, -t), Vector3d(0, 1, -t),  Vector3d(t, 0, -1),
                                        Vector3d(t, 0, 1),   Vector3d(-t, 0, -1), Vector3d(-t, 0, 1)};
    std::array<Vector3d, 12> v;
    for (std::size_t i = 0; i < base.size(); ++i)
        v[i] = base[i].normalized() * m_Radius;
    // Corners run counter-clockwise seen from outside, so the normals by the right-hand rule point
    // outwards.
    constexpr int faces[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                  {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                  {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                  {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    std::vector<Triangle> triangles;
    triangles.reserve(20);
    for (const auto& f : faces)
        triangles.emplace_back(v[f[0]], v[f[1]], v[f[2]]);

    for (std::uint32_t pass = 0; pass < m_RecursionLevel; ++pass)
    {
        // Tested before each split on the first triangle's longest edge: at radius 0.5 that starts
        // near 0.526, so a threshold of 0.6 leaves the 20 faces unsplit. With the defaults all
        // four passes run, giving 20 * 4^4 = 5120 triangles.
        if (m_SizeThreshold > triangles.front().MaxEdgeLength())
            break;
        std::vector<Triangle> finer;
        finer.reserve(triangles.size() * 4);
        for (const Triangle& tri : triangles)
        {
            const Vector3d a = GetMiddlePoint(tri.P1(), tri.P2());
            const Vector3d b = GetMiddlePoint(tri.P2(), tri.P3());
            const Vector3d c = GetMiddlePoint(tri.P3(), tri.P1());
            // Three corner triangles and the middle one, each keeping the parent's winding.
            finer.emplace_back(tri.P1(), a, c);
            finer.emplace_back(tri.P2(), b, a);
            finer.emplace_back(tri.P3(), c, b);
            finer.emplace_back(a, b, c);
        }
        triangles.swap(finer);
    }
    return SetTriangles(triangles);
}

bool TargetIcosphere::Intersect(const Ray& ray, double& t)
{
    return IntersectCentredSphere(ray, m_Radius, t);
}

} // namespace talv::targets
