#pragma once
// Child processes of this program, each owned as an outside program is: it runs in a process group of
// its own, the kernel ends it when the thread that made it dies (however the process ends), a stop ends
// it with every process of its group before the process ends, and it starts with the signals as the
// caller of this program gave them. Made only while no stop has come (CreateUnlessStopped).

#include "core/Stop.h"

#include <sys/types.h>

namespace talv::os
{

/// Forks a child this process owns. In the child it returns 0, the child already set up (only
/// async-signal-safe calls were made); the child should exec or leave through _exit. In this process it
/// returns the child's id, with `stop` set to end the child's group if the process is stopped while
/// `stop` lives; -1 with `error` set when no child was made (ECANCELED: a stop has come).
pid_t ForkOwnedChild(StopAction& stop, int& error);

/// Ends the child `pid` with every process of its group and waits (a few seconds at most) until it has
/// ended, without reaping it: its waiter does that.
void EndChildGroup(pid_t pid);

} // namespace talv::os
