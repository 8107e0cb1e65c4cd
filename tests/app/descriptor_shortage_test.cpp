// A run with too few descriptors (`ulimit -n`) says which file the system refused and why, ends with exit
// code 4, and leaves nothing behind: no partial file, no run folder of an outside program, every earlier
// output as it was. One table of runs: the SAS example, a time series written as text, a ray trace and a
// Bellhop run under 6, a Bellhop run whose pipe is refused under 7, a run whose log cannot be opened under
// 5 (no log file left) and a run whose configuration cannot even be read under 4.

#include "BellhopFolder.h"
#include "FolderWatch.h"
#include "ProgramRunner.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;
using talv::test::Contains;
using talv::test::ReadWhole;
using talv::test::Started;
using talv::test::TempFolder;

namespace
{

std::string Example(const char* name)
{
    return ReadWhole(fs::path(TALV_SOURCE_DIR) / "examples" / name);
}

struct SRow
{
    const char* m_Label;
    // The configuration run, as run.cfg; empty when an edit did not match the example.
    std::string m_Config;
    // The descriptors the process may open.
    rlim_t m_Files;
    // The words of the refusal, before the system's reason.
    std::string m_Words;
    // The log the configuration names, where the words are looked for besides standard error.
    std::string m_Log;
    // The earlier outputs the folder holds before the run.
    std::vector<std::string> m_Outputs;
    bool m_bBellhop = false;
};

} // namespace

TEST(DescriptorShortage, TheRefusedFileIsNamedWithTheReasonAndNothingIsLeft)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer build cannot run with 4 to 6 descriptors: its own checks need more";
#endif
    const talv::test::SBellhopFolder bellhop;
    const std::vector<SRow> rows = {
        {"SAS example, its stave file",
         talv::test::EditedExample("imaging-sas.cfg", {{"num_pings = 64;", "num_pings = 2;"}}),
         6,
         "HDF5 output - imaging-sas-staves.h5 could not be created",
         "imaging-sas.log",
         {"imaging-sas-staves.h5", "image.h5"}},
        // The time series names its own part, not the imaging run's whose open it shares.
        {"time series, its text output",
         talv::test::EditedExample("time-series.cfg",
                                   {{"file = \"time-series.h5\";", "file = \"time-series.txt\";"}}),
         6,
         "Time series - Could not open output file time-series.txt",
         "time-series.log",
         {"time-series.txt"}},
        {"ray trace, its ray table",
         Example("ray-trace.cfg"),
         6,
         "Geometric propagation - Could not open ray trajectory file ray-trace-rays.txt",
         "ray-trace.log",
         {"ray-trace-rays.txt"}},
        {"Bellhop run, its inputs",
         Example("tl-bellhop.cfg"),
         6,
         "Could not create Bellhop file ",
         "tl-bellhop.log",
         {"tl-bellhop.shd"},
         true},
        {"Bellhop run, its pipe",
         Example("tl-bellhop.cfg"),
         7,
         "bellhop.exe could not be started (no pipe could be made",
         "tl-bellhop.log",
         {"tl-bellhop.shd"},
         true},
        // The log itself refused: no log file is left, not even an empty one.
        {"any run, its log",
         Example("ray-trace.cfg"),
         5,
         "Log - the log file \"ray-trace.log\" cannot be opened for writing",
         "",
         {"ray-trace-rays.txt"}},
        // Not even the configuration can be read: no wrong input, so 4, not 2.
        {"any run, its configuration",
         Example("ray-trace.cfg"),
         4,
         "Configuration file - I/O error while reading file ",
         "",
         {"ray-trace-rays.txt"}},
    };
    for (const SRow& row : rows)
    {
        ASSERT_FALSE(row.m_Config.empty()) << row.m_Label << ": an edit does not match the example";
        TempFolder tmp;
        tmp.Write("run.cfg", row.m_Config);
        for (const std::string& output : row.m_Outputs)
            tmp.Write(output, "earlier " + output + "\n");
        const auto before = talv::test::FolderSnapshot(tmp.path());
        const std::string bin = bellhop.m_Bin.str();
        const rlim_t files = row.m_Files;
        const bool bBellhop = row.m_bBellhop;
        Started launched({TALV_PROGRAM, "-s", "run.cfg"}, tmp.path(), -1,
                         [files, bBellhop, &bin]()
                         {
                             // Only the three standard streams stay open: the limit alone decides.
                             for (int fd = 3; fd < 1024; ++fd)
                                 close(fd);
                             if (bBellhop)
                                 setenv("BELLHOP_PATH", bin.c_str(), 1);
                             const rlimit limit{files, files};
                             setrlimit(RLIMIT_NOFILE, &limit);
                         });
        EXPECT_EQ(launched.ExitCode(), 4) << row.m_Label;
        std::string err = launched.Stderr();
        if (!row.m_Log.empty() && fs::exists(tmp.path() / row.m_Log))
            err += ReadWhole(tmp.path() / row.m_Log);
        const std::string reason =
            ": too many open files (this process may open " + std::to_string(files) + ")";
        const std::size_t words = err.find(row.m_Words);
        std::string listing;
        for (const auto& entry : fs::directory_iterator(tmp.path()))
            listing += entry.path().filename().string() + " ";
        ASSERT_NE(words, std::string::npos) << row.m_Label << "\n" << err << listing;
        const std::size_t end = err.find('\n', words);
        const std::string line =
            err.substr(words, end == std::string::npos ? std::string::npos : end - words);
        EXPECT_TRUE(Contains(line, reason)) << row.m_Label << "\n" << err;
        EXPECT_EQ(talv::test::HiddenEntries(tmp.path()), std::vector<std::string>()) << row.m_Label;
        auto after = talv::test::FolderSnapshot(tmp.path());
        after.erase(row.m_Log);
        EXPECT_EQ(talv::test::ChangedFiles(before, after), "") << row.m_Label;
    }
}
