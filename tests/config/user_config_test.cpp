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
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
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
    std::filesystem::create_directory(m_Tmp.path() / "models");
    m_Tmp.Write("tool.exe", "");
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
    for (const char* size : {"0", "-3"})
    {
        m_Tmp.Write("User.cfg", std::string("talvorin_options = { font_size = ") + size +
                                    "; model_folder = \"nowhere\"; final_message = \"yes\"; };");
        LogCapture log;
        ASSERT_TRUE(UserConfig::Load("User.cfg"));
        EXPECT_TRUE(log.HasWarning("Font size in User.cfg is invalid (must be > 0)"));
        EXPECT_TRUE(log.HasWarning(
            "File or folder nowhere specified in key talvorin_options.model_folder does not exist"));
        EXPECT_EQ(UserConfig::FontSize(), 30);
        EXPECT_EQ(UserConfig::ModelFolder(), "");
        EXPECT_TRUE(UserConfig::FinalMessage()) << "a text is not a boolean";
    }
}

TEST_F(UserSettings, SyntaxErrorLoadsNothing)
{
    ScopedWorkingFolder cwd(m_Tmp.path());
    m_Tmp.Write("User.cfg", "talvorin_options = { font_size = 12 ");
    EXPECT_FALSE(UserConfig::Load("User.cfg"));
    EXPECT_EQ(UserConfig::FontSize(), 30);
}

TEST_F(UserSettings, WorkingFolderComesBeforeTheInstallationFolder)
{
    TempFolder install;
    install.Write("User.cfg", "talvorin_options = { font_size = 40; };");
    ScopedEnv env("TALVORIN_FOLDER", install.str());
    ScopedWorkingFolder cwd(m_Tmp.path());

    EXPECT_EQ(talv::config::LocateFile("User.cfg"), talv::FullPathName(install / "User.cfg"));
    ASSERT_TRUE(UserConfig::Load("User.cfg"));
    EXPECT_EQ(UserConfig::FontSize(), 40);

    m_Tmp.Write("User.cfg", "talvorin_options = { font_size = 20; };");
    EXPECT_EQ(talv::config::LocateFile("User.cfg"), talv::FullPathName(m_Tmp / "User.cfg"));
    ASSERT_TRUE(UserConfig::Load("User.cfg"));
    EXPECT_EQ(UserConfig::FontSize(), 20);
}
