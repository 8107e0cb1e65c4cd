#include "core/os/Threads.h"

#include "core/os/ControlGroup.h"
#include "refusing/RefuseOnThisThread.h"
#include "support/MachineSkip.h"
#include "support/TaskGroup.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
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
        TALV_SKIP_FOR_THIS_MACHINE() << "the hard limit is below the case's";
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
        TALV_SKIP_FOR_THIS_MACHINE() << "the hard address-space limit is below the case's";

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

namespace
{

// The figure a control-group file holds; -1 when it cannot be read.
long GroupFigure(const std::string& name)
{
    std::ifstream in(name);
    long value = -1;
    in >> value;
    return in ? value : -1;
}

// Outcomes of the started pool's process.
enum eStartedPool
{
    kPoolRan = 20,         // the loop of three threads ran with the task limit met
    kPoolNotStarted = 21,  // the start gave a team of another size
    kPoolLimitUnsaid = 22, // the task limit met was not named
    kPoolNotJoined = 23,   // the group could not be joined or limited
};

// Joins `group`, starts a pool of three threads, sets the group's task limit to the tasks it holds, then
// runs a loop of three: the runtime would end the process (exit code 1) were a thread to start now.
[[noreturn]] void LoopAfterTheTasksAreTaken(const std::string& group)
{
    if (!talv::test::WriteGroupFile(group + "/cgroup.procs", std::to_string(::getpid())))
        ::_exit(kPoolNotJoined);
    if (talv::os::StartLoopThreads(3) != 3)
        ::_exit(kPoolNotStarted);
    const long used = GroupFigure(group + "/pids.current");
    if (used <= 0 || !talv::test::WriteGroupFile(group + "/pids.max", std::to_string(used)))
        ::_exit(kPoolNotJoined);
    const std::string met = talv::os::TaskLimitMet();
    const std::string expected =
        fmt::format("the control group's task limit (pids.max {}, {} in use, ", used, used);
    if (met.rfind(expected, 0) != 0)
    {
        std::fprintf(stderr, "named: \"%s\"\n", met.c_str());
        ::_exit(kPoolLimitUnsaid);
    }
    int team = 0;
#pragma omp parallel num_threads(3) reduction(+ : team)
    team += 1;
    ::_exit(team == 3 ? kPoolRan : kPoolNotStarted);
}

} // namespace

// The parallel loops' threads are started when the pool is counted, so that a loop run after another process
// took every task left needs none: with the group's task limit met, a loop of the same count runs, and the
// limit met is named with its figures. Run in a fresh copy of the test program (no pool of an earlier test).
TEST(Threads, TheLoopsThreadsStartedAtSetUpNeedNoTaskLater)
{
    constexpr const char* kGroupVariable = "TALV_TEST_STARTED_POOL_GROUP";
    std::string why;
    const std::string group = talv::test::TaskGroupForCopy(kGroupVariable, "pool", why);
    if (group.empty())
        TALV_SKIP_FOR_THIS_MACHINE() << why;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LoopAfterTheTasksAreTaken(group), ::testing::ExitedWithCode(kPoolRan), "");
    EXPECT_TRUE(talv::test::RemoveTaskGroupForCopy(kGroupVariable, group)) << std::strerror(errno);
}

namespace
{

// The CPUs the calling thread may run on, counted here.
int CpusOfThisThread()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : -1;
}

// Writes the parallel loops' default and its words on standard error, and ends.
[[noreturn]] void SayDefaultLoopThreads()
{
    std::fprintf(stderr, "[%s] usable %d\n", talv::os::DefaultLoopThreadsText().c_str(),
                 talv::os::UsableCpus());
    ::_exit(0);
}

} // namespace

// The CPUs the process may run on are counted without an allocation on a machine of up to 1,024 CPUs, so no
// refusal can meet the count there: the refusal placed on this thread's next allocation is still there
// for the allocation after it. (On a larger machine a refused set falls back to the machine's count.)
TEST(Threads, TheUsableCpusAreCountedWithoutAnAllocation)
{
    if (talv::os::MachineCpus() > CPU_SETSIZE)
        TALV_SKIP_FOR_THIS_MACHINE() << "more CPUs than a set of the C library's size holds";
    talv::test::RefuseOnThisThread(1);
    const int usable = talv::os::UsableCpus();
    bool bRefused = false;
    try
    {
        // Kept in a volatile: an optimiser may leave out an allocation nothing reads, never a volatile store.
        std::uint64_t* volatile probe = new std::uint64_t(1);
        delete probe;
    }
    catch (const std::bad_alloc&)
    {
        bRefused = true;
    }
    talv::test::RefuseOnThisThread(0);
    EXPECT_TRUE(bRefused) << "the count made an allocation";
    EXPECT_EQ(usable, CpusOfThisThread());
}

// A core is a CPU the process may run on: its affinity (as `taskset` or a cpuset sets it) bounds the count,
// which the OpenMP runtime's default follows, and the words say so where that is fewer than the machine's.
// OMP_NUM_THREADS gives the default where it is set. Each default is read by a fresh copy of the test
// program, started with the affinity and the environment of its row.
TEST(Threads, ACoreIsACpuTheProcessMayRunOn)
{
    const int machine = talv::os::MachineCpus();
    EXPECT_EQ(machine, static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_EQ(talv::os::UsableCpus(), CpusOfThisThread());
    EXPECT_LE(talv::os::UsableCpus(), machine);

    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &saved))
        ++first;
    ASSERT_LT(first, CPU_SETSIZE);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);

    const char* omp = std::getenv("OMP_NUM_THREADS");
    const std::string savedOmp = omp != nullptr ? omp : "";
    struct SRow
    {
        const char* m_Name;
        const cpu_set_t* m_Cpus;
        const char* m_Omp; // nullptr: unset
        std::string m_Said;
    };
    const std::vector<SRow> rows = {
        {"one CPU", &one, nullptr,
         machine > 1 ? "[1, one a CPU it may run on] usable 1" : "[1, one a core] usable 1"},
        {"one CPU, OMP_NUM_THREADS=3", &one, "3", "[3, from OMP_NUM_THREADS] usable 1"},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const SRow& row : rows)
    {
        SCOPED_TRACE(row.m_Name);
        ASSERT_EQ(sched_setaffinity(0, sizeof(cpu_set_t), row.m_Cpus), 0);
        if (row.m_Omp != nullptr)
            ::setenv("OMP_NUM_THREADS", row.m_Omp, 1);
        else
            ::unsetenv("OMP_NUM_THREADS");
        // The words are matched as a regular expression: its brackets are escaped.
        std::string pattern;
        for (const char c : row.m_Said)
        {
            if (c == '[' || c == ']')
                pattern += '\\';
            pattern += c;
        }
        EXPECT_EXIT(SayDefaultLoopThreads(), ::testing::ExitedWithCode(0), pattern);
        ASSERT_EQ(sched_setaffinity(0, sizeof(saved), &saved), 0);
    }
    if (omp != nullptr)
        ::setenv("OMP_NUM_THREADS", savedOmp.c_str(), 1);
    else
        ::unsetenv("OMP_NUM_THREADS");
}
