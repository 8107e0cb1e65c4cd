// The simulation driver and the simulation type names.

#include "simulation/Simulation.h"

#include "config/Choices.h"
#include "config/Config.h"
#include "config/KnownKeys.h"
#include "config/LoadSystem.h"
#include "config/NormalizeConfig.h"
#include "config/UserConfig.h"
#include "core/Console.h"
#include "core/DateTime.h"
#include "core/Dialogs.h"
#include "core/Logger.h"
#include "core/OutOfMemory.h"
#include "core/OutputFile.h"
#include "core/Progress.h"
#include "core/RunStep.h"
#include "core/StringUtilities.h"
#include "core/os/OS.h"
#include "numerics/Units.h"
#include "simulation/MpiHandler.h"
#include "simulation/SimBase.h"
#include "simulation/SimEigenray.h"
#include "simulation/SimImage.h"
#include "simulation/SimRay.h"
#include "simulation/SimTL.h"
#include "simulation/SimTimeSeries.h"
#include "simulation/setup/KeyReaders.h"
#include "simulation/setup/PropagationSetup.h"
#include "simulation/setup/RunOutputs.h"

#include <fmt/format.h>

#include <array>
#include <cstdio>
#include <utility>
#include <vector>

namespace talv
{

namespace
{

struct SSimTypeName
{
    const char* m_Name;
    std::uint32_t m_Code;
    bool m_bListed; // shown in the refusal of an unknown type
};

// Accepted names, in the order they are tried.
constexpr std::array<SSimTypeName, 7> g_SimTypeNames{{
    {"Ray Trace", eSimRayTrace, true},
    {"Eigenray", eSimEigenray, true},
    {"Transmission Loss", eSimTransmissionLoss, true},
    {"TL", eSimTransmissionLoss, true},
    {"Imaging", eSimImaging, true},
    {"Imaging Monostatic", eSimImaging, false},
    {"Time Series", eSimTimeSeries, true},
}};

std::uint32_t FindSimType(const std::string& type)
{
    for (const SSimTypeName& entry : g_SimTypeNames)
    {
        if (CaseInsStringCompare(type, entry.m_Name))
            return entry.m_Code;
    }
    return eSimNone;
}

// The run type of a type code, as the table of the keys each run type reads has it.
config::eRunType RunTypeOf(std::uint32_t simType)
{
    switch (simType)
    {
    case eSimRayTrace:
        return config::eRunRayTrace;
    case eSimEigenray:
        return config::eRunEigenray;
    case eSimTransmissionLoss:
        return config::eRunTransmissionLoss;
    case eSimImaging:
        return config::eRunImaging;
    default:
        return config::eRunTimeSeries;
    }
}

} // namespace

std::uint32_t DetermineSimType(const std::string& type)
{
    const std::uint32_t code = FindSimType(type);
    if (code == eSimNone)
        LogErrorFmt("Could not determine simulation type from configuration file");
    return code;
}

std::uint32_t DetermineSimType(const config::Config* config)
{
    const std::optional<std::string> type =
        config != nullptr ? config->GetKeyString("simulation.type") : std::nullopt;
    std::vector<std::string> names;
    for (const SSimTypeName& entry : g_SimTypeNames)
        if (entry.m_bListed)
            names.emplace_back(entry.m_Name);
    if (!type)
    {
        // A type of another form (a number) is given, not missing: it is refused as given, with the types.
        if (config != nullptr && config->KeyExists("simulation.type"))
            config::RefuseUnreadable(*config, "simulation.type",
                                     "is given but is not a text" + config::ListedNames("types", names));
        else
            LogErrorFmt("Configuration file does not have simulation.type key");
        return eSimNone;
    }
    const std::uint32_t code = FindSimType(*type);
    if (code == eSimNone)
    {
        config::RefuseChoice(config, "simulation.type", *type,
                             "Could not determine simulation type from configuration file", "types", names);
    }
    return code;
}

Simulation::Simulation()
    : m_Config(std::make_shared<config::Config>()), m_HeldOutputs(std::make_unique<HeldOutputs>()),
      m_ErrorsBefore(Logger::Instance().ErrorCount())
{
}

Simulation::Simulation(std::shared_ptr<config::Config> config) : Simulation()
{
    SetConfig(std::move(config));
}

Simulation::~Simulation() = default;

std::uint32_t MergeForRun(config::Config& config)
{
    const std::optional<int> version = config.GetKeyInt("simulation.config_version");
    if (!version || *version != 1)
    {
        LogErrorFmt("Configuration file: Missing or invalid version number (simulation.config_version key)");
        return eSimNone;
    }
    // The target list the configuration names is a file of the runs that read it alone: it is merged once
    // the run's type is known, and a run of another type opens nothing and names the key as not used.
    const bool bTargetList = config.KeyExists("targets.target_list");
    if (!config::LoadExtraConfigs(&config, config::eExtraFiles::ConfigFiles))
        return eSimNone;

    // An extra file may supply the type; the preset, merged below, never decides it.
    const std::uint32_t simType = DetermineSimType(&config);
    if (simType == eSimNone)
        return eSimNone;
    if (bTargetList && (config::RunTypesReading("targets.target_list") & RunTypeOf(simType)) != 0 &&
        !config::LoadExtraConfigs(&config, config::eExtraFiles::TargetList))
        return eSimNone;
    systems::LoadAllSystems(false);
    if (!systems::LoadSystemIntoConfig(&config))
        return eSimNone;
    // What this type of run does not read, no part of it sees: each such key is named once as not used.
    config::SetAsideKeysNotReadBy(config, RunTypeOf(simType));
    SetAsideKeysBellhopDoesNotTake(config, simType);
    config::SetAsideOtherNamesGiven(config);
    return simType;
}

bool Simulation::SetConfig(std::shared_ptr<config::Config> config)
{
    if (!config)
    {
        LogErrorFmt("Simulation - Attempted to use a null config");
        return false;
    }
    m_Config = std::move(config);
    m_SimType = MergeForRun(*m_Config);
    if (m_SimType == eSimNone)
        return false;
    // Before anything is written, the log included: no output may replace a file the run reads or
    // another output. The log the batch driver holds back is opened once that is known.
    if (!OutputsDistinct(*m_Config, m_SimType, m_Config->GetFilename()))
        return false;
    if (Logger::Instance().IsHoldingEntries() && !config::LogNameFromCfg(m_Config.get()))
        return false;
    if (!ArchiveConfig())
        return false;
    LogEntryFmt("Running {} simulation", m_Config->GetKeyString("simulation.type").value_or(""));
    return true;
}

bool Simulation::LoadConfigFile(std::string filename)
{
    m_SimType = eSimNone;
    if (!m_Config->LoadConfig(filename))
        return false;
    LogEntryFmt("Successfully parsed configuration file {}", filename);
    return SetConfig(m_Config);
}

bool Simulation::LoadSystem()
{
    systems::LoadAllSystems(false);
    return systems::LoadSystemIntoConfig(m_Config.get());
}

bool Simulation::ArchiveConfig()
{
    const std::optional<std::string> archive = m_Config->GetKeyString("config.archive");
    if (!archive)
        return true;
    return m_Config->SaveConfig(*archive);
}

void Simulation::SetQuickViz(bool bQuickViz)
{
    if (!bQuickViz)
        return;
    config::Config& cfg = *m_Config;
    cfg.SetKeyBool("visualization.ping_files", false);
    cfg.SetKeyBool("visualization.target_viewer", false);
    cfg.SetKeyBool("visualization.world_viewer", true);
    cfg.SetKeyBool("visualization.viewer.auto_close", false);
    cfg.SetKeyBool("visualization.viewer.show_beampattern", true);
    cfg.SetKeyBool("visualization.viewer.no_calc", true);
    if (!cfg.KeyExists("visualization.viewer.repeat"))
        cfg.SetKeyBool("visualization.viewer.repeat", false);
    if (!cfg.KeyExists("visualization.viewer.time_step"))
        cfg.SetKeyFloat("visualization.viewer.time_step", 0.25);
    // The archive copy shows the configuration the run uses, viewer-only settings included.
    ArchiveConfig();
}

bool Simulation::RunSim()
{
    MpiHandler::Init();
    const Stopwatch stopwatch;
    LogEntryFmt("Started simulation on {} at {}", DateString(), DateTimeString(false, false));
    SetRunStep("Setting up the simulation");

    bool bSuccess = false;
    switch (m_SimType)
    {
    case eSimRayTrace:
        bSuccess = RayTraceRun();
        break;
    case eSimEigenray:
        bSuccess = EigenrayRun();
        break;
    case eSimTransmissionLoss:
        bSuccess = TLRun();
        break;
    case eSimImaging:
        bSuccess = MonostaticImagingRun();
        break;
    case eSimTimeSeries:
        bSuccess = TimeSeriesRun();
        break;
    default:
        LogErrorFmt("Internal error determining simulation type");
        return false;
    }

    // An allocation the system refused anywhere in the process so far (the start-up, the configuration's
    // entries, the run), that a library took as a failure of its own (a stream's read sets its bad bit
    // and returns), left the run on a path it did not choose: it ends as out of memory, naming the step
    // it was at then, before any output moves.
    if (bSuccess)
        ThrowIfRefusalNoted();
    // An error entry means the run did not do what was asked, whatever the step that logged it went on
    // to do: such a run fails, and nothing it made is passed off as its result.
    if (bSuccess && Logger::Instance().ErrorCount() != m_ErrorsBefore)
    {
        const std::uint64_t errors = Logger::Instance().ErrorCount() - m_ErrorsBefore;
        LogErrorFmt(
            "Run - {} logged above, so the run did not succeed and no output of it is moved into place",
            errors == 1 ? std::string("an error was") : fmt::format("{} errors were", errors));
        bSuccess = false;
    }
    // Every output the run finished is moved into place now that it succeeded, all or none; after a
    // failure the partial files are removed and the earlier files stay. The log is the run's record: it
    // must have reached its file before any output moves, while a log error after the moves leaves the
    // finished run as it is.
    if (bSuccess)
    {
        Logger::Instance().Flush();
        if (Logger::Instance().WriteFailed())
        {
            LogErrorFmt("Log - the log file {} could not be written, so no output of the run is moved into "
                        "place (log.file)",
                        Logger::Instance().LogName());
            bSuccess = false;
        }
    }
    if (bSuccess)
    {
        // The log's flush, and the checks above, may have met one too.
        ThrowIfRefusalNoted();
        SetRunStep("Moving the outputs into place");
    }
    if (bSuccess && !m_HeldOutputs->CommitAll())
        bSuccess = false;
    // From here on a shortage is one met after the run completed, and is said so.
    if (bSuccess)
        MarkOutputsInPlace();
    if (!bSuccess)
    {
        m_HeldOutputs->DiscardAll();
        // A set-up step that failed on a default put in place of an unreadable value: name the value.
        KeysReadable(*m_Config);
        LogErrorFmt("Running simulation failed");
        // Room after the failure on the console; a silent run leaves its console empty.
        if (Logger::Instance().IsLoggingToScreen())
        {
            ConsoleWrite("\n\n");
        }
        if (config::UserConfig::FinalMessage())
            gui::NotifyDialog("Running simulation failed", true);
        return false;
    }

    const auto [userName, computerName] = os::GetComputerUserNames();
    LogEntryFmt("Computer name: {}, user name: {}", computerName, userName);
    LogEntryFmt("Total system memory: {}", ByteSizeString(os::TotalSystemMemory()));
    const std::string completion = fmt::format("Simulation completed in {}\n                ({})",
                                               stopwatch.ElapsedStr(), m_Config->GetFilename());
    LogEntryFmt("{}", completion);
    if (config::UserConfig::FinalMessage())
        gui::NotifyDialog(completion, false);
    return true;
}

bool Simulation::RayTraceRun()
{
    SimRay engine(m_Config);
    return engine.Run();
}

bool Simulation::EigenrayRun()
{
    SimEigenray engine(m_Config);
    return engine.Run();
}

bool Simulation::TLRun()
{
    SimTL engine(m_Config);
    return engine.Run();
}

bool Simulation::MonostaticImagingRun()
{
    auto engine = std::make_shared<SimImage>(m_Config);
    if (!engine->Init())
        return false;
    // Held before the run so that a stop request from another thread reaches it.
    {
        const std::lock_guard<std::mutex> lock(m_EngineMutex);
        m_CurrentSim = engine;
    }
    return engine->Run();
}

bool Simulation::TimeSeriesRun()
{
    SimTimeSeries engine(m_Config);
    return engine.FinishSetup(engine.Setup()) && engine.Run();
}

std::shared_ptr<SimBase> Simulation::HeldEngine() const
{
    const std::lock_guard<std::mutex> lock(m_EngineMutex);
    return m_CurrentSim;
}

// Only an imaging engine is ever held; another thread may ask while the run goes on.
void Simulation::RequestStop()
{
    if (const auto engine = HeldEngine())
        engine->RequestStop();
}

bool Simulation::IsFinished() const
{
    const auto engine = HeldEngine();
    return engine && engine->IsFinished();
}

std::vector<float> Simulation::PingDurations() const
{
    const auto engine = HeldEngine();
    return engine ? engine->PingDurations() : std::vector<float>();
}

bool Simulation::SetEnvironment(std::shared_ptr<Environment> environment)
{
    m_Environment = std::move(environment);
    return true;
}

} // namespace talv
