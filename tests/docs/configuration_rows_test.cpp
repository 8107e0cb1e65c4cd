// The rows of the configuration reference (docs/configuration.md) against the program's set-up: each
// row's unit, numeric range (for a data file, a missing and an empty file refused naming the file and the
// key), choice list and stated default is held against a configuration loaded and
// set up through the program's own code, with no ping run. A default is held where the set-up writes it
// back or logs it, else by what the set-up shows (its log, its engine's state, the configuration it
// leaves) with the key left out against the key given the stated default. A key is set up in the
// example it needs, with the other keys it needs beside it; a row whose cells the generic checks cannot
// hold is listed below with the reason, and each entry of those lists is checked to be still needed.

#include "app/ProgramRunner.h"

#include "config/Config.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "numerics/Units.h"
#include "platform/Arrays.h"
#include "platform/MotionController.h"
#include "platform/PingController.h"
#include "platform/Platform.h"
#include "platform/Pose.h"
#include "propagation/Occlusion.h"
#include "simulation/ReceivedSignal.h"
#include "simulation/SimImage.h"
#include "simulation/SimTL.h"
#include "simulation/SimTimeSeries.h"
#include "simulation/Simulation.h"
#include "simulation/setup/EnvironmentSetup.h"
#include "support/ExampleText.h"
#include "support/LogCapture.h"
#include "support/ReferenceTable.h"
#include "support/TempFolder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace fs = std::filesystem;
using talv::config::ConfigValue;
using talv::test::FileLines;
using talv::test::LogCapture;

namespace config_rows
{

// One row of a key table: the key (with <name> for a name the user chooses) and its cells.
struct SRow
{
    std::string m_Key;
    std::string m_Unit;
    std::string m_Default;
    std::string m_Range;
    std::string m_Meaning;
};

// Every row of a table whose header has the columns Key, Unit, Default and Range or choices.
std::vector<SRow> KeyRows()
{
    std::vector<SRow> rows;
    for (const talv::test::STableRow& table : talv::test::TableBodyRows(talv::test::ReferenceFile()))
    {
        const std::string key = table.Cell("Key");
        if (key.size() < 3 || key.front() != '`' || table.m_Header.size() < 5)
            continue;
        rows.push_back({key.substr(1, key.size() - 2), table.Cell("Unit"), table.Cell("Default"),
                        table.Cell("Range or choices"), table.Cell("Meaning")});
    }
    return rows;
}

// The checks a row can be held to.
enum eCheck : unsigned
{
    kUnit = 1,
    kRange = 2,
    kChoices = 4,
    kDefault = 8,
    kAll = 15,
};

struct SNotHeld
{
    unsigned m_Checks;
    const char* m_Why;
};

// Rows the generic checks cannot hold, by key: the checks left out and why. A key here is still held by
// every other check, and its entry by one of the checks it leaves out failing on its row (an entry whose
// checks hold, or have nothing to hold, fails); the count is printed so that it shows when it grows.
const std::map<std::string, SNotHeld> kNotHeld = {
    // Keys no set-up of this version reads: nothing they give can be seen.
    {"talvorin_options.final_message", {kAll, "read when a run ends, after the pings"}},
    {"visualization.viewer.auto_close", {kAll, "read by the world viewer only, which needs a desktop"}},
    {"visualization.viewer.show_beampattern", {kAll, "read by the world viewer only"}},
    {"visualization.viewer.lambertian", {kAll, "read by the world viewer only"}},
    {"visualization.viewer.no_calc", {kAll, "read by the world viewer only"}},
    {"visualization.viewer.repeat", {kAll, "read by the world viewer only"}},
    // Older and short names, read only when the current name is missing: held through that name.
    {"sonars.projector.pos", {kAll, "an older name"}},
    {"sonars.receiver.pos", {kAll, "an older name"}},
    {"sonars.projector.bw", {kAll, "a short name"}},
    {"sonars.receiver.sample_freq", {kAll, "an older name"}},
    {"sonars.receiver.fs", {kAll, "an older name"}},
    // Lists and matrices: each number plain.
    {"sonars.projector.position", {kAll, "a list of numbers"}},
    {"sonars.receiver.position", {kAll, "a list of numbers"}},
    {"sonars.receiver.phases", {kAll, "a list of numbers"}},
    {"platforms.position", {kAll, "a list of numbers"}},
    {"platforms.start_pos", {kAll, "a list of numbers"}},
    {"platforms.projector.position", {kAll, "a list of numbers"}},
    {"platforms.receiver.position", {kAll, "a list of numbers"}},
    {"targets.<name>.position", {kAll, "a list of numbers"}},
    {"platforms.path", {kAll, "a matrix of numbers of two units"}},
    {"platforms.projector.path", {kAll, "a matrix of numbers of two units"}},
    {"platforms.receiver.path", {kAll, "a matrix of numbers of two units"}},
    {"targets.<name>.points", {kAll, "a matrix of numbers of two units"}},
    // Keys that need what a test machine lacks, or a file of their own.
    {"environment.bottom.bounce_time_limit", {kAll, "a BOUNCE floor runs its outside program at set-up"}},
    {"sonars.projector.usersignal.basebanded", {kAll, "needs a user signal file of its own"}},
    // Ranges that depend on other keys, or that are more than a pair of bounds.
    {"sonars.projector.bandwidth", {kRange, "its upper bound meets the imaging frequency floor"}},
    {"postprocess.beamformer.num_angles", {kRange, "its upper bound is held by the image's size first"}},
    {"postprocess.beamformer.min_angle", {kRange, "must stay below max_angle: the inner bound meets it"}},
    {"postprocess.beamformer.max_angle", {kRange, "must stay above min_angle: the inner bound meets it"}},
    {"platforms.receiver.total_travel",
     {kRange, "read only when the projector platform sets no ping count (a path or ping times)"}},
    {"platforms.projector.sas_overlap", {kRange, "a time-series run takes no synthetic aperture"}},
    {"platforms.receiver.sas_overlap", {kRange, "a time-series run takes no synthetic aperture"}},
    // Defaults that the example's other keys change.
    {"sonars.projector.window.model",
     {kDefault, "the windowed example gives every window's parameters, so that each window it names is "
                "built; without a model the parameters of the windows other than the default are refused "
                "(the default window is held by the signal set-up's own tests)"}},
    // Choice lists whose every name needs an example of its own.
    {"simulation.type", {kChoices, "each type needs its own example (the example blocks run them)"}},
};

// Keys whose refusal does not name the key yet: a value outside the range is still refused, but the
// words name the part only. An entry whose every refusal names the key fails. The count is printed so
// that it shows when it grows.
const std::set<std::string> kRefusedUnnamed = {};

// Keys that are given in place of another: the other is left out where the key is given. An entry whose
// row's checks hold with the other kept beside the key fails.
const std::map<std::string, std::string> kAlternativeTo = {
    {"sonars.projector.hor_beamwidth", "sonars.projector.elem_width"},
    {"sonars.projector.ver_beamwidth", "sonars.projector.elem_height"},
    {"sonars.receiver.hor_beamwidth", "sonars.receiver.elem_width"},
    {"sonars.receiver.ver_beamwidth", "sonars.receiver.elem_height"},
    {"sonars.projector.bearing", "sonars.projector.side"},
    {"sonars.receiver.bearing", "sonars.receiver.side"},
    {"platforms.total_travel", "platforms.num_pings"},
    {"platforms.altitude", "platforms.depth"},
    {"platforms.projector.total_travel", "platforms.projector.num_pings"},
};

// Keys given or left out together: a default of "both or neither" is the default of all of them, and
// one written back is written back for all. A group whose key left out alone is taken without a word
// fails.
const std::vector<std::vector<std::string>> kTogether = {
    {"propagation.angle_min", "propagation.angle_max", "propagation.angle_inc"},
    {"propagation.range_min", "propagation.range_max", "propagation.range_inc"},
    {"propagation.bounce_surf_max", "propagation.bounce_btm_max"},
    {"targets.ring.inner_radius", "targets.ring.outer_radius"},
    {"targets.crate.width", "targets.crate.height", "targets.crate.depth"},
    {"environment.surface.altimetry.dx", "environment.surface.altimetry.dy",
     "environment.surface.altimetry.xmin", "environment.surface.altimetry.xmax",
     "environment.surface.altimetry.ymin", "environment.surface.altimetry.ymax"},
};

// The example a key is set up in.
enum class eExample
{
    Imaging,
    SeaSurface,
    SineFloor,
    PerlinFloor,
    SineSurface,
    Beamformer,
    Window,
    Targets,
    TimeSeries,
    TransmissionLoss,
};

const char* ExampleName(eExample e)
{
    switch (e)
    {
    case eExample::Imaging:
        return "the imaging example";
    case eExample::SeaSurface:
        return "the imaging example under its wind-driven sea surface";
    case eExample::SineFloor:
        return "the imaging example on a sinusoidal floor";
    case eExample::PerlinFloor:
        return "the imaging example on a Perlin floor";
    case eExample::SineSurface:
        return "the imaging example under a sinusoidal surface";
    case eExample::Beamformer:
        return "the imaging example with a phase-shift image";
    case eExample::Window:
        return "the imaging example with a windowed pulse";
    case eExample::Targets:
        return "the imaging example with one target of each kind";
    case eExample::TimeSeries:
        return "the time-series example";
    case eExample::TransmissionLoss:
        return "the transmission-loss example";
    }
    return "";
}

bool StartsWith(const std::string& text, const std::string& head)
{
    return text.rfind(head, 0) == 0;
}

eExample ExampleFor(const std::string& key)
{
    // The noise keys are read with the noise on, whose spectrum the short time series computes soonest.
    if (key == "environment.surface.rain_rate" || key == "environment.surface.temp_diff" ||
        key == "noise.file" || key == "environment.bottom.bathymetryfile")
        return eExample::TimeSeries;
    if (StartsWith(key, "platforms.projector.") || StartsWith(key, "platforms.receiver."))
        return eExample::TimeSeries;
    if (StartsWith(key, "environment.bottom.bathymetry.sine."))
        return eExample::SineFloor;
    if (StartsWith(key, "environment.bottom.bathymetry.perlin."))
        return eExample::PerlinFloor;
    if (StartsWith(key, "environment.surface.altimetry."))
        return eExample::SineSurface;
    if (StartsWith(key, "environment.surface."))
        return eExample::SeaSurface;
    if (StartsWith(key, "postprocess."))
        return eExample::Beamformer;
    if (StartsWith(key, "sonars.projector.window."))
        return eExample::Window;
    if (StartsWith(key, "targets.<name>."))
        return eExample::Targets;
    if (StartsWith(key, "tl."))
        return eExample::TransmissionLoss;
    return eExample::Imaging;
}

using Values = std::vector<std::pair<std::string, std::optional<ConfigValue>>>;

// What a key needs beside it to be read: the keys of the example it changes (a missing value leaves the
// key out). A key read only by one motion, window, array or option is set up with it.
Values ContextFor(const std::string& key)
{
    const auto motion = [](const std::string& platform)
    {
        return Values{{platform + ".motion", ConfigValue(std::string("Linear"))},
                      {platform + ".ping_rate_type", ConfigValue(std::string("Uniform Distance"))},
                      {platform + ".position", std::nullopt},
                      {"platforms.depth", ConfigValue(20.0)},
                      {platform + ".speed", ConfigValue(1.0)},
                      {platform + ".dping", ConfigValue(1.0)},
                      {platform + ".num_pings", ConfigValue(1)}};
    };
    for (const std::string platform : {"platforms.projector", "platforms.receiver"})
    {
        // Keys of a moving platform: a "Linear" track of one ping.
        for (const char* leaf :
             {".speed", ".bearing", ".roll", ".pitch", ".yaw", ".total_travel", ".dping", ".altitude"})
            if (key == platform + leaf)
                return motion(platform);
    }
    // The example's centred track of 1,000,000 pings 0.25 m apart runs 250 km, off its sea-floor map of
    // 50 m x 12 m, which a run with the floor's reverberation refuses: the count is held without it.
    if (key == "platforms.num_pings")
        return {{"calc.bottom_reverb", ConfigValue(false)}};
    const std::map<std::string, std::string> windows = {
        {"cheby_dbdown", "Chebyshev"}, {"exponential_tau", "Exponential"}, {"gaussian_stddev", "Gaussian"},
        {"kaiser_alpha", "Kaiser"},    {"taylor_dbdown", "Taylor"},        {"taylor_nbar", "Taylor"},
        {"tukey_alpha", "Tukey"}};
    if (StartsWith(key, "sonars.projector.window."))
        if (const auto w = windows.find(key.substr(key.rfind('.') + 1)); w != windows.end())
            return {{"sonars.projector.window.model", ConfigValue(w->second)}};
    // A projector of one row reads no element count or spacing: a planar array does.
    if (StartsWith(key, "sonars.projector.num_elem_") || StartsWith(key, "sonars.projector.elem_spacing_"))
        return {{"sonars.projector.model", ConfigValue(std::string("Linear Rectangular"))},
                {"sonars.projector.num_elem_hor", ConfigValue(2)},
                {"sonars.projector.num_elem_ver", ConfigValue(2)},
                {"sonars.projector.elem_spacing_hor", ConfigValue(0.2)},
                {"sonars.projector.elem_spacing_ver", ConfigValue(0.02)}};
    if (key == "sonars.receiver.elem_spacing_ver" || key == "sonars.receiver.num_elem_ver")
        return {{"sonars.receiver.model", ConfigValue(std::string("Linear Rectangular"))},
                {"sonars.receiver.num_elem_ver", ConfigValue(2)},
                {"sonars.receiver.elem_spacing_ver", ConfigValue(0.02)}};
    // A data file is read by the kind or the option that needs it.
    const std::map<std::string, std::pair<std::string, ConfigValue>> fileReaders = {
        {"environment.bottom.bathymetryfile", {"environment.bottom.dimension", ConfigValue(1)}},
        {"environment.bottom.bathymetry.infile",
         {"environment.bottom.bathymetry.model", ConfigValue(std::string("User"))}},
        {"sonars.projector.elem_file",
         {"sonars.projector.model", ConfigValue(std::string("User Rectangular"))}},
        {"sonars.receiver.elem_file",
         {"sonars.receiver.model", ConfigValue(std::string("User Rectangular"))}},
        {"sonars.projector.beampattern.filename",
         {"sonars.projector.model", ConfigValue(std::string("Single User"))}},
        {"sonars.receiver.beampattern.filename",
         {"sonars.receiver.model", ConfigValue(std::string("Linear User"))}},
        {"sonars.projector.usersignal.file", {"sonars.projector.signal", ConfigValue(std::string("User"))}},
        {"platforms.path_file", {"platforms.motion", ConfigValue(std::string("User Path"))}},
        {"platforms.ping_times_file", {"platforms.ping_rate_type", ConfigValue(std::string("User Times"))}},
        {"platforms.projector.path_file",
         {"platforms.projector.motion", ConfigValue(std::string("User Path"))}},
        {"platforms.receiver.path_file",
         {"platforms.receiver.motion", ConfigValue(std::string("User Path"))}},
        {"platforms.projector.ping_times_file",
         {"platforms.projector.ping_rate_type", ConfigValue(std::string("User Times"))}},
        {"platforms.receiver.ping_times_file",
         {"platforms.receiver.ping_rate_type", ConfigValue(std::string("User Times"))}},
    };
    if (const auto reader = fileReaders.find(key); reader != fileReaders.end())
        return {{reader->second.first, reader->second.second}};
    if (key == "environment.surface.rain_rate" || key == "environment.surface.temp_diff" ||
        key == "noise.file")
        // A short receive window: the noise spectrum has a bin for each of its frequencies.
        return {{"calc.noise", ConfigValue(true)},
                {"propagation.range_min", ConfigValue(495.0)},
                {"propagation.range_max", ConfigValue(505.0)}};
    if (StartsWith(key, "postprocess.agcparams."))
        return {{"postprocess.agc", ConfigValue(true)}};
    if (key == "postprocess.beamformer.min_angle")
        return {{"postprocess.beamformer.max_angle", ConfigValue(90.0)}};
    if (key == "postprocess.beamformer.max_angle")
        return {{"postprocess.beamformer.min_angle", ConfigValue(-90.0)}};
    // Only Bellhop's tables keep several eigenrays a cell: the limit is read under Bellhop alone. The
    // geometric model counts bounces only in a ray trace, so an imaging run reads the limits under Bellhop.
    if (StartsWith(key, "propagation.bellhop.") || key == "propagation.max_target_eigenrays")
        return {{"propagation.model", ConfigValue(std::string("Bellhop"))}};
    if (key == "propagation.bounce_surf_max" || key == "propagation.bounce_btm_max")
        return {{"propagation.model", ConfigValue(std::string("Bellhop"))},
                {"propagation.bounce_surf_max", ConfigValue(0)},
                {"propagation.bounce_btm_max", ConfigValue(0)}};
    if (key == "numerical.occlusion.bathymetry_min_size")
        return {{"numerical.occlusion.resample_bathymetry", ConfigValue(true)}};
    if (key == "environment.surface.reverb_mode")
        return {{"calc.surface_reverb", ConfigValue(true)}};
    // The cross resolution lays the patches of the fast reverberation mode only.
    if (key == "environment.bottom.cross_res")
        return {{"environment.bottom.reverb_mode", ConfigValue(std::string("fast"))}};
    return {};
}

// The target of the targets example that reads a key of `targets.<name>.`.
std::string TargetKey(const std::string& key)
{
    const std::string leaf = key.substr(std::string("targets.<name>.").size());
    const std::map<std::string, std::string> byLeaf = {
        {"radius", "ball"}, {"ts", "dot"},         {"inner_radius", "ring"},   {"outer_radius", "ring"},
        {"width", "crate"}, {"height", "crate"},   {"depth", "crate"},         {"filename", "plate"},
        {"scale", "plate"}, {"recenter", "plate"}, {"diffuse_radius", "ball"}, {"diffuse_type", "ball"},
    };
    const auto at = byLeaf.find(leaf);
    return "targets." + (at == byLeaf.end() ? std::string("crate") : at->second) + "." + leaf;
}

// The key as the example writes it.
std::string ConcreteKey(const std::string& key)
{
    return StartsWith(key, "targets.<name>.") ? TargetKey(key) : key;
}

// A flat plate of two triangles in the x-y plane, 1 m on a side (Wavefront OBJ).
const char* const kPlateObj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n";

// The targets of the targets example, one line each.
const std::vector<std::pair<std::string, std::string>> kTargetLines = {
    {"crate", " crate = { model = \"Box\"; position = [12.0, 0.0, 0.7]; zref = \"bottom\"; width = 1.0; "
              "height = 1.0; depth = 1.0; };\n"},
    {"ball", " ball = { model = \"Sphere\"; position = [20.0, 0.0, 0.75]; zref = \"bottom\"; radius = 0.5; "
             "diffuse = true; };\n"},
    {"ring", " ring = { model = \"Torus\"; position = [25.0, 0.0, 1.0]; zref = \"bottom\"; inner_radius = "
             "0.5; outer_radius = 1.0; };\n"},
    {"dot", " dot = { model = \"Point\"; position = [15.0, 0.0, 1.0]; zref = \"bottom\"; ts = -10.0; };\n"},
    {"plate", " plate = { model = \"Model3D\"; filename = \"plate.obj\"; position = [30.0, 0.0, 1.0]; "
              "zref = \"bottom\"; };\n"},
};

// The text of an example, cut to what a set-up needs: one ping, no noise, a coarse ray fan and floor
// (the set-up reads the same keys; it only has less to tabulate). The targets example holds the
// targets `targets` names, or all of them when it names none: a target's keys are read alike beside
// the others, and the torus alone takes longer to mesh than the rest of a set-up.
std::string ExampleText(eExample e, const std::set<std::string>& targets = {})
{
    using talv::test::EditedExample;
    // The wind-driven sea surface tabulates its scattering at set-up; a mirror has nothing to tabulate,
    // and the examples' keys outside the surface read the same either way.
    switch (e)
    {
    case eExample::TimeSeries:
        return EditedExample("time-series.cfg", {{"noise = true;", "noise = false;"},
                                                 {"surface = { model = \"TR9407\"; wind = 5.0; };",
                                                  "surface = { model = \"Mirror\"; wind = 5.0; };"}});
    case eExample::TransmissionLoss:
        return EditedExample("tl-bellhop.cfg", {{"model = \"Bellhop\";", "model = \"Geometric\";"},
                                                {"bellhop = { beams = \"Gaussian\"; };", ""},
                                                {"dimension = 2;", "dimension = 1;"}});
    default:
        break;
    }
    std::string extra;
    talv::test::ExampleEdits edits{{"num_pings = 8;", "num_pings = 1;"},
                                   {"angle_inc = 0.1;", "angle_inc = 1.0;"},
                                   {"dx = 0.25; dy = 0.25;", "dx = 1.0; dy = 1.0;"}};
    if (e != eExample::SeaSurface && e != eExample::SineSurface)
        edits.emplace_back("surface = { model = \"TR9407\"; wind = 3.0; };",
                           "surface = { model = \"Mirror\"; };");
    switch (e)
    {
    case eExample::SineFloor:
        edits.emplace_back("bathymetry = { model = \"Flat\";",
                           "bathymetry = { model = \"Sine\"; sine = { height = 0.1; wavelength = 2.0; };");
        break;
    case eExample::PerlinFloor:
        edits.emplace_back("bathymetry = { model = \"Flat\";",
                           "bathymetry = { model = \"Perlin\"; perlin = { height = 0.3; frequency = 2.0; "
                           "octaves = 3; };");
        break;
    case eExample::SineSurface:
        edits.emplace_back("surface_reverb = false;", "surface_reverb = true;");
        edits.emplace_back("surface = { model = \"TR9407\"; wind = 3.0; };",
                           "surface = { model = \"TR9407\"; wind = 3.0; altimetry = { model = \"Sine\"; "
                           "dx = 1.0; dy = 1.0; xmin = 0.0; xmax = 40.0; ymin = -6.0; ymax = 6.0; "
                           "sine = { height = 0.1; wavelength = 2.0; }; }; };");
        break;
    case eExample::Beamformer:
        extra = "postprocess = { beamform = true; beamformer = { type = \"phase shift\"; num_angles = 5; "
                "output_file = \"image.txt\"; }; };\n";
        break;
    case eExample::Window:
        edits.emplace_back("signal = \"LFM\";",
                           "signal = \"LFM\"; window = { model = \"Tukey\"; cheby_dbdown = 60.0; "
                           "exponential_tau = 1.0; gaussian_stddev = 0.4; kaiser_alpha = 3.0; "
                           "taylor_dbdown = 30.0; taylor_nbar = 4; tukey_alpha = 0.5; };");
        break;
    case eExample::Targets:
        extra = "targets = {\n";
        for (const auto& [name, line] : kTargetLines)
            if (targets.empty() || targets.count(name) != 0)
                extra += line;
        extra += "};\n";
        break;
    default:
        break;
    }
    std::string text = EditedExample("imaging.cfg", edits);
    if (text.empty())
        return text;
    // The example's own targets make no difference to a key outside them; a set-up without them is
    // cheaper.
    text = text.substr(0, text.rfind("targets = {"));
    return text + extra;
}

// The example's configuration, loaded once.
const talv::config::Config& Example(eExample e)
{
    static std::map<eExample, talv::config::Config> loaded;
    auto at = loaded.find(e);
    if (at == loaded.end())
    {
        at = loaded.emplace(e, talv::config::Config()).first;
        EXPECT_TRUE(at->second.LoadConfigFromString(ExampleText(e))) << ExampleName(e) << " has changed";
    }
    return at->second;
}

std::string Num(double value)
{
    return fmt::format("{:.9g}", value);
}

// A configuration value as text: numbers as written, a name in quotes, lists and matrices by their
// numbers.
std::string ValueText(const ConfigValue& value)
{
    return std::visit(
        [](const auto& v) -> std::string
        {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>)
                return "\"" + v + "\"";
            else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int>)
                return fmt::format("{}", v);
            else if constexpr (std::is_same_v<T, double>)
                return fmt::format("{}", v);
            else
            {
                std::string text = "[";
                if constexpr (std::is_same_v<T, Eigen::MatrixXd>)
                {
                    text += fmt::format("{}x{}:", v.rows(), v.cols());
                    for (Eigen::Index i = 0; i < v.size(); ++i)
                        text += fmt::format(" {}", v(i));
                }
                else
                    for (const auto& x : v)
                        text += fmt::format(" {}", x);
                return text + "]";
            }
        },
        value);
}

// What a set-up gave: whether it succeeded, its log and the configuration it leaves.
struct SSetUp
{
    bool m_bOk = false;
    std::vector<std::pair<talv::eLogType, std::string>> m_Log;
    std::shared_ptr<talv::config::Config> m_Config;
    // The working folder the set-up ran in.
    std::string m_Folder;
    // What the engine holds after its set-up that a default can change (EngineState).
    std::vector<std::string> m_State;

    bool Named(const std::string& key) const
    {
        return std::any_of(m_Log.begin(), m_Log.end(),
                           [&key](const auto& e) {
                               return e.first == talv::eLogType::Error &&
                                      e.second.find(key) != std::string::npos;
                           });
    }
    // An error that holds both texts (a file's name and its key).
    bool NamedWith(const std::string& key, const std::string& text) const
    {
        return std::any_of(m_Log.begin(), m_Log.end(),
                           [&](const auto& e)
                           {
                               return e.first == talv::eLogType::Error &&
                                      e.second.find(key) != std::string::npos &&
                                      e.second.find(text) != std::string::npos;
                           });
    }
    bool Logged(const std::string& text) const
    {
        return std::any_of(m_Log.begin(), m_Log.end(),
                           [&text](const auto& e) { return e.second.find(text) != std::string::npos; });
    }
    // The notes, warnings and errors: what tells why a set-up failed.
    std::string Text() const
    {
        std::string text;
        for (const auto& [kind, entry] : m_Log)
            if (kind == talv::eLogType::Error || kind == talv::eLogType::Warning ||
                kind == talv::eLogType::Note)
                text += std::to_string(int(kind)) + " " + entry + "\n";
        return text;
    }
};

// A platform as its set-up leaves it: the track at two times, the ping schedule and both arrays.
void AddPlatformState(std::vector<std::string>& state, const std::string& name,
                      const talv::Platform* platform)
{
    if (platform == nullptr)
        return;
    if (const auto& motion = platform->GetMotionController())
        for (const double t : {0.0, 1.0})
        {
            const talv::Dof d = motion->GetDof(t);
            state.push_back(fmt::format("{} at {} s: ({}, {}, {}), roll {}, pitch {}, yaw {}, {} m/s", name,
                                        t, Num(d.m_Pos.x()), Num(d.m_Pos.y()), Num(d.m_Pos.z()),
                                        Num(d.m_Roll.deg()), Num(d.m_Pitch.deg()), Num(d.m_Yaw.deg()),
                                        Num(motion->GetSpeed(t))));
        }
    if (const auto& pings = platform->GetPingController())
        state.push_back(fmt::format("{} pings: {}, {} of them, {} apart, every {} s", name, pings->Name(),
                                    pings->NumPings(), Num(pings->DeltaPing()), Num(pings->PingInterval())));
    const talv::TransducerArray* arrays[] = {platform->GetProjectors().get(), platform->GetReceivers().get()};
    for (const talv::TransducerArray* array : arrays)
    {
        if (array == nullptr)
            continue;
        std::string line =
            fmt::format("{} array of {} elements at {} Hz, {} Hz wide, bearing {}, depression {}:", name,
                        array->NumElem(), Num(array->Frequency()), Num(array->Bandwidth()),
                        Num(array->Bearing().deg()), Num(array->Depression().deg()));
        const Eigen::MatrixXd at = array->GetAllLocalElemPos();
        for (Eigen::Index i = 0; i < at.size(); ++i)
            line += " " + Num(at(i));
        state.push_back(line);
    }
}

// What an imaging or time-series engine holds after its set-up that a default can change, beside the
// configuration and the log: its platforms, the transmit signal, the received series and how they are
// basebanded and decimated.
std::vector<std::string> EngineState(const talv::SimImageBase& engine)
{
    std::vector<std::string> state;
    AddPlatformState(state, "platform", engine.GetPlatform().get());
    std::ostringstream signal;
    engine.WriteSignal(signal);
    state.push_back("signal text " + std::to_string(std::hash<std::string>{}(signal.str())));
    if (const auto& received = engine.GetReceivedSignals())
        state.push_back(
            fmt::format("received: {} elements of {} samples", received->NumElem(), received->NumTime()));
    state.push_back(fmt::format("basebanded {}, decimated by {} to {}", engine.IsBasebanded(),
                                engine.Decimation(), engine.NumDecimated()));
    return state;
}

SSetUp RunSetUp(eExample example, const Values& values)
{
    SSetUp result;
    talv::test::TempFolder tmp;
    const talv::test::ScopedWorkingFolder here(tmp.path());
    result.m_Folder = tmp.path().string();
    tmp.Write("plate.obj", kPlateObj);
    // The Bellhop model's set-up looks for its program in the working folder; no ping runs it.
    tmp.Write("bellhop.exe", "#!/bin/sh\nexit 1\n");
    fs::permissions(tmp.path() / "bellhop.exe", fs::perms::owner_all);
    // A configuration of its own, loaded from the text: no read of another set-up is carried over.
    auto config = std::make_shared<talv::config::Config>();
    result.m_Config = config;
    std::set<std::string> targets;
    for (const auto& [key, value] : values)
        if (StartsWith(key, "targets."))
            targets.insert(key.substr(8, key.find('.', 8) - 8));
    if (!config->LoadConfigFromString(ExampleText(example, targets)))
    {
        ADD_FAILURE() << ExampleName(example) << " does not load";
        return result;
    }
    config->SetKeyString("output.file", example == eExample::TimeSeries         ? "staves.h5"
                                        : example == eExample::TransmissionLoss ? "tl.txt"
                                                                                : "staves.txt");
    config->SetKeyString("log.file", "run.log");
    for (const auto& [key, value] : values)
    {
        config->DeleteKeyIfExists(key);
        if (value)
        {
            EXPECT_TRUE(config->SetKeyVariant(key, *value)) << key;
        }
    }
    LogCapture log;
    // The entries are held in the capture; thousands of them on the console would hide the failures.
    talv::Logger::Instance().ToScreen(false);
    const std::uint32_t type = talv::MergeForRun(*config);
    if (type == talv::eSimImaging)
    {
        talv::SimImage engine(config);
        result.m_bOk = engine.FinishSetup(engine.Setup() && engine.SetupOcclusion());
        result.m_State = EngineState(engine);
        result.m_State.push_back(fmt::format("output kind {}, {}; elements logged {}; eigenrays written {}",
                                             int(engine.OutputKind()), engine.OutputFile(),
                                             engine.ShowElements(), engine.WriteEigenraysFlag()));
        if (const auto& occlusion = engine.Occlusion())
            result.m_State.push_back("occlusion " + occlusion->Name());
    }
    else if (type == talv::eSimTimeSeries)
    {
        talv::SimTimeSeries engine(config);
        result.m_bOk = engine.FinishSetup(engine.Setup());
        result.m_State = EngineState(engine);
        AddPlatformState(result.m_State, "projector platform", engine.ProjectorPlatform().get());
        AddPlatformState(result.m_State, "receiver platform", engine.ReceiverPlatform().get());
    }
    else if (type == talv::eSimTransmissionLoss)
    {
        talv::SimTL engine(config);
        result.m_bOk = engine.FinishSetup(engine.Setup());
    }
    result.m_Log = log.Entries();
    talv::Logger::Instance().ToScreen(true);
    return result;
}

// The example with the key's context and then each key set to its value (a missing value deletes the
// key), set up as a run would be, with no ping run. The first set-up of a process logs what later ones
// do not (a folder looked for once): a set-up of the example runs first, so that every set-up compared
// logs alike.
// A set-up is the same for the same example and values: one asked for again (the key left out, for
// its default and for a list held apart) is taken from the first.
SSetUp SetUpExample(eExample example, const Values& values)
{
    static std::set<eExample> warm;
    if (warm.insert(example).second)
        RunSetUp(example, {});
    std::string id = std::to_string(int(example));
    for (const auto& [key, value] : values)
        id += "\n" + key + (value ? " = " + ValueText(*value) : std::string(" left out"));
    static std::map<std::string, SSetUp> done;
    if (const auto at = done.find(id); at != done.end())
        return at->second;
    return done.emplace(id, RunSetUp(example, values)).first->second;
}

// The log of a set-up without the entries that change from one set-up to the next (times, dates,
// memory figures) and with its working folder's name left out.
std::vector<std::string> SteadyLog(const SSetUp& s)
{
    std::vector<std::string> kept;
    for (const auto& [kind, text] : s.m_Log)
    {
        if (text.find("date/time") != std::string::npos || text.find(" in ") != std::string::npos ||
            text.find("process holds") != std::string::npos || text.find("MB") != std::string::npos)
            continue;
        std::string steady = text;
        for (std::size_t at = steady.find(s.m_Folder); !s.m_Folder.empty() && at != std::string::npos;
             at = steady.find(s.m_Folder))
            steady.replace(at, s.m_Folder.size(), "<folder>");
        kept.push_back(std::to_string(int(kind)) + " " + steady);
    }
    return kept;
}

// The value a key holds in the example, when it holds a number.
std::optional<double> ExampleNumber(eExample example, const std::string& key)
{
    return Example(example).GetKeyFloat(key);
}

bool IsWholeKey(eExample example, const std::string& key)
{
    return Example(example).GetKeyType(key) == 1;
}

// A number written as the row writes them ("1,000,000", "10 MHz"), in the row's unit.
std::optional<double> RowNumber(std::string text)
{
    text = talv::trim(text);
    double scale = 1.0;
    for (const auto& [suffix, factor] : {std::pair<const char*, double>{" MHz", 1e6},
                                         {" m/s", 1.0},
                                         {" m", 1.0},
                                         {" dB", 1.0},
                                         {" s", 1.0},
                                         {" Hz", 1.0}})
    {
        const std::string s = suffix;
        if (text.size() > s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0)
        {
            text.resize(text.size() - s.size());
            scale = factor;
            break;
        }
    }
    std::string digits;
    for (char c : text)
    {
        if (c != ',')
            digits += c;
    }
    if (digits.empty() || digits.find_first_not_of("+-0123456789.") != std::string::npos)
        return std::nullopt;
    try
    {
        std::size_t used = 0;
        const double value = std::stod(digits, &used);
        return used == digits.size() ? std::optional<double>(value * scale) : std::nullopt;
    }
    catch (...)
    {
        return std::nullopt;
    }
}

// The numeric bounds a range cell states: "above 0", "0 or more", "-90 to 90", "above 0, up to 300".
struct SRange
{
    std::optional<double> m_Low;
    bool m_bLowOpen = false;
    std::optional<double> m_High;
    // Out-of-range values are taken with a warning, not refused.
    bool m_bTakenOutside = false;
};

SRange ParseRange(std::string cell)
{
    SRange r;
    for (const char* words :
         {"taken as", "outside:", "below:", "another value", "out of range", "a warning, "})
        if (cell.find(words) != std::string::npos)
            r.m_bTakenOutside = true;
    cell = cell.substr(0, cell.find(';'));
    cell = cell.substr(0, cell.find('('));
    // Thousands separators ("1,000,000") are no list commas.
    for (std::size_t i = 1; i + 1 < cell.size(); ++i)
        if (cell[i] == ',' && std::isdigit(static_cast<unsigned char>(cell[i - 1])) &&
            std::isdigit(static_cast<unsigned char>(cell[i + 1])))
            cell.erase(i--, 1);
    if (StartsWith(cell, "each "))
        cell = cell.substr(5);
    const std::vector<std::string> parts = talv::SplitString(cell, ',');
    for (std::size_t i = 0; i < parts.size(); ++i)
    {
        const std::string part = talv::trim(parts[i]);
        if (StartsWith(part, "above "))
        {
            r.m_Low = RowNumber(part.substr(6));
            r.m_bLowOpen = r.m_Low.has_value();
        }
        else if (part.size() > 8 && part.compare(part.size() - 8, 8, " or more") == 0)
            r.m_Low = RowNumber(part.substr(0, part.size() - 8));
        else if (StartsWith(part, "up to ") || StartsWith(part, "at most "))
            r.m_High = RowNumber(part.substr(part.find(' ', 3) + 1));
        else if (const std::size_t to = part.find(" to "); to != std::string::npos && i == 0)
        {
            r.m_Low = RowNumber(part.substr(0, to));
            r.m_High = RowNumber(part.substr(to + 4));
        }
    }
    return r;
}

// The double-quoted names of a choice cell; empty when the cell is not a list of names. Names in
// parentheses are other names of the one before; each is taken alike.
std::vector<std::string> ChoiceNames(const std::string& cell)
{
    std::vector<std::string> names;
    if (cell.empty() || cell.front() != '"')
        return names;
    for (std::size_t open = cell.find('"'); open != std::string::npos;)
    {
        const std::size_t close = cell.find('"', open + 1);
        if (close == std::string::npos)
            break;
        names.push_back(cell.substr(open + 1, close - open - 1));
        open = cell.find('"', close + 1);
    }
    return names;
}

// Writes a number as an integer setting when the key takes whole numbers and it is one.
ConfigValue NumberValue(double value, bool whole)
{
    if (whole && std::floor(value) == value && std::abs(value) < 2e9)
        return ConfigValue(static_cast<int>(value));
    return ConfigValue(value);
}

bool IsReaderUnit(const std::string& unit)
{
    return talv::ParseUnits(unit).has_value();
}

bool Skipped(const std::string& key, unsigned check)
{
    const auto at = kNotHeld.find(key);
    return at != kNotHeld.end() && (at->second.m_Checks & check) != 0;
}

// The default a row states, as the value the program writes back for it: a number, a quoted name,
// true or false, the value of another key ("the element width"), or one name for each motion.
std::optional<ConfigValue> StatedDefault(const SRow& row, const talv::config::Config& example)
{
    const std::string cell = row.m_Default;
    const std::string stated = talv::trim(cell.substr(0, cell.find_first_of("(;")));
    if (const std::optional<double> number = RowNumber(stated))
        return ConfigValue(*number);
    if (stated == "true" || stated == "false")
        return ConfigValue(stated == "true");
    const std::string group = row.m_Key.substr(0, row.m_Key.rfind('.') + 1);
    if (stated == "the element width" || stated == "the element height")
    {
        const auto v =
            example.GetKeyFloat(group + (stated == "the element width" ? "elem_width" : "elem_height"));
        return v ? std::optional<ConfigValue>(ConfigValue(*v)) : std::nullopt;
    }
    const std::vector<std::string> names = ChoiceNames(stated);
    // "A" for "Stationary", else "B": the name for the platform's motion.
    if (names.size() == 3 && stated.find(" for ") != std::string::npos &&
        stated.find(", else ") != std::string::npos)
    {
        const std::string motion = example.GetKeyString(group + "motion").value_or("");
        return ConfigValue(talv::CaseInsStringCompare(motion, names[1]) ? names[0] : names[2]);
    }
    if (names.size() == 1 || (!names.empty() && stated.find(" with ") != std::string::npos))
        return ConfigValue(names.front());
    return std::nullopt;
}

// The text a default cell says is logged when the key is left out: (a note, "text").
std::optional<std::string> LoggedDefault(const std::string& cell)
{
    for (const char* head : {"a note, \"", "a warning, \""})
    {
        const std::size_t at = cell.find(head);
        if (at == std::string::npos)
            continue;
        const std::size_t open = at + std::string(head).size();
        const std::size_t close = cell.find('"', open);
        if (close != std::string::npos)
            return cell.substr(open, close - open);
    }
    return std::nullopt;
}

// The number a key is given when any number of its range will do: the example's, else the stated
// default, else one inside the range.
double PlainValue(const SRow& row, eExample example, const std::string& key)
{
    if (const std::optional<double> given = ExampleNumber(example, key))
        return *given;
    const SRange range = ParseRange(row.m_Range);
    const std::optional<double> value = RowNumber(row.m_Default.substr(0, row.m_Default.find(' ')));
    if (!value || (range.m_Low && (*value < *range.m_Low || (range.m_bLowOpen && *value == *range.m_Low))))
        return range.m_Low ? *range.m_Low + 1.0 : 1.0;
    return *value;
}

// A row set up in its example: the key as the example writes it, and what it needs beside it.
struct SRowSetUp
{
    SRow m_Row;
    eExample m_Example;
    std::string m_Key;
    Values m_Context;
    // The key it stands in place of (kAlternativeTo) is kept beside it.
    bool m_bKeepOther = false;

    // The key's value beside its context, with the key it stands in place of left out.
    Values Given(std::optional<ConfigValue> value) const
    {
        Values values = m_Context;
        if (const auto replaced = kAlternativeTo.find(m_Key);
            replaced != kAlternativeTo.end() && !m_bKeepOther)
            values.emplace_back(replaced->second, std::nullopt);
        values.emplace_back(m_Key, std::move(value));
        return values;
    }
    // The key takes whole numbers: the example gives it one, or its unitless default is one.
    bool Whole() const
    {
        const std::optional<double> stated = RowNumber(m_Row.m_Default.substr(0, m_Row.m_Default.find(' ')));
        return IsWholeKey(m_Example, m_Key) ||
               (m_Row.m_Unit.empty() && stated && std::floor(*stated) == *stated);
    }
    // The keys left out with this one: the others of its group of kTogether.
    std::vector<std::string> Partners() const
    {
        for (const auto& together : kTogether)
            if (std::find(together.begin(), together.end(), m_Key) != together.end())
            {
                std::vector<std::string> others;
                for (const std::string& other : together)
                    if (other != m_Key)
                        others.push_back(other);
                return others;
            }
        return {};
    }
    // The context with the key and its partners left out.
    Values LeftOut() const
    {
        Values values = m_Context;
        values.emplace_back(m_Key, std::nullopt);
        for (const std::string& partner : Partners())
            values.emplace_back(partner, std::nullopt);
        return values;
    }
    // The example's configuration with the context given: what a default naming another key reads.
    talv::config::Config WithContext() const
    {
        talv::config::Config config(Example(m_Example));
        for (const auto& [k, v] : m_Context)
            if (v)
                config.SetKeyVariant(k, *v);
        return config;
    }
};

SRowSetUp RowSetUp(const SRow& row)
{
    return {row, ExampleFor(row.m_Key), ConcreteKey(row.m_Key), ContextFor(row.m_Key)};
}

// The row's key of a key as an example writes it: `targets.crate.width` is `targets.<name>.width`.
std::string RowKey(const std::string& key)
{
    if (StartsWith(key, "targets.") && std::count(key.begin(), key.end(), '.') == 2)
        return "targets.<name>." + key.substr(key.rfind('.') + 1);
    return key;
}

// What one check found of a row: whether the row has anything for it to hold, and each way the row and
// the set-up disagree. A range check also sorts its refusals by whether their words name the key.
struct SHeld
{
    bool m_bApplies = false;
    std::vector<std::string> m_Failures;
    std::size_t m_NamedRefusals = 0;
    std::size_t m_UnnamedRefusals = 0;
};

// The row's unit: the key given as a text of its number and the unit is taken as the plain number.
SHeld UnitHeld(const SRowSetUp& c)
{
    SHeld held;
    held.m_bApplies = !c.m_Row.m_Unit.empty();
    if (!IsReaderUnit(c.m_Row.m_Unit))
    {
        // A unit the reader has no name for takes no text (a list's several units are each plain; "m or
        // s" follows another key).
        for (const std::string& piece : talv::SplitString(c.m_Row.m_Unit, ','))
        {
            const std::string unit = talv::trim(piece);
            if (unit.find(" or ") == std::string::npos && talv::ParseUnits(unit).has_value())
                held.m_Failures.push_back("its unit " + unit +
                                          " is one the reader knows, so a text is taken");
        }
        return held;
    }
    const double value = PlainValue(c.m_Row, c.m_Example, c.m_Key);
    const SSetUp byNumber = SetUpExample(c.m_Example, c.Given(ConfigValue(value)));
    const SSetUp byText =
        SetUpExample(c.m_Example, c.Given(ConfigValue(fmt::format("{} {}", value, c.m_Row.m_Unit))));
    if (!byNumber.m_bOk || !byText.m_bOk)
        held.m_Failures.push_back(fmt::format("{} and \"{} {}\": {} and {}\n{}", value, value, c.m_Row.m_Unit,
                                              byNumber.m_bOk ? "taken" : "refused",
                                              byText.m_bOk ? "taken" : "refused", byText.Text()));
    else if (SteadyLog(byText) != SteadyLog(byNumber))
        held.m_Failures.push_back(
            fmt::format("\"{} {}\" logs what {} does not", value, c.m_Row.m_Unit, value));
    else if (!byText.m_Config->UnreadableKeys().empty() || !byText.m_Config->WasKeyRead(c.m_Key))
        held.m_Failures.push_back(fmt::format("`{}` given as a text is not read", c.m_Key));
    return held;
}

// What a refusal advises: the bounds it states, each with whether it is taken itself ("outside 1 to 100",
// "at least 1", "between 0 and 1", "at most 300" are; "must be > 0", "(excluded)", "must be positive" are
// not), and the names it offers ("; the kinds are "a", "b"", "did you mean "b"?").
struct SAdvice
{
    std::vector<std::pair<double, bool>> m_Bounds;
    std::vector<std::string> m_Names;
};

// A number of a refusal with the unit written after it ("10 km", "2e+06 Hz", "0.5 samples") in `unit`,
// the row's: a unit the reader knows is converted, another word left alone.
std::optional<double> AdvisedNumber(const std::string& number, const std::string& after,
                                    const std::string& unit)
{
    double value = 0.0;
    try
    {
        std::size_t used = 0;
        value = std::stod(number, &used);
        if (used != number.size())
            return std::nullopt;
    }
    catch (...)
    {
        return std::nullopt;
    }
    const std::optional<talv::eUnits> wanted = talv::ParseUnits(unit);
    const std::optional<talv::eUnits> written = talv::ParseUnits(talv::trim(after));
    if (wanted && written)
        return talv::ConvertUnitsQuietly(value, *written, *wanted);
    return value;
}

SAdvice AdviceOf(const std::string& text, const std::string& unit)
{
    SAdvice advice;
    const std::string number = R"re((-?[0-9]+(?:\.[0-9]+)?(?:e[+-]?[0-9]+)?))re";
    const std::string rest = R"re(((?: ?[^ ),;0-9]+)?))re";
    const auto each = [&](const std::string& head, const std::function<void(const std::smatch&)>& take)
    {
        const std::regex pattern(head);
        for (auto at = std::sregex_iterator(text.begin(), text.end(), pattern); at != std::sregex_iterator();
             ++at)
            take(*at);
    };
    const auto bound = [&](const std::smatch& m, std::size_t i, bool taken)
    {
        if (const std::optional<double> v = AdvisedNumber(m[i].str(), m[i + 1].str(), unit))
            advice.m_Bounds.emplace_back(*v, taken);
    };
    each("outside " + number + rest + R"re(( \(excluded\))? to )re" + number + rest,
         [&](const std::smatch& m)
         {
             bound(m, 1, !m[3].matched);
             bound(m, 4, true);
         });
    each("between " + number + rest + " and " + number + rest,
         [&](const std::smatch& m)
         {
             bound(m, 1, true);
             bound(m, 3, true);
         });
    each(R"re((?:at least|at most|up to|is below|is above|must be (?:≥|≤|>=|<=)) ?)re" + number + rest,
         [&](const std::smatch& m) { bound(m, 1, true); });
    each(R"re((?:must be|is not|not) (?:>|<|above|below|more than|less than) ?)re" + number + rest,
         [&](const std::smatch& m) { bound(m, 1, false); });
    if (text.find("must be positive") != std::string::npos || text.find("must be > 0") != std::string::npos)
        advice.m_Bounds.emplace_back(0.0, false);
    each(R"re(; the [^;"]* (?:are|is) ((?:"[^"]*"(?:, )?)+))re",
         [&](const std::smatch& m)
         {
             const std::vector<std::string> names = ChoiceNames(m[1].str());
             advice.m_Names.insert(advice.m_Names.end(), names.begin(), names.end());
         });
    each(R"re(did you mean "([^"]*)")re",
         [&](const std::smatch& m) { advice.m_Names.push_back(m[1].str()); });
    return advice;
}

// The refusal's advice, tried: each bound it states (or, for a bound not taken itself, the value a step
// inside it) and each name it offers is taken. `tried` is the value refused, `inward` the way into the
// range from it (+1 above a low bound, -1 below a high one).
// A set-up refused in words that name the key and no other: a value refused together with another key
// of the example (a maximum below the example's minimum) is a matter of the two, which one key's advice
// does not cover.
bool RefusedAlone(const SSetUp& s, const std::string& key)
{
    static const std::regex dotted(R"re([a-z_]+(?:\.[a-z_<>]+)+)re");
    return std::any_of(s.m_Log.begin(), s.m_Log.end(),
                       [&](const auto& e)
                       {
                           if (e.first != talv::eLogType::Error || e.second.find(key) == std::string::npos)
                               return false;
                           std::string rest = e.second;
                           for (std::size_t at = rest.find(key); at != std::string::npos; at = rest.find(key))
                               rest.erase(at, key.size());
                           return !std::regex_search(rest, dotted);
                       });
}

void AdviceHeld(const SRowSetUp& c, const SSetUp& refusal, double tried, double inward,
                std::vector<std::string>& failures)
{
    for (const auto& [kind, text] : refusal.m_Log)
    {
        if (kind != talv::eLogType::Error || text.find(c.m_Key) == std::string::npos)
            continue;
        const SAdvice advice = AdviceOf(text, c.m_Row.m_Unit);
        const bool whole = c.Whole();
        const double step = whole ? 1.0 : 1e-3;
        // A value inside the row's range: a bound not taken itself is left a step towards it.
        const double inside = PlainValue(c.m_Row, c.m_Example, c.m_Key);
        for (const auto& [bound, taken] : advice.m_Bounds)
        {
            const double way = inside > bound ? 1.0 : inside < bound ? -1.0 : inward;
            const double value = taken ? bound : bound + way * step;
            if (!std::isfinite(value) || (whole && std::abs(value) > 2e9))
                continue;
            const SSetUp s = SetUpExample(c.m_Example, c.Given(NumberValue(value, whole)));
            if (!s.m_bOk && RefusedAlone(s, c.m_Key))
                failures.push_back(fmt::format("the refusal of {} advises {}, which is refused\n{}\n{}",
                                               tried, Num(value), text, s.Text()));
        }
        for (const std::string& name : advice.m_Names)
        {
            const SSetUp s = SetUpExample(c.m_Example, c.Given(ConfigValue(name)));
            if (!s.m_bOk && RefusedAlone(s, c.m_Key))
                failures.push_back(
                    fmt::format("the refusal offers \"{}\", which is refused\n{}\n{}", name, text, s.Text()));
        }
    }
}

bool RangeApplies(const SRow& row)
{
    const SRange range = ParseRange(row.m_Range);
    return !range.m_bTakenOutside && (range.m_Low || range.m_High);
}

// The row's numeric range: each bound taken and the value just outside it refused, in words that name
// the key where `named`.
SHeld RangeHeld(const SRowSetUp& c, bool named)
{
    SHeld held;
    held.m_bApplies = RangeApplies(c.m_Row);
    if (!held.m_bApplies)
        return held;
    const SRange range = ParseRange(c.m_Row.m_Range);
    const bool whole = c.Whole();
    const double step = whole ? 1.0 : 1e-3;
    const auto refused = [&](double value, double inward)
    {
        const SSetUp s = SetUpExample(c.m_Example, c.Given(NumberValue(value, whole)));
        if (s.m_bOk)
        {
            held.m_Failures.push_back(fmt::format("{} is taken", value));
            return;
        }
        ++(s.Named(c.m_Key) ? held.m_NamedRefusals : held.m_UnnamedRefusals);
        if (named && !s.Named(c.m_Key))
            held.m_Failures.push_back(
                fmt::format("{} is not refused naming {}\n{}", value, c.m_Key, s.Text()));
        AdviceHeld(c, s, value, inward, held.m_Failures);
    };
    const auto taken = [&](double value)
    {
        const SSetUp s = SetUpExample(c.m_Example, c.Given(NumberValue(value, whole)));
        if (!s.m_bOk)
            held.m_Failures.push_back(fmt::format("{} is refused\n{}", value, s.Text()));
    };
    if (range.m_Low)
    {
        refused(range.m_bLowOpen ? *range.m_Low : *range.m_Low - step, 1.0);
        taken(range.m_bLowOpen ? ExampleNumber(c.m_Example, c.m_Key).value_or(*range.m_Low + step)
                               : *range.m_Low);
    }
    if (range.m_High)
    {
        refused(*range.m_High + step, -1.0);
        taken(*range.m_High);
    }
    return held;
}

// A row whose values are data files the set-up reads.
bool FileApplies(const SRow& row)
{
    return row.m_Range == "a readable file";
}

// The row's data file: a missing file and an empty one are each refused in one error that names the key
// and the file, the empty one as empty.
SHeld FileHeld(const SRowSetUp& c)
{
    SHeld held;
    held.m_bApplies = FileApplies(c.m_Row);
    if (!held.m_bApplies)
        return held;
    static const talv::test::TempFolder files;
    const std::string absent = (files.path() / "absent.txt").string();
    static const std::string empty = files.Write("empty.txt", "");
    for (const std::string& name : {absent, empty})
    {
        const SSetUp s = SetUpExample(c.m_Example, c.Given(ConfigValue(name)));
        const char* what = name == empty ? "an empty file" : "a missing file";
        if (s.m_bOk)
            held.m_Failures.push_back(fmt::format("{} is taken", what));
        else if (!s.NamedWith(c.m_Key, name))
            held.m_Failures.push_back(
                fmt::format("{} is not refused naming the file and {}\n{}", what, c.m_Key, s.Text()));
        else if (name == empty && !s.NamedWith(c.m_Key, " is empty"))
            held.m_Failures.push_back(fmt::format("an empty file is not said as empty\n{}", s.Text()));
        ++(s.Named(c.m_Key) ? held.m_NamedRefusals : held.m_UnnamedRefusals);
    }
    return held;
}

bool ChoicesApply(const SRow& row)
{
    return !ChoiceNames(row.m_Range).empty() || row.m_Range == "true, false";
}

// The row's choice list: each name taken, a name outside the list refused naming the key.
SHeld ChoicesHeld(const SRowSetUp& c)
{
    SHeld held;
    held.m_bApplies = ChoicesApply(c.m_Row);
    if (!held.m_bApplies)
        return held;
    const SSetUp other = SetUpExample(c.m_Example, c.Given(ConfigValue(std::string("no such choice"))));
    if (other.m_bOk)
        held.m_Failures.push_back("a name outside the list is taken");
    else if (!other.Named(c.m_Key))
        held.m_Failures.push_back("a name outside the list is not refused naming the key\n" + other.Text());
    else
        AdviceHeld(c, other, 0.0, 0.0, held.m_Failures);
    for (const std::string& name : ChoiceNames(c.m_Row.m_Range))
    {
        const SSetUp taken = SetUpExample(c.m_Example, c.Given(ConfigValue(name)));
        if (!taken.m_bOk)
            held.m_Failures.push_back("\"" + name + "\" is refused\n" + taken.Text());
    }
    return held;
}

// What a set-up shows of the values it took, beside the keys given or left out: whether it was taken,
// its log but for notes and warnings (which say a key is missing, not what it gives), the engine's
// state and the configuration it leaves, without `keys`.
std::vector<std::string> Shown(const SSetUp& s, const std::vector<std::string>& keys)
{
    std::vector<std::string> shown{s.m_bOk ? "taken" : "refused"};
    for (const std::string& line : SteadyLog(s))
        if (!StartsWith(line, std::to_string(int(talv::eLogType::Note)) + " ") &&
            !StartsWith(line, std::to_string(int(talv::eLogType::Warning)) + " "))
            shown.push_back(line);
    shown.insert(shown.end(), s.m_State.begin(), s.m_State.end());
    for (const auto& [key, value] : s.m_Config->GetAllKeys())
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            shown.push_back(key + " = " + ValueText(value));
    return shown;
}

// The lines of `a` that `b` does not hold, each as often as `a` holds it more often than `b`.
std::vector<std::string> LinesNotIn(std::vector<std::string> a, std::vector<std::string> b)
{
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::vector<std::string> only;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(only));
    return only;
}

// A value the row's range takes other than `stated`: what the set-up with the stated default is
// compared with, to tell whether a set-up shows the default at all.
std::optional<ConfigValue> OtherValue(const SRow& row, const ConfigValue& stated, bool whole)
{
    if (const bool* flag = std::get_if<bool>(&stated))
        return ConfigValue(!*flag);
    if (const std::string* name = std::get_if<std::string>(&stated))
    {
        for (const std::string& choice : ChoiceNames(row.m_Range))
            if (!talv::CaseInsStringCompare(choice, *name))
                return ConfigValue(choice);
        return std::nullopt;
    }
    const double* number = std::get_if<double>(&stated);
    if (number == nullptr)
        return std::nullopt;
    const SRange range = ParseRange(row.m_Range);
    for (const double v : {*number * 2.0, *number + 1.0, *number / 2.0, *number - 1.0})
    {
        const bool low = !range.m_Low || v > *range.m_Low || (!range.m_bLowOpen && v == *range.m_Low);
        if (v != *number && low && (!range.m_High || v <= *range.m_High) && (!whole || std::floor(v) == v))
            return NumberValue(v, whole);
    }
    return std::nullopt;
}

// Defaults taken at set-up inside a step that leaves nothing a set-up shows (no entry, no state, no
// key written back), read through the set-up's own reader with the key left out.
const std::map<std::string, std::function<std::optional<double>(const talv::config::Config&)>>
    kDefaultReaders = {
        {"environment.bottom.cross_res", [](const talv::config::Config& c) { return talv::ReadCrossRes(c); }},
};

// Rows whose stated default no set-up shows: the set-up with the default given is the set-up with
// another value of the range, so the default is taken after the set-up (a ping, the end of the run) or
// not at all. Each is still compared: a default a set-up shows fails its entry here.
const std::map<std::string, const char*> kDefaultNotShown = {
    // Read and kept, used by nothing in this version.
    {"output.split.start_suffix", "read and checked; nothing uses it"},
    {"numerical.targets.cull_padding", "stored with the culling box; nothing uses it"},
    {"talvorin_options.font_size", "read from User.cfg; nothing uses it"},
    {"visualization.viewer.time_step", "read by the world viewer only"},
    // How the log is written, not what it holds.
    {"log.flush", "flushes the log file"},
    {"log.show_times", "the time on console lines"},
    {"log.verbose", "switches verbose entries, which no set-up writes"},
    // Read by a step after the set-up.
    {"environment.surface.altimetry.sine.speed", "moves the waves ping by ping"},
    {"propagation.use_attenuation", "enters the eigenrays, computed as the pings start"},
    {"propagation.max_target_eigenrays", "cuts Bellhop's eigenray tables, computed as the pings start"},
    {"numerical.reverb.dot_check", "read by each ping's reverberation"},
    {"sonars.projector.source_level", "scales each ping's echoes"},
    {"targets.<name>.specular", "an echo term of each ping"},
    {"targets.<name>.diffuse", "an echo term of each ping"},
    {"targets.<name>.diffuse_radius", "enters each ping's diffuse echo"},
    {"targets.<name>.diffuse_type", "enters each ping's diffuse echo"},
    {"targets.<name>.scale_echo", "scales each ping's echo"},
    {"targets.<name>.roll", "turns the target; the set-up logs its limits in its own axes"},
    {"targets.<name>.pitch", "turns the target; the set-up logs its limits in its own axes"},
    {"targets.<name>.yaw", "turns the target; the set-up logs its limits in its own axes"},
    {"tl.type", "sums the arrivals after the set-up"},
    {"postprocess.matchedfilter", "read by the image formation after the last ping"},
    {"postprocess.beamformer.num_angles", "read by the image formation after the last ping"},
    {"postprocess.beamformer.min_angle", "read by the image formation after the last ping"},
    {"postprocess.beamformer.max_angle", "read by the image formation after the last ping"},
    {"postprocess.beamformer.tvg", "read by the image formation after the last ping"},
    {"postprocess.beamformer.display", "shows the image on a desktop after the last ping"},
    {"environment.bottom.bathymetry.display", "plots the floor on a desktop"},
    // Read only where the example set up does not reach.
    {"calc.target_scatter", "the imaging example is set up without its targets"},
    {"noise.seed", "read with calc.noise, off in the examples set up"},
    {"targets.check_geometries", "the example's meshes give the checks nothing to say"},
    {"targets.<name>.maxfacetsize", "read where a mesh is subdivided, off by default"},
    {"platforms.roll", "read by a \"Stationary\" platform; the example's moves"},
    {"platforms.pitch", "read by a \"Stationary\" platform; the example's moves"},
    {"platforms.yaw", "read by a \"Stationary\" platform; the example's moves"},
    {"platforms.projector.roll", "read by a \"Stationary\" platform; it is set up on a moving one"},
    {"platforms.projector.pitch", "read by a \"Stationary\" platform; it is set up on a moving one"},
    {"platforms.projector.yaw", "read by a \"Stationary\" platform; it is set up on a moving one"},
    {"platforms.receiver.roll", "read by a \"Stationary\" platform; it is set up on a moving one"},
    {"platforms.receiver.pitch", "read by a \"Stationary\" platform; it is set up on a moving one"},
    {"platforms.receiver.yaw", "read by a \"Stationary\" platform; it is set up on a moving one"},
};

// The row's default: written back or logged as the row says, else what the set-up shows with the key
// left out is what it shows with the stated default given (where it shows the default at all).
SHeld DefaultHeld(const SRowSetUp& c, bool* compared = nullptr)
{
    SHeld held;
    const SRow& row = c.m_Row;
    const std::vector<SRow> rows = KeyRows();
    const auto rowOf = [&](const std::string& key)
    { return std::find_if(rows.begin(), rows.end(), [&](const SRow& r) { return r.m_Key == RowKey(key); }); };
    // A group given or left out together is written back together, as one of its rows says.
    bool writtenBack = row.m_Default.find("written back") != std::string::npos;
    for (const std::string& partner : c.Partners())
        writtenBack = writtenBack || (rowOf(partner) != rows.end() &&
                                      rowOf(partner)->m_Default.find("written back") != std::string::npos);
    const std::optional<std::string> logged = LoggedDefault(row.m_Default);
    const std::optional<ConfigValue> value = StatedDefault(row, c.WithContext());
    if (writtenBack || logged)
    {
        held.m_bApplies = true;
        const SSetUp missing = SetUpExample(c.m_Example, c.LeftOut());
        if (!missing.m_bOk)
            held.m_Failures.push_back("left out, the key is refused\n" + missing.Text());
        if (logged && !missing.Logged(*logged))
            held.m_Failures.push_back("\"" + *logged + "\" is not logged\n" + missing.Text());
        if (!writtenBack)
            return held;
        if (!value)
            held.m_Failures.push_back("the default " + row.m_Default + " is no value");
        else if (const double* number = std::get_if<double>(&*value))
        {
            const std::optional<double> written = missing.m_Config->GetKeyFloat(c.m_Key);
            if (written != *number)
                held.m_Failures.push_back(fmt::format("written back: {}, not {}",
                                                      written ? Num(*written) : "nothing", Num(*number)));
        }
        else if (const bool* flag = std::get_if<bool>(&*value))
        {
            if (missing.m_Config->GetKeyBool(c.m_Key) != *flag)
                held.m_Failures.push_back(fmt::format("written back: not {}", *flag));
        }
        else if (const std::string* name = std::get_if<std::string>(&*value))
        {
            const std::string written = missing.m_Config->GetKeyString(c.m_Key).value_or("nothing");
            if (!talv::CaseInsStringCompare(written, *name))
                held.m_Failures.push_back("written back: " + written + ", not " + *name);
        }
        return held;
    }
    if (!value)
        return held;
    if (const auto reader = kDefaultReaders.find(c.m_Key); reader != kDefaultReaders.end())
    {
        held.m_bApplies = true;
        talv::config::Config config = c.WithContext();
        config.DeleteKeyIfExists(c.m_Key);
        const std::optional<double> read = reader->second(config);
        const double* number = std::get_if<double>(&*value);
        if (number == nullptr || read != *number)
            held.m_Failures.push_back(
                fmt::format("the set-up's reader takes {} where the key is left out, not {}",
                            read ? Num(*read) : "nothing", ValueText(*value)));
        return held;
    }
    // The partners of a group given or left out together take their own stated defaults.
    Values partners;
    std::vector<std::string> keys{c.m_Key};
    for (const std::string& partner : c.Partners())
    {
        const auto at = rowOf(partner);
        const std::optional<ConfigValue> stated =
            at == rows.end() ? std::nullopt : StatedDefault(*at, c.WithContext());
        if (!stated)
            return held;
        partners.emplace_back(partner, *stated);
        keys.push_back(partner);
    }
    const std::optional<ConfigValue> other = OtherValue(row, *value, c.Whole());
    if (!other)
        return held;
    const auto withValue = [&](const ConfigValue& v)
    {
        Values values =
            c.Given(std::holds_alternative<double>(v) ? NumberValue(std::get<double>(v), c.Whole()) : v);
        values.insert(values.end(), partners.begin(), partners.end());
        return SetUpExample(c.m_Example, values);
    };
    if (compared != nullptr)
        *compared = true;
    const SSetUp stated = withValue(*value);
    const SSetUp another = withValue(*other);
    if (Shown(stated, keys) == Shown(another, keys))
        return held;
    held.m_bApplies = true;
    // Left out, the set-up shows the default as the stated one given does, or not at all: what the
    // stated default shows and the other value does not is there, or nothing stands in its place. (An
    // entry that names a value only when it is given leaves no line in its place.)
    const std::vector<std::string> missing = Shown(SetUpExample(c.m_Example, c.LeftOut()), {});
    const std::vector<std::string> shows = LinesNotIn(Shown(stated, {}), Shown(another, {}));
    const std::vector<std::string> lacking = LinesNotIn(shows, missing);
    const std::vector<std::string> instead = LinesNotIn(missing, Shown(stated, {}));
    if (!lacking.empty() && !instead.empty())
        held.m_Failures.push_back(
            fmt::format("left out, the set-up is not the set-up with the stated default {} "
                        "given: \"{}\" in place of \"{}\"",
                        ValueText(*value), instead.front(), lacking.front()));
    return held;
}

// A row as GoogleTest prints a parameter.
void PrintTo(const SRow& row, std::ostream* out)
{
    *out << "`" << row.m_Key << "`";
}

// Rows as test parameters, with a name GoogleTest takes.
std::string ParamName(const std::string& key)
{
    std::string name;
    for (char c : key)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

} // namespace config_rows

namespace
{

using namespace config_rows;

TEST(ConfigurationRows, UnitsNotReadByTheReaderAreTheOnesWithoutAFamily)
{
    // A unit the reader has no name for (mm/h, °C, dB, the inverse of a length) takes no text; the rule
    // of "How to read the tables" names the families that do.
    std::size_t others = 0;
    for (const SRow& row : KeyRows())
    {
        if (row.m_Unit.empty() || IsReaderUnit(row.m_Unit))
            continue;
        ++others;
        for (const std::string& piece : talv::SplitString(row.m_Unit, ','))
        {
            // A list's several units ("m, °") are of the lists above; "m or s" follows another key.
            const std::string unit = talv::trim(piece);
            if (Skipped(row.m_Key, kUnit) || unit.find(" or ") != std::string::npos)
                continue;
            EXPECT_FALSE(talv::ParseUnits(unit).has_value())
                << "`" << row.m_Key << "`: its unit " << unit
                << " is one the reader knows, so a text is taken";
        }
    }
    EXPECT_GT(others, 0u);
}

TEST(ConfigurationRows, ListsWhatItCannotHold)
{
    const std::vector<SRow> rows = KeyRows();
    ASSERT_GT(rows.size(), 100u) << talv::test::ReferenceFile();
    // Every key listed has a row: a row removed or renamed takes its entry with it.
    std::set<std::string> keys;
    for (const SRow& row : rows)
        keys.insert(row.m_Key);
    for (const auto& [key, why] : kNotHeld)
        EXPECT_EQ(keys.count(key), 1u) << "`" << key << "` is listed but has no row";
    for (const std::string& key : kRefusedUnnamed)
        EXPECT_EQ(keys.count(key), 1u) << "`" << key << "` is listed but has no row";
    for (const auto& [key, why] : kDefaultNotShown)
        EXPECT_EQ(keys.count(key), 1u) << "`" << key << "` is listed but has no row";
    std::cout << "Configuration rows: " << rows.size() << " rows; " << kNotHeld.size()
              << " listed as not held by a generic check, " << kRefusedUnnamed.size()
              << " refused in words that do not name the key, " << kDefaultNotShown.size()
              << " with a default no set-up shows\n";
}

// Units: every key of a unit the reader knows, given as a text of its number and that unit, is taken as
// the plain number: the set-up of each example with such keys given as texts logs what the set-up with
// plain numbers logs, and no key is left unread or unreadable. The keys an example gives are given as
// texts together; each other key alone, with what it needs beside it.
class ConfigurationRowUnits : public testing::TestWithParam<eExample>
{
};

TEST_P(ConfigurationRowUnits, TextsWithAUnitAreTakenAsThePlainNumbers)
{
    const eExample example = GetParam();
    // Group 0 holds the keys the example gives; a key the example leaves out, or one that needs other
    // keys beside it, has a group of its own.
    std::vector<Values> plainGroups(1);
    std::vector<Values> textGroups(1);
    std::vector<std::vector<std::string>> keyGroups(1);
    for (const SRow& row : KeyRows())
    {
        if (!IsReaderUnit(row.m_Unit) || Skipped(row.m_Key, kUnit) || ExampleFor(row.m_Key) != example)
            continue;
        const std::string key = ConcreteKey(row.m_Key);
        const Values context = ContextFor(row.m_Key);
        const double value = PlainValue(row, example, key);
        std::size_t g = 0;
        if (!ExampleNumber(example, key) || !context.empty() || kAlternativeTo.count(key) != 0)
        {
            g = keyGroups.size();
            plainGroups.push_back(context);
            textGroups.push_back(context);
            keyGroups.emplace_back();
        }
        if (const auto replaced = kAlternativeTo.find(key); replaced != kAlternativeTo.end())
        {
            plainGroups[g].emplace_back(replaced->second, std::nullopt);
            textGroups[g].emplace_back(replaced->second, std::nullopt);
        }
        plainGroups[g].emplace_back(key, ConfigValue(value));
        textGroups[g].emplace_back(key, ConfigValue(fmt::format("{} {}", value, row.m_Unit)));
        keyGroups[g].push_back(key);
    }
    std::size_t held = 0;
    for (std::size_t g = 0; g < keyGroups.size(); ++g)
    {
        if (keyGroups[g].empty())
            continue;
        SCOPED_TRACE(std::string(ExampleName(example)) + ", " + keyGroups[g].front() +
                     (keyGroups[g].size() > 1 ? " and the example's other keys" : ""));
        const SSetUp byNumber = SetUpExample(example, plainGroups[g]);
        const SSetUp byText = SetUpExample(example, textGroups[g]);
        EXPECT_TRUE(byNumber.m_bOk) << byNumber.Text();
        EXPECT_TRUE(byText.m_bOk) << byText.Text();
        EXPECT_EQ(SteadyLog(byText), SteadyLog(byNumber));
        EXPECT_TRUE(byText.m_Config->UnreadableKeys().empty());
        for (const std::string& key : keyGroups[g])
        {
            EXPECT_TRUE(byText.m_Config->WasKeyRead(key)) << "`" << key << "` was not read";
            ++held;
        }
    }
    EXPECT_GT(held, 0u) << "no key of " << ExampleName(example) << " has a unit";
    std::cout << ExampleName(example) << ": " << held << " keys given with a unit\n";
}

INSTANTIATE_TEST_SUITE_P(Examples, ConfigurationRowUnits,
                         testing::Values(eExample::Imaging, eExample::SeaSurface, eExample::SineFloor,
                                         eExample::PerlinFloor, eExample::SineSurface, eExample::Beamformer,
                                         eExample::Targets, eExample::TimeSeries, eExample::TransmissionLoss),
                         [](const testing::TestParamInfo<eExample>& info)
                         { return ParamName(ExampleName(info.param)); });

// Ranges, choices and defaults, a set-up each, row by row.
class ConfigurationRow : public testing::TestWithParam<SRow>
{
};

TEST_P(ConfigurationRow, RangeChoicesAndDefaultHoldAtSetUp)
{
    const SRow& row = GetParam();
    const SRowSetUp c = RowSetUp(row);
    SCOPED_TRACE("`" + row.m_Key + "` in " + std::string(ExampleName(c.m_Example)));
    std::size_t checks = 0;
    const auto hold = [&](const SHeld& held)
    {
        checks += held.m_bApplies ? 1 : 0;
        for (const std::string& failure : held.m_Failures)
            ADD_FAILURE() << failure;
    };
    if (!Skipped(row.m_Key, kRange))
    {
        hold(RangeHeld(c, kRefusedUnnamed.count(row.m_Key) == 0));
        hold(FileHeld(c));
    }
    if (!Skipped(row.m_Key, kChoices))
        hold(ChoicesHeld(c));
    if (!Skipped(row.m_Key, kDefault))
    {
        bool compared = false;
        const SHeld held = DefaultHeld(c, &compared);
        hold(held);
        // A default no set-up shows is listed; a listed one a set-up shows fails its entry.
        const bool listed = kDefaultNotShown.count(row.m_Key) != 0;
        if (compared && !held.m_bApplies)
        {
            EXPECT_TRUE(listed)
                << "the set-up with the stated default " << row.m_Default
                << " given is the set-up with another value: no set-up shows the default, so it "
                   "is not compared; list the key in kDefaultNotShown with why";
            ++checks;
        }
        if (listed)
        {
            EXPECT_TRUE(compared && !held.m_bApplies)
                << "listed in kDefaultNotShown (" << kDefaultNotShown.at(row.m_Key)
                << "), but a set-up shows the default now (or the row states none): remove it from the list";
            ++checks;
        }
    }
    EXPECT_GT(checks, 0u);
}

// The rows with a range, a choice list or a stated default, and a check left to hold them.
std::vector<SRow> HeldRows()
{
    std::vector<SRow> rows;
    for (const SRow& row : KeyRows())
    {
        const std::string stated = talv::trim(row.m_Default.substr(0, row.m_Default.find_first_of("(;")));
        const bool ranged = !Skipped(row.m_Key, kRange) && (RangeApplies(row) || FileApplies(row));
        const bool chosen = !Skipped(row.m_Key, kChoices) && ChoicesApply(row);
        const std::vector<std::string> names = ChoiceNames(row.m_Range);
        const bool together =
            std::any_of(kTogether.begin(), kTogether.end(),
                        [&](const auto& group)
                        { return std::find(group.begin(), group.end(), row.m_Key) != group.end(); });
        const bool defaulted =
            !Skipped(row.m_Key, kDefault) &&
            (row.m_Default.find("written back") != std::string::npos || LoggedDefault(row.m_Default) ||
             together || RowNumber(stated) || stated == "true" || stated == "false" ||
             StartsWith(stated, "the element ") || kDefaultReaders.count(row.m_Key) != 0 ||
             kDefaultNotShown.count(row.m_Key) != 0 || (StartsWith(stated, "\"") && names.size() > 1));
        if (ranged || chosen || defaulted)
            rows.push_back(row);
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, ConfigurationRow, testing::ValuesIn(HeldRows()),
                         [](const testing::TestParamInfo<SRow>& info)
                         { return ParamName(info.param.m_Key); });

// Each row of kNotHeld still needs its entry: a check it leaves out fails on the row. A row that the
// checks it leaves out hold, or that has nothing for them to hold, fails here.
class ConfigurationRowNotHeld : public testing::TestWithParam<std::string>
{
};

TEST_P(ConfigurationRowNotHeld, IsStillOutOfTheChecksReach)
{
    const std::string& key = GetParam();
    const SNotHeld& entry = kNotHeld.at(key);
    const std::vector<SRow> rows = KeyRows();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const SRow& r) { return r.m_Key == key; });
    ASSERT_NE(row, rows.end()) << "`" << key << "` is listed but has no row";
    const SRowSetUp c = RowSetUp(*row);
    SCOPED_TRACE("`" + key + "` in " + std::string(ExampleName(c.m_Example)));
    // The checks left out, the cheapest first; the first that fails shows the entry is needed.
    bool applies = false;
    std::string failing;
    const auto run = [&](unsigned check, const char* name, const std::function<SHeld()>& held)
    {
        if ((entry.m_Checks & check) == 0 || !failing.empty())
            return;
        const SHeld h = held();
        applies = applies || h.m_bApplies;
        if (h.m_bApplies && !h.m_Failures.empty())
            failing = std::string(name) + ": " + h.m_Failures.front();
    };
    run(kChoices, "choices", [&] { return ChoicesHeld(c); });
    run(kUnit, "unit", [&] { return UnitHeld(c); });
    run(kRange, "range", [&] { return RangeHeld(c, kRefusedUnnamed.count(key) == 0); });
    run(kRange, "data file", [&] { return FileHeld(c); });
    run(kDefault, "default", [&] { return DefaultHeld(c); });
    EXPECT_FALSE(failing.empty()) << "`" << key << "` is listed as not held (" << entry.m_Why << "), but "
                                  << (applies ? "the checks it leaves out hold it now"
                                              : "its row has nothing for the checks it leaves out to hold")
                                  << ": remove it from kNotHeld";
}

INSTANTIATE_TEST_SUITE_P(Listed, ConfigurationRowNotHeld,
                         testing::ValuesIn(
                             []
                             {
                                 std::vector<std::string> keys;
                                 for (const auto& [key, why] : kNotHeld)
                                     keys.push_back(key);
                                 return keys;
                             }()),
                         [](const testing::TestParamInfo<std::string>& info)
                         { return ParamName(info.param); });

TEST(ConfigurationRows, KeysListedAsRefusedUnnamedAreStillRefusedWithoutTheirName)
{
    const std::vector<SRow> rows = KeyRows();
    for (const std::string& key : kRefusedUnnamed)
    {
        const auto row =
            std::find_if(rows.begin(), rows.end(), [&](const SRow& r) { return r.m_Key == key; });
        ASSERT_NE(row, rows.end()) << "`" << key << "` is listed but has no row";
        const SHeld held = RangeHeld(RowSetUp(*row), false);
        EXPECT_TRUE(held.m_bApplies) << "`" << key << "` has no range whose refusal could name it";
        EXPECT_GT(held.m_UnnamedRefusals, 0u)
            << "`" << key << "`: every refusal of a value outside its range names the key now ("
            << held.m_NamedRefusals << " of them): remove it from kRefusedUnnamed";
    }
}

TEST(ConfigurationRows, KeysListedInPlaceOfAnotherStillNeedTheOtherLeftOut)
{
    // An entry is needed where a check of the key's row fails with the other key kept beside it.
    const std::vector<SRow> rows = KeyRows();
    for (const auto& entry : kAlternativeTo)
    {
        const std::string& key = entry.first;
        const std::string& other = entry.second;
        SCOPED_TRACE("`" + key + "` in place of `" + other + "`");
        const auto row =
            std::find_if(rows.begin(), rows.end(), [&](const SRow& r) { return r.m_Key == key; });
        ASSERT_NE(row, rows.end()) << "`" << key << "` is listed but has no row";
        SRowSetUp c = RowSetUp(*row);
        c.m_bKeepOther = true;
        bool failing = !UnitHeld(c).m_Failures.empty();
        failing = failing || (!Skipped(key, kRange) &&
                              !RangeHeld(c, kRefusedUnnamed.count(key) == 0).m_Failures.empty());
        failing = failing || (!Skipped(key, kChoices) && !ChoicesHeld(c).m_Failures.empty());
        EXPECT_TRUE(failing) << "with `" << other << "` kept beside it, the checks of `" << key
                             << "` hold: remove the entry from kAlternativeTo";
    }
}

TEST(ConfigurationRows, KeysListedAsGivenTogetherAreStillRefusedOrWarnedApart)
{
    for (const auto& together : kTogether)
        for (const std::string& key : together)
        {
            const eExample example = ExampleFor(RowKey(key));
            Values values = ContextFor(key);
            for (const std::string& partner : together)
                ASSERT_TRUE(Example(example).KeyExists(partner) ||
                            std::any_of(values.begin(), values.end(),
                                        [&](const auto& v) { return v.first == partner && v.second; }))
                    << ExampleName(example) << " has no " << partner;
            values.emplace_back(key, std::nullopt);
            const SSetUp apart = SetUpExample(example, values);
            const bool warned = std::any_of(apart.m_Log.begin(), apart.m_Log.end(),
                                            [&](const auto& e) {
                                                return e.first == talv::eLogType::Warning &&
                                                       e.second.find(key) != std::string::npos;
                                            });
            EXPECT_TRUE(!apart.m_bOk || warned)
                << "`" << key
                << "` left out while the rest of its group is given is taken without a word: remove "
                   "the group from kTogether";
        }
}

// Rows whose words no generic check reads, each held by set-ups that do what the words say: a row whose
// words change fails its case, and so does a set-up that stops doing what they say.
TEST(ConfigurationRows, RowsInWordsHoldAtSetUp)
{
    const std::vector<SRow> rows = KeyRows();
    const auto says = [&](const std::string& key, const std::string& words)
    {
        const auto row =
            std::find_if(rows.begin(), rows.end(), [&](const SRow& r) { return r.m_Key == key; });
        return row != rows.end() && (row->m_Meaning + " | " + row->m_Range).find(words) != std::string::npos;
    };
    const auto number = [](double v) { return std::optional<ConfigValue>(ConfigValue(v)); };
    const auto whole = [](int v) { return std::optional<ConfigValue>(ConfigValue(v)); };
    const auto text = [](const char* v) { return std::optional<ConfigValue>(ConfigValue(std::string(v))); };
    const std::optional<ConfigValue> out;

    // A straight track's altitude stops below the water depth (20 m): the depth itself is refused.
    ASSERT_TRUE(says("platforms.altitude", "0 or more, below the water depth"));
    EXPECT_FALSE(
        SetUpExample(eExample::Imaging, {{"platforms.depth", out}, {"platforms.altitude", number(20.0)}})
            .m_bOk);
    const SSetUp below =
        SetUpExample(eExample::Imaging, {{"platforms.depth", out}, {"platforms.altitude", number(19.999)}});
    EXPECT_TRUE(below.m_bOk) << below.Text();

    // The overlap stops one short of the receiver's 8 elements; "wk" takes half of them.
    ASSERT_TRUE(says("platforms.sas_overlap",
                     "0 to one less than the receiver elements; with the \"wk\" beamformer "
                     "at most half of them (rounded down)"));
    ASSERT_EQ(Example(eExample::Beamformer).GetKeyInt("sonars.receiver.num_elem_hor"), 8);
    for (const auto& [type, most] : {std::pair<const char*, int>{"phase shift", 7}, {"wk", 4}})
    {
        SCOPED_TRACE(type);
        const SSetUp taken = SetUpExample(eExample::Beamformer, {{"postprocess.beamformer.type", text(type)},
                                                                 {"platforms.sas_overlap", whole(most)}});
        EXPECT_TRUE(taken.m_bOk) << taken.Text();
        const SSetUp refused =
            SetUpExample(eExample::Beamformer, {{"postprocess.beamformer.type", text(type)},
                                                {"platforms.sas_overlap", whole(most + 1)}});
        EXPECT_FALSE(refused.m_bOk);
        EXPECT_TRUE(refused.Named("platforms.sas_overlap")) << refused.Text();
    }

    // A colour outside 0 to 255 is a warning; the run goes on.
    ASSERT_TRUE(says("targets.<name>.color",
                     "each 0 to 255 (another count, or a number outside: a warning, grey kept)"));
    const SSetUp color =
        SetUpExample(eExample::Targets, {{"targets.crate.color", ConfigValue(std::vector<int>{256, 0, 0})}});
    EXPECT_TRUE(color.m_bOk) << color.Text();
    EXPECT_TRUE(std::any_of(color.m_Log.begin(), color.m_Log.end(),
                            [](const auto& e) {
                                return e.first == talv::eLogType::Warning &&
                                       e.second.find("[0-255]") != std::string::npos;
                            }))
        << color.Text();

    // A target's kind is its `model`, which must be a text: `name` does not stand in for it.
    ASSERT_TRUE(says("targets.<name>.name", "Known name, not read as the kind"));
    const SSetUp named = SetUpExample(
        eExample::Targets, {{"targets.crate.model", whole(0)}, {"targets.crate.name", text("Box")}});
    EXPECT_FALSE(named.m_bOk);
    EXPECT_TRUE(named.Named("targets.crate.model")) << named.Text();

    // `dim` is read as `dimension`, without the deprecation warning.
    ASSERT_TRUE(says("environment.bottom.dim", "without the warning of the"));
    const SSetUp dim = SetUpExample(
        eExample::Imaging, {{"environment.bottom.dimension", out}, {"environment.bottom.dim", whole(0)}});
    EXPECT_TRUE(dim.m_bOk) << dim.Text();
    EXPECT_FALSE(dim.Logged("deprecated")) << dim.Text();
    EXPECT_FALSE(SetUpExample(eExample::Imaging,
                              {{"environment.bottom.dimension", out}, {"environment.bottom.dim", whole(1)}})
                     .m_bOk);

    // A range profile is read by a time series, and refused by an imaging run.
    ASSERT_TRUE(says("environment.bottom.dimension",
                     "transmission-loss and time-series runs; an imaging run refuses it"));
    const SSetUp profile = SetUpExample(eExample::TimeSeries, {{"environment.bottom.dimension", whole(1)}});
    EXPECT_FALSE(profile.m_bOk);
    EXPECT_TRUE(profile.Named("environment.bottom.bathymetryfile")) << profile.Text();
    const SSetUp imaged = SetUpExample(eExample::Imaging, {{"environment.bottom.dimension", whole(1)}});
    EXPECT_FALSE(imaged.m_bOk);
    EXPECT_TRUE(imaged.Logged("an imaging run takes 0")) << imaged.Text();

    // The example's 40 kHz decimated to the bandwidth of 10 kHz is taken, below it refused; without
    // basebanding the factor is not applied, and a warning says so.
    ASSERT_TRUE(says("sonars.receiver.decimate", "the rate after it must be at least the bandwidth; with "
                                                 "`baseband = false` it is not applied, and a factor above 1 "
                                                 "is warned about"));
    ASSERT_EQ(Example(eExample::Imaging).GetKeyFloat("sonars.projector.bandwidth"), 10000.0);
    const SSetUp atBandwidth = SetUpExample(eExample::Imaging, {{"sonars.receiver.decimate", whole(4)}});
    EXPECT_TRUE(atBandwidth.m_bOk) << atBandwidth.Text();
    const SSetUp belowBandwidth = SetUpExample(eExample::Imaging, {{"sonars.receiver.decimate", whole(5)}});
    EXPECT_FALSE(belowBandwidth.m_bOk);
    EXPECT_TRUE(belowBandwidth.Named("sonars.receiver.decimate")) << belowBandwidth.Text();
    const SSetUp passband =
        SetUpExample(eExample::Imaging, {{"sonars.receiver.baseband", ConfigValue(false)}});
    EXPECT_TRUE(passband.m_bOk) << passband.Text();
    EXPECT_TRUE(passband.Logged("Signal - Decimation factor 2 is not applied: the output is not basebanded "
                                "(sonars.receiver.decimate, sonars.receiver.baseband)"))
        << passband.Text();
    EXPECT_TRUE(std::any_of(passband.m_State.begin(), passband.m_State.end(),
                            [](const std::string& line)
                            { return line.rfind("basebanded false, decimated by 1 ", 0) == 0; }));

    // "Delta" and "Null" are one sample whatever `pulse_length` says: the example's decimation by 2 is
    // refused at set-up for them, as for a one-sample Ricker wavelet, when the result carries the pulse
    // (HDF5 or JSON staves, as the example's); text staves, or no decimation, take them.
    ASSERT_TRUE(says("sonars.projector.pulse_length", "\"Delta\" and \"Null\" read it but are one sample"));
    for (const char* kind : {"Delta", "Null", "Zeros"})
    {
        SCOPED_TRACE(kind);
        const SSetUp one = SetUpExample(
            eExample::Imaging, {{"sonars.projector.signal", text(kind)}, {"output.file", text("staves.h5")}});
        EXPECT_FALSE(one.m_bOk);
        EXPECT_TRUE(
            one.Logged("Signal cannot be decimated (2) more than its length (1) (sonars.receiver.decimate)"))
            << one.Text();
        EXPECT_TRUE(SetUpExample(eExample::Imaging, {{"sonars.projector.signal", text(kind)}}).m_bOk);
        const SSetUp undecimated = SetUpExample(eExample::Imaging, {{"sonars.projector.signal", text(kind)},
                                                                    {"output.file", text("staves.h5")},
                                                                    {"sonars.receiver.decimate", whole(1)}});
        EXPECT_TRUE(undecimated.m_bOk) << undecimated.Text();
    }

    // The sample frequency is read as `fs`, then `sample_freq`, then `sample_frequency`: the first given
    // wins.
    const std::string rule = talv::test::ReadWhole(talv::test::ReferenceFile());
    ASSERT_NE(
        rule.find(
            "for the receiver's sample frequency: it is read as `sonars.receiver.fs`, then `sample_freq`, "
            "then\n`sample_frequency`, and the first of them given wins."),
        std::string::npos);
    const SSetUp first =
        SetUpExample(eExample::Imaging, {{"sonars.receiver.fs", number(40000.0)},
                                         {"sonars.receiver.sample_freq", number(60000.0)},
                                         {"sonars.receiver.sample_frequency", number(60000.0)}});
    EXPECT_TRUE(first.m_bOk) << first.Text();
    const SSetUp fs40 =
        SetUpExample(eExample::Imaging, {{"sonars.receiver.sample_frequency", number(40000.0)}});
    const SSetUp fs60 =
        SetUpExample(eExample::Imaging, {{"sonars.receiver.sample_frequency", number(60000.0)}});
    EXPECT_EQ(first.m_State, fs40.m_State);
    EXPECT_NE(fs40.m_State, fs60.m_State);

    // Culling stores the floor's box and drops nothing: a target 460 m beyond the floor is loaded.
    ASSERT_TRUE(says("targets.culling", "nothing in this version drops a target by it"));
    const SSetUp culled = SetUpExample(
        eExample::Targets, {{"targets.culling", ConfigValue(true)},
                            {"targets.crate.position", ConfigValue(std::vector<double>{500.0, 0.0, 0.7})}});
    EXPECT_TRUE(culled.m_bOk) << culled.Text();
    EXPECT_TRUE(culled.Logged("Culling targets outside of bathymetry")) << culled.Text();
    EXPECT_TRUE(culled.Logged("position: (500.000,")) << culled.Text();
}

} // namespace
