/*
 * Builds the ready-made target shapes and checks their meshes, ray hits and settings. The usual
 * order is to change settings, call Init to build the mesh, and then read the facets or send rays.
 * Meshes are compared with the closed-form area or volume of the ideal shape, and the sign of
 * centre times normal shows that facets face outwards. Refused settings must return false, log a
 * message and leave the earlier values in place.
 */
#include "support/LogCapture.h"
#include "targets/TargetBox.h"
#include "targets/TargetGeneric.h"
#include "targets/TargetIcosphere.h"
#include "targets/TargetPoint.h"
#include "targets/TargetPointList.h"
#include "targets/TargetSphereUV.h"
#include "targets/TargetTorus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>

namespace talv::targets
{
namespace
{

using Eigen::Vector3d;
// NaN makes every ordered comparison false, so a test such as x <= 0 would let it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Infinity passes a plain x > 0 test, so the setters need a check for finite values as well.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Sum over the facets of (centre . normal) * area / 3: the enclosed volume of a closed mesh with
// outward normals (divergence theorem), negative when they point inwards.
template <typename List> double EnclosedVolume(const List& facets)
{
    // Each facet forms a pyramid with the origin as its tip. For a 2 x 1 x 3 box, the face at x =
    // 1 has area 3 and adds 1 * 3 / 3 = 1; six such faces give 6.
    double v = 0.0;
    for (const auto& f : facets)
        v += f.Center().dot(f.Normal()) * f.Area() / 3.0;
    return v;
}

TEST(ShapeTargets, MeshCountsAtTheDefaults)
{
    // The case holds a factory and not a target, because the initialiser list below copies its
    // elements and a unique_ptr cannot be copied.
    struct Case
    {
        std::function<std::unique_ptr<Target>()> make;
        std::string name;
        std::size_t triangles;
        std::size_t rectangles;
        std::size_t points;
    };
    // The box has two triangles on each of six faces. The icosphere splits twenty faces four times
    // at its default level: 20 * 4^4 = 5120. The UV sphere has 60 x 180 cells between 61 x 181
    // grid lines.
    const std::vector<Case> cases{
        {[] { return std::make_unique<TargetBox>(); }, "Box", 12, 0, 0},
        {[] { return std::make_unique<TargetIcosphere>(); }, "Sphere", 5120, 0, 0},
        {[] { return std::make_unique<TargetSphereUV>(); }, "Sphere-UV", 0, 10800, 0},
        {[] { return std::make_unique<TargetTorus>(); }, "Torus", 0, 32400, 0},
        {[] { return std::make_unique<TargetPoint>(); }, "Point", 0, 0, 1},
        {[] { return std::make_unique<TargetPointList>(); }, "Point List", 0, 0, 0},
        {[] { return std::make_unique<TargetGeneric>(); }, "Generic", 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        const auto t = c.make();
        EXPECT_EQ(t->Name(), c.name);
        // The counts below mean nothing after a failed build, so this stops the test and names the
        // shape.
        ASSERT_TRUE(t->Init()) << c.name;
        EXPECT_EQ(t->Triangles(true).size(), c.triangles) << c.name;
        EXPECT_EQ(t->Rectangles(true).size(), c.rectangles) << c.name;
        EXPECT_EQ(t->Points().size(), c.points) << c.name;
        EXPECT_EQ(t->NumTris(), c.triangles) << c.name;
        // A successful Init leaves the target marked as up to date.
        EXPECT_FALSE(t->IsDirty());
    }
}

TEST(ShapeTargets, BoxGeometry)
{
    TargetBox box;
    ASSERT_TRUE(box.SetDims(Length(2.0), Length(1.0), Length(3.0)));
    Length w, h, d;
    box.Dims(w, h, d);
    EXPECT_EQ(w.m(), 2.0);
    EXPECT_EQ(h.m(), 1.0);
    EXPECT_EQ(d.m(), 3.0);
    ASSERT_TRUE(box.Init());
    double l[6];
    // The limits come as pairs for x, y and z. Width lies along x, depth along y and height along
    // z, so sizes 2, 1 and 3 give +-1, +-1.5 and +-0.5. These halves are exact in binary, which
    // permits exact comparison.
    ASSERT_TRUE(box.Limits(l[0], l[1], l[2], l[3], l[4], l[5]));
    EXPECT_EQ(l[0], -1.0);
    EXPECT_EQ(l[1], 1.0);
    EXPECT_EQ(l[2], -1.5);
    EXPECT_EQ(l[3], 1.5);
    EXPECT_EQ(l[4], -0.5);
    EXPECT_EQ(l[5], 0.5);
    // Every face normal points out of the box, the faces cover 2 (wd + wh + dh) = 22 m^2 and enclose
    // 6 m^3.
    double area = 0.0;
    for (const Triangle& t : box.Triangles(true))
    {
        // The box surrounds the origin, so this product is the distance to the face, positive only
        // when the normal points outwards.
        EXPECT_GT(t.Center().dot(t.Normal()), 0.0);
        area += t.Area();
    }
    EXPECT_NEAR(area, 22.0, 1e-12);
    EXPECT_NEAR(EnclosedVolume(box.Triangles(true)), 6.0, 1e-12);
}

TEST(ShapeTargets, BoxRefusesBadSizes)
{
    TargetBox box;
    test::LogCapture log;
    for (const double bad : {0.0, -1.0, kNaN, kInf})
    {
        EXPECT_FALSE(box.SetDims(Length(1.0), Length(bad), Length(1.0))) << bad;
        EXPECT_FALSE(box.SetDims(Length(bad), Length(1.0), Length(1.0))) << bad;
    }
    // Four bad values in two positions give eight errors. One bad size is enough to refuse the
    // whole call.
    EXPECT_EQ(log.Count(eLogType::Error, "Box dimensions must all be positive"), 8);
    Length w, h, d;
    box.Dims(w, h, d);
    EXPECT_EQ(w.m(), 1.0);
    EXPECT_EQ(h.m(), 1.0);
}

TEST(ShapeTargets, IcosphereGeometry)
{
    TargetIcosphere s;
    ASSERT_TRUE(s.Init());
    for (const Triangle& t : s.Triangles(true))
    {
        // Corners must lie on the sphere itself, here with the default radius of 0.5.
        EXPECT_NEAR(t.P1().norm(), 0.5, 1e-12);
        EXPECT_GT(t.Center().dot(t.Normal()), 0.0);
    }
    // The volume approaches (4/3) pi r^3 from below.
    const double sphere = 4.0 / 3.0 * std::numbers::pi * 0.125;
    // Flat facets with corners on the sphere cut inside it, so the volume must stay below 0.5236
    // m^3 but come within one percent of it.
    const double v = EnclosedVolume(s.Triangles(true));
    EXPECT_LT(v, sphere);
    EXPECT_GT(v, 0.99 * sphere);

    // The midpoint is pushed out to the target's radius whatever the length of the inputs: (0.5,
    // 0.5, 0) becomes about (0.354, 0.354, 0).
    EXPECT_EQ(s.GetMiddlePoint(Vector3d(1, 0, 0), Vector3d(0, 1, 0)),
              Vector3d(0.5, 0.5, 0).normalized() * 0.5);
    // Opposite points have the origin as their midpoint, which gives no direction to push along;
    // the result is zero and not NaN.
    EXPECT_EQ(s.GetMiddlePoint(Vector3d(1, 0, 0), Vector3d(-1, 0, 0)), Vector3d::Zero());
}

TEST(ShapeTargets, IcosphereStopsAtTheSizeThreshold)
{
    // The base edge is about 1.05 x radius: a larger threshold keeps the twenty faces, one between
    // the first and second level stops after one pass.
    TargetIcosphere s;
    // With radius 2 the base edge is about 2.10 m, already below 2.2. One pass leaves edges of at
    // most about 1.24 m, below 1.5, so the second build stops at 20 * 4 = 80 faces.
    ASSERT_TRUE(s.SetRadius(2.0));
    ASSERT_TRUE(s.SetSizeThreshold(2.2));
    ASSERT_TRUE(s.Init());
    EXPECT_EQ(s.NumTris(), 20u);
    ASSERT_TRUE(s.SetSizeThreshold(1.5));
    ASSERT_TRUE(s.Init());
    EXPECT_EQ(s.NumTris(), 80u);
    // Now the threshold is too small to stop anything and the recursion level is the limit: 20 *
    // 4^2 = 320.
    ASSERT_TRUE(s.SetRecursionLevel(2));
    ASSERT_TRUE(s.SetSizeThreshold(0.001));
    ASSERT_TRUE(s.Init());
    EXPECT_EQ(s.NumTris(), 320u);
}

TEST(ShapeTargets, IcosphereRefusals)
{
    TargetIcosphere s;
    test::LogCapture log;
    // Start with the dirty flag cleared, so that the check further down can show that refused
    // settings do not set it.
    s.Clean();
    EXPECT_FALSE(s.SetRecursionLevel(0));
    EXPECT_TRUE(log.HasError("Icosphere - Recursion level must be a positive value"));
    EXPECT_FALSE(s.SetSizeThreshold(0.0));
    EXPECT_FALSE(s.SetSizeThreshold(kNaN));
    EXPECT_TRUE(log.HasError("Icosphere - Threshold must be a positive value"));
    EXPECT_FALSE(s.IsDirty());
    for (const double bad : {0.0, -1.0, kNaN, kInf})
        EXPECT_FALSE(s.SetRadius(bad));
    EXPECT_EQ(log.Count(eLogType::Warning, "Icosphere - Radius outside of bounds"), 4);
    // After all the refusals the three defaults still stand.
    EXPECT_EQ(s.Radius(), 0.5);
    EXPECT_EQ(s.RecursionLevel(), 4u);
    EXPECT_EQ(s.SizeThreshold(), 0.001);
    // The radius setter leaves the mesh as it is until the next build.
    EXPECT_TRUE(s.SetRadius(1.0));
    EXPECT_FALSE(s.IsDirty());
}

TEST(ShapeTargets, UVSphereGridFollowsTheFacetSize)
{
    struct Case
    {
        double radius, size;
        std::uint32_t rows, columns;
    };
    // trunc(2 pi r / s): 628 for r = 1 m, s = 0.01 m; 6 for s = 1 m (61 at least); 6283 for r = 1000 m
    // (5000 at most).
    for (const Case& c : {Case{1.0, 0.01, 628, 628}, Case{1.0, 1.0, 61, 181}, Case{1000.0, 1.0, 5000, 5000},
                          Case{0.5, 0.02, 157, 181}, Case{1.0, 1e-300, 5000, 5000}})
    {
        // Rows and columns come from the same quotient but have different lower limits: r = 0.5
        // and s = 0.02 give 157 rows, while the columns are raised to 181. With s = 1e-300 the
        // quotient is far beyond a 32-bit integer, so the upper limit must act before the
        // conversion, which would otherwise be undefined.
        const auto [rows, columns] = TargetSphereUV::GridSize(c.radius, c.size);
        EXPECT_EQ(rows, c.rows) << c.radius << " " << c.size;
        EXPECT_EQ(columns, c.columns) << c.radius << " " << c.size;
    }
}

TEST(ShapeTargets, UVSphereGeometry)
{
    TargetSphereUV s;
    // Init logs the grid size, so the capture must be in place first.
    test::LogCapture log;
    ASSERT_TRUE(s.SetRadius(2.0));
    ASSERT_TRUE(s.Init());
    EXPECT_TRUE(log.Has(eLogType::Normal, "Sphere: 61x181"));
    ASSERT_EQ(s.NumRects(), 10800u);
    double area = 0.0;
    for (const Rectangle& r : s.Rectangles(true))
    {
        EXPECT_GT(r.Center().dot(r.Normal()), 0.0);
        area += r.Area();
    }
    // 4 pi r^2 = 50.27 m^2, within the meshing error.
    EXPECT_NEAR(area, 4.0 * std::numbers::pi * 4.0, 0.01 * 4.0 * std::numbers::pi * 4.0);

    EXPECT_FALSE(s.SetRadius(-2.0));
    EXPECT_TRUE(log.HasWarning("Sphere - Radius outside of bounds"));
    EXPECT_EQ(s.Radius(), 2.0);
}

TEST(ShapeTargets, SphereIntersectionWhereverTheTargetStands)
{
    // Both kinds are held through the base class, so the same rays test each one's own Intersect.
    std::vector<std::unique_ptr<Target>> spheres;
    auto ico = std::make_unique<TargetIcosphere>();
    ASSERT_TRUE(ico->SetRadius(1.5));
    spheres.push_back(std::move(ico));
    auto uv = std::make_unique<TargetSphereUV>();
    ASSERT_TRUE(uv->SetRadius(1.5));
    spheres.push_back(std::move(uv));
    for (const auto& s : spheres)
    {
        ASSERT_TRUE(s->SetPosition(Vector3d(10, -3, 40), eZOrigin::Surface));
        // Turning a sphere about its centre changes nothing, so the expected distances ignore
        // these angles.
        ASSERT_TRUE(s->SetRotations(Angle(10.0), Angle(-20.0), Angle(30.0)));
        ASSERT_TRUE(s->Init());
        double t = 0.0;
        // From 20 m above the centre, straight down: the near surface lies 18.5 m away.
        EXPECT_TRUE(s->Intersect(Ray(Vector3d(10, -3, 20), Vector3d(0, 0, 1)), t)) << s->Name();
        // The tolerance is far smaller than the gap between flat facets and the sphere, so the hit
        // has to be found on the ideal sphere and not on the mesh.
        EXPECT_NEAR(t, 18.5, 1e-9);
        // Sideways, unit direction along (1, 1, 0) / sqrt 2 from 10 m away.
        const Vector3d u = Vector3d(1, 1, 0).normalized();
        EXPECT_TRUE(s->Intersect(Ray(Vector3d(10, -3, 40) - 10.0 * u, u), t));
        EXPECT_NEAR(t, 8.5, 1e-9);
        // Starting inside.
        EXPECT_TRUE(s->Intersect(Ray(Vector3d(10.5, -3, 40), Vector3d(0, 1, 0)), t));
        // A start point 0.5 m from the centre is inside the 1.5 m radius and counts as an
        // immediate hit.
        EXPECT_EQ(t, 0.0);
        // Passing by.
        EXPECT_FALSE(s->Intersect(Ray(Vector3d(20, -3, 20), Vector3d(0, 0, 1)), t));
        // A miss also overwrites the distance, so no value from an earlier ray remains.
        EXPECT_EQ(t, -1.0);
    }
}

TEST(ShapeTargets, TorusGeometry)
{
    TargetTorus torus;
    EXPECT_EQ(torus.SubdivideSize(), 0.05);
    ASSERT_TRUE(torus.Init());
    ASSERT_EQ(torus.NumRects(), 32400u);
    // Tube radius 0.125, centre line 0.875: every normal points away from the centre line, and the
    // surface is 4 pi^2 R r = 4.318 m^2.
    double area = 0.0;
    for (const Rectangle& r : torus.Rectangles(true))
    {
        const Vector3d c = r.Center();
        // The nearest point of the centre line: drop z, then scale the remaining direction to the
        // centre line's radius.
        const Vector3d onLine = Vector3d(c.x(), c.y(), 0).normalized() * 0.875;
        EXPECT_NEAR((c - onLine).normalized().dot(r.Normal()), 1.0, 1e-9);
        area += r.Area();
    }
    EXPECT_NEAR(area, 4.0 * std::numbers::pi * std::numbers::pi * 0.875 * 0.125, 1e-3);
}

TEST(ShapeTargets, TorusIntersection)
{
    TargetTorus torus;
    // The torus stands at z = 30, and the rays below are given in the same outside coordinates,
    // not relative to its centre.
    ASSERT_TRUE(torus.SetPosition(Vector3d(0, 0, 30), eZOrigin::Surface));
    ASSERT_TRUE(torus.Init());
    double t = 0.0;
    // Along x from x = -5: the outer equator at x = -1 lies 4 m away.
    EXPECT_TRUE(torus.Intersect(Ray(Vector3d(-5, 0, 30), Vector3d(1, 0, 0)), t));
    EXPECT_NEAR(t, 4.0, 1e-6);
    // The direction's length does not matter.
    EXPECT_NEAR(torus.ComputeIntersectTorus(Ray(Vector3d(-5, 0, 30), Vector3d(3, 0, 0))), 4.0, 1e-6);
    // Down onto the tube's top at (0.875, 0): 10 m above the centre plane, the top is 0.125 higher.
    EXPECT_NEAR(torus.ComputeIntersectTorus(Ray(Vector3d(0.875, 0, 20), Vector3d(0, 0, 1))), 9.875, 1e-6);
    // Down the axis through the hole: a miss.
    EXPECT_EQ(torus.ComputeIntersectTorus(Ray(Vector3d(0, 0, 20), Vector3d(0, 0, 1))), -1.0);
    EXPECT_FALSE(torus.Intersect(Ray(Vector3d(0, 0, 20), Vector3d(0, 0, 1)), t));
    EXPECT_EQ(t, -1.0);
    // From inside the enclosing cylinder (in the hole): no answer.
    EXPECT_EQ(torus.ComputeIntersectTorus(Ray(Vector3d(0, 0, 30), Vector3d(1, 0, 0))), -1.0);
}

TEST(ShapeTargets, TorusRefusesBadRadii)
{
    TargetTorus torus;
    test::LogCapture log;
    // Equal radii would leave a tube of zero thickness, so the outer one must be strictly larger.
    EXPECT_FALSE(torus.SetRadii(1.0, 1.0));
    EXPECT_TRUE(log.HasError("Torus - Outer radius must be larger than inner (1 m, inner 1 m)"));
    EXPECT_FALSE(torus.SetRadii(2.0, 1.0));
    for (const auto& [inner, outer] : std::vector<std::pair<double, double>>{
             {0.0, 1.0}, {-1.0, 1.0}, {0.5, kNaN}, {kNaN, 1.0}, {0.5, kInf}})
        EXPECT_FALSE(torus.SetRadii(inner, outer));
    // The two refusals for order log a different message and do not count here. An infinite outer
    // radius is larger than the inner one, yet it is refused with this message.
    EXPECT_EQ(log.Count(eLogType::Error, "Torus - Inner and outer radius must be > 0"), 5);
    EXPECT_EQ(torus.GetRadiusInner(), 0.75);
    EXPECT_EQ(torus.GetRadiusOuter(), 1.0);
    EXPECT_TRUE(torus.SetRadii(0.5, 2.0));
    EXPECT_EQ(torus.GetRadiusInner(), 0.5);
}

TEST(ShapeTargets, PointTarget)
{
    TargetPoint p;
    EXPECT_FALSE(p.UseTris());
    EXPECT_FALSE(p.UseRects());
    EXPECT_FALSE(p.UseEdges());
    EXPECT_TRUE(p.UsePoints());
    EXPECT_FALSE(p.UseDiffuse());
    ASSERT_EQ(p.NumPoints(), 1u);
    // Size and target strength are two views of one value, size = 2 * 10^(TS/20), so 0 dB
    // corresponds to 2 m.
    EXPECT_EQ(p.Size(), 2.0);
    EXPECT_EQ(p.TS(), 0.0);
    // 20 dB: size 2 * 10^(20/20) = 20 m.
    ASSERT_TRUE(p.SetTS(20.0));
    EXPECT_NEAR(p.Size(), 20.0, 1e-12);
    // The setter accepts the request, but Init switches diffuse scattering off again for a point,
    // without touching its size.
    ASSERT_TRUE(p.SetUseDiffuse(true));
    ASSERT_TRUE(p.Init());
    EXPECT_FALSE(p.UseDiffuse());
    EXPECT_NEAR(p.Size(), 20.0, 1e-12);
    ASSERT_TRUE(p.SetSize(2.0));
    EXPECT_NEAR(p.TS(), 0.0, 1e-12);
    double t = 0.0;
    // A point offers no surface to hit, so the answer is a miss with distance -1.
    EXPECT_FALSE(p.Intersect(Ray(Vector3d(0, 0, -5), Vector3d(0, 0, 1)), t));
    EXPECT_EQ(t, -1.0);
}

TEST(ShapeTargets, PointListAppends)
{
    TargetPointList list;
    EXPECT_EQ(list.NumPoints(), 0u);
    // Each entry is a position and a target strength in dB. Later calls append, so the order of
    // adding is the order of the indices checked below.
    ASSERT_TRUE(list.AddPoints(std::vector<SPointScatterer>{
        {Vector3d(1, 0, 0), 0.0}, {Vector3d(2, 0, 0), 6.0}, {Vector3d(3, 0, 0), -6.0}}));
    EXPECT_EQ(list.NumPoints(), 3u);
    ASSERT_TRUE(
        list.AddPoints(std::vector<SPointScatterer>{{Vector3d(4, 0, 0), 0.0}, {Vector3d(5, 0, 0), 0.0}}));
    ASSERT_TRUE(list.AddPoint(Vector3d(6, 1, 2), 20.0));
    ASSERT_EQ(list.NumPoints(), 6u);
    EXPECT_EQ(list.Points()[1].TS(), 6.0);
    EXPECT_EQ(list.Points()[4].Center(), Vector3d(5, 0, 0));
    EXPECT_NEAR(list.Points()[5].Size(), 20.0, 1e-12);
    // The pointers refer to the list's own points. Checking after three separate additions shows
    // that they still match once the list has grown.
    EXPECT_EQ(list.PointScatterers()[5], &list.Points()[5]);
    ASSERT_TRUE(list.Init());
    EXPECT_FALSE(list.IsDirty());
    // Init must keep the points it was given, as nothing could generate them again.
    EXPECT_EQ(list.NumPoints(), 6u);
    double t = 0.0;
    EXPECT_FALSE(list.Intersect(Ray(Vector3d(1, 0, -5), Vector3d(0, 0, 1)), t));
}

TEST(ShapeTargets, GenericName)
{
    TargetGeneric g;
    g.SetName("Hull");
    EXPECT_EQ(g.Name(), "Hull");
    // An empty name brings back the default instead of leaving the target nameless.
    g.SetName("");
    EXPECT_EQ(g.Name(), "Generic");
    ASSERT_TRUE(g.SetTriangles({Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0})}));
    ASSERT_TRUE(g.Init());
    EXPECT_EQ(g.NumTris(), 1u);
}

} // namespace
} // namespace talv::targets
