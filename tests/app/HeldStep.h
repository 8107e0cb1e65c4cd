#pragma once
// Test helper: a run of the program built to hold itself at a named step of the run
// (TALV_PAUSING_PROGRAM, tests/pausing/PauseAt.cpp, the steps in core/StepHook.h), held there until the test
// lets it go: a stop sent meanwhile lands at that very moment, however slow or busy the machine.

#include "FolderWatch.h"
#include "ProgramRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace talv::test
{

/// The program built to hold itself at a step, with `args`.
inline std::vector<std::string> PausingProgram(std::vector<std::string> args)
{
    args.insert(args.begin(), TALV_PAUSING_PROGRAM);
    return args;
}

/// Whether signal `sig` waits for process `pid` (to the process or to one of its threads); false once the
/// process is gone.
inline bool SignalPending(pid_t pid, int sig)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    const unsigned long long bit = 1ull << (sig - 1);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(proc + "/task", ec), last; !ec && it != last;
         it.increment(ec))
    {
        std::istringstream status(ReadProcFile(it->path() / "status"));
        for (std::string line; std::getline(status, line);)
        {
            if ((line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) &&
                (std::stoull(line.substr(7), nullptr, 16) & bit) != 0)
                return true;
        }
    }
    return false;
}

/// The `occurrence`-th step `step` of a run whose detail holds `text` (any detail when empty), where the
/// run is held.
class HeldStep
{
public:
    HeldStep(std::string step, std::string text = {}, int occurrence = 1)
        : m_Step(std::move(step)), m_Text(std::move(text)), m_Occurrence(occurrence)
    {
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_Ends) != 0)
            m_Ends[0] = m_Ends[1] = -1;
        // The program's end is passed on to it; this process lets it go once the program has started.
        else
            fcntl(m_Ends[1], F_SETFD, 0);
    }
    ~HeldStep()
    {
        for (const int end : m_Ends)
        {
            if (end >= 0)
                close(end);
        }
    }
    HeldStep(const HeldStep&) = delete;
    HeldStep& operator=(const HeldStep&) = delete;

    bool Open() const { return m_Ends[0] >= 0; }

    /// Holds the run again at the first step `step` after the first hold was let go: a stop the first hold
    /// saw taken is carried out before the run goes past it (AwaitStopHandled).
    HeldStep& Then(std::string step)
    {
        m_Then = std::move(step);
        return *this;
    }

    /// What the child sets just before the program starts (a `prepare` of Started or BackgroundProgram):
    /// the step to hold, and the socket.
    std::function<void()> Prepare() const
    {
        const EnvChanges env{{"TALV_PAUSE_AT", m_Step},
                             {"TALV_PAUSE_TEXT", m_Text},
                             {"TALV_PAUSE_OCCURRENCE", std::to_string(m_Occurrence)},
                             {"TALV_PAUSE_FD", std::to_string(m_Ends[1])},
                             {"TALV_PAUSE_THEN", m_Then}};
        return [env]() { SetEnvironment(env); };
    }

    /// Once the program has started: its end of the socket is its own alone, so that its end shows here.
    void Started()
    {
        if (m_Ends[1] >= 0)
            close(m_Ends[1]);
        m_Ends[1] = -1;
    }

    /// Waits until the program is held at the step: true; false when it ended without reaching it (or after
    /// `seconds`, a guard against a run that never gets there, not a measure of speed).
    bool Reached(int seconds = 300) { return Await('P', seconds); }

    /// Sends `sig` to the held process `pid` and waits until its stop thread has handled the stop (true), or
    /// the process ended on it (false): for a step that holds nothing the stop waits for.
    bool StopHandled(pid_t pid, int sig, int seconds = 300)
    {
        kill(pid, sig);
        return AwaitStopHandled(seconds);
    }

    /// Waits until the stop thread has handled a stop (true; one it handled before counts), or the process
    /// ended (false).
    bool AwaitStopHandled(int seconds = 300)
    {
        if (m_StopsHandled > 0)
        {
            --m_StopsHandled;
            return true;
        }
        return Await('S', seconds);
    }

    /// Sends `sig` to the held process `pid` and waits until its stop thread has taken it: for a step inside
    /// what a stop waits for (the outputs moving), where the stop is handled once the run is let go. False
    /// when it was not taken (after `seconds`, a guard).
    bool StopTaken(pid_t pid, int sig, int seconds = 300)
    {
        kill(pid, sig);
        return WaitUntil([pid, sig]() { return !SignalPending(pid, sig); }, seconds, 1);
    }

    /// Lets the held program go on.
    void Release()
    {
        const char go = 'G';
        if (m_Ends[0] >= 0)
            send(m_Ends[0], &go, 1, MSG_NOSIGNAL);
    }

private:
    // Reads until the program says `what` (true), or its end of the socket is closed (false).
    bool Await(char what, int seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (m_Ends[0] >= 0)
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd ready{m_Ends[0], POLLIN, 0};
            if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) == 0)
                return false;
            char said = 0;
            const ssize_t n = recv(m_Ends[0], &said, 1, 0);
            if (n == 0 || (n < 0 && errno != EINTR))
                return false;
            if (n == 1 && said == what)
                return true;
            if (n == 1 && said == 'S')
                ++m_StopsHandled;
        }
        return false;
    }

    std::string m_Step;
    std::string m_Text;
    int m_Occurrence;
    std::string m_Then;
    int m_StopsHandled = 0; ///< stops the program said it handled while this waited for another word
    int m_Ends[2] = {-1, -1};
};

} // namespace talv::test
