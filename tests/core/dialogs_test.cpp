/*
 * Checks which dialog program talv::gui starts, with which arguments, and how it turns that
 * program's output and exit code into a result. Most tests build a FakeDesktop first, since its
 * constructor sets the environment the dialog functions run under, then call those functions and
 * compare the recorded argument lists with Calls(). Two further tests take away the display or the
 * programs and expect an empty answer. The environment belongs to the whole process, so each setup
 * is confined to the scope of the object that made it.
 */
#include "core/Dialogs.h"

#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using talv::test::ScopedEnv;

namespace
{

// A desktop with one dialog program: the recording stand-in under the name `program`, alone
// on PATH, answering `reply` with exit code `exitCode`.
class FakeDesktop
{
public:
    // The folder must exist and hold the link before PATH is pointed at it. With PATH reduced to
    // this one folder, a zenity or kdialog installed on the machine cannot be picked up instead.
    FakeDesktop(const std::string& program, const std::string& reply, int exitCode)
    {
        m_Folder = m_Temp.path();
        fs::create_symlink(std::string(TALV_STANDIN_DIR) + "/dialog_tool", m_Folder / program);
        m_Env.emplace_back("DISPLAY", std::string(":77"));
        m_Env.emplace_back("PATH", m_Folder.string());
        m_Env.emplace_back("TALV_DIALOG_LOG", (m_Folder / "calls.txt").string());
        m_Env.emplace_back("TALV_DIALOG_REPLY", reply);
        m_Env.emplace_back("TALV_DIALOG_EXIT", std::to_string(exitCode));
    }

    // The arguments of every call, program name first.
    std::vector<std::vector<std::string>> Calls() const
    {
        // Starts with one open record; each "--end--" line closes it and opens the next. The lines
        // "zenity", "--error", "--end--" thus give {zenity, --error} and an empty record, which
        // the final pop_back removes. With no calls.txt the loop never runs and the result is
        // empty. An argument containing a line feed comes back as several entries.
        std::vector<std::vector<std::string>> calls(1);
        std::ifstream in(m_Folder / "calls.txt");
        std::string line;
        while (std::getline(in, line))
        {
            if (line == "--end--")
                calls.emplace_back();
            else
                calls.back().push_back(line);
        }
        calls.pop_back();
        return calls;
    }

    fs::path Folder() const { return m_Folder; }

private:
    // Members are destroyed in reverse order, so the m_Env entries go before the folder that PATH
    // and the log path point into. Keep m_Temp declared first.
    talv::test::TempFolder m_Temp;
    fs::path m_Folder;
    std::list<ScopedEnv> m_Env;
};

// A flat list of pairs: the shown name, then its pattern. The tests below expect zenity to get a
// pair as "name | pattern" and kdialog as "name (pattern)".
const talv::gui::Filters g_ConfigFilters{"Configuration Files (*.cfg)", "*.cfg", "All Files (*.*)", "*"};

} // namespace

TEST(Dialogs, WithoutDesktopNothingIsChosenAtOnce)
{
    // No DISPLAY (as in CI), or an empty one: every dialog answers "nothing" without waiting.
    for (const std::optional<std::string>& display :
         {std::optional<std::string>(), std::optional<std::string>("")})
    {
        ScopedEnv env("DISPLAY", display);
        EXPECT_FALSE(talv::gui::DialogsAvailable());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(talv::gui::GetOpenFile("", "Select configuration file", g_ConfigFilters).has_value());
        EXPECT_TRUE(talv::gui::GetOpenFiles(".", "Pick", g_ConfigFilters).empty());
        EXPECT_FALSE(talv::gui::GetSaveFile("out.h5").has_value());
        talv::gui::NotifyDialog("done", false);
        talv::gui::MessageDialog("TALVORIN", "help", false);
        // One limit covers all five calls, so a single dialog waiting for a user would exceed it.
        // The steady clock is unaffected by changes to the system time.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
}

TEST(Dialogs, WithoutDialogProgramNothingIsChosen)
{
    // DISPLAY is set here, so the missing program is the only reason left for an empty answer.
    ScopedEnv display("DISPLAY", std::string(":77"));
    ScopedEnv path("PATH", std::string("/nonexistent-folder"));
    EXPECT_FALSE(talv::gui::DialogsAvailable());
    EXPECT_FALSE(talv::gui::GetOpenFile("", "Select configuration file", g_ConfigFilters).has_value());
    EXPECT_FALSE(talv::gui::GetSaveFile("out.h5").has_value());
    talv::gui::NotifyDialog("done", true);
}

TEST(Dialogs, ZenityOpenFileArgumentsAndAnswer)
{
    // The title holds text a shell would run; it must reach the program as one argument.
    const FakeDesktop desktop("zenity", "/data/run one.cfg\n", 0);
    EXPECT_TRUE(talv::gui::DialogsAvailable());
    const std::string marker = (desktop.Folder() / "created").string();
    const std::string title = "Select configuration file $(touch " + marker + ")";
    const auto chosen = talv::gui::GetOpenFile("/ignored/start", title, g_ConfigFilters);
    ASSERT_TRUE(chosen.has_value());
    // The line feed ending the reply is cut off, while the blank inside the file name stays.
    EXPECT_EQ(*chosen, "/data/run one.cfg");
    EXPECT_FALSE(fs::exists(marker));
    const auto calls = desktop.Calls();
    ASSERT_EQ(calls.size(), 1u);
    // The whole list is compared, so the unexpanded title must arrive as a single entry. The start
    // folder given to GetOpenFile does not appear among zenity's arguments.
    EXPECT_EQ(calls[0], (std::vector<std::string>{"zenity", "--file-selection", "--title=" + title,
                                                  "--file-filter=Configuration Files (*.cfg) | *.cfg",
                                                  "--file-filter=All Files (*.*) | *"}));
}

TEST(Dialogs, CancelledDialogChoosesNothing)
{
    // zenity exits with 1 when the user cancels.
    const FakeDesktop desktop("zenity", "", 1);
    EXPECT_FALSE(talv::gui::GetOpenFile("", "Select configuration file", g_ConfigFilters).has_value());
    EXPECT_TRUE(talv::gui::GetOpenFiles("/data", "Pick", g_ConfigFilters).empty());
    EXPECT_FALSE(talv::gui::GetSaveFile("/data/out.h5").has_value());
}

TEST(Dialogs, ZenityOpenFilesAndSaveFile)
{
    {
        // Each block has its own FakeDesktop with its own folder, so its record starts empty and
        // calls[0] is the call made in that block.
        const FakeDesktop desktop("zenity", "/d/a.cfg\n/d/b c.cfg\n", 0);
        // The reply is split at line feeds only: "b c.cfg" remains one path. The start folder "/d"
        // is passed on as "/d/".
        EXPECT_EQ(talv::gui::GetOpenFiles("/d", "Pick", {"Config", "*.cfg"}),
                  (std::vector<std::string>{"/d/a.cfg", "/d/b c.cfg"}));
        const auto calls = desktop.Calls();
        ASSERT_EQ(calls.size(), 1u);
        // "--separator=" is followed by a line feed, which the record shows as a line break.
        EXPECT_EQ(calls[0], (std::vector<std::string>{"zenity", "--file-selection", "--title=Pick",
                                                      "--multiple", "--separator=", "", "--filename=/d/",
                                                      "--file-filter=Config | *.cfg"}));
    }
    {
        // Trailing line feeds and "/" are removed from the answer.
        const FakeDesktop desktop("zenity", "/d/out.h5/\n", 0);
        EXPECT_EQ(talv::gui::GetSaveFile("/d/start.h5"), std::optional<std::string>("/d/out.h5"));
        const auto calls = desktop.Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0],
                  (std::vector<std::string>{"zenity", "--file-selection", "--save", "--confirm-overwrite",
                                            "--title=Choose file to save", "--filename=/d/start.h5",
                                            "--file-filter=All Files | *"}));
    }
    {
        const FakeDesktop desktop("zenity", "/\n", 0);
        // Once the line feed and the "/" are stripped from this reply nothing remains, which
        // counts as no choice even though the exit code is 0.
        EXPECT_FALSE(talv::gui::GetSaveFile("x").has_value());
    }
}

TEST(Dialogs, KDialogForms)
{
    {
        const FakeDesktop desktop("kdialog", "/d/a.cfg\n/d/b.cfg\n", 0);
        EXPECT_EQ(talv::gui::GetOpenFiles("/d", "Pick", g_ConfigFilters),
                  (std::vector<std::string>{"/d/a.cfg", "/d/b.cfg"}));
        const auto calls = desktop.Calls();
        ASSERT_EQ(calls.size(), 1u);
        // Here the start folder is a plain argument without an added slash. The pattern is
        // appended to a name that already shows it, hence "(*.cfg) (*.cfg)".
        EXPECT_EQ(calls[0],
                  (std::vector<std::string>{"kdialog", "--title", "Pick", "--multiple", "--separate-output",
                                            "--getopenfilename", "/d", "Configuration Files (*.cfg) (*.cfg)",
                                            "All Files (*.*) (*)"}));
    }
    {
        const FakeDesktop desktop("kdialog", "", 0);
        talv::gui::NotifyDialog("-- Simulation completed", true);
        talv::gui::MessageDialog("TALVORIN", "F1: help", false);
        const auto calls = desktop.Calls();
        ASSERT_EQ(calls.size(), 2u);
        // The flag true selects the error icon. The last argument is the popup's timeout in
        // seconds.
        EXPECT_EQ(calls[0],
                  (std::vector<std::string>{"kdialog", "--title", "TALVORIN", "--icon", "dialog-error",
                                            "--passivepopup", "-- Simulation completed", "5"}));
        EXPECT_EQ(calls[1],
                  (std::vector<std::string>{"kdialog", "--title", "TALVORIN", "--msgbox", "F1: help"}));
    }
}

TEST(Dialogs, ZenityNotificationAndMessageIcons)
{
    const FakeDesktop desktop("zenity", "", 0);
    talv::gui::NotifyDialog("Running simulation failed", true);
    talv::gui::NotifyDialog("Simulation completed", false);
    talv::gui::MessageDialog("TALVORIN", "<b>not markup</b>", true);
    const auto calls = desktop.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"zenity", "--notification", "--window-icon=error",
                                                  "--text=TALVORIN: Running simulation failed"}));
    EXPECT_EQ(calls[1], (std::vector<std::string>{"zenity", "--notification", "--window-icon=info",
                                                  "--text=TALVORIN: Simulation completed"}));
    // With --no-markup zenity shows the angle brackets as typed instead of reading them as
    // formatting.
    EXPECT_EQ(calls[2], (std::vector<std::string>{"zenity", "--error", "--no-markup", "--title=TALVORIN",
                                                  "--text=<b>not markup</b>"}));
}

TEST(Dialogs, NotifySendIsPreferredForNotifications)
{
    const FakeDesktop desktop("zenity", "", 0);
    fs::create_symlink(std::string(TALV_STANDIN_DIR) + "/dialog_tool", desktop.Folder() / "notify-send");
    talv::gui::NotifyDialog("-n looks like an option", false);
    const auto calls = desktop.Calls();
    ASSERT_EQ(calls.size(), 1u);
    // The "--" ends the options, so a message starting with "-n" is taken as text.
    EXPECT_EQ(calls[0], (std::vector<std::string>{"notify-send", "--icon=dialog-information", "--",
                                                  "TALVORIN", "-n looks like an option"}));
}
