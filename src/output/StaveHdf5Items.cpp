/*
 * Writes the groups of run, sonar, environment and signal items into an HDF5 file the caller has
 * opened. Each function makes its own group before filling it, parents before children. Two things
 * are left to the caller: CheckStaveArrays must have passed before the sonar items, and the
 * "/vehicle" group must exist before the environment items. Several values that a record may lack
 * are left out instead of being written blank, so readers have to test for them.
 */
#include "output/StaveHdf5Items.h"

#include "config/Config.h"
#include "core/DateTime.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/os/OS.h"
#include "core/Version.h"
#include "output/Hdf5Writer.h"
#include "output/StaveArrayInfo.h"
#include "output/StaveParams.h"
#include "platform/Arrays.h"
#include "platform/Signal.h"
#include "platform/SignalFinal.h"

#include <H5Cpp.h>

namespace talv
{

namespace
{

// Keeps the low 32 bits and reads them as signed. Counts up to 2147483647 come through unchanged;
// 4294967301, which is 2^32 + 5, would come out as 5.
int Int32(std::uint64_t value)
{
    return static_cast<int>(static_cast<std::uint32_t>(value));
}

// The group has to exist already. Which grid items appear depends on the kind that
// DescribeStaveArray settled on.
void WriteArrayItems(H5::H5File& file, const std::string& group, const TransducerArray& array)
{
    const SStaveArrayInfo info = DescribeStaveArray(array);
    WriteEntry(file, group + "/model", info.m_Model);
    WriteEntry(file, group + "/nelem", Int32(info.m_NumElem));
    // For eKindOther the grid counts are still their default 0, which would read as a real but
    // empty grid.
    if (info.m_Kind != SStaveArrayInfo::eKindOther)
    {
        WriteEntry(file, group + "/nelem_hor", Int32(info.m_NumHor));
        WriteEntry(file, group + "/nelem_ver", Int32(info.m_NumVer));
    }
    if (info.m_Kind == SStaveArrayInfo::eKindLinear || info.m_Kind == SStaveArrayInfo::eKindUser)
        WriteEntry(file, group + "/hor_spacing", info.m_HorSpacing);
    // Same rule as in the JSON members: a vertical spacing is stated only from two rows up.
    if (info.m_Kind == SStaveArrayInfo::eKindLinear && info.m_NumVer > 1)
        WriteEntry(file, group + "/ver_spacing", info.m_VerSpacing);
    WriteEntry(file, group + "/frequency", info.m_Frequency);
    WriteEntry(file, group + "/bandwidth", info.m_Bandwidth);
    WriteEntry(file, group + "/width", info.m_Width);
    WriteEntry(file, group + "/height", info.m_Height);
    WriteEntry(file, group + "/bearing", array.Bearing().deg());
    WriteEntry(file, group + "/depression", array.Depression().deg());
    WriteEntry(file, group + "/positions", array.GetAllLocalElemPos());
}

} // namespace

void PrepareHdf5Library()
{
    QuietHdf5Library();
    // Compares the version of the headers compiled in with that of the library in use; by default
    // HDF5 ends the program on a mismatch, so this stands ahead of the real work.
    H5check();
    H5open();
}

bool CheckStaveArrays(const StaveParams& params)
{
    if (params.m_ProjectorArray && params.m_ReceiverArray)
        return true;
    LogErrorFmt("Stave output - the stave record holds no projector or receiver array");
    return false;
}

void WriteStaveRunItems(H5::H5File& file, const std::string& simulation, const StaveParams& params)
{
    WriteEntry(file, "/simulation", simulation);
    WriteEntry(file, "/version", GetVersionString());
    WriteEntry(file, "/git_hash", GetGitHash());
    if (!params.m_Name.empty())
        WriteEntry(file, "/name", params.m_Name);
    WriteEntry(file, "/config_filename", ReplaceSlashes(FullPathName(params.m_ConfigFilename)));
    // Without a configuration the entry is still written, with empty text, whereas "/name" is left
    // out when it is empty.
    WriteEntry(file, "/config_file",
               params.m_Config ? config::ConfigAsString(*params.m_Config) : std::string());
    WriteEntry(file, "/time_stamp", DateTimeString(true, true));
    CreateGroup(file, "/computer");
    const auto [user, computer] = os::GetComputerUserNames();
    WriteEntry(file, "/computer/computer_name", computer);
    WriteEntry(file, "/computer/user_name", user);
#ifdef _WIN32
    // Settled when the program is compiled, not asked of the system at run time.
    WriteEntry(file, "/computer/operating_system", std::string("Windows"));
#else
    WriteEntry(file, "/computer/operating_system", std::string("Linux"));
#endif
}

// Both array pointers are dereferenced untested, which is why CheckStaveArrays has to pass first.
void WriteStaveSonarItems(H5::H5File& file, const StaveParams& params)
{
    CreateGroup(file, "/sonars");
    CreateGroup(file, "/sonars/projector");
    WriteArrayItems(file, "/sonars/projector", *params.m_ProjectorArray);
    CreateGroup(file, "/sonars/receiver");
    WriteArrayItems(file, "/sonars/receiver", *params.m_ReceiverArray);
    WriteEntry(file, "/sonars/receiver/range_max", params.m_RangeMax);
}

void WriteStavePositions(H5::H5File& file, const std::string& path, const Eigen::MatrixXd& positions)
{
    if (positions.size() > 0)
        WriteEntry(file, path, positions);
}

void WriteStaveEnvironmentItems(H5::H5File& file, const StaveParams& params)
{
    CreateGroup(file, "/environment");
    WriteEntry(file, "/environment/soundspeed", params.m_SoundSpeed);
    WriteEntry(file, "/environment/waterdepth", params.m_WaterDepth);
    // Only the first motion record counts, and its z is taken as a depth: with 30 m of water and z
    // at 20 the altitude is 10. Later changes in depth do not show in this item.
    if (!params.m_Motion.empty())
        WriteEntry(file, "/vehicle/altitude", params.m_WaterDepth - params.m_Motion.front().m_Dof.m_Pos.z());
}

bool WriteStaveSignalItems(H5::H5File& file, const StaveParams& params, std::int64_t numSamples)
{
    CreateGroup(file, "/signal");
    if (params.m_bSignalApplied)
    {
        const auto [samples, times] =
            CreateFinalSignal(params.m_Signal.get(), true, params.m_bBasebanded, params.m_Decimation);
        // Ends the whole write for the caller too, since a file that says the signal was applied
        // has to carry its samples.
        if (samples.empty() || times.empty())
        {
            LogErrorFmt("Signal has not been initialized");
            return false;
        }
        WriteEntry(file, "/signal/signal", samples);
        WriteEntry(file, "/signal/times", times);
        WriteEntry(file, "/signal/pulse_length", AppliedPulseLength(*params.m_Signal));
    }
    // From here on the items do not depend on the signal being applied, so a reader finds the
    // sampling values in either case.
    WriteEntry(file, "/signal/fs_orig", params.m_FsOrig);
    WriteEntry(file, "/signal/fs", params.m_Fs);
    WriteEntry(file, "/signal/decimation", static_cast<int>(params.m_Decimation));
    WriteEntry(file, "/signal/num_samples", static_cast<int>(numSamples));
    // Flags are stored as the integers 1 and 0.
    WriteEntry(file, "/signal/basebanded", params.m_bBasebanded ? 1 : 0);
    WriteEntry(file, "/signal/rangemin", params.m_RangeMin);
    WriteEntry(file, "/signal/rangemax", params.m_RangeMax);
    WriteEntry(file, "/signal/signal_applied", params.m_bSignalApplied ? 1 : 0);
    return true;
}

} // namespace talv
