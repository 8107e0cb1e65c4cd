#pragma once
// The files a run writes and the files it reads, named from its keys before anything is written: a run
// whose output would replace a file it reads (the configuration, an included or merged file, a file a
// key names for reading), or another output, or that could not be written at all, is refused at set-up
// naming the key.

#include <cstdint>
#include <string>
#include <vector>

namespace talv
{

namespace config
{
class Config;
}

/// One file a run writes: the key that names it (or that asks for it, or gives the base of its name)
/// and the name. A numbered name holds '#' for a run of digits (one file per target, ping or platform,
/// in the working folder).
struct SRunOutput
{
    std::string m_Key;
    std::string m_Name;
    bool m_bNumbered = false;
};

/// Every file a run of the simulation type writes, as the run will name it: the log, the archive copy,
/// the result file (with each engine's default), the image of the post-processing, the signal and
/// beam-pattern files, the height maps of `outfile`, the diagnostic files of fixed names (eigenray
/// tables, ping maps) and the input and output files of Bellhop and BOUNCE. Names are as written
/// (relative ones to the working folder).
std::vector<SRunOutput> RunOutputs(const config::Config& config, std::uint32_t simType);

/// True when every output can be written and resolves (std::filesystem::weakly_canonical, not the
/// spelling) neither to a file the run reads nor to another output. Files the run reads: `configFile`,
/// the files the store records (included, merged, the other configurations of a folder run) and every
/// existing file a key other than an output key names. Otherwise logs the error naming the key, such as
/// "Output files - {key} ({name}) is the configuration being run; the run would overwrite it" or
/// "Output files - {key} ({name}) and {key} ({name}) are the same file; one would overwrite the other",
/// and gives false.
bool OutputsDistinct(const config::Config& config, std::uint32_t simType, const std::string& configFile);

/// True, without a word, when the log `log.file` names (or the default log) can be opened without
/// replacing a file the run reads: for a run refused before the check, whose entries may then still
/// reach the log.
bool LogMayOpen(const config::Config& config, const std::string& configFile);

} // namespace talv
