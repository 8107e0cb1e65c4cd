#include <gtest/gtest.h>

#include "targets/FacetTestHelpers.h"
#include "targets/Triangle.h"

#include <Eigen/Geometry>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

using Eigen::Vector3d;
using talv::Ray;
using talv::targets::Triangle;
using talv::targets::TriangleBasic;
using cd = std::complex<double>;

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

// ---- Coherent echo ----

TEST(TriangleScatter, HalfSquareFacingTheSonarGivesJAOverLambda)
{
    // On the normal through the centre: f = j A / lambda with A = 1/2.
    const double lambda = 0.1;
    const double k = 2.0 * std::numbers::pi / lambda;
    Triangle t(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0));
    const Vector3d sonar(1.0 / 3.0, 1.0 / 3.0, 10.0);
    cd f;
    ASSERT_TRUE(t.Scatter(sonar, sonar, k, f));
    EXPECT_NEAR(f.real(), 0.0, 1e-12);
    EXPECT_NEAR(f.imag(), 0.5 / lambda, 1e-12);
}

namespace
{
struct SEchoCase
{
    const char* name;
    Vector3d p1, p2, p3;
    Vector3d s, r; // relative to the centroid
    double k;
};

// Physical-optics echo f = -j (n.q)/(4 pi) * A * mean(exp(j q.(x - c))) by quadrature.
cd QuadratureEcho(const Triangle& t, const Vector3d& s, const Vector3d& r, double k)
{
    const Vector3d q = talv::test::PhaseGradient(s, r, t.Center(), k);
    const cd mean = talv::test::MeanPhaseTriangle(t.P1(), t.T12(), t.E13(), q, t.Center(), 600);
    return cd(0.0, -1.0) * t.Normal().dot(q) / (4.0 * std::numbers::pi) * t.Area() * mean;
}

// A direction seen from which q is perpendicular to P2 -> P3 (so a23 = 0 and a12 + a31 = 0): the
// sonar looks at the facet from inside the plane spanned by its normal and n x T23.
Vector3d AlongBand(const Triangle& t, double tilt)
{
    const Vector3d w = t.Normal().cross(t.T23()).normalized();
    return (t.Normal() + tilt * w).normalized();
}
} // namespace

TEST(TriangleScatter, MatchesQuadratureOfThePhaseOverTheArea)
{
    // Every case but the last has q perpendicular to T23, where the two phases of the G term cancel;
    // dropping that term instead of taking its limit puts the echo off by up to tens of dB here.
    const Vector3d a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    const Vector3d d(0.3, 0, 0.1), e(0, 0.4, 0), g(0, 0.1, 0.5);
    const Triangle tilted(d, e, g);
    const Vector3d diag = Vector3d(1, 1, 1).normalized();
    const std::vector<SEchoCase> cases = {
        {"monostatic along the diagonal", a, b, c, 10.0 * diag, 10.0 * diag, 10.0},
        {"bistatic in the band", a, b, c, Vector3d(3, 3, 8), Vector3d(-1, -1, 6), 20.0},
        {"near normal, small phase", a, b, c, 10.0 * Vector3d(0.0005, 0.0005, 1).normalized(),
         10.0 * Vector3d(0.0005, 0.0005, 1).normalized(), 10.0},
        {"tilted facet, steep", d, e, g, 10.0 * AlongBand(tilted, 0.8), 10.0 * AlongBand(tilted, 0.8), 15.0},
        {"tilted facet, bistatic", d, e, g, 7.0 * AlongBand(tilted, 1.5), 9.0 * AlongBand(tilted, -0.4),
         25.0},
        {"generic bistatic", a, b, c, Vector3d(2, -1, 7), Vector3d(-3, 2, 5), 12.0},
    };
    for (const SEchoCase& tc : cases)
    {
        SCOPED_TRACE(tc.name);
        const Triangle t(tc.p1, tc.p2, tc.p3);
        const Vector3d s = t.Center() + tc.s;
        const Vector3d r = t.Center() + tc.r;
        cd f;
        ASSERT_TRUE(t.Scatter(s, r, tc.k, f));
        const cd expected = QuadratureEcho(t, s, r, tc.k);
        EXPECT_LT(std::abs(f - expected), 1e-3 * std::abs(expected)) << f << " vs " << expected;
    }
}

TEST(TriangleScatter, DFuncTakesTheSincDerivativeWhereThePhasesCancel)
{
    // Where a + b -> 0 the quotient tends to Sinc'(a/2) / 2; compared with a central difference of
    // sin(x)/x.
    const auto sinc = [](double x) { return x == 0.0 ? 1.0 : std::sin(x) / x; };
    const Triangle t;
    for (double a : {0.0, 2e-4, 0.15, 0.3, 3.0, -7.0, 11.5})
    {
        SCOPED_TRACE(a);
        const double x = a / 2.0;
        const double h = 1e-5;
        const double slope = (sinc(x + h) - sinc(x - h)) / (2.0 * h);
        EXPECT_NEAR(t.DFunc(a, -a), slope / 2.0, 1e-9);
        // Just inside and just outside the band agree.
        EXPECT_NEAR(t.DFunc(a, -a + 5e-9), t.DFunc(a, -a + 3e-8), 1e-7);
    }
    // Away from the band it is the plain quotient: (sin 1 / 1 - sin 2 / 2) / 6.
    EXPECT_NEAR(t.DFunc(2.0, 4.0), (std::sin(1.0) - std::sin(2.0) / 2.0) / 6.0, 1e-15);
}

TEST(TriangleScatter, FacingRules)
{
    Triangle ccw(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0));
    Triangle cw(Vector3d(0, 0, 0), Vector3d(0, 1, 0), Vector3d(1, 0, 0));
    const Vector3d above(0.3, 0.3, 5.0);
    cd f(7.0, 7.0);
    // Normal pointing away from the sonar: false and the result set to 0.
    EXPECT_FALSE(cw.Scatter(above, above, 10.0, f));
    EXPECT_EQ(f, cd(0.0, 0.0));
    // Source in the facet's plane, receiver in front: false.
    f = cd(7.0, 7.0);
    EXPECT_FALSE(ccw.Scatter(Vector3d(5, 0.3, 0), above, 10.0, f));
    EXPECT_EQ(f, cd(0.0, 0.0));
    // Receiver behind.
    EXPECT_FALSE(ccw.Scatter(above, Vector3d(0.3, 0.3, -5), 10.0, f));
    // A degenerate triangle never answers.
    Triangle flat(Vector3d(0, 0, 0), Vector3d(1, 1, 0), Vector3d(2, 2, 0));
    EXPECT_FALSE(flat.Scatter(above, above, 10.0, f));
}

TEST(TriangleScatter, TargetStrengthFormRefersThePhaseToTheOrigin)
{
    // Directions straight up to source and receiver: q = -2k z, and the form is
    // +j (n.q)/(4 pi) * integral of exp(j q.x) = -j A k / (2 pi) * exp(-2 j k h) for a facet at height h.
    const double k = 2.0 * std::numbers::pi / 0.1;
    const double h = 0.3;
    Triangle t(Vector3d(0, 0, h), Vector3d(1, 0, h), Vector3d(0, 1, h));
    const Vector3d up(0, 0, 1);
    cd f;
    ASSERT_TRUE(t.ScatterTS(up, up, k, f));
    const cd expected = cd(0.0, -0.5 * k / (2.0 * std::numbers::pi)) * std::polar(1.0, -2.0 * k * h);
    EXPECT_NEAR(std::abs(f - expected), 0.0, 1e-9);

    // A generic pair against quadrature of exp(j q.x) over the area.
    const Vector3d a = Vector3d(2, -1, 7).normalized();
    const Vector3d b = Vector3d(-3, 2, 5).normalized();
    const double k2 = 12.0;
    ASSERT_TRUE(t.ScatterTS(a, b, k2, f));
    const Vector3d q = -k2 * a - k2 * b;
    const cd mean = talv::test::MeanPhaseTriangle(t.P1(), t.T12(), t.E13(), q, Vector3d::Zero(), 600);
    const cd quad = cd(0.0, 1.0) * t.Normal().dot(q) / (4.0 * std::numbers::pi) * t.Area() * mean;
    EXPECT_LT(std::abs(f - quad), 1e-3 * std::abs(quad));

    // Looking at the back: false, 0.
    f = cd(1.0, 1.0);
    EXPECT_FALSE(t.ScatterTS(-up, -up, k, f));
    EXPECT_EQ(f, cd(0.0, 0.0));
}

// ---- Ray intersection ----

TEST(TriangleIntersects, HitsMissesEdgesAndBothFaces)
{
    Triangle t(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0));
    const std::vector<talv::test::SRayCase> cases = {
        {"front face", Vector3d(0.2, 0.2, 5), Vector3d(0, 0, -1), 5.0},
        {"back face", Vector3d(0.2, 0.2, -5), Vector3d(0, 0, 1), 5.0},
        {"direction not normalised", Vector3d(0.2, 0.2, 5), Vector3d(0, 0, -2), 2.5},
        {"through an edge", Vector3d(0.5, 0, 5), Vector3d(0, 0, -1), 5.0},
        {"through the hypotenuse", Vector3d(0.5, 0.5, 5), Vector3d(0, 0, -1), 5.0},
        {"beside the hypotenuse", Vector3d(0.6, 0.6, 5), Vector3d(0, 0, -1), -1.0},
        {"beside an edge", Vector3d(-0.1, 0.5, 5), Vector3d(0, 0, -1), -1.0},
        {"pointing away", Vector3d(0.2, 0.2, 5), Vector3d(0, 0, 1), -1.0},
        {"in the plane", Vector3d(-1, 0.2, 0), Vector3d(1, 0, 0), -1.0},
        {"starting on the triangle", Vector3d(0.2, 0.2, 0), Vector3d(0, 0, 1), -1.0},
        {"oblique", Vector3d(0, 0, 4), Vector3d(0.1, 0.1, -2), 2.0},
    };
    talv::test::ExpectRayCases(cases, [&](const Ray& ray) { return t.Intersects(ray); });
}
