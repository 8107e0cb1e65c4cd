// Imaging run in process: the ping loop over a straight track with small arrays, the four output
// kinds, the text header, the progress entries, a stop request and output that cannot be written.

#include "SimImageRig.h"
#include "config/Config.h"
#include "propagation/Eigenrays.h"
#include "propagation/Geometric.h"
#include "simulation/SimImage.h"
#include "support/ConfigText.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/PartialFiles.h"
#include "support/TempFolder.h"
#include "targets/TargetList.h"

#include <H5Cpp.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using talv::SimImage;
using talv::test::HandArrayImage;
using talv::test::HasPart;
using talv::test::LogCapture;
using talv::test::RunText;
using talv::test::SharedConfigFromText;

namespace
{

std::vector<std::string> Lines(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(SimImageRun, TextStavesHaveTheirHeaderAndOneLinePerSample)
{
    talv::test::TempFolder folder;
    const std::string file = (folder.path() / "staves.txt").string();
    HandArrayImage engine(SharedConfigFromText(RunText(file)));
    ASSERT_TRUE(engine.Init());
    LogCapture log;
    ASSERT_TRUE(engine.Run());
    EXPECT_TRUE(engine.IsFinished());
    EXPECT_EQ(engine.PingNumber(), 3u);
    EXPECT_EQ(engine.PingDurations().size(), 3u);

    const auto lines = Lines(file);
    // 12 header lines, then 3 pings x 4 elements x 2000 samples.
    ASSERT_EQ(lines.size(), 12u + 3u * 4u * 2000u);
    // Projector and receiver counts, samples per stave, pings, 100 kHz with the omni element's 1 kHz band,
    // 20 kHz sampling, 1 m between pings, 1500 m/s, not basebanded, no signal, minimum range 5 m.
    const std::vector<std::string> header{"1",     "4", "2000", "3", "100000", "1000",
                                          "20000", "1", "1500", "0", "0",      "5"};
    for (std::size_t i = 0; i < header.size(); ++i)
        EXPECT_EQ(lines[i], header[i]) << "header line " << i + 1;
    std::istringstream sample(lines[12]);
    double re = 1.0;
    double im = 1.0;
    sample >> re >> im;
    EXPECT_EQ(re, 0.0) << "no echo source is on: silent staves";
    EXPECT_EQ(im, 0.0);

    EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Ambient noise disabled"));
    EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Volume reverberation disabled"));
    EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Using CPU-based Embree occlusion"));
    EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Occlusion Embree - Using full bathymetry"));
    EXPECT_TRUE(HasPart(log, talv::eLogType::Normal, "Setup completed in "));
    EXPECT_TRUE(HasPart(log, talv::eLogType::Normal, "Ping number 1 in "));
    EXPECT_TRUE(HasPart(log, talv::eLogType::Normal, "(33.3%), about "));
    EXPECT_TRUE(HasPart(log, talv::eLogType::Normal, "(100.0%), about 0"));
    EXPECT_TRUE(HasPart(log, talv::eLogType::Normal, "3 pings completed in "));
    EXPECT_TRUE(HasPart(log, talv::eLogType::Normal, "Writing completed in "));
    EXPECT_EQ(engine.StaveFile(), file);
    // One row of element positions per ping: time, then x, y, z of each element.
    EXPECT_EQ(engine.SourcePositions().rows(), 3);
    EXPECT_EQ(engine.SourcePositions().cols(), 4);
    EXPECT_EQ(engine.ReceiverPositions().cols(), 13);
}

TEST(SimImageRun, DecimatedTextHeaderGivesTheWrittenSampleCount)
{
    talv::test::TempFolder folder;
    const std::string file = (folder.path() / "staves.txt").string();
    // Basebanded at D = 1 (decimation needs the transmit signal): the header's count is the count
    // of the rows that follow.
    HandArrayImage engine(SharedConfigFromText(RunText(file, "", "fs = 20000.0; baseband = true;")));
    ASSERT_TRUE(engine.Init());
    ASSERT_TRUE(engine.Run());
    const auto lines = Lines(file);
    ASSERT_GE(lines.size(), 12u);
    EXPECT_EQ(lines[2], std::to_string(engine.NumDecimated()));
    EXPECT_EQ(lines[9], "1") << "basebanded";
    EXPECT_EQ(lines.size(), 12u + 3u * 4u * engine.NumDecimated());
}

TEST(SimImageRun, JsonStavesParseWithOneRowPerPingAndElement)
{
    talv::test::TempFolder folder;
    const std::string file = (folder.path() / "staves.json").string();
    HandArrayImage engine(SharedConfigFromText(RunText(file)));
    ASSERT_TRUE(engine.Init());
    ASSERT_TRUE(engine.Run());
    std::ifstream in(file);
    const auto json = nlohmann::json::parse(in, nullptr, false);
    ASSERT_FALSE(json.is_discarded());
    ASSERT_TRUE(json.contains("data"));
    EXPECT_EQ(json["data"].size(), 3u * 4u);
}

TEST(SimImageRun, HdfStavesAreWrittenOnceAfterTheLastPing)
{
    talv::test::TempFolder folder;
    const std::string file = (folder.path() / "staves.h5").string();
    HandArrayImage engine(SharedConfigFromText(RunText(file)));
    ASSERT_TRUE(engine.Init());
    LogCapture log;
    ASSERT_TRUE(engine.Run());
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(engine.StaveMatrix().rows(), 3 * 4);
    EXPECT_EQ(engine.StaveMatrix().cols(), 2000);
}

TEST(SimImageRun, NoneWritesNothing)
{
    talv::test::TempFolder folder;
    HandArrayImage engine(SharedConfigFromText(RunText("none")));
    ASSERT_TRUE(engine.Init());
    LogCapture log;
    ASSERT_TRUE(engine.Run());
    EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Skipping writing data"));
    EXPECT_EQ(engine.OutputKind(), talv::eOutNone);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(SimImageRun, StopRequestEndsTheRunAsAFailure)
{
    talv::test::TempFolder folder;
    HandArrayImage engine(SharedConfigFromText(RunText((folder.path() / "s.txt").string())));
    ASSERT_TRUE(engine.Init());
    engine.RequestStop();
    LogCapture log;
    EXPECT_FALSE(engine.Run());
    EXPECT_TRUE(log.HasError("Imaging simulation stopped prematurely"));
    EXPECT_TRUE(engine.IsFinished());
    EXPECT_EQ(engine.PingNumber(), 0u);
}

TEST(SimImageRun, OutputThatCannotBeWrittenFailsTheRun)
{
    talv::test::TempFolder folder;
    const std::filesystem::path dir = folder.path();
    // Text and JSON files on a full disc fail while pinging or at the finish; a name that leads to a
    // device, or an HDF5 name that is a folder, is never written over; a folder under a plain file
    // cannot be made.
    std::filesystem::create_symlink("/dev/full", dir / "device.txt");
    std::filesystem::create_symlink("/dev/full", dir / "device.json");
    std::filesystem::create_directory(dir / "folder.h5");
    std::ofstream(dir / "plain") << "x";
    struct SCase
    {
        std::filesystem::path m_File;
        std::string m_Error;
        bool m_bFullDisc = false;
    };
    const auto notReplaced = [](const std::filesystem::path& p)
    { return "Output files - " + p.string() + " is not a regular file and is not replaced"; };
    const SCase cases[] = {
        {dir / "full.txt", "Imaging simulation - Could not write output file " + (dir / "full.txt").string(),
         true},
        {dir / "full.json",
         "Imaging simulation - Could not write output file " + (dir / "full.json").string(), true},
        {dir / "device.txt", notReplaced(dir / "device.txt")},
        {dir / "device.json", notReplaced(dir / "device.json")},
        {dir / "folder.h5", notReplaced(dir / "folder.h5")},
        {dir / "plain" / "s.txt", ""},
    };
    for (const SCase& c : cases)
    {
        HandArrayImage engine(SharedConfigFromText(RunText(c.m_File.string())));
        ASSERT_TRUE(engine.Init());
        LogCapture log;
        {
            std::optional<talv::test::FileSizeLimit> full;
            if (c.m_bFullDisc)
                full.emplace(0);
            EXPECT_FALSE(engine.Run()) << c.m_File;
        }
        EXPECT_TRUE(engine.IsFinished()) << c.m_File;
        EXPECT_GT(log.Count(talv::eLogType::Error, c.m_Error), 0) << c.m_File;
    }
    // No partial file is left beside them, and the device is still a device.
    EXPECT_TRUE(talv::test::PartialFiles(dir).empty());
    EXPECT_FALSE(std::filesystem::is_regular_file("/dev/full"));
}

TEST(SimImageRun, OutputNameWithoutAKnownExtensionIsRefused)
{
    HandArrayImage engine(SharedConfigFromText(RunText("staves.dat")));
    LogCapture log;
    EXPECT_FALSE(engine.Setup());
    EXPECT_TRUE(HasPart(log, talv::eLogType::Error, "staves.dat"));
}

TEST(SimImageRun, StartSuffixKey)
{
    for (const char* value : {"-1", "0", "7"})
    {
        talv::test::TempFolder folder;
        const std::string file = (folder.path() / "s.txt").string();
        HandArrayImage engine(SharedConfigFromText(RunText(file)));
        engine.GetConfig()->SetKeyInt("output.split.start_suffix", std::stoi(value));
        LogCapture log;
        const bool ok = engine.Setup();
        EXPECT_EQ(ok, std::string(value) != "-1") << value;
        EXPECT_EQ(log.HasError("Key output.split.start_suffix must be \u22650"), std::string(value) == "-1")
            << value;
    }
}

TEST(SimImageRun, PointTargetEchoArrivesAtTheTwoWayTravelTime)
{
    // One ping; a 0 dB point target 40 m abeam at the vehicle's depth; no transmit signal, so the
    // stave holds the impulse response: one sample at (|S - T| + |R - T|) / c after the ping, counted
    // from the window start 2 x 5 m / 1500 m/s.
    talv::test::SRunText t;
    t.m_Calc = "num_threads = 2; apply_signal = false; bottom_reverb = false; target = true;";
    t.m_Extra = "targets = { target1 = { model = \"Point\"; position = [0.0, 40.0, 10.0]; zref = \"surface\";"
                " ts = 0.0; }; };";
    std::string text = RunText("none", t);
    text.replace(text.find("num_pings = 3;"), 14, "num_pings = 1;");
    HandArrayImage engine(SharedConfigFromText(text));
    ASSERT_TRUE(engine.Init());
    LogCapture log;
    ASSERT_TRUE(engine.Run());
    EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Calculating target eigenrays"));
    EXPECT_TRUE(HasPart(log, talv::eLogType::Normal, "Target loaded in "));
    ASSERT_EQ(engine.TargetEigenrays().size(), 1u);

    const Eigen::Vector3d target(0.0, 40.0, 10.0);
    const Eigen::Vector3d source = engine.SourcePositions().row(0).segment<3>(1).transpose();
    const auto& staves = engine.ProcessedReturns();
    ASSERT_EQ(staves.size(), 4u);
    for (std::size_t e = 0; e < staves.size(); ++e)
    {
        const Eigen::Vector3d receiver =
            engine.ReceiverPositions().row(0).segment<3>(static_cast<Eigen::Index>(1 + 3 * e)).transpose();
        const double travel = ((source - target).norm() + (receiver - target).norm()) / 1500.0;
        const double expected = (travel - 2.0 * 5.0 / 1500.0) * 20000.0;
        std::size_t peak = 0;
        for (std::size_t i = 1; i < staves[e].size(); ++i)
            if (std::abs(staves[e][i]) > std::abs(staves[e][peak]))
                peak = i;
        EXPECT_GT(std::abs(staves[e][peak]), 0.0) << "element " << e;
        EXPECT_NEAR(static_cast<double>(peak), expected, 1.0) << "element " << e;
    }
}

TEST(SimImageRun, TwoDimensionalAndStraightLineModesShareOneTable)
{
    for (const char* mode : {"2D", "None"})
    {
        talv::test::SRunText t;
        t.m_Calc = "num_threads = 2; apply_signal = false; bottom_reverb = false; target = true;";
        t.m_Extra =
            "targets = { target1 = { model = \"Point\"; position = [0.0, 40.0, 10.0]; zref = \"surface\";"
            " ts = 0.0; }; };";
        std::string text = RunText("none", t);
        const std::string from = "range_inc = 1.0;";
        text.replace(text.find(from), from.size(), from + " eigenrays = \"" + mode + "\";");
        HandArrayImage engine(SharedConfigFromText(text));
        ASSERT_TRUE(engine.Init());
        LogCapture log;
        ASSERT_TRUE(engine.Run()) << mode;
        ASSERT_TRUE(engine.BottomEigenrays()) << mode;
        EXPECT_EQ(engine.BottomEigenrays(), engine.SurfaceEigenrays()) << mode;
        ASSERT_EQ(engine.TargetEigenrays().size(), 1u) << mode;
        EXPECT_EQ(engine.TargetEigenrays()[0], engine.BottomEigenrays()) << mode;
        EXPECT_EQ(HasPart(log, talv::eLogType::Normal, "Computed eigenrays in"), std::string(mode) == "2D")
            << mode;
        EXPECT_EQ(engine.BottomEigenrays()->IsUsingEigenrays(), std::string(mode) == "2D") << mode;
    }
}

namespace
{

// A geometric model whose range-by-depth table cannot be computed.
class FailingTable : public talv::prop::Geometric
{
public:
    bool ComputeEigenrays(const Eigen::Vector3d&, talv::Eigenrays*) override { return false; }
    using talv::prop::Geometric::ComputeEigenrays;
};

} // namespace

TEST(SimImageRun, FailedTwoDimensionalTableFailsTheRun)
{
    HandArrayImage engine(SharedConfigFromText(RunText("none")));
    ASSERT_TRUE(engine.Setup());
    auto model = std::make_shared<FailingTable>();
    ASSERT_TRUE(model->SetEigenrayMode(talv::prop::Propagation::TwoD));
    engine.ReplacePropagation(model);
    LogCapture log;
    EXPECT_FALSE(engine.CalcEigenrays()) << "no run on with an empty table";
    EXPECT_TRUE(log.HasError("Imaging simulation - Eigenrays could not be computed"));
    EXPECT_FALSE(HasPart(log, talv::eLogType::Normal, "Computed eigenrays in"));
}

namespace
{

// Three pings at user times 0, 1 and 2 s (1 m apart at 1 m/s), each with the echo of a point target
// 40 m abeam and seeded noise, so that every ping differs from the others.
std::string SeededUserTimesRun(const std::string& output)
{
    talv::test::SRunText t;
    t.m_Calc = "num_threads = 2; apply_signal = false; bottom_reverb = false; target = true; noise = true;";
    t.m_Extra = "targets = { target1 = { model = \"Point\"; position = [0.0, 40.0, 10.0]; zref = \"surface\";"
                " ts = 0.0; }; }; noise = { seed = 17; };";
    std::string text = RunText(output, t);
    const std::string even = "ping_rate_type = \"Uniform Distance\"; dping = 1.0; num_pings = 3;";
    text.replace(text.find(even), even.size(),
                 "ping_rate_type = \"User Times\"; ping_times = [0.0, 1.0, 2.0];");
    return text;
}

} // namespace

TEST(SimImageOnePing, EachCallGivesTheNextPingOfTheWholeRun)
{
    // The whole run keeps its staves in memory with HDF5 output: row p x 4 + e is element e of ping p.
    talv::test::TempFolder folder;
    HandArrayImage whole(SharedConfigFromText(SeededUserTimesRun((folder.path() / "whole.h5").string())));
    ASSERT_TRUE(whole.Init());
    ASSERT_TRUE(whole.Run());
    ASSERT_TRUE(whole.ValidateRun());
    const Eigen::MatrixXcd staves = whole.StaveMatrix();
    ASSERT_EQ(staves.rows(), 3 * 4);
    ASSERT_EQ(staves.cols(), 2000);
    EXPECT_GT(staves.row(0).cwiseAbs().maxCoeff(), 0.0);
    EXPECT_NE(staves.row(0), staves.row(4)) << "the noise makes every ping its own";

    // An embedding program: the sizes first, then one call per ping into its own buffer.
    HandArrayImage engine(SharedConfigFromText(SeededUserTimesRun("none")));
    ASSERT_TRUE(engine.Init());
    int numSamples = -1;
    int numRows = -1;
    LogCapture log;
    ASSERT_TRUE(engine.Run(numSamples, numRows, nullptr));
    EXPECT_EQ(numSamples, 2000);
    EXPECT_EQ(numRows, 3 * 4) << "planned pings x receiver elements";
    EXPECT_EQ(engine.PingNumber(), 0u) << "a size query runs no ping";
    EXPECT_TRUE(HasPart(log, talv::eLogType::Normal, "Setup completed in "));

    const std::complex<double> untouched(-7.0, 7.0);
    std::vector<std::complex<double>> buffer(4 * 2000);
    for (int ping = 0; ping < 3; ++ping)
    {
        std::fill(buffer.begin(), buffer.end(), untouched);
        ASSERT_TRUE(engine.Run(numSamples, numRows, buffer.data())) << "ping " << ping;
        EXPECT_EQ(numSamples, 2000);
        EXPECT_EQ(numRows, 4) << "one row per receiver element";
        int mismatches = 0;
        for (Eigen::Index e = 0; e < 4; ++e)
            for (Eigen::Index k = 0; k < 2000; ++k)
                mismatches += buffer[static_cast<std::size_t>(e * 2000 + k)] != staves(ping * 4 + e, k);
        EXPECT_EQ(mismatches, 0) << "ping " << ping;
        EXPECT_TRUE(HasPart(log, talv::eLogType::Normal, "Ping number " + std::to_string(ping + 1) + " in "));
    }
    EXPECT_EQ(engine.PingNumber(), 3u);

    // After the last ping the call gives no rows and leaves the buffer alone.
    std::fill(buffer.begin(), buffer.end(), untouched);
    ASSERT_TRUE(engine.Run(numSamples, numRows, buffer.data()));
    EXPECT_EQ(numRows, 0);
    EXPECT_EQ(numSamples, 2000);
    EXPECT_EQ(engine.PingNumber(), 3u);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [&](const auto& v) { return v == untouched; }));
    EXPECT_EQ(log.Count(talv::eLogType::Error), 0);
}

namespace
{

// The one-ping engine with the target list in view.
class OnePingImage : public HandArrayImage
{
public:
    using HandArrayImage::HandArrayImage;
    using talv::SimImageBase::m_TargetList;
};

// "/data" of an HDF5 stave file: (samples, columns) complex values ("re", "im" doubles), row-major.
std::vector<std::complex<double>> StaveData(const std::filesystem::path& file, hsize_t& rows, hsize_t& cols)
{
    H5::H5File h5(file.string(), H5F_ACC_RDONLY);
    const H5::DataSet data = h5.openDataSet("/data");
    hsize_t dims[2] = {0, 0};
    if (data.getSpace().getSimpleExtentNdims() != 2)
        return {};
    data.getSpace().getSimpleExtentDims(dims);
    rows = dims[0];
    cols = dims[1];
    H5::CompType complexType(sizeof(std::complex<double>));
    complexType.insertMember("re", 0, H5::PredType::NATIVE_DOUBLE);
    complexType.insertMember("im", sizeof(double), H5::PredType::NATIVE_DOUBLE);
    std::vector<std::complex<double>> values(static_cast<std::size_t>(rows * cols));
    data.read(values.data(), complexType);
    return values;
}

} // namespace

TEST(SimImageOnePing, CleanupWritesTheWholeStaveFileAndTheModelsStay)
{
    // HDF5 staves are held in memory until the end, and an image is formed from them: only Cleanup()
    // writes either. The image's formation is where a finished run lets its models go.
    talv::test::TempFolder folder;
    const std::filesystem::path staves = folder.path() / "staves.h5";
    const std::filesystem::path image = folder.path() / "image.h5";
    OnePingImage engine(
        SharedConfigFromText(SeededUserTimesRun(staves.string()) +
                             "postprocess = { beamform = true; beamformer = { type = \"magnitude\";"
                             " output_file = \"" +
                             image.string() + "\"; }; };"));
    ASSERT_TRUE(engine.Init());
    int numSamples = 0;
    int numRows = 0;
    std::vector<std::complex<double>> pings;
    std::vector<std::complex<double>> buffer(4 * 2000);
    for (int ping = 0; ping < 3; ++ping)
    {
        ASSERT_TRUE(engine.Run(numSamples, numRows, buffer.data())) << "ping " << ping;
        ASSERT_EQ(numRows, 4);
        pings.insert(pings.end(), buffer.begin(), buffer.end());
    }
    ASSERT_TRUE(engine.m_TargetList);
    ASSERT_EQ(engine.m_TargetList->NumTargets(), 1u);
    EXPECT_FALSE(std::filesystem::exists(staves)) << "nothing is written before Cleanup()";
    EXPECT_FALSE(std::filesystem::exists(image));

    LogCapture log;
    ASSERT_TRUE(engine.Cleanup());
    EXPECT_EQ(log.Count(talv::eLogType::Error), 0);
    ASSERT_TRUE(std::filesystem::exists(image));
    // The models stay for later calls of the embedding program, past the end of the planned pings too.
    EXPECT_EQ(engine.m_TargetList->NumTargets(), 1u);

    // Every ping of every element, as the calls handed them over: column ping x 4 + element.
    hsize_t rows = 0;
    hsize_t cols = 0;
    const auto data = StaveData(staves, rows, cols);
    ASSERT_EQ(rows, 2000u);
    ASSERT_EQ(cols, 3u * 4u);
    int mismatches = 0;
    for (hsize_t column = 0; column < cols; ++column)
        for (hsize_t k = 0; k < rows; ++k)
            mismatches += data[k * cols + column] != pings[column * 2000 + k];
    EXPECT_EQ(mismatches, 0);
    EXPECT_TRUE(std::any_of(pings.begin(), pings.end(), [](const auto& v) { return std::abs(v) > 0.0; }))
        << "the staves hold the echo, not zeros";
}

TEST(SimImageOnePing, TextStavesGetTheirHeaderOnceAndOnePingPerCall)
{
    // A second engine in the same process writes its own header too.
    for (int engineNumber = 0; engineNumber < 2; ++engineNumber)
    {
        talv::test::TempFolder folder;
        const std::string file = (folder.path() / "staves.txt").string();
        {
            HandArrayImage engine(SharedConfigFromText(RunText(file)));
            ASSERT_TRUE(engine.Init());
            int numSamples = 0;
            int numRows = 0;
            std::vector<std::complex<double>> buffer(4 * 2000);
            for (int ping = 0; ping < 2; ++ping)
                ASSERT_TRUE(engine.Run(numSamples, numRows, buffer.data()));
            // The file is written aside until the embedding program ends the run.
            EXPECT_FALSE(std::filesystem::exists(file));
            ASSERT_TRUE(engine.Cleanup());
        }
        const auto lines = Lines(file);
        // 12 header lines, then 2 pings x 4 elements x 2000 samples.
        ASSERT_EQ(lines.size(), 12u + 2u * 4u * 2000u) << "engine " << engineNumber;
        EXPECT_EQ(lines[2], "2000");
    }
}

TEST(SimImageOnePing, ValidateRunNeedsAStoredPing)
{
    HandArrayImage engine(SharedConfigFromText(RunText("none")));
    ASSERT_TRUE(engine.Init());
    LogCapture log;
    EXPECT_FALSE(engine.ValidateRun());
    EXPECT_TRUE(log.HasError("No pings in simulation"));
    int numSamples = 0;
    int numRows = 0;
    std::vector<std::complex<double>> buffer(4 * 2000);
    ASSERT_TRUE(engine.Run(numSamples, numRows, buffer.data()));
    EXPECT_TRUE(engine.ValidateRun());
}
