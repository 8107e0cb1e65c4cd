// A folder run's closing line against what is on disk: a folder of the four kinds of run (an eigenray, a ray
// trace, a time series and a short imaging run), the program that refuses a chosen allocation refusing one
// after each configuration's outputs moved into place, up to the next configuration's log, and at the points
// the search for those moments passes. Whatever the refusal meets, every closing line the run gives (in a
// log or on standard error) is true of the files left: a configuration it stopped at has no output in
// place, one it ended after (or names completed) has its output, one not run has neither output nor log.
// A refusal the folder run's check meets and takes as something else ends the run there, naming the check.

#include "AllocationRecord.h"
#include "ProgramRunner.h"
#include "support/ExampleText.h"
#include "support/Sanitizers.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

// Named: the test sources are compiled in batches, where another file's helpers share this scope.
namespace folder_closing_line
{

namespace fs = std::filesystem;
using talv::test::Contains;
using talv::test::EditedExample;
using talv::test::ReadWhole;
using talv::test::RunCommand;
using talv::test::SProgramResult;
using talv::test::TempFolder;

// A configuration of the folder, its output and its log.
struct SConfiguration
{
    std::string m_Name;
    std::string m_Text;
    std::string m_Output;
    std::string m_Log;
};

std::vector<SConfiguration> FourKinds()
{
    return {
        {"a.cfg", EditedExample("eigenray.cfg"), "eigenrays.txt", "eigenray.log"},
        {"b.cfg", EditedExample("ray-trace.cfg"), "ray-trace-rays.txt", "ray-trace.log"},
        {"c.cfg", EditedExample("time-series.cfg"), "time-series.h5", "time-series.log"},
        {"d.cfg", EditedExample("imaging.cfg", {{"num_pings = 8;", "num_pings = 2;"}}), "imaging-staves.h5",
         "imaging.log"},
    };
}

// The configurations named in a list of a closing line ("a.cfg, b.cfg").
std::vector<std::string> NamesOf(const std::string& list)
{
    std::vector<std::string> names;
    std::stringstream in(list);
    for (std::string name; std::getline(in, name, ',');)
    {
        name.erase(0, name.find_first_not_of(' '));
        if (!name.empty())
            names.push_back(name);
    }
    return names;
}

class FolderRun
{
public:
    FolderRun() : m_Configurations(FourKinds())
    {
        fs::create_directories(m_Folder);
        for (const SConfiguration& c : m_Configurations)
            std::ofstream(m_Folder / c.m_Name, std::ios::binary) << c.m_Text;
    }

    bool ExamplesEdited() const
    {
        return std::none_of(m_Configurations.begin(), m_Configurations.end(),
                            [](const SConfiguration& c) { return c.m_Text.empty(); });
    }

    // Runs the folder (silent), its earlier outputs and logs removed first, refusing the k-th allocation
    // (none: 0), or meeting it as a step that swallows it does.
    SProgramResult Run(std::uint64_t k, bool bSwallowed = false)
    {
        for (const auto& entry : fs::directory_iterator(m_Folder))
        {
            if (entry.path().extension() != ".cfg")
                fs::remove_all(entry.path());
        }
        return RunCommand(
            {TALV_REFUSING_PROGRAM, "-s", "batch"}, m_Tmp.path(),
            {{bSwallowed ? "TALV_SWALLOW_ALLOCATION" : "TALV_REFUSE_ALLOCATION", std::to_string(k)},
             {"TALV_ALLOCATION_RECORD", m_Record.string()}});
    }

    talv::test::SAllocationRecord Record() const { return talv::test::ReadAllocationRecord(m_Record); }
    bool HasOutput(const SConfiguration& c) const { return fs::exists(m_Folder / c.m_Output); }
    bool HasLog(const SConfiguration& c) const { return fs::exists(m_Folder / c.m_Log); }
    fs::file_time_type OutputTime(const SConfiguration& c) const
    {
        return fs::last_write_time(m_Folder / c.m_Output);
    }
    const std::vector<SConfiguration>& Configurations() const { return m_Configurations; }

    // Holds every closing line of the run that just ended (on standard error and in every log) to the
    // files on disk; the count of closing lines found.
    int CheckClosingLines(const SProgramResult& ended) const
    {
        static const std::regex closing(
            R"(Batch - The folder run (?:stopped at (\S+\.cfg)|ended after (\S+\.cfg) was complete|)"
            R"(ended after its last configuration, (\S+\.cfg), was complete))"
            R"((?:; completed, with new results: ([^;\n]*))?(?:; \d+ files? (?:was|were) not run: ([^\n]*))?)");
        std::vector<std::string> texts{ended.m_Stderr};
        for (const SConfiguration& c : m_Configurations)
        {
            if (HasLog(c))
                texts.push_back(ReadWhole(m_Folder / c.m_Log));
        }
        int found = 0;
        for (const std::string& text : texts)
        {
            for (auto it = std::sregex_iterator(text.begin(), text.end(), closing);
                 it != std::sregex_iterator(); ++it)
            {
                const std::smatch& m = *it;
                ++found;
                SCOPED_TRACE(m.str());
                if (m[1].matched)
                {
                    EXPECT_FALSE(HasOutput(Named(m[1])))
                        << "stopped at a configuration whose output is in place";
                }
                for (const int complete : {2, 3})
                {
                    if (m[complete].matched)
                    {
                        EXPECT_TRUE(HasOutput(Named(m[complete])))
                            << "ended after a configuration whose output is not in place";
                    }
                }
                for (const std::string& name : NamesOf(m[4]))
                    EXPECT_TRUE(HasOutput(Named(name))) << name << " named completed";
                for (const std::string& name : NamesOf(m[5]))
                    EXPECT_FALSE(HasOutput(Named(name)) || HasLog(Named(name))) << name << " named not run";
            }
        }
        return found;
    }

private:
    const SConfiguration& Named(const std::string& name) const
    {
        static const SConfiguration none{"", "", "(none)", "(none)"};
        for (const SConfiguration& c : m_Configurations)
        {
            if (c.m_Name == name)
                return c;
        }
        ADD_FAILURE() << "no configuration " << name;
        return none;
    }

    TempFolder m_Tmp;
    fs::path m_Folder = m_Tmp.path() / "batch";
    fs::path m_Record = m_Tmp.path() / "allocations";
    std::vector<SConfiguration> m_Configurations;
};

// How much of each window (from a configuration's outputs in place to the next configuration's log; after
// the last one, to the run's end) is swept. By default the first few allocations after the outputs are in
// place, a few more spread over the rest: TALV_FOLDER_SWEEP=n sweeps the first n, in either build, and
// TALV_FOLDER_SWEEP=all every allocation of every window. TALV_FOLDER_SHARD=i/n, given with it, runs only
// every n-th allocation of the sweep from the i-th (0 <= i < n), so that n processes share a whole sweep.
struct SSweep
{
    bool m_bAll = false;
    std::uint64_t m_First = 4;
    std::uint64_t m_Shard = 0;
    std::uint64_t m_Shards = 1;

    static SSweep Asked()
    {
        SSweep sweep;
        if (const char* given = std::getenv("TALV_FOLDER_SWEEP"))
        {
            sweep.m_bAll = std::string(given) == "all";
            sweep.m_First = std::strtoull(given, nullptr, 10);
        }
        if (const char* shard = std::getenv("TALV_FOLDER_SHARD"))
        {
            char* slash = nullptr;
            sweep.m_Shard = std::strtoull(shard, &slash, 10);
            if (slash != nullptr && *slash == '/')
                sweep.m_Shards = std::max<std::uint64_t>(1, std::strtoull(slash + 1, nullptr, 10));
            sweep.m_Shard %= sweep.m_Shards;
        }
        return sweep;
    }
};

// Refusals spread from there up to the next configuration's outputs.
constexpr std::uint64_t kSpread = 2;

TEST(FolderClosingLine, EveryClosingLineIsTrueOfTheFilesOnDisk)
{
    if (talv::test::kSanitizedBuild && std::getenv("TALV_FOLDER_SWEEP") == nullptr)
        GTEST_SKIP() << "the search takes about a hundred folder runs: the optimised build runs it (and the "
                        "sanitized one with TALV_FOLDER_SWEEP given)";
    FolderRun run;
    ASSERT_TRUE(run.ExamplesEdited()) << "an example no longer holds the edited text";
    const SProgramResult whole = run.Run(0);
    ASSERT_EQ(whole.m_ExitCode, 0) << whole.m_Stderr;
    const std::uint64_t total = run.Record().m_Count;
    const std::uint64_t startMade = run.Record().m_StartMade;
    ASSERT_GT(total, startMade);
    // The order the configurations run in (the folder listing's): the order their outputs were written.
    std::vector<const SConfiguration*> order;
    for (const SConfiguration& c : run.Configurations())
        order.push_back(&c);
    std::sort(order.begin(), order.end(),
              [&](const SConfiguration* x, const SConfiguration* y)
              { return run.OutputTime(*x) < run.OutputTime(*y); });

    std::uint64_t checked = 0;
    std::uint64_t lines = 0;
    // For each refusal made: how many configurations, in their order, it left with their outputs in place,
    // and how many with their logs.
    std::map<std::uint64_t, std::size_t> placed;
    std::map<std::uint64_t, std::size_t> logged;
    // Runs with the k-th allocation refused and holds its closing lines to the disk.
    const auto refuse = [&](std::uint64_t k)
    {
        SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(total) + " refused");
        const SProgramResult ended = run.Run(k);
        const talv::test::SAllocationRecord met = run.Record();
        if (met.m_Refused == 0 || met.m_bFallback)
            EXPECT_EQ(ended.m_ExitCode, 0) << ended.m_Stderr;
        else
            EXPECT_EQ(ended.m_ExitCode, 100) << ended.m_Stderr;
        ++checked;
        lines += static_cast<std::uint64_t>(run.CheckClosingLines(ended));
        std::size_t n = 0;
        while (n < order.size() && run.HasOutput(*order[n]))
            ++n;
        placed[k] = n;
        n = 0;
        while (n < order.size() && run.HasLog(*order[n]))
            ++n;
        logged[k] = n;
    };
    // The first refusal from `from` on that leaves more than n configurations with their outputs (or logs)
    // in place, `counts` saying so of each refusal made: found by halving between the refusals made so far
    // that leave n or fewer and more (each run on the way checked too); total + 1 when none does.
    const auto firstBeyond =
        [&](const std::map<std::uint64_t, std::size_t>& counts, std::size_t n, std::uint64_t from)
    {
        std::uint64_t lo = from;
        std::uint64_t hi = total + 1;
        for (const auto& [k, count] : counts)
        {
            if (k < from)
                continue;
            if (count <= n)
                lo = std::max(lo, k + 1);
            else
                hi = std::min(hi, k);
        }
        while (lo < hi)
        {
            const std::uint64_t mid = lo + (hi - lo) / 2;
            refuse(mid);
            if (counts.at(mid) > n)
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    };

    // For each configuration in that order: the first refusal after which its output is in place.
    std::vector<std::uint64_t> moved;
    for (std::size_t n = 0; n < order.size(); ++n)
    {
        moved.push_back(firstBeyond(placed, n, startMade + 1));
        ASSERT_LE(moved.back(), total) << "no refusal left the output of " << order[n]->m_Name;
    }
    const SSweep sweep = SSweep::Asked();
    std::vector<std::uint64_t> swept;
    for (std::size_t n = 0; n < moved.size(); ++n)
    {
        const std::uint64_t end = n + 1 < moved.size() ? moved[n + 1] : total + 1;
        if (sweep.m_bAll)
        {
            // Every allocation up to the one that leaves the next configuration's log (after the last
            // configuration, to the run's end).
            const std::uint64_t logEnd = n + 1 < moved.size() ? firstBeyond(logged, n + 1, moved[n]) : total;
            std::cout << order[n]->m_Name << ": outputs in place from allocation " << moved[n] << ", "
                      << (n + 1 < moved.size() ? "the next log from " : "the run's last ") << logEnd << ": "
                      << logEnd - moved[n] + 1 << " allocations\n";
            for (std::uint64_t k = moved[n]; k <= logEnd; ++k)
                swept.push_back(k);
            continue;
        }
        for (std::uint64_t k = moved[n] + 1; k < std::min(end, moved[n] + 1 + sweep.m_First); ++k)
            swept.push_back(k);
        for (std::uint64_t i = 1; i <= kSpread && moved[n] + sweep.m_First < end; ++i)
            swept.push_back(moved[n] + sweep.m_First + (end - moved[n] - sweep.m_First) * i / (kSpread + 1));
    }
    for (std::size_t i = sweep.m_Shard; i < swept.size(); i += sweep.m_Shards)
    {
        if (placed.count(swept[i]) == 0)
            refuse(swept[i]);
    }
    std::cout << checked << " folder runs, " << lines << " closing lines held to the disk\n";
    EXPECT_GT(lines, checked / 2) << "most refusals end a folder run that has begun a configuration";
}

// A refusal the folder run's check meets and takes as something else (it loads every configuration before
// any runs) ends the run there, 100, naming the check: no configuration's log or output is made.
TEST(FolderClosingLine, ARefusalSwallowedInTheChecksEndsTheRunThere)
{
    FolderRun run;
    ASSERT_TRUE(run.ExamplesEdited()) << "an example no longer holds the edited text";
    ASSERT_EQ(run.Run(0).m_ExitCode, 0);
    const std::uint64_t startMade = run.Record().m_StartMade;
    // The check begins some hundreds of allocations after the start (the folder listed, the start-up files
    // looked for), and loading and merging four configurations takes about ten thousand more: these lie
    // well inside it.
    for (const std::uint64_t after : {1500u, 5000u})
    {
        SCOPED_TRACE("allocation " + std::to_string(startMade + after) + " swallowed");
        const SProgramResult ended = run.Run(startMade + after, true);
        EXPECT_EQ(ended.m_ExitCode, 100) << ended.m_Stderr;
        EXPECT_TRUE(Contains(ended.m_Stderr, "Out of memory at \"Checking the folder run\""))
            << ended.m_Stderr;
        for (const auto& c : run.Configurations())
            EXPECT_FALSE(run.HasLog(c) || run.HasOutput(c)) << c.m_Name;
    }
}

} // namespace folder_closing_line
