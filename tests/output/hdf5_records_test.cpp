// HDF5 record-vector entries: compound layouts, member offsets and values read back.

#include "core/DateTime.h"
#include "numerics/GeoLocation.h"
#include "output/Hdf5Records.h"
#include "platform/Pose.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <H5Cpp.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

using talv::test::LogCapture;
using talv::test::TempFolder;

namespace
{

class Hdf5RecordsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stops the library from printing its error stack, as one test makes writes fail on
        // purpose. The exceptions are still thrown.
        H5::Exception::dontPrint();
        m_File = std::make_unique<H5::H5File>(m_Tmp / "records.h5", H5F_ACC_TRUNC);
    }

    // Member names with their offsets, and the record size, of a compound dataset.
    struct SLayout
    {
        std::size_t size = 0;
        std::vector<std::pair<std::string, std::size_t>> members;
        hsize_t count = 0;
    };
    // Opens the dataset by its path in the file, so the layout checked is the one stored with the
    // data, not one taken from the C++ structs.
    SLayout Layout(const std::string& path)
    {
        const H5::DataSet ds = m_File->openDataSet(path);
        const H5::CompType t = ds.getCompType();
        SLayout l;
        l.size = t.getSize();
        for (int i = 0; i < t.getNmembers(); ++i)
        {
            EXPECT_EQ(t.getMemberDataType(static_cast<unsigned>(i)), H5::PredType::NATIVE_DOUBLE);
            l.members.emplace_back(t.getMemberName(static_cast<unsigned>(i)),
                                   t.getMemberOffset(static_cast<unsigned>(i)));
        }
        const H5::DataSpace space = ds.getSpace();
        EXPECT_EQ(space.getSimpleExtentNdims(), 1);
        // One extent is written for each dimension, so a single count is enough for the rank of 1
        // expected above.
        space.getSimpleExtentDims(&l.count);
        return l;
    }
    // The dataset's records as rows of N doubles, read with its own (native) compound type.
    template <std::size_t N> std::vector<std::array<double, N>> Rows(const std::string& path)
    {
        // N must be the record's number of doubles, as the read fills the rows at the stored
        // record size: 64 bytes for N = 8. A member at offset 40 then lands at index 40 / 8 = 5.
        const H5::DataSet ds = m_File->openDataSet(path);
        hsize_t n = 0;
        ds.getSpace().getSimpleExtentDims(&n);
        std::vector<std::array<double, N>> rows(n);
        ds.read(rows.data(), ds.getCompType());
        return rows;
    }

    // Declared before the file, so destroyed after it: the file object goes first, while its
    // folder is still there.
    TempFolder m_Tmp;
    std::unique_ptr<H5::H5File> m_File;
};

// One x gives three different coordinates, and roll and pitch are fixed at 1 and -2, so swapped
// members show up in the values. Motion takes time before speed, the reverse of the order here and
// in the stored record.
talv::Motion Pose(double x, double yawDeg, double speed, double time)
{
    talv::Dof d(Eigen::Vector3d(x, 2 * x, 3 * x), talv::Angle(1.0), talv::Angle(-2.0), talv::Angle(yawDeg));
    return talv::Motion(d, time, speed);
}

} // namespace

TEST_F(Hdf5RecordsTest, PoseRecords)
{
    talv::WriteEntry(*m_File, "/motion",
                     std::vector<talv::Motion>{Pose(1, 90, 2, 5), Pose(4, 180, 3, 6), Pose(7, -45, 4, 7)});
    const SLayout l = Layout("/motion");
    EXPECT_EQ(l.size, 64u);
    EXPECT_EQ(l.count, 3u);
    const std::vector<std::pair<std::string, std::size_t>> expected = {
        {"x", 0}, {"y", 8}, {"z", 16}, {"roll", 24}, {"pitch", 32}, {"yaw", 40}, {"speed", 48}, {"time", 56}};
    // Names, order and offsets are compared together. Eight doubles without padding make the 64
    // bytes, and speed comes before time.
    EXPECT_EQ(l.members, expected);
    const auto rows = Rows<8>("/motion");
    // Record 0: x 1, y 2, z 3, roll 1, pitch -2, yaw 90 degrees (not pi/2), speed 2 at 48, time 5 at 56.
    EXPECT_EQ(rows[0], (std::array<double, 8>{1, 2, 3, 1, -2, 90, 2, 5}));
    // Index 5 is yaw and index 7 is time. The last record is checked too, since a wrong step from
    // record to record would not show in record 0.
    EXPECT_EQ(rows[2][5], -45.0);
    EXPECT_EQ(rows[2][7], 7.0);
}

TEST_F(Hdf5RecordsTest, WorldMotionRecords)
{
    // The nine values all differ, so a member written from the wrong field cannot go unnoticed.
    // Unlike the pose record, this one starts with the time.
    talv::MotionWorld w;
    w.m_Time = 1.5;
    w.m_LatLong = {50.25, -4.5};
    w.m_Depth = 30;
    w.m_Altitude = 12;
    w.m_Roll = talv::Angle(3);
    w.m_Pitch = talv::Angle(-1);
    w.m_Heading = talv::Angle(270);
    w.m_Speed = 2.5;
    talv::WriteEntry(*m_File, "/world", std::vector<talv::MotionWorld>{w});
    const SLayout l = Layout("/world");
    // Nine doubles of 8 bytes each, without padding.
    EXPECT_EQ(l.size, 72u);
    EXPECT_EQ(l.count, 1u);
    const std::vector<std::pair<std::string, std::size_t>> expected = {
        {"time", 0},  {"latitude", 8}, {"longitude", 16}, {"depth", 24}, {"altitude", 32},
        {"roll", 40}, {"pitch", 48},   {"heading", 56},   {"speed", 64}};
    EXPECT_EQ(l.members, expected);
    EXPECT_EQ(Rows<9>("/world")[0], (std::array<double, 9>{1.5, 50.25, -4.5, 30, 12, 3, -1, 270, 2.5}));
}

TEST_F(Hdf5RecordsTest, LatLongRecords)
{
    // Latitude comes first, in the braces and in the record. The values are exact in binary, so
    // they can be compared without a tolerance.
    talv::WriteEntry(*m_File, "/nav", std::vector<SLatLong>{{10.5, 20.25}, {-33.125, 151.0}});
    const SLayout l = Layout("/nav");
    EXPECT_EQ(l.size, 16u);
    EXPECT_EQ(l.count, 2u);
    EXPECT_EQ(l.members,
              (std::vector<std::pair<std::string, std::size_t>>{{"latitude", 0}, {"longitude", 8}}));
    const auto rows = Rows<2>("/nav");
    EXPECT_EQ(rows[1], (std::array<double, 2>{-33.125, 151.0}));
}

TEST_F(Hdf5RecordsTest, TimeStamps)
{
    // 2024-01-01 00:00:00 UTC: 19723 days after the epoch, 19723 x 86400000 ms = 1704067200000.
    talv::DateTime dt;
    // Setting the year is enough here: the expected value below needs the other fields to default
    // to 1 January, midnight.
    dt.year = 2024;
    talv::WriteEntry(*m_File, "/times",
                     std::vector<talv::EpochTimeMs>{talv::EpochTimeMs(dt), talv::EpochTimeMs::FromMs(-1)});
    const H5::DataSet ds = m_File->openDataSet("/times");
    const H5::IntType t = ds.getIntType();
    // The stored type is checked apart from the values, because the read below converts to the
    // machine's own integer and would hide a different size or byte order in the file.
    EXPECT_EQ(t.getSize(), 8u);
    EXPECT_EQ(t.getSign(), H5T_SGN_2);
    EXPECT_EQ(t.getOrder(), H5T_ORDER_LE);
    std::int64_t values[2] = {};
    ds.read(values, H5::PredType::NATIVE_INT64);
    EXPECT_EQ(values[0], 1704067200000);
    // One millisecond before the epoch comes back as -1, which needs the signed type.
    EXPECT_EQ(values[1], -1);
}

TEST_F(Hdf5RecordsTest, EmptyVectorsWarnAndWriteNothing)
{
    LogCapture log;
    talv::WriteEntry(*m_File, "/a", std::vector<talv::Motion>{});
    talv::WriteEntry(*m_File, "/b", std::vector<talv::MotionWorld>{});
    talv::WriteEntry(*m_File, "/c", std::vector<SLatLong>{});
    talv::WriteEntry(*m_File, "/d", std::vector<talv::EpochTimeMs>{});
    EXPECT_TRUE(log.HasWarning("Empty vector of Motion provided to WriteEntry for /a"));
    EXPECT_TRUE(log.HasWarning("Empty vector of MotionWorld provided to WriteEntry for /b"));
    EXPECT_TRUE(log.HasWarning("Empty vector of SLatLong provided to WriteEntry for /c"));
    EXPECT_TRUE(log.HasWarning("Empty vector of EpochTimeMs provided to WriteEntry for /d"));
    // Counts the objects in the root group: an empty vector leaves no empty dataset behind, so a
    // reader has to expect the path to be absent.
    EXPECT_EQ(m_File->getNumObjs(), 0u);
}

TEST_F(Hdf5RecordsTest, FailuresRaiseToTheCaller)
{
    const std::vector<talv::Motion> one{Pose(1, 0, 0, 0)};
    talv::WriteEntry(*m_File, "/m", one);
    // A path can be written once: a second write raises and does not replace or append. The next
    // two lines show that missing parent groups are not made, and that a taken path is refused for
    // another record type as well.
    EXPECT_THROW(talv::WriteEntry(*m_File, "/m", one), H5::Exception);
    EXPECT_THROW(talv::WriteEntry(*m_File, "/missing/group/m", one), H5::Exception);
    EXPECT_THROW(talv::WriteEntry(*m_File, "/m", std::vector<talv::EpochTimeMs>{talv::EpochTimeMs()}),
                 H5::Exception);
    // The dataset from the first write is still there with its one record after the three
    // failures.
    EXPECT_EQ(Rows<8>("/m").size(), 1u);
}
