// Cylinder and pipe meshes: triangle counts from the counting rules, the nose pole, outward
// normals, and the refusal of sizes that are not finite and positive.

#include "targets/ModelReader.h"
#include "viewer/Cylinder.h"
#include "viewer/DisplayModel.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <limits>

using talv::Length;
using talv::test::LogCapture;

namespace
{

// Whether every triangle's normal points away from the x axis (or along x on the end discs).
double CylRadialDot(const talv::targets::Triangle& t)
{
    const Eigen::Vector3d c = (t.P1() + t.P2() + t.P3()) / 3.0;
    const Eigen::Vector3d n = (t.P2() - t.P1()).cross(t.P3() - t.P1());
    return n.dot(Eigen::Vector3d(0.0, c.y(), c.z()));
}

} // namespace

TEST(Cylinder, VehicleSizedCylinderUsesTheMinimumCounts)
{
    // 41 rows, 4 rings, 61 segments: side 2 x 41 x 61 = 5002, nose cap 5002, flat tail
    // 61 x (2 x 4 - 1) = 427; 10431 in all.
    const auto tris = talv::CreateCylinder(Length(0.15), Length(1.5), Length(0.1), 1, 0);
    ASSERT_EQ(tris.size(), 10431u);
    double maxX = -1.0;
    for (const auto& t : tris)
        for (const auto* p : {&t.P1(), &t.P2(), &t.P3()})
            maxX = std::max(maxX, p->x());
    // The pole of the nose: L/2 + R = 0.9.
    EXPECT_NEAR(maxX, 0.9, 1e-12);
}

TEST(Cylinder, LargeCylinderCountsFollowTheStep)
{
    // 100 rows, 10 rings, trunc(2 pi / 0.1) = 62 segments: side 12400, each flat end 62 x 19 = 1178.
    EXPECT_EQ(talv::CreateCylinder(Length(1.0), Length(10.0), Length(0.1), 0, 0).size(), 12400u + 2u * 1178u);
    // Open ends: the side alone.
    EXPECT_EQ(talv::CreateCylinder(Length(1.0), Length(10.0), Length(0.1), 2, 2).size(), 12400u);
}

TEST(Cylinder, SideAndEndNormalsPointOutward)
{
    const auto tris = talv::CreateCylinder(Length(0.5), Length(2.0), Length(0.1), 0, 0);
    for (const auto& t : tris)
    {
        const Eigen::Vector3d c = (t.P1() + t.P2() + t.P3()) / 3.0;
        const Eigen::Vector3d n = (t.P2() - t.P1()).cross(t.P3() - t.P1());
        if (std::abs(std::abs(c.x()) - 1.0) < 1e-12)
            EXPECT_GT(n.x() * c.x(), 0.0); // an end disc faces away from the middle
        else
            EXPECT_GT(CylRadialDot(t), 0.0);
    }
}

TEST(Cylinder, PipeCountsAndInnerNormals)
{
    // 41 rows, 61 segments: 4 x 41 x 61 + 4 x 61 = 10248.
    const auto tris = talv::CreateCylinderPipe(Length(0.1), Length(0.2), Length(1.0), Length(0.1));
    ASSERT_EQ(tris.size(), 10248u);
    // The inner side (radius 0.1) follows the outer one: its normals point toward the axis.
    const std::size_t side = 41u * 61u * 2u;
    for (std::size_t i = side; i < 2 * side; ++i)
        EXPECT_LT(CylRadialDot(tris[i]), 0.0) << i;
    for (std::size_t i = 0; i < side; ++i)
        EXPECT_GT(CylRadialDot(tris[i]), 0.0) << i;
}

TEST(Cylinder, SizesThatAreNotFiniteAndPositiveAreRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct SCase
    {
        double r, l, ds;
    };
    const SCase cases[] = {{0.0, 1.0, 0.1}, {1.0, -1.0, 0.1}, {nan, 1.0, 0.1}, {1.0, inf, 0.1},
                           {1.0, 1.0, 0.0}, {1.0, 1.0, -0.1}, {1.0, 1.0, nan}};
    for (const SCase& c : cases)
    {
        LogCapture log;
        EXPECT_TRUE(talv::CreateCylinder(Length(c.r), Length(c.l), Length(c.ds), 1, 0).empty());
        EXPECT_TRUE(log.HasError("Cylinder sizes must be positive")) << c.r << " " << c.l << " " << c.ds;
    }
    LogCapture log;
    EXPECT_TRUE(talv::CreateCylinderPipe(Length(0.2), Length(0.2), Length(1.0), Length(0.1)).empty());
    EXPECT_TRUE(talv::CreateCylinderPipe(Length(0.3), Length(0.2), Length(1.0), Length(0.1)).empty());
    EXPECT_TRUE(talv::CreateCylinderPipe(Length(nan), Length(0.2), Length(1.0), Length(0.1)).empty());
    EXPECT_EQ(log.Count(talv::eLogType::Error, "Cylinder sizes must be positive"), 3);
}

TEST(DisplayModel, EmptyTriangleListsAreRefused)
{
    talv::DisplayModel model;
    talv::targets::TriangleBasic t{};
    t.p2[0] = 1.0f;
    ASSERT_TRUE(model.SetTriangles({t}));
    LogCapture log;
    EXPECT_FALSE(model.SetTriangles({}));
    EXPECT_TRUE(log.HasError("Display model given no triangles"));
    EXPECT_EQ(model.Triangles().size(), 1u);
}

TEST(DisplayModel, OldVehicleIsTheCylinder)
{
    const auto model = talv::CreateVehicleModelOld(Length(1.5), Length(0.15));
    EXPECT_EQ(model.Triangles().size(), 10431u);
}

TEST(DisplayModel, ShippedVehicleModelIsVehicleSized)
{
    // The vehicle file of the resources: 1.5 m long along x with a body radius of 0.15 m (the fins
    // reach 0.24 m).
    talv::targets::ModelReader reader;
    ASSERT_TRUE(reader.ReadFile(std::string(TALV_SOURCE_DIR) + "/resources/UUV.stl", false));
    Eigen::Vector3d lo = Eigen::Vector3d::Constant(1e9);
    Eigen::Vector3d hi = -lo;
    for (const auto& t : reader.Triangles())
        for (const auto* p : {&t.P1(), &t.P2(), &t.P3()})
        {
            lo = lo.cwiseMin(*p);
            hi = hi.cwiseMax(*p);
        }
    EXPECT_NEAR(hi.x() - lo.x(), 1.5, 1e-3);
    EXPECT_NEAR(hi.y(), 0.24, 1e-3);
    EXPECT_NEAR(lo.z(), -0.24, 1e-3);
}
