// Every shipped example runs as its comments say it is run, and logs no warning, nor the note that
// its array is laid out against the advice for its beamformer, nor a default for a position its
// platform gives; a folder not found is said once.

#include "ProgramRunner.h"
#include "support/OutsidePrograms.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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
        const SProgramResult r = RunProgram({example.filename().string()}, tmp.path(), env);
        EXPECT_EQ(r.m_ExitCode, 0) << example.filename() << "\n" << r.m_Stdout;
        std::string found;
        for (const std::string& line : Warnings(r.m_Stdout))
            found += line + "\n";
        EXPECT_EQ(found, "") << example.filename();
    }
}
