#pragma once
// ORVANE: the HDF5 layout of a beamformed sonar image. The caller builds a small object model in
// memory (a file with its platform record, sensors and, under each sensor, data streams holding the
// image matrices, coordinate vectors and channel records) and writes it once with ORVANEfile::Write.

#include <Eigen/Core>

#include <array>
#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace H5
{
class CompType;
class DataType;
class Group;
class H5File;
class IntType;
} // namespace H5

namespace talv
{

struct StaveParams;

namespace ORVANE
{

/// One navigation record per ping (64 bytes on file, "H5S_NAVIGATION").
struct NavigationInfo
{
    double Yaw = 0.0;        ///< degrees
    double Pitch = 0.0;      ///< degrees
    double Roll = 0.0;       ///< degrees
    double Depth = 0.0;      ///< m
    double Altitude = 0.0;   ///< m
    double SoundSpeed = 0.0; ///< m/s
    double Latitude = 0.0;   ///< degrees
    double Longitude = 0.0;  ///< degrees
};

/// One time record per ping (20 bytes on file, "H5S_TIME"); UTC.
struct TimeInfo
{
    std::uint16_t Year = 0;
    std::uint8_t Month = 0;
    std::uint8_t Day = 0;
    std::uint8_t Hour = 0;
    std::uint8_t Minute = 0;
    float DecimalSec = 0.0F;
    std::uint8_t DaylightSavings = 0;
    float LocalOffset = 0.0F;
};

/// One record per channel of a data stream (48 bytes on file, "H5S_CHANNELINFO").
struct ChannelInfo
{
    enum CHANNELTYPE : int
    {
        UNKNOWN = 0,
        PORT = 1,
        STARBOARD = 2,
        SUBBOTTOM = 3,
        BATHYMETRY = 4,
        FORWARD_LOOKING = 5
    };

    float Range = 0.0F;                 ///< m, last range coordinate
    float RangeDelay = 0.0F;            ///< m, minimum range of the run
    double Frequency = 0.0;             ///< Hz, sample frequency after decimation
    double AlongTrackResolution = 0.0;  ///< the step between image rows
    double AcrossTrackResolution = 0.0; ///< x[1] - x[0]
    double SlantRange = 0.0;            ///< m, last range coordinate
    int ChannelType = UNKNOWN;
    std::uint8_t MotionCorrected = 0;
};

static_assert(sizeof(NavigationInfo) == 64);
static_assert(sizeof(TimeInfo) == 20);
static_assert(sizeof(ChannelInfo) == 48);

/// The compound types of the records above (memory and file type alike).
H5::CompType TimeType();
H5::CompType ChannelType();
H5::CompType NavigationType();
/// The group at the path: opened when it exists, created otherwise.
std::shared_ptr<H5::Group> CreateGroup(H5::H5File& file, std::string path);

class SensorData
{
public:
    SensorData(std::string name, const std::vector<Eigen::MatrixXcf>& images);

    /// Replaces both coordinate vectors: x across track (range), y along track.
    void addCoordinateData(const std::vector<double>& x, const std::vector<double>& y);
    /// Appends one channel record; an empty x gives a range of 0.
    void BuildChannelInfo(const StaveParams& params, const std::vector<double>& x,
                          const std::vector<double>& y, ChannelInfo::CHANNELTYPE type);
    /// As above with the along-track resolution given (the image's own row step) instead of y[1] - y[0].
    void BuildChannelInfoWithAlongStep(const StaveParams& params, const std::vector<double>& x,
                                       double alongTrackResolution, ChannelInfo::CHANNELTYPE type);

    std::uint32_t m_Number = 0;
    std::string m_Name = "UNKNOWN";
    std::vector<double> m_X;
    std::vector<double> m_Y;
    std::vector<Eigen::MatrixXcf> m_Images;
    std::vector<ChannelInfo> m_ChannelInfo;
};

class SonarSensor
{
public:
    SonarSensor(std::string sensorName, std::string beamformerName);

    std::shared_ptr<SensorData> createSensorDS(std::string name, const std::vector<Eigen::MatrixXcf>& images);

    std::uint32_t m_Number = 0;
    std::string m_SensorName = "UNKNOWN";
    std::string m_BeamformerName = "UNKNOWN";
    std::vector<std::shared_ptr<SensorData>> m_DataStreams;
};

class Platform
{
public:
    enum CLASSIFICATION : int
    {
        UNKNOWN = 0,
        PUBLIC_RELEASE = 1,
        UNCLASSIFIED = 2,
        CONFIDENTIAL = 3,
        SECRET = 4,
        TOP_SECRET = 5
    };
    enum DISTRIBUTION : int
    {
        STATEMENT_A = 0,
        STATEMENT_B = 1,
        STATEMENT_C = 2,
        STATEMENT_D = 3,
        STATEMENT_E = 4,
        STATEMENT_F = 5,
        STATEMENT_X = 6
    };

    /// A random identity of 16 bytes from the system's random device.
    Platform();
    /// The identity copied from 16 bytes.
    explicit Platform(const std::uint8_t* uuid);

    /// One navigation record per world-motion record of the run.
    void BuildNavigationInfo(const StaveParams& params);
    /// One time record per motion record: the wall-clock time at the call plus the record's own
    /// motion time. False, with an error and no records, when a motion time is not a finite number
    /// within kMaxRecordSeconds (output/RecordChecks.h): it is refused before any conversion.
    bool BuildTimeInfo(const StaveParams& params);
    void setClassification(CLASSIFICATION c) { m_Classification = c; }
    void setDistribution(DISTRIBUTION d) { m_Distribution = d; }
    void setPlatformName(std::string name) { m_PlatformName = std::move(name); }
    void setPOC(std::string poc) { m_POC = std::move(poc); }
    void SetBeamformerName(std::string name) { m_Beamformer = std::move(name); }

    /// The classification and distribution texts written for the current indices (empty when the
    /// index is out of range).
    std::string ClassificationText() const;
    std::string DistributionText() const;

    std::array<std::uint8_t, 16> m_UUID{};
    std::uint16_t m_SpecVersionMajor = 1;
    std::uint16_t m_SpecVersionMinor = 1;
    std::vector<NavigationInfo> m_NavigationInfo;
    std::vector<TimeInfo> m_TimeInfo;
    std::string m_PlatformName = "UNKNOWN";
    int m_Classification = UNKNOWN;
    int m_Distribution = STATEMENT_A;
    std::string m_DestructionNotice =
        "Destruction Notice: For unclassified, limited distribution documents, destroy by any method that "
        "prevents reconstruction or disclosure of the contents of the document.";
    std::string m_POC = "UNKNOWN";
    std::string m_Beamformer = "wk";
};

/// The time record of a clock value in nanoseconds since the Unix epoch (UTC).
TimeInfo MakeTimeInfo(std::int64_t nanoseconds);

class ORVANEfile
{
public:
    enum PING_DATA : int
    {
        COMPLEX = 0,
        MAG_PHASE = 1
    };

    ORVANEfile(std::string outputFile, std::string inputFile);
    ~ORVANEfile();
    ORVANEfile(const ORVANEfile&) = delete;
    ORVANEfile& operator=(const ORVANEfile&) = delete;

    std::shared_ptr<Platform> CreatePlatform();
    std::shared_ptr<SonarSensor> CreateSensor(std::string sensorName, std::string beamformerName);
    /// Creates the file (truncating) and writes everything; false after logging an error.
    bool Write(PING_DATA mode);

    /// Image datasets: rank 3 {rows, columns, matrices}, element [r][c][k] = M_k(r, c).
    void WriteEntry2(H5::H5File& file, std::string path, const std::vector<Eigen::MatrixXcf>& images);
    void WriteEntry2(H5::H5File& file, std::string path, const std::vector<Eigen::MatrixXf>& images);
    void WriteEntry2(H5::H5File& file, std::string path, const std::vector<NavigationInfo>& records);
    void WriteEntry2(H5::H5File& file, std::string path, const std::vector<ChannelInfo>& records);
    void WriteEntry2(H5::H5File& file, std::string path, const std::vector<TimeInfo>& records);
    void WriteGroupAttribute2(const std::shared_ptr<H5::Group>& group, std::string name, std::uint16_t value);
    void WriteGroupAttribute2(const std::shared_ptr<H5::Group>& group, std::string name,
                              const std::string& text);
    void WriteGroupAttribute2(const std::shared_ptr<H5::Group>& group, std::string name,
                              const std::uint8_t* uuid);

    const std::vector<std::shared_ptr<SonarSensor>>& Sensors() const { return m_Sensors; }
    const std::shared_ptr<Platform>& GetPlatform() const { return m_Platform; }

private:
    /// The record types, made anew for each file that commits them.
    void MakeTypes();

    std::string m_OutputFile = "UNTITLED.h5";
    std::string m_InputFile;
    std::vector<std::shared_ptr<SonarSensor>> m_Sensors;
    std::shared_ptr<Platform> m_Platform;
    std::unique_ptr<H5::CompType> m_ComplexType;
    std::unique_ptr<H5::CompType> m_TimeType;
    std::unique_ptr<H5::IntType> m_UuidType;
    std::unique_ptr<H5::CompType> m_NavigationType;
    std::unique_ptr<H5::CompType> m_ChannelType;
};

} // namespace ORVANE
} // namespace talv
