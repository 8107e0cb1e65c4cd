#include "core/Logger.h"
#include "core/OutOfMemory.h"

#include "refusing/RefuseOnThisThread.h"

#include "support/FifoGuard.h"
#include "support/OtherRunLock.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"
#include "support/Terminal.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace talv;
using talv::test::Lockable;
using talv::test::OtherRunLock;
using talv::test::Pipe;
using talv::test::PseudoTerminal;
using talv::test::ReadAll;
using talv::test::ScopedEnv;
using talv::test::ScopedStdoutTo;
using talv::test::TempFolder;

namespace
{
struct Recorder : LoggerCallback
{
    std::vector<std::pair<eLogType, std::string>> entries;
    void Receive(eLogType kind, std::string text) override { entries.emplace_back(kind, std::move(text)); }
};

// True when `s` holds the stamp "hh:mm:ss.mmm | " at `pos`.
bool IsStampAt(const std::string& s, std::size_t pos)
{
    const std::string shape = "dd:dd:dd.ddd | ";
    if (s.size() < pos + shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i)
    {
        const char c = s[pos + i];
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(c)) : c != shape[i])
            return false;
    }
    return true;
}

// Lines of a log file with their "hh:mm:ss.mmm | " stamps checked and removed.
std::vector<std::string> LogLines(const std::string& path)
{
    std::vector<std::string> lines;
    const std::string content = ReadAll(path);
    std::size_t start = 0;
    while (start < content.size())
    {
        const std::size_t end = content.find('\n', start);
        EXPECT_NE(end, std::string::npos) << "every line ends with a line feed";
        if (end == std::string::npos)
            break;
        std::string line = content.substr(start, end - start);
        EXPECT_TRUE(IsStampAt(line, 0)) << line;
        lines.push_back(line.size() >= 15 ? line.substr(15) : line);
        start = end + 1;
    }
    return lines;
}
// A logger writing to "run.log" in a fresh folder, silent on the console.
class LoggerFile : public testing::Test
{
protected:
    void SetUp() override
    {
        log.ToScreen(false);
        ASSERT_TRUE(log.Create(file));
    }

    TempFolder tmp;
    const std::string file = tmp / "run.log";
    Logger log{file};
};
} // namespace

TEST_F(LoggerFile, LineFormatAndPrefixes)
{
    log.SetIsVerbose(true);

    const struct
    {
        int kind;
        const char* line;
    } cases[] = {
        {0, "  normal"},         {1, "  file only"}, {2, "  verbose"},
        {3, "Error! error"},     {4, " Note: note"}, {5, "Warning: warning"},
        {6, "Development: dev"}, {7, "To Do: todo"}, {9, "other"},
    };
    const char* texts[] = {"normal",  "file only", "verbose", "error", "note",
                           "warning", "dev",       "todo",    "other"};
    for (std::size_t i = 0; i < std::size(cases); ++i)
        log.WriteEntry(static_cast<eLogType>(cases[i].kind), texts[i]);
    log.Close();

    const std::vector<std::string> lines = LogLines(file);
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], cases[i].line) << "kind " << cases[i].kind;
}

TEST_F(LoggerFile, NormalEntryHasThreeBlanksAfterBar)
{
    log.WriteEntry(eLogType::Normal, "Depth 12 m \n\t ");
    log.WriteEntry(eLogType::Normal, "a\nb");
    log.Close();
    const std::string content = ReadAll(file);
    // "hh:mm:ss.mmm | " is 15 bytes; the inner line feed of the second entry stays.
    ASSERT_EQ(content.size(), 15 + 13 + 15 + 6) << content;
    EXPECT_TRUE(IsStampAt(content, 0));
    EXPECT_EQ(content.substr(15, 13), "  Depth 12 m\n");
    EXPECT_TRUE(IsStampAt(content, 28));
    EXPECT_EQ(content.substr(43), "  a\nb\n");
}

// A refused allocation while an entry is made is thrown on for the run to end on, never swallowed: each
// allocation of the entry refused in turn, the call either throws std::bad_alloc or writes the entry
// whole (a string stream would otherwise take the refusal as its bad bit and write "Simulation comp").
// Both ways of making an entry: the values written through a stream, and a formatted text.
TEST_F(LoggerFile, ARefusalWhileAnEntryIsMadeIsThrownOnAndNeverCutsItSilently)
{
    const std::terminate_handler termination = std::get_terminate();
    const std::new_handler newHandler = std::get_new_handler();
    EndTerminationsForMemory();
    Logger& global = Logger::Instance();
    const bool bScreen = global.IsLoggingToScreen();
    global.ToScreen(false);
    const std::string globalFile = tmp / "global.log";
    ASSERT_TRUE(global.Create(globalFile));
    const std::string text = "Simulation completed in 1.25 s, a text longer than a short string holds";
    struct SWay
    {
        const char* m_Name;
        std::function<void()> m_Entry;
        std::string m_File;
    };
    const SWay ways[] = {
        {"values through a stream", [&] { log.Log(eLogType::Normal, text); }, file},
        {"a formatted text", [&] { LogEntryFmt("{}", text); }, globalFile},
    };
    for (const SWay& way : ways)
    {
        SCOPED_TRACE(way.m_Name);
        int thrown = 0;
        for (std::uint64_t k = 1;; ++k)
        {
            SCOPED_TRACE("the allocation refused: " + std::to_string(k));
            bool bThrown = false;
            test::RefuseOnThisThread(k);
            try
            {
                way.m_Entry();
            }
            catch (const std::bad_alloc&)
            {
                bThrown = true;
            }
            test::RefuseOnThisThread(0);
            thrown += bThrown ? 1 : 0;
            if (bThrown)
                continue;
            // Written whole; the entry made no k-th allocation, so none later will either.
            const std::string content = ReadAll(way.m_File);
            EXPECT_TRUE(content.ends_with("  " + text + "\n")) << content;
            break;
        }
        EXPECT_GT(thrown, 0) << "no allocation of the entry was refused";
    }
    global.Close();
    global.ToScreen(bScreen);
    std::set_terminate(termination);
    std::set_new_handler(newHandler);
}

TEST_F(LoggerFile, ConsoleEchoColoursAndFileOnly)
{
    log.ToScreen(true);
    log.SetIsDisplayTime(false);

    testing::internal::CaptureStdout();
    log.WriteEntry(eLogType::Normal, "plain text");
    log.WriteEntry(eLogType::FileOnly, "secret");
    log.WriteEntry(eLogType::Verbose, "chatty");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "  plain text\n"); // no stamp, no colour sequence for a normal entry
    EXPECT_EQ(out.find("secret"), std::string::npos);
    EXPECT_EQ(out.find("chatty"), std::string::npos);

    testing::internal::CaptureStdout();
    log.WriteEntry(eLogType::Error, "bad");
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Error! bad"), std::string::npos) << out;

    log.SetIsDisplayTime(true);
    testing::internal::CaptureStdout();
    log.WriteEntry(eLogType::Normal, "stamped");
    out = testing::internal::GetCapturedStdout();
    const std::size_t bar = out.find(" | ");
    ASSERT_NE(bar, std::string::npos) << out;
    ASSERT_GE(bar, 12u);
    EXPECT_TRUE(IsStampAt(out, bar - 12)) << out;
    EXPECT_TRUE(out.size() > 10 && out.substr(out.size() - 10) == "  stamped\n") << out;
    log.Close();

    const std::vector<std::string> lines = LogLines(file);
    ASSERT_EQ(lines.size(), 4u); // verbose is off: dropped from the file too
    EXPECT_EQ(lines[1], "  secret");
}

// Colour is decided when the logger is built: on a terminal without NO_COLOR every coloured line
// carries the 24-bit foreground sequence (ESC [ 38;2;r;g;b m) and its reset (ESC [ 0 m) before its
// line end; through a pipe, or with NO_COLOR, the console gets the bare text. The log file never
// holds a sequence.
TEST(Logger, ConsoleColoursOnlyOnATerminalAndResetBeforeEachLineEnd)
{
    PseudoTerminal terminal;
    Pipe pipe;
    ASSERT_TRUE(terminal.Open() && pipe.Open());
    const int slave = terminal.Slave();

    // The formatting library writes each colour component with three digits.
    const std::string red = "\x1b[38;2;255;000;000m";
    const std::string reset = "\x1b[0m";
    struct SCase
    {
        int m_BuiltOn;
        std::optional<std::string> m_NoColor;
        std::string m_Console;
    };
    for (const SCase& c :
         {SCase{slave, std::nullopt, red + "Error! bad" + reset + "\n" + red + "worse" + reset + "\n"},
          SCase{slave, "1", "Error! bad\nworse\n"},
          SCase{pipe.WriteEnd(), std::nullopt, "Error! bad\nworse\n"}})
    {
        TempFolder tmp;
        const std::string file = tmp / "run.log";
        std::unique_ptr<Logger> log;
        {
            ScopedEnv noColor("NO_COLOR", c.m_NoColor);
            ScopedStdoutTo builtOn(c.m_BuiltOn);
            log = std::make_unique<Logger>(file);
        }
        ASSERT_TRUE(log->Create(file));
        log->SetIsDisplayTime(false);
        testing::internal::CaptureStdout();
        log->WriteEntry(eLogType::Error, "bad\nworse");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.m_Console);
        log->Close();
        EXPECT_EQ(ReadAll(file).find('\x1b'), std::string::npos);
    }
}

TEST(Logger, ColourLinesWrapsEveryLineOnItsOwn)
{
    const std::string sky = "\x1b[38;2;000;191;255m"; // 00BFFF, each component in three digits
    const std::string reset = "\x1b[0m";
    EXPECT_EQ(ColourLines("one", 0x00BFFF), sky + "one" + reset);
    EXPECT_EQ(ColourLines("one\n\ntwo\n", 0x00BFFF),
              sky + "one" + reset + "\n\n" + sky + "two" + reset + "\n");
    EXPECT_EQ(ColourLines("", 0x00BFFF), "");
}

TEST_F(LoggerFile, BracesReachFileAndConsoleUnchanged)
{
    log.ToScreen(true);
    log.SetIsDisplayTime(false);
    testing::internal::CaptureStdout();
    log.WriteEntry(eLogType::Normal, "set {a} and {{b}}");
    const std::string out = testing::internal::GetCapturedStdout();
    log.Close();
    EXPECT_EQ(out, "  set {a} and {{b}}\n");
    EXPECT_EQ(LogLines(file), std::vector<std::string>{"  set {a} and {{b}}"});
}

TEST_F(LoggerFile, SilentWritesFileOnly)
{
    EXPECT_FALSE(log.IsLoggingToScreen());
    testing::internal::CaptureStdout();
    log.WriteEntry(eLogType::Warning, "quiet");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    log.Close();
    EXPECT_EQ(LogLines(file), std::vector<std::string>{"Warning: quiet"});
}

TEST(Logger, UnopenableLogFileStillEchoesOnConsole)
{
    TempFolder tmp;
    // The default file name is taken by a folder, so the fallback open fails as well.
    std::filesystem::create_directory(tmp.path() / DEFAULT_LOG_FILE_NAME);
    talv::test::ScopedWorkingFolder cwd(tmp.path());
    Logger log;
    log.SetIsDisplayTime(false);

    testing::internal::CaptureStdout();
    EXPECT_FALSE(log.Create(tmp / "missing/folder/run.log"));
    log.WriteEntry(eLogType::Normal, "first");
    log.WriteEntry(eLogType::Error, "second");
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_NE(out.find("Could not open log file.\n"), std::string::npos);
    EXPECT_NE(out.find("  first\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Error! second"), std::string::npos) << out;
    EXPECT_EQ(log.GetLastLog(), "Error! second");

    // Silent: nothing on the console apart from the notice.
    log.ToScreen(false);
    testing::internal::CaptureStdout();
    log.WriteEntry(eLogType::Normal, "hidden");
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("hidden"), std::string::npos);
}

TEST(Logger, FirstEntryOpensDefaultFileInWorkingFolder)
{
    TempFolder tmp;
    talv::test::ScopedWorkingFolder cwd(tmp.path());
    {
        Logger log;
        log.ToScreen(false);
        log.WriteEntry(eLogType::Normal, "hello");
    }
    EXPECT_EQ(LogLines(tmp / DEFAULT_LOG_FILE_NAME), std::vector<std::string>{"  hello"});
}

// Once a run's log is closed an entry reaches the console only: no default log file is opened for it.
// Errors that no log file holds are kept for a silent run to say, until held entries reach a file.
TEST(Logger, AfterCloseNoDefaultFileAndUnfiledErrorsAreKept)
{
    TempFolder tmp;
    talv::test::ScopedWorkingFolder cwd(tmp.path());
    Logger log;
    log.ToScreen(false);
    ASSERT_TRUE(log.Create(tmp / "run.log"));
    log.WriteEntry(eLogType::Error, "in the file");
    EXPECT_EQ(log.UnfiledErrors(), std::vector<std::string>{});
    log.Close();
    log.WriteEntry(eLogType::Warning, "after the close");
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / DEFAULT_LOG_FILE_NAME));

    log.HoldEntries();
    log.WriteEntry(eLogType::Error, "held");
    log.WriteEntry(eLogType::Normal, "not an error");
    EXPECT_EQ(log.UnfiledErrors(), std::vector<std::string>{"Error! held"});
    ASSERT_TRUE(log.Create(tmp / "next.log"));
    EXPECT_EQ(log.UnfiledErrors(), std::vector<std::string>{});
    EXPECT_EQ(LogLines(tmp / "next.log"), (std::vector<std::string>{"Error! held", "  not an error"}));
}

TEST(Logger, CreateSameNameKeepsOtherNameSwitches)
{
    TempFolder tmp;
    const std::string a = tmp / "a.log";
    const std::string b = tmp.Write("b.log", "old contents\n");
    Logger log(a);
    log.ToScreen(false);
    ASSERT_TRUE(log.Create(a));
    log.WriteEntry(eLogType::Normal, "one");
    ASSERT_TRUE(log.Create(a)); // same file stays open, contents kept
    log.WriteEntry(eLogType::Normal, "two");
    ASSERT_TRUE(log.Create(b)); // first open of b in this process replaces its contents
    EXPECT_EQ(log.LogName(), std::filesystem::canonical(b).string());
    log.WriteEntry(eLogType::Normal, "three");
    log.Close();
    EXPECT_EQ(LogLines(a), (std::vector<std::string>{"  one", "  two"}));
    EXPECT_EQ(LogLines(b), std::vector<std::string>{"  three"});
}

TEST(Logger, ReopeningAPathOpenedBeforeAppends)
{
    TempFolder tmp;
    const std::string file = tmp.Write("batch.log", "from an earlier process\n");
    Logger log(file);
    log.ToScreen(false);
    ASSERT_TRUE(log.Create(file));
    log.WriteEntry(eLogType::Normal, "run 1");
    log.Close();
    ASSERT_TRUE(log.Create(file));
    log.WriteEntry(eLogType::Normal, "run 2");
    log.Close();

    // A second logger of the same process appends too.
    Logger other(file);
    other.ToScreen(false);
    ASSERT_TRUE(other.Create(file));
    other.WriteEntry(eLogType::Normal, "run 3");
    other.Close();
    EXPECT_EQ(LogLines(file), (std::vector<std::string>{"  run 1", "  run 2", "  run 3"}));
}

TEST_F(LoggerFile, ReceiversPauseAndLastLog)
{
    Recorder r1, r2;
    log.RegisterCallback(&r1);
    log.RegisterCallback(&r2);
    log.RegisterCallback(&r1);

    log.WriteEntry(eLogType::Verbose, "verbose off  ");
    log.Pause();
    log.WriteEntry(eLogType::Error, "while paused");
    log.Resume();
    EXPECT_EQ(log.GetLastLog(), "Error! while paused");
    log.WriteEntry(eLogType::Warning, "later");
    EXPECT_EQ(log.GetLastLog(), "Warning: later");

    ASSERT_EQ(r1.entries.size(), 6u); // registered twice
    EXPECT_EQ(r1.entries[0], std::make_pair(eLogType::Verbose, std::string("verbose off")));
    EXPECT_EQ(r2.entries.size(), 3u);

    log.ClearCallback(&r1);
    log.WriteEntry(eLogType::Normal, "x");
    EXPECT_EQ(r1.entries.size(), 7u); // one registration of r1 is left
    log.ClearAllCallbacks();
    log.WriteEntry(eLogType::Normal, "y");
    EXPECT_EQ(r1.entries.size(), 7u);
    EXPECT_EQ(r2.entries.size(), 4u);
    log.Close();
    EXPECT_EQ(LogLines(file), (std::vector<std::string>{"Warning: later", "  x", "  y"}));
}

TEST_F(LoggerFile, LogJoinsValuesWithBlanks)
{
    log.Log(eLogType::Normal, "depth", 12, 2.5, 'm');
    log.Log(eLogType::Error, "failed");
    log.Close();
    EXPECT_EQ(LogLines(file), (std::vector<std::string>{"  depth 12 2.5 m", "Error! failed"}));
}

TEST(Logger, FormattingFunctionsUseProcessLogger)
{
    TempFolder tmp;
    const std::string file = tmp / "fmt.log";
    Logger& log = Logger::Instance();
    log.ToScreen(false);
    ASSERT_TRUE(log.Create(file));
    LogEntryFmt("Ping {} of {}", 3, 10);
    LogEntryFmt("no placeholder", 5); // extra values are ignored
    LogWarningFmt("Depth {:.1f} m", 12.345);
    LogErrorFmt("Could not open {}", "x.cfg");
    EXPECT_EQ(GetLastLog(), "Error! Could not open x.cfg");
    LogNote("a note");
    LogEntryVerboseFmt("hidden {}", 1);
    log.SetIsVerbose(true);
    LogEntryVerboseFmt("shown {}", 2);
    log.SetIsVerbose(false);
    CloseLog();
    log.ToScreen(true);
    EXPECT_EQ(LogLines(file),
              (std::vector<std::string>{"  Ping 3 of 10", "  no placeholder", "Warning: Depth 12.3 m",
                                        "Error! Could not open x.cfg", " Note: a note", "  shown 2"}));
}

namespace
{
// A value whose formatter fails: with the formatter's own error the entry keeps its text as written; any
// other failure (a refused allocation) is the run's, and leaves the call.
struct SFailingValue
{
    int m_How = 0;
};
} // namespace

template <> struct fmt::formatter<SFailingValue> : fmt::formatter<int>
{
    template <typename Context> auto format(const SFailingValue& value, Context& context) const
    {
        if (value.m_How == 1)
            throw fmt::format_error("refused specification");
        if (value.m_How == 2)
            throw std::bad_alloc();
        return fmt::formatter<int>::format(value.m_How, context);
    }
};

TEST(Logger, OnlyTheFormattersOwnErrorKeepsTheEntrysTextAndARefusalLeavesTheCall)
{
    TempFolder tmp;
    const std::string file = tmp / "formatter.log";
    Logger& log = Logger::Instance();
    log.ToScreen(false);
    ASSERT_TRUE(log.Create(file));
    LogEntryFmt("Value {}", SFailingValue{1});
    EXPECT_THROW(LogEntryFmt("Value {}", SFailingValue{2}), std::bad_alloc);
    LogEntryFmt("Value {}", SFailingValue{7});
    CloseLog();
    log.ToScreen(true);
    EXPECT_EQ(LogLines(file), (std::vector<std::string>{"  Value {}", "  Value 7"}));
}

TEST_F(LoggerFile, LinesFromManyThreadsStayWhole)
{
    constexpr int threads = 4;
    constexpr int perThread = 100;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
    {
        workers.emplace_back(
            [this, t]
            {
                for (int i = 0; i < perThread; ++i)
                    log.WriteEntry(eLogType::Normal,
                                   "thread " + std::to_string(t) + " entry " + std::to_string(i));
            });
    }
    for (std::thread& w : workers)
        w.join();
    log.Close();

    const std::vector<std::string> lines = LogLines(file);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(threads * perThread));
    std::vector<int> next(threads, 0); // each thread's entries keep their order
    for (const std::string& line : lines)
    {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "  thread %d entry %d", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < threads);
        EXPECT_EQ(i, next[t]++);
        EXPECT_EQ(line, "  thread " + std::to_string(t) + " entry " + std::to_string(i));
    }
}

// A stop's entry written while other threads keep writing entries is the log's last line: the entries
// before it are whole lines, and every entry from then on is dropped, as are those made after it.
TEST_F(LoggerFile, AStopsEntryIsTheLastLine)
{
    constexpr int threads = 4;
    std::atomic<int> written{0};
    std::atomic<bool> bStop{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
    {
        workers.emplace_back(
            [&, t]
            {
                for (int i = 0; !bStop || i < 2000; ++i)
                {
                    log.WriteEntry(eLogType::Normal,
                                   "thread " + std::to_string(t) + " entry " + std::to_string(i));
                    ++written;
                }
            });
    }
    // The stop comes while the entries flow.
    while (written < 200)
        std::this_thread::yield();
    log.WriteStopEntry("Error! Stopped by SIGTERM (signal 15)", true);
    bStop = true;
    for (std::thread& w : workers)
        w.join();
    log.WriteEntry(eLogType::Error, "after the stop");
    log.Close();

    const std::vector<std::string> lines = LogLines(file);
    ASSERT_GE(lines.size(), 201u);
    EXPECT_EQ(lines.back(), "Error! Stopped by SIGTERM (signal 15)");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), lines.back()), 1);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].rfind("  thread ", 0), 0u) << lines[i];
}

// Coordinates and angles that would show as a signed zero show as 0; everything else as it is.
TEST(LogValue, ZerosShowWithoutASign)
{
    struct SCase
    {
        double m_Value;
        int m_Decimals;
        const char* m_Shown;
    };
    const SCase cases[] = {
        {-0.0, 3, "0.000"},   {-1.07e-16, 3, "0.000"}, {-0.0004, 3, "0.000"}, {-0.0006, 3, "-0.001"},
        {0.0004, 3, "0.000"}, {-0.04, 1, "0.0"},       {-0.05001, 1, "-0.1"}, {-0.026, 3, "-0.026"},
        {-0.75, 3, "-0.750"}, {12.5, 1, "12.5"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(fmt::format("{:.{}f}", talv::LogValue(c.m_Value, c.m_Decimals), c.m_Decimals), c.m_Shown)
            << c.m_Value;
    // Shortest form: only an exact -0 changes.
    EXPECT_EQ(fmt::format("{}", talv::LogValue(-0.0)), "0");
    EXPECT_EQ(fmt::format("{}", talv::LogValue(-1e-17)), "-1e-17");
    EXPECT_EQ(fmt::format("{}", talv::LogValue(-90.0)), "-90");
}

// A write that the system refuses (here the file-size limit) is noticed: the failure is said once on
// standard error, with the system's reason, and kept for the run's exit code. Done in a child so that
// the limit holds for that process only.
TEST(Logger, FailedWriteIsNoticedAndSaidOnce)
{
    TempFolder tmp;
    const std::string file = tmp / "limited.log";
    const std::string errors = tmp / "errors.txt";
    const pid_t pid = fork();
    if (pid == 0)
    {
        // Past the limit a write fails with EFBIG instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || err < 0 || dup2(err, 2) < 0)
            _exit(3);
        Logger log(file);
        log.ToScreen(false);
        if (!log.Create(file) || log.WriteFailed())
            _exit(4);
        for (int i = 0; i < 200; ++i)
            log.WriteEntry(eLogType::Normal, "an entry of the run that fills the file past its limit");
        const bool bFailed = log.WriteFailed();
        log.Close();
        _exit(bFailed && log.WriteFailed() ? 0 : 5);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string said = ReadAll(errors);
    // The system's reason, the limit, in place of a guess.
    EXPECT_NE(said.find("Log - writing the log file " + std::filesystem::canonical(file).string() +
                        " failed: file too large (the file-size limit is 4 KiB); the entries that follow"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("a full disc?"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

TEST(Logger, WritesThatSucceedAreNoFailure)
{
    TempFolder tmp;
    const std::string file = tmp / "fine.log";
    Logger log(file);
    log.ToScreen(false);
    ASSERT_TRUE(log.Create(file));
    log.WriteEntry(eLogType::Normal, "one");
    log.Flush();
    log.Close();
    EXPECT_FALSE(log.WriteFailed());
}

// An existing log that is no regular file is not opened: a pipe would wait for a reader for ever; the
// console says so, unless the run is silent. The null device is allowed, for a log thrown away on
// purpose.
TEST(Logger, PipeIsNoLogButTheNullDeviceIs)
{
    TempFolder tmp;
    const talv::test::FifoGuard pipe(tmp.path() / "pipe.log");
    ASSERT_TRUE(pipe.Made());
    Logger log;
    for (const bool bToScreen : {true, false})
    {
        log.ToScreen(bToScreen);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(log.Create(tmp / "pipe.log"));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("pipe.log is not a regular file") != std::string::npos, bToScreen) << out;
    }
    log.ToScreen(false);
    EXPECT_FALSE(pipe.Unblocked());
    if (std::filesystem::exists("/dev/null"))
    {
        EXPECT_TRUE(log.Create("/dev/null"));
    }
    log.Close();
}

// A log another run holds is refused before a byte of it changes: the entries stay held, nothing is said
// on the console, and the refusal names that run's process. Once it is let go the log opens with them.
TEST(Logger, ALogAnotherRunWritesIsRefusedAndLeftAsItIs)
{
    TempFolder tmp;
    const std::string file = tmp.Write("shared.log", "the other run's entries\n");
    Logger log;
    log.ToScreen(false);
    log.HoldEntries();
    log.WriteEntry(eLogType::Error, "held for the log");
    log.ToScreen(true);
    {
        const OtherRunLock other(file);
        ASSERT_TRUE(other.Held());
        testing::internal::CaptureStdout();
        EXPECT_FALSE(log.Create(file));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(log.OpenFailure(), eLogOpenFailure::HeldByAnotherRun);
        EXPECT_EQ(log.LogHolder(), static_cast<long>(getpid()));
        EXPECT_TRUE(log.IsHoldingEntries());
        EXPECT_EQ(log.LockedLogName(), "");
        EXPECT_EQ(log.UnfiledErrors(), std::vector<std::string>{"Error! held for the log"});
        EXPECT_EQ(ReadAll(file), "the other run's entries\n");
    }
    testing::internal::CaptureStdout();
    ASSERT_TRUE(log.Create(file));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.OpenFailure(), eLogOpenFailure::None);
    EXPECT_EQ(log.LogHolder(), 0);
    EXPECT_EQ(log.LockedLogName(), std::filesystem::canonical(file).string());
    EXPECT_FALSE(Lockable(file));
    log.Close();
    EXPECT_EQ(LogLines(file), std::vector<std::string>{"Error! held for the log"});
}

// The lock of the last log stays through Close and HoldEntries, through a failed open of another file
// and an open of the same one; an open of another log (the null device too, which takes none) lets it go.
TEST(Logger, KeepsTheLockOfItsLastLogUntilAnotherOpens)
{
    TempFolder tmp;
    const std::string first = tmp / "first.log";
    const std::string second = tmp / "second.log";
    Logger log;
    log.ToScreen(false);
    ASSERT_TRUE(log.Create(first));
    const std::string firstName = std::filesystem::canonical(first).string();
    const auto holdsFirstOnly = [&](const char* when)
    {
        SCOPED_TRACE(when);
        EXPECT_EQ(log.LockedLogName(), firstName);
        EXPECT_FALSE(Lockable(first));
        EXPECT_FALSE(std::filesystem::exists(second));
    };
    holdsFirstOnly("open");
    log.Close();
    holdsFirstOnly("closed");
    log.HoldEntries();
    holdsFirstOnly("holding the next run's entries");
    EXPECT_FALSE(log.Create(tmp / "absent/run.log"));
    EXPECT_EQ(log.OpenFailure(), eLogOpenFailure::NotOpened);
    holdsFirstOnly("another log failed to open");
    ASSERT_TRUE(log.Create(first));
    holdsFirstOnly("the same log opened again");
    log.Close();

    ASSERT_TRUE(log.Create(second));
    EXPECT_EQ(log.LockedLogName(), std::filesystem::canonical(second).string());
    EXPECT_TRUE(Lockable(first));
    EXPECT_FALSE(Lockable(second));
    if (std::filesystem::exists("/dev/null"))
    {
        ASSERT_TRUE(log.Create("/dev/null"));
        EXPECT_EQ(log.LockedLogName(), "");
        EXPECT_TRUE(Lockable(second));
    }
}

// An entry with no log open opens the default file, unless another run writes it: then the entries reach
// the console only, which says why once, and the file is left as it is.
TEST(Logger, TheDefaultLogAnotherRunWritesTakesNoEntry)
{
    TempFolder tmp;
    talv::test::ScopedWorkingFolder cwd(tmp.path());
    const std::string file = tmp.Write(DEFAULT_LOG_FILE_NAME, "the other run's entries\n");
    const OtherRunLock other(file);
    ASSERT_TRUE(other.Held());
    Logger log;
    log.SetIsDisplayTime(false);
    testing::internal::CaptureStdout();
    log.WriteEntry(eLogType::Normal, "first");
    log.WriteEntry(eLogType::Normal, "second");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, std::string("Log - ") + DEFAULT_LOG_FILE_NAME +
                       " is being written by another run (process " + std::to_string(getpid()) +
                       "); the entries are on the console only\n  first\n  second\n");
    EXPECT_EQ(ReadAll(file), "the other run's entries\n");
}

// Error entries are counted, so that a run can tell whether one was made while it ran; within an
// ErrorsAsWarnings scope the thread's errors are written as warnings (prefix and kind) and not counted,
// while another thread's errors stay errors.
TEST(Logger, ErrorsAreCountedAndAScopeWritesItsThreadsErrorsAsWarnings)
{
    TempFolder tmp;
    const std::string file = tmp / "scope.log";
    Logger log(file);
    log.ToScreen(false);
    ASSERT_TRUE(log.Create(file));
    ASSERT_EQ(log.ErrorCount(), 0u);
    log.WriteEntry(eLogType::Error, "first");
    log.WriteEntry(eLogType::Warning, "a warning");
    EXPECT_EQ(log.ErrorCount(), 1u);
    {
        const ErrorsAsWarnings outer;
        {
            const ErrorsAsWarnings inner;
            log.WriteEntry(eLogType::Error, "nested");
        }
        log.WriteEntry(eLogType::Error, "outer");
        std::thread other([&log]() { log.WriteEntry(eLogType::Error, "other thread"); });
        other.join();
        EXPECT_TRUE(ErrorsAsWarnings::Active());
    }
    EXPECT_FALSE(ErrorsAsWarnings::Active());
    log.WriteEntry(eLogType::Error, "after");
    EXPECT_EQ(log.ErrorCount(), 3u);
    log.Close();
    const std::string text = ReadAll(file);
    for (const char* line : {"| Error! first\n", "| Warning: nested\n", "| Warning: outer\n",
                             "| Error! other thread\n", "| Error! after\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
}

// A refused allocation anywhere in opening a log (every allocation of Create refused in turn, with
// entries held for the run, as a run's log holds them until it opens) leaves an earlier log byte for byte
// and a missing one missing, or leaves the new log open, so that the run's end writes its words there as
// its last entry: never an earlier log emptied, nor an empty one left, with nothing in its place.
TEST(Logger, ARefusalAnywhereInOpeningALogLeavesTheEarlierOneOrEndsTheNewOneWithTheWords)
{
    const std::string earlier = "12:00:00.000 |   an earlier run's entry\n";
    const std::string held = "  an entry held until the run's log opens, longer than a short string";
    const std::string words = "Error! Out of memory - please try running a smaller simulation.";
    for (const bool bEarlier : {true, false})
    {
        SCOPED_TRACE(bEarlier ? "an earlier log" : "no earlier log");
        TempFolder tmp;
        int refused = 0;
        for (std::uint64_t k = 1;; ++k)
        {
            SCOPED_TRACE("the allocation refused: " + std::to_string(k));
            // A log opened before in this process is appended to: each refusal gets a log of its own.
            const std::string file = tmp / fmt::format("run-{}.log", k);
            if (bEarlier)
                std::ofstream(file, std::ios::binary) << earlier;
            bool bThrown = false;
            bool bOpened = false;
            {
                Logger log(file);
                log.ToScreen(false);
                log.HoldEntries();
                log.WriteEntry(eLogType::Normal, held.substr(2));
                test::RefuseOnThisThread(k);
                try
                {
                    bOpened = log.Create(file);
                }
                catch (const std::bad_alloc&)
                {
                    bThrown = true;
                }
                test::RefuseOnThisThread(0);
                if (bThrown)
                    log.WriteStopEntry(words, false);
            }
            if (!bThrown)
            {
                // The open made no k-th allocation: none later will refuse one either.
                EXPECT_TRUE(bOpened);
                const std::vector<std::string> lines = LogLines(file);
                EXPECT_EQ(lines, std::vector<std::string>{held}) << ReadAll(file);
                break;
            }
            ++refused;
            if (!std::filesystem::exists(file))
            {
                EXPECT_FALSE(bEarlier) << "the earlier log was removed";
                continue;
            }
            const std::string content = ReadAll(file);
            if (bEarlier && content == earlier)
                continue;
            const std::vector<std::string> lines = LogLines(file);
            ASSERT_FALSE(lines.empty()) << "the log was left empty";
            EXPECT_EQ(lines.back(), words) << content;
        }
        EXPECT_GT(refused, 0) << "no allocation of the open was refused";
    }
}

// In a child: standard output becomes a pipe filled up, so that a write to it waits for a reader (`fds`: the
// pipe's ends). False when no pipe is made.
bool FullPipeAsStandardOutput(int fds[2])
{
    if (pipe(fds) != 0)
        return false;
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'x');
    while (write(fds[1], block.data(), block.size()) > 0)
    {
    }
    fcntl(fds[1], F_SETFL, 0);
    return dup2(fds[1], 1) >= 0;
}

// In a child: standard output a full pipe (`fds`, FullPipeAsStandardOutput), and `log`, silent, open on
// `file` with `entry` written. Ends the child with 3 when no pipe is made, 4 when the log does not open.
void OpenBesideAFullConsole(Logger& log, const std::string& file, const std::string& entry, int fds[2])
{
    if (!FullPipeAsStandardOutput(fds))
        _exit(3);
    log.ToScreen(false);
    if (!log.Create(file))
        _exit(4);
    log.WriteEntry(eLogType::Normal, entry);
}

// A stop's entry reaches the log while another thread holds the log's lock and does not let it go (here
// it waits on a console that takes nothing: a full pipe nobody reads): after the end's wait, a second at
// most, it is appended to the open log on its own, whole, after the entries written before. In a child,
// whose console is that pipe.
TEST(Logger, AStopsEntryReachesTheLogWhileAnotherThreadHoldsItsLock)
{
    TempFolder tmp;
    const std::string file = tmp / "run.log";
    const std::string other = tmp / "other.log";
    const std::string words = "Error! Stopped by SIGINT (signal 2)";
    const pid_t pid = fork();
    if (pid == 0)
    {
        int pipeFds[2];
        Logger log(file);
        OpenBesideAFullConsole(log, file, "an entry before the stop", pipeFds);
        // The open of a protected file says so on the console while it holds the log's lock.
        log.ToScreen(true);
        log.ProtectFile(other);
        std::thread([&log, &other]() { log.Create(other); }).detach();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto begun = std::chrono::steady_clock::now();
        log.WriteStopEntry(words, false);
        const auto waited = std::chrono::steady_clock::now() - begun;
        _exit(waited < std::chrono::seconds(3) ? 0 : 5);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 300 && ended == 0; ++i)
    {
        ended = waitpid(pid, &status, WNOHANG);
        if (ended == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (ended == 0)
    {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the stop's entry waited for the lock for good";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no pipe, 4: no log, 5: waited longer than the end waits";
    EXPECT_EQ(LogLines(file), (std::vector<std::string>{"  an entry before the stop", words}))
        << ReadAll(file);
}

// The stream's text written after a stop's entry was appended past the log's lock goes after the entry,
// never over it: here the stream holds an entry not yet flushed (log.flush = false) while another thread
// holds the lock (its console waits on a full pipe), the stop's entry is appended without the lock, and the
// log is closed once the lock is let go. In a child, whose console is that pipe.
TEST(Logger, WhatTheStreamWritesAfterAStopsEntryIsNeverWrittenOverIt)
{
    TempFolder tmp;
    const std::string file = tmp / "run.log";
    const std::string other = tmp / "other.log";
    const std::string words = "Error! Stopped by SIGINT (signal 2)";
    // Longer than the stop's entry: written at the stream's own offset it would cover the entry whole.
    const std::string held = "an entry the stream holds as the stop comes, longer than the stop's entry";
    const pid_t pid = fork();
    if (pid == 0)
    {
        int pipeFds[2];
        Logger log(file);
        log.SetFlushes(false);
        OpenBesideAFullConsole(log, file, held, pipeFds);
        log.ToScreen(true);
        log.ProtectFile(other);
        std::atomic<bool> bOpened{false};
        std::thread holder(
            [&]()
            {
                log.Create(other);
                bOpened = true;
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        log.WriteStopEntry(words, false);
        // The console is read: the thread holding the lock goes on and lets it go.
        fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
        char block[4096];
        while (!bOpened)
        {
            if (read(pipeFds[0], block, sizeof(block)) <= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        holder.join();
        log.Close();
        _exit(0);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "3: no pipe, 4: no log";
    const std::vector<std::string> lines = LogLines(file);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), words), 1) << ReadAll(file);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "  " + held), 1) << ReadAll(file);
    EXPECT_EQ(lines.size(), 2U) << ReadAll(file);
}
