// The room the process has for threads, and the program's own threads.

#include "core/os/Threads.h"

#include "core/os/ControlGroup.h"
#include "core/os/MemoryBudget.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include <omp.h>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace talv::os
{

namespace
{

#ifndef _WIN32
// Reads a small file of /proc into `text` without allocating; false when it cannot be read.
bool ReadSmall(const char* name, char (&text)[4096], std::size_t& size)
{
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t got = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    size = got > 0 ? static_cast<std::size_t>(got) : 0;
    text[size] = '\0';
    return got > 0;
}

// The value after "`key`:" on a line of a /proc status text, as the digits (hexadecimal when `base` is 16)
// that follow the blanks; the first field only.
bool StatusField(std::string_view text, std::string_view key, std::uint64_t& value, int base = 10)
{
    for (std::size_t at = 0; at < text.size();)
    {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ':')
            continue;
        const std::size_t digits = line.find_first_not_of(" \t", key.size() + 1);
        if (digits == std::string_view::npos)
            return false;
        return std::from_chars(line.data() + digits, line.data() + line.size(), value, base).ec ==
               std::errc();
    }
    return false;
}

// Whether the process limit applies to this process: the kernel lets the administrator, and a process
// with CAP_SYS_RESOURCE or CAP_SYS_ADMIN, start tasks past it.
bool ProcessLimitBinds()
{
    if (getuid() == 0)
        return false;
    char text[4096];
    std::size_t size = 0;
    std::uint64_t caps = 0;
    if (!ReadSmall("/proc/self/status", text, size) || !StatusField({text, size}, "CapEff", caps, 16))
        return true;
    constexpr int kSysAdmin = 21;
    constexpr int kSysResource = 24;
    return (caps & ((std::uint64_t{1} << kSysAdmin) | (std::uint64_t{1} << kSysResource))) == 0;
}
#endif

// The share of the address-space limit's room that threads may take: half the room between what is mapped
// now and the limit, at a thread's stack (the stack limit's size, 8 MiB when unlimited) and allocator arena
// (up to 64 MiB) a thread. Empty without a limit (or on Windows).
struct SSpaceShare
{
    std::uint64_t m_LimitBytes = 0;
    std::uint64_t m_RoomBytes = 0;
    std::uint64_t m_ThreadBytes = 0;
    std::uint64_t m_Threads = 0;
};

std::optional<SSpaceShare> AddressSpaceShare()
{
#ifdef _WIN32
    return std::nullopt;
#else
    // The room under the limit (none when what is mapped cannot be read); without a limit, no bound.
    const std::optional<std::uint64_t> room = AddressSpaceRoom();
    struct rlimit space
    {
    };
    if (!room || getrlimit(RLIMIT_AS, &space) != 0)
        return std::nullopt;
    constexpr std::uint64_t kMiB = 1024 * 1024;
    std::uint64_t stackBytes = 8 * kMiB;
    struct rlimit stack
    {
    };
    if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY && stack.rlim_cur > 0)
        stackBytes = stack.rlim_cur;
    const std::uint64_t perThread = stackBytes + 64 * kMiB;
    return SSpaceShare{space.rlim_cur, *room, perThread, *room / 2 / perThread};
#endif
}

// "1 task", "3 tasks".
std::string Counted(long count, const char* thing)
{
    return fmt::format("{} {}{}", count, thing, count == 1 ? "" : "s");
}

} // namespace

SThreadRoom TaskRoom(int wanted, long left, std::string limit)
{
    SThreadRoom room;
    room.m_Wanted = std::max(wanted, 1);
    room.m_TasksLeft = left;
    const long share = std::max(0L, left - kKeptTasks) / 2;
    room.m_Threads = static_cast<int>(std::min<long>(room.m_Wanted, 1 + share));
    if (room.m_Threads < room.m_Wanted)
        room.m_Limit = std::move(limit);
    return room;
}

std::string ThreadNote(const std::string& asks, const SThreadRoom& room)
{
    if (room.m_Limit.empty() || room.m_Threads >= room.m_Wanted)
        return {};
    const std::string used = room.m_Threads == 1 ? std::string("using 1, its calling thread alone")
                                                 : fmt::format("using {}", room.m_Threads);
    if (room.m_bAddressSpace)
    {
        constexpr std::uint64_t kMiB = 1024 * 1024;
        return fmt::format("{}; {} leaves {} MiB beyond what is mapped, half of it room for {} of {} MiB (a "
                           "stack and an allocator arena): {}",
                           asks, room.m_Limit, room.m_RoomBytes / kMiB,
                           room.m_RoomThreads == 0 ? std::string("no thread")
                                                   : Counted(static_cast<long>(room.m_RoomThreads), "thread"),
                           room.m_ThreadBytes / kMiB, used);
    }
    const long left = room.m_TasksLeft;
    if (left <= 0)
        return fmt::format("{}; {} leaves no task: {}", asks, room.m_Limit, used);
    if (left <= kKeptTasks)
        return fmt::format("{}; {} leaves {}, all kept for the program's own threads and children: {}", asks,
                           room.m_Limit, Counted(left, "task"), used);
    return fmt::format(
        "{}; {} leaves {} tasks, {} of them kept for the program's own threads and children; this "
        "pool gets half of the other {} beside its calling thread: {}",
        asks, room.m_Limit, left, kKeptTasks, left - kKeptTasks, used);
}

long TasksOfUser(unsigned long user)
{
#ifdef _WIN32
    return 0;
#else
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return 0;
    long tasks = 0;
    while (const dirent* entry = readdir(proc))
    {
        const std::string_view name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        char path[64];
        const auto written = fmt::format_to_n(path, sizeof(path) - 1, "/proc/{}/status", name);
        *written.out = '\0';
        char text[4096];
        std::size_t size = 0;
        std::uint64_t owner = 0;
        std::uint64_t threads = 0;
        if (ReadSmall(path, text, size) && StatusField({text, size}, "Uid", owner) && owner == user &&
            StatusField({text, size}, "Threads", threads))
            tasks += static_cast<long>(std::min<std::uint64_t>(threads, 1U << 22));
    }
    closedir(proc);
    return tasks;
#endif
}

namespace
{

// A task limit in force and the tasks it leaves this process, with its figures for a note.
struct STaskLimit
{
    long m_Left = 0;
    std::string m_Text;
};

// The task limits in force now: the process limit where it binds, and the tightest control group's.
std::vector<STaskLimit> TaskLimits()
{
    std::vector<STaskLimit> limits;
#ifndef _WIN32
    struct rlimit limit
    {
    };
    if (getrlimit(RLIMIT_NPROC, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && ProcessLimitBinds())
    {
        const long cap = static_cast<long>(std::min<rlim_t>(limit.rlim_cur, 1U << 22));
        const long used = TasksOfUser(getuid());
        limits.push_back(
            {cap - used, fmt::format("the process limit (ulimit -u {}, {} in use by this user)", cap, used)});
    }
    if (const auto group = ControlGroupLimit(eGroupResource::Pids))
    {
        const long left = static_cast<long>(std::min<std::uint64_t>(group->Room(), 1U << 22));
        limits.push_back({left, fmt::format("the control group's task limit (pids.max {}, {} in use, {})",
                                            group->m_Limit, group->m_Used, group->m_Group)});
    }
#endif
    return limits;
}

} // namespace

SThreadRoom ThreadRoom(int wanted)
{
    wanted = std::max(wanted, 1);
    SThreadRoom room;
    room.m_Wanted = wanted;
    room.m_Threads = wanted;
    const auto keep = [&room](SThreadRoom bound)
    {
        if (bound.m_Threads < room.m_Threads)
            room = std::move(bound);
    };
    if (const std::optional<SSpaceShare> share = AddressSpaceShare())
    {
        SThreadRoom space;
        space.m_Wanted = wanted;
        space.m_Threads = static_cast<int>(std::clamp<std::uint64_t>(share->m_Threads, 1, wanted));
        space.m_Limit = fmt::format("the address-space limit (ulimit -v {})", share->m_LimitBytes / 1024);
        space.m_bAddressSpace = true;
        space.m_RoomBytes = share->m_RoomBytes;
        space.m_ThreadBytes = share->m_ThreadBytes;
        space.m_RoomThreads = share->m_Threads;
        keep(std::move(space));
    }
    for (STaskLimit& limit : TaskLimits())
        keep(TaskRoom(wanted, limit.m_Left, std::move(limit.m_Text)));
    return room;
}

std::string TaskLimitMet()
{
    for (STaskLimit& limit : TaskLimits())
    {
        if (limit.m_Left <= 0)
            return std::move(limit.m_Text);
    }
    return {};
}

int ThreadsTheAddressSpaceAllows(int wanted)
{
    wanted = std::max(wanted, 1);
    const std::optional<SSpaceShare> share = AddressSpaceShare();
    if (!share)
        return wanted;
    return static_cast<int>(std::clamp<std::uint64_t>(share->m_Threads, 1, wanted));
}

int UsableCpus()
{
#ifndef _WIN32
    // A set large enough for the machine's CPUs: the call refuses one smaller than the kernel's. The first,
    // of 1,024 CPUs, takes no memory; a larger one is made by the nothrow form, whose null pointer is this
    // function's fallback by design (the machine's count), as is a set the call refuses for another reason.
    cpu_set_t small;
    CPU_ZERO(&small);
    bool bTooSmall = sched_getaffinity(0, sizeof(small), &small) != 0 && errno == EINVAL;
    if (!bTooSmall && CPU_COUNT(&small) > 0)
        return CPU_COUNT(&small);
    for (std::size_t sets = 2; bTooSmall && sets <= (1U << 10); sets *= 2)
    {
        const std::unique_ptr<cpu_set_t[]> set(new (std::nothrow) cpu_set_t[sets]);
        if (set == nullptr)
            break;
        const std::size_t bytes = sets * sizeof(cpu_set_t);
        CPU_ZERO_S(bytes, set.get());
        bTooSmall = sched_getaffinity(0, bytes, set.get()) != 0 && errno == EINVAL;
        if (!bTooSmall && CPU_COUNT_S(bytes, set.get()) > 0)
            return CPU_COUNT_S(bytes, set.get());
    }
#endif
    return MachineCpus();
}

int MachineCpus()
{
#ifndef _WIN32
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online > 0)
        return static_cast<int>(std::min<long>(online, 1L << 20));
#endif
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

std::string PerCpuText()
{
    return UsableCpus() < MachineCpus() ? "one a CPU it may run on" : "one a core";
}

namespace
{

// The runtime's default count, read as the program is loaded, before any run sets its own.
const int g_DefaultLoopThreads = omp_get_max_threads();

} // namespace

int DefaultLoopThreads()
{
    return std::max(g_DefaultLoopThreads, 1);
}

std::string DefaultLoopThreadsText()
{
    const char* given = std::getenv("OMP_NUM_THREADS");
    const int threads = DefaultLoopThreads();
    if (given != nullptr && *given != '\0')
        return fmt::format("{}, from OMP_NUM_THREADS", threads);
    if (threads == UsableCpus())
        return fmt::format("{}, {}", threads, PerCpuText());
    return fmt::format("{}, the OpenMP runtime's default", threads);
}

int StartLoopThreads(int threads)
{
    threads = std::max(threads, 1);
    omp_set_num_threads(threads);
    // Every later region gets this team, whatever the environment asks: a team the runtime chose smaller
    // (OMP_DYNAMIC) would end the idle threads, and a nested region would start a team of its own, so that
    // threads were made mid-run, where the runtime ends the process on one the system refuses.
    omp_set_dynamic(0);
    omp_set_max_active_levels(1);
    // Each thread counts itself: an empty region would be compiled away. The runtime keeps the team's
    // threads for the next loop.
    int team = 0;
#pragma omp parallel num_threads(threads) reduction(+ : team)
    team += 1;
    return team;
}

#ifndef _WIN32
namespace
{

void* RunOwnThread(void* given)
{
    const std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(given));
    (*work)();
    return nullptr;
}

} // namespace
#endif

bool StartOwnThread(std::function<void()> work)
{
#ifdef _WIN32
    try
    {
        std::thread(std::move(work)).detach();
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
#else
    auto* task = new (std::nothrow) std::function<void()>(std::move(work));
    if (task == nullptr)
        return false;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
    {
        delete task;
        return false;
    }
    pthread_attr_setstacksize(&attributes, kOwnThreadStack);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread{};
    const int error = pthread_create(&thread, &attributes, RunOwnThread, task);
    pthread_attr_destroy(&attributes);
    if (error != 0)
        delete task;
    return error == 0;
#endif
}

} // namespace talv::os
