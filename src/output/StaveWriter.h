#pragma once
// The stave writer interface of the imaging engine: a header before the first ping, the staves of
// every ping and a final call after the last ping; and the writer that writes nothing.

#include "numerics/PhysicalTypes.h"

#include <Eigen/Core>

#include <complex>
#include <string>
#include <vector>

namespace talv
{

struct StaveParams;

class StaveWriter
{
public:
    using Staves = std::vector<std::vector<std::complex<double>>>;

    explicit StaveWriter(const std::string& fileName = std::string());
    virtual ~StaveWriter() = default;
    StaveWriter(const StaveWriter&) = delete;
    StaveWriter& operator=(const StaveWriter&) = delete;

    virtual bool Init() = 0;
    /// Stores the name and its last path component, then runs Init().
    virtual bool Init(const std::string& fileName);
    virtual bool WriteHeader(const StaveParams& params, double speed) = 0;
    /// Writes nothing; true.
    virtual bool WritePing(const Staves& staves, const StaveParams& params, const Time& pingTime);
    /// The staves of one ping, one per receiver element in element order.
    virtual bool WritePing(const Staves& staves, const Time& pingTime) = 0;
    virtual bool WriteFinalize(const Eigen::MatrixXcd& staves, const StaveParams& params,
                               const std::vector<Time>& pingTimes) = 0;

    const std::string& Filename() const { return m_Filename; }
    const std::string& FilenamePart() const { return m_FilenamePart; }

protected:
    void SetFilename(const std::string& fileName);

    std::string m_Filename;
    std::string m_FilenamePart;
};

/// Output "none": every call succeeds and writes nothing.
class StaveNoneWriter : public StaveWriter
{
public:
    using StaveWriter::Init;
    using StaveWriter::StaveWriter;
    using StaveWriter::WritePing;

    bool Init() override { return true; }
    bool WriteHeader(const StaveParams&, double) override { return true; }
    bool WritePing(const Staves&, const Time&) override { return true; }
    bool WriteFinalize(const Eigen::MatrixXcd&, const StaveParams&, const std::vector<Time>&) override
    {
        return true;
    }
};

} // namespace talv
