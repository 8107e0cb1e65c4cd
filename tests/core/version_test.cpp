/*
 * Checks what the program says about itself: its version number, the revision and date built into
 * it, the welcome text and the version entries in the log. Hash and date change from build to
 * build, so they are compared by shape, while the version number is compared literally. The
 * welcome text is looked at twice, on a pseudo terminal with colours and through captured output
 * without them. One test runs cmake and git as outside programs in a temporary folder, so both
 * must be installed. The logger and its console echo belong to the whole process, so a test that
 * changes them has to put them back.
 */
#include "core/Version.h"

#include "core/Logger.h"
#include "core/os/OS.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"
#include "support/Terminal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using talv::eLogType;
using talv::test::LogCapture;
using talv::test::PseudoTerminal;
using talv::test::ScopedEnv;
using talv::test::ScopedStdoutTo;
using talv::test::TempFolder;

namespace
{

// Splits at '\n' and keeps what follows the last one, even if empty: "a\nb\n" gives "a", "b" and
// "". Text with ten line breaks therefore has eleven lines, the number both welcome tests expect.
// A '\r' stays on its line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

// Removes the colour sequences ESC [ digits and semicolons m.
std::string WithoutColourSequences(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[')
        {
            const std::size_t end = text.find('m', i);
            // An opening without a closing 'm' is no complete colour sequence and is copied like
            // other text.
            if (end != std::string::npos)
            {
                // Stops on the 'm' itself; the loop's ++i then steps past it.
                i = end;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// True when `text` has the shape of `pattern`: 'd' a digit, 'x' a lower-case hex digit, '?' any
// character, anything else itself.
bool HasShape(const std::string& text, const std::string& pattern)
{
    // Equal lengths are settled first, which makes pattern[i] valid for each index of the loop.
    if (text.size() != pattern.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        const char p = pattern[i];
        const bool digit = c >= '0' && c <= '9';
        // True for a mismatch. Since 'd', 'x' and '?' are classes, a pattern cannot ask for these
        // characters literally; the "at" in the date pattern is free of them.
        if (p == 'd' ? !digit : p == 'x' ? !(digit || (c >= 'a' && c <= 'f')) : p != '?' && p != c)
            return false;
    }
    return true;
}

// Keeps the console echo switched back on whatever a test does.
struct ScreenOnAtEnd
{
    // Being a destructor, it also runs when an ASSERT leaves the test early; otherwise the echo
    // would stay off for the tests that follow.
    ~ScreenOnAtEnd() { talv::LogToScreen(true); }
};

} // namespace

TEST(Version, NumberFormsAgree)
{
    EXPECT_EQ(talv::GetVersionString(), "TALVORIN v0.22.6");
    EXPECT_EQ(talv::GetVersionNumberString(), "v0.22.6");
    EXPECT_EQ(talv::GetVersionInt(), 1443328); // 0 << 24 | 22 << 16 | 6 << 8 = 1441792 + 1536
    // The three forms carry the same numbers.
    const std::string number = talv::GetVersionNumberString();
    ASSERT_EQ(number.front(), 'v');
    // Without the 'v' the text reads as number, character, number, character, number: 0 . 22 . 6.
    std::istringstream parts(number.substr(1));
    int major = -1, minor = -1, patch = -1;
    char dot1 = 0, dot2 = 0;
    parts >> major >> dot1 >> minor >> dot2 >> patch;
    // Reaching the end of the text shows that nothing follows the patch number; a suffix would
    // leave eof unset.
    ASSERT_TRUE(parts.eof() && dot1 == '.' && dot2 == '.') << number;
    const int v = talv::GetVersionInt();
    // One byte per part above an empty lowest byte. For 1443328, v >> 16 is 22, and v >> 8 is
    // 5638, whose low byte is 5638 - 22 * 256 = 6.
    EXPECT_EQ(major, (v >> 24) & 0xFF);
    EXPECT_EQ(minor, (v >> 16) & 0xFF);
    EXPECT_EQ(patch, (v >> 8) & 0xFF);
    EXPECT_EQ(v & 0xFF, 0);
    EXPECT_EQ(talv::GetVersionString(), "TALVORIN " + number);
}

TEST(Version, BuildIdentity)
{
    // Forty zeros, as a build without .git gets them, fit this shape too.
    EXPECT_TRUE(HasShape(talv::GetGitHash(), std::string(40, 'x'))) << talv::GetGitHash();
    // "Dec  4 2026 at 09:05:01": month, day padded with a blank, year, " at ", time.
    const std::string date = talv::GetBuildDate();
    ASSERT_TRUE(HasShape(date, "??? ?d dddd at dd:dd:dd")) << date;
    const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const std::size_t month = months.find(date.substr(0, 3));
    // Names start at multiples of 3, so a match across two months, such as "anF" at 1, is refused.
    EXPECT_TRUE(month != std::string::npos && month % 3 == 0) << date;
    // The tens digit of the day is a blank or 1 to 3; "04" would fail.
    EXPECT_TRUE(date[4] == ' ' || (date[4] >= '1' && date[4] <= '3')) << date;
    // This and the next check tie the test to a release build without GPU support; other
    // configurations fail here.
    EXPECT_TRUE(talv::IsReleaseBuild());
    EXPECT_FALSE(talv::IsGpuEnabled());
    EXPECT_NE(talv::GetFullName().find("Talvorin Sound Modelling Suite"), std::string::npos);
    EXPECT_NE(talv::GetFullName().find("(TALVORIN)"), std::string::npos);
}

TEST(Version, RevisionStepWithAndWithoutGit)
{
    // The build step that reads the revision: a tree without .git gives forty "0"; a git tree
    // gives its HEAD.
    TempFolder temp;
    const std::string script = std::string(TALV_SOURCE_DIR) + "/cmake/BuildInfo.cmake";
    const std::string header = temp / "BuildInfo.h";
    std::string out;
    ASSERT_TRUE(talv::os::RunExternal(
        {"cmake", "-DSOURCE_DIR=" + temp.str(), "-DOUTPUT=" + header, "-P", script}, out, false));
    EXPECT_NE(talv::test::ReadAll(header).find("#define TALV_GIT_HASH \"" + std::string(40, '0') + "\""),
              std::string::npos);

    const std::string repo = temp / "repo";
    std::filesystem::create_directories(repo);
    ASSERT_TRUE(talv::os::RunExternal({"git", "-C", repo, "init", "-q"}, out, false));
    // Name and address are given for this one command, because git refuses to commit without an
    // identity and the machine may have none set. The commit needs no files; it only has to give
    // HEAD a hash.
    ASSERT_TRUE(
        talv::os::RunExternal({"git", "-C", repo, "-c", "user.name=t", "-c", "user.email=t@example.org",
                               "commit", "-q", "--allow-empty", "-m", "first"},
                              out, false));
    std::string head;
    ASSERT_TRUE(talv::os::RunExternal({"git", "-C", repo, "rev-parse", "HEAD"}, head, false));
    // git ends its output with a line break, which would otherwise break both the length check and
    // the search in the header.
    head.erase(head.find_last_not_of('\n') + 1);
    ASSERT_EQ(head.size(), 40u);
    // Writes to the same header as the first run, so finding the new hash also shows that the
    // existing file was replaced.
    ASSERT_TRUE(talv::os::RunExternal({"cmake", "-DSOURCE_DIR=" + repo, "-DOUTPUT=" + header, "-P", script},
                                      out, false));
    EXPECT_NE(talv::test::ReadAll(header).find("#define TALV_GIT_HASH \"" + head + "\""), std::string::npos);
}

TEST(Version, LogVersionEntries)
{
    // Has to exist before LogVersion is called, as it collects the entries made from then on.
    LogCapture log;
    talv::LogVersion();
    ASSERT_EQ(log.Entries().size(), 3u);
    EXPECT_EQ(log.Entries()[0], std::make_pair(eLogType::Normal, std::string("-- TALVORIN v0.22.6 --")));
    EXPECT_EQ(log.Entries()[1], std::make_pair(eLogType::Normal, "git Hash: " + talv::GetGitHash()));
    EXPECT_EQ(log.Entries()[2], std::make_pair(eLogType::Normal, "Built on " + talv::GetBuildDate()));
}

// The welcome text as a terminal shows it: each line coloured on its own, the reset before its end.
TEST(Version, WelcomeTextOnATerminal)
{
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.Open());
    {
        // A NO_COLOR in the caller's environment asks programs to print without colours, which
        // would defeat this test. The block ends before the terminal is read, so stdout is back in
        // its place by then.
        ScopedEnv noColor("NO_COLOR", std::nullopt);
        ScopedStdoutTo onTerminal(terminal.Slave());
        talv::WelcomeMessage();
    }
    // Reading on the other side ends once the last descriptor of the slave side is closed; with
    // this one still open it would go on waiting.
    terminal.CloseSlave();
    const std::string shown = terminal.ReadUntilClosed(); // the terminal turns "\n" into "\r\n"
    // The banner is drawn in 1E90FF (30, 144, 255), the text lines in F5F5F5 (245, 245, 245); the
    // formatting library writes each component with three digits.
    const std::string blue = "\x1b[38;2;030;144;255m";
    const std::string grey = "\x1b[38;2;245;245;245m";
    const std::string reset = "\x1b[0m";
    const std::vector<std::string> lines = Lines(shown);
    ASSERT_EQ(lines.size(), 11u) << shown;
    // The reset comes before the '\r', so no colour runs over into the next line.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(lines[i].starts_with(blue) && lines[i].ends_with(reset + "\r")) << lines[i];
    EXPECT_EQ(lines[7], grey + talv::GetFullName() + reset + "\r");
    EXPECT_TRUE(lines[8].starts_with(grey) && lines[8].ends_with(reset + "\r")) << lines[8];
    for (int i : {6, 9})
        EXPECT_EQ(lines[i], "\r");
}

TEST(Version, WelcomeText)
{
    testing::internal::CaptureStdout();
    talv::WelcomeMessage();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find('\x1b'), std::string::npos) << "no colour sequences when not on a terminal";

    // Stripping has nothing to do when the check above holds; if it fails, the layout is still
    // checked on its own.
    const std::vector<std::string> lines = Lines(WithoutColourSequences(printed));
    // Six banner rows of 56 or 57 characters (346 with the five line breaks), an empty line,
    // the full name, the release notice, an empty line.
    ASSERT_EQ(lines.size(), 11u);
    // Starts with the five line breaks between the six rows. The rows add 341, which with widths
    // of 56 and 57 means five rows of 57 and one of 56: 285 + 56 + 5 = 346.
    std::size_t bannerSize = 5;
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_TRUE(lines[i].size() == 56 || lines[i].size() == 57) << lines[i];
        bannerSize += lines[i].size();
    }
    EXPECT_EQ(bannerSize, 346u);
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7], talv::GetFullName());
    EXPECT_FALSE(lines[8].empty());
    EXPECT_EQ(lines[9], "");
    EXPECT_EQ(lines[10], "");
}

TEST(Version, SilentShowsNoWelcomeAndNoVersionOnConsole)
{
    // Declared first and so destroyed last, after the temporary folder is gone.
    ScreenOnAtEnd restore;
    TempFolder temp;
    const std::string logFile = temp / "silent.log";
    ASSERT_TRUE(talv::Logger::Instance().Create(logFile));
    // Turns off the console only; the log file created above still receives its entries.
    talv::LogToScreen(false);
    testing::internal::CaptureStdout();
    talv::WelcomeMessage();
    talv::LogVersion();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Closed before the file is read, so that the entries are written out, and before the
    // temporary folder is removed.
    talv::CloseLog();
    // The version entries are still in the log file.
    const std::string text = talv::test::ReadAll(logFile);
    // Searched for within the file and not compared whole, so whatever else a log line carries in
    // front does not matter.
    EXPECT_NE(text.find(" |   -- TALVORIN v0.22.6 --\n"), std::string::npos) << text;
    EXPECT_NE(text.find("git Hash: " + talv::GetGitHash() + "\n"), std::string::npos);
    EXPECT_NE(text.find("Built on " + talv::GetBuildDate() + "\n"), std::string::npos);
}
