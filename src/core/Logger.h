#pragma once
// The one process-wide log: every entry goes as one time-stamped line to the log file, is echoed on the
// console (unless silenced) and is handed to registered receivers.

#include "core/EndWait.h"
#include "core/FileLock.h"
#include "core/WriteStream.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>

namespace talv
{

/// Entry kinds; the value decides the prefix, the console colour and whether the entry is shown.
enum class eLogType : int
{
    Normal = 0,      ///< "  "
    FileOnly = 1,    ///< "  ", log file only
    Verbose = 2,     ///< "  ", only when verbose is on
    Error = 3,       ///< "Error! ", remembered as last log, flushes the file
    Note = 4,        ///< " Note: "
    Warning = 5,     ///< "Warning: ", remembered as last log
    Development = 6, ///< "Development: "
    ToDo = 7,        ///< "To Do: "
};

inline constexpr const char* DEFAULT_LOG_FILE_NAME = "TALVLogFile.txt";

/// The prefix of an entry of the kind in the log ("Error! ", "Warning: ", …).
const char* EntryPrefix(eLogType kind);

/// Why the last open of a log file failed.
enum class eLogOpenFailure
{
    None,             ///< the last open succeeded
    NotOpened,        ///< the file cannot be opened, or is no file a log is written to
    HeldByAnotherRun, ///< another live run is writing it (Logger::LogHolder: its process)
};

/// Receiver of every log entry (kind and text without prefix). Owned by whoever registers it.
class LoggerCallback
{
public:
    virtual ~LoggerCallback() = default;
    virtual void Receive(eLogType kind, std::string text) = 0;
};

class Logger
{
public:
    /// The process-wide logger, built on first use.
    static Logger& Instance();

    Logger();
    explicit Logger(const std::string& filename);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    /// Opens a log file. The same file already open stays open with its contents. The first open of a
    /// path in this process replaces its contents; a later open of the same path appends to it. On
    /// failure prints "Could not open log file." and returns false.
    /// A log is written by one run at a time: the file is locked (FileLock) before it is opened, and a
    /// file another process holds is refused before anything is written (OpenFailure says so; nothing
    /// is printed). The lock of the last log opened is kept after Close and HoldEntries, and given up
    /// only when another file is opened, so that a batch whose runs share one log never lets it go. The
    /// null device is never locked, nor a file whose file system takes no lock. Once a stop has come,
    /// nothing is opened (core/Stop.h, CreateUnlessStopped).
    bool Create(const std::string& filename = DEFAULT_LOG_FILE_NAME);
    void Close();
    /// Closes the log file; until the next Create (or Close), entries reach the console and the
    /// receivers and are kept, and no file is opened for them. Create writes the kept entries to the
    /// file it opens first. A run holds its log this way until it knows the file may be written.
    void HoldEntries();
    bool IsHoldingEntries() const;
    std::string LogName() const;
    /// Why the last open of a log file failed (None after one that succeeded); HoldEntries clears it.
    eLogOpenFailure OpenFailure() const;
    /// The system's error of the last open of a log file that the system refused (errno); 0 otherwise.
    int OpenError() const;
    /// The process writing the log that the last open was refused (HeldByAnotherRun); 0 when unknown.
    long LogHolder() const;
    /// The full name of the log whose lock this logger holds; empty when it holds none.
    std::string LockedLogName() const;
    /// True when a write to the log file (or its flush or close) failed since the file was opened or
    /// entries were held: a full disc, the file-size limit, a device that refuses data. The failure is
    /// reported once on the console, with the system's reason, when it happens; the entries go on
    /// reaching the console.
    bool WriteFailed() const;
    /// A file the log never opens (the configuration being run): an open of a name that resolves to it
    /// prints "Log - {} is the configuration being run; the log is not written to it" and fails, so the
    /// entries reach the console only. An empty name protects nothing.
    void ProtectFile(const std::string& filename);
    /// The error entries (prefix included) that no log file holds: written while entries were held and
    /// never written to a file, or after a write to the file failed. Emptied when held entries reach a
    /// file and when a new run's entries are held.
    std::vector<std::string> UnfiledErrors() const;

    void Pause() { m_bPaused = true; }
    void Resume() { m_bPaused = false; }
    void ToScreen(bool on) { m_bLogToScreen = on; }
    bool IsLoggingToScreen() const { return m_bLogToScreen; }
    void SetIsDisplayTime(bool on) { m_bDisplayTime = on; }
    void SetIsVerbose(bool on) { m_bVerbose = on; }
    void SetFlushes(bool on) { m_bFlushes = on; }
    bool IsVerbose() const { return m_bVerbose; }
    bool Flushes() const { return m_bFlushes; }
    /// The text of the last error or warning entry, prefix included.
    std::string GetLastLog() const;
    /// How many error entries were made since the logger was built (paused or not, with or without a
    /// file): a run compares it before and after to know whether it logged an error.
    std::uint64_t ErrorCount() const { return m_ErrorCount; }

    void RegisterCallback(LoggerCallback* receiver);
    /// Removes the first occurrence of the receiver; nothing when absent.
    void ClearCallback(LoggerCallback* receiver);
    void ClearAllCallbacks();

    /// Writes one entry of a kind (trailing white space removed).
    void WriteEntry(eLogType kind, std::string text);
    /// Writes one prepared line in a 24-bit RGB colour (0xF5F5F5: no colour).
    void WriteEntry(std::string text, std::uint32_t colour, bool fileOnly);

    /// Writes the values, each followed by one blank, as one entry; flushes the file after an error. A
    /// refused allocation is thrown on (std::bad_alloc), never written as a cut entry: the string stream
    /// takes it as its bad bit.
    template <typename... Args> void Log(eLogType kind, const Args&... args)
    {
        std::ostringstream text;
        ((text << args << ' '), ...);
        if (text.bad())
            throw std::bad_alloc();
        WriteEntry(kind, text.str());
        if (kind == eLogType::Error)
            Flush();
    }

    void Flush();

    /// Writes a stop's entry (prefix included) to the log file alone: the open one, else, with
    /// `bIntoClosedLog`, appended to the last log this logger closed and still holds the lock of. Opens
    /// no default file and never writes the console (the stop says it on standard error). The stop's
    /// entry is the log's last: an entry written before it came goes before it, and every later one is
    /// dropped, on the console too. Nothing is allocated: a process that ends for want of memory writes
    /// its words here. The write lock is waited for a second at most, and not by the thread holding it:
    /// without it the entry is appended in one write to the file through the lock's own descriptor (an
    /// entry under way as the stop came may then come after it), so it is never lost.
    void WriteStopEntry(std::string_view line, bool bIntoClosedLog);

private:
    /// Create, once the gate of what a run makes is passed.
    bool CreateLocked(const std::string& filename);
    bool OpenFile(const std::string& filename);
    /// Opens the default file for an entry when no log is open; says on the console when another run
    /// holds it (the caller holds the write mutex).
    bool OpenDefaultFile();
    /// Notes and reports a failed write once (the caller holds the write mutex).
    void CheckWritten();
    /// Closes the file and drops the kept entries; with bHold, later entries are kept (the caller holds
    /// the write mutex).
    void CloseFile(bool bHold);
    void WriteEntry(std::string text, std::uint32_t colour, bool fileOnly, bool bError);
    void PrintToConsole(const std::string& stamp, const std::string& text, std::uint32_t colour);

    std::atomic<bool> m_bFileOpen{false}; ///< read without the write lock by a stop's entry
    bool m_bHtml = false;
    bool m_bCanUseColours = true; ///< taken from os::CanUseFmtColors when the logger is built
    std::string m_LogName;
    std::string m_Protected;
    WriteStream m_File; ///< keeps the system's reason for a write it refused
    FileLock m_Lock;    ///< the lock of the last log opened, kept until another one is opened
    /// The lock's descriptor, appending to the log it locks (-1: none): a stop's entry reaches the log
    /// through it without the write lock (WriteStopEntry).
    std::atomic<int> m_StopFd{-1};
    eLogOpenFailure m_OpenFailure = eLogOpenFailure::None;
    int m_OpenError = 0;
    long m_Holder = 0; ///< the process holding a log refused for that reason; 0 unknown
    mutable HolderKnownMutex m_WriteMutex;
    std::mutex m_ConsoleMutex; ///< held while an entry is echoed, taken before m_WriteMutex is let go
    std::atomic<bool> m_bPaused{false};
    std::atomic<bool> m_bStopWritten{false}; ///< a stop's entry was written: nothing more is
    std::atomic<bool> m_bDisplayTime{true};
    std::atomic<bool> m_bVerbose{false};
    std::atomic<bool> m_bLogToScreen{true};
    std::atomic<bool> m_bFlushes{true};
    std::atomic<std::uint64_t> m_ErrorCount{0};
    /// Set when opening the default file for an entry failed; cleared by Create and Close, so the
    /// notice is printed once rather than before every entry.
    bool m_bImplicitOpenFailed = false;
    bool m_bHolding = false;
    /// Set by Close: an entry after it opens no default file (until Create or HoldEntries).
    bool m_bClosed = false;
    std::vector<std::string> m_UnfiledErrors;
    bool m_bWriteFailed = false;
    std::vector<std::string> m_Held; ///< time-stamped lines kept while holding
    std::string m_LastLog;
    std::vector<LoggerCallback*> m_Callbacks;
    mutable std::mutex m_StateMutex; ///< guards the file state, the last log and the receiver list
};

/// While one lives, the error entries its thread makes are written as warnings: for a step the run goes
/// on without when it fails (a file it may do without that cannot be read), so that the log of a run
/// that succeeds holds no "Error!". Scopes nest.
class ErrorsAsWarnings
{
public:
    ErrorsAsWarnings();
    ~ErrorsAsWarnings();
    ErrorsAsWarnings(const ErrorsAsWarnings&) = delete;
    ErrorsAsWarnings& operator=(const ErrorsAsWarnings&) = delete;
    /// True while a scope lives on the calling thread.
    static bool Active();
};

/// Who writes a log that another process holds: "another run (process 4242)", or "another run" when its
/// process is not known (0).
std::string AnotherRun(long holder);

void UseLogFile(bool use);
void PauseLogging();
void ResumeLogging();
void CloseLog();
std::string GetLastLog();
/// Echo log entries on the console or not (`--silent` turns it off).
void LogToScreen(bool on);
/// True when the process-wide log exists and echoes nothing on the console (a silent run); read without
/// making the log or allocating, for a process that ends on a shortage.
bool ScreenSilenced();
/// Called from the program's pre-initialisation, before anything is made, with what its command line
/// asks: the process-wide log, when made, holds its entries until a run's log is opened (Logger::Create),
/// so that an entry made before then (the words of a refusal met at start) is written over no file; with
/// `bSilent` (`-s`), it echoes nothing on the console, and ScreenSilenced is true from here, before the
/// log is made. Nothing is allocated.
void StartLogForProgram(bool bSilent);
/// The process-wide log once it is made (Logger::Instance); null before. The end of a process (a stop, a
/// shortage) takes the log from here, never making it: a refusal met while it is made must not wait for
/// its making.
Logger* MadeLogger();
/// Whether the process-wide log has a file open for the entries now; read without its lock, for the end
/// of a process.
bool MadeLogHasFile();
/// `text` in a 24-bit RGB console colour, each line wrapped on its own so that the colour is reset
/// before every line end; empty lines stay without sequences.
std::string ColourLines(const std::string& text, std::uint32_t colour);
bool CheckHtmlExtension(const std::string& filename);
bool WriteHtmlHeader(std::ofstream& file);
bool WriteHtmlFooter(std::ofstream& file);

/// A coordinate or angle as a log line shows it with `decimals` decimals (a negative count: fmt's
/// shortest form): a value that would show as a signed zero ("-0.000", "-0") becomes 0, so that an
/// exact zero turned into -0 (or -1e-17) by a rotation reads as 0.
inline double LogValue(double v, int decimals = -1)
{
    if (decimals < 0)
        return v + 0.0;
    return std::abs(v) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : v;
}

namespace detail
{
void LogFormatted(eLogType kind, fmt::string_view format, fmt::format_args args);
}

/// Format the values into the "{}" placeholders of `format` and write one entry of the matching kind.
template <typename... T> void LogEntryFmt(fmt::format_string<T...> format, T&&... args)
{
    detail::LogFormatted(eLogType::Normal, format, fmt::make_format_args(args...));
}
template <typename... T> void LogEntryVerboseFmt(fmt::format_string<T...> format, T&&... args)
{
    detail::LogFormatted(eLogType::Verbose, format, fmt::make_format_args(args...));
}
template <typename... T> void LogErrorFmt(fmt::format_string<T...> format, T&&... args)
{
    detail::LogFormatted(eLogType::Error, format, fmt::make_format_args(args...));
}
template <typename... T> void LogNote(fmt::format_string<T...> format, T&&... args)
{
    detail::LogFormatted(eLogType::Note, format, fmt::make_format_args(args...));
}
template <typename... T> void LogWarningFmt(fmt::format_string<T...> format, T&&... args)
{
    detail::LogFormatted(eLogType::Warning, format, fmt::make_format_args(args...));
}

} // namespace talv
