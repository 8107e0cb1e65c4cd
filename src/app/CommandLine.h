#pragma once
// The process entry: command line, choice of the configuration file or folder, exit codes.
// These are the entry's own free functions and lie outside the namespace talv.

#include <string>

/// Everything `main` does: parses the command line, runs the batch and returns the exit code
/// (0 success, help or version; 2 command line or configuration not usable; 4 a simulation
/// failed; 100 out of memory; 101 length error; 128 + the signal's number for a run stopped by SIGINT,
/// SIGTERM, SIGHUP or SIGXCPU: from the stop thread while the run works, from here for a folder run stopped
/// once a configuration was complete).
int TalvorinMain(int argc, char* argv[]);

/// True when the command line asks a silent run (`-s`, `--silent`, or `s` among joined short flags, before
/// any "--"), as the parser will read it. Nothing allocated: read in the program's pre-initialisation, so
/// that a refusal met before the parser runs is said as a silent run says it.
bool SilentAsked(int argc, char* const* argv);

/// With -s (nothing echoed on the console), prints "TALVORIN - the run failed (exit code {code})" on
/// standard error: a silent run that fails says so in one line, after the errors no log file holds and,
/// for a run that ran out of memory or tasks, the words of its `shortage` (an error entry). A stopped
/// run says so in the stop's own words, which reach standard error always.
void SayFailedRun(int code, const std::string& shortage = {});

/// The start-up steps without a simulation: version entries, installation folders, user settings.
void Startup();

/// Prints "TALVORIN v0.22.6" and a line end on standard output.
void ShowVersion();

/// Prints the target kinds the factory lists, one per line, on standard output.
void PrintTargetNames();

// Kept for features this build does not have (a desktop GUI, test hooks); they do nothing.
void UseGUI(bool bEnable, std::string name);
bool RunGui(bool bEnable);
/// Terminates the window library.
void ShutdownGui();
void WaitForKeypress(double seconds);
void DebugFloatingPoint();
void TestReading();
void TestBed();
void TestMatlab();
