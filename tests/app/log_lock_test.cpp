// Two runs never write one log. A run whose log another live run writes is refused before it writes
// anything (exit code 4, the log named with its key and the other run's process), every file of the
// folder left as it was, and the run that holds the log ends with it whole. A run killed outright never
// blocks the next one; a folder run whose configurations share the default log runs them all.
//
// The overlap is made certain: the first run is paused (SIGSTOP) once its log holds its first entries,
// the second runs to its end meanwhile, then the first goes on.

#include "FolderWatch.h"
#include "ProgramRunner.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using talv::test::BackgroundProgram;
using talv::test::Contains;
using talv::test::Describe;
using talv::test::EditedExample;
using talv::test::ExitedWith;
using talv::test::FileLines;
using talv::test::FolderSnapshot;
using talv::test::ReadWhole;
using talv::test::RunProgram;
using talv::test::TempFolder;
using talv::test::WaitUntil;

namespace loglock
{

// The example without its `log` group: its run writes the default log.
std::string OnTheDefaultLog(const std::string& example)
{
    const std::string base = example.substr(0, example.find('.'));
    return EditedExample(example, {{"log = { file = \"" + base + ".log\"; };", ""}});
}

// Whether the text holds "hh:mm:ss.mmm | " at its start.
bool Stamped(const std::string& line)
{
    const std::string shape = "dd:dd:dd.ddd | ";
    if (line.size() < shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i)
    {
        const bool bDigit = line[i] >= '0' && line[i] <= '9';
        if (shape[i] == 'd' ? !bDigit : line[i] != shape[i])
            return false;
    }
    return true;
}

// The lines of the log that are no whole entry (a fused or stray line): each line starts with the stamp
// of its entry, or with blanks where an entry of several lines goes on. None when the log is whole.
std::vector<std::string> UnstampedLines(const fs::path& log)
{
    std::vector<std::string> bad;
    bool bInEntry = false;
    for (const std::string& line : FileLines(log))
    {
        bInEntry = Stamped(line) || (bInEntry && !line.empty() && line.front() == ' ');
        if (!bInEntry)
            bad.push_back(line);
    }
    return bad;
}

std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The names of the files that differ between two snapshots of a folder (changed, made or removed).
std::vector<std::string> Changed(const std::map<std::string, talv::test::SFile>& before,
                                 const std::map<std::string, talv::test::SFile>& after)
{
    std::vector<std::string> names;
    for (const auto& [name, file] : before)
    {
        const auto it = after.find(name);
        if (it == after.end() || !(it->second == file))
            names.push_back(name);
    }
    for (const auto& [name, file] : after)
    {
        if (before.count(name) == 0)
            names.push_back(name);
    }
    return names;
}

// The runs of a configuration in `folder` that a log holds: a run's last entry names its configuration
// in full.
std::size_t RunsIn(const std::string& log, const fs::path& folder, const std::string& config)
{
    return Occurrences(log, "(" + (fs::canonical(folder) / config).string() + ")\n");
}

} // namespace loglock

using namespace loglock;

// Two runs that would write one log, the second started while the first writes it: the second is refused
// naming the log, its key and the first run's process, writes nothing and leaves every file as it was
// (inode and all); the first ends with exit code 0, its outputs new and its log whole, of one run.
TEST(LogLock, ARunWhoseLogAnotherRunWritesIsRefusedBeforeItWritesAnything)
{
    struct SCase
    {
        const char* m_Name;
        std::map<std::string, std::string> m_Configs;
        std::string m_First;
        std::string m_Second;
        std::string m_Log;
        std::string m_Key;
        std::vector<std::string> m_Outputs; ///< the first run's, there before it from an earlier run
        bool m_bSilent;                     ///< the second run with -s: the reason on standard error
        std::string m_LinkedTo; ///< the log's name is a link to this file, not there yet; empty: no link
    };
    const std::vector<SCase> cases = {
        {"two configurations of one folder on the default log",
         {{"a.cfg", OnTheDefaultLog("imaging.cfg")}, {"b.cfg", OnTheDefaultLog("eigenray.cfg")}},
         "a.cfg",
         "b.cfg",
         "TALVLogFile.txt",
         "the default log: log.file is not set",
         {"imaging-staves.h5"},
         true,
         ""},
        {"one configuration started twice",
         {{"run.cfg", EditedExample("imaging.cfg")}},
         "run.cfg",
         "run.cfg",
         "imaging.log",
         "log.file",
         {"imaging-staves.h5"},
         false,
         ""},
        {"one configuration started twice, its log named through a link to a file not yet there",
         {{"run.cfg", EditedExample("imaging.cfg")}},
         "run.cfg",
         "run.cfg",
         "imaging.log",
         "log.file",
         {"imaging-staves.h5"},
         false,
         "logs/target.log"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        TempFolder tmp;
        ASSERT_TRUE(talv::test::WriteConfigs(tmp.path(), c.m_Configs))
            << "an edit does not match the example";
        for (const std::string& output : c.m_Outputs)
            tmp.Write(output, "earlier\n");
        const fs::path log = tmp.path() / c.m_Log;
        if (!c.m_LinkedTo.empty())
        {
            fs::create_directories(tmp.path() / fs::path(c.m_LinkedTo).parent_path());
            fs::create_symlink(c.m_LinkedTo, log);
        }

        BackgroundProgram first({"-s", c.m_First}, tmp.path());
        ASSERT_TRUE(first.Started());
        const int firstPid = first.Pid();
        ASSERT_TRUE(WaitUntil([&log]() { return FileLines(log).size() >= 3; }, 120, 1))
            << "the first run's log never got its entries";
        ASSERT_TRUE(first.Pause()) << "the first run ended before it could be paused";

        const auto before = FolderSnapshot(tmp.path());
        std::vector<std::string> args{c.m_Second};
        if (c.m_bSilent)
            args.insert(args.begin(), "-s");
        const auto second = RunProgram(args, tmp.path());
        const auto after = FolderSnapshot(tmp.path());
        first.Resume();
        const int status = first.Wait();

        const std::string refusal = "Log - the log file \"" + c.m_Log + "\" (" + c.m_Key +
                                    ") is being written by another run (process " + std::to_string(firstPid) +
                                    "); name another log with log.file, or wait until that run ends";
        EXPECT_EQ(second.m_ExitCode, 4) << second.m_Stdout << second.m_Stderr;
        if (c.m_bSilent)
        {
            EXPECT_EQ(second.m_Stdout, "");
            EXPECT_EQ(second.m_Stderr, "Error! " + refusal + "\nTALVORIN - the run failed (exit code 4)\n");
        }
        else
        {
            EXPECT_EQ(Occurrences(second.m_Stdout, refusal), 1u) << second.m_Stdout;
            EXPECT_EQ(Occurrences(second.m_Stdout, "Log - the log of this run is"), 1u) << second.m_Stdout;
            EXPECT_TRUE(Contains(second.m_Stdout,
                                 "Log - the log of this run is on the console only: another run is writing "
                                 "its file\n"))
                << second.m_Stdout;
        }
        EXPECT_EQ(Changed(before, after), std::vector<std::string>{}) << "the refused run wrote";

        EXPECT_TRUE(ExitedWith(status, 0)) << Describe(status) << "\n" << ReadWhole(log);
        for (const std::string& output : c.m_Outputs)
            EXPECT_NE(ReadWhole(tmp.path() / output), "earlier\n") << output << " is the earlier file";
        const std::string text = ReadWhole(log);
        EXPECT_EQ(UnstampedLines(log), std::vector<std::string>{}) << text;
        EXPECT_EQ(RunsIn(text, tmp.path(), c.m_First), 1u) << text;
        if (c.m_Second != c.m_First)
        {
            EXPECT_EQ(RunsIn(text, tmp.path(), c.m_Second), 0u) << text;
        }
        EXPECT_FALSE(Contains(text, "is being written by another run")) << text;
        if (!c.m_LinkedTo.empty())
        {
            // The entries went to the file the link names, the link left a link.
            EXPECT_TRUE(fs::is_symlink(log));
            EXPECT_EQ(ReadWhole(tmp.path() / c.m_LinkedTo), text);
        }
    }
}

// A run killed outright while it writes its log holds it no longer: the next run of the configuration
// runs (exit code 0) and its log is its own, whole.
TEST(LogLock, AKilledRunsLogIsNoBarToTheNextRun)
{
    TempFolder tmp;
    tmp.Write("run.cfg", EditedExample("imaging.cfg"));
    const fs::path log = tmp.path() / "imaging.log";
    {
        BackgroundProgram killed({"-s", "run.cfg"}, tmp.path());
        ASSERT_TRUE(killed.Started());
        ASSERT_TRUE(WaitUntil([&log]() { return FileLines(log).size() >= 3; }, 120, 1))
            << "the run's log never got its entries";
        ASSERT_TRUE(killed.Kill()) << "the run ended before it was killed";
    }
    tmp.Write("imaging-staves.h5", "earlier\n");
    const auto next = RunProgram({"-s", "run.cfg"}, tmp.path());
    const std::string text = ReadWhole(log);
    EXPECT_EQ(next.m_ExitCode, 0) << next.m_Stderr << text;
    EXPECT_NE(ReadWhole(tmp.path() / "imaging-staves.h5"), "earlier\n");
    EXPECT_EQ(UnstampedLines(log), std::vector<std::string>{}) << text;
    EXPECT_EQ(RunsIn(text, tmp.path(), "run.cfg"), 1u) << text;
}

// The configurations of a folder run that share the default log run in turn, each writing it.
TEST(LogLock, AFolderRunsConfigurationsShareTheDefaultLog)
{
    TempFolder tmp;
    for (const auto& [name, example] :
         std::map<std::string, std::string>{{"a.cfg", "eigenray.cfg"}, {"b.cfg", "ray-trace.cfg"}})
    {
        const std::string text = OnTheDefaultLog(example);
        ASSERT_FALSE(text.empty()) << "an edit does not match the example";
        tmp.Write(name, text);
    }
    const auto run = RunProgram({"-s", "."}, tmp.path());
    const fs::path log = tmp.path() / "TALVLogFile.txt";
    const std::string text = ReadWhole(log);
    EXPECT_EQ(run.m_ExitCode, 0) << run.m_Stderr << text;
    EXPECT_TRUE(fs::is_regular_file(tmp.path() / "eigenrays.txt"));
    EXPECT_TRUE(fs::is_regular_file(tmp.path() / "ray-trace-rays.txt"));
    EXPECT_EQ(UnstampedLines(log), std::vector<std::string>{}) << text;
    EXPECT_EQ(RunsIn(text, tmp.path(), "a.cfg"), 1u) << text;
    EXPECT_EQ(RunsIn(text, tmp.path(), "b.cfg"), 1u) << text;
}
