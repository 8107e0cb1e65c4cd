// The batch loop over configuration files.

#include "app/BatchDriver.h"

#include "config/Config.h"
#include "config/KnownKeys.h"
#include "config/UserConfig.h"
#include "core/DateTime.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/Progress.h"
#include "core/Resources.h"
#include "core/Version.h"
#include "simulation/Simulation.h"
#include "simulation/setup/RunOutputs.h"

#include <fmt/format.h>

#include <filesystem>
#include <utility>
#include <vector>

namespace
{

// Set once the current file's configuration has loaded; cleared before each file.
bool g_bConfigLoaded = false;

// A folder run that stops at a failure (a thrown exit code or any other exception leaving the
// loop) names the files it did not reach, in the order they would have run, by their names within
// the folder.
class NotRunReport
{
public:
    explicit NotRunReport(const std::vector<std::string>& names) : m_Names(names) {}
    ~NotRunReport()
    {
        if (m_bFinished || m_Current + 1 >= m_Names.size())
            return;
        try
        {
            std::string list;
            for (std::size_t i = m_Current + 1; i < m_Names.size(); ++i)
                list += (list.empty() ? "" : ", ") + FileName(m_Names[i]);
            const std::size_t count = m_Names.size() - m_Current - 1;
            talv::LogWarningFmt("Batch - The folder run stopped at {}; {} {} not run: {}",
                                FileName(m_Names[m_Current]), count, count == 1 ? "file was" : "files were",
                                list);
        }
        catch (...)
        {
            // The failure on its way out matters more than this report.
        }
    }
    NotRunReport(const NotRunReport&) = delete;
    NotRunReport& operator=(const NotRunReport&) = delete;

    void SetCurrent(std::size_t index) { m_Current = index; }
    void SetFinished() { m_bFinished = true; }

private:
    static std::string FileName(const std::string& name)
    {
        return talv::PathFromName(name).filename().string();
    }

    const std::vector<std::string>& m_Names;
    std::size_t m_Current = 0;
    bool m_bFinished = false;
};

// However the run of one configuration ends before its log is opened (a refusal, a configuration that
// does not load, an exception on its way out), the entries kept for the log are written to it, unless
// that file is one the run reads or cannot be written: then they were on the console only.
class HeldLogRelease
{
public:
    HeldLogRelease(std::shared_ptr<talv::config::Config> config, const std::string& filename)
        : m_Config(std::move(config)), m_Filename(filename)
    {
    }
    ~HeldLogRelease()
    {
        try
        {
            if (talv::Logger::Instance().IsHoldingEntries() && talv::LogMayOpen(*m_Config, m_Filename))
                talv::config::LogNameFromCfg(m_Config.get());
        }
        catch (...)
        {
            // The failure on its way out matters more than the log.
        }
    }
    HeldLogRelease(const HeldLogRelease&) = delete;
    HeldLogRelease& operator=(const HeldLogRelease&) = delete;

private:
    std::shared_ptr<talv::config::Config> m_Config;
    const std::string& m_Filename;
};

} // namespace

int UnhandledExceptionExitCode()
{
    return g_bConfigLoaded ? 4 : 2;
}

bool RunSim(std::shared_ptr<talv::config::Config> config, bool bQuickViz)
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

void RunSims(const std::string& name, bool bQuickViz)
{
    RunSims(name, bQuickViz, RunSim);
}

void RunSims(const std::string& name, bool bQuickViz, const RunOneConfig& runOne)
{
    g_bConfigLoaded = false;
    std::vector<std::string> names;
    if (talv::IsFolder(name))
        names = talv::ListFilenames(name, ".cfg$");
    else
        names.push_back(name);

    // Every name is resolved against the folder the batch started in: the working folder moves
    // to each file's folder as the batch goes on.
    const std::filesystem::path startFolder = std::filesystem::current_path();
    for (std::string& entry : names)
    {
        const std::filesystem::path p = talv::PathFromName(entry);
        if (p.is_relative())
            entry = (startFolder / p).lexically_normal().string();
    }

    const talv::Stopwatch stopwatch;
    NotRunReport notRun(names);
    for (std::size_t index = 0; index < names.size(); ++index)
    {
        notRun.SetCurrent(index);
        const std::string& filename = names[index];
        g_bConfigLoaded = false;
        talv::WorkingFolderFromFile(talv::PathFromName(filename));

        // No log, the default one included, is ever opened over the configuration being run. The log
        // file is opened only once the run has merged its extra files and checked that no output
        // replaces a file it reads; until then the entries reach the console and are kept for it.
        talv::Logger::Instance().ProtectFile(filename);
        talv::Logger::Instance().HoldEntries();
        auto config = std::make_shared<talv::config::Config>();
        const HeldLogRelease release(config, filename);
        if (!config->LoadConfig(filename))
            throw 2;
        g_bConfigLoaded = true;
        // A folder run never writes over another configuration of the batch.
        for (const std::string& other : names)
        {
            if (other != filename)
                config->AddReadFile("another configuration of this folder run", other);
        }

        if (index == 0)
        {
            talv::Logger::Instance().SetIsVerbose(false);
            talv::WelcomeMessage();
            talv::LogVersion();
            talv::LocateFolders();
            talv::config::UserConfig::Load("User.cfg");
        }
        else
        {
            talv::LogVersion();
        }
        if (bQuickViz)
            talv::LogEntryFmt("Performing visualization only");

        if (!runOne(config, bQuickViz))
            throw 4;
        // A run function that did not open the log itself leaves it to be opened here.
        if (talv::Logger::Instance().IsHoldingEntries() && !talv::config::LogNameFromCfg(config.get()))
            throw 4;
        talv::Logger::Instance().Close();
        config.reset();
        g_bConfigLoaded = false;
    }
    notRun.SetFinished();

    if (names.size() >= 2)
        fmt::print("\nAll simulations completed in {}\n", talv::TimeString(stopwatch.Elapsed()));
}
