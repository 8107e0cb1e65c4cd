// The batch loop over configuration files.

#include "app/BatchDriver.h"

#include "config/Config.h"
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
#include <vector>

namespace
{

// Set once the current file's configuration has loaded; cleared before each file.
bool g_bConfigLoaded = false;

} // namespace

int UnhandledExceptionExitCode()
{
    return g_bConfigLoaded ? 4 : 2;
}

bool RunSim(std::shared_ptr<talv::config::Config> config, bool bQuickViz)
{
    talv::Simulation simulation;
    talv::Progress::SetIsVerbose(true);
    if (!simulation.SetConfig(std::move(config)))
        return false;
    simulation.SetQuickViz(bQuickViz);
    return simulation.RunSim();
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
    for (std::size_t index = 0; index < names.size(); ++index)
    {
        const std::string& filename = names[index];
        g_bConfigLoaded = false;
        talv::WorkingFolderFromFile(talv::PathFromName(filename));

        // No log, the default one included, is ever opened over the configuration being run.
        talv::Logger::Instance().ProtectFile(filename);
        auto config = std::make_shared<talv::config::Config>();
        if (!config->LoadConfig(filename))
            throw 2;
        g_bConfigLoaded = true;

        if (!talv::LogIsNotConfig(*config, filename))
            throw 4;
        talv::config::LogNameFromCfg(config.get());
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
        talv::Logger::Instance().Close();
        config.reset();
        g_bConfigLoaded = false;
    }

    if (names.size() >= 2)
        fmt::print("\nAll simulations completed in {}\n", talv::TimeString(stopwatch.Elapsed()));
}
