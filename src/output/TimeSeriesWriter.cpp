/*
 * Writes the whole record of a bistatic time-series run to one HDF5 file. Init opens a partial
 * file through m_Output, the header and ping calls write nothing, and WriteFinalize checks the
 * records, writes the items, closes the file and commits it. The order matters: WriteFinalize
 * refuses to run without a successful Init, and Commit is reached only when every earlier step has
 * succeeded. The base-class part stores names and gives the default ping call.
 */
#include "output/TimeSeriesWriter.h"

#include "core/Files.h"
#include "core/Logger.h"
#include "core/RunStep.h"
#include "output/BistaticStaveParams.h"
#include "output/Hdf5Records.h"
#include "output/Hdf5Writer.h"
#include "output/RecordChecks.h"
#include "output/StaveHdf5Items.h"
#include "output/StaveParams.h"

#include <H5Cpp.h>

#include <cstdint>
#include <filesystem>

namespace talv
{

bool BistaticStaveWriter::Init(const std::string& fileName)
{
    m_Filename = fileName;
    m_FilenamePart = PathFromName(fileName).filename().string();
    return Init();
}

bool BistaticStaveWriter::WritePing(const Staves&, const StaveParams&, const BistaticStaveParams&,
                                    const Time&)
{
    return true;
}

namespace hdf
{

TimeSeriesHdfWriter::TimeSeriesHdfWriter(const std::string& fileName) : m_OutFilename(fileName) {}

TimeSeriesHdfWriter::~TimeSeriesHdfWriter() = default;

bool TimeSeriesHdfWriter::Init()
{
    // Cleared first, so that a repeated Init that fails cannot leave WriteFinalize accepting a
    // file still held from the earlier call.
    m_bInitialised = false;
    if (m_OutFilename.empty())
    {
        LogErrorFmt("Empty filename provided to time series HDF5 writer");
        return false;
    }
    if (!OutputReplaceable(m_OutFilename))
        return false;
    const ScopedRunStep step("Creating ", m_OutFilename);
    try
    {
        PrepareHdf5Library();
        // The earlier HDF5 file is let go before m_Output is replaced, because it was opened on
        // that object's partial name.
        m_File.reset();
        m_Output = OutputFile(m_OutFilename);
        m_File = std::make_unique<WrittenHdf5File>(m_Output.PartialName(), m_OutFilename);
    }
    catch (const H5::Exception& e)
    {
        LogHdf5WriteError(e, m_OutFilename, "Creating HDF5 m_File error: {}, {}");
        return false;
    }
    m_bInitialised = true;
    return true;
}

bool TimeSeriesHdfWriter::WriteHeader(const StaveParams&, const double&)
{
    return true;
}

bool TimeSeriesHdfWriter::WritePing(const Staves&, const Time&)
{
    return true;
}

bool TimeSeriesHdfWriter::WriteFinalize(const Eigen::MatrixXcd& staves, const StaveParams& params,
                                        const BistaticStaveParams& bistatic, const std::vector<Time>&)
{
    // m_File is tested as well as the flag: a finished write resets m_File but leaves the flag
    // set, so a second call without a new Init is refused here.
    if (!m_bInitialised || !m_File)
    {
        LogErrorFmt("TimeSeriesHdfWriter::WriteFinalize not initialized");
        return false;
    }
    LogEntryFmt("Started writing {}", m_OutFilename);
    const ScopedRunStep step("Writing ", m_OutFilename);
    if (!CheckStaveArrays(params))
        return false;
    // An empty text means that the records fit. The bistatic record is examined only when the
    // stave record has passed, so the message names the first problem found.
    std::string unfit = UnfitRecords(params);
    if (unfit.empty())
        unfit = UnfitRecords(bistatic);
    if (!RecordsWritable("Time series output", unfit, m_OutFilename))
    {
        // The partial file holds nothing yet: it goes; an earlier file stays.
        m_File.reset();
        m_Output.Discard();
        return false;
    }
    try
    {
        H5::H5File& file = m_File->File();
        WriteStaveRunItems(file, "TALVORIN Time Series", params);
        WriteStaveSonarItems(file, params);

        // HDF5 does not create missing parent groups by default, so each group comes before the
        // entries whose paths run through it.
        CreateGroup(file, "/vehicle");
        CreateGroup(file, "/vehicle/source");
        WriteEntry(file, "/vehicle/num_pings",
                   static_cast<int>(static_cast<std::uint32_t>(params.m_NumPings)));
        WriteEntry(file, "/vehicle/dping", params.m_DeltaPing);
        WriteEntry(file, "/vehicle/times", params.m_PingTimes);
        WriteEntry(file, "/vehicle/source/motion", bistatic.source_motion);
        WriteEntry(file, "/vehicle/source/navigation", bistatic.source_navigation);
        WriteEntry(file, "/vehicle/source/motion_world", bistatic.source_motion_world);
        WriteEntry(file, "/vehicle/source/ins_data", bistatic.source_ins_data);
        WriteStavePositions(file, "/vehicle/source/positions", params.m_SourcePositions);
        CreateGroup(file, "/vehicle/receiver");
        WriteEntry(file, "/vehicle/receiver/motion", bistatic.receiver_motion);
        WriteEntry(file, "/vehicle/receiver/navigation", bistatic.receiver_navigation);
        WriteEntry(file, "/vehicle/receiver/motion_world", bistatic.receiver_motion_world);
        WriteEntry(file, "/vehicle/receiver/ins_data", bistatic.receiver_ins_data);
        WriteStavePositions(file, "/vehicle/receiver/positions", params.m_ReceiverPositions);

        WriteStaveEnvironmentItems(file, params);
        // The number of columns is the number of samples per stave. A refusal leaves before
        // "/data" is written and before Commit.
        if (!WriteStaveSignalItems(file, params, staves.cols()))
            return false;
        WriteEntry(file, "/data", staves);
        // Closing flushes the file: its failure is a failed write like any other.
        const bool bClosed = m_File->Close();
        m_File.reset();
        if (!bClosed)
            return false;
    }
    catch (const H5::Exception& e)
    {
        LogHdf5WriteError(e, m_OutFilename);
        return false;
    }
    if (!m_Output.Commit())
        return false;
    LogEntryFmt("Finished writing {}", m_OutFilename);
    return true;
}

} // namespace hdf

} // namespace talv
