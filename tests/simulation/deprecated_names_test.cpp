// The old key names of the reference's table (docs/configuration.md, "Deprecated key names"), read
// from the document: each is on the program's list, so that a run naming it is warned once, and a
// run's set-up given a value under the old name does what it does with the value under the current
// name: the same outcome, the same log (the warning aside, the old name for the new), the same
// configuration after it.

#include "config/Config.h"
#include "config/NormalizeConfig.h"
#include "simulation/SimImage.h"
#include "simulation/SimTL.h"
#include "support/ConfigText.h"
#include "support/ExampleText.h"
#include "support/LogCapture.h"
#include "support/ReferenceTable.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

using talv::config::Config;
using talv::config::ConfigValue;
using talv::test::LogCapture;

// Named, not anonymous: the test programs are built in unity batches, where another file's helpers share
// the translation unit.
namespace deprecated_names
{

struct SRename
{
    std::string m_Old;
    std::string m_New;
};

// The rows of the reference's table of deprecated names.
std::vector<SRename> ReferenceRenames()
{
    std::vector<SRename> rows;
    for (const std::vector<std::string>& cells :
         talv::test::SectionRows(talv::test::ReferenceFile(), "Deprecated key names"))
    {
        if (cells.size() != 3 || cells[0].size() < 3 || cells[0].front() != '`')
            continue;
        rows.push_back({cells[0].substr(1, cells[0].size() - 2), cells[2].substr(1, cells[2].size() - 2)});
    }
    return rows;
}

// The imaging example cut to one ping that writes nothing.
std::string ImagingText(const talv::test::ExampleEdits& edits)
{
    talv::test::ExampleEdits all = {{"num_pings = 8;", "num_pings = 1;"},
                                    {"file = \"imaging-staves.h5\";", "file = \"none\";"}};
    all.insert(all.end(), edits.begin(), edits.end());
    return talv::test::EditedExample("imaging.cfg", all);
}

const char* const kFlatFloor = "bathymetry = { model = \"Flat\";";

// A transmission-loss run in isovelocity water over a small fan of straight rays.
const char* const kTransmissionLoss =
    "simulation = { config_version = 1; type = \"TL\"; simulation = \"TALVORIN\"; };\n"
    "environment = { bottom = { model = \"Mirror\"; depth = 40.0; }; ssp = { ssp = 1500.0; }; };\n"
    "propagation = { model = \"Geometric\"; angle_min = -5.0; angle_max = 5.0; angle_inc = 5.0;"
    " range_min = 0.0; range_max = 100.0; range_inc = 10.0; bounce_surf_max = 0; bounce_btm_max = 0; };\n"
    "sonars = { projector = { model = \"Omni\"; position = [0.0, 0.0, 12.5]; frequency = 20000.0; }; };\n"
    "tl = { type = \"coherent\"; recv_depth = 10; };\n";

// A 3 x 3 height map (counts, x0 and dx, y0 and dy, the rows): a flat floor over the example's swath.
const char* const kFloorMap = "3 3\n-10 25\n-6 6\n0 0 0\n0 0 0\n0 0 0\n";

// The run in which the current name is read: the transmission-loss run for its keys, the imaging example
// for the others, with the floor of the kind whose keys they are.
std::string RunTextFor(const std::string& current)
{
    if (current.starts_with("tl."))
        return kTransmissionLoss;
    if (current.starts_with("environment.bottom.bathymetry.perlin."))
        return ImagingText({{kFlatFloor, "bathymetry = { model = \"Perlin\"; perlin = { height = 0.5; octaves = 2; "
                                         "frequency = 1.0; }; seed = 3;"}});
    if (current == "environment.bottom.bathymetry.infile")
        return ImagingText({{"bathymetry = { model = \"Flat\"; dx = 0.25; dy = 0.25; xmin = -10.0; xmax = 40.0;\n"
                             "                   ymin = -6.0; ymax = 6.0; };",
                             "bathymetry = { model = \"User\"; infile = \"floor.txt\"; };"}});
    return ImagingText({});
}

// The value the run gives the key: the run's own, else one that is not the key's default.
ConfigValue ValueFor(const Config& run, const std::string& current)
{
    for (const auto& [key, value] : run.GetAllKeys())
        if (key == current)
            return value;
    const std::map<std::string, ConfigValue> chosen = {
        {"sonars.projector.chirp_direction", std::string("down")},
        {"sonars.projector.position", std::vector<double>{0.0, 0.0, 0.1}},
        {"sonars.receiver.position", std::vector<double>{0.0, 0.0, 0.1}},
        {"targets.check_geometries", true},
        {"numerical.occlusion.resample_bathymetry", true},
        {"environment.ssp.dimension", 0},
        {"tl.dimension", 2},
        {"environment.bottom.reflectivity_map", std::string("map.txt")},
    };
    const auto found = chosen.find(current);
    return found != chosen.end() ? found->second : ConfigValue(2.0);
}

// The same keys with the same values (a matrix compared element by element).
bool SameConfig(const std::vector<std::pair<std::string, ConfigValue>>& a,
                const std::vector<std::pair<std::string, ConfigValue>>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (a[i].first != b[i].first || a[i].second.index() != b[i].second.index())
            return false;
        const bool bSame = std::visit(
            [&](const auto& x) -> bool
            {
                using V = std::decay_t<decltype(x)>;
                const V& y = std::get<V>(b[i].second);
                if constexpr (std::is_same_v<V, Eigen::MatrixXd>)
                    return x.rows() == y.rows() && x.cols() == y.cols() && (x.array() == y.array()).all();
                else
                    return x == y;
            },
            a[i].second);
        if (!bSame)
            return false;
    }
    return true;
}

struct SSetUp
{
    bool m_bDone = false;
    std::string m_Warning; // the warning of deprecated names, when one was logged
    std::vector<std::pair<talv::eLogType, std::string>> m_Log;
    std::vector<std::pair<std::string, ConfigValue>> m_Config;
};

bool NamePart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// Replaces every `from` that stands as a whole key name in the text with `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
    {
        const std::size_t end = at + from.size();
        if ((at > 0 && NamePart(text[at - 1])) || (end < text.size() && NamePart(text[end]) && text[end] != '.'))
            continue;
        text.replace(at, from.size(), to);
    }
    return text;
}

// The run's set-up with each row's value given under its old name (`bOld`) or its current name (the
// current name's own value taken out first), its log and its configuration after it, the old names
// written as the current ones.
SSetUp SetUpWith(const std::string& text, const std::vector<std::pair<SRename, ConfigValue>>& rows, bool bOld)
{
    const auto config = talv::test::SharedConfigFromText(text);
    for (const auto& [row, value] : rows)
    {
        config->DeleteKeyIfExists(row.m_New);
        EXPECT_TRUE(config->SetKeyVariant(bOld ? row.m_Old : row.m_New, value)) << row.m_Old;
    }
    SSetUp result;
    LogCapture log;
    if (rows.front().first.m_New.starts_with("tl."))
        result.m_bDone = talv::SimTL(config).Setup();
    else
        result.m_bDone = talv::SimImage(config).Setup();
    for (auto [kind, entry] : log.Entries())
    {
        // What differs from one set-up to the next: the clock and the memory the process holds.
        if (entry.starts_with("Using simulation start date/time") || entry.starts_with("Targets loaded in") ||
            entry.starts_with("Read heightmap data in") ||
            entry.find(" the process holds") != std::string::npos)
            continue;
        if (entry.starts_with("Configuration file - The following key name aliases are deprecated"))
        {
            result.m_Warning = entry;
            continue;
        }
        for (const auto& [row, value] : rows)
            entry = Replaced(entry, bOld ? row.m_Old : row.m_New, row.m_New);
        result.m_Log.emplace_back(kind, entry);
    }
    for (auto& [name, held] : config->GetAllKeys())
    {
        std::string shown = name;
        for (const auto& [row, value] : rows)
            if (name == row.m_Old)
                shown = row.m_New;
        result.m_Config.emplace_back(shown, held);
    }
    std::sort(result.m_Config.begin(), result.m_Config.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // A value read under an old name and written back under the current one, the same, is held once.
    result.m_Config.erase(std::unique(result.m_Config.begin(), result.m_Config.end(),
                                      [](const auto& a, const auto& b) { return SameConfig({a}, {b}); }),
                          result.m_Config.end());
    return result;
}

// The entries of one log that the other lacks, marked "-" (only in `a`) and "+" (only in `b`).
std::string LogDifference(const std::vector<std::pair<talv::eLogType, std::string>>& a,
                          const std::vector<std::pair<talv::eLogType, std::string>>& b)
{
    std::string out;
    for (const auto& entry : a)
        if (std::find(b.begin(), b.end(), entry) == b.end())
            out += "- " + entry.second + "\n";
    for (const auto& entry : b)
        if (std::find(a.begin(), a.end(), entry) == a.end())
            out += "+ " + entry.second + "\n";
    return out;
}

// The keys whose values differ, or that only one configuration holds.
std::string ConfigDifference(const std::vector<std::pair<std::string, ConfigValue>>& a,
                             const std::vector<std::pair<std::string, ConfigValue>>& b)
{
    std::string out;
    for (const auto& entry : a)
    {
        const auto other = std::find_if(b.begin(), b.end(), [&](const auto& e) { return e.first == entry.first; });
        if (other == b.end() || !SameConfig({entry}, {*other}))
            out += entry.first + " ";
    }
    for (const auto& entry : b)
        if (std::find_if(a.begin(), a.end(), [&](const auto& e) { return e.first == entry.first; }) == a.end())
            out += entry.first + " ";
    // A key held twice: under the old name and written under the current one.
    for (const auto* keys : {&a, &b})
        for (std::size_t i = 1; i < keys->size(); ++i)
            if ((*keys)[i].first == (*keys)[i - 1].first)
                out += (*keys)[i].first + " (twice) ";
    return out;
}

} // namespace deprecated_names

using deprecated_names::ReferenceRenames;
using deprecated_names::SRename;

TEST(DeprecatedNames, TheReferenceTableIsTheProgramsList)
{
    const std::vector<SRename> rows = ReferenceRenames();
    const auto& table = talv::config::DeprecatedKeyTable();
    ASSERT_EQ(rows.size(), table.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ(rows[i].m_Old, table[i].m_OldName) << i;
        EXPECT_EQ(rows[i].m_New, table[i].m_NewName) << i;
    }
}

// The rows are tried together, a set-up for each run they need (transmission loss, imaging, imaging
// over a Perlin or a user's floor) and each layer of rows with distinct current names in it.
TEST(DeprecatedNames, EachOldNameIsWarnedAndReadAsItsCurrentName)
{
    talv::test::TempFolder tmp;
    talv::test::ScopedWorkingFolder cwd(tmp.path());
    std::ofstream(tmp.path() / "floor.txt") << deprecated_names::kFloorMap;
    const std::vector<SRename> rows = ReferenceRenames();
    ASSERT_FALSE(rows.empty());
    // Run text, then layer: the rows with their values.
    std::map<std::string, std::vector<std::vector<std::pair<SRename, ConfigValue>>>> runs;
    for (const SRename& row : rows)
    {
        const std::string text = deprecated_names::RunTextFor(row.m_New);
        ASSERT_FALSE(text.empty()) << "the example no longer holds the text to change";
        auto& layers = runs[text];
        auto layer = std::find_if(layers.begin(), layers.end(),
                                  [&row](const auto& rowsIn)
                                  {
                                      return std::none_of(rowsIn.begin(), rowsIn.end(), [&row](const auto& in)
                                                          { return in.first.m_New == row.m_New; });
                                  });
        if (layer == layers.end())
            layer = layers.emplace(layers.end());
        layer->emplace_back(row, deprecated_names::ValueFor(talv::test::ConfigFromText(text), row.m_New));
    }
    std::size_t tried = 0;
    for (const auto& [text, layers] : runs)
    {
        for (const auto& layer : layers)
        {
            std::string names;
            for (const auto& [row, value] : layer)
                names += row.m_Old + " ";
            SCOPED_TRACE(names);
            tried += layer.size();
            const deprecated_names::SSetUp current = deprecated_names::SetUpWith(text, layer, false);
            const deprecated_names::SSetUp old = deprecated_names::SetUpWith(text, layer, true);
            EXPECT_TRUE(current.m_bDone) << "the run set up with the current names";
            EXPECT_EQ(old.m_bDone, current.m_bDone);
            EXPECT_TRUE(old.m_Log == current.m_Log)
                << "the set-up logged otherwise (- with the old names, + with the current ones):\n"
                << deprecated_names::LogDifference(old.m_Log, current.m_Log);
            EXPECT_TRUE(deprecated_names::SameConfig(old.m_Config, current.m_Config))
                << "the set-up wrote another configuration: "
                << deprecated_names::ConfigDifference(old.m_Config, current.m_Config);
            EXPECT_TRUE(current.m_Warning.empty()) << current.m_Warning;
            // One warning lists every old name given.
            for (const auto& [row, value] : layer)
                EXPECT_NE(deprecated_names::Replaced(old.m_Warning, row.m_Old, "@"), old.m_Warning) << row.m_Old << " not warned";
        }
    }
    EXPECT_EQ(tried, rows.size());
}
