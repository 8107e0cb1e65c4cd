// Height-map files made by hand with the HDF5 library to break the reader: identifiers of the wrong
// shape, sizes the file cannot hold, and values that are not finite or not on an even grid.

#include <gtest/gtest.h>

#include "environment/BathymetryUser.h"
#include "environment/HeightmapFile.h"
#include "output/Hdf5Writer.h"

#include "environment/LogCounter.h"
#include "support/TempFolder.h"

#include <H5Cpp.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

using talv::test::LogCounter;
using talv::test::TempFolder;

namespace
{
const std::string kId = "TALVORIN Simple Bathymetry";
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

H5::StrType VarString()
{
    return H5::StrType(H5::PredType::C_S1, H5T_VARIABLE);
}

// A dataset of doubles with the given dimensions; values written when given.
void WriteDoubles(H5::H5File& h5, const std::string& name, std::vector<hsize_t> dims,
                  const std::vector<double>& values = {})
{
    H5::DataSpace space(static_cast<int>(dims.size()), dims.data());
    H5::DataSet ds = h5.createDataSet(name, H5::PredType::NATIVE_DOUBLE, space);
    if (!values.empty())
    {
        ds.write(values.data(), H5::PredType::NATIVE_DOUBLE);
    }
}

// A 2 x 3 height map whose parts can be replaced one by one.
struct Parts
{
    std::function<void(H5::H5File&)> id = [](H5::H5File& h5) { talv::WriteEntry(h5, "/ID", kId); };
    std::vector<double> xs{0, 10, 20};
    std::vector<double> ys{5, 7};
    std::vector<double> heights{1, 2, 3, 4, 5, 6};
    std::function<void(H5::H5File&)> heightsWriter;

    // Empty xs: 2^34 x coordinates, declared but never stored (128 GiB).
    std::string Write(const std::string& file) const
    {
        H5::H5File h5(file, H5F_ACC_TRUNC);
        id(h5);
        if (xs.empty())
        {
            WriteDoubles(h5, "/xcoords", {hsize_t{1} << 34});
        }
        else
        {
            WriteDoubles(h5, "/xcoords", {xs.size()}, xs);
        }
        WriteDoubles(h5, "/ycoords", {ys.size()}, ys);
        if (heightsWriter)
        {
            heightsWriter(h5);
        }
        else
        {
            WriteDoubles(h5, "/heights", {2, 3}, heights);
        }
        return file;
    }
};
} // namespace

TEST(HeightmapHostile, IdentifierIsReadOnlyAsOneBoundedString)
{
    TempFolder tmp;
    const hsize_t one = 1;
    const hsize_t many = 64;
    struct Case
    {
        const char* name;
        std::function<void(H5::H5File&)> id;
        bool accepted;
    };
    const Case cases[] = {
        // A variable-length string that was never written reads as a null pointer.
        {"unwritten", [&](H5::H5File& h5) { h5.createDataSet("/ID", VarString(), H5::DataSpace(1, &one)); },
         false},
        // 64 variable-length strings, each holding the identifier.
        {"many",
         [&](H5::H5File& h5)
         {
             H5::DataSet ds = h5.createDataSet("/ID", VarString(), H5::DataSpace(1, &many));
             std::vector<const char*> p(many, kId.c_str());
             ds.write(p.data(), VarString());
         },
         false},
        // One fixed-length string of almost 4 GiB, declared but never stored.
        {"huge",
         [&](H5::H5File& h5)
         { h5.createDataSet("/ID", H5::StrType(H5::PredType::C_S1, 0xFFFFFFF0u), H5::DataSpace()); },
         false},
        {"number", [&](H5::H5File& h5) { talv::WriteEntry(h5, "/ID", 7); }, false},
        // The identifier as a scalar variable-length string and as a fixed-length one.
        {"scalar",
         [&](H5::H5File& h5)
         {
             H5::DataSet ds = h5.createDataSet("/ID", VarString(), H5::DataSpace());
             const char* p = kId.c_str();
             ds.write(&p, VarString());
         },
         true},
        {"fixed",
         [&](H5::H5File& h5)
         {
             const H5::StrType type(H5::PredType::C_S1, kId.size());
             h5.createDataSet("/ID", type, H5::DataSpace(1, &one)).write(kId.data(), type);
         },
         true},
    };
    for (const Case& c : cases)
    {
        Parts parts;
        parts.id = c.id;
        const std::string file = parts.Write(tmp / (std::string(c.name) + ".h5"));
        LogCounter log;
        EXPECT_EQ(talv::HeightmapReaderHDF5(file).has_value(), c.accepted) << c.name;
        EXPECT_EQ(log.Errors("Invalid /ID in heightmap file " + file), c.accepted ? 0 : 1) << c.name;
    }
}

namespace
{
// A change that declares heights of rows x cols in chunks that are never written.
std::function<void(Parts&)> UnwrittenChunkedHeights(hsize_t rows, hsize_t cols)
{
    return [=](Parts& p)
    {
        p.heightsWriter = [=](H5::H5File& h5)
        {
            const hsize_t dims[2] = {rows, cols};
            const hsize_t chunk[2] = {1, 1024};
            H5::DSetCreatPropList plist;
            plist.setChunk(2, chunk);
            h5.createDataSet("/heights", H5::PredType::NATIVE_FLOAT, H5::DataSpace(2, dims), plist);
        };
    };
}

struct SRefusal
{
    const char* name;
    std::function<void(Parts&)> change;
    // The error expected for the file of that name.
    std::function<std::string(const std::string& file)> error;
};

void ExpectRefused(const TempFolder& tmp, const SRefusal& c)
{
    Parts parts;
    c.change(parts);
    const std::string file = parts.Write(tmp / (std::string(c.name) + ".h5"));
    LogCounter log;
    EXPECT_FALSE(talv::HeightmapReaderHDF5(file)) << c.name;
    EXPECT_EQ(log.Errors(c.error(file)), 1) << c.name;
}

std::function<std::string(const std::string&)> Declares(const std::string& dataset)
{
    return [=](const std::string& file)
    { return "/" + dataset + " entry in " + file + " declares more values than the file holds"; };
}

std::function<std::string(const std::string&)> Value(const std::string& what)
{
    return [=](const std::string& file) { return "Bathymetry file - " + what + " of " + file; };
}
} // namespace

TEST(HeightmapHostile, DeclaredSizesBeyondTheFileAreRefusedBeforeAllocating)
{
    TempFolder tmp;
    const SRefusal cases[] = {
        {"xcoords", [](Parts& p) { p.xs.clear(); }, Declares("xcoords")},
        // 2^32 x 2^32 heights: the element count itself overflows 64 bits.
        {"overflow", UnwrittenChunkedHeights(hsize_t{1} << 32, hsize_t{1} << 32), Declares("heights")},
        // 2 x 2^26 heights in chunks that were never written: 512 MiB from an empty store.
        {"chunked", UnwrittenChunkedHeights(2, hsize_t{1} << 26), Declares("heights")},
        // 0 x 2^59 heights hold nothing, yet converting that matrix walked 2^59 empty columns.
        {"empty",
         [](Parts& p)
         {
             p.heightsWriter = [](H5::H5File& h5)
             {
                 const hsize_t dims[2] = {0, hsize_t{1} << 59};
                 const hsize_t maxDims[2] = {H5S_UNLIMITED, hsize_t{1} << 59};
                 const hsize_t chunk[2] = {1, 1024};
                 H5::DSetCreatPropList plist;
                 plist.setChunk(2, chunk);
                 h5.createDataSet("/heights", H5::PredType::NATIVE_FLOAT, H5::DataSpace(2, dims, maxDims),
                                  plist);
             };
         },
         [](const std::string& file) { return "Missing data in " + file; }},
    };
    for (const SRefusal& c : cases)
    {
        ExpectRefused(tmp, c);
    }
}

TEST(HeightmapHostile, ValuesThatPoisonARunAreRefused)
{
    TempFolder tmp;
    const SRefusal cases[] = {
        {"nan", [](Parts& p) { p.heights[4] = kNaN; }, Value("Height in row 2 column 2")},
        {"inf", [](Parts& p) { p.heights[0] = -kInf; }, Value("Height in row 1 column 1")},
        {"huge", [](Parts& p) { p.heights[5] = 1e30; }, Value("Height in row 2 column 3")},
        {"xinf", [](Parts& p) { p.xs[2] = kInf; }, Value("x coordinate 3")},
        {"ynan", [](Parts& p) { p.ys[0] = kNaN; }, Value("y coordinate 1")},
        // Only the first step would be used to rebuild the grid.
        {"uneven",
         [](Parts& p) {
             p.xs = {0, 10, 50};
         },
         Value("x coordinates")},
        {"decreasing",
         [](Parts& p) {
             p.ys = {7, 5};
         },
         Value("y coordinates")},
    };
    for (const SRefusal& c : cases)
    {
        ExpectRefused(tmp, c);
    }
    // The unchanged map is accepted.
    EXPECT_TRUE(talv::HeightmapReaderHDF5(Parts().Write(tmp / "good.h5")));
}

TEST(HeightmapHostile, TextValuesThatOverflowAreRefused)
{
    TempFolder tmp;
    const std::pair<const char*, const char*> cases[] = {
        // The last coordinate, 1e308 + 1e308, is infinite.
        {"2 2\n1e308 1e308\n0 1\n1 2 3 4\n", "x coordinate"},
        {"2 2\n0 1\n1e308 1e308\n1 2 3 4\n", "y coordinate"},
        // Finite, but far beyond any sea.
        {"2 2\n0 1\n-1e300 1e300\n1 2 3 4\n", "y coordinate 1 of"},
        {"2 2\n0 1\n0 1\n1 2 3 1e300\n", "Height in row 2 column 2 of"},
    };
    for (const auto& [text, error] : cases)
    {
        LogCounter log;
        EXPECT_FALSE(talv::HeightmapReaderText(tmp.Write("o.txt", text))) << text;
        EXPECT_EQ(log.Errors(std::string("Bathymetry file - ") + error), 1) << text;
    }
}

TEST(HeightmapHostile, ProgrammingInterfaceMapsAreCheckedToo)
{
    talv::HeightMap map;
    Eigen::MatrixXd heights(2, 2);
    heights << 1, 2, kNaN, 4;
    ASSERT_TRUE(map.Load({0, 0, 1, 1, 2, 2}, heights));
    talv::BathymetryUser bathy;
    LogCounter log;
    EXPECT_FALSE(bathy.SetHeightmap(&map));
    EXPECT_EQ(log.Errors("Height in row 2 column 1 of user bathymetry"), 1);
}

namespace
{
// The bytes of a file, with the first run of from replaced by to; empty when from is not there.
std::string PatchFile(const std::string& in, const std::string& out, const std::string& from,
                      const std::string& to)
{
    std::ifstream src(in, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(src)), std::istreambuf_iterator<char>());
    const std::size_t at = bytes.find(from);
    if (at == std::string::npos)
        return "";
    bytes.replace(at, to.size(), to);
    std::ofstream(out, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return out;
}
} // namespace

// Damaged datatype messages in a dataset's object header are refused before the HDF5 library opens
// the dataset (it copied nested types past its buffer on the two files kept as fixtures).
TEST(HeightmapHostile, DamagedDatatypesAreRefusedBeforeTheLibraryOpensThem)
{
    TempFolder tmp;
    const std::string good = Parts{}.Write((tmp / "good.h5"));
    ASSERT_TRUE(talv::HeightmapReaderHDF5(good).has_value());
    // The stored 8-byte IEEE double: class 1, version 1, little-endian, sign bit 63, size 8.
    const std::string dbl("\x11\x20\x3f\x00\x08\x00\x00\x00", 8);
    const std::vector<std::pair<std::string, std::string>> damages = {
        {"class 11", std::string("\x1b\x20\x3f\x00\x08\x00\x00\x00", 8)},
        {"version 0", std::string("\x01\x20\x3f\x00\x08\x00\x00\x00", 8)},
        {"size 0", std::string("\x11\x20\x3f\x00\x00\x00\x00\x00", 8)},
        {"compound of 65535 members", std::string("\x16\xff\xff\x00\x08\x00\x00\x00", 8)},
        {"array without dimensions", std::string("\x2a\x00\x00\x00\x08\x00\x00\x00", 8)},
    };
    std::vector<std::string> files = {
        std::string(TALV_TEST_DATA_DIR) + "/environment/heightmap_damaged_datatype.h5",
        std::string(TALV_TEST_DATA_DIR) + "/environment/heightmap_damaged_datatype_2.h5"};
    for (std::size_t k = 0; k < damages.size(); ++k)
    {
        files.push_back(
            PatchFile(good, (tmp / ("damaged" + std::to_string(k) + ".h5")), dbl, damages[k].second));
        ASSERT_FALSE(files.back().empty()) << damages[k].first;
    }
    for (const std::string& file : files)
    {
        LogCounter log;
        EXPECT_FALSE(talv::HeightmapReaderHDF5(file).has_value()) << file;
        EXPECT_EQ(log.Errors("Reading " + file + " failed with: /"), 1) << file;
        EXPECT_EQ(log.Errors("a damaged datatype"), 1) << file;
    }
}
