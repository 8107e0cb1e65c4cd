// User settings from "User.cfg" and the search for installation files.

#include "config/UserConfig.h"

#include "config/Config.h"
#include "core/Logger.h"
#include "core/Resources.h"

namespace talv::config
{

bool UserConfig::bFinalMessage = true;
std::string UserConfig::modelFolder;
std::string UserConfig::matlabFolder;
int UserConfig::fontSize = 30;
std::string UserConfig::ozrikExecutable = "ozrik.exe";
std::string UserConfig::foundFile;

std::optional<std::string> LocateFile(const std::string& filename)
{
    return SearchInstallFolder(filename);
}

bool UserConfig::Load(const std::string& filename)
{
    const std::optional<std::string> path = LocateFile(filename);
    if (!path)
    {
        LogEntryFmt("Could not find {}", filename);
        return false;
    }
    foundFile = *path;
    const Config settings(*path);
    if (!settings)
        return false;
    Populate(settings);
    return true;
}

void UserConfig::Populate(const Config& config)
{
    LogEntryFmt("Parsing {} - modify if there are talvorin_options errors", config.GetFilename());

    if (const auto finalMessage = config.GetKey<bool>("talvorin_options.final_message"))
        bFinalMessage = *finalMessage;
    if (const auto folder = config.GetKeyFilenameCheck("talvorin_options.model_folder", false))
        modelFolder = *folder;
    if (const auto folder = config.GetKeyFilenameCheck("talvorin_options.matlab_engine_path", false))
        matlabFolder = *folder;
    if (const auto size = config.GetKey<int>("talvorin_options.font_size"))
    {
        if (*size > 0)
            fontSize = *size;
        else
            LogWarningFmt("Font size in User.cfg is invalid (must be > 0)");
    }
    if (const auto path = config.GetKeyFilenameCheck("talvorin_options.ozrik_path", false))
        ozrikExecutable = *path;
}

} // namespace talv::config
