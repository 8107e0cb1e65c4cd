#pragma once
// Threads: how many the run's thread pools may have under the limits the process was started with, and the
// start of the program's own threads (the stop thread, the console's writers) on a small stack.

#include <cstdint>
#include <functional>
#include <string>
#include <system_error>

namespace talv::os
{

/// Tasks kept for the program's own threads and children beyond the pools: the console's two writers, the
/// viewer's thread, an outside program or the model reader (with a reaped child's moment beside it), and one
/// to spare (a leak checker's tracer in a checked build).
inline constexpr long kKeptTasks = 6;

/// How many threads one of the run's pools may have, and the figures of the limit that made it fewer than
/// wanted, for the pool's note (ThreadNote).
struct SThreadRoom
{
    /// The threads asked for, at least 1.
    int m_Wanted = 1;
    /// At least 1 (the calling thread, which every pool has).
    int m_Threads = 1;
    /// The limit that binds, with its figures: "the address-space limit (ulimit -v 900000)", "the process
    /// limit (ulimit -u 40, 35 in use by this user)", "the control group's task limit (pids.max 8, 5 in
    /// use, /sys/fs/cgroup/pids/job)"; empty when `m_Wanted` fits.
    std::string m_Limit;
    /// Under a task limit: the tasks it leaves the process (zero or fewer when it is full).
    long m_TasksLeft = 0;
    /// Under the address-space limit: its room beyond what is mapped, what one thread maps (its stack and
    /// allocator arena), and the threads half the room holds.
    std::uint64_t m_RoomBytes = 0;
    std::uint64_t m_ThreadBytes = 0;
    std::uint64_t m_RoomThreads = 0;
    bool m_bAddressSpace = false;
};

/// Threads, at most `wanted` and at least 1, for one of the run's two pools (the parallel loops' and the
/// occlusion library's workers), each of which ends the process on a thread it cannot start. The least of:
/// - what the address-space limit (RLIMIT_AS) leaves room for (ThreadsTheAddressSpaceAllows);
/// - under the process limit (RLIMIT_NPROC), where it binds (not for the administrator, nor a process with
///   CAP_SYS_RESOURCE or CAP_SYS_ADMIN), the tasks the user may still start (TaskRoom);
/// - under the control group's task limit (pids.max), the tasks the tightest group may still hold.
SThreadRoom ThreadRoom(int wanted);

/// Threads, at most `wanted` and at least 1, for a pool under a task limit that leaves `left` tasks:
/// kKeptTasks of them are kept for the program's own threads and children, and the pool gets half of the
/// rest (rounded down) beside its calling thread, the other half being the other pool's. `limit` names the
/// limit; it is kept only when it binds.
SThreadRoom TaskRoom(int wanted, long left, std::string limit);

/// The pool's note, once its count is lowered: "{asks}; {the limit and its figures}: using N", each figure
/// true (what the limit leaves, what is kept, the half this pool gets). `asks` says how many the pool asks
/// and where that comes from ("calc.num_threads asks 8"). Empty when the pool has what it asked.
std::string ThreadNote(const std::string& asks, const SThreadRoom& room);

/// Threads, at most `wanted` and at least 1, that the process's address-space limit (RLIMIT_AS) leaves
/// room for: each new thread maps its stack and, from the C library's allocator, an arena of up to
/// 64 MiB; half of the room between what is mapped now and the limit is given to threads, the rest kept
/// for data. Without a limit (or on Windows), `wanted` itself.
int ThreadsTheAddressSpaceAllows(int wanted);

/// The tasks (threads of every process) whose real user is `user`, as /proc shows them now.
long TasksOfUser(unsigned long user);

/// The task limit that leaves this process no task now, with its figures ("the control group's task limit
/// (pids.max 40, 40 in use, /sys/fs/cgroup/pids/job)", "the process limit (ulimit -u 40, 40 in use by this
/// user)"); empty when none is met.
std::string TaskLimitMet();

/// Thrown where the system refused a thread the run needed after its pools were counted and started: the
/// tasks counted for it were taken (another process of the same user or control group took them, or the
/// limit fell). The run cannot go on; it ends as a shortage (exit code 100) in words of tasks, not memory.
class TasksTaken : public std::system_error
{
public:
    explicit TasksTaken(const std::string& what)
        : std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), what)
    {
    }
};

/// The CPUs this process may run on: its affinity (sched_getaffinity), as the OpenMP runtime and the
/// occlusion library's task library read it for their default counts (a cpuset, `taskset`, a scheduler's
/// core binding). The machine's count where the affinity cannot be read, or where the set a machine of
/// more than 1,024 CPUs needs cannot be made (a fallback by design: nothing else allocates); at least 1.
int UsableCpus();

/// The CPUs the machine has online; at least 1.
int MachineCpus();

/// How a count of one thread a CPU is said: "one a core" where the process may run on every CPU of the
/// machine, "one a CPU it may run on" where it may run on fewer.
std::string PerCpuText();

/// The parallel loops' default count, as the OpenMP runtime gave it when the program was loaded, before a
/// run set its own: one a CPU the process may run on, or what OMP_NUM_THREADS gives.
int DefaultLoopThreads();

/// DefaultLoopThreads and where it comes from, for a note: "8, one a core", "2, one a CPU it may run on",
/// "4, from OMP_NUM_THREADS".
std::string DefaultLoopThreadsText();

/// Sets the parallel loops' count to `threads` and starts their threads now (an empty parallel region on
/// the calling thread). The runtime keeps them for every later loop of that count, so a task another
/// process takes afterwards finds them there; a thread the runtime cannot start ends the process, so this is
/// called while the room just counted for them is still there. The runtime's own choice of smaller teams
/// (OMP_DYNAMIC) and nested regions are turned off, so that no later region ends or makes a thread: each is
/// of this count or of one thread. Returns the threads of the team it ran.
int StartLoopThreads(int threads);

/// The stack of each of the program's own threads: small, whatever the stack limit (a thread's stack is
/// otherwise the stack limit's size, which a large limit under an address-space limit cannot map).
inline constexpr std::size_t kOwnThreadStack = std::size_t{1} << 20;

/// Starts `work` on a detached thread of the program's own, with a stack of kOwnThreadStack. False, with
/// nothing started, when the system refuses a thread (a process, task or address-space limit).
bool StartOwnThread(std::function<void()> work);

} // namespace talv::os
