// Tasks taken from a run after it counted them: a launcher's task limit lowered to what the run holds (as
// another job of the same container taking every task left does) at a moment of the set-up. The parallel
// loops' threads are there already, so the run goes on (fewer workers for the occlusion library) or ends
// saying what it was refused: never by the OpenMP runtime's own exit. A worker of the occlusion library
// refused then is said as tasks taken, exit code 100, never as a run too large for memory.

#include "ControlGroups.h"
#include "FolderWatch.h"
#include "ProgramRunner.h"
#include "support/MachineSkip.h"
#include "support/ModelFiles.h"
#include "support/PartialFiles.h"
#include "support/Sanitizers.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using talv::test::Contains;
using talv::test::ControlGroupForTest;
using talv::test::EditedExample;
using talv::test::ReadWhole;
using talv::test::Started;
using talv::test::TempFolder;
using talv::test::WaitUntil;

namespace tasks
{

// A task group's limit while nothing is taken: far above what a run starts.
constexpr std::uint64_t kOpenTasks = 100000;

// How a run ended whose group's task limit was set to what it held when its log first held a marker.
struct STakenRun
{
    int m_Code = -1;
    std::string m_Stderr;
    std::string m_Log;
    /// The limit was set (the marker came before the run ended).
    bool m_bTaken = false;
    /// The log did not yet hold the entry that comes too late for the case once the limit was set.
    bool m_bInTime = false;
};

// Runs run.cfg silently in `folder` inside a new group of tasks; once the log `log` holds `marker`, sets the
// group's limit to the tasks it holds. `tooLate`, when given, is an entry after which the limit shows nothing
// of the case.
STakenRun RunTakingTasksAt(const fs::path& folder, const std::string& log, const std::string& marker,
                           const std::string& tooLate)
{
    STakenRun out;
    const ControlGroupForTest group(talv::os::eGroupResource::Pids, kOpenTasks);
    if (!group.Made())
    {
        out.m_Stderr = group.Why();
        return out;
    }
    const std::function<void()> join = group.Joins();
    Started launched({TALV_PROGRAM, "-s", "run.cfg"}, folder, -1,
                     [join]()
                     {
                         join();
                         // The leak checker's own thread could not start at the end.
                         if (talv::test::kSanitizedBuild)
                             setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1", 1);
                     });
    const fs::path logFile = folder / log;
    if (WaitUntil([&]() { return launched.Ended() || Contains(ReadWhole(logFile), marker); }, 300, 1) &&
        !launched.Ended())
    {
        const long long used = group.Used();
        out.m_bTaken = used > 0 && group.SetLimit(static_cast<std::uint64_t>(used));
        out.m_bInTime = out.m_bTaken && (tooLate.empty() || !Contains(ReadWhole(logFile), tooLate));
    }
    out.m_Code = launched.ExitCode(300);
    out.m_Stderr = launched.Stderr();
    out.m_Log = ReadWhole(logFile);
    return out;
}

// The lines of a log that hold `word`, for messages.
std::string LinesWith(const std::string& log, const std::string& word)
{
    std::string lines;
    for (std::size_t at = log.find(word); at != std::string::npos; at = log.find(word, at + 1))
    {
        const std::size_t begin = log.rfind('\n', at) + 1;
        const std::size_t end = log.find('\n', at);
        lines += log.substr(begin, end - begin) + "\n";
        at = end;
        if (end == std::string::npos)
            break;
    }
    return lines;
}

} // namespace tasks

// The side-scan example with its group's task limit set to what it holds as it names its receiver: after the
// parallel loops were counted and before any loop ran. Five trials: each ends 0 with its staves written, or
// says its failure in the log; none ends with the OpenMP runtime's exit code 1.
TEST(TasksTaken, TheParallelLoopsThreadsAreThereBeforeTheTasksAreTaken)
{
    const std::string config =
        EditedExample("imaging.cfg", {{"file = \"imaging.log\";", "file = \"run.log\";"},
                                      {"file = \"imaging-staves.h5\";", "file = \"run-staves.h5\";"},
                                      {"num_pings = 8;", "num_pings = 1;"}});
    ASSERT_FALSE(config.empty()) << "an edit does not match the example";
    for (int trial = 0; trial < 5; ++trial)
    {
        SCOPED_TRACE(fmt::format("trial {}", trial + 1));
        TempFolder tmp;
        tmp.Write("run.cfg", config);
        tmp.Write("run-staves.h5", "earlier\n");
        const tasks::STakenRun run =
            tasks::RunTakingTasksAt(tmp.path(), "run.log", "Using receiver type", "");
        if (run.m_Code == 125 || (!run.m_bTaken && run.m_Log.empty()))
            TALV_SKIP_FOR_THIS_MACHINE() << "no task group could be made or joined: " << run.m_Stderr;
        ASSERT_TRUE(run.m_bTaken) << "the run ended before it named its receiver\n" << run.m_Log;
        EXPECT_FALSE(Contains(run.m_Stderr, "libgomp")) << run.m_Stderr;
        EXPECT_TRUE(run.m_Code == 0 || run.m_Code == 100) << "exit code " << run.m_Code << "\n"
                                                          << run.m_Stderr << run.m_Log;
        if (run.m_Code == 0)
        {
            EXPECT_TRUE(Contains(run.m_Log, "Simulation completed")) << run.m_Log;
            EXPECT_NE(ReadWhole(tmp.path() / "run-staves.h5"), "earlier\n");
        }
        else
        {
            EXPECT_TRUE(Contains(run.m_Log, "Error! Out of ")) << run.m_Log;
            EXPECT_EQ(ReadWhole(tmp.path() / "run-staves.h5"), "earlier\n");
        }
        EXPECT_TRUE(talv::test::PartialFiles(tmp.path()).empty());
    }
}

// The occlusion library's workers are all made at set-up and kept: a group's task limit met once the
// library's device is made, before the scene of a 100,000-facet model is built, takes nothing from the
// run. The scene is built on the workers the set-up made, and the run ends 0 with its outputs written;
// no worker is refused, so no "Out of tasks" is said. A limit that came only after the triangles were
// added shows nothing: the case is tried again, up to three times.
TEST(TasksTaken, OcclusionWorkersAreMadeAtTheSetUpSoALimitAfterItTakesNone)
{
    const std::string config = EditedExample(
        "imaging-sas.cfg", {{"file = \"imaging-sas.log\";", "file = \"run.log\";"},
                            {"file = \"imaging-sas-staves.h5\";", "file = \"run-staves.h5\";"},
                            {"num_pings = 64;", "num_pings = 4;"},
                            {"output_file = \"image.h5\";", "output_file = \"run-image.h5\";"},
                            {"model = \"Point\";", "model = \"Model3D\"; filename = \"plate.stl\";"}});
    ASSERT_FALSE(config.empty()) << "an edit does not match the example";
    TempFolder model;
    ASSERT_TRUE(talv::test::WritePlateStl(model.path() / "plate.stl", 250, 200, 0.002f));
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        TempFolder tmp;
        tmp.Write("run.cfg", config);
        fs::copy_file(model.path() / "plate.stl", tmp.path() / "plate.stl");
        for (const char* output : {"run-staves.h5", "run-image.h5"})
            tmp.Write(output, std::string("earlier ") + output + "\n");
        const tasks::STakenRun run = tasks::RunTakingTasksAt(
            tmp.path(), "run.log", "Occlusion - Initialized Embree", "Occlusion Embree - Added");
        if (run.m_Code == 125 || (!run.m_bTaken && run.m_Log.empty()))
            TALV_SKIP_FOR_THIS_MACHINE() << "no task group could be made or joined: " << run.m_Stderr;
        ASSERT_TRUE(run.m_bTaken) << "the run ended before it made the occlusion library's device\n"
                                  << run.m_Log;
        if (!run.m_bInTime)
            continue;
        SCOPED_TRACE(tasks::LinesWith(run.m_Log, "Error!"));
        EXPECT_EQ(run.m_Code, 0) << run.m_Stderr;
        EXPECT_TRUE(Contains(run.m_Log, "Simulation completed")) << run.m_Log;
        EXPECT_FALSE(Contains(run.m_Log, "could not start a worker thread")) << run.m_Log;
        EXPECT_FALSE(Contains(run.m_Log, "Out of tasks")) << run.m_Log;
        EXPECT_FALSE(Contains(run.m_Stderr, "libgomp")) << run.m_Stderr;
        for (const char* output : {"run-staves.h5", "run-image.h5"})
            EXPECT_NE(ReadWhole(tmp.path() / output), std::string("earlier ") + output + "\n") << output;
        EXPECT_TRUE(talv::test::PartialFiles(tmp.path()).empty());
        return;
    }
    GTEST_SKIP() << "in three attempts the limit came only after the model's triangles were added";
}
