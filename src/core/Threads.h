#pragma once
// Threads: how many the run's thread pools may have under the limits the process was started with, and the
// start of the program's own threads (the stop thread, the console's writers) on a small stack.

#include <functional>
#include <string>

namespace talv::os
{

/// How many threads one of the run's pools may have, and the limit that made it fewer than wanted.
struct SThreadRoom
{
    /// At least 1 (the calling thread, which every pool has).
    int m_Threads = 1;
    /// The limit that binds, for a note: "the address-space limit", "the process limit (ulimit -u 40, 35
    /// in use)", "the control group's task limit (pids.max 8, 5 in use, /sys/fs/cgroup/pids/job)"; empty
    /// when `wanted` fits.
    std::string m_Limit;
};

/// Threads, at most `wanted` and at least 1, for one of the run's two pools (the parallel loops' and the
/// occlusion library's workers), each of which ends the process on a thread it cannot start. The least of:
/// - what the address-space limit (RLIMIT_AS) leaves room for (ThreadsTheAddressSpaceAllows);
/// - under the process limit (RLIMIT_NPROC), where it binds (not for the administrator, nor a process with
///   CAP_SYS_RESOURCE or CAP_SYS_ADMIN), the tasks the user may still start;
/// - under the control group's task limit (pids.max), the tasks the tightest group may still hold.
/// Of the tasks left, a few are kept for the program's own threads and children, and each pool gets half
/// of the rest beside its calling thread.
SThreadRoom ThreadRoom(int wanted);

/// Threads, at most `wanted` and at least 1, that the process's address-space limit (RLIMIT_AS) leaves
/// room for: each new thread maps its stack and, from the C library's allocator, an arena of up to
/// 64 MiB; half of the room between what is mapped now and the limit is given to threads, the rest kept
/// for data. Without a limit (or on Windows), `wanted` itself.
int ThreadsTheAddressSpaceAllows(int wanted);

/// The tasks (threads of every process) whose real user is `user`, as /proc shows them now.
long TasksOfUser(unsigned long user);

/// The stack of each of the program's own threads: small, whatever the stack limit (a thread's stack is
/// otherwise the stack limit's size, which a large limit under an address-space limit cannot map).
inline constexpr std::size_t kOwnThreadStack = std::size_t{1} << 20;

/// Starts `work` on a detached thread of the program's own, with a stack of kOwnThreadStack. False, with
/// nothing started, when the system refuses a thread (a process, task or address-space limit).
bool StartOwnThread(std::function<void()> work);

} // namespace talv::os
