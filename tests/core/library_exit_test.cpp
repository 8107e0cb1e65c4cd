// A library that ends the process itself with a failure's exit status while the program works (the OpenMP
// runtime on a thread or an allocation the system refused it: "libgomp: Thread creation failed") ends it as
// the shortage it is, never with the library's own 1.

#include "core/Logger.h"
#include "core/RunStep.h"
#include "core/Stop.h"
#include "core/os/MemoryBudget.h"
#include "core/os/Threads.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include <sys/resource.h>

namespace
{

using talv::test::TempFolder;

// While the run works: undone as for a shortage (its partial file removed), the words naming the step and
// the silent run's failed-run line on standard error, exit code 100.
TEST(LibraryExitDeathTest, ALibrarysFailureExitWhileTheRunWorksEndsItAsOutOfMemory)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempFolder tmp;
    const std::filesystem::path partial = tmp.path() / ".out.partial-1-1.txt";
    EXPECT_EXIT(
        {
            talv::LogToScreen(false);
            talv::HandleStopSignals();
            std::ofstream(partial) << "half written";
            const talv::StopAction remove([partial] { std::filesystem::remove(partial); });
            talv::SetRunStep("Ping 3 of 8");
            talv::EndLibraryExitsAsShortage();
            std::exit(1);
        },
        ::testing::ExitedWithCode(100),
        "Error! Out of memory at \"Ping 3 of 8\" - please try running a smaller simulation.\n"
        "TALVORIN - the run failed \\(exit code 100\\)");
    EXPECT_FALSE(std::filesystem::exists(partial));
}

// In the death test's own process: the parallel loops' threads started at the set-up under an
// address-space limit that leaves no room for them (lowered after the room was counted).
[[noreturn]] void StartLoopThreadsWithoutRoom()
{
    talv::LogToScreen(false);
    talv::HandleStopSignals();
    talv::SetRunStep("Setting up the simulation");
    talv::EndLibraryExitsAsShortage();
    const std::optional<std::uint64_t> mapped = talv::os::MappedBytes();
    const rlimit space{mapped.value_or(0) + (std::uint64_t{1} << 20), RLIM_INFINITY};
    if (!mapped || setrlimit(RLIMIT_AS, &space) != 0)
        std::_Exit(3);
    talv::os::StartLoopThreads(4);
    std::_Exit(0);
}

// The OpenMP runtime says it could not start a thread and ends the process itself; it ends as out of
// memory, naming the step.
TEST(LibraryExitDeathTest, ALoopThreadTheSystemRefusesAtTheSetUpEndsAsOutOfMemory)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartLoopThreadsWithoutRoom(), ::testing::ExitedWithCode(100),
                "libgomp: Thread creation failed[^\n]*\n"
                "Error! Out of memory at \"Setting up the simulation\" - please try running a smaller "
                "simulation.\n"
                "TALVORIN - the run failed \\(exit code 100\\)");
}

// An exit with 0, and the process's own exit after main (its teardown begun), keep their codes.
TEST(LibraryExitDeathTest, AnExitWithNoFailureOrAfterMainKeepsItsCode)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            talv::HandleStopSignals();
            talv::EndLibraryExitsAsShortage();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^$");
    EXPECT_EXIT(
        {
            talv::HandleStopSignals();
            talv::EndLibraryExitsAsShortage();
            talv::EndRunLife(4);
            talv::BeginTeardown();
            std::exit(4);
        },
        ::testing::ExitedWithCode(4), "^$");
}

} // namespace
