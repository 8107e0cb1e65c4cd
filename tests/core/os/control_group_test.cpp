/*
 * Checks how the memory and pids limits of a process are found from its control groups, for v1, v2
 * and hybrid layouts. A test writes limit and usage files into a temporary folder that stands for
 * the root of the file system, then passes the process's cgroup text, the mount text and that
 * folder to the lookup. The lookup joins a group's path to its mount point, walks up towards the
 * mount, and gives the level with the least room left. The out-of-memory kill count is tested with
 * the same kind of tree, but counts the process's own groups alone. One test uses the real texts
 * of the running process instead, and is skipped where no memory group is found.
 */
#include "core/os/ControlGroup.h"

#include "support/MachineSkip.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using talv::os::ControlGroupFolders;
using talv::os::ControlGroupLimit;
using talv::os::eGroupResource;
using talv::os::SGroupLimit;
using talv::test::TempFolder;

namespace
{

// The case tables below hold plain MiB figures, which are multiplied by this only when files are
// written or results compared.
constexpr std::uint64_t kMiB = 1024 * 1024;

// The mount lines of a hybrid layout: v1 hierarchies for memory and pids, the unified one beside them.
const std::string g_V1Memory =
    "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime shared:9 - cgroup cgroup rw,memory\n";
const std::string g_V1Pids = "40 32 0:37 / /sys/fs/cgroup/pids rw,relatime - cgroup cgroup rw,pids\n";
// Put ahead of the memory line in the first test, so the lookup has to pick the mount by its
// controller and not by its place in the text.
const std::string g_V1Cpu = "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu,cpuacct\n";
// A cgroup2 line lists no controllers, so its file system type is what marks it as the unified
// hierarchy.
const std::string g_Unified = "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
// A v2-only machine: the unified hierarchy at /sys/fs/cgroup.
const std::string g_V2Only = "30 24 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n";
// Ordinary mounts which the lookup has to pass over; given alone, they lead to no limit at all.
const std::string g_Other = "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
                            "23 22 0:21 / /proc rw - proc proc rw\n";

// Writes `text` as the file `name` under the fake root, making its folders.
void Put(const TempFolder& root, const std::string& name, const std::string& text)
{
    // The leading slash has to go before the join: joining an absolute path replaces the left
    // side, and the file would then land in the machine's own /sys.
    const fs::path file = root.path() / fs::path(name).relative_path();
    fs::create_directories(file.parent_path());
    root.Write(file.lexically_relative(root.path()).string(), text);
}

// A size as the kernel's files hold it, in bytes with a line end: Mem(300) gives "314572800\n".
std::string Mem(std::uint64_t mib)
{
    return std::to_string(mib * kMiB) + "\n";
}

} // namespace

// The memory line's path /jobs/job7 is joined to the v1 mount point, and room is limit less usage:
// 300 - 100 = 200 MiB. The two levels above hold no real limit, so the job's own group is the
// answer.
TEST(ControlGroup, V1GroupLimitAndUsage)
{
    TempFolder root;
    const std::string group = "/sys/fs/cgroup/memory/jobs/job7";
    Put(root, group + "/memory.limit_in_bytes", Mem(300));
    Put(root, group + "/memory.usage_in_bytes", Mem(100));
    // The levels above: v1's no-limit figure, as the kernel writes it.
    Put(root, "/sys/fs/cgroup/memory/jobs/memory.limit_in_bytes", "9223372036854771712\n");
    Put(root, "/sys/fs/cgroup/memory/jobs/memory.usage_in_bytes", Mem(120));
    Put(root, "/sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n");
    // The memory line stands fourth, behind other controllers, and has to be found by name. The
    // last line belongs to the unified hierarchy, which the mount text here does not contain.
    const std::string cgroup = "9:name=systemd:/\n8:pids:/\n3:cpu,cpuacct:/\n4:memory:/jobs/job7\n0::/\n";
    const std::optional<SGroupLimit> limit = ControlGroupLimit(
        eGroupResource::Memory, cgroup, g_Other + g_V1Cpu + g_V1Memory + g_V1Pids, root.str());
    ASSERT_TRUE(limit.has_value());
    EXPECT_EQ(limit->m_Limit, 300 * kMiB);
    EXPECT_EQ(limit->m_Used, 100 * kMiB);
    EXPECT_EQ(limit->Room(), 200 * kMiB);
    // The group is named as the process would see it, without the temporary folder in front.
    EXPECT_EQ(limit->m_Group, group);
    // The pids hierarchy sets nothing here.
    EXPECT_FALSE(
        ControlGroupLimit(eGroupResource::Pids, cgroup, g_Other + g_V1Memory + g_V1Pids, root.str()));
}

// The process's own group says "max", so the limits come from its ancestors, and the whole chain
// has to be compared: stopping at the first ancestor with a limit would give 1000 - 100 = 900 MiB
// in place of 600 - 550 = 50 MiB.
TEST(ControlGroup, V2ParentTighterThanItsChild)
{
    TempFolder root;
    const std::string child = "/sys/fs/cgroup/user.slice/batch/job";
    Put(root, child + "/memory.max", "max\n");
    Put(root, child + "/memory.current", Mem(10));
    Put(root, "/sys/fs/cgroup/user.slice/batch/memory.max", Mem(1000));
    Put(root, "/sys/fs/cgroup/user.slice/batch/memory.current", Mem(100));
    // The grandparent: 50 MiB of room, less than the parent's 900 MiB.
    Put(root, "/sys/fs/cgroup/user.slice/memory.max", Mem(600));
    Put(root, "/sys/fs/cgroup/user.slice/memory.current", Mem(550));
    Put(root, child + "/pids.max", "max\n");
    Put(root, "/sys/fs/cgroup/user.slice/batch/pids.max", "64\n");
    Put(root, "/sys/fs/cgroup/user.slice/batch/pids.current", "7\n");
    const std::string cgroup = "0::/user.slice/batch/job\n";
    const std::optional<SGroupLimit> memory =
        ControlGroupLimit(eGroupResource::Memory, cgroup, g_Other + g_V2Only, root.str());
    ASSERT_TRUE(memory.has_value());
    EXPECT_EQ(memory->m_Group, "/sys/fs/cgroup/user.slice");
    EXPECT_EQ(memory->Room(), 50 * kMiB);
    // The same walk with the pids files. user.slice has no pids.max here, and a level without the
    // file sets no limit, so the batch group's 64 stands.
    const std::optional<SGroupLimit> pids =
        ControlGroupLimit(eGroupResource::Pids, cgroup, g_Other + g_V2Only, root.str());
    ASSERT_TRUE(pids.has_value());
    EXPECT_EQ(pids->m_Limit, 64u);
    EXPECT_EQ(pids->m_Used, 7u);
    EXPECT_EQ(pids->m_Group, "/sys/fs/cgroup/user.slice/batch");
}

TEST(ControlGroup, HybridLayoutTakesTheLeastRoomOfBoth)
{
    struct SCase
    {
        const char* m_Label;
        std::uint64_t m_V1Limit, m_V1Used, m_V2Limit, m_V2Used;
        const char* m_Group;
        std::uint64_t m_Room;
    };
    // Room decides, not the limit. In the last row v1 has the lower limit but 300 - 10 = 290 MiB
    // left, while v2 has 400 - 350 = 50 and wins. In "v2 full" usage is past the limit, and room
    // must stop at 0 where an unsigned 400 - 450 would wrap round to a huge figure.
    const std::vector<SCase> cases{
        {"v1 tighter", 200, 50, 400, 100, "/sys/fs/cgroup/memory/a", 150},
        {"v2 tighter", 500, 50, 400, 300, "/sys/fs/cgroup/unified/b", 100},
        {"v2 full", 500, 50, 400, 450, "/sys/fs/cgroup/unified/b", 0},
        {"v2 higher limit, less room", 300, 10, 400, 350, "/sys/fs/cgroup/unified/b", 50},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Label);
        TempFolder root;
        Put(root, "/sys/fs/cgroup/memory/a/memory.limit_in_bytes", Mem(c.m_V1Limit));
        Put(root, "/sys/fs/cgroup/memory/a/memory.usage_in_bytes", Mem(c.m_V1Used));
        Put(root, "/sys/fs/cgroup/unified/b/memory.max", Mem(c.m_V2Limit));
        Put(root, "/sys/fs/cgroup/unified/b/memory.current", Mem(c.m_V2Used));
        // The named line leads to /a in the memory hierarchy and the "0::" line to /b in the
        // unified one, so both groups hold the process at once.
        const std::optional<SGroupLimit> limit = ControlGroupLimit(
            eGroupResource::Memory, "4:memory:/a\n0::/b\n", g_Other + g_V1Memory + g_Unified, root.str());
        ASSERT_TRUE(limit.has_value());
        EXPECT_EQ(limit->m_Group, c.m_Group);
        EXPECT_EQ(limit->Room(), c.m_Room * kMiB);
    }
}

TEST(ControlGroup, MountWhoseRootIsNotTheHierarchysRoot)
{
    // As in a container without its own cgroup namespace: the process's path names the container's
    // group, which is mounted as /sys/fs/cgroup/memory itself. Nothing above the mount can be read.
    TempFolder root;
    // The fourth field, /docker/abc, is the part of the hierarchy that is mounted, and the fifth
    // is where. Taking the first off /docker/abc/inner leaves /inner below the mount point.
    const std::string mount =
        "50 40 0:33 /docker/abc /sys/fs/cgroup/memory ro,nosuid - cgroup cgroup rw,memory\n";
    Put(root, "/sys/fs/cgroup/memory/memory.limit_in_bytes", Mem(256));
    Put(root, "/sys/fs/cgroup/memory/memory.usage_in_bytes", Mem(6));
    Put(root, "/sys/fs/cgroup/memory/inner/memory.limit_in_bytes", "9223372036854771712\n");
    // Where the path would lead if the mount root were not taken off: must not be read.
    Put(root, "/sys/fs/cgroup/memory/docker/abc/inner/memory.limit_in_bytes", Mem(1));
    // The inner group has v1's no-limit figure, so the answer comes from the mount point itself,
    // the highest level that can be reached: 256 - 6 = 250 MiB.
    const std::optional<SGroupLimit> limit =
        ControlGroupLimit(eGroupResource::Memory, "4:memory:/docker/abc/inner\n", mount, root.str());
    ASSERT_TRUE(limit.has_value());
    EXPECT_EQ(limit->m_Group, "/sys/fs/cgroup/memory");
    EXPECT_EQ(limit->Room(), 250 * kMiB);
    const std::vector<talv::os::SGroupFolder> folders =
        ControlGroupFolders(eGroupResource::Memory, "4:memory:/docker/abc/inner\n", mount, root.str());
    // The folder list holds the process's own group without its parents. Unlike m_Group above,
    // m_Folder includes the given root, so it can be opened as it stands.
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].m_Folder, root.str() + "/sys/fs/cgroup/memory/inner");
    EXPECT_FALSE(folders[0].m_bUnified);
    // A group outside the mount's root is not under this mount at all.
    EXPECT_FALSE(ControlGroupLimit(eGroupResource::Memory, "4:memory:/other\n", mount, root.str()));
}

// Fields of a mount line are parted by spaces, so a space within a mount point is written as the
// octal escape \040 and has to be turned back before the folder can be found.
TEST(ControlGroup, EscapedMountPoint)
{
    TempFolder root;
    Put(root, "/cg roups/memory.max", Mem(64));
    const std::optional<SGroupLimit> limit = ControlGroupLimit(
        eGroupResource::Memory, "0::/\n", "30 24 0:26 / /cg\\040roups rw - cgroup2 cgroup2 rw\n", root.str());
    ASSERT_TRUE(limit.has_value());
    EXPECT_EQ(limit->m_Group, "/cg roups");
    EXPECT_EQ(limit->m_Limit, 64 * kMiB);
    // No memory.current was written: a missing usage file counts as nothing used and does not drop
    // the limit.
    EXPECT_EQ(limit->m_Used, 0u);
}

TEST(ControlGroup, FilesThatSetNoLimit)
{
    // What the group's limit file holds (an empty optional: the file is a folder, so it cannot be read),
    // and the limit expected: none for "max", v1's figure and every kind of junk.
    struct SCase
    {
        const char* m_Label;
        std::optional<std::string> m_Text;
        std::optional<std::uint64_t> m_Limit;
    };
    // Only digits with at most one line end make a limit. 18446744073709551616 is 2^64, one more
    // than 64 bits hold, and must not wrap to 0. The row of 70 zeros has the value 5 but is
    // refused all the same. The nul row gives its length of 2 because the text would otherwise end
    // at the nul and become a valid "5".
    const std::vector<SCase> cases{
        {"a number", "1048576\n", 1048576},
        {"a number without line end", "4096", 4096},
        {"max", "max\n", std::nullopt},
        {"v1 no limit", "9223372036854771712\n", std::nullopt},
        {"unreadable", std::nullopt, std::nullopt},
        {"empty", "", std::nullopt},
        {"sign", "-1\n", std::nullopt},
        {"plus", "+5\n", std::nullopt},
        {"leading space", " 5\n", std::nullopt},
        {"trailing junk", "5k\n", std::nullopt},
        {"two line ends", "5\n\n", std::nullopt},
        {"exponent", "1e9\n", std::nullopt},
        {"two numbers", "5 6\n", std::nullopt},
        {"beyond 64 bits", "18446744073709551616\n", std::nullopt},
        {"overlong", std::string(100, '1'), std::nullopt},
        {"long leading zeros", std::string(70, '0') + "5\n", std::nullopt},
        {"nul inside", std::string("5\0", 2), std::nullopt},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Label);
        TempFolder root;
        if (c.m_Text)
            Put(root, "/cg/job/memory.max", *c.m_Text);
        else
            fs::create_directories(root.path() / "cg/job/memory.max");
        Put(root, "/cg/job/memory.current", "0\n");
        const std::optional<SGroupLimit> limit = ControlGroupLimit(
            eGroupResource::Memory, "0::/job\n", "30 24 0:26 / /cg rw - cgroup2 cgroup2 rw\n", root.str());
        // Has to be an ASSERT: once both sides agree, a limit found means that the case has one
        // too, so c.m_Limit can be dereferenced below.
        ASSERT_EQ(limit.has_value(), c.m_Limit.has_value());
        if (limit)
        {
            EXPECT_EQ(limit->m_Limit, *c.m_Limit);
        }
    }
}

TEST(ControlGroup, UsageUnreadableOrAboveTheLimit)
{
    TempFolder root;
    Put(root, "/cg/a/memory.max", Mem(100));
    Put(root, "/cg/a/memory.current", "junk\n");
    Put(root, "/cg/a/b/memory.max", Mem(300));
    Put(root, "/cg/a/b/memory.current", Mem(400));
    const std::string mount = "30 24 0:26 / /cg rw - cgroup2 cgroup2 rw\n";
    // Unreadable usage counts as none; a group past its limit has no room, the least of all.
    const std::optional<SGroupLimit> limit =
        ControlGroupLimit(eGroupResource::Memory, "0::/a/b\n", mount, root.str());
    ASSERT_TRUE(limit.has_value());
    EXPECT_EQ(limit->m_Group, "/cg/a/b");
    EXPECT_EQ(limit->Room(), 0u);
    // Starting from /a leaves the full group b out of the walk, which shows the parent's own
    // figures: the junk usage reads as 0, leaving all 100 MiB.
    const std::optional<SGroupLimit> parent =
        ControlGroupLimit(eGroupResource::Memory, "0::/a\n", mount, root.str());
    ASSERT_TRUE(parent.has_value());
    EXPECT_EQ(parent->m_Used, 0u);
    EXPECT_EQ(parent->Room(), 100 * kMiB);
}

TEST(ControlGroup, InactiveFilePagesAreNotCountedAsUsed)
{
    // The page cache a group's earlier reads and writes left is reclaimed before anything is killed.
    struct SCase
    {
        const char* m_Label;
        const char* m_Mount;
        const char* m_Cgroup;
        const char* m_Folder;
        const char* m_LimitFile;
        const char* m_UsedFile;
        std::string m_Stat;
        std::uint64_t m_Used;
    };
    // The cases keep bare pointers into these two strings, so both have to outlive the table.
    const std::string v1Mount = "36 32 0:33 / /cg rw - cgroup cgroup rw,memory\n";
    const std::string v2Mount = "30 24 0:26 / /cg rw - cgroup2 cgroup2 rw\n";
    // Each group has a limit of 200 MiB and 100 in use, from which the inactive file pages are
    // taken: 100 - 30 = 70 for v1, 100 - 60 = 40 for v2. v1 is read from total_inactive_file, so a
    // lone inactive_file line changes nothing there. More inactive than used gives 0 and does not
    // wrap. An overlong file is left out whole, even though its first line is well formed.
    const std::vector<SCase> cases{
        {"v1", v1Mount.c_str(), "4:memory:/job\n", "/cg/job", "memory.limit_in_bytes",
         "memory.usage_in_bytes",
         "cache 1\ninactive_file 5\ntotal_cache 9\ntotal_inactive_file " + std::to_string(30 * kMiB) + "\n",
         70},
        {"v2", v2Mount.c_str(), "0::/job\n", "/cg/job", "memory.max", "memory.current",
         "anon 1\nfile 9\ninactive_anon 3\ninactive_file " + std::to_string(60 * kMiB) + "\nactive_file 7\n",
         40},
        {"more inactive than used", v2Mount.c_str(), "0::/job\n", "/cg/job", "memory.max", "memory.current",
         "inactive_file " + std::to_string(500 * kMiB) + "\n", 0},
        {"junk figure", v2Mount.c_str(), "0::/job\n", "/cg/job", "memory.max", "memory.current",
         "inactive_file 12x\n", 100},
        {"no such line", v1Mount.c_str(), "4:memory:/job\n", "/cg/job", "memory.limit_in_bytes",
         "memory.usage_in_bytes", "inactive_file 5\n", 100},
        {"overlong", v2Mount.c_str(), "0::/job\n", "/cg/job", "memory.max", "memory.current",
         "inactive_file 5\n" + std::string(20000, '#'), 100},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Label);
        TempFolder root;
        Put(root, std::string(c.m_Folder) + "/" + c.m_LimitFile, Mem(200));
        Put(root, std::string(c.m_Folder) + "/" + c.m_UsedFile, Mem(100));
        Put(root, std::string(c.m_Folder) + "/memory.stat", c.m_Stat);
        const std::optional<SGroupLimit> limit =
            ControlGroupLimit(eGroupResource::Memory, c.m_Cgroup, c.m_Mount, root.str());
        ASSERT_TRUE(limit.has_value());
        EXPECT_EQ(limit->m_Used, c.m_Used * kMiB);
        EXPECT_EQ(limit->Room(), (200 - c.m_Used) * kMiB);
    }
}

TEST(ControlGroup, TextsThatLeadNowhere)
{
    // A tight limit where a path that leaves its hierarchy would land, and at the unified root.
    TempFolder root;
    Put(root, "/memory.max", Mem(1));
    Put(root, "/cg/memory.max", Mem(1));
    Put(root, "/cg/x/memory.max", Mem(2));
    const std::string mount = "30 24 0:26 / /cg rw - cgroup2 cgroup2 rw\n";
    struct SCase
    {
        const char* m_Label;
        std::string m_Cgroup;
        std::string m_Mountinfo;
    };
    // Most rows would find a written file if a check were left out: "0::x" simply joined to the
    // mount point names /cg/x with its 2 MiB, and /cg/.. is the fake root with its 1 MiB. The v1
    // row has a line for memory, but the mount offers only cpu.
    const std::vector<SCase> cases{
        {"no texts", "", ""},
        {"path leaving the hierarchy", "0::/../..\n", mount},
        {"relative path", "0::x\n", mount},
        {"v1 line for another controller", "4:cpu:/x\n", mount},
        {"no cgroup mount", "0::/x\n", g_Other},
        {"v1 mount for the path", "4:memory:/x\n", "30 24 0:26 / /cg rw - cgroup cgroup rw,cpu\n"},
        {"mount line cut short", "0::/x\n", "30 24 0:26 / /cg\n"},
        {"mount point leaving the root", "0::/x\n", "30 24 0:26 / /cg/.. rw - cgroup2 cgroup2 rw\n"},
        {"line without colons", "0/x\n", mount},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Label);
        EXPECT_FALSE(ControlGroupLimit(eGroupResource::Memory, c.m_Cgroup, c.m_Mountinfo, root.str()));
    }
    // The same files found by a well-formed text: the fake tree does set a limit.
    EXPECT_TRUE(ControlGroupLimit(eGroupResource::Memory, "0::/x\n", mount, root.str()));
}

TEST(ControlGroup, OwnGroupsFoldersExist)
{
    const std::string cgroup = talv::os::OwnCgroupText();
    const std::string mountinfo = talv::os::OwnMountinfoText();
    // The real root is passed here, so the folders are those of the running system.
    const std::vector<talv::os::SGroupFolder> folders =
        ControlGroupFolders(eGroupResource::Memory, cgroup, mountinfo, "/");
    // Without this the loop below would run no checks on such a machine and the test would pass
    // having shown nothing.
    if (folders.empty())
        TALV_SKIP_FOR_THIS_MACHINE() << "this process has no memory control group that can be found";
    for (const talv::os::SGroupFolder& folder : folders)
    {
        SCOPED_TRACE(folder.m_Folder);
        // The kernel puts cgroup.procs into a control group's folder, so finding it shows that the
        // path leads to a real group and not merely to some folder.
        EXPECT_TRUE(fs::exists(fs::path(folder.m_Folder) / "cgroup.procs"));
    }
}

// The out-of-memory kills of this process's own memory groups: "oom_kill" of v1's memory.oom_control and of
// the unified hierarchy's memory.events, summed; a file or line that cannot be read counts none.
TEST(ControlGroup, OutOfMemoryKillsOfTheOwnGroups)
{
    struct SCase
    {
        const char* m_Label;
        std::optional<std::string> m_OomControl, m_Events;
        std::uint64_t m_Kills;
    };
    // Both hierarchies are added up: 3 + 2 = 5 in the first row. The name has to match as a whole,
    // as oom_kill_disable and oom stand beside oom_kill. Neither "many" nor "-1" is a count, so
    // that row gives 0.
    const std::vector<SCase> cases{
        {"both", "oom_kill_disable 0\nunder_oom 0\noom_kill 3\n", "low 0\nhigh 0\nmax 7\noom 4\noom_kill 2\n",
         5},
        {"v1 only", "oom_kill_disable 0\nunder_oom 1\noom_kill 1\n", std::nullopt, 1},
        {"an older kernel's v1 file without the count", "oom_kill_disable 0\nunder_oom 0\n", "oom_kill 6\n",
         6},
        {"a count that is not a number", "oom_kill many\n", "oom_kill -1\n", 0},
        {"none", std::nullopt, std::nullopt, 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Label);
        TempFolder root;
        // An empty optional leaves the file unwritten, which is how the rows without a v1 or
        // unified file are made.
        if (c.m_OomControl)
            Put(root, "/sys/fs/cgroup/memory/a/memory.oom_control", *c.m_OomControl);
        if (c.m_Events)
            Put(root, "/sys/fs/cgroup/unified/b/memory.events", *c.m_Events);
        // The group above has kills of its own (another group's): they are not this process's.
        Put(root, "/sys/fs/cgroup/memory/memory.oom_control", "oom_kill 40\n");
        // Were the group above included, its 40 would show in the sum, as 45 in place of 5 in the
        // first row and 40 in place of 0 in the last.
        EXPECT_EQ(
            talv::os::MemoryOomKills("4:memory:/a\n0::/b\n", g_Other + g_V1Memory + g_Unified, root.str()),
            c.m_Kills);
    }
}
