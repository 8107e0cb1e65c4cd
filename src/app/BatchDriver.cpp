// The batch loop over configuration files.

#include "app/BatchDriver.h"

#include "config/Config.h"
#include "config/KnownKeys.h"
#include "config/LoadSystem.h"
#include "config/UserConfig.h"
#include "core/Console.h"
#include "core/DateTime.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/OutOfMemory.h"
#include "core/Progress.h"
#include "core/Resources.h"
#include "core/RunStep.h"
#include "core/StepHook.h"
#include "core/Stop.h"
#include "core/StopWords.h"
#include "core/StringUtilities.h"
#include "core/Version.h"
#include "core/os/OS.h"
#include "simulation/Simulation.h"
#include "simulation/setup/RunOutputs.h"

#include <fmt/format.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

namespace
{

// Set once the current file's configuration has loaded; cleared before each file.
bool g_bConfigLoaded = false;

// The lines that name where a folder run met a shortage as a configuration began, before its log opened,
// for main's handler to say on standard error; empty when none was met there.
std::string g_ShortageBeforeLog;

// The closing line of a folder run that ended at the configuration `current` (a failure, or a shortage):
// stopped at it, or, once its outputs are in place, after it; those completed, with new results, and those
// not run after it. Empty when there is neither.
std::string StoppedAtLine(const std::vector<std::string>& names, std::size_t current)
{
    std::size_t size = 256;
    for (const std::string& name : names)
        size += name.size() + 2;
    std::string line(size, '\0');
    line.resize(talv::FolderRunStoppedLine(names, current, talv::OutputsInPlace(), line.data(), line.size()));
    return line;
}

// A folder run that stops at a failure (a thrown exit code or any other exception leaving the
// loop) names the files it completed and those it did not reach, in the order they would have run, by
// their names within the folder.
class NotRunReport
{
public:
    explicit NotRunReport(const std::vector<std::string>& names) : m_Names(names) {}
    ~NotRunReport()
    {
        if (m_bFinished || m_Names.size() < 2)
            return;
        try
        {
            if (const std::string line = StoppedAtLine(m_Names, m_Current); !line.empty())
                talv::LogWarningFmt("{}", line);
        }
        catch (...)
        {
            // The failure on its way out matters more than this report; a refused allocation ends the
            // run as out of memory all the same (through std::terminate, from this destructor).
            talv::RethrowShortage();
        }
    }
    NotRunReport(const NotRunReport&) = delete;
    NotRunReport& operator=(const NotRunReport&) = delete;

    void SetCurrent(std::size_t index) { m_Current = index; }
    void SetFinished() { m_bFinished = true; }

private:
    const std::vector<std::string>& m_Names;
    std::size_t m_Current = 0;
    bool m_bFinished = false;
};

// Says on the console, in one line, where the entries of a run that ended before its log was opened
// went.
void SayWhereTheLogWent(const std::string& where)
{
    if (talv::Logger::Instance().IsLoggingToScreen())
        talv::ConsolePrint("Log - the log of this run is {}\n", where);
}

// The keys of a configuration after its error are unknown: no log name taken from it is safe.
void SayTheLogOfAFileNotLoadedStayed(const std::string& filename)
{
    SayWhereTheLogWent(
        fmt::format("on the console only: {} did not load, so no log name taken from it is safe", filename));
}

// However the run of one configuration ends before its log is opened (a refusal, a configuration that
// does not load, an exception on its way out), the entries kept for the log are written to it only when
// nothing the run or its batch must keep is replaced: a configuration that did not load names no file
// that is safe (the keys after the error are unknown), and a refused run's log stays off every file it
// reads or writes and every file of the batch. Otherwise they were on the console only.
class HeldLogRelease
{
public:
    HeldLogRelease(std::shared_ptr<talv::config::Config> config, const std::string& filename,
                   std::vector<talv::config::SReadFile> batchFiles)
        : m_Config(std::move(config)), m_Filename(filename), m_BatchFiles(std::move(batchFiles)),
          m_Refusals(talv::RefusedAllocations())
    {
    }
    ~HeldLogRelease()
    {
        try
        {
            if (!talv::Logger::Instance().IsHoldingEntries())
                return;
            // A refused allocation on its way to main's handler: the configuration did not fail to load,
            // and the shortage's words say where the run ended.
            if (std::uncaught_exceptions() > 0 && talv::RefusedAllocations() != m_Refusals)
                return;
            if (!g_bConfigLoaded)
            {
                SayTheLogOfAFileNotLoadedStayed(m_Filename);
                return;
            }
            // A log another run writes was refused once, and said so: it is not asked for again.
            if (talv::Logger::Instance().OpenFailure() == talv::eLogOpenFailure::HeldByAnotherRun)
            {
                SayWhereTheLogWent("on the console only: another run is writing its file");
                return;
            }
            if (const std::string why = talv::LogKeptOffFile(*m_Config, m_Filename, m_BatchFiles);
                !why.empty())
            {
                SayWhereTheLogWent(fmt::format("on the console only: {}", why));
                return;
            }
            // A log file that could not be opened was said so: it is not asked for again.
            if (talv::Logger::Instance().OpenFailure() == talv::eLogOpenFailure::NotOpened)
            {
                SayWhereTheLogWent("on the console only: its file cannot be opened");
                return;
            }
            if (talv::config::LogNameFromCfg(m_Config.get()))
                SayWhereTheLogWent(fmt::format("in {}", talv::Logger::Instance().LogName()));
            else
                SayWhereTheLogWent("on the console only: its file cannot be opened");
        }
        catch (...)
        {
            // The failure on its way out matters more than the log; a refused allocation ends the run as
            // out of memory all the same (through std::terminate, from this destructor).
            talv::RethrowShortage();
        }
    }
    HeldLogRelease(const HeldLogRelease&) = delete;
    HeldLogRelease& operator=(const HeldLogRelease&) = delete;

private:
    std::shared_ptr<talv::config::Config> m_Config;
    const std::string& m_Filename;
    std::vector<talv::config::SReadFile> m_BatchFiles;
    // The refusals met before this configuration's run began.
    std::uint64_t m_Refusals;
};

// The steps of the first run of a process: the welcome, the program's folders and the user's settings.
void StartUp()
{
    talv::Logger::Instance().SetIsVerbose(false);
    talv::WelcomeMessage();
    talv::LogVersion();
    talv::LocateFolders();
    talv::config::UserConfig::Load("User.cfg");
}

// The log is paused while it lives: what is checked ahead of a run says its notes when it runs.
struct SQuiet
{
    SQuiet() { talv::PauseLogging(); }
    ~SQuiet() { talv::ResumeLogging(); }
    SQuiet(const SQuiet&) = delete;
    SQuiet& operator=(const SQuiet&) = delete;
};

// A viewer-only run shows an imaging scene: a configuration of another type is refused (2) before any
// configuration runs or anything is written. One whose type cannot be told (it does not load, or names no
// known type) is left to its own run, which says why.
void RefuseQuickVizOfOtherRuns(const std::vector<std::string>& names)
{
    for (const std::string& filename : names)
    {
        talv::WorkingFolderFromFile(talv::PathFromName(filename));
        talv::config::Config config;
        std::uint32_t simType = talv::eSimNone;
        {
            const SQuiet quiet;
            if (config.LoadConfig(filename) &&
                talv::config::LoadExtraConfigs(&config, talv::config::eExtraFiles::ConfigFiles))
                simType = talv::DetermineSimType(&config);
        }
        if (simType == talv::eSimNone || simType == talv::eSimImaging)
            continue;
        talv::LogErrorFmt(
            "Command line - --quickviz is a viewer-only run of an imaging configuration: {} is a "
            "{} run (simulation.type)",
            filename, talv::Quoted(config.GetKeyString("simulation.type").value_or("")));
        SayWhereTheLogWent("on the console only: --quickviz was refused before any configuration ran");
        throw 2;
    }
}

// A folder run is checked as a whole before its first configuration runs: each configuration is loaded
// and merged as its run will take it, writing nothing, and no output of one may replace a file another
// reads. A configuration that does not load ends the batch (2), a clash refuses it (4). The files of each
// configuration are given back for its log's check.
std::vector<talv::SBatchFiles> CheckFolderRun(const std::vector<std::string>& names)
{
    talv::SetRunStep("Checking the folder run");
    // Loaded quietly: each configuration says its notes again when it runs. One that does not load is
    // loaded again aloud for its message.
    std::vector<std::unique_ptr<talv::config::Config>> configs;
    for (const std::string& filename : names)
    {
        talv::WorkingFolderFromFile(talv::PathFromName(filename));
        configs.push_back(std::make_unique<talv::config::Config>());
        bool bLoaded = false;
        {
            const SQuiet quiet;
            bLoaded = configs.back()->LoadConfig(filename);
        }
        if (!bLoaded)
        {
            talv::config::Config aloud;
            if (!aloud.LoadConfig(filename))
                SayTheLogOfAFileNotLoadedStayed(filename);
            throw configs.back()->LoadShortage() || aloud.LoadShortage() ? 4 : 2;
        }
    }
    StartUp();
    talv::systems::LoadAllSystems(false);
    std::vector<talv::SBatchFiles> batch;
    for (std::size_t index = 0; index < names.size(); ++index)
    {
        talv::WorkingFolderFromFile(talv::PathFromName(names[index]));
        std::uint32_t simType = 0;
        {
            const SQuiet quiet;
            simType = talv::MergeForRun(*configs[index]);
        }
        batch.push_back(talv::BatchFiles(*configs[index], simType, names[index]));
    }
    if (const std::string clash = talv::BatchClash(batch); !clash.empty())
    {
        talv::LogErrorFmt("{}", clash);
        SayWhereTheLogWent("on the console only: the folder run was refused before any configuration ran");
        throw 4;
    }
    // A refusal the check met and took as something else ends the folder run here, naming the check,
    // before any configuration runs.
    talv::ThrowIfRefusalNoted();
    return batch;
}

} // namespace

int UnhandledExceptionExitCode()
{
    return g_bConfigLoaded ? 4 : 2;
}

std::string FolderRunShortageLines()
{
    return g_ShortageBeforeLog;
}

namespace
{

bool RunSimulation(const std::shared_ptr<talv::config::Config>& config, bool bQuickViz)
{
    talv::Simulation simulation;
    talv::Progress::SetIsVerbose(true);
    if (!simulation.SetConfig(config))
    {
        // A misspelt key may be why the set-up failed: the keys it never read are named.
        if (config)
            talv::config::WarnUnusedKeys(*config);
        return false;
    }
    simulation.SetQuickViz(bQuickViz);
    const bool bRan = simulation.RunSim();
    // Engines name the unused keys when their set-up ends; this covers a run that ended before.
    if (config)
        talv::config::WarnUnusedKeys(*config);
    return bRan;
}

} // namespace

bool RunSim(std::shared_ptr<talv::config::Config> config, bool bQuickViz)
{
    const std::uint64_t errorsBefore = talv::Logger::Instance().ErrorCount();
    const bool bRan = RunSimulation(config, bQuickViz);
    // The run checks its errors before it moves its outputs into place; an error logged after that, as
    // the engine lets its files and folders go, still means the run did not do all it was asked.
    if (bRan && talv::Logger::Instance().ErrorCount() != errorsBefore)
    {
        talv::LogErrorFmt("Run - an error was logged after the run completed, so it did not succeed");
        talv::LogErrorFmt("Running simulation failed");
        return false;
    }
    return bRan;
}

void RunSims(const std::string& name, bool bQuickViz)
{
    RunSims(name, bQuickViz, RunSim);
}

void RunSims(const std::string& name, bool bQuickViz, const RunOneConfig& runOne)
{
    g_bConfigLoaded = false;
    g_ShortageBeforeLog.clear();
    std::vector<std::string> names;
    if (talv::IsFolder(name))
    {
        // A hidden file the program writes beside an output (a killed run's partial archive copy, say)
        // is no configuration of the folder.
        for (std::string& entry : talv::ListFilenames(name, "\\.cfg$"))
        {
            if (!talv::os::ParseOwnHiddenName(talv::PathFromName(entry).filename().string()))
                names.push_back(std::move(entry));
        }
    }
    else
        names.push_back(name);
    if (names.empty())
    {
        talv::LogErrorFmt("Batch - the folder {} holds no configuration file (no file name in it ends in "
                          "\".cfg\"), so nothing was run",
                          name);
        throw 2;
    }

    // Every name is resolved against the folder the batch started in: the working folder moves
    // to each file's folder as the batch goes on.
    const std::filesystem::path startFolder = std::filesystem::current_path();
    for (std::string& entry : names)
    {
        const std::filesystem::path p = talv::PathFromName(entry);
        if (p.is_relative())
            entry = (startFolder / p).lexically_normal().string();
    }

    // The whole folder is checked before anything runs; the log is held from here on. A stop names the
    // configurations of a folder run that completed and those not run.
    talv::Logger::Instance().HoldEntries();
    std::vector<talv::SBatchFiles> batch;
    if (bQuickViz)
        RefuseQuickVizOfOtherRuns(names);
    const bool bFolderRun = names.size() >= 2;
    if (bFolderRun)
    {
        talv::SetRunConfigurations(names);
        batch = CheckFolderRun(names);
    }

    const talv::Stopwatch stopwatch;
    NotRunReport notRun(names);
    for (std::size_t index = 0; index < names.size(); ++index)
    {
        try
        {
            // The previous configuration's run is complete and its log still open. A stop that came once its
            // outputs were in place (and said so in that log) ends the batch here.
            if (const int sig = talv::BeginRun(); sig != 0)
            {
                notRun.SetFinished();
                talv::EndRunLife(128 + sig);
                talv::Logger::Instance().Close();
                throw 128 + sig;
            }
            if (index > 0)
                talv::Logger::Instance().Close();
            notRun.SetCurrent(index);
            // The step of the configuration before is not this one's.
            talv::ClearRunStep();
            const std::string& filename = names[index];
            g_bConfigLoaded = false;
            talv::WorkingFolderFromFile(talv::PathFromName(filename));

            // No log, the default one included, is ever opened over the configuration being run. The log
            // file is opened only once the run has merged its extra files and checked that no output
            // replaces a file it reads; until then the entries reach the console and are kept for it (the
            // first run's kept entries hold the welcome of the folder check).
            talv::Logger::Instance().ProtectFile(filename);
            if (!talv::Logger::Instance().IsHoldingEntries())
                talv::Logger::Instance().HoldEntries();
            auto config = std::make_shared<talv::config::Config>();
            const HeldLogRelease release(config, filename,
                                         bFolderRun ? talv::OtherBatchFiles(batch, index)
                                                    : std::vector<talv::config::SReadFile>());
            // A file the system could not read for want of room is no wrong configuration: the run was
            // refused as any refusal at set-up is.
            if (!config->LoadConfig(filename))
                throw config->LoadShortage() ? 4 : 2;
            g_bConfigLoaded = true;
            // A folder run never writes over another configuration of the batch.
            for (const std::string& other : names)
            {
                if (other != filename)
                    config->AddReadFile("another configuration of this folder run", other);
            }

            if (index > 0)
                talv::LogVersion();
            else if (!bFolderRun)
                StartUp(); // a folder run started up in its check

            if (bQuickViz)
                talv::LogEntryFmt("Performing visualization only");

            if (!runOne(config, bQuickViz))
                throw 4;
            // A refusal taken as something else after the run's own check (its closing entries, the unused
            // keys) ends the process as out of memory now, in words that say its outputs are in place.
            talv::ThrowIfRefusalNoted();
            // A run function that did not open the log itself leaves it to be opened here.
            if (talv::Logger::Instance().IsHoldingEntries() && !talv::config::LogNameFromCfg(config.get()))
                throw 4;
            // The log stays open until the next configuration begins, for a stop that comes meanwhile.
            config.reset();
            g_bConfigLoaded = false;
            talv::StepReached("configuration ended", filename);
        }
        catch (...)
        {
            // A shortage met in a folder run once the log before was closed and before the configuration's
            // own log opened is said by main's handler, where no log of the folder run gets it: standard
            // error names the configuration, the ones completed and the ones not run. One met as the log
            // before closed, with that configuration's outputs in place, names it completed.
            if (bFolderRun && !talv::MadeLogHasFile() &&
                talv::ClassifyShortage(std::current_exception()).m_Kind != talv::eShortage::None)
            {
                notRun.SetFinished();
                const bool bMetAfter = index > 0 && talv::OutputsInPlace();
                const std::size_t current = bMetAfter ? index - 1 : index;
                g_ShortageBeforeLog = bMetAfter
                                          ? std::string()
                                          : fmt::format("{}{}{}\n", talv::kMetInConfiguration,
                                                        talv::ConfigurationNames(names, index, index + 1),
                                                        talv::kMetBeforeItsLog);
                if (const std::string line = StoppedAtLine(names, current); !line.empty())
                    g_ShortageBeforeLog += talv::EntryPrefix(talv::eLogType::Warning) + line + "\n";
            }
            throw;
        }
    }
    notRun.SetFinished();
    // Every configuration ran: a stop from here on is said and changes nothing. A log that could not be
    // written before the outputs moved failed the run there; an error closing it now leaves the finished
    // run as it is (it was said on standard error).
    talv::EndRunLife(0);
    talv::Logger::Instance().Close();

    // Not a log entry: under -s (nothing logged on the console) the closing summary is left out too.
    if (names.size() >= 2 && talv::Logger::Instance().IsLoggingToScreen())
        talv::ConsolePrint("\nAll simulations completed in {}\n", talv::TimeString(stopwatch.Elapsed()));
}
