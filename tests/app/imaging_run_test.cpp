// Whole-program imaging runs: the example configuration through set-up, occlusion and eigenrays to
// each stave output kind, the archive written after set-up, unwritable output, and the parts of a
// run that are not available yet.

#include "ProgramRunner.h"
#include "core/OS.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using talv::test::Contains;
using talv::test::FileLines;
using talv::test::ReadWhole;
using talv::test::RunLog;
using talv::test::RunProgram;
using talv::test::SProgramResult;
using talv::test::TempFolder;

namespace
{

const fs::path EXAMPLE = fs::path(TALV_SOURCE_DIR) / "examples" / "imaging.cfg";

// The example with its output file replaced and `extra` appended, run in the folder.
SProgramResult RunExample(const TempFolder& tmp, const std::string& output, const std::string& extra = "",
                          const std::vector<std::string>& flags = {})
{
    std::string text = ReadWhole(EXAMPLE);
    const std::string from = "file = \"imaging-staves.h5\";";
    text.replace(text.find(from), from.size(), "file = \"" + output + "\";");
    std::ofstream(tmp.path() / "imaging.cfg") << text << extra;
    std::vector<std::string> args = flags;
    args.push_back("imaging.cfg");
    return RunProgram(args, tmp.path());
}

} // namespace

TEST(ImagingRun, ExampleWritesTheHdfStaveFile)
{
    TempFolder tmp;
    const SProgramResult r = RunExample(tmp, "staves.h5");
    ASSERT_EQ(r.m_ExitCode, 0) << RunLog(tmp.path());
    const std::string log = RunLog(tmp.path());
    for (const char* entry :
         {"Using CPU-based Embree occlusion", "Bottom reverberation mode set to fast",
          "Volume reverberation disabled", "Targets loaded in", "Setup completed in",
          "Calculating target eigenrays", "Computed target eigenrays in",
          "Calculating bottom/surface eigenrays", "Computed bottom/surface eigenrays in", "Ping number 8 in",
          "(100.0%)", "8 pings completed in", "Writing completed in", "Simulation completed in"})
        EXPECT_TRUE(Contains(log, entry)) << entry;
    EXPECT_TRUE(Contains(r.m_Stdout, "Target name: Box\n  (12, 0, 19.5)\n")) << "world depth 20 - 0.5";
    EXPECT_TRUE(Contains(r.m_Stdout, "Target name: Sphere\n"));

    // Eight pings of eight receivers, stored {samples, rows}.
    std::string dump;
    ASSERT_TRUE(talv::os::RunExternal({"h5dump", "-H", "-d", "/data", (tmp.path() / "staves.h5").string()},
                                      dump, true));
    EXPECT_TRUE(Contains(dump, ", 64 ) / (")) << dump;
}

TEST(ImagingRun, ExampleTextStaves)
{
    TempFolder tmp;
    const SProgramResult r = RunExample(tmp, "staves.txt");
    ASSERT_EQ(r.m_ExitCode, 0) << RunLog(tmp.path());
    const auto lines = FileLines(tmp.path() / "staves.txt");
    ASSERT_GT(lines.size(), 12u);
    // One projector, 8 receivers, the stave length, 8 pings, 100 kHz, 10 kHz band, 40 kHz / 2,
    // 0.5 m between pings, 1500 m/s, basebanded, signal applied, minimum range 5 m.
    const std::vector<std::string> header{"1",     "8",   lines[2], "8", "100000", "10000",
                                          "20000", "0.5", "1500",   "1", "1",      "5"};
    for (std::size_t i = 0; i < header.size(); ++i)
        EXPECT_EQ(lines[i], header[i]) << "line " << i + 1;
    // Line 3 counts the decimated samples the rows hold: the window (40 - 5) x 2 / 1500 s at 20 kHz
    // is 933 samples.
    const std::size_t samples = std::stoul(lines[2]);
    EXPECT_NEAR(static_cast<double>(samples), 35.0 * 2.0 / 1500.0 * 20000.0, 1.0);
    EXPECT_EQ(lines.size(), 12u + 8u * 8u * samples);
    bool echo = false;
    for (std::size_t i = 12; i < lines.size() && !echo; ++i)
        echo = lines[i] != "0 0";
    EXPECT_TRUE(echo) << "the floor and the targets return sound";
}

TEST(ImagingRun, ExampleJsonStaves)
{
    TempFolder tmp;
    const SProgramResult r = RunExample(tmp, "staves.json");
    ASSERT_EQ(r.m_ExitCode, 0) << RunLog(tmp.path());
    std::ifstream in(tmp.path() / "staves.json");
    const auto json = nlohmann::json::parse(in, nullptr, false);
    ASSERT_FALSE(json.is_discarded());
    ASSERT_TRUE(json.contains("data"));
    EXPECT_EQ(json["data"].size(), 8u * 8u) << "rows = pings x horizontal elements";
}

TEST(ImagingRun, OutputNoneWritesNoFile)
{
    TempFolder tmp;
    const SProgramResult r = RunExample(tmp, "none");
    ASSERT_EQ(r.m_ExitCode, 0) << RunLog(tmp.path());
    EXPECT_TRUE(Contains(RunLog(tmp.path()), "Skipping writing data"));
    for (const auto& entry : fs::directory_iterator(tmp.path()))
    {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "imaging.cfg" || name == "TALVLogFile.txt") << name;
    }
}

TEST(ImagingRun, ArchiveHoldsTheValuesTheSetUpWroteBack)
{
    TempFolder tmp;
    const SProgramResult r = RunExample(tmp, "none", "config = { archive = \"archived.cfg\"; };\n");
    ASSERT_EQ(r.m_ExitCode, 0) << RunLog(tmp.path());
    const std::string archive = ReadWhole(tmp.path() / "archived.cfg");
    // The sea floor's seed is written back by the set-up, after the driver's first save.
    EXPECT_TRUE(Contains(archive, "rand_seed")) << archive;
}

TEST(ImagingRun, UnwritableOutputFailsTheRun)
{
    TempFolder tmp;
    std::ofstream(tmp.path() / "plain") << "x";
    fs::create_symlink("/dev/full", tmp.path() / "full.txt");
    for (const char* output : {"plain/staves.txt", "full.txt"})
    {
        const SProgramResult r = RunExample(tmp, output);
        EXPECT_EQ(r.m_ExitCode, 4) << output;
        EXPECT_TRUE(Contains(RunLog(tmp.path()), "Running simulation failed")) << output;
        EXPECT_FALSE(Contains(RunLog(tmp.path()), "Simulation completed in")) << output;
    }
}

TEST(ImagingRun, PartsNotAvailableYetEndWith4)
{
    struct SCase
    {
        const char* m_Extra;
        std::vector<std::string> m_Flags;
        const char* m_Named;
    };
    const SCase cases[] = {
        {"visualization = { ping_files = true; };", {}, "visualization.ping_files"},
        {"visualization = { target_viewer = true; };", {}, "visualization.target_viewer"},
        {"visualization = { world_viewer = true; };", {}, "visualization.world_viewer"},
        {"", {"--quickviz"}, "--quickviz"},
    };
    for (const SCase& c : cases)
    {
        TempFolder tmp;
        const SProgramResult r = RunExample(tmp, "none", c.m_Extra, c.m_Flags);
        EXPECT_EQ(r.m_ExitCode, 4) << c.m_Named;
        const std::string log = RunLog(tmp.path());
        EXPECT_TRUE(Contains(log, "Not available yet in this version of TALVORIN")) << c.m_Named;
        EXPECT_TRUE(Contains(log, c.m_Named)) << c.m_Named;
        EXPECT_TRUE(Contains(log, "Running simulation failed")) << c.m_Named;
    }
}
