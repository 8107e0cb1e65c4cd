#pragma once
// The limits this process's control groups set: memory and tasks, read from the cgroup file systems
// (v1 hierarchies, the v2 unified hierarchy, or both as in a hybrid layout).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talv::os
{

enum class eGroupResource
{
    Memory,
    Pids
};

/// The tightest limit a control group sets on this process for `resource`: its own group and every
/// group above it, in the v1 hierarchy that holds the controller ("memory", "pids") or the v2 unified
/// hierarchy, found through /proc/self/cgroup and /proc/self/mountinfo (mount root and mount point
/// taken into account; v1 and v2 both present, as in a hybrid layout: both are read, tightest wins).
struct SGroupLimit
{
    std::uint64_t m_Limit = 0; // bytes (Memory) or tasks (Pids)
    std::uint64_t m_Used = 0;  // what the group holds now (memory.usage_in_bytes / memory.current,
                               // pids.current); for memory, less the file pages memory.stat counts as
                               // inactive, which the kernel reclaims before it kills
    std::string m_Group;       // the folder of the group that sets it, for messages
    std::uint64_t Room() const { return m_Limit > m_Used ? m_Limit - m_Used : 0; }
};

/// Empty when no group limits it ("max", v1's "no limit" figure, unreadable files).
std::optional<SGroupLimit> ControlGroupLimit(eGroupResource resource);

/// The same, and in `shortOfDescriptors` the system's error number (EMFILE, ENFILE) where a file that tells
/// the limit could not be opened for want of descriptors, so that a limit not read is not taken for one the
/// system lacks; 0 when every file it needed opened.
std::optional<SGroupLimit> ControlGroupLimit(eGroupResource resource, int& shortOfDescriptors);

/// The same, read from another root (a folder standing for "/"), with the texts of /proc/self/cgroup and
/// /proc/self/mountinfo given: for tests.
std::optional<SGroupLimit> ControlGroupLimit(eGroupResource resource, const std::string& cgroupText,
                                             const std::string& mountinfoText, const std::string& root);

/// A folder of this process's own group in one hierarchy.
struct SGroupFolder
{
    std::string m_Folder;    // under the root given
    bool m_bUnified = false; // the v2 hierarchy (memory.max), not a v1 one (memory.limit_in_bytes)
};

/// The folders of this process's own groups in the hierarchies that can hold `resource` (each v1
/// hierarchy mounted with the controller, and the v2 unified hierarchy), under `root`, as
/// /proc/self/cgroup and /proc/self/mountinfo give them; v1 ones first. Whether the controller is
/// enabled in the v2 group is not looked at. Empty when none can be found.
std::vector<SGroupFolder> ControlGroupFolders(eGroupResource resource, const std::string& cgroupText,
                                              const std::string& mountinfoText, const std::string& root);

/// The out-of-memory kills counted in this process's own memory groups ("oom_kill" of memory.events in v2,
/// of memory.oom_control in v1), summed over the hierarchies; 0 where none can be read. A rise between two
/// readings means the kernel killed a process of the group for its limit. With the texts and a root as
/// ControlGroupLimit takes them, for tests.
std::uint64_t MemoryOomKills();
std::uint64_t MemoryOomKills(const std::string& cgroupText, const std::string& mountinfoText,
                             const std::string& root);

/// This process's /proc/self/cgroup and /proc/self/mountinfo, read with a bound; empty when unreadable.
std::string OwnCgroupText();
std::string OwnMountinfoText();

} // namespace talv::os
