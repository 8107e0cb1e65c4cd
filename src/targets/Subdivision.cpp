#include "targets/Subdivision.h"

#include "core/Logger.h"

#include <array>

namespace talv::targets
{

namespace
{
// Quarters of a triangle through its edge midpoints; each keeps the parent's winding.
std::array<Triangle, 4> Quarters(const Triangle& t)
{
    const Vector3d m12 = t.P1() + t.T12() / 2.0;
    const Vector3d m23 = t.P2() + t.T23() / 2.0;
    const Vector3d m31 = t.P3() + t.T31() / 2.0;
    return {Triangle(m12, t.P2(), m23), Triangle(m23, t.P3(), m31), Triangle(m31, t.P1(), m12),
            Triangle(m12, m23, m31)};
}

// Quarters of a rectangle, each with half the edge vectors.
std::array<Rectangle, 4> Quarters(const Rectangle& r)
{
    const Vector3d h1 = r.V1() / 2.0;
    const Vector3d h2 = r.V2() / 2.0;
    const Vector3d q1 = r.V1() / 4.0;
    const Vector3d q2 = r.V2() / 4.0;
    const Vector3d& c = r.Center();
    return {Rectangle(Vector3d(c - q1 - q2), h1, h2), Rectangle(Vector3d(c + q1 - q2), h1, h2),
            Rectangle(Vector3d(c - q1 + q2), h1, h2), Rectangle(Vector3d(c + q1 + q2), h1, h2)};
}

template <typename F> bool AddFacet(const Subdivision& rule, const F& facet, std::vector<F>& out)
{
    if (!(facet.Area() > 0.0))
    {
        return false;
    }
    if (rule.IsSubdividing() && facet.MaxEdgeLength() > rule.Threshold())
    {
        // The facet is replaced by its pieces; keeping it too would count its surface twice.
        for (const F& quarter : Quarters(facet))
        {
            rule.Add(quarter, out);
        }
        return true;
    }
    out.push_back(facet);
    return true;
}

template <typename F> bool SubdivideList(const std::vector<F>& in, std::vector<F>& out, double threshold)
{
    const Subdivision rule(threshold, true);
    out.clear();
    out.reserve(in.size());
    for (const F& facet : in)
    {
        rule.Add(facet, out);
    }
    return true;
}
} // namespace

Subdivision::Subdivision(double threshold, bool subdivide)
{
    // A threshold of zero or below would never stop the splitting.
    if (!(threshold > 0.0))
    {
        LogWarningFmt("Triangle subdivision - Threshold must be positive");
        return;
    }
    m_Threshold = threshold;
    m_bSubdivide = subdivide;
}

bool Subdivision::Add(const Triangle& tri, std::vector<Triangle>& out) const
{
    return AddFacet(*this, tri, out);
}

bool Subdivision::Add(const Rectangle& rect, std::vector<Rectangle>& out) const
{
    return AddFacet(*this, rect, out);
}

bool Subdivision::Subdivide(const Triangle& tri, std::vector<Triangle>& out) const
{
    const auto quarters = Quarters(tri);
    out.assign(quarters.begin(), quarters.end());
    return true;
}

bool Subdivision::Subdivide(const Rectangle& rect, std::vector<Rectangle>& out) const
{
    const auto quarters = Quarters(rect);
    out.assign(quarters.begin(), quarters.end());
    return true;
}

bool SubdivideTriList(const std::vector<Triangle>& in, std::vector<Triangle>& out, double threshold)
{
    return SubdivideList(in, out, threshold);
}

bool SubdivideRectList(const std::vector<Rectangle>& in, std::vector<Rectangle>& out, double threshold)
{
    return SubdivideList(in, out, threshold);
}

} // namespace talv::targets
