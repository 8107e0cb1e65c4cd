// A refused allocation swept over whole runs of every simulation type: the variant of the program that
// refuses its k-th allocation (tests/refusing: operator new, the FFT library's allocator and, without the
// sanitizers, Eigen's malloc) runs each example with k sampled over the run, the writes at its end most
// densely. Every run ends 0, 4 or 100 and never by a signal; its log's last entry says how it ended; it
// leaves nothing in its folder that was not there before; and a run that fails leaves every earlier output
// byte for byte.

#include "ProgramRunner.h"
#include "support/ExampleText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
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
    std::vector<std::string> m_Outputs;
    const char* m_Log;
};

// Which allocations a sweep refuses: every one the program makes, or the FFT library's alone.
enum class eRefused
{
    Any,
    FftLibrary,
};

// A count the refusing allocator kept: the allocations made, and the one refused (0: none was).
struct SAllocations
{
    std::uint64_t m_Count = 0;
    std::uint64_t m_Refused = 0;
};

SAllocations ReadAllocations(const fs::path& record, eRefused refused)
{
    std::uint64_t numbers[4] = {};
    std::ifstream in(record, std::ios::binary);
    in.read(reinterpret_cast<char*>(numbers), sizeof(numbers));
    if (!in)
        return SAllocations{};
    const std::size_t at = refused == eRefused::Any ? 0 : 2;
    return SAllocations{numbers[at], numbers[at + 1]};
}

SProgramResult RunRefusing(const fs::path& folder, const fs::path& record, eRefused refused,
                           std::uint64_t refuse)
{
    const char* variable = refused == eRefused::Any ? "TALV_REFUSE_ALLOCATION" : "TALV_REFUSE_FFT_ALLOCATION";
    const EnvChanges env{{variable, std::to_string(refuse)}, {"TALV_ALLOCATION_RECORD", record.string()}};
    return RunCommand({TALV_REFUSING_PROGRAM, "-s", "run.cfg"}, folder, env);
}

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

// Where the k sampled from a run of `total` allocations lie: `whole` spread over the whole run and `end`
// over its last tenth, where the outputs are written.
std::vector<std::uint64_t> SampledRefusals(std::uint64_t total, std::uint64_t whole, std::uint64_t end)
{
    std::set<std::uint64_t> ks;
    for (std::uint64_t i = 1; i <= whole; ++i)
        ks.insert(std::max<std::uint64_t>(1, total * i / (whole + 1)));
    const std::uint64_t endStart = total - total / 10;
    for (std::uint64_t i = 0; i < end; ++i)
        ks.insert(endStart + (total - endStart) * i / end + 1);
    return {ks.begin(), ks.end()};
}

std::vector<SSweepCase> SweepCases()
{
    const std::string seriesText =
        EditedExample("time-series.cfg", {{"file = \"time-series.h5\";", "file = \"time-series.txt\";"}});
    return {
        {"imaging, staves and image",
         EditedExample("imaging-sas.cfg", {{"num_pings = 64;", "num_pings = 8;"}}),
         {"imaging-sas-staves.h5", "image.h5"},
         "imaging-sas.log"},
        {"time series, HDF5", EditedExample("time-series.cfg"), {"time-series.h5"}, "time-series.log"},
        {"time series, text", seriesText, {"time-series.txt"}, "time-series.log"},
        {"ray trace", EditedExample("ray-trace.cfg"), {"ray-trace-rays.txt"}, "ray-trace.log"},
        {"eigenray", EditedExample("eigenray.cfg"), {"eigenrays.txt"}, "eigenray.log"},
    };
}

// Runs the case once whole (its count of allocations), then once for each k sampled, refusing the k-th
// allocation; checks each run as the file's head says. `bMemory`: every refusal must end 100.
void Sweep(const SSweepCase& c, eRefused refused, std::uint64_t whole, std::uint64_t end, bool bMemory)
{
    {
        ASSERT_FALSE(c.m_Config.empty()) << "an example no longer holds the edited text";
        TempFolder tmp;
        const fs::path folder = tmp.path() / "run";
        fs::create_directories(folder);
        std::ofstream(folder / "run.cfg", std::ios::binary) << c.m_Config;
        // Outside the run's folder, where the program never looks.
        const fs::path record = tmp.path() / "allocations";

        // The whole run without a refusal: its count of allocations, and its outputs made.
        const SProgramResult first = RunRefusing(folder, record, refused, 0);
        ASSERT_EQ(first.m_ExitCode, 0) << first.m_Stderr << ReadWhole(folder / c.m_Log);
        const SAllocations counted = ReadAllocations(record, refused);
        ASSERT_GT(counted.m_Count, 0u);
        EXPECT_EQ(counted.m_Refused, 0u);
        std::set<std::string> names = NamesIn(folder);
        // Written afresh by each run, when it gets that far.
        names.erase(c.m_Log);
        for (const std::string& output : c.m_Outputs)
            ASSERT_TRUE(names.count(output) == 1) << output << " was not made";

        for (const std::uint64_t k : SampledRefusals(counted.m_Count, whole, end))
        {
            SCOPED_TRACE("the allocation refused: " + std::to_string(k) + " of " +
                         std::to_string(counted.m_Count));
            for (const std::string& output : c.m_Outputs)
                std::ofstream(folder / output, std::ios::binary | std::ios::trunc) << EarlierText(output);
            fs::remove(folder / c.m_Log);

            const SProgramResult run = RunRefusing(folder, record, refused, k);
            const std::string log = ReadWhole(folder / c.m_Log);
            const std::string last = LastEntry(folder / c.m_Log);
            // -1: ended by a signal (an abort), or not at all.
            ASSERT_TRUE(run.m_ExitCode == 0 || run.m_ExitCode == 4 || run.m_ExitCode == 100)
                << "exit code " << run.m_ExitCode << "\n"
                << run.m_Stderr << log;
            EXPECT_FALSE(Contains(run.m_Stderr, "terminate called")) << run.m_Stderr;
            // A run of fewer allocations than k (threads share out the work differently) refused none.
            if (ReadAllocations(record, refused).m_Refused == 0)
            {
                EXPECT_EQ(run.m_ExitCode, 0) << log;
                continue;
            }
            // A run refused before its configuration named the log has none: it says how it ended on
            // standard error (a silent run).
            const bool bLogged = fs::exists(folder / c.m_Log);
            const std::string& said = bLogged ? last : run.m_Stderr;
            if (bMemory)
            {
                EXPECT_EQ(run.m_ExitCode, 100) << log << run.m_Stderr;
            }
            switch (run.m_ExitCode)
            {
            case 0:
                EXPECT_TRUE(Contains(last, "Simulation completed")) << log;
                break;
            case 100:
                EXPECT_TRUE(Contains(said, "Error! Out of memory")) << log << run.m_Stderr;
                break;
            default:
                EXPECT_TRUE(Contains(said, "Error! ")) << log << run.m_Stderr;
                break;
            }
            std::set<std::string> now = NamesIn(folder);
            now.erase(c.m_Log);
            EXPECT_EQ(now, names) << "a file left behind, or an output gone\n" << log;
            for (const std::string& output : c.m_Outputs)
            {
                if (run.m_ExitCode == 0)
                    EXPECT_NE(ReadWhole(folder / output), EarlierText(output)) << output << " not replaced";
                else
                    EXPECT_EQ(ReadWhole(folder / output), EarlierText(output)) << output << " not kept";
            }
        }
    }
}

} // namespace allocation_refusal

TEST(AllocationRefusal, EveryRefusalEndsAsTheTableSaysAndKeepsTheEarlierOutputs)
{
    for (const allocation_refusal::SSweepCase& c : allocation_refusal::SweepCases())
    {
        SCOPED_TRACE(c.m_Name);
        allocation_refusal::Sweep(c, allocation_refusal::eRefused::Any, allocation_refusal::kWhole,
                                  allocation_refusal::kEnd, false);
    }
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
                                  allocation_refusal::kSanitized ? 4 : 40, 0, true);
    }
}
