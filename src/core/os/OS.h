#pragma once
// Operating-system services: memory and processor figures, user and computer names, the
// folder of the running program, desktop and console capabilities, outside programs.

#include "core/Stop.h"
#include "core/SystemReason.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talv::os
{

/// Console set-up of the Windows build; nothing to do on Linux. Always true.
bool Init();

/// Peak resident memory of the process in megabytes.
unsigned GetMemoryUsedMB();

/// Always true: nothing is checked.
bool CheckMemory();

/// Whether console output may carry 24-bit colour sequences: standard output is a terminal
/// (on Windows, a console with virtual-terminal processing) and NO_COLOR is unset or empty.
bool CanUseFmtColors();

/// Whether standard output is a terminal (on Windows, a console), not a pipe or a file.
bool StdoutIsTerminal();

/// True when the environment variable DISPLAY is set (a desktop can be reached).
bool CanRunGui();

/// (user name, computer name). A computer name the system cannot give is empty; the user name falls
/// back on the password database when the process has no login terminal, and on the effective user's
/// number when the database has no entry for it.
std::pair<std::string, std::string> GetComputerUserNames();

/// The real folder of the running program (symbolic links resolved), also when it was started
/// by a relative name or through PATH. Empty when the system cannot tell.
std::string GetSharedLibraryLocation();

/// A short description of the processor ("Unknown CPU" on Linux).
std::string CpuInformation();

/// Total physical memory in bytes; 0 when the system cannot tell.
std::uint64_t TotalSystemMemory();

/// The folders a bare program name is looked up in: the absolute entries of PATH (or of the
/// system's default path when PATH is not set), in order. Empty and relative entries are left out so
/// that the working folder is never searched by accident.
std::vector<std::string> ProgramSearchFolders();

/// Full name of a program: a name holding "/" is taken as it is (when it names an executable
/// file); a bare name is looked up in ProgramSearchFolders(). Empty when not found.
std::optional<std::string> FindProgram(const std::string& name);

/// Runs an outside program and waits for it. `args[0]` is the program (a bare name is found
/// through FindProgram), the rest are its arguments, each handed over as one argument: no shell
/// sees them. The program's standard output is collected and assigned to `output` (its standard
/// error goes to ours, its standard input is the null device). It runs in a process group of its own,
/// which the kernel ends when this process dies and a stop (see core/Stop.h) ends with it. Returns true when
/// the program exits with status 0. Otherwise, unless `quiet`, prints "Running program failed with return
/// code {}" with the raw wait status (exit code 2 shows as 512; a program that cannot be found or started
/// counts as exit code 127 or 126, like a shell's) and returns false. When no pipe or process can be made at
/// all, returns false and leaves `output` unchanged.
bool RunExternal(const std::vector<std::string>& args, std::string& output, bool quiet = false);

/// RunExternal with a wall-clock limit in seconds (0 or less: none). A program still running when the
/// limit passes is killed and reaped; `timedOut` is then set and the result is false (with the failure
/// message of its killed status unless `quiet`). What it printed before is kept in `output`.
bool RunExternal(const std::vector<std::string>& args, std::string& output, bool quiet, double timeLimit,
                 bool& timedOut);

/// How a run of an outside program ended (RunExternalIn).
struct SExternalRun
{
    /// It ended with exit status 0.
    bool m_bSucceeded = false;
    /// It was ended because its time limit passed.
    bool m_bTimedOut = false;
    /// No pipe or process could be made at all (the program was never tried).
    bool m_bNoProcess = false;
    /// The error that kept it from starting (ENOENT when it was not found; a refused pipe or process
    /// included), 0 when it started.
    int m_StartError = 0;
    /// Raw wait status; a program that cannot be found or started counts as exit code 127 or 126.
    int m_Status = 0;
    /// Why it failed, for a message: "could not be started (exec format error)", "could not be started
    /// (no pipe could be made: too many open files (this process may open 7))", "ended with exit status
    /// 3", "was ended by signal 11 (Segmentation fault)", "was ended by SIGXCPU (signal 24), the CPU-time
    /// limit"; the system's reasons in the words of RefusalReason. Empty on success.
    std::string m_Failure;
};

/// Runs an outside program as RunExternal does, with `folder` as its working folder (empty: this
/// process's; a relative program name is then taken from the new folder) and a wall-clock limit in
/// seconds (0 or less: none), and says how it ended. Prints nothing.
SExternalRun RunExternalIn(const std::vector<std::string>& args, const std::string& folder, double timeLimit,
                           std::string& output);

/// Why `name` cannot be started as a program: empty when it is a regular file (links followed) with the
/// run permission for this user; otherwise "does not exist", "is a folder", "is not a regular file" or
/// "has no run permission for this user".
std::string WhyNotRunnable(const std::string& name);

/// This process's number, as the system gives it.
long ProcessId();

/// A hidden name this process owns: ".{stem}.{what}-{process}-{start}-{random}-{n}{extension}": the
/// process's number, its start time (clock ticks since the machine started) and eight random hex
/// digits drawn once per process, which together tell this process from every other one, also from one
/// of the same number (each run in a container of its own is process 1), and n counting up within the
/// process. A long stem is cut so the name stays within the 255 bytes most file systems allow.
std::string OwnHiddenName(const std::string& stem, const std::string& what,
                          const std::string& extension = "");

/// The parts of a name OwnHiddenName made. Names of the older form ".{stem}.{what}-{process}-{n}{ext}"
/// are read too, with no start time and no random part.
struct SOwnHiddenName
{
    std::string m_Stem;
    std::string m_What;
    long m_Process = 0;
    /// The process's start time in clock ticks; 0 when the name does not say.
    unsigned long long m_Start = 0;
    std::string m_Random;
    std::string m_Extension;
};

/// Whether the process that made the hidden name still runs: a process of its number runs and, where
/// the name gives one, started at the time the name gives. True for the names of this process.
bool HiddenNameOwnerRuns(const SOwnHiddenName& parts);

/// Whether the hidden name was made by this process.
bool IsOwnHiddenName(const SOwnHiddenName& parts);

/// The kinds of hidden names the program makes beside its outputs: partial files, earlier outputs kept
/// while a run's outputs are moved into place, and the working folders of Bellhop and BOUNCE.
inline constexpr const char* kOwnHiddenKinds[] = {"partial", "earlier", "bellhop", "bounce"};

/// The parts of `filename` (a name without folders) when it has the form of a hidden name of one of the
/// kinds above; empty otherwise.
std::optional<SOwnHiddenName> ParseOwnHiddenName(const std::string& filename);

/// Whether a process of this number runs on this machine (a process of another user counts): one killed
/// outright and still being torn down, or ended and not yet collected by its parent, no longer does.
bool ProcessRuns(long pid);

/// Waits for a child process of this one, retrying when a signal interrupts the wait. Its wait
/// status, or -1 when it cannot be waited for (SIGCHLD ignored elsewhere).
int WaitForChild(int pid);

/// Opens a web address in the desktop's browser through xdg-open; the address is passed as one
/// argument. The result of xdg-open is not looked at: always true.
bool OpenWebsite(const std::string& address);

} // namespace talv::os

namespace talv
{

/// GPU capability query. This build has no GPU code: every answer is "no GPU".
class CheckCuda
{
public:
    CheckCuda();
    ~CheckCuda();

    static void SetUsing(bool use);
    static bool Using();
    static bool CanUse();
    static std::uint64_t NumGpus();
    static bool SetMaxGpus(std::uint64_t maxGpus);
    static void SetMultiEmulate(bool emulate);
    static bool MultiEmulate();
    static bool LogCapabilities();

private:
    static bool m_bBeenChecked;
    static bool m_bCanUse;
    static bool m_bUsing;
    static std::uint64_t m_NumGpus;
    static bool m_bMultiEmulate;
    static std::uint64_t m_MaxNumGpus;
};

/// Releases GPU resources: nothing to release in this build. Always true.
bool ShutdownCuda();

} // namespace talv
