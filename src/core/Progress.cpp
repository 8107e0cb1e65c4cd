#include "core/Progress.h"

#include "core/DateTime.h"

#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iomanip>
#include <iostream>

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
// The percentage last written, so that an unchanged value is not written again: steps of a
// parallel loop may store the fraction far more often than its two decimals change.
std::mutex g_PrintMutex;
char g_Printed[16] = {};
std::size_t g_PrintedLength = 0;

void ForgetPrinted()
{
    std::lock_guard<std::mutex> lock(g_PrintMutex);
    g_PrintedLength = 0;
}
} // namespace

void Progress::Store(double fraction)
{
    m_Progress = std::clamp(fraction, 0.0, 1.0);
    if (!m_bVerbose)
        return;

    // The percentage with two decimals, as fixed notation on a stream gives it.
    char text[16];
    const auto [end, ec] =
        std::to_chars(text, text + sizeof(text), 100.0 * m_Progress, std::chars_format::fixed, 2);
    const auto length = static_cast<std::size_t>(end - text);
    std::lock_guard<std::mutex> lock(g_PrintMutex);
    if (ec != std::errc() || (length == g_PrintedLength && std::memcmp(text, g_Printed, length) == 0))
        return;
    std::memcpy(g_Printed, text, length);
    g_PrintedLength = length;
    // The carriage return lets the next value overwrite this one; the flush shows it at once
    // instead of with the next full line.
    std::cout << ' ' << std::fixed << std::setprecision(2) << 100.0 * m_Progress << "%\r" << std::flush;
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
    fmt::print("Time elapsed: {} s\n", seconds);
    return seconds;
}

std::int64_t GetTime()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

} // namespace talv
