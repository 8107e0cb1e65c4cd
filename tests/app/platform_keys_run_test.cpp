// Whole-program runs of the platform and array keys that place and weight what a run hears: the
// arrays' offsets on their platforms (time series and imaging), the receiver gains and phases of a
// time series, the depth of a stationary platform and the one shot of a time series.

#include "FilesBeside.h"
#include "HdfMatrix.h"
#include "ProgramRunner.h"

#include "support/ExampleText.h"
#include "support/TempFolder.h"

#include <H5Cpp.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using talv::test::Contains;
using talv::test::EditedExample;
using talv::test::ExampleEdits;
using talv::test::ReadRealMatrix;
using talv::test::ReadWhole;
using talv::test::RunWithFiles;
using talv::test::SProgramResult;
using talv::test::TempFolder;

namespace
{

constexpr double kSoundSpeed = 1500.0; // the time-series example's water
constexpr double kSampleRate = 40000.0;

// The time-series example with one hydrophone, impulses only (no signal, noise or basebanding) written
// to series.json, so that each channel peaks at its direct arrival; then `edits`.
std::string OneHydrophoneSeries(const ExampleEdits& edits)
{
    ExampleEdits all = {{"file = \"time-series.h5\";", "file = \"series.json\";"},
                        {"apply_signal = true;", "apply_signal = false;"},
                        {"noise = true;", "noise = false;"},
                        {"baseband = true;", "baseband = false;"},
                        {"decimate = 2;", ""},
                        {"signal = \"LFM\";", ""},
                        {"num_elem_hor = 3;", "num_elem_hor = 1;"}};
    all.insert(all.end(), edits.begin(), edits.end());
    return EditedExample("time-series.cfg", all);
}

// The one channel of series.json as complex samples.
std::vector<std::complex<double>> Channel(const fs::path& folder)
{
    std::ifstream in(folder / "series.json");
    const auto json = nlohmann::json::parse(in, nullptr, false);
    if (json.is_discarded() || json["data"].size() != 1)
        return {};
    const auto& data = json["data"][0];
    std::vector<std::complex<double>> samples;
    for (std::size_t k = 0; 2 * k + 1 < data.size(); ++k)
        samples.emplace_back(data[2 * k].get<double>(), data[2 * k + 1].get<double>());
    return samples;
}

std::size_t PeakOf(const std::vector<std::complex<double>>& samples)
{
    std::size_t peak = 0;
    for (std::size_t k = 1; k < samples.size(); ++k)
    {
        if (std::abs(samples[k]) > std::abs(samples[peak]))
            peak = k;
    }
    return peak;
}

// The sample a direct path of `distance` m reaches, in a window opening at `rangeMin` m.
std::size_t ArrivalSample(double distance, double rangeMin)
{
    return static_cast<std::size_t>(std::lround((distance - rangeMin) / kSoundSpeed * kSampleRate));
}

// The one-hydrophone series of `edits` run in the folder; a failure when the example no longer holds a
// text to change.
SProgramResult RunOneHydrophoneSeries(const TempFolder& tmp, const ExampleEdits& edits)
{
    const std::string text = OneHydrophoneSeries(edits);
    if (text.empty())
    {
        ADD_FAILURE() << "the example no longer holds the text to change";
        return {};
    }
    return RunWithFiles(tmp, text, {});
}

} // namespace

// The projector stands at (0, 0, 20); the receiver platform at (500, 0, 32). Each case places the one
// hydrophone elsewhere through a key, and its channel peaks where the direct path from the projector,
// computed here from the geometry, arrives.
TEST(PlatformKeysRun, TimeSeriesArrivalFollowsTheArrayOffsetAndTheStationaryDepth)
{
    struct SCase
    {
        const char* m_Name;
        ExampleEdits m_Edits;
        double m_RangeMin;
        double m_Distance; // projector to hydrophone, m
    };
    const SCase cases[] = {
        {"no offset", {}, 480.0, std::hypot(500.0, 12.0)},
        // 100 m nearer along x: the arrival comes 100 / c s earlier (less the slant's share).
        {"offset 100 m nearer",
         {{"num_elem_hor = 1;", "num_elem_hor = 1; position = [-100.0, 0.0, 0.0];"},
          {"range_min = 480.0;", "range_min = 380.0;"}},
         380.0,
         std::hypot(400.0, 12.0)},
        // The receiver platform turned by yaw 90 degrees: its forward offset of 100 m points north, so the
        // hydrophone lies at (500, 100, 32), not (600, 0, 32).
        {"offset turned by the yaw",
         {{"num_elem_hor = 1;", "num_elem_hor = 1; position = [100.0, 0.0, 0.0];"},
          {"position = [500.0, 0.0, 32.0];", "position = [500.0, 0.0, 32.0]; yaw = 90.0;"}},
         480.0,
         std::sqrt(500.0 * 500.0 + 100.0 * 100.0 + 12.0 * 12.0)},
        // 6 m down on the platform: 12 + 6 m below the projector.
        {"offset down",
         {{"num_elem_hor = 1;", "num_elem_hor = 1; position = [0.0, 0.0, 6.0];"}},
         480.0,
         std::hypot(500.0, 18.0)},
        // A stationary projector platform without a position stands at platforms.depth over the origin.
        {"projector at platforms.depth",
         {{"position = [0.0, 0.0, 20.0];", ""}, {"platforms = {", "platforms = {\n  depth = 25.0;"}},
         480.0,
         std::hypot(500.0, 7.0)},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        TempFolder tmp;
        const SProgramResult run = RunOneHydrophoneSeries(tmp, c.m_Edits);
        ASSERT_EQ(run.m_ExitCode, 0) << ReadWhole(tmp.path() / "time-series.log");
        const auto samples = Channel(tmp.path());
        ASSERT_FALSE(samples.empty());
        EXPECT_GT(std::abs(samples[PeakOf(samples)]), 0.0);
        EXPECT_EQ(PeakOf(samples), ArrivalSample(c.m_Distance, c.m_RangeMin));
    }
}

// Gains and phases weight the time-series channel as they weight an imaging run's: gain 0.5 and phase
// 90 degrees turn every sample s into 0.5 i s.
TEST(PlatformKeysRun, TimeSeriesReceiverGainAndPhaseWeightTheChannel)
{
    TempFolder plain;
    ASSERT_EQ(RunWithFiles(plain, OneHydrophoneSeries({}), {}).m_ExitCode, 0);
    TempFolder weighted;
    const SProgramResult run = RunWithFiles(
        weighted,
        OneHydrophoneSeries({{"num_elem_hor = 1;", "num_elem_hor = 1; gains = [0.5]; phases = [90.0];"}}),
        {});
    ASSERT_EQ(run.m_ExitCode, 0) << ReadWhole(weighted.path() / "time-series.log");
    const auto before = Channel(plain.path());
    const auto after = Channel(weighted.path());
    ASSERT_EQ(before.size(), after.size());
    ASSERT_FALSE(before.empty());
    const double peak = std::abs(before[PeakOf(before)]);
    ASSERT_GT(peak, 0.0);
    for (std::size_t k = 0; k < before.size(); ++k)
    {
        const std::complex<double> expected = std::complex<double>(0.0, 0.5) * before[k];
        EXPECT_NEAR(after[k].real(), expected.real(), 1e-9 * peak) << k;
        EXPECT_NEAR(after[k].imag(), expected.imag(), 1e-9 * peak) << k;
    }
}

// Values the reference does not allow end the set-up with 4, naming the key, before anything is written.
TEST(PlatformKeysRun, TimeSeriesPlatformAndArrayKeysRefused)
{
    struct SCase
    {
        const char* m_Name;
        ExampleEdits m_Edits;
        std::string m_Error;
    };
    const SCase cases[] = {
        {"gain above 1",
         {{"num_elem_hor = 1;", "num_elem_hor = 1; gains = [5.0];"}},
         "Receiver gain entry #1 is invalid (5). This must be in [0,1] (sonars.receiver.gains)."},
        {"gains of the wrong count",
         {{"num_elem_hor = 1;", "num_elem_hor = 1; gains = [1.0, 1.0];"}},
         "Receiver gains array length must be the 1 (the number of elements); 2 given "
         "(sonars.receiver.gains)"},
        {"phase of 1e300",
         {{"num_elem_hor = 1;", "num_elem_hor = 1; phases = [1e300];"}},
         "Receiver phase entry #1 is invalid (1e+300). This must be a finite angle from -360 to 360 degrees "
         "(sonars.receiver.phases)."},
        {"two projector pings",
         {{"num_pings = 1;", "num_pings = 2;"}},
         "Platform - number of pings of 2 is not taken: a time series computes one shot (1) "
         "(platforms.projector.num_pings)"},
        {"two receiver pings",
         {{"position = [500.0, 0.0, 32.0];", "position = [500.0, 0.0, 32.0]; num_pings = 2;"}},
         "Platform - number of pings of 2 is not taken: a time series computes one shot (1) "
         "(platforms.receiver.num_pings)"},
        // A count set by the poses of a path or by the ping times is held to one shot as a count given is.
        {"a receiver path of three poses",
         {{"motion = \"Stationary\";\n    position = [500.0, 0.0, 32.0];",
           "motion = \"User Path\";\n    path = ( (500.0, 0.0, 32.0, 0.0, 0.0, 0.0), (600.0, 0.0, 32.0, 0.0, "
           "0.0, 0.0), (700.0, 0.0, 32.0, 0.0, 0.0, 0.0) );"}},
         "Platform - number of pings of 3 is not taken: a time series computes one shot (1) "
         "(platforms.receiver.path)"},
        {"two projector ping times",
         {{"num_pings = 1;", "ping_rate_type = \"User Times\"; ping_times = [0.0, 1.0];"}},
         "Platform - number of pings of 2 is not taken: a time series computes one shot (1) "
         "(platforms.projector.ping_times)"},
        {"offset of 20,000 km",
         {{"num_elem_hor = 1;", "num_elem_hor = 1; position = [2e7, 0.0, 0.0];"}},
         "Receiver array - offset (20000000, 0, 0) m is beyond 10000000 m of the platform "
         "(sonars.receiver.position)"},
        // Given under its older name, which the loading renames.
        {"offset above the surface",
         {{"num_elem_hor = 1;", "num_elem_hor = 1; pos = [0.0, 0.0, -40.0];"}},
         "Platform - the receiver array at depth -8 m is outside the water column (0 m to 50 m) "
         "(sonars.receiver.position, platforms.receiver.position)"},
        {"offset below the floor",
         {{"num_elem_hor = 1;", "num_elem_hor = 1; position = [0.0, 0.0, 30.0];"}},
         "Platform - the receiver array at depth 62 m is outside the water column (0 m to 50 m) "
         "(sonars.receiver.position, platforms.receiver.position)"},
        {"stationary depth above the surface",
         {{"position = [0.0, 0.0, 20.0];", ""}, {"platforms = {", "platforms = {\n  depth = -5.0;"}},
         "Platform - depth of -5 m is not above 0 (platforms.depth)"},
        {"stationary depth below the floor",
         {{"position = [0.0, 0.0, 20.0];", ""}, {"platforms = {", "platforms = {\n  depth = 60.0;"}},
         "Platform - depth of 60 m is outside the water column (0 m to 50 m) (platforms.depth)"},
        {"stationary without position or depth",
         {{"position = [0.0, 0.0, 20.0];", ""}},
         "Configuration file - A stationary platform needs its position or depth "
         "(platforms.projector.position "
         "or platforms.depth)"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        TempFolder tmp;
        const SProgramResult run = RunOneHydrophoneSeries(tmp, c.m_Edits);
        EXPECT_EQ(run.m_ExitCode, 4);
        const std::string log = ReadWhole(tmp.path() / "time-series.log");
        EXPECT_TRUE(Contains(log, "Error! " + c.m_Error)) << log;
        EXPECT_FALSE(Contains(log, "Calculating eigenrays")) << "refused after the set-up";
        EXPECT_FALSE(fs::exists(tmp.path() / "series.json"));
    }
}

// The imaging vehicle heads north (yaw 90 degrees): a receiver offset of 0.5 m forward and 3 m down
// moves every receiver element by (0, 0.5, 3) in the stave file, and the projector stays where it was.
TEST(PlatformKeysRun, ImagingReceiverOffsetMovesTheWrittenElementPositions)
{
    const ExampleEdits quick = talv::test::QuickImagingEdits({});
    TempFolder plain;
    ASSERT_EQ(RunWithFiles(plain, EditedExample("imaging.cfg", quick), {}).m_ExitCode, 0);
    ExampleEdits edits = quick;
    edits.emplace_back("num_elem_hor = 8;", "num_elem_hor = 8; position = [0.5, 0.0, 3.0];");
    TempFolder moved;
    const std::string text = EditedExample("imaging.cfg", edits);
    ASSERT_FALSE(text.empty());
    const SProgramResult run = RunWithFiles(moved, text, {});
    ASSERT_EQ(run.m_ExitCode, 0) << ReadWhole(moved.path() / "imaging.log");

    const auto before = ReadRealMatrix(plain.path() / "imaging-staves.h5", "/vehicle/receiver_positions");
    const auto after = ReadRealMatrix(moved.path() / "imaging-staves.h5", "/vehicle/receiver_positions");
    // A time row, then x, y and z of each of the 8 elements, one column a ping.
    ASSERT_EQ(before.size(), 25u);
    ASSERT_EQ(after.size(), before.size());
    const double shift[3] = {0.0, 0.5, 3.0};
    for (std::size_t r = 1; r < after.size(); ++r)
    {
        ASSERT_EQ(after[r].size(), before[r].size());
        for (std::size_t ping = 0; ping < after[r].size(); ++ping)
            EXPECT_NEAR(after[r][ping] - before[r][ping], shift[(r - 1) % 3], 1e-9) << "row " << r;
    }
    EXPECT_EQ(ReadRealMatrix(plain.path() / "imaging-staves.h5", "/vehicle/source_positions"),
              ReadRealMatrix(moved.path() / "imaging-staves.h5", "/vehicle/source_positions"));
}

// The imaging example's 8 pings, 0.25 m apart at 1.5 m/s, span 7/6 s. Without platforms.ins_rate the
// stave file holds one navigation record a ping; at 12 Hz it holds the track every 1/12 s from the
// first ping to the last: 15 records, their times 1/12 s apart.
TEST(PlatformKeysRun, ImagingInsRateSetsTheNavigationRecordsWritten)
{
    struct SCase
    {
        const char* m_Name;
        const char* m_Rate;
        std::size_t m_Records;
        double m_Step; // s between records
    };
    const SCase cases[] = {{"one a ping", "", 8, 0.25 / 1.5}, {"12 Hz", " ins_rate = 12.0;", 15, 1.0 / 12.0}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        TempFolder tmp;
        const std::string text =
            EditedExample("imaging.cfg", {{"bottom_reverb = true;", "bottom_reverb = false;"},
                                          {"num_pings = 8;", std::string("num_pings = 8;") + c.m_Rate}});
        ASSERT_FALSE(text.empty());
        ASSERT_EQ(RunWithFiles(tmp, text, {}).m_ExitCode, 0) << ReadWhole(tmp.path() / "imaging.log");
        const fs::path file = tmp.path() / "imaging-staves.h5";
        H5::H5File h5(file.string(), H5F_ACC_RDONLY);
        ASSERT_TRUE(h5.nameExists("/vehicle/ins_data"));
        H5::DataSet set = h5.openDataSet("/vehicle/ins_data");
        hsize_t dims[1] = {0};
        set.getSpace().getSimpleExtentDims(dims);
        ASSERT_EQ(dims[0], c.m_Records);
        // The time member of each record.
        const H5::CompType type = set.getCompType();
        const int member = type.getMemberIndex("time");
        ASSERT_GE(member, 0);
        H5::CompType timeOnly(sizeof(double));
        timeOnly.insertMember("time", 0, H5::PredType::NATIVE_DOUBLE);
        std::vector<double> times(c.m_Records);
        set.read(times.data(), timeOnly);
        for (std::size_t i = 1; i < times.size(); ++i)
            EXPECT_NEAR(times[i] - times[i - 1], c.m_Step, 1e-9) << i;
    }
}

TEST(PlatformKeysRun, ImagingInsRateBeyondTheRecordBoundIsRefused)
{
    // 7/6 s of pings: at 1e7 Hz 11,666,667 records; at 1e300 Hz a count said in exponent form.
    const std::pair<const char*, const char*> rows[] = {
        {"1e7", "gives 11,666,667 navigation records; at most 1,000,000 (platforms.ins_rate)"},
        {"1e300", "gives 1.17e+300 navigation records; at most 1,000,000 (platforms.ins_rate)"},
    };
    for (const auto& [rate, words] : rows)
    {
        TempFolder tmp;
        const std::string text = EditedExample(
            "imaging.cfg", {{"num_pings = 8;", std::string("num_pings = 8; ins_rate = ") + rate + ";"}});
        ASSERT_FALSE(text.empty());
        const SProgramResult run = RunWithFiles(tmp, text, {});
        EXPECT_EQ(run.m_ExitCode, 4) << rate;
        const std::string log = ReadWhole(tmp.path() / "imaging.log");
        EXPECT_TRUE(Contains(log, words)) << rate << "\n" << log;
        EXPECT_FALSE(fs::exists(tmp.path() / "imaging-staves.h5")) << rate;
    }
}

// A key given beside the one the run takes for the same thing is named once as not used, and the run is
// that of the key taken alone: its staves are the same bytes.
TEST(PlatformKeysRun, ImagingKeyBesideTheOneTakenIsNamedAndLeavesTheStaves)
{
    struct SCase
    {
        const char* m_Name;
        ExampleEdits m_Taken;  // the run with the key taken alone
        ExampleEdits m_Beside; // the same run with the other key beside it
        std::string m_Warning;
    };
    const SCase cases[] = {
        // A platform placed by its position takes no depth, so an out-of-range depth is not checked.
        {"depth beside the position",
         {{"depth = 10.0;", "position = [0.0, 0.0, 10.0];"}},
         {{"depth = 10.0;", "position = [0.0, 0.0, 10.0]; depth = -5.0;"}},
         "Configuration file - Key platforms.depth was not used: the position given (platforms.position) "
         "places the platform"},
        {"older ping count beside the current one",
         {},
         {{"num_pings = 1;", "num_pings = 1; npings = 2;"}},
         "Configuration file - platforms.npings is not used: platforms.num_pings, another name of it, is "
         "given and taken"},
        // The heading sets the yaw: the box turned as heading 45 turns it.
        {"yaw beside the heading",
         {{"position = [12.0, 0.0, 0.7];", "position = [12.0, 0.0, 0.7]; heading = 45.0;"}},
         {{"position = [12.0, 0.0, 0.7];", "position = [12.0, 0.0, 0.7]; heading = 45.0; yaw = 10.0;"}},
         "Configuration file - targets.target1.yaw is not used: targets.target1.heading, given beside it, "
         "sets the target's yaw"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        const auto runOf = [](const TempFolder& tmp, ExampleEdits edits)
        {
            edits.emplace_back("file = \"imaging-staves.h5\";", "file = \"staves.txt\";");
            edits.emplace_back("num_threads = 2;", "num_threads = 1;"); // one order of sums: the same bytes
            const std::string text = EditedExample("imaging.cfg", talv::test::QuickImagingEdits(edits));
            EXPECT_FALSE(text.empty());
            return RunWithFiles(tmp, text, {});
        };
        TempFolder taken;
        TempFolder beside;
        const SProgramResult alone = runOf(taken, c.m_Taken);
        const SProgramResult both = runOf(beside, c.m_Beside);
        ASSERT_EQ(alone.m_ExitCode, 0) << ReadWhole(taken.path() / "imaging.log");
        ASSERT_EQ(both.m_ExitCode, 0) << ReadWhole(beside.path() / "imaging.log");
        const std::string said = "Warning: " + c.m_Warning;
        const std::size_t at = both.m_Stdout.find(said);
        EXPECT_NE(at, std::string::npos) << both.m_Stdout;
        EXPECT_EQ(both.m_Stdout.find(said, at + 1), std::string::npos) << "said once";
        EXPECT_FALSE(Contains(alone.m_Stdout, c.m_Warning));
        const std::string staves = ReadWhole(taken.path() / "staves.txt");
        EXPECT_FALSE(staves.empty());
        EXPECT_EQ(ReadWhole(beside.path() / "staves.txt"), staves);
    }
}

// A time-series platform on a straight track without a position takes its depth from platforms.altitude
// as from platforms.depth: 20 m above the 50 m floor puts the projector 30 m deep, 2 m above the
// hydrophone 500 m away.
TEST(PlatformKeysRun, TimeSeriesLinearPlatformStandsAtItsAltitude)
{
    TempFolder tmp;
    const SProgramResult run = RunOneHydrophoneSeries(
        tmp, {{"motion = \"Stationary\";\n    position = [0.0, 0.0, 20.0];", "motion = \"Linear\";"},
              {"platforms = {", "platforms = {\n  altitude = 20.0;"}});
    ASSERT_EQ(run.m_ExitCode, 0) << ReadWhole(tmp.path() / "time-series.log");
    EXPECT_FALSE(Contains(run.m_Stdout, "altitude is not used")) << run.m_Stdout;
    const auto samples = Channel(tmp.path());
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(PeakOf(samples), ArrivalSample(std::hypot(500.0, 2.0), 480.0));
}
