#include "targets/TargetChecks.h"

#include "targets/TargetBox.h"
#include "targets/TargetIcosphere.h"
#include "targets/TargetSphereUV.h"
#include "targets/TargetTestKinds.h"
#include "targets/TargetTorus.h"

#include <gtest/gtest.h>

#include <memory>

namespace talv::targets
{
namespace
{

using Eigen::Vector3d;

std::shared_ptr<TargetBox> Box(double size)
{
    auto box = std::make_shared<TargetBox>();
    EXPECT_TRUE(box->SetDims(Length(size), Length(size), Length(size)));
    EXPECT_TRUE(box->Init());
    return box;
}

// A target holding the given triangles as supplied.
std::shared_ptr<test::MeshTarget> Mesh(std::vector<Triangle> triangles)
{
    auto t = std::make_shared<test::MeshTarget>(std::move(triangles));
    EXPECT_TRUE(t->Init());
    return t;
}

std::vector<Triangle> Shifted(const std::vector<Triangle>& in, const Vector3d& d)
{
    std::vector<Triangle> out;
    for (const Triangle& t : in)
        out.emplace_back(Vector3d(t.P1() + d), Vector3d(t.P2() + d), Vector3d(t.P3() + d));
    return out;
}

std::vector<Triangle> Reversed(const std::vector<Triangle>& in, std::size_t count)
{
    std::vector<Triangle> out = in;
    for (std::size_t i = 0; i < count; ++i)
        out[i] = Triangle(in[i].P1(), in[i].P3(), in[i].P2());
    return out;
}

TEST(GeometryChecks, LimitsSize)
{
    struct Case
    {
        double l[6];
        double limit;
        bool ok;
    };
    for (const Case& c : {Case{{-5, 5, -1, 1, -1, 1}, 10.0, true}, Case{{-5, 5.1, -1, 1, -1, 1}, 10.0, false},
                          Case{{0, 1, -6, 6, 0, 1}, 10.0, false}, Case{{0, 1, 0, 1, 0, 10.5}, 10.0, false},
                          Case{{0, 0, 0, 0, 0, 0}, 0.0, true}})
        EXPECT_EQ(CheckLimitsSize(c.l[0], c.l[1], c.l[2], c.l[3], c.l[4], c.l[5], c.limit), c.ok);
}

TEST(GeometryChecks, Size)
{
    EXPECT_FALSE(CheckTargetSize(Box(20.0), 10.0));
    // An extent equal to the limit passes.
    EXPECT_TRUE(CheckTargetSize(Box(10.0), 10.0));
    EXPECT_TRUE(CheckTargetSize(Box(1.0), 10.0));
    EXPECT_FALSE(CheckTargetSize(nullptr, 10.0));
}

TEST(GeometryChecks, Centre)
{
    EXPECT_TRUE(CheckTargetCenter(Box(1.0)));
    auto sphere = std::make_shared<TargetIcosphere>();
    ASSERT_TRUE(sphere->Init());
    EXPECT_TRUE(CheckTargetCenter(sphere));
    // The 1 m box moved by 1 m in x spans x from 0.5 to 1.5.
    EXPECT_FALSE(CheckTargetCenter(Mesh(Shifted(Box(1.0)->Triangles(true), Vector3d(1, 0, 0)))));
    // Moved by 0.3 m the box still surrounds the origin, but its centroid lies more than a tenth of
    // its extent away.
    EXPECT_FALSE(CheckTargetCenter(Mesh(Shifted(Box(1.0)->Triangles(true), Vector3d(0.3, 0, 0)))));
    EXPECT_TRUE(CheckTargetCenter(Mesh(Shifted(Box(1.0)->Triangles(true), Vector3d(0.05, 0, 0)))));
    EXPECT_FALSE(CheckTargetCenter(nullptr));
    // Nothing at all: no list passes.
    EXPECT_FALSE(CheckTargetCenter(Mesh({})));
}

TEST(GeometryChecks, CentresOfOneList)
{
    EXPECT_FALSE(CheckCenters(std::vector<Point>{}));
    // A single point at the origin: every limit is exactly 0.
    EXPECT_TRUE(CheckCenters(std::vector<Point>{Point(Vector3d::Zero(), 2.0)}));
    EXPECT_TRUE(
        CheckCenters(std::vector<Point>{Point(Vector3d(-1, -1, -1), 2.0), Point(Vector3d(1, 1, 1), 2.0)}));
    // The origin on a face of the box is not inside.
    EXPECT_FALSE(
        CheckCenters(std::vector<Point>{Point(Vector3d(0, -1, -1), 2.0), Point(Vector3d(1, 1, 1), 2.0)}));
    Edge a;
    a.SetCenter(Vector3d(-1, -2, -3));
    Edge b;
    b.SetCenter(Vector3d(1, 2, 3));
    EXPECT_TRUE(CheckCenters(std::vector<Edge>{a, b}));
    // A flat rectangle has no extent in z.
    EXPECT_FALSE(CheckCenters(
        std::vector<Rectangle>{Rectangle(Vector3d::Zero(), Vector3d(1, 0, 0), Vector3d(0, 1, 0))}));
}

TEST(GeometryChecks, Normals)
{
    const auto box = Box(2.0)->Triangles(true);
    EXPECT_TRUE(CheckTargetNormals(Mesh(box)));
    EXPECT_FALSE(CheckTargetNormals(Mesh(Reversed(box, 12))));
    // Six of twelve reversed: a tie fails.
    EXPECT_FALSE(CheckTargetNormals(Mesh(Reversed(box, 6))));
    EXPECT_TRUE(CheckTargetNormals(Mesh(Reversed(box, 5))));
    EXPECT_TRUE(CheckTargetNormals(Mesh({})));
    EXPECT_FALSE(CheckTargetNormals(nullptr));
}

TEST(GeometryChecks, RectangleShapesPassWithoutTriangles)
{
    auto uv = std::make_shared<TargetSphereUV>();
    auto torus = std::make_shared<TargetTorus>();
    auto env = std::make_shared<test::DepthEnvironment>([](double, double) { return 50.0; });
    for (const std::shared_ptr<Target>& t : std::vector<std::shared_ptr<Target>>{uv, torus})
    {
        ASSERT_TRUE(t->Init());
        EXPECT_TRUE(CheckTargetCenter(t)) << t->Name();
        EXPECT_TRUE(CheckTargetSize(t, 10.0));
        EXPECT_TRUE(CheckTargetNormals(t));
        EXPECT_TRUE(CheckTargetGeometries(t));
        Length gap(-7.0);
        EXPECT_FALSE(CheckTargetFloating(t, env, gap));
        EXPECT_EQ(gap.m(), -7.0);
    }
}

TEST(GeometryChecks, Floating)
{
    auto env = std::make_shared<test::DepthEnvironment>([](double, double) { return 50.0; });
    auto box = Box(1.0);
    // Centre 40 m deep: the lowest face is at 40.5 m, 9.5 m above the 50 m sea floor.
    ASSERT_TRUE(box->SetPosition(Vector3d(3, 4, 40), eZOrigin::Surface));
    Length gap;
    EXPECT_TRUE(CheckTargetFloating(box, env, gap));
    EXPECT_NEAR(gap.m(), 9.5, 1e-12);
    // Centre 49.5 m deep: resting on the floor.
    ASSERT_TRUE(box->SetPosition(Vector3d(3, 4, 49.5), eZOrigin::Surface));
    EXPECT_FALSE(CheckTargetFloating(box, env, gap));
    EXPECT_NEAR(gap.m(), 0.0, 1e-12);
    // 4 mm clear is not enough, 6 mm is.
    ASSERT_TRUE(box->SetPosition(Vector3d(3, 4, 49.496), eZOrigin::Surface));
    EXPECT_FALSE(CheckTargetFloating(box, env, gap));
    ASSERT_TRUE(box->SetPosition(Vector3d(3, 4, 49.494), eZOrigin::Surface));
    EXPECT_TRUE(CheckTargetFloating(box, env, gap));
    // Bottom-referenced 2 m above the floor: the centre is at 48 m, the lowest point at 48.5 m.
    ASSERT_TRUE(box->SetEnvironment(env));
    ASSERT_TRUE(box->SetPosition(Vector3d(0, 0, 2), eZOrigin::Bottom));
    EXPECT_TRUE(CheckTargetFloating(box, env, gap));
    EXPECT_NEAR(gap.m(), 1.5, 1e-12);
    // No environment or no target: no answer.
    EXPECT_FALSE(CheckTargetFloating(box, nullptr, gap));
    EXPECT_FALSE(CheckTargetFloating(nullptr, env, gap));
}

TEST(GeometryChecks, AllThree)
{
    EXPECT_TRUE(CheckTargetGeometries(Box(1.0)));
    EXPECT_FALSE(CheckTargetGeometries(Box(12.0)));
    EXPECT_FALSE(CheckTargetGeometries(Mesh(Reversed(Box(1.0)->Triangles(true), 12))));
    EXPECT_FALSE(CheckTargetGeometries(Mesh(Shifted(Box(1.0)->Triangles(true), Vector3d(0, 0, 2)))));
}

} // namespace
} // namespace talv::targets
