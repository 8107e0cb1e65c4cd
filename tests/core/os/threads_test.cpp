#include "core/os/Threads.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

// Bytes mapped by the process now: the first figure of /proc/self/statm, in pages.
std::uint64_t MappedBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

} // namespace

TEST(Threads, ThreadsAreBoundedByTheAddressSpaceLimit)
{
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    EXPECT_EQ(talv::os::ThreadsTheAddressSpaceAllows(0), 1);
    if (saved.rlim_cur == RLIM_INFINITY)
    {
        EXPECT_EQ(talv::os::ThreadsTheAddressSpaceAllows(128), 128);
    }

    // A thread costs its stack (the stack limit) and a 64 MiB allocator arena. A limit 11 threads'
    // worth above what is mapped leaves 5.5 threads' worth for threads: 5, whatever few megabytes
    // are mapped meanwhile. A limit below what is mapped leaves room for the calling thread alone.
    rlimit stack{};
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &stack), 0);
    const std::uint64_t stackBytes =
        stack.rlim_cur == RLIM_INFINITY || stack.rlim_cur == 0 ? 8ULL << 20 : stack.rlim_cur;
    const std::uint64_t perThread = stackBytes + (64ULL << 20);
    const std::uint64_t mapped = MappedBytes();
    ASSERT_GT(mapped, 0u);
    const std::uint64_t roomy = mapped + 11 * perThread;
    if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < roomy)
        GTEST_SKIP() << "the hard limit is below the case's";
    rlimit capped = saved;
    capped.rlim_cur = roomy;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &capped), 0);
    const int many = talv::os::ThreadsTheAddressSpaceAllows(128);
    const int few = talv::os::ThreadsTheAddressSpaceAllows(3);
    const talv::os::SThreadRoom room = talv::os::ThreadRoom(128);
    capped.rlim_cur = mapped / 2;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &capped), 0);
    const int none = talv::os::ThreadsTheAddressSpaceAllows(128);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
    EXPECT_EQ(many, 5);
    EXPECT_EQ(few, 3);
    EXPECT_EQ(none, 1);

    // The pool's note names the limit and the figures that gave 5: the room beyond what is mapped (11
    // threads' worth, less what was mapped meanwhile), half of it 5 threads of the stack and arena's size.
    ASSERT_TRUE(room.m_bAddressSpace) << "another limit binds first: " << room.m_Limit;
    EXPECT_EQ(room.m_Threads, 5);
    const std::string note = talv::os::ThreadNote("calc.num_threads asks 128", room);
    const std::uint64_t roomMiB = room.m_RoomBytes >> 20;
    EXPECT_LE(roomMiB, (11 * perThread) >> 20);
    EXPECT_GE(roomMiB, (10 * perThread) >> 20);
    EXPECT_EQ(note,
              fmt::format("calc.num_threads asks 128; the address-space limit (ulimit -v {}) leaves {} MiB "
                          "beyond what is mapped, half of it room for 5 threads of {} MiB (a stack and an "
                          "allocator arena): using 5",
                          roomy / 1024, roomMiB, perThread >> 20));
}

// A pool under a task limit: kKeptTasks (6) of what the limit leaves are kept for the program's own threads
// and children, and the pool gets half of the rest beside its calling thread. Its note gives each figure, and
// nothing when the pool has what it asks.
TEST(Threads, ATaskLimitsNoteGivesEachFigureOfTheCount)
{
    const std::string limit =
        "the control group's task limit (pids.max 16, 7 in use, /sys/fs/cgroup/pids/job)";
    const std::string kept = "kept for the program's own threads and children";
    struct SCase
    {
        int m_Wanted;
        long m_Left;
        int m_Threads;
        std::string m_Note; // after "calc.num_threads asks {wanted}; {limit} leaves "
    };
    const SCase cases[] = {
        {8, 9, 2,
         "9 tasks, 6 of them " + kept +
             "; this pool gets half of the other 3 beside its calling thread: "
             "using 2"},
        {8, 16, 6,
         "16 tasks, 6 of them " + kept +
             "; this pool gets half of the other 10 beside its calling "
             "thread: using 6"},
        {8, 7, 1,
         "7 tasks, 6 of them " + kept +
             "; this pool gets half of the other 1 beside its calling "
             "thread: using 1, its calling thread alone"},
        {8, 6, 1, "6 tasks, all " + kept + ": using 1, its calling thread alone"},
        {3, 1, 1, "1 task, all " + kept + ": using 1, its calling thread alone"},
        {8, 0, 1, "no task: using 1, its calling thread alone"},
        {8, -4, 1, "no task: using 1, its calling thread alone"},
        {8, 20, 8, ""}, // 1 + 14 / 2: what it asks, exactly
        {8, 400, 8, ""},
        {1, 0, 1, ""},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(fmt::format("{} asked, {} left", c.m_Wanted, c.m_Left));
        const talv::os::SThreadRoom room = talv::os::TaskRoom(c.m_Wanted, c.m_Left, limit);
        EXPECT_EQ(room.m_Threads, c.m_Threads);
        const std::string asks = fmt::format("calc.num_threads asks {}", c.m_Wanted);
        EXPECT_EQ(talv::os::ThreadNote(asks, room),
                  c.m_Note.empty() ? std::string() : asks + "; " + limit + " leaves " + c.m_Note);
    }
}

// A thread's stack is the stack limit's size unless its starter says otherwise: under a large stack limit
// (`ulimit -s 1000000`, which Fortran users often set) and an address-space limit, such a thread cannot be
// mapped. The program's own threads start on a small stack of their own, so they start all the same. The
// large limit is stood for by the default stack the C library takes from it.
TEST(Threads, TheProgramsOwnThreadsStartOnASmallStackWhateverTheStackLimit)
{
    constexpr std::size_t kLarge = std::size_t{1} << 30;
    pthread_attr_t saved;
    ASSERT_EQ(pthread_getattr_default_np(&saved), 0);
    rlimit savedSpace{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &savedSpace), 0);
    const std::uint64_t capped = MappedBytes() + (std::uint64_t{256} << 20);
    if (savedSpace.rlim_max != RLIM_INFINITY && savedSpace.rlim_max < capped)
        GTEST_SKIP() << "the hard address-space limit is below the case's";

    pthread_attr_t large;
    ASSERT_EQ(pthread_attr_init(&large), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&large, kLarge), 0);
    ASSERT_EQ(pthread_setattr_default_np(&large), 0);
    pthread_attr_destroy(&large);
    rlimit space = savedSpace;
    space.rlim_cur = capped;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &space), 0);

    bool bDefaultStarted = true;
    try
    {
        std::thread([]() {}).join();
    }
    catch (const std::system_error&)
    {
        bDefaultStarted = false;
    }
    std::atomic<std::size_t> ownStack{0};
    const bool bOwnStarted = talv::os::StartOwnThread(
        [&ownStack]()
        {
            pthread_attr_t own;
            std::size_t size = 0;
            if (pthread_getattr_np(pthread_self(), &own) == 0)
            {
                pthread_attr_getstacksize(&own, &size);
                pthread_attr_destroy(&own);
            }
            ownStack = std::max<std::size_t>(size, 1);
        });

    ASSERT_EQ(setrlimit(RLIMIT_AS, &savedSpace), 0);
    ASSERT_EQ(pthread_setattr_default_np(&saved), 0);
    pthread_attr_destroy(&saved);
    for (int i = 0; i < 5000 && ownStack.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(bDefaultStarted) << "a thread of the large default stack started: the case shows nothing";
    ASSERT_TRUE(bOwnStarted);
    EXPECT_GE(ownStack.load(), talv::os::kOwnThreadStack);
    EXPECT_LT(ownStack.load(), 2 * talv::os::kOwnThreadStack);
}
