#include "core/OS.h"

#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>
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
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

int ThreadsTheAddressSpaceAllows(int wanted)
{
    wanted = std::max(wanted, 1);
#ifdef _WIN32
    return wanted;
#else
    struct rlimit limit
    {
    };
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return wanted;
    // What is mapped now: the first figure of /proc/self/statm, in pages, read without allocating (the
    // process may be short of address space). Unreadable, it counts as no room at all.
    std::uint64_t pages = std::numeric_limits<std::uint64_t>::max() / 65536;
    const int statm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (statm >= 0)
    {
        char text[64] = {};
        const ssize_t got = ::read(statm, text, sizeof(text) - 1);
        ::close(statm);
        std::uint64_t value = 0;
        const char* end = text + std::max<ssize_t>(got, 0);
        if (got > 0 && std::from_chars(text, end, value).ec == std::errc())
            pages = value;
    }
    const long pageSize = sysconf(_SC_PAGESIZE);
    const std::uint64_t mapped = pages * static_cast<std::uint64_t>(pageSize > 0 ? pageSize : 4096);
    // A thread's stack is the stack limit's size (8 MiB when unlimited), beside its allocator arena.
    constexpr std::uint64_t kMiB = 1024 * 1024;
    std::uint64_t stackBytes = 8 * kMiB;
    struct rlimit stack
    {
    };
    if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY && stack.rlim_cur > 0)
        stackBytes = stack.rlim_cur;
    const std::uint64_t perThread = stackBytes + 64 * kMiB;
    const std::uint64_t cap = limit.rlim_cur;
    const std::uint64_t room = cap > mapped ? (cap - mapped) / 2 : 0;
    const std::uint64_t allowed = std::max<std::uint64_t>(1, room / perThread);
    return static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(wanted), allowed));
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

// Starts `path` with `args` and its standard output on `outFd`. Returns the child's id, or
// -1 with `error` set.
pid_t Spawn(const std::string& path, const std::vector<std::string>& args, int outFd, int closeFd, int& error)
{
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addclose(&actions, closeFd);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    if (outFd != STDOUT_FILENO)
        posix_spawn_file_actions_addclose(&actions, outFd);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // The child gets standard input, output and error only: no log file or other descriptor
    // of this process stays open in it.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif

    // The child starts with no blocked signals and a default SIGPIPE, whatever this process set.
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    error = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return error == 0 ? pid : -1;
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

bool RunExternal(const std::vector<std::string>& args, std::string& output, bool quiet, double timeLimit,
                 bool& timedOut)
{
    timedOut = false;
    auto failed = [quiet](int status)
    {
        if (!quiet)
            fmt::print("Running program failed with return code {}\n", status);
        return false;
    };

    const std::string name = args.empty() ? std::string() : args.front();
    std::optional<std::string> path = FindProgram(name);
    if (!path && name.find('/') != std::string::npos)
        path = name; // let the start report why it cannot run (missing, not executable)
    if (!path)
    {
        if (!quiet)
            fmt::print(stderr, "{}: command not found\n", name);
        output.clear();
        return failed(127 << 8); // the status a shell gives for a missing program
    }

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;

    int error = 0;
    const pid_t pid = Spawn(*path, args, fds[1], fds[0], error);
    close(fds[1]);
    if (pid < 0)
    {
        close(fds[0]);
        if (error == EAGAIN || error == ENOMEM)
            return false; // no process could be made
        if (!quiet)
            fmt::print(stderr, "{}: {}\n", name, std::strerror(error));
        output.clear();
        return failed((error == ENOENT ? 127 : 126) << 8);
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
        // Past its time: the child is ended and reaped, and what it printed is kept.
        kill(pid, SIGKILL);
        status = WaitForChild(pid);
        timedOut = true;
    }
    output = std::move(collected);
    if (status == 0)
        return true;
    return failed(status);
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

bool RunExternal(const std::vector<std::string>&, std::string&, bool quiet)
{
    if (!quiet)
        fmt::print("Running program failed with return code {}\n", -1);
    return false;
}

bool OpenWebsite(const std::string& address)
{
    ShellExecuteA(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return true;
}

#endif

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
