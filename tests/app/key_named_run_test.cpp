// What a user reads when a key's value cannot be taken, as the real program says it: one refusal naming
// the key (and the range, the form or the reason), the name given in quotes; keys of a group given in
// part named as not used; and the element positions of a user path written as a straight track's.

#include "FilesBeside.h"
#include "HdfMatrix.h"
#include "ProgramRunner.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using talv::test::CaseName;
using talv::test::Contains;
using talv::test::EditedExample;
using talv::test::ErrorEntries;
using talv::test::ExampleEdits;
using talv::test::NoiseFile;
using talv::test::QuickImagingEdits;
using talv::test::ReadRealMatrix;
using talv::test::ReadWhole;
using talv::test::RefusalEntries;
using talv::test::RunProgram;
using talv::test::RunWithFiles;
using talv::test::SProgramResult;
using talv::test::TempFolder;
using talv::test::UserPath;
using talv::test::UserTimesFile;

namespace
{

// The imaging example cut to one ping without the sea floor's echoes, with the edits made after.
std::string QuickImaging(const ExampleEdits& edits)
{
    // The caller's edits go through QuickImagingEdits first, and EditedExample then applies the
    // combined list to the text of imaging.cfg. An edit whose left-hand text is not in the example
    // shows up as an empty string, which is why the callers assert that the result is not empty
    // before they start a run.
    return EditedExample("imaging.cfg", QuickImagingEdits(edits));
}

// The second target of the example (a sphere) becomes a 3-D model read from `file`.
ExampleEdits ModelTarget(const std::string& file)
{
    // An edit is a pair: the text to find and the text to put in its place. The file name is
    // pasted between the quotes as it is, so it should hold no quote or backslash. For "empty.obj"
    // the target then reads model = "Model3D"; filename = "empty.obj"; and its refusals name
    // targets.target2.filename.
    return {{"model = \"Sphere\";", "model = \"Model3D\"; filename = \"" + file + "\";"}};
}

using SFile = talv::test::SFileBeside;

// One value the run cannot take: the example's edits, the files beside it, and the one refusal the user
// reads (its whole text). The example is the quick imaging run unless another is named.
struct SKeyCase
{
    // CaseName turns this into the last part of the test's name, and GoogleTest wants those names
    // unique within a suite. Two rows therefore need kinds that still differ once converted.
    const char* m_Kind;
    // Each left-hand text must be spelled as the example spells it. In a quick imaging row it has
    // to match what the quick edits leave behind, because the row's own edits come after them;
    // num_pings = 1; is such a text.
    ExampleEdits m_Edits;
    // Pairs of a name and its contents, put in the run's folder. A name ending in a slash, such as
    // "afolder/" or "models/", stands for a folder, while "empty.obj" with empty contents is an
    // empty file. The rows about a missing file leave this list empty although their edits name a
    // file.
    std::vector<SFile> m_Files;
    // Compared as a whole, so a changed word, blank or key path fails the row. The literals in the
    // table are split only for width and the compiler joins them: "0 " "m " "or more" reads as 0 m
    // or more. The mark <run> stands for the run's folder, whose path is known only when the test
    // runs.
    std::string m_Refusal;
    // Null selects the quick imaging run. A name such as "time-series.cfg" goes straight to
    // EditedExample, without the quick edits, so that example runs as it stands apart from the
    // row's own changes. The default lets a row stop after its refusal.
    const char* m_Example = nullptr;
};

// The sea floor's echoes back on, which read the floor's height field, with the edits made after.
ExampleEdits WithFloor(const ExampleEdits& edits)
{
    // The switch for the floor's echoes is put first and the caller's edits follow in their own
    // order. Rows about the floor's grid or shape need it, since without the echoes the height
    // field they spoil would not be read and there would be nothing to refuse.
    ExampleEdits all = {{"bottom_reverb = false;", "bottom_reverb = true;"}};
    all.insert(all.end(), edits.begin(), edits.end());
    return all;
}

// The sea floor of the imaging example as a generated height field of `model` with `keys` beside it.
ExampleEdits FloorModel(const std::string& model, const std::string& keys = {})
{
    // Only the opening of the bathymetry group is replaced, so the grid keys that follow in the
    // example, such as dx and xmin, stay in the group. FloorModel("Sine") therefore gives a sine
    // floor with a sound grid but no sine group, and the refusal is about sine.height. Text passed
    // as `keys` must close its own entries with semicolons, as in infile = "map.txt"; because the
    // rest of the group follows it directly.
    return WithFloor(
        {{"bathymetry = { model = \"Flat\";", "bathymetry = { model = \"" + model + "\"; " + keys}});
}

// The sizes of target1 as the example writes them, used as the left-hand text of an edit. It has
// to follow the example's spelling and spacing exactly, or the edit finds nothing. A row replaces
// all three sizes at once, which lets it spoil one, such as the width, and keep the other two
// valid.
const char* const kBox = "width = 1.0; height = 1.0; depth = 1.0;";

// The receiver's elements placed by the element file `file`.
ExampleEdits ElementFile(const std::string& file)
{
    // The model changes together with the file's name, because the element file belongs to the
    // user-defined model. The extension matters as well as the contents: "elems.csv" holds a
    // well-formed line of five numbers and is still refused, since only .txt files are accepted.
    return {
        {"model = \"Linear Rectangular\";", "model = \"User Rectangular\"; elem_file = \"" + file + "\";"}};
}

// The projector's element of a beam pattern of the user's, `keys` beside it.
ExampleEdits UserElements(const std::string& keys)
{
    // `keys` lands inside the projector's group, so a beampattern group given here is reported
    // under sonars.projector.beampattern. The pattern can come from a file or from keys, and the
    // same fault reads differently: a reversed angle range in a file names the file and the
    // filename key, while one written in keys names the four keys that make up the pattern.
    return {{"model = \"Single Rectangular\";", "model = \"Single User\"; " + keys}};
}

// The table is built on the first call and kept for the rest of the program. The range of
// parameters, the test names and the test body all read this one vector, so an index means the
// same row in each of them.
const std::vector<SKeyCase>& KeyCases()
{
    static const std::vector<SKeyCase> cases = {
        {"cross resolution of 0",
         WithFloor({{"reverb_mode = \"accurate\";", "reverb_mode = \"fast\"; cross_res = 0.0;"}}),
         {},
         "Imaging simulation - Bottom cross resolution must be > 0 (0 given) (environment.bottom.cross_res)"},
        {"sound-speed dimension 2",
         {{"ssp = { ssp = 1500.0; };", "ssp = { dimension = 2; ssp = 1500.0; };"}},
         {},
         "SSP dimension out of bounds - 2 given; 0 (one sound speed) or 1 (a profile) "
         "(environment.ssp.dimension)"},
        {"sound-speed dimension -1",
         {{"ssp = { ssp = 1500.0; };", "ssp = { dimension = -1; ssp = 1500.0; };"}},
         {},
         "SSP dimension out of bounds - -1 given; 0 (one sound speed) or 1 (a profile) "
         "(environment.ssp.dimension)"},
        {"negative bottom ray offset",
         {{"calc = {", "numerical = { occlusion = { bottom_ray_offset = -0.001; }; };\ncalc = {"}},
         {},
         "Config file - Value of -0.001 in numerical.occlusion.bottom_ray_offset is invalid; an offset is 0 "
         "m "
         "or more (numerical.occlusion.bottom_ray_offset)"},
        {"negative target ray offset",
         {{"calc = {", "numerical = { occlusion = { target_ray_offset = -0.001; }; };\ncalc = {"}},
         {},
         "Config file - Value of -0.001 in numerical.occlusion.target_ray_offset is invalid; an offset is 0 "
         "m "
         "or more (numerical.occlusion.target_ray_offset)"},
        {"resampled floor of squares of 0 m",
         {{"calc = {",
           "numerical = { occlusion = { resample_bathymetry = true; bathymetry_min_size = 0.0; }; "
           "};\ncalc = {"}},
         {},
         "Embree - Bathymetry resize limit in numerical.occlusion.bathymetry_min_size must be >0 - 0 m "
         "given (numerical.occlusion.bathymetry_min_size)"},
        {"path file that is a folder",
         UserPath("afolder"),
         {{"afolder/", ""}},
         "Motion file - afolder is a folder, not a path file (platforms.path_file)"},
        {"path file of words",
         UserPath("track.txt"),
         {{"track.txt", "start at the pier\n"}},
         "Motion file - Error reading line number 1 of \"track.txt\": a line holds six numbers, x, y and "
         "depth "
         "in m, roll, pitch and yaw in degrees; \"start\" is not a number (platforms.path_file)"},
        {"path file of five columns",
         UserPath("track.txt"),
         {{"track.txt", "0 0 10 0 0 90\n0 0.25 10 0 0\n"}},
         "Motion file - Error reading line number 2 of \"track.txt\": a line holds six numbers, x, y and "
         "depth "
         "in m, roll, pitch and yaw in degrees, not 5 words (platforms.path_file)"},
        {"path file with a depth above the surface",
         UserPath("track.txt"),
         {{"track.txt", "\n0 0 -10 0 0 90\n"}},
         "Motion file - Invalid value(s) in line number 2 of \"track.txt\": the depth (third number) is "
         "below "
         "0 m (platforms.path_file)"},
        {"path file without a pose",
         UserPath("track.txt"),
         {{"track.txt", "\n\n"}},
         "Motion file - \"track.txt\" holds no pose: a path file holds one pose a line "
         "(platforms.path_file)"},
        {"missing path file",
         UserPath("no-such-track.txt"),
         {},
         "Motion file - \"no-such-track.txt\" does not exist (platforms.path_file)"},
        {"model file of text",
         ModelTarget("notamodel.obj"),
         {{"notamodel.obj", "this is not a model\n"}},
         "Target model 3D - No triangles found in \"notamodel.obj\": it is not a model file, or a model of "
         "lines "
         "and points only (targets.target2.filename)"},
        {"picture named as a model",
         ModelTarget("picture.stl"),
         {{"picture.stl", "\x89PNG\r\n\x1a\n0000000000000000"}},
         "Model reader - Error parsing \"picture.stl\": no model the importer reads is in it "
         "(targets.target2.filename)"},
        {"empty model file",
         ModelTarget("empty.obj"),
         {{"empty.obj", ""}},
         "Model reader - Error parsing \"empty.obj\": the file is empty (targets.target2.filename)"},
        {"model file that is a folder",
         ModelTarget("models"),
         {{"models/", ""}},
         "Model reader - Error parsing \"models\": it is a folder, not a model file "
         "(targets.target2.filename)"},
        {"missing model file",
         ModelTarget("missing.obj"),
         {},
         "Target model 3D - Invalid filename: \"missing.obj\" is not in the working folder (<run>), and no "
         "model folder is set (talvorin_options.model_folder) (targets.target2.filename)"},
        {"3-D model written with a blank",
         {{"model = \"Sphere\";", "model = \"Model 3D\";"}},
         {},
         "Target model 3D - Must set a valid filename (targets.target2.filename)"},
        // A stray blank shows between the quotes.
        {"bottom model with a trailing blank",
         {{"model = \"TR9407\";\n    type", "model = \"TR9407 \";\n    type"}},
         {},
         "Bottom model \"TR9407 \" does not exist. Valid models are BOUNCE, Dead, Lambertian, Mirror, SSA "
         "Continuous, SSA, TR9407 Continuous, and TR9407 (environment.bottom.model); did you mean "
         "\"TR9407\"?"},
        {"sediment with a trailing blank",
         {{"type = \"Fine Sand\";", "type = \"Fine Sand \";"}},
         {},
         "Bottom - Type \"Fine Sand \" does not exist (environment.bottom.type); the types are \"Rough "
         "Rock\", "
         "\"Rock\", \"Cobble\", \"Sandy Gravel\", \"Very Coarse Sand\", \"Muddy Sandy Gravel\", \"Coarse "
         "Sand\", \"Gravelly Muddy Sand\", \"Medium Sand\", \"Muddy Gravel\", \"Fine Sand\", \"Muddy Sand\", "
         "\"Very Fine Sand\", \"Clayey Sand\", \"Coarse Silt\", \"Sandy Silt\", \"Medium Silt\", \"Sandy "
         "Mud\", "
         "\"Fine Silt\", \"Sandy Clay\", \"Very Fine Silt\", \"Silty Clay\", \"Clay\"; did you mean \"Fine "
         "Sand\"?"},
        // Values refused in the part's own words, the key after them.
        {"platform at the surface",
         {{"depth = 10.0;", "depth = 0.0;"}},
         {},
         "Controller - Cannot set vehicle depth <= 0 (a depth of 0 m) (platforms.depth)"},
        {"platform altitude of the water depth",
         {{"depth = 10.0;", "altitude = 20.0;"}},
         {},
         "Controller - Cannot set vehicle depth <= 0 (a depth of 0 m) (platforms.altitude)"},
        {"water depth of 0",
         {{"depth = 20.0;", "depth = 0.0;"}},
         {},
         "Grid - Water depth must be positive (0 m given) (environment.bottom.depth)"},
        {"floor grid without dx",
         WithFloor({{"dx = 0.25; dy", "dy"}}),
         {},
         "Bathymetry - Missing or bad dimension parameters - missing (environment.bottom.bathymetry.dx)"},
        {"floor grid step of 0",
         WithFloor({{"dx = 0.25; dy", "dx = 0.0; dy"}}),
         {},
         "Bathymetry - Missing or bad dimension parameters - 0 m given; above 0 m "
         "(environment.bottom.bathymetry.dx)"},
        {"floor grid of no width",
         WithFloor({{"xmin = -10.0;", "xmin = 40.0;"}}),
         {},
         "Bathymetry - Missing or bad dimension parameters - xmin and xmax are both 40 m "
         "(environment.bottom.bathymetry.xmin, environment.bottom.bathymetry.xmax)"},
        {"sine floor without its sine",
         FloorModel("Sine"),
         {},
         "Bathymetry - Sinusoid parameters not set (environment.bottom.bathymetry.sine.height)"},
        {"sine floor of wavelength 0",
         FloorModel("Sine", "sine = { height = 0.1; wavelength = 0.0; };"),
         {},
         "Bathymetry sine - Wavelength must be > 0 (0 m given) "
         "(environment.bottom.bathymetry.sine.wavelength)"},
        {"Perlin floor without its keys",
         FloorModel("Perlin"),
         {},
         "Bathymetry - Perlin noise bathymetry parameters not set "
         "(environment.bottom.bathymetry.perlin.height)"},
        {"sphere without a radius",
         {{"radius = 0.75;", ""}},
         {},
         "Sphere - Invalid or missing radius (targets.target2.radius)"},
        {"sphere of radius 0",
         {{"radius = 0.75;", "radius = 0.0;"}},
         {},
         "Sphere - Invalid or missing radius (0 m given; above 0 m) (targets.target2.radius)"},
        {"box of width 0",
         {{kBox, "width = 0.0; height = 1.0; depth = 1.0;"}},
         {},
         "Box dimensions must all be positive (0 m given) (targets.target1.width)"},
        {"torus inside out",
         {{"model = \"Sphere\";", "model = \"Torus\"; inner_radius = 2.0; outer_radius = 1.0;"}},
         {},
         "Torus - Outer radius must be larger than inner (1 m, inner 2 m) (targets.target2.outer_radius)"},
        {"facets of size 0",
         {{kBox, "width = 1.0; height = 1.0; depth = 1.0; subdivide = true; maxfacetsize = 0.0;"}},
         {},
         "Target - Attempted to set out of range subdivision value (0 m given; above 0 m) "
         "(targets.target1.maxfacetsize)"},
        {"target without a z reference",
         {{"zref = \"bottom\";", ""}},
         {},
         "Target position must be set with z reference (targets.target1.zref)"},
        {"point without a target strength",
         {{"model = \"Sphere\";", "model = \"Point\";"}},
         {},
         "Point - Invalid or missing target strength (targets.target2.ts)"},
        {"no motion",
         {{"motion = \"Linear\";", ""}},
         {},
         "Configuration file - No motion type specified (platforms.motion); the motions are \"Linear\", "
         "\"Stationary\", \"User Path\""},
        {"no sound speed",
         {{"ssp = { ssp = 1500.0; };", "ssp = { };"}},
         {},
         "Depth and sound speed must be specified (environment.ssp.ssp)"},
        {"profile of one depth",
         {{"ssp = { ssp = 1500.0; };", "ssp = { dimension = 1; depths = [0.0]; ssp = [1500.0]; };"}},
         {},
         "Depths and sound speeds must be specified with 2+ entries (environment.ssp.depths)"},
        {"no centre frequency",
         {{"frequency = 100000.0;", ""}},
         {},
         "Center frequency not specified or invalid (sonars.projector.frequency)"},
        {"not a configuration of this program",
         {{"simulation = \"TALVORIN\";", "simulation = \"OTHER\";"}},
         {},
         "Simulation string must be 'TALVORIN'. Could not verify that this is a TALVORIN configuration file. "
         "(simulation.simulation)"},
        {"ping times going back",
         {{"ping_rate_type = \"Uniform Distance\";",
           "ping_rate_type = \"User Times\"; ping_times = [0.0, 2.0, 1.0];"}},
         {},
         "User-defined ping times must be monotonically increasing (ping 2 at 2 s, ping 3 at 1 s) "
         "(platforms.ping_times)"},
        {"user times without times",
         {{"ping_rate_type = \"Uniform Distance\";", "ping_rate_type = \"User Times\";"}},
         {},
         "User time ping controller specified but no ping times provided (platforms.ping_times or "
         "platforms.ping_times_file)"},
        {"pings by distance standing still",
         {{"motion = \"Linear\";", "motion = \"Stationary\";"}},
         {},
         "Cannot use constant distance ping controller with stationary motion controller "
         "(platforms.ping_rate_type, platforms.motion)"},
        // Once: not first said to count as missing.
        {"octaves with a fraction",
         FloorModel("Perlin", "perlin = { height = 0.1; frequency = 0.1; octaves = 2.5; };"),
         {},
         "Configuration file - environment.bottom.bathymetry.perlin.octaves = 2.5 is not a whole number"},
        {"no beamformer",
         {{"type = \"wk\";", ""}},
         {},
         "Sim image - Beamformer type not specified (postprocess.beamformer.type); the beamformers are "
         "\"phase shift\", \"wk\"",
         "imaging-sas.cfg"},
        {"negative overlap",
         {{"sas_overlap = 4;", "sas_overlap = -1;"}},
         {},
         "Number of overlap channels must be 0 or more (-1 given; 0 to 15) (platforms.sas_overlap)",
         "imaging-sas.cfg"},
        {"bottom dimension 2",
         {{"depth = 50.0;", "depth = 50.0; dimension = 2;"}},
         {},
         "Configuration file - Bottom dimension out of bounds - 2 given; 0 (a flat floor) or 1 (a range "
         "profile) (environment.bottom.dimension)",
         "time-series.cfg"},
        {"range profile missing",
         {{"depth = 50.0;", "depth = 50.0; dimension = 1;"}},
         {},
         "Configuration file - Bathymetry or bottom depth information missing "
         "(environment.bottom.bathymetryfile or environment.bottom.bathymetry)",
         "time-series.cfg"},
        {"time series of no pings",
         {{"num_pings = 1;", "num_pings = 0;"}},
         {},
         "Platform - number of pings of 0 is below 1 (platforms.projector.num_pings)",
         "time-series.cfg"},
        // A time series always writes a file: a name of no known kind, or "none", is refused before any work.
        {"time series written to a .dat file",
         {{"file = \"time-series.h5\";", "file = \"ts.dat\";"}},
         {},
         "Output filename ts.dat has an unsupported extension; a time series is written to a .txt, .json, "
         ".h5 or .hdf5 file (output.file)",
         "time-series.cfg"},
        {"time series with no file",
         {{"file = \"time-series.h5\";", "file = \"none\";"}},
         {},
         "Output file \"none\" is not taken: a time series is written to a .txt, .json, .h5 or .hdf5 file "
         "(output.file)",
         "time-series.cfg"},
        // Data files: each refusal names the file, what is wrong with it (the line where one applies)
        // and the key that named it, after the reader's own words.
        {"ping-time file that is empty",
         UserTimesFile("times.txt"),
         {{"times.txt", ""}},
         "Ping-time file - times.txt is empty, not a ping-time file (platforms.ping_times_file)"},
        {"missing ping-time file",
         UserTimesFile("times.txt"),
         {},
         "Could not open times.txt: no such file or directory (platforms.ping_times_file)"},
        {"ping-time file of words",
         UserTimesFile("times.txt"),
         {{"times.txt", "\n  soon\n"}},
         "No valid times in times.txt: line 2: \"soon\" is not a number; a ping-time file holds times in "
         "seconds of 0 or more, plain numbers with no unit (platforms.ping_times_file)"},
        {"missing ping-time file standing still",
         {{"motion = \"Linear\";", "motion = \"Stationary\";"}, UserTimesFile("times.txt").front()},
         {},
         "Could not open times.txt: no such file or directory (platforms.ping_times_file)"},
        {"missing ping-time file of a time series",
         {{"num_pings = 1;", "ping_rate_type = \"User Times\"; ping_times_file = \"times.txt\";"}},
         {},
         "Could not open times.txt: no such file or directory (platforms.projector.ping_times_file)",
         "time-series.cfg"},
        {"missing noise file",
         NoiseFile("nofile.txt"),
         {},
         "Noise file nofile.txt does not exist (noise.file)"},
        {"noise file that is empty",
         NoiseFile("noise.txt"),
         {{"noise.txt", ""}},
         "Noise - noise.txt is empty, not a noise file (noise.file)"},
        {"noise file with a header of another case",
         NoiseFile("noise.txt"),
         {{"noise.txt", "Real\n40000 2\n0.1\n0.2\n"}},
         "Noise file noise.txt has an invalid header: \"Real\" is neither \"real\" nor \"complex\" "
         "(written in lower case) (noise.file)"},
        {"noise file shorter than its header",
         NoiseFile("noise.txt"),
         {{"noise.txt", "real\n40000 4000\n0.1\n0.2\n"}},
         "Reading noise file noise.txt at line 5: the file is cut short after 2 of the 4000 samples its "
         "header gives (noise.file)"},
        {"element file of words",
         ElementFile("elems.txt"),
         {{"elems.txt", "x y z\n"}},
         "Sonar element file - Error reading line number 1 of \"elems.txt\": a line holds five numbers, x, "
         "y and z in m, depression and bearing in degrees; \"x\" is not a number "
         "(sonars.receiver.elem_file)"},
        {"element file of another extension",
         ElementFile("elems.csv"),
         {{"elems.csv", "0 0 0 0 0\n"}},
         "Sonar element file elems.csv not understood - only .txt files accepted "
         "(sonars.receiver.elem_file)"},
        {"missing element file",
         ElementFile("elems.txt"),
         {},
         "Sonar element file - could not open elems.txt: no such file or directory "
         "(sonars.receiver.elem_file)"},
        {"missing bottom file",
         {{"depth = 50.0;", "depth = 50.0; dimension = 1; bathymetryfile = \"bottom.txt\";"}},
         {},
         "Grid - Could not open bottom file bottom.txt: no such file or directory "
         "(environment.bottom.bathymetryfile)",
         "time-series.cfg"},
        {"bottom file without its range step",
         {{"depth = 50.0;", "depth = 50.0; dimension = 1; bathymetryfile = \"bottom.txt\";"}},
         {{"bottom.txt", "1D 2\n"}},
         "Grid - Invalid bottom file bottom.txt: the file ends early, after line 1: the range step (m) "
         "follows "
         "the point count (environment.bottom.bathymetryfile)",
         "time-series.cfg"},
        {"missing user signal file",
         {{"signal = \"LFM\";", "signal = \"User\"; usersignal = { file = \"signal.txt\"; };"}},
         {},
         "User Signal file - Could not open input file signal.txt: no such file or directory "
         "(sonars.projector.usersignal.file)"},
        {"user signal of more samples than times",
         {{"signal = \"LFM\";", "signal = \"User\"; usersignal = { signal = [0.5, 0.0, 0.5, 0.0, 0.5, 0.0]; "
                                "times = [0.0, 0.000025]; };"}},
         {},
         "User Signal: Signal and time vectors must have the same length (3 and 2) "
         "(sonars.projector.usersignal.signal, sonars.projector.usersignal.times)"},
        // A window given as a name alone, not as its group.
        {"window given as a name",
         {{"pulse_length = 0.001;", "pulse_length = 0.001; window = \"Hann\";"}},
         {},
         "Configuration file - sonars.projector.window = \"Hann\" is given but is not a group: the window is "
         "given as window = { model = \"Hann\"; }, with its parameters beside the model"},
        // Refused as given, not also called a list of too few entries.
        {"profile depths of a word",
         {{"depths = [0.0, 10.0, 20.0, 40.0, 60.0];", "depths = \"deep\";"}},
         {},
         "Configuration file - environment.ssp.depths = \"deep\" is given but cannot be read",
         "ray-trace.cfg"},
        {"user receiver array whose first two elements coincide",
         {{"model = \"Linear Omni\";",
           "model = \"User Omni\"; position = ([0.0, 0.0, 0.0, 0.0, 90.0], [0.0, 0.0, 0.0, 0.0, 90.0]);"}},
         {},
         "Receiver array - the first two elements lie at one point, so the array has no element spacing; "
         "they "
         "must be apart (sonars.receiver.position)",
         "time-series.cfg"},
        {"user receiver position matrix of a cut row",
         {{"model = \"Linear Omni\";", "model = \"User Omni\"; position = [0.0, 0.0, 0.0, 0.0];"}},
         {},
         "Receiver position matrix must have 5 entries for each element (4 total given) "
         "(sonars.receiver.position)",
         "time-series.cfg"},
        // Refused as given, not also called missing beside the other two sizes.
        {"box width of a word",
         {{"width = 1.0; height = 1.0; depth = 1.0;", "width = \"abc\"; height = 1.0; depth = 1.0;"}},
         {},
         "Configuration file - targets.target1.width = \"abc\" is given but cannot be read"},
        // Refused as given, not also taken as missing with the default position.
        {"ray-trace projector position of a word",
         {{"position = [0.0, 0.0, 15.0];", "position = \"abc\";"}},
         {},
         "Configuration file - sonars.projector.position = \"abc\" is given but cannot be read",
         "ray-trace.cfg"},
        // Refused before the decimation it would decide is spoken of.
        {"baseband switch of a text",
         {{"baseband = true;", "baseband = \"yes\";"}},
         {},
         "Configuration file - sonars.receiver.baseband = \"yes\" is given but cannot be read"},
        {"missing beam-pattern file",
         UserElements("beampattern = { filename = \"none.txt\"; };"),
         {},
         "User transducer - could not load file none.txt: no such file or directory "
         "(sonars.projector.beampattern.filename)"},
        {"beam-pattern file of a reversed angle range",
         UserElements("beampattern = { filename = \"pattern.txt\"; };"),
         {{"pattern.txt", "2 90 -90\n1 1\n1 1\n"}},
         "User transducer - Beam pattern maximum angle -90 must be above minimum angle 90 in \"pattern.txt\" "
         "(sonars.projector.beampattern.filename)"},
        {"beam pattern keys of a reversed angle range",
         UserElements("beampattern = { min_angle = 90.0; max_angle = -90.0; di_horizontal = [1.0, 1.0]; "
                      "di_vertical = [1.0, 1.0]; };"),
         {},
         "User transducer - Beam pattern maximum angle -90 must be above minimum angle 90 "
         "(sonars.projector.beampattern.min_angle, sonars.projector.beampattern.max_angle, "
         "sonars.projector.beampattern.di_horizontal, sonars.projector.beampattern.di_vertical)"},
        {"missing sound-speed file",
         {{"ssp = { ssp = 1500.0; };", "ssp = { dimension = 1; ssp = \"cast.txt\"; };"}},
         {},
         "Grid - Could not open SSP file cast.txt: no such file or directory (environment.ssp.ssp)"},
        {"sound-speed file of one point",
         {{"ssp = { ssp = 1500.0; };", "ssp = { dimension = 1; ssp = \"cast.txt\"; };"}},
         {{"cast.txt", "1D 1\n0 1500\n"}},
         "Grid - SSP file must have at least two points (1 in file cast.txt) (environment.ssp.ssp)"},
        {"missing height-map file",
         FloorModel("User", "infile = \"map.txt\";"),
         {},
         "Bathymetry file map.txt does not exist (environment.bottom.bathymetry.infile)"},
        {"height-map file cut short",
         FloorModel("User", "infile = \"map.txt\";"),
         {{"map.txt", "3 3\n0 1 0 1\n0 0 0\n0 0 0\n0 0\n"}},
         "Bathymetry file - Hit end of file prematurely: map.txt ends after line 5, before the height in row "
         "3 "
         "column 3 (environment.bottom.bathymetry.infile)"},
    };
    // Returned by reference, so the rows are not copied and a reference to one of them, such as
    // the one the test holds, stays valid. The vector is const because every test of the suite
    // shares it.
    return cases;
}

} // namespace

// One row of the table per test, so that the rows run in every shard.
class KeyNamed : public ::testing::TestWithParam<std::size_t>
{
};

// The real program runs on the edited configuration, and the row passes only if the exit code, the
// full list of refusals and the absence of other talk about the same value all agree. The
// parameter is an index into KeyCases() and not the row itself, which keeps it cheap to copy and
// to print.
TEST_P(KeyNamed, OneRefusalNamesTheKeyAndWhy)
{
    // In range for every instance, since the parameters run from 0 up to but not including the
    // size of the same table.
    const SKeyCase& c = KeyCases()[GetParam()];
    // Each row has a folder of its own. The row that expects times.txt to be missing would
    // otherwise depend on whether a row that writes times.txt had run before it.
    TempFolder tmp;
    // A named example takes the row's edits alone; without a name they are added to the quick
    // imaging edits. Both ways end in EditedExample, so one check for an empty text covers both.
    const std::string text =
        c.m_Example != nullptr ? EditedExample(c.m_Example, c.m_Edits) : QuickImaging(c.m_Edits);
    // This has to stop the test. With an empty configuration the program would refuse something
    // else, and the failure would point at the message and not at the edit that no longer matches
    // the example.
    ASSERT_FALSE(text.empty()) << "the example no longer holds the text to change";
    // The files must be in place when the program starts, because the rows tell a missing file
    // from an empty one, a folder or one with bad contents, and each has its own wording.
    const SProgramResult run = RunWithFiles(tmp, text, c.m_Files);
    // The same code is expected whichever part of the program refuses the value; a run that
    // completes gives 0, as the tests below expect. A mismatch does not end the test, so the
    // messages are still compared and printed.
    EXPECT_EQ(run.m_ExitCode, 4);
    // The refusal alone: no second message, the factory's included, contradicts it.
    const std::vector<std::string> errors = RefusalEntries(run);
    // A list of one entry, not a single string, so that comparing the lists also checks the count.
    // No refusal at all, or the right one followed by a second, fails just as a wrong wording
    // does.
    std::vector<std::string> expected;
    // Copied because the table is const and shared, while the folder's path differs from run to
    // run.
    std::string refusal = c.m_Refusal;
    // The 5 is the length of "<run>". Only the row about a missing model file holds the mark, and
    // it holds it once, so a single replacement is enough. The path is made canonical because a
    // temporary folder may be reached through a symbolic link, and the text must match the
    // resolved path in the program's message. Rows without the mark skip this step.
    if (const std::size_t at = refusal.find("<run>"); at != std::string::npos)
        refusal.replace(at, 5, fs::canonical(tmp.path()).string());
    expected.push_back(refusal);
    // Both output streams are printed on failure, since the list of entries alone would not show a
    // message that was worded or placed differently.
    EXPECT_EQ(errors, expected) << run.m_Stdout << run.m_Stderr;
    // Nor does a warning call the value missing before it is refused.
    EXPECT_FALSE(Contains(run.m_Stdout, "counts as missing")) << run.m_Stdout;
    // A value that is given but cannot be read must not also be treated as absent. With position =
    // "abc", for example, the only thing said should be the refusal, not that a default position
    // is taken.
    EXPECT_FALSE(Contains(run.m_Stdout, "not specified...using defaults")) << run.m_Stdout;
    // This is the output file of the quick imaging run. Its absence shows that the refusal came
    // before any staves were written, so a bad value leaves no result file that could be mistaken
    // for a good one.
    EXPECT_FALSE(fs::exists(tmp.path() / "imaging-staves.h5"));
}

// Range stops before its end value, so the rows are numbered 0 to size - 1 and a row added to the
// table becomes a test without any change here. The lambda supplies the names: GoogleTest does not
// accept blanks or hyphens in them, and kinds such as "3-D model written with a blank" hold both,
// so they pass through CaseName.
INSTANTIATE_TEST_SUITE_P(EveryKey, KeyNamed, ::testing::Range<std::size_t>(0, KeyCases().size()),
                         [](const auto& info) { return CaseName(KeyCases()[info.param].m_Kind); });

// A run that writes no staves ("none") overwrites nothing, and says nothing of it.
TEST(KeyNamedRun, NoStaveFileIsNoFileOverwritten)
{
    TempFolder tmp;
    // Only the output file's name changes. An imaging run accepts "none" and carries on without
    // writing, unlike a time series, for which the table above expects the same word to be
    // refused.
    const std::string text = QuickImaging({{"file = \"imaging-staves.h5\";", "file = \"none\";"}});
    ASSERT_FALSE(text.empty());
    const SProgramResult run = RunWithFiles(tmp, text, {});
    // The run has to finish normally, because "none" is a choice here and not a fault.
    EXPECT_EQ(run.m_ExitCode, 0) << run.m_Stdout;
    // This shows that the run got as far as the writing step and passed over it. Without it, the
    // next check would also hold for a run that ended before it could speak of overwriting.
    EXPECT_TRUE(Contains(ReadWhole(tmp.path() / "imaging.log"), "Skipping writing data"));
    EXPECT_FALSE(Contains(run.m_Stdout, "overwriting")) << run.m_Stdout;
}

// A box with one size and a torus with one radius are built as the defaults, as before, and the keys not
// taken are named as not used, with the keys missing.
TEST(KeyNamedRun, SizesGivenInPartAreSaidNotUsed)
{
    struct SPartCase
    {
        // Used only to label failures through SCOPED_TRACE, so unlike the kinds of the table above
        // it never becomes part of a test name.
        const char* m_Kind;
        ExampleEdits m_Edits;
        // Written without the leading "Warning: ", which the check adds. That way the text must
        // appear as a warning and not merely somewhere in the output.
        const char* m_Warning;
        const char* m_Built; // the log's line of what was built
    };
    // The values given differ from the defaults, so the log can show that none of them was taken.
    // A width of 3 still gives a box of 1.000, 1.000, 1.000, and so do a width of 3 and a depth of
    // 2 together. The inner radius of 5 m exceeds the default outer radius of 1 m, so mixing the
    // two would make a torus inside out; the default pair of 0.75 m and 1 m is used whole. One key
    // and two keys also cover the singular and plural wording.
    const SPartCase cases[] = {
        {"box of one size",
         {{"width = 1.0; height = 1.0; depth = 1.0;", "width = 3.0;"}},
         "Configuration file - Key targets.target1.width was not used: given without targets.target1.height "
         "and targets.target1.depth; give all three sizes or none (the default box of 1 m by 1 m by 1 m is "
         "used)",
         "Target #1 axes sizes: 1.000, 1.000, 1.000"},
        {"box of two sizes",
         {{"width = 1.0; height = 1.0; depth = 1.0;", "width = 3.0; depth = 2.0;"}},
         "Configuration file - Keys targets.target1.width and targets.target1.depth were not used: given "
         "without targets.target1.height; give all three sizes or none (the default box of 1 m by 1 m by 1 m "
         "is used)",
         "Target #1 axes sizes: 1.000, 1.000, 1.000"},
        {"torus of one radius",
         {{"model = \"Sphere\";", "model = \"Torus\"; inner_radius = 5.0;"}},
         "Configuration file - Key targets.target2.inner_radius was not used: given without "
         "targets.target2.outer_radius; give both radii or neither (the default torus, inner radius 0.75 m "
         "and outer 1 m, is used)",
         "Target #2 (torus) loaded: 0 points, 0 tris, 32,400 rects"},
    };
    // The cases share one test, so a failed EXPECT lets the next case run, while the ASSERT on the
    // edited text ends the whole loop.
    for (const SPartCase& c : cases)
    {
        SCOPED_TRACE(c.m_Kind);
        // Created anew for each case, so the imaging.log read further down belongs to this case's
        // run and not to the one before.
        TempFolder tmp;
        const std::string text = QuickImaging(c.m_Edits);
        ASSERT_FALSE(text.empty());
        const SProgramResult run = RunWithFiles(tmp, text, {});
        // Sizes given in part lead to a warning, not a refusal: the run still completes, with the
        // default shape in place of the target asked for.
        EXPECT_EQ(run.m_ExitCode, 0) << run.m_Stdout;
        EXPECT_TRUE(Contains(run.m_Stdout, "Warning: " + std::string(c.m_Warning))) << run.m_Stdout;
        // One key group said not used; the quick example's own idle keys ("is not used by this Imaging
        // run") are said in every run of it.
        EXPECT_EQ(talv::test::CountOf(run.m_Stdout, " not used: given without"), 1u) << run.m_Stdout;
        // The warning is looked for on standard output, but the lines about what was built are
        // looked for in the log file. Both are needed: the warning says the default is used, and
        // the log shows that it was.
        const std::string log = ReadWhole(tmp.path() / "imaging.log");
        EXPECT_TRUE(Contains(log, c.m_Built)) << log;
        // The log's target lines name each target by its name in the configuration beside its kind.
        EXPECT_TRUE(Contains(log, "Target name: target1 (Box) at (")) << log;
    }
}

// A path file of the poses a straight track takes gives the stave file the same element positions: the
// rows after the first (the ping times, which each motion sets its own way) are equal within rounding.
TEST(KeyNamedRun, UserPathStavesHoldTheElementPositionsOfTheSameLinearTrack)
{
    // Three pings 0.25 m apart northwards from (0, 0, 10) m, heading north (yaw 90 degrees).
    const ExampleEdits threePings = {
        {"num_pings = 1;", "num_pings = 3;"},
        {"depth = 10.0;             # 10 m below the surface, 10 m above the floor",
         "position = [0.0, 0.0, 10.0];"}};
    // Both folders stay alive until the end of the test, because the two runs write stave files of
    // the same name and the loop below reads them side by side.
    TempFolder linear;
    // The reference run. It must succeed, as its positions are what the path run is measured
    // against.
    ASSERT_EQ(RunWithFiles(linear, QuickImaging(threePings), {}).m_ExitCode, 0);
    // The path run starts from the same edits, so the two configurations share the ping count and
    // starting position and differ only in how the track is given.
    ExampleEdits edits = threePings;
    edits.push_back(UserPath("track.txt").front());
    TempFolder path;
    // Each line is one pose: x, y and depth in metres, then roll, pitch and yaw in degrees. The
    // three lines put y at 0, 0.25 and 0.5 m with the depth fixed at 10 m and the yaw at 90
    // degrees, which is the straight track of the other run written out ping by ping.
    const SProgramResult run = RunWithFiles(
        path, QuickImaging(edits), {{"track.txt", "0 0 10 0 0 90\n0 0.25 10 0 0 90\n0 0.5 10 0 0 90\n"}});
    // Stops here on failure, since there would be no sound stave file to read and the printed
    // output explains more than a failed read.
    ASSERT_EQ(run.m_ExitCode, 0) << run.m_Stdout;
    // The projector and the receiver are compared separately, because a wrong heading could leave
    // an element on the track in place and still move the ones set off from it.
    for (const char* name : {"/vehicle/source_positions", "/vehicle/receiver_positions"})
    {
        SCOPED_TRACE(name);
        const auto expected = ReadRealMatrix(linear.path() / "imaging-staves.h5", name);
        const auto got = ReadRealMatrix(path.path() / "imaging-staves.h5", name);
        // A time row, then x, y and z of each element (1 projector element, 8 receiver elements).
        ASSERT_EQ(expected.size(), std::string(name).find("source") != std::string::npos ? 4u : 25u);
        // The loop indexes both matrices with the same row number, so equal row counts are
        // required before it starts.
        ASSERT_EQ(got.size(), expected.size());
        // Starts at 1 to leave out row 0, the ping times, which may rightly differ between the two
        // motions.
        for (std::size_t r = 1; r < got.size(); ++r)
        {
            // One column per ping. Fewer would make the reads below run past the row, and more
            // would mean that the path run made extra pings.
            ASSERT_EQ(got[r].size(), 3u);
            for (std::size_t ping = 0; ping < 3; ++ping)
                EXPECT_NEAR(got[r][ping], expected[r][ping], 1e-9) << "row " << r << ", ping " << ping;
        }
        // The projector sits on the track: y of ping k is 0.25 k m.
        if (std::string(name).find("source") != std::string::npos)
        {
            // Rows are time, x, y, z, so row 2 is y, and the expected values are 0, 0.25 and 0.5
            // m. The comparison above only shows that the two runs agree; this ties them to the
            // known track, so an error common to both is caught as well.
            for (std::size_t ping = 0; ping < 3; ++ping)
                EXPECT_NEAR(got[2][ping], 0.25 * double(ping), 1e-9);
        }
    }
}
