#include "core/os/OS.h"
#include "core/os/RunFolder.h"

#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"
#include "support/Terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pthread.h>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using talv::test::Pipe;
using talv::test::PseudoTerminal;
using talv::test::ScopedEnv;
using talv::test::ScopedStdoutTo;

namespace
{

// Sets (or, with nullopt, removes) an environment variable for the life of the object.

const std::string g_Echo = std::string(TALV_STANDIN_DIR) + "/echo_lines";

struct SRunCase
{
    const char* m_Label;
    std::vector<std::string> m_Args; // after the program
    bool m_bQuiet;
    bool m_bResult;
    std::string m_Output;
    std::string m_Printed; // on standard output
};

} // namespace

TEST(RunExternal, ResultOutputAndFailureMessage)
{
    // Raw wait statuses on Linux: exit code c gives c * 256 (2 -> 512, 1 -> 256).
    const std::vector<SRunCase> cases{
        {"three lines", {"one", "two", "three"}, false, true, "one\ntwo\nthree\n", ""},
        {"no output", {}, false, true, "", ""},
        {"exit 2",
         {"--exit", "2", "partial"},
         false,
         false,
         "partial\n",
         "Running program failed with return code 512\n"},
        {"exit 1 quiet", {"--exit", "1", "x"}, true, false, "x\n", ""},
        {"stderr not collected", {"--stderr", "oops", "kept"}, false, true, "kept\n", ""},
    };
    for (const SRunCase& c : cases)
    {
        std::vector<std::string> args{g_Echo};
        args.insert(args.end(), c.m_Args.begin(), c.m_Args.end());
        std::string output = "previous";
        testing::internal::CaptureStdout();
        const bool ok = talv::os::RunExternal(args, output, c.m_bQuiet);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, c.m_bResult) << c.m_Label;
        EXPECT_EQ(output, c.m_Output) << c.m_Label;
        EXPECT_EQ(printed, c.m_Printed) << c.m_Label;
    }
}

TEST(RunExternal, MissingProgramReportsShellStatus127)
{
    // A shell exits with 127 for a program it cannot find: raw status 127 * 256 = 32512.
    std::string output = "previous";
    testing::internal::CaptureStdout();
    EXPECT_FALSE(talv::os::RunExternal({"talv-no-such-program-xyz"}, output, false));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Running program failed with return code 32512\n");
    EXPECT_EQ(output, "");

    testing::internal::CaptureStdout();
    EXPECT_FALSE(talv::os::RunExternal({"/no/such/folder/program"}, output, false));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Running program failed with return code 32512\n");

    testing::internal::CaptureStdout();
    EXPECT_FALSE(talv::os::RunExternal({}, output, true));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(RunExternal, ArgumentsReachTheProgramUnchanged)
{
    // Text a shell would expand, split or run is handed over verbatim, one argument each.
    const talv::test::TempFolder temp;
    const fs::path folder = temp.path();
    const std::string marker = (folder / "created").string();
    const std::vector<std::string> tricky{"a b  c",
                                          "$(touch " + marker + ")",
                                          "`touch " + marker + "`",
                                          "x; touch " + marker,
                                          "\"quoted\" 'single'",
                                          "*",
                                          "",
                                          "-n"};
    std::vector<std::string> args{g_Echo};
    args.insert(args.end(), tricky.begin(), tricky.end());
    std::string output;
    ASSERT_TRUE(talv::os::RunExternal(args, output, false));
    std::string expected;
    for (const std::string& t : tricky)
        expected += t + "\n";
    EXPECT_EQ(output, expected);
    EXPECT_FALSE(fs::exists(marker));
}

TEST(RunExternal, FileNotExecutableGivesStatus126)
{
    const talv::test::TempFolder temp;
    const fs::path folder = temp.path();
    const fs::path plain = folder / "plain.txt";
    std::ofstream(plain) << "not a program\n";
    std::string output;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(talv::os::RunExternal({plain.string()}, output, false));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Running program failed with return code 32256\n");
}

TEST(RunExternal, ChildGetsOnlyTheStandardDescriptors)
{
    // A descriptor this process holds open (as the log file is) does not leak into the child.
    const talv::test::TempFolder temp;
    const int fd = open(temp.Write("held.txt", "x").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(dup2(fd, 57), 57);
    std::string output;
    ASSERT_TRUE(talv::os::RunExternal({"ls", "/proc/self/fd"}, output, false));
    close(57);
    close(fd);
    std::vector<std::string> fds;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        fds.push_back(line);
    // 0, 1, 2 and the descriptor ls opens to read the folder itself.
    EXPECT_EQ(fds.size(), 4u) << output;
    EXPECT_EQ(std::count(fds.begin(), fds.end(), "57"), 0) << output;
}

TEST(RunExternal, LargeOutputIsCollectedWhole)
{
    std::vector<std::string> args{g_Echo};
    std::string expected;
    for (int i = 0; i < 5000; ++i)
    {
        args.push_back("line " + std::to_string(i) + " of a long output, longer than any pipe buffer");
        expected += args.back() + "\n";
    }
    std::string output;
    ASSERT_TRUE(talv::os::RunExternal(args, output, false));
    EXPECT_EQ(output, expected);
}

// A program the run starts gets the signals as the shell would give them: SIGPIPE and SIGXFSZ, which
// this process ignores for itself, at their default action, nothing blocked, and a stop signal the
// caller ignored (SIGHUP under nohup) still ignored. Read from the program's own status.
TEST(RunExternal, TheProgramGetsTheSignalsAsTheShellWouldGiveThem)
{
    const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
    const auto oldSize = std::signal(SIGXFSZ, SIG_IGN);
    const auto oldHangUp = std::signal(SIGHUP, SIG_IGN);
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    std::string output;
    const bool ran = talv::os::RunExternal({"cat", "/proc/self/status"}, output, false);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    std::signal(SIGPIPE, oldPipe);
    std::signal(SIGXFSZ, oldSize);
    std::signal(SIGHUP, oldHangUp);
    ASSERT_TRUE(ran);
    std::istringstream lines(output);
    unsigned long long ignored = ~0ULL;
    unsigned long long blocked = ~0ULL;
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind("SigIgn:", 0) == 0)
            ignored = std::stoull(line.substr(7), nullptr, 16);
        if (line.rfind("SigBlk:", 0) == 0)
            blocked = std::stoull(line.substr(7), nullptr, 16);
    }
    EXPECT_EQ(ignored & ((1ULL << (SIGPIPE - 1)) | (1ULL << (SIGXFSZ - 1))), 0u) << output;
    EXPECT_NE(ignored & (1ULL << (SIGHUP - 1)), 0u) << output;
    EXPECT_EQ(blocked, 0u) << output;
}

TEST(FindProgram, SearchesOnlyAbsolutePathEntries)
{
    // A program of the same name in the working folder must not be found through an empty or
    // relative PATH entry; the one in the absolute entry is.
    const talv::test::TempFolder temp;
    const fs::path folder = temp.path();
    const fs::path decoy = folder / "echo_lines";
    fs::copy_file(g_Echo, decoy);
    const talv::test::ScopedWorkingFolder inFolder(folder);

    {
        ScopedEnv path("PATH", std::string("::.:bin:") + TALV_STANDIN_DIR);
        auto found = talv::os::FindProgram("echo_lines");
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, std::string(TALV_STANDIN_DIR) + "/echo_lines");
    }
    {
        ScopedEnv path("PATH", std::string(":.:") + folder.filename().string());
        EXPECT_FALSE(talv::os::FindProgram("echo_lines").has_value());
        std::string output;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(talv::os::RunExternal({"echo_lines", "hi"}, output, false));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Running program failed with return code 32512\n");
    }
    // A name with a folder part is taken as it is, relative names included.
    EXPECT_EQ(talv::os::FindProgram("./echo_lines"), std::optional<std::string>("./echo_lines"));
    EXPECT_FALSE(talv::os::FindProgram("").has_value());
}

TEST(OsServices, ComputerAndUserNames)
{
    // The user name comes first; without a login terminal it is the password database's name
    // of the effective user, and without an entry there the user's number.
    const auto [user, computer] = talv::os::GetComputerUserNames();
    char login[257] = {};
    std::string expectedUser;
    if (getlogin_r(login, sizeof(login) - 1) == 0)
        expectedUser = login;
    else if (const passwd* pw = getpwuid(geteuid()))
        expectedUser = pw->pw_name;
    else
        expectedUser = std::to_string(geteuid());
    EXPECT_EQ(user, expectedUser);

    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
    EXPECT_EQ(computer, std::string(host).substr(0, 64));
}

TEST(OsServices, ProgramFolderIsAbsoluteWhereverStarted)
{
    // The test program is built one folder above the stand-ins.
    const fs::path expected = fs::canonical(fs::path(TALV_STANDIN_DIR).parent_path());
    EXPECT_EQ(fs::path(talv::os::GetSharedLibraryLocation()), expected);
    const talv::test::ScopedWorkingFolder inRoot("/");
    EXPECT_EQ(fs::path(talv::os::GetSharedLibraryLocation()), expected);
}

TEST(OsServices, MemoryFigures)
{
    const std::uint64_t expected = static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) *
                                   static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    // sysinfo and sysconf read the same kernel figure; allow a page-rounding difference.
    EXPECT_NEAR(static_cast<double>(talv::os::TotalSystemMemory()), static_cast<double>(expected), 1 << 20);
    std::vector<char> block(64 << 20, 1); // touch 64 MB so the peak is at least that
    volatile char touched = block[block.size() / 2];
    EXPECT_EQ(touched, 1);
    EXPECT_GE(talv::os::GetMemoryUsedMB(), 64u);
}

TEST(OsServices, FixedAnswersOfThisBuild)
{
    EXPECT_TRUE(talv::os::Init());
    EXPECT_TRUE(talv::os::CheckMemory());
    EXPECT_EQ(talv::os::CpuInformation(), "Unknown CPU");
    {
        ScopedEnv display("DISPLAY", std::nullopt);
        EXPECT_FALSE(talv::os::CanRunGui());
    }
    {
        ScopedEnv display("DISPLAY", std::string(":0"));
        EXPECT_TRUE(talv::os::CanRunGui());
    }
}

TEST(CheckCuda, NeverReportsAGpu)
{
    talv::CheckCuda cuda;
    talv::CheckCuda::SetUsing(true);
    EXPECT_FALSE(talv::CheckCuda::Using());
    EXPECT_FALSE(talv::CheckCuda::CanUse());
    EXPECT_EQ(talv::CheckCuda::NumGpus(), 0u);
    EXPECT_TRUE(talv::CheckCuda::SetMaxGpus(4));
    talv::CheckCuda::SetMultiEmulate(true);
    EXPECT_FALSE(talv::CheckCuda::MultiEmulate());
    EXPECT_TRUE(talv::ShutdownCuda());
}

TEST(OpenWebsite, AddressIsOneArgumentAndResultIsTrue)
{
    // xdg-open is replaced by the recording stand-in through PATH; the address, shell characters
    // included, arrives as one argument and nothing runs it.
    const talv::test::TempFolder temp;
    const fs::path folder = temp.path();
    fs::create_symlink(std::string(TALV_STANDIN_DIR) + "/dialog_tool", folder / "xdg-open");
    const std::string marker = (folder / "created").string();
    const std::string address = "https://example.org/?a=1&b=$(touch " + marker + ")";
    {
        ScopedEnv path("PATH", folder.string());
        ScopedEnv log("TALV_DIALOG_LOG", (folder / "calls.txt").string());
        EXPECT_TRUE(talv::os::OpenWebsite(address));
    }
    std::ifstream calls(folder / "calls.txt");
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(calls, line))
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"xdg-open", address, "--end--"}));
    EXPECT_FALSE(fs::exists(marker));

    ScopedEnv none("PATH", std::string("/nonexistent"));
    EXPECT_TRUE(talv::os::OpenWebsite("https://example.org"));
}

// Colour sequences are for a terminal only, and never when NO_COLOR holds any text.
TEST(OsServices, ColoursOnlyOnATerminalWithoutNoColor)
{
    PseudoTerminal terminal;
    Pipe pipe;
    ASSERT_TRUE(terminal.Open() && pipe.Open());
    const int slave = terminal.Slave();
    const talv::test::TempFolder tmp;
    const int file = open((tmp / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(file, 0);

    struct SCase
    {
        int m_Fd;
        const char* m_What;
        std::optional<std::string> m_NoColor;
        bool m_Colours;
    };
    for (const SCase& c :
         {SCase{slave, "terminal", std::nullopt, true}, SCase{slave, "terminal", "", true},
          SCase{slave, "terminal", "1", false}, SCase{slave, "terminal", "no", false},
          SCase{pipe.WriteEnd(), "pipe", std::nullopt, false}, SCase{file, "file", std::nullopt, false}})
    {
        ScopedEnv noColor("NO_COLOR", c.m_NoColor);
        ScopedStdoutTo redirect(c.m_Fd);
        EXPECT_EQ(talv::os::CanUseFmtColors(), c.m_Colours)
            << c.m_What << ", NO_COLOR " << (c.m_NoColor ? "\"" + *c.m_NoColor + "\"" : "unset");
        // Whether it is a terminal does not depend on NO_COLOR.
        EXPECT_EQ(talv::os::StdoutIsTerminal(), c.m_Fd == slave) << c.m_What;
    }
    close(file);
}

TEST(RunExternal, TimeLimitEndsAProgramThatRunsOnAndKeepsWhatItPrinted)
{
    // The shell prints a line, then sleeps far past the half-second limit: it is killed and reaped.
    std::string output;
    bool timedOut = false;
    testing::internal::CaptureStdout();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(talv::os::RunExternal({"sh", "-c", "echo started; sleep 30"}, output, true, 0.5, timedOut));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(timedOut);
    EXPECT_EQ(output, "started\n");
    EXPECT_LT(seconds, 10.0);

    // A program that ends within its limit is not touched; a program that closes its output and runs on
    // is still ended at the limit.
    EXPECT_TRUE(talv::os::RunExternal({"sh", "-c", "echo quick"}, output, true, 30.0, timedOut));
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(output, "quick\n");
    EXPECT_FALSE(
        talv::os::RunExternal({"sh", "-c", "exec >/dev/null; sleep 30"}, output, true, 0.5, timedOut));
    EXPECT_TRUE(timedOut);
}

// How a run ended, in words a message can carry, and the working folder the child is given.
TEST(RunExternalIn, SaysHowTheProgramEndedAndRunsItInTheFolderGiven)
{
    talv::test::TempFolder tmp;
    const std::string notAProgram = (tmp.path() / "text").string();
    std::ofstream(notAProgram) << "no program here\n";
    fs::permissions(notAProgram, fs::perms::owner_all);
    const std::string sh = talv::os::FindProgram("sh").value_or("/bin/sh");
    struct SCase
    {
        const char* m_Label;
        std::vector<std::string> m_Args;
        bool m_bSucceeded;
        int m_Status;
        std::string m_Failure;
    };
    // Raw wait statuses: exit code c gives c * 256; a program that cannot start counts as 126 or 127.
    const std::vector<SCase> cases{
        {"exit 0", {g_Echo, "x"}, true, 0, ""},
        {"exit 3", {g_Echo, "--exit", "3"}, false, 3 * 256, "ended with exit status 3"},
        {"no program", {(tmp.path() / "none").string()}, false, 127 * 256, "was not found"},
        {"no valid program", {notAProgram}, false, 126 * 256, "could not be started (exec format error)"},
        {"killed", {sh, "-c", "kill -9 $$"}, false, 9, "was ended by signal 9 (Killed)"},
    };
    for (const SCase& c : cases)
    {
        std::string output = "unchanged";
        const talv::os::SExternalRun run = talv::os::RunExternalIn(c.m_Args, "", 0.0, output);
        EXPECT_EQ(run.m_bSucceeded, c.m_bSucceeded) << c.m_Label;
        EXPECT_EQ(run.m_Status, c.m_Status) << c.m_Label;
        EXPECT_EQ(run.m_Failure, c.m_Failure) << c.m_Label;
        EXPECT_FALSE(run.m_bTimedOut) << c.m_Label;
    }
    // A program ended by the soft CPU-time limit's signal is said as the limit (its status may carry the
    // mark of a core dump, which the system's settings decide).
    std::string limitedOutput;
    const talv::os::SExternalRun limited =
        talv::os::RunExternalIn({sh, "-c", "ulimit -c 0; kill -s XCPU $$"}, "", 0.0, limitedOutput);
    EXPECT_TRUE(WIFSIGNALED(limited.m_Status) && WTERMSIG(limited.m_Status) == SIGXCPU) << limited.m_Status;
    EXPECT_EQ(limited.m_Failure, "was ended by SIGXCPU (signal 24), the CPU-time limit");

    // The child works in the folder given; this process's working folder is unchanged.
    const fs::path here = fs::current_path();
    std::string output;
    const talv::os::SExternalRun run = talv::os::RunExternalIn({sh, "-c", "pwd"}, tmp.str(), 0.0, output);
    EXPECT_TRUE(run.m_bSucceeded);
    EXPECT_EQ(output, fs::canonical(tmp.path()).string() + "\n");
    EXPECT_EQ(fs::current_path(), here);
    // A folder that does not exist keeps the program from starting.
    const talv::os::SExternalRun missing =
        talv::os::RunExternalIn({sh, "-c", "true"}, (tmp.path() / "none").string(), 0.0, output);
    EXPECT_FALSE(missing.m_bSucceeded);
    EXPECT_EQ(missing.m_Failure, "could not be started (no such file or directory)");
}

TEST(WhyNotRunnable, NamesWhatKeepsAFileFromRunning)
{
    talv::test::TempFolder tmp;
    const fs::path plain = tmp.path() / "plain";
    std::ofstream(plain) << "x\n";
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory(tmp.path() / "folder");
    fs::create_symlink(g_Echo, tmp.path() / "link");
    EXPECT_EQ(talv::os::WhyNotRunnable(g_Echo), "");
    EXPECT_EQ(talv::os::WhyNotRunnable((tmp.path() / "link").string()), "") << "a link to a program runs it";
    EXPECT_EQ(talv::os::WhyNotRunnable(plain.string()), "has no run permission for this user");
    EXPECT_EQ(talv::os::WhyNotRunnable((tmp.path() / "folder").string()), "is a folder");
    EXPECT_EQ(talv::os::WhyNotRunnable("/dev/null"), "is not a regular file");
    EXPECT_EQ(talv::os::WhyNotRunnable((tmp.path() / "none").string()), "does not exist");
}

TEST(RunFolder, IsMadeHiddenBesideTheOutputAndRemovedWithWhatItHolds)
{
    talv::test::TempFolder tmp;
    std::string path;
    {
        const talv::os::RunFolder folder(tmp.str(), "survey", "bellhop");
        ASSERT_TRUE(folder.Made());
        path = folder.Path();
        EXPECT_EQ(fs::path(path).parent_path(), fs::absolute(tmp.path()));
        EXPECT_EQ(
            fs::path(path).filename().string().rfind(".survey.bellhop-" + std::to_string(getpid()) + "-", 0),
            0u)
            << path;
        const auto parts = talv::os::ParseOwnHiddenName(fs::path(path).filename().string());
        ASSERT_TRUE(parts);
        EXPECT_TRUE(talv::os::IsOwnHiddenName(*parts));
        std::ofstream(folder.File("run.env")) << "x\n";
        fs::create_symlink("/etc/passwd", folder.File("run.prt"));
        EXPECT_TRUE(folder.Holds("run.env"));
        EXPECT_FALSE(folder.Holds("run.prt")) << "a link is not a file the program made";
        EXPECT_FALSE(folder.Holds("run.shd"));
        // Two folders of one process for one name are two folders.
        const talv::os::RunFolder second(tmp.str(), "survey", "bellhop");
        EXPECT_NE(second.Path(), path);
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::exists("/etc/passwd"));
    EXPECT_TRUE(fs::is_empty(tmp.path()));
    // A folder that cannot be made is reported, not used.
    const talv::os::RunFolder missing((tmp.path() / "none").string(), "survey", "bellhop");
    EXPECT_FALSE(missing.Made());
}

namespace
{
// No descriptor free while the object lives: every open fails with EMFILE.
class NoDescriptorFree
{
public:
    NoDescriptorFree()
    {
        getrlimit(RLIMIT_NOFILE, &m_Before);
        const rlimit none{0, m_Before.rlim_max};
        setrlimit(RLIMIT_NOFILE, &none);
    }
    ~NoDescriptorFree() { setrlimit(RLIMIT_NOFILE, &m_Before); }
    NoDescriptorFree(const NoDescriptorFree&) = delete;
    NoDescriptorFree& operator=(const NoDescriptorFree&) = delete;

private:
    rlimit m_Before{};
};
} // namespace

// With no descriptor free the folder is not listed: the files it knows by name go, then the folder. What
// else is left in it keeps it, and the removal the system refuses is logged with its reason.
TEST(RunFolder, GoesWithNoDescriptorFreeAndSaysWhyWhenItCannot)
{
    talv::test::TempFolder tmp;
    for (const bool bStray : {false, true})
    {
        std::string path;
        talv::test::LogCapture log;
        {
            std::optional<talv::os::RunFolder> folder(std::in_place, tmp.str(), "survey", "bellhop");
            ASSERT_TRUE(folder->Made());
            path = folder->Path();
            std::ofstream(folder->File("run.env")) << "x\n";
            folder->Expect("run.prt");
            std::ofstream(fs::path(path) / "run.prt") << "report\n";
            if (bStray)
                std::ofstream(fs::path(path) / "fort.6") << "not named\n";
            const NoDescriptorFree none;
            folder.reset();
        }
        EXPECT_FALSE(fs::exists(fs::path(path) / "run.env")) << bStray;
        EXPECT_FALSE(fs::exists(fs::path(path) / "run.prt")) << bStray;
        EXPECT_EQ(fs::exists(path), bStray);
        if (bStray)
        {
            EXPECT_TRUE(log.HasWarning("Could not remove the working folder " + path +
                                       " of the outside program bellhop: too many open files (this process "
                                       "may open 0)"));
            fs::remove_all(path);
        }
        else
        {
            EXPECT_EQ(log.Count(talv::eLogType::Error), 0);
        }
    }
}

// An outside program runs in a process group of its own with the null device as standard input, and the
// end of its time limit ends every process of the group: a process it started in the background is
// gone too.
TEST(RunExternalIn, TheTimeLimitEndsEveryProcessTheProgramStarted)
{
    std::string output;
    const talv::os::SExternalRun where = talv::os::RunExternalIn(
        {"/bin/sh", "-c", "readlink /proc/self/fd/0; ps -o pgid= -p $$; echo $$"}, "", 0.0, output);
    ASSERT_TRUE(where.m_bSucceeded) << where.m_Failure;
    std::istringstream lines(output);
    std::string input;
    long group = 0;
    long shell = 0;
    lines >> input >> group >> shell;
    EXPECT_EQ(input, "/dev/null");
    EXPECT_EQ(group, shell); // the leader of its own group
    EXPECT_NE(group, static_cast<long>(getpgrp()));

    // The shell prints the number of a sleep it started, then waits on it past the limit.
    const talv::os::SExternalRun stopped =
        talv::os::RunExternalIn({"/bin/sh", "-c", "sleep 600 & echo $!; wait"}, "", 1.0, output);
    EXPECT_TRUE(stopped.m_bTimedOut);
    const pid_t sleeper = static_cast<pid_t>(std::stol(output));
    ASSERT_GT(sleeper, 0);
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i)
    {
        // Ended and, its parent gone, reaped by the system: or a zombie at the most.
        std::ifstream stat("/proc/" + std::to_string(sleeper) + "/stat");
        std::string pid;
        std::string name;
        std::string state;
        gone = !(stat >> pid >> name >> state) || state == "Z";
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(gone) << "the program's own child outlived its time limit";
}

// A hidden name tells its process apart from every other one, also one of the same number: a name of
// the number of a running process that started at another time is a leftover. The older form without a
// start time is read too.
TEST(HiddenNames, TellTheirProcessApartFromAnyOtherOfTheSameNumber)
{
    using talv::os::HiddenNameOwnerRuns;
    using talv::os::ParseOwnHiddenName;
    const std::string own = talv::os::OwnHiddenName("staves", "partial", ".h5");
    const auto parts = ParseOwnHiddenName(own);
    ASSERT_TRUE(parts) << own;
    EXPECT_EQ(parts->m_Stem, "staves");
    EXPECT_EQ(parts->m_What, "partial");
    EXPECT_EQ(parts->m_Process, static_cast<long>(getpid()));
    EXPECT_EQ(parts->m_Extension, ".h5");
    EXPECT_GT(parts->m_Start, 0u);
    EXPECT_EQ(parts->m_Random.size(), 8u);
    EXPECT_TRUE(HiddenNameOwnerRuns(*parts));
    EXPECT_NE(talv::os::OwnHiddenName("staves", "partial", ".h5"), own) << "names repeat within the process";

    // This process's number with another start time, or another random part: another process.
    talv::os::SOwnHiddenName other = *parts;
    other.m_Start += 1;
    EXPECT_FALSE(talv::os::IsOwnHiddenName(other));
    EXPECT_FALSE(HiddenNameOwnerRuns(other));
    other = *parts;
    other.m_Random = "00000000";
    EXPECT_FALSE(talv::os::IsOwnHiddenName(other));

    // The older form names the process only: its number decides.
    const auto older = ParseOwnHiddenName(".staves.partial-" + std::to_string(getpid()) + "-3.h5");
    ASSERT_TRUE(older);
    EXPECT_EQ(older->m_Start, 0u);
    EXPECT_EQ(older->m_Extension, ".h5");
    EXPECT_TRUE(HiddenNameOwnerRuns(*older));

    // A process that has ended.
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_FALSE(HiddenNameOwnerRuns(
        *ParseOwnHiddenName(".a.earlier-" + std::to_string(child) + "-12345-0a1b2c3d-1")));

    // A process that was killed and has ended, but that its parent has not collected yet: its number is
    // still taken, and it no longer runs. While it lived, stopped or not, it ran.
    const pid_t killed = fork();
    if (killed == 0)
    {
        pause();
        _exit(0);
    }
    ASSERT_GT(killed, 0);
    // The older form: the process's number decides.
    const std::string killedName = ".a.partial-" + std::to_string(killed) + "-1";
    EXPECT_TRUE(talv::os::ProcessRuns(killed));
    EXPECT_TRUE(HiddenNameOwnerRuns(*ParseOwnHiddenName(killedName)));
    ASSERT_EQ(kill(killed, SIGSTOP), 0);
    ASSERT_EQ(waitpid(killed, &status, WUNTRACED), killed);
    EXPECT_TRUE(talv::os::ProcessRuns(killed)) << "a stopped process is taken for one that ended";
    ASSERT_EQ(kill(killed, SIGKILL), 0);
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(killed), &info, WEXITED | WNOWAIT), 0);
    ASSERT_EQ(kill(killed, 0), 0) << "the killed process was collected already";
    EXPECT_FALSE(talv::os::ProcessRuns(killed));
    EXPECT_FALSE(HiddenNameOwnerRuns(*ParseOwnHiddenName(killedName)));
    waitpid(killed, &status, 0);

    for (const char* name :
         {".a.partial-12-x-1", ".a.partial-12-5-0a1b2c3-1", ".a.partial--1", "a.partial-1-1"})
        EXPECT_FALSE(ParseOwnHiddenName(name)) << name;
}
