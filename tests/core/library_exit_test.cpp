// A library that ends the process itself with a failure's exit status while the program works (the OpenMP
// runtime on a thread or an allocation the system refused it: "libgomp: Thread creation failed") ends it as
// the shortage it is, never with the library's own 1.

#include "core/Logger.h"
#include "core/RunStep.h"
#include "core/Stop.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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
