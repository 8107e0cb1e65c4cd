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

// A point target's echo lands on the stave sample nearest its two-way time, in passband and at
// baseband alike: within half a sample (a placement on the sample below would put it 0.67 early).
TEST(ImagingLevels, PointEchoLandsOnTheNearestSample)
{
    for (const char* baseband : {"baseband = false;", "baseband = true;"})
    {
        talv::test::TempFolder tmp;
        SLevelScene scene;
        scene.m_Receiver = std::string("model = \"Single Omnidirectional\"; ") + baseband;
        // Level with the sonar, 12.31 m east of it.
        scene.m_Targets =
            "targets = { target1 = { model = \"Point\"; position = [12.31, 0.0, 10.0]; zref = \"surface\"; "
            "ts = -10.0; }; };";
        const SLevelRun run = RunLevelScene(tmp, scene);
        ASSERT_EQ(run.m_Result.m_ExitCode, 0) << run.m_Log;
        ASSERT_EQ(run.m_Staves.m_Power.size(), 1u) << baseband;
        const std::vector<double>& p = run.m_Staves.m_Power[0];
        const auto peak = std::size_t(std::max_element(p.begin(), p.end()) - p.begin());
        ASSERT_GT(p[peak], 0.0) << baseband;
        // Two-way time 2 x 12.31 / 1500 = 16.4133 ms, the window opening at 2 x 5 / 1500 = 6.6667 ms:
        // 9.7467 ms x 100 kHz = 974.67 samples after it.
        const double arrival = 2.0 * (12.31 - 5.0) / 1500.0 * 100000.0;
        EXPECT_NEAR(arrival, 974.67, 0.01);
        EXPECT_LE(std::abs(double(peak) - arrival), 0.5) << baseband << ": peak at sample " << peak;
    }
}

namespace
{

std::size_t CountOf(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

const char* const kStarboardProjector =
    "model = \"Single Rectangular\"; side = \"starboard\"; depression = 20.0; "
    "elem_width = 0.2; elem_height = 0.02;";
const char* const kStarboardReceiver =
    "model = \"Single Rectangular\"; side = \"starboard\"; depression = 20.0; "
    "elem_width = 0.0075; elem_height = 0.02;";

} // namespace

// A run whose sea-floor reverberation stays empty says why, once per run; only an accurate-mode swath
// wholly off a map that does not repeat stops the run.
TEST(ImagingLevels, EmptyReverberationIsReportedOnce)
{
    struct SCase
    {
        const char* m_Name;
        const char* m_Mode;
        const char* m_Depth;
        const char* m_Map;
        const char* m_Fan;
        int m_Exit;
        std::vector<const char*> m_Once;
        std::vector<const char*> m_Never;
    };
    const char* const onMap = "xmin = -10.0; xmax = 40.0; ymin = -6.0; ymax = 6.0;";
    const char* const offMap = "xmin = -40.0; xmax = -30.0; ymin = -6.0; ymax = 6.0;";
    const char* const noPatch =
        "Bottom reverberation - A ping added no reverberation: no patch inside its receive window lies on "
        "the sea-floor map";
    const char* const noRay =
        "Bottom reverberation - A ping added no reverberation: no eigenray reaches the sea-floor patches";
    const char* const mapEdge = "Bathymetry - (x,y) of (";
    const SCase cases[] = {
        {"fast, swath off the map",
         "fast",
         "20.0",
         offMap,
         "-89.0; angle_max = 89.0",
         0,
         {noPatch, mapEdge},
         {noRay}},
        // Steepest ray 10 degrees: it meets a floor 10 m down only 57.6 m away (slant), beyond the window.
        {"fast, fan reaching no patch",
         "fast",
         "20.0",
         onMap,
         "-10.0; angle_max = 10.0",
         0,
         {noRay,
          "The ray fan (propagation.angle_max = 10°) does not reach the sea floor 10 m below the sonar "
          "inside the receive window (up to 20 m slant range)"},
         {noPatch}},
        // +-45 degrees: the floor 10 m down is reached from 10 sqrt(2) = 14.1 m slant range on.
        {"accurate, fan short of nadir",
         "accurate",
         "20.0",
         onMap,
         "-45.0; angle_max = 45.0",
         0,
         {"The ray fan (propagation.angle_max = 45°) reaches the sea floor 10 m below the sonar only from "
          "14.1 m slant range on"},
         {noRay, noPatch, mapEdge}},
        {"accurate, all reached",
         "accurate",
         "20.0",
         onMap,
         "-89.0; angle_max = 89.0",
         0,
         {},
         {noRay, noPatch, "The ray fan", mapEdge}},
        {"accurate, swath off the map",
         "accurate",
         "20.0",
         offMap,
         "-89.0; angle_max = 89.0",
         4,
         // Refused before the first ping: 20 m of slant range 10 m above the floor reach
         // sqrt(20^2 - 10^2) = 17.32 m across, around the sonar at y = -1 m.
         {"Bottom reverberation - The receive window of ping 1 at (0, -1, 10) m reaches x -17.3205 to "
          "17.3205 m, y -18.3205 to 16.3205 m, outside the bathymetry's x -40 to -30 m, y -6 to 6 m"},
         {noRay, noPatch, "Ensonified area lies outside the bathymetry", "* Pinged at"}},
    };
    for (const SCase& c : cases)
    {
        talv::test::TempFolder tmp;
        SLevelScene scene;
        scene.m_Calc = "apply_signal = false; bottom_reverb = true; target_scatter = false;";
        scene.m_Depth = c.m_Depth;
        scene.m_Bottom = std::string("reverb_mode = \"") + c.m_Mode +
                         "\"; bathymetry = { model = \"Flat\"; dx = 0.25; dy = 0.25; " + c.m_Map + " };";
        scene.m_Propagation = std::string("angle_min = ") + c.m_Fan +
                              "; angle_inc = 0.1; range_min = 5.0; range_max = 20.0; range_inc = 0.5;";
        scene.m_Projector = kStarboardProjector;
        scene.m_Receiver = kStarboardReceiver;
        scene.m_Fs = "20000.0";
        scene.m_Platform = "num_pings = 3;";
        const SLevelRun run = RunLevelScene(tmp, scene);
        EXPECT_EQ(run.m_Result.m_ExitCode, c.m_Exit) << c.m_Name << "\n" << run.m_Log;
        for (const char* line : c.m_Once)
            EXPECT_EQ(CountOf(run.m_Log, line), 1u) << c.m_Name << ": " << line << "\n" << run.m_Log;
        for (const char* line : c.m_Never)
            EXPECT_EQ(CountOf(run.m_Log, line), 0u) << c.m_Name << ": " << line;
        if (c.m_Exit == 0)
        {
            ASSERT_EQ(run.m_Staves.m_Power.size(), 3u) << c.m_Name;
            double total = 0;
            for (const auto& ping : run.m_Staves.m_Power)
                for (double v : ping)
                    total += v;
            if (c.m_Once.empty() || std::string(c.m_Once[0]).find("14.1 m") != std::string::npos)
                EXPECT_GT(total, 0.0) << c.m_Name;
            else
                EXPECT_EQ(total, 0.0) << c.m_Name;
        }
    }
}

// An omnidirectional projector has no look direction: with a starboard receiver, the floor ahead of
// the sonar and the floor behind it reverberate alike, in both modes.
TEST(ImagingLevels, OmniProjectorLightsBothHalvesOfTheSwath)
{
    for (const char* mode : {"accurate", "fast"})
    {
        double energy[2] = {0, 0};
        const char* const halves[2] = {"ymin = 0.5; ymax = 20.0;", "ymin = -20.0; ymax = -0.5;"};
        for (int h = 0; h < 2; ++h)
        {
            talv::test::TempFolder tmp;
            SLevelScene scene;
            scene.m_Calc = "apply_signal = false; bottom_reverb = true; target_scatter = false;";
            scene.m_Depth = "20.0";
            scene.m_Bottom = std::string("reverb_mode = \"") + mode +
                             "\"; bathymetry = { model = \"Flat\"; dx = 0.25; dy = 0.25; xmin = 0.0; xmax = "
                             "20.0; " +
                             halves[h] + " };";
            scene.m_Receiver = kStarboardReceiver;
            scene.m_Fs = "20000.0";
            const SLevelRun run = RunLevelScene(tmp, scene);
            ASSERT_EQ(run.m_Result.m_ExitCode, 0) << mode << " " << halves[h] << "\n" << run.m_Log;
            ASSERT_EQ(run.m_Staves.m_Power.size(), 1u);
            for (double v : run.m_Staves.m_Power[0])
                energy[h] += v;
        }
        ASSERT_GT(energy[0], 0.0) << mode << ": the half ahead";
        ASSERT_GT(energy[1], 0.0) << mode << ": the half behind";
        // Mirror images of each other but for the floor's random roughness.
        EXPECT_NEAR(10.0 * std::log10(energy[0] / energy[1]), 0.0, 3.0) << mode;
    }
}

// Fast mode keeps each patch's energy: on a large flat floor its mean level per range bin is the
// accurate mode's within 1 dB, whatever the cross-range resolution (one fixed floor, eight pings).
TEST(ImagingLevels, FastModeMatchesAccurateModeInLevel)
{
    const auto binLevels = [](const SImagingStavePower& s)
    {
        // Mean power over the pings in 5 m bins of slant range from 20 m to the end of the window.
        std::vector<double> bins;
        for (double r0 = 20.0; r0 + 5.0 <= 40.0; r0 += 5.0)
        {
            double sum = 0;
            std::size_t n = 0;
            for (std::size_t p = 0; p < s.m_Pings; ++p)
                for (double v : s.Slice(p, r0, r0 + 5.0))
                {
                    sum += v;
                    ++n;
                }
            bins.push_back(n ? sum / double(n) : 0.0);
        }
        return bins;
    };
    const auto run = [](const std::string& bottom)
    {
        talv::test::TempFolder tmp;
        SLevelScene scene;
        scene.m_Calc = "apply_signal = true; bottom_reverb = true; target_scatter = false;";
        scene.m_Depth = "20.0";
        scene.m_Bottom = bottom + " bathymetry = { model = \"Flat\"; dx = 0.25; dy = 0.25; xmin = -2.0; "
                                  "xmax = 42.0; ymin = -14.0; ymax = 14.0; };";
        scene.m_Propagation = "angle_min = -89.0; angle_max = 89.0; angle_inc = 0.1; range_min = 5.0; "
                              "range_max = 40.0; range_inc = 0.5;";
        // A projector beam wide across the track (0.05 m at 100 kHz), so that the fast mode's patch
        // rows cover what the accurate mode's cells see.
        scene.m_Projector = "signal = \"LFM\"; pulse_length = 0.001; model = \"Single Rectangular\"; "
                            "side = \"starboard\"; depression = 20.0; elem_width = 0.05; elem_height = 0.02;";
        scene.m_Receiver = kStarboardReceiver;
        scene.m_Fs = "40000.0";
        scene.m_Platform = "num_pings = 8;";
        const SLevelRun r = RunLevelScene(tmp, scene);
        EXPECT_EQ(r.m_Result.m_ExitCode, 0) << bottom << "\n" << r.m_Log;
        return r.m_Staves;
    };
    const SImagingStavePower accurate = run("reverb_mode = \"accurate\";");
    ASSERT_EQ(accurate.m_Power.size(), 8u);
    const std::vector<double> reference = binLevels(accurate);
    for (const char* crossRes : {"0.05", "0.1", "0.25"})
    {
        const SImagingStavePower fast =
            run(std::string("reverb_mode = \"fast\"; cross_res = ") + crossRes + ";");
        ASSERT_EQ(fast.m_Power.size(), 8u) << crossRes;
        const std::vector<double> levels = binLevels(fast);
        ASSERT_EQ(levels.size(), reference.size());
        for (std::size_t b = 0; b < levels.size(); ++b)
        {
            ASSERT_GT(reference[b], 0.0);
            EXPECT_NEAR(10.0 * std::log10(levels[b] / reference[b]), 0.0, 1.0)
                << "cross_res " << crossRes << ", bin from " << 20 + 5 * b << " m";
        }
    }
}
