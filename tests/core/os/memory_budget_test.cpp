#include "core/os/MemoryBudget.h"

#include "support/MachineSkip.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using talv::os::eMemoryBound;
using talv::os::LeastMemoryBudget;
using talv::os::MemoryBoundText;
using talv::os::SGroupLimit;
using talv::os::SMemoryBudget;

namespace
{

constexpr std::uint64_t kMeg = 1024 * 1024;

} // namespace

TEST(MemoryBudget, TheLeastOfTheThreeLimits)
{
    struct SCase
    {
        const char* m_Label;
        std::uint64_t m_Physical;
        std::optional<std::uint64_t> m_AddressRoom;
        std::optional<SGroupLimit> m_Group;
        std::uint64_t m_Bytes;
        eMemoryBound m_Bound;
    };
    const SGroupLimit group{300 * kMeg, 160 * kMeg, "/sys/fs/cgroup/memory/job"};
    const std::vector<SCase> cases{
        {"physical alone", 16000 * kMeg, std::nullopt, std::nullopt, 8000 * kMeg, eMemoryBound::Physical},
        {"unknown physical", 0, std::nullopt, std::nullopt, 4096 * kMeg, eMemoryBound::Assumed},
        {"address space", 16000 * kMeg, 2000 * kMeg, std::nullopt, 1000 * kMeg, eMemoryBound::AddressSpace},
        {"address space roomier than half the memory", 1000 * kMeg, 4000 * kMeg, std::nullopt, 500 * kMeg,
         eMemoryBound::Physical},
        {"group", 16000 * kMeg, 2000 * kMeg, group, 140 * kMeg, eMemoryBound::ControlGroup},
        {"group under unknown physical", 0, std::nullopt, group, 140 * kMeg, eMemoryBound::ControlGroup},
        {"group roomier than half the memory", 200 * kMeg, std::nullopt, group, 100 * kMeg,
         eMemoryBound::Physical},
        {"full group", 16000 * kMeg, std::nullopt, SGroupLimit{100 * kMeg, 120 * kMeg, "/g"}, 0,
         eMemoryBound::ControlGroup},
        {"no address room", 16000 * kMeg, 0, group, 0, eMemoryBound::AddressSpace},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Label);
        const SMemoryBudget budget = LeastMemoryBudget(c.m_Physical, c.m_AddressRoom, c.m_Group);
        EXPECT_EQ(budget.m_Bytes, c.m_Bytes);
        EXPECT_EQ(budget.m_Bound, c.m_Bound);
        EXPECT_EQ(budget.m_Group,
                  c.m_Bound == eMemoryBound::ControlGroup ? c.m_Group->m_Group : std::string());
    }
}

TEST(MemoryBudget, TheBoundIsNamed)
{
    const SMemoryBudget group =
        LeastMemoryBudget(0, std::nullopt, SGroupLimit{100, 10, "/sys/fs/cgroup/job"});
    EXPECT_EQ(MemoryBoundText(group),
              "the memory limit of control group /sys/fs/cgroup/job, less what it uses");
    EXPECT_EQ(MemoryBoundText(LeastMemoryBudget(8 * kMeg, std::nullopt, std::nullopt)),
              "half the physical memory");
    EXPECT_EQ(MemoryBoundText(LeastMemoryBudget(8 * kMeg, 2 * kMeg, std::nullopt)),
              "half the room under the address-space limit");
}

// A memory group whose limit cannot be read for want of descriptors is said as that, never taken for a
// machine without one: here every descriptor the limit allows is in use while the budget is read.
TEST(MemoryBudget, AGroupNotReadForWantOfDescriptorsIsSaid)
{
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The lowest free descriptor: a limit of that many leaves the process none to open.
    const int lowest = ::dup(0);
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    const rlimit none{static_cast<rlim_t>(lowest), saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    const SMemoryBudget budget = talv::os::RunMemoryBudget();
    // Said with the limit lifted: a sanitizer's check of a dynamic type opens a descriptor of its own.
    setrlimit(RLIMIT_NOFILE, &saved);
    const std::string text = MemoryBoundText(budget);
    EXPECT_EQ(budget.m_GroupUnread, EMFILE);
    const std::string said =
        "; the memory group's limit could not be read: too many open files (this process may "
        "open " +
        std::to_string(saved.rlim_cur) + ")";
    EXPECT_TRUE(text.size() > said.size() && text.substr(text.size() - said.size()) == said) << text;
}

TEST(MemoryBudget, AddressSpaceRoomUnderALimit)
{
    // In a child, so that the limit set does not reach the other tests: 1 GiB above what is mapped.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        std::uint64_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const std::uint64_t mapped = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = mapped + 1024 * kMeg;
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max)
            ::_exit(2);
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(2);
        const std::optional<std::uint64_t> room = talv::os::AddressSpaceRoom();
        // What the child maps grows a little between the two readings.
        ::_exit(room && *room <= 1024 * kMeg && *room > 1000 * kMeg ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        TALV_SKIP_FOR_THIS_MACHINE() << "the address-space limit cannot be raised that far here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
