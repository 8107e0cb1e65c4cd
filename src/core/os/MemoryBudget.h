#pragma once
// The memory one run may ask for at set-up: the least of what the machine, the address-space limit
// and the control group leave it.

#include "core/os/ControlGroup.h"

#include <cstdint>
#include <optional>
#include <string>

namespace talv::os
{

/// Which limit sets a memory budget.
enum class eMemoryBound
{
    Physical,     // half the physical memory
    AddressSpace, // half the room under the address-space limit
    ControlGroup, // the control group's memory limit, less what the group uses
    Assumed       // the system cannot tell its memory: a fixed 4 GiB
};

struct SMemoryBudget
{
    std::uint64_t m_Bytes = 0;
    eMemoryBound m_Bound = eMemoryBound::Assumed;
    /// The folder of the control group that sets it (ControlGroup only).
    std::string m_Group;
    /// The system's error number (EMFILE, ENFILE) when the memory group's limit could not be read for want
    /// of descriptors: the budget then knows no group, and says so (MemoryBoundText); 0 otherwise.
    int m_GroupUnread = 0;
};

/// The budget when the system cannot tell its physical memory.
inline constexpr std::uint64_t kAssumedMemoryBudget = std::uint64_t{4} << 30;

/// The least of: half of `physical` (0: unknown, then kAssumedMemoryBudget), half of `addressSpaceRoom`
/// and the group's room. Half the physical memory, since the machine's other processes and its file
/// cache share it; half the address space's room, since the other half is kept for the threads' stacks
/// and allocator arenas (ThreadsTheAddressSpaceAllows); all of the group's room, since the group's
/// memory is this job's alone. On a tie the earlier of those three names it.
SMemoryBudget LeastMemoryBudget(std::uint64_t physical, std::optional<std::uint64_t> addressSpaceRoom,
                                const std::optional<SGroupLimit>& group);

/// Bytes of address space this process maps now (the first figure of /proc/self/statm); empty when the
/// system cannot tell. Plain system calls only, nothing allocated: safe in the child of a process with other
/// threads, and in a process short of address space.
std::optional<std::uint64_t> MappedBytes();

/// Bytes of this process resident in memory now (the second figure of /proc/self/statm); empty when the
/// system cannot tell. Plain system calls only, nothing allocated.
std::optional<std::uint64_t> ResidentBytes();

/// The room between what this process maps now and its address-space limit (RLIMIT_AS); empty
/// without a limit (and on Windows). Zero when what is mapped cannot be read.
std::optional<std::uint64_t> AddressSpaceRoom();

/// This process's budget now: LeastMemoryBudget of TotalSystemMemory(), AddressSpaceRoom() and
/// ControlGroupLimit(eGroupResource::Memory).
SMemoryBudget RunMemoryBudget();

/// The limit that sets the budget, for a message: "half the physical memory", "half the room under
/// the address-space limit", "the memory limit of control group {folder}, less what it uses", "the
/// memory assumed when the system cannot tell its own"; followed, where the memory group's limit could not
/// be read for want of descriptors, by "; the memory group's limit could not be read: too many open files
/// (this process may open 6)".
std::string MemoryBoundText(const SMemoryBudget& budget);

} // namespace talv::os
