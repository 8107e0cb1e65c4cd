// The diffuse laws shared by the plane facets, and the base class's normal handling.

#include <gtest/gtest.h>

#include "targets/Rectangle.h"
#include "targets/Subdivision.h"
#include "targets/Triangle.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

using Eigen::Vector3d;
using talv::eDiffuseType;
using talv::targets::Rectangle;
using talv::targets::Triangle;
using cd = std::complex<double>;

namespace
{
const double kPi = std::numbers::pi;

// Square plate of the given area in the xy plane, facing +z.
Rectangle Plate(double area)
{
    const double side = std::sqrt(area);
    return Rectangle(Vector3d(0, 0, 0), Vector3d(side, 0, 0), Vector3d(0, side, 0));
}

double Diffuse(const talv::targets::Scatterer& f, const Vector3d& s, const Vector3d& r, double radius,
               eDiffuseType type)
{
    cd out;
    EXPECT_TRUE(f.DiffuseScatter(s, r, 10.0, radius, type, out));
    EXPECT_EQ(out.real(), 0.0);
    return out.imag();
}
} // namespace

TEST(Scatterer, SetNormalNormalisesAndKeepsZero)
{
    Rectangle r;
    r.SetNormal(Vector3d(0, 3, 4));
    EXPECT_NEAR((r.Normal() - Vector3d(0, 0.6, 0.8)).norm(), 0.0, 1e-15);
    r.SetNormal(Vector3d::Zero());
    EXPECT_EQ(r.Normal(), Vector3d::Zero());
}

TEST(DiffuseScatter, LawsByType)
{
    // Source straight above (cos = 1), receiver at 60 degrees from the normal (cos = 1/2).
    const Vector3d s(0, 0, 10);
    const Vector3d r(10 * std::sin(kPi / 3), 0, 10 * std::cos(kPi / 3));
    const double rho = 0.5;
    const Rectangle plate = Plate(1.0);
    // Gaussian: rho sqrt(A / 2 pi), the directional form times sqrt(|1 * 1/2| / 2) = 1/2.
    const double gauss = 0.5 / std::sqrt(2.0 * kPi);
    EXPECT_NEAR(Diffuse(plate, s, r, rho, eDiffuseType::GaussianIsotropic), gauss, 1e-12);
    EXPECT_NEAR(Diffuse(plate, s, r, rho, eDiffuseType::GaussianDirectional), gauss * 0.5, 1e-12);
    // An unknown law is read as Gaussian directional.
    EXPECT_NEAR(Diffuse(plate, s, r, rho, static_cast<eDiffuseType>(7)), gauss * 0.5, 1e-12);
    // Point: sqrt(A / (pi rho^2)) rho / 2 = 1 / (2 sqrt(pi)) for A = 1, the directional form times
    // sqrt(1/2).
    const double point = 1.0 / (2.0 * std::sqrt(kPi));
    EXPECT_NEAR(Diffuse(plate, s, r, rho, eDiffuseType::PointIsotropic), point, 1e-12);
    EXPECT_NEAR(Diffuse(plate, s, r, rho, eDiffuseType::PointDirectional), point * std::sqrt(0.5), 1e-12);
}

TEST(DiffuseScatter, PointLawAtItsReferenceAreas)
{
    const Vector3d sonar(0, 0, 10);
    // Radius at or below 2 mm: A_d = pi 0.002^2; a facet of exactly that area gives rho / 2.
    EXPECT_NEAR(Diffuse(Plate(1.2566370614359173e-5), sonar, sonar, 0.001, eDiffuseType::PointIsotropic),
                0.0005, 1e-15);
    // rho = 0.1 on a facet of area pi 0.01 = A_d: rho / 2.
    EXPECT_NEAR(Diffuse(Plate(kPi * 0.01), sonar, sonar, 0.1, eDiffuseType::PointIsotropic), 0.05, 1e-14);
    // At exactly 2 mm the floor area still holds: sqrt(1 / (pi 4e-6)) * 0.001.
    EXPECT_NEAR(Diffuse(Plate(1.0), sonar, sonar, 0.002, eDiffuseType::PointIsotropic),
                0.001 / std::sqrt(kPi * 4e-6), 1e-12);
}

TEST(DiffuseScatter, SplittingAFacetKeepsTheDiffuseLevel)
{
    // Diffuse echoes of different facets add in power; a facet and its four quarters must give the
    // same summed power for every law. The sonar is far away so all quarters see the same angles.
    const Vector3d s(3e5, -1e5, 8e5);
    const Vector3d r(-2e5, 1e5, 9e5);
    const Rectangle plate(Vector3d(0.1, 0.2, 0), Vector3d(1.2, 0, 0), Vector3d(0, 0.7, 0));
    const Triangle tri(Vector3d(0, 0, 0), Vector3d(1.3, 0.1, 0), Vector3d(0.2, 0.9, 0));
    const talv::targets::Subdivision rule;
    std::vector<Rectangle> plateQuarters;
    std::vector<Triangle> triQuarters;
    rule.Subdivide(plate, plateQuarters);
    rule.Subdivide(tri, triQuarters);
    for (int law = 0; law < 4; ++law)
    {
        const auto type = static_cast<eDiffuseType>(law);
        SCOPED_TRACE(law);
        for (double rho : {0.001, 0.05})
        {
            const double whole = std::pow(Diffuse(plate, s, r, rho, type), 2);
            double parts = 0.0;
            for (const Rectangle& q : plateQuarters)
            {
                parts += std::pow(Diffuse(q, s, r, rho, type), 2);
            }
            EXPECT_NEAR(parts / whole, 1.0, 1e-9);

            const double wholeTri = std::pow(Diffuse(tri, s, r, rho, type), 2);
            double partsTri = 0.0;
            for (const Triangle& q : triQuarters)
            {
                partsTri += std::pow(Diffuse(q, s, r, rho, type), 2);
            }
            EXPECT_NEAR(partsTri / wholeTri, 1.0, 1e-9);
        }
    }
}

TEST(DiffuseScatter, TriangleAndRectangleShareTheLaw)
{
    // A right triangle of area 1/2 and a plate of the same area, seen from the same place.
    const Triangle tri(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0));
    const Rectangle plate(tri.Center(), Vector3d(std::sqrt(0.5), 0, 0), Vector3d(0, std::sqrt(0.5), 0));
    const Vector3d s = tri.Center() + Vector3d(1, 2, 5);
    const Vector3d r = tri.Center() + Vector3d(-2, 0, 4);
    for (int law = 0; law < 4; ++law)
    {
        const auto type = static_cast<eDiffuseType>(law);
        EXPECT_NEAR(Diffuse(tri, s, r, 0.03, type), Diffuse(plate, s, r, 0.03, type), 1e-14);
    }
}

TEST(DiffuseScatter, FacetSeenFromBehindLeavesTheResult)
{
    const cd sentinel(1.0, 2.0);
    cd f = sentinel;
    const Rectangle plate = Plate(1.0);
    const Triangle tri(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0));
    EXPECT_FALSE(plate.DiffuseScatter(Vector3d(0, 0, -5), Vector3d(0, 0, 5), 1.0, 0.1,
                                      eDiffuseType::GaussianIsotropic, f));
    EXPECT_FALSE(tri.DiffuseScatter(Vector3d(0, 0, 5), Vector3d(3, 0.2, 0), 1.0, 0.1,
                                    eDiffuseType::GaussianIsotropic, f));
    EXPECT_EQ(f, sentinel);
}
