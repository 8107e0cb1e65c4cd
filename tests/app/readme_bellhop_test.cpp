// The README's way to transmission loss: scripts/build-outside.sh builds the real Bellhop and BOUNCE from
// the Acoustics Toolbox's source tree as published (scripts/test.sh runs it on a copy of the toolbox's
// four folders and nothing else), and the numpy snippet of "Reading the results" reads the shade file of
// examples/tl-bellhop.cfg, checked against an independent reading of the same file. The tests of the
// built programs skip where they are not built, the snippets' where Python with numpy is missing. The
// README's numpy snippets of runs with the built-in models run as written, too, on their examples' output.

#include "ProgramRunner.h"
#include "core/os/OS.h"
#include "support/MachineSkip.h"
#include "support/OutsidePrograms.h"
#include "support/RealShade.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using talv::test::Contains;
using talv::test::EnvChanges;
using talv::test::ReadWhole;
using talv::test::RunCommand;
using talv::test::RunProgram;
using talv::test::SProgramResult;
using talv::test::TempFolder;

namespace
{

const fs::path kScript = fs::path(TALV_SOURCE_DIR) / "scripts" / "build-outside.sh";

// scripts/build-outside.sh with these arguments, started in `folder` with no source folder named in
// the environment unless `env` names one.
SProgramResult RunBuildScript(const std::vector<std::string>& args, const fs::path& folder,
                              EnvChanges env = {})
{
    env.try_emplace("TALV_OUTSIDE_SRC", std::nullopt);
    std::vector<std::string> argv{talv::os::FindProgram("bash").value_or("/bin/bash"), kScript.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, folder, env);
}

// The README's Python snippet that reads `file`: the one python block naming it.
std::string ReadmeSnippet(const std::string& file)
{
    const std::string readme = ReadWhole(fs::path(TALV_SOURCE_DIR) / "README.md");
    std::vector<std::string> found;
    const std::string open = "```python\n";
    for (std::size_t at = readme.find(open); at != std::string::npos; at = readme.find(open, at))
    {
        at += open.size();
        const std::size_t end = readme.find("```", at);
        if (end == std::string::npos)
            break;
        const std::string block = readme.substr(at, end - at);
        if (Contains(block, file))
            found.push_back(block);
        at = end + 3;
    }
    return found.size() == 1 ? found.front() : std::string();
}

// A Python 3 that has numpy: the one on PATH, else the system's.
std::optional<std::string> PythonWithNumpy(const fs::path& folder)
{
    std::vector<std::string> candidates;
    if (const auto onPath = talv::os::FindProgram("python3"))
        candidates.push_back(*onPath);
    candidates.emplace_back("/usr/bin/python3");
    for (const std::string& python : candidates)
    {
        if (fs::exists(python) && RunCommand({python, "-c", "import numpy"}, folder).m_ExitCode == 0)
            return python;
    }
    return std::nullopt;
}

// Runs the example as run-example.sh runs it, a copy in build/examples/ of `folder` (where the README's
// snippets run); the run's log when it fails, else empty.
std::string RunExampleAsScriptDoes(const fs::path& folder, const std::string& example,
                                   const EnvChanges& env = {})
{
    fs::create_directories(folder / "build" / "examples");
    const fs::path copy = folder / "build" / "examples" / example;
    fs::copy_file(fs::path(TALV_SOURCE_DIR) / "examples" / example, copy);
    const SProgramResult run = RunProgram({"build/examples/" + example}, folder, env);
    return run.m_ExitCode == 0 ? std::string() : run.m_Stdout + run.m_Stderr;
}

} // namespace

TEST(ReadmeBellhop, BuildScriptWithoutSourcesSaysWhereToGetThemOrSkipsQuietly)
{
    TempFolder tmp;
    const std::string missing = (tmp.path() / "no-toolbox").string();
    // A tree that lacks one of the four folders is no source tree either.
    for (const char* folder : {"misc", "tslib", "Bellhop"})
    {
        fs::create_directories(tmp.path() / "partial" / folder);
        tmp.Write(std::string("partial/") + folder + "/Makefile", "");
    }
    struct SCase
    {
        const char* m_Name;
        std::vector<std::string> m_Args;
        EnvChanges m_Env;
        int m_ExitCode;
        std::string m_Stdout; // all of it
        std::vector<std::string> m_Stderr;
    };
    const std::string whereToGet =
        "Get the public Acoustics Toolbox (Fortran, GPL-3) from its publishers' site";
    const std::vector<SCase> cases = {
        {"argument naming nothing",
         {"out", missing},
         {},
         1,
         {},
         {"build-outside: no Acoustics Toolbox sources at " + missing +
              " (the argument SOURCE_DIR): misc tslib Bellhop Kraken missing",
          whereToGet, "as the second argument or in TALV_OUTSIDE_SRC",
          "bash scripts/build-outside.sh BUILD_DIR ~/acoustics-toolbox"}},
        {"TALV_OUTSIDE_SRC naming nothing",
         {"out"},
         {{"TALV_OUTSIDE_SRC", missing}},
         1,
         {},
         {"no Acoustics Toolbox sources at " + missing + " (TALV_OUTSIDE_SRC)", whereToGet}},
        {"tree without Kraken",
         {"out", (tmp.path() / "partial").string()},
         {},
         1,
         {},
         {"(the argument SOURCE_DIR): Kraken missing", whereToGet}},
        {"the test run's call",
         {"--if-present", "out", missing},
         {},
         0,
         {"build-outside: no Acoustics Toolbox sources at " + missing +
          " (the argument SOURCE_DIR): misc tslib Bellhop Kraken missing; tests of the real programs will be "
          "skipped\n"},
         {}},
        {"no build folder",
         {},
         {},
         2,
         {},
         {"usage: scripts/build-outside.sh [--if-present] BUILD_DIR [SOURCE_DIR]"}},
    };
    for (const SCase& c : cases)
    {
        TempFolder work;
        const SProgramResult r = RunBuildScript(c.m_Args, work.path(), c.m_Env);
        EXPECT_EQ(r.m_ExitCode, c.m_ExitCode) << c.m_Name << "\n" << r.m_Stderr;
        EXPECT_EQ(r.m_Stdout, c.m_Stdout) << c.m_Name;
        if (c.m_Stderr.empty())
        {
            EXPECT_EQ(r.m_Stderr, "") << c.m_Name;
        }
        for (const std::string& part : c.m_Stderr)
            EXPECT_TRUE(Contains(r.m_Stderr, part)) << c.m_Name << ": " << part << "\n" << r.m_Stderr;
        // Nothing is made: not even the build folder.
        EXPECT_TRUE(fs::is_empty(work.path())) << c.m_Name;
    }
}

TEST(ReadmeBellhop, ProgramsAreBuiltFromThePublishedFoldersAndStart)
{
    TALV_REQUIRE_OUTSIDE_PROGRAM(bin, "bellhop.exe");
    ASSERT_TRUE(fs::is_regular_file(bin / "bounce")) << "the script builds both programs";
    const fs::path outside = bin.parent_path();
    if (!fs::exists(outside / "source.txt"))
        TALV_SKIP_FOR_THIS_MACHINE() << bin << " holds programs that scripts/build-outside.sh did not build";

    // The source tree the script was given holds the toolbox's four folders; they, and nothing else of
    // it, were copied and compiled.
    std::string source = ReadWhole(outside / "source.txt");
    source.erase(source.find_last_not_of('\n') + 1);
    std::set<std::string> compiled;
    for (const auto& entry : fs::directory_iterator(outside / "src"))
        compiled.insert(entry.path().filename().string());
    const std::set<std::string> published = {"Bellhop", "Kraken", "misc", "tslib"};
    EXPECT_EQ(compiled, published);
    for (const std::string& folder : published)
        EXPECT_TRUE(fs::exists(fs::path(source) / folder / "Makefile")) << source << "/" << folder;

    // Both start and report, in their print files, the environment file they were asked for and could
    // not open (their computations are checked by the BellhopReal and BottomBounceReal tests).
    for (const auto& [program, reader] :
         {std::pair{"bellhop.exe", "BELLHOP - READIN"}, std::pair{"bounce", "ReadEnvironment"}})
    {
        TempFolder work;
        const SProgramResult r = RunCommand({(bin / program).string(), "nothing"}, work.path());
        const std::string report = ReadWhole(work.path() / "nothing.prt");
        EXPECT_TRUE(Contains(report, "ENVFile = nothing.env")) << program << "\n" << report << r.m_Stderr;
        EXPECT_TRUE(Contains(report, reader)) << program << "\n" << report;
        EXPECT_TRUE(Contains(report, "Unable to open the environmental file")) << program << "\n" << report;
    }
}

TEST(ReadmeBellhop, SnippetReadsTheTransmissionLossOfTheExample)
{
    TALV_REQUIRE_OUTSIDE_PROGRAM(bin, "bellhop.exe");
    TempFolder tmp;
    const auto python = PythonWithNumpy(tmp.path());
    if (!python)
        TALV_SKIP_FOR_THIS_MACHINE() << "no Python 3 with numpy (Debian: python3-numpy)";
    const std::string snippet = ReadmeSnippet("build/examples/tl-bellhop.shd");
    ASSERT_FALSE(snippet.empty())
        << "README.md holds one python snippet reading build/examples/tl-bellhop.shd";

    ASSERT_EQ(RunExampleAsScriptDoes(tmp.path(), "tl-bellhop.cfg", {{"BELLHOP_PATH", bin.string()}}), "")
        << ReadWhole(tmp.path() / "build" / "examples" / "tl-bellhop.log");
    const fs::path shadeFile = tmp.path() / "build" / "examples" / "tl-bellhop.shd";

    const std::string script = tmp.Write("snippet.py", snippet);
    const SProgramResult r = RunCommand({*python, script}, tmp.path());
    ASSERT_EQ(r.m_ExitCode, 0) << r.m_Stdout << r.m_Stderr;
    std::smatch m;
    const std::regex printed(
        R"(^(\d+) depths x (\d+) ranges; loss at ([-0-9.e+]+) m depth, ([-0-9.e+]+) m range: )"
        R"(([-0-9.]+) dB\n$)");
    ASSERT_TRUE(std::regex_match(r.m_Stdout, m, printed)) << r.m_Stdout;

    // The example's axes: depths 0 to 100 m by 1 m (101), ranges 0 to 5 km by 10 m (501); the projector
    // at 30 m. The nearest receiver is row 30, 1000 m is column 100.
    EXPECT_EQ(m[1].str(), "101");
    EXPECT_EQ(m[2].str(), "501");
    EXPECT_EQ(std::stod(m[3].str()), 30.0);
    EXPECT_EQ(std::stod(m[4].str()), 1000.0);
    talv::test::SShade shade;
    ASSERT_TRUE(talv::test::ReadRealShade(shadeFile, shade));
    ASSERT_EQ(shade.depths.size(), 101u);
    ASSERT_EQ(shade.ranges.size(), 501u);
    ASSERT_EQ(shade.depths[30], 30.0f);
    ASSERT_EQ(shade.ranges[100], 1000.0);
    const double loss = -20.0 * std::log10(std::abs(std::complex<double>(shade.pressure[30][100])));
    // Printed to a tenth of a decibel.
    EXPECT_NEAR(std::stod(m[5].str()), loss, 0.05 + 1e-9);
    // Spreading alone over the 1 km already takes 60 dB: the value is a loss, not a level or an index.
    EXPECT_GT(loss, 50.0);
    EXPECT_LT(loss, 90.0);
}

TEST(ReadmeSnippets, BuiltInModelSnippetsPrintWhatTheirCommentsSay)
{
    struct SCase
    {
        const char* m_Example;
        const char* m_Reads;   // the result file the snippet names
        const char* m_Printed; // all it prints, as its comment gives it
    };
    const SCase cases[] = {
        {"ray-trace.cfg", "build/examples/ray-trace-rays.txt", "21 rays\n"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Example);
        TempFolder tmp;
        const auto python = PythonWithNumpy(tmp.path());
        if (!python)
            TALV_SKIP_FOR_THIS_MACHINE() << "no Python 3 with numpy (Debian: python3-numpy)";
        const std::string snippet = ReadmeSnippet(c.m_Reads);
        ASSERT_FALSE(snippet.empty()) << "README.md holds one python snippet reading " << c.m_Reads;
        ASSERT_EQ(RunExampleAsScriptDoes(tmp.path(), c.m_Example), "");
        const SProgramResult r = RunCommand({*python, tmp.Write("snippet.py", snippet)}, tmp.path());
        ASSERT_EQ(r.m_ExitCode, 0) << r.m_Stdout << r.m_Stderr;
        EXPECT_EQ(r.m_Stdout, c.m_Printed);
    }
}
