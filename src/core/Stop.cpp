// The stop thread, the run's state it reads, and the actions that undo an unfinished run.

#include "core/Stop.h"

#include "core/Console.h"
#include "core/Logger.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define TALV_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALV_LEAK_CHECKED 1
#endif
#endif
#if TALV_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

#ifndef _WIN32
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace talv
{

namespace
{

// How long a stop lets the console take its words before the process ends without them.
constexpr std::chrono::milliseconds kWordsWait{500};

// Plain atomics, and a mutex, action table and run state that are never destroyed: the stop thread may
// wake while static objects are torn down, and must find them whole.
std::atomic<int> g_Pending{0};
std::atomic<int> g_PromisedCode{0};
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

// Guarded by Mutex().
SRunState& RunState()
{
    static auto* s_State = new SRunState();
    return *s_State;
}

// The first stop kept is the one the run reports; whether this one is it.
bool Keep(int sig)
{
    int none = 0;
    return g_Pending.compare_exchange_strong(none, sig);
}

// The words as one line of the log, prefix included.
std::string EntryLine(const SStopWords& words)
{
    return EntryPrefix(words.m_Kind) + words.m_Text;
}

#ifndef _WIN32
const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t StopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : kStopSignals)
        sigaddset(&set, sig);
    return set;
}

// A stop while the run is working: the run is undone and the process ends with 128 + the signal's number.
// Called with the mutex held, which stays held until the process ends: work done without a stop finished
// first, and nothing registers anything new afterwards. The words reach the log (the open one, else the
// last one the run closed) and are offered to standard error; the actions run meanwhile.
[[noreturn]] void Stop(const SStopWords& words)
{
    g_bStopping = true;
    const std::string line = EntryLine(words);
    try
    {
        Logger& logger = Logger::Instance();
        logger.WriteStopEntry(line, true);
        // The stop's entry is the log's last: what the run's threads meet from now on (a partial file
        // the stop removed) is the stop's doing, not a failure of the run.
        logger.Pause();
    }
    catch (...)
    {
        // The stop goes on without its log entry.
    }
    ConsoleOffer(line + "\n", stderr);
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
    }
    catch (...)
    {
    }
    ConsoleDrain(stderr, kWordsWait);
    std::_Exit(words.m_ExitCode);
}

// A stop that does not end the run here: said once, in the log while one is open (not once the process
// is tearing down) and on standard error.
void Say(const SStopWords& words, bool bLog)
{
    try
    {
        const std::string line = EntryLine(words);
        if (bLog)
            Logger::Instance().WriteStopEntry(line, false);
        ConsoleOffer(line + "\n", stderr);
    }
    catch (...)
    {
        // The stop is still kept for the exit code.
    }
}

// The process's last step (registered with atexit first, so it runs after the teardown): a stop that
// came as the process ended and that the stop thread has not yet said is waited for a moment, so that it
// is said before the process is gone.
// Waits (a moment at most) until a stop signal that is pending has been handled by the stop thread, which
// ends the process while the run works.
void AwaitPendingStop()
{
    const auto end = std::chrono::steady_clock::now() + kWordsWait;
    bool bCame = false;
    for (;;)
    {
        sigset_t pending;
        sigpending(&pending);
        bool bPending = false;
        for (const int sig : kStopSignals)
            bPending = bPending || sigismember(&pending, sig) == 1;
        bCame = bCame || bPending;
        // Taken once the thread has kept it, which it does holding the mutex it handles the stop under.
        if ((!bPending && (!bCame || g_Pending.load() != 0)) || std::chrono::steady_clock::now() >= end)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The thread holds the mutex while it handles the stop (until the process ends, while the run works).
    if (bCame)
    {
        Mutex().lock();
        Mutex().unlock();
    }
}

void SayLateStopAtExit()
{
#if TALV_LEAK_CHECKED
    // The leak check would run after this, with every thread held still: it runs now, so that a stop
    // during it is still said.
    __lsan_do_leak_check();
#endif
    AwaitPendingStop();
    // The stop thread says a stop it took while it holds the mutex.
    Mutex().lock();
    if (g_Pending.load() != 0)
        ConsoleDrain(stderr, kWordsWait);
    // Past main (the run's exit code is known), this is the process's last step: nothing after it may
    // swallow a stop unsaid, so the process ends here, its streams flushed. The mutex stays held: the
    // stop thread says nothing more.
    if (RunState().m_Phase == eRunPhase::Gone)
    {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        std::_Exit(RunState().m_ExitCode);
    }
    Mutex().unlock();
}

void WaitForStops(const sigset_t& set)
{
    for (;;)
    {
        int sig = 0;
        if (sigwait(&set, &sig) != 0)
            continue;
        // Nothing that waits on the console may hold up the stop, nor the locks it takes.
        ReleaseConsoleWaits();
        bool bGone = false;
        {
            const std::lock_guard<std::recursive_mutex> lock(Mutex());
            const bool bFirst = Keep(sig);
            const SRunState& state = RunState();
            const SStopWords words = StopWords(state, sig);
            if (state.m_Phase == eRunPhase::Working)
                Stop(words);
            if (!bFirst)
                continue;
            g_PromisedCode = words.m_ExitCode;
            bGone = state.m_Phase == eRunPhase::Gone;
            Say(words, !bGone);
        }
        // The process may end any moment now; its words get their moment on the console.
        if (bGone)
            ConsoleDrain(stderr, kWordsWait);
    }
}
#endif

} // namespace

void BlockStopSignals()
{
#ifndef _WIN32
    // The kernel's own signal set, one bit per signal: no library function is needed, so this may run
    // before the C library and the sanitizers have set themselves up.
    std::uint64_t mask = 0;
    for (const int sig : kStopSignals)
        mask |= std::uint64_t{1} << (sig - 1);
    syscall(SYS_rt_sigprocmask, SIG_BLOCK, &mask, nullptr, sizeof(mask));
#endif
}

void SetRunConfigurations(std::vector<std::string> names)
{
    const std::lock_guard<std::recursive_mutex> lock(Mutex());
    RunState().m_Configurations = std::move(names);
}

void SettleRun()
{
    const std::lock_guard<std::recursive_mutex> lock(Mutex());
    if (RunState().m_Phase == eRunPhase::Working)
        RunState().m_Phase = eRunPhase::Settled;
}

int BeginRun()
{
#ifndef _WIN32
    // A stop already sent is carried out before the next configuration begins.
    AwaitPendingStop();
#endif
    const std::lock_guard<std::recursive_mutex> lock(Mutex());
    if (const int pending = g_Pending.load(); pending != 0)
        return pending;
    SRunState& state = RunState();
    state.m_Phase = eRunPhase::Working;
    ++state.m_Begun;
    return 0;
}

int PendingStop()
{
    return g_Pending.load();
}

int StopExitCode()
{
    return g_PromisedCode.load();
}

int EndRunLife(int code)
{
    const std::lock_guard<std::recursive_mutex> lock(Mutex());
    SRunState& state = RunState();
    if (state.m_Phase != eRunPhase::Gone)
        state.m_Phase = eRunPhase::Ending;
    state.m_ExitCode = code;
    return g_Pending.load();
}

void BeginTeardown()
{
    const std::lock_guard<std::recursive_mutex> lock(Mutex());
    RunState().m_Phase = eRunPhase::Gone;
}

void HandleStopSignals()
{
#ifndef _WIN32
    // A write to a closed pipe fails with EPIPE instead of ending the process: the console's writer
    // takes it as the console gone, and the run goes on.
    std::signal(SIGPIPE, SIG_IGN);
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set]() { WaitForStops(set); }).detach();
    std::atexit(SayLateStopAtExit);
    // A stop that came before main (the signals were blocked from the first instant) is carried out
    // before the run begins, however late the stop thread gets to run.
    AwaitPendingStop();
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
