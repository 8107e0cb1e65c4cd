// A run under a file-size limit (`ulimit -f`, a scheduler's limit on the files a job writes) says which
// file met it and the limit, as the system gave it: the log, the stave file, the sonar image, the ray
// table and the time series (HDF5 and text) each meet it in one row. Each run ends with exit code 4, says
// the failure once, never guesses "(a full disc?)", leaves nothing hidden and keeps every earlier output
// byte for byte; the HDF5 library says nothing of its own on standard error.

#include "FolderWatch.h"
#include "ProgramRunner.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace fs = std::filesystem;

namespace filesize
{

using talv::test::Contains;
using talv::test::CountOf;
using talv::test::EditedExample;
using talv::test::ReadWhole;
using talv::test::Started;
using talv::test::TempFolder;

struct SSizeLimitRow
{
    const char* m_Label;
    // The configuration run, as run.cfg; empty when an edit did not match the example.
    std::string m_Config;
    // The limit, in KiB.
    rlim_t m_KiB;
    // The words that name the file, on the line that gives the limit as the reason.
    std::string m_Words;
    // The log the configuration names.
    std::string m_Log;
    // The outputs of the run, present from an earlier run.
    std::vector<std::string> m_Outputs;
};

// The line of `text` that holds `part`; empty when none does.
std::string LineWith(const std::string& text, const std::string& part)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (Contains(line, part))
            return line;
    return {};
}

// The lines of standard error that are not the program's own words: a library's report would be one.
std::vector<std::string> ForeignLines(const std::string& err)
{
    std::vector<std::string> foreign;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
    {
        bool bOwn = false;
        for (const char* prefix : {"TALVORIN - ", "Log - ", "Error! ", "Warning: "})
            bOwn = bOwn || line.rfind(prefix, 0) == 0;
        if (!bOwn)
            foreign.push_back(line);
    }
    return foreign;
}

} // namespace filesize

TEST(FileSizeLimit, TheFileThatMetTheLimitIsNamedWithTheLimit)
{
    using namespace filesize;
    const std::string sas = EditedExample("imaging-sas.cfg", {{"num_pings = 64;", "num_pings = 8;"}});
    const std::string series = EditedExample("time-series.cfg");
    const std::vector<SSizeLimitRow> rows = {
        // The log grows past the limit as the run goes on: the rest of the run is said on the console.
        {"the log",
         sas,
         4,
         std::string("Log - writing the log file %/imaging-sas.log failed"),
         "imaging-sas.log",
         {"imaging-sas-staves.h5", "image.h5"}},
        {"the stave file",
         sas,
         58,
         "(writing imaging-sas-staves.h5)",
         "imaging-sas.log",
         {"imaging-sas-staves.h5", "image.h5"}},
        // No stave file: the image is the one output that meets the limit.
        {"the sonar image",
         EditedExample("imaging-sas.cfg", {{"num_pings = 64;", "num_pings = 8;"},
                                           {"file = \"imaging-sas-staves.h5\";", "file = \"none\";"}}),
         58,
         "(writing image.h5)",
         "imaging-sas.log",
         {"image.h5"}},
        {"the ray table",
         EditedExample("ray-trace.cfg"),
         16,
         "Geometric propagation - Could not write ray trajectory file ray-trace-rays.txt",
         "ray-trace.log",
         {"ray-trace-rays.txt"}},
        {"the time series (HDF5)",
         series,
         16,
         "(writing time-series.h5)",
         "time-series.log",
         {"time-series.h5"}},
        {"the time series (text)",
         EditedExample("time-series.cfg", {{"file = \"time-series.h5\";", "file = \"time-series.txt\";"}}),
         16,
         "to the output file time-series.txt",
         "time-series.log",
         {"time-series.txt"}},
    };
    for (const SSizeLimitRow& row : rows)
    {
        SCOPED_TRACE(row.m_Label);
        ASSERT_FALSE(row.m_Config.empty()) << "an edit does not match the example";
        TempFolder tmp;
        tmp.Write("run.cfg", row.m_Config);
        for (const std::string& output : row.m_Outputs)
            tmp.Write(output, "earlier " + output + "\n");
        const auto before = talv::test::FolderSnapshot(tmp.path());
        const rlim_t bytes = row.m_KiB * 1024;
        // As a shell's `ulimit -f` leaves it: the limit, and SIGXFSZ at its default action.
        Started limited({TALV_PROGRAM, "-s", "run.cfg"}, tmp.path(), -1,
                        [bytes]()
                        {
                            std::signal(SIGXFSZ, SIG_DFL);
                            const rlimit limit{bytes, bytes};
                            setrlimit(RLIMIT_FSIZE, &limit);
                        });
        EXPECT_EQ(limited.ExitCode(), 4);
        const std::string err = limited.Stderr();
        const std::string said = ReadWhole(tmp.path() / row.m_Log) + err;
        // The file's own words, with the system's reason after them on the same line.
        std::string words = row.m_Words;
        if (const std::size_t at = words.find('%'); at != std::string::npos)
            words.replace(at, 1, fs::canonical(tmp.path()).string());
        const std::string line = LineWith(said, words);
        EXPECT_TRUE(
            Contains(line, ": file too large (the file-size limit is " + std::to_string(row.m_KiB) + " KiB)"))
            << "'" << line << "' in\n"
            << said;
        EXPECT_EQ(CountOf(said, words), 1u) << said;
        EXPECT_FALSE(Contains(said, "a full disc?")) << said;
        EXPECT_EQ(ForeignLines(err), std::vector<std::string>()) << err;
        EXPECT_EQ(talv::test::HiddenEntries(tmp.path()), std::vector<std::string>());
        auto after = talv::test::FolderSnapshot(tmp.path());
        after.erase(row.m_Log);
        EXPECT_EQ(talv::test::ChangedFiles(before, after), "");
    }
}
