#pragma once

#include "targets/Rectangle.h"
#include "targets/Triangle.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace talv::targets
{

// Facets one subdivided list may hold: splitting a facet far longer than the threshold would
// otherwise fill the memory (each level quadruples the count).
inline constexpr std::uint64_t kMaxSubdividedFacets = 4'000'000;

// The facet-splitting rule: facets whose longest edge is longer than the threshold are split into
// quarters, again and again, until every piece is short enough. Facets without area are dropped.
class Subdivision
{
public:
    // 0.1 m, splitting off: only degenerate facets are filtered out.
    Subdivision() = default;
    // A threshold that is not positive is reported and the defaults are kept.
    Subdivision(double threshold, bool subdivide);

    // Appends the facet, or with splitting on and the facet too long the pieces of its repeated
    // split (only the finest level), to out. False, nothing appended, for a facet without area and,
    // after an error entry, for one whose pieces would take out past kMaxSubdividedFacets.
    bool Add(const Triangle& tri, std::vector<Triangle>& out) const;
    bool Add(const Rectangle& rect, std::vector<Rectangle>& out) const;

    // Adds the facets of in from index first on; facets without area are dropped. False after the
    // error entry when out would pass kMaxSubdividedFacets (out then holds the pieces added so far).
    bool AddAll(const std::vector<Triangle>& in, std::size_t first, std::vector<Triangle>& out) const;
    bool AddAll(const std::vector<Rectangle>& in, std::size_t first, std::vector<Rectangle>& out) const;

    // The pieces a facet whose longest edge is `maxEdge` becomes (1 with splitting off; at most a little
    // past kMaxSubdividedFacets). Facets without area, which are dropped, are not told apart.
    std::uint64_t Pieces(double maxEdge) const;

    // Sets out to exactly the four quarters of the facet.
    bool Subdivide(const Triangle& tri, std::vector<Triangle>& out) const;
    bool Subdivide(const Rectangle& rect, std::vector<Rectangle>& out) const;

    double Threshold() const { return m_Threshold; }
    bool IsSubdividing() const { return m_bSubdivide; }

private:
    double m_Threshold{0.1};
    bool m_bSubdivide{false};
};

// Splits every facet of in, in order, into out (cleared first) with the given threshold; false after
// the error entry when the pieces would pass kMaxSubdividedFacets.
bool SubdivideTriList(const std::vector<Triangle>& in, std::vector<Triangle>& out, double threshold);
bool SubdivideRectList(const std::vector<Rectangle>& in, std::vector<Rectangle>& out, double threshold);

} // namespace talv::targets
