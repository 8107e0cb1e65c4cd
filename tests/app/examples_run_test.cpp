// Every shipped example runs as its comments say it is run, and logs no warning, nor the note that
// its array is laid out against the advice for its beamformer, nor a default for a position its
// platform gives; a folder not found is said once; run with -s, it prints nothing but its progress.

#include "ProgramRunner.h"
#include "support/OutsidePrograms.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using talv::test::EnvChanges;
using talv::test::RunProgram;
using talv::test::SProgramResult;
using talv::test::TempFolder;

namespace
{

// The lines of the run's output that are warnings, the notes an example must not give, and the
// second and later of equal "Could not find" lines.
std::vector<std::string> Warnings(const std::string& output)
{
    std::vector<std::string> found;
    std::vector<std::string> notFound;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
    {
        const std::string text = line.substr(std::min(line.find('|'), line.size()));
        if (text.find("Could not find ") != std::string::npos)
        {
            if (std::find(notFound.begin(), notFound.end(), text) != notFound.end())
                found.push_back(line + " (again)");
            notFound.push_back(text);
        }
        if (line.find("Warning: ") != std::string::npos ||
            line.find(" Note: Element spacing of ") != std::string::npos ||
            line.find(" Note: Configuration file - Projector position not specified") != std::string::npos)
            found.push_back(line);
    }
    return found;
}

// The lines of standard output that are not a progress percentage (" 12.50%").
std::vector<std::string> NotProgress(const std::string& output)
{
    static const std::regex progress(R"( [0-9]+\.[0-9]{2}%)");
    std::vector<std::string> found;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (!std::regex_match(line, progress))
            found.push_back(line);
    return found;
}

// The run's log files (each example names its own), joined.
std::string Logs(const fs::path& folder)
{
    std::string logs;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".log")
            logs += talv::test::ReadWhole(entry.path());
    return logs;
}

} // namespace

TEST(ExamplesRun, EveryExampleRunsWithoutWarnings)
{
    std::vector<fs::path> examples;
    for (const auto& entry : fs::directory_iterator(fs::path(TALV_SOURCE_DIR) / "examples"))
        if (entry.path().extension() == ".cfg")
            examples.push_back(entry.path());
    std::sort(examples.begin(), examples.end());
    ASSERT_FALSE(examples.empty());

    // The Bellhop example runs the real Bellhop where it is built, else the stand-in of the same name.
    TempFolder bellhop;
    fs::path bellhopFolder = talv::test::OutsideProgramFolder("bellhop.exe");
    if (bellhopFolder.empty())
    {
        fs::create_symlink(fs::path(TALV_STANDIN_DIR) / "bellhop", bellhop.path() / "bellhop.exe");
        bellhopFolder = bellhop.path();
    }

    for (const fs::path& example : examples)
    {
        TempFolder tmp;
        fs::copy_file(example, tmp.path() / example.filename());
        const EnvChanges env{{"BELLHOP_PATH", bellhopFolder.string()}};
        // Silent: the entries go to the log only, and standard output holds the progress alone.
        const SProgramResult r = RunProgram({"-s", example.filename().string()}, tmp.path(), env);
        const std::string logs = Logs(tmp.path());
        EXPECT_EQ(r.m_ExitCode, 0) << example.filename() << "\n" << logs;
        EXPECT_TRUE(logs.find("Simulation completed in") != std::string::npos) << example.filename();
        std::string found;
        for (const std::string& line : Warnings(logs))
            found += line + "\n";
        EXPECT_EQ(found, "") << example.filename();
        EXPECT_EQ(NotProgress(r.m_Stdout), std::vector<std::string>()) << example.filename();
        EXPECT_EQ(r.m_Stderr, "") << example.filename();
    }
}
