#pragma once
// The batch driver: one simulation per configuration file, either the one file named or every
// ".cfg" file of a named folder, each run in its own file's folder with its own log.

#include <functional>
#include <memory>
#include <string>

namespace talv::config
{
class Config;
}

/// Runs the batch. Ends by throwing the integer 2 when a configuration cannot be loaded, or 4 when
/// a simulation fails; the first failure ends the batch.
void RunSims(const std::string& name, bool bQuickViz);

/// The batch with another way of running each loaded configuration (RunSims runs it with RunSim).
using RunOneConfig = std::function<bool(std::shared_ptr<talv::config::Config>, bool)>;
void RunSims(const std::string& name, bool bQuickViz, const RunOneConfig& runOne);

/// Runs one loaded configuration through a fresh simulation driver; true when the run succeeded.
bool RunSim(std::shared_ptr<talv::config::Config> config, bool bQuickViz);

/// The exit code for an exception nothing else handles: 4 once the current file's configuration
/// is loaded (the failure belongs to its run), 2 before.
int UnhandledExceptionExitCode();

/// For main's handler of a shortage: when the batch was a folder run that met it as a configuration
/// began, before that configuration's log opened, the lines that say so for standard error (the
/// configuration named, "Batch - met in b.cfg of the folder run, before its log opened", then the folder
/// run's closing line with those completed and those not run); empty otherwise.
std::string FolderRunShortageLines();
