// Large configurations as a user gives them to the program: includes that expand past the bound of a
// configuration text are refused at once, naming the chain of includes and the bound, with nothing
// written; a configuration that only lies within the bound loads and runs.

#include "ProgramRunner.h"
#include "config/Config.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using talv::test::Contains;
using talv::test::EditedExample;
using talv::test::ReadWhole;
using talv::test::RunProgram;
using talv::test::TempFolder;

namespace
{

// Every file of the folder with its content.
std::map<std::string, std::string> FilesIn(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = ReadWhole(entry.path());
    return files;
}

// Files d1 … d{levels}, each including the next `copies` times, each time in a group of its own (a
// directive stands on a line of its own); the last holds one setting. No file is on its own chain of
// includes, so only the text they expand to can be too long.
std::vector<std::pair<std::string, std::string>> DiamondFiles(int levels, int copies)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (int level = 1; level < levels; ++level)
    {
        std::string text;
        for (int copy = 0; copy < copies; ++copy)
            text += fmt::format("{}={{\n@include \"d{}\"\n}}", static_cast<char>('a' + copy), level + 1);
        files.emplace_back(fmt::format("d{}", level), text + "\n");
    }
    files.emplace_back(fmt::format("d{}", levels), "a = 1;\n");
    return files;
}

} // namespace

TEST(ConfigLoad, IncludesExpandingPastTheBoundAreRefusedAtOnceNamingTheChain)
{
    struct SCase
    {
        const char* m_Name;
        int m_Levels;
        int m_Copies;
        int m_ExitCode;
        // In the message: where the include that passed the bound stands, and the chain's end.
        std::string m_Place;
        std::string m_Chain;
    };
    const std::size_t kBound = talv::config::kMaxConfigTextBytes;
    const std::vector<SCase> cases = {
        // Nine files each including the next five times: 5^8 copies of the last, far past 4 MiB.
        // The fourth copy of d2 in d1 passes the bound: 5^7 copies of d9 each.
        {"nine files of five includes each", 9, 5, 2,
         " at d1:8: ", "run.cfg \u2192 unused.inc \u2192 d1 \u2192 d2"},
        // Three levels of two: four copies, well inside the bound; the unused groups only warn.
        {"three files of two includes each", 3, 2, 0, "", ""},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        TempFolder tmp;
        for (const auto& [name, text] : DiamondFiles(c.m_Levels, c.m_Copies))
        {
            ASSERT_LT(text.size(), 100u) << name;
            tmp.Write(name, text);
        }
        tmp.Write("unused.inc", "@include \"d1\"\n");
        const std::string run = EditedExample("eigenray.cfg") + "unused =\n{\n@include \"unused.inc\"\n};\n";
        ASSERT_NE(run, "unused =\n{\n@include \"unused.inc\"\n};\n") << "the example is there";
        tmp.Write("run.cfg", run);
        const auto before = FilesIn(tmp.path());

        const auto r = RunProgram({"run.cfg"}, tmp.path());
        const std::string console = r.m_Stdout + r.m_Stderr;
        EXPECT_EQ(r.m_ExitCode, c.m_ExitCode) << console;
        if (c.m_ExitCode == 0)
        {
            EXPECT_TRUE(fs::exists(tmp.path() / "eigenrays.txt")) << console;
            continue;
        }
        // The bound, the place of the include that passed it, and the chain of includes down to it.
        const std::string start =
            fmt::format("Configuration file - The includes expand the text past {} bytes at ", kBound);
        const std::size_t at = console.find(start);
        ASSERT_NE(at, std::string::npos) << console;
        const std::string line = console.substr(at, console.find('\n', at) - at);
        EXPECT_TRUE(Contains(line, c.m_Place)) << line;
        EXPECT_EQ(line.substr(line.size() - std::min(line.size(), c.m_Chain.size())), c.m_Chain) << line;
        // Refused before anything is written: no log, no result, every file as it was.
        EXPECT_EQ(FilesIn(tmp.path()), before);
    }
}

// A group of 16,384 small groups (335 kB) that the run does not read: it loads, the run writes its
// result and warns once about the group. How long it takes, up to 65,536 entries, is recorded by
// bench/config_load_bench: the configuration library checks each new member of a group against the
// ones before it, so the largest group is kept to the benchmark.
TEST(ConfigLoad, GroupOf16384EntriesLoadsAndRuns)
{
    TempFolder tmp;
    std::string run = EditedExample("eigenray.cfg");
    ASSERT_FALSE(run.empty());
    run += "unused =\n{\n";
    for (int i = 0; i < 16384; ++i)
        run += fmt::format("  g{} = {{ a = {}; }};\n", i, i);
    run += "};\n";
    tmp.Write("run.cfg", run);

    const auto r = RunProgram({"run.cfg"}, tmp.path());
    EXPECT_EQ(r.m_ExitCode, 0) << r.m_Stdout << r.m_Stderr;
    // The table holds the example's direct path, untouched by the unused group: from (0, 0, 10) to
    // (500, 0, 25) in 1500 m/s water, sqrt(500^2 + 15^2) = 500.225 m long, 500.225 / 1500 s.
    const auto rows = talv::test::ReadRows(tmp.path() / "eigenrays.txt");
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_GE(rows[0].size(), 6u);
    EXPECT_NEAR(rows[0][2], 500.0, 1e-9);
    EXPECT_NEAR(rows[0][4], std::hypot(500.0, 15.0), 1e-6);
    EXPECT_NEAR(rows[0][5], std::hypot(500.0, 15.0) / 1500.0, 1e-6);
    EXPECT_TRUE(Contains(r.m_Stdout, "Configuration file - Group unused was not used")) << r.m_Stdout;
}
