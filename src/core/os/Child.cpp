// Forking a child this process owns, and ending it.

#include "core/os/Child.h"

#include "core/CallerSignals.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace talv::os
{

namespace
{

// The child's set-up, before it does anything else. Only async-signal-safe calls: the threads of this
// process do not exist in the child, and a lock one of them held stays held there.
void SetUpChild(pid_t parent)
{
    // The kernel ends the child with the thread that made it; a parent gone already is no parent.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
        _exit(127);
    // A group of its own: ended as one with whatever it starts, and out of the reach of the terminal's
    // Ctrl-C, which is the program's to handle.
    setpgid(0, 0);
    // A stop sent to the program's group before the move reached the child too: the program's stop ends
    // the child, which must not take it as its own end.
    DiscardStopsSentToTheGroup();
    SignalsAsTheCallerGave();
}

} // namespace

pid_t ForkOwnedChild(StopAction& stop, int& error)
{
    const pid_t parent = getpid();
    pid_t pid = -1;
    error = ECANCELED;
    // A stop waits until the child is made and known, then ends it.
    CreateUnlessStopped(
        [&]()
        {
            pid = fork();
            if (pid == 0)
            {
                SetUpChild(parent);
                return;
            }
            error = pid < 0 ? errno : 0;
            if (pid < 0)
                return;
            // Set here too, so that the group exists before anything sends to it.
            setpgid(pid, pid);
            stop = StopAction([pid]() { EndChildGroup(pid); });
        });
    return pid;
}

void EndChildGroup(pid_t pid)
{
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    for (int i = 0; i < 500; ++i)
    {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            info.si_pid != 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace talv::os
