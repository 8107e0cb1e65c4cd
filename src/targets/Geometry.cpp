/*
 * Computes extents, bounding radii and centroids of facet lists, tests rays and segments against
 * simple shapes, and builds meshes by revolving an outline about the z axis. The limit functions
 * gather coordinates in SExtent accumulators and write them out at the end. Both meshing forms
 * share the outline check and the segment sampling, then join neighbouring meridians into facets.
 * No state is kept between calls; results go to the return value or the caller's output arguments.
 * The ray tests report a miss as -1, so callers must check the sign before using a distance.
 */
#include "targets/Geometry.h"

#include "core/Logger.h"
#include "environment/HeightField.h"
#include "numerics/MathFunctions.h"
#include "numerics/Ray.h"

#include <Eigen/Geometry>
#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace talv::targets
{

namespace
{
constexpr double kHuge = std::numeric_limits<double>::max();

// Running extremes of one axis set; one cache line each, so per-thread copies do not share lines.
struct alignas(64) SExtent
{
    // Starting from reversed extremes lets the first finite point replace both ends, and makes
    // merging an accumulator that received no points a no-op.
    std::array<double, 3> lo{kHuge, kHuge, kHuge};
    std::array<double, 3> hi{-kHuge, -kHuge, -kHuge};

    void Add(const Vector3d& p)
    {
        for (int i = 0; i < 3; ++i)
        {
            // The running value comes first in both calls: a NaN coordinate then compares false
            // and leaves the extreme as it was.
            lo[i] = std::min(lo[i], p[i]);
            hi[i] = std::max(hi[i], p[i]);
        }
    }
    void Add(const SExtent& e)
    {
        for (int i = 0; i < 3; ++i)
        {
            lo[i] = std::min(lo[i], e.lo[i]);
            hi[i] = std::max(hi[i], e.hi[i]);
        }
    }
    void Write(double& xmin, double& xmax, double& ymin, double& ymax, double& zmin, double& zmax) const
    {
        xmin = lo[0];
        xmax = hi[0];
        ymin = lo[1];
        ymax = hi[1];
        zmin = lo[2];
        zmax = hi[2];
    }
};

// Limits of the centres of a list of points or edges.
template <typename F>
bool CenterLimits(const std::vector<F>& list, double& xmin, double& xmax, double& ymin, double& ymax,
                  double& zmin, double& zmax)
{
    SExtent ext;
    for (const F& f : list)
    {
        ext.Add(f.Center());
    }
    // An empty list writes the reversed starting extremes, lo above hi, and the function returns
    // false.
    ext.Write(xmin, xmax, ymin, ymax, zmin, zmax);
    return !list.empty();
}

// Most points an outline segment is sampled with.
constexpr int kMaxOutlinePoints = 40;

// Samples the outline segment from (r0, z0) to (r1, z1): one point per centimetre, 4 to 40 of them,
// the first at the segment's second end. Returns the number of points.
int OutlinePoints(double r0, double z0, double r1, double z1, std::array<double, kMaxOutlinePoints>& rho,
                  std::array<double, kMaxOutlinePoints>& z)
{
    // A segment of 0.255 m gets 25 points; one of 1 m would get 100 and is held to 40, which
    // spaces them about 2.6 cm apart.
    const double per = std::floor(std::hypot(r1 - r0, z1 - z0) / 0.01);
    // The negated comparison also sends a NaN length to 4 points, so the cast never sees NaN, and
    // the cap comes before the cast so that a huge length cannot overflow the int.
    const int m = !(per >= 4.0) ? 4 : per > kMaxOutlinePoints ? kMaxOutlinePoints : static_cast<int>(per);
    for (int i = 0; i < m; ++i)
    {
        // At least 4 points means m - 1 is never zero. u runs from 0 at (r1, z1) to 1 at (r0, z0),
        // so both ends are hit exactly and adjoining segments meet without a gap.
        const double u = static_cast<double>(i) / (m - 1);
        rho[i] = u * r0 + (1.0 - u) * r1;
        z[i] = u * z0 + (1.0 - u) * z1;
    }
    return m;
}

// Checks the outline lists shared by both meshing forms.
bool OutlineUsable(const std::vector<double>& radii, const std::vector<double>& heights)
{
    // A single radius makes no segment and is refused without a message. Passing this check also
    // guarantees that the callers' size minus one does not wrap.
    if (radii.size() <= 1)
    {
        return false;
    }
    // Surplus heights are accepted and ignored, since the callers loop over the radii; too few
    // would be read past the end.
    if (heights.size() < radii.size())
    {
        LogErrorFmt("Target init mesh outline - {} heights for {} radii", heights.size(), radii.size());
        return false;
    }
    return true;
}
} // namespace

// Each thread gathers the extremes of its own block of triangles, and the blocks are merged
// serially afterwards, so the loop needs no lock.
bool GetLimits(const std::vector<Triangle>& tris, double& xmin, double& xmax, double& ymin, double& ymax,
               double& zmin, double& zmax)
{
    SExtent total;
    // Written before the empty check so that the outputs are defined, though reversed, even when
    // the function returns false.
    total.Write(xmin, xmax, ymin, ymax, zmin, zmax);
    if (tris.empty())
    {
        return false;
    }
    const int slots = std::max(1, omp_get_max_threads());
    std::vector<SExtent> perThread(static_cast<std::size_t>(slots));
    const std::size_t n = tris.size();
#pragma omp parallel num_threads(slots)
    {
        // Contiguous blocks: n / threads each, the first n mod threads one more.
        const std::size_t threads = static_cast<std::size_t>(omp_get_num_threads());
        // The team may be smaller than requested, so the split uses the actual thread count; slots
        // left over keep their starting extremes and change nothing in the merge.
        const std::size_t t = static_cast<std::size_t>(omp_get_thread_num());
        const std::size_t base = n / threads;
        const std::size_t extra = n % threads;
        // With 10 triangles on 4 threads, base is 2 and extra is 2: the blocks are 0 to 3, 3 to 6,
        // 6 to 8 and 8 to 10, end excluded.
        const std::size_t begin = t * base + std::min(t, extra);
        const std::size_t end = begin + base + (t < extra ? 1 : 0);
        SExtent& ext = perThread[t];
        for (std::size_t i = begin; i < end; ++i)
        {
            ext.Add(tris[i].P1());
            ext.Add(tris[i].P2());
            ext.Add(tris[i].P3());
        }
    }
    for (const SExtent& e : perThread)
    {
        total.Add(e);
    }
    total.Write(xmin, xmax, ymin, ymax, zmin, zmax);
    return true;
}

// A rectangle is stored as a centre and two edge vectors, so its corners are rebuilt first; the
// centre alone would understate the extent.
bool GetLimits(const std::vector<Rectangle>& rects, double& xmin, double& xmax, double& ymin, double& ymax,
               double& zmin, double& zmax)
{
    SExtent ext;
    for (const Rectangle& r : rects)
    {
        Vector3d p1, p2, p3, p4;
        ConvertRectRepresentation2(r.Center(), r.V1(), r.V2(), p1, p2, p3, p4);
        ext.Add(p1);
        ext.Add(p2);
        ext.Add(p3);
        ext.Add(p4);
    }
    ext.Write(xmin, xmax, ymin, ymax, zmin, zmax);
    return !rects.empty();
}

bool GetLimits(const std::vector<Point>& points, double& xmin, double& xmax, double& ymin, double& ymax,
               double& zmin, double& zmax)
{
    return CenterLimits(points, xmin, xmax, ymin, ymax, zmin, zmax);
}

bool GetLimits(const std::vector<Edge>& edges, double& xmin, double& xmax, double& ymin, double& ymax,
               double& zmin, double& zmax)
{
    return CenterLimits(edges, xmin, xmax, ymin, ymax, zmin, zmax);
}

// The sphere is centred on the origin, not on the centroid, so moving the mesh changes the radius.
// Squared lengths are compared and one root is taken at the end; an empty list gives 0.
double GetBoundingSphereRadius(const std::vector<Triangle>& tris)
{
    double max2 = 0.0;
    for (const Triangle& t : tris)
    {
        max2 = std::max({max2, t.P1().squaredNorm(), t.P2().squaredNorm(), t.P3().squaredNorm()});
    }
    return std::sqrt(max2);
}

// Each triangle counts the same whatever its size, so finely meshed regions pull the result
// towards them.
Eigen::Vector3d GetCentroid(const std::vector<Triangle>& tris)
{
    Vector3d sum = Vector3d::Zero();
    for (const Triangle& t : tris)
    {
        sum += t.Center();
    }
    return sum / static_cast<double>(tris.size());
}

// Weighting by area makes the result independent of how finely a flat region is split. Areas 3 at
// x = 0 and 1 at x = 4 give x = 1, where the unweighted mean gives 2.
Eigen::Vector3d GetCentroidArea(const std::vector<Triangle>& tris)
{
    if (tris.empty())
    {
        return Vector3d::Zero();
    }
    Vector3d sum = Vector3d::Zero();
    double area = 0.0;
    for (const Triangle& t : tris)
    {
        sum += t.Area() * t.Center();
        area += t.Area();
    }
    return sum / area;
}

// The sphere is centred on the origin. The result is in multiples of the direction's length, which
// is not normalised here; an origin strictly inside gives 0.
double IntersectSphere(const Ray& ray, double radius)
{
    const Vector3d& o = ray.m_Origin;
    const Vector3d& d = ray.m_Direction;
    const double oo = o.squaredNorm();
    const double rr = radius * radius;
    if (oo < rr)
    {
        return 0.0;
    }
    const double a = d.squaredNorm();
    // A zero or NaN direction would otherwise be divided by below.
    if (!(a > 0.0))
    {
        return -1.0;
    }
    const double b = 2.0 * o.dot(d);
    const double c = oo - rr;
    const double disc = b * b - 4.0 * a * c;
    // With the origin outside or on the sphere, b > 0 means the ray is moving away, so both
    // crossings lie behind it.
    if (disc < 0.0 || b > 0.0)
    {
        return -1.0;
    }
    // The root pair taken without cancellation; q = 0 only for an origin on the sphere moving
    // along its tangent plane, which touches at once.
    const double q = -0.5 * (b - std::sqrt(disc));
    // Origin (-5, 0, 0), direction (1, 0, 0) and radius 3 give b = -10, c = 16, disc = 36 and q =
    // 8; the roots are 2 and 8, and the nearer, 2, is returned.
    const double t = q == 0.0 ? 0.0 : std::min(c / q, q / a);
    return t < 0.0 ? -1.0 : t;
}

// The cylinder is centred on the origin with its axis along z, and height is its full length. The
// side is solved as a quadratic in x and y, the caps as two planes; normalising the direction
// makes t a distance.
double IntersectCylinder(double radius, double height, const Ray& ray)
{
    constexpr double kNone = 1e20;
    constexpr double kFar = 1e10;
    const Vector3d& o = ray.m_Origin;
    const Vector3d u = ray.m_Direction.normalized();
    // A ray nearly parallel to the caps would divide by almost zero in the plane distances, so
    // such a ray is decided by the side alone.
    const bool alongCaps = std::abs(u.z()) <= 1e-8;
    const double rr = radius * radius;

    const double a = u.x() * u.x() + u.y() * u.y();
    const double b = 2.0 * (o.x() * u.x() + o.y() * u.y());
    const double c = o.x() * o.x() + o.y() * o.y() - rr;
    const double disc = b * b - 4.0 * a * c;
    double best = kNone;
    // A ray along the axis has a = b = 0, hence disc = 0, and skips the side; this keeps the
    // division by 2a from seeing zero.
    if (disc > 0.0)
    {
        const auto withinHeight = [&](double t)
        {
            const double h = (o.z() + t * u.z()) / height;
            return h >= -0.5 && h <= 0.5;
        };
        const double root = std::sqrt(disc);
        const double t1 = (-b - root) / (2.0 * a);
        const double t2 = (-b + root) / (2.0 * a);
        if (withinHeight(t1) && t1 < kNone)
        {
            best = t1;
        }
        if (withinHeight(t2) && t2 < best)
        {
            best = t2;
        }
        if (alongCaps)
        {
            return best < kNone && best <= kFar ? best : -1.0;
        }
    }
    else if (alongCaps)
    {
        return -1.0;
    }

    const auto withinDisc = [&](double t)
    {
        const double x = o.x() + t * u.x();
        const double y = o.y() + t * u.y();
        return x * x + y * y <= rr && t <= kNone;
    };
    // For radius 1, height 2, origin (0, 0, -5) and direction (0, 0, 1), the top is at 6 and the
    // bottom at 4, so the result is 4.
    const double tTop = (height / 2.0 - o.z()) / u.z();
    const double tBottom = (-height / 2.0 - o.z()) / u.z();
    double cap = kNone;
    bool capHit = false;
    if (withinDisc(tTop))
    {
        cap = tTop;
        capHit = true;
    }
    if (withinDisc(tBottom))
    {
        cap = capHit ? std::min(cap, tBottom) : tBottom;
        capHit = true;
    }
    if (capHit && cap <= best)
    {
        best = cap;
    }
    // If neither side nor cap was hit, best is still 1e20, which exceeds the far limit and becomes
    // -1.
    return best > kFar ? -1.0 : best;
}

bool PointInsideAABB(const Eigen::Vector2d& p, const SBoundingBox<double>& box)
{
    return p.x() >= box.x0 && p.x() <= box.x1 && p.y() >= box.y0 && p.y() <= box.y1;
}

// Clips the segment against the x and y slabs, with t = 0 at p0 and t = 1 at p1. Touching the
// border counts as an intersection.
bool LineSegmentIntersectAABB(const Eigen::Vector2d& p0, const Eigen::Vector2d& p1,
                              const SBoundingBox<double>& box)
{
    if (PointInsideAABB(p0, box) || PointInsideAABB(p1, box))
    {
        return true;
    }
    double tEnter = -kHuge;
    double tExit = kHuge;
    const double lo[2] = {box.x0, box.y0};
    const double hi[2] = {box.x1, box.y1};
    for (int axis = 0; axis < 2; ++axis)
    {
        const double delta = p1[axis] - p0[axis];
        if (delta != 0.0)
        {
            const double ta = (lo[axis] - p0[axis]) / delta;
            const double tb = (hi[axis] - p0[axis]) / delta;
            // The travel direction decides which side of the slab is entered first. From (-1, 0.5)
            // to (3, 0.5) over the unit box, x gives entry 0.25 and exit 0.5, so the segment hits.
            tEnter = std::max(tEnter, delta > 0.0 ? ta : tb);
            tExit = std::min(tExit, delta > 0.0 ? tb : ta);
        }
        else if (p0[axis] < lo[axis] || p0[axis] > hi[axis])
        {
            return false;
        }
    }
    if (tEnter > tExit || tEnter > 1.0)
    {
        return false;
    }
    // Both ends are outside by now, so a negative entry means the box lies behind p0.
    return tEnter >= 0.0;
}

bool CreateTrisFromRect(const Rectangle& rect, Triangle& t1, Triangle& t2)
{
    Vector3d p1, p2, p3, p4;
    ConvertRectRepresentation2(rect.Center(), rect.V1(), rect.V2(), p1, p2, p3, p4);
    // When the corner order runs against the rectangle's normal, both triangles swap their winding
    // so that they face the same way as the rectangle. They share the diagonal from p1 to p3.
    if ((p2 - p1).cross(p3 - p1).dot(rect.Normal()) < 0.0)
    {
        t1.SetVertices(p1, p3, p2);
        t2.SetVertices(p3, p1, p4);
    }
    else
    {
        t1.SetVertices(p1, p2, p3);
        t2.SetVertices(p3, p4, p1);
    }
    return true;
}

bool CreateTrisFromRects(const std::vector<Rectangle>& rects, std::vector<Triangle>& out)
{
    // Earlier contents are replaced; rectangle i becomes triangles 2i and 2i + 1.
    out.resize(2 * rects.size());
    for (std::size_t i = 0; i < rects.size(); ++i)
    {
        CreateTrisFromRect(rects[i], out[2 * i], out[2 * i + 1]);
    }
    return true;
}

// Appends to the list, so several outlines can be gathered in one mesh. A refused outline leaves
// it untouched, and fewer than two meridians add nothing yet still return true.
bool InitTargetMeshOutline(const std::vector<double>& radii, const std::vector<double>& heights,
                           std::vector<Triangle>& out, int meridians)
{
    if (!OutlineUsable(radii, heights))
    {
        return false;
    }
    if (meridians < 2)
    {
        return true;
    }
    const std::size_t n = radii.size();
    // A segment has at most 39 steps of two triangles, 78 per strip, so 80 is enough.
    out.reserve(out.size() + (n - 1) * 80 * static_cast<std::size_t>(meridians));
    std::vector<double> cosPhi(static_cast<std::size_t>(meridians));
    std::vector<double> sinPhi(cosPhi.size());
    for (int k = 0; k < meridians; ++k)
    {
        // The last meridian repeats the first at 360 degrees to close the surface: 5 meridians lie
        // at 0, 90, 180, 270 and 360 and bound four strips.
        const double phi = k * 360.0 / (meridians - 1);
        cosPhi[k] = math::cos_deg(phi);
        sinPhi[k] = math::sin_deg(phi);
    }
    std::array<double, kMaxOutlinePoints> rho{};
    std::array<double, kMaxOutlinePoints> z{};
    for (std::size_t s = 0; s + 1 < n; ++s)
    {
        const int m = OutlinePoints(radii[s], heights[s], radii[s + 1], heights[s + 1], rho, z);
        const auto at = [&](int i, int k) { return Vector3d(rho[i] * cosPhi[k], rho[i] * sinPhi[k], z[i]); };
        for (int i = 0; i + 1 < m; ++i)
        {
            for (int k = 0; k + 1 < meridians; ++k)
            {
                // Point i + 1 lies nearer the segment's first end. On a cylinder whose heights
                // ascend, this vertex order turns the normals of both triangles outward.
                out.emplace_back(at(i, k), at(i + 1, k), at(i, k + 1));
                out.emplace_back(at(i + 1, k), at(i + 1, k + 1), at(i, k + 1));
            }
        }
    }
    return true;
}

// Replaces the list rather than appending, and ignores the meridian argument: the circle is cut
// into 120 strips of 3 degrees, from -180 to 180.
bool InitTargetMeshOutline(const std::vector<double>& radii, const std::vector<double>& heights,
                           std::vector<Rectangle>& out, int /*meridians*/)
{
    if (!OutlineUsable(radii, heights))
    {
        return false;
    }
    LogWarningFmt("Target init mesh outline - hardcoded values");
    constexpr int kMeridians = 121;
    std::array<double, kMeridians> cosPhi{};
    std::array<double, kMeridians> sinPhi{};
    for (int k = 0; k < kMeridians; ++k)
    {
        const double phi = -180.0 + 3.0 * k;
        cosPhi[k] = math::cos_deg(phi);
        sinPhi[k] = math::sin_deg(phi);
    }
    // Cleared after the outline check, so a refused outline leaves the caller's list as it was.
    out.clear();
    std::array<double, kMaxOutlinePoints> rho{};
    std::array<double, kMaxOutlinePoints> z{};
    for (std::size_t s = 0; s + 1 < radii.size(); ++s)
    {
        const int m = OutlinePoints(radii[s], heights[s], radii[s + 1], heights[s + 1], rho, z);
        const auto at = [&](int i, int k) { return Vector3d(rho[i] * cosPhi[k], rho[i] * sinPhi[k], z[i]); };
        for (int i = 0; i + 1 < m; ++i)
        {
            for (int k = 0; k + 1 < kMeridians; ++k)
            {
                // The four corners of a patch. Where the radius changes along the outline the
                // patch is a trapezoid, and averaging its opposite edges gives the two vectors of
                // the rectangle that stands for it.
                const Vector3d a = at(i, k);
                const Vector3d b = at(i + 1, k);
                const Vector3d c = at(i, k + 1);
                const Vector3d d = at(i + 1, k + 1);
                // V1 runs along the circle towards larger angles, V2 along the outline.
                out.emplace_back(Vector3d((a + b + c + d) / 4.0), Vector3d(((c + d) - (a + b)) / 2.0),
                                 Vector3d(((a + c) - (b + d)) / 2.0));
            }
        }
    }
    return true;
}

} // namespace talv::targets
