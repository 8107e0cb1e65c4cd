/*
 * Checks that height maps survive a trip through text and HDF5 files, and that bad files or
 * arguments are refused with a specific logged error. Round-trip tests write one small shared map
 * into a temporary folder, read it back and hand the record to a common checker. Refusal tests put
 * a faulty file in place, start a log counter just before the call, then check both the empty or
 * false result and the error count or text. A counter must exist before the call it observes, and
 * a new one is made per table entry so that earlier errors don't add up.
 */
#include <gtest/gtest.h>

#include "environment/HeightmapFile.h"
#include "output/Hdf5Writer.h"

#include "environment/LogCounter.h"
#include "support/TempFolder.h"

#include <H5Cpp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using talv::HeightmapData;
using talv::test::LogCounter;
using talv::test::TempFolder;

namespace
{
// 3 x 2 map: x = 5, 7, 9; y = -2, 0.5; height = 10 * ix + iy + 0.25 (x fastest, y increasing).
struct Map
{
    // Both axes are evenly spaced, by 2 in x and 2.5 in y, because the text form stores just a
    // start and a step per axis.
    Eigen::VectorXd xs{Eigen::Vector3d(5.0, 7.0, 9.0)};
    Eigen::VectorXd ys{Eigen::Vector2d(-2.0, 0.5)};
    // Index is 3 * iy + ix, so element 4 is ix = 1, iy = 1: 10 + 1 + 0.25 = 11.25. Multiples of
    // 0.25 this small are exact in float, which lets the tests compare heights without rounding
    // trouble.
    std::vector<float> heights{0.25f, 10.25f, 20.25f, 1.25f, 11.25f, 21.25f};
};

// The record a reader must give for Map: coordinates increasing, row 0 the largest y.
void ExpectMapRecord(const HeightmapData& d)
{
    const Map m;
    // Sizes come first because the Eigen subtractions below need vectors of equal length. A failed
    // ASSERT leaves this helper only; the calling test carries on.
    ASSERT_EQ(d.xCoords.size(), 3);
    ASSERT_EQ(d.yCoords.size(), 2);
    EXPECT_NEAR((d.xCoords - m.xs).norm(), 0.0, 1e-12);
    EXPECT_NEAR((d.yCoords - m.ys).norm(), 0.0, 1e-12);
    ASSERT_EQ(d.heights.rows(), 2);
    ASSERT_EQ(d.heights.cols(), 3);
    for (int c = 0; c < 3; ++c)
    {
        // Rows run opposite to the writer's input: record row r holds iy = 1 - r. Row 0, column 2
        // is thus 21.25, the last element of Map::heights.
        EXPECT_DOUBLE_EQ(d.heights(0, c), 10.0 * c + 1.25); // y = 0.5
        EXPECT_DOUBLE_EQ(d.heights(1, c), 10.0 * c + 0.25); // y = -2
    }
    EXPECT_FALSE(d.isDepth);
    EXPECT_EQ(d.depthRef, 0.0);
}
} // namespace

TEST(HeightmapFile, TextRoundTripKeepsOrientation)
{
    TempFolder tmp;
    const Map m;
    const std::string file = tmp / "map.txt";
    // The writer gets the row for y = -2 first but must put the row for y = 0.5 first in the file.
    // The text is compared character by character, so number formatting and line breaks are pinned
    // as well.
    ASSERT_TRUE(talv::HeightmapWriter(m.xs, m.ys, m.heights, file));
    // Header lines, then the rows from the largest y down, one height per line.
    EXPECT_EQ(talv::test::ReadAll(file), "3 2\n5 2\n-2 2.5\n1.25\n11.25\n21.25\n0.25\n10.25\n20.25\n");
    const auto d = talv::HeightmapReader(file);
    ASSERT_TRUE(d);
    ExpectMapRecord(*d);
}

// Inspecting the file with the HDF5 library catches a layout change that writer and reader might
// share, which a round trip alone would let through.
TEST(HeightmapFile, Hdf5RoundTripAndLayout)
{
    TempFolder tmp;
    const Map m;
    const std::string file = tmp / "map.h5";
    ASSERT_TRUE(talv::HeightmapWriter(m.xs, m.ys, m.heights, file));

    // Layout read with the HDF5 API itself.
    H5::H5File h5(file, H5F_ACC_RDONLY);
    H5::DataSet heights = h5.openDataSet("/heights");
    hsize_t dims[2] = {0, 0};
    // The rank is asserted before the extents are fetched, since the library writes one value per
    // dimension and dims has room for two.
    ASSERT_EQ(heights.getSpace().getSimpleExtentNdims(), 2);
    heights.getSpace().getSimpleExtentDims(dims);
    EXPECT_EQ(dims[0], 2u); // nY
    EXPECT_EQ(dims[1], 3u); // nX
    EXPECT_EQ(heights.getTypeClass(), H5T_FLOAT);
    // The stored size needs its own check: HDF5 converts on reading, so heights stored as 8-byte
    // doubles would still arrive correctly in the float buffer below.
    EXPECT_EQ(heights.getDataType().getSize(), 4u);
    float values[6];
    heights.read(values, H5::PredType::NATIVE_FLOAT);
    const float expected[6] = {1.25f, 11.25f, 21.25f, 0.25f, 10.25f, 20.25f}; // largest y first
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(values[i], expected[i]) << i;
    }
    std::string id;
    H5::DataSet idSet = h5.openDataSet("/ID");
    // Passing the dataset's own string type lets this read work for fixed and variable length
    // strings alike.
    idSet.read(id, idSet.getStrType());
    EXPECT_EQ(id, "TALVORIN Simple Bathymetry");
    int version = 0;
    h5.openDataSet("/version").read(&version, H5::PredType::NATIVE_INT);
    EXPECT_EQ(version, 1);
    double xs[3];
    h5.openDataSet("/xcoords").read(xs, H5::PredType::NATIVE_DOUBLE);
    EXPECT_EQ(xs[2], 9.0);
    h5.close();

    const auto d = talv::HeightmapReader(file);
    ASSERT_TRUE(d);
    ExpectMapRecord(*d);
}

TEST(HeightmapFile, ExtensionsChooseTheForm)
{
    TempFolder tmp;
    const Map m;
    // Mixed-case extensions show that letter case plays no part in choosing the form.
    for (const char* name : {"a.TXT", "b.H5", "c.Hdf5"})
    {
        ASSERT_TRUE(talv::HeightmapWriter(m.xs, m.ys, m.heights, tmp / name)) << name;
        const auto d = talv::HeightmapReader(tmp / name);
        ASSERT_TRUE(d) << name;
        ExpectMapRecord(*d);
    }
    // The HDF5 names hold an HDF5 file, the text name text.
    EXPECT_EQ(talv::test::ReadAll(tmp / "a.TXT").substr(0, 4), "3 2\n");
    // The HDF5 signature opens with a non-text byte followed by "HDF", hence the substring from
    // index 1.
    EXPECT_EQ(talv::test::ReadAll(tmp / "b.H5").substr(1, 3), "HDF");

    LogCounter log;
    for (const char* name : {"d.dat", "noext"})
    {
        // The content is a valid 2 by 2 text map, so the refusal can only come from the file name.
        tmp.Write(name, "2 2\n0 1\n0 1\n1 2 3 4\n");
        EXPECT_FALSE(talv::HeightmapReader(tmp / name));
        EXPECT_FALSE(talv::HeightmapWriter(m.xs, m.ys, m.heights, tmp / name));
    }
    // Two names, each refused once by the reader and once by the writer, give 4.
    EXPECT_EQ(log.Errors("does not have a recognized file type"), 4);
}

TEST(HeightmapFile, TextReaderAcceptsAnyWhitespace)
{
    TempFolder tmp;
    // The twelve numbers are split by spaces, a tab, a CRLF and a plain line break, with nothing
    // after the last one. Their order alone carries meaning, not the lines they stand on.
    const auto d =
        talv::HeightmapReaderText(tmp.Write("w.txt", "3 2 5 2\t-2 2.5 1.25 11.25 21.25\r\n0.25 10.25 20.25"));
    ASSERT_TRUE(d);
    ExpectMapRecord(*d);
}

TEST(HeightmapFile, TextReaderErrors)
{
    TempFolder tmp;
    struct Case
    {
        const char* content;
        // A fragment of the expected message, not the whole of it.
        const char* error;
    };
    // Content order is nX nY, x start and step, y start and step, then heights. The "3 0" case
    // calls for no heights at all, so its error has to come from the count check rather than from
    // missing data.
    const Case cases[] = {
        {"1 3\n0 1\n0 1\n1 2 3\n", "nX and nY must be greater than 1 (incorrect values of 1 and 3"},
        {"3 0\n0 1\n0 1\n", "nX and nY must be greater than 1 (incorrect values of 3 and 0"},
        {"-3 2\n0 1\n0 1\n1 2 3 4 5 6\n", "nX and nY must be greater than 1 (incorrect values of -3 and 2"},
        {"2 2\n0 0\n0 1\n1 2 3 4\n", "dX and dY must be greater than 0 (incorrect values of 0 and 1"},
        {"2 2\n0 1\n0 -1\n1 2 3 4\n", "dX and dY must be greater than 0 (incorrect values of 1 and -1"},
        // Two values short, with and without a final line break.
        {"2 2\n0 1\n0 1\n1 2\n", "Hit end of file prematurely"},
        {"2 2\n0 1\n0 1\n1 2", "Hit end of file prematurely"},
        // One value short, ending with a line break.
        {"2 2\n0 1\n0 1\n1 2 3\n", "Hit end of file prematurely"},
        {"2 2\n0 1\n", "Hit end of file prematurely"},
        {"", "is empty, not a bathymetry file"},
        // Counts far beyond what the file holds are refused before anything is allocated.
        {"100000 100000\n0 1\n0 1\n1 2 3 4\n", "Hit end of file prematurely"},
        {"2 2\n0 1\n0 1\n1 x 3 4\n", "Invalid number in"},
        {"2 2\n0 one\n0 1\n1 2 3 4\n", "Invalid number in"},
    };
    for (const Case& c : cases)
    {
        LogCounter log;
        EXPECT_FALSE(talv::HeightmapReaderText(tmp.Write("bad.txt", c.content))) << c.content;
        EXPECT_EQ(log.Errors(c.error), 1) << c.content;
    }
    LogCounter log;
    EXPECT_FALSE(talv::HeightmapReaderText(tmp / "missing.txt"));
    EXPECT_EQ(log.Errors("Could not open bathymetry file"), 1);
}

namespace
{
// Writes a height-map HDF5 file from parts, for the reader's error cases.
void WriteHdf5(const std::string& file, const std::string& id, const Eigen::VectorXd& xs,
               const Eigen::VectorXd& ys, int rows, int cols, const H5::PredType& type)
{
    // Truncating replaces any file already at this path.
    H5::H5File h5(file, H5F_ACC_TRUNC);
    talv::WriteEntry(h5, "/ID", id);
    talv::WriteEntry(h5, "/xcoords", xs);
    talv::WriteEntry(h5, "/ycoords", ys);
    // The shape is given apart from the coordinates so that a case can make them disagree. No
    // /version entry is written, and the reader accepts such files.
    hsize_t dims[2] = {hsize_t(rows), hsize_t(cols)};
    H5::DataSpace space(2, dims);
    H5::DataSet ds = h5.createDataSet("/heights", type, space);
    std::vector<double> values(std::size_t(rows * cols));
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        values[i] = 0.5 * double(i);
    }
    // The memory type stays double whatever the file type; HDF5 converts on writing, so one buffer
    // serves float, double and integer datasets.
    ds.write(values.data(), H5::PredType::NATIVE_DOUBLE);
}
} // namespace

TEST(HeightmapFile, Hdf5ReaderPrecisionsAndErrors)
{
    TempFolder tmp;
    const Eigen::VectorXd xs = Eigen::Vector4d(0, 1, 2, 3);
    const Eigen::VectorXd ys = Eigen::Vector2d(0, 1);
    const std::string id = "TALVORIN Simple Bathymetry";

    WriteHdf5(tmp / "f.h5", id, xs, ys, 2, 4, H5::PredType::NATIVE_FLOAT);
    WriteHdf5(tmp / "d.h5", id, xs, ys, 2, 4, H5::PredType::NATIVE_DOUBLE);
    const auto f = talv::HeightmapReaderHDF5(tmp / "f.h5");
    const auto d = talv::HeightmapReaderHDF5(tmp / "d.h5");
    ASSERT_TRUE(f);
    ASSERT_TRUE(d);
    // Exact equality holds because multiples of 0.5 up to 3.5 are the same in float and double.
    EXPECT_EQ(f->heights, d->heights);
    // Stored row 1 is record row 1: index 1 * 4 + 2 = 6, with no flip on reading.
    EXPECT_EQ(d->heights(1, 2), 0.5 * 6); // element [1][2] is the seventh value

    struct Case
    {
        std::string file, error;
    };
    WriteHdf5(tmp / "i.h5", id, xs, ys, 2, 4, H5::PredType::NATIVE_INT32);
    // One trailing blank is enough to fail, so the identifier must match exactly.
    WriteHdf5(tmp / "blank.h5", id + " ", xs, ys, 2, 4, H5::PredType::NATIVE_FLOAT);
    // Three x coordinates against four columns.
    WriteHdf5(tmp / "mismatch.h5", id, Eigen::Vector3d(0, 1, 2), ys, 2, 4, H5::PredType::NATIVE_FLOAT);
    // Here the shapes agree, one y for one row, but a single row is still too few for a map.
    WriteHdf5(tmp / "short.h5", id, xs, Eigen::VectorXd::Constant(1, 0.0), 1, 4, H5::PredType::NATIVE_FLOAT);
    const Case cases[] = {
        {"i.h5", "/heights entry in"},
        {"blank.h5", "Invalid /ID in heightmap file"},
        {"mismatch.h5", "Heightmap data dimension mismatch in"},
        {"short.h5", "Missing data in"},
        {"none.h5", "is not an HDF5 file: it does not hold the HDF5 signature"},
    };
    tmp.Write("none.h5", "not an HDF5 file");
    for (const Case& c : cases)
    {
        LogCounter log;
        EXPECT_FALSE(talv::HeightmapReaderHDF5(tmp / c.file)) << c.file;
        EXPECT_EQ(log.Errors(c.error), 1) << c.file;
    }
}

TEST(HeightmapFile, WritersRefuseMismatchedDimensions)
{
    TempFolder tmp;
    const Map m;
    // Five heights where 3 * 2 = 6 are needed.
    std::vector<float> fewer(m.heights.begin(), m.heights.end() - 1);
    LogCounter log;
    EXPECT_FALSE(talv::HeightmapWriterText(m.xs, m.ys, fewer, tmp / "a.txt"));
    EXPECT_FALSE(talv::HeightmapWriterHDF5(m.xs, m.ys, fewer, tmp / "a.h5"));
    EXPECT_EQ(log.Errors("Internal error - heightmap dimensions do not match"), 2);
    // The product fits, 3 * 1 = 3 heights, so this fails for having one y only.
    EXPECT_FALSE(talv::DimsMatch(m.xs, Eigen::VectorXd::Constant(1, 0.0), {1.0f, 2.0f, 3.0f}));
    EXPECT_TRUE(talv::DimsMatch(m.xs, m.ys, m.heights));
    // The writer is expected to report the missing folders, not to create them.
    EXPECT_FALSE(talv::HeightmapWriterText(m.xs, m.ys, m.heights, tmp / "no/such/folder/a.txt"));
    EXPECT_EQ(log.Errors("Could not open"), 1);
}

TEST(HeightmapFile, LinspaceStepLen)
{
    // Arguments are start, step and length: element 3 is -1 + 3 * 0.5 = 0.5.
    const Eigen::VectorXd v = talv::math::linspaceStepLenEig(-1.0, 0.5, 5);
    ASSERT_EQ(v.size(), 5);
    EXPECT_DOUBLE_EQ(v[0], -1.0);
    EXPECT_DOUBLE_EQ(v[3], 0.5);
    EXPECT_DOUBLE_EQ(v[4], 1.0);
    EXPECT_EQ(talv::math::linspaceStepLenEig(3.0, 1.0, 0).size(), 0);
}

namespace
{
// The bytes of a file, and a file of the first `count` of them.
std::string FileBytes(const std::string& file)
{
    // Binary mode keeps line-break translation from altering the bytes on platforms that do it.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
} // namespace

// Every file a height-map key names is read whole or refused with the one error that says what is
// wrong with it, naming the file (and the line, in the text form) and the key.
TEST(HeightmapFile, FilesAreReadWholeOrRefusedNamingFileLineAndKey)
{
    TempFolder tmp;
    const std::string key = "environment.bottom.bathymetry.infile";
    const Map m;
    const std::string good = tmp / "good.h5";
    ASSERT_TRUE(talv::HeightmapWriterHDF5(m.xs, m.ys, m.heights, good));
    const std::string bytes = FileBytes(good);
    // Guarantees that the cuts below are real ones: 20 bytes end inside the superblock, while half
    // the file, at least 500 bytes, ends beyond it.
    ASSERT_GT(bytes.size(), 1000u);
    // The folders carry map extensions so that they pass the choice of form and are refused for
    // being folders.
    std::filesystem::create_directory(tmp / "folder.h5");
    std::filesystem::create_directory(tmp / "folder.txt");

    struct Case
    {
        std::string name;
        std::string content; // written unless the name is a folder
        std::string words;   // the whole error, less the file's path before it and the key after it
    };
    const std::string half = std::to_string(bytes.size() / 2);
    const Case cases[] = {
        // HDF5: empty, a text file, cut in its superblock, cut anywhere after it, a folder.
        {"empty.h5", "", "Bathymetry - {} is empty, not an HDF5 height map"},
        {"text.h5", "2 2\n0 1\n0 1\n1 2 3 4\n",
         "Bathymetry file - {} is not an HDF5 file: it does not hold the HDF5 signature"},
        {"head.h5", bytes.substr(0, 20),
         "Bathymetry file - {} is cut: it ends within its HDF5 superblock, after 20 bytes"},
        {"half.h5", bytes.substr(0, bytes.size() / 2),
         "Bathymetry file - {} is cut: it holds " + half + " bytes of the " + std::to_string(bytes.size()) +
             " its HDF5 superblock gives"},
        {"folder.h5", "", "Bathymetry - {} is a folder, not an HDF5 height map"},
        // Text: where it is cut, what follows its heights, rows and columns counted from 1.
        {"cut.txt", "2 2\n0 1\n0 1\n1 2\n3\n",
         "Bathymetry file - Hit end of file prematurely: {} ends after line 5, before the height in row 2 "
         "column 2"},
        {"counts.txt", "2\n",
         "Bathymetry file - Hit end of file prematurely: {} ends after line 1, before the count nY"},
        {"blank.txt", "\n \n\t\n", "Bathymetry - {} is empty (blanks only), not a bathymetry file"},
        {"more.txt", "2 2\n0 1\n0 1\n1 2\n3 4\n5\n",
         "Bathymetry file - {} at line 6: more than the 2 by 2 heights it gives"},
        {"word.txt", "2 2\n0 1\n0 1\n1 2\n3 x\n",
         "Bathymetry file - Invalid number in {} at line 5: the height in row 2 column 2 \"x\" is not a "
         "number"},
        {"nan.txt", "2 2\n0 1\n0 1\nnan 2\n3 4\n",
         "Bathymetry file - Invalid number in {} at line 4: the height in row 1 column 1 \"nan\" is not a "
         "finite number"},
        {"count.txt", "2.5 2\n0 1\n0 1\n1 2\n3 4\n",
         "Bathymetry file - Invalid number in {} at line 1: the count nX \"2.5\" is not a whole number"},
        {"huge.txt", "2 2\n0 1\n0 1\n1 2\n3 1e300\n",
         "Bathymetry file - Height in row 2 column 2 of {} is not a finite value within 1000000 m"},
        {"folder.txt", "", "Bathymetry - {} is a folder, not a bathymetry file"},
    };
    for (const Case& c : cases)
    {
        const std::string file = tmp / c.name;
        // Names starting with "folder" already exist as directories and can't be written as files.
        if (c.name.rfind("folder", 0) != 0)
            tmp.Write(c.name, c.content);
        std::string words = c.words;
        // Each entry must contain "{}"; without it find gives npos and replace throws.
        words.replace(words.find("{}"), 2, file);
        LogCounter log;
        EXPECT_FALSE(talv::HeightmapReader(file, key)) << c.name;
        // Comparing the whole list also fails on a second error or any extra wording, which a
        // count of matching fragments would miss.
        EXPECT_EQ(log.Texts(talv::eLogType::Error), std::vector<std::string>{words + " (" + key + ")"}) << c.name;
    }
    // The whole file reads.
    LogCounter log;
    // The intact file behind the cut copies reads with the same key, so the refusals above come
    // from the damage.
    const auto d = talv::HeightmapReader(good, key);
    ASSERT_TRUE(d);
    ExpectMapRecord(*d);
    EXPECT_TRUE(log.Texts(talv::eLogType::Error).empty());
}
