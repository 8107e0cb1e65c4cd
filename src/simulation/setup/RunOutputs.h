#pragma once
// The files a run writes, named from its keys before anything is written: a run whose output would
// replace the configuration being run, or whose two outputs would replace each other, is refused at
// set-up naming the keys.

#include <cstdint>
#include <string>
#include <vector>

namespace talv
{

namespace config
{
class Config;
}

/// One file a run writes: the key that names it (or that gives the base of its name) and the name.
struct SRunOutput
{
    std::string m_Key;
    std::string m_Name;
};

/// Every file a run of the simulation type writes, as the run will name it: the log, the archive copy,
/// the result file (with each engine's default), the image of the post-processing, the signal and
/// beam-pattern files, and the input and output files of Bellhop. Names are as written (relative ones
/// to the working folder).
std::vector<SRunOutput> RunOutputs(const config::Config& config, std::uint32_t simType);

/// True when no output resolves (std::filesystem::weakly_canonical, not the spelling) to the file
/// `configFile` or to another output. Otherwise logs "Output files - {key} ({name}) is the
/// configuration being run; the run would overwrite it" or "Output files - {key} ({name}) and {key}
/// ({name}) are the same file; one would overwrite the other" and gives false.
bool OutputsDistinct(const config::Config& config, std::uint32_t simType, const std::string& configFile);

/// True when `log.file` (or the default log name) is not the configuration file; otherwise logs the
/// same error as OutputsDistinct and gives false. Checked before the log is opened.
bool LogIsNotConfig(const config::Config& config, const std::string& configFile);

} // namespace talv
