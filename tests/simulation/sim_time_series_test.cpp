// Time-series engine in process: the two vehicles, the receive window, the eigenray tables of every
// element pair, the channels of a receiver array and the refused configurations.

#include "config/Config.h"
#include "platform/Arrays.h"
#include "platform/Platform.h"
#include "platform/Transducer.h"
#include "propagation/Eigenrays.h"
#include "simulation/ReceivedSignal.h"
#include "simulation/SimImage.h"
#include "simulation/SimTimeSeries.h"
#include "support/ConfigText.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "targets/TargetList.h"
#include "targets/TargetPoint.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using talv::SimTimeSeries;
using talv::test::LogCapture;
using talv::test::SharedConfigFromText;

namespace
{

// Pieces of a time-series configuration; each member replaces its group's contents.
struct STimeSeriesText
{
    // Setup refuses "none", so this default suits tests that just construct the engine; those that
    // need a finished set-up name a file in a temporary folder.
    std::string m_Output = "none";
    // No dimension key: a depth alone gives the flat floor.
    std::string m_Bottom = "depth = 50.0;";
    std::string m_Calc = "num_threads = 2; apply_signal = false;";
    std::string m_Projector = "model = \"Single Omni\"; frequency = 100000.0; bandwidth = 10000.0;";
    // An odd number of elements puts the middle one, index 1, at the vehicle's own position, with
    // the others 10 m to either side.
    std::string m_Receiver = "model = \"Linear Omni\"; num_elem_hor = 3; elem_spacing_hor = 10.0; bearing = "
                             "270.0; depression = 0.0;"
                             " sample_frequency = 20000.0;";
    // Goes inside the simulation group, for keys such as its name.
    std::string m_Simulation;
    // Whole groups, added after the last one.
    std::string m_Extra;
};

// A projector 10 m down at the origin and a receiver array 30 m down 100 m east of it, over a flat
// sand floor 50 m down, with straight rays from 10 m to 150 m.
std::string TimeSeriesText(const STimeSeriesText& t)
{
    // The members land between the braces of their groups, so the settings in them must end with
    // their own semicolons. Vehicle positions and the propagation group are fixed here; expected
    // values in the tests below, such as 1866 samples, depend on them.
    return "simulation = { config_version = 1; type = \"Time Series\"; simulation = \"TALVORIN\"; " +
           t.m_Simulation + " };" +
           // An empty name leaves the key out.
           (t.m_Output.empty() ? std::string() : "output = { file = \"" + t.m_Output + "\"; };") +
           "environment = { bottom = { model = \"TR9407\"; type = \"Fine Sand\"; " + t.m_Bottom +
           " }; ssp = { ssp = 1500.0; }; };"
           "propagation = { model = \"Geometric\"; range_min = 10.0; range_max = 150.0; range_inc = 1.0; };"
           "calc = { " +
           t.m_Calc + " }; sonars = { projector = { " + t.m_Projector + " }; receiver = { " + t.m_Receiver +
           " }; };"
           "platforms = { projector = { motion = \"Stationary\"; position = [0.0, 0.0, 10.0]; };"
           "  receiver = { motion = \"Stationary\"; position = [100.0, 0.0, 30.0]; }; };" +
           t.m_Extra;
}

} // namespace

TEST(SimTimeSeries, ConstructorState)
{
    // The empty braces build an STimeSeriesText with its default members. Neither Init nor Setup
    // is called, so the checks see what the constructor leaves.
    SimTimeSeries engine(SharedConfigFromText(TimeSeriesText({})));
    EXPECT_EQ(engine.SimType(), 7u);
    EXPECT_FALSE(engine.IsImaging());
    EXPECT_EQ(engine.EstimateListeningRange(3.0), 0.0);
    EXPECT_EQ(engine.PingCounter(), 0u);
    // Unlike the imaging engine, which starts at text, this one leaves the kind open until the
    // set-up has read the file name's extension.
    EXPECT_EQ(engine.OutputKind(), talv::eOutUndetermined);
}

// The engine with the lists its base owns opened up.
class OpenTimeSeries : public SimTimeSeries
{
public:
    using SimTimeSeries::m_FilenameCreator;
    using SimTimeSeries::m_FilenameCreator2;
    using SimTimeSeries::m_TargetList;
    using SimTimeSeries::SimTimeSeries;
};

TEST(SimTimeSeries, HoldsTheBaseTargetListAndFileNameCreators)
{
    OpenTimeSeries engine(SharedConfigFromText(TimeSeriesText({})));
    ASSERT_NE(engine.m_TargetList, nullptr);
    // The list exists, empty, as soon as the engine is constructed, so targets can be added
    // without a set-up.
    EXPECT_EQ(engine.m_TargetList->NumTargets(), 0u);
    ASSERT_NE(engine.m_FilenameCreator, nullptr);
    ASSERT_NE(engine.m_FilenameCreator2, nullptr);
    EXPECT_NE(engine.m_FilenameCreator, engine.m_FilenameCreator2) << "two creators, not one shared";
    // The engine's own DeleteTargets empties its list.
    ASSERT_TRUE(engine.m_TargetList->AddTarget(std::make_shared<talv::targets::TargetPoint>()));
    // Called on the engine rather than on the list, which shows that both work on the same list.
    EXPECT_TRUE(engine.DeleteTargets());
    EXPECT_EQ(engine.m_TargetList->NumTargets(), 0u);
}

TEST(SimTimeSeries, EachVehicleCarriesOnlyItsOwnArray)
{
    // Declared before the engine and so destroyed after it: the engine is gone before its output
    // folder is.
    talv::test::TempFolder folder;
    STimeSeriesText t;
    // The .h5 extension is what makes the output kind HDF5 in the check near the end.
    t.m_Output = folder / "series.h5";
    SimTimeSeries engine(SharedConfigFromText(TimeSeriesText(t)));
    LogCapture log;
    ASSERT_TRUE(engine.Setup());
    const auto& source = engine.ProjectorPlatform();
    const auto& receiver = engine.ReceiverPlatform();
    ASSERT_TRUE(source && receiver);
    // The zero counts matter as much as the others: mounting both arrays on one vehicle would
    // still give one projector and three receivers in total.
    EXPECT_EQ(source->NumProjectors(), 1u);
    EXPECT_EQ(source->NumReceivers(), 0u);
    EXPECT_EQ(receiver->NumProjectors(), 0u);
    EXPECT_EQ(receiver->NumReceivers(), 3u);
    EXPECT_EQ(engine.GetPlatform(), source) << "the base's platform is the projector's";
    // Each array stands where its own vehicle put it.
    EXPECT_NEAR(source->GetProjector(0)->Position().z(), 10.0, 1e-9);
    // The middle element has no offset from the array's centre, so it must stand exactly where the
    // vehicle is. Elements 0 and 2 would need the spacing and bearing worked in.
    EXPECT_NEAR(receiver->GetReceiver(1)->Position().x(), 100.0, 1e-9);
    EXPECT_NEAR(receiver->GetReceiver(1)->Position().z(), 30.0, 1e-9);
    // The configuration gives no vehicle dimensions. They fall back to zero with a note, and the
    // set-up still succeeds.
    EXPECT_TRUE(log.Has(talv::eLogType::Note, "Missing projector vehicle radius - assuming radius = 0"));
    EXPECT_TRUE(log.Has(talv::eLogType::Note, "Missing receiver vehicle length - assuming length = 0"));
    EXPECT_EQ(engine.OutputKind(), talv::eOutHDF5);
    EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Simulation - Output to file " + t.m_Output));
}

TEST(SimTimeSeries, ReceiveWindowOpensAtTheOneWayTimeOfTheMinimumRange)
{
    talv::test::TempFolder folder;
    STimeSeriesText t;
    t.m_Output = folder / "series.txt";
    SimTimeSeries engine(SharedConfigFromText(TimeSeriesText(t)));
    ASSERT_TRUE(engine.Setup());
    const auto& received = engine.GetReceivedSignals();
    ASSERT_TRUE(received);
    // 10 m / 1500 m/s = 6.667 ms; the listening time (150 - 10) / 1500 s at 20 kHz is 1866 samples.
    EXPECT_NEAR(received->TMin(), 10.0 / 1500.0, 1e-12);
    // 140 / 1500 x 20000 is 1866.67, so the count is cut down to whole samples; rounding to the
    // nearest would give 1867.
    EXPECT_EQ(received->NumTime(), 1866u);
}

TEST(SimTimeSeries, OneTablePerElementPairReceiverMajor)
{
    talv::test::TempFolder folder;
    STimeSeriesText t;
    t.m_Output = folder / "series.h5";
    // Two projectors against three receivers give six tables, and the unequal counts let a mix-up
    // of the two indices show.
    t.m_Projector = "model = \"Linear Omni\"; num_elem_hor = 2; elem_spacing_hor = 1.0; frequency = "
                    "100000.0; bearing = 90.0;"
                    " depression = 0.0; bandwidth = 10000.0;";
    SimTimeSeries engine(SharedConfigFromText(TimeSeriesText(t)));
    ASSERT_TRUE(engine.Setup());
    // Uses the arrays and vehicles built by Setup, so it has to follow it.
    ASSERT_TRUE(engine.CalcEigenrays());
    const auto& tables = engine.EigenrayTables();
    ASSERT_EQ(tables.size(), 6u);
    const auto& source = engine.ProjectorPlatform();
    const auto& receiver = engine.ReceiverPlatform();
    // Table r P + p holds the direct path from projector p to receiver r: its length is their distance.
    for (std::uint64_t r = 0; r < 3; ++r)
    {
        for (std::uint64_t p = 0; p < 2; ++p)
        {
            // The 2 is the number of projectors: receiver 2 with projector 1 is table 5, the last.
            // Each table must hold a single ray here, so no surface or bottom bounce is listed
            // beside the direct path.
            const auto& rays = (*tables[r * 2 + p])(0, 0, 0);
            ASSERT_EQ(rays.size(), 1u) << r << ", " << p;
            // Taken from the positions the engine itself placed, so the check does not depend on
            // how bearing turns the arrays.
            const double d =
                (receiver->GetReceiver(r)->Position() - source->GetProjector(p)->Position()).norm();
            EXPECT_NEAR(rays[0].m_PathLength, d, 1e-6) << r << ", " << p;
        }
    }
}

TEST(SimTimeSeries, RefusedConfigurations)
{
    struct SCase
    {
        const char* m_Name;
        // Replaces the contents of the bottom group after its model and type; empty leaves the
        // depth out.
        std::string m_Bottom;
        // Empty leaves the output key out altogether, which has an error of its own, apart from
        // the one for "none".
        std::string m_Output;
        std::string m_Error;
    };
    // Dimension 1 is a valid value and fails just for lack of its depth data, while 2 is refused
    // as a value.
    const SCase cases[] = {
        {"bottom dimension 2", "dimension = 2; depth = 50.0;", "series.h5",
         "Configuration file - Bottom dimension out of bounds - 2 given; 0 (a flat floor) or 1 (a range "
         "profile) "
         "(environment.bottom.dimension)"},
        {"no bottom depth", "", "series.h5",
         "Bottom depth must be specified in environment.bottom.depth key"},
        {"one-dimensional bottom without its data", "dimension = 1;", "series.h5",
         "Configuration file - Bathymetry or bottom depth information missing "
         "(environment.bottom.bathymetryfile or environment.bottom.bathymetry)"},
        {"output none", "depth = 50.0;", "none",
         "Output file \"none\" is not taken: a time series is written to a .txt, .json, .h5 or .hdf5 file "
         "(output.file)"},
        {"no output file", "depth = 50.0;", "",
         "Output file must be specified in output.file key: a time series is written to a .txt, .json, .h5 "
         "or "
         ".hdf5 file"},
        {"output of no known kind", "depth = 50.0;", "out.dat",
         "Output filename out.dat has an unsupported extension; a time series is written to a .txt, .json, "
         ".h5 "
         "or .hdf5 file (output.file)"},
    };
    for (const SCase& c : cases)
    {
        STimeSeriesText t;
        t.m_Bottom = c.m_Bottom;
        t.m_Output = c.m_Output;
        SimTimeSeries engine(SharedConfigFromText(TimeSeriesText(t)));
        LogCapture log;
        EXPECT_FALSE(engine.Setup()) << c.m_Name;
        EXPECT_TRUE(log.HasError(c.m_Error)) << c.m_Name;
        // Exactly one error: a refusal ends the set-up there, with no follow-on errors from later
        // steps.
        EXPECT_EQ(log.Count(talv::eLogType::Error), 1) << c.m_Name;
    }
}

// A time series' refusals name the time series, not the imaging run whose steps it shares, and the
// imaging run's name its own: the output it cannot open, and the received series it cannot hold.
TEST(SimTimeSeries, ItsRefusalsNameTheTimeSeries)
{
    // The output's open, one function for both runs with the part passed in: a folder that is a file.
    talv::test::TempFolder tmp;
    // A path that runs through a regular file cannot be opened whatever the user's permissions,
    // which makes the failure dependable.
    tmp.Write("plain", "a file, not a folder\n");
    const std::string output = (tmp.path() / "plain" / "series.txt").string();
    for (const char* part : {"Time series", "Imaging simulation"})
    {
        talv::OutputFile file;
        talv::WriteStream out;
        LogCapture log;
        // Called on the class without an engine, so the name in the message can come from nowhere
        // but the part passed in.
        EXPECT_FALSE(talv::SimImageBase::OpenTextOutput(part, output, file, out));
        EXPECT_TRUE(
            log.HasError(std::string(part) + " - Could not open output file " + output + ": not a directory"))
            << ::testing::PrintToString(log.Texts(talv::eLogType::Error));
    }
    // After both refusals the folder must hold just the file written above, with no partly made
    // output beside it.
    for (const auto& entry : std::filesystem::directory_iterator(tmp.path()))
        EXPECT_EQ(entry.path().filename(), "plain") << "left: " << entry.path();
    // A million seconds at 10 MHz for 3 elements, with their Doppler rows: 32 bytes a sample, about
    // 960 TB, beyond any machine's budget.
    const std::pair<std::shared_ptr<talv::SimImageBase>, std::string> engines[] = {
        {std::make_shared<SimTimeSeries>(SharedConfigFromText(TimeSeriesText({}))), "Time series"},
        {std::make_shared<talv::SimImage>(SharedConfigFromText(TimeSeriesText({}))), "Imaging simulation"},
    };
    for (const auto& [engine, part] : engines)
    {
        LogCapture log;
        // Neither engine has been set up, and both were built from time-series text. The name in
        // the message therefore follows the engine's class, not the configured type.
        EXPECT_FALSE(engine->ReceivedSeriesFit(1.0e6, 1.0e7, 3.0));
        const std::vector<std::string> errors = log.Texts(talv::eLogType::Error);
        // Must stop here on failure, since front() on an empty vector is undefined.
        ASSERT_EQ(errors.size(), 1u) << part;
        // rfind with position 0 can match at the very start alone, so a result of 0 means "begins
        // with". The amounts after "needs" are left unchecked.
        EXPECT_EQ(errors.front().rfind(part +
                                           " - A listening window of 1000000 s at 10000000 Hz for 3 elements "
                                           "needs ",
                                       0),
                  0u)
            << errors.front();
    }
}

TEST(SimTimeSeries, UnusedSignalKeyOnlyWarns)
{
    talv::test::TempFolder folder;
    STimeSeriesText t;
    t.m_Output = folder / "series.txt";
    // Appended, so the signal keys join the projector's other settings while apply_signal stays
    // false in the calc group.
    t.m_Projector += " signal = \"LFM\"; pulse_length = 0.001;";
    SimTimeSeries engine(SharedConfigFromText(TimeSeriesText(t)));
    LogCapture log;
    ASSERT_TRUE(engine.Setup());
    EXPECT_TRUE(log.HasWarning("Signal specified when no signal is being used (apply_signal = false)"));
}

TEST(SimTimeSeries, PingDataSizeRunsTheSetUpFirst)
{
    talv::test::TempFolder folder;
    STimeSeriesText t;
    t.m_Output = folder / "series.h5";
    SimTimeSeries engine(SharedConfigFromText(TimeSeriesText(t)));
    std::uint32_t n = 0;
    // Called with no Setup before it; the size and the tables checked below can exist only if the
    // call did that work itself.
    ASSERT_TRUE(engine.GetPingDataSize(n));
    // The size counts samples over all channels, 3 x 1866 = 5598, not bytes.
    EXPECT_EQ(n, 3u * 1866u) << "three channels of (150 - 10) / 1500 s at 20 kHz";
    // One projector times three receivers.
    EXPECT_EQ(engine.EigenrayTables().size(), 3u);
}

namespace
{

std::vector<std::string> TimeSeriesLines(const std::string& file)
{
    // Binary mode keeps the bytes as written, so a carriage return would stay in its line and fail
    // the comparison. A file that cannot be opened gives an empty list.
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(SimTimeSeries, TextFileHasItsHeaderAndOneRowPerSampleOfEachChannel)
{
    talv::test::TempFolder folder;
    STimeSeriesText t;
    t.m_Output = folder / "series.txt";
    SimTimeSeries engine(SharedConfigFromText(TimeSeriesText(t)));
    ASSERT_TRUE(engine.Setup());
    LogCapture log;
    ASSERT_TRUE(engine.Run());
    EXPECT_EQ(engine.PingCounter(), 1u);
    // Each stage reports once for the single ping. The transmit-signal stage logs its entry even
    // though apply_signal is false.
    for (const char* entry :
         {"Eigenrays computed in ", "Computed impulse responses in ", "Applied transmit signal in ",
          "Calculated ambient noise in ", "Writing output finished in "})
        EXPECT_EQ(log.Count(talv::eLogType::Normal, entry), 1) << entry;
    const auto lines = TimeSeriesLines(t.m_Output);
    // One projector, three receivers, (150 - 10) / 1500 s at 20 kHz = 1866 samples, 100 kHz, 10 kHz
    // band, 20 kHz, 1500 m/s, not basebanded, no signal, minimum range 10 m.
    const std::vector<std::string> header{"1",     "3",    "1866", "100000", "10000",
                                          "20000", "1500", "0",    "0",      "10"};
    // Guards the indexing below. The lines are compared as text, so the number format counts too:
    // 100000 must not appear as 1e+05.
    ASSERT_GE(lines.size(), header.size());
    for (std::size_t i = 0; i < header.size(); ++i)
        EXPECT_EQ(lines[i], header[i]) << "line " << i + 1;
}

TEST(SimTimeSeries, JsonFileIsOneObjectWithThePartsInOrder)
{
    talv::test::TempFolder folder;
    STimeSeriesText t;
    t.m_Output = folder / "series.json";
    t.m_Simulation = "name = \"quote \\\" and \\\\ back\";";
    SimTimeSeries engine(SharedConfigFromText(TimeSeriesText(t)));
    ASSERT_TRUE(engine.Setup());
    ASSERT_TRUE(engine.Run());
    std::ifstream in(t.m_Output);
    // The ordered type keeps the keys as they stand in the file, where the plain one would sort
    // them and hide their order. With exceptions off, malformed text gives a discarded value,
    // which the next check catches.
    const auto json = nlohmann::ordered_json::parse(in, nullptr, false);
    ASSERT_FALSE(json.is_discarded());
    std::vector<std::string> keys;
    for (const auto& item : json.items())
        keys.push_back(item.key());
    // The test configuration carries a file name, so "config_filename" follows the name.
    const std::vector<std::string> expected{"simulation", "version", "git_hash",    "name", "config_filename",
                                            "sonars",     "signal",  "environment", "data"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(json["simulation"], "TALVORIN Time Series");
    EXPECT_EQ(json["name"], "quote \" and \\ back") << "the name is escaped as JSON requires";
    // The frequency is set on the projector alone, so the receiver's part must not show one.
    EXPECT_FALSE(json["sonars"]["receiver"].contains("frequency"));
    EXPECT_EQ(json["sonars"]["receiver"]["nelem"], 3);
    EXPECT_FALSE(json["sonars"]["receiver"].contains("ver_spacing")) << "a single row of elements";
    EXPECT_EQ(json["signal"]["signal_applied"], false);
    // No signal is applied, so there is no pulse to describe.
    EXPECT_FALSE(json["signal"].contains("pulse_length"));
    EXPECT_EQ(json["signal"]["num_samples"], 1866);
    EXPECT_EQ(json["environment"]["soundspeed"], 1500.0);
}

TEST(SimTimeSeries, EveryReceiverChannelPeaksAtItsOwnDirectArrival)
{
    talv::test::TempFolder folder;
    STimeSeriesText t;
    t.m_Output = folder / "series.h5";
    SimTimeSeries engine(SharedConfigFromText(TimeSeriesText(t)));
    ASSERT_TRUE(engine.Setup());
    ASSERT_TRUE(engine.Run());
    const auto& returns = engine.ProcessedReturns();
    ASSERT_EQ(returns.size(), 3u) << "one channel per receiver element";
    // Holds the same samples as the returns, a row for each receiver and a column for each sample.
    const auto& stave = engine.StaveMatrix();
    ASSERT_EQ(stave.rows(), 3);
    const Eigen::Vector3d source = engine.ProjectorPlatform()->GetProjector(0)->Position();
    std::vector<std::size_t> peaks;
    for (std::size_t r = 0; r < 3; ++r)
    {
        // Straight rays only: the largest sample is the direct arrival, on the sample nearest
        // (d - 10) / 1500 x 20000.
        const double d = (engine.ReceiverPlatform()->GetReceiver(r)->Position() - source).norm();
        // The 10 m comes off because the window opens at the minimum range. For the middle element
        // d = sqrt(100² + 20²) = 101.98 m, and 91.98 / 1500 x 20000 = 1226.4 gives sample 1226.
        const auto expected = static_cast<std::size_t>(std::lround((d - 10.0) / 1500.0 * 20000.0));
        // Compares magnitudes, as the samples are complex; of equal ones the earliest is kept.
        std::size_t peak = 0;
        for (std::size_t k = 1; k < returns[r].size(); ++k)
            if (std::abs(returns[r][k]) > std::abs(returns[r][peak]))
                peak = k;
        EXPECT_EQ(peak, expected) << "channel " << r;
        // In an all-zero channel the search would stay at sample 0, so a peak counts only if it
        // has some strength.
        EXPECT_GT(std::abs(returns[r][peak]), 0.0) << "channel " << r;
        // Exact equality is meant: the stave value is the same number carried over, not one
        // computed again.
        EXPECT_EQ(stave(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(peak)), returns[r][peak])
            << "the stave row of channel " << r;
        peaks.push_back(peak);
    }
    // The elements stand 10 m apart: each channel has an arrival time of its own.
    EXPECT_NE(peaks[0], peaks[1]);
    EXPECT_NE(peaks[1], peaks[2]);
    // Not implied by the spacing alone: elements 0 and 2 of a line centred on the path and square
    // to it would be equally far from the source. They differ because the line runs along the
    // path, where 10 m is about 133 samples.
    EXPECT_NE(peaks[0], peaks[2]);
}
