// The console's one writer: flushed after every text, and a closed console never fails the run.

#include "core/Console.h"

#include <atomic>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace talv
{

namespace
{

std::atomic<bool> g_bOutGone{false};
std::atomic<bool> g_bErrGone{false};

std::atomic<bool>& GoneFlag(std::FILE* stream)
{
    return stream == stderr ? g_bErrGone : g_bOutGone;
}

// The stream's descriptor now writes to the null device: whatever else writes it later (the standard
// C++ streams, a library) succeeds and goes nowhere.
void MarkGone(std::FILE* stream)
{
    GoneFlag(stream) = true;
#ifndef _WIN32
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0)
    {
        dup2(null, fileno(stream));
        close(null);
    }
#endif
    std::clearerr(stream);
}

} // namespace

void ConsoleWrite(std::string_view text, std::FILE* stream)
{
    if (GoneFlag(stream).load())
        return;
    const bool bWritten = (text.empty() || std::fwrite(text.data(), 1, text.size(), stream) == text.size()) &&
                          std::fflush(stream) == 0;
    if (!bWritten)
        MarkGone(stream);
}

bool ConsoleGone(std::FILE* stream)
{
    return GoneFlag(stream).load();
}

} // namespace talv
