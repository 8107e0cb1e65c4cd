// A value mistyped in a shipped example is refused at set-up: exit code 4 and a message naming the
// key, before memory is asked for, a loop starts or an output file is written.

#include "ProgramRunner.h"

#include "output/Wav.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <complex>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using talv::test::Contains;
using talv::test::ReadWhole;
using talv::test::RunProgram;
using talv::test::TempFolder;

namespace
{

// One mistyped value: the example, the text replaced, its replacement, and a part of the message.
struct SBoundCase
{
    const char* m_Name;
    const char* m_Example;
    const char* m_From;
    const char* m_To;
    const char* m_Message;
};

// The example's text with the first `from` replaced by `to`; empty when `from` is not there.
std::string MistypedExample(const SBoundCase& c)
{
    std::string text = ReadWhole(fs::path(TALV_SOURCE_DIR) / "examples" / c.m_Example);
    const std::size_t at = text.find(c.m_From);
    if (at == std::string::npos)
        return std::string();
    return text.replace(at, std::string(c.m_From).size(), c.m_To);
}

const char* const kTarget = "width = 1.0; height = 1.0; depth = 1.0;";

const SBoundCase kBoundCases[] = {
    {"sample frequency", "imaging.cfg", "sample_frequency = 40000.0", "sample_frequency = 1e12",
     "Sample frequency of 1000000000000 Hz is outside 0 to 10 MHz (sonars.receiver.sample_frequency)"},
    {"pulse length", "imaging.cfg", "pulse_length = 0.001", "pulse_length = 1e8",
     "(sonars.receiver.sample_frequency, sonars.projector.pulse_length, the listening time)"},
    {"sound speed", "imaging.cfg", "ssp = { ssp = 1500.0; }", "ssp = { ssp = 1e-300; }",
     "sound speed of 1e-300 m/s is outside 100 to 10000 m/s (environment.ssp.ssp)"},
    {"cross resolution", "imaging.cfg", "reverb_mode = \"accurate\";",
     "reverb_mode = \"fast\"; cross_res = 1e-12;",
     "patches per row over 40 m of range; at most 1000000 (environment.bottom.cross_res)"},
    {"element count", "imaging.cfg", "num_elem_hor = 8", "num_elem_hor = 100000000",
     "at most 65536 (sonars.receiver.num_elem_hor, sonars.receiver.num_elem_ver)"},
    {"facet size", "imaging.cfg", kTarget,
     "width = 1.0; height = 1.0; depth = 1.0; subdivide = true; maxfacetsize = 1e-6;",
     "Target target1 could not be built (subdividing with targets.target1.maxfacetsize = 1e-06 m)"},
    {"tiny facet size", "imaging.cfg", kTarget,
     "width = 1.0; height = 1.0; depth = 1.0; subdivide = true; maxfacetsize = 1e-300;",
     "Target target1 could not be built (subdividing with targets.target1.maxfacetsize = 1e-300 m)"},
    {"centre frequency", "imaging.cfg", "frequency = 100000.0", "frequency = 1e308",
     "Centre frequency of 1e+308 Hz is outside 0 to 10 MHz (sonars.projector.frequency)"},
    {"element width", "imaging.cfg", "elem_width = 0.0075", "elem_width = 1e308",
     "Receiver element width of 1e+308 m is above 100 m (sonars.receiver.elem_width)"},
    {"ray-trace range", "ray-trace.cfg", "range_max = 800.0", "range_max = 2000000000",
     "gives 1e+08 ranges; at most 1000000 (propagation.range_max, propagation.range_inc)"},
    {"projector depth", "ray-trace.cfg", "position = [0.0, 0.0, 15.0]", "position = [0.0, 0.0, 1e308]",
     "is beyond 10000000 m of the origin (sonars.projector.position)"},
    {"vehicle depth", "imaging.cfg", "depth = 10.0;", "depth = 1e308;",
     "Vehicle depth of 1e+308 m is beyond 10000000 m (platforms.depth)"},
    {"time-series projector position", "time-series.cfg", "position = [0.0, 0.0, 20.0]",
     "position = [0.0, 0.0, 1e308]", "is beyond 10000000 m of the origin (platforms.projector.position)"},
    {"WAV user signal", "imaging.cfg", "signal = \"LFM\";",
     "signal = \"User\"; usersignal = { file = \"pulse.wav\"; };", "User signal: Sample #2 of pulse.wav"},
    // Values no physics allows: each would give staves or an image that are not finite numbers, or
    // exactly zero.
    {"AGC power", "imaging-sas.cfg", "agc = false;", "agc = true; agcparams = { power = 30.0; };",
     "Sim image - AGC power of 30 is outside 0 to 4 (postprocess.agcparams.power)"},
    {"look angle", "imaging-sas.cfg", "tvg = false;", "tvg = false; min_angle = -1e308;",
     "Sim image - Look angle of -1e+308° is outside -90 to 90° (postprocess.beamformer.min_angle)"},
    {"whole look angle", "imaging-sas.cfg", "tvg = false;", "tvg = false; max_angle = 100000;",
     "Sim image - Look angle of 100000° is outside -90 to 90° (postprocess.beamformer.max_angle)"},
    {"target strength", "imaging-sas.cfg", "ts = 0.0;", "ts = 1e8;",
     "Point - Target strength of 100000000 dB is outside -150 to 100 dB (targets.target1.ts)"},
    {"point-list target strength", "imaging-sas.cfg", "model = \"Point\";",
     "model = \"Point List\"; points = ([20.0, 3.78, 10.0, 400.0]);",
     "Point list - Target strength of 400 dB is outside -150 to 100 dB (targets.target1.points)"},
    {"wind speed", "imaging-sas.cfg", "wind = 3.0;", "wind = 1e154;",
     "Surface - Wind speed of 1e+154 m/s is outside 0 to 100 m/s (environment.surface.wind)"},
    {"time-series wind speed", "time-series.cfg", "wind = 5.0;", "wind = 1e12;",
     "Noise - Wind speed of 1000000000000 m/s is outside 0 to 100 m/s (environment.surface.wind)"},
    {"range minimum", "imaging-sas.cfg", "range_min = 10.0;", "range_min = 1e-100;",
     "Propagation - Range minimum of 1e-100 m is neither 0 nor at least 0.001 m (propagation.range_min)"},
    {"Bellhop range minimum", "tl-bellhop.cfg", "range_min = 0.0;", "range_min = 1e-100;",
     "Propagation - Range minimum of 1e-100 m is neither 0 nor at least 0.001 m (propagation.range_min)"},
    {"vehicle below the floor", "imaging-sas.cfg", "position = [0.0, 0.0, 10.0];",
     "position = [0.0, 0.0, 70.0];",
     "Platform - depth of 70 m is outside the water column (0 m to 30 m) (platforms.position)"},
    {"vehicle depth below the floor", "imaging.cfg", "depth = 10.0;", "depth = 25.0;",
     "Platform - depth of 25 m is outside the water column (0 m to 20 m) (platforms.depth)"},
    {"time-series receiver below the floor", "time-series.cfg", "position = [500.0, 0.0, 32.0]",
     "position = [500.0, 0.0, 70.0]",
     "Platform - depth of 70 m is outside the water column (0 m to 50 m) (platforms.receiver.position)"},
};

// A two-channel WAV pulse at the example's sample frequency whose second sample is not a number.
void WriteNanPulse(const fs::path& file)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> times{0.0, 2.5e-5, 5.0e-5};
    const std::vector<std::complex<double>> samples{{0.5, 0.0}, {nan, 0.0}, {0.0, 0.5}};
    ASSERT_TRUE(talv::WriteWavFile(file.string(), 40000.0, false, times, samples));
}

} // namespace

TEST(SetUpBounds, MistypedValuesEndWithExit4NamingTheKey)
{
    for (const SBoundCase& c : kBoundCases)
    {
        SCOPED_TRACE(c.m_Name);
        TempFolder tmp;
        const std::string text = MistypedExample(c);
        ASSERT_FALSE(text.empty()) << "the example no longer holds " << c.m_From;
        tmp.Write("run.cfg", text);
        WriteNanPulse(tmp.path() / "pulse.wav");
        const auto run = RunProgram({"run.cfg"}, tmp.path());
        EXPECT_EQ(run.m_ExitCode, 4);
        EXPECT_TRUE(Contains(run.m_Stdout + run.m_Stderr, c.m_Message)) << run.m_Stdout << run.m_Stderr;
        // Nothing half-made is left behind as a result.
        EXPECT_FALSE(fs::exists(tmp.path() / "imaging-staves.h5"));
        EXPECT_FALSE(fs::exists(tmp.path() / "ray-trace-rays.txt"));
        EXPECT_FALSE(fs::exists(tmp.path() / "time-series.h5"));
        EXPECT_FALSE(fs::exists(tmp.path() / "imaging-sas-staves.h5"));
        EXPECT_FALSE(fs::exists(tmp.path() / "image.h5"));
        EXPECT_FALSE(fs::exists(tmp.path() / "tl-bellhop.shd"));
    }
}

TEST(SetUpBounds, ProjectorOutsideTheWaterColumnIsTracedWithAWarning)
{
    TempFolder tmp;
    const SBoundCase below{"below the floor", "ray-trace.cfg", "position = [0.0, 0.0, 15.0]",
                           "position = [0.0, 0.0, 80.0]", ""};
    tmp.Write("run.cfg", MistypedExample(below));
    const auto run = RunProgram({"run.cfg"}, tmp.path());
    EXPECT_EQ(run.m_ExitCode, 0);
    EXPECT_TRUE(Contains(ReadWhole(tmp.path() / "ray-trace.log"),
                         "Projector - depth of 80 m is outside the water column (0 m to 60 m)"));
}
