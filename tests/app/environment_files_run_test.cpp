// The environment's data files and sound-speed keys as the real program meets them: a height map or a
// cast that is empty, cut, of another form or a folder, and a profile the grid cannot take, each refused at
// set-up (exit 4) with one error naming the key and saying what is wrong.

#include "FilesBeside.h"
#include "ProgramRunner.h"

#include "environment/HeightmapFile.h"
#include "support/ExampleText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using talv::test::CaseName;
using talv::test::EditedExample;
using talv::test::ExampleEdits;
using talv::test::ReadWhole;
using talv::test::SFileBeside;
using talv::test::SProgramResult;
using talv::test::TempFolder;

namespace
{

struct SEnvCase
{
    const char* m_Kind;
    ExampleEdits m_Edits;
    std::vector<SFileBeside> m_Files;
    int m_Exit;
    std::string m_Refusal; // the one error, "<size>" standing for the whole map's size
    // Beside them, map.h5: this many of the bytes of a whole HDF5 height map (0: none).
    long m_CutMapBytes = 0;
};

const std::string kFloorKey = "(environment.bottom.bathymetry.infile)";
const std::string kCastKey = "(environment.ssp.ssp)";

// The imaging example cut to one ping, the sea floor's echoes on over the user's height map `file`.
ExampleEdits UserFloor(const std::string& file)
{
    return {{"num_pings = 8;", "num_pings = 1;"},
            {"bathymetry = { model = \"Flat\";", "bathymetry = { model = \"User\"; infile = \"" + file + "\";"}};
}

// The imaging example cut to one ping without the sea floor's echoes, its sound speed `ssp` (the group's
// body).
ExampleEdits Ssp(const std::string& ssp)
{
    return {{"num_pings = 8;", "num_pings = 1;"},
            {"bottom_reverb = true;", "bottom_reverb = false;"},
            {"ssp = { ssp = 1500.0; };", "ssp = { " + ssp + " };"}};
}

const std::vector<SEnvCase>& EnvCases()
{
    static const std::vector<SEnvCase> cases = {
        {"empty HDF5 height map",
         UserFloor("map.h5"),
         {{"map.h5", ""}},
         4,
         "Bathymetry - map.h5 is empty, not an HDF5 height map " + kFloorKey},
        {"text file named as an HDF5 height map",
         UserFloor("map.h5"),
         {{"map.h5", "2 2\n0 1\n0 1\n1 2 3 4\n"}},
         4,
         "Bathymetry file - map.h5 is not an HDF5 file: it does not hold the HDF5 signature " + kFloorKey},
        {"cut HDF5 height map",
         UserFloor("map.h5"),
         {},
         4,
         "Bathymetry file - map.h5 is cut: it holds 1500 bytes of the <size> its HDF5 superblock gives " +
             kFloorKey,
         1500},
        {"folder as an HDF5 height map",
         UserFloor("map.h5"),
         {{"map.h5/", ""}},
         4,
         "Bathymetry - map.h5 is a folder, not an HDF5 height map " + kFloorKey},
        {"text height map with more heights than it gives",
         UserFloor("map.txt"),
         {{"map.txt", "2 2\n-10 50\n-6 12\n0 0\n0 0\n0\n"}},
         4,
         "Bathymetry file - map.txt at line 6: more than the 2 by 2 heights it gives " + kFloorKey},
        {"cast cut after a whole line",
         Ssp("dimension = 1; ssp = \"cast.txt\";"),
         {{"cast.txt", "1D 4\n0 1500\n10 1500\n20 1500\n"}},
         4,
         "Grid - Invalid SSP file cast.txt: the file ends after line 4 with 3 of the 4 points it gives " +
             kCastKey},
        // Lines end in CR as in LF: the line named is the one a user counts.
        {"cast with CR line ends and a bad word",
         Ssp("dimension = 1; ssp = \"cast.txt\";"),
         {{"cast.txt", "1D 3\r0 1500\r10 1500\r20 1500x\r"}},
         4,
         "Grid - Invalid SSP file cast.txt at line 4: \"1500x\" is not a number: \"x\" follows the number (a "
         "unit or other text is not read); each point is two numbers, depth (m) and sound speed (m/s), up to "
         "the count the file gives " +
             kCastKey},
        {"text height map cut far short of its count",
         UserFloor("map.txt"),
         {{"map.txt", "4 4\n-10 10\n-10 10\n0 0 0\n"}},
         4,
         "Bathymetry file - Hit end of file prematurely: map.txt ends after line 4 with 3 of the 4 by 4 "
         "heights "
         "it gives " +
             kFloorKey},
        {"text height map with a unit after a height",
         UserFloor("map.txt"),
         {{"map.txt", "4 4\n-10 10\n-10 10\n0 0m 0\n"}},
         4,
         "Bathymetry file - Invalid number in map.txt at line 4: the height in place 2 \"0m\" is not a "
         "number: \"m\" follows the number (a unit or other text is not read) " +
             kFloorKey},
        {"cast of more points than it gives",
         Ssp("dimension = 1; ssp = \"cast.txt\";"),
         {{"cast.txt", "1D 2\n0 1500\n10 1500\n20 1500\n"}},
         4,
         "Grid - Invalid SSP file cast.txt at line 4: more than the 2 points the file gives " + kCastKey},
        {"cast whose depths do not increase",
         Ssp("dimension = 1; ssp = \"cast.txt\";"),
         {{"cast.txt", "1D 3\n0 1500\n20 1500\n10 1500\n"}},
         4,
         "Grid - SSP depths must increase in cast.txt (line 4): 10 m follows 20 m " + kCastKey},
        {"folder as a cast",
         Ssp("dimension = 1; ssp = \"cast\";"),
         {{"cast/", ""}},
         4,
         "Grid - cast is a folder, not a sound-speed cast " + kCastKey},
        {"more sound speeds than depths",
         Ssp("dimension = 1; depths = [0.0, 30.0]; ssp = [1500.0, 1490.0, 1480.0];"),
         {},
         4,
         "Sound speed profile - 2 depths and 3 sound speeds: one speed for each depth "
         "(environment.ssp.depths, "
         "environment.ssp.ssp)"},
        {"depths that do not increase",
         Ssp("dimension = 1; depths = [0.0, 30.0, 30.0]; ssp = [1500.0, 1490.0, 1480.0];"),
         {},
         4,
         "Sound speed profile - depths must increase: depth 3 of 30 m follows 30 m (environment.ssp.depths)"},
        {"a negative depth in the list",
         Ssp("dimension = 1; depths = [-5.0, 30.0]; ssp = [1500.0, 1490.0];"),
         {},
         4,
         "Sound speed profile - depth 1 of -5 m is not a finite depth of 0 m or more "
         "(environment.ssp.depths)"},
        {"one sound speed down to a negative depth",
         Ssp("ssp = 1500.0; depth = -1.0;"),
         {},
         4,
         "Sound speed profile - the depth of one sound speed must be above 0 m (-1 m given) "
         "(environment.ssp.depth)"},
        {"one number where a profile is asked for",
         Ssp("dimension = 1; depths = [0.0, 30.0]; ssp = 1500;"),
         {},
         4,
         "Sound speed profile - environment.ssp.ssp is one number (1500) under environment.ssp.dimension 1, "
         "which takes a list of speeds, one for each of environment.ssp.depths, or the name of a cast file "
         "(environment.ssp.ssp)"},
    };
    return cases;
}

} // namespace

// One row of the table per test, so that the rows run in every shard.
class EnvironmentFiles : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P(EnvironmentFiles, OneRefusalAtSetUpNamesTheKeyAndWhatIsWrong)
{
    const SEnvCase& c = EnvCases()[GetParam()];
    TempFolder tmp;
    const std::string text = EditedExample("imaging.cfg", c.m_Edits);
    ASSERT_FALSE(text.empty()) << "the example no longer holds the text to change";
    std::string refusal = c.m_Refusal;
    if (c.m_CutMapBytes != 0)
    {
        // A whole map of 3 x 2 heights, then cut.
        const std::string whole = tmp / "whole.h5";
        ASSERT_TRUE(talv::HeightmapWriterHDF5(Eigen::Vector3d(-10, 0, 50), Eigen::Vector2d(-6, 6),
                                              {0.f, 0.f, 0.f, 0.f, 0.f, 0.f}, whole));
        const std::string bytes = ReadWhole(whole);
        fs::remove(whole);
        ASSERT_LT(c.m_CutMapBytes, static_cast<long>(bytes.size()));
        tmp.Write("map.h5", bytes.substr(0, static_cast<std::size_t>(c.m_CutMapBytes)));
        if (const std::size_t at = refusal.find("<size>"); at != std::string::npos)
            refusal.replace(at, 6, std::to_string(bytes.size()));
    }
    const SProgramResult run = talv::test::RunWithFiles(tmp, text, c.m_Files);
    EXPECT_EQ(run.m_ExitCode, c.m_Exit) << run.m_Stdout << run.m_Stderr;
    EXPECT_EQ(talv::test::RefusalEntries(run), std::vector<std::string>{refusal})
        << run.m_Stdout << run.m_Stderr;
    EXPECT_FALSE(fs::exists(tmp.path() / "imaging-staves.h5"));
}

INSTANTIATE_TEST_SUITE_P(EveryFile, EnvironmentFiles, ::testing::Range<std::size_t>(0, EnvCases().size()),
                         [](const auto& info) { return CaseName(EnvCases()[info.param].m_Kind); });
