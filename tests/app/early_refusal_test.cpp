// A silent run (-s) whose allocation is refused at its first steps, before its own log opens (a library's
// start-up, the command line, the log being made as -s is applied): the words and the failed-run line on
// standard error, nothing on standard output, and no log written over a file in the working folder.

#include "ProgramRunner.h"
#include "support/ExampleText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace
{

namespace fs = std::filesystem;
using talv::test::Contains;
using talv::test::EditedExample;
using talv::test::ReadWhole;
using talv::test::RunCommand;
using talv::test::SProgramResult;
using talv::test::TempFolder;

// The words of a shortage, then the silent run's failed-run line, ending standard error.
const std::regex
    kBothLines(R"re(Error! Out of memory[^\n]*\nTALVORIN - the run failed \(exit code 100\)\n$)re");

// The allocations counted and the one refused (0: none), as the refusing allocator keeps them.
std::uint64_t RefusedAt(const fs::path& record)
{
    std::uint64_t numbers[2] = {};
    std::ifstream in(record, std::ios::binary);
    in.read(reinterpret_cast<char*>(numbers), sizeof(numbers));
    return in ? numbers[1] : 0;
}

} // namespace

// The k-th allocation refused for k spread over the program's start (its libraries' start-up, main, the
// command line, the log made silent): each refusal ends 100 with both lines on standard error, and
// another run's TALVLogFile.txt in the working folder is kept byte for byte.
TEST(EarlyRefusal, ASilentRunRefusedAtItsFirstStepsSaysBothLinesAndWritesNoLogOverAnother)
{
    const std::string config = EditedExample("ray-trace.cfg", {});
    ASSERT_FALSE(config.empty());
    const std::string otherLog = "12:00:00 | another run's log\n";
    for (const std::uint64_t k : {1, 3, 10, 30, 100, 300, 1000})
    {
        SCOPED_TRACE("allocation " + std::to_string(k) + " refused");
        TempFolder tmp;
        tmp.Write("run.cfg", config);
        tmp.Write("TALVLogFile.txt", otherLog);
        const fs::path record = tmp.path() / "allocations.bin";
        const SProgramResult run = RunCommand(
            {TALV_REFUSING_PROGRAM, "-s", "run.cfg"}, tmp.path(),
            {{"TALV_REFUSE_ALLOCATION", std::to_string(k)}, {"TALV_ALLOCATION_RECORD", record.string()}});
        if (RefusedAt(record) == 0)
        {
            // A nothrow allocation, counted and never refused: its caller goes on by design.
            EXPECT_EQ(run.m_ExitCode, 0) << run.m_Stderr;
            continue;
        }
        EXPECT_EQ(run.m_ExitCode, 100) << run.m_Stderr;
        EXPECT_TRUE(std::regex_search(run.m_Stderr, kBothLines)) << run.m_Stderr;
        EXPECT_FALSE(Contains(run.m_Stdout, "Out of memory")) << run.m_Stdout;
        EXPECT_EQ(ReadWhole(tmp.path() / "TALVLogFile.txt"), otherLog);
    }
}
