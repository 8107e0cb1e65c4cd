// The caller's signal actions, taken over at start and given back to every child.

#include "core/CallerSignals.h"

#ifndef _WIN32
#include <csignal>

#include <signal.h>
#endif

namespace talv
{

#ifndef _WIN32
namespace
{

// The actions the caller gave (set once, before any other thread exists; read in children).
struct sigaction g_CallerPipe
{
};
struct sigaction g_CallerFileSize
{
};
struct sigaction g_CallerChild
{
};

} // namespace
#endif

void TakeOverCallerSignals()
{
#ifndef _WIN32
    // A write to a closed pipe fails with EPIPE instead of ending the process: the console's writer takes it
    // as the console gone, and the run goes on. A write past the caller's file-size limit fails with EFBIG,
    // said with the limit as its reason, instead of ending the process unsaid.
    struct sigaction ignore
    {
    };
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &g_CallerPipe);
    sigaction(SIGXFSZ, &ignore, &g_CallerFileSize);
    // Each child is waited for, and its status read: SIGCHLD at its default, without SA_NOCLDWAIT.
    struct sigaction standard
    {
    };
    standard.sa_handler = SIG_DFL;
    sigaction(SIGCHLD, &standard, &g_CallerChild);
#endif
}

void SignalsAsTheCallerGave()
{
#ifndef _WIN32
    sigaction(SIGPIPE, &g_CallerPipe, nullptr);
    sigaction(SIGXFSZ, &g_CallerFileSize, nullptr);
    sigaction(SIGCHLD, &g_CallerChild, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
#endif
}

} // namespace talv
