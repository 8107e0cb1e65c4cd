// Merging one configuration store into another, copies of stores, the extra configuration files
// a configuration names, and the log file it asks for.

#include "config/Config.h"

#include "config/ConfigInternal.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"

#include <libconfig.h++>

#include <algorithm>
#include <string>
#include <variant>

namespace talv::config
{

Config::Config(const Config& other) : Config()
{
    *this = other;
}

Config& Config::operator=(const Config& other)
{
    if (this == &other)
        return *this;
    // Clear keeps the document's options; the other store's options are not copied.
    Clear();
    const PauseWriteNotes pause(*this);
    for (const ConfigPair& pair : other.GetAllKeys())
        SetKeyVariant(pair.first, pair.second);
    m_bLoaded = true;
    m_bVerbose = other.m_bVerbose;
    m_Filename = other.m_Filename;
    return *this;
}

bool Config::AddConfig(const Config& other, bool bRefuseShared)
{
    std::vector<std::string> ownKeys;
    for (ConfigPair& pair : GetAllKeys())
        ownKeys.push_back(std::move(pair.first));
    std::sort(ownKeys.begin(), ownKeys.end());
    const PauseWriteNotes pause(*this);

    for (const ConfigPair& pair : other.GetAllKeys())
    {
        if (std::binary_search(ownKeys.begin(), ownKeys.end(), pair.first))
        {
            if (bRefuseShared)
            {
                LogErrorFmt("Key {} is present in more than one configuration file", pair.first);
                return false;
            }
            continue;
        }
        SetKeyVariant(pair.first, pair.second);
    }
    return true;
}

bool Config::AddConfigNoOverwrite(const Config& other)
{
    return AddConfig(other, false);
}

bool Config::AddConfigForceOverwrite(const Config& other)
{
    const PauseWriteNotes pause(*this);
    for (const ConfigPair& pair : other.GetAllKeys())
    {
        if (!SetKeyVariant(pair.first, pair.second))
            return false;
    }
    return true;
}

Config& Config::operator+=(const Config& other)
{
    AddConfigForceOverwrite(other);
    return *this;
}

Config& Config::operator/=(const Config& other)
{
    AddConfig(other, false);
    return *this;
}

Config Config::operator+(const Config& other) const
{
    Config copy(*this);
    if (!copy.AddConfigForceOverwrite(other))
        return Config();
    return copy;
}

Config Config::operator/(const Config& other) const
{
    Config copy(*this);
    if (!copy.AddConfig(other, false))
        return Config();
    return copy;
}

namespace
{

bool IsExtraFileKey(const std::string& key)
{
    return (CaseInsStringCompare(key, "config.", 7) && !CaseInsStringCompare(key, "config.archive")) ||
           CaseInsStringCompare(key, "targets.target_list");
}

} // namespace

bool LoadExtraConfigs(Config* config)
{
    if (config == nullptr)
        return false;
    for (const ConfigPair& pair : config->GetAllKeys())
    {
        const std::string& key = pair.first;
        if (!IsExtraFileKey(key))
            continue;
        const std::optional<std::string> filename = config->GetKeyFilenameCheck(key, true);
        if (!filename)
        {
            LogErrorFmt("Invalid key of {} in configuration file", key);
            return false;
        }
        Config extra;
        if (!extra.LoadConfig(*filename))
        {
            LogErrorFmt("Could not load extra configuration file {}", *filename);
            return false;
        }
        // A merge the store refuses is a failed load, not a loaded file.
        if (!config->AddConfigForceOverwrite(extra))
        {
            LogErrorFmt("Could not load extra configuration file {}", *filename);
            return false;
        }
        LogEntryFmt("Loaded extra configuration file {}", *filename);
        config->DeleteKey(key);
    }
    return true;
}

void LogNameFromCfg(Config* config)
{
    std::optional<std::string> name;
    if (config != nullptr)
        name = config->GetKeyFilenameNoCheck(std::string("log.file"));
    Logger::Instance().Create(name ? *name : std::string(DEFAULT_LOG_FILE_NAME));
}

} // namespace talv::config
