// The reference's "Read by" column (docs/configuration.md) against the program's own reads: every key
// row is given a value of the wrong form in a short example of each run type, and the run is set up as
// a run would be, with no ping run. Where the row names the run type (with the keys its condition sets),
// the set-up refuses the value naming the key; where it does not, the set-up goes on and one warning
// names the key as not used. A row whose condition names a choice is also set up without it: the key is
// then idle. The set-up alone tells both outcomes, so no ping is run.

#include "app/ProgramRunner.h"

#include "config/Config.h"
#include "config/KnownKeys.h"
#include "config/LoadSystem.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "simulation/SimEigenray.h"
#include "simulation/SimImage.h"
#include "simulation/SimRay.h"
#include "simulation/SimTL.h"
#include "simulation/SimTimeSeries.h"
#include "simulation/Simulation.h"
#include "simulation/setup/KeyReaders.h"
#include "support/ExampleText.h"
#include "support/LogCapture.h"
#include "support/ReferenceTable.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using talv::config::ConfigValue;
using talv::config::eRunType;

namespace config_reads
{

// A key as a condition has it: a value it must hold, or nothing when it must be left out.
using Values = std::vector<std::pair<std::string, std::optional<ConfigValue>>>;

// One run type a row names, with the keys that must hold what the condition says for the key to act.
struct SReader
{
    eRunType m_Run = talv::config::eRunAll;
    Values m_With;
};

// A key row: the key as written (<name> for a name the user chooses), its range cell and its readers.
struct SRow
{
    std::string m_Key;
    std::string m_ReadBy;
    std::string m_Range;
    std::vector<SReader> m_Readers;
    std::string m_Fault; // why the cell could not be read; empty when it could
};

void PrintTo(const SRow& row, std::ostream* out)
{
    *out << row.m_Key;
}

// A value as the reference writes it in a condition: a quoted text, true or false, a whole or a
// decimal number.
std::optional<ConfigValue> ParseValue(const std::string& text)
{
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return ConfigValue(text.substr(1, text.size() - 2));
    if (text == "true" || text == "false")
        return ConfigValue(text == "true");
    if (text.empty())
        return std::nullopt;
    std::size_t used = 0;
    try
    {
        if (text.find_first_of(".eE") == std::string::npos)
        {
            const int whole = std::stoi(text, &used);
            if (used == text.size())
                return ConfigValue(whole);
        }
        const double number = std::stod(text, &used);
        if (used == text.size())
            return ConfigValue(number);
    }
    catch (const std::exception&)
    {
    }
    return std::nullopt;
}

// The parts of a cell separated by ", " outside backticks.
std::vector<std::string> SplitOutsideTicks(const std::string& cell)
{
    std::vector<std::string> parts(1);
    bool bInTicks = false;
    for (std::size_t i = 0; i < cell.size(); ++i)
    {
        if (cell[i] == '`')
            bInTicks = !bInTicks;
        if (!bInTicks && cell.compare(i, 2, ", ") == 0)
        {
            parts.emplace_back();
            ++i;
            continue;
        }
        parts.back() += cell[i];
    }
    return parts;
}

// The readers of a "Read by" cell: "all" or "none", or run types in the order of `simulation.type`,
// separated by ", "; each (or "all", or run types joined by " and ") may be followed by " with " and the
// choice under which the key acts in them: `key = value` (the key holds the value) or no `key` (the key is
// left out), several joined by " and ".
std::vector<SReader> ParseReadBy(const std::string& cell, std::string& fault)
{
    std::vector<SReader> readers;
    if (cell == "none")
        return readers;
    for (const std::string& part : SplitOutsideTicks(cell))
    {
        const std::size_t with = part.find(" with ");
        Values conditions;
        if (with != std::string::npos)
        {
            std::string rest = part.substr(with + 6);
            while (!rest.empty())
            {
                const bool bLeftOut = rest.rfind("no `", 0) == 0;
                if (bLeftOut)
                    rest = rest.substr(3);
                const std::size_t close =
                    rest.empty() || rest.front() != '`' ? std::string::npos : rest.find('`', 1);
                if (close == std::string::npos)
                {
                    fault = "a condition not of the form `key = value` or no `key`: " + part;
                    return {};
                }
                const std::string inside = rest.substr(1, close - 1);
                const std::size_t equals = inside.find(" = ");
                if (bLeftOut != (equals == std::string::npos))
                {
                    fault = "a condition not of the form `key = value` or no `key`: " + part;
                    return {};
                }
                if (bLeftOut)
                    conditions.emplace_back(inside, std::nullopt);
                else
                {
                    const std::optional<ConfigValue> value = ParseValue(inside.substr(equals + 3));
                    if (!value)
                    {
                        fault = "a condition's value is no text, number or true/false: " + part;
                        return {};
                    }
                    conditions.emplace_back(inside.substr(0, equals), *value);
                }
                rest = rest.substr(close + 1);
                if (rest.rfind(" and ", 0) == 0)
                    rest = rest.substr(5);
                else if (!rest.empty())
                {
                    fault = "words after a condition: " + part;
                    return {};
                }
            }
        }
        std::string names = part.substr(0, with);
        for (std::size_t at = names.find(" and "); at != std::string::npos; at = names.find(" and "))
            names.replace(at, 5, ", ");
        for (const std::string& name : talv::SplitString(names, ','))
        {
            bool bKnown = false;
            for (const eRunType run : talv::config::kRunTypes)
                if (talv::trim(name) == "all" || talv::trim(name) == talv::config::RunTypeName(run))
                {
                    readers.push_back({run, conditions});
                    bKnown = true;
                }
            if (!bKnown)
            {
                fault = "no run type: " + part;
                return {};
            }
        }
    }
    return readers;
}

// Every key row of the reference.
std::vector<SRow> KeyRows()
{
    std::vector<SRow> rows;
    for (const talv::test::STableRow& table : talv::test::TableBodyRows(talv::test::ReferenceFile()))
    {
        const std::string& key = table.m_Cells.front();
        // The settings of User.cfg are no keys of a run's configuration.
        if (!table.HasColumn("Read by") || key.size() < 3 || key.front() != '`' || key.back() != '`' ||
            key.rfind("`talvorin_options.", 0) == 0)
            continue;
        SRow row;
        row.m_Key = key.substr(1, key.size() - 2);
        row.m_ReadBy = table.Cell("Read by");
        row.m_Range = table.Cell("Range or choices");
        row.m_Readers = ParseReadBy(row.m_ReadBy, row.m_Fault);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Rows this test cannot give a value of the wrong form to, each with the reason.
const std::map<std::string, std::string> kNotGiven = {
    {"config.<name>", "an extra file, merged and taken out of the store before the run type is known"},
    {"simulation.simulation", "the mark of the file: a run without it is no run of this program"},
    {"simulation.config_version", "read before the run type is known"},
    {"simulation.type", "chooses the run type itself"},
    {"system_name", "a key of a preset file, not of a run"},
    {"environment.bottom.bathymetry", "a group as well as a key: its keys have rows of their own"},
    {"environment.surface.altimetry", "a group as well as a key: its keys have rows of their own"},
    {"log.file", "opened by the driver before the set-up: refused there"},
    {"platforms.receiver.total_travel",
     "read only when the projector platform's pings come from a path or ping times, files of their own"},
    {"visualization.viewer.auto_close", "read by the world viewer, which only the program's main registers"},
    {"visualization.viewer.lambertian", "read by the world viewer, which only the program's main registers"},
    {"visualization.viewer.no_calc", "read by the world viewer, which only the program's main registers"},
    {"visualization.viewer.repeat", "read by the world viewer, which only the program's main registers"},
    {"visualization.viewer.show_beampattern",
     "read by the world viewer, which only the program's main registers"},
    {"visualization.viewer.time_step", "read by the world viewer, which only the program's main registers"},
};

// Keys whose reads do not yet match their rows: the key and why. Each entry is checked to still
// disagree, so that the list only shrinks.
const std::map<std::string, std::string> kKnownFaults = {
    {"simulation.output_file",
     "renamed to output.file, which the ray-trace, eigenray and transmission-loss runs "
     "read after their set-up (a whole run refuses a value of the wrong form under either name)"},
};

// Keys the run writes, not reads: the seed a run used, written back for the record. Where the row names the
// run, a value given is replaced by the seed used (a whole number), neither refused nor named, so that an
// archive runs again without a word; elsewhere it is named as not used, as any key.
const std::set<std::string> kWrittenRecord = {"environment.bottom.bathymetry.rand_seed",
                                              "environment.surface.altimetry.rand_seed", "noise.rand_seed"};

// Keys of which only the presence is looked at: no value is read, so none is refused; where the row
// names the run, the set-up goes on and names no such key as not used.
const std::set<std::string> kPresenceOnly = {"targets.<name>.latitude"};

// The example each run type is set up from, cut to what a set-up needs: one ping, a coarse ray fan and
// floor, a mirror surface (the wind-driven one tabulates its scattering at set-up), no noise, no targets.
std::string ExampleText(eRunType run)
{
    using talv::test::EditedExample;
    switch (run)
    {
    case talv::config::eRunRayTrace:
        return EditedExample("ray-trace.cfg");
    case talv::config::eRunEigenray:
        return EditedExample("eigenray.cfg", {{"angle_inc = 0.5;", "angle_inc = 2.0;"}});
    case talv::config::eRunTransmissionLoss:
        return EditedExample("tl-bellhop.cfg", {{"model = \"Bellhop\";", "model = \"Geometric\";"},
                                                {"bellhop = { beams = \"Gaussian\"; };", ""},
                                                {"dimension = 2;", "dimension = 1;"}});
    case talv::config::eRunTimeSeries:
        return EditedExample("time-series.cfg", {{"noise = true;", "noise = false;"},
                                                 {"surface = { model = \"TR9407\"; wind = 5.0; };",
                                                  "surface = { model = \"Mirror\"; };"}});
    case talv::config::eRunImaging:
    {
        std::string text = EditedExample("imaging.cfg", {{"num_pings = 8;", "num_pings = 1;"},
                                                         {"angle_inc = 0.1;", "angle_inc = 1.0;"},
                                                         {"dx = 0.25; dy = 0.25;", "dx = 1.0; dy = 1.0;"},
                                                         {"surface = { model = \"TR9407\"; wind = 3.0; };",
                                                          "surface = { model = \"Mirror\"; };"}});
        return text.empty() ? text : text.substr(0, text.rfind("targets = {"));
    }
    default:
        return {};
    }
}

// The target a key of `targets.<name>.` is given to, by the kind that reads its leaf.
std::string TargetFor(const std::string& leaf)
{
    const std::map<std::string, std::string> byLeaf = {
        {"radius", "ball"},    {"diffuse_radius", "ball"}, {"diffuse_type", "ball"},
        {"ts", "dot"},         {"inner_radius", "ring"},   {"outer_radius", "ring"},
        {"filename", "plate"}, {"scale", "plate"},         {"recenter", "plate"},
    };
    const auto at = byLeaf.find(leaf);
    return at == byLeaf.end() ? "crate" : at->second;
}

const std::map<std::string, std::string> kTargetLines = {
    {"crate", "crate = { model = \"Box\"; position = [12.0, 0.0, 0.7]; zref = \"bottom\"; width = 1.0; "
              "height = 1.0; depth = 1.0; };"},
    {"ball", "ball = { model = \"Sphere\"; position = [20.0, 0.0, 0.75]; zref = \"bottom\"; radius = 0.5; "
             "diffuse = true; };"},
    {"ring", "ring = { model = \"Torus\"; position = [25.0, 0.0, 1.0]; zref = \"bottom\"; inner_radius = "
             "0.5; outer_radius = 1.0; };"},
    {"dot", "dot = { model = \"Point\"; position = [15.0, 0.0, 1.0]; zref = \"bottom\"; ts = -10.0; };"},
    {"plate", "plate = { model = \"Model3D\"; filename = \"plate.obj\"; position = [30.0, 0.0, 1.0]; "
              "zref = \"bottom\"; };"},
};

// A flat plate of two triangles (Wavefront OBJ).
const char* const kPlateObj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n";

// The key as the example holds it, and the example's text with the target it needs.
std::pair<std::string, std::string> Concrete(const std::string& key, eRunType run)
{
    std::string text = ExampleText(run);
    const std::string head = "targets.<name>.";
    if (key.rfind(head, 0) != 0)
        return {key, text};
    const std::string target = TargetFor(key.substr(head.size()));
    return {"targets." + target + "." + key.substr(head.size()),
            text + "targets = { " + kTargetLines.at(target) + " };\n"};
}

// A value the key cannot take: a list where a text belongs (a name, a file, a choice), a text where
// a number, a switch or a list belongs.
ConfigValue WrongForm(const SRow& row)
{
    const std::string& range = row.m_Range;
    const bool bText = range.find('"') != std::string::npos || range.find("text") != std::string::npos ||
                       range.find("file") != std::string::npos || range.find("name") != std::string::npos;
    if (bText)
        return ConfigValue(std::vector<double>{1.5, 2.5});
    return ConfigValue(std::string("wrong form"));
}

// What a set-up came to.
struct SOutcome
{
    bool m_bOk = false;
    std::vector<std::pair<talv::eLogType, std::string>> m_Log;
    std::shared_ptr<talv::config::Config> m_Config; // as the set-up left it

    // The entries of a kind that name the key as a whole (not as the start of a longer key).
    std::vector<std::string> Naming(talv::eLogType kind, const std::string& key) const
    {
        std::vector<std::string> found;
        for (const auto& [k, text] : m_Log)
        {
            if (k != kind)
                continue;
            for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
            {
                const std::size_t end = at + key.size();
                const bool bBefore = at == 0 || (!std::isalnum(static_cast<unsigned char>(text[at - 1])) &&
                                                 text[at - 1] != '.' && text[at - 1] != '_');
                const bool bAfter =
                    end == text.size() ||
                    (!std::isalnum(static_cast<unsigned char>(text[end])) && text[end] != '_' &&
                     !(text[end] == '.' && end + 1 < text.size() &&
                       std::isalnum(static_cast<unsigned char>(text[end + 1]))));
                if (bBefore && bAfter)
                {
                    found.push_back(text);
                    break;
                }
            }
        }
        return found;
    }
    std::string Text() const
    {
        std::string text;
        for (const auto& [kind, entry] : m_Log)
            if (kind == talv::eLogType::Error || kind == talv::eLogType::Warning)
                text += (kind == talv::eLogType::Error ? "  error: " : "  warning: ") + entry + "\n";
        return text;
    }
};

// The example of the run type with the values set (a missing value deletes the key), merged and set up
// as a run is, then asked whether every key it holds is readable (as the run does before its first
// output): no ping runs.
SOutcome SetUpRun(eRunType run, const std::string& text, const Values& values)
{
    SOutcome outcome;
    talv::test::TempFolder tmp;
    const talv::test::ScopedWorkingFolder here(tmp.path());
    tmp.Write("plate.obj", kPlateObj);
    // The Bellhop model's set-up looks for its program in the working folder; no ping runs it.
    tmp.Write("bellhop.exe", "#!/bin/sh\nexit 1\n");
    fs::permissions(tmp.path() / "bellhop.exe", fs::perms::owner_all);
    auto config = std::make_shared<talv::config::Config>();
    if (!config->LoadConfigFromString(text))
    {
        ADD_FAILURE() << "the example of " << talv::config::RunTypeName(run) << " does not load";
        return outcome;
    }
    config->SetKeyString("log.file", "run.log");
    for (const auto& [key, value] : values)
    {
        config->DeleteKeyIfExists(key);
        if (value)
        {
            EXPECT_TRUE(config->SetKeyVariant(key, *value)) << key;
        }
    }
    // Loaded again from its text, as a run loads its file: the values set here are given, not written by
    // the program.
    const std::string given = config->SaveConfigToString();
    config = std::make_shared<talv::config::Config>();
    EXPECT_TRUE(config->LoadConfigFromString(given)) << given;
    talv::test::LogCapture log;
    talv::Logger::Instance().ToScreen(false);
    const std::uint32_t type = talv::MergeForRun(*config);
    bool bOk = type != talv::eSimNone;
    switch (type)
    {
    case talv::eSimRayTrace:
    {
        talv::SimRay engine(config);
        bOk = engine.FinishSetup(engine.Setup());
        break;
    }
    case talv::eSimEigenray:
    {
        talv::SimEigenray engine(config);
        bOk = engine.FinishSetup(engine.Setup());
        break;
    }
    case talv::eSimTransmissionLoss:
    {
        talv::SimTL engine(config);
        bOk = engine.FinishSetup(engine.Setup());
        break;
    }
    case talv::eSimImaging:
    {
        talv::SimImage engine(config);
        bOk = engine.FinishSetup(engine.Setup() && engine.SetupOcclusion());
        break;
    }
    case talv::eSimTimeSeries:
    {
        talv::SimTimeSeries engine(config);
        bOk = engine.FinishSetup(engine.Setup());
        break;
    }
    default:
        break;
    }
    outcome.m_bOk = bOk && talv::KeysReadable(*config);
    outcome.m_Log = log.Entries();
    outcome.m_Config = config;
    talv::Logger::Instance().ToScreen(true);
    return outcome;
}

// The values to set up: the condition's keys, then the key with a value of the wrong form.
Values WithKey(const Values& with, const std::string& key, const SRow& row)
{
    Values values = with;
    values.emplace_back(key, WrongForm(row));
    return values;
}

// "{key} in an Imaging run (calc.noise set)"
std::string Where(const std::string& key, eRunType run, const Values& with)
{
    std::string setting;
    for (const auto& [k, v] : with)
        setting += fmt::format(" ({} {})", k, v ? "set" : "left out");
    return fmt::format("{} in a {} run{}", key, talv::config::RunTypeName(run), setting);
}

// Why a key the row says the run reads (under the condition `with`) was not refused naming it; empty
// when it was.
std::string NotRefused(const SOutcome& s, const std::string& key, const std::string& where)
{
    if (!s.m_bOk && !s.Naming(talv::eLogType::Error, key).empty())
        return {};
    return fmt::format("{}: the row says it is read, but a value of the wrong form was {}\n{}", where,
                       s.m_bOk ? "taken" : "refused without naming it", s.Text());
}

// Why a key the row says the run does not read was not named once as not used, the set-up going on;
// empty when it was.
std::string NotNamedOnce(const SOutcome& s, const std::string& key, const std::string& where)
{
    const std::size_t warnings = s.Naming(talv::eLogType::Warning, key).size();
    if (s.m_bOk && warnings == 1 && s.Naming(talv::eLogType::Error, key).empty())
        return {};
    return fmt::format("{}: the row says it is not read, but the set-up {} and {} warning(s) named it\n{}",
                       where, s.m_bOk ? "went on" : "failed", warnings, s.Text());
}

// The key is set aside for the run type before anything reads it: such keys are set up all together,
// in one set-up per run type (KeysSetAsideForARunTypeAreEachNamedOnce).
bool SetAsideFor(const std::string& key, eRunType run)
{
    std::string concrete = key;
    for (std::size_t at = concrete.find("<name>"); at != std::string::npos; at = concrete.find("<name>"))
        concrete.replace(at, 6, "crate");
    return (talv::config::RunTypesReading(concrete) & run) == 0;
}

// The condition already holds in the example: nothing to leave out.
bool HoldsInExample(const Values& with, eRunType run)
{
    talv::config::Config example;
    if (!example.LoadConfigFromString(ExampleText(run)))
        return false;
    for (const auto& [k, v] : with)
    {
        const auto given = example.GetAllKeys();
        const auto at =
            std::find_if(given.begin(), given.end(), [&k](const auto& p) { return p.first == k; });
        if (v ? at == given.end() || at->second != *v : at != given.end())
            return false;
    }
    return true;
}

// What a kind a condition chooses needs beside it to be set up at all (a sine surface its grid and
// waves, a linear array its element count), added to the condition unless it names the key itself or
// the condition says otherwise.
Values WithContext(const Values& with, const std::string& key, eRunType run)
{
    const auto chooses = [&with](const std::string& k, const std::string& name)
    {
        return std::any_of(with.begin(), with.end(),
                           [&](const auto& c)
                           {
                               return c.first == k && c.second &&
                                      std::holds_alternative<std::string>(*c.second) &&
                                      std::get<std::string>(*c.second) == name;
                           });
    };
    const auto number = [](double v) { return std::optional<ConfigValue>(ConfigValue(v)); };
    Values extra;
    const std::string floor = "environment.bottom.bathymetry.";
    const std::string surface = "environment.surface.altimetry.";
    if (chooses(floor + "model", "Sine"))
        extra = {{floor + "sine.height", number(0.1)}, {floor + "sine.wavelength", number(2.0)}};
    if (chooses(floor + "model", "Perlin"))
        extra = {{floor + "perlin.height", number(0.3)},
                 {floor + "perlin.frequency", number(2.0)},
                 {floor + "perlin.octaves", ConfigValue(3)}};
    if (chooses(surface + "model", "Sine"))
        extra = {{surface + "dx", number(1.0)},          {surface + "dy", number(1.0)},
                 {surface + "xmin", number(0.0)},        {surface + "xmax", number(40.0)},
                 {surface + "ymin", number(-6.0)},       {surface + "ymax", number(6.0)},
                 {surface + "sine.height", number(0.1)}, {surface + "sine.wavelength", number(2.0)}};
    for (const std::string array : {"sonars.projector.", "sonars.receiver."})
    {
        for (const char* kind : {"Linear Rectangular", "Single Rectangular", "Single User", "Linear User"})
            if (chooses(array + "model", kind))
            {
                extra.emplace_back(array + "elem_width", number(0.02));
                extra.emplace_back(array + "elem_height", number(0.02));
                // A time-series array has no side to look to: it is turned by its bearing.
                if (run == talv::config::eRunTimeSeries)
                {
                    extra.emplace_back(array + "bearing", number(0.0));
                    extra.emplace_back(array + "depression", number(0.0));
                }
                if (std::string(kind).rfind("Linear", 0) == 0)
                {
                    extra.emplace_back(array + "num_elem_hor", ConfigValue(2));
                    extra.emplace_back(array + "elem_spacing_hor", number(0.02));
                }
            }
        if ((chooses(array + "model", "Single User") || chooses(array + "model", "Linear User")) &&
            key != array + "beampattern.filename")
        {
            extra.emplace_back(array + "beampattern.min_angle", number(-90.0));
            extra.emplace_back(array + "beampattern.max_angle", number(90.0));
            extra.emplace_back(array + "beampattern.di_horizontal",
                               ConfigValue(std::vector<double>{0.0, 0.0, 0.0}));
            extra.emplace_back(array + "beampattern.di_vertical",
                               ConfigValue(std::vector<double>{0.0, 0.0, 0.0}));
        }
    }
    if (std::any_of(with.begin(), with.end(),
                    [](const auto& c) { return c.first == "postprocess.beamform" && c.second; }))
        extra = {{"postprocess.beamformer.type", ConfigValue(std::string("phase shift"))},
                 {"postprocess.beamformer.num_angles", ConfigValue(5)},
                 {"postprocess.beamformer.output_file", ConfigValue(std::string("image.txt"))}};
    Values all = with;
    for (auto& e : extra)
        if (e.first != key &&
            std::none_of(with.begin(), with.end(), [&e](const auto& c) { return c.first == e.first; }))
            all.push_back(std::move(e));
    return all;
}

// The condition with "<name>" in its keys standing for the target the key is given to.
Values ConcreteWith(const Values& with, const std::string& key, const std::string& pattern)
{
    Values concrete = with;
    const std::size_t at = pattern.find("<name>");
    if (at == std::string::npos)
        return concrete;
    const std::string name = key.substr(at, key.find('.', at) - at);
    for (auto& [k, v] : concrete)
        for (std::size_t i = k.find("<name>"); i != std::string::npos; i = k.find("<name>"))
            k.replace(i, 6, name);
    return concrete;
}

// Every disagreement of the row with the reads in the run types that do not set the key aside, one text
// each.
std::vector<std::string> Disagreements(const SRow& row)
{
    std::vector<std::string> found;
    for (const eRunType run : talv::config::kRunTypes)
    {
        const auto reader = std::find_if(row.m_Readers.begin(), row.m_Readers.end(),
                                         [run](const SReader& r) { return r.m_Run == run; });
        if (reader == row.m_Readers.end() && SetAsideFor(row.m_Key, run))
            continue;
        const auto [key, text] = Concrete(row.m_Key, run);
        if (reader == row.m_Readers.end())
        {
            if (std::string d =
                    NotNamedOnce(SetUpRun(run, text, WithKey({}, key, row)), key, Where(key, run, {}));
                !d.empty())
                found.push_back(std::move(d));
            continue;
        }
        const Values with = ConcreteWith(reader->m_With, key, row.m_Key);
        const SOutcome s = SetUpRun(run, text, WithKey(WithContext(with, key, run), key, row));
        if (kWrittenRecord.count(row.m_Key) != 0)
        {
            const bool bNamed = !s.Naming(talv::eLogType::Warning, key).empty() ||
                                !s.Naming(talv::eLogType::Error, key).empty();
            if (!s.m_bOk || bNamed || !s.m_Config || !s.m_Config->GetKeyInt(key))
                found.push_back(fmt::format("{}: the row says the run writes the seed it used over a value "
                                            "given, but the set-up {}{} and {} the key\n{}",
                                            Where(key, run, with), s.m_bOk ? "went on" : "failed",
                                            s.m_Config && s.m_Config->GetKeyInt(key) ? "" : " without a seed",
                                            bNamed ? "named" : "did not name", s.Text()));
        }
        else if (kPresenceOnly.count(row.m_Key) != 0)
        {
            if (!s.m_bOk || !s.Naming(talv::eLogType::Warning, key).empty())
                found.push_back(
                    fmt::format("{}: the row says its presence is looked at, but the set-up {} and "
                                "named it\n{}",
                                Where(key, run, with), s.m_bOk ? "went on" : "failed", s.Text()));
        }
        else if (std::string d = NotRefused(s, key, Where(key, run, with)); !d.empty())
            found.push_back(std::move(d));
        // Without its choice, in the example as it is, the key is idle.
        if (!with.empty() && !HoldsInExample(with, run))
        {
            if (std::string d = NotNamedOnce(SetUpRun(run, text, WithKey({}, key, row)), key,
                                             Where(key, run, {}) + " (without its condition)");
                !d.empty())
                found.push_back(std::move(d));
        }
    }
    return found;
}

std::vector<SRow> GivenRows()
{
    std::vector<SRow> rows;
    for (SRow& row : KeyRows())
        if (kNotGiven.count(row.m_Key) == 0)
            rows.push_back(std::move(row));
    return rows;
}

std::string ParamName(const testing::TestParamInfo<SRow>& info)
{
    std::string name;
    for (const char c : info.param.m_Key)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

TEST(ConfigurationReads, EveryKeyRowHasAReadByCellThatReads)
{
    const std::vector<SRow> rows = KeyRows();
    EXPECT_GT(rows.size(), 300u);
    for (const SRow& row : rows)
        EXPECT_TRUE(row.m_Fault.empty()) << row.m_Key << ": " << row.m_Fault;
    // Each row left out is still a row.
    for (const auto& [key, why] : kNotGiven)
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&key](const SRow& r) { return r.m_Key == key; }))
            << key << " is listed as not given (" << why << ") but has no row";
}

TEST(ConfigurationReads, ConditionsAreReadFromTheCell)
{
    std::string fault;
    const std::vector<SReader> readers =
        ParseReadBy("Ray Trace, Imaging with `environment.bottom.reverb_mode = \"fast\"` and `calc.noise = "
                    "true`, Time Series with `sonars.receiver.num_elem_hor = 2`",
                    fault);
    ASSERT_TRUE(fault.empty()) << fault;
    ASSERT_EQ(readers.size(), 3u);
    EXPECT_EQ(readers[0].m_Run, talv::config::eRunRayTrace);
    EXPECT_TRUE(readers[0].m_With.empty());
    EXPECT_EQ(readers[1].m_Run, talv::config::eRunImaging);
    ASSERT_EQ(readers[1].m_With.size(), 2u);
    EXPECT_EQ(readers[1].m_With[0].first, "environment.bottom.reverb_mode");
    EXPECT_EQ(std::get<std::string>(*readers[1].m_With[0].second), "fast");
    EXPECT_EQ(std::get<bool>(*readers[1].m_With[1].second), true);
    EXPECT_EQ(std::get<int>(*readers[2].m_With[0].second), 2);
    const std::vector<SReader> both =
        ParseReadBy("Imaging and Time Series with no `sonars.projector.frequency`", fault);
    ASSERT_EQ(both.size(), 2u) << fault;
    EXPECT_EQ(both[1].m_Run, talv::config::eRunTimeSeries);
    ASSERT_EQ(both[1].m_With.size(), 1u);
    EXPECT_FALSE(both[1].m_With[0].second.has_value());
    EXPECT_EQ(ParseReadBy("all", fault).size(), 5u);
    EXPECT_TRUE(ParseReadBy("none", fault).empty());
    ParseReadBy("Imaging with reverb_mode fast", fault);
    EXPECT_FALSE(fault.empty());
}

class ConfigurationReadsSetAside : public testing::TestWithParam<eRunType>
{
};

// The keys the table of run types sets aside for a run type, all given a value of the wrong form in one
// set-up: the set-up goes on and each is named once as not used. A key the row says the run reads is
// never set aside.
TEST_P(ConfigurationReadsSetAside, KeysSetAsideForARunTypeAreEachNamedOnce)
{
    const eRunType run = GetParam();
    Values values;
    std::vector<std::string> keys;
    for (const SRow& row : GivenRows())
    {
        if (!SetAsideFor(row.m_Key, run))
            continue;
        const bool bNamed = std::any_of(row.m_Readers.begin(), row.m_Readers.end(),
                                        [run](const SReader& r) { return r.m_Run == run; });
        EXPECT_FALSE(bNamed) << row.m_Key << ": the row says a " << talv::config::RunTypeName(run)
                             << " run reads it, but the run sets it aside unread";
        std::string key = row.m_Key;
        for (std::size_t at = key.find("<name>"); at != std::string::npos; at = key.find("<name>"))
            key.replace(at, 6, "crate");
        // An older name beside its current one is a key of its own: each is given alone below.
        values.emplace_back(key, WrongForm(row));
        keys.push_back(key);
    }
    ASSERT_FALSE(keys.empty());
    const SOutcome s = SetUpRun(run, ExampleText(run), values);
    EXPECT_TRUE(s.m_bOk) << s.Text();
    for (const std::string& key : keys)
        EXPECT_EQ(s.Naming(talv::eLogType::Warning, key).size(), 1u)
            << key << " in a " << talv::config::RunTypeName(run) << " run given " << keys.size()
            << " keys set aside";
}

INSTANTIATE_TEST_SUITE_P(RunTypes, ConfigurationReadsSetAside, testing::ValuesIn(talv::config::kRunTypes),
                         [](const testing::TestParamInfo<eRunType>& info)
                         {
                             std::string name = talv::config::RunTypeName(info.param);
                             name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                             return name;
                         });

// A preset holds keys for every kind of run: those a ray trace does not read are the preset's, not the
// configuration file's, and the user gave none of them, so none is named; a key of the preset no run
// knows is named as the preset's. A key the configuration file itself gives is named as its own.
TEST(ConfigurationReads, APresetsKeysAreNeverNamedAsTheConfigurationFiles)
{
    talv::test::TempFolder presets;
    std::filesystem::create_directory(presets.path() / "systems");
    presets.Write(
        "systems/mysas.cfg",
        "system_name = \"MySas\";\n"
        "sonars = { receiver = { model = \"Linear Rectangular\"; num_elem_hor = 8; elem_spacing_hor = "
        "0.05; num_elem_horz = 8; }; };\n");
    SOutcome s;
    {
        const talv::test::ScopedEnv folder("TALVORIN_FOLDER", presets.path().string());
        talv::systems::LoadAllSystems(true);
        s = SetUpRun(talv::config::eRunRayTrace, ExampleText(talv::config::eRunRayTrace),
                     {{"system", ConfigValue(std::string("MySas"))},
                      {"sonars.receiver.gains", ConfigValue(std::vector<double>{1.0})}});
    }
    talv::systems::LoadAllSystems(true);
    EXPECT_TRUE(s.m_bOk) << s.Text();
    // Named as not used, by any source: "{key} is not used", "Key {key} was not used".
    const auto namedUnused = [&s](const std::string& key)
    {
        std::size_t n = 0;
        for (const std::string& w : s.Naming(talv::eLogType::Warning, key))
            n += w.find(key + " is not used") != std::string::npos ||
                 w.find("Key " + key + " was") != std::string::npos;
        return n;
    };
    for (const char* key : {"system", "sonars.receiver.model", "sonars.receiver.num_elem_hor",
                            "sonars.receiver.elem_spacing_hor"})
        EXPECT_EQ(namedUnused(key), 0u) << key << "\n" << s.Text();
    const std::vector<std::string> unknown =
        s.Naming(talv::eLogType::Warning, "sonars.receiver.num_elem_horz");
    ASSERT_EQ(unknown.size(), 1u) << s.Text();
    EXPECT_EQ(
        unknown.front().rfind("System preset MySas - Key sonars.receiver.num_elem_horz was not used", 0), 0u)
        << unknown.front();
    const std::vector<std::string> own = s.Naming(talv::eLogType::Warning, "sonars.receiver.gains");
    ASSERT_EQ(own.size(), 1u) << s.Text();
    EXPECT_EQ(own.front(), "Configuration file - sonars.receiver.gains is not used by a Ray Trace run");
}

class ConfigurationRead : public testing::TestWithParam<SRow>
{
};

TEST_P(ConfigurationRead, IsRefusedWhereItsRowNamesTheRunAndNamedAsNotUsedElsewhere)
{
    const SRow& row = GetParam();
    ASSERT_TRUE(row.m_Fault.empty()) << row.m_Fault;
    const std::vector<std::string> found = Disagreements(row);
    if (const auto fault = kKnownFaults.find(row.m_Key); fault != kKnownFaults.end())
    {
        EXPECT_FALSE(found.empty()) << row.m_Key << " is listed as a known fault (" << fault->second
                                    << ") but its reads now agree with its row: take it off the list";
        return;
    }
    for (const std::string& d : found)
        ADD_FAILURE() << d;
}

INSTANTIATE_TEST_SUITE_P(Rows, ConfigurationRead, testing::ValuesIn(GivenRows()), ParamName);

} // namespace config_reads
