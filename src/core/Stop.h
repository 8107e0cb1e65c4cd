#pragma once
// A run stopped by SIGINT, SIGTERM or SIGHUP: what the stop does depends on where the run is in its life.
//  - Working (from the start of each configuration's run until its outputs move): whatever the run made
//    and has not finished (partial files, the working folders of outside programs, the outside programs
//    themselves) is undone by the actions registered for it, every earlier result stays, and the process
//    ends with 128 + the signal's number.
//  - Settled (from the moment the run's outputs are moved into place): the run is complete. The stop is
//    said in the log and on standard error and kept; the run ends with its own exit code, and a folder
//    run ends before its next configuration (PendingStop).
//  - Ended (from EndRunLife, before the log closes and the program's objects are torn down): a stop is
//    only kept; nothing the process is tearing down is touched.
// The signals are taken by a thread of their own, so the actions run as ordinary code. SIGPIPE is
// ignored: a closed console is no stop (see Console.h).

#include <functional>

namespace talv
{

/// Takes SIGINT, SIGTERM and SIGHUP away from every thread the process starts later, ignores SIGPIPE and
/// starts the thread that waits for the stop signals. Call it first in main, before any other thread
/// exists. On a stop while the run is working, the thread logs it, runs the registered actions (the
/// latest first), calls `beforeExit` with the exit code and ends the process with 128 + the signal's
/// number.
void HandleStopSignals(std::function<void(int)> beforeExit);

/// The signals HandleStopSignals takes, for a child process to unblock.
void UnblockStopSignals();

/// True once a stop has begun to undo the run: work that would make something new should not start.
bool StopRequested();

/// The run's outputs are in place (or its outcome is otherwise fixed): a stop from now on no longer
/// undoes the run. Called while no stop can begin (WithoutStop).
void SettleRun();

/// A new configuration's run begins: a stop undoes it again. Returns the signal of a stop that came while
/// the previous run was settled (the new run must not begin: 0 when there was none).
int BeginRun();

/// The signal of a stop kept while the run was settled or ended; 0 when none came.
int PendingStop();

/// The process is ending: a stop from now on is kept and does nothing else. Waits for a stop being
/// handled to finish (which ends the process). Returns PendingStop().
int EndRunLife();

/// The name of a stop signal as messages show it ("SIGINT").
const char* StopSignalName(int sig);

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
