#pragma once
// The JSON stave file of an imaging run: a header describing the arrays, sampling and transmit
// signal, one data row per receiver element and ping, then the motion and navigation of every ping.
// The file is written aside from Init to WriteFinalize, then moved into place complete; a run that
// ends before leaves the earlier file of that name as it was.

#include "core/OutputFile.h"
#include "core/WriteStream.h"
#include "output/StaveWriter.h"

#include <cstdint>
#include <fstream>
#include <string>

namespace talv
{

class StaveJsonWriter : public StaveWriter
{
public:
    /// Stores the name; the file is opened by Init().
    explicit StaveJsonWriter(const std::string& fileName);
    ~StaveJsonWriter() override;

    using StaveWriter::Init;
    using StaveWriter::WritePing;

    /// Opens the partial file; false with an error when it cannot be opened.
    bool Init() override;
    /// Everything up to the opening of the data array; the speed is not used. Sets the rows per
    /// ping from the receiver array.
    bool WriteHeader(const StaveParams& params, double speed) override;
    /// The first rows-per-ping staves of the ping, one row each; the time is not used.
    bool WritePing(const Staves& staves, const Time& pingTime) override;
    /// Closes the data array, writes the motion and navigation arrays and closes the file; the
    /// matrix is not used. A row's time is the ping time at its index, or the motion's own time
    /// past the end of the list. The finished file is committed under the final name.
    bool WriteFinalize(const Eigen::MatrixXcd& staves, const StaveParams& params,
                       const std::vector<Time>& pingTimes) override;
    /// The transmit-signal part of the header.
    bool WriteSignal(const StaveParams& params);

    std::uint32_t RowsPerPing() const { return m_RowsPerPing; }
    /// The name the finished file takes (by default the name it was opened under): a name made from
    /// the pings it holds is known only at the end.
    void SetFinalName(const std::string& name) { m_FinalName = name; }

private:
    /// False with the write error when the stream has failed.
    bool CheckStream();

    OutputFile m_Output;
    std::string m_FinalName;
    WriteStream m_Out;
    std::uint32_t m_RowsPerPing = 0;
    bool m_bRowWritten = false;
};

} // namespace talv
