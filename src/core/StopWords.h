#pragma once
// What a stop says and which exit code it gives, from where the run stands: a single run or a folder run
// of several configurations, which of them completed, which is running and in which phase of its life,
// and which are left.

#include "core/Logger.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace talv
{

/// The phases of a run's life, as a stop finds them.
enum class eRunPhase : int
{
    Working, ///< a configuration's run is under way: a stop undoes it and ends the process
    Settled, ///< the current configuration's outputs are in place: it is complete
    Ending,  ///< the run's outcome and exit code are fixed; its log may still be open
    Gone,    ///< the process's objects are being torn down: the log is not touched
};

/// The run as a stop sees it.
struct SRunState
{
    /// A folder run's configurations in the order they run (two or more); empty for a single run.
    std::vector<std::string> m_Configurations;
    /// Configurations begun so far: the current one is the last begun.
    std::size_t m_Begun = 0;
    eRunPhase m_Phase = eRunPhase::Working;
    /// The run's own exit code, once it is ending.
    int m_ExitCode = 0;
};

/// A stop's entry and the exit code it gives.
struct SStopWords
{
    eLogType m_Kind = eLogType::Error;
    std::string m_Text;
    /// 128 + the signal's number when the stop ends the run (or the folder run) with it; 0 when the run
    /// ends with its own exit code.
    int m_ExitCode = 0;
};

/// What a stop by `sig` says when it finds the run in `state`.
SStopWords StopWords(const SRunState& state, int sig);

/// The name of a stop signal as messages show it ("SIGINT").
const char* StopSignalName(int sig);

/// The limit of the process whose signal `sig` is, as messages name it: "the CPU-time limit" (SIGXCPU,
/// sent at the soft limit of `ulimit -t`), "the file-size limit" (SIGXFSZ); empty for any other signal.
std::string SignalLimit(int sig);

/// How a process ended by `sig` is said after "was ended by": "signal 9 (Killed)"; a limit's signal is
/// said as the limit, "SIGXCPU (signal 24), the CPU-time limit". For any child this program waits for.
std::string EndingSignalText(int sig);

/// The names within their folder of the configurations from `from` to `to`, joined for a message.
std::string ConfigurationNames(const std::vector<std::string>& names, std::size_t from, std::size_t to);

/// "1 file was" or "{n} files were".
std::string FilesWere(std::size_t count);

/// The closing line of a folder run of `names` that stopped at the configuration `current`: "Batch - The
/// folder run stopped at b.cfg; completed, with new results: a.cfg; 1 file was not run: c.cfg", the
/// configurations by their names within the folder. With `bCurrentComplete` (its outputs are in place) the
/// run stopped at none: "Batch - The folder run ended after b.cfg was complete; completed, with new
/// results: a.cfg, b.cfg; 1 file was not run: c.cfg", and after the last one "Batch - The folder run ended
/// after its last configuration, c.cfg, was complete; completed, with new results: a.cfg, b.cfg, c.cfg".
/// Written in `out` (cut where `size` ends) without allocating, for an end for want of memory; its length,
/// 0 when no other configuration completed or was left.
std::size_t FolderRunStoppedLine(const std::vector<std::string>& names, std::size_t current,
                                 bool bCurrentComplete, char* out, std::size_t size);

/// The line that names the folder run's configuration a shortage was met in, as it began and before its
/// log opened: these two around the configuration's name, "Batch - met in b.cfg of the folder run, before
/// its log opened".
inline constexpr std::string_view kMetInConfiguration = "Batch - met in ";
inline constexpr std::string_view kMetBeforeItsLog = " of the folder run, before its log opened";

} // namespace talv
