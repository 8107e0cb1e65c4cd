/*
 * Checks the flat rectangular facet against values worked out by hand. A rectangle is built from a
 * centre and two edge vectors or from four corners, and the helper functions that convert and
 * validate those corners are tested on their own. The scatter tests compare the complex echo with
 * a closed form at normal incidence and with a numerical mean of the phase for a tilted plate. The
 * ray tests fix which face can be hit and the value that stands for a miss.
 */
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "targets/FacetTestHelpers.h"
#include "targets/Rectangle.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

using talv::test::ExpectVec;

using Eigen::Vector3d;
using talv::Ray;
using talv::targets::Rectangle;
using cd = std::complex<double>;
namespace tt = talv::targets;

namespace
{

// A 1 m square centred on the origin, with corners at x and y = +-0.5. The edge order gives
// (1,0,0) x (0,1,0) = (0,0,1), so the front faces +z; swapping the edges would turn the facing
// tests round.
Rectangle UnitPlate()
{
    return Rectangle(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0));
}
} // namespace

TEST(Rectangle, FromCentreAndEdges)
{
    Rectangle r(Vector3d(1, 2, 3), Vector3d(2, 0, 0), Vector3d(0, 0, 3));
    EXPECT_DOUBLE_EQ(r.Area(), 6.0);
    // (2,0,0) x (0,0,3) = (0,-6,0).
    ExpectVec(r.Normal(), Vector3d(0, -1, 0));
    ExpectVec(r.Center(), Vector3d(1, 2, 3));
    EXPECT_DOUBLE_EQ(r.MaxEdgeLength(), 3.0);
}

TEST(Rectangle, DefaultIsZero)
{
    // Zero edges span no plane, so the expected normal is the zero vector and not NaN.
    Rectangle r;
    EXPECT_EQ(r.Area(), 0.0);
    ExpectVec(r.Normal(), Vector3d::Zero());
    ExpectVec(r.V1(), Vector3d::Zero());
}

TEST(Rectangle, FromCornersAndRejectedCorners)
{
    const Vector3d p1(0, 0, 0), p2(2, 0, 0), p3(2, 1, 0), p4(0, 1, 0);
    Rectangle r(p1, p2, p3, p4);
    // The corners run round the outline, so V1 is p2 - p1 and V2 is p4 - p1. Going
    // counterclockwise as seen from +z makes the normal point to +z.
    ExpectVec(r.V1(), Vector3d(2, 0, 0));
    ExpectVec(r.V2(), Vector3d(0, 1, 0));
    ExpectVec(r.Center(), Vector3d(1, 0.5, 0));
    ExpectVec(r.Normal(), Vector3d(0, 0, 1));
    EXPECT_DOUBLE_EQ(r.Area(), 2.0);

    // The capture has to exist before the failing call, or the error would not be recorded.
    talv::test::LogCapture log;
    // Corners out of order: the rectangle keeps its values.
    EXPECT_FALSE(r.SetVertices(p1, p3, p2, p4));
    EXPECT_TRUE(log.HasError("Rectangle: Given points do not form a rectangle"));
    EXPECT_DOUBLE_EQ(r.Area(), 2.0);
    ExpectVec(r.V1(), Vector3d(2, 0, 0));
    // The corner constructor with bad corners leaves a zero rectangle.
    Rectangle bad(p1, p3, p2, p4);
    // A constructor has no return value, so a rejection shows only in the state: zero area and
    // zero centre.
    EXPECT_EQ(bad.Area(), 0.0);
    ExpectVec(bad.Center(), Vector3d::Zero());
}

TEST(Rectangle, CornerChecks)
{
    const Vector3d a(0, 0, 0), b(1, 0, 0), c(1, 1, 0), d(0, 1, 0);
    // The right angle is looked for at the middle point: (b - a).(c - b) is 0 for the first call
    // and 0.5 for the second.
    EXPECT_TRUE(tt::IsOrthogonal(a, b, c));
    EXPECT_FALSE(tt::IsOrthogonal(a, b, Vector3d(1.5, 1, 0)));
    struct SCase
    {
        const char* name;
        Vector3d p1, p2, p3, p4;
        bool ok;
    };
    // Two conditions are covered: the corners must lie in one plane and the angles must be right.
    // The parallelogram is perfectly flat, so its angles alone reject it. The tilted case has
    // edges (3,0,3) and (0,2,0), whose dot product is 0.
    const std::vector<SCase> cases = {
        {"square", a, b, c, d, true},
        {"long rectangle tilted in space", Vector3d(0, 0, 0), Vector3d(3, 0, 3), Vector3d(3, 2, 3),
         Vector3d(0, 2, 0), true},
        {"square out of order", a, c, b, d, false},
        // Triple product 0.001 m^3, above the 1e-5 bound.
        {"corner lifted 1 mm", a, b, c, Vector3d(0, 1, 0.001), false},
        // Triple product 1e-6: within the bound, and the angles stay right to 1e-5.
        {"corner lifted 1 um", a, b, c, Vector3d(0, 1, 1e-6), true},
        {"parallelogram", a, b, Vector3d(1.5, 1, 0), Vector3d(0.5, 1, 0), false},
    };
    for (const SCase& tc : cases)
    {
        SCOPED_TRACE(tc.name);
        EXPECT_EQ(tt::CheckPointsFormRectangle(tc.p1, tc.p2, tc.p3, tc.p4), tc.ok);
    }
}

TEST(Rectangle, ConversionsBothWays)
{
    Vector3d p1, p2, p3, p4;
    // The corners are the centre plus or minus half of each edge, starting at minus both: p1 = (1
    // - 1, 2, 3 - 0.5) = (0, 2, 2.5).
    ASSERT_TRUE(tt::ConvertRectRepresentation2(Vector3d(1, 2, 3), Vector3d(2, 0, 0), Vector3d(0, 0, 1), p1,
                                               p2, p3, p4));
    ExpectVec(p1, Vector3d(0, 2, 2.5));
    ExpectVec(p2, Vector3d(2, 2, 2.5));
    ExpectVec(p3, Vector3d(2, 2, 3.5));
    ExpectVec(p4, Vector3d(0, 2, 3.5));
    Vector3d c, v1, v2;
    // Feeding the computed corners back closes the round trip, so the two conversions must agree
    // on the corner order.
    ASSERT_TRUE(tt::ConvertRectRepresentation1(p1, p2, p3, p4, c, v1, v2));
    ExpectVec(c, Vector3d(1, 2, 3));
    ExpectVec(v1, Vector3d(2, 0, 0));
    ExpectVec(v2, Vector3d(0, 0, 1));
}

TEST(Rectangle, SameSide)
{
    const Vector3d b(0, 0, 0), c(1, 0, 0);
    // The line is the x axis, so the sign of y decides: 2 and 1 agree, while -2 and 1 do not.
    EXPECT_TRUE(tt::SameSide(Vector3d(0.5, 2, 0), Vector3d(3, 1, 0), b, c));
    EXPECT_FALSE(tt::SameSide(Vector3d(0.5, -2, 0), Vector3d(3, 1, 0), b, c));
    // On the line counts as the same side.
    EXPECT_TRUE(tt::SameSide(Vector3d(7, 0, 0), Vector3d(3, -1, 0), b, c));
}

TEST(Rectangle, SplitsIntoTwoTrianglesCoveringIt)
{
    // Centre (1, 2, 3), edges 2 m along x and 3 m along z: corners x in {0, 2}, z in {1.5, 4.5}.
    const Rectangle r(Vector3d(1, 2, 3), Vector3d(2, 0, 0), Vector3d(0, 0, 3));
    // Both halves share the diagonal from the first to the third corner and keep the rectangle's
    // winding, which is what keeps their normals equal to its own.
    const auto halves = r.SplitTriangles();
    ExpectVec(halves[0].P1(), Vector3d(0, 2, 1.5));
    ExpectVec(halves[0].P2(), Vector3d(2, 2, 1.5));
    ExpectVec(halves[0].P3(), Vector3d(2, 2, 4.5));
    ExpectVec(halves[1].P1(), Vector3d(0, 2, 1.5));
    ExpectVec(halves[1].P2(), Vector3d(2, 2, 4.5));
    ExpectVec(halves[1].P3(), Vector3d(0, 2, 4.5));
    for (const auto& t : halves)
    {
        // Each half faces as the rectangle does, and the halves share its area.
        ExpectVec(t.Normal(), Vector3d(0, -1, 0));
        EXPECT_DOUBLE_EQ(t.Area(), 3.0);
    }
    // A ray through either half meets the rectangle and one half at the same distance.
    for (const Vector3d& at : {Vector3d(1.5, -5, 2), Vector3d(0.5, -5, 4)})
    {
        // The plate lies at y = 2 and the rays start at y = -5, hence 7. The diagonal runs from
        // (x, z) = (0, 1.5) to (2, 4.5). At x = 1.5 it is at z = 3.75, so z = 2 falls in the first
        // half; at x = 0.5 it is at 2.25, so z = 4 falls in the second.
        const Ray ray(at, Vector3d(0, 1, 0));
        const double t = r.Intersects(ray);
        EXPECT_DOUBLE_EQ(t, 7.0);
        EXPECT_TRUE(halves[0].Intersects(ray) == t || halves[1].Intersects(ray) == t);
    }
}

TEST(RectangleScatter, SquarePlateFacingTheSonarGivesJOverLambda)
{
    const double lambda = 0.05;
    const double k = 2.0 * std::numbers::pi / lambda;
    const Vector3d sonar(0, 0, 10);
    cd f;
    // Source and receiver coincide on the normal, so n.q = -2k and the formula of the next test
    // reduces to j k A / (2 pi) = j A / lambda, which is 20j here.
    ASSERT_TRUE(UnitPlate().Scatter(sonar, sonar, k, f));
    EXPECT_EQ(f.real(), 0.0);
    EXPECT_NEAR(f.imag(), 1.0 / lambda, 1e-10);
}

TEST(RectangleScatter, MatchesQuadratureOffSpecular)
{
    // f = -j (n.q)/(4 pi) * A * mean(exp(j q.(x - c))) for a tilted 0.6 x 0.4 plate.
    const Vector3d c(0.2, -0.1, 0.3);
    // Scaling a unit vector makes the edge exactly 0.6 long despite the tilt. It has no y
    // component, so it stays perpendicular to v2.
    const Vector3d v1 = 0.6 * Vector3d(1, 0, 0.2).normalized();
    const Vector3d v2 = 0.4 * Vector3d(0, 1, 0);
    Rectangle r(c, v1, v2);
    const Vector3d s = c + Vector3d(-1, 2, 6);
    const Vector3d rx = c + Vector3d(2, 1, 7);
    const double k = 9.0;
    cd f;
    ASSERT_TRUE(r.Scatter(s, rx, k, f));
    const Vector3d q = talv::test::PhaseGradient(s, rx, c, k);
    // Integration starts at the corner, but the phase is measured from the centre c, as in the
    // formula above.
    const cd mean = talv::test::MeanPhaseParallelogram(c - v1 / 2 - v2 / 2, v1, v2, q, c, 400);
    const cd expected = cd(0.0, -1.0) * r.Normal().dot(q) / (4.0 * std::numbers::pi) * r.Area() * mean;
    EXPECT_LT(std::abs(f - expected), 1e-4 * std::abs(expected)) << f << " vs " << expected;
}

TEST(RectangleScatter, FacingRulesLeaveTheResultUntouched)
{
    const Rectangle plate = UnitPlate();
    // A value no call here should write: a refused call must leave the output alone, so f is not
    // reset between the calls.
    const cd sentinel(3.0, -4.0);
    cd f = sentinel;
    EXPECT_FALSE(plate.Scatter(Vector3d(0, 0, -10), Vector3d(0, 0, -10), 20.0, f));
    EXPECT_EQ(f, sentinel);
    // Source in the plane.
    EXPECT_FALSE(plate.Scatter(Vector3d(5, 0, 0), Vector3d(0, 0, 10), 20.0, f));
    // The source is in front and the receiver behind; one point on the wrong side is enough for a
    // refusal.
    EXPECT_FALSE(plate.ScatterTS(Vector3d(0, 0, 10), Vector3d(0, 0, -1), 20.0, f));
    EXPECT_EQ(f, sentinel);
}

TEST(RectangleScatter, TargetStrengthFormAddsSpreadingAndTwoWayPhase)
{
    // 1 m^2 plate seen normally from 10 m: exp(j k 20) * j k / (2 pi) / 100.
    const double k = 2.0 * std::numbers::pi / 0.1;
    const Vector3d sonar(0, 0, 10);
    cd f;
    ASSERT_TRUE(UnitPlate().ScatterTS(sonar, sonar, k, f));
    // k / (2 pi) is 10 and the spreading divides by 10 m twice, so the amplitude is 0.1. The 20 m
    // path is 200 whole wavelengths.
    const cd expected = std::polar(1.0, 20.0 * k) * cd(0.0, k / (2.0 * std::numbers::pi)) / 100.0;
    EXPECT_NEAR(std::abs(f - expected), 0.0, 1e-10);
}

TEST(RectangleIntersects, FrontFaceOnly)
{
    const Rectangle plate = UnitPlate();
    // Distances are counted in lengths of the direction vector, so (0,0,-4) from z = 4 gives 1.
    // The outline belongs to the plate, and -1 marks a miss. In the oblique case, (-1,0,2) + 2 *
    // (0.5,0,-1) reaches the origin.
    const std::vector<talv::test::SRayCase> cases = {
        {"front face", Vector3d(0.1, 0.2, 4), Vector3d(0, 0, -1), 4.0},
        {"direction not normalised", Vector3d(0.1, 0.2, 4), Vector3d(0, 0, -4), 1.0},
        {"back face", Vector3d(0.1, 0.2, -4), Vector3d(0, 0, 1), -1.0},
        {"through a corner", Vector3d(0.5, 0.5, 4), Vector3d(0, 0, -1), 4.0},
        {"through a side", Vector3d(-0.5, 0.1, 4), Vector3d(0, 0, -1), 4.0},
        {"outside", Vector3d(0.6, 0.1, 4), Vector3d(0, 0, -1), -1.0},
        {"plane behind the origin", Vector3d(0.1, 0.1, -4), Vector3d(0, 0, -1), -1.0},
        {"parallel", Vector3d(0, 0, 1), Vector3d(1, 0, 0), -1.0},
        {"oblique", Vector3d(-1, 0, 2), Vector3d(0.5, 0, -1), 2.0},
    };
    talv::test::ExpectRayCases(cases, [&](const Ray& ray) { return plate.Intersects(ray); });
}
