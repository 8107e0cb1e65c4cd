#pragma once
// A run stopped by SIGINT, SIGTERM or SIGHUP ends as a failed run does: whatever the run made and has
// not finished (partial files, the working folders of outside programs, the outside programs themselves,
// outputs half moved into place) is undone by the actions registered for it, and every earlier result
// stays. The signals are taken by a thread of their own, so the actions run as ordinary code.

#include <functional>

namespace talv
{

/// Takes SIGINT, SIGTERM and SIGHUP away from every thread the process starts later and starts the
/// thread that waits for them. Call it first in main, before any other thread exists. On a stop the
/// thread logs it, runs the registered actions (the latest first), calls `beforeExit` with the exit code
/// and ends the process with 128 + the signal's number.
void HandleStopSignals(std::function<void(int)> beforeExit);

/// The signals HandleStopSignals takes, for a child process to unblock.
void UnblockStopSignals();

/// True once a stop has begun: work that would make something new should not start.
bool StopRequested();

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
/// state `work` left (and the actions registered by then).
void WithoutStop(const std::function<void()>& work);

} // namespace talv
