#include <gtest/gtest.h>

#include "targets/Triangle.h"

#include <cmath>

using Eigen::Vector3d;
using talv::targets::Triangle;
using talv::targets::TriangleBasic;

namespace
{
void ExpectVec(const Vector3d& v, double x, double y, double z, double tol = 1e-12)
{
    EXPECT_NEAR(v.x(), x, tol);
    EXPECT_NEAR(v.y(), y, tol);
    EXPECT_NEAR(v.z(), z, tol);
}
} // namespace

TEST(Triangle, DefaultIsEmptyFacet)
{
    Triangle t;
    ExpectVec(t.P1(), 0, 0, 0);
    ExpectVec(t.P3(), 0, 0, 0);
    ExpectVec(t.Normal(), 0, 0, 0);
    ExpectVec(t.Center(), 0, 0, 0);
    EXPECT_EQ(t.Area(), 0.0);
}

TEST(Triangle, RightTriangleInXYPlane)
{
    // Counter-clockwise seen from +z: normal (0, 0, 1); legs 1 and 1 give area 1/2.
    Triangle t(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0));
    ExpectVec(t.Normal(), 0, 0, 1);
    EXPECT_DOUBLE_EQ(t.Area(), 0.5);
    ExpectVec(t.Center(), 1.0 / 3.0, 1.0 / 3.0, 0);
    ExpectVec(t.T12(), 1, 0, 0);
    ExpectVec(t.T23(), -1, 1, 0);
    ExpectVec(t.T31(), 0, -1, 0);
    ExpectVec(t.E13(), 0, 1, 0);
    EXPECT_DOUBLE_EQ(t.MaxEdgeLength(), std::sqrt(2.0));
}

TEST(Triangle, ReversedOrderFlipsNormal)
{
    Triangle t(Vector3d(0, 0, 0), Vector3d(0, 1, 0), Vector3d(1, 0, 0));
    ExpectVec(t.Normal(), 0, 0, -1);
    EXPECT_DOUBLE_EQ(t.Area(), 0.5);
}

TEST(Triangle, TiltedTriangleAreaAndNormal)
{
    // Vertices on the three axes at distances 3, 4, 5 (x, y, z). Cross product of (-3,4,0) and
    // (-3,0,5) is (20, 15, 12), length sqrt(400+225+144) = sqrt(769); area = sqrt(769)/2.
    Triangle t(Vector3d(3, 0, 0), Vector3d(0, 4, 0), Vector3d(0, 0, 5));
    const double len = std::sqrt(769.0);
    EXPECT_NEAR(t.Area(), len / 2.0, 1e-12);
    ExpectVec(t.Normal(), 20 / len, 15 / len, 12 / len);
    ExpectVec(t.Center(), 1.0, 4.0 / 3.0, 5.0 / 3.0);
    EXPECT_NEAR(t.Normal().norm(), 1.0, 1e-15);
}

TEST(Triangle, DegenerateHasZeroNormalAndArea)
{
    Triangle t(Vector3d(0, 0, 0), Vector3d(1, 1, 1), Vector3d(2, 2, 2));
    EXPECT_EQ(t.Area(), 0.0);
    ExpectVec(t.Normal(), 0, 0, 0);
    ExpectVec(t.Center(), 1, 1, 1);
}

TEST(Triangle, SetVerticesRederivesEverything)
{
    Triangle t(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0));
    t.SetVertices(Vector3d(0, 0, 2), Vector3d(0, 2, 2), Vector3d(2, 0, 2));
    ExpectVec(t.Normal(), 0, 0, -1);
    EXPECT_DOUBLE_EQ(t.Area(), 2.0);
    ExpectVec(t.Center(), 2.0 / 3.0, 2.0 / 3.0, 2.0);
}

TEST(Triangle, BasicRoundTrip)
{
    Triangle t(Vector3d(1, 2, 3), Vector3d(4, 2, 3), Vector3d(1, 6, 3));
    TriangleBasic b = t.Basic();
    EXPECT_EQ(b.p1[0], 1.0f);
    EXPECT_EQ(b.p2[0], 4.0f);
    EXPECT_EQ(b.p3[1], 6.0f);
    EXPECT_EQ(b.normal[2], 1.0f);
    // Building from the light form ignores its stored normal and derives it again.
    b.normal[0] = 9.0f;
    Triangle back(b);
    ExpectVec(back.Normal(), 0, 0, 1);
    EXPECT_DOUBLE_EQ(back.Area(), 6.0); // legs 3 and 4
}

TEST(Triangle, CopiesCarryDerivedFields)
{
    Triangle a(Vector3d(0, 0, 0), Vector3d(2, 0, 0), Vector3d(0, 2, 0));
    Triangle b = a;
    a.SetVertices(Vector3d(0, 0, 0), Vector3d(0, 1, 0), Vector3d(1, 0, 0));
    EXPECT_DOUBLE_EQ(b.Area(), 2.0);
    ExpectVec(b.Normal(), 0, 0, 1);
}
