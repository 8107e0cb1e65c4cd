// Test-only: linked into a variant of the program (talvorin_pausing) that holds the thread reaching a
// named step of the run (core/StepHook.h) until the test lets it go, so that a test acts at that very
// moment however slow or busy the machine. The shipped program has none of this.
//
// TALV_PAUSE_AT=step names the step; TALV_PAUSE_TEXT=text, when given, takes only a step whose detail (a
// log entry's text, the run's step, a configuration's name) holds it; TALV_PAUSE_OCCURRENCE=n holds at the
// n-th step that matches (the first when not given); TALV_PAUSE_THEN=step holds the run again at the first
// such step once the first hold was let go (where a stop taken meanwhile is carried out). TALV_PAUSE_FD=fd is
// a connected socket whose other end the test holds: at the step the program writes "P" on it and waits until
// the test writes a byte back, or closes its end. Each stop the stop thread has handled writes "S" (the
// process may end at once after it; the socket's end then shows that). Only the thread at the step waits:
// every other one, the stop thread among them, goes on, so that a stop sent while the run is held is handled
// as it would be at that moment. Nothing here allocates, and the settings are read at the first step, which
// comes before the program's static objects are made ("first instant").

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace
{

struct SSettings
{
    const char* m_Step = nullptr;
    const char* m_Text = nullptr;
    unsigned long m_Occurrence = 1;
    int m_Fd = -1;
    const char* m_Then = nullptr;
};

SSettings g_Settings;
std::atomic<bool> g_bRead{false};
std::atomic<unsigned long> g_Matched{0};
// 1 once the first hold was let go, 2 once the step after it was taken.
std::atomic<int> g_Holds{0};
// The program's environment as it started: at its own first step the C library has not yet set up its
// own (getenv finds nothing), so it is read from the system's copy.
char g_Environment[1 << 18];

// The value of `name` in the environment read; null when it is not set.
const char* Setting(std::size_t size, const char* name)
{
    const std::size_t length = std::strlen(name);
    for (std::size_t at = 0; at < size; at += std::strlen(g_Environment + at) + 1)
    {
        if (std::strncmp(g_Environment + at, name, length) == 0 && g_Environment[at + length] == '=')
            return g_Environment + at + length + 1;
    }
    return nullptr;
}

// Read at the program's own first step ("first instant"), or else before its static objects are made:
// before any other thread exists, once.
const SSettings& Settings()
{
    if (!g_bRead.load(std::memory_order_acquire))
    {
        std::size_t size = 0;
        const int fd = open("/proc/self/environ", O_RDONLY | O_CLOEXEC);
        for (ssize_t n = 1; fd >= 0 && n > 0 && size<sizeof(g_Environment) - 1; size += n> 0
                                ? static_cast<std::size_t>(n)
                                : 0)
            n = read(fd, g_Environment + size, sizeof(g_Environment) - 1 - size);
        if (fd >= 0)
            close(fd);
        g_Environment[size] = '\0';
        g_Settings.m_Step = Setting(size, "TALV_PAUSE_AT");
        const char* text = Setting(size, "TALV_PAUSE_TEXT");
        g_Settings.m_Text = text != nullptr && *text != '\0' ? text : nullptr;
        if (const char* n = Setting(size, "TALV_PAUSE_OCCURRENCE"))
            g_Settings.m_Occurrence = std::strtoul(n, nullptr, 10);
        if (const char* fd = Setting(size, "TALV_PAUSE_FD"))
        {
            g_Settings.m_Fd = static_cast<int>(std::strtol(fd, nullptr, 10));
            // No outside program the run starts gets it.
            if (g_Settings.m_Fd >= 0)
                fcntl(g_Settings.m_Fd, F_SETFD, FD_CLOEXEC);
        }
        g_Settings.m_Then = Setting(size, "TALV_PAUSE_THEN");
        g_bRead.store(true, std::memory_order_release);
    }
    return g_Settings;
}

__attribute__((constructor(101))) void ReadSettings()
{
    Settings();
}

void Say(int fd, char what)
{
    while (send(fd, &what, 1, MSG_NOSIGNAL) < 0 && errno == EINTR)
    {
    }
}

// Says "P" and waits until the test lets the thread go (a byte, or its end closed).
void Hold(int fd)
{
    Say(fd, 'P');
    char go = 0;
    while (recv(fd, &go, 1, 0) < 0 && errno == EINTR)
    {
    }
}

} // namespace

extern "C" void TalvPauseAt(const char* step, const char* detail, std::size_t size)
{
    const SSettings& settings = Settings();
    if (settings.m_Fd < 0)
        return;
    if (std::strcmp(step, "stop handled") == 0)
    {
        Say(settings.m_Fd, 'S');
        return;
    }
    int once = 1;
    if (settings.m_Then != nullptr && std::strcmp(step, settings.m_Then) == 0 &&
        g_Holds.compare_exchange_strong(once, 2))
    {
        Hold(settings.m_Fd);
        return;
    }
    if (settings.m_Step == nullptr || std::strcmp(step, settings.m_Step) != 0)
        return;
    if (settings.m_Text != nullptr &&
        (detail == nullptr || memmem(detail, size, settings.m_Text, std::strlen(settings.m_Text)) == nullptr))
        return;
    if (g_Matched.fetch_add(1) + 1 != settings.m_Occurrence)
        return;
    Hold(settings.m_Fd);
    g_Holds.store(1);
}
