// The stop thread, the run's state it reads, and the actions that undo an unfinished run.

#include "core/Stop.h"

#include "core/Console.h"
#include "core/EndWait.h"
#include "core/FixedText.h"
#include "core/Logger.h"
#include "core/OutOfMemory.h"
#include "core/RunStep.h"
#include "core/StepHook.h"
#include "core/Unending.h"
#include "core/os/Threads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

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
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace talv
{

namespace
{

// How long a stop lets a console that takes text write its words before the process ends without them
// (they are in the log); a console with no room is not waited for (ConsoleDrain).
constexpr std::chrono::milliseconds kWordsWait{500};
// How long a creation waits for a stop that came to be handled; the stop thread never waits on anything
// that long, so this bounds only a machine that starves it.
constexpr std::chrono::milliseconds kCreationWait{5000};

// Plain atomics, and a mutex, action table and run state made at the program's load (constant
// initialisation: no code runs and nothing is allocated, so no refusal can meet their making, and an end
// met anywhere finds them made) and never destroyed: the stop thread may wake while static objects are
// torn down, and must find them whole.
std::atomic<int> g_Pending{0};
std::atomic<int> g_PromisedCode{0};
// Stop signals the stop thread has taken, and those it has finished handling (said, kept or ignored as
// a repeat). A stop is taken before it leaves the pending set, so that one is always seen: pending, or
// taken and not yet handled.
std::atomic<unsigned> g_Taken{0};
std::atomic<unsigned> g_Handled{0};
// The signal the stop thread read last: one taken and not yet handled when the process ends is carried out
// by the end itself.
std::atomic<int> g_TakenSignal{0};
// Set by the process's end, with the mutex held, before its last look at the stops: the stop thread takes no
// signal from then on, and one that comes later reaches the end's own handler (SayStopsToTheLast).
std::atomic<bool> g_bLastInstant{false};
unsigned long g_NextId = 0;
// How deep the calling thread is in work done without a stop (it holds the mutex).
thread_local int t_HeldDepth = 0;

// Recursive: work done without a stop may register actions of its own. Timed: an end on a shortage waits
// for it a while at most.
constinit Unending<std::recursive_timed_mutex> g_Mutex;
// The actions registered, by their numbers, in the order they were registered. Guarded by Mutex().
using ActionTable = std::vector<std::pair<unsigned long, std::function<void()>>>;
constinit Unending<ActionTable> g_Actions;
// Guarded by Mutex().
constinit Unending<SRunState> g_RunState;

std::recursive_timed_mutex& Mutex()
{
    return g_Mutex.m_Value;
}

ActionTable& Actions()
{
    return g_Actions.m_Value;
}

SRunState& RunState()
{
    return g_RunState.m_Value;
}

// The first stop kept is the one the run reports; whether this one is it.
bool Keep(int sig)
{
    int none = 0;
    return g_Pending.compare_exchange_strong(none, sig);
}

// The words of an end (offered to standard error as `offered`) are said before the process ends, however
// late the console's writer would run: those it has not taken by now are written by the calling thread,
// and one it has taken gets the same moment as the words had.
void SayOffered(std::uint64_t offered)
{
    ConsoleSayOffered(stderr, offered, kWordsWait);
}

// The stop's words, and the line end given before them to a line a terminal had left open on the other
// stream, get their moment on the console (ConsoleDrain: none on a console without room).
void DrainWords()
{
    const auto end = std::chrono::steady_clock::now() + kWordsWait;
    for (std::FILE* stream : {stderr, stdout})
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        ConsoleDrain(stream, std::max(left, std::chrono::milliseconds(0)));
    }
}

// The words as one line of the log, prefix included.
std::string EntryLine(const SStopWords& words)
{
    return EntryPrefix(words.m_Kind) + words.m_Text;
}

#ifndef _WIN32
// SIGXCPU comes again each CPU-second past the soft limit: a repeat while the stop undoes the run stays
// pending, unread, and one while the run is settled or ending is a repeat like any other.
const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXCPU};

// The stop signals the caller left at their default action; one it ignored stays ignored (set once, in
// HandleStopSignals, before any other thread exists).
sigset_t g_HandledSet;

sigset_t StopSignals()
{
    return g_HandledSet;
}

// Whether a stop signal the program handles waits, pending, for the stop thread.
bool StopPending()
{
    sigset_t pending;
    if (sigpending(&pending) != 0)
        return false;
    const sigset_t handled = StopSignals();
    for (const int sig : kStopSignals)
    {
        if (sigismember(&handled, sig) == 1 && sigismember(&pending, sig) == 1)
            return true;
    }
    return false;
}

// A stop while the run is working: the run is undone and the process ends with `code` (128 + the signal's
// number, or a shortage's code). Called with the mutex held, which stays held until the process ends: work
// done without a stop finished first, and nothing registers anything new afterwards. The words (`line`,
// the entry with its prefix) reach the log (the open one, else the last one the run closed), and `said`
// (the line, its line end and, in a silent run that fails, the failed-run line) is offered to standard
// error in one piece; the actions run meanwhile. Nothing here allocates before the actions have run: a
// process that ends for want of memory still has its words in the log and its partial files removed. The
// words are said before the process ends: if the console's writer has not taken them by then, they are
// written here (SayOffered).
[[noreturn]] void Stop(std::string_view line, std::string_view said, int code, bool bIntoClosedLog = true)
{
    Logger* log = MadeLogger();
    try
    {
        // The stop's entry is the log's last: what the run's threads meet from now on (a partial file
        // the stop removed) is the stop's doing, not a failure of the run.
        if (log != nullptr)
            log->WriteStopEntry(line, bIntoClosedLog);
    }
    catch (...)
    {
        // The stop goes on without its log entry.
    }
    const std::uint64_t offered = ConsoleOffer(said, stderr);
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
    DrainWords();
    SayOffered(offered);
    std::_Exit(code);
}

// Room for a shortage's words with the lines that name the configuration they were met in and the folder
// run's end.
constexpr std::size_t kNamedSaidSize = 8192;

// The closing line of the folder run (its entry prefix included) that ended at its current configuration,
// written in `out`: stopped at it while it works, ended after it once its outputs are in place. Its length,
// 0 for a single run. Nothing is allocated.
std::size_t FolderRunEnd(char* out, std::size_t size)
{
    const SRunState& state = RunState();
    if (state.m_Begun == 0 || state.m_Begun > state.m_Configurations.size())
        return 0;
    const std::string_view prefix = EntryPrefix(eLogType::Warning);
    if (prefix.size() >= size)
        return 0;
    const std::size_t n =
        FolderRunStoppedLine(state.m_Configurations, state.m_Begun - 1, state.m_Phase != eRunPhase::Working,
                             out + prefix.size(), size - prefix.size());
    if (n == 0)
        return 0;
    std::copy_n(prefix.data(), prefix.size(), out);
    return prefix.size() + n;
}

// `said` (the entry `line`, its line end and what follows) with, after the entry, a line that names the
// folder run's configuration that works ("Batch - met in b.cfg of the folder run, before its log opened")
// and the folder run's closing line, put together in `out`. Nothing is allocated.
std::string_view NameConfiguration(std::string_view line, std::string_view said, char* out, std::size_t size)
{
    const SRunState& state = RunState();
    if (state.m_Begun == 0 || state.m_Begun > state.m_Configurations.size() || said.size() <= line.size())
        return said;
    std::string_view name = state.m_Configurations[state.m_Begun - 1];
    if (const std::size_t slash = name.find_last_of('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    FixedText text(out, size);
    text.Add(said.substr(0, line.size() + 1));
    text.Add(kMetInConfiguration);
    text.Add(name);
    text.Add(kMetBeforeItsLog);
    text.Add("\n");
    char end[kNamedSaidSize / 2];
    if (const std::size_t n = FolderRunEnd(end, sizeof(end)); n > 0)
    {
        text.Add(std::string_view(end, n));
        text.Add("\n");
    }
    text.Add(said.substr(line.size() + 1));
    return {out, text.Length()};
}

// The process the stop's actions belong to: a child forked from it (the model reader) inherits them, and
// must not undo its parent's run.
pid_t g_OwnProcess = 0;

// A stop that does not end the run here: said once, in the log while one is open (not once the process
// is tearing down) and on standard error (`said`, as Stop has it). Returns the words' number on the
// console (ConsoleOffer).
std::uint64_t Say(std::string_view line, std::string_view said, bool bLog)
{
    try
    {
        if (Logger* log = MadeLogger(); bLog && log != nullptr)
            log->WriteStopEntry(line, false);
    }
    catch (...)
    {
        // The words still reach standard error; the stop is kept for the exit code.
    }
    return ConsoleOffer(said, stderr);
}

// Waits, `limit` at most, until every stop signal that came has been handled by the stop thread: none is
// pending, and each one taken is handled. While the run works, handling one ends the process.
void AwaitStops(std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while ((StopPending() || g_Handled.load() != g_Taken.load()) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Carries out the stop signal `sig` with the mutex held: while the run works it undoes the run and ends the
// process; otherwise the first stop is said and kept. Whether the process is tearing down (the words then
// get their moment on the console).
bool CarryOut(int sig)
{
    const bool bFirst = Keep(sig);
    const SRunState& state = RunState();
    const SStopWords words = StopWords(state, sig);
    const std::string line = EntryLine(words);
    const std::string said = line + "\n";
    if (state.m_Phase == eRunPhase::Working)
        Stop(line, said, words.m_ExitCode);
    bool bGone = false;
    if (bFirst)
    {
        g_PromisedCode = words.m_ExitCode;
        bGone = state.m_Phase == eRunPhase::Gone;
        Say(line, said, !bGone);
    }
    return bGone;
}

// With the mutex held at the process's end: a stop the stop thread took and has not handled, and every one
// still pending, is carried out here, so that none is lost however late the stop thread would run.
void CarryOutLeftStops()
{
    if (g_Handled.load() != g_Taken.load())
    {
        if (const int sig = g_TakenSignal.load(); sig != 0)
            CarryOut(sig);
        g_Handled = g_Taken.load();
    }
    const sigset_t set = StopSignals();
    const timespec now{0, 0};
    for (int sig = sigtimedwait(&set, nullptr, &now); sig > 0; sig = sigtimedwait(&set, nullptr, &now))
    {
        ++g_Taken;
        CarryOut(sig);
        ++g_Handled;
    }
}

// The words of a stop that comes in the process's last instant, made before it: one a stop signal, its line
// end included.
struct SLastWords
{
    int m_Signal = 0;
    std::size_t m_Size = 0;
    char m_Text[1024] = {};
};
SLastWords g_LastWords[std::size(kStopSignals)];

// The handler of a stop in the last instant, on the ending thread alone (the only one that takes the stop
// signals then): the first stop is said on standard error, with the words made for it; the process then
// ends as it was ending, with the run's own code. Only what a signal handler may call.
extern "C" void SayLastInstantStop(int sig)
{
    if (!Keep(sig))
        return;
    for (const SLastWords& words : g_LastWords)
    {
        if (words.m_Signal == sig && words.m_Size > 0)
        {
            [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, words.m_Text, words.m_Size);
        }
    }
}

// With the mutex held, once the run has ended and its objects are being torn down: a stop that comes from
// here until the process is gone is said by the ending thread itself. The stop thread takes no signal from
// now on (one it took already is carried out here, as is every one pending); then the stop signals are
// unblocked in this thread alone, under a handler that says the first stop with the words made as the
// run ended (MakeLastInstantWords): a signal that comes at any moment before the process is gone is said,
// where the stop thread would have taken it and waited for the end's lock for ever, unsaid. Nothing is
// allocated unless a stop came.
void SayStopsToTheLast()
{
    g_bLastInstant = true;
    CarryOutLeftStops();
    if (RunState().m_Phase != eRunPhase::Gone)
        return;
    struct sigaction action
    {
    };
    action.sa_handler = SayLastInstantStop;
    action.sa_flags = SA_RESTART;
    sigfillset(&action.sa_mask);
    const sigset_t set = StopSignals();
    for (const int sig : kStopSignals)
    {
        if (sigismember(&set, sig) == 1)
            sigaction(sig, &action, nullptr);
    }
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// The process's last step (registered with atexit first, so it runs after the teardown; called directly
// where the process ends at once): a stop that came and that the stop thread has not yet said is waited
// for, a second at most, so that it is said before the process is gone; one still left then is carried out
// here. Nothing after it may swallow a stop unsaid, so the process ends here, its streams flushed, with the
// mutex held: the stop thread says nothing more.
[[noreturn]] void EndAfterStops(int code)
{
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    // A stop that comes while the mutex is taken would wait for it for ever: one seen then is let in, until
    // the end's one deadline. A lock held past it (by a thread that ended holding it) is not waited for.
    const auto deadline = EndDeadline();
    bool bHeld = false;
    for (;;)
    {
        AwaitStops(std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                         std::chrono::steady_clock::now()));
        bHeld = Mutex().try_lock_until(deadline);
        if (!bHeld || std::chrono::steady_clock::now() >= deadline ||
            (!StopPending() && g_Handled.load() == g_Taken.load()))
            break;
        Mutex().unlock();
    }
    if (bHeld)
    {
        try
        {
            SayStopsToTheLast();
        }
        catch (...)
        {
            // No memory for the words: the process ends with its own code.
        }
    }
    if (g_Pending.load() != 0)
        DrainWords();
    StepReached("last instant");
    std::_Exit(code);
}

void SayLateStopAtExit()
{
#if TALV_LEAK_CHECKED
    // The leak check would run after this, with every thread held still: it runs now, so that a stop
    // during it is still said.
    __lsan_do_leak_check();
#endif
    int code = 0;
    {
        // A lock held past the end's wait (by a thread that ended holding it) leaves the exit its own way.
        std::unique_lock lock(Mutex(), std::defer_lock);
        if (!lock.try_lock_until(EndDeadline()))
            return;
        // Past main only: an exit from elsewhere (a test, a library) keeps its own way out.
        if (RunState().m_Phase != eRunPhase::Gone)
            return;
        code = RunState().m_ExitCode;
    }
    EndAfterStops(code);
}

// A stop signal pending on this thread alone (a caller that blocked it and raised it on its own thread
// before it ran this program hands it over so) is out of the stop thread's reach, which takes only its own
// and the process's: it is taken here and sent again to the process. Called before the stop thread exists.
void HandOverThreadStops(const sigset_t& set)
{
    unsigned taken = 0;
    const timespec now{0, 0};
    for (int sig = sigtimedwait(&set, nullptr, &now); sig > 0; sig = sigtimedwait(&set, nullptr, &now))
        taken |= 1U << sig;
    for (const int sig : kStopSignals)
    {
        if ((taken & (1U << sig)) != 0)
            kill(getpid(), sig);
    }
}

// The stop signal a read of the signal descriptor gives next: the lowest-numbered one pending, as the
// system gives them; 0 when none is.
int NextPendingStop()
{
    sigset_t pending;
    if (sigpending(&pending) != 0)
        return 0;
    const sigset_t handled = StopSignals();
    int next = 0;
    for (const int sig : kStopSignals)
    {
        if (sigismember(&handled, sig) == 1 && sigismember(&pending, sig) == 1 && (next == 0 || sig < next))
            next = sig;
    }
    return next;
}

// Takes the stop signals from a signal descriptor: poll says one is there while it is still pending, the
// thread stores which it is and counts it taken, and only then reads it, so that no moment passes at which
// a stop that came is neither pending nor taken, nor one at which an end finds it taken and acts on the
// signal taken before it.
void WaitForStops(int fd)
{
    // What this thread does holds the mutex: the stop's own actions pass the gate of what a run makes.
    t_HeldDepth = 1;
    for (;;)
    {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, -1) <= 0)
            continue;
        g_TakenSignal = NextPendingStop();
        ++g_Taken;
        // The process's end has taken the stops over: the signal is left pending for it, and this thread
        // waits for the end.
        if (g_bLastInstant.load())
        {
            for (;;)
                pause();
        }
        signalfd_siginfo info{};
        if (read(fd, &info, sizeof(info)) != static_cast<ssize_t>(sizeof(info)))
        {
            ++g_Handled;
            continue;
        }
        // The signal read: the one stored above, unless a lower-numbered one came in between.
        const int sig = static_cast<int>(info.ssi_signo);
        g_TakenSignal = sig;
        // Nothing that waits on the console may hold up the stop, nor the locks it takes.
        ReleaseConsoleWaits();
        bool bGone = false;
        {
            const std::lock_guard lock(Mutex());
            bGone = CarryOut(sig);
            ++g_Handled;
        }
        // The process may end any moment now; its words get their moment on the console.
        if (bGone)
            DrainWords();
        StepReached("stop handled");
    }
}
#endif

} // namespace

void BlockStopSignals()
{
#ifndef _WIN32
    // The kernel's own signal set and action, one bit per signal: no library function is needed, so this
    // may run before the C library and the sanitizers have set themselves up. A signal the caller ignored
    // is left as it is: blocked, it would be queued all the same.
    struct
    {
        void* m_Handler;
        unsigned long m_Rest[4];
    } action{};
    std::uint64_t mask = 0;
    for (const int sig : kStopSignals)
    {
        if (syscall(SYS_rt_sigaction, sig, nullptr, &action, sizeof(mask)) == 0 &&
            action.m_Handler == reinterpret_cast<void*>(SIG_IGN))
            continue;
        mask |= std::uint64_t{1} << (sig - 1);
    }
    syscall(SYS_rt_sigprocmask, SIG_BLOCK, &mask, nullptr, sizeof(mask));
#endif
}

void DiscardStopsSentToTheGroup()
{
#ifndef _WIN32
    sigset_t pending;
    if (sigpending(&pending) != 0)
        return;
    // SIGXCPU is left: the kernel sends it to the process at its own limit, never to a group.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP})
    {
        if (sigismember(&pending, sig) != 1)
            continue;
        // Setting a signal's action to "ignore" discards it where it is pending; the action is then put back.
        struct sigaction ignore
        {
        };
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        struct sigaction old
        {
        };
        if (sigaction(sig, &ignore, &old) == 0)
            sigaction(sig, &old, nullptr);
    }
#endif
}

void SetRunConfigurations(std::vector<std::string> names)
{
    const std::lock_guard lock(Mutex());
    RunState().m_Configurations = std::move(names);
}

void SettleRun()
{
    const std::lock_guard lock(Mutex());
    if (RunState().m_Phase == eRunPhase::Working)
        RunState().m_Phase = eRunPhase::Settled;
}

int BeginRun()
{
#ifndef _WIN32
    // A stop that came is carried out before the next configuration begins.
    AwaitStops(kWordsWait);
#endif
    const std::lock_guard lock(Mutex());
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
    const std::lock_guard lock(Mutex());
    SRunState& state = RunState();
    if (state.m_Phase != eRunPhase::Gone)
        state.m_Phase = eRunPhase::Ending;
    state.m_ExitCode = code;
    return g_Pending.load();
}

void MakeLastInstantWords()
{
#ifndef _WIN32
    // The words of the run as it ends are those of its teardown: its exit code and configurations are fixed.
    const std::lock_guard lock(Mutex());
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
    {
        const std::string line = EntryLine(StopWords(RunState(), kStopSignals[i])) + "\n";
        SLastWords& words = g_LastWords[i];
        words.m_Signal = kStopSignals[i];
        words.m_Size = std::min(line.size(), sizeof(words.m_Text));
        std::copy_n(line.data(), words.m_Size, words.m_Text);
    }
#endif
}

void BeginTeardown()
{
    const std::lock_guard lock(Mutex());
    RunState().m_Phase = eRunPhase::Gone;
}

void HandleStopSignals()
{
#ifndef _WIN32
    // A stop signal the caller ignored stays ignored for the whole run, and for the programs the run
    // starts; setting it ignored again discards an instance already pending.
    sigemptyset(&g_HandledSet);
    for (const int sig : kStopSignals)
    {
        struct sigaction action
        {
        };
        if (sigaction(sig, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
        {
            sigset_t one;
            sigemptyset(&one);
            sigaddset(&one, sig);
            pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
            sigaction(sig, &action, nullptr);
        }
        else
            sigaddset(&g_HandledSet, sig);
    }
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    HandOverThreadStops(set);
    const int fd = signalfd(-1, &set, SFD_CLOEXEC);
    if (fd < 0 || !os::StartOwnThread([fd]() { WaitForStops(fd); }))
    {
        // No stop thread: a stop ends the process by itself.
        if (fd >= 0)
            close(fd);
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
    g_OwnProcess = getpid();
    // The console's writers start now, beside the stop's thread: no thread is made for them later. The
    // log is made now too: every object the end uses is made before the run's first step.
    StartConsoleWriters();
    Logger::Instance();
    std::atexit(SayLateStopAtExit);
    // A stop that came before main (the signals were blocked from the first instant) is carried out
    // before the run begins, however late the stop thread gets to run.
    AwaitStops(kWordsWait);
#endif
}

StopAction::StopAction(std::function<void()> action)
{
    const std::lock_guard lock(Mutex());
    Actions().emplace_back(g_NextId + 1, std::move(action));
    m_Id = ++g_NextId;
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
    const std::lock_guard lock(Mutex());
    ActionTable& actions = Actions();
    const auto it = std::find_if(actions.begin(), actions.end(),
                                 [this](const auto& registered) { return registered.first == m_Id; });
    if (it != actions.end())
        actions.erase(it);
    m_Id = 0;
}

void WithoutStop(const std::function<void()>& work)
{
    const std::lock_guard lock(Mutex());
    ++t_HeldDepth;
    try
    {
        work();
    }
    catch (...)
    {
        --t_HeldDepth;
        throw;
    }
    --t_HeldDepth;
}

void EndWithEntry(std::string_view line, std::string_view said, int code)
{
#ifndef _WIN32
    if (getpid() == g_OwnProcess)
    {
        // Held until the process ends: no stop begins meanwhile, and nothing registers anything new. A
        // stop being handled (which ends the process) or work done without a stop finishes first; a lock
        // held longer (by a thread that ended holding it) is not waited for, and nothing is undone.
        if (!Mutex().try_lock_until(EndDeadline()))
        {
            // The words are written before the process ends, not left queued for the console's writer: the
            // run's text is dropped first, so that a stop's release that comes now drops nothing after them.
            ReleaseConsoleWaits();
            const std::uint64_t offered = ConsoleOffer(said, stderr);
            DrainWords();
            SayOffered(offered);
            std::_Exit(code);
        }
        ReleaseConsoleWaits();
        if (RunState().m_Phase == eRunPhase::Working)
        {
            // The words belong to the configuration that works: a log closed now is an earlier one's,
            // which completed, and is not written. A folder run's configuration whose log is not yet open
            // is named on standard error.
            char text[kNamedSaidSize];
            const bool bNamed = !RunState().m_Configurations.empty() && !MadeLogHasFile();
            // A folder run whose configuration's log is open names there, before the words, the
            // configurations completed and those not run, as a failure that unwinds does.
            if (Logger* log = MadeLogger(); !bNamed && log != nullptr)
            {
                if (const std::size_t n = FolderRunEnd(text, sizeof(text)); n > 0)
                {
                    try
                    {
                        log->WriteStopEntry(std::string_view(text, n), false);
                    }
                    catch (...)
                    {
                        // The words still come.
                    }
                }
            }
            Stop(line, bNamed ? NameConfiguration(line, said, text, sizeof(text)) : said, code, false);
        }
        // The run's outputs are in place, or it has ended: nothing is undone. Its log gets the words,
        // the one it closed as it ended included, until the process tears down. A folder run whose
        // configuration's outputs are in place names it completed, before the words.
        Logger* log = MadeLogger();
        try
        {
            if (log != nullptr && RunState().m_Phase == eRunPhase::Settled)
            {
                char text[kNamedSaidSize];
                if (const std::size_t n = FolderRunEnd(text, sizeof(text)); n > 0)
                    log->WriteStopEntry(std::string_view(text, n), true);
            }
            if (log != nullptr && RunState().m_Phase != eRunPhase::Gone)
                log->WriteStopEntry(line, true);
        }
        catch (...)
        {
            // The words still reach standard error.
        }
        const std::uint64_t offered = Say(line, said, false);
        DrainWords();
        SayOffered(offered);
    }
    else
    {
        // Before the stop is set up in main (a static object being made) or in a forked child: the console
        // may not be there yet, nor be this process's. The program's own start ends with a silent run's
        // failure line; a child's end is its parent's to say.
        const std::string_view text = g_OwnProcess == 0 ? said : said.substr(0, line.size() + 1);
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
    }
#else
    (void)line;
    std::fwrite(said.data(), 1, said.size(), stderr);
#endif
    std::_Exit(code);
}

namespace
{

// A failure's exit called by a library before main's teardown: the program's own code never calls exit, so
// this is a library's own end (the OpenMP runtime's "libgomp: Thread creation failed", "libgomp: Out of
// memory allocating …" on a thread or an allocation the system refused), ended as the shortage it is.
void EndLibraryExit(int status, void*)
{
#ifndef _WIN32
    if (status == 0 || getpid() != g_OwnProcess)
        return;
    {
        // A lock held past the end's wait is a thread that ended holding it: the exit is still a shortage.
        std::unique_lock lock(Mutex(), std::defer_lock);
        if (lock.try_lock_until(EndDeadline()) && RunState().m_Phase == eRunPhase::Gone)
            return;
    }
    SShortage shortage{eShortage::Memory, 100};
    try
    {
        if (!os::TaskLimitMet().empty())
            shortage.m_Kind = eShortage::Tasks;
    }
    catch (...)
    {
        // No memory to read the limits with: memory is what is short.
    }
    EndShortage(shortage);
#else
    (void)status;
#endif
}

} // namespace

void EndLibraryExitsAsShortage()
{
#ifndef _WIN32
    // Handlers run last made, first run: one made now runs before the teardown of what the run made up to
    // here (the log, the stop's state), which the end uses.
    on_exit(EndLibraryExit, nullptr);
#endif
}

void EndProcess(int code)
{
#ifndef _WIN32
    EndAfterStops(code);
#else
    std::_Exit(code);
#endif
}

bool StopCame()
{
#ifndef _WIN32
    return g_Taken.load() != 0 || StopPending();
#else
    return g_Pending.load() != 0;
#endif
}

bool CreateUnlessStopped(const std::function<void()>& creation)
{
    // Within a creation that has passed the gate (the outputs' moves), this is part of it: refused
    // halfway, the whole would be left undone and unfinished.
    if (t_HeldDepth > 0)
    {
        creation();
        return true;
    }
#ifndef _WIN32
    // A stop that came is handled first: while the run works it ends the process, and this never returns.
    if (StopCame())
        AwaitStops(kCreationWait);
#endif
    bool bCreated = false;
    WithoutStop(
        [&]()
        {
            if (StopCame())
                return;
            creation();
            bCreated = true;
        });
    return bCreated;
}

} // namespace talv
