// Whole-program time-series runs: the example configuration and a one-element variant in each output
// kind, the direct arrival of every channel, the eigenray files and the refused configurations.

#include "ProgramRunner.h"
#include "core/os/OS.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using talv::test::Contains;
using talv::test::FileLines;
using talv::test::ReadWhole;
using talv::test::RunLog;
using talv::test::RunProgram;
using talv::test::SProgramResult;
using talv::test::TempFolder;

namespace
{

// The example names its own log file.
std::string SeriesLog(const fs::path& folder)
{
    return ReadWhole(folder / "time-series.log");
}

const fs::path TIME_SERIES_EXAMPLE = fs::path(TALV_SOURCE_DIR) / "examples" / "time-series.cfg";

// Replacements of whole settings of the example: (setting as written there, new text).
using SeriesEdits = std::vector<std::pair<std::string, std::string>>;

// The example with its output file set, the edits made, run in the folder. An edit whose setting is
// not in the example fails the test.
SProgramResult RunSeriesExample(const TempFolder& tmp, const std::string& output,
                                const SeriesEdits& edits = {})
{
    std::string text = ReadWhole(TIME_SERIES_EXAMPLE);
    SeriesEdits all = edits;
    // An empty name leaves the key out.
    all.emplace_back("file = \"time-series.h5\";", output.empty() ? "" : "file = \"" + output + "\";");
    for (const auto& [from, to] : all)
    {
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    }
    std::ofstream(tmp.path() / "series.cfg") << text;
    return RunProgram({"series.cfg"}, tmp.path());
}

std::string H5Header(const fs::path& file)
{
    std::string dump;
    EXPECT_TRUE(talv::os::RunExternal({"h5dump", "-H", file.string()}, dump, true));
    return dump;
}

// The printed double rounded to 6 significant digits, as a stream prints it by default.
std::string SixDigits(double v)
{
    std::ostringstream s;
    s << v;
    return s.str();
}

const SeriesEdits kOneElement{{"num_elem_hor = 3;", "num_elem_hor = 1;"}};

// The peak of every channel: no transmit signal (impulses only), no noise, no basebanding, sampled
// at 40 kHz from sonars.receiver.fs; the transmit-signal keys stay and draw a warning.
const SeriesEdits kImpulsesOnly{{"apply_signal = true;", "apply_signal = false;"},
                                {"noise = true;", "noise = false;"},
                                {"baseband = true;", "baseband = false;"},
                                {"decimate = 2;", ""},
                                {"sample_frequency = 40000.0;", "fs = 40000.0;"}};

} // namespace

TEST(TimeSeriesRun, ExampleAndOneElementVariantInEveryOutputKind)
{
    struct SCase
    {
        const char* m_Name;
        SeriesEdits m_Edits;
        std::size_t m_Channels;
    };
    const SCase cases[] = {{"example", {}, 3}, {"one element", kOneElement, 1}};
    for (const SCase& c : cases)
    {
        TempFolder tmp;
        for (const char* output : {"series.txt", "series.json", "series.h5"})
        {
            const SProgramResult r = RunSeriesExample(tmp, output, c.m_Edits);
            ASSERT_EQ(r.m_ExitCode, 0) << c.m_Name << " " << output << "\n" << SeriesLog(tmp.path());
        }

        // JSON: one object with the members in order and a "data" array of one array per channel,
        // each holding a real and an imaginary part per sample.
        std::ifstream in(tmp.path() / "series.json");
        const auto json = nlohmann::ordered_json::parse(in, nullptr, false);
        ASSERT_FALSE(json.is_discarded()) << c.m_Name;
        std::vector<std::string> keys;
        for (const auto& item : json.items())
            keys.push_back(item.key());
        ASSERT_GE(keys.size(), 3u);
        const std::vector<std::string> expected{"simulation", "version",         "git_hash",
                                                "name",       "config_filename", "sonars",
                                                "signal",     "environment",     "data"};
        EXPECT_EQ(keys, expected) << c.m_Name;
        std::vector<std::string> signalKeys;
        for (const auto& item : json["signal"].items())
            signalKeys.push_back(item.key());
        const std::vector<std::string> expectedSignal{
            "fs_orig",        "fs",           "decimation", "num_samples", "basebanded", "rangemin",
            "signal_applied", "pulse_length", "signal",     "times"};
        EXPECT_EQ(signalKeys, expectedSignal) << c.m_Name;
        const std::size_t samples = json["signal"]["num_samples"];
        // (560 - 480) m / 1500 m/s at 40 kHz is 2133 samples; every second one is kept.
        EXPECT_EQ(samples, 1067u) << c.m_Name;
        ASSERT_EQ(json["data"].size(), c.m_Channels) << c.m_Name;
        for (const auto& channel : json["data"])
            EXPECT_EQ(channel.size(), 2 * samples) << c.m_Name;
        EXPECT_EQ(json["sonars"]["receiver"]["nelem"], c.m_Channels);

        // Text: line 3 is the sample count of each channel, line 6 the JSON "fs", then one row per
        // sample of each channel.
        const auto lines = FileLines(tmp.path() / "series.txt");
        ASSERT_GE(lines.size(), 10u) << c.m_Name;
        EXPECT_EQ(lines[1], std::to_string(c.m_Channels));
        EXPECT_EQ(lines[2], std::to_string(samples)) << c.m_Name;
        EXPECT_EQ(lines[5], SixDigits(json["signal"]["fs"].get<double>())) << c.m_Name;
        EXPECT_EQ(lines.size(), 10 + c.m_Channels * samples) << c.m_Name;

        // HDF5: the data set is num_samples x channels, beside both vehicles and the configuration.
        const std::string dump = H5Header(tmp.path() / "series.h5");
        EXPECT_TRUE(Contains(dump, "DATASET \"data\" {")) << dump;
        EXPECT_TRUE(
            Contains(dump, "( " + std::to_string(samples) + ", " + std::to_string(c.m_Channels) + " ) / ("))
            << dump;
        EXPECT_TRUE(Contains(dump, "GROUP \"vehicle\" {"));
        EXPECT_TRUE(Contains(dump, "GROUP \"source\" {"));
        EXPECT_TRUE(Contains(dump, "GROUP \"receiver\" {"));
        EXPECT_TRUE(Contains(dump, "DATASET \"config_file\" {"));
        // Each platform's INS records are its world-frame motion, one record for the one ping.
        for (const std::string platform : {"source", "receiver"})
        {
            const std::string prefix = "/vehicle/" + platform + "/";
            std::string ins;
            std::string world;
            ASSERT_TRUE(talv::os::RunExternal(
                {"h5dump", "-d", prefix + "ins_data", (tmp.path() / "series.h5").string()}, ins, true));
            ASSERT_TRUE(talv::os::RunExternal(
                {"h5dump", "-d", prefix + "motion_world", (tmp.path() / "series.h5").string()}, world, true));
            EXPECT_TRUE(Contains(ins, "DATASPACE  SIMPLE { ( 1 ) / ( 1 ) }")) << ins;
            const auto data = [](const std::string& dump) { return dump.substr(dump.find("DATA {")); };
            EXPECT_EQ(data(ins), data(world)) << c.m_Name << " " << platform;
        }
    }
}

TEST(TimeSeriesRun, EveryChannelPeaksAtItsDirectArrival)
{
    TempFolder tmp;
    SeriesEdits edits = kImpulsesOnly;
    edits.emplace_back("write_eigenrays = false;", "write_eigenrays = true;");
    const SProgramResult r = RunSeriesExample(tmp, "series.json", edits);
    ASSERT_EQ(r.m_ExitCode, 0) << SeriesLog(tmp.path());
    const std::string log = SeriesLog(tmp.path());
    EXPECT_TRUE(Contains(log, "Signal specified when no signal is being used (apply_signal = false)"));
    for (const char* file : {"Eigenrays-0-0.txt", "Eigenrays-1-0.txt", "Eigenrays-2-0.txt"})
        EXPECT_TRUE(fs::exists(tmp.path() / file)) << file;
    EXPECT_FALSE(fs::exists(tmp.path() / "Eigenrays-3-0.txt"));

    std::ifstream in(tmp.path() / "series.json");
    const auto json = nlohmann::json::parse(in, nullptr, false);
    ASSERT_FALSE(json.is_discarded());
    EXPECT_EQ(json["signal"]["signal_applied"], false);
    EXPECT_FALSE(json["signal"].contains("pulse_length"));
    EXPECT_EQ(json["signal"]["fs"], 40000.0);
    ASSERT_EQ(json["data"].size(), 3u);

    // The projector is 20 m down at the origin; the hydrophones 0.5 m apart along x around
    // (500, 0, 32). Direct path d = sqrt(x^2 + 12^2), arriving at (d - 480) / 1500 x 40000 samples
    // after the window opens, on the nearest sample:
    //   x = 499.5: d = 499.64414, 523.84, sample 524;  x = 500: d = 500.14398, 537.17, sample 537;
    //   x = 500.5: d = 500.64383, 550.50, sample 551.
    std::multiset<std::size_t> expected;
    for (const double x : {499.5, 500.0, 500.5})
        expected.insert(
            static_cast<std::size_t>(std::lround((std::hypot(x, 12.0) - 480.0) / 1500.0 * 40000.0)));
    EXPECT_EQ(expected, (std::multiset<std::size_t>{524, 537, 551}));
    std::multiset<std::size_t> peaks;
    for (const auto& channel : json["data"])
    {
        std::size_t peak = 0;
        double largest = -1.0;
        for (std::size_t k = 0; 2 * k + 1 < channel.size(); ++k)
        {
            const double m = std::abs(std::complex<double>(channel[2 * k], channel[2 * k + 1]));
            if (m > largest)
            {
                largest = m;
                peak = k;
            }
        }
        EXPECT_GT(largest, 0.0);
        peaks.insert(peak);
    }
    EXPECT_EQ(peaks, expected);
}

// A receive window that no eigenray reaches: the run ends 0 with a warning naming the keys, the window
// and the arrival nearest to it. The window is range_min / c to range_max / c; the arrivals are the
// direct paths from (0, 0, 20) to the hydrophones 0.5 m apart along x around the receiver's position.
TEST(TimeSeriesRun, AWindowNoArrivalReachesIsNamedInAWarning)
{
    // Times as the warning gives them: four significant digits.
    const auto time = [](double seconds)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%.4g s", seconds);
        return std::string(text);
    };
    struct SCase
    {
        const char* m_Name;
        SeriesEdits m_Edits;
        std::string m_Window;
        std::string m_When;
    };
    const SCase cases[] = {
        {"receiver 5 km away",
         {{"position = [500.0, 0.0, 32.0];", "position = [5000.0, 0.0, 32.0];"}},
         time(480.0 / 1500.0) + " to " + time(560.0 / 1500.0),
         "the first arrives at " + time(std::hypot(4999.5, 12.0) / 1500.0) + ", after the window closes"},
        {"window beyond the receiver",
         {{"range_min = 480.0;", "range_min = 600.0;"}, {"range_max = 560.0;", "range_max = 700.0;"}},
         time(600.0 / 1500.0) + " to " + time(700.0 / 1500.0),
         "the last arrives at " + time(std::hypot(500.5, 12.0) / 1500.0) + ", before the window opens"},
    };
    for (const SCase& c : cases)
    {
        TempFolder tmp;
        const SProgramResult r = RunSeriesExample(tmp, "series.h5", c.m_Edits);
        EXPECT_EQ(r.m_ExitCode, 0) << c.m_Name;
        const std::string log = SeriesLog(tmp.path());
        EXPECT_TRUE(
            Contains(log, "Warning: Time series simulation - no eigenray arrives within the receive "
                          "window of " +
                              c.m_Window + ": " + c.m_When +
                              "; the output holds no signal from the projector (propagation.range_min, "
                              "propagation.range_max, platforms.projector.position, "
                              "platforms.receiver.position)"))
            << c.m_Name << "\n"
            << log;
        EXPECT_TRUE(fs::exists(tmp.path() / "series.h5")) << c.m_Name;
    }
}

TEST(TimeSeriesRun, RefusedConfigurationsEndWith4)
{
    struct SCase
    {
        const char* m_Name;
        SeriesEdits m_Edits;
        std::string m_Output;
        std::string m_Error;
    };
    const SCase cases[] = {
        {"bottom dimension 2",
         {{"depth = 50.0;", "depth = 50.0; dimension = 2;"}},
         "series.h5",
         "Configuration file - Bottom dimension out of bounds"},
        {"no bottom depth",
         {{"depth = 50.0;", ""}},
         "series.h5",
         "Bottom depth must be specified in environment.bottom.depth key"},
        // Refused before the platforms and the noise are set up, each told the names a time series takes.
        {"output none",
         {},
         "none",
         "Output file \"none\" is not taken: a time series is written to a .txt, .json, .h5 or .hdf5 file "
         "(output.file)"},
        {"no output file",
         {},
         "",
         "Output file must be specified in output.file key: a time series is written to a .txt, .json, .h5 "
         "or .hdf5 file"},
        {"output of no known kind",
         {},
         "out.dat",
         "Output filename out.dat has an unsupported extension; a time series is written to a .txt, .json, "
         ".h5 or .hdf5 file (output.file)"},
    };
    for (const SCase& c : cases)
    {
        TempFolder tmp;
        const SProgramResult r = RunSeriesExample(tmp, c.m_Output, c.m_Edits);
        EXPECT_EQ(r.m_ExitCode, 4) << c.m_Name;
        const std::string log = SeriesLog(tmp.path());
        EXPECT_TRUE(Contains(log, "Error! " + c.m_Error)) << c.m_Name << "\n" << log;
        EXPECT_TRUE(Contains(log, "Running simulation failed")) << c.m_Name;
        EXPECT_FALSE(fs::exists(tmp.path() / "out.dat")) << c.m_Name;
        if (c.m_Output != "series.h5")
        {
            EXPECT_FALSE(Contains(log, "Platform motion model"))
                << c.m_Name << ": refused after the set-up's work\n"
                << log;
        }
    }
}

// The 50 kHz floor of the band is the imaging models' own: a time series below it runs to its result.
TEST(TimeSeriesRun, BandBelowTheImagingFloorRuns)
{
    TempFolder tmp;
    const SProgramResult r =
        RunSeriesExample(tmp, "series.txt", {{"frequency = 60000.0;", "frequency = 30000.0;"}});
    const std::string log = SeriesLog(tmp.path());
    EXPECT_EQ(r.m_ExitCode, 0) << log;
    EXPECT_FALSE(Contains(log, "Frequency too low")) << log;
    EXPECT_TRUE(fs::exists(tmp.path() / "series.txt"));
}

// The result's configuration text and the archive hold each list on one line, longer than a line of an
// included file may be: both run again as configurations.
TEST(TimeSeriesRun, AResultAndAnArchiveHoldingALongListRunAgain)
{
    // 40,000 numbers of 5 to 7 characters, ten to a line as a user would write them.
    std::string list = "notes = (";
    for (int i = 0; i < 40000; ++i)
        list += std::to_string(100 + i) + ".5" + (i + 1 == 40000 ? ");\n" : (i % 10 == 9 ? ",\n" : ", "));
    TempFolder tmp;
    const SProgramResult first = RunSeriesExample(
        tmp, "series.h5",
        {kOneElement.front(),
         {"log = { file = \"time-series.log\"; };",
          "log = { file = \"time-series.log\"; };\nconfig = { archive = \"run.archive\"; };\n" + list}});
    ASSERT_EQ(first.m_ExitCode, 0) << first.m_Stdout;
    const std::string archive = ReadWhole(tmp.path() / "run.archive");
    ASSERT_TRUE(Contains(archive, "100.5, 101.5, 102.5")) << "the list is written on one line";

    for (const std::string& name : {std::string("again.h5"), std::string("again.cfg")})
    {
        SCOPED_TRACE(name);
        TempFolder again;
        fs::copy_file(tmp.path() / (name == "again.h5" ? "series.h5" : "run.archive"), again.path() / name);
        const SProgramResult r = RunProgram({name}, again.path());
        EXPECT_EQ(r.m_ExitCode, 0) << r.m_Stdout;
        EXPECT_TRUE(fs::exists(again.path() / "series.h5"));
        EXPECT_FALSE(Contains(SeriesLog(again.path()), "Error!"));
    }
}

// A full disc fails the run when the output is written; a name that leads to a device is refused at
// set-up and never written over.
TEST(TimeSeriesRun, UnwritableOutputFailsTheRun)
{
    {
        TempFolder tmp;
        SProgramResult r;
        {
            // Above the log's size, below the output's.
            const talv::test::FileSizeLimit full(32768);
            ASSERT_TRUE(full.IsSet());
            r = RunSeriesExample(tmp, "series.json");
        }
        EXPECT_EQ(r.m_ExitCode, 4);
        const std::string log = SeriesLog(tmp.path());
        EXPECT_TRUE(Contains(log, "Could not write")) << log;
        EXPECT_TRUE(Contains(log, "Running simulation failed"));
        EXPECT_FALSE(Contains(log, "Simulation completed in"));
        EXPECT_FALSE(fs::exists(tmp.path() / "series.json"));
    }
    {
        // An HDF5 output whose close fails on the full disc: the run ends with exit code 4 rather than
        // a crash of the library, and the earlier file of that name stays as it was.
        TempFolder tmp;
        tmp.Write("series.h5", "earlier result");
        SProgramResult r;
        {
            const talv::test::FileSizeLimit full(32768);
            ASSERT_TRUE(full.IsSet());
            r = RunSeriesExample(tmp, "series.h5");
        }
        EXPECT_EQ(r.m_ExitCode, 4) << r.m_Stdout << r.m_Stderr;
        // The library's destructors do not print their report of the failed close on standard error:
        // it is the run's one error entry, naming the file and the limit (the file's close that fails
        // after it on the same cause adds none).
        EXPECT_FALSE(Contains(r.m_Stderr, "H5Dclose")) << r.m_Stderr;
        const std::string log = SeriesLog(tmp.path());
        EXPECT_TRUE(
            Contains(log, "Error! Writing HDF5 error: DataSet::close, H5Dclose failed (writing series.h5): "
                          "file too large (the file-size limit is 32 KiB)"))
            << log;
        EXPECT_FALSE(Contains(log, "could not be written to its end")) << log;
        EXPECT_EQ(ReadWhole(tmp.path() / "series.h5"), "earlier result");
        for (const fs::directory_entry& entry : fs::directory_iterator(tmp.path()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path() << " was left";
    }
    {
        TempFolder tmp;
        fs::create_symlink("/dev/full", tmp.path() / "full.json");
        const SProgramResult r = RunSeriesExample(tmp, "full.json");
        EXPECT_EQ(r.m_ExitCode, 4);
        EXPECT_TRUE(
            Contains(r.m_Stdout + SeriesLog(tmp.path()),
                     "Output files - \"full.json\" is not a regular file (a pipe, a device or a socket); "
                     "the run could not write it (output.file)"))
            << r.m_Stdout;
        EXPECT_TRUE(fs::is_symlink(tmp.path() / "full.json"));
    }
}

// Every channel gets ambient and thermal noise of its own: before the direct arrival the channels are
// equally loud and their noise is not shared.
TEST(TimeSeriesRun, EveryChannelHasItsOwnNoise)
{
    TempFolder tmp;
    // The window opens 180 m (0.12 s, 2400 samples at 20 kHz) before the first arrival at about 19.6 m,
    // so each channel's noise level rests on some 2400 samples (a spread of about 0.1 dB).
    const SProgramResult r =
        RunSeriesExample(tmp, "series.json", {{"range_min = 480.0;", "range_min = 300.0;"}});
    ASSERT_EQ(r.m_ExitCode, 0) << RunLog(tmp.path());
    std::ifstream in(tmp.path() / "series.json");
    const auto json = nlohmann::json::parse(in, nullptr, false);
    ASSERT_FALSE(json.is_discarded());
    ASSERT_EQ(json["data"].size(), 3u);
    const double fs = json["signal"]["fs"];
    ASSERT_EQ(fs, 20000.0);
    // The nearest hydrophone (x = 499.5 m, 12 m deeper than the projector) hears the pulse
    // (sqrt(499.5^2 + 12^2) - 300) / 1500 s = 0.13310 s after the window opens: sample 2662. The
    // noise is measured on the samples before 2400.
    const std::size_t quiet = 2400;
    ASSERT_LT(static_cast<double>(quiet), (std::hypot(499.5, 12.0) - 300.0) / 1500.0 * fs);
    std::vector<std::vector<std::complex<double>>> noise;
    for (const auto& channel : json["data"])
    {
        ASSERT_GE(channel.size(), 2 * quiet);
        std::vector<std::complex<double>> x(quiet);
        for (std::size_t k = 0; k < quiet; ++k)
            x[k] = {channel[2 * k].get<double>(), channel[2 * k + 1].get<double>()};
        noise.push_back(std::move(x));
    }
    const auto power = [](const std::vector<std::complex<double>>& x)
    {
        double p = 0.0;
        for (const auto& v : x)
            p += std::norm(v);
        return p / static_cast<double>(x.size());
    };
    const double p0 = power(noise[0]);
    ASSERT_GT(p0, 0.0);
    for (std::size_t c = 0; c < noise.size(); ++c)
    {
        // Levels in dB within 1 dB of the first channel's.
        EXPECT_NEAR(10.0 * std::log10(power(noise[c]) / p0), 0.0, 1.0) << "channel " << c;
        for (std::size_t d = c + 1; d < noise.size(); ++d)
        {
            // Normalised correlation at zero lag: about 1 / sqrt(samples) = 0.02 for independent noise,
            // 1 for shared noise.
            std::complex<double> cross = 0.0;
            for (std::size_t k = 0; k < quiet; ++k)
                cross += noise[c][k] * std::conj(noise[d][k]);
            const double rho =
                std::abs(cross) / (static_cast<double>(quiet) * std::sqrt(power(noise[c]) * power(noise[d])));
            EXPECT_LT(rho, 0.1) << "channels " << c << " and " << d;
        }
    }
}
