#pragma once
// A run stopped by SIGINT, SIGTERM or SIGHUP. The stop signals are blocked from the process's first
// instant (BlockStopSignals, before any library's start-up code) and taken by a thread of their own, so a
// stop at any moment is handled, and its actions run as ordinary code. What a stop says and does comes
// from the run's state (StopWords.h): the configurations of the run, which completed, which is running and
// in which phase of its life.
//  - Working (from the start of each configuration's run until its outputs move): whatever the run made
//    and has not finished (partial files, the working folders of outside programs, the outside programs
//    themselves) is undone by the actions registered for it, every earlier result stays, and the process
//    ends with 128 + the signal's number.
//  - Settled (from the moment the run's outputs are moved into place): the run is complete. The stop is
//    said and kept; a single run ends with its own exit code, a folder run ends before its next
//    configuration with 128 + the signal's number (BeginRun).
//  - Ending (EndRunLife) and Gone (BeginTeardown): the stop is said and kept; the exit code is the run's
//    own. Once Gone the log is not touched.
// Every stop is said once (the first), in the log while one is open and always on standard error. The
// stop never waits on the console: it releases every wait on it first, and offers its own words without
// waiting. SIGPIPE is ignored: a closed console is no stop (see Console.h).

#include "core/StopWords.h"

#include <functional>
#include <string>
#include <vector>

namespace talv
{

/// Blocks the stop signals in the calling thread (and every thread it starts later) with a bare system
/// call, safe before any library is initialised. The program calls it from its pre-initialisation array.
void BlockStopSignals();

/// Blocks the stop signals, ignores SIGPIPE and starts the thread that takes them. Call it first in main,
/// before any other thread exists. A stop that came earlier (the signals were blocked) is taken now.
void HandleStopSignals();

/// The signals HandleStopSignals takes, for a child process to unblock.
void UnblockStopSignals();

/// True once a stop has begun to undo the run: work that would make something new should not start.
bool StopRequested();

/// A folder run's configurations, in the order they will run (for a stop's words).
void SetRunConfigurations(std::vector<std::string> names);

/// The run's outputs are in place (or its outcome is otherwise fixed): a stop from now on no longer
/// undoes the run. Called while no stop can begin (WithoutStop).
void SettleRun();

/// The next configuration's run begins: a stop undoes it again. Returns the signal of a stop that came
/// while the previous run was settled (the new run must not begin: 0 when there was none).
int BeginRun();

/// The signal of the first stop kept; 0 when none came.
int PendingStop();

/// The exit code a stop's words gave the process (128 + its number: the run was stopped); 0 when none did,
/// and the run ends with its own.
int StopExitCode();

/// The run has ended with `code`: a stop from now on is said and kept, and changes nothing. Waits for a
/// stop being handled to finish. Returns PendingStop().
int EndRunLife(int code);

/// The process tears its objects down: a stop from now on is said on standard error only.
void BeginTeardown();

/// An action to run if the process is stopped while the object lives: removing a partial file, ending an
/// outside program, putting an output back. The action runs on the stop thread while every registration
/// waits, so nothing registers a new file once the stop has begun.
class StopAction
{
public:
    StopAction() = default;
    explicit StopAction(std::function<void()> action);
    ~StopAction();
    StopAction(StopAction&& other) noexcept;
    StopAction& operator=(StopAction&& other) noexcept;
    StopAction(const StopAction&) = delete;
    StopAction& operator=(const StopAction&) = delete;

    /// Forgets the action: it no longer runs on a stop.
    void Release();

private:
    unsigned long m_Id = 0;
};

/// Runs `work` while no stop can begin: a stop that arrives meanwhile waits until it ends, then finds the
/// state `work` left (the actions registered by then, and the run's phase).
void WithoutStop(const std::function<void()>& work);

} // namespace talv
