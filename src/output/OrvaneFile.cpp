/*
 * Turns an in-memory tree of one platform, its sensors and their data streams into a single HDF5
 * file. Callers create the platform and sensors through ORVANEfile, fill them through the returned
 * shared pointers, and call Write last, since it stores whatever the tree holds at that moment.
 * Image matrices are rearranged into one block per dataset, while record vectors are written
 * straight from memory through compound types that mirror the structs. Those type objects are
 * state shared by Write and the WriteEntry2 overloads, and MakeTypes renews them for each file.
 * HDF5 exceptions raised during writing end in Write as a logged error and false.
 */
#include "output/OrvaneFile.h"

#include "core/Logger.h"
#include "core/OutputFile.h"
#include "core/Version.h"
#include "core/os/AddressReserve.h"
#include "output/Hdf5Writer.h"
#include "output/RecordChecks.h"
#include "output/StaveParams.h"

#include <H5Cpp.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <ctime>
#include <random>

namespace talv::ORVANE
{

namespace
{

// Indexed by Platform::CLASSIFICATION, so the order must follow that enum. ClassificationText
// repeats the length 6 in its range test, and a new entry has to change both.
const char* const kClassification[] = {"UNKNOWN",      "PUBLIC_RELEASE", "UNCLASSIFIED",
                                       "CONFIDENTIAL", "SECRET",         "TOP_SECRET"};

// Indexed by Platform::DISTRIBUTION: 0 is statement A, 5 is F and 6 is X. DistributionText repeats
// the length 7.
const char* const kDistribution[] = {
    "Distribution Statement A: Approved for public release; distribution is unlimited.",
    "Distribution Statement B: Distribution authorized to government agencies only.",
    "Distribution Statement C: Distribution authorized to government agencies and their contractors.",
    "Distribution Statement D: Distribution authorized to the national defence department and its "
    "contractors only.",
    "Distribution Statement E: Distribution authorized to the national defence department's components only.",
    "Distribution Statement F: Further dissemination only as directed by the controlling office.",
    "Distribution Statement X: Distribution authorized to government agencies and private individuals or "
    "enterprises eligible to obtain export-controlled technical data."};

// The value stored for each name is its position in the list, so the order must match
// ChannelInfo::CHANNELTYPE: SUBBOTTOM stands at index 3 and has the value 3 there. The 32-bit base
// type has the width of the int member it describes.
H5::EnumType ChannelEnumType()
{
    H5::EnumType type(H5::PredType::STD_U32LE);
    const char* const names[] = {"UNKNOWN",   "PORT",       "STARBOARD",
                                 "SUBBOTTOM", "BATHYMETRY", "FORWARD LOOKING"};
    for (std::uint32_t i = 0; i < 6; ++i)
        type.insert(names[i], &i);
    return type;
}

/// Checks that all matrices of a list share the first one's shape; throws otherwise, so that a
/// dataset is never laid out past a matrix's data.
template <typename M> void CheckSameShape(const std::vector<M>& images, const std::string& path)
{
    // The exception is an HDF5 one, so the handler in Write would catch it like a library failure.
    // The list must not be empty for front() to be valid at the call site's next step; WriteImages
    // tests that first.
    for (const M& m : images)
        if (m.rows() != images.front().rows() || m.cols() != images.front().cols())
            throw H5::DataSetIException("WriteEntry2", "image matrices of " + path + " differ in shape");
}

/// Lays the matrices out as [r][c][k] (row-major per matrix, the matrix index fastest).
template <typename T, typename M> std::vector<T> LayOut(const std::vector<M>& images)
{
    // Eigen matrices are column-major by default while HDF5 expects the last dimension to vary
    // fastest, so the elements are copied one at a time. With two matrices of 2 x 3, element (1,
    // 2) of matrix 1 goes to (1 * 3 + 2) * 2 + 1 = 11, the last of 12 places.
    const auto rows = static_cast<std::size_t>(images.front().rows());
    const auto cols = static_cast<std::size_t>(images.front().cols());
    const std::size_t k = images.size();
    std::vector<T> buffer(rows * cols * k);
    for (std::size_t m = 0; m < k; ++m)
    {
        const M& image = images[m];
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t c = 0; c < cols; ++c)
                buffer[(r * cols + c) * k + m] =
                    image(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(c));
    }
    return buffer;
}

// T is the element type of the buffer and must agree with the HDF5 type passed in, because the
// library reads the buffer through that type alone.
template <typename T, typename M>
void WriteImages(H5::H5File& file, const std::string& path, const std::vector<M>& images,
                 const H5::DataType& type)
{
    // An empty list or an empty first matrix is only a warning: no dataset appears at the path,
    // and Write carries on and can still succeed.
    if (images.empty() || images.front().size() == 0)
    {
        LogWarningFmt("Empty image provided to WriteEntry2 for {}", path);
        return;
    }
    CheckSameShape(images, path);
    const hsize_t dims[3] = {static_cast<hsize_t>(images.front().rows()),
                             static_cast<hsize_t>(images.front().cols()),
                             static_cast<hsize_t>(images.size())};
    const H5::DataSpace space(3, dims);
    const std::vector<T> buffer = LayOut<T>(images);
    WriteDataset(file, path, type, space, buffer.data(), type);
}

// The records are handed over without conversion, so the compound type must describe exactly the
// layout of R. An empty vector still makes a dataset, with extent 0, unlike an empty image list,
// which makes none.
template <typename R>
void WriteRecords(H5::H5File& file, const std::string& path, const std::vector<R>& records,
                  const H5::DataType& type)
{
    const hsize_t dims[1] = {records.size()};
    const H5::DataSpace space(1, dims);
    WriteDataset(file, path, type, space, records.empty() ? nullptr : records.data(), type);
}

} // namespace

// Offsets come from the struct itself because the compiler pads it: where float is aligned to 4
// bytes, Minute is at 5 but DecimalSec at 8, and DaylightSavings is at 12 but LocalOffset at 16,
// giving 20 bytes. A field added to TimeInfo must be inserted here too, or it is not written.
H5::CompType TimeType()
{
    H5::CompType type(sizeof(TimeInfo));
    type.insertMember("Year", HOFFSET(TimeInfo, Year), H5::PredType::NATIVE_UINT16);
    type.insertMember("Month", HOFFSET(TimeInfo, Month), H5::PredType::NATIVE_UINT8);
    type.insertMember("Day", HOFFSET(TimeInfo, Day), H5::PredType::NATIVE_UINT8);
    type.insertMember("Hour", HOFFSET(TimeInfo, Hour), H5::PredType::NATIVE_UINT8);
    type.insertMember("Minute", HOFFSET(TimeInfo, Minute), H5::PredType::NATIVE_UINT8);
    type.insertMember("DecimalSec", HOFFSET(TimeInfo, DecimalSec), H5::PredType::NATIVE_FLOAT);
    type.insertMember("DaylightSavings", HOFFSET(TimeInfo, DaylightSavings), H5::PredType::NATIVE_UINT8);
    type.insertMember("LocalOffset", HOFFSET(TimeInfo, LocalOffset), H5::PredType::NATIVE_FLOAT);
    return type;
}

// The member types must match the struct's field widths: two floats, four doubles, a 4-byte enum
// and one byte. Trailing padding brings the record to the 48 bytes asserted in the header.
H5::CompType ChannelType()
{
    H5::CompType type(sizeof(ChannelInfo));
    type.insertMember("Range", HOFFSET(ChannelInfo, Range), H5::PredType::NATIVE_FLOAT);
    type.insertMember("RangeDelay", HOFFSET(ChannelInfo, RangeDelay), H5::PredType::NATIVE_FLOAT);
    type.insertMember("Frequency", HOFFSET(ChannelInfo, Frequency), H5::PredType::NATIVE_DOUBLE);
    type.insertMember("AlongTrackResolution", HOFFSET(ChannelInfo, AlongTrackResolution),
                      H5::PredType::NATIVE_DOUBLE);
    type.insertMember("AcrossTrackResolution", HOFFSET(ChannelInfo, AcrossTrackResolution),
                      H5::PredType::NATIVE_DOUBLE);
    type.insertMember("SlantRange", HOFFSET(ChannelInfo, SlantRange), H5::PredType::NATIVE_DOUBLE);
    type.insertMember("ChannelType", HOFFSET(ChannelInfo, ChannelType), ChannelEnumType());
    type.insertMember("MotionCorrected", HOFFSET(ChannelInfo, MotionCorrected), H5::PredType::NATIVE_UINT8);
    return type;
}

// Eight doubles without padding make 64 bytes, so one helper with a fixed member type serves all
// of them.
H5::CompType NavigationType()
{
    H5::CompType type(sizeof(NavigationInfo));
    const auto add = [&type](const char* name, std::size_t offset)
    { type.insertMember(name, offset, H5::PredType::NATIVE_DOUBLE); };
    add("Yaw", HOFFSET(NavigationInfo, Yaw));
    add("Pitch", HOFFSET(NavigationInfo, Pitch));
    add("Roll", HOFFSET(NavigationInfo, Roll));
    add("Depth", HOFFSET(NavigationInfo, Depth));
    add("Altitude", HOFFSET(NavigationInfo, Altitude));
    add("SoundSpeed", HOFFSET(NavigationInfo, SoundSpeed));
    add("Latitude", HOFFSET(NavigationInfo, Latitude));
    add("Longitude", HOFFSET(NavigationInfo, Longitude));
    return type;
}

std::shared_ptr<H5::Group> CreateGroup(H5::H5File& file, std::string path)
{
    return std::make_shared<H5::Group>(talv::CreateGroup(file, path));
}

// --- Data streams and sensors ---

SensorData::SensorData(std::string name, const std::vector<Eigen::MatrixXcf>& images)
    : m_Name(std::move(name)), m_Images(images)
{
}

// Both vectors are copied and end up as x_coords and y_coords of the stream. They are independent
// of the x and y passed to the channel record builders, so the caller should give the same ones to
// both.
void SensorData::addCoordinateData(const std::vector<double>& x, const std::vector<double>& y)
{
    m_X = x;
    m_Y = y;
}

// The along-track step is taken from the first two y values: 2.0 and 2.05 give 0.05. With fewer
// than two values there is no step to measure, and 0.1 is used.
void SensorData::BuildChannelInfo(const StaveParams& params, const std::vector<double>& x,
                                  const std::vector<double>& y, ChannelInfo::CHANNELTYPE type)
{
    BuildChannelInfoWithAlongStep(params, x, y.size() >= 2 ? y[1] - y[0] : 0.1, type);
}

// Each call adds a record, so calling it twice for one channel leaves two in the ChannelInfo
// dataset. For x = {10, 10.5, 11}, Range and SlantRange are 11 and the across-track step is 0.5;
// the step assumes evenly spaced coordinates.
void SensorData::BuildChannelInfoWithAlongStep(const StaveParams& params, const std::vector<double>& x,
                                               double alongTrackResolution, ChannelInfo::CHANNELTYPE type)
{
    ChannelInfo info;
    const double last = x.empty() ? 0.0 : x.back();
    info.Range = static_cast<float>(last);
    info.RangeDelay = static_cast<float>(params.m_RangeMin);
    info.Frequency = params.m_Fs;
    info.AlongTrackResolution = alongTrackResolution;
    info.AcrossTrackResolution = x.size() >= 2 ? x[1] - x[0] : 0.1;
    info.SlantRange = last;
    info.ChannelType = type;
    info.MotionCorrected = 0;
    m_ChannelInfo.push_back(info);
}

SonarSensor::SonarSensor(std::string sensorName, std::string beamformerName)
    : m_SensorName(std::move(sensorName)), m_BeamformerName(std::move(beamformerName))
{
}

// Numbers start at 1 and follow the order of creation; Write uses them in the group names, so the
// first stream becomes Data1. The images are copied into the stream, and the returned pointer
// shares it with the sensor, so later changes through it are still written.
std::shared_ptr<SensorData> SonarSensor::createSensorDS(std::string name,
                                                        const std::vector<Eigen::MatrixXcf>& images)
{
    auto stream = std::make_shared<SensorData>(std::move(name), images);
    stream->m_Number = static_cast<std::uint32_t>(m_DataStreams.size() + 1);
    m_DataStreams.push_back(stream);
    return stream;
}

// --- Platform ---

Platform::Platform()
{
    // The distribution works on int because the standard does not allow it to be instantiated with
    // a character type such as uint8_t; the range 0 to 255 makes the narrowing exact.
    std::random_device device;
    std::uniform_int_distribution<int> byte(0, 255);
    for (auto& b : m_UUID)
        b = static_cast<std::uint8_t>(byte(device));
}

// The pointer must refer to at least 16 readable bytes, the size of m_UUID.
Platform::Platform(const std::uint8_t* uuid)
{
    std::copy(uuid, uuid + m_UUID.size(), m_UUID.begin());
}

// The index is a public plain int that can hold any value, so it is tested before it is used on
// the table.
std::string Platform::ClassificationText() const
{
    return m_Classification >= 0 && m_Classification < 6 ? kClassification[m_Classification] : "";
}

std::string Platform::DistributionText() const
{
    return m_Distribution >= 0 && m_Distribution < 7 ? kDistribution[m_Distribution] : "";
}

// Clearing first lets a repeated call replace the records instead of adding to them. The heading
// is stored as Yaw, the angles are converted to degrees, and the run's single sound speed is
// repeated in every record.
void Platform::BuildNavigationInfo(const StaveParams& params)
{
    m_NavigationInfo.clear();
    m_NavigationInfo.reserve(params.m_MotionWorld.size());
    for (const MotionWorld& w : params.m_MotionWorld)
    {
        NavigationInfo n;
        n.Yaw = w.m_Heading.deg();
        n.Pitch = w.m_Pitch.deg();
        n.Roll = w.m_Roll.deg();
        n.Depth = w.m_Depth;
        n.Altitude = w.m_Altitude;
        n.SoundSpeed = params.m_SoundSpeed;
        n.Latitude = w.m_LatLong.lat;
        n.Longitude = w.m_LatLong.lon;
        m_NavigationInfo.push_back(n);
    }
}

TimeInfo MakeTimeInfo(std::int64_t nanoseconds)
{
    constexpr std::int64_t kNsPerSec = 1000000000;
    std::int64_t seconds = nanoseconds / kNsPerSec;
    std::int64_t fraction = nanoseconds % kNsPerSec;
    // Integer division rounds toward zero, so times before the epoch need a correction to keep the
    // fraction in 0 to 999999999. For -500000000 ns the quotient 0 and remainder -500000000 become
    // -1 s and 500000000 ns, which is 23:59:59.5 on 31 December 1969.
    if (fraction < 0)
    {
        fraction += kNsPerSec;
        --seconds;
    }
    const auto whole = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&whole, &tm);
    TimeInfo t;
    // The tm structure counts years from 1900 and months from 0, hence the two offsets.
    t.Year = static_cast<std::uint16_t>(tm.tm_year + 1900);
    t.Month = static_cast<std::uint8_t>(tm.tm_mon + 1);
    t.Day = static_cast<std::uint8_t>(tm.tm_mday);
    t.Hour = static_cast<std::uint8_t>(tm.tm_hour);
    t.Minute = static_cast<std::uint8_t>(tm.tm_min);
    // The sum is formed in double, where whole nanoseconds below a minute are exact, and narrowed
    // afterwards: 30 s and 250000000 ns give 30.25. A float near 30 has steps of about 2
    // microseconds, so finer detail is lost in the record.
    t.DecimalSec = static_cast<float>(static_cast<double>(fraction) + tm.tm_sec * 1e9) / 1e9F;
    // The time was broken down as UTC, so the daylight flag is 0 and the local offset below is 0
    // as well.
    t.DaylightSavings = static_cast<std::uint8_t>(tm.tm_isdst > 0 ? 1 : 0);
    t.LocalOffset = 0.0F;
    return t;
}

// All motion times are checked before the first record is built, so a failure leaves the list
// empty rather than partly filled. Write does not know about the failure and would store an empty
// Time dataset, so the caller has to act on the result.
bool Platform::BuildTimeInfo(const StaveParams& params)
{
    m_TimeInfo.clear();
    // Within the bound the microseconds and nanoseconds below stay far inside 64 bits.
    for (const Motion& motion : params.m_Motion)
    {
        // The comparison is negated so that NaN, for which every ordered comparison is false, is
        // refused together with infinities and large values.
        if (!(std::abs(motion.m_Time) <= kMaxRecordSeconds))
        {
            LogErrorFmt(
                "ORVANE - a motion time of {} s is not within {:.0e} s of the start; no time record is "
                "written",
                motion.m_Time, kMaxRecordSeconds);
            return false;
        }
    }
    // Every record is the start time plus its own motion time, in 64-bit microseconds, so that
    // neither the records accumulate nor a long run overflows the count.
    const std::int64_t start = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
    m_TimeInfo.reserve(params.m_Motion.size());
    for (const Motion& motion : params.m_Motion)
    {
        // A motion time of 1.5 s becomes 1500000 microseconds and then 1500000000 ns on top of the
        // start. The clock was read once, so the spacing between records depends on the motion
        // times alone.
        const auto micro = static_cast<std::int64_t>(std::llround(motion.m_Time * 1e6));
        m_TimeInfo.push_back(MakeTimeInfo(start + micro * 1000));
    }
    return true;
}

// --- File ---

ORVANEfile::ORVANEfile(std::string outputFile, std::string inputFile)
    : m_OutputFile(std::move(outputFile)), m_InputFile(std::move(inputFile))
{
    // The public WriteEntry2 and WriteGroupAttribute2 overloads dereference these types and can be
    // called without Write, so they must exist from construction on.
    MakeTypes();
}

// Replaces every type object with a new, uncommitted one. Write relies on this because a type can
// be committed only once.
void ORVANEfile::MakeTypes()
{
    // std::complex<float> is laid out as two adjacent floats, the real part first, so A is the
    // real part at offset 0 and B the imaginary part at offset 4.
    m_ComplexType = std::make_unique<H5::CompType>(sizeof(std::complex<float>));
    m_ComplexType->insertMember("A", 0, H5::PredType::NATIVE_FLOAT);
    m_ComplexType->insertMember("B", sizeof(float), H5::PredType::NATIVE_FLOAT);
    m_TimeType = std::make_unique<H5::CompType>(TimeType());
    m_UuidType = std::make_unique<H5::IntType>(H5::PredType::NATIVE_UINT8);
    // Raising the precision to 128 bits makes the library enlarge the one-byte integer to 16
    // bytes, so a whole identity is one scalar value.
    m_UuidType->setPrecision(128);
    m_UuidType->setOrder(H5T_ORDER_LE);
    m_NavigationType = std::make_unique<H5::CompType>(NavigationType());
    m_ChannelType = std::make_unique<H5::CompType>(ChannelType());
}

// Defined here rather than in the header, where the HDF5 classes are only declared: unique_ptr
// needs the complete types to delete them.
ORVANEfile::~ORVANEfile() = default;

// A second call replaces the platform; a pointer kept from the first stays valid, but Write no
// longer uses it.
std::shared_ptr<Platform> ORVANEfile::CreatePlatform()
{
    m_Platform = std::make_shared<Platform>();
    return m_Platform;
}

// Sensors are numbered from 1 in order of creation, and the number becomes part of the group name,
// as in /Sonar/Sensor1.
std::shared_ptr<SonarSensor> ORVANEfile::CreateSensor(std::string sensorName, std::string beamformerName)
{
    auto sensor = std::make_shared<SonarSensor>(std::move(sensorName), std::move(beamformerName));
    sensor->m_Number = static_cast<std::uint32_t>(m_Sensors.size() + 1);
    m_Sensors.push_back(sensor);
    return sensor;
}

void ORVANEfile::WriteEntry2(H5::H5File& file, std::string path, const std::vector<Eigen::MatrixXcf>& images)
{
    WriteImages<std::complex<float>>(file, path, images, *m_ComplexType);
}

void ORVANEfile::WriteEntry2(H5::H5File& file, std::string path, const std::vector<Eigen::MatrixXf>& images)
{
    WriteImages<float>(file, path, images, H5::PredType::NATIVE_FLOAT);
}

void ORVANEfile::WriteEntry2(H5::H5File& file, std::string path, const std::vector<NavigationInfo>& records)
{
    WriteRecords(file, path, records, *m_NavigationType);
}

void ORVANEfile::WriteEntry2(H5::H5File& file, std::string path, const std::vector<ChannelInfo>& records)
{
    WriteRecords(file, path, records, *m_ChannelType);
}

void ORVANEfile::WriteEntry2(H5::H5File& file, std::string path, const std::vector<TimeInfo>& records)
{
    WriteRecords(file, path, records, *m_TimeType);
}

// HDF5 refuses to create an attribute that already exists on the object, so a name can be written
// once per group.
void ORVANEfile::WriteGroupAttribute2(const std::shared_ptr<H5::Group>& group, std::string name,
                                      std::uint16_t value)
{
    const os::AddressRoom room;
    H5::Attribute attr = group->createAttribute(name, H5::PredType::NATIVE_UINT16, H5::DataSpace(H5S_SCALAR));
    attr.write(H5::PredType::NATIVE_UINT16, &value);
}

void ORVANEfile::WriteGroupAttribute2(const std::shared_ptr<H5::Group>& group, std::string name,
                                      const std::string& text)
{
    // Fixed length, exactly the text's bytes; an empty text is refused by the library.
    const os::AddressRoom room;
    const H5::StrType type(H5::PredType::C_S1, text.size());
    H5::Attribute attr = group->createAttribute(name, type, H5::DataSpace(H5S_SCALAR));
    attr.write(type, text.data());
}

// The library reads as many bytes as the type holds, so the pointer must refer to 16 bytes.
void ORVANEfile::WriteGroupAttribute2(const std::shared_ptr<H5::Group>& group, std::string name,
                                      const std::uint8_t* uuid)
{
    const os::AddressRoom room;
    H5::Attribute attr = group->createAttribute(name, *m_UuidType, H5::DataSpace(H5S_SCALAR));
    attr.write(*m_UuidType, uuid);
}

// The platform and the image shapes are checked before anything touches the disk. The tree is only
// read, so the same object can be written again, which is why the types are renewed inside.
bool ORVANEfile::Write(PING_DATA mode)
{
    if (!m_Platform)
    {
        LogErrorFmt("ORVANE - No platform for {}", m_OutputFile);
        return false;
    }
    // Refused before the file is created: a dataset holds matrices of one shape only.
    for (const auto& sensor : m_Sensors)
        for (const auto& stream : sensor->m_DataStreams)
            for (const auto& image : stream->m_Images)
                if (image.rows() != stream->m_Images.front().rows() ||
                    image.cols() != stream->m_Images.front().cols())
                {
                    LogErrorFmt("ORVANE - Images of data stream {} of sensor {} differ in shape",
                                stream->m_Name, sensor->m_SensorName);
                    return false;
                }
    // Declared outside the try block so that the HDF5 file, opened under the partial name inside
    // it, is gone before Commit runs.
    OutputFile output(m_OutputFile);
    try
    {
        // The types committed to a file are closed with it: each file commits types of its own.
        MakeTypes();
        WrittenHdf5File h5(output.PartialName(), m_OutputFile);
        H5::H5File& file = h5.File();

        auto root = CreateGroup(file, "/");
        WriteGroupAttribute2(root, "TALVORIN", GetVersionString());
        WriteGroupAttribute2(root, "FileVersion", std::string("2.0"));
        auto stave = CreateGroup(file, "/StaveData");
        // A zero-length string type is refused by the library, so a missing input name is written
        // as the word none.
        WriteGroupAttribute2(stave, "FileName", m_InputFile.empty() ? std::string("none") : m_InputFile);

        std::shared_ptr<H5::Group> sonar;
        {
            const os::AddressRoom room;
            // Types are committed before any dataset uses them, so that datasets created with
            // these objects can refer to the named types in the file.
            m_ComplexType->commit(*root, "H5S_COMPLEX");
            m_NavigationType->commit(*root, "H5S_NAVIGATION");
            m_TimeType->commit(*root, "H5S_TIME");
            // The group has to exist before the channel type can be committed into it.
            sonar = CreateGroup(file, "/Sonar");
            m_ChannelType->commit(*sonar, "H5S_CHANNELINFO");
        }

        for (const auto& sensor : m_Sensors)
        {
            const std::string sensorPath = "/Sonar/Sensor" + std::to_string(sensor->m_Number);
            auto sensorGroup = CreateGroup(file, sensorPath);
            WriteGroupAttribute2(sensorGroup, "SensorName", sensor->m_SensorName);
            WriteGroupAttribute2(sensorGroup, "Beamformer", sensor->m_BeamformerName);
            for (const auto& stream : sensor->m_DataStreams)
            {
                // Sensor 1 with stream 2 gives /Sonar/Sensor1/Data2, and the datasets below add
                // their own names to this path.
                const std::string path = sensorPath + "/Data" + std::to_string(stream->m_Number);
                auto streamGroup = CreateGroup(file, path);
                WriteGroupAttribute2(streamGroup, "DataStreamName", stream->m_Name);
                if (mode == COMPLEX)
                {
                    WriteEntry2(file, path + "/PingData", stream->m_Images);
                }
                else if (mode == MAG_PHASE)
                {
                    // Both lists keep the order and shape of the complex images, so PingData and
                    // PingDataPhase match element for element.
                    std::vector<Eigen::MatrixXf> magnitudes;
                    std::vector<Eigen::MatrixXf> phases;
                    for (const Eigen::MatrixXcf& image : stream->m_Images)
                    {
                        magnitudes.emplace_back(image.rows(), image.cols());
                        phases.emplace_back(image.rows(), image.cols());
                        Eigen::MatrixXf& mag = magnitudes.back();
                        Eigen::MatrixXf& phase = phases.back();
                        for (Eigen::Index i = 0; i < image.size(); ++i)
                        {
                            // All three matrices have the same shape and storage order, so one
                            // linear index addresses the same element in each. The sample 3 + 4i
                            // gives magnitude 5 and a phase of about 0.927 radians.
                            const std::complex<float> s = image.data()[i];
                            // hypot: the squares of a large sample would overflow single precision.
                            mag.data()[i] = std::hypot(s.real(), s.imag());
                            phase.data()[i] = std::atan2(s.imag(), s.real());
                        }
                    }
                    WriteEntry2(file, path + "/PingData", magnitudes);
                    WriteEntry2(file, path + "/PingDataPhase", phases);
                }
                talv::WriteEntry(file, path + "/x_coords", stream->m_X);
                talv::WriteEntry(file, path + "/y_coords", stream->m_Y);
                // Navigation and time belong to the platform, yet they are repeated under each
                // stream and once more under /Platform, so a stream group can be read without the
                // platform group.
                WriteEntry2(file, path + "/Navigation", m_Platform->m_NavigationInfo);
                WriteEntry2(file, path + "/ChannelInfo", stream->m_ChannelInfo);
                WriteEntry2(file, path + "/Time", m_Platform->m_TimeInfo);
            }
        }

        auto platform = CreateGroup(file, "/Platform");
        WriteGroupAttribute2(platform, "UUID", m_Platform->m_UUID.data());
        WriteGroupAttribute2(platform, "SpecVersionMajor", m_Platform->m_SpecVersionMajor);
        WriteGroupAttribute2(platform, "SpecVersionMinor", m_Platform->m_SpecVersionMinor);
        WriteGroupAttribute2(platform, "PlatformName", m_Platform->m_PlatformName);
        WriteGroupAttribute2(platform, "Classification", m_Platform->ClassificationText());
        WriteGroupAttribute2(platform, "DestructionNotice", m_Platform->m_DestructionNotice);
        WriteGroupAttribute2(platform, "DistributionStatement", m_Platform->DistributionText());
        WriteGroupAttribute2(platform, "TechnicalPOC", m_Platform->m_POC);
        talv::WriteEntry(file, "/Beamformer", m_Platform->m_Beamformer);
        WriteEntry2(file, "/Platform/Navigation", m_Platform->m_NavigationInfo);
        WriteEntry2(file, "/Platform/Time", m_Platform->m_TimeInfo);
        // Closing explicitly gives a result to test: when it is false, the function returns before
        // Commit.
        if (!h5.Close())
            return false;
    }
    catch (const H5::Exception& e)
    {
        LogHdf5WriteError(e, m_OutputFile);
        return false;
    }
    // Reached only after every write and the close have succeeded; its result is the result of the
    // whole call.
    return output.Commit();
}

} // namespace talv::ORVANE
