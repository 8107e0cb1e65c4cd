/*
 * Checks the flat, sine and Perlin sea floors against values worked out by hand or from a separate
 * noise generator. The tests that build a floor set its dimensions first, then its shape
 * parameters, then call Generate, and lookups of depth follow SetDepth. Two views of the result
 * are compared: GetUniformGrid gives heights relative to the nominal depth, with rows along y,
 * while Z and ZIndex give world depths, which are the nominal depth minus that height. A
 * LogCounter placed around a call counts the messages it logs.
 */
#include <gtest/gtest.h>

#include "environment/BathymetryKinds.h"
#include "environment/BathymetryPerlin.h"
#include "environment/PerlinNoise.h"

#include "environment/LogCounter.h"
#include "support/TempFolder.h"

#include <cmath>

using talv::eReverbInterp;
using talv::test::LogCounter;

// The step form keeps trunc(10 / 3) + 1 = 4 columns, whose last sample is at x = 9, and stores a
// limit one step further, 4 * 3 = 12. The triangles and the uniform grid span these stored limits,
// not the 10 and 4 passed in.
TEST(BathymetryFlat, LevelFloorAtNominalDepth)
{
    talv::BathymetryFlat b;
    EXPECT_EQ(b.Name(), "Flat");
    ASSERT_TRUE(b.SetDimensions(3.0, 2.0, 0.0, 0.0, 10.0, 4.0)); // nX = 4, stored xmax = 12; nY = 3, ymax = 6
    // Counting starts after SetDimensions, so the dimensions note expected below has to come from
    // Generate.
    LogCounter log;
    ASSERT_TRUE(b.Generate());
    EXPECT_TRUE(static_cast<bool>(b));
    EXPECT_EQ(log.Notes("Bathymetry Flat - Finished generating bathymetry"), 1);
    EXPECT_EQ(
        log.Notes("Bathymetry dimensions set to x=(0.000,12.000)m and y=(0.000,6.000)m with size 4x3  ["), 1);
    ASSERT_TRUE(b.SetDepth(35.0));
    double z = 0;
    ASSERT_TRUE(b.Z(7.3, 2.2, z, eReverbInterp::Bilinear));
    EXPECT_EQ(z, 35.0);

    // Two triangles over the stored limits at depth D, normals toward -z.
    const auto tris = b.Triangles();
    ASSERT_EQ(tris.size(), 2u);
    EXPECT_EQ(tris[0].P1(), Eigen::Vector3d(0, 0, 35));
    EXPECT_EQ(tris[0].P2(), Eigen::Vector3d(0, 6, 35));
    EXPECT_EQ(tris[0].P3(), Eigen::Vector3d(12, 6, 35));
    EXPECT_EQ(tris[1].P1(), Eigen::Vector3d(12, 6, 35));
    EXPECT_EQ(tris[1].P2(), Eigen::Vector3d(12, 0, 35));
    EXPECT_EQ(tris[1].P3(), Eigen::Vector3d(0, 0, 35));
    // The corner order sets the sign: (P2 - P1) x (P3 - P1) = (0, 6, 0) x (12, 6, 0) = (0, 0,
    // -72), which points toward -z. Swapping two corners would flip the normal.
    EXPECT_EQ(tris[0].Normal(), Eigen::Vector3d(0, 0, -1));
    EXPECT_EQ(tris[1].Normal(), Eigen::Vector3d(0, 0, -1));
    const auto basic = b.TrianglesBasic();
    ASSERT_EQ(basic.size(), 2u);
    EXPECT_EQ(basic[0].p3[0], 12.0f);
    EXPECT_EQ(basic[1].normal[2], -1.0f);

    const talv::Angle a(17.0);
    // A level floor hands back the angle it is given, whatever the two positions are.
    EXPECT_EQ(b.RelativeAngle(a, Eigen::Vector3d(1, 2, 3), Eigen::Vector2d(1, 1)).deg(), 17.0);
    // Two coordinates per axis are enough for a plane, and the heights are relative, so they are 0
    // and not 35.
    auto [xs, ys, m] = b.GetUniformGrid();
    EXPECT_EQ(xs, (std::vector<double>{0.0, 12.0}));
    EXPECT_EQ(ys, (std::vector<double>{0.0, 6.0}));
    EXPECT_EQ(m, Eigen::MatrixXd::Zero(2, 2));
}

TEST(BathymetrySine, RipplesFollowTheFormula)
{
    talv::BathymetrySine b;
    EXPECT_EQ(b.Name(), "Sine");
    EXPECT_EQ(b.Height(), 0.01);
    EXPECT_EQ(b.Spacing(), 1.0);
    ASSERT_TRUE(b.SetDimensions(11u, 9u, 0.25, 0.25, 0.0, 0.0));
    ASSERT_TRUE(b.SetHeight(2.0));
    ASSERT_TRUE(b.SetSpacing(4.0));
    ASSERT_TRUE(b.SetOrientation(talv::Angle(90.0)));
    ASSERT_TRUE(b.SetPhase(talv::Angle(30.0)));
    ASSERT_TRUE(b.Generate());
    ASSERT_TRUE(b.SetDepth(10.0));
    // Orientation 90 degrees: h = 2 sin(2 pi / 4 * (-x) + 30 deg); at x = 0.5: 2 sin(-pi/4 + pi/6).
    auto [xs, ys, m] = b.GetUniformGrid();
    ASSERT_EQ(m.rows(), 9);
    ASSERT_EQ(m.cols(), 11);
    const double pi = std::acos(-1.0);
    // Row 3, column 2 is x = 2 * 0.25 = 0.5, where h = 2 sin(-15 deg) = -0.518. The 1e-12
    // tolerance demands double precision from the matrix.
    EXPECT_NEAR(m(3, 2), 2.0 * std::sin(-pi / 4 + pi / 6), 1e-12);
    EXPECT_NEAR(m(7, 2), m(3, 2), 1e-12); // independent of y
    double z = 0;
    ASSERT_TRUE(b.ZIndex(2, 5, z));
    // Depth grows downward, so the negative height makes the floor deeper here: 10 + 0.518 =
    // 10.518.
    EXPECT_NEAR(z, 10.0 - 2.0 * std::sin(-pi / 4 + pi / 6), 1e-6);
}

TEST(BathymetrySine, DefaultsStayWithinTheirAmplitude)
{
    talv::BathymetrySine b;
    ASSERT_TRUE(b.SetDimensions(0.1, 0.1, 0.0, 0.0, 3.0, 3.0));
    ASSERT_TRUE(b.Generate());
    ASSERT_TRUE(b.SetDepth(20.0));
    double lo = 1e9, hi = -1e9;
    // 3 m in steps of 0.1 m gives 31 samples per axis, so these loops visit the whole grid.
    for (int iy = 0; iy < 31; ++iy)
    {
        for (int ix = 0; ix < 31; ++ix)
        {
            double z = 0;
            ASSERT_TRUE(b.ZIndex(ix, iy, z));
            lo = std::min(lo, z);
            hi = std::max(hi, z);
        }
    }
    // The default height 0.01 is an amplitude, so depths stay within 20 - 0.01 and 20 + 0.01; the
    // 1e-6 leaves room for rounding.
    EXPECT_GE(lo, 19.99 - 1e-6);
    EXPECT_LE(hi, 20.01 + 1e-6);
    EXPECT_LT(lo, 19.995); // the samples reach into both halves of the ripple
    EXPECT_GT(hi, 20.005);
}

TEST(BathymetrySine, RefusedParametersKeepOldValues)
{
    talv::BathymetrySine b;
    LogCounter log;
    EXPECT_FALSE(b.SetHeight(-1.0));
    EXPECT_FALSE(b.SetSpacing(0.0));
    EXPECT_FALSE(b.SetSpacing(-2.0));
    EXPECT_EQ(b.Height(), 0.01);
    EXPECT_EQ(b.Spacing(), 1.0);
    EXPECT_EQ(log.Errors("Bathymetry sine - Height must be >= 0"), 1);
    EXPECT_EQ(log.Errors("Bathymetry sine - Wavelength must be > 0"), 2);
}

// Unlike the sine floor, which refuses bad parameters and returns false, SetParams moves them to
// the nearest limit, warns and still returns true.
TEST(BathymetryPerlin, ParametersClampedWithWarnings)
{
    talv::BathymetryPerlin b;
    EXPECT_EQ(b.Name(), "Perlin");
    struct Case
    {
        double height, frequency;
        unsigned octaves;
        double wantHeight, wantFrequency;
        unsigned wantOctaves;
        const char* warning;
    };
    // Each row breaks exactly one limit, so the count of all Perlin warnings must be 1 as well as
    // the count of the specific text.
    const Case cases[] = {
        {1.0, 4.0, 0, 1.0, 4.0, 1, "Octaves must be in [1, 16] (0 given)"},
        {1.0, 4.0, 17, 1.0, 4.0, 16, "Octaves must be in [1, 16] (17 given)"},
        {1.0, 0.0, 3, 1.0, 1e-3, 3, "Frequency must be >= 1e-3 (0 given)"},
        {-2.0, 4.0, 3, 0.0, 4.0, 3, "Height must be >= 0 (-2 given)"},
    };
    for (const Case& c : cases)
    {
        LogCounter log;
        EXPECT_TRUE(b.SetParams(c.height, c.frequency, c.octaves, 5));
        EXPECT_EQ(b.Height(), c.wantHeight);
        EXPECT_EQ(b.Frequency(), c.wantFrequency);
        EXPECT_EQ(b.Octaves(), c.wantOctaves);
        EXPECT_EQ(log.Warnings("Perlin noise bathymetry - "), 1) << c.warning;
        EXPECT_EQ(log.Warnings(c.warning), 1) << c.warning;
    }
    LogCounter quiet;
    // The limits themselves are allowed values: height 0, frequency 1e-3 and 16 octaves pass
    // without a warning.
    EXPECT_TRUE(b.SetParams(0.0, 1e-3, 16, 0));
    EXPECT_EQ(quiet.Warnings(""), 0);
}

TEST(BathymetryPerlin, ZeroHeightIsFlat)
{
    talv::BathymetryPerlin b;
    ASSERT_TRUE(b.SetDimensions(6u, 5u, 1.0, 1.0, 0.0, 0.0));
    // The height -2 is clamped to 0, which scales the noise away and leaves exactly the nominal
    // depth everywhere.
    b.SetParams(-2.0, 3.0, 4, 11);
    ASSERT_TRUE(b.Generate());
    ASSERT_TRUE(b.SetDepth(40.0));
    for (int iy = 0; iy < 5; ++iy)
    {
        for (int ix = 0; ix < 6; ++ix)
        {
            double z = 0;
            ASSERT_TRUE(b.ZIndex(ix, iy, z));
            EXPECT_EQ(z, 40.0);
        }
    }
}

TEST(BathymetryPerlin, OneOctaveIsScaledNoise)
{
    // nX = 8, nY = 4, frequency 2: sample (ix, iy) reads the noise at (ix * 2 / 8, iy * 2 / 4).
    talv::BathymetryPerlin b;
    ASSERT_TRUE(b.SetDimensions(8u, 4u, 1.0, 1.0, 0.0, 0.0));
    b.SetParams(3.0, 2.0, 1, 1234);
    LogCounter log;
    ASSERT_TRUE(b.Generate());
    EXPECT_EQ(log.Notes("Perlin - Generating bathymetry"), 1);
    EXPECT_EQ(log.Notes("Perlin - Finished generating bathymetry"), 1);
    // A generator seeded like the floor serves as the reference; sample (3, 1), for instance, must
    // be 3 times its noise at (0.75, 0.5).
    siv::BasicPerlinNoise<double> noise;
    noise.reseed(1234u);
    auto [xs, ys, m] = b.GetUniformGrid();
    ASSERT_EQ(m.rows(), 4);
    ASSERT_EQ(m.cols(), 8);
    for (int iy = 0; iy < 4; ++iy)
    {
        for (int ix = 0; ix < 8; ++ix)
        {
            EXPECT_DOUBLE_EQ(m(iy, ix), 3.0 * noise.noise2D(ix * 0.25, iy * 0.5));
        }
    }
    // Lattice points (ix multiple of 4 and iy even) have noise 0.
    EXPECT_EQ(m(2, 4), 0.0);
}

TEST(BathymetryPerlin, OctavesAddHalvedTerms)
{
    talv::BathymetryPerlin b;
    ASSERT_TRUE(b.SetDimensions(5u, 5u, 1.0, 1.0, 0.0, 0.0));
    b.SetParams(1.0, 1.3, 3, 99);
    ASSERT_TRUE(b.Generate());
    siv::BasicPerlinNoise<double> noise(99u);
    auto [xs, ys, m] = b.GetUniformGrid();
    // Sample ix = 3, iy = 2 reads the first octave at (0.78, 0.52). Each further octave doubles
    // the coordinates and halves the weight: 1, 0.5, 0.25.
    const double u = 3 * (1.3 / 5), v = 2 * (1.3 / 5);
    const double expected =
        noise.noise2D(u, v) + 0.5 * noise.noise2D(2 * u, 2 * v) + 0.25 * noise.noise2D(4 * u, 4 * v);
    EXPECT_NEAR(m(2, 3), expected, 1e-12);
}

TEST(BathymetryPerlin, ReproducibleFromSeed)
{
    auto make = [](unsigned seed, unsigned nX)
    {
        talv::BathymetryPerlin b;
        EXPECT_TRUE(b.SetDimensions(nX, 16u, 1.0, 1.0, 0.0, 0.0));
        b.SetParams(2.0, 3.0, 5, seed);
        EXPECT_TRUE(b.Generate());
        return std::get<2>(b.GetUniformGrid());
    };
    const Eigen::MatrixXd a = make(42, 16);
    EXPECT_EQ(a, make(42, 16));
    EXPECT_NE(a, make(43, 16));
    // Twice the samples along x with the same frequency sample the same relief twice as densely.
    const Eigen::MatrixXd dense = make(42, 32);
    for (int iy = 0; iy < 16; ++iy)
    {
        for (int ix = 0; ix < 16; ++ix)
        {
            // Column 2 ix of 32 reads the noise at 2 ix * 3 / 32 = ix * 3 / 16, so columns 10 and
            // 5 both read 0.9375. These fractions are exact in binary, which allows the strict
            // comparison.
            EXPECT_EQ(dense(iy, 2 * ix), a(iy, ix));
        }
    }
}

TEST(BathymetryPerlin, WritesOutputFileOnGenerate)
{
    talv::test::TempFolder tmp;
    talv::BathymetryPerlin b;
    ASSERT_TRUE(b.SetDimensions(4u, 3u, 1.0, 1.0, 0.0, 0.0));
    b.SetParams(1.0, 2.0, 2, 7);
    // The output path has to be set before Generate, since that call writes the file.
    b.SetOutFile(tmp / "floor.txt");
    ASSERT_TRUE(b.Generate());
    const std::string text = talv::test::ReadAll(tmp / "floor.txt");
    // The file opens with the sample counts, x before y.
    EXPECT_EQ(text.substr(0, 4), "4 3\n");
}
