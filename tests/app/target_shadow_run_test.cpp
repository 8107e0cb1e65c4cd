// Whole-program imaging runs: every target kind casts its shadow on the sea floor behind it, those
// built of rectangles (a UV sphere, a torus) as well as those built of triangles.

#include "ProgramRunner.h"
#include "TextStaves.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// A side-looking sonar 10 m deep looking east 30 degrees down over a flat floor 20 m deep, one ping of
// impulse responses written as text staves, and `targets` between them.
std::string ShadowScene(const std::string& targets)
{
    return "simulation = { simulation = \"TALVORIN\"; config_version = 1; type = \"Imaging\"; };\n"
           "output = { file = \"staves.txt\"; };\n"
           "calc = { num_threads = 2; apply_signal = false; bottom_reverb = true; surface_reverb = false; "
           "target_scatter = true; noise = false; };\n"
           "environment = { ssp = { ssp = 1500.0; }; surface = { model = \"TR9407\"; wind = 3.0; };\n"
           "  bottom = { model = \"TR9407\"; type = \"Fine Sand\"; depth = 20.0; reverb_mode = \"accurate\";\n"
           "    bathymetry = { model = \"Flat\"; dx = 0.25; dy = 0.25; xmin = 8.0; xmax = 20.0; ymin = -2.0; "
           "ymax = 2.0; }; }; };\n"
           "propagation = { model = \"Geometric\"; eigenrays = \"1D\"; depth_inc = 0.5; bounce_surf_max = 0; "
           "bounce_btm_max = 0; angle_min = -89.0; angle_max = 89.0; angle_inc = 0.1; range_min = 5.0; "
           "range_max = 24.0; range_inc = 0.5; };\n"
           "sonars = { projector = { source_level = 200.0; frequency = 100000.0; bandwidth = 10000.0; "
           "model = \"Single Rectangular\"; side = \"starboard\"; depression = 30.0; elem_width = 0.2; "
           "elem_height = 0.02; };\n"
           "  receiver = { sample_frequency = 20000.0; model = \"Single Rectangular\"; side = \"starboard\"; "
           "depression = 30.0; elem_width = 0.0075; elem_height = 0.02; }; };\n"
           "platforms = { motion = \"Linear\"; depth = 10.0; speed = 1.0; bearing = 90.0; "
           "ping_rate_type = \"Uniform Distance\"; dping = 1.0; num_pings = 1; };\n" +
           targets + "\n";
}

// Mean stave power of the one ping over slant ranges [r0, r1] m.
double MeanPower(const talv::test::SImagingStavePower& staves, double r0, double r1)
{
    const std::vector<double> slice = staves.Slice(0, r0, r1);
    double sum = 0.0;
    for (const double v : slice)
        sum += v;
    return slice.empty() ? 0.0 : sum / double(slice.size());
}

double ShadowWindowPower(const std::string& targets, std::string& log)
{
    talv::test::TempFolder tmp;
    std::ofstream(tmp.path() / "scene.cfg") << ShadowScene(targets);
    const talv::test::SProgramResult result = talv::test::RunProgram({"scene.cfg"}, tmp.path());
    log = talv::test::ReadWhole(tmp.path() / "TALVLogFile.txt");
    EXPECT_EQ(result.m_ExitCode, 0) << log;
    if (!std::filesystem::exists(tmp.path() / "staves.txt"))
        return -1.0;
    // A 2 m target centred 8 m east of the track and 15 m deep, 9.4 m from the sonar at 32 degrees
    // down: the rays past its edges (6.1 degrees either side) meet the floor at slant ranges 16.2 m
    // and 22.9 m, those past a torus' tube (0.8 m high) at 17.6 m and 21.2 m. Its own echo arrives
    // before 10.5 m.
    return MeanPower(talv::test::ReadImagingStavePower(tmp.path() / "staves.txt"), 17.5, 20.0);
}

} // namespace

TEST(TargetShadowRun, TheFloorBehindEveryTargetKindIsShadowed)
{
    std::string log;
    const double open = ShadowWindowPower("", log);
    ASSERT_GT(open, 0.0) << "the floor's echo where the shadow will lie\n" << log;
    struct SRow
    {
        const char* m_Kind;
        const char* m_Shape;
    };
    const SRow rows[] = {
        {"Sphere", "radius = 1.0;"},
        {"Sphere-UV", "radius = 1.0;"},
        {"Torus", "inner_radius = 0.2; outer_radius = 1.0;"},
    };
    for (const SRow& row : rows)
    {
        const double behind = ShadowWindowPower(
            std::string("targets = { t = { model = \"") + row.m_Kind +
                "\"; position = [8.0, 0.0, 15.0]; zref = \"surface\"; " + row.m_Shape + " }; };",
            log);
        // The floor's echo behind the target is at least 6 dB down on the open floor's.
        EXPECT_GE(behind, 0.0) << row.m_Kind;
        EXPECT_LT(behind, open / 4.0) << row.m_Kind << ": " << behind << " behind the target, " << open
                                      << " without it\n"
                                      << log;
    }
}
