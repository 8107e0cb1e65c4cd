// The talvorin program as a user runs it: options, exit codes, files and folders, logs, extra
// files, presets, user settings and the archive copy.

#include "BellhopFolder.h"
#include "ProgramRunner.h"

#include "config/Config.h"
#include "core/Files.h"
#include "core/StringUtilities.h"
#include "support/ExampleText.h"
#include "support/OrdinaryUser.h"
#include "support/ReferenceTable.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using talv::test::Contains;
using talv::test::eStdout;
using talv::test::ReadAll;
using talv::test::RunProgram;
using talv::test::SProgramResult;
using talv::test::TempFolder;

namespace
{

// A ray-trace run configuration that archives itself as "archive.cfg", with more entries of the
// group `config` when given.
std::string RunCfg(const std::string& configEntries = "")
{
    return "simulation = { config_version = 1; type = \"Ray Trace\"; };\n"
           "config = { archive = \"archive.cfg\"; " +
           configEntries + " };\n";
}
const std::string RUN_CFG = RunCfg();

// A ray trace that runs to its end (the archive of a failed run is never moved into place): the
// given entries of the groups `config`, `sonars.projector` and `environment` added.
std::string RunnableCfg(const std::string& configEntries, const std::string& projector = "",
                        const std::string& environment =
                            "environment = { ssp = { ssp = 1500.0; }; bottom = { depth = 40.0; }; };")
{
    return "simulation = { config_version = 1; type = \"Ray Trace\"; simulation = \"TALVORIN\"; };\n"
           "config = { archive = \"archive.cfg\"; " +
           configEntries +
           " };\n"
           "sonars = { projector = { model = \"Omni\"; position = [0.0, 0.0, 10.0]; " +
           projector + " }; };\n" + environment + "\n";
}

// The archive a run wrote, loaded.
talv::config::Config Archive(const fs::path& file)
{
    talv::config::Config c;
    EXPECT_TRUE(c.LoadConfig(file.string())) << file;
    return c;
}

std::string Log(const fs::path& folder)
{
    return ReadAll(folder / "TALVLogFile.txt");
}

// A default that a README table marks "(written)": its key and its value as the row writes it.
struct SWrittenDefault
{
    std::string m_Key;
    std::string m_Value;
};

// The keys of a README key cell: "`a.b_min`, `_max`, `.c`, `d`" names a.b_min, a.b_max, a.c and a.d
// (a name with a dot inside is whole).
std::vector<std::string> RowKeys(const std::string& cell)
{
    std::vector<std::string> keys;
    std::size_t open = cell.find('`');
    while (open != std::string::npos)
    {
        const std::size_t close = cell.find('`', open + 1);
        if (close == std::string::npos)
            break;
        const std::string name = cell.substr(open + 1, close - open - 1);
        const bool part = !keys.empty() &&
                          (name.front() == '_' || name.front() == '.' || name.find('.') == std::string::npos);
        if (!part)
            keys.push_back(name);
        else
        {
            const std::string& first = keys.front();
            const std::string stem = first.substr(0, first.rfind(name.front() == '_' ? '_' : '.'));
            keys.push_back(stem + (name.front() == '_' || name.front() == '.' ? "" : ".") + name);
        }
        open = cell.find('`', close + 1);
    }
    return keys;
}

// The values of a default cell ("−45, 45, 0.1 (written)"), split at the commas outside parentheses.
std::vector<std::string> RowValues(const std::string& cell)
{
    std::vector<std::string> values(1);
    int depth = 0;
    for (const char c : cell.substr(0, cell.rfind(" (written)")))
    {
        depth += c == '(' ? 1 : (c == ')' ? -1 : 0);
        if (c == ',' && depth == 0)
            values.emplace_back();
        else
            values.back() += c;
    }
    for (std::string& value : values)
        value = talv::trim(value);
    return values;
}

// The defaults marked "(written)" in the tables of the README's section `heading`.
std::vector<SWrittenDefault> ReadmeWrittenDefaults(const std::string& heading)
{
    std::vector<SWrittenDefault> defaults;
    for (const std::vector<std::string>& cells :
         talv::test::SectionRows(fs::path(TALV_SOURCE_DIR) / "README.md", heading))
    {
        if (cells.size() != 3 || !cells[2].ends_with("(written)"))
            continue;
        const std::vector<std::string> keys = RowKeys(cells[0]);
        const std::vector<std::string> values = RowValues(cells[2]);
        EXPECT_EQ(keys.size(), values.size()) << cells[0];
        for (std::size_t i = 0; i < std::min(keys.size(), values.size()); ++i)
            defaults.push_back({keys[i], values[i]});
    }
    EXPECT_FALSE(defaults.empty()) << heading;
    return defaults;
}

// A number as a README cell writes it: "−45", "0.1", "1 m" (a length in metres).
double ReadmeNumber(std::string text)
{
    const std::string minus = "\u2212";
    if (text.starts_with(minus))
        text = "-" + text.substr(minus.size());
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    const std::string rest = end;
    EXPECT_TRUE(end != text.c_str() && (rest.empty() || rest == " m")) << text;
    return value;
}

// That the archive holds the README's default under its key, read as a user reads the file.
void ExpectArchived(const talv::config::Config& archive, const SWrittenDefault& given)
{
    const std::string& value = given.m_Value;
    SCOPED_TRACE(given.m_Key + " = " + value);
    if (value.starts_with('"'))
        EXPECT_EQ(archive.GetKeyString(given.m_Key), value.substr(1, value.size() - 2));
    else if (value.starts_with('('))
    {
        std::vector<double> numbers;
        for (const std::string& part : RowValues(value.substr(1, value.size() - 2)))
            numbers.push_back(ReadmeNumber(part));
        EXPECT_EQ(archive.GetKeyFloatVector(given.m_Key), numbers);
    }
    else
        EXPECT_EQ(archive.GetKeyFloat(given.m_Key), ReadmeNumber(value));
}

// The run configurations above carry no magic text, so the engine's set-up refuses them.
const char* const NOT_TALVORIN =
    "Error! Simulation string must be 'TALVORIN'. Could not verify that this is a "
    "TALVORIN configuration file. (simulation.simulation)";

} // namespace

TEST(Program, HelpGoesToStandardOutputAndRunsNothing)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-h"}, {"--help", "run.cfg"}})
    {
        TempFolder tmp;
        tmp.Write("run.cfg", RUN_CFG);
        const SProgramResult r = RunProgram(args, tmp.path());
        EXPECT_EQ(r.m_ExitCode, 0);
        EXPECT_TRUE(Contains(r.m_Stdout, "TALVORIN - Talvorin Sound Modelling Suite:"));
        EXPECT_TRUE(Contains(r.m_Stdout, "-h, --help"));
        EXPECT_TRUE(Contains(r.m_Stdout, "Optional arguments:"));
        EXPECT_TRUE(Contains(r.m_Stdout, "3-D visualization of imaging sonar"));
        EXPECT_TRUE(Contains(r.m_Stdout, "configuration file"));
        // What the program takes and what -g does are said as they are; no empty heading.
        EXPECT_TRUE(Contains(r.m_Stdout, "A configuration file, or a folder"));
        EXPECT_TRUE(Contains(r.m_Stdout, "Accepted and does nothing"));
        EXPECT_FALSE(Contains(r.m_Stdout, "Required arguments:"));
        // The usage line is the README's, whatever path the program was started by.
        const std::string readme = ReadAll(fs::path(TALV_SOURCE_DIR) / "README.md");
        const std::string lead = "The command line is `";
        const std::size_t from = readme.find(lead);
        ASSERT_NE(from, std::string::npos);
        const std::string usage =
            readme.substr(from + lead.size(), readme.find('`', from + lead.size()) - from - lead.size());
        EXPECT_EQ(usage, "talvorin [options] [configuration file or folder]");
        EXPECT_EQ(r.m_Stdout.substr(0, r.m_Stdout.find('\n')), "  " + usage);
        EXPECT_FALSE(Contains(r.m_Stdout, "{OPTIONS}"));
        EXPECT_EQ(r.m_Stderr, "");
        EXPECT_FALSE(fs::exists(tmp.path() / "archive.cfg"));
        EXPECT_FALSE(fs::exists(tmp.path() / "TALVLogFile.txt"));
    }
}

TEST(Program, VersionIsPrintedExactlyAndNothingRuns)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-v"}, {"run.cfg", "--version"}})
    {
        TempFolder tmp;
        tmp.Write("run.cfg", RUN_CFG);
        const SProgramResult r = RunProgram(args, tmp.path());
        EXPECT_EQ(r.m_ExitCode, 0);
        EXPECT_EQ(r.m_Stdout, "TALVORIN v0.22.6\n");
        EXPECT_EQ(r.m_Stderr, "");
        EXPECT_FALSE(fs::exists(tmp.path() / "archive.cfg"));
    }
}

TEST(Program, ParseErrorsGoToStandardErrorWithExitCode2)
{
    const std::vector<std::vector<std::string>> cases{
        {"--nosuch"}, {"-x"}, {"a.cfg", "b.cfg"}, {"--silent=yes"}, {"run.cfg", "--guitest"}};
    for (const auto& args : cases)
    {
        TempFolder tmp;
        tmp.Write("run.cfg", RUN_CFG);
        const SProgramResult r = RunProgram(args, tmp.path());
        EXPECT_EQ(r.m_ExitCode, 2) << args[0];
        EXPECT_EQ(r.m_Stdout, "") << args[0];
        EXPECT_TRUE(Contains(r.m_Stderr, "OPTIONS:")) << "the help follows the message: " << r.m_Stderr;
        EXPECT_GT(r.m_Stderr.find("OPTIONS:"), r.m_Stderr.find('\n')) << "message line first";
        EXPECT_FALSE(fs::exists(tmp.path() / "archive.cfg"));
    }
}

TEST(Program, GuiTestRunsTheStartUpOnly)
{
    TempFolder tmp;
    tmp.Write("run.cfg", RUN_CFG);
    tmp.Write("User.cfg", "talvorin_options = { font_size = 14; };");
    // Everything after "--guitest" is ignored, even what would not parse.
    const SProgramResult r = RunProgram({"--guitest", "--nosuch", "run.cfg"}, tmp.path());
    EXPECT_EQ(r.m_ExitCode, 0);
    const std::string log = Log(tmp.path());
    EXPECT_TRUE(Contains(log, "-- TALVORIN v0.22.6 --"));
    EXPECT_TRUE(Contains(log, "Parsing " + talv::FullPathName(tmp / "User.cfg")));
    EXPECT_TRUE(Contains(r.m_Stdout, "Talvorin Sound Modelling Suite")) << "the welcome text";
    EXPECT_FALSE(Contains(log, "Running"));
    EXPECT_FALSE(fs::exists(tmp.path() / "archive.cfg"));
}

TEST(Program, MissingFileWithoutADesktopEndsAtOnce)
{
    // A name given that does not exist: one clear message, exit 2, and no file written.
    TempFolder tmp;
    const SProgramResult r = RunProgram({"missing.cfg"}, tmp.path());
    EXPECT_EQ(r.m_ExitCode, 2);
    EXPECT_TRUE(Contains(r.m_Stdout, "Error! Cannot open configuration file \"missing.cfg\"\n"));
    EXPECT_EQ(std::count(r.m_Stdout.begin(), r.m_Stdout.end(), '\n'), 1) << r.m_Stdout;
    EXPECT_TRUE(fs::is_empty(tmp.path()));

    // Nothing named and no TALVORIN.cfg: no "Cannot open" entry, one message that says why.
    TempFolder empty;
    const SProgramResult none = RunProgram({}, empty.path());
    EXPECT_EQ(none.m_ExitCode, 2);
    EXPECT_FALSE(Contains(none.m_Stdout, "Cannot open configuration file"));
    EXPECT_TRUE(Contains(none.m_Stdout, "Error! Configuration file not chosen: none was named, there is no "
                                        "TALVORIN.cfg in the working folder and no file-open dialog can be "
                                        "shown (a silent run, or no desktop or dialog program)\n"));
    EXPECT_TRUE(fs::is_empty(empty.path()));
}

TEST(Program, DefaultFileAndFileChosenInTheDialogRun)
{
    {
        TempFolder tmp;
        tmp.Write("TALVORIN.cfg", RUN_CFG);
        const SProgramResult r = RunProgram({}, tmp.path());
        EXPECT_EQ(r.m_ExitCode, 4);
        // It ran (and failed, so its archive waited and was not moved into place).
        EXPECT_TRUE(Contains(Log(tmp.path()), "Output files - archive.cfg was not written"));
        EXPECT_FALSE(fs::exists(tmp.path() / "archive.cfg"));
    }
    {
        // A desktop whose dialog program answers with a quoted file name.
        TempFolder tmp;
        fs::create_directories(tmp.path() / "bin");
        fs::create_directories(tmp.path() / "work");
        fs::create_directories(tmp.path() / "cases");
        fs::create_symlink(std::string(TALV_STANDIN_DIR) + "/dialog_tool", tmp.path() / "bin/zenity");
        const std::string chosen = tmp.Write("cases/chosen.cfg", RUN_CFG);
        const SProgramResult r = RunProgram({}, tmp.path() / "work",
                                            {{"DISPLAY", ":77"},
                                             {"PATH", (tmp.path() / "bin").string()},
                                             {"TALV_DIALOG_LOG", tmp / "calls.txt"},
                                             {"TALV_DIALOG_REPLY", "\"" + chosen + "\""}});
        EXPECT_EQ(r.m_ExitCode, 4);
        EXPECT_TRUE(Contains(Log(tmp.path() / "cases"), "Output files - archive.cfg was not written"));
        EXPECT_TRUE(Contains(ReadAll(tmp.path() / "calls.txt"), "Select configuration file"));
    }
}

// Where a dialog can open, a missing configuration is said and the file-open dialog offered; a silent run
// or a desktop without a dialog program never shows one.
TEST(Program, FileOpenDialogOfferedWhereOneCanOpen)
{
    const struct
    {
        const char* name;
        std::vector<std::string> args;
        bool dialogProgram;
        const char* reply; // "" with exit code 1: cancelled; "CHOSEN": the existing configuration
        int exitCode;
        bool dialogShown;
        std::vector<std::string> errors; // in this order
    } rows[] = {
        {"a name that does not exist, then a file chosen",
         {"missing.cfg"},
         true,
         "CHOSEN",
         4,
         true,
         {"Warning: Cannot open configuration file \"missing.cfg\""}},
        {"a name that does not exist, then the dialog cancelled",
         {"missing.cfg"},
         true,
         "",
         2,
         true,
         {"Warning: Cannot open configuration file \"missing.cfg\"", "Error! Configuration file not chosen\n",
          "Error! Invalid file or folder name of\n"}},
        {"nothing named, a chosen name that does not exist",
         {},
         true,
         "/nowhere/none.cfg",
         2,
         true,
         {"Error! Invalid file or folder name of /nowhere/none.cfg\n"}},
        {"a silent run", {"-s", "missing.cfg"}, true, "CHOSEN", 2, false, {}},
        {"a desktop without a dialog program",
         {"missing.cfg"},
         false,
         "CHOSEN",
         2,
         false,
         {"Error! Cannot open configuration file \"missing.cfg\"\n"}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        TempFolder tmp;
        fs::create_directories(tmp.path() / "bin");
        fs::create_directories(tmp.path() / "work");
        fs::create_directories(tmp.path() / "cases");
        if (row.dialogProgram)
            fs::create_symlink(std::string(TALV_STANDIN_DIR) + "/dialog_tool", tmp.path() / "bin/zenity");
        const std::string chosen = tmp.Write("cases/chosen.cfg", RUN_CFG);
        const std::string reply = std::string(row.reply) == "CHOSEN" ? chosen : row.reply;
        const SProgramResult r = RunProgram(row.args, tmp.path() / "work",
                                            {{"DISPLAY", ":77"},
                                             {"PATH", (tmp.path() / "bin").string()},
                                             {"TALV_DIALOG_LOG", tmp / "calls.txt"},
                                             {"TALV_DIALOG_REPLY", reply},
                                             {"TALV_DIALOG_EXIT", reply.empty() ? "1" : "0"}});
        EXPECT_EQ(r.m_ExitCode, row.exitCode) << r.m_Stdout;
        EXPECT_EQ(fs::exists(tmp.path() / "calls.txt"), row.dialogShown);
        if (row.dialogShown)
        {
            EXPECT_TRUE(Contains(ReadAll(tmp.path() / "calls.txt"), "Select configuration file"));
        }
        std::size_t at = 0;
        for (const std::string& error : row.errors)
        {
            at = r.m_Stdout.find(error, at);
            ASSERT_NE(at, std::string::npos) << error << " in\n" << r.m_Stdout;
        }
        if (row.exitCode == 4)
        {
            EXPECT_TRUE(Contains(Log(tmp.path() / "cases"), "Running Ray Trace simulation"))
                << "the chosen file ran";
        }
        else
        {
            EXPECT_TRUE(fs::is_empty(tmp.path() / "work")) << "nothing written";
        }
    }
}

TEST(Program, ConfigurationThatCannotBeLoadedEndsWith2)
{
    TempFolder tmp;
    tmp.Write("bad.cfg", "simulation = { config_version = 1; type = \"Ray Trace\" ");
    const SProgramResult r = RunProgram({"bad.cfg"}, tmp.path());
    EXPECT_EQ(r.m_ExitCode, 2);
    // No log name taken from a file that does not parse is safe: the log stays on the console.
    EXPECT_TRUE(Contains(r.m_Stdout, "Parse error")) << r.m_Stdout;
    EXPECT_TRUE(Contains(r.m_Stdout, "Log - the log of this run is on the console only: "));
    EXPECT_FALSE(Contains(r.m_Stdout, "Started simulation"));
    EXPECT_FALSE(fs::exists(tmp.path() / "TALVLogFile.txt"));
}

TEST(Program, FailedRunEndsWith4AndStopsTheFolderBatch)
{
    TempFolder tmp;
    fs::create_directories(tmp.path() / "batch");
    // Each with a result of its own: two configurations of a folder never write one file.
    tmp.Write("batch/one.cfg",
              "simulation = { config_version = 1; type = \"Ray Trace\"; };"
              "config = { archive = \"one-archive.cfg\"; }; output = { file = \"one.txt\"; };");
    tmp.Write("batch/two.cfg",
              "simulation = { config_version = 1; type = \"Ray Trace\"; };"
              "config = { archive = \"two-archive.cfg\"; }; output = { file = \"two.txt\"; };");
    // The folder is named relatively; the run's archive lands beside its file.
    const SProgramResult r = RunProgram({"batch"}, tmp.path());
    EXPECT_EQ(r.m_ExitCode, 4);
    // The failed run's archive waited and was not moved into place.
    const std::string log = Log(tmp.path() / "batch");
    const bool one = Contains(log, "Output files - one-archive.cfg was not written");
    const bool two = Contains(log, "Output files - two-archive.cfg was not written");
    EXPECT_NE(one, two) << "exactly the first file of the listing ran";
    EXPECT_FALSE(fs::exists(tmp.path() / "batch/one-archive.cfg"));
    EXPECT_FALSE(fs::exists(tmp.path() / "batch/two-archive.cfg"));
    EXPECT_TRUE(Contains(log, "Running Ray Trace simulation"));
    EXPECT_TRUE(Contains(log, "Started simulation on "));
    EXPECT_TRUE(Contains(log, NOT_TALVORIN));
    EXPECT_TRUE(Contains(log, "Error! Running simulation failed"));
    EXPECT_FALSE(Contains(r.m_Stdout, "All simulations completed"));
}

// No configuration of a folder run may write over another: each names the other as its log or archive,
// and the batch is refused before anything is written.
TEST(Program, FolderRunNeverWritesOverAnotherConfigurationOfTheBatch)
{
    TempFolder tmp;
    fs::create_directories(tmp.path() / "batch");
    const std::string one = "simulation = { config_version = 1; type = \"Ray Trace\"; };"
                            "log = { file = \"two.cfg\"; };";
    const std::string two = "simulation = { config_version = 1; type = \"Ray Trace\"; };"
                            "config = { archive = \"./sub/../one.cfg\"; };";
    tmp.Write("batch/one.cfg", one);
    tmp.Write("batch/two.cfg", two);
    const SProgramResult r = RunProgram({"batch"}, tmp.path());
    EXPECT_EQ(r.m_ExitCode, 4);
    // The folder is checked as a whole before either runs; the first clash found is named.
    const bool bLogRefused =
        Contains(r.m_Stdout, "Folder run - log.file of one.cfg (two.cfg) is a file two.cfg reads (the "
                             "configuration: ");
    const bool bArchiveRefused =
        Contains(r.m_Stdout, "Folder run - config.archive of two.cfg (./sub/../one.cfg) is a file one.cfg "
                             "reads (the configuration: ");
    EXPECT_TRUE(bLogRefused || bArchiveRefused) << r.m_Stdout;
    EXPECT_EQ(ReadAll(tmp.path() / "batch/one.cfg"), one);
    EXPECT_EQ(ReadAll(tmp.path() / "batch/two.cfg"), two);
    EXPECT_FALSE(fs::exists(tmp.path() / "batch/sub"));
}

// The files of a folder and everything under it, by their names within it.
std::vector<std::string> FolderListing(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// A folder with nothing to run is said, naming it, and ends as a name that does not exist does: nothing
// is written.
TEST(Program, FolderWithoutConfigurationsEndsWith2NamingIt)
{
    const struct
    {
        const char* name;
        std::vector<std::string> files;
    } rows[] = {
        {"an empty folder", {}},
        {"other files only (the ending is matched exactly)", {"readme.txt", "upper.CFG", "run.cfg.txt"}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        TempFolder tmp;
        fs::create_directories(tmp.path() / "empty");
        for (const std::string& file : row.files)
            tmp.Write("empty/" + file, "simulation = { config_version = 1; type = \"Ray Trace\"; };");
        const std::vector<std::string> before = FolderListing(tmp.path());
        const SProgramResult r = RunProgram({"empty"}, tmp.path());
        EXPECT_EQ(r.m_ExitCode, 2);
        EXPECT_TRUE(Contains(r.m_Stdout,
                             "Error! Batch - the folder empty holds no configuration file (no file "
                             "name in it ends in \".cfg\"), so nothing was run"))
            << r.m_Stdout;
        EXPECT_EQ(FolderListing(tmp.path()), before) << "nothing written";
    }
}

TEST(Program, ExtraFilesAreMergedAndTheirKeysRemoved)
{
    TempFolder tmp;
    fs::create_directories(tmp.path() / "case");
    // The extra file supplies the sound speed the run needs and a depth in place of the run's own.
    tmp.Write("case/geometry.cfg", "environment = { bottom = { depth = 30.0; }; ssp = { ssp = 1500.0; }; };");
    tmp.Write("case/run.cfg", RunnableCfg("geometry = \"geometry.cfg\";", "",
                                          "environment = { bottom = { depth = 10.0; }; name = \"bay\"; };"));
    // Run from elsewhere: extra names are relative to the configuration's folder.
    const SProgramResult r = RunProgram({"case/run.cfg"}, tmp.path());
    EXPECT_EQ(r.m_ExitCode, 0) << Log(tmp.path() / "case");
    const talv::config::Config archive = Archive(tmp.path() / "case/archive.cfg");
    EXPECT_EQ(archive.GetKeyFloat("environment.bottom.depth"), 30.0) << "the extra file's value wins";
    EXPECT_EQ(archive.GetKeyFloat("environment.ssp.ssp"), 1500.0);
    EXPECT_EQ(archive.GetKeyString("environment.name"), std::string("bay"));
    EXPECT_FALSE(archive.KeyExists("config.geometry"));
    const std::string log = Log(tmp.path() / "case");
    EXPECT_TRUE(Contains(log, "Loaded extra configuration file geometry.cfg"));
    EXPECT_TRUE(Contains(log, "Running Ray Trace simulation"));
}

TEST(Program, MissingExtraFileFailsTheRun)
{
    TempFolder tmp;
    tmp.Write("run.cfg", RunCfg("more = \"absent.cfg\";"));
    const SProgramResult r = RunProgram({"run.cfg"}, tmp.path());
    EXPECT_EQ(r.m_ExitCode, 4);
    const std::string log = Log(tmp.path());
    EXPECT_TRUE(
        Contains(log, "Error! File or folder absent.cfg specified in key config.more does not exist"));
    EXPECT_TRUE(Contains(log, "Error! Invalid key of config.more in configuration file"));
    EXPECT_FALSE(Contains(log, "Started simulation"));
}

TEST(Program, PresetsAreFoundThroughTheInstallationFolder)
{
    TempFolder install;
    fs::create_directories(install.path() / "systems");
    install.Write("systems/sas-a.cfg", "system_name = \"SAS-A\";"
                                       "sonars = { projector = { freq = 200000.0; sl = 210.0; }; };"
                                       "platforms = { altitude = 6.0; speed = 2.0; };");
    install.Write("systems/broken.cfg", "system_name = ");
    TempFolder tmp;
    tmp.Write("run.cfg", RunnableCfg("", "freq = 100000.0;") +
                             "system = \"sas-a\"; platforms = { speed = 1.5; depth = 20.0; };");
    const SProgramResult r = RunProgram({"run.cfg"}, tmp.path(), {{"TALVORIN_FOLDER", install.str()}});
    EXPECT_EQ(r.m_ExitCode, 0) << Log(tmp.path());
    const talv::config::Config archive = Archive(tmp.path() / "archive.cfg");
    EXPECT_EQ(archive.GetKeyFloat("platforms.speed"), 1.5) << "the run's own value stays";
    EXPECT_EQ(archive.GetKeyFloat("sonars.projector.source_level"), 210.0) << "renamed in the preset";
    EXPECT_EQ(archive.GetKeyString("system_name"), std::string("SAS-A"));
    EXPECT_FALSE(archive.KeyExists("platforms.altitude")) << "the run places the platform by depth";
    EXPECT_EQ(archive.GetKeyFloat("sonars.projector.freq"), 100000.0);
    EXPECT_FALSE(archive.KeyExists("sonars.projector.frequency"))
        << "the run's setting under the old name is not overridden by the preset";
    const std::string log = Log(tmp.path());
    EXPECT_TRUE(
        Contains(log, "Using system parameters from " + talv::FullPathName(install / "systems/sas-a.cfg")));
    EXPECT_TRUE(Contains(log, "Loaded sas-a system configuration"));
    EXPECT_TRUE(Contains(log, "Warning: Could not process system parameter file " +
                                  talv::FullPathName(install / "systems/broken.cfg")));
}

TEST(Program, UnknownPresetFailsTheRun)
{
    TempFolder tmp;
    tmp.Write("run.cfg", RUN_CFG + "system = \"nope\";");
    const SProgramResult r = RunProgram({"run.cfg"}, tmp.path());
    EXPECT_EQ(r.m_ExitCode, 4);
    const std::string log = Log(tmp.path());
    // The folder is searched once a run, and its absence said once.
    const std::string missing = "Could not find systems/ folder";
    ASSERT_NE(log.find(missing), std::string::npos);
    EXPECT_EQ(log.find(missing, log.find(missing) + 1), std::string::npos) << log;
    EXPECT_TRUE(Contains(log, "Error! Unknown system of nope"));
    EXPECT_FALSE(fs::exists(tmp.path() / "archive.cfg"));
}

TEST(Program, DeprecatedKeysAreListedInOneWarning)
{
    TempFolder tmp;
    tmp.Write("run.cfg", RUN_CFG +
                             "sonars = { projector = { pos = [0.0, 0.0, 10.0]; sl = 200.0; freq = 1.0e5; }; "
                             "receiver = { fs = 1.0e5; }; };");
    const SProgramResult r = RunProgram({"run.cfg"}, tmp.path());
    EXPECT_EQ(r.m_ExitCode, 4);
    const std::string log = Log(tmp.path());
    EXPECT_TRUE(Contains(log, "Warning: Configuration file - The following key name aliases are deprecated: "
                              "sonars.projector.freq, sonars.projector.pos, and sonars.projector.sl. Update "
                              "your configuration file, as these will be removed from a future version of "
                              "TALVORIN.\n"))
        << log;
    // An old name the run type does not read is set aside as the current name would be: named as not
    // used, not listed among the deprecated names the run takes.
    EXPECT_TRUE(
        Contains(log, "Warning: Configuration file - sonars.receiver.fs is not used by a Ray Trace run\n"))
        << log;
    EXPECT_FALSE(Contains(log, "and sonars.receiver.fs")) << log;
}

TEST(Program, UserSettingsBesideTheConfigurationArePickedUp)
{
    TempFolder tmp;
    fs::create_directories(tmp.path() / "case");
    tmp.Write("case/run.cfg", RUN_CFG);
    tmp.Write("case/User.cfg", "talvorin_options = { final_message = false; font_size = 0; };");
    const SProgramResult r = RunProgram({"case/run.cfg"}, tmp.path());
    EXPECT_EQ(r.m_ExitCode, 4);
    const std::string log = Log(tmp.path() / "case");
    EXPECT_TRUE(Contains(log, "Parsing " + talv::FullPathName(tmp / "case/User.cfg") +
                                  " - modify if there are talvorin_options errors"));
    // The default size is kept: the run is not wrong for it.
    EXPECT_TRUE(Contains(log, "Warning: Font size in User.cfg is invalid (must be > 0)"));
}

TEST(Program, QuickVisualisationKeysReachTheArchive)
{
    TempFolder tmp;
    tmp.Write("run.cfg",
              talv::test::EditedExample("imaging.cfg") + "config = { archive = \"archive.cfg\"; };\n");
    const SProgramResult r = RunProgram({"--quickviz", "run.cfg"}, tmp.path());
    EXPECT_EQ(r.m_ExitCode, 4);
    const std::string log = ReadAll(tmp.path() / "imaging.log");
    EXPECT_TRUE(Contains(log, "Performing visualization only"));
    // Without a window the run fails, so its archive (the keys of SimulationDriver's
    // QuickVisualisationKeys) waits and is not moved into place.
    EXPECT_TRUE(Contains(log, "Output files - archive.cfg was not written")) << log;
    EXPECT_FALSE(fs::exists(tmp.path() / "archive.cfg"));
}

// A viewer-only run shows an imaging scene: any other configuration, alone or in a folder, is refused
// before anything runs, and nothing is written (the ray trace's own results stay as they were).
TEST(Program, QuickVisualisationOfAnotherRunTypeIsRefusedWritingNothing)
{
    const struct
    {
        const char* name;
        std::vector<std::string> examples; // copied into "cases/"
        std::string argument;
        std::string refused; // the configuration named, within "cases/"
        std::string type;
    } rows[] = {
        {"a ray trace", {"ray-trace.cfg"}, "cases/ray-trace.cfg", "ray-trace.cfg", "Ray Trace"},
        {"a time series", {"time-series.cfg"}, "cases/time-series.cfg", "time-series.cfg", "Time Series"},
        {"a transmission-loss run", {"tl-bellhop.cfg"}, "cases/tl-bellhop.cfg", "tl-bellhop.cfg", "TL"},
        {"a folder of an imaging run and a ray trace",
         {"imaging.cfg", "ray-trace.cfg"},
         "cases",
         "ray-trace.cfg",
         "Ray Trace"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        TempFolder tmp;
        fs::create_directories(tmp.path() / "cases");
        for (const std::string& example : row.examples)
            tmp.Write("cases/" + example, talv::test::EditedExample(example));
        // An earlier result of the ray trace, which a run would replace.
        tmp.Write("cases/ray-trace-rays.txt", "earlier rays");
        const std::vector<std::string> before = FolderListing(tmp.path());
        const SProgramResult r = RunProgram({"--quickviz", row.argument}, tmp.path());
        EXPECT_EQ(r.m_ExitCode, 2);
        const std::string refused = (fs::canonical(tmp.path() / "cases") / row.refused).string();
        EXPECT_TRUE(
            Contains(r.m_Stdout, "Error! Command line - --quickviz is a viewer-only run of an imaging "
                                 "configuration: " +
                                     refused + " is a \"" + row.type + "\" run (simulation.type)"))
            << r.m_Stdout;
        EXPECT_FALSE(Contains(r.m_Stdout, "Performing visualization only"));
        EXPECT_EQ(FolderListing(tmp.path()), before) << "nothing written";
        EXPECT_EQ(ReadAll(tmp.path() / "cases/ray-trace-rays.txt"), "earlier rays");
    }
}

TEST(Program, SilentRunKeepsTheLogOffTheConsole)
{
    TempFolder tmp;
    tmp.Write("run.cfg", RUN_CFG);
    const SProgramResult r = RunProgram({"-s", "run.cfg"}, tmp.path());
    EXPECT_EQ(r.m_ExitCode, 4);
    // Nothing on standard output, not even blank lines; one line on standard error says it failed.
    EXPECT_EQ(r.m_Stdout, "");
    EXPECT_EQ(r.m_Stderr, "TALVORIN - the run failed (exit code 4)\n");
    EXPECT_TRUE(Contains(Log(tmp.path()), "Error! Running simulation failed"));
}

// A silent run whose log cannot be written holds the reason in no file: it says it on standard error,
// before its one line. A log that can be opened but not written (a full disc) is said there too.
TEST(Program, SilentRunWhoseLogIsNotWrittenSaysWhyOnStandardError)
{
    TempFolder tmp;
    tmp.Write("run.cfg", talv::test::EditedExample(
                             "eigenray.cfg", {{"file = \"eigenray.log\";", "file = \"nodir/x.log\";"}}));
    const SProgramResult r = RunProgram({"-s", "run.cfg"}, tmp.path());
    EXPECT_EQ(r.m_ExitCode, 4);
    EXPECT_EQ(r.m_Stdout, "");
    EXPECT_EQ(r.m_Stderr,
              "Error! Output files - \"nodir/x.log\" is in a folder that does not exist; the run could "
              "not write it (log.file)\nTALVORIN - the run failed (exit code 4)\n");
    EXPECT_FALSE(fs::exists(tmp.path() / "nodir"));
}

// A log named through a link into a missing folder names the folder the link leads to: the link's own
// folder is there.
TEST(Program, ALogLinkedIntoAMissingFolderNamesThatFolder)
{
    TempFolder tmp;
    tmp.Write("run.cfg",
              talv::test::EditedExample("eigenray.cfg", {{"file = \"eigenray.log\";", "file = \"x.log\";"}}));
    fs::create_symlink("nodir/x.log", tmp.path() / "x.log");
    const SProgramResult r = RunProgram({"-s", "run.cfg"}, tmp.path());
    EXPECT_EQ(r.m_ExitCode, 4);
    const fs::path target = fs::canonical(tmp.path()) / "nodir" / "x.log";
    EXPECT_EQ(r.m_Stderr,
              "Error! Output files - \"x.log\" is a link to \"" + target.string() +
                  "\", in a folder that does not exist (" + target.parent_path().string() +
                  "); the run could not write it (log.file)\nTALVORIN - the run failed (exit code 4)\n");
    EXPECT_FALSE(fs::exists(tmp.path() / "nodir"));
}

TEST(Program, FileSystemErrorDuringARunEndsWith4InsteadOfAnAbort)
{
    // A "systems" that is a file cannot be listed: the listing raises a file-system error.
    TempFolder install;
    install.Write("systems", "not a folder");
    TempFolder tmp;
    tmp.Write("run.cfg", RUN_CFG);
    const SProgramResult r = RunProgram({"run.cfg"}, tmp.path(), {{"TALVORIN_FOLDER", install.str()}});
    EXPECT_EQ(r.m_ExitCode, 4);
    const std::string log = Log(tmp.path());
    EXPECT_TRUE(Contains(log, "Error! ")) << log;
    EXPECT_TRUE(Contains(log, "systems")) << "the error names the path";
}

// A folder that cannot be listed fails the run before a configuration is chosen: said on the console,
// naming the folder, with exit code 2, and no log written (no configuration named one). Folder
// permissions do not bind the administrator: the program runs as an ordinary user (the user nobody when
// the tests run as the administrator), in a working folder that user may write in.
TEST(Program, FileSystemErrorBeforeAConfigurationIsLoadedEndsWith2)
{
    TempFolder tmp;
    fs::create_directories(tmp.path() / "locked");
    tmp.Write("locked/run.cfg", RUN_CFG);
    fs::permissions(tmp.path(), fs::perms::all);
    fs::permissions(tmp.path() / "locked", fs::perms::none);
    const talv::test::SOrdinaryRun r = talv::test::RunAsOrdinaryUser({TALV_PROGRAM, "locked"}, tmp.path());
    fs::permissions(tmp.path() / "locked", fs::perms::owner_all);
    EXPECT_EQ(r.m_ExitCode, 2) << r.m_Stdout << r.m_Stderr;
    const std::vector<std::string> errors = talv::test::ErrorEntries(r.m_Stdout);
    ASSERT_EQ(errors.size(), 1u) << r.m_Stdout;
    EXPECT_TRUE(Contains(errors[0], "Permission denied") && Contains(errors[0], "locked")) << errors[0];
    EXPECT_FALSE(fs::exists(tmp.path() / "TALVLogFile.txt"));
}

namespace
{
// The lines of a terminal's output (the terminal turns each line feed into CR LF).
std::vector<std::string> TerminalLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size())
    {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}
} // namespace

TEST(Program, PipedOutputCarriesNoEscapeSequences)
{
    TempFolder tmp;
    tmp.Write("run.cfg", RUN_CFG);
    const SProgramResult r = RunProgram({"run.cfg"}, tmp.path(), {{"NO_COLOR", std::nullopt}}, eStdout::Pipe);
    EXPECT_EQ(r.m_ExitCode, 4);
    // The welcome text, the log echo and the error all came through the pipe, as plain text.
    EXPECT_TRUE(Contains(r.m_Stdout, "Talvorin Sound Modelling Suite")) << r.m_Stdout;
    EXPECT_TRUE(Contains(r.m_Stdout, NOT_TALVORIN)) << r.m_Stdout;
    EXPECT_EQ(r.m_Stdout.find('\x1b'), std::string::npos) << r.m_Stdout;
    EXPECT_EQ(Log(tmp.path()).find('\x1b'), std::string::npos);
}

TEST(Program, TerminalGetsColoursEachResetBeforeItsLineEnd)
{
    TempFolder tmp;
    tmp.Write("run.cfg", RUN_CFG);
    const SProgramResult r =
        RunProgram({"run.cfg"}, tmp.path(), {{"NO_COLOR", std::nullopt}}, eStdout::Terminal);
    EXPECT_EQ(r.m_ExitCode, 4);
    // Red (255, 0, 0), each component written with three digits.
    EXPECT_TRUE(Contains(r.m_Stdout, "\x1b[38;2;255;000;000m" + std::string(NOT_TALVORIN) + "\x1b[0m\r\n"))
        << r.m_Stdout;
    // A line ends cleanly when its last sequence is the reset (ESC [ 0 m).
    for (const std::string& line : TerminalLines(r.m_Stdout))
    {
        const std::size_t last = line.rfind("\x1b[");
        if (last != std::string::npos)
        {
            EXPECT_EQ(line.compare(last, 4, "\x1b[0m"), 0) << line;
        }
        EXPECT_NE(line.rfind("\x1b[0m", 0), 0u) << "a reset left over from the line before: " << line;
    }
    EXPECT_EQ(Log(tmp.path()).find('\x1b'), std::string::npos);
}

TEST(Program, NoColorKeepsATerminalPlain)
{
    for (const char* value : {"1", "yes"})
    {
        TempFolder tmp;
        tmp.Write("run.cfg", RUN_CFG);
        const SProgramResult r =
            RunProgram({"run.cfg"}, tmp.path(), {{"NO_COLOR", value}}, eStdout::Terminal);
        EXPECT_EQ(r.m_ExitCode, 4);
        EXPECT_TRUE(Contains(r.m_Stdout, NOT_TALVORIN)) << r.m_Stdout;
        EXPECT_EQ(r.m_Stdout.find('\x1b'), std::string::npos) << "NO_COLOR=" << value << "\n" << r.m_Stdout;
    }
}

// The example's archive copy lands beside it, and a batch over that folder lists only the example
// itself, so the copy is not taken for a second configuration.
TEST(Program, ExampleArchiveIsNotPartOfAFolderBatch)
{
    TempFolder tmp;
    const fs::path examples = tmp.path() / "examples";
    fs::copy(fs::path(TALV_SOURCE_DIR) / "examples", examples, fs::copy_options::recursive);
    const std::vector<std::string> before = talv::ListFilenames(examples.string(), ".cfg$");

    const SProgramResult r = RunProgram({"examples/first-look.cfg"}, tmp.path());
    EXPECT_EQ(r.m_ExitCode, 0) << r.m_Stdout;
    const talv::config::Config example = Archive(examples / "first-look.cfg");
    const std::optional<std::string> archiveName = example.GetKeyString("config.archive");
    ASSERT_TRUE(archiveName);
    ASSERT_TRUE(fs::exists(examples / *archiveName)) << *archiveName;
    EXPECT_EQ(Archive(examples / *archiveName).GetKeyString("simulation.name"), std::string("First look"));

    const std::vector<std::string> after = talv::ListFilenames(examples.string(), ".cfg$");
    EXPECT_EQ(after, before);
    for (const std::string& name : after)
        EXPECT_EQ(name.find(*archiveName), std::string::npos) << name;
}

// A folder run that a failing file stops ends by naming the files it completed and those it did not run,
// on the console and in the failing file's log; the file before the failure ran and is named as completed.
TEST(Program, FolderRunStoppedByAFailureNamesTheFilesNotRun)
{
    TempFolder tmp;
    fs::create_directories(tmp.path() / "batch");
    for (const char* name : {"a.cfg", "b.cfg", "c.cfg", "d.cfg"})
        tmp.Write(std::string("batch/") + name, "");
    const std::vector<std::string> listed = talv::ListFilenames((tmp.path() / "batch").string(), ".cfg$");
    ASSERT_EQ(listed.size(), 4u);
    std::vector<std::string> names;
    for (const std::string& entry : listed)
        names.push_back(fs::path(entry).filename().string());
    // In listing order: a ray trace that runs, one the set-up refuses, and two more that would run.
    const auto runnable = [](const std::string& log)
    {
        return "simulation = { config_version = 1; type = \"Ray Trace\"; simulation = \"TALVORIN\"; };\n"
               "log = { file = \"" +
               log +
               "\"; };\n"
               "environment = { ssp = { ssp = 1500.0; }; bottom = { depth = 20.0; }; };\n"
               "sonars = { projector = { model = \"Omni\"; }; };\n"
               "output = { file = \"" +
               log + ".rays.txt\"; };\n";
    };
    for (std::size_t i : {0u, 2u, 3u})
        tmp.Write("batch/" + names[i], runnable(names[i] + ".log"));
    tmp.Write("batch/" + names[1], "simulation = { config_version = 1; type = \"Ray Trace\"; };\n"
                                   "log = { file = \"" +
                                       names[1] + ".log\"; };\n");

    const SProgramResult r = RunProgram({"batch"}, tmp.path());
    EXPECT_EQ(r.m_ExitCode, 4);
    EXPECT_TRUE(fs::exists(tmp.path() / "batch" / (names[0] + ".log.rays.txt"))) << "the first file ran";
    const std::string notRun = "Warning: Batch - The folder run stopped at " + names[1] +
                               "; completed, with new results: " + names[0] +
                               "; 2 files were not run: " + names[2] + ", " + names[3];
    EXPECT_TRUE(Contains(r.m_Stdout, notRun)) << r.m_Stdout;
    EXPECT_TRUE(Contains(ReadAll(tmp.path() / "batch" / (names[1] + ".log")), notRun));
    for (std::size_t i : {2u, 3u})
    {
        EXPECT_FALSE(fs::exists(tmp.path() / "batch" / (names[i] + ".log"))) << names[i];
        EXPECT_FALSE(fs::exists(tmp.path() / "batch" / (names[i] + ".log.rays.txt"))) << names[i];
    }
}

// scripts/run-example.sh given a configuration or folder that does not exist says so at once, where the
// program would say it only after the script had installed and built it, and writes nothing; a relative
// name is taken from the folder the script is called from.
TEST(Program, RunExampleScriptRefusesANameThatDoesNotExistBeforeBuilding)
{
    const std::string script = (fs::path(TALV_SOURCE_DIR) / "scripts" / "run-example.sh").string();
    const std::vector<std::vector<std::string>> cases{
        {"nope.cfg"}, {"--quickviz", "nope.cfg"}, {"run.cfg", "nope"}};
    for (const std::vector<std::string>& args : cases)
    {
        TempFolder tmp;
        tmp.Write("run.cfg", RUN_CFG);
        std::vector<std::string> argv{"/bin/bash", script};
        argv.insert(argv.end(), args.begin(), args.end());
        const SProgramResult r = talv::test::RunCommand(argv, tmp.path());
        EXPECT_EQ(r.m_ExitCode, 2) << args.back();
        EXPECT_TRUE(Contains(r.m_Stderr, "run-example.sh - " + args.back() + " does not exist"))
            << r.m_Stderr;
        EXPECT_FALSE(Contains(r.m_Stdout + r.m_Stderr, "failed configuration's log"));
        EXPECT_EQ(r.m_Stdout, "") << "nothing installed, built or run";
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(tmp.path()))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"run.cfg"});
    }
}

// Each example names a log of its own, so runs of several examples in one folder keep every log, and
// its header tells how to run it from the repository's root without writing into examples/.
TEST(Program, ExamplesNameTheirOwnLogAndHowToRunThem)
{
    const fs::path folder = fs::path(TALV_SOURCE_DIR) / "examples";
    std::vector<std::string> logs;
    for (const std::string& file : talv::ListFilenames(folder.string(), ".cfg$"))
    {
        talv::config::Config example;
        ASSERT_TRUE(example.LoadConfig(file)) << file;
        const std::optional<std::string> log = example.GetKeyString("log.file");
        ASSERT_TRUE(log) << file << " has no log.file";
        EXPECT_NE(*log, "TALVLogFile.txt") << file;
        EXPECT_EQ(std::count(logs.begin(), logs.end(), *log), 0) << *log << " is used twice";
        logs.push_back(*log);

        const std::string text = ReadAll(file);
        const std::string name = fs::path(file).filename().string();
        EXPECT_TRUE(Contains(text, "bash scripts/run-example.sh")) << name;
        if (name != "imaging-sas.cfg") // the script's main example, run with no argument
        {
            EXPECT_TRUE(Contains(text, "bash scripts/run-example.sh examples/" + name)) << name;
        }
    }
    EXPECT_EQ(logs.size(), 7u);
}

namespace
{
// The lines of a text, without their line feeds.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < text.size())
    {
        const std::size_t end = std::min(text.find('\n', begin), text.size());
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return lines;
}

// A log entry's time stamp on the console, "hh:mm:ss.mmm | ", found anywhere in the line.
std::size_t StampAt(const std::string& line)
{
    for (std::size_t i = 0; i + 15 <= line.size(); ++i)
    {
        const std::string part = line.substr(i, 15);
        bool stamp = part.compare(12, 3, " | ") == 0 && part[2] == ':' && part[5] == ':' && part[8] == '.';
        for (std::size_t d : {0u, 1u, 3u, 4u, 6u, 7u, 9u, 10u, 11u})
            stamp = stamp && std::isdigit(static_cast<unsigned char>(part[d]));
        if (stamp)
            return i;
    }
    return std::string::npos;
}

// A progress line written to a pipe or a file: " 30.00%".
bool IsProgressLine(const std::string& line)
{
    if (line.size() < 6 || line[0] != ' ' || line.back() != '%')
        return false;
    const std::string number = line.substr(1, line.size() - 2);
    const std::size_t dot = number.find('.');
    return dot != std::string::npos && dot + 3 == number.size() &&
           number.find_first_not_of("0123456789.") == std::string::npos;
}
} // namespace

// Piped or written to a file, a run's console output has no carriage returns: every log entry starts
// its own line, the progress comes as a few lines of their own after the welcome text, and the last
// of a computation is 100 %.
TEST(Program, ProgressInAPipeOrAFileLeavesEveryEntryOnItsOwnLine)
{
    struct SCase
    {
        const char* m_Example;
        eStdout m_Stdout;
    };
    for (const SCase& c : {SCase{"imaging.cfg", eStdout::Pipe}, SCase{"ray-trace.cfg", eStdout::File}})
    {
        TempFolder tmp;
        // The imaging example with three of its eight pings: the same output, in less time.
        std::string text = ReadAll(fs::path(TALV_SOURCE_DIR) / "examples" / c.m_Example);
        const std::size_t pings = text.find("num_pings = 8;");
        if (pings != std::string::npos)
            text.replace(pings, 14, "num_pings = 3;");
        tmp.Write(c.m_Example, text);
        const SProgramResult r = RunProgram({c.m_Example}, tmp.path(), {}, c.m_Stdout);
        ASSERT_EQ(r.m_ExitCode, 0) << c.m_Example << "\n" << r.m_Stdout;
        EXPECT_EQ(r.m_Stdout.find('\r'), std::string::npos) << c.m_Example << "\n" << r.m_Stdout;

        const std::vector<std::string> lines = SplitLines(r.m_Stdout);
        std::size_t welcome = lines.size();
        std::vector<std::size_t> progress;
        std::size_t entries = 0;
        for (std::size_t i = 0; i < lines.size(); ++i)
        {
            const std::size_t stamp = StampAt(lines[i]);
            EXPECT_TRUE(stamp == std::string::npos || stamp == 0) << c.m_Example << ": " << lines[i];
            entries += stamp == 0 ? 1 : 0;
            if (welcome == lines.size() && Contains(lines[i], "Talvorin Sound Modelling Suite"))
                welcome = i;
            if (IsProgressLine(lines[i]))
                progress.push_back(i);
        }
        EXPECT_GT(entries, 10u) << c.m_Example;
        ASSERT_FALSE(progress.empty()) << c.m_Example << "\n" << r.m_Stdout;
        EXPECT_LT(welcome, progress.front()) << c.m_Example << ": the welcome text comes first";
        // At most one line for each tenth of a computation, the last one complete.
        EXPECT_LE(progress.size(), 20u) << c.m_Example;
        EXPECT_EQ(lines[progress.back()], " 100.00%") << c.m_Example;
        const std::size_t done = r.m_Stdout.find("Simulation completed in");
        ASSERT_NE(done, std::string::npos) << c.m_Example;
        EXPECT_LT(r.m_Stdout.find(" 100.00%\n"), done) << c.m_Example;
    }
}

// Every run type saves its archive again once its set-up is done, so the copy holds each default the
// run used and wrote back, as the README's tables give them; a key the run does not read is not added.
TEST(Program, ArchiveOfEveryRunTypeHoldsTheDefaultsItUsed)
{
    const std::string ocean = "environment = { ssp = { ssp = 1500.0; }; bottom = { depth = 20.0; }; };\n"
                              "config = { archive = \"archive.cfg\"; };\n";
    const std::string magic = "simulation = \"TALVORIN\"; config_version = 1; ";
    struct SCase
    {
        const char* m_Name;
        std::string m_Config;
        std::vector<std::string> m_Headings; // the README sections whose written defaults the run takes
        std::vector<std::string> m_Given;    // keys of those rows the configuration gives
        std::vector<std::string> m_Unused;   // keys of those rows the run does not read
    };
    const std::string rays = "Ray trace, eigenray and transmission loss";
    const talv::test::SBellhopFolder bellhop;
    const SCase cases[] = {
        {"ray trace",
         "simulation = { " + magic + "type = \"Ray Trace\"; };\n" + ocean +
             "sonars = { projector = { model = \"Omni\"; }; };\n",
         {rays},
         {},
         {"propagation.depth_inc"}},
        {"eigenray",
         "simulation = { " + magic + "type = \"Eigenray\"; };\n" + ocean +
             "sonars = { projector = { model = \"Omni\"; source_level = 200.0; frequency = 10000.0; "
             "bandwidth = 1000.0; }; receiver = { position = [50.0, 0.0, 10.0]; }; };\n",
         {rays},
         {},
         // The geometric model's eigenrays are direct paths: it reads no bounce limit.
         {"propagation.depth_inc", "propagation.bounce_surf_max", "propagation.bounce_btm_max"}},
        // The built-in model computes no transmission loss: Bellhop's stand-in does, in range and depth,
        // from a source below the surface.
        {"transmission loss",
         "simulation = { " + magic + "type = \"TL\"; };\n" + ocean +
             "propagation = { model = \"bellhop\"; };\n"
             "sonars = { projector = { model = \"Omni\"; frequency = 10000.0; position = [0.0, 0.0, 10.0]; "
             "}; "
             "};\n"
             "tl = { dimension = 2; };\n",
         {rays},
         {"propagation.model", "sonars.projector.position"},
         // Bellhop follows each ray to the end of the range: its run reads no bounce limit.
         {"propagation.bounce_surf_max", "propagation.bounce_btm_max"}},
        // The example with the written keys left out but the receive window, which must reach the
        // receiver.
        {"time series",
         talv::test::EditedExample("time-series.cfg",
                                   {{"model = \"TR9407\";", ""},
                                    {"type = \"Medium Sand\";", ""},
                                    {"model = \"Geometric\";", ""},
                                    {"angle_min = -45.0;", ""},
                                    {"angle_max = 45.0;", ""},
                                    {"angle_inc = 0.1;", ""},
                                    {"num_pings = 1;", ""},
                                    {"noise = true;", "noise = false;"},
                                    {"num_elem_hor = 3;", "num_elem_hor = 1;"},
                                    {"file = \"time-series.h5\";", "file = \"series.txt\";"}}) +
             "config = { archive = \"archive.cfg\"; };\n",
         {rays, "Time-series runs"},
         {"propagation.range_min", "propagation.range_max", "propagation.range_inc"},
         {"propagation.depth_inc", "propagation.bounce_surf_max", "propagation.bounce_btm_max"}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        TempFolder tmp;
        tmp.Write("run.cfg", c.m_Config);
        const SProgramResult r = RunProgram({"run.cfg"}, tmp.path(), {{"BELLHOP_PATH", bellhop.m_Bin.str()}});
        ASSERT_EQ(r.m_ExitCode, 0) << r.m_Stdout;
        const talv::config::Config archive = Archive(tmp.path() / "archive.cfg");
        const auto listed = [](const std::vector<std::string>& keys, const std::string& key)
        { return std::find(keys.begin(), keys.end(), key) != keys.end(); };
        std::vector<std::string> rowKeys;
        for (const std::string& heading : c.m_Headings)
        {
            for (const SWrittenDefault& written : ReadmeWrittenDefaults(heading))
            {
                rowKeys.push_back(written.m_Key);
                if (listed(c.m_Unused, written.m_Key))
                    EXPECT_FALSE(archive.KeyExists(written.m_Key)) << written.m_Key;
                else if (!listed(c.m_Given, written.m_Key))
                    ExpectArchived(archive, written);
            }
        }
        // A key set aside is one of the rows, so that a renamed row is not passed over.
        for (const std::vector<std::string>* aside : {&c.m_Given, &c.m_Unused})
            for (const std::string& key : *aside)
                EXPECT_TRUE(listed(rowKeys, key)) << key;
    }
}
