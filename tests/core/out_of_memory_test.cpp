#include "core/Logger.h"
#include "core/OutOfMemory.h"
#include "core/OutputFile.h"
#include "core/RunStep.h"
#include "core/Stop.h"
#include "core/os/Threads.h"

#include "refusing/RefuseOnThisThread.h"
#include "support/PartialFiles.h"
#include "support/Sanitizers.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using talv::test::TempFolder;

namespace
{

// The step is the one the run set where its stage began: entries logged after it (a start-up note, what a
// failure says on its way out) are no step.
TEST(OutOfMemory, TheWordsNameTheStepTheRunSetNotTheLogsLastEntry)
{
    talv::Logger& log = talv::Logger::Instance();
    log.Pause();
    talv::ClearRunStep();
    talv::LogEntryFmt("-- TALVORIN v0.22.6 --");
    EXPECT_EQ(talv::OutOfMemoryText(), "Out of memory - please try running a smaller simulation.");
    talv::SetRunStepFmt("Ping {} of {}", 200, 600);
    talv::LogEntryFmt("Could not find {}/ folder", "systems");
    EXPECT_EQ(talv::OutOfMemoryText(),
              "Out of memory at \"Ping 200 of 600\" - please try running a smaller simulation.");
    talv::ClearRunStep();
    log.Resume();
}

// A stage within another gives the run its earlier step back when it ends well, and keeps its own when a
// failure leaves it: the failure is named by the stage it came from.
TEST(OutOfMemory, AStageWithinAnotherGivesItsStepBackOnlyWhenItEndsWell)
{
    talv::SetRunStep("Ping 3 of 8");
    {
        const talv::ScopedRunStep writing("Writing ", "ping-3.json");
        EXPECT_EQ(talv::RunStep(), "Writing ping-3.json");
    }
    EXPECT_EQ(talv::RunStep(), "Ping 3 of 8");
    try
    {
        const talv::ScopedRunStep writing("Writing ", "image.h5");
        throw std::bad_alloc();
    }
    catch (const std::bad_alloc&)
    {
    }
    EXPECT_EQ(talv::RunStep(), "Writing image.h5");
    // A step longer than the store is cut, never written past it.
    talv::SetRunStep(std::string(3 * talv::kMaxRunStep, 'x'), "tail");
    EXPECT_EQ(talv::RunStep(), std::string(talv::kMaxRunStep, 'x'));
    talv::ClearRunStep();
    EXPECT_EQ(talv::RunStep(), "");
}

// The one classifier: what each failure is as a shortage, and its exit code.
TEST(OutOfMemory, EachShortageHasOneKindAndExitCode)
{
    // Whether a task limit is met now decides how a refused thread is said.
    const talv::eShortage refusedThread =
        talv::os::TaskLimitMet().empty() ? talv::eShortage::Memory : talv::eShortage::Tasks;
    struct SCase
    {
        const char* m_What;
        std::exception_ptr m_Thrown;
        talv::eShortage m_Kind;
        int m_Code;
    };
    const auto error = [](std::errc code) { return std::system_error(std::make_error_code(code), "thread"); };
    const SCase cases[] = {
        {"a refused allocation", std::make_exception_ptr(std::bad_alloc()), talv::eShortage::Memory, 100},
        {"an array length", std::make_exception_ptr(std::bad_array_new_length()), talv::eShortage::Memory,
         100},
        {"a length beyond a container", std::make_exception_ptr(std::length_error("vector")),
         talv::eShortage::Length, 101},
        {"tasks taken after the set-up", std::make_exception_ptr(talv::os::TasksTaken("pthread_create")),
         talv::eShortage::Tasks, 100},
        {"a thread refused", std::make_exception_ptr(error(std::errc::resource_unavailable_try_again)),
         refusedThread, 100},
        {"no memory for a thread", std::make_exception_ptr(error(std::errc::not_enough_memory)),
         talv::eShortage::Memory, 100},
        {"a thread not permitted", std::make_exception_ptr(error(std::errc::operation_not_permitted)),
         talv::eShortage::None, 0},
        {"a fault", std::make_exception_ptr(std::runtime_error("a fault")), talv::eShortage::None, 0},
        // The task library's words for a thread the system refused, its code given as the system's words.
        {"a library's thread refused",
         std::make_exception_ptr(
             std::runtime_error(std::string("pthread_create has failed: ") + std::strerror(EAGAIN))),
         refusedThread, 100},
        {"a library's thread refused memory",
         std::make_exception_ptr(
             std::runtime_error(std::string("pthread_create has failed: ") + std::strerror(ENOMEM))),
         talv::eShortage::Memory, 100},
        {"a library's thread not permitted",
         std::make_exception_ptr(
             std::runtime_error(std::string("pthread_create has failed: ") + std::strerror(EPERM))),
         talv::eShortage::None, 0},
        // Other words that merely end with the system's reason carry no code: no shortage is read from them.
        {"another library's words ending with a refusal's reason",
         std::make_exception_ptr(std::runtime_error(std::string("buffer: ") + std::strerror(ENOMEM))),
         talv::eShortage::None, 0},
        {"a library's other failure",
         std::make_exception_ptr(std::runtime_error(std::string("open: ") + std::strerror(ENOENT))),
         talv::eShortage::None, 0},
        {"the reason within other words",
         std::make_exception_ptr(std::runtime_error(std::string(std::strerror(EAGAIN)) + " for a while")),
         talv::eShortage::None, 0},
        {"a thrown exit code", std::make_exception_ptr(4), talv::eShortage::None, 0},
        {"nothing thrown", std::exception_ptr(), talv::eShortage::None, 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_What);
        const talv::SShortage shortage = talv::ClassifyShortage(c.m_Thrown);
        EXPECT_EQ(shortage.m_Kind, c.m_Kind);
        EXPECT_EQ(shortage.m_Code, c.m_Code);
    }
}

TEST(OutOfMemory, TheWordsOfEachShortageFitTheStorageTheyAreGiven)
{
    talv::SetRunStep("Beamforming");
    EXPECT_EQ(talv::ShortageText(talv::eShortage::Memory),
              "Out of memory at \"Beamforming\" - please try running a smaller simulation.");
    EXPECT_EQ(talv::ShortageText(talv::eShortage::Length), talv::ShortageText(talv::eShortage::Memory));
    EXPECT_EQ(
        talv::ShortageText(talv::eShortage::Tasks),
        "Out of tasks - another process took the tasks, or the task limit fell, after the set-up counted "
        "them; the run could not continue.");
    char small[12] = "...........";
    EXPECT_EQ(talv::ShortageWords(talv::eShortage::Memory, small, 10), 10u);
    EXPECT_EQ(std::string(small), "Out of mem.");
    char line[64];
    EXPECT_EQ(std::string(line, talv::FailedRunLine(100, line, sizeof(line))),
              "TALVORIN - the run failed (exit code 100)\n");
    talv::ClearRunStep();
}

// A refusal a library took as a failure of its own (a stream's read sets its bad bit) is still counted,
// with the step the run was at then, for the run to end on before its outputs move.
TEST(OutOfMemory, ARefusalSomethingElseCaughtIsCountedWithItsStep)
{
    const std::terminate_handler termination = std::get_terminate();
    const std::new_handler newHandler = std::get_new_handler();
    talv::EndTerminationsForMemory();
    const std::uint64_t before = talv::RefusedAllocations();
    talv::SetRunStep("Setting up the simulation");
    try
    {
        std::get_new_handler()();
    }
    catch (const std::bad_alloc&)
    {
        // Taken as the reader's own failure.
    }
    talv::SetRunStep("Writing image.h5");
    EXPECT_EQ(talv::RefusedAllocations(), before + 1);
    EXPECT_THROW(talv::ThrowNotedRefusal(), std::bad_alloc);
    EXPECT_EQ(talv::RunStep(), "Setting up the simulation");
    talv::ClearRunStep();
    std::set_terminate(termination);
    std::set_new_handler(newHandler);
}

// A refusal whose caller falls back by design (a nothrow form of operator new: a sort without its buffer, a
// thread not started) is not one the run ends on: the handler is called, as the standard library calls it,
// the caller gets its null pointer, and nothing is counted. A throwing form refused is counted.
TEST(OutOfMemory, ARefusalANothrowCallerFallsBackFromIsNotCounted)
{
    const std::terminate_handler termination = std::get_terminate();
    const std::new_handler newHandler = std::get_new_handler();
    talv::EndTerminationsForMemory();
    const std::uint64_t before = talv::RefusedAllocations();

    talv::test::RefuseOnThisThread(1);
    void* single = ::operator new(64, std::nothrow);
    talv::test::RefuseOnThisThread(1);
    void* array = ::operator new[](64, std::nothrow);
    talv::test::RefuseOnThisThread(1);
    void* aligned = ::operator new (64, std::align_val_t{64}, std::nothrow);
    EXPECT_EQ(single, nullptr);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(aligned, nullptr);
    // A sort whose buffer is refused sorts with a smaller one.
    std::vector<int> values(1000);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<int>(values.size() - i);
    talv::test::RefuseOnThisThread(1);
    std::stable_sort(values.begin(), values.end());
    talv::test::RefuseOnThisThread(0);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(talv::RefusedAllocations(), before);

    talv::test::RefuseOnThisThread(1);
    EXPECT_THROW(static_cast<void>(::operator new(64)), std::bad_alloc);
    EXPECT_EQ(talv::RefusedAllocations(), before + 1);
    std::set_terminate(termination);
    std::set_new_handler(newHandler);
}

// The test allocator refuses a nothrow allocation as the system does: the handler is called first, then
// the caller gets a null pointer.
TEST(OutOfMemory, TheTestAllocatorCallsTheHandlerBeforeANothrowFormGivesNull)
{
    static std::atomic<int> s_Calls{0};
    const std::new_handler earlier = std::set_new_handler(
        []
        {
            ++s_Calls;
            throw std::bad_alloc();
        });
    talv::test::RefuseOnThisThread(1);
    void* p = ::operator new(64, std::nothrow);
    std::set_new_handler(earlier);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(s_Calls.load(), 1);
}

// A handler that turns every failure into its step's own lets a shortage through, and nothing else.
TEST(OutOfMemory, AHandlerOfEveryFailureLetsAShortageThrough)
{
    const auto handled = [](const std::function<void()>& work)
    {
        try
        {
            work();
        }
        catch (const std::exception&)
        {
            talv::RethrowShortage();
            return true;
        }
        return false;
    };
    EXPECT_TRUE(handled([] { throw std::runtime_error("a table that does not parse"); }));
    EXPECT_THROW(handled([] { throw std::bad_alloc(); }), std::bad_alloc);
    EXPECT_THROW(handled([] { throw std::length_error("vector"); }), std::length_error);
}

// A silent run's process as the program sets it up: its stop thread, and its end on a shortage.
void StartSilentRun()
{
    talv::LogToScreen(false);
    talv::HandleStopSignals();
    talv::EndTerminationsForMemory();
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
                StartSilentRun();
                std::ofstream(partial) << "half written";
                const talv::StopAction remove([partial] { std::filesystem::remove(partial); });
                talv::SetRunStep("Building the image");
                talv::LogEntryFmt("a note after the step began");
                thrower.m_Throw();
                std::exit(0);
            },
            ::testing::ExitedWithCode(100),
            // A silent run: the words, then its failed-run line.
            "Error! Out of memory at \"Building the image\" - please try running a smaller simulation.\n"
            "TALVORIN - the run failed \\(exit code 100\\)");
        EXPECT_FALSE(std::filesystem::exists(partial));
    }
}

// Lowers the address-space limit to what the process maps now and takes what the allocator still gives
// in each of its sizes: the end's own work finds little or no room. The stack is touched first, so that it
// needs no new page.
void LeaveNoMemory()
{
    volatile char stack[256 * 1024];
    for (std::size_t i = 0; i < sizeof(stack); i += 512)
        stack[i] = 1;
    std::uint64_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t mapped = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    const rlimit limit{mapped, RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        std::_Exit(3);
    // Large sizes first, then every size of the allocator's small bins, each taken until none is left.
    for (std::size_t size = std::size_t{1} << 20; size > 4096; size /= 2)
    {
        while (std::malloc(size) != nullptr)
        {
        }
    }
    for (std::size_t size = 4096; size > 0; size -= 8)
    {
        while (std::malloc(size) != nullptr)
        {
        }
    }
}

// A process that ends for want of memory with none left to allocate still undoes the run and says why:
// the partial file its action removes is gone, a silent run has both lines on standard error, and the
// words are the open log's last entry. A log closed while the run works is an earlier configuration's,
// which completed: it is left as it was, the words on standard error alone.
TEST(OutOfMemoryDeathTest, TheEndWithNoMemoryLeftRemovesThePartialFileAndWritesTheLog)
{
    if (talv::test::kSanitizedBuild)
        GTEST_SKIP() << "a build with the address sanitizer cannot run under an address-space limit";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The process of a death test runs the test anew: it finds the folder by the name the test gave it.
    constexpr const char* kFolderVariable = "TALV_TEST_END_FOLDER";
    const char* given = std::getenv(kFolderVariable);
    std::optional<TempFolder> tmp;
    if (given == nullptr)
        tmp.emplace();
    const std::filesystem::path folder = given != nullptr ? std::filesystem::path(given) : tmp->path();
    setenv(kFolderVariable, folder.c_str(), 1);
    for (const bool bClosed : {false, true})
    {
        SCOPED_TRACE(bClosed ? "the log closed while the run works" : "the log open");
        const std::filesystem::path place = folder / (bClosed ? "closed" : "open");
        std::filesystem::create_directories(place);
        const std::string logName = (place / "run.log").string();
        const std::string output = (place / "time-series.txt").string();
        const std::string words =
            "Error! Out of memory at \"Writing time-series.txt\" - please try running a smaller simulation.";
        EXPECT_EXIT(
            {
                talv::LogToScreen(false);
                talv::HandleStopSignals();
                talv::EndTerminationsForMemory();
                if (!talv::Logger::Instance().Create(logName))
                    std::_Exit(4);
                talv::LogEntryFmt("Writing {}", "time-series.txt");
                if (bClosed)
                    talv::CloseLog();
                const talv::OutputFile partial(output);
                std::ofstream(partial.PartialName()).flush();
                talv::SetRunStep("Writing ", "time-series.txt");
                LeaveNoMemory();
                ThrowInNoexcept();
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(100),
            "Error! Out of memory at \"Writing time-series.txt\" - please try running a smaller simulation.\n"
            "TALVORIN - the run failed \\(exit code 100\\)");
        EXPECT_EQ(talv::test::PartialFiles(place), std::vector<std::filesystem::path>());
        const std::string log = talv::test::ReadAll(logName);
        ASSERT_FALSE(log.empty());
        const std::size_t last = log.rfind('\n', log.size() - 2);
        const std::string lastEntry = log.substr(last == std::string::npos ? 0 : last);
        if (bClosed)
        {
            EXPECT_NE(lastEntry.find("Writing time-series.txt"), std::string::npos) << log;
            EXPECT_EQ(log.find("Out of memory"), std::string::npos) << log;
        }
        else
        {
            EXPECT_NE(lastEntry.find(words), std::string::npos) << log;
        }
    }
    unsetenv(kFolderVariable);
}

// A refusal met while the handler ends the run (the end's own work refused memory, and no exception could
// be made for it, so it came back through std::terminate) never begins the end again: the process ends
// at once, 100, with the fixed words.
TEST(OutOfMemoryDeathTest, ARefusalWhileTheHandlerEndsTheRunEndsItAtOnceWithFixedWords)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const SThrower refusals[] = {
        {"a termination from within the end", [] { std::terminate(); }},
        {"a refusal out of a noexcept step of the end", ThrowInNoexcept},
    };
    for (const SThrower& refusal : refusals)
    {
        SCOPED_TRACE(refusal.m_Where);
        EXPECT_EXIT(
            {
                StartSilentRun();
                const talv::StopAction refuses(refusal.m_Throw);
                talv::SetRunStep("Building the image");
                ThrowInNoexcept();
                std::exit(0);
            },
            ::testing::ExitedWithCode(100),
            "Error! Out of memory - please try running a smaller simulation.\n"
            "TALVORIN - the run failed \\(exit code 100\\)");
    }
}

// The end begun again from within itself (a step of the end, here the stop's action that removes a partial
// file, called the end directly, as a guard of the HDF5 library's room does) is not begun again: the
// process ends at once with the fixed words.
TEST(OutOfMemoryDeathTest, AnEndBegunAgainFromWithinTheEndEndsAtOnceWithFixedWords)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            StartSilentRun();
            const talv::StopAction ends([] { talv::EndOutOfMemory(100); });
            talv::SetRunStep("Building the image");
            talv::EndOutOfMemory(100);
        },
        ::testing::ExitedWithCode(100),
        "Error! Out of memory - please try running a smaller simulation.\n"
        "TALVORIN - the run failed \\(exit code 100\\)\n");
}

// The process has one end: while one thread ends it on a shortage (its stop's actions under way), a
// termination on another thread, shortage or not, ends as that end does: 100, its words, its partial files
// removed; never the runtime's abort.
TEST(OutOfMemoryDeathTest, ATerminationOnAnotherThreadWhileTheProcessEndsOnAShortageEndsAsThatEnd)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempFolder tmp;
    const std::filesystem::path partial = tmp.path() / ".out.partial-1-1.h5";
    EXPECT_EXIT(
        {
            StartSilentRun();
            std::ofstream(partial) << "half written";
            static std::atomic<bool> s_bTerminating{false};
            // Runs first among the end's actions (the last registered): another thread terminates while
            // the end is under way.
            const talv::StopAction remove([partial] { std::filesystem::remove(partial); });
            const talv::StopAction other(
                []
                {
                    std::thread(
                        []
                        {
                            s_bTerminating = true;
                            std::terminate();
                        })
                        .detach();
                    while (!s_bTerminating)
                        std::this_thread::yield();
                    std::this_thread::sleep_for(std::chrono::milliseconds(500));
                });
            talv::SetRunStep("Building the image");
            ThrowInNoexcept();
        },
        ::testing::ExitedWithCode(100),
        "Error! Out of memory at \"Building the image\" - please try running a smaller simulation.\n"
        "TALVORIN - the run failed \\(exit code 100\\)\n");
    EXPECT_FALSE(std::filesystem::exists(partial));
}

// Once the run's outputs are in place, a shortage says so, on standard error and with its own last line:
// the run is complete, its outputs new, and only the log's last entries are missing; it never says the
// run failed.
TEST(OutOfMemoryDeathTest, AShortageOnceTheOutputsAreInPlaceSaysSoAndNeverThatTheRunFailed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            StartSilentRun();
            talv::SetRunStep("Moving the outputs into place");
            talv::MarkOutputsInPlace();
            talv::SettleRun();
            ThrowInNoexcept();
        },
        ::testing::ExitedWithCode(100),
        "Error! Out of memory after the run's outputs were in place - every output is complete and in "
        "place; the log's last entries are missing.\n"
        "TALVORIN - the run's outputs are in place and complete; it ended out of memory \\(exit code "
        "100\\)\n");
}

// Several threads meet a refusal at once, none with a handler: the process ends once, and the words are
// said once on standard error.
TEST(OutOfMemoryDeathTest, RefusalsOnSeveralThreadsAtOnceAreSaidOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            StartSilentRun();
            talv::SetRunStep("Ping 1 of 16");
            static std::atomic<int> s_Ready{0};
            std::vector<std::thread> threads;
            for (int i = 0; i < 4; ++i)
                threads.emplace_back(
                    []
                    {
                        ++s_Ready;
                        while (s_Ready.load() < 4)
                            std::this_thread::yield();
                        g_Refuse();
                    });
            for (std::thread& thread : threads)
                thread.join();
        },
        ::testing::ExitedWithCode(100),
        "^Error! Out of memory at \"Ping 1 of 16\" - please try running a smaller simulation.\n"
        "TALVORIN - the run failed \\(exit code 100\\)\n$");
}

// A library's own thread that fails to start another (the occlusion library's pool throws its own
// std::runtime_error, "pthread_create has failed: Resource temporarily unavailable", out of its worker) ends
// the run as its shortage: 100 with the words, never the runtime's abort.
TEST(OutOfMemoryDeathTest, ALibrarysThreadThatCannotStartAnotherEndsTheRunAsAShortage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            StartSilentRun();
            talv::SetRunStep("Ping 1 of 16");
            std::thread(
                [] {
                    throw std::runtime_error(std::string("pthread_create has failed: ") +
                                             std::strerror(EAGAIN));
                })
                .join();
        },
        ::testing::ExitedWithCode(100),
        "^Error! Out of (memory at \"Ping 1 of 16\" - please try running a smaller simulation|tasks)[^\n]*\n"
        "TALVORIN - the run failed \\(exit code 100\\)\n$");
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
