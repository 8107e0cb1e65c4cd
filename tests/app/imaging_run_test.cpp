// Whole-program imaging runs: the example configuration through set-up, occlusion and eigenrays to
// each stave output kind, the archive written after set-up and unwritable output.

#include "ProgramRunner.h"
#include "TextStaves.h"
#include "core/os/OS.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using talv::test::Contains;
using talv::test::FileLines;
using talv::test::MedianOf;
using talv::test::ReadImagingStavePower;
using talv::test::ReadWhole;
using talv::test::RunProgram;
using talv::test::SImagingStavePower;
using talv::test::SProgramResult;
using talv::test::TempFolder;

namespace
{

// The example names its own log file.
std::string ImagingLog(const fs::path& folder)
{
    return ReadWhole(folder / "imaging.log");
}

const fs::path EXAMPLE = fs::path(TALV_SOURCE_DIR) / "examples" / "imaging.cfg";

// The example with its output file replaced, each (from, to) of `edits` made and `extra` appended, run
// in the folder with the environment changes `env`.
SProgramResult RunExample(const TempFolder& tmp, const std::string& output, const std::string& extra = "",
                          const std::vector<std::string>& flags = {},
                          const std::vector<std::pair<std::string, std::string>>& edits = {},
                          talv::test::EnvChanges env = {})
{
    std::string text = ReadWhole(EXAMPLE);
    const std::string from = "file = \"imaging-staves.h5\";";
    text.replace(text.find(from), from.size(), "file = \"" + output + "\";");
    for (const auto& [was, becomes] : edits)
    {
        const auto at = text.find(was);
        EXPECT_NE(at, std::string::npos) << was;
        if (at != std::string::npos)
            text.replace(at, was.size(), becomes);
    }
    std::ofstream(tmp.path() / "imaging.cfg") << text << extra;
    std::vector<std::string> args = flags;
    args.push_back("imaging.cfg");
    return RunProgram(args, tmp.path(), std::move(env));
}

} // namespace

// What the example is for: the floor reverberates over the whole swath from the first bottom return
// on, and the box and the sphere stand clear of that reverberation at their slant ranges.
TEST(ImagingRun, ExampleShowsTheFloorAndBothTargets)
{
    TempFolder tmp;
    const SProgramResult r = RunExample(tmp, "staves.txt");
    ASSERT_EQ(r.m_ExitCode, 0) << ImagingLog(tmp.path());
    const SImagingStavePower s = ReadImagingStavePower(tmp.path() / "staves.txt");
    ASSERT_EQ(s.m_Pings, 8u);
    ASSERT_EQ(s.m_Power.size(), 8u) << "the stave file holds every sample";

    // The example's geometry: 10 m above the floor, pings 0.25 m apart centred on y = 0.
    const double height = 10.0;
    const auto trackY = [](std::size_t p) { return (double(p) - 3.5) * 0.25; };

    for (std::size_t p = 0; p < s.m_Pings; ++p)
    {
        // The water column before the first bottom return (10 m slant) is silent...
        double water = 0;
        for (double v : s.Slice(p, s.m_RangeMin, 9.0))
            water = std::max(water, v);
        // ...and every metre of slant range from the floor's first return to the end of the window
        // reverberates, none more than 45 dB below the median metre (the beam's edge near nadir
        // is the weakest).
        std::vector<double> metres;
        for (double r0 = 10.5; r0 + 1.0 <= 40.0; r0 += 1.0)
        {
            const std::vector<double> bin = s.Slice(p, r0, r0 + 1.0);
            double sum = 0;
            for (double v : bin)
                sum += v;
            metres.push_back(sum / double(bin.size()));
        }
        const double median = MedianOf(metres);
        const double weakest = *std::min_element(metres.begin(), metres.end());
        ASSERT_GT(median, 0.0) << "ping " << p;
        EXPECT_GT(10.0 * std::log10(weakest / median), -45.0) << "ping " << p;
        // (What the window holds there is the transmit filter's leakage, some 90 dB down.)
        EXPECT_LT(water, median * 1e-6) << "ping " << p;
    }

    // The targets: centre (x, y) east of the track, height of the centre above the floor, radius of
    // the part facing the sonar. A ping has a target in its beam when the target lies within the
    // projector's half-power half width (0.44 lambda / width = 0.033 rad for 1.5 cm / 0.2 m).
    struct STarget
    {
        const char* m_Name;
        double m_X, m_Y, m_Z, m_Radius;
    };
    for (const STarget& t : {STarget{"box", 12.0, 0.0, 0.7, 0.87}, STarget{"sphere", 20.0, 0.0, 0.75, 0.75}})
    {
        std::size_t inBeam = 0, clear = 0;
        std::string levels;
        for (std::size_t p = 0; p < s.m_Pings; ++p)
        {
            if (std::abs(t.m_Y - trackY(p)) > 0.033 * t.m_X)
                continue;
            ++inBeam;
            const double dy = t.m_Y - trackY(p);
            const double range = std::sqrt(t.m_X * t.m_X + dy * dy + (height - t.m_Z) * (height - t.m_Z));
            // Its echo: from its near side to 0.5 m past its centre (the pulse lasts 0.75 m).
            const std::vector<double> echo = s.Slice(p, range - t.m_Radius - 0.2, range + 0.5);
            // The floor around it: the two metres before its near side.
            const double floor = MedianOf(s.Slice(p, range - t.m_Radius - 2.2, range - t.m_Radius - 0.2));
            const double excess = 10.0 * std::log10(*std::max_element(echo.begin(), echo.end()) / floor);
            levels += std::to_string(excess) + " ";
            clear += excess >= 10.0 ? 1 : 0;
        }
        EXPECT_GE(inBeam, 4u) << t.m_Name;
        EXPECT_GT(2 * clear, inBeam) << t.m_Name << " stands above the floor by " << levels << "dB";
    }
}

TEST(ImagingRun, ExampleWritesTheHdfStaveFile)
{
    TempFolder tmp;
    const SProgramResult r = RunExample(tmp, "staves.h5");
    ASSERT_EQ(r.m_ExitCode, 0) << ImagingLog(tmp.path());
    const std::string log = ImagingLog(tmp.path());
    for (const char* entry :
         {"Using CPU-based Embree occlusion", "Bottom reverberation mode set to accurate",
          "Volume reverberation disabled", "Targets loaded in", "Setup completed in",
          "Calculating target eigenrays", "Computed target eigenrays in",
          "Calculating bottom/surface eigenrays", "Computed bottom/surface eigenrays in", "Ping number 8 in",
          "(100.0%)", "8 pings completed in", "Writing completed in", "Simulation completed in"})
        EXPECT_TRUE(Contains(log, entry)) << entry;
    EXPECT_TRUE(Contains(log, "Target name: target1 (Box) at (12.000, 0.000, 19.300)\n"))
        << "world depth 20 - 0.7";
    EXPECT_TRUE(Contains(log, "Target name: target2 (Sphere) at ("));
    // Positions and angles that are zero read as zero, whatever sign the rotations left on them.
    for (const char* signedZero : {"-0.000", "-0.0°", "(-0,", " -0,", " -0)", " -0°"})
        EXPECT_FALSE(Contains(log, signedZero)) << signedZero;
    EXPECT_TRUE(Contains(log, "Receiver element #1 position: (-0.026, 0.000, 0.000)m")) << log;

    // Eight pings of eight receivers, stored {samples, rows}.
    std::string dump;
    ASSERT_TRUE(talv::os::RunExternal({"h5dump", "-H", "-d", "/data", (tmp.path() / "staves.h5").string()},
                                      dump, true));
    EXPECT_TRUE(Contains(dump, ", 64 ) / (")) << dump;
}

TEST(ImagingRun, ExampleTextStaves)
{
    TempFolder tmp;
    const SProgramResult r = RunExample(tmp, "staves.txt");
    ASSERT_EQ(r.m_ExitCode, 0) << ImagingLog(tmp.path());
    const auto lines = FileLines(tmp.path() / "staves.txt");
    ASSERT_GT(lines.size(), 12u);
    // One projector, 8 receivers, the stave length, 8 pings, 100 kHz, 10 kHz band, 40 kHz / 2,
    // 0.25 m between pings, 1500 m/s, basebanded, signal applied, minimum range 5 m.
    const std::vector<std::string> header{"1",     "8",    lines[2], "8", "100000", "10000",
                                          "20000", "0.25", "1500",   "1", "1",      "5"};
    for (std::size_t i = 0; i < header.size(); ++i)
        EXPECT_EQ(lines[i], header[i]) << "line " << i + 1;
    // Line 3 counts the decimated samples the rows hold: the window (40 - 5) x 2 / 1500 s at 20 kHz
    // is 933 samples.
    const std::size_t samples = std::stoul(lines[2]);
    EXPECT_NEAR(static_cast<double>(samples), 35.0 * 2.0 / 1500.0 * 20000.0, 1.0);
    EXPECT_EQ(lines.size(), 12u + 8u * 8u * samples);
    bool echo = false;
    for (std::size_t i = 12; i < lines.size() && !echo; ++i)
        echo = lines[i] != "0 0";
    EXPECT_TRUE(echo) << "the floor and the targets return sound";
}

// A preset's `bandwidth` does not replace the run's own `bw`: the arrays (header line 6) and the
// signal both use the 5 kHz the configuration gives.
TEST(ImagingRun, RunBandwidthUnderItsShortNameWinsOverAPreset)
{
    TempFolder install;
    fs::create_directories(install.path() / "systems");
    install.Write("systems/p.cfg",
                  "system_name = \"P\"; sonars = { projector = { bandwidth = 10000.0; }; };");
    TempFolder tmp;
    const SProgramResult r =
        RunExample(tmp, "staves.txt", "system = \"P\";\n", {}, {{"bandwidth = 10000.0;", "bw = 5000.0;"}},
                   {{"TALVORIN_FOLDER", install.str()}});
    ASSERT_EQ(r.m_ExitCode, 0) << ImagingLog(tmp.path());
    const std::string log = ImagingLog(tmp.path());
    EXPECT_TRUE(Contains(log, "Loaded P system configuration")) << log;
    EXPECT_TRUE(Contains(log, "Frequency = 100 kHz, bandwidth = 5 kHz")) << log;
    const auto lines = FileLines(tmp.path() / "staves.txt");
    ASSERT_GT(lines.size(), 6u);
    EXPECT_EQ(lines[5], "5000") << "the arrays' bandwidth";
}

TEST(ImagingRun, ExampleJsonStaves)
{
    TempFolder tmp;
    const SProgramResult r = RunExample(tmp, "staves.json");
    ASSERT_EQ(r.m_ExitCode, 0) << ImagingLog(tmp.path());
    std::ifstream in(tmp.path() / "staves.json");
    const auto json = nlohmann::json::parse(in, nullptr, false);
    ASSERT_FALSE(json.is_discarded());
    ASSERT_TRUE(json.contains("data"));
    EXPECT_EQ(json["data"].size(), 8u * 8u) << "rows = pings x horizontal elements";
}

// The results write the pulse's length as applied: one sample lasts 1 / fs (25 µs at 40 kHz), whatever
// `pulse_length` says; a kind that lasts its `pulse_length` writes that.
TEST(ImagingRun, OneSamplePulsesWriteTheirTrueLength)
{
    const std::pair<const char*, double> cases[] = {
        {"Delta", 1.0 / 40000.0}, {"Null", 1.0 / 40000.0}, {"LFM", 0.001}};
    for (const auto& [kind, length] : cases)
    {
        SCOPED_TRACE(kind);
        TempFolder tmp;
        const SProgramResult r = RunExample(tmp, "staves.json", "", {},
                                            {{"signal = \"LFM\";", std::string("signal = \"") + kind + "\";"},
                                             {"num_pings = 8;", "num_pings = 1;"},
                                             {"decimate = 2;", "decimate = 1;"}});
        ASSERT_EQ(r.m_ExitCode, 0) << ImagingLog(tmp.path());
        std::ifstream in(tmp.path() / "staves.json");
        const auto json = nlohmann::json::parse(in, nullptr, false);
        ASSERT_FALSE(json.is_discarded());
        ASSERT_TRUE(json.contains("signal") && json["signal"].contains("pulse_length"));
        EXPECT_NEAR(json["signal"]["pulse_length"].get<double>(), length, 1e-12 * length);
    }
}

TEST(ImagingRun, OutputNoneWritesNoFile)
{
    TempFolder tmp;
    const SProgramResult r = RunExample(tmp, "none");
    ASSERT_EQ(r.m_ExitCode, 0) << ImagingLog(tmp.path());
    EXPECT_TRUE(Contains(ImagingLog(tmp.path()), "Skipping writing data"));
    for (const auto& entry : fs::directory_iterator(tmp.path()))
    {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "imaging.cfg" || name == "imaging.log") << name;
    }
}

TEST(ImagingRun, ArchiveHoldsTheValuesTheSetUpWroteBack)
{
    TempFolder tmp;
    const SProgramResult r = RunExample(tmp, "none", "config = { archive = \"archived.cfg\"; };\n");
    ASSERT_EQ(r.m_ExitCode, 0) << ImagingLog(tmp.path());
    const std::string archive = ReadWhole(tmp.path() / "archived.cfg");
    // The sea floor's seed is written back by the set-up, after the driver's first save.
    EXPECT_TRUE(Contains(archive, "rand_seed")) << archive;
}

// A window parameter given without a window model is used by the default window, never replaced: the
// staves of `tukey_alpha = 0.2` alone are those of the Tukey window of 0.2 named, not those of the default
// 0.7, and the archive holds the window that ran.
TEST(ImagingRun, ATukeyAlphaAloneIsTheDefaultWindowOfThatAlpha)
{
    const auto staves = [](const char* window, const std::string& archive)
    {
        TempFolder tmp;
        const SProgramResult r =
            RunExample(tmp, "staves.txt", archive, {},
                       {{"signal = \"LFM\";", std::string("signal = \"LFM\"; ") + window},
                        {"num_pings = 8;", "num_pings = 1;"},
                        {"num_threads = 2;", "num_threads = 1;"}});
        EXPECT_EQ(r.m_ExitCode, 0) << ImagingLog(tmp.path());
        return std::make_pair(ReadWhole(tmp.path() / "staves.txt"),
                              archive.empty() ? std::string() : ReadWhole(tmp.path() / "archived.cfg"));
    };
    const auto [alone, archived] =
        staves("window = { tukey_alpha = 0.2; };", "config = { archive = \"archived.cfg\"; };\n");
    const auto named = staves(R"(window = { model = "Tukey"; tukey_alpha = 0.2; };)", "").first;
    const auto byDefault = staves("", "").first;
    ASSERT_FALSE(alone.empty());
    EXPECT_EQ(alone, named);
    EXPECT_NE(alone, byDefault) << "a taper of 0.2 changes the echoes of the default 0.7";
    EXPECT_TRUE(Contains(archived, "model = \"Tukey\"")) << archived;
    EXPECT_TRUE(Contains(archived, "tukey_alpha = 0.2")) << archived;
    EXPECT_FALSE(Contains(archived, "tukey_alpha = 0.7")) << archived;
}

TEST(ImagingRun, UnwritableOutputFailsTheRun)
{
    TempFolder tmp;
    std::ofstream(tmp.path() / "plain") << "x";
    fs::create_symlink("/dev/full", tmp.path() / "full.txt");
    // Below a plain file the staves are refused at set-up; so is a name that leads to a device: it
    // would never be written over. (A full disc failing the run: earlier_results_test.cpp.)
    const std::pair<const char*, const char*> cases[] = {
        {"plain/staves.txt",
         "Output files - \"plain/staves.txt\" is below a file that is not a folder; the run could not write "
         "it (output.file)"},
        {"full.txt",
         "Output files - \"full.txt\" is not a regular file (a pipe, a device or a socket); the run "
         "could not write it (output.file)"},
    };
    for (const auto& [output, message] : cases)
    {
        const SProgramResult r = RunExample(tmp, output);
        EXPECT_EQ(r.m_ExitCode, 4) << output;
        EXPECT_TRUE(Contains(ImagingLog(tmp.path()), message)) << output;
        EXPECT_FALSE(Contains(ImagingLog(tmp.path()), "Simulation completed in")) << output;
    }
}

// The transmit signal written by one run is read back as the user signal of the next: it is written at
// the receiver's sample frequency (40 kHz here), not at the decimated rate of the staves (20 kHz), and
// basebanded as the staves are.
TEST(ImagingRun, WrittenSignalIsReadBackAsTheUserSignal)
{
    TempFolder tmp;
    const std::vector<std::pair<std::string, std::string>> quick = {
        {"num_pings = 8;", "num_pings = 1;"}, {"bottom_reverb = true;", "bottom_reverb = false;"}};
    std::vector<std::pair<std::string, std::string>> writes = quick;
    writes.emplace_back("signal = \"LFM\";", "signal = \"LFM\"; signal_output_file = \"pulse.txt\";");
    const SProgramResult first = RunExample(tmp, "first.txt", "", {}, writes);
    ASSERT_EQ(first.m_ExitCode, 0) << ImagingLog(tmp.path());
    ASSERT_TRUE(fs::exists(tmp.path() / "pulse.txt"));
    // Samples 1 / 40 kHz apart: the receiver's sample frequency, not the staves' 20 kHz.
    const std::vector<std::string> lines = FileLines(tmp.path() / "pulse.txt");
    ASSERT_GE(lines.size(), 2u);
    double t0 = 0.0;
    double t1 = 0.0;
    std::istringstream(lines[0]) >> t0;
    std::istringstream(lines[1]) >> t1;
    EXPECT_NEAR(t1 - t0, 1.0 / 40000.0, 1e-12);

    std::vector<std::pair<std::string, std::string>> reads = quick;
    reads.emplace_back("signal = \"LFM\";",
                       "signal = \"User\"; usersignal = { file = \"pulse.txt\"; basebanded = true; };");
    const SProgramResult second = RunExample(tmp, "second.txt", "", {}, reads);
    const std::string log = ImagingLog(tmp.path());
    EXPECT_EQ(second.m_ExitCode, 0) << log;
    EXPECT_FALSE(Contains(log, "sampled at a different frequency")) << log;
    EXPECT_TRUE(fs::exists(tmp.path() / "second.txt"));
}
