// Loading the sonar-system presets and merging one into a run configuration.

#include "config/LoadSystem.h"

#include "config/Choices.h"
#include "config/NormalizeConfig.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/Resources.h"
#include "core/StringUtilities.h"

#include <algorithm>
#include <fmt/format.h>
#include <set>

namespace talv::systems
{

std::vector<SystemConfig> g_SystemConfigs;

std::optional<std::string> LocateSystemFolder(const std::string& folder)
{
    // The installation folder comes first here, unlike the resource searches.
    if (std::optional<std::string> found = SearchInstallFolder(folder, true))
        return found;
    LogEntryFmt("Could not find {}/ folder", folder);
    return std::nullopt;
}

bool LoadAllSystems(bool bForce)
{
    // The folder is searched once: a run asks for the presets at start-up and again at set-up, and a
    // missing folder is said once, not at every ask.
    static bool bSearched = false;
    if (bSearched && !bForce)
        return true;
    bSearched = true;
    g_SystemConfigs.clear();

    const std::optional<std::string> folder = LocateSystemFolder("systems");
    if (!folder)
        return true;
    for (const std::string& listed : ListFilenames(*folder, ".cfg$"))
    {
        const std::string filename = FullPathName(listed);
        config::Config preset;
        bool bLoaded = false;
        {
            // A preset that does not load is left out; the run goes on with the others, so why it did
            // not load is a warning. A run that names it is refused as naming no preset.
            const ErrorsAsWarnings optional;
            bLoaded = preset.LoadConfig(filename);
        }
        if (!bLoaded)
        {
            LogWarningFmt("Could not process system parameter file {}", filename);
            continue;
        }
        config::NormalizeConfig(&preset);
        const std::optional<std::string> name = preset.GetKeyString("system_name");
        if (!name)
        {
            LogWarningFmt("System parameter file {} is missing system_name key", filename);
            continue;
        }
        g_SystemConfigs.push_back(SystemConfig{filename, *name, preset.GetAllKeys()});
        LogEntryVerboseFmt("Loaded system configuration file {}\n", filename);
    }
    return true;
}

std::optional<config::ConfigPairs> LoadSystemParams(const std::string& name)
{
    for (const SystemConfig& system : g_SystemConfigs)
    {
        if (!CaseInsStringCompare(system.m_Name, name))
            continue;
        if (!system.m_Filename.empty())
            LogEntryFmt("Using system parameters from {}", system.m_Filename);
        return system.m_Params;
    }
    LogErrorFmt("Unknown system of {}", name);
    return std::nullopt;
}

namespace
{

// A value that is not a text, as a message shows it.
std::string ValueText(const config::ConfigValue& value)
{
    if (const bool* flag = std::get_if<bool>(&value))
        return *flag ? "true" : "false";
    if (const int* whole = std::get_if<int>(&value))
        return std::to_string(*whole);
    if (const double* number = std::get_if<double>(&value))
        return fmt::format("{}", *number);
    return "a list";
}

// Names the readers take as one value that are not deprecated: each reader looks them up in its own
// order, so a preset's value under one name beside the user's under the other could win.
const std::vector<std::vector<std::string>> g_ReadAsOne{
    {"sonars.projector.bandwidth", "sonars.projector.bw"},
    {"sonars.projector.depression", "sonars.projector.de"},
    {"sonars.receiver.depression", "sonars.receiver.de"},
};

// True when the run configuration sets the key under another name of the same value (a deprecated name
// of it, or a name read as one with it): the preset must not add this name beside it, or the preset's
// value would win over the user's.
bool SetUnderOtherName(const config::Config& config, const std::string& key)
{
    std::vector<std::string> others = config::DeprecatedNamesOf(key);
    for (const std::vector<std::string>& names : g_ReadAsOne)
    {
        if (std::find_if(names.begin(), names.end(),
                         [&key](const std::string& name)
                         { return CaseInsStringCompare(name, key); }) == names.end())
            continue;
        for (const std::string& name : names)
        {
            others.push_back(name);
            const std::vector<std::string> deprecated = config::DeprecatedNamesOf(name);
            others.insert(others.end(), deprecated.begin(), deprecated.end());
        }
    }
    for (const std::string& other : others)
    {
        if (!CaseInsStringCompare(other, key) && config.KeyExists(other))
            return true;
    }
    return false;
}

} // namespace

bool LoadSystemIntoConfig(config::Config* config)
{
    if (config == nullptr)
        return false;
    for (const config::ConfigPair& pair : config->GetAllKeys())
    {
        if (!CaseInsStringCompare(pair.first, "system"))
            continue;
        // Found through the list of keys, which records no read: the key is taken here.
        config->KeyExists(pair.first);
        const std::string* name = std::get_if<std::string>(&pair.second);
        if (name == nullptr)
        {
            LogErrorFmt("System entry in configuration file should be a string, the name of a preset, not {} "
                        "({})",
                        ValueText(pair.second), pair.first);
            config->MarkUnreadable(pair.first, true);
            return false;
        }
        // A name no preset has is refused naming the key and the presets found.
        std::vector<std::string> names;
        for (const SystemConfig& system : g_SystemConfigs)
            names.push_back(system.m_Name);
        if (!config::ChoiceIndex(*name, names, false))
            return config::RefuseChoice(config, pair.first, *name, fmt::format("Unknown system of {}", *name),
                                        "systems", names);
        const std::optional<config::ConfigPairs> params = LoadSystemParams(*name);
        if (!params)
            return false;

        config::Config preset;
        for (const config::ConfigPair& param : *params)
        {
            if (SetUnderOtherName(*config, param.first))
                continue;
            if (!preset.SetKeyVariant(param.first, param.second))
                return false;
        }
        // The keys the run's own files gave, so that those the preset adds are known as its own.
        std::set<std::string> given;
        for (config::ConfigPair& key : config->GetAllKeys())
            given.insert(std::move(key.first));
        if (!config->AddConfigNoOverwrite(preset))
        {
            LogErrorFmt("Could not load {} system configuration", *name);
            return false;
        }
        for (const config::ConfigPair& key : config->GetAllKeys())
            if (given.count(key.first) == 0)
                config->NoteFromPreset(key.first, *name);
        LogEntryFmt("Loaded {} system configuration", *name);
        CheckSystemConfigDuplicates(config);
    }
    return true;
}

bool CheckSystemConfigDuplicates(config::Config* config)
{
    if (config == nullptr)
        return true;
    if (config->KeyExists("platforms.depth") && config->KeyExists("platforms.altitude"))
        config->DeleteKey("platforms.altitude");
    if (config->KeyExists("sonars.projector.side") && config->KeyExists("sonars.projector.bearing"))
        config->DeleteKey("sonars.projector.side");
    if (config->KeyExists("sonars.receiver.side") && config->KeyExists("sonars.receiver.bearing"))
        config->DeleteKey("sonars.receiver.side");
    return true;
}

std::vector<std::string> SystemNames()
{
    std::vector<std::string> names;
    for (const SystemConfig& system : g_SystemConfigs)
        names.push_back(system.m_Name);
    return names;
}

const config::ConfigPairs SystemParamsTalvSas = {
    {"sonars.projector.model", std::string("Linear Rectangular")},
    {"sonars.projector.freq", 200000.0},
    {"sonars.projector.bandwidth", 50000.0},
    {"sonars.projector.sl", 120.0},
    {"sonars.projector.position", std::vector<double>{0.0, 0.0, 0.0}},
    {"sonars.projector.depression", 0.0},
    {"sonars.projector.side", std::string("starboard")},
    {"sonars.projector.elem_width", 0.021},
    {"sonars.projector.elem_height", 0.01},
    {"sonars.projector.num_elem_hor", 1},
    {"sonars.projector.num_elem_ver", 1},
    {"sonars.projector.signal", std::string("LFM")},
    {"sonars.projector.chirp_direction", std::string("up")},
    {"sonars.projector.pulse_length", 0.005},
    {"sonars.receiver.model", std::string("Linear Rectangular")},
    {"sonars.receiver.fs", 600000.0},
    {"sonars.receiver.position", std::vector<double>{0.0, 0.0, 0.0}},
    {"sonars.receiver.depression", 0.0},
    {"sonars.receiver.side", std::string("starboard")},
    {"sonars.receiver.elem_width", 0.021},
    {"sonars.receiver.elem_height", 0.01},
    {"sonars.receiver.num_elem_hor", 13},
    {"sonars.receiver.num_elem_ver", 1},
    {"sonars.receiver.baseband", true},
    {"sonars.receiver.decimate", 6},
    {"platforms.model", std::string("Vehicle")},
    {"platforms.motion", std::string("Linear")},
    {"platforms.bearing", 90.0},
    {"platforms.sas_overlap", 0},
    {"platforms.altitude", 6.0},
    {"platforms.radius", 0.0},
    {"platforms.length", 0.0},
};

std::optional<config::ConfigPairs> LoadSystemParamsInternal(const std::string&)
{
    return std::nullopt;
}

bool LoadBuiltinSystems()
{
    return true;
}

} // namespace talv::systems
