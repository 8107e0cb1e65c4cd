// Sonar-system presets: finding and loading them, and merging one into a run configuration.

#include "config/LoadSystem.h"

#include "config/Config.h"
#include "core/Files.h"
#include "support/ConfigText.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using talv::config::Config;
using talv::test::ConfigFromText;
using talv::test::LogCapture;
using talv::test::ScopedEnv;
using talv::test::ScopedWorkingFolder;
using talv::test::TempFolder;

namespace
{

// An installation folder named by TALVORIN_FOLDER with a "systems" folder, and the presets loaded
// from it afresh.
class Presets : public ::testing::Test
{
protected:
    // The two folders are declared before the members built from them, so they exist when m_Env
    // takes the installation path and m_Cwd the working path. Destruction runs the other way,
    // m_Cwd and m_Env first and the folders after them. Moving these members would break that
    // order.
    Presets() : m_Env("TALVORIN_FOLDER", m_Install.str()), m_Cwd(m_Work.path())
    {
        // AddPreset writes below this folder, and the loader reaches it through TALVORIN_FOLDER.
        // The working folder starts without one, so presets can only come from the installation
        // side.
        std::filesystem::create_directory(m_Install.path() / "systems");
    }
    // The loaded presets live in a global list that outlasts the fixture. Without the clearing, a
    // preset named in one test would still be there in the next.
    ~Presets() override { talv::systems::g_SystemConfigs.clear(); }

    void AddPreset(const std::string& file, const std::string& text)
    {
        m_Install.Write("systems/" + file, text);
    }
    void Load() { talv::systems::LoadAllSystems(true); }

    TempFolder m_Install;
    TempFolder m_Work;
    ScopedEnv m_Env;
    ScopedWorkingFolder m_Cwd;
};

} // namespace

TEST_F(Presets, LoadedWithCurrentNamesAndBadFilesSkipped)
{
    // The four files each show one outcome: a.cfg loads, broken.cfg does not parse, oldcfg parses
    // but has no system_name, and notes.txt is left out by its file name although its text would
    // make a good preset. The name oldcfg has no dot, yet the file is still considered, as its
    // warning further down shows.
    AddPreset("a.cfg", "system_name = \"SAS-A\"; sonars = { projector = { freq = 200000.0; }; };");
    AddPreset("broken.cfg", "system_name = ;");
    AddPreset("oldcfg", "platforms = { altitude = 5.0; };");
    AddPreset("notes.txt", "system_name = \"Notes\";");
    LogCapture log;
    Load();
    // This has to stop the test on failure, because front() on an empty list is undefined.
    ASSERT_EQ(talv::systems::SystemNames(), std::vector<std::string>{"SAS-A"});
    const auto& preset = talv::systems::g_SystemConfigs.front();
    EXPECT_EQ(preset.m_Filename, talv::FullPathName(m_Install / "systems/a.cfg"));
    // The nested groups are stored flat, as pairs of a dotted key and a value: system_name and the
    // projector's frequency make two. The file says freq, so finding frequency at index 1 shows
    // that the renaming was done on loading, before any merge.
    ASSERT_EQ(preset.m_Params.size(), 2u);
    EXPECT_EQ(preset.m_Params[1].first, "sonars.projector.frequency");
    EXPECT_TRUE(log.HasWarning("Could not process system parameter file " +
                               talv::FullPathName(m_Install / "systems/broken.cfg")));
    EXPECT_TRUE(log.HasWarning("System parameter file " + talv::FullPathName(m_Install / "systems/oldcfg") +
                               " is missing system_name key"));
    // The runs go on with the presets that load: why one did not is a warning too, never an error.
    EXPECT_EQ(log.Count(talv::eLogType::Error), 0);
    EXPECT_GE(log.Count(talv::eLogType::Warning, "Parse error at"), 1);
}

TEST_F(Presets, MergedWithoutOverwritingAndNameFoundIgnoringCase)
{
    // Each preset setting meets a different case in the run below: altitude 6 meets a depth of 20,
    // bearing 90 meets a bearing of 45, side meets a projector bearing of 10, and source_level
    // meets nothing. Only source_level and system_name may therefore arrive in the run.
    AddPreset("a.cfg", "system_name = \"sas-a\"; platforms = { altitude = 6.0; bearing = 90.0; };"
                       "sonars = { projector = { side = \"starboard\"; source_level = 200.0; }; };");
    Load();
    Config run = ConfigFromText("system = \"SAS-A\"; platforms = { depth = 20.0; bearing = 45.0; };"
                                "sonars = { projector = { bearing = 10.0; }; };");
    LogCapture log;
    ASSERT_TRUE(talv::systems::LoadSystemIntoConfig(&run));
    EXPECT_TRUE(log.Has(talv::eLogType::Normal,
                        "Using system parameters from " + talv::FullPathName(m_Install / "systems/a.cfg")));
    // The message repeats the name as the run spells it, while system_name is copied from the
    // preset in its own lower-case spelling.
    EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Loaded SAS-A system configuration"));
    EXPECT_EQ(run.GetKeyFloat("platforms.bearing"), 45.0);
    // The run already has a projector group, so this also shows that merging goes setting by
    // setting and does not skip a group that exists.
    EXPECT_EQ(run.GetKeyFloat("sonars.projector.source_level"), 200.0);
    EXPECT_EQ(run.GetKeyString("system_name"), std::string("sas-a"));
    // A depth removes the altitude, a bearing removes the side.
    EXPECT_FALSE(run.KeyExists("platforms.altitude"));
    EXPECT_FALSE(run.KeyExists("sonars.projector.side"));
}

TEST_F(Presets, RunSettingUnderAnotherNameOfTheValueIsNotOverridden)
{
    // Each row: the preset's key, the run's key for the same value; the preset's must not be added.
    const struct
    {
        const char* presetKey;
        const char* runKey;
    } rows[] = {
        {"sonars.projector.freq", "sonars.projector.freq"}, // renamed to the current name on loading
        {"sonars.receiver.sample_frequency", "sonars.receiver.sample_freq"},
        {"sonars.projector.bandwidth", "sonars.projector.bw"},
        {"sonars.projector.bw", "sonars.projector.bandwidth"},
        {"sonars.receiver.depression", "sonars.receiver.de"},
        {"sonars.projector.de", "sonars.projector.depression"},
    };
    // Builds the nested text for one dotted key, so that a row needs only the key. For
    // "sonars.projector.bw" and 9.0 it gives "sonars = { projector = { bw = 9.000000; }; };".
    const auto group = [](const std::string& key, double value)
    {
        // "a.b.c" -> "a = { b = { c = value; }; };"
        std::string text;
        std::string closing;
        // Marks where the current part of the key begins. Each dot found opens one group and adds
        // one closing brace, so the two strings stay balanced at any depth.
        std::size_t start = 0;
        for (std::size_t dot = key.find('.'); dot != std::string::npos; dot = key.find('.', start))
        {
            text += key.substr(start, dot - start) + " = { ";
            closing += " };";
            start = dot + 1;
        }
        // What follows the last dot is the setting itself. std::to_string writes six decimals, so
        // the value is read as a floating-point number and not as an integer.
        return text + key.substr(start) + " = " + std::to_string(value) + ";" + closing;
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.presetKey) + " beside " + row.runKey);
        // The same file name is written for each row, so one preset named A exists at a time.
        AddPreset("a.cfg", "system_name = \"A\"; " + group(row.presetKey, 9.0));
        Load();
        Config run = ConfigFromText("system = \"A\"; " + group(row.runKey, 5.0));
        ASSERT_TRUE(talv::systems::LoadSystemIntoConfig(&run));
        EXPECT_EQ(run.GetKeyFloat(row.runKey), 5.0);
        // The preset's value is 9 and the run's is 5, and no key in the rows contains a 9.
        // Searching the whole text for that digit therefore finds the preset's value under
        // whatever name it might have been added.
        EXPECT_EQ(talv::config::ConfigAsString(run).find("9"), std::string::npos)
            << talv::config::ConfigAsString(run);
        // The fixture clears the list only at the end of the test, so each row has to empty it for
        // the next one.
        talv::systems::g_SystemConfigs.clear();
    }
}

TEST_F(Presets, FailuresOfTheSystemKey)
{
    // The setting x serves as a marker: if a run has it after a refused system key, the preset was
    // merged all the same.
    AddPreset("a.cfg", "system_name = \"A\"; x = 1;");
    Load();
    // A value that is not a text names the key and says what was given, once.
    for (const auto& [text, words] : std::vector<std::pair<std::string, std::string>>{
             {"system = 5;", "5"},
             {"system = 2.5;", "2.5"},
             {"system = true;", "true"},
             {"system = [1, 2];", "a list"}})
    {
        Config run = ConfigFromText(text);
        LogCapture log;
        EXPECT_FALSE(talv::systems::LoadSystemIntoConfig(&run)) << text;
        EXPECT_TRUE(log.HasError("System entry in configuration file should be a string, the name of a preset, "
                                 "not " +
                                 words + " (system)"))
            << text;
        EXPECT_EQ(log.Count(talv::eLogType::Error), 1) << text;
        EXPECT_FALSE(run.KeyExists("x")) << text;
        // The argument true leaves out the keys already reported, so the refused key counts 0 here
        // and 1 in the plain call below. A later report can thus pass over it while it still
        // counts as unreadable.
        EXPECT_EQ(run.UnreadableKeys(true).size(), 0u) << "marked as already said: " << text;
        EXPECT_EQ(run.UnreadableKeys().size(), 1u) << text;
    }
    {
        Config run = ConfigFromText("system = \"B\";");
        LogCapture log;
        EXPECT_FALSE(talv::systems::LoadSystemIntoConfig(&run));
        EXPECT_TRUE(log.HasError("Unknown system of B (system); the systems are \"A\""));
        EXPECT_FALSE(run.KeyExists("x"));
        EXPECT_EQ(run.UnreadableKeys().size(), 1u) << "the key is marked as refused";
    }
    {
        // Having no top-level system key is a success with nothing to do. Preset B does not exist,
        // so reading the nested key would fail the call, and comparing the text before and after
        // shows that nothing was added.
        Config run = ConfigFromText("a = 1; nested = { system = \"B\"; };");
        const std::string before = talv::config::ConfigAsString(run);
        EXPECT_TRUE(talv::systems::LoadSystemIntoConfig(&run)) << "only the top-level key names a preset";
        EXPECT_EQ(talv::config::ConfigAsString(run), before);
    }
}

TEST_F(Presets, FolderSearchOrderAndMissingFolder)
{
    // Now both the installation and the working folder hold a "systems" folder, so the result
    // depends on the search order alone.
    std::filesystem::create_directory(m_Work.path() / "systems");
    EXPECT_EQ(talv::systems::LocateSystemFolder("systems"), talv::FullPathName(m_Install / "systems"))
        << "the installation folder comes first";
    {
        // With the variable unset for this block, the search falls through to the working folder.
        ScopedEnv unset("TALVORIN_FOLDER", std::nullopt);
        EXPECT_EQ(talv::systems::LocateSystemFolder("systems"), talv::FullPathName(m_Work / "systems"));
        LogCapture log;
        EXPECT_FALSE(talv::systems::LocateSystemFolder("no-such-presets"));
        EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Could not find no-such-presets/ folder"));
    }
}
