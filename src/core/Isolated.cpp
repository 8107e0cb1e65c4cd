/*
 * Forks a child that runs the given work and writes its result into a pipe, while the parent
 * collects the bytes under a time and a size limit. The parent stops reading at the end of the
 * pipe or at a limit, kills the child if it stopped early, and then waits for its exit status.
 * Bytes are handed back only when the pipe ended normally and the child left with status 0.
 */
#include "core/Isolated.h"

#include "core/OS.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <exception>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

// Present only in sanitizer builds: a fuzzing engine registers a callback there that would write
// its own crash report from the child.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace talv::os
{

namespace
{

// A pipe can take a large result in several parts, so `done` marks where the next write starts.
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

[[noreturn]] void RunChild(int fd, const std::function<bool(std::string&)>& work)
{
    // Descriptors other threads opened (the pipes of other isolated work among them) would
    // otherwise stay open here and keep their readers waiting.
    if (fd > STDERR_FILENO + 1)
        ::close_range(STDERR_FILENO + 1, unsigned(fd) - 1, 0);
    ::close_range(unsigned(fd) + 1, ~0U, 0);
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL})
        std::signal(sig, SIG_DFL);
    // Without this, writing after the parent has closed its end would kill the child by signal;
    // now the write fails and WriteAll returns false.
    std::signal(SIGPIPE, SIG_IGN);
    if (__sanitizer_set_death_callback != nullptr)
        __sanitizer_set_death_callback(nullptr);
    bool ok = false;
    std::string result;
    try
    {
        ok = work(result);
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
                            std::chrono::milliseconds limit, std::uint64_t maxBytes)
{
    SIsolatedResult out;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return out;
    const pid_t pid = ::fork();
    if (pid < 0)
    {
        ::close(fds[0]);
        ::close(fds[1]);
        return out;
    }
    if (pid == 0)
    {
        ::close(fds[0]);
        // Never returns, so the child cannot run on into the parent's code below.
        RunChild(fds[1], work);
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
        // Waits in steps of at most a second, which also keeps the value within an int: with 2500
        // ms left, a silent child is polled for about 1000, 1000 and 500 ms.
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
        // The end can be seen here only because the parent closed its own copy of the write end
        // after the fork.
        if (n <= 0)
            break; // end of the result (or a broken pipe): the exit status tells which
        // Tested before the append, so `data` never exceeds the limit: with 90 bytes held and a
        // limit of 100, 10 more are accepted and 20 are not.
        if (data.size() + std::uint64_t(n) > maxBytes)
        {
            stopped = eIsolatedOutcome::TooLarge;
            break;
        }
        data.append(buffer, std::size_t(n));
    }
    ::close(fds[0]);
    // Killed before the wait, which could otherwise last as long as the work does.
    if (stopped != eIsolatedOutcome::Done)
        ::kill(pid, SIGKILL);
    const int status = WaitForChild(pid);
    // The parent's own reason comes first, since the SIGKILL it sent would otherwise be read as a
    // crash.
    if (stopped != eIsolatedOutcome::Done)
    {
        out.m_Outcome = stopped;
    }
    else if (status != -1 && WIFSIGNALED(status))
    {
        out.m_Outcome = eIsolatedOutcome::Crashed;
        out.m_Signal = WTERMSIG(status);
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
