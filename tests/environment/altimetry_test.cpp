#include <gtest/gtest.h>

#include "environment/Altimetry.h"
#include "numerics/Ray.h"

#include "core/Files.h"
#include "environment/LogCounter.h"
#include "support/TempFolder.h"

#include <cmath>
#include <cstdio>

using talv::Altimetry;
using talv::AltimetryFlat;
using talv::AltimetrySine;
using talv::eReverbInterp;
using talv::test::LogCounter;

namespace
{
const double kPi = std::acos(-1.0);

// Sine surface of height 1 and wavelength 4 over x, y in [0, 8) with steps 0.5 (16 x 16 samples).
AltimetrySine MakeSine(double bearingDeg = 0.0, double phaseDeg = 0.0, double speed = 0.0)
{
    AltimetrySine s;
    EXPECT_TRUE(s.SetDimensions(0.5, 0.5, 0.0, 0.0, 7.5, 7.5));
    EXPECT_TRUE(s.SetHeight(1.0));
    EXPECT_TRUE(s.SetSpacing(4.0));
    s.SetOrientation(talv::Angle(bearingDeg));
    s.SetPhase(talv::Angle(phaseDeg));
    s.SetWaveSpeed(talv::Speed(speed));
    EXPECT_TRUE(s.Generate());
    return s;
}

double ZAt(const Altimetry& a, int ix, int iy)
{
    double z = 0;
    EXPECT_TRUE(a.ZIndex(ix, iy, z));
    return z;
}
} // namespace

TEST(Altimetry, LimitsLieOneStepBeyond)
{
    AltimetryFlat a;
    ASSERT_TRUE(a.SetDimensions(3u, 2u, 2.0, 1.0, 10.0, 0.0));
    double dx, dy, xmin, ymin, xmax, ymax;
    a.Dimensions(dx, dy, xmin, ymin, xmax, ymax);
    EXPECT_EQ(xmax, 16.0); // 10 + 3 * 2, not the last sample 14
    EXPECT_EQ(ymax, 2.0);
    ASSERT_TRUE(a.SetDimensions(3.0, 1.0, 0.0, 0.0, 10.0, 1.0));
    unsigned nX, nY;
    a.Dimensions(nX, nY, dx, dy, xmin, ymin);
    EXPECT_EQ(nX, 4u);
    EXPECT_EQ(nY, 2u);
    LogCounter log;
    EXPECT_FALSE(a.SetDimensions(0u, 2u, 1.0, 1.0, 0.0, 0.0));
    EXPECT_FALSE(a.SetDimensions(2u, 2u, 1.0, 0.0, 0.0, 0.0));
    EXPECT_FALSE(a.SetDimensions(1.0, 1.0, 3.0, 0.0, 2.0, 1.0));
    EXPECT_FALSE(a.SetDimensions(65536u, 65537u, 1.0, 1.0, 0.0, 0.0));
    EXPECT_EQ(log.Errors("Altimetry - nX and nY must be >0 (0 and 2 passed)"), 1);
    EXPECT_EQ(log.Errors("Altimetry - dX and dY must be >0 (1 and 0 passed)"), 1);
    EXPECT_EQ(log.Errors("Altimetry - Must have xMin < xMax and yMin < ymax"), 1);
    EXPECT_EQ(log.Errors("Altimetry - Grid of 65536 x 65537 samples is too large"), 1);
    a.Dimensions(nX, nY, dx, dy, xmin, ymin);
    EXPECT_EQ(nX, 4u);
}

TEST(Altimetry, GetIndexTakesTheCell)
{
    AltimetryFlat a;
    ASSERT_TRUE(a.SetDimensions(4u, 2u, 2.0, 1.0, 10.0, 0.0)); // xmax = 18
    unsigned k = 99;
    struct Case
    {
        double x;
        unsigned ix;
    };
    for (const Case& c : {Case{13.0, 1}, Case{14.0 - 5e-9, 2}, Case{18.0, 3}, Case{10.0, 0}})
    {
        ASSERT_TRUE(a.GetIndex(c.x, 0.5, k)) << c.x;
        EXPECT_EQ(k, c.ix) << c.x;
    }
    EXPECT_FALSE(a.GetIndex(18.01, 0.5, k));
    a.SetBoundaryMode(Altimetry::eRepeat);
    ASSERT_TRUE(a.GetIndex(18.0 + 3.0, 0.5, k)); // extent 8: x = 21 is x = 13
    EXPECT_EQ(k, 1u);
}

TEST(Altimetry, OutOfRangeWarnsOnce)
{
    Altimetry::ResetRangeWarnings();
    AltimetryFlat a;
    ASSERT_TRUE(a.SetDimensions(4u, 2u, 1.0, 1.0, 0.0, 0.0));
    ASSERT_TRUE(a.Generate());
    LogCounter log;
    double z = 3, m = 3, p = 3;
    unsigned k = 0;
    EXPECT_FALSE(a.ZRand(-1.0, 0.0, z, m, p, eReverbInterp::Nearest));
    EXPECT_EQ(z, 0.0);
    EXPECT_EQ(m, 0.0);
    EXPECT_FALSE(a.ZRand(-2.0, 0.0, z, m, p, eReverbInterp::Bilinear));
    EXPECT_FALSE(a.GetIndex(9.0, 0.0, k));
    EXPECT_FALSE(a.GetIndex(9.0, 0.0, k));
    EXPECT_EQ(log.Warnings("Altimetry - (x,y) of (-1,0) out of range (0,0) to (4,2)"), 1);
    EXPECT_EQ(log.Warnings("Altimetry - (x,y) of (9,0) out of range"), 1);
    EXPECT_EQ(log.Warnings("out of range"), 2);
}

TEST(Altimetry, SineValues)
{
    const AltimetrySine s = MakeSine();
    EXPECT_EQ(s.Name(), "Sine");
    // Bearing 0: z = sin(2 pi y / 4): 0 on y = 0, 1 on y = 1, whatever x.
    for (int ix : {0, 5, 15})
    {
        EXPECT_NEAR(ZAt(s, ix, 0), 0.0, 1e-7);
        EXPECT_NEAR(ZAt(s, ix, 2), 1.0, 1e-7);
        EXPECT_NEAR(ZAt(s, ix, 1), std::sin(kPi / 4), 1e-7);
    }
    // A phase of 90 degrees makes it a cosine.
    const AltimetrySine c = MakeSine(0.0, 90.0);
    EXPECT_NEAR(ZAt(c, 3, 0), 1.0, 1e-7);
    EXPECT_NEAR(ZAt(c, 3, 4), -1.0, 1e-7); // y = 2: cos(pi)
    // Bearing 90: z = sin(-2 pi x / 4), independent of y.
    const AltimetrySine b = MakeSine(90.0);
    EXPECT_NEAR(ZAt(b, 2, 7), std::sin(-kPi / 2), 1e-7);
    // Bilinear halfway between y = 0 (0) and y = 0.5 (sin(pi/4)).
    double z = 0;
    ASSERT_TRUE(s.Z(1.0, 0.25, z, eReverbInterp::Bilinear));
    EXPECT_NEAR(z, 0.5 * std::sin(kPi / 4), 1e-7);
}

TEST(Altimetry, SineMovesWithTime)
{
    // Speed 0.5 m/s: at t = 2 s the surface is the t = 0 surface moved by 1 m along +y, i.e.
    // two samples.
    AltimetrySine s = MakeSine(0.0, 0.0, 0.5);
    const double before = ZAt(s, 4, 3);
    ASSERT_TRUE(s.SetTime(talv::Time(2.0)));
    EXPECT_NEAR(ZAt(s, 4, 5), before, 1e-7);
    EXPECT_NEAR(ZAt(s, 4, 2), std::sin(2 * kPi / 4 * (1.0 - 1.0)), 1e-7);
    EXPECT_EQ(s.GetTime(), 2.0);

    // Without speed the surface stays; only the magnitudes are drawn again.
    AltimetrySine still = MakeSine();
    double z0, m0, p0, z1, m1, p1;
    ASSERT_TRUE(still.ZRandIndex(3, 3, z0, m0, p0));
    ASSERT_TRUE(still.SetTime(talv::Time(5.0)));
    ASSERT_TRUE(still.ZRandIndex(3, 3, z1, m1, p1));
    EXPECT_EQ(z0, z1);
    EXPECT_NE(m0, m1);
    EXPECT_EQ(p1, 0.0);
}

TEST(Altimetry, SineParametersRefused)
{
    AltimetrySine s;
    ASSERT_TRUE(s.SetHeight(2.0));
    ASSERT_TRUE(s.SetSpacing(3.0));
    LogCounter log;
    EXPECT_FALSE(s.SetHeight(-0.1));
    EXPECT_FALSE(s.SetSpacing(0.0));
    EXPECT_EQ(s.Height(), 2.0);
    EXPECT_EQ(s.Spacing(), 3.0);
    EXPECT_EQ(log.Errors("Altimetry sine - Height must be"), 1);
    EXPECT_EQ(log.Errors("Altimetry sine - Wavelength must be > 0"), 1);
}

TEST(Altimetry, SineNormalsPointOutOfTheWater)
{
    const AltimetrySine s = MakeSine();
    // Normal (dz/dx, dz/dy, -1) / norm from backward differences: at iy = 1 the slope along y is
    // (sin(pi/4) - 0) / 0.5.
    const double g = std::sin(kPi / 4) / 0.5;
    // Over a level point, the grazing angle does not depend on being above or below.
    AltimetryFlat f;
    ASSERT_TRUE(f.SetDimensions(4u, 4u, 1.0, 1.0, 0.0, 0.0));
    ASSERT_TRUE(f.Generate());
    const talv::Angle a(33.0);
    EXPECT_EQ(f.RelativeAngle(a, Eigen::Vector3d(0, 0, 0), Eigen::Vector2d(1, 1)).deg(), 33.0);
    // The base rule on the sine surface: straight above a sample, the angle is that between the
    // vertical and the tilted normal, 90 deg - atan(g), and the same straight below.
    const Eigen::Vector2d q(1.0, 0.5);
    const double expected = kPi / 2 - std::atan(g);
    const double z = ZAt(s, 2, 1);
    EXPECT_NEAR(s.RelativeAngle(a, Eigen::Vector3d(1.0, 0.5, z - 3.0), q).rad(), expected, 1e-6);
    EXPECT_NEAR(s.RelativeAngle(a, Eigen::Vector3d(1.0, 0.5, z + 3.0), q).rad(), expected, 1e-6);
}

TEST(Altimetry, SwellFaceTowardTheSonarGrazesSteeper)
{
    // A 0.5 m swell of 10 m wavelength varying along y, z = 0.5 sin(2 pi y / 10); sonar 10 m deep at
    // the origin, patches 50 m and 55 m out along y. At y = 50 the surface descends away from the
    // sonar (slope dz/dy = +0.5 * 2 pi / 10 = 0.314), so its underside faces the sonar; at y = 55 the
    // slope is -0.314 and the face turns away. With b = (0, -50) and d = 10 the grazing angle is
    // asin(|d - g b_y| / (r sqrt(1 + g^2))), r = sqrt(50^2 + 10^2):
    //   facing:  (10 + 15.708) / (50.990 * 1.04817) = 0.4810 -> 28.75 deg
    //   away:    |10 - 15.708| / (50.990 * 1.04817) = 0.1068 ->  6.13 deg
    // (a level surface would give atan(10 / 50) = 11.31 deg).
    AltimetrySine s;
    ASSERT_TRUE(s.SetDimensions(0.5, 0.001, -1.0, 45.0, 1.0, 56.0));
    ASSERT_TRUE(s.SetHeight(0.5));
    ASSERT_TRUE(s.SetSpacing(10.0));
    ASSERT_TRUE(s.Generate());
    const talv::Angle unused;
    const Eigen::Vector3d sonarFacing(0.0, 0.0, 10.0);
    EXPECT_NEAR(s.RelativeAngle(unused, sonarFacing, Eigen::Vector2d(0.0, 50.0)).deg(), 28.75, 0.05);
    // The same geometry 55 m out: sonar still 50 m away along -y.
    const Eigen::Vector3d sonarAway(0.0, 5.0, 10.0);
    EXPECT_NEAR(s.RelativeAngle(unused, sonarAway, Eigen::Vector2d(0.0, 55.0)).deg(), 6.13, 0.05);
}

TEST(Altimetry, FlatSurfaceIntersect)
{
    AltimetryFlat f;
    EXPECT_EQ(f.Name(), "Flat");
    double t = 0;
    ASSERT_TRUE(f.Intersect(talv::Ray(Eigen::Vector3d(0, 0, -1), Eigen::Vector3d(1, 0, 2)), t));
    EXPECT_DOUBLE_EQ(t, 0.5); // -(-1) / 2
    ASSERT_TRUE(f.Intersect(talv::Ray(Eigen::Vector3d(3, 1, 6), Eigen::Vector3d(0, 0, -4)), t));
    EXPECT_DOUBLE_EQ(t, 1.5);
    EXPECT_EQ(talv::Ray(Eigen::Vector3d(3, 1, 6), Eigen::Vector3d(0, 0, -4)).PointAtT(t).z(), 0.0);
    EXPECT_FALSE(f.Intersect(talv::Ray(Eigen::Vector3d(0, 0, -1), Eigen::Vector3d(0, 0, -1)), t));
    EXPECT_EQ(t, -1.0);
    EXPECT_FALSE(f.Intersect(talv::Ray(Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(0, 0, 1)), t));
    // The sine surface keeps the base rule: no crossing reported.
    AltimetrySine s;
    t = 0;
    EXPECT_FALSE(s.Intersect(talv::Ray(Eigen::Vector3d(0, 0, -1), Eigen::Vector3d(0, 0, 2)), t));
    EXPECT_EQ(t, -1.0);
}

TEST(Altimetry, FlatSurfaceFields)
{
    AltimetryFlat f;
    ASSERT_TRUE(f.SetDimensions(3u, 2u, 1.0, 1.0, 0.0, 0.0));
    LogCounter log;
    ASSERT_TRUE(f.Generate());
    EXPECT_TRUE(static_cast<bool>(f));
    EXPECT_EQ(log.Notes("Altimetry Flat - Finished generating Altimetry"), 1);
    EXPECT_EQ(log.Notes("Altimetry dimensions set to x=(0.000,3.000)m and y=(0.000,2.000)m with size 3x2  ["),
              1);
    double z = 1, m0 = 0, p = 1;
    ASSERT_TRUE(f.ZRand(2.5, 1.5, z, m0, p, eReverbInterp::Nearest));
    EXPECT_EQ(z, 0.0);
    EXPECT_EQ(p, 0.0);
    ASSERT_TRUE(f.SetTime(talv::Time(1.0)));
    double m1 = 0;
    ASSERT_TRUE(f.ZRand(2.5, 1.5, z, m1, p, eReverbInterp::Nearest));
    EXPECT_NE(m0, m1);
    auto [xs, ys, m] = f.GetUniformGrid();
    EXPECT_EQ(xs, (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(m, Eigen::MatrixXd::Zero(2, 2));
}

TEST(Altimetry, WriteFileIsTextElevation)
{
    talv::test::TempFolder tmp;
    AltimetrySine s;
    ASSERT_TRUE(s.SetDimensions(2u, 2u, 1.0, 1.0, 0.0, 0.0));
    s.SetHeight(0.5);
    s.SetSpacing(4.0);
    s.SetPhase(talv::Angle(90.0)); // z = 0.5 cos(pi y / 2): 0.5 at y = 0, 0 at y = 1 (rounded)
    s.SetOutFile(tmp / "surface.h5");
    ASSERT_TRUE(s.Generate());
    const std::string text = talv::test::ReadAll(tmp / "surface.h5");
    // Text form whatever the extension; elevation = -z; rows from the largest y down.
    ASSERT_EQ(text.substr(0, 12), "2 2\n0 1\n0 1\n");
    EXPECT_EQ(text.substr(text.size() - 10), "-0.5\n-0.5\n");

    // At a time other than 0 nothing is written.
    std::remove((tmp / "surface.h5").c_str());
    ASSERT_TRUE(s.SetTime(talv::Time(1.0)));
    ASSERT_TRUE(s.Generate());
    EXPECT_FALSE(talv::FileExists(tmp / "surface.h5"));
}

TEST(Altimetry, RepeatModeAndIndexLookups)
{
    AltimetrySine s = MakeSine();
    s.SetBoundaryMode(Altimetry::eRepeat);
    double z0 = 0, z1 = 0;
    // Extent 8 m: (x, y + 8) is (x, y).
    ASSERT_TRUE(s.Z(1.0, 1.0, z0, eReverbInterp::Nearest));
    ASSERT_TRUE(s.Z(1.0, 9.0, z1, eReverbInterp::Nearest));
    EXPECT_EQ(z0, z1);
    ASSERT_TRUE(s.ZIndex(-1, -14, z1)); // (15, 2)
    EXPECT_NEAR(z1, 1.0, 1e-7);
    double x, y;
    ASSERT_TRUE(s.IndicesToCoords(16, -1, x, y));
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 7.5);
    std::vector<double> xs, ys;
    talv::SBoundingBox<int> box;
    ASSERT_TRUE(s.GetGridEntries(-1.0, 1.0, 0.0, 0.5, xs, ys, box));
    EXPECT_EQ(box.x0, -2); // unclamped in repeat mode
    s.SetBoundaryMode(Altimetry::eClip);
    ASSERT_TRUE(s.GetGridEntries(-1.0, 1.0, 0.0, 0.5, xs, ys, box));
    EXPECT_EQ(box.x0, 0);
    EXPECT_EQ(xs, (std::vector<double>{0.0, 0.5, 1.0}));
    EXPECT_FALSE(s.ZIndex(16, 0, z1));
}
