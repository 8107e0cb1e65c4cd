// The memory one run may ask for at set-up.

#include "core/os/MemoryBudget.h"

#include "core/SystemReason.h"
#include "core/os/OS.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace talv::os
{

// Works out how many bytes a run may ask for and which limit set that figure. RunMemoryBudget
// gathers the machine's memory, the address-space room and the group's limit, and
// LeastMemoryBudget reduces them to one budget. MemoryBoundText later turns that budget into
// words, so the bound and the group's folder travel with the bytes. The process's own sizes come
// from /proc/self/statm, read afresh at each call.
SMemoryBudget LeastMemoryBudget(std::uint64_t physical, std::optional<std::uint64_t> addressSpaceRoom,
                                const std::optional<SGroupLimit>& group)
{
    SMemoryBudget budget{kAssumedMemoryBudget, eMemoryBound::Assumed, {}};
    if (physical > 0)
        budget = {physical / 2, eMemoryBound::Physical, {}};
    if (addressSpaceRoom && *addressSpaceRoom / 2 < budget.m_Bytes)
        budget = {*addressSpaceRoom / 2, eMemoryBound::AddressSpace, {}};
    // With 16 GiB physical, 12 GiB of address space and 5 GiB of group room, the budget goes from
    // 8 to 6 to 5 GiB, and the group names it.
    if (group && group->Room() < budget.m_Bytes)
        budget = {group->Room(), eMemoryBound::ControlGroup, group->m_Group};
    return budget;
}

namespace
{

// Bytes of the `field`-th figure (from 0) of /proc/self/statm, which counts pages.
std::optional<std::uint64_t> StatmBytes(int field)
{
#ifdef _WIN32
    (void)field;
    return std::nullopt;
#else
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char text[128];
    const ssize_t got = ::read(fd, text, sizeof(text));
    ::close(fd);
    ssize_t i = 0;
    for (int skipped = 0; skipped < field; ++skipped)
    {
        while (i < got && text[i] != ' ')
            ++i;
        // Steps over the blank; if the text ended early, `i` passes `got` and no digit is read.
        ++i;
    }
    std::uint64_t pages = 0;
    const ssize_t first = i;
    // The bound on `pages` keeps the next multiplication by ten within 64 bits.
    for (; i < got && text[i] >= '0' && text[i] <= '9' && pages < (std::uint64_t{1} << 52); ++i)
        pages = pages * 10 + static_cast<std::uint64_t>(text[i] - '0');
    // No digit at the figure's place also covers a failed or empty read.
    if (i == first)
        return std::nullopt;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages * static_cast<std::uint64_t>(pageSize > 0 ? pageSize : 4096);
#endif
}

} // namespace

std::optional<std::uint64_t> MappedBytes()
{
    return StatmBytes(0);
}

std::optional<std::uint64_t> ResidentBytes()
{
    return StatmBytes(1);
}

std::optional<std::uint64_t> AddressSpaceRoom()
{
#ifdef _WIN32
    return std::nullopt;
#else
    struct rlimit limit
    {
    };
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    const std::optional<std::uint64_t> mapped = MappedBytes();
    // Empty would mean no limit, so an unknown size under a limit counts as no room and brings the
    // budget to 0.
    if (!mapped)
        return 0;
    // The comparison keeps the unsigned subtraction from wrapping when more is mapped than the
    // limit allows.
    return limit.rlim_cur > *mapped ? limit.rlim_cur - *mapped : 0;
#endif
}

SMemoryBudget RunMemoryBudget()
{
    int shortOfDescriptors = 0;
    const std::optional<SGroupLimit> group = ControlGroupLimit(eGroupResource::Memory, shortOfDescriptors);
    SMemoryBudget budget = LeastMemoryBudget(TotalSystemMemory(), AddressSpaceRoom(), group);
    // Set last, because LeastMemoryBudget builds its result without knowing of the failed read.
    budget.m_GroupUnread = shortOfDescriptors;
    return budget;
}

namespace
{

std::string BoundText(const SMemoryBudget& budget)
{
    switch (budget.m_Bound)
    {
    case eMemoryBound::Physical:
        return "half the physical memory";
    case eMemoryBound::AddressSpace:
        return "half the room under the address-space limit";
    case eMemoryBound::ControlGroup:
        return "the memory limit of control group " + budget.m_Group + ", less what it uses";
    case eMemoryBound::Assumed:
        break;
    }
    return "the memory assumed when the system cannot tell its own";
}

} // namespace

std::string MemoryBoundText(const SMemoryBudget& budget)
{
    if (budget.m_GroupUnread == 0)
        return BoundText(budget);
    return BoundText(budget) + "; " +
           RefusedText("the memory group's limit could not be read", budget.m_GroupUnread);
}

} // namespace talv::os
