/*
 * Checks the free geometry functions for facet limits, centroids, ray and box intersection and
 * mesh building against figures worked out by hand. Limits are read through a pair of helpers: one
 * calls GetLimits and checks its return value, the other compares the six numbers it hands back.
 * The ray tests feed tables of named cases to a shared checker through a lambda that fixes the
 * shape's size. The parallel test changes the OpenMP thread count and has to put it back for the
 * tests that follow.
 */
#include <gtest/gtest.h>

#include "environment/HeightField.h"
#include "support/LogCapture.h"
#include "targets/FacetTestHelpers.h"
#include "targets/Geometry.h"

#include <omp.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using talv::test::ExpectVec;

using Eigen::Vector2d;
using Eigen::Vector3d;
using talv::Ray;
using talv::SBoundingBox;
namespace tt = talv::targets;

namespace
{
struct SLimits
{
    // Minimum then maximum for x, y and z in turn, so axis a has its minimum at 2a and its maximum
    // at 2a + 1.
    double v[6];
};

// The second argument is the return value wanted from GetLimits, false for an empty list. A
// mismatch is recorded without stopping, so the limits are returned either way.
template <typename F> SLimits Limits(const std::vector<F>& list, bool expect = true)
{
    // Starts at zero, so the DBL_MAX values expected for empty lists can come only from GetLimits
    // itself.
    SLimits l{};
    EXPECT_EQ(tt::GetLimits(list, l.v[0], l.v[1], l.v[2], l.v[3], l.v[4], l.v[5]), expect);
    return l;
}

// Compares as many limits as the list holds, which must be six at most. The index in the message
// follows the array order: limit 3 is the y maximum.
void ExpectLimits(const SLimits& l, std::initializer_list<double> expected)
{
    int i = 0;
    for (double e : expected)
    {
        EXPECT_DOUBLE_EQ(l.v[i], e) << "limit " << i;
        ++i;
    }
}

} // namespace

TEST(GetLimits, EmptyListsLeaveTheStartValues)
{
    // The range is inside out, minimum above maximum, so that a first point would replace both
    // ends. A caller has to look at the return value before using such limits.
    const std::initializer_list<double> start = {DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX};
    ExpectLimits(Limits(std::vector<tt::Triangle>{}, false), start);
    ExpectLimits(Limits(std::vector<tt::Rectangle>{}, false), start);
    ExpectLimits(Limits(std::vector<tt::Point>{}, false), start);
    ExpectLimits(Limits(std::vector<tt::Edge>{}, false), start);
}

TEST(GetLimits, SamplePointsOfEachKind)
{
    const std::vector<tt::Triangle> tris = {
        tt::Triangle(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0)),
        tt::Triangle(Vector3d(-2, 3, 1), Vector3d(0, 5, -4), Vector3d(1, 1, 7)),
    };
    // The x values 0, 1, 0, -2, 0, 1 give -2 to 1; y reaches 5 and z runs from -4 to 7, all three
    // in the second triangle.
    ExpectLimits(Limits(tris), {-2, 1, 0, 5, -4, 7});

    // Corners (0 +- 1, 2 +- 0.5, 3) and the second plate's (5, 0 +- 2, 1 +- 1.5).
    const std::vector<tt::Rectangle> rects = {
        tt::Rectangle(Vector3d(0, 2, 3), Vector3d(2, 0, 0), Vector3d(0, 1, 0)),
        tt::Rectangle(Vector3d(5, 0, 1), Vector3d(0, 4, 0), Vector3d(0, 0, 3)),
    };
    // Both plates contribute: the first gives x = -1, y = 2.5 and z = 3, the second x = 5, y = -2
    // and z = -0.5.
    ExpectLimits(Limits(rects), {-1, 5, -2, 2.5, -0.5, 3});

    std::vector<tt::Point> points(2);
    points[0].SetCenter(Vector3d(1, -1, 2));
    points[1].SetCenter(Vector3d(-3, 4, 0));
    ExpectLimits(Limits(points), {-3, 1, -1, 4, 0, 2});

    std::vector<tt::Edge> edges(1);
    edges[0].SetCenter(Vector3d(7, 8, 9));
    // An edge counts by its centre alone, so a single one has equal minimum and maximum on each
    // axis.
    ExpectLimits(Limits(edges), {7, 7, 8, 8, 9, 9});
}

TEST(GetLimits, ParallelEqualsSerialForAnyTeamSize)
{
    // The fixed seed repeats the same triangles on each run, so a failure can be reproduced.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-50.0, 50.0);
    std::vector<tt::Triangle> tris;
    // 10007 is not a multiple of 2, 3 or 8, so an even split among those teams leaves a remainder,
    // 7 triangles with eight threads.
    for (int i = 0; i < 10007; ++i)
    {
        tris.emplace_back(Vector3d(u(rng), u(rng), u(rng)), Vector3d(u(rng), u(rng), u(rng)),
                          Vector3d(u(rng), u(rng), u(rng)));
    }
    // The reference is built by a plain loop from the same inside-out start values.
    SLimits serial{{DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX}};
    for (const tt::Triangle& t : tris)
    {
        for (const Vector3d* p : {&t.P1(), &t.P2(), &t.P3()})
        {
            for (int a = 0; a < 3; ++a)
            {
                serial.v[2 * a] = std::min(serial.v[2 * a], (*p)[a]);
                serial.v[2 * a + 1] = std::max(serial.v[2 * a + 1], (*p)[a]);
            }
        }
    }
    // Kept so that the setting can be restored after the loop.
    const int before = omp_get_max_threads();
    for (int threads : {1, 2, 3, 8})
    {
        SCOPED_TRACE(threads);
        omp_set_num_threads(threads);
        ExpectLimits(Limits(tris),
                     {serial.v[0], serial.v[1], serial.v[2], serial.v[3], serial.v[4], serial.v[5]});
        // Fewer triangles than threads.
        const std::vector<tt::Triangle> two(tris.begin(), tris.begin() + 2);
        // With eight threads and two triangles, a thread may have nothing to look at. Its start
        // values must not reach the combined result.
        const SLimits small = Limits(two);
        EXPECT_DOUBLE_EQ(small.v[0], std::min({two[0].P1().x(), two[0].P2().x(), two[0].P3().x(),
                                               two[1].P1().x(), two[1].P2().x(), two[1].P3().x()}));
    }
    // The checks in the loop do not leave the test when they fail, so the old setting comes back
    // even after a mismatch.
    omp_set_num_threads(before);
}

TEST(Centroids, PlainAndAreaWeighted)
{
    // Centres (1/3, 1/3, 0) with area 1/2 and (2, 2, 3) with area 8 (legs 4 and 4).
    const std::vector<tt::Triangle> tris = {
        tt::Triangle(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0)),
        tt::Triangle(Vector3d(0, 0, 3), Vector3d(4, 0, 3), Vector3d(2, 4, 3)),
    };
    ASSERT_DOUBLE_EQ(tris[1].Area(), 8.0);
    ExpectVec(tris[1].Center(), Vector3d(2.0, 4.0 / 3.0, 3.0));
    // Each triangle counts the same whatever its area: x is (1/3 + 2) / 2 = 7/6 and z is (0 + 3) /
    // 2 = 1.5.
    ExpectVec(tt::GetCentroid(tris), Vector3d((1.0 / 3.0 + 2.0) / 2.0, (1.0 / 3.0 + 4.0 / 3.0) / 2.0, 1.5));
    // (0.5 * c1 + 8 * c2) / 8.5.
    ExpectVec(tt::GetCentroidArea(tris),
              Vector3d((0.5 / 3.0 + 16.0) / 8.5, (0.5 / 3.0 + 32.0 / 3.0) / 8.5, 24.0 / 8.5));
    // An empty list has no total area to divide by; the result is the zero vector, not NaN.
    ExpectVec(tt::GetCentroidArea({}), Vector3d::Zero());
}

TEST(BoundingSphere, FarthestVertexFromTheOrigin)
{
    const std::vector<tt::Triangle> tris = {
        tt::Triangle(Vector3d(1, 0, 0), Vector3d(0, 2, 0), Vector3d(0, 0, 1)),
        tt::Triangle(Vector3d(3, 4, 0), Vector3d(0, 1, 0), Vector3d(-1, 0, 0)),
    };
    // The vertex (3, 4, 0) lies 5 from the origin. The radius is measured from there, not from the
    // middle of the mesh.
    EXPECT_DOUBLE_EQ(tt::GetBoundingSphereRadius(tris), 5.0);
    EXPECT_EQ(tt::GetBoundingSphereRadius({}), 0.0);
}

// The result is in units of the direction's length: 4 m to the surface with a direction of length
// 2 gives 2. An origin inside or on the sphere gives 0, and a miss gives -1.
TEST(IntersectSphere, Cases)
{
    // Unit sphere about the origin.
    const std::vector<talv::test::SRayCase> cases = {
        {"origin inside", Vector3d(0.2, 0.1, 0), Vector3d(1, 0, 0), 0.0},
        {"head on", Vector3d(-5, 0, 0), Vector3d(1, 0, 0), 4.0},
        {"direction of length 2", Vector3d(-5, 0, 0), Vector3d(2, 0, 0), 2.0},
        // Chord at height 0.6: enters at x = -0.8.
        {"off centre", Vector3d(-5, 0.6, 0), Vector3d(1, 0, 0), 4.2},
        {"tangent", Vector3d(-5, 1, 0), Vector3d(1, 0, 0), 5.0},
        {"sphere behind", Vector3d(-5, 0, 0), Vector3d(-1, 0, 0), -1.0},
        {"passing by", Vector3d(-5, 1.5, 0), Vector3d(1, 0, 0), -1.0},
        {"zero direction", Vector3d(-5, 0, 0), Vector3d(0, 0, 0), -1.0},
        {"on the surface, along the tangent", Vector3d(1, 0, 0), Vector3d(0, 1, 0), 0.0},
    };
    talv::test::ExpectRayCases(cases, [](const Ray& ray) { return tt::IntersectSphere(ray, 1.0); });
}

// Unlike the sphere, the result is a true length whatever the direction's length: from z = -6 to
// the cap at -1 is 5 although the direction has length 3. From inside, the distance is to the
// entry point behind the origin: x = 0.5 back to the side at -1 gives -1.5.
TEST(IntersectCylinder, Cases)
{
    // Radius 1, height 2 (caps at z = +-1).
    const std::vector<talv::test::SRayCase> cases = {
        {"along the axis from above: nearer cap", Vector3d(0, 0, 10), Vector3d(0, 0, -1), 9.0},
        {"along the axis from below", Vector3d(0.5, 0, -6), Vector3d(0, 0, 3), 5.0},
        {"parallel to the caps through the side", Vector3d(-5, 0, 0.5), Vector3d(2, 0, 0), 4.0},
        {"parallel to the caps, missing", Vector3d(-5, 3, 0), Vector3d(1, 0, 0), -1.0},
        {"parallel to the caps, above", Vector3d(-5, 0, 1.5), Vector3d(1, 0, 0), -1.0},
        {"starting inside: negative distance", Vector3d(0.5, 0, 0), Vector3d(1, 0, 0), -1.5},
        // Down at 45 degrees from (-3, 0, 3): reaches the side at x = -1 after 2 sqrt 2, at z = 1,
        // exactly the top rim.
        {"oblique onto the rim", Vector3d(-3, 0, 3), Vector3d(1, 0, -1), 2.0 * std::sqrt(2.0)},
        // Steeper: the top cap at z = 1 is reached after 2 / cos(atan(0.25)) at x = -0.5.
        {"oblique onto the cap", Vector3d(-1, 0, 3), Vector3d(0.25, 0, -1), 2.0 * std::sqrt(1.0625)},
        {"oblique, missing", Vector3d(-5, 0, 5), Vector3d(1, 0, 1), -1.0},
    };
    talv::test::ExpectRayCases(cases, [](const Ray& ray) { return tt::IntersectCylinder(1.0, 2.0, ray); });
}

TEST(BoxTests, PointInsideIsInclusive)
{
    // The order is x minimum, x maximum, y minimum, y maximum.
    const SBoundingBox<double> box{0.0, 2.0, -1.0, 1.0};
    EXPECT_TRUE(tt::PointInsideAABB(Vector2d(1, 0), box));
    // A corner, on the limit of both axes at once, still counts as inside.
    EXPECT_TRUE(tt::PointInsideAABB(Vector2d(2, -1), box));
    EXPECT_FALSE(tt::PointInsideAABB(Vector2d(2.001, 0), box));
    EXPECT_FALSE(tt::PointInsideAABB(Vector2d(1, -1.5), box));
}

TEST(BoxTests, SegmentAgainstBox)
{
    const SBoundingBox<double> box{0.0, 1.0, 0.0, 1.0};
    struct SCase
    {
        const char* name;
        Vector2d p0, p1;
        bool hit;
    };
    // The misses each rule out a shortcut. "Stopping short" lies on a line that meets the box but
    // ends at x = -1. "Passing a corner" overlaps the box in x and in y, yet is already at y = 1.5
    // where it reaches x = 0. The vertical cases have no change in x to divide by.
    const std::vector<SCase> cases = {
        {"one end inside", Vector2d(0.5, 0.5), Vector2d(5, 5), true},
        {"crossing, both ends outside", Vector2d(-1, 0.5), Vector2d(2, 0.5), true},
        {"crossing diagonally", Vector2d(-0.5, 0.6), Vector2d(0.6, -0.5), true},
        {"wholly to one side", Vector2d(2, -1), Vector2d(3, 2), false},
        {"vertical, left of the box", Vector2d(-0.5, -1), Vector2d(-0.5, 2), false},
        {"vertical through the box", Vector2d(0.5, -1), Vector2d(0.5, 2), true},
        {"stopping short", Vector2d(-3, 0.5), Vector2d(-1, 0.5), false},
        {"pointing away", Vector2d(2, 0.5), Vector2d(3, 0.5), false},
        {"passing a corner", Vector2d(-1, 0.5), Vector2d(0.5, 2), false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tt::LineSegmentIntersectAABB(c.p0, c.p1, box), c.hit);
    }
}

TEST(RectToTriangles, WindingsFollowTheRectangleNormal)
{
    // The arguments are the centre and the two full side vectors, so the corners lie half of each
    // side away.
    tt::Rectangle r(Vector3d(1, 1, 0), Vector3d(2, 0, 0), Vector3d(0, 1, 0)); // normal +z
    tt::Triangle t1, t2;
    ASSERT_TRUE(tt::CreateTrisFromRect(r, t1, t2));
    // Corners (0, 0.5), (2, 0.5), (2, 1.5), (0, 1.5).
    ExpectVec(t1.P1(), Vector3d(0, 0.5, 0));
    ExpectVec(t1.P2(), Vector3d(2, 0.5, 0));
    ExpectVec(t1.P3(), Vector3d(2, 1.5, 0));
    // The second triangle starts where the first ended and closes at its first corner, so both
    // share the diagonal from (0, 0.5) to (2, 1.5).
    ExpectVec(t2.P1(), Vector3d(2, 1.5, 0));
    ExpectVec(t2.P2(), Vector3d(0, 1.5, 0));
    ExpectVec(t2.P3(), Vector3d(0, 0.5, 0));
    ExpectVec(t1.Normal(), Vector3d(0, 0, 1));
    ExpectVec(t2.Normal(), Vector3d(0, 0, 1));
    EXPECT_DOUBLE_EQ(t1.Area() + t2.Area(), r.Area());

    // A normal turned over: the second and third vertices of both triangles swap.
    r.SetNormal(Vector3d(0, 0, -1));
    // The sides are unchanged, so the winding must come from the stored normal and not from the
    // order of the sides.
    ASSERT_TRUE(tt::CreateTrisFromRect(r, t1, t2));
    ExpectVec(t1.P2(), Vector3d(2, 1.5, 0));
    ExpectVec(t1.P3(), Vector3d(2, 0.5, 0));
    ExpectVec(t2.P2(), Vector3d(0, 0.5, 0));
    ExpectVec(t2.P3(), Vector3d(0, 1.5, 0));
    ExpectVec(t1.Normal(), Vector3d(0, 0, -1));
    ExpectVec(t2.Normal(), Vector3d(0, 0, -1));

    const std::vector<tt::Rectangle> rects = {
        tt::Rectangle(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0)),
        tt::Rectangle(Vector3d(0, 0, 5), Vector3d(0, 2, 0), Vector3d(0, 0, 2)),
    };
    // The seven old triangles must go: the result holds two for each rectangle, four in all.
    std::vector<tt::Triangle> out(7);
    ASSERT_TRUE(tt::CreateTrisFromRects(rects, out));
    ASSERT_EQ(out.size(), 4u);
    // Triangles 2 and 3 belong to the second rectangle, whose sides along y and z have their cross
    // product along +x.
    ExpectVec(out[2].Normal(), Vector3d(1, 0, 0));
    ExpectVec(out[3].Normal(), Vector3d(1, 0, 0));
    EXPECT_DOUBLE_EQ(out[2].Area() + out[3].Area(), 4.0);
}

TEST(OutlineMesh, TrianglesOfACylinder)
{
    // A 1 m segment: 40 points, 39 rings of 4 facets of two triangles each.
    std::vector<tt::Triangle> out(3);
    // Radii come first, then the heights. Five meridians from -180 to 180 degrees leave four
    // facets around, as the first and last coincide.
    ASSERT_TRUE(tt::InitTargetMeshOutline({1.0, 1.0}, {0.0, 1.0}, out, 5));
    // Triangles are added after the three already in the list, where the rectangle form replaces
    // its list.
    ASSERT_EQ(out.size(), 3u + 312u);
    // The 4 meridians make a square prism inscribed in the unit circle: side sqrt 2, height 1.
    double area = 0.0;
    // Skips the three default triangles that were there before the call.
    for (std::size_t i = 3; i < out.size(); ++i)
    {
        area += out[i].Area();
        for (const Vector3d* p : {&out[i].P1(), &out[i].P2(), &out[i].P3()})
        {
            EXPECT_NEAR(std::hypot(p->x(), p->y()), 1.0, 1e-12);
            EXPECT_GE(p->z(), -1e-12);
            EXPECT_LE(p->z(), 1.0 + 1e-12);
        }
    }
    EXPECT_NEAR(area, 4.0 * std::sqrt(2.0), 1e-9);

    // Two segments, the second 0.02 m long (4 points): 39 * 4 * 2 + 3 * 4 * 2 triangles.
    std::vector<tt::Triangle> two;
    ASSERT_TRUE(tt::InitTargetMeshOutline({1.0, 1.0, 1.02}, {0.0, 1.0, 1.0}, two, 5));
    // Each segment is divided by its own length, so the short one adds 3 rings and not another 39.
    EXPECT_EQ(two.size(), 312u + 24u);
}

TEST(OutlineMesh, RefusedOutlines)
{
    std::vector<tt::Triangle> out;
    // A single point makes no segment. The log is captured only after this call, so the count
    // below covers the unequal lists alone.
    EXPECT_FALSE(tt::InitTargetMeshOutline({1.0}, {0.0}, out, 5));
    talv::test::LogCapture log;
    // Three radii against two heights cannot be paired, which is said in one error.
    EXPECT_FALSE(tt::InitTargetMeshOutline({1.0, 1.0, 1.0}, {0.0, 1.0}, out, 5));
    EXPECT_EQ(log.Count(talv::eLogType::Error), 1);
    // Fewer than two meridians: nothing made.
    EXPECT_TRUE(tt::InitTargetMeshOutline({1.0, 1.0}, {0.0, 1.0}, out, 1));
    EXPECT_TRUE(out.empty());
    std::vector<tt::Rectangle> rects;
    EXPECT_FALSE(tt::InitTargetMeshOutline({1.0}, {0.0}, rects, 5));
}

TEST(OutlineMesh, RectanglesOnFixedMeridians)
{
    // 0.02 m segment: 4 points, 3 rings of 120 rectangles; the old contents are replaced.
    std::vector<tt::Rectangle> out(1000);
    talv::test::LogCapture log;
    // The 9 asked for has no effect on the count: each ring still has 120 rectangles, and the
    // warning says so.
    ASSERT_TRUE(tt::InitTargetMeshOutline({1.0, 1.0}, {0.0, 0.02}, out, 9));
    EXPECT_TRUE(log.HasWarning("Target init mesh outline - hardcoded values"));
    ASSERT_EQ(out.size(), 360u);
    // Each: chord 2 sin(1.5 deg) along the circle by 0.02/3 along the outline.
    double area = 0.0;
    for (const tt::Rectangle& r : out)
    {
        area += r.Area();
    }
    // 120 rectangles around make 3 degrees each, hence the half angle of 1.5 degrees on a radius
    // of 1. The sum, about 0.12565, falls just short of the smooth cylinder's 2 pi * 0.02 =
    // 0.12566.
    EXPECT_NEAR(area, 360.0 * 2.0 * std::sin(1.5 * std::numbers::pi / 180.0) * 0.02 / 3.0, 1e-12);
    // The first rectangle starts at -180 degrees: centre near (-1, 0) and V1 along +angle there.
    EXPECT_LT(out[0].Center().x(), -0.99);
    // From -180 to -177 degrees y goes from 0 to about -0.052, so a V1 that follows the growing
    // angle points toward -y.
    EXPECT_LT(out[0].V1().y(), 0.0);
}
