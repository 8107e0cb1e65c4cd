#pragma once
// Sonar-system presets: configuration files in the installation's folder "systems", each naming
// itself with `system_name`. A run configuration picks one with its top-level key `system`; the
// preset then fills in every key the run configuration leaves open.

#include "config/Config.h"

#include <optional>
#include <string>
#include <vector>

namespace talv::systems
{

struct SystemConfig
{
    std::string m_Filename;       ///< canonical absolute name of the preset file
    std::string m_Name;           ///< its `system_name`
    config::ConfigPairs m_Params; ///< every leaf key under its current name, file order
};

/// The loaded presets, in the order their files were listed.
extern std::vector<SystemConfig> g_SystemConfigs;

/// Reads every ".cfg" file of the folder "systems" once per process (again with `bForce`); a folder
/// not found is logged at the first search only. A file that does not load or lacks `system_name` is
/// skipped with a warning. Always true.
bool LoadAllSystems(bool bForce);

/// Merges the preset named by the run configuration's top-level key `system`, without overwriting
/// anything the run configuration sets (under its current or a deprecated name). True when there
/// is no `system` key; false after an error for a `system` that is not a string or names no
/// preset.
bool LoadSystemIntoConfig(config::Config* config);

/// The parameters of the first preset whose name equals `name` ignoring case; empty (after an
/// error entry) when none does.
std::optional<config::ConfigPairs> LoadSystemParams(const std::string& name);

/// Canonical name of the first existing of: TALVORIN_FOLDER/<folder> (when set), <folder> in the
/// working folder, beside the program, and in the program folder's parent.
std::optional<std::string> LocateSystemFolder(const std::string& folder);

/// Removes keys that another key overrides: an altitude beside a depth, a side beside a bearing.
bool CheckSystemConfigDuplicates(config::Config* config);

/// The names of the loaded presets, in load order.
std::vector<std::string> SystemNames();

/// A built-in parameter set of a synthetic-aperture sonar (32 keys); nothing reads it at run time.
extern const config::ConfigPairs SystemParamsTalvSas;

/// No preset is built into the program: always empty.
std::optional<config::ConfigPairs> LoadSystemParamsInternal(const std::string& name);
/// Nothing to load: true.
bool LoadBuiltinSystems();

} // namespace talv::systems
