/*
 * Builds triangle meshes of a cylinder and of a pipe, both centred on the origin with the axis
 * along x. The two functions at the end turn sizes into subdivision counts, allocate a vector at
 * an upper bound of the triangle count, have the surface functions fill it and cut it to the part
 * used. The surface functions share one running index, each writing on from where the last one
 * stopped. A triangle's normal follows from its vertex order, so the windings are chosen to make
 * normals point out of the solid.
 */
#include "viewer/Cylinder.h"

#include "core/Logger.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace talv
{

namespace
{

using Eigen::Vector3d;
using targets::Triangle;

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Overwrites the slot at `index` and moves on. Nothing checks the bound, so the vector must
// already be sized for every triangle to come.
void Put(std::uint64_t& index, std::vector<Triangle>& out, const Vector3d& p1, const Vector3d& p2,
         const Vector3d& p3)
{
    out[index].SetVertices(p1, p2, p3);
    ++index;
}

// A point of a circle of radius r at angle phi in the plane x.
Vector3d Ring(double x, double r, double phi)
{
    // phi = 0 lies on +z and phi = pi/2 on +y. An edge along +x followed by one along rising phi
    // therefore gives an outward radial normal, and rising phi followed by rising r gives +x; the
    // windings below rest on this.
    return Vector3d(x, r * std::sin(phi), r * std::cos(phi));
}

bool Positive(double v)
{
    // The comparison alone rejects NaN, zero and negatives; isfinite is needed for infinity.
    return std::isfinite(v) && v > 0.0;
}

// max(minimum, trunc(ratio)); a ratio too large for the count keeps the count bounded.
std::int64_t Count(double ratio, std::int64_t minimum)
{
    constexpr double kLimit = 1e7;
    // The limit is applied before the cast because converting a double beyond the integer range is
    // undefined. Truncation can leave elements longer than the step: length 50.9 at step 1 gives
    // 50 rows of 1.018.
    return std::max<std::int64_t>(minimum, static_cast<std::int64_t>(std::min(ratio, kLimit)));
}

} // namespace

// Writes the side wall as 2 * rows * segments triangles, two for each quad a, b, c, d; `inward`
// turns the normals towards the axis, as a pipe's bore needs.
void CreateCylinderMiddle(double radius, double length, std::int64_t rows, std::int64_t segments,
                          std::uint64_t& index, std::vector<Triangle>& out, bool inward)
{
    if (rows <= 0 || segments <= 0)
        return;
    const double dx = length / static_cast<double>(rows);
    for (std::int64_t m = 1; m <= rows; ++m)
    {
        const double x0 = static_cast<double>(m - 1) * dx - length / 2;
        const double x1 = static_cast<double>(m) * dx - length / 2;
        for (std::int64_t j = 1; j <= segments; ++j)
        {
            const double phi0 = static_cast<double>(j - 1) * kTwoPi / static_cast<double>(segments);
            // The last phi1 is 2 pi, not 0, so the corners along the seam agree only to rounding.
            const double phi1 = static_cast<double>(j) * kTwoPi / static_cast<double>(segments);
            const Vector3d a = Ring(x0, radius, phi0);
            const Vector3d b = Ring(x1, radius, phi0);
            const Vector3d c = Ring(x1, radius, phi1);
            const Vector3d d = Ring(x0, radius, phi1);
            if (inward)
            {
                Put(index, out, a, c, b);
                Put(index, out, a, d, c);
            }
            else
            {
                Put(index, out, a, b, c);
                Put(index, out, a, c, d);
            }
        }
    }
}

// The first end is the one at +length/2, the second at -length/2. With both flat this writes
// segments * (4 * rings - 2) triangles; an end of another kind adds none here.
void CylinderFlatEnds(std::uint64_t& index, std::vector<Triangle>& out, double radius, double length,
                      int firstEnd, int secondEnd, std::int64_t rings, std::int64_t segments)
{
    if (rings <= 0 || segments <= 0)
        return;
    const double h = length / 2;
    const double dr = radius / static_cast<double>(rings);
    const double dphi = kTwoPi / static_cast<double>(segments);
    const bool first = firstEnd == eCylinderEndFlat;
    const bool second = secondEnd == eCylinderEndFlat;
    // Starts at 1 because the innermost disc, out to dr, is left to the fan of single triangles
    // below. With one ring this loop is skipped and the fan spans the whole radius.
    for (std::int64_t c = 1; c < rings; ++c)
    {
        const double r0 = static_cast<double>(c) * dr;
        const double r1 = static_cast<double>(c + 1) * dr;
        for (std::int64_t j = 1; j <= segments; ++j)
        {
            const double phi0 = static_cast<double>(j - 1) * dphi;
            const double phi1 = static_cast<double>(j) * dphi;
            if (first)
            {
                Put(index, out, Ring(h, r0, phi0), Ring(h, r0, phi1), Ring(h, r1, phi1));
                Put(index, out, Ring(h, r0, phi0), Ring(h, r1, phi1), Ring(h, r1, phi0));
            }
            if (second)
            {
                Put(index, out, Ring(-h, r0, phi0), Ring(-h, r1, phi1), Ring(-h, r0, phi1));
                Put(index, out, Ring(-h, r0, phi0), Ring(-h, r1, phi0), Ring(-h, r1, phi1));
            }
        }
    }
    for (std::int64_t j = 1; j <= segments; ++j)
    {
        const double phi0 = static_cast<double>(j - 1) * dphi;
        const double phi1 = static_cast<double>(j) * dphi;
        if (first)
            Put(index, out, Vector3d(h, 0, 0), Ring(h, dr, phi1), Ring(h, dr, phi0));
        if (second)
            Put(index, out, Vector3d(-h, 0, 0), Ring(-h, dr, phi0), Ring(-h, dr, phi1));
    }
}

// Theta runs from the pole (0) to the rim (pi/2), where the cap meets the wall. Caps lie beyond
// the length: radius 1 and length 10 put the poles at x = 6 and x = -6.
void CylinderHemiEnds(std::uint64_t& index, std::vector<Triangle>& out, double radius, double length,
                      int firstEnd, int secondEnd, std::int64_t bands, std::int64_t segments)
{
    if (bands <= 0 || segments <= 0)
        return;
    const double h = length / 2;
    const double dtheta = (std::numbers::pi / 2) / static_cast<double>(bands);
    const double dphi = kTwoPi / static_cast<double>(segments);
    const auto cap = [h, radius](double sign, double theta, double phi)
    {
        return Vector3d(sign * (h + radius * std::cos(theta)), radius * std::sin(theta) * std::sin(phi),
                        radius * std::sin(theta) * std::cos(phi));
    };
    const bool first = firstEnd == eCylinderEndHemi;
    const bool second = secondEnd == eCylinderEndHemi;
    for (std::int64_t k = 1; k <= segments; ++k)
    {
        const double phi0 = static_cast<double>(k - 1) * dphi;
        const double phi1 = static_cast<double>(k) * dphi;
        for (std::int64_t i = 1; i <= bands; ++i)
        {
            const double t0 = static_cast<double>(i - 1) * dtheta;
            const double t1 = static_cast<double>(i) * dtheta;
            if (first)
            {
                // In the first band both t0 corners coincide at the pole, so this triangle has no
                // area but still takes a slot.
                Put(index, out, cap(1, t0, phi0), cap(1, t0, phi1), cap(1, t1, phi1));
                Put(index, out, cap(1, t0, phi0), cap(1, t1, phi1), cap(1, t1, phi0));
            }
            if (second)
            {
                Put(index, out, cap(-1, t0, phi0), cap(-1, t1, phi1), cap(-1, t0, phi1));
                Put(index, out, cap(-1, t0, phi0), cap(-1, t1, phi0), cap(-1, t1, phi1));
            }
        }
    }
}

// Splits one sector between r0 and r1 into two triangles facing +x, or -x with `flip`.
void CreateFlatEndAnnulusQuad(double r0, double r1, double x, double phi0, double phi1, std::uint64_t& index,
                              std::vector<Triangle>& out, bool flip)
{
    if (flip)
    {
        Put(index, out, Ring(x, r0, phi0), Ring(x, r1, phi1), Ring(x, r0, phi1));
        Put(index, out, Ring(x, r0, phi0), Ring(x, r1, phi0), Ring(x, r1, phi1));
    }
    else
    {
        Put(index, out, Ring(x, r0, phi0), Ring(x, r0, phi1), Ring(x, r1, phi1));
        Put(index, out, Ring(x, r0, phi0), Ring(x, r1, phi1), Ring(x, r1, phi0));
    }
}

void CreatePipeEnds(double innerRadius, double outerRadius, double length, std::int64_t segments,
                    std::uint64_t& index, std::vector<Triangle>& out)
{
    for (std::int64_t j = 1; j <= segments; ++j)
    {
        const double phi0 = static_cast<double>(j - 1) * kTwoPi / static_cast<double>(segments);
        const double phi1 = static_cast<double>(j) * kTwoPi / static_cast<double>(segments);
        CreateFlatEndAnnulusQuad(innerRadius, outerRadius, length / 2, phi0, phi1, index, out, false);
        CreateFlatEndAnnulusQuad(innerRadius, outerRadius, -length / 2, phi0, phi1, index, out, true);
    }
}

std::vector<Triangle> CreateCylinder(const Length& radius, const Length& length, const Length& step,
                                     int firstEnd, int secondEnd)
{
    const double r = radius.m();
    const double l = length.m();
    const double ds = step.m();
    if (!Positive(r) || !Positive(l) || !Positive(ds))
    {
        LogErrorFmt("Cylinder sizes must be positive");
        return {};
    }
    const std::int64_t nLen = Count(l / ds, 41);
    const std::int64_t nEnd = Count(r / ds, 4);
    const std::int64_t nCirc = Count(kTwoPi * r / ds, 61);
    // Bounds any mix of ends: the wall takes 2 * nLen * nCirc, two hemispheres 4 * nLen * nCirc,
    // and two flat ends less than 4 * nCirc * nEnd. At the minimum counts that is 15982 slots, of
    // which two flat ends and the wall use 5856. Changing a count passed below means changing this
    // sum.
    std::vector<Triangle> out(static_cast<std::size_t>(nLen * nCirc * 6 + nCirc * nEnd * 4));
    std::uint64_t index = 0;
    CreateCylinderMiddle(r, l, nLen, nCirc, index, out, false);
    // Both end functions are called, and each acts only on ends of its own kind; an end that is
    // neither flat nor hemispherical stays open.
    CylinderFlatEnds(index, out, r, l, firstEnd, secondEnd, nEnd, nCirc);
    CylinderHemiEnds(index, out, r, l, firstEnd, secondEnd, nLen, nCirc);
    // Drops the unused default triangles, which would otherwise be returned as part of the mesh.
    out.resize(index);
    out.shrink_to_fit();
    return out;
}

std::vector<Triangle> CreateCylinderPipe(const Length& innerRadius, const Length& outerRadius,
                                         const Length& length, const Length& step)
{
    const double ri = innerRadius.m();
    const double ro = outerRadius.m();
    const double l = length.m();
    const double ds = step.m();
    if (!Positive(ri) || !Positive(ro) || !Positive(l) || !Positive(ds) || !(ri < ro))
    {
        LogErrorFmt("Cylinder sizes must be positive");
        return {};
    }
    const std::int64_t nLen = Count(l / ds, 41);
    // Taken from the outer radius and shared by both walls and the end rings, so that their
    // corners fall at the same angles.
    const std::int64_t nCirc = Count(kTwoPi * ro / ds, 61);
    // An upper bound again: the walls use 4 * nLen * nCirc slots and the ends 4 * nCirc.
    std::vector<Triangle> out(static_cast<std::size_t>((Count(ro / ds, 4) * nCirc + 3 * nLen * nCirc) * 4));
    std::uint64_t index = 0;
    CreateCylinderMiddle(ro, l, nLen, nCirc, index, out, false);
    CreateCylinderMiddle(ri, l, nLen, nCirc, index, out, true);
    CreatePipeEnds(ri, ro, l, nCirc, index, out);
    out.resize(index);
    out.shrink_to_fit();
    return out;
}

} // namespace talv
