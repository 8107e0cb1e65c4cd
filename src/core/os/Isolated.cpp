#include "core/os/Isolated.h"

#include "core/os/Child.h"
#include "core/os/ControlGroup.h"
#include "core/os/MemoryBudget.h"
#include "core/os/OS.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <exception>
#include <new>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Present only in sanitizer builds: a fuzzing engine registers a callback there that would write
// its own crash report from the child.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace talv::os
{

namespace
{

bool WriteAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size())
    {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

// Exit status of a child whose work ran out of its memory, and of one whose work met a size beyond what a
// container can hold.
constexpr int kNoMemoryStatus = 117;
constexpr int kLengthStatus = 118;

// Limits the address space to what is mapped now plus `extra` bytes: relative to the present size so
// that a sanitizer build, which has reserved terabytes before the child existed, can still run.
void LimitMemory(std::uint64_t extra)
{
    const std::uint64_t mapped = MappedBytes().value_or(0);
    if (extra == 0 || mapped == 0)
        return;
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0)
        return;
    const std::uint64_t wanted = mapped + extra;
    if (limit.rlim_max != RLIM_INFINITY && wanted > limit.rlim_max)
        return;
    limit.rlim_cur = rlim_t(wanted);
    ::setrlimit(RLIMIT_AS, &limit);
}

// Makes the child the first the kernel ends when the memory group is full: the work that outgrew the room,
// not the process that waits for it. Plain system calls only (the child of a process with other threads).
void FirstToEndForMemory()
{
    const int fd = ::open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    static constexpr char kMost[] = "1000";
    [[maybe_unused]] const ssize_t written = ::write(fd, kMost, sizeof(kMost) - 1);
    ::close(fd);
}

// Ends the child as out of memory at the first allocation refused, before a library that catches the
// refusal can turn it into a failure of its own (an importer returns "no scene").
void EndForMemory()
{
    ::_exit(kNoMemoryStatus);
}

[[noreturn]] void RunChild(int fd, const std::function<bool(std::string&)>& work, std::uint64_t maxMemory)
{
    // Descriptors other threads opened (the pipes of other isolated work among them) would
    // otherwise stay open here and keep their readers waiting.
    if (fd > STDERR_FILENO + 1)
        ::close_range(STDERR_FILENO + 1, unsigned(fd) - 1, 0);
    ::close_range(unsigned(fd) + 1, ~0U, 0);
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL})
        std::signal(sig, SIG_DFL);
    std::signal(SIGPIPE, SIG_IGN);
    if (__sanitizer_set_death_callback != nullptr)
        __sanitizer_set_death_callback(nullptr);
    LimitMemory(maxMemory);
    FirstToEndForMemory();
    std::set_new_handler(EndForMemory);
    bool ok = false;
    std::string result;
    try
    {
        ok = work(result);
    }
    catch (const std::bad_alloc&)
    {
        ::close(fd);
        ::_exit(kNoMemoryStatus);
    }
    catch (const std::length_error&)
    {
        ::close(fd);
        ::_exit(kLengthStatus);
    }
    catch (...)
    {
        ok = false;
    }
    ok = ok && WriteAll(fd, result);
    ::close(fd);
    ::_exit(ok ? 0 : 1);
}

} // namespace

SIsolatedResult RunIsolated(const std::function<bool(std::string& result)>& work,
                            std::chrono::milliseconds limit, std::uint64_t maxBytes, std::uint64_t maxMemory,
                            const SIsolatedHead& head)
{
    SIsolatedResult out;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
    {
        out.m_Error = errno;
        out.m_bNoPipe = true;
        return out;
    }
    // Read before the child exists: a rise after it has ended is a kill of the group's.
    const std::uint64_t groupKills = MemoryOomKills();
    // Owned as an outside program is: a stop or the end of this process ends it.
    StopAction stop;
    int error = 0;
    const pid_t pid = ForkOwnedChild(stop, error);
    if (pid < 0)
    {
        ::close(fds[0]);
        ::close(fds[1]);
        out.m_Outcome = error == ECANCELED ? eIsolatedOutcome::Stopped : eIsolatedOutcome::NoProcess;
        out.m_Error = error;
        return out;
    }
    if (pid == 0)
    {
        ::close(fds[0]);
        RunChild(fds[1], work, maxMemory);
    }
    ::close(fds[1]);

    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string data;
    char buffer[65536];
    eIsolatedOutcome stopped = eIsolatedOutcome::Done;
    while (true)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
        {
            stopped = eIsolatedOutcome::TimedOut;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, int(std::min<std::int64_t>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR)
        {
            stopped = eIsolatedOutcome::Failed;
            break;
        }
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(fds[0], buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // end of the result (or a broken pipe): the exit status tells which
        if (data.size() + std::uint64_t(n) > maxBytes)
        {
            stopped = eIsolatedOutcome::TooLarge;
            break;
        }
        const bool looked = data.size() >= head.m_Bytes;
        data.append(buffer, std::size_t(n));
        if (head.m_Look && !looked && data.size() >= head.m_Bytes)
        {
            const std::optional<std::uint64_t> whole =
                head.m_Look(std::string_view(data).substr(0, head.m_Bytes));
            if (!whole)
            {
                stopped = eIsolatedOutcome::Refused;
                break;
            }
            if (*whole > maxBytes)
            {
                stopped = eIsolatedOutcome::TooLarge;
                break;
            }
            data.reserve(std::size_t(*whole));
        }
    }
    ::close(fds[0]);
    if (stopped != eIsolatedOutcome::Done)
        ::kill(pid, SIGKILL);
    // Its number is free once it is reaped: a stop no longer ends it by that number (nor needs to).
    stop.Release();
    const int status = WaitForChild(pid);
    if (stopped != eIsolatedOutcome::Done)
    {
        out.m_Outcome = stopped;
    }
    else if (status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL &&
             MemoryOomKills() > groupKills)
    {
        out.m_Outcome = eIsolatedOutcome::NoMemory;
        out.m_bGroupKill = true;
        // The limit that was met, as it is now: it may have fallen since the caller counted its room.
        out.m_GroupAtKill = ControlGroupLimit(eGroupResource::Memory);
    }
    else if (status != -1 && WIFSIGNALED(status))
    {
        out.m_Outcome = eIsolatedOutcome::Crashed;
        out.m_Signal = WTERMSIG(status);
    }
    else if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == kNoMemoryStatus)
    {
        out.m_Outcome = eIsolatedOutcome::NoMemory;
    }
    else if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == kLengthStatus)
    {
        out.m_Outcome = eIsolatedOutcome::Length;
    }
    else if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
    {
        out.m_Outcome = eIsolatedOutcome::Done;
        out.m_Data = std::move(data);
    }
    else
    {
        out.m_Outcome = eIsolatedOutcome::Failed;
    }
    return out;
}

} // namespace talv::os
