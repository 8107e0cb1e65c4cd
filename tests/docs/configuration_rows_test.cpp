// The rows of the configuration reference (docs/configuration.md) against the program's set-up: each
// row's unit, numeric range, choice list and written-back or logged default is held against a
// configuration loaded and set up through the program's own code, with no ping run. A key is set up in
// the example it needs, with the other keys it needs beside it; a row whose cells the generic checks
// cannot hold is listed below with the reason.

#include "app/ProgramRunner.h"

#include "config/Config.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "numerics/Units.h"
#include "simulation/SimImage.h"
#include "simulation/SimTL.h"
#include "simulation/SimTimeSeries.h"
#include "simulation/Simulation.h"
#include "support/ExampleText.h"
#include "support/LogCapture.h"
#include "support/ReferenceTable.h"
#include "support/TempFolder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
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
};

// Every row of a table whose header has the columns Key, Unit, Default and Range or choices.
std::vector<SRow> KeyRows()
{
    std::vector<SRow> rows;
    std::vector<std::string> header;
    for (const std::string& line : FileLines(talv::test::ReferenceFile()))
    {
        const std::vector<std::string> cells = talv::test::TableCells(line);
        if (cells.empty())
        {
            header.clear();
            continue;
        }
        if (header.empty())
        {
            header = cells;
            continue;
        }
        const auto column = [&](const char* name) -> std::string
        {
            const auto at = std::find(header.begin(), header.end(), name);
            const std::size_t i = std::size_t(at - header.begin());
            return at == header.end() || i >= cells.size() ? std::string() : cells[i];
        };
        const std::string key = column("Key");
        if (key.size() < 3 || key.front() != '`' || header.size() < 5 || column("Unit") == "---")
            continue;
        rows.push_back(
            {key.substr(1, key.size() - 2), column("Unit"), column("Default"), column("Range or choices")});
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
// every other check; the count is printed so that it shows when it grows.
const std::map<std::string, SNotHeld> kNotHeld = {
    // Keys no set-up of this version reads: nothing they give can be seen.
    {"environment.location.y_bearing", {kAll, "not read by this version"}},
    {"environment.bottom.bathymetry.sine.speed", {kAll, "not read for the sea floor"}},
    {"environment.surface.altimetry.perlin.height", {kAll, "not read for the sea surface"}},
    {"platforms.radius", {kAll, "not read by an imaging run"}},
    {"platforms.length", {kAll, "not read by an imaging run"}},
    {"platforms.projector.depth", {kAll, "not read: every platform's depth is platforms.depth"}},
    {"platforms.receiver.depth", {kAll, "not read: every platform's depth is platforms.depth"}},
    {"sonars.receiver.listening_time", {kAll, "not read (propagation.range_max sets the window)"}},
    {"targets.<name>.latitude", {kAll, "only its presence is looked at"}},
    {"talvorin_options.final_message", {kAll, "read when a run ends, after the pings"}},
    {"visualization.viewer.auto_close", {kAll, "read by the world viewer only, which needs a desktop"}},
    {"visualization.viewer.show_beampattern", {kAll, "read by the world viewer only"}},
    {"visualization.viewer.lambertian", {kAll, "read by the world viewer only"}},
    {"visualization.viewer.no_calc", {kAll, "read by the world viewer only"}},
    {"visualization.viewer.repeat", {kAll, "read by the world viewer only"}},
    {"visualization.viewer.time_step", {kAll, "read by the world viewer only"}},
    // Older and short names, read only when the current name is missing: held through that name.
    {"sonars.projector.pos", {kAll, "an older name"}},
    {"sonars.receiver.pos", {kAll, "an older name"}},
    {"platforms.pos", {kAll, "an older name"}},
    {"platforms.projector.pos", {kAll, "an older name"}},
    {"platforms.receiver.pos", {kAll, "an older name"}},
    {"targets.<name>.pos", {kAll, "an older name"}},
    {"sonars.projector.de", {kAll, "a short name"}},
    {"sonars.receiver.de", {kAll, "a short name"}},
    {"sonars.projector.freq", {kAll, "an older name"}},
    {"sonars.projector.bw", {kAll, "a short name"}},
    {"sonars.receiver.sample_freq", {kAll, "an older name"}},
    {"sonars.receiver.fs", {kAll, "an older name"}},
    {"sonars.projector.sl", {kAll, "an older name"}},
    // Lists and matrices: each number plain.
    {"environment.ssp.depths", {kAll, "a list of numbers"}},
    {"sonars.projector.position", {kAll, "a list of numbers"}},
    {"sonars.receiver.position", {kAll, "a list of numbers"}},
    {"sonars.receiver.phases", {kAll, "a list of numbers"}},
    {"sonars.receiver.gains", {kAll, "a list of numbers"}},
    {"sonars.projector.usersignal.times", {kAll, "a list of numbers"}},
    {"platforms.position", {kAll, "a list of numbers"}},
    {"platforms.start_pos", {kAll, "a list of numbers"}},
    {"platforms.path", {kAll, "a matrix of numbers"}},
    {"platforms.ping_times", {kAll, "a list of numbers"}},
    {"platforms.projector.position", {kAll, "a list of numbers"}},
    {"platforms.projector.start_pos", {kAll, "a list of numbers"}},
    {"platforms.projector.path", {kAll, "a matrix of numbers"}},
    {"platforms.projector.ping_times", {kAll, "a list of numbers"}},
    {"platforms.receiver.position", {kAll, "a list of numbers"}},
    {"platforms.receiver.start_pos", {kAll, "a list of numbers"}},
    {"platforms.receiver.path", {kAll, "a matrix of numbers"}},
    {"platforms.receiver.ping_times", {kAll, "a list of numbers"}},
    {"targets.<name>.position", {kAll, "a list of numbers"}},
    {"targets.<name>.points", {kAll, "a matrix of numbers"}},
    {"targets.<name>.color", {kAll, "a list of numbers"}},
    {"sonars.projector.beampattern.di_horizontal", {kAll, "a list of numbers"}},
    {"sonars.projector.beampattern.di_vertical", {kAll, "a list of numbers"}},
    {"sonars.receiver.beampattern.di_horizontal", {kAll, "a list of numbers"}},
    {"sonars.receiver.beampattern.di_vertical", {kAll, "a list of numbers"}},
    // Keys that need what a test machine lacks, or a file of their own.
    {"sonars.projector.beampattern.min_angle", {kAll, "needs a beam pattern of its own"}},
    {"sonars.projector.beampattern.max_angle", {kAll, "needs a beam pattern of its own"}},
    {"sonars.receiver.beampattern.min_angle", {kAll, "needs a beam pattern of its own"}},
    {"sonars.receiver.beampattern.max_angle", {kAll, "needs a beam pattern of its own"}},
    {"targets.<name>.heading", {kAll, "needs a geographic origin"}},
    {"environment.bottom.bounce_time_limit", {kAll, "a BOUNCE floor runs its outside program at set-up"}},
    {"sonars.projector.usersignal.basebanded", {kAll, "needs a user signal file of its own"}},
    // A unit that follows another key.
    {"platforms.dping", {kUnit, "its unit follows ping_rate_type"}},
    {"platforms.projector.dping", {kUnit, "its unit follows ping_rate_type"}},
    {"platforms.receiver.dping", {kUnit, "its unit follows ping_rate_type"}},
    // Ranges that depend on other keys, or that are more than a pair of bounds.
    {"propagation.range_min", {kRange, "0, or at least 0.001: two pieces"}},
    {"platforms.altitude", {kRange, "its range ends at the water depth, and it excludes depth"}},
    {"sonars.projector.bandwidth", {kRange, "its upper bound meets the imaging frequency floor"}},
    {"sonars.receiver.sample_frequency", {kRange, "its upper bound depends on the other frequencies"}},
    {"platforms.num_pings", {kRange, "its upper bound is held by the memory figure first"}},
    {"platforms.projector.num_pings", {kRange, "its upper bound is held by the memory figure first"}},
    {"postprocess.beamformer.num_angles", {kRange, "its upper bound is held by the image's size first"}},
    {"postprocess.beamformer.min_angle", {kRange, "must stay below max_angle: the inner bound meets it"}},
    {"postprocess.beamformer.max_angle", {kRange, "must stay above min_angle: the inner bound meets it"}},
    {"platforms.receiver.total_travel",
     {kRange, "read only when the projector platform sets no ping count (a path or ping times)"}},
    {"platforms.projector.sas_overlap", {kRange, "a time-series run takes no synthetic aperture"}},
    {"platforms.receiver.sas_overlap", {kRange, "a time-series run takes no synthetic aperture"}},
    // Choice lists whose every name needs an example of its own.
    {"simulation.type", {kChoices, "each type needs its own example (the example blocks run them)"}},
    // Defaults given by the other keys of their group.
    {"environment.surface.altimetry.dx", {kDefault, "all six or none: the grid's defaults come together"}},
};

// Keys whose refusal does not name the key yet: a value outside the range is still refused, but the
// words name the part only. The count is printed so that it shows when it grows.
const std::set<std::string> kRefusedUnnamed = {};

// Keys that are given in place of another: the other is left out where the key is given.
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
    {"platforms.receiver.total_travel", "platforms.receiver.num_pings"},
};

// Keys given or left out together: a default of "both or neither" is the default of all of them.
const std::vector<std::vector<std::string>> kTogether = {
    {"propagation.angle_min", "propagation.angle_max", "propagation.angle_inc"},
    {"propagation.range_min", "propagation.range_max", "propagation.range_inc"},
    {"propagation.bounce_surf_max", "propagation.bounce_btm_max"},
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
    if (key == "environment.surface.rain_rate" || key == "environment.surface.temp_diff")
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
    if (key == "environment.surface.rain_rate" || key == "environment.surface.temp_diff")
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
    if (StartsWith(key, "propagation.bellhop."))
        return {{"propagation.model", ConfigValue(std::string("Bellhop"))}};
    if (key == "numerical.occlusion.bathymetry_min_size")
        return {{"numerical.occlusion.resample_bathymetry", ConfigValue(true)}};
    if (key == "environment.surface.reverb_mode")
        return {{"calc.surface_reverb", ConfigValue(true)}};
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

// The text of an example, cut to what a set-up needs: one ping, no noise, a coarse ray fan and floor
// (the set-up reads the same keys; it only has less to tabulate).
std::string ExampleText(eExample e)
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
        extra =
            "targets = {\n"
            " crate = { model = \"Box\"; position = [12.0, 0.0, 0.7]; zref = \"bottom\"; width = 1.0; "
            "height = 1.0; depth = 1.0; };\n"
            " ball = { model = \"Sphere\"; position = [20.0, 0.0, 0.75]; zref = \"bottom\"; radius = 0.5; "
            "diffuse = true; };\n"
            " ring = { model = \"Torus\"; position = [25.0, 0.0, 1.0]; zref = \"bottom\"; inner_radius = "
            "0.5; outer_radius = 1.0; };\n"
            " dot = { model = \"Point\"; position = [15.0, 0.0, 1.0]; zref = \"bottom\"; ts = -10.0; };\n"
            " plate = { model = \"Model3D\"; filename = \"plate.obj\"; position = [30.0, 0.0, 1.0]; "
            "zref = \"bottom\"; };\n};\n";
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

// What a set-up gave: whether it succeeded, its log and the configuration it leaves.
struct SSetUp
{
    bool m_bOk = false;
    std::vector<std::pair<talv::eLogType, std::string>> m_Log;
    std::shared_ptr<talv::config::Config> m_Config;
    // The working folder the set-up ran in.
    std::string m_Folder;

    bool Named(const std::string& key) const
    {
        return std::any_of(m_Log.begin(), m_Log.end(),
                           [&key](const auto& e) {
                               return e.first == talv::eLogType::Error &&
                                      e.second.find(key) != std::string::npos;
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
    if (!config->LoadConfigFromString(ExampleText(example)))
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
    }
    else if (type == talv::eSimTimeSeries)
    {
        talv::SimTimeSeries engine(config);
        result.m_bOk = engine.FinishSetup(engine.Setup());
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
SSetUp SetUpExample(eExample example, const Values& values)
{
    static std::set<eExample> warm;
    if (warm.insert(example).second)
        RunSetUp(example, {});
    return RunSetUp(example, values);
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
    std::cout << "Configuration rows: " << rows.size() << " rows; " << kNotHeld.size()
              << " listed as not held by a generic check, " << kRefusedUnnamed.size()
              << " refused in words that do not name the key\n";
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
        std::optional<double> value = ExampleNumber(example, key);
        const Values context = ContextFor(row.m_Key);
        std::size_t g = 0;
        if (!value || !context.empty() || kAlternativeTo.count(key) != 0)
        {
            g = keyGroups.size();
            plainGroups.push_back(context);
            textGroups.push_back(context);
            keyGroups.emplace_back();
        }
        if (!value)
        {
            // The stated default, or a value inside the range.
            const SRange range = ParseRange(row.m_Range);
            value = RowNumber(row.m_Default.substr(0, row.m_Default.find(' ')));
            if (!value ||
                (range.m_Low && (*value < *range.m_Low || (range.m_bLowOpen && *value == *range.m_Low))))
                value = range.m_Low ? *range.m_Low + 1.0 : 1.0;
        }
        if (const auto replaced = kAlternativeTo.find(key); replaced != kAlternativeTo.end())
        {
            plainGroups[g].emplace_back(replaced->second, std::nullopt);
            textGroups[g].emplace_back(replaced->second, std::nullopt);
        }
        plainGroups[g].emplace_back(key, ConfigValue(*value));
        textGroups[g].emplace_back(key, ConfigValue(fmt::format("{} {}", *value, row.m_Unit)));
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

// Ranges, choices and written-back or logged defaults, a set-up each, row by row.
class ConfigurationRow : public testing::TestWithParam<SRow>
{
};

TEST_P(ConfigurationRow, RangeChoicesAndDefaultHoldAtSetUp)
{
    const SRow& row = GetParam();
    const eExample example = ExampleFor(row.m_Key);
    const std::string key = ConcreteKey(row.m_Key);
    SCOPED_TRACE("`" + row.m_Key + "` in " + std::string(ExampleName(example)));
    const Values context = ContextFor(row.m_Key);
    // The key's value beside its context, with the key it stands in place of left out.
    const auto given = [&](std::optional<ConfigValue> value)
    {
        Values values = context;
        if (const auto replaced = kAlternativeTo.find(key); replaced != kAlternativeTo.end())
            values.emplace_back(replaced->second, std::nullopt);
        values.emplace_back(key, std::move(value));
        return values;
    };
    const std::optional<double> stated = RowNumber(row.m_Default.substr(0, row.m_Default.find(' ')));
    const bool whole =
        IsWholeKey(example, key) || (row.m_Unit.empty() && stated && std::floor(*stated) == *stated);
    const bool named = kRefusedUnnamed.count(row.m_Key) == 0;
    const SRange range = ParseRange(row.m_Range);
    std::size_t checks = 0;
    if (!Skipped(row.m_Key, kRange) && !range.m_bTakenOutside && (range.m_Low || range.m_High))
    {
        const double step = whole ? 1.0 : 1e-3;
        const auto refused = [&](double value)
        {
            const SSetUp s = SetUpExample(example, given(NumberValue(value, whole)));
            EXPECT_FALSE(s.m_bOk) << value << " is taken";
            if (named)
            {
                EXPECT_TRUE(s.Named(key)) << value << " is not refused naming " << key << "\n" << s.Text();
            }
        };
        const auto taken = [&](double value)
        {
            const SSetUp s = SetUpExample(example, given(NumberValue(value, whole)));
            EXPECT_TRUE(s.m_bOk) << value << " is refused\n" << s.Text();
        };
        if (range.m_Low)
        {
            refused(range.m_bLowOpen ? *range.m_Low : *range.m_Low - step);
            taken(range.m_bLowOpen ? ExampleNumber(example, key).value_or(*range.m_Low + step)
                                   : *range.m_Low);
        }
        if (range.m_High)
        {
            refused(*range.m_High + step);
            taken(*range.m_High);
        }
        ++checks;
    }
    const std::vector<std::string> names = ChoiceNames(row.m_Range);
    if (!Skipped(row.m_Key, kChoices) && (!names.empty() || row.m_Range == "true, false"))
    {
        const SSetUp other = SetUpExample(example, given(ConfigValue(std::string("no such choice"))));
        EXPECT_FALSE(other.m_bOk) << "a name outside the list is taken";
        EXPECT_TRUE(other.Named(key)) << "a name outside the list is not refused naming the key\n"
                                      << other.Text();
        for (const std::string& name : names)
        {
            const SSetUp taken = SetUpExample(example, given(ConfigValue(name)));
            EXPECT_TRUE(taken.m_bOk) << "\"" << name << "\" is refused\n" << taken.Text();
        }
        ++checks;
    }
    // A default the set-up writes back, or logs, is the row's.
    const bool writtenBack = row.m_Default.find("written back") != std::string::npos;
    const std::optional<std::string> logged = LoggedDefault(row.m_Default);
    if (!Skipped(row.m_Key, kDefault) && (writtenBack || logged))
    {
        Values without = context;
        without.emplace_back(key, std::nullopt);
        for (const auto& together : kTogether)
            if (std::find(together.begin(), together.end(), key) != together.end())
                for (const std::string& partner : together)
                    without.emplace_back(partner, std::nullopt);
        const SSetUp missing = SetUpExample(example, without);
        EXPECT_TRUE(missing.m_bOk) << missing.Text();
        if (logged)
        {
            EXPECT_TRUE(missing.Logged(*logged)) << "\"" << *logged << "\" is not logged\n" << missing.Text();
        }
        if (writtenBack)
        {
            talv::config::Config withContext(Example(example));
            for (const auto& [k, v] : context)
                if (v)
                    withContext.SetKeyVariant(k, *v);
            const std::optional<ConfigValue> value = StatedDefault(row, withContext);
            ASSERT_TRUE(value.has_value()) << "the default " << row.m_Default << " is no value";
            if (const double* number = std::get_if<double>(&*value))
            {
                EXPECT_EQ(missing.m_Config->GetKeyFloat(key), *number) << "written back";
            }
            else if (const bool* flag = std::get_if<bool>(&*value))
            {
                EXPECT_EQ(missing.m_Config->GetKeyBool(key), *flag) << "written back";
            }
            else if (const std::string* name = std::get_if<std::string>(&*value))
            {
                const std::string written = missing.m_Config->GetKeyString(key).value_or("nothing");
                EXPECT_TRUE(talv::CaseInsStringCompare(written, *name))
                    << "written back: " << written << ", not " << *name;
            }
        }
        ++checks;
    }
    EXPECT_GT(checks, 0u);
}

// The rows with a range, a choice list or a default a set-up shows, and a check left to hold them.
std::vector<SRow> HeldRows()
{
    std::vector<SRow> rows;
    for (const SRow& row : KeyRows())
    {
        const SRange range = ParseRange(row.m_Range);
        const bool ranged =
            !Skipped(row.m_Key, kRange) && !range.m_bTakenOutside && (range.m_Low || range.m_High);
        const bool chosen = !Skipped(row.m_Key, kChoices) &&
                            (!ChoiceNames(row.m_Range).empty() || row.m_Range == "true, false");
        const bool defaulted =
            !Skipped(row.m_Key, kDefault) &&
            (row.m_Default.find("written back") != std::string::npos || LoggedDefault(row.m_Default));
        if (ranged || chosen || defaulted)
            rows.push_back(row);
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, ConfigurationRow, testing::ValuesIn(HeldRows()),
                         [](const testing::TestParamInfo<SRow>& info)
                         { return ParamName(info.param.m_Key); });

} // namespace
