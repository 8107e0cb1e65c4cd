#include <gtest/gtest.h>

#include "environment/Bathymetry.h"
#include "numerics/PhysicalTypes.h"
#include "numerics/Random.h"

#include "core/os/MemoryBudget.h"
#include "environment/LogCounter.h"
#include "support/Sanitizers.h"

#include <omp.h>

#include <cmath>
#include <cstdint>
#include <new>
#include <optional>

#include <functional>
#include <sys/resource.h>

using talv::Bathymetry;
using talv::eReverbInterp;

namespace
{
// A sea floor whose relative heights come from a function of the sample indices.
class IndexBathy : public Bathymetry
{
public:
    std::function<float(unsigned ix, unsigned iy)> height = [](unsigned, unsigned) { return 0.0f; };

    std::string Name() const override { return "Test"; }
    bool Generate() override
    {
        for (unsigned iy = 0; iy < m_Grid.nY; ++iy)
        {
            for (unsigned ix = 0; ix < m_Grid.nX; ++ix)
            {
                m_RelHeight[ix + iy * m_Grid.nX] = height(ix, iy);
            }
        }
        m_bInitialised = DefaultGen(false);
        return m_bInitialised;
    }
    std::tuple<std::vector<double>, std::vector<double>, Eigen::MatrixXd> GetUniformGrid() const override
    {
        return {m_Grid.xCoords, m_Grid.yCoords, RelHeightMatrix()};
    }
    const std::vector<Eigen::Vector3d>& Normals() const { return m_Normals; }
    const std::vector<float>& Phases() const { return m_RandPhase; }
};

// 4 x 3 samples, dx = 2, dy = 1, from (10, -1); h = 0.5 ix + 3 iy; D = 100, so z = 100 - h.
IndexBathy MakePlane()
{
    IndexBathy b;
    EXPECT_TRUE(b.SetDimensions(4u, 3u, 2.0, 1.0, 10.0, -1.0));
    b.height = [](unsigned ix, unsigned iy) { return 0.5f * float(ix) + 3.0f * float(iy); };
    EXPECT_TRUE(b.Generate());
    EXPECT_TRUE(b.SetDepth(100.0));
    return b;
}
} // namespace

TEST(Bathymetry, DimensionFormsStoreTheirLimits)
{
    IndexBathy byCounts;
    ASSERT_TRUE(byCounts.SetDimensions(3u, 5u, 2.0, 1.0, 10.0, 0.0));
    double dx, dy, xmin, ymin, xmax, ymax;
    byCounts.Dimensions(dx, dy, xmin, ymin, xmax, ymax);
    EXPECT_DOUBLE_EQ(xmax, 14.0); // last sample: 10 + (3 - 1) * 2
    EXPECT_DOUBLE_EQ(ymax, 4.0);

    IndexBathy bySteps;
    ASSERT_TRUE(bySteps.SetDimensions(2.0, 1.0, 10.0, 0.0, 14.0, 4.0));
    unsigned nX, nY;
    bySteps.Dimensions(nX, nY, dx, dy, xmin, ymin);
    EXPECT_EQ(nX, 3u);
    EXPECT_EQ(nY, 5u);
    talv::SBoundingBox<double> box;
    bySteps.Dimensions(dx, dy, box);
    EXPECT_DOUBLE_EQ(box.x1, 16.0); // one step beyond the last sample: 10 + 3 * 2
    EXPECT_DOUBLE_EQ(box.y1, 5.0);
    EXPECT_DOUBLE_EQ(box.x0, 10.0);

    // trunc(10 / 3) + 1 = 4 samples.
    ASSERT_TRUE(bySteps.SetDimensions(3.0, 3.0, 0.0, 0.0, 10.0, 10.0));
    bySteps.Dimensions(nX, nY, dx, dy, xmin, ymin);
    EXPECT_EQ(nX, 4u);
    std::vector<double> xs, ys;
    bySteps.GetXYCoords(xs, ys);
    EXPECT_EQ(xs, (std::vector<double>{0.0, 3.0, 6.0, 9.0}));
}

TEST(Bathymetry, RepeatPeriodFollowsTheForm)
{
    // By counts the period is (n - 1) * step, by steps n * step: a lookup one period on lands on
    // the first sample in both.
    IndexBathy byCounts, bySteps;
    ASSERT_TRUE(byCounts.SetDimensions(3u, 3u, 2.0, 2.0, 10.0, 0.0));
    ASSERT_TRUE(bySteps.SetDimensions(2.0, 2.0, 10.0, 0.0, 14.0, 4.0));
    for (IndexBathy* b : {&byCounts, &bySteps})
    {
        b->height = [](unsigned ix, unsigned) { return float(ix + 1); };
        ASSERT_TRUE(b->Generate());
        b->SetBoundaryMode(Bathymetry::eRepeat);
    }
    double z = 0;
    ASSERT_TRUE(byCounts.Z(10.0 + 4.0, 0.0, z, eReverbInterp::Nearest));
    EXPECT_EQ(z, -1.0);
    ASSERT_TRUE(bySteps.Z(10.0 + 6.0, 0.0, z, eReverbInterp::Nearest));
    EXPECT_EQ(z, -1.0);
}

TEST(Bathymetry, RefusedDimensionsLeaveGridUnchanged)
{
    IndexBathy b;
    ASSERT_TRUE(b.SetDimensions(3u, 3u, 1.0, 1.0, 0.0, 0.0));
    struct Case
    {
        unsigned nX, nY;
        double dx, dy;
    };
    for (const Case& c : {Case{0, 3, 1, 1}, Case{3, 0, 1, 1}, Case{3, 3, 0, 1}, Case{3, 3, 1, -1},
                          Case{3, 3, std::nan(""), 1}})
    {
        EXPECT_FALSE(b.SetDimensions(c.nX, c.nY, c.dx, c.dy, 5.0, 5.0));
    }
    EXPECT_FALSE(b.SetDimensions(1.0, 1.0, 5.0, 0.0, 5.0, 1.0)); // xmin == xmax
    EXPECT_FALSE(b.SetDimensions(1.0, 1.0, 0.0, 2.0, 1.0, 1.0)); // ymin > ymax
    unsigned nX, nY;
    double dx, dy, xmin, ymin;
    b.Dimensions(nX, nY, dx, dy, xmin, ymin);
    EXPECT_EQ(nX, 3u);
    EXPECT_EQ(xmin, 0.0);
    EXPECT_EQ(dx, 1.0);
}

TEST(Bathymetry, OversizedGridsAreRefused)
{
    IndexBathy b;
    ASSERT_TRUE(b.SetDimensions(3u, 3u, 1.0, 1.0, 0.0, 0.0));
    // 65536 * 65537 samples do not fit a 32-bit index.
    EXPECT_FALSE(b.SetDimensions(65536u, 65537u, 1.0, 1.0, 0.0, 0.0));
    // 65000 * 65000 samples fit the index but need about 169 GB.
    EXPECT_FALSE(b.SetDimensions(65000u, 65000u, 1.0, 1.0, 0.0, 0.0));
    // By steps: 1e12 m in steps of 1 m.
    EXPECT_FALSE(b.SetDimensions(1.0, 1.0, 0.0, 0.0, 1e12, 10.0));
    unsigned nX, nY;
    double dx, dy, xmin, ymin;
    b.Dimensions(nX, nY, dx, dy, xmin, ymin);
    EXPECT_EQ(nX, 3u);
    EXPECT_EQ(nY, 3u);
    double z = -1;
    EXPECT_TRUE(b.ZIndex(2, 2, z));
}

namespace
{

// In the death test's own process: a grid of 2,000 x 2,000 samples, whose layers (16 MB each) the
// address space, limited to 8 MiB beyond what is mapped, cannot hold. Exit codes: 100 the refusal left as
// the run's shortage (std::bad_alloc); 4 a set-up error (false); 0 the grid was made; 3 no limit was set.
[[noreturn]] void GridRefused()
{
    const std::optional<std::uint64_t> mapped = talv::os::MappedBytes();
    const rlimit space{mapped.value_or(0) + (std::uint64_t{8} << 20), RLIM_INFINITY};
    if (!mapped || setrlimit(RLIMIT_AS, &space) != 0)
        std::_Exit(3);
    int code = 0;
    try
    {
        IndexBathy b;
        code = b.SetDimensions(2000u, 2000u, 1.0, 1.0, 0.0, 0.0) ? 0 : 4;
    }
    catch (const std::bad_alloc&)
    {
        code = 100;
    }
    std::_Exit(code);
}

} // namespace

// A grid the allocator refuses is the run's shortage (out of memory, exit code 100), never a grid the
// set-up refuses (4): the height field lets the refusal through.
TEST(BathymetryDeathTest, AGridTheAllocatorRefusesIsTheRunsShortage)
{
    if (talv::test::kSanitizedBuild)
        GTEST_SKIP() << "the sanitizer's allocator reports a refused allocation itself and ends the process, "
                        "where the plain one throws std::bad_alloc";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(GridRefused(), ::testing::ExitedWithCode(100), "");
}

TEST(Bathymetry, NearestAndBilinearLookups)
{
    const IndexBathy b = MakePlane();
    struct Case
    {
        double x, y;
        eReverbInterp interp;
        double z; // 100 - h at the point
    };
    const Case cases[] = {
        // Nearest rounds half away from zero: x = 13 is ix = 1.5 -> 2, h = 1.
        {13.0, -1.0, eReverbInterp::Nearest, 99.0},
        {11.0, -1.0, eReverbInterp::Nearest, 99.5},  // ix = 0.5 -> 1
        {10.9, -0.6, eReverbInterp::Nearest, 100.0}, // ix = 0.45 -> 0, iy = 0.4 -> 0
        {16.0, 1.0, eReverbInterp::Nearest, 92.5},   // last sample: h = 1.5 + 6
        // Bilinear mixes ix = 1 and 2 equally at x = 13: h = 0.75.
        {13.0, -1.0, eReverbInterp::Bilinear, 99.25},
        // h is linear in the indices, so bilinear is exact: ix = 0.65, iy = 0.6, h = 0.325 + 1.8.
        {11.3, -0.4, eReverbInterp::Bilinear, 97.875},
        {16.0, 1.0, eReverbInterp::Bilinear, 92.5},
    };
    for (const Case& c : cases)
    {
        double z = 0;
        ASSERT_TRUE(b.Z(c.x, c.y, z, c.interp)) << c.x << ", " << c.y;
        EXPECT_NEAR(z, c.z, 1e-5) << c.x << ", " << c.y;
    }
    unsigned k = 99;
    ASSERT_TRUE(b.GetIndex(13.0, 0.5, k)); // ix 2, iy round(1.5) = 2
    EXPECT_EQ(k, 2u + 2u * 4u);
}

TEST(Bathymetry, ClipModeRefusesOutsidePoints)
{
    const IndexBathy b = MakePlane();
    double z = 5, mag = 5, phase = 5;
    EXPECT_FALSE(b.ZRand(16.001, 0.0, z, mag, phase, eReverbInterp::Nearest));
    EXPECT_EQ(z, 0.0);
    EXPECT_EQ(mag, 0.0);
    EXPECT_EQ(phase, 0.0);
    EXPECT_FALSE(b.Z(12.0, -1.5, z, eReverbInterp::Bilinear));
    EXPECT_FALSE(b.Z(std::nan(""), 0.0, z, eReverbInterp::Bilinear));
    unsigned k = 0;
    EXPECT_FALSE(b.GetIndex(9.0, 0.0, k));
    EXPECT_FALSE(b.ZIndex(4, 0, z));
    EXPECT_FALSE(b.ZIndex(0, -1, z));
    double x = 7, y = 7;
    EXPECT_FALSE(b.IndicesToCoords(-1, 0, x, y));
    EXPECT_EQ(x, 7.0);
}

TEST(Bathymetry, RepeatModeWraps)
{
    IndexBathy b = MakePlane();
    b.SetBoundaryMode(Bathymetry::eRepeat);
    EXPECT_EQ(b.BoundaryMode(), Bathymetry::eRepeat);
    double z = 0;
    // extentX = 6: x = 10 + 6 wraps to the first column (h = 0 in row 0).
    ASSERT_TRUE(b.Z(16.0, -1.0, z, eReverbInterp::Nearest));
    EXPECT_EQ(z, 100.0);
    // x = 6 lies one period before x = 12 (ix 1); y = 1 is one period (2) after y = -1 (iy 0).
    ASSERT_TRUE(b.Z(6.0, 1.0, z, eReverbInterp::Nearest));
    EXPECT_EQ(z, 99.5);
    // Index -1 is the last column: h = 1.5.
    ASSERT_TRUE(b.ZIndex(-1, 0, z));
    EXPECT_EQ(z, 98.5);
    ASSERT_TRUE(b.ZIndex(4, 3, z)); // (0, 0)
    EXPECT_EQ(z, 100.0);
    double x, y;
    ASSERT_TRUE(b.IndicesToCoords(-1, -1, x, y));
    EXPECT_EQ(x, 16.0);
    EXPECT_EQ(y, 1.0);
    // CoordsFromIndex never wraps.
    EXPECT_FALSE(b.CoordsFromIndex(-1, 0, x, y));
    ASSERT_TRUE(b.CoordsFromIndex(3, 2, x, y));
    EXPECT_EQ(x, 16.0);
}

TEST(Bathymetry, GridEntries)
{
    IndexBathy b = MakePlane();
    std::vector<double> xs, ys;
    int ix0, ix1, iy0, iy1;
    ASSERT_TRUE(b.GetGridEntries(-100, 100, -100, 100, xs, ys, ix0, ix1, iy0, iy1, false));
    EXPECT_EQ(ix0, 0);
    EXPECT_EQ(ix1, 3);
    EXPECT_EQ(iy0, 0);
    EXPECT_EQ(iy1, 2);
    EXPECT_EQ(xs, (std::vector<double>{10, 12, 14, 16}));
    EXPECT_EQ(ys, (std::vector<double>{-1, 0, 1}));

    // Wrapping asked for in clip mode still clamps.
    talv::SBoundingBox<int> box;
    ASSERT_TRUE(b.GetGridEntries(8.0, 18.0, -1.0, 0.0, xs, ys, box, true));
    EXPECT_EQ(box.x0, 0);
    EXPECT_EQ(box.x1, 3);

    // In repeat mode with wrap the indices leave the grid: x = 8 is index -1, x = 18 index 4.
    b.SetBoundaryMode(Bathymetry::eRepeat);
    ASSERT_TRUE(b.GetGridEntries(8.0, 18.0, -1.0, 0.0, xs, ys, box, true));
    EXPECT_EQ(box.x0, -1);
    EXPECT_EQ(box.x1, 4);
    EXPECT_EQ(xs, (std::vector<double>{8, 10, 12, 14, 16, 18}));
    EXPECT_EQ(box.y0, 0);
    EXPECT_EQ(box.y1, 1);
}

TEST(Bathymetry, DepthSetsWorldDepths)
{
    IndexBathy b;
    ASSERT_TRUE(b.SetDimensions(3u, 2u, 1.0, 1.0, 0.0, 0.0));
    b.height = [](unsigned, unsigned) { return 1.0f; };
    ASSERT_TRUE(b.Generate());
    ASSERT_TRUE(b.SetDepth(50.0));
    double z = 0;
    ASSERT_TRUE(b.ZIndex(2, 1, z));
    EXPECT_EQ(z, 49.0);
    EXPECT_FALSE(b.SetDepth(-1.0));
    EXPECT_EQ(b.Depth(), 50.0);
    ASSERT_TRUE(b.ZIndex(0, 0, z));
    EXPECT_EQ(z, 49.0);
    ASSERT_TRUE(b.SetDepth(talv::Length(20.0)));
    ASSERT_TRUE(b.ZIndex(0, 0, z));
    EXPECT_EQ(z, 19.0);
}

TEST(Bathymetry, NormalsOfAPlane)
{
    // h = 0.5 ix + 3 iy with dx = 2, dy = 1: dh/dx = 0.25, dh/dy = 3, so the upward normal is
    // (-0.25, -3, 1) / sqrt(0.0625 + 9 + 1) at every sample, edges included.
    const IndexBathy b = MakePlane();
    const double s = std::sqrt(10.0625);
    ASSERT_EQ(b.Normals().size(), 12u);
    for (const Eigen::Vector3d& n : b.Normals())
    {
        EXPECT_NEAR(n.x(), -0.25 / s, 1e-12);
        EXPECT_NEAR(n.y(), -3.0 / s, 1e-12);
        EXPECT_NEAR(n.z(), 1.0 / s, 1e-12);
    }
}

TEST(Bathymetry, RelativeAngleOverLevelFloor)
{
    IndexBathy b;
    ASSERT_TRUE(b.SetDimensions(5u, 5u, 1.0, 1.0, 0.0, 0.0));
    ASSERT_TRUE(b.Generate());
    ASSERT_TRUE(b.SetDepth(30.0));
    // A point 4 m above the floor and 3 m off horizontally: sin(angle) = 4 / 5.
    const Eigen::Vector2d q(2.0, 2.0);
    const talv::Angle up = b.RelativeAngle(talv::Angle(), Eigen::Vector3d(5.0, 2.0, 26.0), q);
    EXPECT_NEAR(up.rad(), std::asin(0.8), 1e-12);
    const talv::Angle down = b.RelativeAngle(talv::Angle(), Eigen::Vector3d(5.0, 2.0, 34.0), q);
    EXPECT_NEAR(down.rad(), -std::asin(0.8), 1e-12);
    // Outside the grid: 0.
    EXPECT_EQ(b.RelativeAngle(talv::Angle(), Eigen::Vector3d(5.0, 2.0, 26.0), Eigen::Vector2d(-9, 0)).rad(),
              0.0);
}

TEST(Bathymetry, MeshOfTwoByTwoGrid)
{
    IndexBathy b;
    ASSERT_TRUE(b.SetDimensions(2u, 2u, 1.0, 1.0, 0.0, 0.0));
    b.height = [](unsigned ix, unsigned iy) { return float(ix + 2 * iy); };
    ASSERT_TRUE(b.Generate());
    ASSERT_TRUE(b.SetDepth(10.0)); // z: P(0,0) 10, P(1,0) 9, P(0,1) 8, P(1,1) 7
    const auto tris = b.Triangles();
    ASSERT_EQ(tris.size(), 2u);
    EXPECT_EQ(tris[0].P1(), Eigen::Vector3d(0, 0, 10));
    EXPECT_EQ(tris[0].P2(), Eigen::Vector3d(1, 1, 7));
    EXPECT_EQ(tris[0].P3(), Eigen::Vector3d(0, 1, 8));
    EXPECT_EQ(tris[1].P1(), Eigen::Vector3d(1, 1, 7));
    EXPECT_EQ(tris[1].P2(), Eigen::Vector3d(0, 0, 10));
    EXPECT_EQ(tris[1].P3(), Eigen::Vector3d(1, 0, 9));
    // First: (1, 1, -3) x (0, 1, -2) = (1, 2, 1); second: (-1, -1, 3) x (0, -1, 2) = (1, 2, 1).
    const Eigen::Vector3d n = Eigen::Vector3d(1, 2, 1) / std::sqrt(6.0);
    for (const auto& t : tris)
    {
        EXPECT_NEAR((t.Normal() - n).norm(), 0.0, 1e-12);
    }
    const auto basic = b.TrianglesBasic();
    ASSERT_EQ(basic.size(), 2u);
    EXPECT_EQ(basic[1].p3[0], 1.0f);
    EXPECT_EQ(basic[1].p3[2], 9.0f);
    EXPECT_NEAR(basic[0].normal[2], 1.0 / std::sqrt(6.0), 1e-7);
}

TEST(Bathymetry, MeshSlotsFollowCells)
{
    IndexBathy b;
    ASSERT_TRUE(b.SetDimensions(4u, 3u, 1.0, 2.0, 0.0, 0.0));
    ASSERT_TRUE(b.Generate());
    const auto tris = b.TrianglesBasic();
    ASSERT_EQ(tris.size(), 2u * 3u * 2u);
    // Cell (ix 2, iy 1) is c = 2 + 1 * 3 = 5: slot 10 starts at P(2, 1) = (2, 2).
    EXPECT_EQ(tris[10].p1[0], 2.0f);
    EXPECT_EQ(tris[10].p1[1], 2.0f);
    EXPECT_EQ(tris[11].p3[0], 3.0f); // P(3, 1)
    EXPECT_EQ(tris[11].p3[1], 2.0f);
    for (const auto& t : tris)
    {
        EXPECT_EQ(t.normal[2], 1.0f);
    }
}

TEST(Bathymetry, MeshRefusesSingleRow)
{
    IndexBathy b;
    ASSERT_TRUE(b.SetDimensions(4u, 1u, 1.0, 1.0, 0.0, 0.0));
    ASSERT_TRUE(b.Generate());
    EXPECT_TRUE(b.Triangles().empty());
    EXPECT_TRUE(b.TrianglesBasic().empty());
}

TEST(Bathymetry, RandomFieldsReproducibleFromSeed)
{
    IndexBathy a, b, c;
    for (IndexBathy* x : {&a, &b, &c})
    {
        ASSERT_TRUE(x->SetDimensions(8u, 6u, 1.0, 1.0, 0.0, 0.0));
    }
    a.SetRandomSeed(77);
    b.SetRandomSeed(77);
    c.SetRandomSeed(78);
    for (IndexBathy* x : {&a, &b, &c})
    {
        ASSERT_TRUE(x->Generate());
    }
    std::size_t nX = 0, nY = 0;
    const std::vector<float> magA = a.GetRandomMag(nX, nY);
    EXPECT_EQ(nX, 8u);
    EXPECT_EQ(nY, 6u);
    EXPECT_EQ(magA, b.GetRandomMag(nX, nY));
    EXPECT_NE(magA, c.GetRandomMag(nX, nY));
    // Without random phases every phase is 0 and the magnitudes are the source's standard
    // Gaussian draws in index order.
    for (float p : a.Phases())
    {
        EXPECT_EQ(p, 0.0f);
    }
    talv::Random ref;
    ref.SetSeed(77);
    std::vector<float> expected(48);
    ref.GetGaussianArray(expected);
    EXPECT_EQ(magA, expected);

    // With random phases: uniform on [0, 2 pi), not all equal.
    ASSERT_TRUE(a.SetDefaultRandom(true));
    float lo = 10, hi = -10;
    for (float p : a.Phases())
    {
        lo = std::min(lo, p);
        hi = std::max(hi, p);
    }
    EXPECT_GE(lo, 0.0f);
    EXPECT_LT(hi, 6.2831855f);
    EXPECT_GT(hi - lo, 1.0f);
}

namespace
{
class RowGen : public talv::IBathyMagGen
{
public:
    int extra = 0;
    Eigen::MatrixXd Generate(unsigned nX, unsigned nY, int n, double, double, double, double) override
    {
        EXPECT_EQ(n, 1);
        Eigen::MatrixXd m(nY, nX + extra);
        for (Eigen::Index r = 0; r < m.rows(); ++r)
        {
            for (Eigen::Index c = 0; c < m.cols(); ++c)
            {
                m(r, c) = double(10 * r + c);
            }
        }
        return m;
    }
};
} // namespace

TEST(Bathymetry, MagnitudeGeneratorReplacesGaussians)
{
    IndexBathy b;
    ASSERT_TRUE(b.SetDimensions(3u, 2u, 1.0, 1.0, 0.0, 0.0));
    auto gen = std::make_shared<RowGen>();
    ASSERT_TRUE(b.SetMagGen(gen));
    ASSERT_TRUE(b.Generate());
    std::size_t nX, nY;
    EXPECT_EQ(b.GetRandomMag(nX, nY), (std::vector<float>{0, 1, 2, 10, 11, 12}));
    // The phases are drawn again after the generator, whatever the random flag.
    float sum = 0;
    for (float p : b.Phases())
    {
        sum += p;
    }
    EXPECT_GT(sum, 0.0f);

    gen->extra = 1;
    EXPECT_FALSE(b.SetDefaultRandom(false));
    EXPECT_FALSE(b.Generate());
    EXPECT_TRUE(b.SetMagGen(nullptr));
    EXPECT_TRUE(b.Generate());
}

TEST(Bathymetry, NullRandomSourceRefused)
{
    IndexBathy b;
    EXPECT_FALSE(b.SetRandomGen(nullptr));
    EXPECT_TRUE(b.SetRandomGen(std::make_shared<talv::Random>()));
}

TEST(Bathymetry, ResolutionOnlyStoresSteps)
{
    IndexBathy b;
    ASSERT_TRUE(b.SetDimensions(3u, 3u, 1.0, 1.0, 0.0, 0.0));
    EXPECT_FALSE(b.SetResolution(talv::Length(0.0), talv::Length(1.0)));
    ASSERT_TRUE(b.SetResolution(talv::Length(0.5), talv::Length(0.25)));
    unsigned nX, nY;
    double dx, dy, xmin, ymin;
    b.Dimensions(nX, nY, dx, dy, xmin, ymin);
    EXPECT_EQ(nX, 3u);
    EXPECT_EQ(dx, 0.5);
    EXPECT_EQ(dy, 0.25);
}

TEST(Bathymetry, ParallelLookupsMatchSerialOnes)
{
    IndexBathy b;
    ASSERT_TRUE(b.SetDimensions(50u, 40u, 1.0, 1.0, 0.0, 0.0));
    b.height = [](unsigned ix, unsigned iy) { return float(std::sin(0.3 * ix) + std::cos(0.2 * iy)); };
    ASSERT_TRUE(b.Generate());
    const int n = 4000;
    std::vector<double> serial(n), parallel(n);
    auto point = [](int i)
    { return std::pair<double, double>(std::fmod(i * 0.7919, 49.0), std::fmod(i * 0.3571, 39.0)); };
    for (int i = 0; i < n; ++i)
    {
        auto [x, y] = point(i);
        b.Z(x, y, serial[i], eReverbInterp::Bilinear);
    }
#pragma omp parallel for
    for (int i = 0; i < n; ++i)
    {
        auto [x, y] = point(i);
        b.Z(x, y, parallel[i], eReverbInterp::Bilinear);
    }
    EXPECT_EQ(serial, parallel);
}

TEST(Bathymetry, OutOfRangeWarnsAtMostOnce)
{
    Bathymetry::ResetRangeWarnings();
    const IndexBathy b = MakePlane();
    talv::test::LogCounter log;
    double z = 0, m = 0, p = 0;
    unsigned k = 0;
    EXPECT_FALSE(b.ZRand(20.0, 0.0, z, m, p, eReverbInterp::Nearest));
    EXPECT_FALSE(b.Z(21.0, 0.0, z, eReverbInterp::Bilinear)); // same flag as ZRand
    EXPECT_FALSE(b.GetIndex(22.0, 0.0, k));
    EXPECT_FALSE(b.GetIndex(23.0, 0.0, k));
    EXPECT_EQ(log.Warnings("Bathymetry - (x,y) of (20, 0) out of ranges x = (10, 16) and y = (-1, 1)"), 1);
    EXPECT_EQ(log.Warnings("Bathymetry - (x,y) of (22, 0) out of ranges"), 1);
    EXPECT_EQ(log.Warnings("out of ranges"), 2);

    // From many threads at once: still at most one warning per flag.
    Bathymetry::ResetRangeWarnings();
    talv::test::LogCounter threaded;
    int failures = 0;
#pragma omp parallel for num_threads(4) reduction(+ : failures)
    for (int i = 0; i < 400; ++i)
    {
        double zz = 0;
        failures += !b.Z(30.0 + i, 0.0, zz, eReverbInterp::Nearest);
    }
    EXPECT_EQ(failures, 400);
    EXPECT_EQ(threaded.Warnings("out of ranges"), 1);

    // Met only by a thread other than the first, the warning is still logged.
    Bathymetry::ResetRangeWarnings();
    talv::test::LogCounter fromThread1;
    bool second = false;
#pragma omp parallel num_threads(2)
    {
        if (omp_get_thread_num() == 1)
        {
            double zz = 0;
            second = !b.Z(60.0, 0.0, zz, eReverbInterp::Nearest);
        }
    }
    if (second)
    {
        EXPECT_EQ(fromThread1.Warnings("Bathymetry - (x,y) of (60, 0) out of ranges"), 1);
    }
}
