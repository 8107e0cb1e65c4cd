#pragma once

#include "targets/Rectangle.h"
#include "targets/Triangle.h"

#include <vector>

namespace talv::targets
{

// The facet-splitting rule: facets whose longest edge is longer than the threshold are split into
// quarters, again and again, until every piece is short enough. Facets without area are dropped.
class Subdivision
{
public:
    // 0.1 m, splitting off: only degenerate facets are filtered out.
    Subdivision() = default;
    // A threshold that is not positive is reported and the defaults are kept.
    Subdivision(double threshold, bool subdivide);

    // Appends the facet, or with splitting on and the facet too long the pieces of its recursive
    // split (only the finest level), to out. False, nothing appended, for a facet without area.
    bool Add(const Triangle& tri, std::vector<Triangle>& out) const;
    bool Add(const Rectangle& rect, std::vector<Rectangle>& out) const;

    // Sets out to exactly the four quarters of the facet.
    bool Subdivide(const Triangle& tri, std::vector<Triangle>& out) const;
    bool Subdivide(const Rectangle& rect, std::vector<Rectangle>& out) const;

    double Threshold() const { return m_Threshold; }
    bool IsSubdividing() const { return m_bSubdivide; }

private:
    double m_Threshold{0.1};
    bool m_bSubdivide{false};
};

// Splits every facet of in, in order, into out (cleared first) with the given threshold.
bool SubdivideTriList(const std::vector<Triangle>& in, std::vector<Triangle>& out, double threshold);
bool SubdivideRectList(const std::vector<Rectangle>& in, std::vector<Rectangle>& out, double threshold);

} // namespace talv::targets
