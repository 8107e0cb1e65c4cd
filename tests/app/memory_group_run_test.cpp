// Whole-program runs inside a memory control group, as a container runtime or a batch scheduler sets
// one: a run whose known needs exceed the group's room is refused at set-up, naming the memory, with
// every earlier output kept; a run that fits ends as it does anywhere.

#include "ControlGroups.h"
#include "FolderWatch.h"
#include "ProgramRunner.h"
#include "core/ControlGroup.h"
#include "support/PartialFiles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using talv::test::Contains;
using talv::test::EditedExample;
using talv::test::FolderSnapshot;
using talv::test::MemoryGroup;
using talv::test::PartialFiles;
using talv::test::RunCommand;
using talv::test::SProgramResult;
using talv::test::TempFolder;

namespace
{

// The group's limit: room for a short run of the example (which takes about 220 MB at its peak with
// the sanitizers' shadow memory), far below the gigabyte 600 pings ask for.
constexpr std::uint64_t kGroupLimit = 400ull << 20;

// The synthetic-aperture example with `pings` pings, written as sas.cfg in the folder.
bool WriteSasExample(const TempFolder& tmp, int pings)
{
    const std::string text =
        EditedExample("imaging-sas.cfg", {{"num_pings = 64;", "num_pings = " + std::to_string(pings) + ";"}});
    if (text.empty())
        return false;
    tmp.Write("sas.cfg", text);
    return true;
}

} // namespace

TEST(MemoryGroupRun, ARunBeyondTheGroupsRoomIsRefusedAtSetUpAndOneThatFitsRuns)
{
    const MemoryGroup group(kGroupLimit);
    if (!group.Made())
        GTEST_SKIP() << group.Why();
    TempFolder tmp;

    // A short run fits: it ends 0 and writes its staves and image.
    ASSERT_TRUE(WriteSasExample(tmp, 8));
    const SProgramResult fits = group.Run({"sas.cfg"}, tmp.path());
    if (fits.m_ExitCode == 125 && Contains(fits.m_Stderr, "in_cgroup: cannot join"))
        GTEST_SKIP() << "a process cannot be moved into the group made: " << fits.m_Stderr;
    ASSERT_EQ(fits.m_ExitCode, 0) << fits.m_Stdout << fits.m_Stderr;
    ASSERT_TRUE(fs::exists(tmp.path() / "imaging-sas-staves.h5"));
    ASSERT_TRUE(fs::exists(tmp.path() / "image.h5"));
    auto before = FolderSnapshot(tmp.path());
    before.erase("imaging-sas.log");
    before.erase("sas.cfg");

    // 600 pings keep 600 x 16 elements x 533 samples of 16 bytes (82 MB) for the image, and omega-k's
    // buffers beside them: about a gigabyte, beyond the group's limit.
    ASSERT_TRUE(WriteSasExample(tmp, 600));
    const SProgramResult refused = group.Run({"sas.cfg"}, tmp.path());
    EXPECT_EQ(refused.m_ExitCode, 4);
    const std::string log = talv::test::ReadWhole(tmp.path() / "imaging-sas.log");
    EXPECT_TRUE(Contains(log, "Imaging simulation - The stave store of 600 pings x 16 elements x 533 samples "
                              "with the post-processing buffers needs "))
        << log;
    EXPECT_TRUE(Contains(log, "(the memory limit of control group " + group.Path() + ", less what it uses)"))
        << log;
    EXPECT_FALSE(Contains(log, "Starting beamformer")) << log;
    auto after = FolderSnapshot(tmp.path());
    after.erase("imaging-sas.log");
    after.erase("sas.cfg");
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [name, file] : before)
    {
        ASSERT_EQ(after.count(name), 1u) << name << " is gone";
        EXPECT_TRUE(after[name] == file) << name << " was changed";
    }
    for (const auto& entry : fs::directory_iterator(tmp.path()))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path() << " is left";
    EXPECT_TRUE(PartialFiles(tmp.path()).empty());

    // A run that fits again replaces the outputs with new ones.
    ASSERT_TRUE(WriteSasExample(tmp, 12));
    const SProgramResult again = group.Run({"sas.cfg"}, tmp.path());
    ASSERT_EQ(again.m_ExitCode, 0) << again.m_Stdout << again.m_Stderr;
    const auto last = FolderSnapshot(tmp.path());
    for (const char* name : {"imaging-sas-staves.h5", "image.h5"})
    {
        ASSERT_EQ(last.count(name), 1u) << name;
        EXPECT_NE(last.at(name).m_Content, before.at(name).m_Content) << name << " is not new";
    }
}
