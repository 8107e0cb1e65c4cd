// The stop thread and the actions that undo an unfinished run.

#include "core/Stop.h"

#include "core/Console.h"
#include "core/Logger.h"

#include <fmt/format.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#ifndef _WIN32
#include <signal.h>
#endif

namespace talv
{

namespace
{

// The phases of the run's life (see Stop.h).
enum ePhase : int
{
    kWorking = 0,
    kSettled = 1,
    kEnded = 2,
};

// Plain atomics, and a mutex and action table that are never destroyed: the stop thread may wake while
// static objects are torn down, and must find them whole.
std::atomic<int> g_Phase{kWorking};
std::atomic<int> g_Pending{0};
std::atomic<bool> g_bStopping{false};
unsigned long g_NextId = 0;

// Recursive: work done without a stop may register actions of its own.
std::recursive_mutex& Mutex()
{
    static auto* s_Mutex = new std::recursive_mutex();
    return *s_Mutex;
}

std::map<unsigned long, std::function<void()>>& Actions()
{
    static auto* s_Actions = new std::map<unsigned long, std::function<void()>>();
    return *s_Actions;
}

// The first stop kept is the one the run reports.
void Keep(int sig)
{
    int none = 0;
    g_Pending.compare_exchange_strong(none, sig);
}

#ifndef _WIN32
sigset_t StopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

// A stop while the run is working: the run is undone and the process ends with 128 + the signal's number.
// Called with the mutex held, which stays held until the process ends: work done without a stop finished
// first, and nothing registers anything new afterwards.
[[noreturn]] void Stop(int sig, const std::function<void(int)>& beforeExit)
{
    g_bStopping = true;
    const int code = 128 + sig;
    try
    {
        LogErrorFmt("Stopped by {} (signal {}): the run's outside programs are ended and its unfinished "
                    "files removed; every earlier result is kept (exit code {})",
                    StopSignalName(sig), sig, code);
        // The stop's entry is the log's last: what the run's threads meet from now on (a partial file
        // the stop removed) is the stop's doing, not a failure of the run.
        Logger::Instance().Pause();
    }
    catch (...)
    {
        // The stop goes on without its log entry.
    }
    auto& actions = Actions();
    for (auto it = actions.rbegin(); it != actions.rend(); ++it)
    {
        try
        {
            it->second();
        }
        catch (...)
        {
            // One action that fails does not keep the others from running.
        }
    }
    try
    {
        Logger::Instance().Flush();
        if (beforeExit)
            beforeExit(code);
    }
    catch (...)
    {
    }
    std::cout.flush();
    std::fflush(nullptr);
    std::_Exit(code);
}

// A stop once the run's outputs are in place: said once, kept for the driver, nothing undone.
void SaySettledStop(int sig)
{
    try
    {
        LogWarningFmt("Stopped by {} (signal {}) after the run's outputs were in place: the run is complete, "
                      "its results are kept and it ends with its own exit code",
                      StopSignalName(sig), sig);
        Logger::Instance().Flush();
        ConsoleWrite(fmt::format("TALVORIN - stopped by {} after the run's outputs were in place; the run is "
                                 "complete\n",
                                 StopSignalName(sig)),
                     stderr);
    }
    catch (...)
    {
        // The stop is still kept for the exit code.
    }
}

void WaitForStops(const sigset_t& set, const std::function<void(int)>& beforeExit)
{
    for (;;)
    {
        int sig = 0;
        if (sigwait(&set, &sig) != 0)
            continue;
        // Once the process is ending nothing is touched, the mutex included.
        if (g_Phase.load() == kEnded)
        {
            Keep(sig);
            continue;
        }
        Mutex().lock();
        const int phase = g_Phase.load();
        if (phase == kWorking)
            Stop(sig, beforeExit);
        const bool bFirst = g_Pending.load() == 0;
        Keep(sig);
        if (phase == kSettled && bFirst)
            SaySettledStop(sig);
        Mutex().unlock();
    }
}
#endif

} // namespace

const char* StopSignalName(int sig)
{
#ifndef _WIN32
    switch (sig)
    {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        break;
    }
#else
    (void)sig;
#endif
    return "a signal";
}

void SettleRun()
{
    const std::lock_guard<std::recursive_mutex> lock(Mutex());
    if (g_Phase.load() == kWorking)
        g_Phase = kSettled;
}

int BeginRun()
{
    const std::lock_guard<std::recursive_mutex> lock(Mutex());
    if (const int pending = g_Pending.load(); pending != 0)
        return pending;
    g_Phase = kWorking;
    return 0;
}

int PendingStop()
{
    return g_Pending.load();
}

int EndRunLife()
{
    const std::lock_guard<std::recursive_mutex> lock(Mutex());
    g_Phase = kEnded;
    return g_Pending.load();
}

void HandleStopSignals(std::function<void(int)> beforeExit)
{
#ifndef _WIN32
    // A write to a closed pipe fails with EPIPE instead of ending the process: the console's writer
    // takes it as the console gone, and the run goes on.
    std::signal(SIGPIPE, SIG_IGN);
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set, beforeExit = std::move(beforeExit)]() { WaitForStops(set, beforeExit); }).detach();
#else
    (void)beforeExit;
#endif
}

void UnblockStopSignals()
{
#ifndef _WIN32
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
#endif
}

bool StopRequested()
{
    return g_bStopping;
}

StopAction::StopAction(std::function<void()> action)
{
    const std::lock_guard<std::recursive_mutex> lock(Mutex());
    m_Id = ++g_NextId;
    Actions().emplace(m_Id, std::move(action));
}

StopAction::~StopAction()
{
    Release();
}

StopAction::StopAction(StopAction&& other) noexcept : m_Id(std::exchange(other.m_Id, 0)) {}

StopAction& StopAction::operator=(StopAction&& other) noexcept
{
    if (this != &other)
    {
        Release();
        m_Id = std::exchange(other.m_Id, 0);
    }
    return *this;
}

void StopAction::Release()
{
    if (m_Id == 0)
        return;
    const std::lock_guard<std::recursive_mutex> lock(Mutex());
    Actions().erase(m_Id);
    m_Id = 0;
}

void WithoutStop(const std::function<void()>& work)
{
    const std::lock_guard<std::recursive_mutex> lock(Mutex());
    work();
}

} // namespace talv
