// The ORVANE sonar-image file: layout, record types, image layout, attributes and failures, read
// back through the HDF5 API.

#include "core/Logger.h"
#include "output/OrvaneFile.h"
#include "output/StaveParams.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <H5Cpp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <ctime>
#include <limits>
#include <numbers>

using namespace talv::test;
namespace orv = talv::ORVANE;

namespace
{

// Reads a text attribute that must have a fixed length. The buffer takes its size from the stored
// type and nothing is trimmed, so padding or a stored terminator would make a comparison such as
// == "2.0" fail.
std::string ReadOrvaneTextAttribute(const H5::H5Object& object, const std::string& name)
{
    const H5::Attribute attr = object.openAttribute(name);
    const H5::StrType type = attr.getStrType();
    EXPECT_FALSE(type.isVariableStr()) << name;
    std::string text(type.getSize(), '\0');
    attr.read(type, text.data());
    return text;
}

/// A 3 x 4 image whose sample (r, c) is (r + 10 c) + i (r - c).
Eigen::MatrixXcf OrvaneTestImage(Eigen::Index rows = 3, Eigen::Index cols = 4)
{
    // Real and imaginary parts both depend on the indices, so a transposed image is noticed: (1,
    // 0) is 1 + 1i, while (0, 1) is 10 - 1i.
    Eigen::MatrixXcf m(rows, cols);
    for (Eigen::Index r = 0; r < rows; ++r)
        for (Eigen::Index c = 0; c < cols; ++c)
            m(r, c) = {static_cast<float>(r + 10 * c), static_cast<float>(r - c)};
    return m;
}

// Hands a test the file object, which it owns, together with a shared handle to the data stream
// that was added to it.
struct OrvaneBuilt
{
    std::unique_ptr<orv::ORVANEfile> file;
    std::shared_ptr<orv::SensorData> stream;
};

// Assembles a complete file object with one sensor, one stream and a platform, and leaves the call
// of Write, with its mode, to the test. An empty input name is allowed.
OrvaneBuilt BuildOrvane(const std::string& path, const std::string& input,
                        const std::vector<Eigen::MatrixXcf>& images)
{
    OrvaneBuilt b;
    b.file = std::make_unique<orv::ORVANEfile>(path, input);
    auto sensor = b.file->CreateSensor("Sensor1", "omega-k");
    b.stream = sensor->createSensorDS("Data1", images);
    // Four x values and three y values fit the 3 x 4 image. They must be set before
    // BuildChannelInfo, which is given m_X and m_Y: the steps of 0.5 and 0.2 become the
    // across-track and along-track resolutions, and the last x value, 6.5, becomes the range.
    b.stream->addCoordinateData({5.0, 5.5, 6.0, 6.5}, {0.0, 0.2, 0.4});
    talv::StaveParams params;
    // These two values return in the channel record, as RangeDelay 5.0 and Frequency 20000.
    params.m_RangeMin = 5.0;
    params.m_Fs = 20000.0;
    b.stream->BuildChannelInfo(params, b.stream->m_X, b.stream->m_Y, orv::ChannelInfo::STARBOARD);
    // Write refuses a file without a platform, so this step cannot be left out.
    b.file->CreatePlatform();
    return b;
}

} // namespace

TEST(OrvaneFileTest, DefaultLayoutTypesAndAttributes)
{
    TempFolder tmp;
    const std::string path = tmp / "image.h5";
    auto built = BuildOrvane(path, "", {OrvaneTestImage()});
    ASSERT_TRUE(built.file->Write(orv::ORVANEfile::MAG_PHASE));

    // The file is opened again through the plain HDF5 API, so the checks see what reached the disk
    // and not the state of the writing object.
    H5::H5File file(path, H5F_ACC_RDONLY);
    const H5::Group root = file.openGroup("/");
    EXPECT_EQ(ReadOrvaneTextAttribute(root, "FileVersion"), "2.0");
    EXPECT_FALSE(ReadOrvaneTextAttribute(root, "TALVORIN").empty());
    // BuildOrvane passed an empty input name, which is stored as "none"; the magnitude test covers
    // a real name.
    EXPECT_EQ(ReadOrvaneTextAttribute(file.openGroup("/StaveData"), "FileName"), "none");

    // Committed record types with their sizes.
    EXPECT_EQ(file.openCompType("H5S_COMPLEX").getSize(), 8U);
    EXPECT_EQ(file.openCompType("H5S_NAVIGATION").getSize(), 64U);
    EXPECT_EQ(file.openCompType("H5S_TIME").getSize(), 20U);
    // Size and member offset are both pinned because the record is later read straight into a
    // ChannelInfo struct.
    const H5::CompType channel = file.openCompType("/Sonar/H5S_CHANNELINFO");
    EXPECT_EQ(channel.getSize(), 48U);
    EXPECT_EQ(channel.getMemberOffset(channel.getMemberIndex("ChannelType")), 40U);
    const H5::EnumType kind = channel.getMemberEnumType(channel.getMemberIndex("ChannelType"));
    // nameOf reads the value through an untyped pointer in the enumeration's own base type, so the
    // int must match its 4 bytes, which is checked below. The 32 is the room given for the name.
    int value = 5;
    EXPECT_EQ(kind.nameOf(&value, 32), "FORWARD LOOKING");
    EXPECT_EQ(kind.getSize(), 4U);

    const H5::Group sensor = file.openGroup("/Sonar/Sensor1");
    EXPECT_EQ(ReadOrvaneTextAttribute(sensor, "SensorName"), "Sensor1");
    EXPECT_EQ(ReadOrvaneTextAttribute(sensor, "Beamformer"), "omega-k");
    EXPECT_EQ(ReadOrvaneTextAttribute(file.openGroup("/Sonar/Sensor1/Data1"), "DataStreamName"), "Data1");

    const H5::Group platform = file.openGroup("/Platform");
    EXPECT_EQ(ReadOrvaneTextAttribute(platform, "PlatformName"), "UNKNOWN");
    EXPECT_EQ(ReadOrvaneTextAttribute(platform, "TechnicalPOC"), "UNKNOWN");
    EXPECT_EQ(ReadOrvaneTextAttribute(platform, "Classification"), "UNKNOWN");
    // Compares just the beginning of the statement: rfind with position 0 yields 0 when the text
    // starts with the prefix. Statement A is what a platform gets when setDistribution is not
    // called.
    EXPECT_EQ(
        ReadOrvaneTextAttribute(platform, "DistributionStatement").rfind("Distribution Statement A:", 0), 0U);
    std::uint16_t major = 0;
    platform.openAttribute("SpecVersionMajor").read(H5::PredType::NATIVE_UINT16, &major);
    EXPECT_EQ(major, 1);
    const H5::Attribute uuid = platform.openAttribute("UUID");
    EXPECT_EQ(uuid.getIntType().getPrecision(), 128U);
    EXPECT_EQ(uuid.getIntType().getOrder(), H5T_ORDER_LE);
    std::array<std::uint8_t, 16> bytes{};
    // The identifier is stored as one 128-bit integer. Reading it with its own type avoids a
    // conversion, so the 16 bytes arrive in stored order and can be compared directly with m_UUID.
    uuid.read(uuid.getIntType(), bytes.data());
    EXPECT_EQ(bytes, built.file->GetPlatform()->m_UUID);

    // "/Beamformer" is the default platform text.
    const H5::DataSet bf = file.openDataSet("/Beamformer");
    std::string text;
    bf.read(text, bf.getStrType(), H5::DataSpace(H5S_SCALAR));
    // The text at the root belongs to the platform and is separate from the sensor's "Beamformer"
    // attribute, which was set to "omega-k".
    EXPECT_EQ(text.substr(0, 2), "wk");

    const H5::DataSet channelDs = file.openDataSet("/Sonar/Sensor1/Data1/ChannelInfo");
    orv::ChannelInfo info;
    // There is room for a single record, which fits because BuildOrvane calls BuildChannelInfo
    // once. A second record in the dataset would be written past the struct.
    channelDs.read(&info, orv::ChannelType());
    EXPECT_FLOAT_EQ(info.Range, 6.5F);
    EXPECT_FLOAT_EQ(info.RangeDelay, 5.0F);
    EXPECT_DOUBLE_EQ(info.Frequency, 20000.0);
    EXPECT_DOUBLE_EQ(info.AlongTrackResolution, 0.2);
    EXPECT_DOUBLE_EQ(info.AcrossTrackResolution, 0.5);
    EXPECT_EQ(info.ChannelType, orv::ChannelInfo::STARBOARD);
}

TEST(OrvaneFileTest, MagnitudeAndPhaseAreRowMajor)
{
    TempFolder tmp;
    const std::string path = tmp / "mp.h5";
    Eigen::MatrixXcf image = OrvaneTestImage();
    image(0, 0) = {0.0F, 0.0F};
    // The sign of the zero imaginary part matters: with +0 the phase of -1 is +pi, with -0 it
    // would be -pi.
    image(2, 1) = {-1.0F, 0.0F};
    image(1, 3) = {3.0F, 4.0F};
    auto built = BuildOrvane(path, "staves.h5", {image});
    ASSERT_TRUE(built.file->Write(orv::ORVANEfile::MAG_PHASE));

    H5::H5File file(path, H5F_ACC_RDONLY);
    EXPECT_EQ(ReadOrvaneTextAttribute(file.openGroup("/StaveData"), "FileName"), "staves.h5");
    for (const char* name : {"PingData", "PingDataPhase"})
    {
        const H5::DataSet ds = file.openDataSet(std::string("/Sonar/Sensor1/Data1/") + name);
        // The third dimension counts the images of the stream: 1 here, 2 in the complex test.
        hsize_t dims[3] = {};
        ASSERT_EQ(ds.getSpace().getSimpleExtentDims(dims), 3);
        EXPECT_EQ(dims[0], 3U);
        EXPECT_EQ(dims[1], 4U);
        EXPECT_EQ(dims[2], 1U);
    }
    // Twelve values are 3 rows by 4 columns by 1 image. Eigen stores columns contiguously, so the
    // writer has to reorder: position 7 must be sample (1, 3), whereas a plain copy of the matrix
    // memory would put sample (1, 2) there.
    std::vector<float> mag(12);
    std::vector<float> phase(12);
    file.openDataSet("/Sonar/Sensor1/Data1/PingData").read(mag.data(), H5::PredType::NATIVE_FLOAT);
    file.openDataSet("/Sonar/Sensor1/Data1/PingDataPhase").read(phase.data(), H5::PredType::NATIVE_FLOAT);
    // [r][c] at r * 4 + c: 3 + 4i has magnitude 5 and phase atan2(4, 3); -1 has phase pi.
    EXPECT_FLOAT_EQ(mag[0], 0.0F);
    EXPECT_FLOAT_EQ(phase[0], 0.0F);
    EXPECT_FLOAT_EQ(mag[1 * 4 + 3], 5.0F);
    EXPECT_FLOAT_EQ(phase[1 * 4 + 3], std::atan2(4.0F, 3.0F));
    EXPECT_FLOAT_EQ(phase[2 * 4 + 1], std::numbers::pi_v<float>);
    // Sample (2, 3) = 32 - 1i.
    EXPECT_FLOAT_EQ(mag[2 * 4 + 3], std::sqrt(32.0F * 32.0F + 1.0F));
}

TEST(OrvaneFileTest, ComplexModeLaysOutEveryMatrix)
{
    TempFolder tmp;
    const std::string path = tmp / "complex.h5";
    const Eigen::MatrixXcf first = OrvaneTestImage();
    // Multiplying by i turns each nonzero sample into a different one, 1 + 1i into -1 + 1i for
    // example, so mixing up the two images is noticed.
    const Eigen::MatrixXcf second = first * std::complex<float>(0.0F, 1.0F);
    auto built = BuildOrvane(path, "", {first, second});
    ASSERT_TRUE(built.file->Write(orv::ORVANEfile::COMPLEX));

    H5::H5File file(path, H5F_ACC_RDONLY);
    const H5::DataSet ds = file.openDataSet("/Sonar/Sensor1/Data1/PingData");
    // The dataset must refer to a named type stored in the file and not carry a private copy of
    // it.
    EXPECT_TRUE(ds.getCompType().committed());
    hsize_t dims[3] = {};
    ds.getSpace().getSimpleExtentDims(dims);
    EXPECT_EQ(dims[2], 2U);
    std::vector<std::complex<float>> data(24);
    ds.read(data.data(), ds.getCompType());
    for (Eigen::Index r = 0; r < 3; ++r)
        for (Eigen::Index c = 0; c < 4; ++c)
        {
            // The image index varies fastest, so the two images are interleaved sample by sample.
            // Sample (1, 3) has (1 * 4 + 3) * 2 = 14 for the first image and 15 for the second.
            const auto at = static_cast<std::size_t>((r * 4 + c) * 2);
            EXPECT_EQ(data[at], first(r, c)) << r << "," << c;
            EXPECT_EQ(data[at + 1], second(r, c)) << r << "," << c;
        }
    EXPECT_FALSE(file.nameExists("/Sonar/Sensor1/Data1/PingDataPhase"));
}

TEST(OrvaneFileTest, OtherModeWritesNoImageButTheRest)
{
    TempFolder tmp;
    const std::string path = tmp / "none.h5";
    auto built = BuildOrvane(path, "", {OrvaneTestImage()});
    // The cast makes a mode that is neither of the two used elsewhere. Write still succeeds and
    // leaves out the image data, while coordinates, navigation, channel and time records are
    // stored as usual.
    ASSERT_TRUE(built.file->Write(static_cast<orv::ORVANEfile::PING_DATA>(2)));
    H5::H5File file(path, H5F_ACC_RDONLY);
    EXPECT_FALSE(file.nameExists("/Sonar/Sensor1/Data1/PingData"));
    for (const char* name : {"x_coords", "y_coords", "Navigation", "ChannelInfo", "Time"})
        EXPECT_TRUE(file.nameExists(std::string("/Sonar/Sensor1/Data1/") + name)) << name;
    // No world-motion records: the navigation lists are empty.
    EXPECT_EQ(file.openDataSet("/Platform/Navigation").getSpace().getSimpleExtentNpoints(), 0);
}

TEST(OrvaneFileTest, UnequalMatricesAndMissingPlatformAreRefused)
{
    TempFolder tmp;
    // One capture serves the three blocks below, so each looks for a message text of its own.
    LogCapture log;
    {
        const std::string path = tmp / "unequal.h5";
        // The images have 3 and 2 rows. They cannot share one three-dimensional dataset, and the
        // refusal must leave no file behind.
        auto built = BuildOrvane(path, "", {OrvaneTestImage(), OrvaneTestImage(2, 4)});
        EXPECT_FALSE(built.file->Write(orv::ORVANEfile::MAG_PHASE));
        EXPECT_TRUE(HasPart(log, talv::eLogType::Error, "differ in shape"));
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    {
        orv::ORVANEfile file(tmp / "noplatform.h5", "");
        EXPECT_FALSE(file.Write(orv::ORVANEfile::MAG_PHASE));
        EXPECT_TRUE(HasPart(log, talv::eLogType::Error, "No platform"));
    }
    {
        // An empty sensor name cannot be a fixed-length attribute: the HDF5 error is reported.
        orv::ORVANEfile file(tmp / "empty.h5", "");
        file.CreateSensor("", "wk");
        file.CreatePlatform();
        EXPECT_FALSE(file.Write(orv::ORVANEfile::MAG_PHASE));
        EXPECT_TRUE(HasPart(log, talv::eLogType::Error, "Writing HDF5 error: "));
    }
}

// Group names come from a running number that starts at 1, not from the names given: sensor "B"
// becomes Sensor2 and its third stream, "S2", becomes Data3. The given names are kept as
// attributes.
TEST(OrvaneFileTest, SensorsAndStreamsAreNumbered)
{
    TempFolder tmp;
    const std::string path = tmp / "numbers.h5";
    orv::ORVANEfile out(path, "");
    out.CreateSensor("A", "wk");
    auto second = out.CreateSensor("B", "wk");
    for (int i = 0; i < 3; ++i)
        second->createSensorDS("S" + std::to_string(i), {OrvaneTestImage()});
    auto platform = out.CreatePlatform();
    // Replaces the default "UNKNOWN" and Statement A. Both have to be set before Write.
    platform->setClassification(orv::Platform::UNCLASSIFIED);
    platform->setDistribution(orv::Platform::STATEMENT_F);
    ASSERT_TRUE(out.Write(orv::ORVANEfile::MAG_PHASE));
    H5::H5File file(path, H5F_ACC_RDONLY);
    EXPECT_EQ(ReadOrvaneTextAttribute(file.openGroup("/Sonar/Sensor2/Data3"), "DataStreamName"), "S2");
    EXPECT_TRUE(file.nameExists("/Sonar/Sensor1"));
    EXPECT_EQ(ReadOrvaneTextAttribute(file.openGroup("/Platform"), "Classification"), "UNCLASSIFIED");
    EXPECT_EQ(ReadOrvaneTextAttribute(file.openGroup("/Platform"), "DistributionStatement")
                  .rfind("Distribution Statement F:", 0),
              0U);
}

// A resolution is a step between two coordinates and needs at least two of them. With one or none,
// 0.1 is expected instead, and without x values the range is 0. The second call appends a record,
// so both results can be checked in call order.
TEST(OrvaneFileTest, ChannelInfoWithShortAxes)
{
    talv::StaveParams params;
    orv::SensorData stream("D", {});
    stream.BuildChannelInfo(params, {5.0}, {}, orv::ChannelInfo::PORT);
    stream.BuildChannelInfo(params, {}, {}, orv::ChannelInfo::PORT);
    ASSERT_EQ(stream.m_ChannelInfo.size(), 2U);
    EXPECT_DOUBLE_EQ(stream.m_ChannelInfo[0].AcrossTrackResolution, 0.1);
    EXPECT_DOUBLE_EQ(stream.m_ChannelInfo[0].AlongTrackResolution, 0.1);
    EXPECT_FLOAT_EQ(stream.m_ChannelInfo[0].Range, 5.0F);
    EXPECT_DOUBLE_EQ(stream.m_ChannelInfo[0].SlantRange, 5.0);
    EXPECT_FLOAT_EQ(stream.m_ChannelInfo[1].Range, 0.0F);
    EXPECT_DOUBLE_EQ(stream.m_ChannelInfo[1].SlantRange, 0.0);
}

TEST(OrvaneFileTest, TimeRecordsAreStartPlusOwnMotionTime)
{
    talv::StaveParams params;
    // The uneven last step tells start plus own time apart from a running sum. Beyond that,
    // 3000.25 s is about 3.0e9 microseconds, more than the 2147483647 a 32-bit signed count can
    // hold.
    for (double t : {0.0, 1.0, 2.0, 3000.25})
    {
        talv::Motion m;
        m.m_Time = t;
        params.m_Motion.push_back(m);
    }
    orv::Platform platform;
    ASSERT_TRUE(platform.BuildTimeInfo(params));
    ASSERT_EQ(platform.m_TimeInfo.size(), 4U);
    // Turns a broken-down record back into seconds since the epoch, so differences stay right when
    // the run crosses a minute, an hour or midnight. timegm reads the fields as UTC whatever the
    // local zone is. tm_sec stays 0 because DecimalSec is added afterwards with its fraction.
    const auto seconds = [](const orv::TimeInfo& t)
    {
        std::tm tm{};
        tm.tm_year = t.Year - 1900;
        tm.tm_mon = t.Month - 1;
        tm.tm_mday = t.Day;
        tm.tm_hour = t.Hour;
        tm.tm_min = t.Minute;
        return static_cast<double>(timegm(&tm)) + t.DecimalSec;
    };
    // Records 1, 2 and 3 lie 1, 2 and 3000.25 s after record 0 (not 1, 3, ...: no accumulation, and
    // 3000 s does not overflow a microsecond count). DecimalSec is single precision: 1e-5 s.
    const double start = seconds(platform.m_TimeInfo[0]);
    // Between 32 and 64 a float has steps of about 3.8e-6, so the rounding of two DecimalSec
    // values stays inside the tolerance.
    EXPECT_NEAR(seconds(platform.m_TimeInfo[1]) - start, 1.0, 1e-5);
    EXPECT_NEAR(seconds(platform.m_TimeInfo[2]) - start, 2.0, 1e-5);
    EXPECT_NEAR(seconds(platform.m_TimeInfo[3]) - start, 3000.25, 1e-5);
    EXPECT_EQ(platform.m_TimeInfo[0].LocalOffset, 0.0F);
}

// A time the 64-bit nanosecond clock could not hold is refused before it is converted: no record.
TEST(OrvaneFileTest, TimeBeyondTheRecordBoundIsRefused)
{
    // Covers a huge value, a negative one beyond the bound and NaN. NaN compares false with
    // everything, so a test of the form "greater than the limit" would let it through.
    for (double t : {1e308, -2e9, std::numeric_limits<double>::quiet_NaN()})
    {
        talv::StaveParams params;
        // The first record keeps a valid time and the second is spoiled. The empty m_TimeInfo then
        // shows that records before the bad one are not kept either.
        params.m_Motion.resize(2);
        params.m_Motion[1].m_Time = t;
        orv::Platform platform;
        LogCapture log;
        EXPECT_FALSE(platform.BuildTimeInfo(params)) << t;
        EXPECT_TRUE(platform.m_TimeInfo.empty()) << t;
        EXPECT_EQ(log.Count(talv::eLogType::Error, "ORVANE - a motion time of "), 1) << t;
    }
}

// The argument counts nanoseconds since the epoch. The LL suffixes matter: 1e9 times 1e9 is 1e18,
// which overflows a 32-bit int but fits in 64 bits.
TEST(OrvaneFileTest, TimeRecordBreakdown)
{
    // 2001-09-09 01:46:40.5 UTC is 1e9 s + 0.5 s after the epoch.
    const orv::TimeInfo t = orv::MakeTimeInfo(1000000000LL * 1000000000LL + 500000000LL);
    // Year is the full year and Month starts at 1, unlike the fields of std::tm. Whole and
    // fractional seconds share DecimalSec, hence 40.5.
    EXPECT_EQ(t.Year, 2001);
    EXPECT_EQ(t.Month, 9);
    EXPECT_EQ(t.Day, 9);
    EXPECT_EQ(t.Hour, 1);
    EXPECT_EQ(t.Minute, 46);
    EXPECT_FLOAT_EQ(t.DecimalSec, 40.5F);
    EXPECT_EQ(t.DaylightSavings, 0);
}

// Two platforms made without an identifier must not end up with the same one. When 16 bytes are
// given they are taken over in order; the 255 at the end also shows that a byte above 127
// survives.
TEST(OrvaneFileTest, DefaultIdentitiesDiffer)
{
    const orv::Platform a;
    const orv::Platform b;
    EXPECT_NE(a.m_UUID, b.m_UUID);
    const std::uint8_t given[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 255};
    const orv::Platform c(given);
    EXPECT_EQ(c.m_UUID[15], 255);
    EXPECT_EQ(c.m_UUID[0], 1);
}
