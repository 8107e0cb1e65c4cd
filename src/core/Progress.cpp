#include "core/Progress.h"

#include "core/Console.h"
#include "core/DateTime.h"
#include "core/OutOfMemory.h"
#include "core/os/OS.h"

#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace talv
{

std::string Progress::m_RunTitle;
double Progress::m_Progress = 0.0;
std::uint32_t Progress::m_Counter = 0;
std::mutex Progress::m_Mutex;
bool Progress::m_bVerbose = false;
bool Progress::m_bIsBusy = false;
bool Progress::m_bUseDialog = false;

void Progress::SetTitle(const std::string& title)
{
    m_RunTitle = title;
}

std::string Progress::GetTitle()
{
    return m_RunTitle;
}

namespace
{
// What was last written, so that an unchanged value is not written again: steps of a parallel
// loop may store the fraction far more often than its two decimals change.
std::mutex g_PrintMutex;
char g_Printed[16] = {};
std::size_t g_PrintedLength = 0;
// Standard output is a terminal: percentages overwrite each other on one line. Otherwise they
// are written a tenth at a time on lines of their own, so a log file or a pipe reads cleanly.
bool g_bTerminal = false;
// Characters of a percentage standing on the terminal's current line (0: none).
std::size_t g_OnLine = 0;
// Pipe or file: the last tenth written and the fraction last seen.
int g_PrintedTenth = 0;
double g_LastFraction = 0.0;

void ForgetPrinted()
{
    std::lock_guard<std::mutex> lock(g_PrintMutex);
    g_PrintedLength = 0;
    g_PrintedTenth = 0;
    g_LastFraction = 0.0;
    g_bTerminal = os::StdoutIsTerminal();
}

// Writes the text on standard output, the stream the log entries go through, and flushes it, so
// the value shows now and in its place among them. Output that cannot be written is dropped: the
// progress display must not end a computation.
void Show(fmt::string_view text)
{
    try
    {
        talv::ConsolePrint(stdout, "{}", text);
        std::fflush(stdout);
    }
    catch (const std::exception&)
    {
        // A refused allocation is no console failure: the run ends on it.
        RethrowShortage();
    }
}

// Prints the fraction as the console's kind asks; called with g_PrintMutex held.
void Print(double fraction)
{
    // The percentage with two decimals, as fixed notation on a stream gives it.
    char text[16];
    const auto [end, ec] =
        std::to_chars(text, text + sizeof(text), 100.0 * fraction, std::chars_format::fixed, 2);
    if (ec != std::errc())
        return;
    const auto length = static_cast<std::size_t>(end - text);
    const std::string_view percent(text, length);
    if (g_bTerminal)
    {
        if (length == g_PrintedLength && std::memcmp(text, g_Printed, length) == 0)
            return;
        std::memcpy(g_Printed, text, length);
        g_PrintedLength = length;
        // The carriage return lets the next value overwrite this one.
        Show(fmt::format(" {}%\r", percent));
        g_OnLine = length + 2;
    }
    else
    {
        // A fraction below the last one belongs to a new computation: its tenths count afresh.
        if (fraction < g_LastFraction)
            g_PrintedTenth = 0;
        g_LastFraction = fraction;
        const int tenth = static_cast<int>(std::floor(fraction * 10.0 + 1e-9));
        if (tenth <= g_PrintedTenth)
            return;
        g_PrintedTenth = tenth;
        Show(fmt::format(" {}%\n", percent));
    }
}
} // namespace

void Progress::Store(double fraction)
{
    m_Progress = std::clamp(fraction, 0.0, 1.0);
    if (!m_bVerbose)
        return;
    std::lock_guard<std::mutex> lock(g_PrintMutex);
    Print(m_Progress);
}

void Progress::ClearConsoleLine()
{
    std::lock_guard<std::mutex> lock(g_PrintMutex);
    if (g_OnLine == 0)
        return;
    Show(fmt::format("\r{:{}}\r", "", g_OnLine));
    g_OnLine = 0;
    // The next value is shown again below whatever comes now.
    g_PrintedLength = 0;
}

bool Progress::SetProgress(double fraction)
{
    Store(fraction);
    return true;
}

bool Progress::SetProgress(std::uint32_t done, std::uint32_t total)
{
    // The total is taken as a signed 32-bit number, as the callers count in int.
    const auto signedTotal = static_cast<std::int32_t>(total);
    const double denominator = signedTotal == 0 ? 1.0 : static_cast<double>(signedTotal);
    Store(static_cast<double>(done) / denominator);
    return true;
}

bool Progress::SetProgressCounter(std::uint32_t total)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const std::uint32_t count = ++m_Counter;
    const double fraction = static_cast<double>(count) / (total == 0 ? 1.0 : static_cast<double>(total));
    if (fraction > 1.0)
        return true;
    Store(fraction);
    return true;
}

double Progress::GetProgress()
{
    return m_Progress;
}

void Progress::SetIsBusy(bool busy)
{
    ForgetPrinted();
    m_bIsBusy = busy;
    m_Progress = 0.0;
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Counter = 0;
}

bool Progress::GetIsBusy()
{
    return m_bIsBusy;
}

void Progress::SetIsVerbose(bool verbose)
{
    ForgetPrinted();
    m_bVerbose = verbose;
}

void Progress::SetDisplayDialog(bool useDialog)
{
    m_bUseDialog = useDialog;
}

Stopwatch::Stopwatch()
{
    Start();
}

void Stopwatch::Start()
{
    m_Start = Clock::now();
}

void Stopwatch::Tic()
{
    Start();
}

double Stopwatch::Elapsed() const
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - m_Start).count();
    return static_cast<double>(ns) / 1e9;
}

double Stopwatch::Restart()
{
    const double seconds = Elapsed();
    m_Start = m_LastRestart = Clock::now();
    return seconds;
}

std::string Stopwatch::ElapsedStr() const
{
    return TimeString(Elapsed());
}

std::string Stopwatch::RestartStr()
{
    return TimeString(Restart());
}

double Stopwatch::Toc()
{
    const double seconds = Restart();
    talv::ConsolePrint("Time elapsed: {} s\n", seconds);
    return seconds;
}

std::int64_t GetTime()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

} // namespace talv
