// Whole-program runs inside a memory control group, as a container runtime or a batch scheduler sets
// one: a run whose known needs exceed the group's room is refused at set-up, naming the memory, with
// every earlier output kept; a run that fits ends as it does anywhere.

#include "ControlGroups.h"
#include "FolderWatch.h"
#include "ProgramRunner.h"
#include "core/os/ControlGroup.h"
#include "support/MachineSkip.h"
#include "support/PartialFiles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
// the sanitizers' shadow memory), below the 620 MB 600 pings ask for.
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

// The synthetic-aperture example with `pings` pings and no per-ping physics (the store and the
// post-processing are the same size without it), written as sas.cfg in the folder.
bool WriteQuietSasExample(const TempFolder& tmp, int pings)
{
    const std::string text =
        EditedExample("imaging-sas.cfg", {{"num_pings = 64;", "num_pings = " + std::to_string(pings) + ";"},
                                          {"target_scatter = true;", "target_scatter = false;"}});
    if (text.empty())
        return false;
    tmp.Write("sas.cfg", text);
    return true;
}

// The figure of the refusal in the log, MB.
std::optional<double> RefusedFigure(const std::string& log)
{
    static const std::regex needs(R"(post-processing buffers needs ([0-9.]+) MB; at most)");
    std::smatch m;
    if (!std::regex_search(log, m, needs))
        return std::nullopt;
    return std::stod(m[1]);
}

// Why the runs of the large example in groups up to `limit` bytes cannot be made here, if they cannot (a
// reason that is this machine's marked so).
std::optional<std::string> WhyNoLargeGroups(std::uint64_t limit)
{
#if defined(__SANITIZE_ADDRESS__)
    (void)limit;
    return "a sanitizer build's own memory is several times the run's: its peak says nothing of the figure";
#else
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0 &&
        static_cast<double>(limit) > 0.5 * static_cast<double>(pages) * static_cast<double>(pageSize))
        return std::string(talv::test::kThisMachine) + "a group limit of " + std::to_string(limit >> 20) +
               " MB is above half the physical memory";
    return std::nullopt;
#endif
}

} // namespace

TEST(MemoryGroupRun, ARunBeyondTheGroupsRoomIsRefusedAtSetUpAndOneThatFitsRuns)
{
    const MemoryGroup group(kGroupLimit);
    if (!group.Made())
        TALV_SKIP_FOR_THIS_MACHINE() << group.Why();
    TempFolder tmp;

    // A short run fits: it ends 0 and writes its staves and image.
    ASSERT_TRUE(WriteSasExample(tmp, 8));
    const SProgramResult fits = group.Run({"sas.cfg"}, tmp.path());
    if (fits.m_ExitCode == 125 && Contains(fits.m_Stderr, "in_cgroup: cannot join"))
        TALV_SKIP_FOR_THIS_MACHINE() << "a process cannot be moved into the group made: " << fits.m_Stderr;
    ASSERT_EQ(fits.m_ExitCode, 0) << fits.m_Stdout << fits.m_Stderr;
    ASSERT_TRUE(fs::exists(tmp.path() / "imaging-sas-staves.h5"));
    ASSERT_TRUE(fs::exists(tmp.path() / "image.h5"));
    auto before = FolderSnapshot(tmp.path());
    before.erase("imaging-sas.log");
    before.erase("sas.cfg");

    // 600 pings keep 600 x 16 elements x 533 samples of 16 bytes (82 MB) for the image, and omega-k's
    // buffers beside them: about 620 MB, beyond the group's limit.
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

// The figure is what the run takes: 600 pings end 0 in an 800 MB group and 1,200 in a 1,600 MB
// group, each with new outputs; 1,200 pings in a 500 MB group are refused at set-up, never killed,
// every earlier output kept; and the figure a refusal gives, with what the process held at the
// check (the refused run's own peak), lies within 1.0 to 1.3 times the peak of the run that fits. A
// group too small for the stave store alone (150 MB) is refused before the set-up is built, with the
// same whole-run figure: a user who gives the group what the store needs is not refused again.
TEST(MemoryGroupRun, TheSasExamplesFigureIsWhatItTakes)
{
    if (const auto why = WhyNoLargeGroups(1600ull << 20))
        GTEST_SKIP() << *why;
    const MemoryGroup small(500ull << 20);
    if (!small.Made())
        TALV_SKIP_FOR_THIS_MACHINE() << small.Why();
    const MemoryGroup tiny(150ull << 20);
    ASSERT_TRUE(tiny.Made()) << tiny.Why();
    TempFolder tmp;

    // Earlier outputs: a short run in the small group.
    ASSERT_TRUE(WriteQuietSasExample(tmp, 8));
    const int shortCode = small.RunMeasured("sas.cfg", tmp.path()).first;
    if (shortCode == 125)
        TALV_SKIP_FOR_THIS_MACHINE() << "a process cannot be moved into the group made";
    ASSERT_EQ(shortCode, 0) << talv::test::ReadWhole(tmp.path() / "imaging-sas.log");
    auto earlier = FolderSnapshot(tmp.path());
    earlier.erase("imaging-sas.log");
    earlier.erase("sas.cfg");
    ASSERT_EQ(earlier.count("image.h5"), 1u);

    // Refused at set-up, naming the memory, for 1,200 and for 600 pings; nothing else changes.
    struct SRefusal
    {
        int m_Pings = 0;
        const MemoryGroup* m_Group = nullptr;
        double m_Figure = 0.0;
        double m_Held = 0.0;
    };
    std::vector<SRefusal> refusals{{1200, &small}, {600, &small}, {1200, &tiny}};
    for (SRefusal& refusal : refusals)
    {
        const int pings = refusal.m_Pings;
        const MemoryGroup& group = *refusal.m_Group;
        SCOPED_TRACE(std::to_string(pings) + " pings in " + group.Path());
        ASSERT_TRUE(WriteQuietSasExample(tmp, pings));
        const auto [code, peak] = group.RunMeasured("sas.cfg", tmp.path());
        const std::string log = talv::test::ReadWhole(tmp.path() / "imaging-sas.log");
        ASSERT_EQ(code, 4) << log;
        EXPECT_TRUE(
            Contains(log, "Imaging simulation - The stave store of " + std::to_string(pings) +
                              " pings x 16 elements x 533 samples with the post-processing buffers needs "))
            << log;
        EXPECT_TRUE(
            Contains(log, "(the memory limit of control group " + group.Path() + ", less what it uses)"))
            << log;
        EXPECT_FALSE(Contains(log, "Ping number")) << log;
        const std::optional<double> figure = RefusedFigure(log);
        ASSERT_TRUE(figure.has_value()) << log;
        refusal.m_Figure = *figure;
        refusal.m_Held = peak;
        auto after = FolderSnapshot(tmp.path());
        after.erase("imaging-sas.log");
        after.erase("sas.cfg");
        EXPECT_EQ(talv::test::ChangedFiles(earlier, after), "");
        for (const auto& entry : fs::directory_iterator(tmp.path()))
            EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path() << " is left";
        EXPECT_TRUE(PartialFiles(tmp.path()).empty());
    }

    // Each fits a group of the size its figure asks, and ends 0 with new outputs.
    for (const auto& [pings, limitMB] : {std::pair{600, 800ull}, std::pair{1200, 1600ull}})
    {
        SCOPED_TRACE(pings);
        const MemoryGroup group(limitMB << 20);
        ASSERT_TRUE(group.Made()) << group.Why();
        ASSERT_TRUE(WriteQuietSasExample(tmp, pings));
        const auto [code, peak] = group.RunMeasured("sas.cfg", tmp.path());
        ASSERT_EQ(code, 0) << talv::test::ReadWhole(tmp.path() / "imaging-sas.log");
        const auto now = FolderSnapshot(tmp.path());
        for (const char* name : {"imaging-sas-staves.h5", "image.h5"})
        {
            ASSERT_EQ(now.count(name), 1u) << name;
            EXPECT_NE(now.at(name).m_Content, earlier.at(name).m_Content) << name << " is not new";
        }
        for (const SRefusal& refused : refusals)
        {
            if (refused.m_Pings != pings)
                continue;
            SCOPED_TRACE(refused.m_Group->Path());
            const double said = refused.m_Figure + refused.m_Held;
            EXPECT_GE(said, peak) << "figure " << refused.m_Figure << " MB + " << refused.m_Held
                                  << " MB held";
            EXPECT_LE(said, 1.3 * peak)
                << "figure " << refused.m_Figure << " MB + " << refused.m_Held << " MB held";
        }
    }
}
