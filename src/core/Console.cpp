// The console's writers: one thread per stream makes the system calls, so that a console that does not
// take its text (a full pipe, a stopped reader) holds up only the threads that wait for it, and never
// once a stop has released them.

#include "core/Console.h"

#include "core/EndWait.h"
#include "core/OutOfMemory.h"
#include "core/StepHook.h"
#include "core/os/Threads.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#else
#include <io.h>
#endif

namespace talv
{

namespace
{

// A stream whose descriptor has had no room this long cannot take the text it waits to write (a full
// pipe nobody reads, a terminal whose output is held): a drain gives up on it.
constexpr std::chrono::milliseconds kNoRoomWait{20};

struct SStream
{
    explicit SStream(int fd) : m_Fd(fd) {}
    const int m_Fd;
    std::vector<std::string> m_Queue; ///< made empty without allocating
    std::size_t m_QueuedBytes = 0;
    std::uint64_t m_Queued = 0;    ///< texts handed to the writer so far
    std::uint64_t m_Written = 0;   ///< texts the writer has finished with (written or dropped)
    bool m_bWriter = false;        ///< the writer thread runs
    bool m_bLineOpen = false;      ///< the last text queued did not end its line
    bool m_bTakenLineOpen = false; ///< the last text the writer took did not end its line
    std::atomic<bool> m_bGone{false};
    std::condition_variable m_Changed;
};

// Made in static storage without allocating (so no refusal can meet its making, and an end met anywhere
// finds it or makes it at once), and never destroyed: the stop thread and the writers may run while
// static objects are torn down.
struct SConsole
{
    std::mutex m_Mutex;
    SStream m_Out{1};
    SStream m_Err{2};
    std::atomic<bool> m_bReleased{false};
};

// Both streams are the one terminal: a text on one begins on a line of its own when the other left its
// line open (the stop's words after a progress percentage). Asked when it matters, as the streams may
// have been pointed elsewhere since the process began.
bool OneTerminal()
{
#ifndef _WIN32
    struct stat out
    {
    };
    struct stat err
    {
    };
    return isatty(STDOUT_FILENO) == 1 && isatty(STDERR_FILENO) == 1 && fstat(STDOUT_FILENO, &out) == 0 &&
           fstat(STDERR_FILENO, &err) == 0 && out.st_rdev == err.st_rdev;
#else
    return false;
#endif
}

// Whether the descriptor is a terminal.
bool IsTerminal(int fd)
{
#ifndef _WIN32
    return isatty(fd) == 1;
#else
    return _isatty(fd) != 0;
#endif
}

SConsole& State();

#ifndef _WIN32
// A child made by fork has no writer threads and must not inherit a locked mutex: the mutex is held over
// the fork, and the child starts its writers afresh when it writes.
void BeforeFork()
{
    State().m_Mutex.lock();
}

void AfterForkInParent()
{
    State().m_Mutex.unlock();
}

void AfterForkInChild()
{
    SConsole& console = State();
    for (SStream* stream : {&console.m_Out, &console.m_Err})
    {
        // The parent's writers were waiting on the condition: its state names waiters the child does not
        // have, so it is made anew.
        new (&stream->m_Changed) std::condition_variable();
        stream->m_bWriter = false;
        stream->m_Queue.clear();
        stream->m_QueuedBytes = 0;
        stream->m_Written = stream->m_Queued;
    }
    console.m_Mutex.unlock();
}
#endif

alignas(SConsole) unsigned char g_ConsoleRoom[sizeof(SConsole)];
std::atomic<SConsole*> g_Console{nullptr};
constinit std::once_flag g_ConsoleMade;

SConsole& State()
{
    if (SConsole* console = g_Console.load(std::memory_order_acquire))
        return *console;
    std::call_once(g_ConsoleMade,
                   []()
                   {
                       auto* console = new (g_ConsoleRoom) SConsole();
#ifndef _WIN32
                       pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild);
#endif
                       g_Console.store(console, std::memory_order_release);
                   });
    return *g_Console.load(std::memory_order_acquire);
}

// Set while the calling thread holds the console's lock (or waits on one of its conditions, which gives it
// back only until the wait ends): an end met on that thread (a refusal while a text was queued, on a thread
// that ends without unwinding) never waits for the lock it holds itself.
thread_local bool t_bHoldsConsole = false;

// The console's lock, held by the calling thread for the holder's life.
class ConsoleLock
{
public:
    ConsoleLock() : m_Lock(State().m_Mutex) { t_bHoldsConsole = true; }
    ~ConsoleLock() { t_bHoldsConsole = false; }
    ConsoleLock(const ConsoleLock&) = delete;
    ConsoleLock& operator=(const ConsoleLock&) = delete;
    std::unique_lock<std::mutex>& Held() { return m_Lock; }

private:
    std::unique_lock<std::mutex> m_Lock;
};

// The console's lock for the end of the process: waited for a moment at most (EndWait.h), and not at all by
// the thread that holds it. Not owned (owns_lock false) when it was not taken.
std::unique_lock<std::mutex> LockAtEnd()
{
    std::unique_lock<std::mutex> lock(State().m_Mutex, std::defer_lock);
    if (!t_bHoldsConsole)
        TryUntil(EndDeadline(), [&lock]() { return lock.try_lock(); });
    return lock;
}

SStream& StreamOf(std::FILE* stream)
{
    return stream == stderr ? State().m_Err : State().m_Out;
}

// Writes the whole text to the descriptor; false when the descriptor refuses it.
bool WriteAll(int fd, std::string_view text)
{
    while (!text.empty())
    {
#ifndef _WIN32
        const ssize_t n = ::write(fd, text.data(), text.size());
#else
        const int n = _write(fd, text.data(), static_cast<unsigned>(text.size()));
#endif
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The stream's descriptor now writes to the null device: whatever else writes it later (the standard
// C++ streams, a library) succeeds and goes nowhere.
// A descriptor that was closed meanwhile is taken by the open itself, and kept: its number is never
// free for a file of the run.
void MarkGone(SStream& stream)
{
    stream.m_bGone = true;
#ifndef _WIN32
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0 && null != stream.m_Fd)
    {
        dup2(null, stream.m_Fd);
        close(null);
    }
#endif
}

void WriteLoop(SStream& stream)
{
    std::unique_lock<std::mutex> lock(State().m_Mutex);
    for (;;)
    {
        stream.m_Changed.wait(lock, [&stream]() { return !stream.m_Queue.empty(); });
        const std::string text = std::move(stream.m_Queue.front());
        stream.m_Queue.erase(stream.m_Queue.begin());
        stream.m_QueuedBytes -= text.size();
        stream.m_bTakenLineOpen = text.back() != '\n';
        const bool bGone = stream.m_bGone.load();
        lock.unlock();
        StepReached("console text taken", text);
        const bool bWritten = bGone || WriteAll(stream.m_Fd, text);
        lock.lock();
        if (!bWritten && !stream.m_bGone.load())
            MarkGone(stream);
        ++stream.m_Written;
        stream.m_Changed.notify_all();
    }
}

// Starts the stream's writer thread (the caller holds the mutex); whether it runs.
bool StartWriter(SStream& stream)
{
    stream.m_bWriter = os::StartOwnThread([&stream]() { WriteLoop(stream); });
    return stream.m_bWriter;
}

// Queues the text (the caller holds the mutex); its number in the stream's order, 0 when it was dropped
// or written here because no writer thread could be started. Once a stop has released the waits, only
// the stop's words (bStopWords) are queued: the run's text is dropped.
std::uint64_t Enqueue(SStream& stream, std::string_view given, bool bStopWords = false)
{
    if (stream.m_bGone.load())
        return 0;
    if (State().m_bReleased.load() && !bStopWords)
        return 0;
    std::string text(given);
    SStream& other = &stream == &State().m_Out ? State().m_Err : State().m_Out;
    if (other.m_bLineOpen && OneTerminal())
    {
        text.insert(text.begin(), '\n');
        other.m_bLineOpen = false;
    }
    stream.m_bLineOpen = text.back() != '\n';
    if (!stream.m_bWriter && !StartWriter(stream))
    {
        // No thread can be started: the caller writes the text itself.
        if (!WriteAll(stream.m_Fd, text))
            MarkGone(stream);
        return 0;
    }
    stream.m_QueuedBytes += text.size();
    stream.m_Queue.push_back(std::move(text));
    stream.m_Changed.notify_all();
    return ++stream.m_Queued;
}

// Waits, `limit` at most, until the writer of `out` has finished with text `number` (0: with every text
// queued, those queued meanwhile included; or until the stream is gone), with the console's lock held
// (`lock`), and only while the descriptor has room: one that has had none for a moment cannot take the text,
// and is not waited for. Whether it finished.
bool AwaitWriter(SStream& out, std::unique_lock<std::mutex>& lock, std::uint64_t number,
                 std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    auto roomSeen = std::chrono::steady_clock::now();
    const auto written = [&out, number]()
    { return out.m_Written >= (number != 0 ? number : out.m_Queued) || out.m_bGone.load(); };
    for (;;)
    {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            return written();
        if (out.m_Changed.wait_until(lock, std::min(end, now + kNoRoomWait / 4), written))
            return true;
#ifndef _WIN32
        // A descriptor with room is a console that takes text, however slowly: it is waited for. One
        // without room for a while is one that cannot take the text now.
        pollfd room{out.m_Fd, POLLOUT, 0};
        if (poll(&room, 1, 0) == 1 && (room.revents & POLLOUT) != 0)
            roomSeen = std::chrono::steady_clock::now();
        else if (std::chrono::steady_clock::now() - roomSeen >= kNoRoomWait)
            return false;
#else
        (void)roomSeen;
#endif
    }
}

} // namespace

void OpenClosedStandardStreams()
{
#ifndef _WIN32
    // The lowest free number is taken: opened in order, each closed stream gets its own.
    for (long fd = 0; fd <= 2; ++fd)
    {
        if (syscall(SYS_fcntl, fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const long got = syscall(SYS_openat, AT_FDCWD, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (got >= 0 && got != fd)
            syscall(SYS_close, got);
    }
#endif
}

void StartConsoleWriters()
{
    SConsole& console = State();
    const ConsoleLock lock;
    for (SStream* stream : {&console.m_Out, &console.m_Err})
    {
        if (!stream->m_bWriter)
            StartWriter(*stream);
    }
}

void ConsoleWrite(std::string_view text, std::FILE* stream)
{
    if (text.empty())
        return;
    try
    {
        SConsole& console = State();
        SStream& out = StreamOf(stream);
        ConsoleLock lock;
        const std::uint64_t number = Enqueue(out, text);
        if (number == 0)
            return;
        out.m_Changed.wait(lock.Held(),
                           [&]() { return out.m_Written >= number || console.m_bReleased.load(); });
    }
    catch (const std::exception&)
    {
        // Out of memory for the text: the run ends on it, as on any refused allocation.
        RethrowShortage();
    }
}

std::uint64_t ConsoleOffer(std::string_view text, std::FILE* stream)
{
    if (text.empty())
        return 0;
    SStream& to = StreamOf(stream);
    bool bQueued = false;
    std::uint64_t number = 0;
    try
    {
        SConsole& console = State();
        const std::unique_lock<std::mutex> lock = LockAtEnd();
        if (lock.owns_lock())
        {
            number = Enqueue(to, text, true);
            bQueued = true;
            // The other stream's open line on a terminal of its own (a percentage on standard output while
            // standard error goes elsewhere) is ended: on one terminal the words began on a line of their
            // own.
            SStream& other = &to == &console.m_Out ? console.m_Err : console.m_Out;
            if (other.m_bLineOpen && IsTerminal(other.m_Fd))
                Enqueue(other, "\n", true);
        }
    }
    catch (const std::exception&)
    {
        // No memory to queue the words: written below. What offers them (a stop, a shortage) ends the
        // process, or says the refusal itself.
    }
    // Not queued (no memory for them, or the console's lock held by a thread that ended holding it): the
    // words are written here, with system calls that allocate nothing, never lost.
    if (!bQueued && !to.m_bGone.load() && !WriteAll(to.m_Fd, text))
        to.m_bGone = true;
    return number;
}

void ReleaseConsoleWaits()
{
    SConsole& console = State();
    // Only the first release drops what is queued: from then on nothing but the end's words is queued
    // (Enqueue), and a second end (a stop that comes while a shortage ends the process) must not drop them.
    // The release is marked under the console's lock, with the drop: an end that finds the waits released
    // queues its words after the drop, never before it.
    const std::unique_lock<std::mutex> lock = LockAtEnd();
    if (console.m_bReleased.exchange(true) || !lock.owns_lock())
        return;
    for (SStream* stream : {&console.m_Out, &console.m_Err})
    {
        // The run's text not yet taken by the writer is dropped: the stop's words come next. The line
        // the terminal shows is the one of the last text taken.
        stream->m_Written += stream->m_Queue.size();
        stream->m_Queue.clear();
        stream->m_QueuedBytes = 0;
        stream->m_bLineOpen = stream->m_bTakenLineOpen;
        stream->m_Changed.notify_all();
    }
}

void ConsoleEndLines()
{
    try
    {
        SConsole& console = State();
        const ConsoleLock lock;
        for (SStream* stream : {&console.m_Out, &console.m_Err})
        {
            if (stream->m_bLineOpen && IsTerminal(stream->m_Fd))
                Enqueue(*stream, "\n", true);
        }
    }
    catch (const std::exception&)
    {
        // A line end that could not be queued leaves only the terminal's line open; a refused allocation
        // is the process's to end on.
        RethrowShortage();
    }
}

bool ConsoleDrain(std::FILE* stream, std::chrono::milliseconds limit)
{
    SStream& out = StreamOf(stream);
    std::unique_lock<std::mutex> lock = LockAtEnd();
    return lock.owns_lock() && AwaitWriter(out, lock, 0, limit);
}

void ConsoleSayOffered(std::FILE* stream, std::uint64_t number, std::chrono::milliseconds limit)
{
    SStream& out = StreamOf(stream);
    std::unique_lock<std::mutex> lock = LockAtEnd();
    if (number == 0 || !lock.owns_lock() || out.m_bGone.load() || out.m_Written >= number)
        return;
    const std::uint64_t firstQueued = out.m_Queued - out.m_Queue.size() + 1;
    if (number < firstQueued)
    {
        // The writer has taken the words and writes them: they are written once, by it.
        AwaitWriter(out, lock, number, limit);
        return;
    }
    // Still queued (a writer the system has not let run): taken back, with what was queued before them,
    // and written here, in order, while the lock keeps the writer from taking anything after them.
    const auto taken = static_cast<std::ptrdiff_t>(number - firstQueued + 1);
    bool bWritten = true;
#ifndef _WIN32
    // A descriptor with no room (a full pipe nobody reads) is not waited for: the words are in the log.
    pollfd room{out.m_Fd, POLLOUT, 0};
    const bool bRoom = poll(&room, 1, 0) == 1 && (room.revents & POLLOUT) != 0;
#else
    const bool bRoom = true;
#endif
    for (auto it = out.m_Queue.begin(); it != out.m_Queue.begin() + taken; ++it)
    {
        if (bRoom && bWritten)
            bWritten = WriteAll(out.m_Fd, *it);
        out.m_QueuedBytes -= it->size();
    }
    out.m_Queue.erase(out.m_Queue.begin(), out.m_Queue.begin() + taken);
    out.m_Written += static_cast<std::uint64_t>(taken);
    if (!bWritten)
        MarkGone(out);
    out.m_Changed.notify_all();
}

bool ConsoleGone(std::FILE* stream)
{
    return StreamOf(stream).m_bGone.load();
}

} // namespace talv
