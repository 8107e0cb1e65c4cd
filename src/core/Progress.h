#pragma once
// Process-wide progress of the current computation, and a steady-clock stopwatch.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace talv
{

/// One progress state per process (static members only). While verbose, stored fractions are
/// printed on standard output and flushed at once. On a terminal each fraction whose percentage
/// differs from the one last printed is printed as " 25.00%\r", overwriting the previous one.
/// In a pipe or a file only the first fraction of each new tenth is printed, as " 25.00%\n" on a
/// line of its own (a fraction below the one before starts the count of tenths again). Switching
/// verbose or busy forgets the last value, so the next one is printed whatever it is, and looks
/// again at whether standard output is a terminal.
class Progress
{
public:
    Progress() = default;

    static void SetTitle(const std::string& title);
    static std::string GetTitle();
    /// Stores the fraction clamped to [0, 1].
    static bool SetProgress(double fraction);
    /// Stores done / total clamped to [0, 1]; a total of 0 counts as 1.
    static bool SetProgress(std::uint32_t done, std::uint32_t total);
    /// One more step of `total` finished (callable from several threads at once). Counts past
    /// the total leave the stored fraction as it is.
    static bool SetProgressCounter(std::uint32_t total);
    static double GetProgress();
    /// Stores the busy flag; resets the fraction and the step counter to 0.
    static void SetIsBusy(bool busy);
    static bool GetIsBusy();
    static void SetIsVerbose(bool verbose);
    static void SetDisplayDialog(bool useDialog);
    /// Blanks a percentage standing on the terminal's current line, so that the console output
    /// that follows (a log entry) starts on a clean line. Nothing when none is shown.
    static void ClearConsoleLine();

private:
    static void Store(double fraction);

    static std::string m_RunTitle;
    static double m_Progress;
    static std::uint32_t m_Counter;
    static std::mutex m_Mutex;
    static bool m_bVerbose;
    static bool m_bIsBusy;
    static bool m_bUseDialog;
};

/// Wall time on the steady clock, from construction or the last start.
class Stopwatch
{
public:
    Stopwatch();

    void Start();
    void Tic();
    /// Seconds since the start.
    double Elapsed() const;
    /// Seconds since the start; then starts again from now.
    double Restart();
    /// Elapsed() as text (TimeString).
    std::string ElapsedStr() const;
    /// Restart() as text (TimeString).
    std::string RestartStr();
    /// Restart(), also printing "Time elapsed: {} s" on standard output.
    double Toc();

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point m_Start{};
    Clock::time_point m_LastRestart{};
};

/// Current system-clock time in milliseconds since 1970-01-01 00:00:00 UTC.
std::int64_t GetTime();

} // namespace talv
