// A value mistyped in a shipped example is refused at set-up: exit code 4 and a message naming the
// key, before memory is asked for, a loop starts or an output file is written.

#include "BellhopFolder.h"
#include "ProgramRunner.h"

#include "config/Config.h"
#include "output/Wav.h"
#include "support/FifoGuard.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <complex>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using talv::test::Contains;
using talv::test::ReadWhole;
using talv::test::RunProgram;
using talv::test::SBellhopFolder;
using talv::test::TempFolder;

namespace
{

// One mistyped value: the example, the text replaced, its replacement, and a part of the message; some
// totals need a second value changed as well.
struct SBoundCase
{
    const char* m_Name;
    const char* m_Example;
    const char* m_From;
    const char* m_To;
    const char* m_Message;
    const char* m_From2 = nullptr;
    const char* m_To2 = nullptr;
    // Other files the configuration reads (included, merged or named by a key): name and content; a
    // name ending in "/" is made as an empty folder.
    std::vector<std::pair<const char*, const char*>> m_Files = {};
    int m_ExitCode = 4;
};

// A case as GoogleTest names it in a failure: its words.
void PrintTo(const SBoundCase& c, std::ostream* out)
{
    *out << c.m_Name;
}

// `text` with the first `from` replaced by `to`; empty when `from` is not there.
std::string Replaced(std::string text, const char* from, const char* to)
{
    const std::size_t at = text.find(from);
    if (at == std::string::npos)
        return std::string();
    return text.replace(at, std::string(from).size(), to);
}

// The example's text with the case's replacements; empty when a text to replace is not there.
std::string MistypedExample(const SBoundCase& c)
{
    std::string text =
        Replaced(ReadWhole(fs::path(TALV_SOURCE_DIR) / "examples" / c.m_Example), c.m_From, c.m_To);
    if (c.m_From2 != nullptr && !text.empty())
        text = Replaced(text, c.m_From2, c.m_To2);
    return text;
}

const char* const kTarget = "width = 1.0; height = 1.0; depth = 1.0;";

// A comment line one character longer than a line of an included file may be.
const std::string kLongCommentLine = "#" + std::string(talv::config::kMaxConfigLineLength, 'x');

const SBoundCase kBoundCases[] = {
    {"sample frequency", "imaging.cfg", "sample_frequency = 40000.0", "sample_frequency = 1e12",
     "Sample frequency of 1000000000000 Hz is outside 0 Hz (excluded) to 10 MHz "
     "(sonars.receiver.sample_frequency)"},
    {"pulse length", "imaging.cfg", "pulse_length = 0.001", "pulse_length = 1e8",
     "(sonars.receiver.sample_frequency, sonars.projector.pulse_length, the listening time)"},
    {"sound speed", "imaging.cfg", "ssp = { ssp = 1500.0; }", "ssp = { ssp = 1e-300; }",
     "sound speed of 1e-300 m/s is outside 100 to 10000 m/s (environment.ssp.ssp)"},
    {"cross resolution", "imaging.cfg", "reverb_mode = \"accurate\";",
     "reverb_mode = \"fast\"; cross_res = 1e-12;",
     "gives 96,000,000,000,000 patches per row over 40 m of range; at most 1,000,000 "
     "(environment.bottom.cross_res)"},
    {"element count", "imaging.cfg", "num_elem_hor = 8", "num_elem_hor = 100000000",
     "at most 65536 (sonars.receiver.num_elem_hor, sonars.receiver.num_elem_ver)"},
    {"facet size", "imaging.cfg", kTarget,
     "width = 1.0; height = 1.0; depth = 1.0; subdivide = true; maxfacetsize = 1e-6;",
     "Target target1 could not be built (subdividing with targets.target1.maxfacetsize = 1e-06 m)"},
    {"tiny facet size", "imaging.cfg", kTarget,
     "width = 1.0; height = 1.0; depth = 1.0; subdivide = true; maxfacetsize = 1e-300;",
     "Target target1 could not be built (subdividing with targets.target1.maxfacetsize = 1e-300 m)"},
    {"centre frequency", "imaging.cfg", "frequency = 100000.0", "frequency = 1e308",
     "Centre frequency of 1e+308 Hz is outside 0 Hz (excluded) to 10 MHz (sonars.projector.frequency)"},
    {"element width", "imaging.cfg", "elem_width = 0.0075", "elem_width = 1e308",
     "Receiver element width of 1e+308 m is above 100 m (sonars.receiver.elem_width)"},
    {"ray-trace range", "ray-trace.cfg", "range_max = 800.0", "range_max = 2000000000",
     "gives 100,000,001 ranges; at most 1,000,000 (propagation.range_max, propagation.range_inc)"},
    {"projector depth", "ray-trace.cfg", "position = [0.0, 0.0, 15.0]", "position = [0.0, 0.0, 1e308]",
     "is beyond 10000000 m of the origin (sonars.projector.position)"},
    {"vehicle depth", "imaging.cfg", "depth = 10.0;", "depth = 1e308;",
     "Vehicle depth of 1e+308 m is beyond 10000000 m (platforms.depth)"},
    {"time-series projector position", "time-series.cfg", "position = [0.0, 0.0, 20.0]",
     "position = [0.0, 0.0, 1e308]", "is beyond 10000000 m of the origin (platforms.projector.position)"},
    {"WAV user signal", "imaging.cfg", "signal = \"LFM\";",
     "signal = \"User\"; usersignal = { file = \"pulse.wav\"; };", "User signal: Sample #2 of pulse.wav"},

    // Outputs that would replace the configuration or each other, compared as resolved paths.
    {"image over the configuration", "imaging-sas.cfg", "output_file = \"image.h5\";",
     "output_file = \"run.cfg\";",
     "Output files - postprocess.beamformer.output_file (run.cfg) is the configuration being run"},
    {"image over the staves", "imaging-sas.cfg", "output_file = \"image.h5\";",
     "output_file = \"sub/../imaging-sas-staves.h5\";",
     "Output files - output.file (imaging-sas-staves.h5) and postprocess.beamformer.output_file "
     "(sub/../imaging-sas-staves.h5) are the same file"},
    {"log over the configuration", "ray-trace.cfg", "log = { file = \"ray-trace.log\"; };",
     "log = { file = \"./run.cfg\"; };",
     "Output files - log.file (./run.cfg) is the configuration being run"},
    {"time series over the configuration", "time-series.cfg", "file = \"time-series.h5\";",
     "file = \"run.cfg\";", "Output files - output.file (run.cfg) is the configuration being run"},
    {"archive over the staves", "imaging.cfg", "num_pings = 8;",
     "num_pings = 8; }; config = { archive = \"./imaging-staves.h5\";",
     "Output files - config.archive (./imaging-staves.h5) and output.file (imaging-staves.h5) are the same "
     "file"},

    // Totals that no single bound covers.
    {"ping count", "imaging.cfg", "num_pings = 8;", "num_pings = 2000000;",
     "Platform - 2,000,000 pings; at most 1,000,000 (platforms.num_pings)"},
    {"ping count one above the bound", "imaging.cfg", "num_pings = 8;", "num_pings = 1000001;",
     "Platform - 1,000,001 pings; at most 1,000,000 (platforms.num_pings)"},
    // A time series computes one shot: any count above 1 is refused before the bound is reached.
    {"time-series ping count", "time-series.cfg", "num_pings = 1;", "num_pings = 100000000;",
     "Platform - number of pings of 100000000 is not taken: a time series computes one shot (1) "
     "(platforms.projector.num_pings)"},
    // 10^9 m of travel at a ping every 0.25 m (platforms.dping of the example).
    {"travel ping count", "imaging.cfg", "num_pings = 8;", "total_travel = 1e9;",
     "Platform - 4,000,000,000 pings; at most 1,000,000 (platforms.total_travel, platforms.dping)"},
    {"stave store", "imaging.cfg", "num_pings = 8;", "num_pings = 900000;",
     "(platforms.num_pings, sonars.projector.num_elem_hor, sonars.receiver.num_elem_hor, "
     "sonars.receiver.sample_frequency, propagation.range_min, propagation.range_max, "
     "sonars.receiver.decimate)",
     "sample_frequency = 40000.0", "sample_frequency = 10000000.0"},
    {"look angles", "imaging-sas.cfg", "type = \"wk\";", "type = \"phase\"; num_angles = 2000000000;",
     "Imaging simulation - 2000000000 look angles; at most 65536 (postprocess.beamformer.num_angles)"},
    {"image size", "imaging-sas.cfg", "type = \"wk\";", "type = \"phase\"; num_angles = 60000;",
     "a file (platforms.num_pings, sonars.receiver.num_elem_hor, "
     "sonars.receiver.sample_frequency, propagation.range_max, postprocess.beamformer.type, "
     "postprocess.beamformer.num_angles)",
     "sample_frequency = 40000.0", "sample_frequency = 10000000.0"},
    {"range step past the span", "ray-trace.cfg", "range_inc = 20.0;", "range_inc = 100000000.0;",
     "Propagation - range step of 1e+08 m is larger than the span of 0 m to 800 m "
     "(propagation.range_inc)"},

    // A key given but unreadable ends the set-up; no default replaces it.
    {"unreadable range minimum", "ray-trace.cfg", "range_min = 0.0;", "range_min = \"inf\";",
     "Configuration file - propagation.range_min = \"inf\" is given but cannot be read"},
    {"switch written as a number", "imaging.cfg", "bottom_reverb = true;", "bottom_reverb = 1;",
     "Configuration file - calc.bottom_reverb = 1 is given but cannot be read"},
    {"length of an unknown unit", "time-series.cfg", "depth = 50.0;", "depth = \"50 parsecs\";",
     "Configuration file - environment.bottom.depth = \"50 parsecs\" is given but cannot be read"},
    {"position of two numbers", "time-series.cfg", "position = [500.0, 0.0, 32.0];",
     "position = [500.0, 0.0];",
     "Configuration file - platforms.receiver.position = a list of 2 is given but cannot be read"},
    {"image name written as a number", "imaging-sas.cfg", "output_file = \"image.h5\";", "output_file = 5;",
     "Configuration file - postprocess.beamformer.output_file = 5 is given but cannot be read"},

    // Values no physics allows: each would give staves or an image that are not finite numbers, or
    // exactly zero.
    {"AGC power", "imaging-sas.cfg", "agc = false;", "agc = true; agcparams = { power = 30.0; };",
     "Sim image - AGC power of 30 is outside 0 (excluded) to 4 (postprocess.agcparams.power)"},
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
    {"ray-trace projector below the floor", "ray-trace.cfg", "position = [0.0, 0.0, 15.0]",
     "position = [0.0, 0.0, 80.0]",
     "Projector - depth of 80 m is outside the water column (0 m to 60 m); the Geometric model traces rays "
     "only from a point in the water (sonars.projector.position)"},
    {"eigenray projector above the surface", "eigenray.cfg", "position = [0.0, 0.0, 10.0]",
     "position = [0.0, 0.0, -2.0]",
     "Projector - depth of -2 m is outside the water column (0 m to 40 m); the Geometric model traces rays "
     "only from a point in the water (sonars.projector.position)"},
    {"eigenray receiver below the floor", "eigenray.cfg", "position = [500.0, 0.0, 25.0]",
     "position = [500.0, 0.0, 45.0]",
     "Receiver - depth of 45 m is outside the water column (0 m to 40 m at 500 m from the projector) "
     "(sonars.receiver.position)"},
    {"eigenray receiver above the surface", "eigenray.cfg", "position = [500.0, 0.0, 25.0]",
     "position = [300.0, 400.0, -0.5]",
     "Receiver - depth of -0.5 m is outside the water column (0 m to 40 m at 500 m from the projector) "
     "(sonars.receiver.position)"},
    // Runs that fail say why and name the keys; nothing is written.
    {"eigenray receiver on the projector", "eigenray.cfg", "position = [500.0, 0.0, 25.0]",
     "position = [0.0, 0.0, 10.0]",
     "Eigenray simulation - no eigenray from the projector at (0, 0, 10) m to the receiver at (0, 0, 10) m "
     "(sonars.projector.position, sonars.receiver.position)"},
    // 4,096 hydrophones 0.5 m apart reach from 500 m out past the projector: the element nearest above it
    // lies outside the launch fan. Element 1024 lies (1024 - 2047.5) 0.5 m from the array's centre at
    // x = 500 m; the rounding its rotation leaves across the array (about 1e-16 m) reads 0, and its launch
    // angle atan(12 / 11.75) has six digits.
    {"time-series receiver elements past the projector", "time-series.cfg", "num_elem_hor = 3;",
     "num_elem_hor = 4096;",
     "No eigenrays found (are source/receiver too far from each other?) - Time series simulation: no "
     "eigenray "
     "from projector element 0 at (0, 0, 20) m to receiver element 1024 at (-11.75, 0, 32) m "
     "(platforms.projector.position, "},
    {"time-series launch angle outside the fan", "time-series.cfg", "num_elem_hor = 3;",
     "num_elem_hor = 4096;",
     "Geometric - the direct path from (0, 0, 20) m to (-11.75, 0, 32) m leaves at 45.6031°, outside the "
     "launch fan of -45° to 45° (propagation.angle_min, propagation.angle_max)"},
    // 16,384 by 16,384 element pairs, each table at least a few hundred bytes: tens of gigabytes.
    {"time-series eigenray tables", "time-series.cfg", "num_elem_hor = 3;", "num_elem_hor = 16384;",
     "(sonars.projector.num_elem_hor, sonars.projector.num_elem_ver, sonars.receiver.num_elem_hor, "
     "sonars.receiver.num_elem_ver)",
     "model = \"Single Omni\";",
     "model = \"Linear Omni\"; num_elem_hor = 16384; elem_spacing_hor = 0.5; bearing = 0.0; depression = "
     "0.0;"},
    {"eigenray receiver straight below the projector", "eigenray.cfg", "position = [500.0, 0.0, 25.0]",
     "position = [0.0, 0.0, 25.0]",
     "leaves at 90°, outside the launch fan of -30° to 30° (propagation.angle_min, propagation.angle_max)"},

    // A value given, readable and not accepted ends the set-up; only a missing key takes the default (a
    // name that is none of its key's names: misspelt_choices_test.cpp).
    {"target position with a text", "imaging.cfg", "position = [12.0, 0.0, 0.7];",
     "position = (12.0, 0.0, \"0.7 m\");",
     "Configuration file - targets.target1.position = a list of 3 has an element that is not a number"},
    // A list with a text merged from a target list or an extra file keeps its mark under the key.
    {"target position with a text in a target list",
     "imaging.cfg",
     "targets = {",
     "targets = { target_list = \"tl.cfg\";",
     "Configuration file - targets.target1.position = a list of 3 has an element that is not a number",
     nullptr,
     nullptr,
     {{"tl.cfg", "targets = { target1 = { model = \"Sphere\"; position = (20.0, 0.5, \"10 m\"); zref = "
                 "\"bottom\"; radius = 0.75; }; };\n"}}},
    {"target position with a text in an extra file",
     "imaging.cfg",
     "targets = {",
     "config = { extra = \"extra.cfg\"; };\ntargets = {",
     "Configuration file - targets.target1.position = a list of 3 has an element that is not a number",
     nullptr,
     nullptr,
     {{"extra.cfg", "targets = { target1 = { position = (12.0, 0.0, \"0.7 m\"); }; };\n"}}},
    {"no look angles", "imaging-sas.cfg", "type = \"wk\";", "type = \"phase\"; num_angles = 0;",
     "Sim image - Number of look angles of 0 is below 1 (postprocess.beamformer.num_angles)"},
    {"look angles the wrong way round", "imaging-sas.cfg", "tvg = false;",
     "tvg = false; min_angle = 30.0; max_angle = -30.0;",
     "Sim image - Look angles from 30° to -30°: the minimum must be below the maximum "
     "(postprocess.beamformer.min_angle, postprocess.beamformer.max_angle)"},
    {"one look angle alone", "imaging-sas.cfg", "tvg = false;", "tvg = false; max_angle = 30.0;",
     "Sim image - postprocess.beamformer.max_angle is given without postprocess.beamformer.min_angle"},
    {"decimation by a fraction", "imaging.cfg", "decimate = 2;", "decimate = 1.5;",
     "Configuration file - sonars.receiver.decimate = 1.5 is not a whole number"},
    {"ping count with a fraction", "imaging.cfg", "num_pings = 8;", "num_pings = 8.5;",
     "Configuration file - platforms.num_pings = 8.5 is not a whole number"},
    {"negative bounce limit", "ray-trace.cfg", "bounce_surf_max = 2;", "bounce_surf_max = -1;",
     "Propagation - Surface bounce limit of -1 is below 0 (propagation.bounce_surf_max)"},
    {"negative projector ping count", "time-series.cfg", "num_pings = 1;", "num_pings = -1;",
     "Platform - number of pings of -1 is below 1 (platforms.projector.num_pings)"},
    {"negative noise seed", "time-series.cfg", "calc = {", "noise = { seed = -1; };\ncalc = {",
     "Random seed - Seed of -1 is below 1; a seed is a whole number of at least 1 or \"random\" "
     "(noise.seed)"},
    // Configurations the reader refuses before parsing them (exit code 2).
    {"included line too long for the parser",
     "ray-trace.cfg",
     "log = { file = \"ray-trace.log\"; };",
     "log = { file = \"ray-trace.log\"; };\n@include \"inc.cfg\"\n",
     "Configuration file - inc.cfg: line 1 is 262145 characters long; at most 262144",
     nullptr,
     nullptr,
     {{"inc.cfg", kLongCommentLine.c_str()}},
     2},
    // Outputs over the files the run reads (included, merged, target lists), over the diagnostic files of
    // fixed names, and outputs that cannot be written: refused before anything is opened for writing.
    {"log over an included file",
     "ray-trace.cfg",
     "log = { file = \"ray-trace.log\"; };",
     "log = { file = \"inc.cfg\"; };\n@include \"inc.cfg\"\n",
     "Output files - log.file (inc.cfg) is a file the run reads (included by ",
     nullptr,
     nullptr,
     {{"inc.cfg", "# nothing but a comment\n"}}},
    {"archive over an included file",
     "ray-trace.cfg",
     "log = { file = \"ray-trace.log\"; };",
     "config = { archive = \"./inc.cfg\"; };\n@include \"inc.cfg\"\n",
     "Output files - config.archive (./inc.cfg) is a file the run reads (included by ",
     nullptr,
     nullptr,
     {{"inc.cfg", "log = { file = \"ray-trace.log\"; };\n"}}},
    {"image over an included file",
     "imaging-sas.cfg",
     "output_file = \"image.h5\";",
     "output_file = \"inc.cfg\";\n@include \"inc.cfg\"\n",
     "Output files - postprocess.beamformer.output_file (inc.cfg) is a file the run reads (included by ",
     nullptr,
     nullptr,
     {{"inc.cfg", "# nothing but a comment\n"}}},
    {"result over an extra file",
     "ray-trace.cfg",
     "file = \"ray-trace-rays.txt\";",
     "file = \"extra.cfg\"; }; config = { extra = \"extra.cfg\";",
     "Output files - output.file (extra.cfg) is a file the run reads (config.extra: extra.cfg)",
     nullptr,
     nullptr,
     {{"extra.cfg", "propagation = { bounce_btm_max = 1; };\n"}}},
    {"image over a target list",
     "imaging-sas.cfg",
     "output_file = \"image.h5\";",
     "output_file = \"list.cfg\";",
     "Output files - postprocess.beamformer.output_file (list.cfg) is a file the run reads "
     "(targets.target_list: list.cfg)",
     "targets = {",
     "targets = { target_list = \"list.cfg\";",
     {{"list.cfg",
       "targets = { rock = { model = \"Point\"; position = [20.0, 3.78, 10.0]; ts = 0.0; }; };\n"}}},
    {"signal output over an extra file",
     "imaging.cfg",
     "signal = \"LFM\";",
     "signal = \"LFM\"; signal_output_file = \"extra.cfg\";",
     "Output files - sonars.projector.signal_output_file (extra.cfg) is a file the run reads "
     "(config.extra: extra.cfg)",
     "num_pings = 8;",
     "num_pings = 8; }; config = { extra = \"extra.cfg\";",
     {{"extra.cfg", "propagation = { bounce_btm_max = 1; };\n"}}},
    {"log over the extra file",
     "ray-trace.cfg",
     "log = { file = \"ray-trace.log\"; };",
     "log = { file = \"extra.cfg\"; }; config = { extra = \"extra.cfg\"; };",
     "Output files - log.file (extra.cfg) is a file the run reads (config.extra: extra.cfg)",
     nullptr,
     nullptr,
     {{"extra.cfg", "propagation = { bounce_btm_max = 1; };\n"}}},
    {"result named like an eigenray table", "imaging.cfg", "file = \"imaging-staves.h5\";",
     "file = \"BtmEigenrays.txt\";",
     "Output files - output.file (BtmEigenrays.txt) and propagation.write_eigenrays (BtmEigenrays.txt) "
     "are the same file",
     "eigenrays = \"1D\";", "eigenrays = \"1D\"; write_eigenrays = true;"},
    {"result named like a time-series eigenray file", "time-series.cfg", "file = \"time-series.h5\";",
     "file = \"sub/../Eigenrays-0-1.txt\";",
     "Output files - output.file (sub/../Eigenrays-0-1.txt) and "
     "propagation.write_eigenrays (Eigenrays-<n>-<n>.txt) are the same file",
     "write_eigenrays = false;", "write_eigenrays = true;"},
    {"height map in a missing folder", "imaging.cfg", "bathymetry = { model = \"Flat\";",
     "bathymetry = { model = \"Flat\"; outfile = \"absent/floor.txt\";",
     "Output files - \"absent/floor.txt\" is in a folder that does not exist; the run could not write it "
     "(environment.bottom.bathymetry.outfile)"},
    {"image in a missing folder", "imaging-sas.cfg", "output_file = \"image.h5\";",
     "output_file = \"absent/image.h5\";",
     "Output files - \"absent/image.h5\" is in a folder that does not exist; the run could not write it "
     "(postprocess.beamformer.output_file)"},
    {"log that is a folder", "ray-trace.cfg", "log = { file = \"ray-trace.log\"; };",
     "log = { file = \"..\"; };", "Output files - \"..\" is a folder; the run could not write it (log.file)"},
    {"log in a missing folder", "ray-trace.cfg", "log = { file = \"ray-trace.log\"; };",
     "log = { file = \"absent/run.log\"; };",
     "Output files - \"absent/run.log\" is in a folder that does not exist; the run could not write it "
     "(log.file)"},
    {"log without a name", "ray-trace.cfg", "log = { file = \"ray-trace.log\"; };", "log = { file = \"\"; };",
     "Output files - \"\" names no file; the run could not write it (log.file)"},
    {"log that the system refuses", "ray-trace.cfg", "log = { file = \"ray-trace.log\"; };",
     "log = { file = \"/proc/x.log\"; };", "\"/proc/x.log\""},
    {"extra files given as a list",
     "ray-trace.cfg",
     "log = { file = \"ray-trace.log\"; };",
     "log = { file = \"ray-trace.log\"; }; config = { extra = [\"extra.cfg\"]; };",
     "Configuration file - an extra configuration file is named by one text, not a list or a number "
     "(config.extra)",
     nullptr,
     nullptr,
     {{"extra.cfg", "propagation = { bounce_btm_max = 1; };\n"}}},
    {"extra file naming another",
     "ray-trace.cfg",
     "log = { file = \"ray-trace.log\"; };",
     "log = { file = \"ray-trace.log\"; }; config = { extra = \"extra.cfg\"; };",
     "Configuration file - the extra configuration file extra.cfg names another extra file, which is not "
     "read; name every extra file in the configuration itself (config.more)",
     nullptr,
     nullptr,
     {{"extra.cfg", "config = { more = \"more.cfg\"; };\n"},
      {"more.cfg", "propagation = { bounce_btm_max = 1; };\n"}}},
    // A folder named where a data file is read is refused when the reader opens it, naming the folder,
    // the kind of file wanted and the key, instead of the stream's read error.
    {"folder as a cast",
     "imaging.cfg",
     "ssp = { ssp = 1500.0; };",
     "ssp = { dimension = 1; ssp = \"casts\"; };",
     "Grid - casts is a folder, not a sound-speed cast (environment.ssp.ssp)",
     nullptr,
     nullptr,
     {{"casts/", ""}}},
    {"folder as a bathymetry profile",
     "ray-trace.cfg",
     "dimension = 0;",
     "dimension = 1; bathymetryfile = \"profile\";",
     "Grid - profile is a folder, not a bathymetry file (environment.bottom.bathymetryfile)",
     nullptr,
     nullptr,
     {{"profile/", ""}}},
    {"folder as a height map",
     "imaging.cfg",
     "model = \"Flat\";",
     "model = \"User\"; infile = \"floor.txt\";",
     "Bathymetry - floor.txt is a folder, not a bathymetry file (environment.bottom.bathymetry.infile)",
     nullptr,
     nullptr,
     {{"floor.txt/", ""}}},
    {"folder as a user signal",
     "imaging.cfg",
     "signal = \"LFM\";",
     "signal = \"User\"; usersignal = { file = \"pulses\"; };",
     "User Signal file - pulses is a folder, not a signal file (sonars.projector.usersignal.file)",
     nullptr,
     nullptr,
     {{"pulses/", ""}}},
    {"folder as an element file",
     "imaging.cfg",
     "model = \"Linear Rectangular\";",
     "model = \"User Rectangular\"; elem_file = \"elements.txt\";",
     "Sonar element file - elements.txt is a folder, not an element file (sonars.receiver.elem_file)",
     nullptr,
     nullptr,
     {{"elements.txt/", ""}}},

    // Bounds on every path: the imaging track as its keys make it, and the surface conditions of the
    // noise.
    {"imaging start", "imaging-sas.cfg", "position = [0.0, 0.0, 10.0];", "position = [1e308, 0.0, 10.0];",
     "Platform - the first ping is at (1e+308, 0, 10) m, beyond 10000000 m of the origin "
     "(platforms.position)"},
    {"track of huge steps", "imaging-sas.cfg", "sas_overlap = 4;", "dping = 1e308;",
     "Platform - the last ping at inf s is beyond 1000000000 s of the start (platforms.dping, "
     "platforms.num_pings, platforms.speed)"},
    // Eight pings 3000 km apart, centred on the start: 10500 km either way.
    {"centred track", "imaging.cfg", "dping = 0.25;", "dping = 3e6;",
     "-1.05e+07, 10) m, beyond 10000000 m of the origin (platforms.depth, platforms.dping, "
     "platforms.num_pings)"},
    {"spacing beside the overlap", "imaging-sas.cfg", "sas_overlap = 4;", "sas_overlap = 4; dping = -0.1;",
     "Platform - Ping spacing of -0.1 m is not a finite number above 0 (platforms.dping)"},
    {"rain rate", "time-series.cfg", "wind = 5.0;", "wind = 5.0; rain_rate = 1e308;",
     "Noise - Rain rate of 1e+308 mm/h is outside 0 to 500 mm/h (environment.surface.rain_rate)"},
    {"temperature difference", "time-series.cfg", "wind = 5.0;", "wind = 5.0; temp_diff = -100.0;",
     "Noise - Air-sea temperature difference of -100 °C is outside -50 to 50 °C "
     "(environment.surface.temp_diff)"},
    // Levels and speeds outside physics, and values given that no default may replace.
    {"source level of 0 dB", "imaging-sas.cfg", "source_level = 210.0;", "source_level = 0.0;",
     "Projector - Source level of 0 dB is outside 0 dB (excluded) to 300 dB (sonars.projector.source_level)"},
    {"negative source level of a time series", "time-series.cfg", "source_level = 200.0;",
     "source_level = -1000.0;",
     "Projector - Source level of -1000 dB is outside 0 dB (excluded) to 300 dB "
     "(sonars.projector.source_level)"},
    {"source level just too loud", "imaging.cfg", "source_level = 210.0;", "source_level = 300.5;",
     "Projector - Source level of 300.5 dB is outside 0 dB (excluded) to 300 dB "
     "(sonars.projector.source_level)"},
    {"source level of 6000 dB", "imaging-sas.cfg", "source_level = 210.0;", "source_level = 6000.0;",
     "Projector - Source level of 6000 dB is outside 0 dB (excluded) to 300 dB "
     "(sonars.projector.source_level)"},
    // A geometric ray trace reads no level or frequency: a transmission-loss run does.
    {"negative source level of a transmission-loss run", "tl-bellhop.cfg", "position = [0.0, 0.0, 30.0];",
     "position = [0.0, 0.0, 30.0]; sl = -10.0;",
     "Projector - Source level of -10 dB is outside 0 dB (excluded) to 300 dB (sonars.projector.sl)"},
    {"eigenray source level at 0 dB", "eigenray.cfg", "source_level = 210.0;", "source_level = 0.0;",
     "Projector - Source level of 0 dB is outside 0 dB (excluded) to 300 dB (sonars.projector.source_level)"},
    {"transmission-loss frequency of 0", "tl-bellhop.cfg", "frequency = \"3.5 kHz\";", "frequency = 0.0;",
     "Projector - Centre frequency of 0 Hz is outside 0 Hz (excluded) to 10 MHz "
     "(sonars.projector.frequency)"},
    {"transmission-loss bandwidth below 0", "tl-bellhop.cfg", "frequency = \"3.5 kHz\";",
     "frequency = \"3.5 kHz\"; bandwidth = -1.0;",
     "Projector - Bandwidth of -1 Hz is outside 0 Hz (excluded) to 10 MHz (sonars.projector.bandwidth)"},
    {"array bandwidth under its short name beside the long one", "imaging.cfg", "bandwidth = 10000.0;",
     "bandwidth = 10000.0; bw = 2e7;",
     "Projector - Bandwidth of 20000000 Hz is outside 0 Hz (excluded) to 10 MHz (sonars.projector.bw)"},
    {"platform faster than sound", "imaging-sas.cfg", "speed = 1.5;", "speed = 100000.0;",
     "Platform - Speed of 100000 m/s is outside 0 to 100 m/s (platforms.speed)"},
    {"platform speed just too fast", "imaging.cfg", "speed = 1.5;", "speed = 100.5;",
     "Platform - Speed of 100.5 m/s is outside 0 to 100 m/s (platforms.speed)"},
    {"moving receiver platform of a time series", "time-series.cfg",
     "motion = \"Stationary\";\n    position = [500.0, 0.0, 32.0];",
     "motion = \"Linear\"; bearing = 0.0; speed = 1e6;\n    position = [500.0, 0.0, 32.0];",
     "Platform - Speed of 1000000 m/s is outside 0 to 100 m/s (platforms.receiver.speed)"},
    {"echo scale above 0 dB", "imaging-sas.cfg", "ts = 0.0;", "ts = 0.0; scale_echo = 3.0;",
     "Target - Echo scale of 3 dB is outside -150 to 0 dB (targets.target1.scale_echo)"},
    {"surface wave faster than a tsunami", "imaging-sas.cfg",
     "surface = { model = \"TR9407\"; wind = 3.0; };",
     "surface = { model = \"TR9407\"; wind = 3.0; altimetry = { model = \"Sine\"; sine = { height = 0.1; "
     "wavelength = 2.0; speed = 1000.0; }; }; };",
     "Altimetry - Wave speed of 1000 m/s is outside -250 to 250 m/s "
     "(environment.surface.altimetry.sine.speed)",
     "surface_reverb = false;", "surface_reverb = true;"},
    {"window side lobes beyond double precision", "imaging-sas.cfg", "signal = \"LFM\";",
     "signal = \"LFM\"; window = { model = \"Chebyshev\"; cheby_dbdown = 1e6; };",
     "Signal - Chebyshev side-lobe level of 1000000 dB is outside 0 dB (excluded) to 300 dB "
     "(sonars.projector.window.cheby_dbdown)"},
    {"range maximum alone", "ray-trace.cfg", "range_min = 0.0;", "",
     "Propagation - propagation.range_max is given without propagation.range_min and propagation.range_inc; "
     "give all three range keys or none (propagation.range_max)",
     "range_inc = 20.0;", ""},
    {"eigenray range axis without its step", "eigenray.cfg", "range_inc = 5.0;", "",
     "Propagation - propagation.range_min and propagation.range_max are given without propagation.range_inc; "
     "give all three range keys or none (propagation.range_min, propagation.range_max)"},
    {"imaging range axis without its minimum", "imaging.cfg", "range_min = 5.0;", "",
     "Propagation - propagation.range_max and propagation.range_inc are given without propagation.range_min; "
     "give all three range keys or none (propagation.range_max, propagation.range_inc)"},
    {"ray fan without its step", "ray-trace.cfg", "angle_inc = 2.0;", "",
     "Propagation - propagation.angle_min and propagation.angle_max are given without propagation.angle_inc; "
     "give all three fan angles or none (propagation.angle_min, propagation.angle_max)"},
    {"imaging fan step alone", "time-series.cfg", "angle_min = -45.0;", "",
     "Propagation - propagation.angle_max and propagation.angle_inc are given without propagation.angle_min; "
     "give all three fan angles or none (propagation.angle_max, propagation.angle_inc)"},

    // Refusals name their keys.
    {"point list of three columns", "imaging-sas.cfg", "model = \"Point\";",
     "model = \"Point List\"; points = ([20.0, 3.78, 10.0]);",
     "(dB), all finite numbers (targets.target1.points)"},
    {"ragged point list", "imaging-sas.cfg", "model = \"Point\";",
     "model = \"Point List\"; points = ([20.0, 3.78, 10.0, 0.0], [20.0, 3.78]);",
     "(dB), all finite numbers (targets.target1.points)"},
    {"range minimum above the maximum", "imaging-sas.cfg", "range_min = 10.0;", "range_min = 50.0;",
     "Propagation - range minimum of 50 m is above the maximum of 30 m (propagation.range_min, "
     "propagation.range_max)"},
    {"no pings", "imaging.cfg", "num_pings = 8;", "num_pings = 0;",
     "Platform - number of pings of 0 is below 1 (platforms.num_pings)"},
    {"no ping spacing", "imaging.cfg", "dping = 0.25;", "dping = 0.0;",
     "Platform - Ping spacing of 0 m is not a finite number above 0 (platforms.dping)"},
    {"overlap of every element", "imaging-sas.cfg", "sas_overlap = 4;", "sas_overlap = 16;",
     "Number of overlap channels cannot exceed number of elements (16 vs. 16) (platforms.sas_overlap; at "
     "most one less than the receiver elements)"},
    {"position written as texts", "imaging-sas.cfg", "position = [0.0, 0.0, 10.0];",
     "position = [\"0\", \"0\", \"10\"];",
     "Configuration file - platforms.position = a list of 3 has an element that is not a number"},
    {"Bellhop fan too fine", "tl-bellhop.cfg", "angle_inc = 0.2;", "angle_inc = 0.00005;",
     "Bellhop - Too many beams in the fan (-30 to 30 degrees in steps of 5e-05); fewer than 1,000,000 "
     "(propagation.angle_min, propagation.angle_max, propagation.angle_inc)"},

    // What can be known at set-up is refused there, before any ping is computed: a one-sample pulse that
    // decimation cannot keep, whatever the staves' form, when the image is formed with it ...
    {"Delta pulse under decimation with text staves and an image", "imaging-sas.cfg", "signal = \"LFM\";",
     "signal = \"Delta\";",
     "Signal cannot be decimated (2) more than its length (1) (sonars.receiver.decimate)",
     "file = \"imaging-sas-staves.h5\";", "file = \"staves.txt\";"},
    {"Null pulse under decimation with no staves and an image", "imaging-sas.cfg", "signal = \"LFM\";",
     "signal = \"Null\";",
     "Signal cannot be decimated (2) more than its length (1) (sonars.receiver.decimate)",
     "file = \"imaging-sas-staves.h5\";", "file = \"none\";"},
    {"one-sample Ricker pulse under decimation with no staves and an image", "imaging-sas.cfg",
     "signal = \"LFM\";", "signal = \"Ricker\";",
     "Signal cannot be decimated (2) more than its length (1) (sonars.receiver.decimate)",
     "file = \"imaging-sas-staves.h5\";", "file = \"none\";"},
    // ... a window that leaves one sample makes a one-sample pulse (1e-6 of half a 41-sample pulse) ...
    {"Gaussian window of one sample under decimation", "imaging.cfg", "signal = \"LFM\";",
     "signal = \"LFM\"; window = { model = \"Gaussian\"; gaussian_stddev = 1e-6; };",
     "Signal cannot be decimated (2) more than its length (1) (sonars.receiver.decimate)"},
    // ... a pulse longer than the listening window (2 x 20 m / 1500 m/s, 1066 samples at 40 kHz; one way
    // 80 m / 1500 m/s, 2133 samples, in the time series), of every kind ...
    {"LFM pulse longer than the listening window", "imaging-sas.cfg", "pulse_length = 0.001;",
     "pulse_length = 0.05;",
     "Signal - The pulse lasts 0.05 s (2001 samples at 40000 Hz), longer than the listening window of "
     "0.0266667 s (1066 samples); it must be shorter "
     "(sonars.projector.pulse_length, propagation.range_min, propagation.range_max)"},
    {"CW pulse longer than the time series' listening window", "time-series.cfg", "pulse_length = 0.002;",
     "pulse_length = 0.1; signal = \"CW\";",
     "Signal - The pulse lasts 0.1 s (4001 samples at 40000 Hz), longer than the listening window of "
     "0.0533333 s (2133 samples); it must be shorter "
     "(sonars.projector.pulse_length, propagation.range_min, propagation.range_max)",
     "signal = \"LFM\";", ""},
    {"user signal longer than the listening window", "imaging-sas.cfg", "signal = \"LFM\";",
     "signal = \"User\"; usersignal = { signal = [1.0, 0.0, 1.0, 0.0]; times = [0.0, 0.05]; };",
     "User transmit signal (sonars.projector.usersignal.signal, sonars.projector.usersignal.times) lasts"},
    // ... a path left to an outside driver when none drives the run ...
    {"path left to an outside driver", "imaging.cfg", "motion = \"Linear\";",
     "motion = \"User Path\"; path_api = true;",
     "Platform - platforms.path_api leaves the path to a program that places the platform before each ping, "
     "and this run has none: give the path in platforms.path or platforms.path_file (platforms.path_api)"},
    {"time-series receiver path left to an outside driver", "time-series.cfg",
     "motion = \"Stationary\";\n    position = [500.0, 0.0, 32.0];",
     "motion = \"User Path\"; path_api = true;\n    position = [500.0, 0.0, 32.0];",
     "Platform - platforms.receiver.path_api leaves the path to a program that places the platform before "
     "each ping, and this run has none: give the path in platforms.receiver.path or "
     "platforms.receiver.path_file (platforms.receiver.path_api)"},
    // ... and an eigenray receiver past the range the rays are traced to.
    {"eigenray receiver beyond the range maximum", "eigenray.cfg", "position = [500.0, 0.0, 25.0]",
     "position = [500000.0, 0.0, 25.0]",
     "Receiver - 500000 m from the projector, beyond the propagation's range maximum of 1000 m; the range "
     "maximum must reach the receiver (sonars.receiver.position, propagation.range_max)"},

    // Refusals of the simulation set-up name their keys.
    {"transmission-loss receiver below the floor", "tl-bellhop.cfg", "dimension = 2;",
     "dimension = 1; recv_depth = 150;",
     "Transmission Loss - Receiver depth of 150 m is outside the water column (0 m to 100 m) "
     "(tl.recv_depth)"},
    {"receiver gains of the wrong count", "imaging.cfg", "decimate = 2;",
     "decimate = 2; gains = [1.0, 1.0, 1.0];",
     "Receiver gains array length must be the 8 (the number of elements); 3 given (sonars.receiver.gains)"},
    {"receiver phases of the wrong count", "imaging.cfg", "decimate = 2;",
     "decimate = 2; phases = [0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0];",
     "Receiver phases array length must be the 8 (the number of elements); 9 given (sonars.receiver.phases)"},
    {"ping maps without the sea floor", "imaging-sas.cfg", "output = {",
     "visualization = { ping_files = true; };\noutput = {",
     "Bottom calculation must be enabled for visualization (visualization.ping_files; calc.bottom_reverb "
     "must be true)"},
    {"world viewer without the sea floor", "imaging-sas.cfg", "output = {",
     "visualization = { world_viewer = true; };\noutput = {",
     "Bottom calculation must be enabled for visualization (visualization.world_viewer; calc.bottom_reverb "
     "must be true)"},

    // A window parameter without its model is used for the default window or refused, never replaced.
    {"Tukey α above 1 without a window model", "imaging.cfg", "signal = \"LFM\";",
     "signal = \"LFM\"; window = { tukey_alpha = 5.0; };",
     "Signal Tukey window α key (sonars.projector.window.tukey_alpha) must be between 0 and 1"},
    {"Tukey α below 0 without a window model", "imaging.cfg", "signal = \"LFM\";",
     "signal = \"LFM\"; window = { tukey_alpha = -1.0; };",
     "Signal Tukey window α key (sonars.projector.window.tukey_alpha) must be between 0 and 1"},
    {"Kaiser α without a window model", "imaging.cfg", "signal = \"LFM\";",
     "signal = \"LFM\"; window = { kaiser_alpha = 3.0; };",
     "Signal - sonars.projector.window.kaiser_alpha is a parameter of the Kaiser window, but no window is "
     "chosen and the default is the Tukey window; choose the Kaiser window or remove the key "
     "(sonars.projector.window.kaiser_alpha, sonars.projector.window.model)"},

    // Values that ran away or crashed: bounded at set-up, naming the key.
    {"shadow-ray offset beyond any scene", "imaging.cfg", "output = {",
     "numerical = { occlusion = { ray_offset = 1e19; }; };\noutput = {",
     "Occlusion - Ray offset of 1e+19 m is above 20,000,000 m, the span of the largest scene "
     "(numerical.occlusion.ray_offset)"},
    {"sea-floor shadow-ray offset beyond any scene", "imaging.cfg", "output = {",
     "numerical = { occlusion = { bottom_ray_offset = 1e19; }; };\noutput = {",
     "Occlusion - Ray offset of 1e+19 m is above 20,000,000 m, the span of the largest scene "
     "(numerical.occlusion.bottom_ray_offset)"},
    {"target shadow-ray offset just beyond the bound", "imaging.cfg", "output = {",
     "numerical = { occlusion = { target_ray_offset = 20000001; }; };\noutput = {",
     "Occlusion - Ray offset of 20000001 m is above 20,000,000 m, the span of the largest scene "
     "(numerical.occlusion.target_ray_offset)"},
    {"Taylor n̄ of 1000", "imaging.cfg", "signal = \"LFM\";",
     "signal = \"LFM\"; window = { model = \"Taylor\"; taylor_dbdown = 30.0; taylor_nbar = 1000; };",
     "Signal - Taylor window nbar of 1000 is outside 1 to 100 (sonars.projector.window.taylor_nbar)"},
    {"Taylor n̄ of 2e9", "imaging.cfg", "signal = \"LFM\";",
     "signal = \"LFM\"; window = { model = \"Taylor\"; taylor_dbdown = 30.0; taylor_nbar = 2000000000; };",
     "Signal - Taylor window nbar of 2000000000 is outside 1 to 100 (sonars.projector.window.taylor_nbar)"},
    // 0 to 40 m by 0.5 m (81 ranges) over the 20 m water column by 10 µm: 20 / 1e-5 falls just short of
    // 2,000,000 in floating point, so 1,999,999 steps and 2,000,000 depths, as the table would lay them.
    {"2-D eigenray depth step", "imaging.cfg", "depth_inc = 0.5;", "depth_inc = 1e-5;",
     "Imaging simulation - The 2-D eigenray table of 81 ranges x 2,000,000 depths has 162,000,000 cells; at "
     "most 1,000,000 (propagation.depth_inc, propagation.range_inc, propagation.range_max, "
     "propagation.eigenrays)",
     "eigenrays = \"1D\";", "eigenrays = \"2D\";"},

    // What would fail after the pings: the ping whose receive window first lies off the map, 181 of 200
    // (180 were computed before the run failed): the track runs north from y = 0 by 0.25 m, and the
    // window reaches about sqrt(40^2 - 10^2) = 38.7 m around the sonar; from y = 45 m on its southern
    // edge, out to whole cells of 0.25 m, lies past the map's north edge (y = 6 m).
    {"track leaving the bathymetry", "imaging.cfg", "num_pings = 8;",
     "num_pings = 200; position = [0.0, 0.0, 10.0];",
     "Bottom reverberation - The receive window of ping 181 at (0, 45, 10) m reaches x -38.7169 to 38.7169 "
     "m, "
     "y 6.28308 to 83.7169 m, outside the bathymetry's x -10 to 40 m, y -6 to 6 m (platforms.position, "
     "platforms.depth, platforms.bearing, platforms.speed, platforms.dping, platforms.num_pings, "
     "propagation.range_max, environment.bottom.bathymetry.xmin, environment.bottom.bathymetry.xmax, "
     "environment.bottom.bathymetry.ymin, environment.bottom.bathymetry.ymax)"},
    {"one ping whose window lies off the bathymetry", "imaging.cfg", "num_pings = 8;",
     "num_pings = 1; position = [0.0, 45.0, 10.0];",
     "Bottom reverberation - The receive window of ping 1 at (0, 45, 10) m reaches"},
    // The projector 400 m ahead of the vehicle, which heads north from (0, 0, 10): the window is
    // centred 400 m north of the track, and the offset is named first.
    {"projector offset off the bathymetry", "imaging.cfg", "num_pings = 8;", "num_pings = 1;",
     "Bottom reverberation - The receive window of ping 1 at (0, 400, 10) m reaches x -38.7169 to 38.7169 m, "
     "y 361.283 to 438.717 m, outside the bathymetry's x -10 to 40 m, y -6 to 6 m "
     "(sonars.projector.position, "
     "platforms.depth,",
     "signal = \"LFM\";", "signal = \"LFM\"; position = [400.0, 0.0, 0.0];"},

    // Advice that is the bound: what it says is taken (AdvisedValuesAreTaken).
    {"transmission-loss range at the grid's edge", "tl-bellhop.cfg", "range_max = \"5 km\";",
     "range_max = 10000.0;",
     "Simulation - Attempt to propagate past grid: 10 km ≥ 10 km; the range maximum must be below 10 km "
     "(propagation.range_max)"},
    {"AGC power of 0", "imaging-sas.cfg", "agc = false;", "agc = true; agcparams = { power = 0.0; };",
     "Sim image - AGC power of 0 is outside 0 (excluded) to 4 (postprocess.agcparams.power)"},
    {"exponential window of no samples", "imaging.cfg", "signal = \"LFM\";",
     "signal = \"LFM\"; window = { model = \"Exponential\"; exponential_tau = 0.0; };",
     "Signal - Exponential window τ of 0 samples must be at least 1 "
     "(sonars.projector.window.exponential_tau)"},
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

// Every regular file of `folder` (not below it) with its content.
std::map<std::string, std::string> FolderFiles(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    {
        if (entry.is_regular_file())
            files[entry.path().filename().string()] = ReadWhole(entry.path());
    }
    return files;
}

// Each mistyped value is a test of its own, so that the whole-program shards share its runs.
namespace
{
class MistypedValue : public testing::TestWithParam<SBoundCase>
{
};
} // namespace

TEST_P(MistypedValue, EndsWithItsExitCodeNamingTheKey)
{
    const SBoundCase& c = GetParam();
    // Bellhop's cases reach their keys only when the program is found: a run without it ends first.
    const SBellhopFolder bellhop;
    TempFolder tmp;
    const std::string text = MistypedExample(c);
    ASSERT_FALSE(text.empty()) << "the example no longer holds " << c.m_From;
    tmp.Write("run.cfg", text);
    WriteNanPulse(tmp.path() / "pulse.wav");
    for (const auto& [name, content] : c.m_Files)
    {
        if (std::string(name).ends_with('/'))
            fs::create_directories(tmp.path() / name);
        else
            tmp.Write(name, content);
    }
    const std::map<std::string, std::string> before = FolderFiles(tmp.path());
    const auto run = RunProgram({"run.cfg"}, tmp.path(), {{"BELLHOP_PATH", bellhop.m_Bin.str()}});
    EXPECT_EQ(run.m_ExitCode, c.m_ExitCode);
    EXPECT_TRUE(Contains(run.m_Stdout + run.m_Stderr, c.m_Message)) << run.m_Stdout << run.m_Stderr;
    // Nothing is left behind but the log, and every file the run read is as it was.
    for (const auto& [name, content] : FolderFiles(tmp.path()))
    {
        const auto found = before.find(name);
        if (found == before.end())
            EXPECT_TRUE(name.ends_with(".log") || name == "TALVLogFile.txt") << name << " was written";
        else
            EXPECT_EQ(content, found->second) << name << " was changed";
    }
    for (const auto& [name, content] : before)
        EXPECT_TRUE(fs::exists(tmp.path() / name)) << name << " was removed";
}

namespace
{
// A case's test is named by its words, each character that may not stand in a test's name an underscore.
std::string MistypedValueName(const testing::TestParamInfo<SBoundCase>& info)
{
    std::string name = info.param.m_Name;
    for (char& c : name)
    {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(SetUpBounds, MistypedValue, testing::ValuesIn(kBoundCases), MistypedValueName);

// The largest array allowed, in a run whose image could not be written: refused from the keys, before
// any element is made or logged (making and logging 65536 elements takes a minute).
TEST(SetUpBounds, AnImageTooLargeIsRefusedBeforeTheElementsAreMade)
{
    TempFolder tmp;
    const std::string text = Replaced(ReadWhole(fs::path(TALV_SOURCE_DIR) / "examples" / "imaging-sas.cfg"),
                                      "num_elem_hor = 16;", "num_elem_hor = 65536;");
    ASSERT_FALSE(text.empty());
    tmp.Write("run.cfg", text);
    const auto run = RunProgram({"run.cfg"}, tmp.path());
    EXPECT_EQ(run.m_ExitCode, 4);
    const std::string log = ReadWhole(tmp.path() / "imaging-sas.log");
    // 64 pings x 65536 elements x 533 samples (2 x 20 m / 1500 m/s at 40 kHz, 1066 samples, decimated
    // by 2): 2235564032 pixels of 8 bytes.
    EXPECT_TRUE(Contains(log, "Imaging simulation - The image of 2.23556e+09 pixels would write 16.7 GB"))
        << log;
    EXPECT_FALSE(Contains(log, "Receiver element #")) << "no element was made";
    EXPECT_FALSE(Contains(log, "Receiver beamwidths")) << "the receiver array was not made";
    EXPECT_TRUE(Contains(log, "Running simulation failed"));
}

// A pipe named as a configuration, in a folder run or as a merged file would be waited on for ever:
// it is refused, named, without being opened. Should it be opened, the guard's writer ends the wait
// and the test fails instead of hanging.
TEST(SetUpBounds, PipesGivenAsConfigurationsAreRefusedUnread)
{
    const std::string notRegular = " is not a regular file (a pipe or a device is not read)";
    struct SPipeCase
    {
        const char* m_Name;
        const char* m_Pipe;     // the pipe's name in the folder
        const char* m_Argument; // what the program is given
        bool m_bExtra;          // run.cfg, the ray-trace example, merges the pipe
    };
    const SPipeCase cases[] = {
        {"configuration", "run.cfg", "run.cfg", false},
        {"folder run", "batch/a.cfg", "batch", false},
        {"merged file", "extra.cfg", "run.cfg", true},
    };
    for (const SPipeCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        TempFolder tmp;
        fs::create_directory(tmp.path() / "batch");
        const talv::test::FifoGuard pipe(tmp.path() / c.m_Pipe);
        ASSERT_TRUE(pipe.Made());
        if (c.m_bExtra)
            tmp.Write("run.cfg", ReadWhole(fs::path(TALV_SOURCE_DIR) / "examples" / "ray-trace.cfg") +
                                     "\nconfig = { extra = \"extra.cfg\"; };\n");
        const auto run = RunProgram({c.m_Argument}, tmp.path());
        // Whether a merged file that fails ends the run as a configuration that cannot be loaded or
        // as a set-up that fails is the merge's own matter; either way the run does not go on.
        if (c.m_bExtra)
            EXPECT_NE(run.m_ExitCode, 0);
        else
            EXPECT_EQ(run.m_ExitCode, 2);
        EXPECT_TRUE(
            Contains(run.m_Stdout + run.m_Stderr, fs::path(c.m_Pipe).filename().string() + notRegular))
            << run.m_Stdout << run.m_Stderr;
        EXPECT_FALSE(pipe.Unblocked());
    }
}

// What a run asks of Bellhop as a whole is bounded before the program starts, and the program itself
// by a wall-clock limit: the Bellhop example with one value changed.
TEST(SetUpBounds, BellhopTotalsAndTimeLimitEndWithExit4NamingTheKey)
{
    struct SBellhopCase
    {
        const char* m_Name;
        const char* m_From;
        const char* m_To;
        const char* m_Message;
        const char* m_Mode;
    };
    const SBellhopCase cases[] = {
        {"transmission-loss file", "depth_inc = 1.0;", "depth_inc = 1e-4;",
         "depths x 501 ranges would write a transmission-loss file of", "good"},
        {"integration steps", "angle_inc = 0.2;", "angle_inc = 0.00001;",
         "integration steps; at most 1,000,000,000 (propagation.angle_inc, propagation.range_max, "
         "propagation.range_inc)",
         "good"},
        {"range step past the span", "range_inc = 10.0;", "range_inc = 100000000.0;",
         "Propagation - range step of 1e+08 m is larger than the span of 0 m to 5000 m "
         "(propagation.range_inc)",
         "good"},
        {"program past its time", "beams = \"Gaussian\";", "beams = \"Gaussian\"; time_limit = 1.0;",
         "Bellhop - ended after 1 s, its time limit (propagation.bellhop.time_limit)", "hang"},
        {"time limit written as a word", "beams = \"Gaussian\";",
         "beams = \"Gaussian\"; time_limit = \"soon\";",
         "Configuration file - propagation.bellhop.time_limit = \"soon\" is given but cannot be read",
         "good"},
    };
    const SBellhopFolder bellhop;
    for (const SBellhopCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        TempFolder tmp;
        const std::string text =
            Replaced(ReadWhole(fs::path(TALV_SOURCE_DIR) / "examples" / "tl-bellhop.cfg"), c.m_From, c.m_To);
        ASSERT_FALSE(text.empty()) << "the example no longer holds " << c.m_From;
        tmp.Write("run.cfg", text);
        const auto run =
            RunProgram({"run.cfg"}, tmp.path(),
                       {{"BELLHOP_PATH", bellhop.m_Bin.str()}, {"TALV_BELLHOP_STANDIN_MODE", c.m_Mode}});
        EXPECT_EQ(run.m_ExitCode, 4);
        const std::string log = ReadWhole(tmp.path() / "tl-bellhop.log");
        EXPECT_TRUE(Contains(log, c.m_Message)) << log;
        EXPECT_FALSE(fs::exists(tmp.path() / "tl-bellhop.shd"));
        if (std::string(c.m_Mode) == "hang")
        {
            // The stopped program had begun its result: it does not land; the inputs and the report
            // stay for diagnosis, and the log names them.
            for (const char* kept : {"tl-bellhop.env", "tl-bellhop.bty", "tl-bellhop.brc", "tl-bellhop.prt"})
                EXPECT_TRUE(fs::exists(tmp.path() / kept)) << kept;
            EXPECT_TRUE(Contains(log, "Bellhop - tl-bellhop.shd of the failed run is not written (an earlier "
                                      "file of that name is left as it was); kept for diagnosis: "
                                      "tl-bellhop.env, tl-bellhop.bty, tl-bellhop.brc, tl-bellhop.prt"))
                << log;
        }
    }
}

// A time series whose eigenray search is stopped by the Bellhop time limit leaves neither the output
// file made at set-up nor Bellhop's unfinished arrivals file; Bellhop's inputs and report stay.
TEST(SetUpBounds, TimeSeriesStoppedByTheBellhopTimeLimitLeavesNoOutput)
{
    const SBellhopFolder bellhop;
    TempFolder tmp;
    const std::string text =
        Replaced(ReadWhole(fs::path(TALV_SOURCE_DIR) / "examples" / "time-series.cfg"),
                 "model = \"Geometric\";", "model = \"Bellhop\"; bellhop = { time_limit = 1.0; };");
    ASSERT_FALSE(text.empty());
    tmp.Write("run.cfg", text);
    const auto run =
        RunProgram({"run.cfg"}, tmp.path(),
                   {{"BELLHOP_PATH", bellhop.m_Bin.str()}, {"TALV_BELLHOP_STANDIN_MODE", "hang"}});
    EXPECT_EQ(run.m_ExitCode, 4);
    const std::string log = ReadWhole(tmp.path() / "time-series.log");
    EXPECT_TRUE(Contains(log, "Bellhop - ended after 1 s, its time limit (propagation.bellhop.time_limit)"))
        << log;
    EXPECT_FALSE(fs::exists(tmp.path() / "time-series.h5"));
    EXPECT_TRUE(Contains(log, "Time series simulation - time-series.h5 was not written")) << log;
    EXPECT_FALSE(fs::exists(tmp.path() / "Bellhop-Eigenray.arr"));
    for (const char* kept : {"Bellhop-Eigenray.env", "Bellhop-Eigenray.brc", "Bellhop-Eigenray.prt"})
        EXPECT_TRUE(fs::exists(tmp.path() / kept)) << kept;
    EXPECT_TRUE(
        Contains(log, "Bellhop - Bellhop-Eigenray.arr of the failed run is not written (an earlier file of "
                      "that name is left as it was); kept for diagnosis: Bellhop-Eigenray.env, "
                      "Bellhop-Eigenray.brc, Bellhop-Eigenray.prt"))
        << log;
}

// A path sets the ping count as a count given does, and is held to the same bound, naming the key that
// holds it: a path file of 1,000,001 poses is refused before any ping, whatever the staves' form, and
// a shorter path whose staves would not fit in memory names the path, not `num_pings`, which is not given.
TEST(SetUpBounds, APathOfMorePosesThanPingsAllowedIsRefusedNamingItsKey)
{
    // Poses 10 µm apart along y, 10 m deep, heading north: the track stays over the example's map.
    const auto writePath = [](const fs::path& file, int poses)
    {
        std::ofstream out(file);
        for (int i = 0; i < poses; ++i)
            out << "0 " << i * 1e-5 << " 10 0 0 90\n";
    };
    const struct
    {
        const char* m_Name;
        int m_Poses;
        const char* m_Output;
        std::vector<std::pair<const char*, const char*>> m_Edits;
        const char* m_Message;
    } cases[] = {
        {"1,000,001 poses, text staves",
         1000001,
         "staves.txt",
         {},
         "Platform - 1,000,001 pings; at most 1,000,000 (platforms.path_file)"},
        {"1,000,001 poses, HDF5 staves",
         1000001,
         "staves.h5",
         {},
         "Platform - 1,000,001 pings; at most 1,000,000 (platforms.path_file)"},
        // 1000 pings of 8 staves of 233,334 samples at 10 MHz after decimation by 2: 30 GB.
        {"1000 poses, HDF5 staves too large to hold",
         1000,
         "staves.h5",
         {{"sample_frequency = 40000.0", "sample_frequency = 10000000.0"}},
         "(platforms.path_file, sonars.projector.num_elem_hor, sonars.receiver.num_elem_hor"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        TempFolder tmp;
        std::string text = ReadWhole(fs::path(TALV_SOURCE_DIR) / "examples" / "imaging.cfg");
        const std::string output = std::string("file = \"") + c.m_Output + "\";";
        std::vector<std::pair<const char*, const char*>> edits{
            {"motion = \"Linear\";", "motion = \"User Path\"; path_file = \"track.txt\";"},
            {"num_pings = 8;", ""},
            {"file = \"imaging-staves.h5\";", output.c_str()}};
        edits.insert(edits.end(), c.m_Edits.begin(), c.m_Edits.end());
        for (const auto& [from, to] : edits)
        {
            text = Replaced(text, from, to);
            ASSERT_FALSE(text.empty()) << "the example no longer holds " << from;
        }
        tmp.Write("run.cfg", text);
        writePath(tmp.path() / "track.txt", c.m_Poses);
        const auto run = RunProgram({"run.cfg"}, tmp.path());
        EXPECT_EQ(run.m_ExitCode, 4);
        const std::string log = ReadWhole(tmp.path() / "imaging.log");
        EXPECT_TRUE(Contains(log, c.m_Message)) << log;
        EXPECT_FALSE(Contains(log, "platforms.num_pings")) << log;
        EXPECT_FALSE(Contains(log, "* Pinged at")) << "no ping was computed";
        EXPECT_FALSE(fs::exists(tmp.path() / c.m_Output));
    }
}

// What a refusal advises is taken: the bound it says is the one held. Each run ends 0 with the value just
// inside the bound (the examples shortened to one or two pings).
TEST(SetUpBounds, AdvisedValuesAreTaken)
{
    struct STakenCase
    {
        const char* m_Name;
        const char* m_Example;
        std::vector<std::pair<const char*, const char*>> m_Edits;
    };
    const STakenCase cases[] = {
        // "must be below 10km": 9999 m is below it.
        {"transmission-loss range below the grid's edge",
         "tl-bellhop.cfg",
         {{"range_max = \"5 km\";", "range_max = 9999.0;"}}},
        // "outside 0 (excluded) to 4": a power just above 0.
        {"AGC power just above 0",
         "imaging-sas.cfg",
         {{"agc = false;", "agc = true; agcparams = { power = 0.01; };"},
          {"num_pings = 64;", "num_pings = 2;"}}},
        // "must be at least 1": a window τ of 1 sample.
        {"exponential window of one sample",
         "imaging.cfg",
         {{"signal = \"LFM\";",
           "signal = \"LFM\"; window = { model = \"Exponential\"; exponential_tau = 1.0; };"},
          {"num_pings = 8;", "num_pings = 1;"}}},
        // A pulse of as many samples as the window holds (1066 at 40 kHz over 26.67 ms; 26.64 ms takes
        // floor(1065.6) + 1 samples), without decimation or an image.
        {"pulse as long as the listening window",
         "imaging-sas.cfg",
         {{"pulse_length = 0.001;", "pulse_length = 0.02664;"},
          {"num_pings = 64;", "num_pings = 1;"},
          {"beamform = true;", "beamform = false;"},
          {"matchedfilter = true;", "matchedfilter = false;"},
          {"decimate = 2;", "decimate = 1;"}}},
        // The largest shadow-ray offsets: the rays start beyond the scene and find nothing in the way.
        {"shadow-ray offsets at the span of the largest scene",
         "imaging.cfg",
         {{"output = {", "numerical = { occlusion = { ray_offset = 2e7; target_ray_offset = 20000000; }; };\n"
                         "output = {"},
          {"num_pings = 8;", "num_pings = 1;"}}},
        // "outside 1 to 100": the largest n̄.
        {"Taylor window of n̄ 100",
         "imaging.cfg",
         {{"signal = \"LFM\";",
           "signal = \"LFM\"; window = { model = \"Taylor\"; taylor_dbdown = 300.0; taylor_nbar = 100; };"},
          {"num_pings = 8;", "num_pings = 1;"}}},
        // The last ping before the window leaves the map: the southern edge of its window, y = 44.75 -
        // 38.7 = 6.03 m, out to whole cells of 0.25 m, is the map's north edge (y = 6 m).
        {"one ping whose window still reaches the bathymetry",
         "imaging.cfg",
         {{"num_pings = 8;", "num_pings = 1; position = [0.0, 44.75, 10.0];"}}},
    };
    const SBellhopFolder bellhop;
    for (const STakenCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        TempFolder tmp;
        std::string text = ReadWhole(fs::path(TALV_SOURCE_DIR) / "examples" / c.m_Example);
        for (const auto& [from, to] : c.m_Edits)
        {
            text = Replaced(text, from, to);
            ASSERT_FALSE(text.empty()) << "the example no longer holds " << from;
        }
        tmp.Write("run.cfg", text);
        const auto run = RunProgram({"run.cfg"}, tmp.path(), {{"BELLHOP_PATH", bellhop.m_Bin.str()}});
        EXPECT_EQ(run.m_ExitCode, 0) << run.m_Stdout << run.m_Stderr;
    }
}
