// User settings from "User.cfg" and the search for installation files.

#include "config/UserConfig.h"

#include "config/Config.h"
#include "core/Files.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using talv::config::UserConfig;
using talv::test::LogCapture;
using talv::test::ScopedEnv;
using talv::test::ScopedWorkingFolder;
using talv::test::TempFolder;

namespace
{

// Puts the members back to their start values around each test.
class UserSettings : public ::testing::Test
{
protected:
    // The settings are static members of UserConfig, so they are reset before a test as well as
    // after it: before, in case other code in the same program has loaded a file, and after, so
    // that nothing leaks out.
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // Static and callable from within a test, because the tests that loop over cases need the
    // start values again for each case. The values here must agree with the defaults quoted in the
    // expected warnings, such as 30 and "ozrik.exe".
    static void Reset()
    {
        UserConfig::bFinalMessage = true;
        UserConfig::modelFolder.clear();
        UserConfig::matlabFolder.clear();
        UserConfig::fontSize = 30;
        UserConfig::ozrikExecutable = "ozrik.exe";
    }
    TempFolder m_Tmp;
};

} // namespace

TEST_F(UserSettings, NoFileAnywhereKeepsTheStartValues)
{
    // Both places searched are ruled out: the working folder is empty and the variable naming the
    // installation folder is unset. A missing file is an ordinary message, not a warning, though
    // Load returns false.
    ScopedWorkingFolder cwd(m_Tmp.path());
    ScopedEnv env("TALVORIN_FOLDER", std::nullopt);
    LogCapture log;
    EXPECT_FALSE(UserConfig::Load("User.cfg"));
    EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Could not find User.cfg"));
    EXPECT_TRUE(UserConfig::FinalMessage());
    EXPECT_EQ(UserConfig::FontSize(), 30);
    EXPECT_EQ(UserConfig::OzrikFolder(), "ozrik.exe");
}

TEST_F(UserSettings, SettingsAreCopiedWhateverTheLetterCase)
{
    ScopedWorkingFolder cwd(m_Tmp.path());
    // Path settings are taken only when they name an existing object of the right kind, so the
    // folder and the program file must be there before Load.
    std::filesystem::create_directory(m_Tmp.path() / "models");
    m_Tmp.Write("tool.exe", "");
    // The group and one key are written in mixed case on purpose, and the others in lower case.
    // The new values all differ from the start values, so a setting that was not copied would
    // show.
    m_Tmp.Write("User.cfg", "Talvorin_Options = { Final_Message = false; font_size = 12;"
                            " model_folder = \"models\"; ozrik_path = \"tool.exe\"; };");
    LogCapture log;
    ASSERT_TRUE(UserConfig::Load("User.cfg"));
    EXPECT_FALSE(UserConfig::FinalMessage());
    EXPECT_EQ(UserConfig::FontSize(), 12);
    EXPECT_EQ(UserConfig::ModelFolder(), "models");
    EXPECT_EQ(UserConfig::OzrikFolder(), "tool.exe") << "as written, not made absolute";
    const std::string full = talv::FullPathName((m_Tmp.path() / "User.cfg").string());
    EXPECT_TRUE(log.Has(talv::eLogType::Normal,
                        "Parsing " + full + " - modify if there are talvorin_options errors"));
}

TEST_F(UserSettings, RejectedValuesKeepTheMembers)
{
    ScopedWorkingFolder cwd(m_Tmp.path());
    // Zero is the limit that must still be refused, and -3 lies beyond it. Both are whole numbers,
    // so they get the range message and not the one for a value of the wrong form.
    for (const char* size : {"0", "-3"})
    {
        // Three bad settings share one file to show that each gets its own warning and none stops
        // the reading of the others. Load still returns true, because the file itself was found
        // and parsed.
        m_Tmp.Write("User.cfg", std::string("talvorin_options = { font_size = ") + size +
                                    "; model_folder = \"nowhere\"; final_message = \"yes\"; };");
        LogCapture log;
        ASSERT_TRUE(UserConfig::Load("User.cfg"));
        EXPECT_TRUE(log.HasWarning(std::string("Font size in User.cfg is invalid (must be > 0) - ") + size +
                                   " given (talvorin_options.font_size); its default (30) holds"));
        EXPECT_TRUE(log.HasWarning("User.cfg - File or folder nowhere specified in key "
                                   "talvorin_options.model_folder does not exist; its default (none) holds"));
        EXPECT_EQ(UserConfig::FontSize(), 30);
        EXPECT_EQ(UserConfig::ModelFolder(), "");
        EXPECT_TRUE(UserConfig::FinalMessage()) << "a text is not a boolean";
        EXPECT_TRUE(log.HasWarning("User.cfg - Key talvorin_options.final_message = \"yes\" is not true or "
                                   "false; its default (true) holds"));
        EXPECT_EQ(log.Count(talv::eLogType::Error), 0);
    }
}

// The file is the installation's: one that does not parse is said as a warning, the parser's own entry
// among them, and the settings keep their defaults.
TEST_F(UserSettings, SyntaxErrorLoadsNothingAndIsAWarning)
{
    ScopedWorkingFolder cwd(m_Tmp.path());
    m_Tmp.Write("User.cfg", "talvorin_options = { final_message = false \n");
    LogCapture log;
    // Load tells apart a file that cannot be parsed, which gives false, from one with refused
    // values, which gives true.
    EXPECT_FALSE(UserConfig::Load("User.cfg"));
    EXPECT_TRUE(UserConfig::FinalMessage());
    EXPECT_EQ(UserConfig::FontSize(), 30);
    const std::string full = talv::FullPathName((m_Tmp.path() / "User.cfg").string());
    EXPECT_TRUE(log.HasWarning("Configuration file - Parse error at " + full + ":2 - syntax error"));
    EXPECT_TRUE(
        log.HasWarning("User.cfg - " + full + " was not loaded; the user settings keep their defaults"));
    EXPECT_EQ(log.Count(talv::eLogType::Error), 0);
}

// A value of the wrong form is one warning naming User.cfg, the key, the form and the default kept; the
// other settings of the file are taken.
TEST_F(UserSettings, AValueOfTheWrongFormIsAWarningAndTheDefaultHolds)
{
    struct SCase
    {
        const char* m_Given;
        const char* m_Warning;
    };
    // The warnings show a given text in quotes and a number or boolean bare. An empty default is
    // written as none, and the program's default as a quoted text. The value 12.5 is refused, not
    // rounded, and 1 does not pass for true.
    const SCase cases[] = {
        {"font_size = \"big\";", "User.cfg - Key talvorin_options.font_size = \"big\" is not a whole number "
                                 "above 0; its default (30) holds"},
        {"font_size = 12.5;", "User.cfg - Key talvorin_options.font_size = 12.5 is not a whole number above "
                              "0; its default (30) holds"},
        {"final_message = 1;",
         "User.cfg - Key talvorin_options.final_message = 1 is not true or false; its default (true) holds"},
        {"model_folder = 5;",
         "User.cfg - Key talvorin_options.model_folder = 5 is not a text naming a folder; its default (none) "
         "holds"},
        {"ozrik_path = true;",
         "User.cfg - Key talvorin_options.ozrik_path = true is not a text naming a file; its default "
         "(\"ozrik.exe\") holds"},
    };
    ScopedWorkingFolder cwd(m_Tmp.path());
    for (const SCase& c : cases)
    {
        // Needed for the check of MatlabFolder below: without it the "." taken in one case would
        // still be there in the next and hide a setting that was not read.
        Reset();
        // The good setting comes first in the group and names the current folder, which exists, so
        // the one warning counted below can only come from the setting under test.
        m_Tmp.Write("User.cfg",
                    std::string("talvorin_options = { matlab_engine_path = \".\"; ") + c.m_Given + " };");
        LogCapture log;
        ASSERT_TRUE(UserConfig::Load("User.cfg")) << c.m_Given;
        EXPECT_TRUE(log.HasWarning(c.m_Warning)) << c.m_Given;
        EXPECT_EQ(log.Count(talv::eLogType::Warning), 1) << c.m_Given;
        EXPECT_EQ(log.Count(talv::eLogType::Error), 0) << c.m_Given;
        EXPECT_EQ(UserConfig::MatlabFolder(), ".") << c.m_Given << ": the other key is taken";
        EXPECT_EQ(UserConfig::FontSize(), 30) << c.m_Given;
        EXPECT_TRUE(UserConfig::FinalMessage()) << c.m_Given;
        EXPECT_EQ(UserConfig::ModelFolder(), "") << c.m_Given;
        EXPECT_EQ(UserConfig::OzrikFolder(), "ozrik.exe") << c.m_Given;
    }
}

// A path setting that names nothing, or an object of the other kind (a file for a folder, a folder for
// a program), is one warning naming User.cfg, the key and the default kept.
TEST_F(UserSettings, APathOfTheWrongKindIsAWarningAndTheDefaultHolds)
{
    struct SCase
    {
        const char* m_Given;
        const char* m_Warning;
    };
    // The first three cases name something that exists but is of the other kind, and the last
    // names nothing at all, which has its own wording.
    const SCase cases[] = {
        {"model_folder = \"tool.exe\";",
         "User.cfg - Key talvorin_options.model_folder = \"tool.exe\" names a "
         "file, not a folder; its default (none) holds"},
        {"matlab_engine_path = \"tool.exe\";", "User.cfg - Key talvorin_options.matlab_engine_path = "
                                               "\"tool.exe\" names a file, not a folder; its default "
                                               "(none) holds"},
        {"ozrik_path = \"models\";",
         "User.cfg - Key talvorin_options.ozrik_path = \"models\" names a folder, "
         "not a file; its default (\"ozrik.exe\") holds"},
        {"ozrik_path = \"gone.exe\";", "User.cfg - File or folder gone.exe specified in key "
                                       "talvorin_options.ozrik_path does not exist; its default "
                                       "(\"ozrik.exe\") holds"},
    };
    ScopedWorkingFolder cwd(m_Tmp.path());
    // Both objects must exist, or the first three cases would get the warning for a missing path
    // instead of the one for the wrong kind.
    std::filesystem::create_directory(m_Tmp.path() / "models");
    m_Tmp.Write("tool.exe", "");
    for (const SCase& c : cases)
    {
        // A font size of 12 left by the previous case would make the check of the other key pass
        // without its being read.
        Reset();
        m_Tmp.Write("User.cfg", std::string("talvorin_options = { font_size = 12; ") + c.m_Given + " };");
        LogCapture log;
        ASSERT_TRUE(UserConfig::Load("User.cfg")) << c.m_Given;
        // Comparing the whole list, not just looking for the text, also fails on a second warning
        // about the same setting.
        EXPECT_EQ(log.Texts(talv::eLogType::Warning), std::vector<std::string>{c.m_Warning}) << c.m_Given;
        EXPECT_EQ(log.Count(talv::eLogType::Error), 0) << c.m_Given;
        EXPECT_EQ(UserConfig::FontSize(), 12) << c.m_Given << ": the other key is taken";
        EXPECT_EQ(UserConfig::ModelFolder(), "") << c.m_Given;
        EXPECT_EQ(UserConfig::MatlabFolder(), "") << c.m_Given;
        EXPECT_EQ(UserConfig::OzrikFolder(), "ozrik.exe") << c.m_Given;
    }
}

// A key nothing reads is named with the key it most likely meant: a misspelling of one, or one of the
// group's names given outside the group; a name like none of them is named alone.
TEST_F(UserSettings, AKeyNothingReadsWasNotUsed)
{
    struct SCase
    {
        const char* m_Text;
        const char* m_Warning;
    };
    // In order: a misspelt key in the right group, a correct key outside its group, and a name too
    // unlike any known key to get a suggestion.
    const SCase cases[] = {
        {"talvorin_options = { final_message = false; fnt_size = 12; };",
         "User.cfg - Key talvorin_options.fnt_size was not used (did you mean talvorin_options.font_size?)"},
        {"talvorin_options = { final_message = false; }; font_size = 12;",
         "User.cfg - Key font_size was not used (did you mean talvorin_options.font_size?)"},
        {"talvorin_options = { final_message = false; x = 12; };",
         "User.cfg - Key talvorin_options.x was not used"},
    };
    ScopedWorkingFolder cwd(m_Tmp.path());
    for (const SCase& c : cases)
    {
        // The start value of the final message is true, so each case must begin from it for the
        // false below to prove that this file was read.
        Reset();
        m_Tmp.Write("User.cfg", c.m_Text);
        LogCapture log;
        ASSERT_TRUE(UserConfig::Load("User.cfg")) << c.m_Text;
        EXPECT_EQ(log.Texts(talv::eLogType::Warning), std::vector<std::string>{c.m_Warning}) << c.m_Text;
        EXPECT_FALSE(UserConfig::FinalMessage()) << c.m_Text << ": the key given rightly is taken";
        // A suggestion is only words: the 12 given under the wrong name or in the wrong place is
        // not applied.
        EXPECT_EQ(UserConfig::FontSize(), 30) << c.m_Text;
    }
}

TEST_F(UserSettings, WorkingFolderComesBeforeTheInstallationFolder)
{
    // The installation folder is separate from m_Tmp, which serves as the working folder and has
    // no User.cfg yet. The first half of the test therefore shows the fallback to the
    // installation.
    TempFolder install;
    install.Write("User.cfg", "talvorin_options = { font_size = 40; };");
    ScopedEnv env("TALVORIN_FOLDER", install.str());
    ScopedWorkingFolder cwd(m_Tmp.path());

    EXPECT_EQ(talv::config::LocateFile("User.cfg"), talv::FullPathName(install / "User.cfg"));
    ASSERT_TRUE(UserConfig::Load("User.cfg"));
    EXPECT_EQ(UserConfig::FontSize(), 40);

    // Now both folders have the file, and the one in the working folder must win. The settings are
    // not reset between the loads, and 20 differs both from the 40 loaded before and from the
    // default of 30, so it can only come from this file.
    m_Tmp.Write("User.cfg", "talvorin_options = { font_size = 20; };");
    EXPECT_EQ(talv::config::LocateFile("User.cfg"), talv::FullPathName(m_Tmp / "User.cfg"));
    ASSERT_TRUE(UserConfig::Load("User.cfg"));
    EXPECT_EQ(UserConfig::FontSize(), 20);
}
