#include "targets/Subdivision.h"

#include "core/Logger.h"

#include <array>
#include <cstdint>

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

// What became of one facet handed to the rule.
enum class eAdded
{
    Added,
    NoArea,
    TooMany,
};

template <typename F> std::uint64_t PieceCount(const Subdivision& rule, const F& facet)
{
    return rule.Pieces(facet.MaxEdgeLength());
}

void LogTooMany(const Subdivision& rule, double edge)
{
    LogErrorFmt("Target - Subdividing a facet {} m long into facets of at most {} m would give more than {} "
                "facets (maxfacetsize)",
                edge, rule.Threshold(), kMaxSubdividedFacets);
}

// Splits the facet with a work list rather than recursion (a tiny threshold means many levels), in
// the order a depth-first split gives, after checking that the pieces stay within the facet bound.
template <typename F> eAdded AddFacet(const Subdivision& rule, const F& facet, std::vector<F>& out)
{
    if (!(facet.Area() > 0.0))
        return eAdded::NoArea;
    if (out.size() + PieceCount(rule, facet) > kMaxSubdividedFacets)
    {
        LogTooMany(rule, facet.MaxEdgeLength());
        return eAdded::TooMany;
    }
    std::vector<F> work{facet};
    while (!work.empty())
    {
        const F piece = work.back();
        work.pop_back();
        if (!(piece.Area() > 0.0))
            continue;
        if (rule.IsSubdividing() && piece.MaxEdgeLength() > rule.Threshold())
        {
            // The facet is replaced by its pieces; keeping it too would count its surface twice.
            const auto quarters = Quarters(piece);
            work.insert(work.end(), quarters.rbegin(), quarters.rend());
            continue;
        }
        if (out.size() >= kMaxSubdividedFacets)
        {
            LogTooMany(rule, facet.MaxEdgeLength());
            return eAdded::TooMany;
        }
        out.push_back(piece);
    }
    return eAdded::Added;
}

template <typename F>
bool AddEach(const Subdivision& rule, const std::vector<F>& in, std::size_t first, std::vector<F>& out)
{
    for (std::size_t i = first; i < in.size(); ++i)
    {
        if (AddFacet(rule, in[i], out) == eAdded::TooMany)
            return false;
    }
    return true;
}

template <typename F> bool SubdivideList(const std::vector<F>& in, std::vector<F>& out, double threshold)
{
    const Subdivision rule(threshold, true);
    out.clear();
    out.reserve(in.size());
    return AddEach(rule, in, 0, out);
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

std::uint64_t Subdivision::Pieces(double maxEdge) const
{
    // Splitting halves every edge, so a facet whose longest edge needs k halvings to reach the threshold
    // becomes 4^k pieces. Counts past the bound are not followed further.
    std::uint64_t count = 1;
    if (!m_bSubdivide)
        return count;
    for (double edge = maxEdge; edge > m_Threshold && count <= kMaxSubdividedFacets; edge /= 2.0)
        count *= 4;
    return count;
}

bool Subdivision::Add(const Triangle& tri, std::vector<Triangle>& out) const
{
    return AddFacet(*this, tri, out) == eAdded::Added;
}

bool Subdivision::Add(const Rectangle& rect, std::vector<Rectangle>& out) const
{
    return AddFacet(*this, rect, out) == eAdded::Added;
}

bool Subdivision::AddAll(const std::vector<Triangle>& in, std::size_t first, std::vector<Triangle>& out) const
{
    return AddEach(*this, in, first, out);
}

bool Subdivision::AddAll(const std::vector<Rectangle>& in, std::size_t first,
                         std::vector<Rectangle>& out) const
{
    return AddEach(*this, in, first, out);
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
