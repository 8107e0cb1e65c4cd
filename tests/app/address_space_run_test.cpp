// Whole-program runs under an address-space limit (`ulimit -v`, `prlimit --as`): set before the program
// starts, anywhere from what the loader needs to a few MiB above it, the run ends as the loader says (127)
// or as the program says (100 with its words, or 0), never by a crash or a library's abort; lowered while
// the run works until the HDF5 library's own allocations meet it as the staves are written, the run ends as
// out of memory with every earlier output kept. A build with the address sanitizer maps its shadow memory
// at start and cannot run under such a limit: these cases are skipped there.

#include "FolderWatch.h"
#include "ProgramRunner.h"
#include "support/ExampleText.h"
#include "support/PartialFiles.h"
#include "support/Sanitizers.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace
{

using talv::test::Contains;
using talv::test::EditedExample;
using talv::test::FolderSnapshot;
using talv::test::ReadWhole;
using talv::test::Started;
using talv::test::TempFolder;

constexpr rlim_t kKiB = 1024;
constexpr rlim_t kMiB = 1024 * kKiB;

constexpr const char* kSanitizedWhy =
    "a build with the address sanitizer maps its shadow memory at start: it cannot start under an "
    "address-space limit, nor meet one lowered while it runs where the run's own code does";

struct SVersion
{
    int m_Code = -1;
    std::string m_Stderr;
};

// `talvorin --version` (or the arguments given) started under an address-space limit of `bytes`.
SVersion VersionUnder(const TempFolder& tmp, rlim_t bytes, std::vector<std::string> args = {"--version"})
{
    args.insert(args.begin(), TALV_PROGRAM);
    Started run(std::move(args), tmp.path(), -1,
                [bytes]()
                {
                    const rlimit limit{bytes, bytes};
                    if (setrlimit(RLIMIT_AS, &limit) != 0)
                        _exit(126);
                });
    SVersion version;
    version.m_Code = run.ExitCode(60);
    version.m_Stderr = run.Stderr();
    return version;
}

// Bytes process `pid` maps now (the first figure of its statm); 0 when it has gone.
std::uint64_t MappedBy(pid_t pid)
{
    const std::string statm = talv::test::ReadProcFile("/proc/" + std::to_string(pid) + "/statm");
    return statm.empty() ? 0 : std::stoull(statm) * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// The highest limit (to 128 KiB) at which the loader cannot map the program's files, by bisection on
// `--version`; 0 where the program does not load as the bisection expects.
rlim_t FindLoaderEdge(const TempFolder& tmp)
{
    // Under a few MiB the kernel cannot start the program at all (a signal); from there the loader starts
    // and fails to map the libraries.
    rlim_t failing = 32 * kMiB;
    rlim_t starting = 4096 * kMiB;
    if (VersionUnder(tmp, failing).m_Code != 127 || VersionUnder(tmp, starting).m_Code != 0)
        return 0;
    while (starting - failing > 128 * kKiB)
    {
        const rlim_t middle = (failing + starting) / 2 / (4 * kKiB) * (4 * kKiB);
        if (VersionUnder(tmp, middle).m_Code == 127)
            failing = middle;
        else
            starting = middle;
    }
    return failing;
}

// Limits set at start, from the loader's edge up: the edge is found once for the test program (about
// twenty short starts), and the cases skip in a sanitized build.
class AddressSpaceAtStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (talv::test::kSanitizedBuild)
            GTEST_SKIP() << kSanitizedWhy;
        static const rlim_t s_Edge = FindLoaderEdge(m_Tmp);
        m_Edge = s_Edge;
        ASSERT_NE(m_Edge, 0u)
            << "the loader does not fail within 32 MiB, or the program does not start under 4 GiB";
    }

    TempFolder m_Tmp;
    rlim_t m_Edge = 0;
};

} // namespace

// From the highest limit at which the loader cannot map the program's files (found by bisection to
// 128 KiB) up 4 MiB in steps of 128 KiB: each start ends 127 (the loader), 100 said on standard error, or
// 0; never a signal, an abort or the HDF5 library's own text.
TEST_F(AddressSpaceAtStart, ALimitAtStartEndsAsTheLoaderOrTheProgramSaysNeverByACrash)
{
    const TempFolder& tmp = m_Tmp;
    const rlim_t failing = m_Edge;
    std::vector<int> codes;
    for (rlim_t limit = failing; limit <= failing + 4 * kMiB; limit += 128 * kKiB)
    {
        SCOPED_TRACE("ulimit -v " + std::to_string(limit / kKiB));
        const SVersion run = VersionUnder(tmp, limit);
        codes.push_back(run.m_Code);
        EXPECT_TRUE(run.m_Code == 127 || run.m_Code == 100 || run.m_Code == 0) << run.m_Code << "\n"
                                                                               << run.m_Stderr;
        if (run.m_Code == 100)
        {
            EXPECT_TRUE(Contains(run.m_Stderr, "Error! Out of memory")) << run.m_Stderr;
        }
        EXPECT_FALSE(Contains(run.m_Stderr, "HDF5")) << run.m_Stderr;
    }
    EXPECT_EQ(codes.front(), 127) << "the sweep begins where the loader fails";
}

// The synthetic-aperture example at 600 pings, its address-space limit lowered (both soft and hard, as
// `prlimit --as` sets them) when its log says "Ping number 200" to what it maps then and 0.75, 1 or 1.125
// MiB more: the HDF5 library meets the limit as the stave file is made. The run ends 100 with the words,
// leaves no partial file, and keeps the stave file and image of an earlier good run byte for byte.
TEST(AddressSpace, ALimitLoweredAsTheRunWorksEndsItAsOutOfMemoryWithTheEarlierOutputsKept)
{
    if (talv::test::kSanitizedBuild)
        GTEST_SKIP() << kSanitizedWhy;
    const std::string good = EditedExample("imaging-sas.cfg", {{"num_pings = 64;", "num_pings = 8;"}});
    const std::string large = EditedExample("imaging-sas.cfg", {{"num_pings = 64;", "num_pings = 600;"}});
    ASSERT_FALSE(good.empty() || large.empty()) << "an edit does not match the example";
    for (const rlim_t above : {768 * kKiB, 1024 * kKiB, 1152 * kKiB})
    {
        SCOPED_TRACE(std::to_string(above / kKiB) + " KiB above what the run maps");
        TempFolder tmp;
        tmp.Write("run.cfg", good);
        ASSERT_EQ(talv::test::RunProgram({"-s", "run.cfg"}, tmp.path()).m_ExitCode, 0);
        ASSERT_TRUE(std::filesystem::exists(tmp.path() / "imaging-sas-staves.h5"));
        tmp.Write("run.cfg", large);
        auto before = FolderSnapshot(tmp.path());
        before.erase("imaging-sas.log");

        Started run({TALV_PROGRAM, "-s", "run.cfg"}, tmp.path());
        const bool bReached = talv::test::WaitUntil(
            [&tmp]() { return Contains(ReadWhole(tmp.path() / "imaging-sas.log"), "Ping number 200 in"); },
            300);
        ASSERT_TRUE(bReached) << "the run never reached its 200th ping";
        const rlim_t limit = MappedBy(run.Pid()) + above;
        const rlimit lowered{limit, limit};
        ASSERT_EQ(prlimit(run.Pid(), RLIMIT_AS, &lowered, nullptr), 0) << "the limit could not be set";
        const int code = run.ExitCode(300);
        const std::string err = run.Stderr();
        const std::string log = ReadWhole(tmp.path() / "imaging-sas.log");

        EXPECT_EQ(code, 100) << err << "\n" << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
        // The words end the log; a silent run says them on standard error, then the run's failure.
        EXPECT_TRUE(Contains(log, "Error! Out of memory"))
            << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
        const std::size_t words = err.find("Out of memory");
        const std::size_t failed = err.find("TALVORIN - the run failed (exit code 100)");
        EXPECT_TRUE(words != std::string::npos && failed != std::string::npos && words < failed) << err;
        EXPECT_FALSE(Contains(err, "HDF5")) << err;
        EXPECT_TRUE(talv::test::PartialFiles(tmp.path()).empty());
        EXPECT_EQ(talv::test::HiddenEntries(tmp.path()), std::vector<std::string>());
        auto after = FolderSnapshot(tmp.path());
        after.erase("imaging-sas.log");
        EXPECT_EQ(talv::test::ChangedFiles(before, after), "");
    }
}

// `ulimit -v` within the start room's band (from 1 MiB above the loader's edge to 11 MiB above it, short of
// the 12 MiB the libraries' start and the reserve take) with `-s`, however it is given: the start room's
// words, then the silent run's failed-run line, both on standard error and nothing else, exit code 100.
TEST_F(AddressSpaceAtStart, ALimitInTheStartRoomsBandWithSilentGivesBothLinesOnStandardError)
{
    const TempFolder& tmp = m_Tmp;
    const rlim_t failing = m_Edge;
    const std::regex said("Error! Out of memory - the address-space limit of [0-9.]+ MiB( \\([0-9]+ KiB\\))? "
                          "leaves no room for the program's libraries to start\n"
                          "TALVORIN - the run failed \\(exit code 100\\)\n");
    const std::vector<std::vector<std::string>> commandLines = {
        {"-s", "--version"}, {"-vs"}, {"--silent", "run.cfg"}, {"run.cfg", "-s"}};
    for (const rlim_t above : {1 * kMiB + 64 * kKiB, 6 * kMiB, 11 * kMiB})
    {
        for (const std::vector<std::string>& args : commandLines)
        {
            SCOPED_TRACE("ulimit -v " + std::to_string((failing + above) / kKiB) + " with " + args.front());
            const SVersion run = VersionUnder(tmp, failing + above, args);
            EXPECT_EQ(run.m_Code, 100) << run.m_Stderr;
            EXPECT_TRUE(std::regex_match(run.m_Stderr, said)) << run.m_Stderr;
        }
    }
}

// The ray-trace and eigenray examples, their address-space limit lowered (soft and hard, as `prlimit --as`
// sets them) to what they map and 0.5 MiB more, the process held while the limit is set: as their log says
// "Started simulation" (the set-up then counts the room and starts the parallel loops' threads under the
// limit) and once the set-up has started them ("Using TR9407 bottom scattering model": every later loop
// keeps using them, so no thread is made). Where the OpenMP runtime cannot start a thread it ends the
// process itself with its own exit status 1 ("libgomp: Thread creation failed"); the run ends as a
// shortage instead. The run ends 0, or 100 with both lines; never 1.
TEST(AddressSpace, ALimitLoweredAtOrAfterTheSetUpNeverEndsTheRunByTheOpenMpRuntime)
{
    if (talv::test::kSanitizedBuild)
        GTEST_SKIP() << kSanitizedWhy;
    const struct
    {
        const char* m_Example;
        const char* m_Log;
        talv::test::ExampleEdits m_Edits;
    } runs[] = {
        // 4,001 rays.
        {"ray-trace.cfg", "ray-trace.log", {{"angle_inc = 2.0;", "angle_inc = 0.01;"}}},
        {"eigenray.cfg", "eigenray.log", {}},
    };
    for (const auto& r : runs)
    {
        for (const char* moment : {"Started simulation", "Using TR9407 bottom scattering model"})
        {
            SCOPED_TRACE(std::string(r.m_Example) + ", held at \"" + moment + "\"");
            TempFolder tmp;
            const std::string config = EditedExample(r.m_Example, r.m_Edits);
            ASSERT_FALSE(config.empty()) << "an edit does not match the example";
            tmp.Write("run.cfg", config);
            Started run({TALV_PROGRAM, "-s", "run.cfg"}, tmp.path());
            const bool bReached = talv::test::WaitUntil(
                [&]() { return run.Ended() || Contains(ReadWhole(tmp.path() / r.m_Log), moment); }, 120, 1);
            run.Signal(SIGSTOP);
            ASSERT_TRUE(bReached && !run.Ended()) << "the run ended before the limit could be lowered";
            const rlim_t limit = MappedBy(run.Pid()) + 512 * kKiB;
            const rlimit lowered{limit, limit};
            ASSERT_EQ(prlimit(run.Pid(), RLIMIT_AS, &lowered, nullptr), 0) << "the limit could not be set";
            run.Signal(SIGCONT);
            const int code = run.ExitCode(300);
            const std::string err = run.Stderr();
            EXPECT_TRUE(code == 0 || code == 100) << code << "\n" << err;
            if (code == 100)
            {
                const std::size_t words = err.find("Out of memory");
                const std::size_t failed = err.find("TALVORIN - the run failed (exit code 100)");
                EXPECT_TRUE(words != std::string::npos && failed != std::string::npos && words < failed)
                    << err;
            }
        }
    }
}

// The text time series (its partial file made at set-up) over many hydrophones and a long listening
// window: held as its log says it writes, its address-space limit lowered to what it maps then and 1 MiB
// more, and let go, it meets the limit as it decimates and writes its channels. The run ends 100 with the
// words as the log's last entry and, silent, both lines on standard error; its partial file is removed
// and the earlier output kept byte for byte.
TEST(AddressSpace, ALimitMetAsTheTextTimeSeriesIsWrittenLeavesNoPartialFileAndSaysWhy)
{
    if (talv::test::kSanitizedBuild)
        GTEST_SKIP() << kSanitizedWhy;
    const std::string config =
        EditedExample("time-series.cfg", {{"file = \"time-series.h5\";", "file = \"time-series.txt\";"},
                                          {"noise = true;", "noise = false;"},
                                          {"range_max = 560.0;", "range_max = 4000.0;"},
                                          {"num_elem_hor = 3;", "num_elem_hor = 24;"}});
    ASSERT_FALSE(config.empty()) << "an edit does not match the example";
    TempFolder tmp;
    tmp.Write("run.cfg", config);
    tmp.Write("time-series.txt", "an earlier result\n");
    auto before = FolderSnapshot(tmp.path());

    Started run({TALV_PROGRAM, "-s", "run.cfg"}, tmp.path());
    const bool bReached = talv::test::WaitUntil(
        [&tmp]()
        { return Contains(ReadWhole(tmp.path() / "time-series.log"), "Calculated ambient noise in"); },
        300, 1);
    ASSERT_TRUE(bReached) << "the run never added its noise";
    ASSERT_EQ(kill(run.Pid(), SIGSTOP), 0);
    const rlim_t limit = MappedBy(run.Pid()) + kMiB;
    const rlimit lowered{limit, limit};
    ASSERT_EQ(prlimit(run.Pid(), RLIMIT_AS, &lowered, nullptr), 0) << "the limit could not be set";
    ASSERT_EQ(kill(run.Pid(), SIGCONT), 0);
    const int code = run.ExitCode(300);
    const std::string err = run.Stderr();
    const std::string log = ReadWhole(tmp.path() / "time-series.log");

    const std::string words =
        "Error! Out of memory at \"Writing time-series.txt\" - please try running a smaller simulation.";
    EXPECT_EQ(code, 100) << err;
    EXPECT_EQ(err, words + "\nTALVORIN - the run failed (exit code 100)\n");
    const std::size_t lastLine = log.rfind('\n', log.size() - 2);
    EXPECT_NE(log.find(words, lastLine == std::string::npos ? 0 : lastLine), std::string::npos)
        << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
    EXPECT_TRUE(talv::test::PartialFiles(tmp.path()).empty());
    EXPECT_EQ(talv::test::HiddenEntries(tmp.path()), std::vector<std::string>());
    auto after = FolderSnapshot(tmp.path());
    after.erase("time-series.log");
    EXPECT_EQ(talv::test::ChangedFiles(before, after), "");
}

// The SAS example on 4 threads, 16 pings, its address-space limit lowered (soft and hard) to what it maps
// when its log says "Setup completed", the process held while the limit is set: whatever meets the limit
// (an allocation of a ping loop's thread, a thread of the occlusion library's pool), the run ends 0, or
// 100 with the words said once on standard error and the failed-run line; never by a signal (an abort).
// The limit is met: a run that ends 0 each time never met it, and shows nothing. A few repetitions here;
// TALV_SAS_LIMIT_REPEATS (a count) repeats it more, by hand.
TEST(AddressSpace, ALimitLoweredAfterTheSetUpOfAFourThreadSasRunIsSaidOnceNeverAnAbort)
{
    if (talv::test::kSanitizedBuild)
        GTEST_SKIP() << kSanitizedWhy;
    const std::string config = EditedExample("imaging-sas.cfg", {{"num_threads = 2;", "num_threads = 4;"},
                                                                 {"num_pings = 64;", "num_pings = 16;"}});
    ASSERT_FALSE(config.empty()) << "an edit does not match the example";
    const char* given = std::getenv("TALV_SAS_LIMIT_REPEATS");
    const int repeats = given != nullptr ? std::atoi(given) : 3;
    int met = 0;
    for (int i = 0; i < repeats; ++i)
    {
        SCOPED_TRACE("repetition " + std::to_string(i + 1));
        TempFolder tmp;
        tmp.Write("run.cfg", config);
        Started run({TALV_PROGRAM, "-s", "run.cfg"}, tmp.path());
        const bool bReached = talv::test::WaitUntil(
            [&]()
            { return run.Ended() || Contains(ReadWhole(tmp.path() / "imaging-sas.log"), "Setup completed"); },
            120, 1);
        run.Signal(SIGSTOP);
        ASSERT_TRUE(bReached && !run.Ended()) << "the run ended before the limit could be lowered";
        const rlim_t limit = MappedBy(run.Pid());
        const rlimit lowered{limit, limit};
        ASSERT_EQ(prlimit(run.Pid(), RLIMIT_AS, &lowered, nullptr), 0) << "the limit could not be set";
        run.Signal(SIGCONT);
        const int code = run.ExitCode(300);
        const std::string err = run.Stderr();
        ASSERT_TRUE(code == 0 || code == 100) << code << " (-1: a signal, or still going)\n" << err;
        EXPECT_FALSE(Contains(err, "terminate called")) << err;
        if (code == 100)
        {
            ++met;
            EXPECT_EQ(talv::test::CountOf(err, "Out of memory"), 1u) << err;
            EXPECT_EQ(talv::test::CountOf(err, "TALVORIN - the run failed (exit code 100)"), 1u) << err;
        }
    }
    EXPECT_GT(met, 0) << "no run met the lowered limit: every one ended 0";
}
