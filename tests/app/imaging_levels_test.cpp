// Whole-program imaging runs measured from their stave files: when echoes arrive, how loud the
// sea-floor reverberation is in each mode, which part of the floor an omnidirectional projector
// lights, and what a run whose reverberation stays empty says about it.

#include "ProgramRunner.h"
#include "TextStaves.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using talv::test::ReadImagingStavePower;
using talv::test::SImagingStavePower;

// A small imaging scene: a sonar 10 m deep on a straight northward track over a floor `m_Depth` deep,
// impulse responses (no transmit signal) sampled at `m_Fs`, written as text staves.
struct SLevelScene
{
    std::string m_Calc = "apply_signal = false; bottom_reverb = false; target_scatter = true;";
    std::string m_Depth = "30.0";
    std::string m_Bottom;
    std::string m_Propagation = "angle_min = -89.0; angle_max = 89.0; angle_inc = 0.1; range_min = 5.0; "
                                "range_max = 20.0; range_inc = 0.5;";
    std::string m_Projector = "model = \"Single Omnidirectional\";";
    std::string m_Receiver = "model = \"Single Omnidirectional\";";
    std::string m_Fs = "100000.0";
    std::string m_Platform = "num_pings = 1;";
    std::string m_Targets;

    std::string Text() const
    {
        return "simulation = { simulation = \"TALVORIN\"; config_version = 1; type = \"Imaging\"; };\n"
               "output = { file = \"staves.txt\"; };\n"
               "calc = { num_threads = 2; surface_reverb = false; noise = false; " +
               m_Calc +
               " };\n"
               "environment = { ssp = { ssp = 1500.0; }; surface = { model = \"TR9407\"; wind = 3.0; };\n"
               "  bottom = { model = \"TR9407\"; type = \"Fine Sand\"; depth = " +
               m_Depth + "; " + m_Bottom +
               " }; };\n"
               "propagation = { model = \"Geometric\"; eigenrays = \"1D\"; depth_inc = 0.5; bounce_surf_max "
               "= 0; "
               "bounce_btm_max = 0; " +
               m_Propagation +
               " };\n"
               "sonars = { projector = { source_level = 200.0; frequency = 100000.0; bandwidth = 10000.0; " +
               m_Projector + " };\n  receiver = { sample_frequency = " + m_Fs + "; " + m_Receiver +
               " }; };\n"
               "platforms = { motion = \"Linear\"; depth = 10.0; speed = 1.0; bearing = 90.0; "
               "ping_rate_type = \"Uniform Distance\"; dping = 1.0; " +
               m_Platform + " };\n" + m_Targets + "\n";
    }
};

struct SLevelRun
{
    talv::test::SProgramResult m_Result;
    std::string m_Log;
    SImagingStavePower m_Staves;
};

SLevelRun RunLevelScene(const talv::test::TempFolder& tmp, const SLevelScene& scene)
{
    std::ofstream(tmp.path() / "scene.cfg") << scene.Text();
    SLevelRun run;
    run.m_Result = talv::test::RunProgram({"scene.cfg"}, tmp.path());
    run.m_Log = talv::test::ReadWhole(tmp.path() / "TALVLogFile.txt");
    if (fs::exists(tmp.path() / "staves.txt"))
        run.m_Staves = ReadImagingStavePower(tmp.path() / "staves.txt");
    return run;
}

} // namespace

// A scatterer nearer horizontally than the minimum range (which bounds the window's slant range)
// arrives at its own two-way time, not at one extrapolated from the table's first ranges.
TEST(ImagingLevels, NearTargetArrivesAtItsTwoWayTime)
{
    for (const char* rangeMin : {"5.0", "0.0"})
    {
        talv::test::TempFolder tmp;
        SLevelScene scene;
        scene.m_Propagation =
            std::string("angle_min = -89.0; angle_max = 89.0; angle_inc = 0.1; range_min = ") + rangeMin +
            "; range_max = 20.0; range_inc = 0.5;";
        // 3 m east of the track and 10 m below the sonar.
        scene.m_Targets =
            "targets = { target1 = { model = \"Point\"; position = [3.0, 0.0, 20.0]; zref = \"surface\"; "
            "ts = -10.0; }; };";
        const SLevelRun run = RunLevelScene(tmp, scene);
        ASSERT_EQ(run.m_Result.m_ExitCode, 0) << run.m_Log;
        ASSERT_EQ(run.m_Staves.m_Power.size(), 1u) << rangeMin;
        const std::vector<double>& p = run.m_Staves.m_Power[0];
        const auto peak = std::size_t(std::max_element(p.begin(), p.end()) - p.begin());
        ASSERT_GT(p[peak], 0.0) << rangeMin;
        // Two-way time 2 sqrt(3^2 + 10^2) / 1500 = 13.9204 ms; the window opens at 2 range_min / 1500:
        // sample (13.9204 ms - 6.6667 ms) x 100 kHz = 725.4 for range_min 5, 1392.0 for range_min 0.
        const double expected = std::stod(rangeMin) == 0.0 ? 1392.0 : 725.4;
        EXPECT_NEAR(double(peak), expected, 1.0) << "range_min " << rangeMin;
        // The window itself still starts at range_min: the stave header says so.
        EXPECT_EQ(run.m_Staves.m_RangeMin, std::stod(rangeMin));
    }
}
