#include "core/Logger.h"

#include "core/Console.h"
#include "core/DateTime.h"
#include "core/EndWait.h"
#include "core/Files.h"
#include "core/OutOfMemory.h"
#include "core/Progress.h"
#include "core/StepHook.h"
#include "core/Stop.h"
#include "core/StringUtilities.h"
#include "core/SystemReason.h"
#include "core/os/OS.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <set>
#include <thread>

#include <fmt/color.h>
#include <fmt/format.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace talv
{

namespace
{
constexpr std::uint32_t NO_COLOUR = 0xF5F5F5;
constexpr std::uint32_t STAMP_COLOUR = 0x708090;
// Log paths opened by this process. The first open of a path replaces its contents; later opens append,
// so a batch that reopens one log file per configuration keeps the earlier runs' entries.
// The set is made on first use and never destroyed, so that entries written by static initialisers or
// destructors of other units still find it.
std::mutex g_OpenedLogsMutex;

std::set<std::string>& OpenedLogs()
{
    static auto* s_Opened = new std::set<std::string>();
    return *s_Opened;
}

bool OpenedBefore(const std::string& fullName)
{
    std::lock_guard lock(g_OpenedLogsMutex);
    return OpenedLogs().count(fullName) > 0;
}

void RememberOpened(const std::string& fullName)
{
    std::lock_guard lock(g_OpenedLogsMutex);
    OpenedLogs().insert(fullName);
}

// A path remembered for an open that did not come about: its next open still replaces the contents.
void ForgetOpened(const std::string& fullName)
{
    std::lock_guard lock(g_OpenedLogsMutex);
    OpenedLogs().erase(fullName);
}

// Runs `write` on the log's stream. A refusal met inside it is taken by the stream (its bad bit set, the
// entry cut where it stood), and would be said as a failed write or not at all: the stream is made good
// again, the cut line ended, and the refusal thrown on, for the run to end on it.
template <typename Write> void WriteNoRefusal(WriteStream& file, Write write)
{
    const std::uint64_t before = RefusedAllocations();
    write();
    if (RefusedAllocations() == before)
        return;
    file.clear();
    file << '\n';
    file.flush();
    throw std::bad_alloc();
}

#ifdef _WIN32
WORD ConsoleAttribute(std::uint32_t colour)
{
    switch (colour)
    {
    case 0x00BFFF:
        return FOREGROUND_GREEN | FOREGROUND_BLUE;
    case 0xFF0000:
        return FOREGROUND_RED | FOREGROUND_INTENSITY;
    case 0xFFDAB9:
        return FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
    case 0xFFFF00:
        return FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY;
    default:
        return FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE | FOREGROUND_INTENSITY;
    }
}
#endif
// Appends a stop's entry (its stamp, its line and a line end) to the file open on `fd` in one write, which
// the system does not interleave with another's append; nothing when there is no descriptor (-1).
void AppendStopEntry(int fd, std::string_view stamp, std::string_view line)
{
    if (fd < 0)
        return;
#ifndef _WIN32
    char end = '\n';
    iovec parts[] = {{const_cast<char*>(stamp.data()), stamp.size()},
                     {const_cast<char*>(line.data()), line.size()},
                     {&end, 1}};
    ssize_t written = 0;
    do
        written = ::writev(fd, parts, 3);
    while (written < 0 && errno == EINTR);
#endif
}
} // namespace

const char* EntryPrefix(eLogType kind)
{
    switch (kind)
    {
    case eLogType::Error:
        return "Error! ";
    case eLogType::Note:
        return " Note: ";
    case eLogType::Warning:
        return "Warning: ";
    case eLogType::Development:
        return "Development: ";
    case eLogType::ToDo:
        return "To Do: ";
    case eLogType::Normal:
    case eLogType::FileOnly:
    case eLogType::Verbose:
        return "  ";
    }
    return "";
}

namespace
{
// The process-wide log once it is made, for ScreenSilenced.
std::atomic<Logger*> g_MadeLog{nullptr};
// Whether the process-wide log has a file open for the entries, for the end of a process.
std::atomic<bool> g_bMadeLogHasFile{false};

// The log's write lock, held by the calling thread while the holder lives (and let go and taken again as a
// unique lock is); the lock knows its holder, so that an end on that thread never waits for it.
using LogLock = std::unique_lock<HolderKnownMutex>;

// Notes whether `log`'s file is open, when it is the process-wide log.
void NoteFileOpen(const Logger* log, bool bOpen)
{
    if (log == g_MadeLog.load())
        g_bMadeLogHasFile = bOpen;
}
// Set from the program's pre-initialisation (StartLogForProgram), before any object is made.
std::atomic<bool> g_bSilentFromStart{false};
std::atomic<bool> g_bHoldFromStart{false};
} // namespace

Logger& Logger::Instance()
{
    static Logger logger;
    // Published once made: an end met while it is made (a refusal in its making) passes over it.
    if (g_MadeLog.load(std::memory_order_relaxed) == nullptr)
        g_MadeLog.store(&logger);
    return logger;
}

Logger* MadeLogger()
{
    return g_MadeLog.load();
}

bool MadeLogHasFile()
{
    return g_bMadeLogHasFile.load();
}

Logger::Logger() : Logger(DEFAULT_LOG_FILE_NAME) {}

Logger::Logger(const std::string& filename)
    : m_bCanUseColours(os::CanUseFmtColors()), m_LogName(FullPathName(filename)),
      m_bLogToScreen(!g_bSilentFromStart.load()), m_bHolding(g_bHoldFromStart.load())
{
}

Logger::~Logger()
{
    Close();
    m_StopFd = -1;
}

bool Logger::Create(const std::string& filename)
{
    bool bOpened = false;
    // Opening a log makes or empties a file: once a stop has come, nothing is opened (the earlier log
    // stays as it was). The gate is taken before the write lock, as the stop takes them.
    const bool bNoStop = CreateUnlessStopped([&]() { bOpened = CreateLocked(filename); });
    if (!bNoStop)
    {
        const LogLock lock(m_WriteMutex);
        m_OpenFailure = eLogOpenFailure::NotOpened;
    }
    return bOpened;
}

bool Logger::CreateLocked(const std::string& filename)
{
    const LogLock lock(m_WriteMutex);
    m_bImplicitOpenFailed = false;
    if (!OpenFile(filename))
        return false;
    m_bClosed = false;
    if (m_bHolding)
    {
        WriteNoRefusal(m_File,
                       [this]()
                       {
                           for (const std::string& line : m_Held)
                               m_File << line << '\n';
                           m_File.flush();
                       });
        CheckWritten();
        m_Held.clear();
        m_bHolding = false;
        // The held errors are in the file now.
        if (!m_bWriteFailed)
            m_UnfiledErrors.clear();
    }
    return true;
}

void Logger::HoldEntries()
{
    const LogLock lock(m_WriteMutex);
    CloseFile(true);
}

bool Logger::IsHoldingEntries() const
{
    const LogLock lock(m_WriteMutex);
    return m_bHolding;
}

bool Logger::WriteFailed() const
{
    const LogLock lock(m_WriteMutex);
    return m_bWriteFailed;
}

void Logger::CheckWritten()
{
    if (m_bWriteFailed || !m_bFileOpen || m_File.good())
        return;
    m_bWriteFailed = true;
    try
    {
        // The system's reason where it gave one ("file too large (the file-size limit is 58 KiB)");
        // a full disc is the likely cause of a refusal without one.
        const int error = m_File.Error();
        const std::string what = fmt::format("writing the log file {} failed", m_LogName);
        talv::ConsolePrint(stderr,
                           "Log - {}; the entries that follow are on the console only, and a run whose "
                           "outputs are not yet in place fails (log.file)\n",
                           error != 0 ? RefusedText(what, error) : what + " (a full disc?)");
    }
    catch (const std::exception&)
    {
        // Standard error cannot be written either; the failure is still kept for the exit code. A
        // refused allocation is no such failure: the run ends on it.
        RethrowShortage();
    }
}

void Logger::ProtectFile(const std::string& filename)
{
    const LogLock lock(m_WriteMutex);
    m_Protected = filename;
}

bool Logger::OpenFile(const std::string& filename)
{
    m_OpenFailure = eLogOpenFailure::NotOpened;
    m_OpenError = 0;
    m_Holder = 0;
    // The notices below are for the console only: a silent run (-s) says nothing but its one failure
    // line on standard error.
    if (SameFile(filename, m_Protected))
    {
        if (m_bLogToScreen)
            talv::ConsolePrint("Log - {} is the configuration being run; the log is not written to it\n",
                               filename);
        return false;
    }
    // Opening a pipe waits for a reader for ever, and a device takes the entries nowhere a user reads
    // them: an existing log must be a regular file, or the null device for a log thrown away on purpose.
    if (IsSpecialFile(filename) && !SameFile(filename, "/dev/null"))
    {
        if (m_bLogToScreen)
            talv::ConsolePrint(
                "Log - {} is not a regular file (a pipe or a device is not written); the log is not "
                "written to it\n",
                filename);
        return false;
    }
    m_bHtml = CheckHtmlExtension(filename);
    const std::string fullName = FullPathName(filename);
    if (m_bFileOpen && m_File.good())
    {
        if (fullName == m_LogName)
        {
            m_OpenFailure = eLogOpenFailure::None;
            return true;
        }
        m_File.close();
        m_bFileOpen = false;
        NoteFileOpen(this, false);
    }

    // The lock comes before the open, which may empty the file: a log another run writes is left as it
    // is. A file this process holds already (the log of the batch's previous run) shares that lock.
    FileLock lock;
    if (!SameFile(filename, "/dev/null"))
        lock = FileLock(PathFromName(filename));
    if (lock.State() == eFileLock::HeldByAnotherRun)
    {
        m_OpenFailure = eLogOpenFailure::HeldByAnotherRun;
        m_Holder = lock.Holder();
        return false;
    }
    // Everything the open allocates is made before the file is emptied, so that a refusal on the way leaves
    // an earlier log as it was: the name kept, the path, the record of the paths opened, and the stream's
    // buffer (WriteStream::open empties the file last).
    bool bOpenedBefore = false;
    std::string logName;
    try
    {
        // Named once the lock has made the file: a name resolves to its full path only when the file
        // is there, and the same log opened again must be known by the same name.
        logName = FullPathName(filename);
        bOpenedBefore = OpenedBefore(logName);
        // Always appending, emptied on its first open: the stream writes where a stop's entry appended
        // through the lock's descriptor ends (WriteStopEntry), never over it.
        const auto mode = std::ios::out | std::ios::binary | std::ios::app |
                          (bOpenedBefore ? std::ios::openmode() : std::ios::trunc);
        const std::filesystem::path path = PathFromName(filename);
        RememberOpened(logName);
        errno = 0;
        m_File.open(path, mode);
    }
    catch (...)
    {
        if (!bOpenedBefore)
            ForgetOpened(logName);
        lock.DropMadeFile();
        throw;
    }
    if (!m_File.is_open())
    {
        m_OpenError = errno;
        if (!bOpenedBefore)
            ForgetOpened(logName);
        // A refused open leaves no new file: the lock's own, made empty, goes.
        lock.DropMadeFile();
        if (m_bLogToScreen)
            talv::ConsolePrint("Could not open log file.\n");
        m_bFileOpen = false;
        NoteFileOpen(this, false);
        return false;
    }
    m_bFileOpen = true;
    NoteFileOpen(this, true);
    m_OpenFailure = eLogOpenFailure::None;
    // The same log opened again within a run keeps its failure: it is said once, and the run still
    // knows of it. Another log starts with none.
    if (logName != m_LogName)
        m_bWriteFailed = false;
    m_LogName = std::move(logName);
    // The descriptor of the lock given up may close with it: no stop's entry is written through it then.
    m_StopFd = -1;
    m_Lock = std::move(lock);
    m_StopFd = m_Lock.AppendDescriptor();
    return true;
}

bool Logger::OpenDefaultFile()
{
    if (OpenFile(DEFAULT_LOG_FILE_NAME))
        return true;
    if (m_OpenFailure == eLogOpenFailure::HeldByAnotherRun && m_bLogToScreen)
        talv::ConsolePrint("Log - {} is being written by {}; the entries are on the console only\n",
                           DEFAULT_LOG_FILE_NAME, AnotherRun(m_Holder));
    return false;
}

void Logger::Close()
{
    const LogLock lock(m_WriteMutex);
    CloseFile(false);
    // The run's log is closed: a later entry reaches the console only, never a default file.
    m_bClosed = true;
}

std::vector<std::string> Logger::UnfiledErrors() const
{
    const LogLock lock(m_WriteMutex);
    return m_UnfiledErrors;
}

void Logger::CloseFile(bool bHold)
{
    if (m_bFileOpen)
    {
        m_File.close();
        CheckWritten();
    }
    // Entries held for a new run start with no failure of the run before.
    if (bHold)
    {
        m_OpenFailure = eLogOpenFailure::None;
        m_Holder = 0;
        m_bWriteFailed = false;
        m_bClosed = false;
        m_UnfiledErrors.clear();
    }
    m_bFileOpen = false;
    NoteFileOpen(this, false);
    m_bImplicitOpenFailed = false;
    m_bHolding = bHold;
    m_Held.clear();
}

std::string Logger::LogName() const
{
    const LogLock lock(m_WriteMutex);
    return m_LogName;
}

eLogOpenFailure Logger::OpenFailure() const
{
    const LogLock lock(m_WriteMutex);
    return m_OpenFailure;
}

int Logger::OpenError() const
{
    const LogLock lock(m_WriteMutex);
    return m_OpenError;
}

long Logger::LogHolder() const
{
    const LogLock lock(m_WriteMutex);
    return m_Holder;
}

std::string Logger::LockedLogName() const
{
    const LogLock lock(m_WriteMutex);
    // The lock is taken over only by a log that opened, which names m_LogName.
    return m_Lock.Held() ? m_LogName : std::string();
}

std::string Logger::GetLastLog() const
{
    std::lock_guard lock(m_StateMutex);
    return m_LastLog;
}

void Logger::RegisterCallback(LoggerCallback* receiver)
{
    std::lock_guard lock(m_StateMutex);
    m_Callbacks.push_back(receiver);
}

void Logger::ClearCallback(LoggerCallback* receiver)
{
    std::lock_guard lock(m_StateMutex);
    const auto it = std::find(m_Callbacks.begin(), m_Callbacks.end(), receiver);
    if (it != m_Callbacks.end())
        m_Callbacks.erase(it);
}

void Logger::ClearAllCallbacks()
{
    std::lock_guard lock(m_StateMutex);
    m_Callbacks.clear();
}

void Logger::Flush()
{
    const LogLock lock(m_WriteMutex);
    if (m_bFileOpen)
    {
        m_File.flush();
        CheckWritten();
    }
}

namespace
{
thread_local int t_ErrorsAsWarnings = 0;
}

ErrorsAsWarnings::ErrorsAsWarnings()
{
    ++t_ErrorsAsWarnings;
}

ErrorsAsWarnings::~ErrorsAsWarnings()
{
    --t_ErrorsAsWarnings;
}

bool ErrorsAsWarnings::Active()
{
    return t_ErrorsAsWarnings > 0;
}

void Logger::WriteEntry(eLogType kind, std::string text)
{
    text = rtrim(std::move(text));
    if (kind == eLogType::Error && ErrorsAsWarnings::Active())
        kind = eLogType::Warning;

    std::vector<LoggerCallback*> receivers;
    {
        std::lock_guard lock(m_StateMutex);
        receivers = m_Callbacks;
    }
    for (LoggerCallback* receiver : receivers)
        receiver->Receive(kind, text);

    if (kind == eLogType::Verbose && !m_bVerbose)
        return;
    std::uint32_t colour = NO_COLOUR;
    bool remember = false;
    switch (kind)
    {
    case eLogType::Error:
        colour = 0xFF0000;
        remember = true;
        ++m_ErrorCount;
        break;
    case eLogType::Note:
        colour = 0xFFDAB9;
        break;
    case eLogType::Warning:
        colour = 0xFFFF00;
        remember = true;
        break;
    case eLogType::Development:
        colour = 0xFFA500;
        break;
    case eLogType::ToDo:
        colour = 0x00BFFF;
        break;
    default:
        break;
    }
    std::string line = EntryPrefix(kind) + text;
    if (remember)
    {
        std::lock_guard lock(m_StateMutex);
        m_LastLog = line;
    }
    WriteEntry(std::move(line), colour, kind == eLogType::FileOnly, kind == eLogType::Error);
    StepReached("log entry", text);
}

void Logger::WriteEntry(std::string text, std::uint32_t colour, bool fileOnly)
{
    WriteEntry(std::move(text), colour, fileOnly, false);
}

void Logger::WriteEntry(std::string text, std::uint32_t colour, bool fileOnly, bool bError)
{
    LogLock lock(m_WriteMutex);
    // A paused logger writes nothing, and opens nothing for it; nor does one that wrote a stop's entry.
    const auto bWritesNothing = [this]() { return m_bPaused || m_bStopWritten; };
    if (bWritesNothing())
        return;
    // An entry with no file open opens the default file, unless the run's log was closed. When that
    // fails the entry still reaches the console, and the attempt is not repeated until the next Create
    // or Close. The open passes the gate of everything a run makes, taken before the write lock.
    const auto bOpensDefault = [this]()
    { return !m_bFileOpen && !m_bHolding && !m_bClosed && !m_bImplicitOpenFailed; };
    if (bOpensDefault())
    {
        lock.unlock();
        const bool bNoStop = CreateUnlessStopped(
            [&]()
            {
                const LogLock openLock(m_WriteMutex);
                if (bOpensDefault() && !bWritesNothing() && !OpenDefaultFile())
                    m_bImplicitOpenFailed = true;
            });
        lock.lock();
        if (!bNoStop)
            m_bImplicitOpenFailed = true;
        if (bWritesNothing())
            return;
    }

    const std::string stamp = DateTimeString(false, true) + " | ";
    bool bFiled = false;
    if (m_bFileOpen && m_File.good())
    {
        WriteNoRefusal(m_File,
                       [&]()
                       {
                           m_File << stamp << text << '\n';
                           if (m_bFlushes)
                               m_File.flush();
                       });
        CheckWritten();
        bFiled = !m_bWriteFailed;
    }
    else if (m_bHolding)
    {
        m_Held.push_back(stamp + text);
    }
    // Kept while no log file holds them, for a silent run's failure to say why.
    constexpr std::size_t kMaxUnfiled = 20;
    if (bError && !bFiled && m_UnfiledErrors.size() < kMaxUnfiled)
        m_UnfiledErrors.push_back(text);
    if (fileOnly || !m_bLogToScreen)
        return;
    // The console is written outside the file's lock, so that a console that does not take its text
    // holds up no one who needs the file (a stop writing its entry). Its own lock, taken before the
    // file's is let go, keeps the entries in the file's order.
    const std::lock_guard consoleLock(m_ConsoleMutex);
    lock.unlock();
    PrintToConsole(stamp, text, colour);
}

void Logger::WriteStopEntry(std::string_view line, bool bIntoClosedLog)
{
    // The time stamp is put together on the stack, and the entry written from there.
    char stamp[64];
    std::size_t n = DateTimeText(false, true, stamp, sizeof(stamp) - 3);
    for (const char c : {' ', '|', ' '})
        stamp[n++] = c;
    // The lock is waited for a moment (EndWait.h), and not at all by the thread that holds it (a refusal in
    // a noexcept step while an entry was written). Without it the entry still reaches the file, appended in
    // one write through the lock's own descriptor: an entry under way as the stop came may then follow it.
    LogLock lock(m_WriteMutex, std::defer_lock);
    if (!m_WriteMutex.LockForEnd(EndDeadline()))
    {
        m_bStopWritten = true;
        if (m_bFileOpen || bIntoClosedLog)
            AppendStopEntry(m_StopFd.load(), {stamp, n}, line);
        return;
    }
    lock = LogLock(m_WriteMutex, std::adopt_lock);
    // Set under the lock the entries take: an entry past its check is in the file before this one.
    m_bStopWritten = true;
    if (m_bFileOpen && m_File.good())
    {
        m_File.write(stamp, static_cast<std::streamsize>(n));
        m_File.write(line.data(), static_cast<std::streamsize>(line.size()));
        m_File.put('\n');
        m_File.flush();
        CheckWritten();
        return;
    }
    // The log this run closed last is still this run's while it holds the log's lock.
    if (bIntoClosedLog)
        AppendStopEntry(m_StopFd.load(), {stamp, n}, line);
}

void Logger::PrintToConsole(const std::string& stamp, const std::string& text, std::uint32_t colour)
{
    // The line is composed first and written in one piece; the text is never used as a format
    // string, so braces in it print as they are.
    try
    {
        // A progress percentage standing on the terminal's line is blanked: the entry gets a line
        // of its own.
        Progress::ClearConsoleLine();
        if (m_bCanUseColours)
        {
            std::string line;
            if (m_bDisplayTime)
                line += ColourLines(stamp, STAMP_COLOUR);
            if (colour == NO_COLOUR)
                line += text;
            else
                line += ColourLines(text, colour);
            line += '\n';
            talv::ConsolePrint("{}", line);
            return;
        }
#ifdef _WIN32
        const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        std::fflush(stdout);
        SetConsoleTextAttribute(out, ConsoleAttribute(colour));
#endif
        if (m_bDisplayTime)
            talv::ConsolePrint("{}{}\n", stamp, text);
        else
            talv::ConsolePrint("{}\n", text);
#ifdef _WIN32
        std::fflush(stdout);
        SetConsoleTextAttribute(out,
                                FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE | FOREGROUND_INTENSITY);
#endif
    }
    catch (const std::exception&)
    {
        // Standard output cannot be written; the log file still has the entry. A refused allocation is
        // no such failure: the run ends on it.
        RethrowShortage();
    }
}

std::string ColourLines(const std::string& text, std::uint32_t colour)
{
    std::string out;
    std::size_t begin = 0;
    while (true)
    {
        const std::size_t lineEnd = std::min(text.find('\n', begin), text.size());
        if (lineEnd > begin)
            out += fmt::format(fmt::fg(fmt::rgb(colour)), "{}",
                               std::string_view(text).substr(begin, lineEnd - begin));
        if (lineEnd == text.size())
            return out;
        out += '\n';
        begin = lineEnd + 1;
    }
}

std::string AnotherRun(long holder)
{
    return holder > 0 ? fmt::format("another run (process {})", holder) : std::string("another run");
}

void UseLogFile(bool use)
{
    if (use)
        Logger::Instance().Resume();
    else
        Logger::Instance().Pause();
}

void PauseLogging()
{
    Logger::Instance().Pause();
}

void ResumeLogging()
{
    Logger::Instance().Resume();
}

void CloseLog()
{
    Logger::Instance().Close();
}

std::string GetLastLog()
{
    return Logger::Instance().GetLastLog();
}

void LogToScreen(bool on)
{
    g_bSilentFromStart = !on;
    Logger::Instance().ToScreen(on);
}

void StartLogForProgram(bool bSilent)
{
    g_bSilentFromStart = bSilent;
    g_bHoldFromStart = true;
}

bool ScreenSilenced()
{
    if (g_bSilentFromStart.load())
        return true;
    const Logger* log = g_MadeLog.load();
    return log != nullptr && !log->IsLoggingToScreen();
}

bool CheckHtmlExtension(const std::string& /*filename*/)
{
    return false;
}

bool WriteHtmlHeader(std::ofstream& /*file*/)
{
    return true;
}

bool WriteHtmlFooter(std::ofstream& /*file*/)
{
    return true;
}

namespace detail
{
void LogFormatted(eLogType kind, fmt::string_view format, fmt::format_args args)
{
    std::string text;
    try
    {
        text = fmt::vformat(format, args);
    }
    catch (const fmt::format_error&)
    {
        // A value whose formatter refuses its specification: keep the message text itself. Any other
        // failure (memory refused) is the run's, and goes on its way.
        text.assign(format.data(), format.size());
    }
    // The text is whole: no stream of its own is needed to write it.
    Logger::Instance().WriteEntry(kind, std::move(text));
    if (kind == eLogType::Error)
        Logger::Instance().Flush();
}
} // namespace detail

} // namespace talv
