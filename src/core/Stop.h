#pragma once
// A run stopped by SIGINT, SIGTERM, SIGHUP or SIGXCPU (the soft CPU-time limit, which the kernel sends once a
// CPU-second from the soft limit up to the hard one). The stop signals are blocked from the program's own
// first instruction (BlockStopSignals, from the pre-initialisation array, before any library's start-up code;
// while the system loads the libraries before it, a stop ends the process by itself) and taken by a thread
// of their own, so a stop at any moment is handled, and its actions run as ordinary code. What a stop says
// and does comes from the run's state (StopWords.h): the configurations of the run, which completed, which is
// running and in which phase of its life.
//  - Working (from the start of each configuration's run until its outputs move): whatever the run made
//    and has not finished (partial files, the working folders of outside programs, the outside programs
//    themselves) is undone by the actions registered for it, every earlier result stays, and the process
//    ends with 128 + the signal's number.
//  - Settled (from the moment the run's outputs are moved into place): the run is complete. The stop is
//    said and kept; a single run ends with its own exit code, a folder run ends before its next
//    configuration with 128 + the signal's number (BeginRun).
//  - Ending (EndRunLife) and Gone (BeginTeardown): the stop is said and kept; the exit code is the run's
//    own. Once Gone the log is not touched.
// Every stop is said once (the first), in the log while one is open and always on standard error; its
// entry is the log's last. The stop never waits on the console: it releases every wait on it first (the
// run's text not yet shown is dropped), and offers its own words without waiting; a process ending on a
// stop gives them a moment while the console has room for them. Once a stop has come the run makes nothing
// more (CreateUnlessStopped). A stop signal the caller ignored is never taken. The program's other signals
// are core/CallerSignals.h's.

#include "core/StopWords.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace talv
{

/// Blocks the stop signals in the calling thread (and every thread it starts later) with a bare system
/// call, safe before any library is initialised. The program calls it from its pre-initialisation array.
void BlockStopSignals();

/// In a child this process forked, once the child is in a process group of its own: discards the stop
/// signals sent to the program's group (SIGINT, SIGTERM, SIGHUP) that reached the child while it was still in
/// that group, between the fork and its move. They are the program's to handle, and its stop ends the
/// child; taken by the child once it unblocks them, they would end it first, and the program would see its
/// child's end as a failure rather than the stop. Their actions are left as they were. Async-signal-safe.
void DiscardStopsSentToTheGroup();

/// Blocks the stop signals and starts the thread that takes them. Call it first in main, before any other
/// thread exists. A stop signal the caller ignored stays ignored (one already pending is discarded); a stop
/// that came earlier, to the process or to this thread alone, is carried out now. Without a thread of its
/// own (none can be started), a stop ends the process by itself.
void HandleStopSignals();

/// Ends the process with `code` once every stop that came is handled and said (a moment at most): the
/// process's last step, where it ends without its teardown.
[[noreturn]] void EndProcess(int code);

/// The process's end on a shortage (core/OutOfMemory.h, EndShortage, which puts its words together):
/// `line` (the entry, its prefix included) is the log's last entry, and `said` (the line, its line end and,
/// in a silent run, the failed-run line) is offered to standard error; while the run works it is undone as
/// a stop undoes it (its partial files removed, every earlier output kept), and the words never go into a
/// log an earlier configuration of a folder run closed: one whose own log is not yet open is named on
/// standard error. The process ends with `code`. From any thread; a stop being handled finishes first.
/// Every wait on the way is bounded, and none is on a lock the calling thread holds. Nothing is allocated.
/// Before the stops are handled (a static object being made) `said` goes to standard error alone; in a
/// child this process forked, the line alone, and nothing is undone.
[[noreturn]] void EndWithEntry(std::string_view line, std::string_view said, int code);

/// From here on, a library that ends the process with a failure's exit status (exit, not a return from
/// main) before main's teardown ends it as a shortage instead (EndShortage: memory, or tasks where a task
/// limit is met), the run undone as for any shortage: the OpenMP runtime ends the process itself on a
/// thread or an allocation the system refused. Only in the process that handles the stops
/// (HandleStopSignals). Called at each set-up, once the objects the end uses are made: the end runs before
/// their teardown.
void EndLibraryExitsAsShortage();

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

/// Once the run has ended (EndRunLife): makes the words of a stop that comes in the process's last instant,
/// after the end has said every stop that came before it (they are said then without allocating). A
/// refused allocation is thrown.
void MakeLastInstantWords();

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

/// Whether a stop has come: a stop signal waits for the stop thread, or the thread has taken one.
bool StopCame();

/// The one gate of everything a run makes: a file made, emptied, renamed or removed, a program started.
/// Runs `creation` while no stop can begin (WithoutStop), unless a stop has come. A stop that came is
/// handled first: while the run works it undoes the run and ends the process, so the call never
/// returns. Returns false, having made nothing, when the process goes on past a stop (the run was
/// settled, or has ended). Called within work done without a stop (a creation that passed already), it
/// runs `creation` as part of that work.
bool CreateUnlessStopped(const std::function<void()>& creation);

} // namespace talv
