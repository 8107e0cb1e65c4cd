#pragma once
// The signal state the caller set, which the program changes for itself and gives back to every program it
// starts. SIGPIPE is ignored (a closed console is no stop: see Console.h), and so is SIGXFSZ (a write past a
// file-size limit fails as any write does). SIGCHLD is at its default for the run, whatever the caller left:
// ignored (as some daemons and supervisors leave it), the kernel would reap the program's children itself and
// no wait for one could tell how it ended. The stop signals are core/Stop.h's.

namespace talv
{

/// Records the caller's SIGPIPE, SIGXFSZ and SIGCHLD actions and sets the program's own. Call it first in
/// main, before any thread or child exists.
void TakeOverCallerSignals();

/// In a child process about to run a program: SIGPIPE, SIGXFSZ and SIGCHLD as the caller of this program had
/// them, and no signal blocked. The stop signals' actions are the caller's already (a handled one is blocked,
/// not caught). Async-signal-safe.
void SignalsAsTheCallerGave();

} // namespace talv
