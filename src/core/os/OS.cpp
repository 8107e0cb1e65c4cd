#include "core/os/OS.h"

#include "core/Console.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/Stop.h"
#include "core/StopWords.h"
#include "core/SystemReason.h"
#include "core/os/Child.h"

#include <fmt/core.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <mutex>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>
#include <thread>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace talv::os
{

namespace
{
// The command-line convention: NO_COLOR set to any non-empty text turns colour off.
bool NoColorRequested()
{
    const char* noColor = std::getenv("NO_COLOR");
    return noColor != nullptr && noColor[0] != '\0';
}
} // namespace

#ifdef _WIN32
// The Windows build is not made or tested on this project's machines; these branches keep
// to the few calls that build needs.

bool Init()
{
    SetConsoleOutputCP(65001);
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(out, &mode))
        SetConsoleMode(out, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    return true;
}

bool StdoutIsTerminal()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

bool CanUseFmtColors()
{
    if (NoColorRequested())
        return false;
    DWORD mode = 0;
    const DWORD wanted = ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
    if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) && (mode & wanted) == wanted)
        return true;
    return std::getenv("VisualStudioVersion") != nullptr;
}

#else

bool Init()
{
    return true;
}

bool StdoutIsTerminal()
{
    return isatty(STDOUT_FILENO) == 1;
}

bool CanUseFmtColors()
{
    // Colour sequences only for a terminal: a pipe or a file gets plain text.
    return !NoColorRequested() && StdoutIsTerminal();
}

#endif

unsigned GetMemoryUsedMB()
{
#ifdef _WIN32
    return 0;
#else
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    return static_cast<unsigned>(usage.ru_maxrss / 1024); // ru_maxrss is in kilobytes
#endif
}

bool CheckMemory()
{
    return true;
}

bool CanRunGui()
{
    return std::getenv("DISPLAY") != nullptr;
}

std::pair<std::string, std::string> GetComputerUserNames()
{
    std::string user;
    std::string computer;
#ifndef _WIN32
    // getlogin_r fails without a controlling terminal (services, CI): then the password
    // database names the effective user. A failed call leaves the name empty.
    char login[257] = {};
    if (getlogin_r(login, sizeof(login) - 1) == 0)
        user = login;
    if (user.empty())
    {
        passwd pwd{};
        passwd* found = nullptr;
        char buffer[4096];
        if (getpwuid_r(geteuid(), &pwd, buffer, sizeof(buffer), &found) == 0 && found != nullptr &&
            found->pw_name != nullptr)
            user = found->pw_name;
    }
    // A user ID with no entry in the database (as containers often start a process) is named by its
    // number, as the system gives it.
    if (user.empty())
        user = std::to_string(geteuid());
    char host[65] = {};
    if (gethostname(host, sizeof(host) - 1) == 0)
        computer = host; // a truncated name may lack its terminator; the last byte stays 0
#endif
    return {user, computer};
}

std::string GetSharedLibraryLocation()
{
    namespace fs = std::filesystem;
#ifndef _WIN32
    // The kernel's link names the program file itself, whatever name or PATH entry started it.
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.is_absolute())
        return exe.parent_path().string();

    // Without /proc: ask the dynamic loader, which knows the name the program was started by.
    static const int s_Anchor = 0;
    Dl_info info{};
    if (dladdr(&s_Anchor, &info) != 0 && info.dli_fname != nullptr)
        return fs::path(info.dli_fname).parent_path().string();
#endif
    return {};
}

std::string CpuInformation()
{
    return "Unknown CPU";
}

std::uint64_t TotalSystemMemory()
{
#ifdef _WIN32
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
#else
    struct sysinfo info
    {
    };
    if (sysinfo(&info) != 0)
        return 0;
    return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
#endif
}

#ifndef _WIN32

namespace
{

bool IsExecutableFile(const std::string& name)
{
    struct stat st
    {
    };
    return stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(name.c_str(), X_OK) == 0;
}

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// Milliseconds left before the deadline for poll (-1: no deadline), at least 0.
int MillisecondsLeft(const Deadline& deadline)
{
    if (!deadline)
        return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now())
            .count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60000));
}

bool Passed(const Deadline& deadline)
{
    return deadline && std::chrono::steady_clock::now() >= *deadline;
}

// Reads everything from a descriptor until end of file, or until the deadline: false then.
bool ReadAllUntil(int fd, const Deadline& deadline, std::string& text)
{
    char chunk[4096];
    for (;;)
    {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, MillisecondsLeft(deadline));
        if (ready < 0 && errno != EINTR)
            return true; // the descriptor cannot be watched: what was read is all there is
        if (ready <= 0)
        {
            if (Passed(deadline))
                return false;
            continue;
        }
        const ssize_t n = read(fd, chunk, sizeof(chunk));
        if (n > 0)
            text.append(chunk, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            return true;
    }
}

// Waits for the child until the deadline; false when it is still running then.
bool WaitUntil(pid_t pid, const Deadline& deadline, int& status)
{
    if (!deadline)
    {
        status = WaitForChild(pid);
        return true;
    }
    for (;;)
    {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
        {
            if (done < 0)
                status = -1;
            return true;
        }
        if (Passed(deadline))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Closes every descriptor above standard error on exec, whatever flags it was opened with: no log file
// or other descriptor of this process stays open in a child. Async-signal-safe.
void CloseOnExecAbove2()
{
#ifdef SYS_close_range
    if (syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */) == 0)
        return;
#endif
    rlimit limit{};
    const long top = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                         ? static_cast<long>(std::min<rlim_t>(limit.rlim_cur, 1U << 20))
                         : 65536L;
    for (long fd = 3; fd < top; ++fd)
        fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
}

// Starts `path` with `args` and its standard output on `outFd`, as a child this process owns (Child.h):
// in a process group of its own, ended with the process however it dies, and by a stop through `stop`.
// Returns the child's id, or -1 with `error` set.
pid_t Spawn(const std::string& path, const std::vector<std::string>& args, const std::string& folder,
            int outFd, int closeFd, StopAction& stop, int& error)
{
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The child reports an error before its program runs through this pipe, closed by a successful exec.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
    {
        error = errno;
        return -1;
    }
    const pid_t pid = ForkOwnedChild(stop, error);
    if (pid == 0)
    {
        // Only async-signal-safe calls from here to exec.
        int failure = 0;
        // Standard input is the null device: in a process group of its own, a program that read the
        // terminal would be stopped by it.
        const int null = open("/dev/null", O_RDONLY);
        if (null < 0 || dup2(null, STDIN_FILENO) < 0 || dup2(outFd, STDOUT_FILENO) < 0 ||
            (!folder.empty() && chdir(folder.c_str()) != 0))
            failure = errno;
        if (null > STDERR_FILENO)
            close(null);
        if (failure == 0)
        {
            if (outFd != STDOUT_FILENO)
                close(outFd);
            close(closeFd);
            CloseOnExecAbove2();
            execve(path.c_str(), argv.data(), environ);
            failure = errno;
        }
        while (write(report[1], &failure, sizeof(failure)) < 0 && errno == EINTR)
        {
        }
        _exit(127);
    }
    close(report[1]);
    if (pid < 0)
    {
        close(report[0]);
        return -1;
    }
    int failure = 0;
    ssize_t got = 0;
    while ((got = read(report[0], &failure, sizeof(failure))) < 0 && errno == EINTR)
    {
    }
    close(report[0]);
    if (got == static_cast<ssize_t>(sizeof(failure)))
    {
        // Its number is free once it is reaped: the stop lets go of it first.
        stop.Release();
        WaitForChild(pid);
        error = failure;
        return -1;
    }
    error = 0;
    return pid;
}

} // namespace

std::vector<std::string> ProgramSearchFolders()
{
    std::string path;
    if (const char* env = std::getenv("PATH"))
        path = env;
    else
    {
        const std::size_t len = confstr(_CS_PATH, nullptr, 0);
        path.resize(len);
        if (len > 0)
        {
            confstr(_CS_PATH, path.data(), len);
            path.resize(len - 1);
        }
    }

    std::vector<std::string> folders;
    std::size_t start = 0;
    while (start <= path.size())
    {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        std::string folder = path.substr(start, end - start);
        start = end + 1;
        // An empty or relative entry would search the working folder: skip it.
        if (!folder.empty() && folder.front() == '/')
            folders.push_back(std::move(folder));
    }
    return folders;
}

std::optional<std::string> FindProgram(const std::string& name)
{
    if (name.empty())
        return std::nullopt;
    if (name.find('/') != std::string::npos)
        return IsExecutableFile(name) ? std::optional<std::string>(name) : std::nullopt;
    for (std::string candidate : ProgramSearchFolders())
    {
        if (candidate.back() != '/')
            candidate += '/';
        candidate += name;
        if (IsExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

bool RunExternal(const std::vector<std::string>& args, std::string& output, bool quiet)
{
    bool timedOut = false;
    return RunExternal(args, output, quiet, 0.0, timedOut);
}

SExternalRun RunExternalIn(const std::vector<std::string>& args, const std::string& folder, double timeLimit,
                           std::string& output)
{
    SExternalRun run;
    const std::string name = args.empty() ? std::string() : args.front();
    std::optional<std::string> path = FindProgram(name);
    if (!path && name.find('/') != std::string::npos)
        path = name; // let the start report why it cannot run (missing, not executable)
    const auto notStarted = [&](int error)
    {
        run.m_StartError = error;
        run.m_Status = (error == ENOENT ? 127 : 126) << 8; // the status a shell gives
        // ENOENT also stands for a working folder that does not exist.
        struct stat st
        {
        };
        const bool missing = error == ENOENT && (!path || stat(path->c_str(), &st) != 0);
        run.m_Failure =
            missing ? "was not found" : fmt::format("could not be started ({})", RefusalReason(error));
        output.clear();
        return run;
    };
    if (!path)
        return notStarted(ENOENT);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
    {
        run.m_StartError = errno;
        run.m_bNoProcess = true;
        run.m_Failure =
            fmt::format("could not be started ({})", RefusedText("no pipe could be made", run.m_StartError));
        return run;
    }

    int error = 0;
    StopAction stop;
    const pid_t pid = Spawn(*path, args, folder, fds[1], fds[0], stop, error);
    close(fds[1]);
    if (pid < 0)
    {
        close(fds[0]);
        if (error == EAGAIN || error == ENOMEM)
        {
            run.m_StartError = error;
            run.m_bNoProcess = true;
            run.m_Failure = fmt::format("could not be started ({})", RefusalReason(error));
            return run;
        }
        return notStarted(error);
    }

    Deadline deadline;
    if (timeLimit > 0.0)
        deadline = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(std::min(timeLimit, 1.0e9)));
    std::string collected;
    const bool readAll = ReadAllUntil(fds[0], deadline, collected);
    close(fds[0]);

    int status = 0;
    if (!readAll || !WaitUntil(pid, deadline, status))
    {
        // Past its time: the child is ended with every process it started and reaped, and what it
        // printed is kept.
        EndChildGroup(pid);
        status = WaitForChild(pid);
        run.m_bTimedOut = true;
    }
    output = std::move(collected);
    run.m_Status = status;
    run.m_bSucceeded = status == 0 && !run.m_bTimedOut;
    if (run.m_bSucceeded)
        return run;
    if (run.m_bTimedOut)
        run.m_Failure = "was ended when its time limit passed";
    else if (status == -1)
        run.m_Failure = "could not be waited for";
    else if (WIFSIGNALED(status))
        run.m_Failure = "was ended by " + EndingSignalText(WTERMSIG(status));
    else if (WIFEXITED(status))
        run.m_Failure = fmt::format("ended with exit status {}", WEXITSTATUS(status));
    else
        run.m_Failure = fmt::format("ended with wait status {}", status);
    return run;
}

bool RunExternal(const std::vector<std::string>& args, std::string& output, bool quiet, double timeLimit,
                 bool& timedOut)
{
    const SExternalRun run = RunExternalIn(args, std::string(), timeLimit, output);
    timedOut = run.m_bTimedOut;
    if (run.m_bSucceeded || run.m_bNoProcess)
        return run.m_bSucceeded;
    if (!quiet)
    {
        const std::string name = args.empty() ? std::string() : args.front();
        if (run.m_StartError == ENOENT && name.find('/') == std::string::npos)
            talv::ConsolePrint(stderr, "{}: command not found\n", name);
        else if (run.m_StartError != 0)
            talv::ConsolePrint(stderr, "{}: {}\n", name, std::strerror(run.m_StartError));
        talv::ConsolePrint("Running program failed with return code {}\n", run.m_Status);
    }
    return false;
}

std::string WhyNotRunnable(const std::string& name)
{
    struct stat st
    {
    };
    if (stat(name.c_str(), &st) != 0)
        return "does not exist";
    if (S_ISDIR(st.st_mode))
        return "is a folder";
    if (!S_ISREG(st.st_mode))
        return "is not a regular file";
    if (access(name.c_str(), X_OK) != 0)
        return "has no run permission for this user";
    return {};
}

int WaitForChild(int pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
    {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

bool OpenWebsite(const std::string& address)
{
    std::string ignored;
    RunExternal({"xdg-open", address}, ignored, true);
    return true;
}

#else // _WIN32

std::vector<std::string> ProgramSearchFolders()
{
    return {};
}

std::optional<std::string> FindProgram(const std::string& name)
{
    return name.empty() ? std::nullopt : std::optional<std::string>(name);
}

bool RunExternal(const std::vector<std::string>& args, std::string& output, bool quiet, double,
                 bool& timedOut)
{
    timedOut = false;
    return RunExternal(args, output, quiet);
}

SExternalRun RunExternalIn(const std::vector<std::string>&, const std::string&, double, std::string&)
{
    SExternalRun run;
    run.m_bNoProcess = true;
    run.m_Failure = "could not be started (not supported on this system)";
    return run;
}

std::string WhyNotRunnable(const std::string& name)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(name, ec);
    if (!std::filesystem::exists(status))
        return "does not exist";
    if (std::filesystem::is_directory(status))
        return "is a folder";
    return std::filesystem::is_regular_file(status) ? std::string() : "is not a regular file";
}

bool RunExternal(const std::vector<std::string>&, std::string&, bool quiet)
{
    if (!quiet)
        talv::ConsolePrint("Running program failed with return code {}\n", -1);
    return false;
}

bool OpenWebsite(const std::string& address)
{
    ShellExecuteA(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return true;
}

#endif

long ProcessId()
{
#ifdef _WIN32
    return static_cast<long>(GetCurrentProcessId());
#else
    return static_cast<long>(getpid());
#endif
}

namespace
{

// The process's start time in clock ticks since the machine started (the 22nd field of
// /proc/{pid}/stat); 0 when it cannot be read.
unsigned long long ProcessStart(long pid)
{
#ifdef _WIN32
    (void)pid;
    return 0;
#else
    std::FILE* file = std::fopen(fmt::format("/proc/{}/stat", pid).c_str(), "re");
    if (file == nullptr)
        return 0;
    char buffer[1024];
    const std::size_t size = std::fread(buffer, 1, sizeof(buffer) - 1, file);
    std::fclose(file);
    const std::string_view text(buffer, size);
    // The program's name (field 2) is in parentheses and may hold blanks: count from its end.
    const std::size_t close = text.rfind(')');
    if (close == std::string_view::npos)
        return 0;
    std::size_t at = close + 1;
    for (int field = 3; field < 22; ++field)
    {
        at = text.find(' ', at + 1);
        if (at == std::string_view::npos)
            return 0;
    }
    unsigned long long start = 0;
    const char* begin = text.data() + at + 1;
    std::from_chars(begin, text.data() + text.size(), start);
    return start;
#endif
}

// This process's identity in its hidden names, drawn once.
struct SOwnIdentity
{
    long m_Process = ProcessId();
    unsigned long long m_Start = ProcessStart(ProcessId());
    std::string m_Random = fmt::format("{:08x}", std::random_device()());
};

const SOwnIdentity& OwnIdentity()
{
    static const SOwnIdentity s_Identity;
    return s_Identity;
}

// Reads the digits of `text` from `at` into `value`, moving `at` past them; false when there are none or
// too many.
bool ReadNumber(std::string_view text, std::size_t& at, unsigned long long& value)
{
    std::size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    if (end == at || end - at > 19)
        return false;
    std::from_chars(text.data() + at, text.data() + end, value);
    at = end;
    return true;
}

bool ReadHex8(std::string_view text, std::size_t& at, std::string& value)
{
    if (at + 8 > text.size())
        return false;
    for (std::size_t i = at; i < at + 8; ++i)
    {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    value = std::string(text.substr(at, 8));
    at += 8;
    return true;
}

// The numbers after ".{what}-" from `at`: "{process}-{start}-{random}-{n}" or the older "{process}-{n}",
// then the end or a '.' (the extension). False when the text has neither form.
bool ReadHiddenNumbers(std::string_view text, std::size_t at, SOwnHiddenName& parts)
{
    unsigned long long pid = 0;
    if (!ReadNumber(text, at, pid) || pid > 999999999ULL || at >= text.size() || text[at] != '-')
        return false;
    parts.m_Process = static_cast<long>(pid);
    const auto ends = [&text](std::size_t end) { return end == text.size() || text[end] == '.'; };
    // The current form.
    {
        std::size_t p = at + 1;
        unsigned long long start = 0;
        unsigned long long n = 0;
        std::string random;
        if (ReadNumber(text, p, start) && p < text.size() && text[p] == '-' && ReadHex8(text, ++p, random) &&
            p < text.size() && text[p] == '-' && ReadNumber(text, ++p, n) && ends(p))
        {
            parts.m_Start = start;
            parts.m_Random = random;
            parts.m_Extension = std::string(text.substr(p));
            return true;
        }
    }
    // The older form.
    std::size_t p = at + 1;
    unsigned long long n = 0;
    if (ReadNumber(text, p, n) && ends(p))
    {
        parts.m_Extension = std::string(text.substr(p));
        return true;
    }
    return false;
}

} // namespace

std::string OwnHiddenName(const std::string& stem, const std::string& what, const std::string& extension)
{
    // The prefix, the numbers and the extension stay well within the bytes left.
    constexpr std::size_t kMaxStemBytes = 160;
    static std::atomic<unsigned> s_Count{0};
    const SOwnIdentity& own = OwnIdentity();
    return fmt::format(".{}.{}-{}-{}-{}-{}{}", stem.substr(0, kMaxStemBytes), what, own.m_Process,
                       own.m_Start, own.m_Random, ++s_Count, extension);
}

std::optional<SOwnHiddenName> ParseOwnHiddenName(const std::string& filename)
{
    if (filename.size() < 2 || filename.front() != '.')
        return std::nullopt;
    for (const char* kind : kOwnHiddenKinds)
    {
        const std::string mark = fmt::format(".{}-", kind);
        for (std::size_t at = filename.rfind(mark); at != std::string::npos && at >= 1;
             at = at == 0 ? std::string::npos : filename.rfind(mark, at - 1))
        {
            SOwnHiddenName parts;
            if (at < 2 || !ReadHiddenNumbers(filename, at + mark.size(), parts))
                continue;
            parts.m_Stem = filename.substr(1, at - 1);
            parts.m_What = kind;
            return parts;
        }
    }
    return std::nullopt;
}

bool IsOwnHiddenName(const SOwnHiddenName& parts)
{
    const SOwnIdentity& own = OwnIdentity();
    return parts.m_Process == own.m_Process && parts.m_Start == own.m_Start && parts.m_Random == own.m_Random;
}

bool HiddenNameOwnerRuns(const SOwnHiddenName& parts)
{
    if (IsOwnHiddenName(parts))
        return true;
    if (!ProcessRuns(parts.m_Process))
        return false;
    // A process of that number runs: it is the one that made the name only if it started then. Where the
    // start time cannot be read, the process is taken to be the same.
    if (parts.m_Start == 0)
        return true;
    const unsigned long long start = ProcessStart(parts.m_Process);
    return start == 0 || start == parts.m_Start;
}

#ifndef _WIN32
namespace
{

// Whether the process `pid`, which exists, is past running its own code: killed outright (SIGKILL waits
// in its pending sets, and its threads are being torn down), or ended and not yet collected by its parent
// (a zombie; the parent may itself have been killed, leaving it to init). The kernel keeps its number
// meanwhile, so that a signal to it still succeeds. False where its state cannot be read.
bool ProcessEnding(long pid)
{
    std::FILE* file = std::fopen(fmt::format("/proc/{}/status", pid).c_str(), "re");
    if (file == nullptr)
        return false;
    char buffer[4096];
    const std::size_t size = std::fread(buffer, 1, sizeof(buffer) - 1, file);
    std::fclose(file);
    const std::string_view text(buffer, size);
    // The value after "{key}:" at the start of a line, without its leading blanks.
    const auto value = [&text](std::string_view key) -> std::string_view
    {
        for (std::size_t at = 0; at < text.size();)
        {
            const std::size_t end = std::min(text.find('\n', at), text.size());
            const std::string_view line = text.substr(at, end - at);
            if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == ':')
            {
                const std::string_view rest = line.substr(key.size() + 1);
                return rest.substr(std::min(rest.find_first_not_of(" \t"), rest.size()));
            }
            at = end + 1;
        }
        return {};
    };
    const std::string_view state = value("State");
    unsigned threads = 0;
    const std::string_view counted = value("Threads");
    std::from_chars(counted.data(), counted.data() + counted.size(), threads);
    // A zombie whose threads are all gone has ended; a first thread that ended while others work (a
    // program whose main thread left early) is shown as a zombie too, and still runs.
    if (!state.empty() && (state.front() == 'Z' || state.front() == 'X' || state.front() == 'x') &&
        threads <= 1)
        return true;
    // SIGKILL, once sent, cannot be caught, blocked or taken back: the process never runs its code again.
    constexpr unsigned long long kKill = 1ULL << (SIGKILL - 1);
    for (const std::string_view key : {"ShdPnd", "SigPnd"})
    {
        const std::string_view mask = value(key);
        unsigned long long pending = 0;
        if (std::from_chars(mask.data(), mask.data() + mask.size(), pending, 16).ec == std::errc() &&
            (pending & kKill) != 0)
            return true;
    }
    return false;
}

} // namespace
#endif

bool ProcessRuns(long pid)
{
#ifdef _WIN32
    (void)pid;
    return true;
#else
    if (pid <= 0 || (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM))
        return false;
    return !ProcessEnding(pid);
#endif
}

} // namespace talv::os

namespace talv
{

bool CheckCuda::m_bBeenChecked = false;
bool CheckCuda::m_bCanUse = false;
bool CheckCuda::m_bUsing = false;
std::uint64_t CheckCuda::m_NumGpus = 0;
bool CheckCuda::m_bMultiEmulate = false;
std::uint64_t CheckCuda::m_MaxNumGpus = 1024;

CheckCuda::CheckCuda()
{
    m_bBeenChecked = false;
    m_bCanUse = false;
    m_bUsing = false;
    m_NumGpus = 0;
    m_bMultiEmulate = false;
}

CheckCuda::~CheckCuda() = default;

void CheckCuda::SetUsing(bool)
{
    m_bUsing = false; // no GPU code in this build
}

bool CheckCuda::Using()
{
    return m_bUsing;
}

bool CheckCuda::CanUse()
{
    return false;
}

std::uint64_t CheckCuda::NumGpus()
{
    return 0;
}

bool CheckCuda::SetMaxGpus(std::uint64_t)
{
    return true;
}

void CheckCuda::SetMultiEmulate(bool) {}

bool CheckCuda::MultiEmulate()
{
    return false;
}

bool CheckCuda::LogCapabilities()
{
    return true;
}

bool ShutdownCuda()
{
    return true;
}

} // namespace talv
