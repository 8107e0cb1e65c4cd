// A run replaces an output only with a complete new file: beside earlier results of every output kind a
// run that fails after its set-up, one that is refused, and one that is killed mid-way leave every file
// that was there before byte for byte as it was, and no partial file (a killed run only its hidden
// partial files). An output named through a link is written where the link points, and the link stays.

#include "ProgramRunner.h"

#include "support/FifoGuard.h"
#include "support/FileSizeLimit.h"
#include "support/PartialFiles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using talv::test::BackgroundProgram;
using talv::test::Contains;
using talv::test::EditedExample;
using talv::test::IsPartialFile;
using talv::test::ReadWhole;
using talv::test::RunProgram;
using talv::test::TempFolder;

namespace
{

// Every file below the folder, by its relative name: the content of a file, the target of a link.
std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
    {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_symlink())
            files[name] = "link to " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            files[name] = ReadWhole(entry.path());
    }
    return files;
}

const std::string kArchive = "\nconfig = { archive = \"run.archive\"; };\n";

// A run that fails after its set-up beside earlier files of the outputs it names. It fails on its own
// (a shot that finds no eigenray) or on a full disc: no file may grow past the limit, which the log
// stays below and the failing output passes.
struct SEarlierCase
{
    const char* m_Name;
    const char* m_Example;
    std::vector<std::pair<std::string, std::string>> m_Edits;
    // The outputs given an earlier content before the run.
    std::vector<const char*> m_Earlier;
    std::optional<rlim_t> m_FullDisc;
    // The log's own name: written as the run goes, it is not compared.
    const char* m_Log;
};

const SEarlierCase kEarlierCases[] = {
    {"ray table and archive",
     "ray-trace.cfg",
     {{"log = {", kArchive + "log = {"}},
     {"ray-trace-rays.txt", "run.archive"},
     32768,
     "ray-trace.log"},
    {"eigenray table (no eigenray in the fan)",
     "eigenray.cfg",
     {{"angle_min = -30.0;", "angle_min = 20.0;"}, {"log = {", kArchive + "log = {"}},
     {"eigenrays.txt", "run.archive"},
     std::nullopt,
     "eigenray.log"},
    {"HDF5 time series and its eigenray tables (no eigenray in the fan)",
     "time-series.cfg",
     {{"angle_min = -45.0;", "angle_min = 40.0;"},
      {"write_eigenrays = false;", "write_eigenrays = true;"},
      {"log = {", kArchive + "log = {"}},
     {"time-series.h5", "Eigenrays-0-0.txt", "Eigenrays-1-0.txt", "run.archive"},
     std::nullopt,
     "time-series.log"},
    {"text time series and signal output (no eigenray in the fan)",
     "time-series.cfg",
     {{"angle_min = -45.0;", "angle_min = 40.0;"},
      {"file = \"time-series.h5\";", "file = \"series.txt\";"},
      {"signal = \"LFM\";", "signal = \"LFM\"; signal_output_file = \"signal.txt\";"}},
     {"series.txt", "signal.txt"},
     std::nullopt,
     "time-series.log"},
    {"text staves, signal output, beam pattern and height map",
     "imaging.cfg",
     {{"file = \"imaging-staves.h5\";", "file = \"staves.txt\";"},
      {"signal = \"LFM\";", "signal = \"LFM\"; signal_output_file = \"signal.txt\";"},
      {"model = \"Linear Rectangular\";",
       "model = \"Linear Rectangular\"; beampattern_output_file = \"bp.txt\";"},
      {"bathymetry = {", "bathymetry = { outfile = \"floor.txt\";"},
      {"log = {", kArchive + "log = {"}},
     {"staves.txt", "signal.txt", "bp.txt", "floor.txt", "run.archive"},
     32768,
     "imaging.log"},
    {"JSON staves",
     "imaging.cfg",
     {{"file = \"imaging-staves.h5\";", "file = \"staves.json\";"}},
     {"staves.json"},
     32768,
     "imaging.log"},
    // The stave file (8.8 MB) is finished and waits; the image (10.3 MB as text) fails in
    // post-processing. (The HDF5 image's earlier file: the killed run below.)
    {"HDF5 staves, image and archive",
     "imaging-sas.cfg",
     {{"output_file = \"image.h5\";", "output_file = \"image.txt\";"}, {"log = {", kArchive + "log = {"}},
     {"imaging-sas-staves.h5", "image.txt", "run.archive"},
     9961472,
     "imaging-sas.log"},
};

} // namespace

TEST(EarlierResults, AFailedRunLeavesEveryEarlierOutputAsItWas)
{
    for (const SEarlierCase& c : kEarlierCases)
    {
        SCOPED_TRACE(c.m_Name);
        TempFolder tmp;
        const std::string text = EditedExample(c.m_Example, c.m_Edits);
        ASSERT_FALSE(text.empty()) << "an edit does not match the example";
        tmp.Write("run.cfg", text);
        for (const char* name : c.m_Earlier)
            tmp.Write(name, std::string("earlier result of ") + name + "\n");
        const auto before = Snapshot(tmp.path());

        talv::test::SProgramResult run;
        {
            std::optional<talv::test::FileSizeLimit> full;
            if (c.m_FullDisc)
            {
                full.emplace(*c.m_FullDisc);
                ASSERT_TRUE(full->IsSet());
            }
            run = RunProgram({"run.cfg"}, tmp.path());
        }
        EXPECT_EQ(run.m_ExitCode, 4) << run.m_Stdout;

        auto after = Snapshot(tmp.path());
        const std::string log = after[c.m_Log];
        after.erase(c.m_Log);
        EXPECT_TRUE(Contains(log, "Running simulation failed")) << log;
        for (const auto& [name, content] : before)
        {
            ASSERT_TRUE(after.count(name) == 1) << name << " is gone";
            EXPECT_EQ(after[name], content) << name << " was changed";
        }
        for (const auto& [name, content] : after)
        {
            EXPECT_FALSE(IsPartialFile(name)) << name << " is left";
            EXPECT_TRUE(before.count(name) == 1) << name << " was made by the failed run";
        }
    }
}

// The time series of a user's link to an earlier result: a failed shot leaves the link and the file
// it points to; a shot that succeeds writes the new result where the link points, and the link stays.
TEST(EarlierResults, AnOutputNamedThroughALinkIsWrittenWhereItPoints)
{
    TempFolder tmp;
    fs::create_directory(tmp.path() / "keep");
    const std::string earlier = "an earlier result\n";
    tmp.Write("keep/old.h5", earlier);
    fs::create_symlink("keep/old.h5", tmp.path() / "time-series.h5");

    const std::string failing =
        EditedExample("time-series.cfg", {{"angle_min = -45.0;", "angle_min = 40.0;"}});
    ASSERT_FALSE(failing.empty());
    tmp.Write("run.cfg", failing);
    const auto failed = RunProgram({"run.cfg"}, tmp.path());
    EXPECT_EQ(failed.m_ExitCode, 4);
    EXPECT_TRUE(fs::is_symlink(tmp.path() / "time-series.h5"));
    EXPECT_EQ(ReadWhole(tmp.path() / "keep/old.h5"), earlier);
    EXPECT_TRUE(Contains(ReadWhole(tmp.path() / "time-series.log"),
                         "time-series.h5 was not written; the earlier file is kept"));

    tmp.Write("run.cfg", EditedExample("time-series.cfg", {}));
    const auto succeeded = RunProgram({"run.cfg"}, tmp.path());
    ASSERT_EQ(succeeded.m_ExitCode, 0) << ReadWhole(tmp.path() / "time-series.log");
    EXPECT_TRUE(fs::is_symlink(tmp.path() / "time-series.h5"));
    EXPECT_EQ(fs::read_symlink(tmp.path() / "time-series.h5"), fs::path("keep/old.h5"));
    // The HDF5 signature opens the new file.
    EXPECT_EQ(ReadWhole(tmp.path() / "keep/old.h5").substr(0, 8), std::string("\x89HDF\r\n\x1a\n", 8));
    for (const auto& [name, content] : Snapshot(tmp.path()))
        EXPECT_FALSE(IsPartialFile(name)) << name;
}

// An output that is a pipe, a device or a folder is refused at set-up naming its key, without being
// opened (a pipe would block) or replaced; the null device stays allowed as the log.
TEST(EarlierResults, AnOutputThatIsNotARegularFileIsRefused)
{
    const char* const notRegular =
        "is not a regular file (a pipe, a device or a socket); the run could not write it";
    struct SPipeCase
    {
        const char* m_Key;
        std::pair<std::string, std::string> m_Edit;
    };
    const SPipeCase pipes[] = {
        {"log.file", {"file = \"ray-trace.log\";", "file = \"pipe\";"}},
        {"output.file", {"file = \"ray-trace-rays.txt\";", "file = \"pipe\";"}},
        {"config.archive", {"log = {", "config = { archive = \"pipe\"; };\nlog = {"}},
    };
    for (const SPipeCase& c : pipes)
    {
        SCOPED_TRACE(c.m_Key);
        TempFolder tmp;
        const talv::test::FifoGuard pipe(tmp.path() / "pipe");
        ASSERT_TRUE(pipe.Made());
        const std::string text = EditedExample("ray-trace.cfg", {c.m_Edit});
        ASSERT_FALSE(text.empty());
        tmp.Write("run.cfg", text);
        const auto run = RunProgram({"run.cfg"}, tmp.path());
        EXPECT_EQ(run.m_ExitCode, 4);
        EXPECT_TRUE(Contains(run.m_Stdout, std::string("\"pipe\" ") + notRegular + " (" + c.m_Key + ")"))
            << run.m_Stdout;
        EXPECT_FALSE(pipe.Unblocked());
        EXPECT_TRUE(fs::is_fifo(tmp.path() / "pipe"));
    }
    {
        TempFolder tmp;
        tmp.Write("run.cfg", EditedExample("ray-trace.cfg",
                                           {{"file = \"ray-trace-rays.txt\";", "file = \"/dev/null\";"}}));
        const auto run = RunProgram({"run.cfg"}, tmp.path());
        EXPECT_EQ(run.m_ExitCode, 4);
        EXPECT_TRUE(Contains(run.m_Stdout, std::string("\"/dev/null\" ") + notRegular + " (output.file)"))
            << run.m_Stdout;
    }
    {
        // The log discarded on purpose: the run completes and writes its result.
        TempFolder tmp;
        tmp.Write("run.cfg",
                  EditedExample("ray-trace.cfg", {{"file = \"ray-trace.log\";", "file = \"/dev/null\";"}}));
        const auto run = RunProgram({"run.cfg"}, tmp.path());
        EXPECT_EQ(run.m_ExitCode, 0) << run.m_Stdout;
        EXPECT_TRUE(fs::is_regular_file(tmp.path() / "ray-trace-rays.txt"));
        EXPECT_TRUE(fs::is_character_file("/dev/null"));
    }
}

// A run killed while it pings (the stave file half written) leaves the earlier stave file and image as
// they were; only its hidden partial files remain.
TEST(EarlierResults, ARunKilledMidWayLeavesTheEarlierStavesAndImage)
{
    TempFolder tmp;
    const std::string text =
        EditedExample("imaging-sas.cfg", {{"file = \"imaging-sas-staves.h5\";", "file = \"staves.txt\";"},
                                          {"num_pings = 64;", "num_pings = 2000;"}});
    ASSERT_FALSE(text.empty());
    tmp.Write("run.cfg", text);
    tmp.Write("staves.txt", "the earlier staves\n");
    tmp.Write("image.h5", "the earlier image\n");
    const auto before = Snapshot(tmp.path());

    BackgroundProgram program({"run.cfg"}, tmp.path());
    ASSERT_TRUE(program.Started());
    // Until the stave file's partial file holds some pings (a guard against a run that never gets
    // there, not a measure of speed).
    const auto pinged = [&tmp]
    {
        for (const auto& entry : fs::directory_iterator(tmp.path()))
            if (IsPartialFile(entry.path()) && entry.path().extension() == ".txt" &&
                fs::file_size(entry.path()) > 100000)
                return true;
        return false;
    };
    for (int wait = 0; wait < 3000 && program.Running() && !pinged(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(pinged()) << "no pings were written";
    ASSERT_TRUE(program.Kill()) << "the run ended before it was killed";

    auto after = Snapshot(tmp.path());
    EXPECT_TRUE(Contains(after["imaging-sas.log"], "Pinged at"));
    after.erase("imaging-sas.log");
    for (const auto& [name, content] : before)
        EXPECT_EQ(after[name], content) << name << " was changed";
    std::size_t partial = 0;
    for (const auto& [name, content] : after)
    {
        if (before.count(name) == 1)
            continue;
        // What the killed run left: hidden partial files in the output's folder, named after it.
        EXPECT_TRUE(IsPartialFile(name)) << name;
        EXPECT_EQ(name.front(), '.') << name;
        EXPECT_EQ(name.rfind(".staves.partial-", 0) == 0 || name.rfind(".run.partial-", 0) == 0, true)
            << name;
        ++partial;
    }
    EXPECT_GE(partial, 1u);
}
