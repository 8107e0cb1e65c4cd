#include "simulation/SimBase.h"

#include "config/Config.h"
#include "config/KnownKeys.h"
#include "config/NormalizeConfig.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/OutputFile.h"
#include "core/Stop.h"
#include "core/StringUtilities.h"
#include "core/os/OS.h"
#include "core/os/Threads.h"
#include "environment/Grid.h"
#include "numerics/Units.h"
#include "platform/Arrays.h"
#include "platform/Transducer.h"
#include "simulation/setup/ArraySetup.h"
#include "simulation/setup/ElementSetup.h"
#include "simulation/setup/EnvironmentSetup.h"
#include "simulation/setup/HeightFieldSetup.h"
#include "simulation/setup/PropagationSetup.h"
#include "simulation/setup/SignalSetup.h"

#include <Eigen/Core>
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

namespace talv
{

SimBase::SimBase(std::shared_ptr<config::Config> config) : m_Config(std::move(config))
{
    config::WarnDeprecatedKeys(m_Config.get());
    if (m_Config)
    {
        if (auto name = m_Config->GetKeyString("name"))
            m_Name = *name;
    }
}

SimBase::~SimBase() = default;

bool SimBase::FinishSetup(bool bSetUp) const
{
    if (!m_Config)
        return bSetUp;
    config::WarnUnusedKeys(*m_Config, bSetUp);
    // The driver saved the archive before the set-up; saved again now, it holds the defaults the set-up
    // wrote back, whatever the run type. A copy that cannot be written ends the run here.
    if (bSetUp)
    {
        if (const auto archive = m_Config->GetKeyString("config.archive"))
            return m_Config->SaveConfig(*archive);
    }
    return bSetUp;
}

bool SimBase::SetupCommon()
{
    const auto magic = m_Config ? m_Config->GetKeyString("simulation.simulation") : std::nullopt;
    if (!magic || magic->size() < 8 || magic->compare(0, 8, "TALVORIN") != 0)
    {
        LogErrorFmt("Simulation string must be 'TALVORIN'. Could not verify that this is a TALVORIN "
                    "configuration file. (simulation.simulation)");
        // A mark of another form is refused here, once: the report of unreadable keys does not say it again.
        if (!magic && m_Config && m_Config->KeyExists("simulation.simulation"))
            m_Config->MarkUnreadable("simulation.simulation", true);
        return false;
    }

    if (const auto outFile = m_Config->GetKeyFilenameNoCheck("output.file"))
    {
        const std::filesystem::path parent = std::filesystem::path(*outFile).parent_path();
        if (!parent.empty())
        {
            try
            {
                if (!MakeOutputFolders(parent))
                {
                    LogErrorFmt("Could not create folder {} for output file", *outFile);
                    return false;
                }
            }
            catch (const std::filesystem::filesystem_error& e)
            {
                LogErrorFmt("Could not create folder {} for output file - error: {}", *outFile, e.what());
                return false;
            }
        }
    }

    SetLogParams(m_Config);

    if (const auto name = m_Config->GetKeyString("simulation.name"))
    {
        LogEntryFmt("Simulation name: {}", *name);
        m_Name = *name;
    }
    return true;
}

int SimBase::SetThreadsWithin(int wanted, const std::string& asks)
{
    // A thread the OpenMP runtime cannot start ends the process; fewer threads only take longer. The
    // threads are started here, while the room just counted is there, not at the first loop, and kept for
    // the whole run: the runtime ends the threads a smaller team leaves idle and makes them again for a
    // larger one, so every parallel region is of this count or of one thread. The matrix library's
    // products would choose their own team by their size: they run on the thread that calls them (the
    // program's loops around them are the parallel ones).
    Eigen::setNbThreads(1);
    const os::SThreadRoom room = os::ThreadRoom(wanted);
    if (const std::string note = os::ThreadNote(asks, room); !note.empty())
        LogNote("Threads - {}", note);
    // Should the runtime still end the process on a thread or an allocation of its own, the run ends as a
    // shortage.
    EndLibraryExitsAsShortage();
    os::StartLoopThreads(room.m_Threads);
    return room.m_Threads;
}

void SimBase::SetDefaultThreads()
{
    SetThreadsWithin(DefaultThreads(), "the parallel loops ask " + DefaultThreadsText());
}

int SimBase::DefaultThreads()
{
    return os::DefaultLoopThreads();
}

std::string SimBase::DefaultThreadsText()
{
    return os::DefaultLoopThreadsText();
}

std::optional<double> SimBase::GetUnitValue(const std::string& key, eUnits unit) const
{
    return ConfigUnitValue(m_Config.get(), unit, key);
}

double SimBase::GetUnitValue(const std::string& key, eUnits unit, double fallback) const
{
    return GetUnitValue(key, unit).value_or(fallback);
}

std::optional<Length> SimBase::GetLength(const std::string& key) const
{
    return ConfigLength(m_Config.get(), key);
}

std::shared_ptr<Bottom> SimBase::SetupBottom()
{
    return ReadBottom(*m_Config);
}

bool SimBase::GetSsp(int& dimension, std::vector<Length>& depths, std::vector<double>& speeds)
{
    return ReadSsp(*m_Config, dimension, depths, speeds);
}

bool SimBase::SetupSsp(const std::shared_ptr<Grid>& grid)
{
    return ApplySsp(*m_Config, grid);
}

std::shared_ptr<prop::Propagation> SimBase::SetupPropagation(bool /*imaging*/,
                                                             const std::shared_ptr<Grid>& grid)
{
    return ReadPropagation(*m_Config, grid, SimType());
}

bool SimBase::SetupBellhopBeams(const std::shared_ptr<prop::Propagation>& model)
{
    return ApplyBellhopBeams(*m_Config, model);
}

bool SimBase::SetupDepthInc(const std::shared_ptr<prop::Propagation>& propagation)
{
    return ApplyDepthInc(*m_Config, propagation);
}

std::shared_ptr<Altimetry> SimBase::SetupAltimetry()
{
    return ReadAltimetry(m_Config.get());
}

std::shared_ptr<Bathymetry> SimBase::SetupBathymetry()
{
    return ReadBathymetry(m_Config.get());
}

std::shared_ptr<Signal> SimBase::SetupSignal(const Time& listeningDuration)
{
    return ReadSignal(m_Config, listeningDuration);
}

bool SimBase::SetupSignalFreq(Signal* signal)
{
    return ApplySignalFreq(m_Config.get(), signal);
}

bool SimBase::SetupUserSignal(const std::shared_ptr<SignalUser>& signal)
{
    return ReadUserSignal(m_Config.get(), signal);
}

bool SimBase::SetupWindow(const std::shared_ptr<Signal>& signal)
{
    return ApplyWindow(m_Config.get(), signal);
}

std::shared_ptr<Projector> SimBase::SetupProjector()
{
    return ReadProjector(*m_Config, m_SimType);
}

std::vector<std::shared_ptr<Transducer>> SimBase::CreateProjectors(bool setSizes)
{
    return ReadProjectors(*m_Config, setSizes);
}

std::vector<std::shared_ptr<Transducer>> SimBase::CreateReceivers(double frequency, double bandwidth,
                                                                  bool setSizes)
{
    return ReadReceivers(*m_Config, frequency, bandwidth, setSizes);
}

bool SimBase::SetupProjectorArray(bool setSizes)
{
    return ReadProjectorArray(*m_Config, setSizes, m_ProjectorArray);
}

bool SimBase::SetupReceiverArray(bool setSizes)
{
    // Only imaging runs check the spacing against the wavelength.
    const std::optional<double> soundSpeed =
        IsImaging() && m_Grid ? std::optional<double>(m_Grid->MeanSoundSpeed()) : std::nullopt;
    return ReadReceiverArray(*m_Config, setSizes, m_ProjectorArray.get(), soundSpeed, m_ReceiverArray);
}

bool SimBase::GetTransAngles(std::string kind, VerAngle& depression, HorAngle& bearing, eSonarSide& side)
{
    return ReadTransAngles(m_Config.get(), kind, depression, bearing, side);
}

bool SetLogParams(const std::shared_ptr<config::Config>& config)
{
    Logger& logger = Logger::Instance();
    const auto file = config ? config->GetKeyString("log.file") : std::nullopt;
    logger.Create(file ? *file : std::string(DEFAULT_LOG_FILE_NAME));
    if (!config)
        return true;
    if (const auto showTimes = config->GetKeyBool("log.show_times"))
        logger.SetIsDisplayTime(*showTimes);
    if (const auto verbose = config->GetKeyBool("log.verbose"))
        logger.SetIsVerbose(*verbose);
    logger.SetFlushes(config->GetKeyBool("log.flush").value_or(true));
    return true;
}

std::pair<std::string, eOutFormat> DetermineOutputFile(const config::Config* config)
{
    const auto name =
        config ? config->GetKeyFilenameNoCheck("output.file", "simulation.output_file") : std::nullopt;
    if (!name)
    {
        // A name of another form has been refused as given: it is not called missing too.
        if (config::NoneGiven(config, {"output.file", "simulation.output_file"}))
            LogErrorFmt("Output file or \"none\" must be specified in output.file key");
        return {std::string(), eOutUndetermined};
    }
    if (CaseInsStringCompare(*name, "none"))
        return {std::string(), eOutNone};

    const std::string ext = GetExtension(*name);
    if (CaseInsStringCompare(ext, ".json"))
        return {*name, eOutJSON};
    if (IsHdf5FileName(*name))
        return {*name, eOutHDF5};
    if (CaseInsStringCompare(ext, ".txt"))
        return {*name, eOutText};
    return {std::string(), eOutUndetermined};
}

std::pair<std::string, eOutFormat> AcceptedOutputFile(const config::Config* config, bool bNoneTaken,
                                                      const char* refusal, const char* takes)
{
    // A run that refuses "none" is told, for a missing name, only what it takes.
    if (!bNoneTaken && config != nullptr &&
        !config->GetKeyFilenameNoCheck("output.file", "simulation.output_file"))
    {
        if (config::NoneGiven(config, {"output.file", "simulation.output_file"}))
            LogErrorFmt("Output file must be specified in output.file key: {}", takes);
        return {std::string(), eOutUndetermined};
    }
    const auto determined = DetermineOutputFile(config);
    const eOutFormat kind = determined.second;
    if (config == nullptr || (kind != eOutUndetermined && (kind != eOutNone || bNoneTaken)))
        return determined;
    // A missing key has been reported; the name given is refused here, as written.
    const char* const key = config->KeyExists("output.file") ? "output.file" : "simulation.output_file";
    if (kind == eOutNone)
        LogErrorFmt("Output file \"none\" is not taken: {} ({})", takes, key);
    else if (const auto name = config->GetKey<std::string>("output.file", "simulation.output_file"))
        LogErrorFmt("{} ({})", fmt::format(fmt::runtime(refusal), *name), key);
    return {std::string(), eOutUndetermined};
}

} // namespace talv
