// A silent run (-s) whose allocation is refused at its first steps, before its own log opens (a library's
// start-up, the command line, the objects the end uses being made, the log made as -s is applied): every
// one of them, not a sample, ends in bounded time with exit code 100, the words and the failed-run line on
// standard error, nothing on standard output, and no log written over a file in the working folder. A run
// still going at its time limit is a failure: it gets a stop (SIGTERM), which must end it (143), and is then
// killed. A stop that came before the program's first instruction ends a run refused anywhere in its start
// with the stop's code, or with the shortage's where the refusal came first.

#include "AllocationRecord.h"
#include "FolderWatch.h"
#include "ProgramRunner.h"
#include "support/ExampleText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using talv::test::BackgroundProgram;
using talv::test::Contains;
using talv::test::EditedExample;
using talv::test::ReadWhole;
using talv::test::TempFolder;
using talv::test::WaitUntil;

// The words of a shortage, then the silent run's failed-run line, ending standard error.
const std::regex
    kBothLines(R"re(Error! Out of memory[^\n]*\nTALVORIN - the run failed \(exit code 100\)\n$)re");

// Every allocation up to here is refused in turn: past the making of everything the end uses (the
// console's state and writers, the stop's state and the log, all made as main begins, about 110 allocations
// in: the program records where) and the command line's first steps. TALV_EARLY_SWEEP_LAST (a count) sweeps
// a wider start, by hand.
constexpr std::uint64_t kEveryUpTo = 150;
// How long a run refused at its start may take: it ends in well under a second; a run still going then
// hangs.
constexpr int kTimeLimit = 30;

struct SEnded
{
    /// The exit code; -1 when the run ended by a signal, or not by its time limit.
    int m_ExitCode = -1;
    /// The run was still going at its time limit.
    bool m_bHung = false;
    /// A hung run's exit code after the stop sent it then; -1 when the stop did not end it.
    int m_CodeAfterStop = -1;
    std::string m_Stdout;
    std::string m_Stderr;
};

// Runs `talvorin_refusing -s run.cfg` in `folder` refusing allocation `k`, its counts kept in `record`; with
// `bStopFirst`, a SIGTERM is pending from before the program's first instruction (the caller blocked it and
// raised it, as a caller that stops the run at once hands it over).
SEnded RunRefused(const fs::path& folder, const fs::path& record, std::uint64_t k, bool bStopFirst)
{
    const fs::path out = folder.string() + ".stdout";
    const fs::path err = folder.string() + ".stderr";
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    SEnded ended;
    {
        BackgroundProgram run({TALV_REFUSING_PROGRAM, "-s", "run.cfg"}, folder, outFd, err,
                              [k, &record, bStopFirst]()
                              {
                                  setenv("TALV_REFUSE_ALLOCATION", std::to_string(k).c_str(), 1);
                                  setenv("TALV_ALLOCATION_RECORD", record.c_str(), 1);
                                  unsetenv("DISPLAY");
                                  unsetenv("TALVORIN_FOLDER");
                                  if (bStopFirst)
                                  {
                                      sigset_t term;
                                      sigemptyset(&term);
                                      sigaddset(&term, SIGTERM);
                                      pthread_sigmask(SIG_BLOCK, &term, nullptr);
                                      raise(SIGTERM);
                                  }
                              });
        if (outFd >= 0)
            close(outFd);
        const pid_t pid = run.Pid();
        ended.m_bHung = !WaitUntil([&run]() { return !run.Running(); }, kTimeLimit, 2);
        if (ended.m_bHung)
        {
            kill(pid, SIGTERM);
            if (WaitUntil([&run]() { return !run.Running(); }, 5, 5))
            {
                const int status = run.Wait();
                ended.m_CodeAfterStop = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            run.Kill();
        }
        else
        {
            const int status = run.Wait();
            ended.m_ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    }
    ended.m_Stdout = ReadWhole(out);
    ended.m_Stderr = ReadWhole(err);
    fs::remove(out);
    fs::remove(err);
    return ended;
}

std::uint64_t SweptUpTo()
{
    const char* given = std::getenv("TALV_EARLY_SWEEP_LAST");
    return given != nullptr ? std::strtoull(given, nullptr, 10) : kEveryUpTo;
}

} // namespace

// Every one of the start's allocations refused: each refusal ends 100 with both lines on standard error, in
// bounded time, and another run's TALVLogFile.txt in the working folder is kept byte for byte.
TEST(EarlyRefusal, EveryRefusalAtTheStartEndsInTimeWithBothLinesAndWritesNoLogOverAnother)
{
    const std::string config = EditedExample("ray-trace.cfg", {});
    ASSERT_FALSE(config.empty());
    const std::string otherLog = "12:00:00 | another run's log\n";
    TempFolder tmp;
    const fs::path folder = tmp.path() / "run";
    fs::create_directories(folder);
    std::ofstream(folder / "run.cfg", std::ios::binary) << config;
    const fs::path record = tmp.path() / "allocations.bin";
    std::vector<std::uint64_t> ks;
    for (std::uint64_t k = 1; k <= SweptUpTo(); ++k)
        ks.push_back(k);
    std::vector<std::uint64_t> hung;
    talv::test::ForEachRefusal(
        ks, record, talv::test::eCounted::Any,
        [&](std::uint64_t k)
        {
            std::ofstream(folder / "TALVLogFile.txt", std::ios::binary | std::ios::trunc) << otherLog;
            return RunRefused(folder, record, k, false);
        },
        [&](std::uint64_t k, const SEnded& run, bool bMet)
        {
            if (run.m_bHung)
            {
                hung.push_back(k);
                ADD_FAILURE() << "still going after " << kTimeLimit << " s; a stop then ended it with "
                              << run.m_CodeAfterStop << " (143 expected)\n"
                              << run.m_Stderr;
                return;
            }
            // Not met (a nothrow allocation, or none refused): its caller goes on by design.
            if (!bMet)
                return;
            EXPECT_EQ(run.m_ExitCode, 100) << run.m_Stderr;
            EXPECT_TRUE(std::regex_search(run.m_Stderr, kBothLines)) << run.m_Stderr;
            EXPECT_FALSE(Contains(run.m_Stdout, "Out of memory")) << run.m_Stdout;
            EXPECT_EQ(ReadWhole(folder / "TALVLogFile.txt"), otherLog);
        });
    EXPECT_TRUE(hung.empty()) << hung.size() << " runs hung, the first at allocation "
                              << (hung.empty() ? 0 : hung.front());
    // The sweep reached past the making of everything the end uses: the last run, refused at the sweep's
    // last allocation, had made them all before it.
    const std::uint64_t made = talv::test::ReadAllocationRecord(record).m_StartMade;
    EXPECT_NE(made, 0u) << "the sweep's last refusal came before the start made everything the end uses";
    EXPECT_LT(made, SweptUpTo());
}

// A stop pending from before the first instruction and a refusal anywhere in the start: the run ends in
// bounded time, by the stop (143, its words on standard error) or, where the refusal came first, as out of
// memory (100, its words).
TEST(EarlyRefusal, AStopSentToARunRefusedAtItsStartEndsIt)
{
    const std::string config = EditedExample("ray-trace.cfg", {});
    ASSERT_FALSE(config.empty());
    TempFolder tmp;
    const fs::path folder = tmp.path() / "run";
    fs::create_directories(folder);
    std::ofstream(folder / "run.cfg", std::ios::binary) << config;
    const fs::path record = tmp.path() / "allocations.bin";
    for (std::uint64_t k = 1; k <= SweptUpTo(); k += 10)
    {
        SCOPED_TRACE("allocation " + std::to_string(k) + " refused, a stop pending");
        const SEnded run = RunRefused(folder, record, k, true);
        ASSERT_FALSE(run.m_bHung) << "still going after " << kTimeLimit << " s\n" << run.m_Stderr;
        if (run.m_ExitCode == 143)
            EXPECT_TRUE(Contains(run.m_Stderr, "SIGTERM")) << run.m_Stderr;
        else
        {
            EXPECT_EQ(run.m_ExitCode, 100) << run.m_Stderr;
            EXPECT_TRUE(std::regex_search(run.m_Stderr, kBothLines)) << run.m_Stderr;
        }
    }
}
