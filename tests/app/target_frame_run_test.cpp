// Whole-program imaging runs: a "Point List" target's rows are offsets from its position in its own
// frame (z up, turned by its attitude); "2D" eigenray tables place each point at its own depth, "1D"
// ones take the ray to the position's depth and move it along that ray by the point's offset. The
// echo's range is worked by hand from the geometry.

#include "ProgramRunner.h"
#include "TextStaves.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

// A sonar 10 m deep at the origin looking level to starboard (+x), one ping of impulse responses as
// text staves from 5 m to 30 m slant range, sound at 1500 m/s, nothing but the target echoing.
std::string PointListScene(const std::string& eigenrays, const std::string& target)
{
    return "simulation = { simulation = \"TALVORIN\"; config_version = 1; type = \"Imaging\"; };\n"
           "output = { file = \"staves.txt\"; };\n"
           "calc = { num_threads = 1; apply_signal = false; bottom_reverb = false; surface_reverb = false; "
           "target_scatter = true; noise = false; };\n"
           "environment = { ssp = { ssp = 1500.0; }; surface = { model = \"TR9407\"; wind = 3.0; };\n"
           "  bottom = { model = \"TR9407\"; type = \"Fine Sand\"; depth = 40.0; }; };\n"
           "propagation = { model = \"Geometric\"; eigenrays = \"" +
           eigenrays +
           "\"; depth_inc = 0.5; bounce_surf_max = 0; bounce_btm_max = 0; angle_min = -60.0; angle_max = "
           "60.0; "
           "angle_inc = 0.1; range_min = 5.0; range_max = 30.0; range_inc = 0.5; };\n"
           "sonars = { projector = { source_level = 200.0; frequency = 100000.0; bandwidth = 10000.0; "
           "model = \"Single Rectangular\"; side = \"starboard\"; depression = 0.0; elem_width = 0.02; "
           "elem_height = 0.02; };\n"
           "  receiver = { sample_frequency = 20000.0; model = \"Single Rectangular\"; side = \"starboard\"; "
           "depression = 0.0; elem_width = 0.02; elem_height = 0.02; }; };\n"
           "platforms = { motion = \"Linear\"; depth = 10.0; speed = 1.0; bearing = 90.0; "
           "ping_rate_type = \"Uniform Distance\"; dping = 1.0; num_pings = 1; };\n"
           "targets = { t = { model = \"Point List\"; zref = \"surface\"; " +
           target + " }; };\n";
}

} // namespace

TEST(TargetFrameRun, PointListRowsAreOffsetsInTheTurnedFrameWithZUp)
{
    struct SRow
    {
        const char* m_Eigenrays;
        const char* m_Target;
        double m_Range; // m, worked by hand
        const char* m_Why;
    };
    const SRow rows[] = {
        // Unturned: (0, 0, 2) of a target 5 m deep lies 2 m above it, 3 m deep, 20 m out: sqrt(20^2 + 7^2).
        {"2D", "position = [20.0, 0.0, 5.0]; points = ([0.0, 0.0, 2.0, 20.0]);", std::sqrt(449.0),
         "an offset from the position, z up"},
        // Yaw 90 turns the frame's x to north and its y to west: (0, -4, 3) lies 4 m east of the
        // position (24, 0) and 3 m above it (7 m deep): sqrt(24^2 + 3^2).
        {"2D", "position = [20.0, 0.0, 10.0]; yaw = 90.0; points = ([0.0, -4.0, 3.0, 20.0]);",
         std::sqrt(585.0), "turned by the target's yaw"},
        // "1D": one table at the position's depth (10 m, the sonar's), over horizontal range: the ray
        // to (24, 0) at 10 m runs level, so the 3 m height changes nothing to first order: 24 m.
        {"1D", "position = [20.0, 0.0, 10.0]; yaw = 90.0; points = ([0.0, -4.0, 3.0, 20.0]);", 24.0,
         "at the position's depth with 1D tables"},
        // A point 4 m below a position 14 m deep: the table's ray to (20, 0) at 14 m, sqrt(20^2 + 4^2),
        // lengthened by the point's offset along it, 4 x 4 / sqrt(416); "2D" gives sqrt(20^2 + 8^2).
        {"1D", "position = [20.0, 0.0, 14.0]; points = ([0.0, 0.0, -4.0, 20.0]);",
         std::sqrt(416.0) + 16.0 / std::sqrt(416.0), "moved along the table's ray with 1D tables"},
        {"2D", "position = [20.0, 0.0, 14.0]; points = ([0.0, 0.0, -4.0, 20.0]);", std::sqrt(464.0),
         "at its own depth with 2D tables"},
    };
    for (const SRow& row : rows)
    {
        talv::test::TempFolder tmp;
        std::ofstream(tmp.path() / "scene.cfg") << PointListScene(row.m_Eigenrays, row.m_Target);
        const talv::test::SProgramResult result = talv::test::RunProgram({"scene.cfg"}, tmp.path());
        const std::string log = talv::test::ReadWhole(tmp.path() / "TALVLogFile.txt");
        ASSERT_EQ(result.m_ExitCode, 0) << row.m_Target << "\n" << log;
        const talv::test::SImagingStavePower staves =
            talv::test::ReadImagingStavePower(tmp.path() / "staves.txt");
        ASSERT_EQ(staves.m_Power.size(), 1U) << log;
        const auto& power = staves.m_Power[0];
        const auto peak =
            static_cast<double>(std::distance(power.begin(), std::max_element(power.begin(), power.end())));
        // One sample is c / (2 fs) = 3.75 cm of range.
        EXPECT_NEAR(peak, staves.SampleOf(row.m_Range), 1.5)
            << row.m_Why << ": " << row.m_Eigenrays << " " << row.m_Target << ": the echo at "
            << staves.m_RangeMin + peak * staves.m_C / (2.0 * staves.m_Fs) << " m, " << row.m_Range
            << " m expected";
    }
}
