// The outside programs run in a folder of their own: a run of examples/tl-bellhop.cfg changes no file but
// its named outputs, and replaces those only when Bellhop ended well. A bellhop.exe that cannot run leaves
// earlier results as they were and the log says why; an output name of any length reaches Bellhop as a
// short root in its own folder, so Bellhop's 80-character limit on file roots is never met and another
// run's inputs are never read; the folder is gone after the run. A source outside the water and a field
// that is zero everywhere are refused.

#include "BellhopFolder.h"
#include "ProgramRunner.h"
#include "support/OutsidePrograms.h"
#include "support/SmallFileSystem.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

namespace fs = std::filesystem;
using talv::test::Contains;
using talv::test::EnvChanges;
using talv::test::ReadWhole;
using talv::test::RunProgram;
using talv::test::SBellhopFolder;
using talv::test::TempFolder;

namespace
{

std::string Example()
{
    return ReadWhole(fs::path(TALV_SOURCE_DIR) / "examples" / "tl-bellhop.cfg");
}

// The example with one piece of text replaced; empty when the example does not hold it.
std::string ExampleWith(const std::string& from, const std::string& to)
{
    std::string text = Example();
    const std::size_t at = text.find(from);
    if (at == std::string::npos)
        return {};
    return text.replace(at, from.size(), to);
}

// Every regular file below `folder` (hidden ones too) with its content, by its path below the folder.
std::map<std::string, std::string> Files(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
    {
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = ReadWhole(entry.path());
    }
    return files;
}

// Entries below `folder` whose names mark a run folder of an outside program.
std::vector<std::string> RunFoldersLeft(const fs::path& folder)
{
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
    {
        const std::string name = entry.path().filename().string();
        if (name.find(".bellhop-") != std::string::npos || name.find(".bounce-") != std::string::npos)
            left.push_back(entry.path().string());
    }
    return left;
}

// True when the stand-in BOUNCE whose process id is in `pidFile` still runs; it is then killed, so that
// no test leaves it behind. False when the file is missing (the program never started).
bool BounceRuns(const fs::path& pidFile)
{
    std::ifstream in(pidFile);
    pid_t pid = 0;
    if (!(in >> pid) || pid <= 0)
        return false;
    // "/proc/<pid>/stat": the id, the name in parentheses, the state (Z: ended, not yet reaped).
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const std::size_t close = line.rfind(')');
    const std::size_t open = line.find('(');
    if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size())
        return false;
    const std::string name = line.substr(open + 1, close - open - 1);
    const char state = line[close + 2];
    if (name != "bounce" || state == 'Z' || state == 'X')
        return false;
    kill(pid, SIGKILL);
    return true;
}

// Makes `file` a text file with these contents and these permission bits.
void WriteWithMode(const fs::path& file, const std::string& text, fs::perms mode)
{
    std::ofstream(file) << text;
    fs::permissions(file, mode);
}

constexpr fs::perms kRunnable = fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read;
constexpr fs::perms kNotRunnable = fs::perms::owner_read | fs::perms::owner_write;

} // namespace

// Earlier results beside a bellhop.exe in the working folder that cannot run: the run ends with exit
// code 4, the log states the cause, and every file that was there is byte for byte as it was.
TEST(BellhopRunFolder, ProgramThatCannotRunLeavesEarlierResultsAndSaysWhy)
{
    struct SCase
    {
        const char* m_Name;
        // Makes the working folder's bellhop.exe.
        void (*m_Make)(const fs::path& program);
        std::vector<std::string> m_Log;
    };
    const std::vector<SCase> cases = {
        {"a text file with the run bit",
         [](const fs::path& p) { WriteWithMode(p, "this is no program\n", kRunnable); },
         {"Bellhop - Using executable ", "bellhop.exe could not be started (exec format error)",
          "Bellhop - tl-bellhop.shd of the failed run is not written (an earlier file of that name is left "
          "as it was); kept for diagnosis: nothing"}},
        {"a script ending with exit status 3",
         [](const fs::path& p) { WriteWithMode(p, "#!/bin/sh\nexit 3\n", kRunnable); },
         {"Bellhop - Error running Bellhop: ", "bellhop.exe ended with exit status 3",
          "kept for diagnosis: nothing"}},
        {"a folder",
         [](const fs::path& p) { fs::create_directory(p); },
         {"Bellhop - bellhop.exe (in the working folder) is a folder; passed over",
          "Bellhop - Could not locate the Bellhop executable!"}},
        {"a program without the run bit",
         [](const fs::path& p)
         {
             fs::copy_file(fs::path(TALV_STANDIN_DIR) / "bellhop", p);
             fs::permissions(p, kNotRunnable);
         },
         {"Bellhop - bellhop.exe (in the working folder) has no run permission for this user; passed over",
          "Bellhop - Could not locate the Bellhop executable!"}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        TempFolder tmp;
        tmp.Write("tl-bellhop.cfg", Example());
        tmp.Write("tl-bellhop.shd", std::string("an earlier result\0\1\2", 21));
        tmp.Write("tl-bellhop.prt", "an earlier report\n");
        c.m_Make(tmp.path() / "bellhop.exe");
        const auto before = Files(tmp.path());
        const auto run = RunProgram({"tl-bellhop.cfg"}, tmp.path(), {{"BELLHOP_PATH", std::nullopt}});
        EXPECT_EQ(run.m_ExitCode, 4);
        const std::string log = ReadWhole(tmp.path() / "tl-bellhop.log");
        for (const std::string& part : c.m_Log)
            EXPECT_TRUE(Contains(log, part)) << part << "\n" << log;
        EXPECT_FALSE(Contains(log, "was not written")) << log;
        // Nothing but the log is new, and nothing that was there changed.
        auto after = Files(tmp.path());
        after.erase("tl-bellhop.log");
        EXPECT_EQ(after, before);
        EXPECT_EQ(RunFoldersLeft(tmp.path()), std::vector<std::string>{});
    }
}

// Output names whose roots pass Bellhop's 80 characters: a 91-character base beside another run's inputs
// under its first 80 characters, and an absolute output name whose folder path passes 80 characters. The
// run succeeds, Bellhop is given a short root in its own folder beside the output, nothing is written
// outside the output's names, the other run's files are neither read nor touched, and the folder is gone.
// With the real Bellhop where it is built, else with the stand-in, which cuts roots at 80 characters as
// Bellhop does.
TEST(BellhopRunFolder, LongOutputNamesReachBellhopAsAShortRootInItsOwnFolder)
{
    const SBellhopFolder standin;
    const fs::path real = talv::test::OutsideProgramFolder("bellhop.exe");
    const std::string bin = real.empty() ? standin.m_Bin.str() : real.string();
    TempFolder record; // what the stand-in was given, kept outside the run's folder
    const fs::path argsFile = record.path() / "args.txt";
    const fs::path cwdFile = record.path() / "cwd.txt";

    const std::string base91 =
        "transmission-loss-of-the-northern-survey-line-at-three-point-five-kilohertz-run-00042-final";
    ASSERT_EQ(base91.size(), 91u);
    const std::string first80 = base91.substr(0, 80);
    struct SCase
    {
        const char* m_Name;
        // The folder (below the test's folder) the output lands in, and its base.
        std::string m_Folder;
        std::string m_Base;
        bool m_bAbsolute;
    };
    const std::string deep(90, 'd');
    const std::vector<SCase> cases = {
        {"a 91-character base", "", base91, false},
        {"an absolute name whose folder passes 80 characters", deep + "/results", "tl", true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        TempFolder tmp;
        const fs::path outFolder = c.m_Folder.empty() ? tmp.path() : tmp.path() / c.m_Folder;
        fs::create_directories(outFolder);
        const std::string output =
            c.m_bAbsolute ? (outFolder / (c.m_Base + ".txt")).string() : c.m_Base + ".txt";
        if (c.m_bAbsolute)
        {
            ASSERT_GT(outFolder.string().size(), 80u);
        }
        const std::string text = ExampleWith("file = \"tl-bellhop.txt\";", "file = \"" + output + "\";");
        ASSERT_FALSE(text.empty());
        tmp.Write("run.cfg", text);
        // Another run's files under the first 80 characters of the base, and under the name Bellhop would
        // give the long folder's path cut at 80 characters.
        tmp.Write(first80 + ".env", "another run's input\n");
        tmp.Write(first80 + ".prt", "another run's report\n");
        tmp.Write(first80 + ".shd", "another run's result\n");
        const auto before = Files(tmp.path());
        fs::remove(argsFile);
        fs::remove(cwdFile);
        const auto run = RunProgram({"run.cfg"}, tmp.path(),
                                    {{"BELLHOP_PATH", bin},
                                     {"TALV_BELLHOP_STANDIN_ARGS", argsFile.string()},
                                     {"TALV_BELLHOP_STANDIN_CWD", cwdFile.string()}});
        const std::string log = ReadWhole(tmp.path() / "tl-bellhop.log");
        ASSERT_EQ(run.m_ExitCode, 0) << log;
        EXPECT_TRUE(Contains(log, "Bellhop succesfully ran")) << log;

        // Exactly the output's files are new; every other file is as it was.
        auto after = Files(tmp.path());
        const fs::path prefix = fs::relative(outFolder, tmp.path()) / c.m_Base;
        for (const char* extension : {".shd", ".prt", ".env", ".brc", ".bty"})
        {
            const std::string name = (c.m_Folder.empty() ? fs::path(c.m_Base) : prefix).string() + extension;
            EXPECT_TRUE(after.erase(name) == 1) << name << " was not written";
        }
        after.erase("tl-bellhop.log");
        EXPECT_EQ(after, before);
        EXPECT_EQ(RunFoldersLeft(tmp.path()), std::vector<std::string>{});
        // Nothing landed beside the long folder, where Bellhop would have put a cut root's report.
        if (c.m_bAbsolute)
        {
            EXPECT_EQ(
                std::vector<fs::path>(fs::directory_iterator(tmp.path() / deep), fs::directory_iterator()),
                std::vector<fs::path>{tmp.path() / deep / "results"});
        }

        if (real.empty())
        {
            // The stand-in was given the short root, and ran in a hidden folder of the output's folder
            // named by the run.
            EXPECT_EQ(ReadWhole(argsFile), "run\n");
            const std::string cwd = ReadWhole(cwdFile);
            const std::string expected = (fs::canonical(outFolder) / ("." + c.m_Base + ".bellhop-")).string();
            EXPECT_EQ(cwd.rfind(expected, 0), 0u) << cwd;
        }
    }
}

// Bellhop's result replaces the old one only when it is a result: a projector outside the water is
// refused at set-up, and a field that is zero at every receiver is refused when it is read. Both end with
// exit code 4 and leave the earlier result.
TEST(BellhopRunFolder, SourceOutsideTheWaterAndFieldOfZerosAreRefused)
{
    const SBellhopFolder bellhop;
    struct SCase
    {
        const char* m_Name;
        std::string m_Position;
        const char* m_Mode;
        std::string m_Message;
    };
    const std::string outside = "Bellhop - the projector at depth {} m is not in the water: Bellhop needs a "
                                "source below the surface at 0 m and above the floor at 100 m "
                                "(sonars.projector.position)";
    const auto at = [&outside](const char* depth)
    {
        std::string text = outside;
        return text.replace(text.find("{}"), 2, depth);
    };
    const std::vector<SCase> cases = {
        {"below the floor", "[0.0, 0.0, 150.0]", "good", at("150")},
        {"on the floor", "[0.0, 0.0, 100.0]", "good", at("100")},
        {"above the surface", "[0.0, 0.0, -1.0]", "good", at("-1")},
        {"at the surface", "[0.0, 0.0, 0.0]", "good", at("0")},
        {"a field of zeros", "[0.0, 0.0, 30.0]", "zerofield",
         "Bellhop - tl-bellhop.shd holds a field that is exactly zero at every receiver"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        TempFolder tmp;
        const std::string text =
            ExampleWith("position = [0.0, 0.0, 30.0];", "position = " + c.m_Position + ";");
        ASSERT_FALSE(text.empty());
        tmp.Write("tl-bellhop.cfg", text);
        tmp.Write("tl-bellhop.shd", "an earlier result\n");
        const auto run =
            RunProgram({"tl-bellhop.cfg"}, tmp.path(),
                       {{"BELLHOP_PATH", bellhop.m_Bin.str()}, {"TALV_BELLHOP_STANDIN_MODE", c.m_Mode}});
        EXPECT_EQ(run.m_ExitCode, 4);
        const std::string log = ReadWhole(tmp.path() / "tl-bellhop.log");
        EXPECT_TRUE(Contains(log, c.m_Message)) << log;
        EXPECT_EQ(ReadWhole(tmp.path() / "tl-bellhop.shd"), "an earlier result\n");
        EXPECT_EQ(RunFoldersLeft(tmp.path()), std::vector<std::string>{});
        // Refused at set-up: Bellhop was not started.
        if (std::string(c.m_Mode) == "good")
        {
            EXPECT_FALSE(Contains(log, "Run line for Bellhop")) << log;
        }
    }
}

// A shade file that meets a full disc: Bellhop ends well with its result cut short, and the run says why
// with the system's words. The output's folder is a small file system (256 KiB) that holds the inputs the
// program writes there but not the 445 KB field; the log lies outside it. The run ends with exit code 4,
// the earlier result is kept and no run folder is left. With the real Bellhop where it is built, else
// with the stand-in.
TEST(BellhopRunFolder, AShadeFileCutShortByAFullDiscSaysTheSystemsReason)
{
    const SBellhopFolder standin;
    const fs::path real = talv::test::OutsideProgramFolder("bellhop.exe");
    TempFolder tmp;
    const talv::test::SmallFileSystem small(tmp.path() / "full", 256 * 1024);
    if (!small.Why().empty())
        GTEST_SKIP() << small.Why();
    const std::string text = ExampleWith("file = \"tl-bellhop.txt\";", "file = \"full/tl-bellhop.txt\";");
    ASSERT_FALSE(text.empty());
    tmp.Write("run.cfg", text);
    tmp.Write("full/tl-bellhop.shd", "an earlier result\n");
    const auto run = RunProgram({"run.cfg"}, tmp.path(),
                                {{"BELLHOP_PATH", real.empty() ? standin.m_Bin.str() : real.string()}});
    const std::string log = ReadWhole(tmp.path() / "tl-bellhop.log");
    EXPECT_EQ(run.m_ExitCode, 4) << log;
    EXPECT_TRUE(Contains(log,
                         "Bellhop - full/tl-bellhop.shd does not hold a shade file's field: no space left "
                         "on device"))
        << log;
    EXPECT_EQ(ReadWhole(tmp.path() / "full" / "tl-bellhop.shd"), "an earlier result\n");
    EXPECT_EQ(RunFoldersLeft(tmp.path()), std::vector<std::string>{});
}

// Without a program to run, the set-up ends at the error: BELLHOP_PATH naming the program rather than its
// folder says that a folder is expected, and nothing of the set-up follows.
TEST(BellhopRunFolder, BellhopPathNamingTheProgramEndsTheSetUpAtOnce)
{
    const SBellhopFolder bellhop;
    TempFolder tmp;
    tmp.Write("tl-bellhop.cfg", Example());
    const std::string program = bellhop.m_Bin.str() + "/bellhop.exe";
    const auto run = RunProgram({"tl-bellhop.cfg"}, tmp.path(), {{"BELLHOP_PATH", program}});
    EXPECT_EQ(run.m_ExitCode, 4);
    const std::string log = ReadWhole(tmp.path() / "tl-bellhop.log");
    const std::size_t error = log.find("Bellhop - Could not locate the Bellhop executable!");
    ASSERT_NE(error, std::string::npos) << log;
    EXPECT_TRUE(Contains(log, "(BELLHOP_PATH); BELLHOP_PATH names the file " + program +
                                  ", but it must name the folder that holds bellhop.exe"))
        << log;
    const std::string rest = log.substr(error);
    for (const char* later :
         {"Using propagation model", "Ray angles set", "each run of the program may take"})
        EXPECT_FALSE(Contains(rest, later)) << later << "\n" << rest;
}

// BOUNCE runs in a folder of its own too: the log says that it runs, then that it ran, and its files land
// under "BOUNCE-Bottom"; a run that fails leaves the earlier table as it was. Each run of it is stopped
// after `environment.bottom.bounce_time_limit` (a number of seconds or a time with a unit, one hour when
// missing); a stopped run leaves no program running, no run folder and no earlier result changed, and a
// limit that is not a positive time is refused at set-up naming the key.
TEST(BellhopRunFolder, BounceRunsInItsOwnFolderAndSaysSo)
{
    const SBellhopFolder bellhop;
    const char* old = std::getenv("PATH");
    const std::string path = std::string(TALV_STANDIN_DIR) + ":" + (old != nullptr ? old : "/usr/bin:/bin");
    struct SCase
    {
        const char* m_Mode;
        // Keys added to the example's bottom group.
        const char* m_Keys;
        int m_ExitCode;
        // The program is started (the time limit was taken).
        bool m_bStarts;
        std::vector<std::string> m_Log;
    };
    const std::string key = "environment.bottom.bounce_time_limit";
    const std::string notWritten =
        "BOUNCE - BOUNCE-Bottom.brc of the failed run is not written (an earlier file "
        "of that name is left as it was); kept for diagnosis: ";
    const std::vector<SCase> cases = {
        {"good",
         "",
         0,
         true,
         {"BOUNCE - each run of the program may take 3600 s (" + key + ")",
          "BOUNCE - runs BOUNCE for the reflection table of a half-space of ",
          "BOUNCE - ran; its reflection table of 11 grazing angles is read from BOUNCE-Bottom.brc"}},
        {"good",
         "bounce_time_limit = \"2 min\";",
         0,
         true,
         {"BOUNCE - each run of the program may take 120 s (" + key + ")",
          "BOUNCE - ran; its reflection table of 11 grazing angles is read from BOUNCE-Bottom.brc"}},
        {"nothing",
         "",
         4,
         true,
         {"BOUNCE - Error running BOUNCE: it ended well but wrote no reflection table (.brc)",
          notWritten + "nothing"}},
        {"hang",
         "bounce_time_limit = 1.0;",
         4,
         true,
         {"BOUNCE - each run of the program may take 1 s (" + key + ")",
          "BOUNCE - runs BOUNCE for the reflection table of a half-space of ",
          "BOUNCE - ended after 1 s, its time limit (" + key + ")",
          notWritten + "BOUNCE-Bottom.env, BOUNCE-Bottom.prt"}},
        {"hang",
         "bounce_time_limit = 0;",
         4,
         false,
         {"BOUNCE - time limit of 0 s is not above 0 (" + key + ")"}},
        {"hang",
         "bounce_time_limit = \"-5 s\";",
         4,
         false,
         {"BOUNCE - time limit of -5 s is not above 0 (" + key + ")"}},
        {"hang",
         "bounce_time_limit = \"soon\";",
         4,
         false,
         {"Configuration file - " + key + " = \"soon\" is given but cannot be read"}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.m_Mode) + " " + c.m_Keys);
        const std::string text =
            ExampleWith("model = \"TR9407\";", std::string("model = \"BOUNCE\"; ") + c.m_Keys);
        ASSERT_FALSE(text.empty());
        TempFolder tmp;
        tmp.Write("tl-bellhop.cfg", text);
        // Earlier results: BOUNCE's table and Bellhop's (binary, with bytes of every value).
        std::string shade;
        for (int i = 0; i < 256; ++i)
            shade += static_cast<char>(i);
        tmp.Write("BOUNCE-Bottom.brc", "an earlier table\n");
        tmp.Write("tl-bellhop.shd", shade);
        const fs::path pidFile = tmp.path() / "bounce.pid";
        const auto run = RunProgram({"tl-bellhop.cfg"}, tmp.path(),
                                    {{"BELLHOP_PATH", bellhop.m_Bin.str()},
                                     {"PATH", path},
                                     {"TALV_BOUNCE_STANDIN_MODE", c.m_Mode},
                                     {"TALV_BOUNCE_STANDIN_PID", pidFile.string()}});
        EXPECT_EQ(run.m_ExitCode, c.m_ExitCode);
        const std::string log = ReadWhole(tmp.path() / "tl-bellhop.log");
        std::size_t from = 0;
        for (const std::string& part : c.m_Log)
        {
            // In this order.
            const std::size_t at = log.find(part, from);
            EXPECT_NE(at, std::string::npos) << part << "\n" << log;
            from = at == std::string::npos ? from : at;
        }
        EXPECT_FALSE(Contains(log, "has not been run")) << log;
        const std::string table = ReadWhole(tmp.path() / "BOUNCE-Bottom.brc");
        if (c.m_ExitCode == 0)
        {
            EXPECT_NE(table, "an earlier table\n");
            EXPECT_TRUE(fs::is_regular_file(tmp.path() / "BOUNCE-Bottom.env"));
            EXPECT_TRUE(fs::is_regular_file(tmp.path() / "BOUNCE-Bottom.prt"));
        }
        else
        {
            EXPECT_EQ(table, "an earlier table\n");
            EXPECT_EQ(ReadWhole(tmp.path() / "tl-bellhop.shd"), shade);
        }
        // A limit refused at set-up never starts the program.
        EXPECT_EQ(fs::exists(pidFile), c.m_bStarts);
        EXPECT_EQ(Contains(log, "BOUNCE - runs BOUNCE"), c.m_bStarts) << log;
        EXPECT_FALSE(BounceRuns(pidFile));
        EXPECT_EQ(RunFoldersLeft(tmp.path()), std::vector<std::string>{});
    }
}
