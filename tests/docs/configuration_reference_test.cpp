// The configuration reference (docs/configuration.md) against the program: every model name the factory
// accepts stands in its family's section, every key the program knows has a table row that says what it
// means, and every example block runs as a user would run it.

#include "app/ProgramRunner.h"
#include "app/TextStaves.h"

#include "config/Config.h"
#include "config/KnownKeys.h"
#include "core/StringUtilities.h"
#include "numerics/Units.h"
#include "simulation/Factory.h"
#include "support/ConfigText.h"
#include "support/ReferenceBlocks.h"
#include "support/ReferenceTable.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using talv::test::FencedBlocks;
using talv::test::FileLines;
using talv::test::MergedRun;
using talv::test::ReadWhole;
using talv::test::RunProgram;
using talv::test::SProgramResult;
using talv::test::TempFolder;

namespace
{

const fs::path REFERENCE = talv::test::ReferenceFile();
using talv::test::TableCells;

// The level of a Markdown heading line ("## Name" is 2); 0 for another line.
std::size_t HeadingLevel(const std::string& line)
{
    const std::size_t hashes = line.find_first_not_of('#');
    return hashes != std::string::npos && hashes > 0 && line[hashes] == ' ' ? hashes : 0;
}

// The texts between pairs of `mark` in a line, in order.
std::vector<std::string> Quoted(const std::string& line, char mark)
{
    std::vector<std::string> texts;
    for (std::size_t open = line.find(mark); open != std::string::npos;)
    {
        const std::size_t close = line.find(mark, open + 1);
        if (close == std::string::npos)
            break;
        texts.push_back(line.substr(open + 1, close - open - 1));
        open = line.find(mark, close + 1);
    }
    return texts;
}

// The lines of the section under the heading that names the factory family `keyword` ("... (family
// `Bottom`)", or several: "(families `Projector`, `Receiver`)"), up to the next heading of its level or
// above; empty when no heading names it.
std::vector<std::string> FamilySection(const std::vector<std::string>& lines, const std::string& keyword)
{
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        const std::size_t level = HeadingLevel(lines[i]);
        if (level == 0 || lines[i].find("(famil") == std::string::npos)
            continue;
        const std::vector<std::string> named = Quoted(lines[i], '`');
        if (std::find(named.begin(), named.end(), keyword) == named.end())
            continue;
        std::vector<std::string> section;
        for (std::size_t j = i + 1; j < lines.size(); ++j)
        {
            const std::size_t inner = HeadingLevel(lines[j]);
            if (inner != 0 && inner <= level)
                break;
            section.push_back(lines[j]);
        }
        return section;
    }
    return {};
}

TEST(ConfigurationReference, NamesEveryModelOfEachFamilyInItsSection)
{
    const std::vector<std::string> lines = FileLines(REFERENCE);
    ASSERT_FALSE(lines.empty()) << REFERENCE;
    const std::vector<talv::SModelFamily> families = talv::Factory::ListFamilies();
    ASSERT_FALSE(families.empty());
    for (const talv::SModelFamily& family : families)
    {
        const std::vector<std::string> section = FamilySection(lines, family.m_Keyword);
        ASSERT_FALSE(section.empty()) << "no section names the family `" << family.m_Keyword << "`";
        // The names a table row of the section gives in double quotes: kinds and their aliases.
        std::vector<std::string> written;
        for (const std::string& line : section)
        {
            if (TableCells(line).empty())
                continue;
            for (const std::string& name : Quoted(line, '"'))
                written.push_back(name);
        }
        ASSERT_FALSE(family.m_Names.empty()) << family.m_Keyword;
        for (const talv::SModelName& name : family.m_Names)
        {
            const bool found =
                std::any_of(written.begin(), written.end(),
                            [&](const std::string& w) { return talv::CaseInsStringCompare(w, name.m_Name); });
            EXPECT_TRUE(found) << "\"" << name.m_Name << "\" (" << (name.m_bListed ? "listed" : "alias")
                               << ") is not in a table row of the section of `" << family.m_Keyword << "`";
        }
    }
}

TEST(ConfigurationReference, GivesEveryKnownKeyARowWithItsMeaning)
{
    // Each key as the first cell of a table row, written `key` with a name the user chooses as <name>;
    // the row's cell under the heading "Meaning" says what it is.
    std::set<std::string> explained;
    std::size_t meaningColumn = std::string::npos;
    for (const std::string& line : FileLines(REFERENCE))
    {
        const std::vector<std::string> cells = TableCells(line);
        if (cells.empty())
        {
            meaningColumn = std::string::npos;
            continue;
        }
        if (meaningColumn == std::string::npos)
        {
            // A table's header row.
            const auto at = std::find(cells.begin(), cells.end(), "Meaning");
            meaningColumn = at == cells.end() ? cells.size() : std::size_t(at - cells.begin());
            continue;
        }
        const std::string& first = cells.front();
        if (meaningColumn >= cells.size() || cells[meaningColumn].empty() || first.size() < 3 ||
            first.front() != '`' || first.back() != '`' || first.find('`', 1) != first.size() - 1)
            continue;
        explained.insert(first.substr(1, first.size() - 2));
    }
    ASSERT_FALSE(explained.empty()) << REFERENCE;
    for (const std::string& pattern : talv::config::KnownKeyPatterns())
    {
        std::string key;
        for (const std::string& part : talv::SplitString(pattern, '.'))
            key += (key.empty() ? "" : ".") + (part == "*" ? std::string("<name>") : part);
        EXPECT_EQ(explained.count(key), 1u) << "`" << key << "` has no table row with its meaning";
    }
}

// The run types a reference row names under "Read by": "all", "none", or their names in the order of
// `simulation.type`, separated by ", ".
std::string ReadByCell(unsigned runs)
{
    if (runs == talv::config::eRunAll)
        return "all";
    std::string cell;
    for (const talv::config::eRunType run : talv::config::kRunTypes)
        if ((runs & run) != 0)
            cell += (cell.empty() ? "" : ", ") + std::string(talv::config::RunTypeName(run));
    return cell.empty() ? "none" : cell;
}

// The run types of a "Read by" cell without the choices under which a key acts in them: "Imaging with
// `environment.bottom.reverb_mode = "fast"`" is "Imaging".
std::string RunTypesOfCell(const std::string& cell)
{
    std::string types;
    bool bInTicks = false;
    bool bInCondition = false;
    for (std::size_t i = 0; i < cell.size(); ++i)
    {
        if (cell[i] == '`')
            bInTicks = !bInTicks;
        if (!bInTicks && cell.compare(i, 2, ", ") == 0)
            bInCondition = false;
        if (!bInTicks && cell.compare(i, 6, " with ") == 0)
            bInCondition = true;
        if (!bInCondition)
            types += cell[i];
    }
    for (std::size_t at = types.find(" and "); at != std::string::npos; at = types.find(" and "))
        types.replace(at, 5, ", ");
    return types;
}

// The run types of a cell as a mask; "all" is every run type, "none" none.
unsigned RunTypeMask(const std::string& cell)
{
    unsigned mask = 0;
    for (const std::string& name : talv::SplitString(cell, ','))
        for (const talv::config::eRunType run : talv::config::kRunTypes)
            if (talv::trim(name) == "all" || talv::trim(name) == talv::config::RunTypeName(run))
                mask |= run;
    return mask;
}

TEST(ConfigurationReference, EveryKeyRowSaysWhichRunTypesReadTheKey)
{
    // Every table of keys has the column, and each row's cell is what the program's table of keys says.
    std::size_t readByColumn = std::string::npos;
    bool bHeader = true;
    std::size_t rows = 0;
    std::set<std::string> cellsSeen;
    for (const std::string& line : FileLines(REFERENCE))
    {
        const std::vector<std::string> cells = TableCells(line);
        if (cells.empty())
        {
            bHeader = true;
            continue;
        }
        if (bHeader)
        {
            bHeader = false;
            const auto at = std::find(cells.begin(), cells.end(), "Read by");
            readByColumn = at == cells.end() ? std::string::npos : std::size_t(at - cells.begin());
            EXPECT_TRUE(cells.front() != "Key" || readByColumn != std::string::npos)
                << "a table of keys without the column \"Read by\": " << line;
            continue;
        }
        const std::string& first = cells.front();
        if (readByColumn == std::string::npos || first.size() < 3 || first.front() != '`' ||
            first.back() != '`')
            continue;
        std::string key = first.substr(1, first.size() - 2);
        for (std::size_t at = key.find("<name>"); at != std::string::npos; at = key.find("<name>"))
            key.replace(at, 6, "mine");
        ASSERT_LT(readByColumn, cells.size()) << line;
        const std::string expected = ReadByCell(talv::config::RunTypesReading(key));
        // The table of run types sets aside what a run type never reads, before any read; the reads
        // decide the rest (configuration_reads_test.cpp holds the cell to them). A run type the row names
        // is never set aside.
        const std::string cell = RunTypesOfCell(cells[readByColumn]);
        const unsigned named = RunTypeMask(cell);
        EXPECT_EQ(named & talv::config::RunTypesReading(key), named)
            << first << ": the row names " << cell << ", the table lets through " << expected;

        cellsSeen.insert(cell);
        ++rows;
    }
    EXPECT_GT(rows, 300u);
    // The column tells the run types apart: keys of one type, of several, of all and of none.
    for (const char* cell :
         {"all", "none", "Imaging", "Time Series", "Transmission Loss", "Imaging, Time Series"})
        EXPECT_EQ(cellsSeen.count(cell), 1u) << cell;
}

TEST(ConfigurationReference, EveryExampleBlockRunsInTheImagingExample)
{
    const std::vector<std::string> blocks = FencedBlocks(FileLines(REFERENCE), "cfg");
    ASSERT_FALSE(blocks.empty()) << REFERENCE;
    bool bModelRan = false;
    for (const std::string& block : blocks)
    {
        SCOPED_TRACE(block);
        std::vector<std::pair<std::string, std::string>> files;
        const std::string run = MergedRun(block, files);
        ASSERT_FALSE(run.empty()) << "the block or the example does not load";
        TempFolder tmp;
        for (const auto& [name, content] : files)
        {
            fs::create_directories((tmp.path() / name).parent_path());
            tmp.Write(name, content);
        }
        tmp.Write("run.cfg", run);
        const SProgramResult r = RunProgram({"run.cfg"}, tmp.path());
        const std::string log = ReadWhole(tmp.path() / "run.log");
        EXPECT_EQ(r.m_ExitCode, 0) << log;
        EXPECT_EQ(log.find("was not used"), std::string::npos) << log;
        // The staves of the one ping.
        const talv::test::SImagingStavePower staves =
            talv::test::ReadImagingStavePower(tmp.path() / "staves.txt");
        EXPECT_EQ(staves.m_Pings, 1u) << log;
        EXPECT_GT(staves.m_Samples, 0u) << log;
        // The model block's target is the plate the test wrote at the name the block gives.
        if (block.find("Model3D") != std::string::npos)
        {
            EXPECT_NE(log.find("(model3d) loaded: 0 points, 2 tris"), std::string::npos) << log;
            bModelRan = r.m_ExitCode == 0;
        }
    }
    EXPECT_TRUE(bModelRan) << "no block with a 3-D model target ran";
}

// The units the reference lists for the texts a key of one number takes, by quantity, read from its own
// sentence "lengths in m, km, …; speeds in …; … angles in ° (or deg) or rad.": each clause "{quantity}
// in {unit}, {unit} or {unit}", a unit in brackets "(or deg)" counting as one more.
std::map<std::string, std::vector<std::string>> ListedUnits(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + " ";
    std::map<std::string, std::vector<std::string>> listed;
    const std::size_t start = text.find("lengths in ");
    if (start == std::string::npos)
        return listed;
    const std::size_t end = text.find(". ", start);
    for (const std::string& clause : talv::SplitString(text.substr(start, end - start), ';'))
    {
        const std::string trimmed = talv::trim(clause);
        const std::size_t in = trimmed.find(" in ");
        if (in == std::string::npos)
        {
            listed[trimmed]; // a clause of no units: named so that the test fails on it
            continue;
        }
        std::string units = trimmed.substr(in + 4);
        for (char& c : units)
            c = c == '(' || c == ')' ? ',' : c;
        for (std::string piece : talv::SplitString(units, ','))
        {
            piece = talv::trim(piece);
            if (piece.rfind("or ", 0) == 0)
                piece = piece.substr(3);
            for (std::size_t at = piece.find(" or "); !piece.empty(); at = piece.find(" or "))
            {
                const std::string unit = talv::trim(piece.substr(0, at));
                if (!unit.empty())
                    listed[trimmed.substr(0, in)].push_back(unit);
                piece = at == std::string::npos ? std::string() : piece.substr(at + 4);
            }
        }
    }
    return listed;
}

} // namespace

TEST(ConfigurationReference, EveryUnitItListsIsTakenInAKeyOfThatQuantity)
{
    // The unit a key of each quantity is read in; a quantity the reference adds fails here until the
    // test knows how the program reads it.
    const std::map<std::string, talv::eUnits> quantities = {{"lengths", talv::eUnits::Meters},
                                                            {"speeds", talv::eUnits::MetersPerSecond},
                                                            {"times", talv::eUnits::Seconds},
                                                            {"frequencies", talv::eUnits::Hertz},
                                                            {"angles", talv::eUnits::Degrees}};
    const std::map<std::string, std::vector<std::string>> listed = ListedUnits(FileLines(REFERENCE));
    ASSERT_EQ(listed.size(), quantities.size())
        << "the reference's list of units is not read as five quantities";
    for (const auto& [quantity, units] : listed)
    {
        const auto wanted = quantities.find(quantity);
        ASSERT_NE(wanted, quantities.end()) << "the reference lists units of \"" << quantity << "\"";
        EXPECT_GE(units.size(), 2u) << quantity;
        for (const std::string& unit : units)
        {
            // Given as a configuration file gives it, read as every key of the quantity is read.
            const talv::config::Config config = talv::test::ConfigFromText("x = \"2 " + unit + "\";");
            const std::optional<double> value = talv::ConfigUnitValue(&config, wanted->second, "x");
            EXPECT_TRUE(value && std::isfinite(*value) && *value > 0.0)
                << quantity << " in \"" << unit << "\" is listed but not taken";
        }
    }
}
