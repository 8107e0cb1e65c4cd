/*
 * Exercises the route a height map takes into BathymetryUser: a record from memory, a text or HDF
 * file, or a HeightMap goes in, Generate builds the grid, and the tests read it back as depths or
 * relative heights. Options that shape the result, the output file and the resolution, are set
 * ahead of the step that uses them. Two row orders meet here: a record's row 0 lies at the largest
 * y, while the matrix from GetUniformGrid has row = y index. Further tests call ResampleBathy and
 * linspaceStep directly, and check that unusable maps are refused with a log message.
 */
#include <gtest/gtest.h>

#include "environment/BathymetryUser.h"

#include "environment/LogCounter.h"
#include "support/TempFolder.h"

#include <cmath>

using talv::BathymetryUser;
using talv::HeightmapData;
using talv::test::LogCounter;

namespace
{
// Record with nX x nY samples from (x0, y0) in steps dx, dy; heights f(x, y) with matrix row r at
// the y of index nY - 1 - r.
template <typename F>
HeightmapData MakeRecord(int nX, int nY, double x0, double y0, double dx, double dy, F f)
{
    // Steps are taken as given, even zero or negative, because the refusal tests build their bad
    // records here. With nY = 3, row 0 is evaluated at yCoords[2] and row 2 at yCoords[0].
    HeightmapData d;
    d.xCoords.resize(nX);
    d.yCoords.resize(nY);
    for (int i = 0; i < nX; ++i)
    {
        d.xCoords[i] = x0 + i * dx;
    }
    for (int j = 0; j < nY; ++j)
    {
        d.yCoords[j] = y0 + j * dy;
    }
    d.heights.resize(nY, nX);
    for (int r = 0; r < nY; ++r)
    {
        for (int c = 0; c < nX; ++c)
        {
            d.heights(r, c) = f(d.xCoords[c], d.yCoords[nY - 1 - r]);
        }
    }
    return d;
}

// Depths grow downwards, so the height above the reference plane is Depth() - z. EXPECT_TRUE does
// not stop the test: if ZIndex fails and leaves z alone, the result is the full depth.
double RelHeight(const BathymetryUser& b, int ix, int iy)
{
    double z = 0;
    EXPECT_TRUE(b.ZIndex(ix, iy, z));
    return b.Depth() - z;
}
} // namespace

TEST(BathymetryUser, RowsRunFromLargestY)
{
    HeightmapData d;
    d.xCoords = Eigen::Vector3d(0, 1, 2);
    d.yCoords = Eigen::Vector2d(0, 1);
    d.heights.resize(2, 3);
    // Eigen fills row by row, so 1 2 3 belongs to y = 1 and 4 5 6 to y = 0.
    d.heights << 1, 2, 3, 4, 5, 6;
    BathymetryUser b;
    EXPECT_EQ(b.Name(), "User-defined");
    ASSERT_TRUE(b.UseData(d, false));
    ASSERT_TRUE(b.Generate());
    ASSERT_TRUE(b.SetDepth(30.0));
    EXPECT_EQ(RelHeight(b, 0, 0), 4.0); // smaller y
    EXPECT_EQ(RelHeight(b, 2, 0), 6.0);
    EXPECT_EQ(RelHeight(b, 0, 1), 1.0); // larger y
    EXPECT_EQ(RelHeight(b, 2, 1), 3.0);
    auto [xs, ys, m] = b.GetUniformGrid();
    EXPECT_EQ(xs, (std::vector<double>{0, 1, 2}));
    ASSERT_EQ(m.rows(), 2);
    EXPECT_EQ(m(0, 2), 6.0); // row = y index
    EXPECT_EQ(m(1, 0), 1.0);
}

TEST(BathymetryUser, DepthRecordsUseTheirReference)
{
    HeightmapData d = MakeRecord(3, 3, 0, 0, 1, 1, [](double x, double) { return 20.0 + x; });
    d.isDepth = true;
    d.depthRef = 25.0;
    BathymetryUser b;
    ASSERT_TRUE(b.UseData(d, false));
    ASSERT_TRUE(b.Generate());
    // World depths are the map's depths; relative heights are 25 minus them.
    auto [xs, ys, m] = b.GetUniformGrid();
    EXPECT_EQ(m(1, 0), 5.0);
    EXPECT_EQ(m(1, 2), 3.0);
    double z = 0;
    ASSERT_TRUE(b.ZIndex(2, 1, z));
    // The map's own depth at x = 2, 20 + 2, comes back although SetDepth was not called.
    EXPECT_EQ(z, 22.0);
}

TEST(BathymetryUser, ReadsFileAndWritesItBack)
{
    talv::test::TempFolder tmp;
    // Counts first, then start and step of x (100, 105, 110) and of y (-10, -8), then the rows
    // from the largest y down.
    const std::string file = tmp.Write("map.txt", "3 2\n100 5\n-10 2\n1 2 3\n4 5 6\n");
    BathymetryUser b;
    LogCounter log;
    ASSERT_TRUE(b.ReadFile(file, false));
    EXPECT_EQ(log.Notes("Reading user bathymetry file"), 1);
    // Must come before Generate, which writes the file.
    b.SetOutFile(tmp / "out.txt");
    ASSERT_TRUE(b.Generate());
    ASSERT_TRUE(b.SetDepth(10.0));
    double z = 0;
    ASSERT_TRUE(b.Z(110.0, -8.0, z, talv::eReverbInterp::Nearest)); // ix 2, iy 1: first data row
    EXPECT_EQ(z, 10.0 - 3.0);
    // The written file reads back the same way round.
    EXPECT_EQ(talv::test::ReadAll(tmp / "out.txt"), "3 2\n100 5\n-10 2\n1\n2\n3\n4\n5\n6\n");

    EXPECT_FALSE(b.ReadFile(tmp / "missing.txt", false));
    EXPECT_EQ(log.Errors("Bathymetry file"), 1);
    EXPECT_EQ(log.Errors("does not exist"), 1);
}

TEST(BathymetryUser, HdfRoundTripThroughTheSeaFloor)
{
    talv::test::TempFolder tmp;
    BathymetryUser a;
    // The steps are binary fractions, so the heights are exact (1.5 * 1.5 - 2.25 = 0) and the
    // grids can be compared with EXPECT_EQ. Unequal counts and a surface that differs in x and y
    // would expose a swapped axis or flipped rows.
    ASSERT_TRUE(
        a.UseData(MakeRecord(4, 3, 1, 2, 0.5, 0.25, [](double x, double y) { return x * x - y; }), false));
    a.SetOutFile(tmp / "floor.hdf5");
    ASSERT_TRUE(a.Generate());
    BathymetryUser b;
    ASSERT_TRUE(b.ReadFile(tmp / "floor.hdf5", false));
    ASSERT_TRUE(b.Generate());
    EXPECT_EQ(std::get<2>(a.GetUniformGrid()), std::get<2>(b.GetUniformGrid()));
    EXPECT_EQ(std::get<1>(a.GetUniformGrid()), std::get<1>(b.GetUniformGrid()));
}

TEST(BathymetryUser, ResampleOntoFinerSteps)
{
    // A plane h = 2x + 3y is reproduced exactly by bilinear resampling.
    HeightmapData d = MakeRecord(4, 3, 0, 0, 1, 1, [](double x, double y) { return 2 * x + 3 * y; });
    BathymetryUser b;
    // Set before UseData, whose second argument true asks for resampling to these steps.
    ASSERT_TRUE(b.SetResolution(talv::Length(0.5), talv::Length(0.5)));
    ASSERT_TRUE(b.UseData(d, true));
    ASSERT_TRUE(b.Generate());
    unsigned nX, nY;
    double dx, dy, xmin, ymin;
    b.Dimensions(nX, nY, dx, dy, xmin, ymin);
    EXPECT_EQ(nX, 7u); // twice the samples less one
    EXPECT_EQ(nY, 5u);
    EXPECT_EQ(dx, 0.5);
    for (int iy = 0; iy < 5; ++iy)
    {
        for (int ix = 0; ix < 7; ++ix)
        {
            // For example, ix = 3, iy = 2 is the point (1.5, 1), where the plane gives 3 + 3 = 6.
            EXPECT_NEAR(RelHeight(b, ix, iy), 2 * 0.5 * ix + 3 * 0.5 * iy, 1e-5);
        }
    }
}

TEST(BathymetryUser, ResampleShorterGridKeepsItsPlaceInY)
{
    // y from 0 to 10 in steps of 1, resampled with 3: samples at y = 0, 3, 6, 9 must carry h(y).
    HeightmapData d = MakeRecord(2, 11, 0, 0, 1, 1, [](double, double y) { return y; });
    // The step does not divide the span, so the top sample moves from y = 10 to y = 9. Reading
    // rows from the old top without allowing for that shift would put h(10) in row 0.
    ASSERT_TRUE(talv::ResampleBathy(d, 1.0, 3.0));
    ASSERT_EQ(d.yCoords.size(), 4);
    EXPECT_EQ(d.yCoords[3], 9.0);
    ASSERT_EQ(d.heights.rows(), 4);
    // Row 0 belongs to the largest y (9), row 3 to y = 0.
    EXPECT_NEAR(d.heights(0, 0), 9.0, 1e-12);
    // Row 1 has y index 4 - 1 - 1 = 2, hence y = 6.
    EXPECT_NEAR(d.heights(1, 1), 6.0, 1e-12);
    EXPECT_NEAR(d.heights(3, 0), 0.0, 1e-12);
}

TEST(BathymetryUser, ResampleSteps)
{
    HeightmapData d = MakeRecord(11, 3, 0, 0, 1, 1, [](double x, double) { return x; });
    // Within a relative 1e-6 of the current step: nothing changes.
    HeightmapData same = d;
    // ResampleBathy works in place, so a copy is passed and d stays untouched for the second call.
    // The relative difference here is 5e-7.
    ASSERT_TRUE(talv::ResampleBathy(same, 1.0000005, 1.0));
    EXPECT_EQ(same.xCoords, d.xCoords);
    EXPECT_EQ(same.heights, d.heights);
    // x from 0 to 10 in steps of 3: 0, 3, 6, 9 (12 dropped).
    ASSERT_TRUE(talv::ResampleBathy(d, 3.0, 1.0));
    ASSERT_EQ(d.xCoords.size(), 4);
    EXPECT_EQ(d.xCoords[3], 9.0);
    EXPECT_NEAR(d.heights(1, 3), 9.0, 1e-12);
}

TEST(BathymetryUser, GenerateNeedsAMap)
{
    BathymetryUser b;
    LogCounter log;
    EXPECT_FALSE(b.Generate());
    EXPECT_EQ(log.Errors("User bathymetry - No bathymetry specified"), 1);
}

TEST(BathymetryUser, UseDataRefusesUnusableMaps)
{
    struct Case
    {
        HeightmapData data;
        const char* error;
    };
    HeightmapData oneX = MakeRecord(1, 3, 0, 0, 1, 1, [](double, double) { return 0.0; });
    HeightmapData downX = MakeRecord(3, 3, 0, 0, -1, 1, [](double, double) { return 0.0; });
    HeightmapData flatY = MakeRecord(3, 3, 0, 0, 1, 0, [](double, double) { return 0.0; });
    HeightmapData shape = MakeRecord(3, 3, 0, 0, 1, 1, [](double, double) { return 0.0; });
    // Three rows but two columns against three x coordinates; only the shape matters, as resizing
    // leaves the values unspecified.
    shape.heights.resize(3, 2);
    for (const Case& c : {Case{oneX, "at least two x and two y coordinates (1 and 3 given)"},
                          Case{downX, "steps must be > 0 (-1 and 1 given)"},
                          Case{flatY, "steps must be > 0 (1 and 0 given)"}, Case{shape, "does not match"}})
    {
        // A fresh object and counter for each case keep the expected count at 1 and ensure that no
        // earlier map could let Generate succeed.
        BathymetryUser b;
        LogCounter log;
        EXPECT_FALSE(b.UseData(c.data, false));
        EXPECT_EQ(log.Errors(c.error), 1) << c.error;
        // A refused record is not kept, so there is still nothing to generate from.
        EXPECT_FALSE(b.Generate());
    }
}

TEST(BathymetryUser, ProgrammingInterfaceHeightMap)
{
    talv::HeightMap map;
    EXPECT_FALSE(static_cast<bool>(map));
    // Start x and y, step x and y, then the counts nx and ny; the matrix must be ny x nx.
    talv::talvHeightmap desc{10.0, 20.0, 2.0, 1.0, 4, 3};
    LogCounter log;
    EXPECT_FALSE(map.Load(desc, Eigen::MatrixXd::Zero(4, 3))); // 4 rows for ny = 3
    EXPECT_EQ(log.Errors("Inconsistent heightmap parameters"), 1);
    Eigen::MatrixXd h(3, 4);
    h << 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12;
    ASSERT_TRUE(map.Load(desc, h));
    EXPECT_TRUE(static_cast<bool>(map));
    const HeightmapData d = static_cast<HeightmapData>(map);
    EXPECT_EQ(d.xCoords, Eigen::Vector4d(10, 12, 14, 16));
    EXPECT_EQ(d.yCoords, Eigen::Vector3d(20, 21, 22));

    BathymetryUser b;
    ASSERT_TRUE(b.SetHeightmap(&map));
    ASSERT_TRUE(b.Generate());
    EXPECT_EQ(RelHeight(b, 0, 2), 1.0);  // first row at the largest y
    EXPECT_EQ(RelHeight(b, 3, 0), 12.0); // last row at the smallest y

    // A count of one or a negative step reaches UseData through the conversion and is refused.
    talv::HeightMap narrow;
    // Load accepts this because the 3 x 1 matrix agrees with the counts; the limits on counts and
    // steps are applied later.
    ASSERT_TRUE(narrow.Load(talv::talvHeightmap{0, 0, 1, 1, 1, 3}, Eigen::MatrixXd::Zero(3, 1)));
    EXPECT_FALSE(b.SetHeightmap(&narrow));
    talv::HeightMap reversed;
    ASSERT_TRUE(reversed.Load(talv::talvHeightmap{0, 0, -1, 1, 3, 3}, Eigen::MatrixXd::Zero(3, 3)));
    EXPECT_FALSE(b.SetHeightmap(&reversed));
}

TEST(BathymetryUser, LinspaceStep)
{
    using talv::math::linspaceStep;
    EXPECT_EQ(linspaceStep(0, 0.5, 2), (std::vector<double>{0, 0.5, 1, 1.5, 2}));
    EXPECT_EQ(linspaceStep(2, 1, 2), (std::vector<double>{2}));
    EXPECT_TRUE(linspaceStep(3, 1, 2).empty());
    // A zero step yields an empty list instead of stepping forever.
    EXPECT_TRUE(linspaceStep(0, 0, 2).empty());
    // The last value can exceed the end by less than one step, so a caller that must stay inside
    // its range has to drop it.
    EXPECT_EQ(linspaceStep(0, 3, 10), (std::vector<double>{0, 3, 6, 9, 12})); // may pass the end
}
