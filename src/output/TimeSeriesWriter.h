#pragma once
// Writers of the bistatic time-series run: the interface through which the time-series engine
// hands over its staves and records, and the HDF5 writer, which creates its file at set-up, keeps
// it open and writes the whole file in its finishing call.

#include "core/OutputFile.h"
#include "numerics/PhysicalTypes.h"

#include <Eigen/Core>

#include <complex>
#include <memory>
#include <string>
#include <vector>

namespace H5
{
class H5File;
} // namespace H5

namespace talv
{

class WrittenHdf5File;

struct StaveParams;
struct BistaticStaveParams;

class BistaticStaveWriter
{
public:
    using Staves = std::vector<std::vector<std::complex<double>>>;

    virtual ~BistaticStaveWriter() = default;

    virtual bool Init() = 0;
    /// Stores the name and its last path component, then runs Init().
    virtual bool Init(const std::string& fileName);
    virtual bool WriteHeader(const StaveParams& params, const double& speed) = 0;
    /// Writes nothing; true.
    virtual bool WritePing(const Staves& staves, const StaveParams& params,
                           const BistaticStaveParams& bistatic, const Time& pingTime);
    virtual bool WritePing(const Staves& staves, const Time& pingTime) = 0;
    /// The stave matrix holds one row per ping and receiver element, one column per sample.
    virtual bool WriteFinalize(const Eigen::MatrixXcd& staves, const StaveParams& params,
                               const BistaticStaveParams& bistatic, const std::vector<Time>& pingTimes) = 0;

protected:
    std::string m_Filename;
    std::string m_FilenamePart;
};

namespace hdf
{

class TimeSeriesHdfWriter : public BistaticStaveWriter
{
public:
    /// Stores the name of the file to create; opens nothing.
    explicit TimeSeriesHdfWriter(const std::string& fileName);
    ~TimeSeriesHdfWriter() override;
    TimeSeriesHdfWriter(const TimeSeriesHdfWriter&) = delete;
    TimeSeriesHdfWriter& operator=(const TimeSeriesHdfWriter&) = delete;

    using BistaticStaveWriter::Init;
    using BistaticStaveWriter::WritePing;

    /// Creates (truncating) the file named at construction and keeps it open.
    bool Init() override;
    /// Writes nothing; true.
    bool WriteHeader(const StaveParams& params, const double& speed) override;
    /// Writes nothing; true.
    bool WritePing(const Staves& staves, const Time& pingTime) override;
    /// Writes the whole file and closes it. The ping times of the file come from the stave record.
    bool WriteFinalize(const Eigen::MatrixXcd& staves, const StaveParams& params,
                       const BistaticStaveParams& bistatic, const std::vector<Time>& pingTimes) override;

private:
    bool m_bInitialised = false;
    std::string m_OutFilename;
    // The file is written aside (opened at Init) and committed by WriteFinalize when complete.
    OutputFile m_Output;
    std::unique_ptr<WrittenHdf5File> m_File;
};

} // namespace hdf

} // namespace talv
