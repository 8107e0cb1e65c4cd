#pragma once
// The files a run writes and the files it reads, named from its keys before anything is written: a run
// whose output would replace a file it reads (the configuration, an included or merged file, a file a
// key names for reading), or another output, or that could not be written at all, is refused at set-up
// naming the key.

#include "config/Config.h"

#include <cstdint>
#include <string>
#include <vector>

namespace talv
{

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

/// Why a refused run's held log is kept off the file `log.file` names (or the default log), or empty
/// when it may be written there: the log would replace the configuration, a file the run reads (the
/// start-up files included) or one of `batchFiles` (the other configurations of a folder run, what they
/// read and what they write), would be another output of a run of any type, or cannot be written.
std::string LogKeptOffFile(const config::Config& config, const std::string& configFile,
                           const std::vector<config::SReadFile>& batchFiles = {});

/// What one configuration of a folder run reads and writes: the files it reads that the batch never
/// writes (the configuration, its includes and extra files, the start-up files), the files its keys name
/// for reading (both made absolute in the working folder), and its outputs (as named: the configurations
/// of a folder run share its working folder).
struct SBatchFiles
{
    std::string m_Config;
    std::vector<config::SReadFile> m_Fixed;
    std::vector<config::SReadFile> m_Data;
    std::vector<SRunOutput> m_Outputs;
};

/// The files of one configuration of a folder run, merged for its run (MergeForRun), of the type given
/// (0 when it could not be told: then the outputs its keys name).
SBatchFiles BatchFiles(const config::Config& config, std::uint32_t simType, const std::string& configFile);

/// The error for the first output of a configuration of the batch that replaces a file it or another one
/// reads, or a file another configuration writes, naming both configurations and the key; or empty.
/// A data file (a height map, a signal, a beam pattern) may be written by a configuration that runs
/// earlier than the one reading it, when it writes and reads it as the same kind of data; any other
/// output over a file the batch reads is refused. Two configurations may share one log, and the files
/// whose names the program fixes (eigenray tables, ping maps, Bellhop's and BOUNCE's files); any other
/// file two of them write is refused.
std::string BatchClash(const std::vector<SBatchFiles>& batch);

/// The files of the batch the held log of configuration `index` may not replace: what the others read
/// and write, their logs excepted (a batch's logs may share one file).
std::vector<config::SReadFile> OtherBatchFiles(const std::vector<SBatchFiles>& batch, std::size_t index);

} // namespace talv
