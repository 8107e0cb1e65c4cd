// A 3-D model target read under a shortage, as a launcher's limit leaves one: a child process or a pipe the
// system refuses, an address-space limit, a memory control group. Each is said as what it is (the system's
// reason, the memory and the limit that binds), never as a file that does not parse; a model that cannot
// fit is refused at set-up (exit 4) with every earlier output kept, and one that fits runs.

#include "ControlGroups.h"
#include "FolderWatch.h"
#include "ProgramRunner.h"
#include "core/os/OS.h"
#include "support/MachineSkip.h"
#include "support/ModelFiles.h"
#include "support/PartialFiles.h"
#include "support/Sanitizers.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using talv::test::Contains;
using talv::test::ControlGroupForTest;
using talv::test::EditedExample;
using talv::test::MemoryGroup;
using talv::test::ReadWhole;
using talv::test::Started;
using talv::test::TempFolder;
using talv::test::WaitUntil;

namespace
{

constexpr bool kSanitized = talv::test::kSanitizedBuild;

const std::vector<std::string> kOutputs = {"run-staves.h5", "run-image.h5"};

// The synthetic-aperture example of 4 pings with a model target read from plate.stl, writing run.log and
// the outputs above. `far` places the target beyond the listening window, so that no ping computes its
// echo (the set-up still reads it and builds its occlusion scene).
std::string ModelRun(bool far)
{
    talv::test::ExampleEdits edits{{"file = \"imaging-sas.log\";", "file = \"run.log\";"},
                                   {"file = \"imaging-sas-staves.h5\";", "file = \"run-staves.h5\";"},
                                   {"num_pings = 64;", "num_pings = 4;"},
                                   {"output_file = \"image.h5\";", "output_file = \"run-image.h5\";"},
                                   {"model = \"Point\";", "model = \"Model3D\"; filename = \"plate.stl\";"}};
    if (far)
        edits.emplace_back("position = [20.0, 3.78, 10.0];", "position = [500.0, 3.78, 10.0];");
    return EditedExample("imaging-sas.cfg", edits);
}

// A folder holding run.cfg, the model and an earlier copy of each output.
struct SModelFolder
{
    TempFolder m_Tmp;
    std::map<std::string, talv::test::SFile> m_Before;

    SModelFolder(bool far, const std::function<bool(const fs::path&)>& writeModel)
    {
        const std::string config = ModelRun(far);
        EXPECT_FALSE(config.empty()) << "an edit does not match the example";
        m_Tmp.Write("run.cfg", config);
        EXPECT_TRUE(writeModel(m_Tmp.path() / "plate.stl"));
        for (const std::string& output : kOutputs)
            m_Tmp.Write(output, "earlier " + output + "\n");
        m_Before = talv::test::FolderSnapshot(m_Tmp.path(), {"plate.stl"});
    }

    std::string Log() const { return ReadWhole(m_Tmp.path() / "run.log"); }

    // Every earlier output as it was, nothing new or hidden left but the log.
    void ExpectKept() const
    {
        auto after = talv::test::FolderSnapshot(m_Tmp.path(), {"plate.stl", "run.log"});
        EXPECT_TRUE(after == m_Before) << "changed or left: " << talv::test::ChangedFiles(m_Before, after);
        EXPECT_TRUE(talv::test::PartialFiles(m_Tmp.path()).empty());
    }

    void ExpectNew() const
    {
        for (const std::string& output : kOutputs)
            EXPECT_NE(ReadWhole(m_Tmp.path() / output), "earlier " + output + "\n")
                << output << " is the earlier one";
    }
};

bool SmallPlate(const fs::path& file)
{
    return talv::test::WritePlateStl(file, 2, 2, 0.1f);
}

// The line of the log that names the model's read, for messages.
std::string ModelLines(const std::string& log)
{
    std::string lines;
    std::size_t at = 0;
    while ((at = log.find("Model", at)) != std::string::npos)
    {
        const std::size_t begin = log.rfind('\n', at) + 1;
        const std::size_t end = log.find('\n', at);
        lines += log.substr(begin, end - begin) + "\n";
        at = end;
    }
    return lines;
}

} // namespace

// The model reader's child process or its pipe refused: a task limit of 2 (the program's own two threads
// take it) and 6 descriptors (not in a sanitizer build, whose own checks need more). The run ends 4 at set-up
// naming the system's reason, with every earlier output kept; the plate it could not read is a valid model.
TEST(ModelReaderShortage, ARefusedProcessOrPipeIsSaidWithTheSystemsReason)
{
    const ControlGroupForTest group(talv::os::eGroupResource::Pids, 2);
    // How the program run in the folder ended: its exit code and its standard error.
    struct SEnd
    {
        int m_Code = -1;
        std::string m_Stderr;
    };
    struct SRow
    {
        const char* m_Name;
        std::function<SEnd(const fs::path&)> m_Run;
        std::string m_Reason;
        bool m_bRun = true;
    };
    const std::vector<SRow> rows = {
        {"a control group of 2 tasks",
         [&group](const fs::path& folder)
         {
             // The leak checker's own thread could not start in the group: it is left out.
             const talv::test::EnvChanges env =
                 kSanitized ? talv::test::EnvChanges{{"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}}
                            : talv::test::EnvChanges{};
             const talv::test::SProgramResult run = group.Run({"-s", "run.cfg"}, folder, env);
             return SEnd{run.m_ExitCode, run.m_Stderr};
         },
         "could not be started (resource temporarily unavailable)", group.Made()},
        {"ulimit -n 7",
         [](const fs::path& folder)
         {
             Started launched({TALV_PROGRAM, "-s", "run.cfg"}, folder, -1,
                              []()
                              {
                                  // Only the three standard streams stay open: a descriptor whatever
                                  // started the test left open (ctest's own log) would take one of the seven.
                                  for (int fd = 3; fd < 1024; ++fd)
                                      close(fd);
                                  const rlimit files{7, 7};
                                  setrlimit(RLIMIT_NOFILE, &files);
                              });
             const int code = launched.ExitCode(120);
             return SEnd{code, launched.Stderr()};
         },
         "could not be started (no pipe could be made: too many open files (this process may open 7))",
         !kSanitized},
    };
    for (const SRow& row : rows)
    {
        if (!row.m_bRun)
            continue;
        SCOPED_TRACE(row.m_Name);
        const SModelFolder folder(false, SmallPlate);
        const SEnd end = row.m_Run(folder.m_Tmp.path());
        const std::string log = folder.Log();
        EXPECT_EQ(end.m_Code, 4) << log << "standard error:\n" << end.m_Stderr;
        EXPECT_TRUE(Contains(log, "Model reader - Reading plate.stl " + row.m_Reason))
            << ModelLines(log) << log << "standard error:\n"
            << end.m_Stderr;
        EXPECT_FALSE(Contains(log, "Error parsing")) << log;
        folder.ExpectKept();
    }
    if (!group.Made())
        TALV_SKIP_FOR_THIS_MACHINE() << "the control-group row was not run: " << group.Why();
    if (kSanitized)
        GTEST_SKIP()
            << "the ulimit -n 6 row was not run: a sanitizer build cannot run with 6 descriptors, its own "
               "checks need more";
}

// A model of a million facets under an address-space limit (`ulimit -v 700000`): the reader or the budget
// refuses it, naming the memory, never as a file that does not parse.
TEST(ModelReaderShortage, AMillionFacetModelUnderAnAddressSpaceLimitIsSaidAsMemory)
{
    if (kSanitized)
        GTEST_SKIP() << "a sanitizer build cannot start under an address-space limit of 700000 KiB";
    const SModelFolder folder(true, talv::test::WriteMillionFacetPlate);
    Started launched({TALV_PROGRAM, "-s", "run.cfg"}, folder.m_Tmp.path(), -1,
                     []()
                     {
                         const rlimit space{700000ULL * 1024, 700000ULL * 1024};
                         setrlimit(RLIMIT_AS, &space);
                     });
    const int code = launched.ExitCode(300);
    const std::string log = folder.Log();
    EXPECT_EQ(code, 4) << launched.Stderr() << log;
    const std::string lines = ModelLines(log);
    EXPECT_TRUE(Contains(lines, "memory")) << lines << log;
    EXPECT_FALSE(Contains(log, "Error parsing")) << log;
    folder.ExpectKept();
}

// A model of a million facets in a memory control group: in 800 MB it is refused at set-up naming its
// figure and the group's limit (never killed), in 2 GB it runs to its end.
TEST(ModelReaderShortage, AMillionFacetModelIsRefusedInASmallGroupAndRunsInALargeOne)
{
    if (kSanitized)
        GTEST_SKIP() << "a sanitizer build's own memory is several times the run's";
    constexpr std::uint64_t kLarge = 2048ull << 20;
    if (talv::os::TotalSystemMemory() < 2 * kLarge)
        TALV_SKIP_FOR_THIS_MACHINE() << "a group of 2 GB would take more than half the physical memory";
    {
        SCOPED_TRACE("an 800 MB group");
        const MemoryGroup group(800ull << 20);
        if (!group.Made())
            TALV_SKIP_FOR_THIS_MACHINE() << group.Why();
        const SModelFolder folder(true, talv::test::WriteMillionFacetPlate);
        const auto run = group.Run({"-s", "run.cfg"}, folder.m_Tmp.path());
        if (run.m_ExitCode == 125 && Contains(run.m_Stderr, "in_cgroup: cannot join"))
            TALV_SKIP_FOR_THIS_MACHINE() << "a process cannot be moved into the group made: " << run.m_Stderr;
        const std::string log = folder.Log();
        EXPECT_EQ(run.m_ExitCode, 4) << run.m_Stderr << log;
        EXPECT_TRUE(Contains(
            log, "Target model 3D - The 1,000,000 triangles of plate.stl with the occlusion scene need "))
            << ModelLines(log) << log;
        EXPECT_TRUE(
            Contains(log, "(the memory limit of control group " + group.Path() + ", less what it uses)"))
            << ModelLines(log);
        EXPECT_FALSE(Contains(log, "Error parsing")) << log;
        folder.ExpectKept();
    }
    {
        SCOPED_TRACE("a 2 GB group");
        const MemoryGroup group(kLarge);
        ASSERT_TRUE(group.Made()) << group.Why();
        const SModelFolder folder(true, talv::test::WriteMillionFacetPlate);
        const auto run = group.Run({"-s", "run.cfg"}, folder.m_Tmp.path());
        const std::string log = folder.Log();
        ASSERT_EQ(run.m_ExitCode, 0) << run.m_Stderr << log;
        EXPECT_TRUE(Contains(log, "Target - Successfully loaded \"plate.stl\" with 1,000,000 triangles"))
            << log;
        folder.ExpectNew();
    }
}

// A model of 250,000 facets read while a launcher shrinks its job's memory group (a scheduler taking memory
// back): a group of 1,200 MB lowered to what it holds + 30 MB once the reader's child has started. The kernel
// ends the reader, not the run, and the run ends 4 at set-up saying the limit met as it was then (the limit
// set, less what the rest of the group held: the figure said is no more than the limit) and that it fell
// from the 1,200 MB the set-up counted, with every earlier output kept.
TEST(ModelReaderShortage, AGroupLimitLoweredWhileTheModelIsReadIsTheLimitSaid)
{
    constexpr std::uint64_t kGroup = 1200ull << 20;
    if (talv::os::TotalSystemMemory() < 2 * kGroup)
        TALV_SKIP_FOR_THIS_MACHINE() << "a group of 1,200 MB would take more than half the physical memory";
    const MemoryGroup group(kGroup);
    if (!group.Made())
        TALV_SKIP_FOR_THIS_MACHINE() << group.Why();
    const SModelFolder folder(true, [](const fs::path& file)
                              { return talv::test::WritePlateStl(file, 500, 250, 0.002f); });
    Started launched({TALV_PROGRAM, "-s", "run.cfg"}, folder.m_Tmp.path(), -1, group.Joins());
    pid_t reader = 0;
    ASSERT_TRUE(WaitUntil(
        [&]() { return (reader = talv::test::ChildOf(launched.Pid())) > 0 || launched.Ended(); }, 120, 1));
    if (reader == 0)
    {
        const int code = launched.ExitCode();
        if (code == 125)
            TALV_SKIP_FOR_THIS_MACHINE() << "a process cannot be moved into the group made";
        FAIL() << "the program never forked its reader, exit code " << code << "\n" << folder.Log();
    }
    const long long used = group.Used();
    ASSERT_GT(used, 0);
    const std::uint64_t lowered = static_cast<std::uint64_t>(used) + (30ull << 20);
    ASSERT_TRUE(group.SetLimit(lowered));
    const bool bReading = !talv::test::ProcessEnded(reader);
    const int code = launched.ExitCode(300);
    const std::string log = folder.Log();
    if (!bReading && code == 0)
        GTEST_SKIP() << "the reader had ended before the limit fell";
    EXPECT_EQ(code, 4) << launched.Stderr() << log;
    static const std::regex kSaid(
        R"(Model reader - Reading plate\.stl needed more than (\d+) MB of memory, the room it had when it met )"
        R"(the memory limit of control group (\S+) while the model was read \(the limit, (\d+) MB, less the )"
        R"((\d+) MB the rest of the group holds\); the limit fell from (\d+) MB after the set-up counted it)");
    std::smatch said;
    ASSERT_TRUE(std::regex_search(log, said, kSaid)) << ModelLines(log) << log;
    const std::uint64_t room = std::stoull(said[1].str());
    const std::uint64_t limit = std::stoull(said[3].str());
    const std::uint64_t rest = std::stoull(said[4].str());
    EXPECT_EQ(said[2].str(), group.Path());
    EXPECT_EQ(limit, lowered >> 20) << "the limit met is the one set";
    EXPECT_EQ(room + rest, limit);
    EXPECT_LE(room, limit);
    EXPECT_EQ(std::stoull(said[5].str()), kGroup >> 20);
    EXPECT_FALSE(Contains(log, "Error parsing")) << log;
    folder.ExpectKept();
}
