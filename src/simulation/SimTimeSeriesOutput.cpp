// The time-series output file: a text or hand-formatted JSON file written through the engine's
// stream, or an HDF5 file written whole by the time-series writer at the finish.

#include "simulation/SimTimeSeries.h"

#include "config/Config.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/SystemReason.h"
#include "core/Version.h"
#include "environment/Grid.h"
#include "output/JsonText.h"
#include "output/StaveArrayInfo.h"
#include "output/TimeSeriesWriter.h"
#include "platform/Arrays.h"
#include "platform/Signal.h"
#include "platform/SignalFinal.h"
#include "propagation/Propagation.h"
#include "simulation/ReceivedSignal.h"

#include <ostream>
#include <string>

namespace talv
{

// The three steps are chained with &&, so the first one that fails ends the output and the later
// ones never run. The order matters because the rows follow the header in the stream, and the
// finish closes what the header opened.
bool SimTimeSeries::WriteOutput()
{
    return WriteOutputHeader() && WriteOutputData() && WriteOutputFinish();
}

bool SimTimeSeries::StreamGood(const char* what)
{
    // Flushing first pushes buffered text out, so a write the file refuses shows up in the stream
    // state tested next. Without it, a failure could stay hidden in the buffer and the step would
    // report success.
    m_OutputStream.flush();
    if (m_OutputStream.good())
        return true;
    LogErrorFmt("{}",
                RefusedText(fmt::format("Time series simulation - Could not write the {} of output file {}",
                                        what, m_OutputFile),
                            m_OutputStream.Error()));
    return false;
}

bool SimTimeSeries::WriteOutputHeader()
{
    switch (m_OutputKind)
    {
    case eOutText:
        return WriteTextHeader();
    case eOutJSON:
        return WriteJsonHeader();
    // An HDF5 output writes nothing to the stream here and counts as success; its content is
    // handed over in WriteOutputFinish.
    default:
        return true;
    }
}

// The ten values carry no labels, so a reader can tell them apart only by line position, and
// adding or reordering one shifts the meaning of those after it. The sample rate is divided by the
// decimation to match the decimated count: 100000 with a decimation of 4 is written as 25000.
bool SimTimeSeries::WriteTextHeader()
{
    // Line 3 is the sample count of the rows that follow: the decimated count.
    m_OutputStream << m_ProjectorArray->NumElem() << '\n'
                   << m_ReceiverArray->NumElem() << '\n'
                   << m_NumDecimated << '\n'
                   << m_ProjectorArray->Frequency() << '\n'
                   << m_ProjectorArray->Bandwidth() << '\n'
                   << m_ReceivedSignals->SampleFrequency() / static_cast<double>(m_Decimation) << '\n'
                   << m_Grid->MeanSoundSpeed() << '\n'
                   << (m_bBaseband ? 1 : 0) << '\n'
                   << (m_bApplySignal ? 1 : 0) << '\n'
                   << m_Propagation->RangeMin() << '\n';
    return StreamGood("header");
}

bool SimTimeSeries::WriteJsonHeader()
{
    // Returning std::string rather than a character pointer lets the result be joined to the
    // literals around it with +.
    const auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
    const double fs = m_ReceivedSignals->SampleFrequency();
    std::string out = "{\n";
    out += "  \"simulation\": \"TALVORIN Time Series\",\n";
    out += "  \"version\": " + JsonString(GetVersionString()) + ",\n";
    out += "  \"git_hash\": " + JsonString(GetGitHash()) + ",\n";
    if (!m_Name.empty())
        out += "  \"name\": " + JsonString(m_Name) + ",\n";
    const std::string configFile = m_Config->GetFilename();
    if (!configFile.empty())
        out += "  \"config_filename\": " + JsonString(FullPathName(configFile)) + ",\n";
    out += "  \"sonars\":\n  {\n    \"projector\":\n    {\n";
    AppendArrayJsonMembers(out, *m_ProjectorArray, true);
    out += "    },\n    \"receiver\":\n    {\n";
    AppendArrayJsonMembers(out, *m_ReceiverArray, false);
    out += "    }\n  },\n";
    out += "  \"signal\":\n  {\n";
    out += "    \"fs_orig\": " + JsonShortest(fs) + ",\n";
    out += "    \"fs\": " + JsonShortest(fs / static_cast<double>(m_Decimation)) + ",\n";
    out += "    \"decimation\": " + std::to_string(m_Decimation) + ",\n";
    out += "    \"num_samples\": " + std::to_string(m_NumDecimated) + ",\n";
    out += "    \"basebanded\": " + flag(m_bBaseband) + ",\n";
    out += "    \"rangemin\": " + JsonShortest(m_Propagation->RangeMin()) + ",\n";
    // No comma or line feed is added yet, because whether another member follows depends on the
    // branch below.
    out += "    \"signal_applied\": " + flag(m_bApplySignal);
    if (m_bApplySignal && m_Signal)
    {
        out += ",\n    \"pulse_length\": " + JsonShortest(AppliedPulseLength(*m_Signal)) + ",\n";
        // WriteSignal writes straight to the stream, so the text gathered so far must go out
        // before it. Clearing the string then keeps that text from being written a second time
        // with the rest of the header.
        m_OutputStream << out;
        out.clear();
        // A header the file refused is said as such, not as a signal that cannot be written.
        if (!StreamGood("header") || !WriteSignal(m_OutputStream))
            return false;
    }
    else
    {
        out += "\n";
    }
    out += "  },\n  \"environment\":\n  {\n";
    out += "    \"soundspeed\": " + JsonShortest(m_Grid->MeanSoundSpeed()) + "\n  },\n";
    // The data array is left open here: the rows go inside it, and WriteOutputFinish closes both
    // it and the outer object.
    out += "  \"data\":\n  [\n";
    m_OutputStream << out;
    return StreamGood("header");
}

bool SimTimeSeries::WriteOutputData()
{
    return WriteReturns(m_OutputStream, m_OutputKind, m_OutputFile);
}

bool SimTimeSeries::WriteOutputFinish()
{
    const Eigen::MatrixXd sources = GetAllSrcElemPos();
    const Eigen::MatrixXd receivers = GetAllRcvElemPos();
    if (m_OutputKind == eOutHDF5)
    {
        // Without a writer the finish fails, and this function logs nothing about it.
        if (!m_Writer)
            return false;
        const StaveParams params = CreateStaveParams(Length(0.0), sources, receivers);
        const BistaticStaveParams bistatic = CreateBiStaveParams();
        return m_Writer->WriteFinalize(m_Returns, params, bistatic, m_PingTimes);
    }
    if (m_OutputKind == eOutJSON)
    {
        // Over the last row's comma and line feed: the data array and the object end there.
        m_OutputStream.seekp(-2, std::ios::cur);
        // These seven characters more than cover the two stepped over, so nothing of the old row
        // ending remains after them.
        m_OutputStream << "\n  ]\n}\n";
    }
    // For a text output this last flush and check is all the finish does.
    return StreamGood("end");
}

} // namespace talv
