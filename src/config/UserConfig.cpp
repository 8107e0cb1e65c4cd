// User settings from "User.cfg" and the search for installation files.

#include "config/UserConfig.h"

#include "config/Config.h"
#include "config/KnownKeys.h"
#include "core/Logger.h"
#include "core/Resources.h"
#include "core/StringUtilities.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <vector>

namespace talv::config
{

bool UserConfig::bFinalMessage = true;
std::string UserConfig::modelFolder;
std::string UserConfig::matlabFolder;
int UserConfig::fontSize = 30;
std::string UserConfig::ozrikExecutable = "ozrik.exe";
std::string UserConfig::foundFile;

namespace
{

// The file's name in its warnings: the settings are the installation's, whatever folder they came from.
constexpr const char* kUserFile = "User.cfg";

// A key of User.cfg, the form its value takes and the default a member keeps when it is not taken.
struct SUserKey
{
    const char* m_Key;
    const char* m_Form;
    const char* m_Default;
};

constexpr SUserKey kUserKeys[] = {
    {"talvorin_options.model_folder", "a text naming a folder", "none"},
    {"talvorin_options.final_message", "true or false", "true"},
    {"talvorin_options.font_size", "a whole number above 0", "30"},
    {"talvorin_options.matlab_engine_path", "a text naming a folder", "none"},
    {"talvorin_options.ozrik_path", "a text naming a file", "\"ozrik.exe\""},
};

// The key of User.cfg that a key nothing read was most likely meant to be: one of the same last name
// (given outside its group), else the nearest by spelling.
std::optional<std::string> MeantUserKey(const std::string& key)
{
    std::vector<std::string> keys;
    for (const SUserKey& known : kUserKeys)
        keys.emplace_back(known.m_Key);
    const std::vector<std::string> parts = SplitString(key, '.');
    for (const std::string& known : keys)
        if (!parts.empty() && SplitString(known, '.').back() == parts.back())
            return known;
    return NearestName(key, keys, true);
}

// Says what of the file the settings do not take: values of the wrong form and keys nothing reads.
// Each is a warning: the settings are the installation's, and a run goes on with their defaults.
void WarnUntaken(const Config& config)
{
    for (const auto& [key, value] : config.UnreadableKeys())
    {
        const auto* known = std::find_if(std::begin(kUserKeys), std::end(kUserKeys),
                                         [&key = key](const SUserKey& k) { return key == k.m_Key; });
        if (known != std::end(kUserKeys))
            LogWarningFmt("{} - Key {} = {} is not {}; its default ({}) holds", kUserFile, key, value,
                          known->m_Form, known->m_Default);
    }
    for (const std::string& key : config.UnusedKeys())
        LogWarningFmt("{}", NotUsedText(kUserFile, "Key", key, MeantUserKey(key)));
}

// The entry of kUserKeys for a key the settings read.
const SUserKey& UserKey(std::string_view key)
{
    return *std::find_if(std::begin(kUserKeys), std::end(kUserKeys),
                         [key](const SUserKey& k) { return key == k.m_Key; });
}

// A path setting: the path as written when it names an existing folder (or, without `wantFolder`, an
// existing object that is not a folder); else a warning naming User.cfg, the key and the default kept.
std::optional<std::string> PathSetting(const Config& config, std::string_view key, bool wantFolder)
{
    const SUserKey& known = UserKey(key);
    const std::optional<std::string> path = config.GetKeyFilenameNoCheck(known.m_Key);
    if (!path)
        return std::nullopt;
    // A name the system cannot even look up (too long, unreadable folder) is not there.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(*path, error);
    if (!std::filesystem::exists(status))
    {
        LogWarningFmt("{} - File or folder {} specified in key {} does not exist; its default ({}) holds",
                      kUserFile, *path, known.m_Key, known.m_Default);
        return std::nullopt;
    }
    if (std::filesystem::is_directory(status) != wantFolder)
    {
        LogWarningFmt("{} - Key {} = \"{}\" names a {}, not a {}; its default ({}) holds", kUserFile,
                      known.m_Key, *path, wantFolder ? "file" : "folder", wantFolder ? "folder" : "file",
                      known.m_Default);
        return std::nullopt;
    }
    return path;
}

} // namespace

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
    Config settings;
    bool bLoaded = false;
    {
        // The settings are the installation's: a file that does not load is said, and every run goes
        // on as it would without it.
        const ErrorsAsWarnings optional;
        bLoaded = settings.LoadConfig(*path);
    }
    if (!bLoaded)
    {
        LogWarningFmt("{} - {} was not loaded; the user settings keep their defaults", kUserFile, *path);
        return false;
    }
    Populate(settings);
    return true;
}

void UserConfig::Populate(const Config& config)
{
    LogEntryFmt("Parsing {} - modify if there are talvorin_options errors", config.GetFilename());

    if (const auto finalMessage = config.GetKey<bool>("talvorin_options.final_message"))
        bFinalMessage = *finalMessage;
    if (const auto folder = PathSetting(config, "talvorin_options.model_folder", true))
        modelFolder = *folder;
    if (const auto folder = PathSetting(config, "talvorin_options.matlab_engine_path", true))
        matlabFolder = *folder;
    if (const auto size = config.GetKey<int>("talvorin_options.font_size"))
    {
        if (*size > 0)
            fontSize = *size;
        else
            LogWarningFmt("Font size in User.cfg is invalid (must be > 0) - {} given ({}); its default ({}) "
                          "holds",
                          *size, "talvorin_options.font_size",
                          UserKey("talvorin_options.font_size").m_Default);
    }
    if (const auto path = PathSetting(config, "talvorin_options.ozrik_path", false))
        ozrikExecutable = *path;
    WarnUntaken(config);
}

} // namespace talv::config
