// A refused allocation swept over whole runs of every simulation type: the variant of the program that
// refuses its k-th allocation (tests/refusing: operator new, the FFT library's allocator and, without the
// sanitizers, Eigen's malloc) runs each example with k taken as every allocation of the process's first
// and last steps (its start-up, version entries and configuration; the run's closing entries, the log's
// close and the console's last lines) and sampled over the rest. A run in which no allocation was refused
// ends 0. One in which an allocation was refused ends 100 with words that name a step of the run (never a
// note of the program's start), said on standard error followed by the silent run's failed-run line; or
// 4 only where the README names a set-up refusal for that case, in its words. Once the outputs are in
// place a refusal ends 100 in words that say so, and then only: the outputs are the run's new ones. It
// never ends by a signal, leaves nothing in its folder that was not there before (no partial file, no
// second link to an earlier output), and a run that fails leaves every earlier output byte for byte.
// A refusal that something swallows (TALV_SWALLOW_ALLOCATION: the handler called, its exception caught,
// the run going on) ends the run all the same, wherever it comes.

#include "AllocationRecord.h"
#include "ProgramRunner.h"
#include "support/ExampleText.h"
#include "support/ModelFiles.h"
#include "support/OutsidePrograms.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using talv::test::Contains;
using talv::test::EditedExample;
using talv::test::EnvChanges;
using talv::test::FileLines;
using talv::test::ReadWhole;
using talv::test::RunCommand;
using talv::test::SProgramResult;
using talv::test::TempFolder;

// Named: the test sources are compiled in batches, where another file's helpers share this scope.
namespace allocation_refusal
{

struct SSweepCase
{
    const char* m_Name;
    std::string m_Config;
    // Outputs the whole run must make (every file it makes is held to the same rules).
    std::vector<std::string> m_Outputs;
    const char* m_Log;
    // The README's words of a set-up refusal the case may end with (exit code 4); none when empty.
    std::vector<std::string> m_SetUpRefusals;
    // Files the run reads, put in its folder first.
    std::function<void(const fs::path&)> m_Inputs;
    // The environment the run needs beside the refusal's.
    EnvChanges m_Env;
};

// Which allocations a sweep refuses: every one the program makes, or the FFT library's alone.
enum class eRefused
{
    Any,
    FftLibrary,
    // Any, met and swallowed: the allocation is made and the run goes on.
    Swallowed,
};

// The count a sweep's refusals are taken from.
talv::test::eCounted CountOf(eRefused refused)
{
    return refused == eRefused::FftLibrary ? talv::test::eCounted::FftLibrary : talv::test::eCounted::Any;
}

// The allocations the last run counted, of the kind `refused` names.
std::uint64_t AllocationsCounted(const fs::path& record, eRefused refused = eRefused::Any)
{
    const talv::test::SAllocationRecord counts = talv::test::ReadAllocationRecord(record);
    return refused == eRefused::FftLibrary ? counts.m_FftCount : counts.m_Count;
}

// Added to a run's environment: only the run's own thread's allocations are counted and refused, so that
// the k-th is the same one in every run, whatever the other threads do beside it. A test that finds a
// point of the run by the first refusal after which something holds needs it.
const EnvChanges kRunsThreadOnly{{"TALV_REFUSE_THREAD", "main"}};

SProgramResult RunRefusing(const fs::path& folder, const fs::path& record, eRefused refused,
                           std::uint64_t refuse, EnvChanges env)
{
    const char* variable = refused == eRefused::Any         ? "TALV_REFUSE_ALLOCATION"
                           : refused == eRefused::Swallowed ? "TALV_SWALLOW_ALLOCATION"
                                                            : "TALV_REFUSE_FFT_ALLOCATION";
    env[variable] = std::to_string(refuse);
    env["TALV_ALLOCATION_RECORD"] = record.string();
    return RunCommand({TALV_REFUSING_PROGRAM, "-s", "run.cfg"}, folder, env);
}

// The words of a run out of memory, and the step they name (empty: none), as a silent run gives them on
// standard error: the words, then its failed-run line.
const std::regex kSaidOnStandardError(
    R"re(Error! Out of memory(?: at "([^"\n]*)")? - please try running a smaller simulation\.\n)re"
    R"re(TALVORIN - the run failed \(exit code 100\)\n)re");

// The words of a run out of memory once its outputs are in place, and its last line: the run is complete.
const std::string kSaidAfterTheOutputs =
    "Error! Out of memory after the run's outputs were in place - every output is complete and in place; the "
    "log's last entries are missing.\n"
    "TALVORIN - the run's outputs are in place and complete; it ended out of memory (exit code 100)\n";

// The steps a run sets where its stages begin.
const std::regex kRunStep(
    R"(Setting up the simulation|Preparing the pings|Ping \d+( of \d+)?|Beamforming|Finishing the stave file|Tracing the rays|)"
    R"(Computing the (eigenrays|target eigenrays|bottom and surface eigenrays|impulse responses|)"
    R"(ambient noise|transmission loss)|Applying the transmit signal|(Writing|Creating) \S.*|)"
    R"(Moving the outputs into place)");

std::string EarlierText(const std::string& output)
{
    return "an earlier " + output + " that a failed run keeps\n";
}

std::set<std::string> NamesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The last entry of a log: its last line that starts with a time stamp ("12:34:56.789 | ").
std::string LastEntry(const fs::path& log)
{
    static const std::regex stamped(R"(^\d\d:\d\d:\d\d\.\d\d\d \| .*)");
    const std::vector<std::string> lines = FileLines(log);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    {
        if (std::regex_match(*it, stamped))
            return *it;
    }
    return std::string();
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A sanitized run takes several times as long, and refuses no Eigen allocation (the sanitizer owns
// malloc): fewer samples keep the sweep's time small there.
constexpr std::uint64_t kWhole = kSanitized ? 3 : 10;
constexpr std::uint64_t kEnd = kSanitized ? 4 : 8;
// Every one of the process's last allocations: its outputs' moves, its closing entries, the log's close
// and the console's last lines (the ray trace makes about 45 from the moves on, 7 once the outputs are in
// place). In CI the run types with one output and with two sweep their last 8; TALV_SWEEP_FIRST and
// TALV_SWEEP_LAST (counts) sweep every allocation of a wider start and end of every type, by hand.
constexpr std::uint64_t kLast = 8;

std::uint64_t SweptByHand(const char* variable)
{
    const char* given = std::getenv(variable);
    return given != nullptr ? std::strtoull(given, nullptr, 10) : 0;
}

// Where the k sampled from a run of `total` allocations lie: `whole` spread over the whole run, `end` over
// its last tenth, where the outputs are written, and every one of the first `first` and the last `last`.
std::vector<std::uint64_t> SampledRefusals(std::uint64_t total, std::uint64_t whole, std::uint64_t end,
                                           std::uint64_t first = 0, std::uint64_t last = 0)
{
    std::set<std::uint64_t> ks;
    for (std::uint64_t i = 1; i <= whole; ++i)
        ks.insert(std::max<std::uint64_t>(1, total * i / (whole + 1)));
    const std::uint64_t endStart = total - total / 10;
    for (std::uint64_t i = 0; i < end; ++i)
        ks.insert(endStart + (total - endStart) * i / end + 1);
    for (std::uint64_t k = 1; k <= std::min(first, total); ++k)
        ks.insert(k);
    for (std::uint64_t k = total - std::min(last, total) + 1; k <= total; ++k)
        ks.insert(k);
    return {ks.begin(), ks.end()};
}

// The words of a model the reader's child could not hold (README, "Model reader").
const std::string kModelRefused = "Model reader - Reading plate.stl met the limit on its memory, ";

std::vector<SSweepCase> SweepCases()
{
    const std::string seriesText =
        EditedExample("time-series.cfg", {{"file = \"time-series.h5\";", "file = \"time-series.txt\";"}});
    return {
        {"imaging, staves and image",
         EditedExample("imaging-sas.cfg", {{"num_pings = 64;", "num_pings = 8;"}}),
         {"imaging-sas-staves.h5", "image.h5"},
         "imaging-sas.log",
         {},
         {},
         {}},
        {"time series, HDF5",
         EditedExample("time-series.cfg"),
         {"time-series.h5"},
         "time-series.log",
         {},
         {},
         {}},
        {"time series, text", seriesText, {"time-series.txt"}, "time-series.log", {}, {}, {}},
        {"ray trace", EditedExample("ray-trace.cfg"), {"ray-trace-rays.txt"}, "ray-trace.log", {}, {}, {}},
        {"eigenray", EditedExample("eigenray.cfg"), {"eigenrays.txt"}, "eigenray.log", {}, {}, {}},
        // The side-scan example with its sea floor: the height field and its reverberation.
        {"side scan with a sea floor",
         EditedExample("imaging.cfg", {{"num_pings = 8;", "num_pings = 2;"}}),
         {"imaging-staves.h5"},
         "imaging.log",
         {},
         {},
         {}},
        // A target read from a model file, in the reader's child and the occlusion library's scene.
        {"a 3-D model target",
         EditedExample("imaging-sas.cfg",
                       {{"num_pings = 64;", "num_pings = 2;"},
                        {"model = \"Point\";", "model = \"Model3D\"; filename = \"plate.stl\";"}}),
         {"imaging-sas-staves.h5", "image.h5"},
         "imaging-sas.log",
         {kModelRefused},
         [](const fs::path& folder)
         { ASSERT_TRUE(talv::test::WritePlateStl(folder / "plate.stl", 2, 2, 0.1f)); },
         {}},
    };
}

// Which k a sweep takes (SampledRefusals): `m_Whole` over the run, `m_End` over its last tenth, and every
// one of the first `m_First` and the last `m_Last`.
struct SSampled
{
    std::uint64_t m_Whole = 0;
    std::uint64_t m_End = 0;
    std::uint64_t m_First = 0;
    std::uint64_t m_Last = 0;
};

// Runs the case once whole (its count of allocations), then once for each k sampled, refusing the k-th
// allocation; checks each run as the file's head says. `bMemory`: every refusal must end 100.
void Sweep(const SSweepCase& c, eRefused refused, const SSampled& sampled, bool bMemory)
{
    ASSERT_FALSE(c.m_Config.empty()) << "an example no longer holds the edited text";
    TempFolder tmp;
    const fs::path folder = tmp.path() / "run";
    fs::create_directories(folder);
    std::ofstream(folder / "run.cfg", std::ios::binary) << c.m_Config;
    if (c.m_Inputs)
        c.m_Inputs(folder);
    const std::set<std::string> inputs = NamesIn(folder);
    // Outside the run's folder, where the program never looks.
    const fs::path record = tmp.path() / "allocations";

    // The whole run without a refusal: its outputs made.
    const SProgramResult first = RunRefusing(folder, record, refused, 0, c.m_Env);
    ASSERT_EQ(first.m_ExitCode, 0) << first.m_Stderr << ReadWhole(folder / c.m_Log);
    std::set<std::string> names = NamesIn(folder);
    // Written afresh by each run, when it gets that far.
    names.erase(c.m_Log);
    for (const std::string& output : c.m_Outputs)
        ASSERT_TRUE(names.count(output) == 1) << output << " was not made";
    std::vector<std::string> outputs;
    std::set_difference(names.begin(), names.end(), inputs.begin(), inputs.end(),
                        std::back_inserter(outputs));
    // Its count of allocations with earlier outputs in place, as each refused run has them (keeping an
    // earlier output while the new one moves allocates too), where the last ones counted must be the
    // process's last.
    if (sampled.m_Last != 0)
    {
        for (const std::string& output : outputs)
            std::ofstream(folder / output, std::ios::binary | std::ios::trunc) << EarlierText(output);
        const SProgramResult again = RunRefusing(folder, record, refused, 0, c.m_Env);
        ASSERT_EQ(again.m_ExitCode, 0) << again.m_Stderr << ReadWhole(folder / c.m_Log);
    }
    const std::uint64_t total = AllocationsCounted(record, refused);
    ASSERT_GT(total, 0u);
    EXPECT_FALSE(talv::test::RefusalMet(talv::test::ReadAllocationRecord(record), CountOf(refused)));

    const auto run = [&](std::uint64_t k)
    {
        for (const std::string& output : outputs)
            std::ofstream(folder / output, std::ios::binary | std::ios::trunc) << EarlierText(output);
        fs::remove(folder / c.m_Log);
        return RunRefusing(folder, record, refused, k, c.m_Env);
    };
    SCOPED_TRACE("of " + std::to_string(total) + " allocations");
    // A run of fewer allocations than k (threads share out the work differently) refused none; a nothrow
    // form refused is its caller's fallback, and the run goes on as if none was: either ends 0.
    talv::test::ForEachRefusal(
        SampledRefusals(total, sampled.m_Whole, sampled.m_End, sampled.m_First, sampled.m_Last), record,
        CountOf(refused), run,
        [&](std::uint64_t k, const SProgramResult& ended, bool bMet)
        {
            const std::string log = ReadWhole(folder / c.m_Log);
            const std::string last = LastEntry(folder / c.m_Log);
            EXPECT_FALSE(Contains(ended.m_Stderr, "terminate called")) << ended.m_Stderr;
            // Whether the outputs are the run's new ones: only a run that ended 0, or one whose words say so.
            bool bNewOutputs = false;
            if (!bMet)
            {
                if (ended.m_ExitCode == 0)
                {
                    EXPECT_TRUE(Contains(last, "Simulation completed")) << log;
                }
                bNewOutputs = ended.m_ExitCode == 0;
            }
            else if (ended.m_ExitCode == 4 && !bMemory && refused != eRefused::Swallowed)
            {
                // Only a set-up refusal the README names, in its words.
                const bool bNamed =
                    std::any_of(c.m_SetUpRefusals.begin(), c.m_SetUpRefusals.end(),
                                [&](const std::string& words) { return Contains(log, words); });
                EXPECT_TRUE(bNamed) << "exit code 4 with no set-up refusal the README names\n"
                                    << ended.m_Stderr << log;
            }
            else
            {
                // Never 0 after a refusal; -1: ended by a signal (an abort), or not at all.
                ASSERT_EQ(ended.m_ExitCode, 100) << ended.m_Stderr << log;
                std::string words;
                std::smatch said;
                if (Contains(ended.m_Stderr, kSaidAfterTheOutputs))
                {
                    bNewOutputs = true;
                    words = kSaidAfterTheOutputs.substr(0, kSaidAfterTheOutputs.find('\n'));
                }
                else
                {
                    ASSERT_TRUE(std::regex_search(ended.m_Stderr, said, kSaidOnStandardError))
                        << ended.m_Stderr << log;
                    const std::string step = said[1].str();
                    EXPECT_TRUE(step.empty() || std::regex_match(step, kRunStep))
                        << "the words name no step of the run: \"" << step << "\"\n"
                        << log;
                    words = said[0].str().substr(0, said[0].str().find('\n'));
                }
                // The same words are the log's last entry, where the run got as far as its log.
                if (fs::exists(folder / c.m_Log))
                {
                    EXPECT_TRUE(last.ends_with(words)) << log;
                }
                // A refusal swallowed in the first half of the run came before the outputs moved.
                if (refused == eRefused::Swallowed && k <= total / 2)
                {
                    EXPECT_FALSE(bNewOutputs) << "a refusal before the moves ended the run only after them\n"
                                              << ended.m_Stderr << log;
                }
            }
            std::set<std::string> now = NamesIn(folder);
            now.erase(c.m_Log);
            EXPECT_EQ(now, names) << "a file left behind, or an output gone\n" << log;
            for (const std::string& output : outputs)
            {
                if (bNewOutputs)
                    EXPECT_NE(ReadWhole(folder / output), EarlierText(output)) << output << " not replaced";
                else
                    EXPECT_EQ(ReadWhole(folder / output), EarlierText(output)) << output << " not kept";
            }
        });
}

// The CPUs of this thread bounded to its first two while it lives, and the child processes it starts with
// them: the program's parallel loops and the occlusion library's pool ask one thread a CPU, bounded by the
// tasks a control group leaves, which change with the machine's load. With two asked, the run has the same
// threads in every run however busy the machine is (how they share the work still varies).
class CTwoCpus
{
public:
    CTwoCpus()
    {
        m_bSaved = sched_getaffinity(0, sizeof(m_Saved), &m_Saved) == 0;
        if (!m_bSaved || CPU_COUNT(&m_Saved) <= 2)
            return;
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu)
        {
            if (CPU_ISSET(cpu, &m_Saved))
            {
                CPU_SET(cpu, &two);
                ++kept;
            }
        }
        m_bPinned = sched_setaffinity(0, sizeof(two), &two) == 0;
    }
    ~CTwoCpus()
    {
        if (m_bPinned)
            sched_setaffinity(0, sizeof(m_Saved), &m_Saved);
    }
    CTwoCpus(const CTwoCpus&) = delete;
    CTwoCpus& operator=(const CTwoCpus&) = delete;

private:
    cpu_set_t m_Saved{};
    bool m_bSaved = false;
    bool m_bPinned = false;
};

// For each of `holds` (false after the runs that refuse an allocation before some point, true after every
// one from it on), the first refusal after which it holds, searched together: each run (`run`, refusing
// the k-th of `total` allocations, true when the refusal ended the run) refuses the middle of the widest
// bounds left and narrows every bound it lies within. A refusal the run outlives (a nothrow form whose
// caller falls back) lets the run reach every mark wherever it lies, so it tells nothing: the next
// allocation is refused in its place, or the one before where none after it ends the run.
std::vector<std::uint64_t> FirstRefusalsAfter(std::uint64_t total,
                                              const std::function<bool(std::uint64_t)>& run,
                                              const std::vector<std::function<bool()>>& holds)
{
    std::vector<std::uint64_t> before(holds.size(), 1);
    std::vector<std::uint64_t> after(holds.size(), total);
    std::set<std::uint64_t> outlived;
    const auto ended = [&](std::uint64_t k)
    {
        if (outlived.count(k) != 0)
            return false;
        if (run(k))
            return true;
        outlived.insert(k);
        return false;
    };
    for (;;)
    {
        std::size_t widest = 0;
        for (std::size_t i = 1; i < holds.size(); ++i)
            widest = after[i] - before[i] > after[widest] - before[widest] ? i : widest;
        if (holds.empty() || after[widest] - before[widest] <= 1)
            return after;
        const std::uint64_t lo = before[widest];
        const std::uint64_t hi = after[widest];
        std::uint64_t k = lo + (hi - lo) / 2;
        while (k < hi && !ended(k))
            ++k;
        if (k == hi)
        {
            k = lo + (hi - lo) / 2;
            while (k > lo && !ended(k))
                --k;
        }
        if (k == lo || k == hi)
        {
            // Every refusal left within these bounds was outlived: nothing narrows them further.
            before[widest] = hi - 1;
            continue;
        }
        for (std::size_t i = 0; i < holds.size(); ++i)
        {
            if (k > before[i] && k < after[i])
                (holds[i]() ? after[i] : before[i]) = k;
        }
    }
}

// How many times a search for marks (MarksInOrder) is made before marks never found in their order fail.
constexpr int kSearches = 3;

// The first refusal after which each of `holds` holds (FirstRefusalsAfter), where the marks must come in
// their order, each after the one before it. Marks found out of that order, or two at one bound, are the
// finding of a search whose runs differed (a refusal outlived, or met elsewhere): the search is made
// again, up to kSearches times. Empty when no search found them in order; `tried` then says what each
// found, and how the runs about its bounds ended (`around`).
std::vector<std::uint64_t> MarksInOrder(std::uint64_t total, const std::function<bool(std::uint64_t)>& run,
                                        const std::vector<std::function<bool()>>& holds,
                                        const std::function<std::string(std::uint64_t)>& around,
                                        std::string& tried)
{
    for (int search = 0; search < kSearches; ++search)
    {
        const std::vector<std::uint64_t> marks = FirstRefusalsAfter(total, run, holds);
        if (std::adjacent_find(marks.begin(), marks.end(), std::greater_equal<>()) == marks.end())
            return marks;
        tried += "search " + std::to_string(search + 1) + " found the marks after";
        for (const std::uint64_t mark : marks)
            tried += " " + std::to_string(mark);
        tried += "\n";
        for (const std::uint64_t mark : marks)
            tried += around(mark);
    }
    return {};
}

// The refusals a sweep of the allocations from `from` to before `to` takes: every one when the variable
// `byHand` is set (a sweep by hand), else `spread` spread over them and every one of the first `first` and
// the last `last`.
std::set<std::uint64_t> RefusalsWithin(std::uint64_t from, std::uint64_t to, const char* byHand,
                                       std::uint64_t spread, std::uint64_t first, std::uint64_t last)
{
    std::set<std::uint64_t> ks;
    const bool bEvery = SweptByHand(byHand) != 0;
    for (std::uint64_t k = from; k < to; ++k)
    {
        if (bEvery || k < from + first || k + last >= to)
            ks.insert(k);
    }
    for (std::uint64_t i = 0; i < spread && from < to; ++i)
        ks.insert(from + (to - from) * i / spread);
    return ks;
}

} // namespace allocation_refusal

TEST(AllocationRefusal, EveryRefusalEndsAsTheTableSaysAndKeepsTheEarlierOutputs)
{
    for (const allocation_refusal::SSweepCase& c : allocation_refusal::SweepCases())
    {
        SCOPED_TRACE(c.m_Name);
        // The ray trace (one output) and the SAS run (two) end on their last allocations each.
        const bool bDense =
            c.m_Name == std::string("ray trace") || c.m_Name == std::string("imaging, staves and image");
        const std::uint64_t last = allocation_refusal::SweptByHand("TALV_SWEEP_LAST");
        allocation_refusal::Sweep(c, allocation_refusal::eRefused::Any,
                                  {allocation_refusal::kWhole, allocation_refusal::kEnd,
                                   allocation_refusal::SweptByHand("TALV_SWEEP_FIRST"),
                                   last != 0 ? last
                                   : bDense  ? allocation_refusal::kLast
                                             : 0},
                                  false);
    }
}

// A refusal something takes as a failure of its own and goes on from (a stream that sets its bad bit) ends
// the run all the same, at the start, in the middle or after the outputs moved: never 0, and before the
// moves with every earlier output kept.
TEST(AllocationRefusal, ARefusalSwallowedAnywhereStillEndsTheRun)
{
    const allocation_refusal::SSweepCase c = allocation_refusal::SweepCases()[3];
    SCOPED_TRACE(c.m_Name);
    allocation_refusal::Sweep(c, allocation_refusal::eRefused::Swallowed, {1, 0, 2, 2}, false);
}

// Transmission loss computed by the real Bellhop: the program writes its input files and reads its shade
// file (Bellhop's own allocations are its own: only the program's are refused).
TEST(AllocationRefusal, ATransmissionLossRunWithTheRealBellhop)
{
    TALV_REQUIRE_OUTSIDE_PROGRAM(bin, "bellhop.exe");
    const allocation_refusal::SSweepCase c{"transmission loss, Bellhop",
                                           EditedExample("tl-bellhop.cfg"),
                                           {"tl-bellhop.shd"},
                                           "tl-bellhop.log",
                                           {},
                                           {},
                                           {{"BELLHOP_PATH", bin.string()}}};
    allocation_refusal::Sweep(c, allocation_refusal::eRefused::Any,
                              {allocation_refusal::kWhole, allocation_refusal::kEnd}, false);
}

// The FFT library's buffers and its planner's own tables: a refusal of any of them is memory (100), never
// a failed transform (4) nor the library's abort. Its allocations are few (its plans are kept): the SAS
// example (pulse compression and omega-k) and the time series (the transmit signal, the noise) refuse
// each one in turn, or a sample of them.
TEST(AllocationRefusal, AnyAllocationOfTheFftLibraryRefusedIsMemory)
{
    const std::vector<allocation_refusal::SSweepCase> cases = allocation_refusal::SweepCases();
    for (const allocation_refusal::SSweepCase& c : {cases[0], cases[1]})
    {
        SCOPED_TRACE(c.m_Name);
        allocation_refusal::Sweep(c, allocation_refusal::eRefused::FftLibrary,
                                  {allocation_refusal::kSanitized ? 4u : 40u, 0}, true);
    }
}

// The occlusion library's set-up in the SAS run (its device and task pool, then the scene of the targets
// built after "Occlusion - Initialized Embree"): a refusal at any allocation of the run's own thread there,
// in the library's calls too (which it reports as an error code, or as an unknown error when the refusal
// meets the reading of its error), is the run's shortage of memory at "Setting up the simulation": it ends
// 100 with the words, the earlier outputs kept; or 0 where the allocation refused was a nothrow form's,
// whose caller falls back. Never 4 with the library's failure. Only the run's own thread's allocations are
// counted (the library's workers allocate beside it, as the scheduler has them). The set-up's bounds are
// found by bisection on its log entries ("MPI process #1", the entry just before the library's start, then
// "Occlusion - Initialized Embree" and "Setup completed"), taken in that order (MarksInOrder). Every
// allocation between the bounds is refused with TALV_SWEEP_OCCLUSION set, by hand; in CI a sample of each
// half, the first 4 after the library's start and the first 3 after the set-up's last entry. Each run's own
// log says where its refusal was met (a refusal past "Setup completed" names the step that follows it; one
// the library took as its own failure is noted, and ends the run at its end naming the set-up), and a sweep
// must meet one in each half of the set-up, else it is made again.
TEST(AllocationRefusal, ARefusalInTheOcclusionLibrarysSetUpIsTheRunsShortage)
{
    const std::string config = EditedExample("imaging-sas.cfg", {{"num_pings = 64;", "num_pings = 2;"}});
    ASSERT_FALSE(config.empty()) << "the example no longer holds the edited text";
    const allocation_refusal::CTwoCpus pinned;
    TempFolder tmp;
    const fs::path folder = tmp.path() / "run";
    fs::create_directories(folder);
    std::ofstream(folder / "run.cfg", std::ios::binary) << config;
    const fs::path record = tmp.path() / "allocations";
    const fs::path log = folder / "imaging-sas.log";
    const std::vector<std::string> outputs{"imaging-sas-staves.h5", "image.h5"};
    const auto run = [&](std::uint64_t k)
    {
        for (const std::string& output : outputs)
            std::ofstream(folder / output, std::ios::binary | std::ios::trunc)
                << allocation_refusal::EarlierText(output);
        fs::remove(log);
        return allocation_refusal::RunRefusing(folder, record, allocation_refusal::eRefused::Any, k,
                                               allocation_refusal::kRunsThreadOnly);
    };
    const SProgramResult whole = run(0);
    ASSERT_EQ(whole.m_ExitCode, 0) << whole.m_Stderr << ReadWhole(log);
    const std::uint64_t total = allocation_refusal::AllocationsCounted(record);
    const char* const kStarting = "MPI process #1";
    const char* const kBuilding = "Occlusion - Initialized Embree";
    const char* const kDone = "Setup completed";
    std::vector<std::function<bool()>> holds;
    for (const char* mark : {kStarting, kBuilding, kDone})
        holds.emplace_back([&log, mark] { return Contains(ReadWhole(log), mark); });
    // How the runs at a bound ended, for a failure's message.
    const auto around = [&](std::uint64_t bound)
    {
        std::string said;
        for (const std::uint64_t k : {bound - 1, bound})
        {
            const SProgramResult ended = run(k);
            const talv::test::SAllocationRecord met = talv::test::ReadAllocationRecord(record);
            said += "allocation " + std::to_string(k) + " refused: exit " + std::to_string(ended.m_ExitCode) +
                    ", refusal met " + std::to_string(met.m_Refused) +
                    (met.m_bFallback ? " (a fallback)" : "") + ", last entry \"" +
                    allocation_refusal::LastEntry(log) + "\"\n";
        }
        return said;
    };
    // A refusal the library takes as a failure of its own is noted, and the run goes on: it ends 100 only at
    // the run's end, naming the set-up where it was met, its log past every mark.
    const auto noted = [&](const std::string& text, const std::string& step)
    { return Contains(text, kDone) && step == "Setting up the simulation"; };
    // Whether refusal k ended the run where it was met: a refusal outlived or noted lets the run reach every
    // mark wherever it lies, and tells the search nothing.
    const auto endedWhereMet = [&](std::uint64_t k)
    {
        const SProgramResult ended = run(k);
        std::smatch said;
        return ended.m_ExitCode != 0 &&
               !(std::regex_search(ended.m_Stderr, said, allocation_refusal::kSaidOnStandardError) &&
                 noted(ReadWhole(log), said[1].str()));
    };
    // The run's thread takes its share of the library's work, which varies: the marks found by one search
    // may lie a few allocations off in the next run. So each run is held to where its own log says its
    // refusal was met, and a sweep that met none in one half of the set-up is made again after a new search.
    std::string tried;
    bool bBothHalves = false;
    for (int sweep = 0; sweep < allocation_refusal::kSearches && !bBothHalves; ++sweep)
    {
        const std::vector<std::uint64_t> marks =
            allocation_refusal::MarksInOrder(total, endedWhereMet, holds, around, tried);
        ASSERT_EQ(marks.size(), 3u) << "the set-up's marks were never found in their order\n" << tried;
        const std::uint64_t start = marks[0];
        const std::uint64_t built = marks[1];
        const std::uint64_t end = marks[2];
        std::set<std::uint64_t> swept =
            allocation_refusal::RefusalsWithin(start, built, "TALV_SWEEP_OCCLUSION", 4, 0, 0);
        swept.merge(allocation_refusal::RefusalsWithin(built, end, "TALV_SWEEP_OCCLUSION", 4, 4, 0));
        // Past the set-up's last entry the run prepares its pings.
        swept.merge(allocation_refusal::RefusalsWithin(end, end + 3, "", 0, 3, 0));
        // The refusals met in the library's start, and in the scene's build, as each run's log shows.
        std::uint64_t metStarting = 0;
        std::uint64_t metBuilding = 0;
        SCOPED_TRACE("of " + std::to_string(total) +
                     " allocations of the run's thread; the set-up's marks after " + std::to_string(start) +
                     ", " + std::to_string(built) + " and " + std::to_string(end));
        talv::test::ForEachRefusal(
            swept, record, talv::test::eCounted::Any, run,
            [&](std::uint64_t, const SProgramResult& ended, bool bMet)
            {
                const std::string text = ReadWhole(log);
                EXPECT_FALSE(Contains(text, "could not build the scene")) << text;
                if (!bMet)
                    return;
                ASSERT_EQ(ended.m_ExitCode, 100) << ended.m_Stderr << text;
                std::smatch said;
                ASSERT_TRUE(std::regex_search(ended.m_Stderr, said, allocation_refusal::kSaidOnStandardError))
                    << ended.m_Stderr << text;
                const std::string step = said[1].str();
                const bool bStarting = Contains(text, kStarting);
                const bool bBuilding = Contains(text, kBuilding);
                if (noted(text, step))
                {
                    // Met in the set-up and noted: the run went on to its end, and kept the earlier outputs.
                    EXPECT_TRUE(Contains(text, "was not written; the earlier file is kept")) << text;
                }
                else if (Contains(text, kDone))
                {
                    // Past the set-up's last entry: the words name a step that follows it.
                    EXPECT_TRUE(std::regex_match(step, allocation_refusal::kRunStep)) << step << "\n" << text;
                }
                else if (bStarting)
                {
                    metStarting += bBuilding ? 0 : 1;
                    metBuilding += bBuilding ? 1 : 0;
                    EXPECT_EQ(step, "Setting up the simulation") << text;
                }
                EXPECT_TRUE(allocation_refusal::LastEntry(log).ends_with(
                    said[0].str().substr(0, said[0].str().find('\n'))))
                    << text;
                for (const std::string& output : outputs)
                    EXPECT_EQ(ReadWhole(folder / output), allocation_refusal::EarlierText(output)) << output;
            });
        bBothHalves = metStarting > 0 && metBuilding > 0;
        tried += "a sweep met " + std::to_string(metStarting) + " refusals in the library's start and " +
                 std::to_string(metBuilding) + " in the scene's build\n";
    }
    EXPECT_TRUE(bBothHalves) << "no sweep met a refusal in each half of the set-up\n" << tried;
}

// A folder run of three configurations, each with its own log: a refusal met after the first completes
// and before the second's log opens is said where that configuration is, never as the last entry of the
// first one's log, which completed. Standard error names the configuration it was met in ("Batch - met in
// b.cfg of the folder run, before its log opened") and the folder run's closing line names the one
// completed and the one not run; nothing calls the second a configuration that did not load, nor one that
// completed. The refusals swept lie between the first's "Simulation completed" and the second log (both
// found by bisection, counting the run's own thread; a run whose refusal was met outside them is made
// again): every one of them when TALV_SWEEP_BETWEEN is set, by hand; in CI a sample over the whole range
// and every one of its last 6, a silent run and a loud one in turn.
TEST(AllocationRefusal, ARefusalAsTheNextConfigurationBeginsIsNamedOnStandardError)
{
    const auto edited = [](const std::string& name)
    {
        return EditedExample("ray-trace.cfg",
                             {{"file = \"ray-trace.log\";", "file = \"" + name + ".log\";"},
                              {"file = \"ray-trace-rays.txt\";", "file = \"" + name + "-rays.txt\";"}});
    };
    TempFolder tmp;
    const fs::path folder = tmp.path() / "batch";
    fs::create_directories(folder);
    const std::vector<std::string> bases{"a", "b", "c"};
    for (const std::string& name : bases)
    {
        const std::string config = edited(name);
        ASSERT_FALSE(config.empty()) << "the example no longer holds the edited text";
        std::ofstream(folder / (name + ".cfg"), std::ios::binary) << config;
    }
    const fs::path record = tmp.path() / "allocations";
    const auto run = [&](std::uint64_t k, bool bSilent)
    {
        for (const std::string& name : bases)
            fs::remove(folder / (name + ".log"));
        std::vector<std::string> args{TALV_REFUSING_PROGRAM};
        if (bSilent)
            args.push_back("-s");
        args.push_back("batch");
        EnvChanges env = allocation_refusal::kRunsThreadOnly;
        env["TALV_REFUSE_ALLOCATION"] = std::to_string(k);
        env["TALV_ALLOCATION_RECORD"] = record.string();
        return RunCommand(args, tmp.path(), env);
    };
    const SProgramResult whole = run(0, true);
    ASSERT_EQ(whole.m_ExitCode, 0) << whole.m_Stderr;
    const std::uint64_t total = allocation_refusal::AllocationsCounted(record);
    // The folder's order is the listing's: the configuration that ran first has the earliest last entry.
    std::vector<std::string> order = bases;
    std::sort(order.begin(), order.end(),
              [&](const std::string& x, const std::string& y)
              {
                  return allocation_refusal::LastEntry(folder / (x + ".log")) <
                         allocation_refusal::LastEntry(folder / (y + ".log"));
              });
    const fs::path firstLog = folder / (order[0] + ".log");
    const fs::path secondLog = folder / (order[1] + ".log");
    // The first refusal after which the first log ends with its run's completion, and after which the
    // second log exists.
    const auto around = [&](std::uint64_t bound)
    {
        const SProgramResult ended = run(bound, true);
        return "allocation " + std::to_string(bound) + " refused: exit " + std::to_string(ended.m_ExitCode) +
               ", the first log's last entry \"" + allocation_refusal::LastEntry(firstLog) +
               "\", the second log " + (fs::exists(secondLog) ? "made" : "not made") + "\n";
    };
    std::string tried;
    const std::vector<std::uint64_t> found = allocation_refusal::MarksInOrder(
        total, [&](std::uint64_t k) { return run(k, true).m_ExitCode != 0; },
        {[&] { return Contains(allocation_refusal::LastEntry(firstLog), "Simulation completed"); },
         [&] { return fs::exists(secondLog); }},
        around, tried);
    ASSERT_EQ(found.size(), 2u) << "no allocation was found between the first run's end and the second log\n"
                                << tried;
    const std::uint64_t completed = found[0];
    const std::uint64_t opened = found[1];
    const std::set<std::uint64_t> swept =
        allocation_refusal::RefusalsWithin(completed, opened, "TALV_SWEEP_BETWEEN", 8, 0, 6);
    const std::string metIn =
        "Batch - met in " + order[1] + ".cfg of the folder run, before its log opened\n";
    const std::string closing = "Warning: Batch - The folder run stopped at " + order[1] +
                                ".cfg; completed, with new results: " + order[0] +
                                ".cfg; 1 file was not run: " + order[2] + ".cfg\n";
    // A silent run and a loud one in turn.
    std::uint64_t runs = 0;
    bool bSilent = false;
    SCOPED_TRACE("of " + std::to_string(total) + " allocations of the run's thread");
    // The run's thread takes its share of the first configuration's parallel work, which varies (more so on a
    // loaded machine, and a loud run counts differently from a silent one): refusal k is met now and then a
    // few allocations off, before the first completes or after the second log opens. Such a run is aimed
    // again, one allocation earlier or later as the files show, up to kAims times. A run that still lands
    // outside is a finding, not a failure; but each kind of run must land inside at least once, so a refusal
    // that is never met in the window (or is said where it was not met) fails every time.
    const auto inWindow = [&]
    {
        return Contains(allocation_refusal::LastEntry(firstLog), "Simulation completed") &&
               !fs::exists(secondLog);
    };
    constexpr int kAims = 12;
    std::uint64_t metSilent = 0;
    std::uint64_t metLoud = 0;
    std::string missed;
    talv::test::ForEachRefusal(
        swept, record, talv::test::eCounted::Any,
        [&](std::uint64_t k)
        {
            bSilent = runs++ % 2 == 0;
            std::uint64_t aim = k;
            SProgramResult ended = run(aim, bSilent);
            for (int again = 1; again < kAims && ended.m_ExitCode != 0 && !inWindow(); ++again)
            {
                aim = fs::exists(secondLog) ? aim - 1 : aim + 1;
                ended = run(aim, bSilent);
            }
            return ended;
        },
        [&](std::uint64_t k, const SProgramResult& ended, bool bMet)
        {
            SCOPED_TRACE(bSilent ? "a silent run" : "a loud run");
            if (!bMet)
                return;
            if (!inWindow())
            {
                missed += "allocation " + std::to_string(k) + " (" + (bSilent ? "silent" : "loud") +
                          ") was met outside the window in " + std::to_string(kAims) + " aims\n";
                return;
            }
            (bSilent ? metSilent : metLoud) += 1;
            const std::string log = ReadWhole(firstLog);
            const std::string said = ended.m_Stdout + ended.m_Stderr;
            EXPECT_EQ(ended.m_ExitCode, 100) << ended.m_Stderr;
            EXPECT_FALSE(fs::exists(secondLog));
            EXPECT_TRUE(Contains(allocation_refusal::LastEntry(firstLog), "Simulation completed")) << log;
            EXPECT_FALSE(Contains(log, "Out of memory")) << log;
            // Standard error names the configuration, then the folder run's end; a silent run's words come
            // first there, and its failed-run line last.
            const std::string expected =
                bSilent ? "Error! Out of memory - please try running a smaller simulation.\n" + metIn +
                              closing + "TALVORIN - the run failed (exit code 100)\n"
                        : metIn + closing;
            EXPECT_EQ(ended.m_Stderr, expected);
            if (!bSilent)
            {
                EXPECT_TRUE(Contains(ended.m_Stdout, "Out of memory")) << ended.m_Stdout;
            }
            EXPECT_FALSE(Contains(said, "did not load")) << said;
            // Every list of completed configurations names the first alone.
            static const std::regex completedList(R"(completed(?:, with new results)?: ([^;\n(]*))");
            for (auto it = std::sregex_iterator(said.begin(), said.end(), completedList);
                 it != std::sregex_iterator(); ++it)
            {
                EXPECT_EQ((*it)[1].str(), order[0] + ".cfg") << said;
            }
        });
    EXPECT_GT(metSilent, 0u) << "no silent run met its refusal between the first's end and the second log\n"
                             << missed;
    EXPECT_GT(metLoud, 0u) << "no loud run met its refusal between the first's end and the second log\n"
                           << missed;
}

// A folder run of two time series, refused at allocations spread over the whole run: wherever the run ends
// 100 once a configuration has begun (in its set-up, its work, a thread of its own, or as it begins before
// its log opens), the folder run's closing line names the configuration it stopped at, the one completed
// and the one not run: in that configuration's log just before the words, or on standard error after the
// line that names it. A refusal in the folder run's check, before any configuration begins, names none.
TEST(AllocationRefusal, AShortageInAFolderRunsConfigurationIsFollowedByItsClosingLine)
{
    TempFolder tmp;
    const fs::path folder = tmp.path() / "batch";
    fs::create_directories(folder);
    const std::vector<std::string> bases{"a", "b"};
    for (const std::string& name : bases)
    {
        const std::string config =
            EditedExample("time-series.cfg", {{"file = \"time-series.log\";", "file = \"" + name + ".log\";"},
                                              {"file = \"time-series.h5\";", "file = \"" + name + ".h5\";"}});
        ASSERT_FALSE(config.empty()) << "the example no longer holds the edited text";
        std::ofstream(folder / (name + ".cfg"), std::ios::binary) << config;
    }
    const fs::path record = tmp.path() / "allocations";
    const auto run = [&](std::uint64_t k)
    {
        for (const std::string& name : bases)
            fs::remove(folder / (name + ".log"));
        return RunCommand(
            {TALV_REFUSING_PROGRAM, "-s", "batch"}, tmp.path(),
            {{"TALV_REFUSE_ALLOCATION", std::to_string(k)}, {"TALV_ALLOCATION_RECORD", record.string()}});
    };
    ASSERT_EQ(run(0).m_ExitCode, 0);
    const std::uint64_t total = allocation_refusal::AllocationsCounted(record);
    // The listing's order: the configuration that ran first has the earlier last entry.
    std::vector<std::string> order = bases;
    if (allocation_refusal::LastEntry(folder / "b.log") < allocation_refusal::LastEntry(folder / "a.log"))
        std::swap(order[0], order[1]);
    const std::string closing[] = {"Warning: Batch - The folder run stopped at " + order[0] +
                                       ".cfg; 1 file was not run: " + order[1] + ".cfg",
                                   "Warning: Batch - The folder run stopped at " + order[1] +
                                       ".cfg; completed, with new results: " + order[0] + ".cfg"};
    constexpr std::uint64_t kRuns = allocation_refusal::kSanitized ? 24 : 48;
    std::vector<std::uint64_t> ks;
    for (std::uint64_t i = 1; i <= kRuns; ++i)
        ks.push_back(total * i / (kRuns + 1));
    std::uint64_t named = 0;
    SCOPED_TRACE("of " + std::to_string(total) + " allocations");
    talv::test::ForEachRefusal(
        ks, record, talv::test::eCounted::Any, run,
        [&](std::uint64_t, const SProgramResult& ended, bool bMet)
        {
            if (!bMet)
                return;
            ASSERT_EQ(ended.m_ExitCode, 100) << ended.m_Stderr;
            if (Contains(ended.m_Stderr, "after the run's outputs were in place"))
            {
                // Every configuration completed: the folder run stopped at none.
                EXPECT_FALSE(Contains(ended.m_Stderr, "folder run stopped")) << ended.m_Stderr;
                return;
            }
            // The configuration it stopped at: the last whose log exists, else none had begun its log.
            int at = -1;
            for (int c = 0; c < 2; ++c)
            {
                if (fs::exists(folder / (order[static_cast<std::size_t>(c)] + ".log")))
                    at = c;
            }
            const std::string metIn = "Batch - met in ";
            if (const std::size_t met = ended.m_Stderr.find(metIn); met != std::string::npos)
            {
                // Named on standard error: the configuration that began, then the closing line.
                const std::size_t nameEnd = ended.m_Stderr.find(".cfg", met);
                ASSERT_NE(nameEnd, std::string::npos) << ended.m_Stderr;
                const std::string name =
                    ended.m_Stderr.substr(met + metIn.size(), nameEnd - met - metIn.size());
                const std::string& line = closing[name == order[0] ? 0 : 1];
                EXPECT_TRUE(Contains(ended.m_Stderr, "before its log opened\n" + line + "\n"))
                    << ended.m_Stderr;
                ++named;
                return;
            }
            if (at < 0)
            {
                // The folder run's check: no configuration had begun.
                EXPECT_FALSE(Contains(ended.m_Stderr, "folder run stopped")) << ended.m_Stderr;
                return;
            }
            // Said in the log of the configuration that works: the closing line, then the words, last.
            const fs::path log = folder / (order[static_cast<std::size_t>(at)] + ".log");
            const std::vector<std::string> lines = FileLines(log);
            ASSERT_GE(lines.size(), 2u) << ReadWhole(log);
            const std::string& last = lines[lines.size() - 1];
            const std::string& before = lines[lines.size() - 2];
            EXPECT_TRUE(Contains(last, "Error! Out of memory")) << ReadWhole(log);
            EXPECT_TRUE(before.ends_with(" | " + closing[static_cast<std::size_t>(at)])) << ReadWhole(log);
            ++named;
        });
    EXPECT_GT(named, kRuns / 2) << "most of the run's allocations lie in its configurations";
}

// A refusal as the run's log opens over an earlier log (every allocation around the log's opening refused
// in turn, found as the first refusal after which the earlier log is no longer as it was): the run ends
// 100, and the earlier log is kept byte for byte, or the new log's last entry is the words. Never an
// earlier log emptied with nothing in its place.
TEST(AllocationRefusal, ARefusalAsTheLogOpensKeepsTheEarlierLogOrEndsTheNewOneWithTheWords)
{
    TempFolder tmp;
    const fs::path folder = tmp.path() / "run";
    fs::create_directories(folder);
    const std::string config = EditedExample("ray-trace.cfg", {});
    ASSERT_FALSE(config.empty());
    std::ofstream(folder / "run.cfg", std::ios::binary) << config;
    const fs::path log = folder / "ray-trace.log";
    const std::string earlier =
        "12:00:00.000 |   an earlier run's log, kept by a run that fails before its own\n";
    const fs::path record = tmp.path() / "allocations";
    const auto run = [&](std::uint64_t k)
    {
        std::ofstream(log, std::ios::binary | std::ios::trunc) << earlier;
        return allocation_refusal::RunRefusing(folder, record, allocation_refusal::eRefused::Any, k,
                                               allocation_refusal::kRunsThreadOnly);
    };
    const SProgramResult whole = run(0);
    ASSERT_EQ(whole.m_ExitCode, 0) << whole.m_Stderr;
    const std::uint64_t total = allocation_refusal::AllocationsCounted(record);
    // The first refusal after which the earlier log is not as it was: every earlier one came before the
    // log opened.
    const std::uint64_t opened =
        allocation_refusal::FirstRefusalsAfter(total, [&](std::uint64_t k) { return run(k).m_ExitCode != 0; },
                                               {[&] { return ReadWhole(log) != earlier; }})[0];
    // The opening's allocations before the file is touched (its name, its lock) and after (its buffer, the
    // held entries written).
    constexpr std::uint64_t kBefore = 12;
    constexpr std::uint64_t kAfter = 4;
    std::vector<std::uint64_t> ks;
    for (std::uint64_t k = opened > kBefore ? opened - kBefore : 1; k <= opened + kAfter; ++k)
        ks.push_back(k);
    SCOPED_TRACE("of " + std::to_string(total) + " allocations of the run's thread");
    const std::uint64_t refused = talv::test::ForEachRefusal(
        ks, record, talv::test::eCounted::Any, run,
        [&](std::uint64_t, const SProgramResult& ended, bool bMet)
        {
            if (!bMet)
                return;
            EXPECT_EQ(ended.m_ExitCode, 100) << ended.m_Stderr;
            const std::string text = ReadWhole(log);
            if (text == earlier)
                return;
            EXPECT_TRUE(Contains(allocation_refusal::LastEntry(log), "Out of memory")) << "the log:\n"
                                                                                       << text;
        });
    EXPECT_GT(refused, 0u);
}
