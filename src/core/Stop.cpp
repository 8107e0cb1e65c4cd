// The stop thread and the actions that undo an unfinished run.

#include "core/Stop.h"

#include "core/Logger.h"

#include <atomic>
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

// Recursive: work done without a stop may register actions of its own.
std::recursive_mutex g_Mutex;
std::atomic<bool> g_bStopping{false};
unsigned long g_NextId = 0;

std::map<unsigned long, std::function<void()>>& Actions()
{
    // Never destroyed: a stop may come while static objects are torn down.
    static auto* s_Actions = new std::map<unsigned long, std::function<void()>>();
    return *s_Actions;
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

const char* SignalName(int sig)
{
    switch (sig)
    {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

[[noreturn]] void Stop(int sig, const std::function<void(int)>& beforeExit)
{
    g_bStopping = true;
    const int code = 128 + sig;
    // Held until the process ends: work done without a stop finishes first, and nothing registers
    // anything new afterwards.
    g_Mutex.lock();
    try
    {
        LogErrorFmt("Stopped by {} (signal {}): the run's outside programs are ended and its unfinished "
                    "files removed; every earlier result is kept (exit code {})",
                    SignalName(sig), sig, code);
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
#endif

} // namespace

void HandleStopSignals(std::function<void(int)> beforeExit)
{
#ifndef _WIN32
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(
        [set, beforeExit = std::move(beforeExit)]()
        {
            int sig = 0;
            while (sigwait(&set, &sig) != 0)
            {
            }
            Stop(sig, beforeExit);
        })
        .detach();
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
    const std::lock_guard<std::recursive_mutex> lock(g_Mutex);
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
    const std::lock_guard<std::recursive_mutex> lock(g_Mutex);
    Actions().erase(m_Id);
    m_Id = 0;
}

void WithoutStop(const std::function<void()>& work)
{
    const std::lock_guard<std::recursive_mutex> lock(g_Mutex);
    work();
}

} // namespace talv
