#include "core/Logger.h"
#include "core/OutOfMemory.h"
#include "core/Stop.h"
#include "core/os/Threads.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

using talv::test::TempFolder;

namespace
{

// The step is the last plain entry: errors and warnings are no step, nor is what a failure says while it
// is on its way out.
TEST(OutOfMemory, TheWordsNameTheStepTheRunWasAt)
{
    talv::Logger& log = talv::Logger::Instance();
    log.Pause();
    talv::LogEntryFmt("Writing {}", "series.h5");
    talv::LogWarningFmt("a warning after it");
    talv::LogErrorFmt("an error after it");
    try
    {
        struct SSaysOnItsWayOut
        {
            ~SSaysOnItsWayOut() { talv::LogEntryFmt("series.h5 was not written"); }
        } sayer;
        throw std::bad_alloc();
    }
    catch (const std::bad_alloc&)
    {
    }
    const std::string words = talv::OutOfMemoryText();
    log.Resume();
    EXPECT_EQ(words, "Out of memory at \"Writing series.h5\" - please try running a smaller simulation.");
}

// Where a refused allocation is thrown from decides nothing: each of these would reach std::terminate.
struct SThrower
{
    const char* m_Where;
    std::function<void()> m_Throw;
};

void ThrowInParallelLoop()
{
#pragma omp parallel num_threads(2)
    {
        if (omp_get_thread_num() == omp_get_num_threads() - 1)
            throw std::bad_alloc();
    }
}

void ThrowInOwnThread()
{
    talv::os::StartOwnThread([] { throw std::bad_alloc(); });
    std::this_thread::sleep_for(std::chrono::seconds(5));
}

void Refuse()
{
    throw std::bad_alloc();
}

// Called through a pointer, as a library's callback is: the compiler sees no throw to warn of.
void (*volatile g_Refuse)() = Refuse;

void ThrowInNoexcept() noexcept
{
    g_Refuse();
}

void ThrowFromDestructorOnItsWayOut()
{
    struct SThrowsOnItsWayOut
    {
        ~SThrowsOnItsWayOut() noexcept(false) { throw std::bad_alloc(); }
    };
    try
    {
        const SThrowsOnItsWayOut thrower;
        throw std::runtime_error("the first failure");
    }
    catch (...)
    {
    }
}

// A library whose noexcept function met the refusal inside may end the process with no exception left.
void TerminateAfterARefusalMet()
{
    try
    {
        std::get_new_handler()();
    }
    catch (const std::bad_alloc&)
    {
    }
    std::terminate();
}

// In a process of its own: the run is undone as a stop undoes it (the partial file its action removes),
// the words are said on standard error, and the process ends 100, never by the runtime's abort.
TEST(OutOfMemoryDeathTest, ARefusalNoHandlerCanReachEndsTheRunAsOutOfMemory)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const SThrower throwers[] = {
        {"a thread of a parallel loop", ThrowInParallelLoop},
        {"a thread of the program's own", ThrowInOwnThread},
        {"a noexcept function", ThrowInNoexcept},
        {"a destructor on a failure's way out", ThrowFromDestructorOnItsWayOut},
        {"a library's ending with none in flight", TerminateAfterARefusalMet},
    };
    for (const SThrower& thrower : throwers)
    {
        SCOPED_TRACE(thrower.m_Where);
        TempFolder tmp;
        const std::filesystem::path partial = tmp.path() / ".out.partial-1-1.h5";
        EXPECT_EXIT(
            {
                talv::LogToScreen(false);
                talv::HandleStopSignals();
                talv::EndTerminationsForMemory();
                std::ofstream(partial) << "half written";
                const talv::StopAction remove([partial] { std::filesystem::remove(partial); });
                talv::LogEntryFmt("Building the image");
                thrower.m_Throw();
                std::exit(0);
            },
            ::testing::ExitedWithCode(100),
            "Error! Out of memory at \"Building the image\" - please try running a smaller simulation.");
        EXPECT_FALSE(std::filesystem::exists(partial));
    }
}

// Anything else that reaches std::terminate is a fault: it still aborts.
TEST(OutOfMemoryDeathTest, AnyOtherTerminationStillAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            talv::EndTerminationsForMemory();
            std::thread([] { throw std::runtime_error("a fault"); }).join();
        },
        "a fault");
}

} // namespace
