/*
 * Writes a finished run to one HDF5 file in a single pass. The record is checked before any file
 * is opened, then the items go out under a partial name, with the stave matrix last. Only after
 * the HDF5 file has closed without error is the output committed, so each early return leaves it
 * uncommitted.
 */
#include "output/StaveFileHdf5.h"

#include "core/Logger.h"
#include "core/OutputFile.h"
#include "core/RunStep.h"
#include "output/Hdf5Records.h"
#include "output/Hdf5Writer.h"
#include "output/RecordChecks.h"
#include "output/StaveHdf5Items.h"
#include "output/StaveParams.h"

#include <H5Cpp.h>

#include <cstdint>

namespace talv
{

bool WriteHdf5StaveData(const std::string& fileName, const Eigen::MatrixXcd& staves,
                        const StaveParams& params)
{
    LogEntryFmt("Started writing {}", fileName);
    const ScopedRunStep step("Writing ", fileName);
    // The array check has to come first: WriteStaveSonarItems dereferences both array pointers
    // without testing them.
    if (!CheckStaveArrays(params) || !RecordsWritable("Stave output", UnfitRecords(params), fileName))
        return false;
    OutputFile output(fileName);
    try
    {
        // Comes before the first HDF5 object is made, so that the library's own error printing is
        // already off when something fails.
        PrepareHdf5Library();
        WrittenHdf5File h5(output.PartialName(), fileName);
        H5::H5File& file = h5.File();

        WriteStaveRunItems(file, "TALVORIN Imaging", params);
        WriteStaveSonarItems(file, params);

        // This group is also needed by WriteStaveEnvironmentItems further down, which puts
        // "/vehicle/altitude" into it.
        CreateGroup(file, "/vehicle");
        WriteEntry(file, "/vehicle/dping", params.m_DeltaPing);
        WriteEntry(file, "/vehicle/num_pings",
                   static_cast<int>(static_cast<std::uint32_t>(params.m_NumPings)));
        WriteEntry(file, "/vehicle/motion", params.m_Motion);
        WriteEntry(file, "/vehicle/navigation", params.m_Navigation);
        WriteEntry(file, "/vehicle/motion_world", params.m_MotionWorld);
        WriteEntry(file, "/vehicle/ins_data", params.m_InsData);
        // An overlap of zero leaves no entry at all, so a reader has to take a missing item as
        // none.
        if (params.m_SasOverlap > 0)
            WriteEntry(file, "/vehicle/sas_overlap", static_cast<int>(params.m_SasOverlap));
        WriteStavePositions(file, "/vehicle/source_positions", params.m_SourcePositions);
        WriteStavePositions(file, "/vehicle/receiver_positions", params.m_ReceiverPositions);
        WriteEntry(file, "/vehicle/times", params.m_PingTimes);

        WriteStaveEnvironmentItems(file, params);
        // The sample count is taken from the matrix itself, so "/signal/num_samples" agrees with
        // "/data": 6 staves of 1000 samples give 1000.
        if (!WriteStaveSignalItems(file, params, staves.cols()))
            return false;
        WriteEntry(file, "/data", staves);
        // Closing flushes the file: its failure is a failed write like any other.
        if (!h5.Close())
            return false;
    }
    catch (const H5::Exception& e)
    {
        LogHdf5WriteError(e, fileName);
        return false;
    }
    // By now h5 is closed and out of scope, so the file is no longer open when it is committed.
    if (!output.Commit())
        return false;
    LogEntryFmt("Finished writing {}", fileName);
    return true;
}

} // namespace talv
