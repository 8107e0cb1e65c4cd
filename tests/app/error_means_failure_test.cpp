// An "Error!" entry in a run's log means the run failed: every shipped example, every example block of
// the configuration reference and a table of configurations at the edges of the ranges the reference
// states either ends 0 with no error logged, or fails with its error said. The runs are small (a few
// pings) and run a few at a time.

#include "FolderWatch.h"
#include "ProgramRunner.h"
#include "support/OutsidePrograms.h"
#include "support/ReferenceBlocks.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using talv::test::BackgroundProgram;
using talv::test::Contains;
using talv::test::EditedExample;
using talv::test::EnvChanges;
using talv::test::ExampleEdits;
using talv::test::ReadWhole;
using talv::test::RunProgram;
using talv::test::TempFolder;

namespace error_sweep
{

// One run: the files written into its folder, the configuration named on the command line among them.
struct SSweepRun
{
    std::string m_Name;
    std::string m_Config;
    std::map<std::string, std::string> m_Files;
    EnvChanges m_Env;
};

struct SSweepOutcome
{
    int m_ExitCode = -1;
    std::string m_Log;
};

// Every log file the run left in its folder (each configuration may name its own), joined.
std::string SweepLogs(const fs::path& folder)
{
    std::string logs;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".log" || entry.path().filename() == "TALVLogFile.txt")
            logs += ReadWhole(entry.path());
    return logs;
}

// Runs every run, a few at a time (the program's own threads share the machine), and gives their
// outcomes in order. A run whose files cannot be written (an edit that no longer matches its example)
// has exit code -1 and an empty log.
std::vector<SSweepOutcome> RunAll(const std::vector<SSweepRun>& runs)
{
    constexpr std::size_t kAtOnce = 3;
    std::vector<SSweepOutcome> outcomes(runs.size());
    std::vector<std::unique_ptr<TempFolder>> folders(runs.size());
    std::vector<std::unique_ptr<BackgroundProgram>> programs(runs.size());
    const auto finish = [&](std::size_t i)
    {
        if (!programs[i])
            return;
        const int status = programs[i]->Wait();
        outcomes[i].m_ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcomes[i].m_Log = SweepLogs(folders[i]->path());
        programs[i].reset();
        folders[i].reset();
    };
    for (std::size_t i = 0; i < runs.size(); ++i)
    {
        if (i >= kAtOnce)
            finish(i - kAtOnce);
        folders[i] = std::make_unique<TempFolder>();
        std::map<std::string, std::string> files = runs[i].m_Files;
        files.emplace("run.cfg", runs[i].m_Config);
        bool bWritten = true;
        for (const auto& [name, text] : files)
            bWritten = bWritten && !text.empty();
        if (!bWritten)
            continue;
        for (const auto& [name, text] : files)
        {
            fs::create_directories((folders[i]->path() / name).parent_path());
            folders[i]->Write(name, text);
        }
        programs[i] = std::make_unique<BackgroundProgram>(std::vector<std::string>{"-s", "run.cfg"},
                                                          folders[i]->path(), runs[i].m_Env);
    }
    for (std::size_t i = runs.size() > kAtOnce ? runs.size() - kAtOnce : 0; i < runs.size(); ++i)
        finish(i);
    return outcomes;
}

// The check every run must pass: it ran, and an error in its log goes with a failed run.
void ExpectNoErrorInASuccess(const SSweepRun& run, const SSweepOutcome& outcome)
{
    ASSERT_NE(outcome.m_ExitCode, -1) << run.m_Name << ": the run could not be made or did not end by itself";
    EXPECT_FALSE(outcome.m_ExitCode == 0 && Contains(outcome.m_Log, "Error!"))
        << run.m_Name << " ended 0 with an error in its log:\n"
        << outcome.m_Log;
    if (outcome.m_ExitCode != 0)
    {
        EXPECT_TRUE(Contains(outcome.m_Log, "Error!")) << run.m_Name << " failed without saying why:\n"
                                                       << outcome.m_Log;
    }
}

// The Bellhop the runs start: the real one where it is built, else the stand-in of the same name.
class SweepBellhop
{
public:
    SweepBellhop()
    {
        m_Folder = talv::test::OutsideProgramFolder("bellhop.exe");
        if (m_Folder.empty())
        {
            fs::create_symlink(fs::path(TALV_STANDIN_DIR) / "bellhop", m_StandIn.path() / "bellhop.exe");
            m_Folder = m_StandIn.path();
        }
    }
    EnvChanges Env() const { return {{"BELLHOP_PATH", m_Folder.string()}}; }

private:
    TempFolder m_StandIn;
    fs::path m_Folder;
};

// The ping counts each example is cut to, so that the sweep stays small.
const std::map<std::string, ExampleEdits> kFewerPings = {
    {"imaging.cfg", {{"num_pings = 8;", "num_pings = 2;"}}},
    {"imaging-sas.cfg", {{"num_pings = 64;", "num_pings = 4;"}}},
};

// The edges run one ping of the imaging example (the least count a run takes) and two of the SAS one.
const std::map<std::string, ExampleEdits> kEdgePings = {
    {"imaging.cfg", {{"num_pings = 8;", "num_pings = 1;"}}},
    {"imaging-sas.cfg", {{"num_pings = 64;", "num_pings = 2;"}}},
};

SSweepRun ExampleRun(const std::string& name, const ExampleEdits& edits, const EnvChanges& env = {},
                     const std::map<std::string, ExampleEdits>& pings = kFewerPings)
{
    ExampleEdits all;
    if (const auto fewer = pings.find(name); fewer != pings.end())
        all = fewer->second;
    all.insert(all.end(), edits.begin(), edits.end());
    return {name, EditedExample(name, all), {}, env};
}

// A configuration at an edge of a stated range, and what the reference says of it: taken (ends 0) or
// refused at set-up (ends 4, before the set-up completes) with words that name the key and the bound.
// The most pings, a million, is a long run rather than a small one: the count beyond it is refused in
// the set-up bounds table, and every imaging row here runs the least, one.
struct SSweepEdge
{
    const char* m_Name;
    const char* m_Example;
    ExampleEdits m_Edits;
    int m_ExitCode;
    std::vector<const char*> m_Said;
    std::map<std::string, std::string> m_Files;
};

const std::vector<SSweepEdge>& EdgeTable()
{
    const char* const imaging = "imaging.cfg";
    const char* const sas = "imaging-sas.cfg";
    const char* const series = "time-series.cfg";
    const char* const rays = "ray-trace.cfg";
    static const std::vector<SSweepEdge> table = {
        // The calc group: the thread count from one to its most.
        {"calc.num_threads 1", imaging, {{"num_threads = 2;", "num_threads = 1;"}}, 0, {}, {}},
        {"calc.num_threads 128", imaging, {{"num_threads = 2;", "num_threads = 128;"}}, 0, {}, {}},
        // The water: sound speed at both ends of its range.
        {"environment.ssp.ssp 100",
         imaging,
         {{"ssp = { ssp = 1500.0; };", "ssp = { ssp = 100.0; };"}},
         0,
         {},
         {}},
        {"environment.ssp.ssp 10000",
         imaging,
         {{"ssp = { ssp = 1500.0; };", "ssp = { ssp = 10000.0; };"}},
         0,
         {},
         {}},
        // The sea surface with its reverberation on (the sea floor's off, a short window, to keep it
        // small), and the ambient noise keys in the time series, which adds the noise.
        {"environment.surface.wind 0, surface reverberation",
         imaging,
         {{"bottom_reverb = true;", "bottom_reverb = false;"},
          {"surface_reverb = false;", "surface_reverb = true;"},
          {"wind = 3.0;", "wind = 0.0;"},
          {"range_max = 40.0;", "range_max = 15.0;"}},
         0,
         {},
         {}},
        {"environment.surface.wind 100, surface reverberation",
         imaging,
         {{"bottom_reverb = true;", "bottom_reverb = false;"},
          {"surface_reverb = false;", "surface_reverb = true;"},
          {"wind = 3.0;", "wind = 100.0;"},
          {"range_max = 40.0;", "range_max = 15.0;"}},
         0,
         {},
         {}},
        {"wind 0, rain_rate 0, temp_diff -50, noise",
         series,
         {{"wind = 5.0;", "wind = 0.0; rain_rate = 0.0; temp_diff = -50.0;"}},
         0,
         {},
         {}},
        {"wind 100, rain_rate 500, temp_diff 50, noise",
         series,
         {{"wind = 5.0;", "wind = 100.0; rain_rate = 500.0; temp_diff = 50.0;"}},
         0,
         {},
         {}},
        // Propagation: the whole launch fan, and the listening window from 0 and from its least above 0.
        {"propagation.angle_min -90, angle_max 90",
         imaging,
         {{"angle_min = -89.0;", "angle_min = -90.0;"}, {"angle_max = 89.0;", "angle_max = 90.0;"}},
         0,
         {},
         {}},
        {"propagation.range_min 0", imaging, {{"range_min = 5.0;", "range_min = 0.0;"}}, 0, {}, {}},
        {"propagation.range_min 0.001", imaging, {{"range_min = 5.0;", "range_min = 0.001;"}}, 0, {}, {}},
        {"numerical.occlusion.ray_offset 0",
         imaging,
         {{"targets = {", "numerical = { occlusion = { ray_offset = 0.0; }; };\ntargets = {"}},
         0,
         {},
         {}},
        // The sonar: the most source level, the largest element, the Tukey window's two ends, the gains.
        {"sonars.projector.source_level 300",
         imaging,
         {{"source_level = 210.0;", "source_level = 300.0;"}},
         0,
         {},
         {}},
        {"sonars.projector.elem_width 100",
         imaging,
         {{"elem_width = 0.2;", "elem_width = 100.0;"}},
         0,
         {},
         {}},
        {"sonars.projector.window.tukey_alpha 0",
         imaging,
         {{"signal = \"LFM\";", "signal = \"LFM\"; window = { model = \"Tukey\"; tukey_alpha = 0.0; };"}},
         0,
         {},
         {}},
        {"sonars.projector.window.tukey_alpha 1",
         imaging,
         {{"signal = \"LFM\";", "signal = \"LFM\"; window = { model = \"Tukey\"; tukey_alpha = 1.0; };"}},
         0,
         {},
         {}},
        {"sonars.receiver.gains 0 and 1",
         imaging,
         {{"num_elem_hor = 8;", "num_elem_hor = 8; gains = [0.0, 1.0, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0];"}},
         0,
         {},
         {}},
        // The platform: at the surface and at the floor, standing still and at its most speed.
        // A vehicle's depth must be above 0: the motion controller refuses the surface itself.
        {"platforms.depth 0",
         imaging,
         {{"depth = 10.0;", "depth = 0.0;"}},
         4,
         {"Controller - Cannot set vehicle depth <= 0"},
         {}},
        {"platforms.depth 20, the water depth", imaging, {{"depth = 10.0;", "depth = 20.0;"}}, 0, {}, {}},
        {"platforms.speed 0", imaging, {{"speed = 1.5;", "speed = 0.0;"}}, 0, {}, {}},
        {"platforms.speed 100", imaging, {{"speed = 1.5;", "speed = 100.0;"}}, 0, {}, {}},
        // The overlap of the 16 SAS elements: omega-k takes up to half of them; the phase-shift beamformer
        // drops no rows and takes any overlap the array allows.
        {"platforms.sas_overlap 0", sas, {{"sas_overlap = 4;", "sas_overlap = 0;"}}, 0, {}, {}},
        {"platforms.sas_overlap 8", sas, {{"sas_overlap = 4;", "sas_overlap = 8;"}}, 0, {}, {}},
        {"platforms.sas_overlap 12",
         sas,
         {{"sas_overlap = 4;", "sas_overlap = 12;"}},
         4,
         {"Overlap of 12 receiver elements is outside 0 to 8", "(platforms.sas_overlap)"},
         {}},
        {"platforms.sas_overlap 15",
         sas,
         {{"sas_overlap = 4;", "sas_overlap = 15;"}},
         4,
         {"Overlap of 15 receiver elements is outside 0 to 8", "(platforms.sas_overlap)"},
         {}},
        {"platforms.sas_overlap 15, phase shift",
         sas,
         {{"sas_overlap = 4;", "sas_overlap = 15;"}, {"type = \"wk\";", "type = \"phase\";"}},
         0,
         {},
         {}},
        // Targets: the target strength and the echo scale at their ends, a colour's two ends.
        {"targets.<name>.ts -150", sas, {{"ts = 0.0;", "ts = -150.0;"}}, 0, {}, {}},
        {"targets.<name>.ts 100", sas, {{"ts = 0.0;", "ts = 100.0;"}}, 0, {}, {}},
        {"targets.<name>.scale_echo -150, color 0",
         imaging,
         {{"radius = 0.75;", "radius = 0.75; scale_echo = -150.0; color = [0, 0, 0];"}},
         0,
         {},
         {}},
        {"targets.<name>.scale_echo 0, color 255",
         imaging,
         {{"radius = 0.75;", "radius = 0.75; scale_echo = 0.0; color = [255, 255, 255, 255];"}},
         0,
         {},
         {}},
        // Post-processing: the AGC power's ends, the look angles across the whole half plane.
        // 0 itself is refused at set-up (the gain control takes a power above 0): set_up_bounds_test.cpp.
        {"postprocess.agcparams.power 1e-6",
         sas,
         {{"agc = false;", "agc = true; agcparams = { power = 1e-6; };"}},
         0,
         {},
         {}},
        {"postprocess.agcparams.power 4",
         sas,
         {{"agc = false;", "agc = true; agcparams = { power = 4.0; };"}},
         0,
         {},
         {}},
        {"postprocess.beamformer.min_angle -90, max_angle 90",
         sas,
         {{"type = \"wk\";", "type = \"phase\"; min_angle = -90.0; max_angle = 90.0;"}},
         0,
         {},
         {}},
        // The user's settings: a font size that is no size is said and the default kept; the run is right.
        {"talvorin_options.font_size 0",
         imaging,
         {},
         0,
         {"Warning: Font size in User.cfg is invalid (must be > 0)"},
         {{"User.cfg", "talvorin_options = { font_size = 0; };\n"}}},
        // User.cfg is the installation's: whatever it holds, the run ends as it would without it, and
        // what it could not take is a warning naming User.cfg and the key.
        {"User.cfg that does not parse",
         rays,
         {},
         0,
         {"Warning: Configuration file - Parse error at ", "/User.cfg:2 - syntax error",
          "Warning: User.cfg - ", "User.cfg was not loaded; the user settings keep their defaults"},
         {{"User.cfg", "talvorin_options = { final_message = false \n"}}},
        {"User.cfg with a misspelt key",
         rays,
         {},
         0,
         {"Warning: User.cfg - Key talvorin_options.fnal_message was not used (did you mean "
          "talvorin_options.final_message?)"},
         {{"User.cfg", "talvorin_options = { fnal_message = false; };\n"}}},
        {"User.cfg with values of the wrong form",
         rays,
         {},
         0,
         {"Warning: User.cfg - Key talvorin_options.font_size = \"big\" is not a whole number above 0; its "
          "default (30) holds",
          "Warning: User.cfg - Key talvorin_options.final_message = 1 is not true or false; its default "
          "(true) holds"},
         {{"User.cfg", "talvorin_options = { font_size = \"big\"; final_message = 1; };\n"}}},
    };
    return table;
}

} // namespace error_sweep

using namespace error_sweep;

TEST(ErrorMeansFailure, EveryExampleEndsZeroOnlyWithoutAnError)
{
    const SweepBellhop bellhop;
    std::vector<SSweepRun> runs;
    for (const auto& entry : fs::directory_iterator(fs::path(TALV_SOURCE_DIR) / "examples"))
        if (entry.path().extension() == ".cfg")
            runs.push_back(ExampleRun(entry.path().filename().string(), {}, bellhop.Env()));
    std::sort(runs.begin(), runs.end(),
              [](const SSweepRun& a, const SSweepRun& b) { return a.m_Name < b.m_Name; });
    ASSERT_FALSE(runs.empty());
    const std::vector<SSweepOutcome> outcomes = RunAll(runs);
    for (std::size_t i = 0; i < runs.size(); ++i)
    {
        ExpectNoErrorInASuccess(runs[i], outcomes[i]);
        // The examples are shipped to run.
        EXPECT_EQ(outcomes[i].m_ExitCode, 0) << runs[i].m_Name << "\n" << outcomes[i].m_Log;
    }
}

TEST(ErrorMeansFailure, EveryReferenceBlockEndsZeroOnlyWithoutAnError)
{
    const std::vector<std::string> blocks =
        talv::test::FencedBlocks(talv::test::FileLines(talv::test::ReferenceFile()), "cfg");
    ASSERT_FALSE(blocks.empty());
    std::vector<SSweepRun> runs;
    for (const std::string& block : blocks)
    {
        std::vector<std::pair<std::string, std::string>> files;
        SSweepRun run{block, talv::test::MergedRun(block, files), {}, {}};
        ASSERT_FALSE(run.m_Config.empty()) << block;
        run.m_Files.insert(files.begin(), files.end());
        runs.push_back(std::move(run));
    }
    const std::vector<SSweepOutcome> outcomes = RunAll(runs);
    for (std::size_t i = 0; i < runs.size(); ++i)
        ExpectNoErrorInASuccess(runs[i], outcomes[i]);
}

TEST(ErrorMeansFailure, TheEdgesOfEachStatedRangeEndZeroOnlyWithoutAnError)
{
    std::vector<SSweepRun> runs;
    for (const SSweepEdge& edge : EdgeTable())
    {
        SSweepRun run = ExampleRun(edge.m_Example, edge.m_Edits, {}, kEdgePings);
        run.m_Name = edge.m_Name;
        run.m_Files = edge.m_Files;
        runs.push_back(std::move(run));
    }
    const std::vector<SSweepOutcome> outcomes = RunAll(runs);
    for (std::size_t i = 0; i < runs.size(); ++i)
    {
        const SSweepEdge& edge = EdgeTable()[i];
        ExpectNoErrorInASuccess(runs[i], outcomes[i]);
        EXPECT_EQ(outcomes[i].m_ExitCode, edge.m_ExitCode) << edge.m_Name << "\n" << outcomes[i].m_Log;
        if (edge.m_ExitCode != 0)
        {
            EXPECT_FALSE(Contains(outcomes[i].m_Log, "Setup completed in")) << edge.m_Name << "\n"
                                                                            << outcomes[i].m_Log;
        }
        for (const char* said : edge.m_Said)
            EXPECT_TRUE(Contains(outcomes[i].m_Log, said)) << edge.m_Name << ": no \"" << said << "\"\n"
                                                           << outcomes[i].m_Log;
    }
}

// A step that logs an error and lets the run go on: under a file-size limit of 500 KiB each ping's map of
// the floor (`visualization.ping_files`, about 900 KiB at a 0.1 m grid) cannot be written, which is said,
// and the pings and the staves go on all the same (2 pings x 8 elements x 933 samples, about 240 KiB).
// The run's end check fails it, before anything moves into place: earlier staves stay as they were, and
// the run leaves nothing else behind. Were the outputs moved first, the run would still end 4 (an error
// logged after it completed), with the earlier staves replaced.
TEST(ErrorMeansFailure, AStepThatLogsAnErrorAndGoesOnMovesNoOutputIntoPlace)
{
    const std::string config = EditedExample(
        "imaging.cfg", {{"num_pings = 8;", "num_pings = 2;"},
                        {"dx = 0.25; dy = 0.25;", "dx = 0.1; dy = 0.1;"},
                        {"noise = false;", "noise = false; }; visualization = { ping_files = true;"}});
    ASSERT_FALSE(config.empty()) << "the edits no longer match the example";
    TempFolder folder;
    folder.Write("run.cfg", config);
    const std::string earlier = "the staves of an earlier run";
    folder.Write("imaging-staves.h5", earlier);

    const rlim_t bytes = 500 * 1024;
    talv::test::Started limited({TALV_PROGRAM, "-s", "run.cfg"}, folder.path(), -1,
                                [bytes]()
                                {
                                    std::signal(SIGXFSZ, SIG_DFL);
                                    const rlimit limit{bytes, bytes};
                                    setrlimit(RLIMIT_FSIZE, &limit);
                                });
    const int exitCode = limited.ExitCode();
    const std::string log = ReadWhole(folder.path() / "imaging.log");
    // The step logged its errors and the run went on to its end.
    ASSERT_TRUE(
        Contains(log, "Error! Could not write output debug file VisualizationMap-2.txt: file too large"))
        << log;
    EXPECT_TRUE(Contains(log, "2 pings completed")) << log;
    EXPECT_EQ(exitCode, 4) << log;
    EXPECT_TRUE(
        Contains(log, "logged above, so the run did not succeed and no output of it is moved into place"))
        << log;
    // Compared as a whole, not printed: replaced staves are a binary file.
    EXPECT_TRUE(ReadWhole(folder.path() / "imaging-staves.h5") == earlier)
        << "the failed run's staves moved into place";
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"run.cfg", "imaging-staves.h5", "imaging.log"}));
}

// The step that did so before, the post-processing's transmit replica that decimation cuts to nothing (10
// against 3 samples), is refused at set-up now, naming the key: no ping is computed.
TEST(ErrorMeansFailure, AReplicaTheDecimationCannotKeepIsRefusedBeforeThePings)
{
    const std::string config =
        EditedExample("imaging-sas.cfg", {{"num_pings = 64;", "num_pings = 2;"},
                                          {"file = \"imaging-sas-staves.h5\";", "file = \"none\";"},
                                          {"bandwidth = 20000.0;", "bandwidth = 2000.0;"},
                                          {"pulse_length = 0.001;", "pulse_length = 0.0001;"},
                                          {"decimate = 2;", "decimate = 10;"},
                                          {"matchedfilter = true;", "matchedfilter = false;"}});
    ASSERT_FALSE(config.empty()) << "the edits no longer match the example";
    TempFolder folder;
    folder.Write("run.cfg", config);
    const talv::test::SProgramResult result = RunProgram({"-s", "run.cfg"}, folder.path());
    const std::string log = ReadWhole(folder.path() / "imaging-sas.log");
    EXPECT_EQ(result.m_ExitCode, 4) << log;
    EXPECT_TRUE(
        Contains(log, "Signal cannot be decimated (10) more than its length (3) (sonars.receiver.decimate)"))
        << log;
    EXPECT_FALSE(Contains(log, "Ping number 1")) << log;
    EXPECT_FALSE(Contains(log, "Post-processing transmit signal size must be > 0")) << log;
}
