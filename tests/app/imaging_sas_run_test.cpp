// Whole-program runs of the synthetic-aperture example: the ORVANE image it writes (read with
// h5dump), the post-processing keys written back, and the post-processing failures that end a run.

#include "ProgramRunner.h"
#include "core/os/OS.h"
#include "support/TempFolder.h"

#include <H5Cpp.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using talv::test::Contains;
using talv::test::ReadWhole;
using talv::test::RunProgram;
using talv::test::SProgramResult;
using talv::test::TempFolder;

namespace
{

// The example names its own log file.
std::string SasLog(const fs::path& folder)
{
    return ReadWhole(folder / "imaging-sas.log");
}

const fs::path SAS_EXAMPLE = fs::path(TALV_SOURCE_DIR) / "examples" / "imaging-sas.cfg";

// The example with each (from, to) replacement made and `extra` appended, run in the folder.
SProgramResult RunSasExample(const TempFolder& tmp,
                             const std::vector<std::pair<std::string, std::string>>& edits,
                             const std::string& extra = "")
{
    std::string text = ReadWhole(SAS_EXAMPLE);
    for (const auto& [from, to] : edits)
    {
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    }
    std::ofstream(tmp.path() / "sas.cfg") << text << extra;
    return RunProgram({"sas.cfg"}, tmp.path());
}

std::string SasDump(const std::vector<std::string>& args)
{
    std::string out;
    std::vector<std::string> command{"h5dump"};
    command.insert(command.end(), args.begin(), args.end());
    EXPECT_TRUE(talv::os::RunExternal(command, out, true));
    return out;
}

// The -3 dB width (in the unit of `step`, the sample spacing) of the magnitude of a band-limited
// complex line around its sample `peak`: the samples are interpolated with the sinc kernel (the image
// is sampled at its own bandwidth, so samples alone would place the -3 dB points only to within a
// cell).
double MinusThreeDbWidth(const std::vector<std::complex<double>>& line, std::size_t peak, double step)
{
    const auto at = [&line](double t)
    {
        std::complex<double> sum;
        const auto centre = static_cast<long>(std::lround(t));
        for (long k = std::max(0L, centre - 48);
             k <= std::min(static_cast<long>(line.size()) - 1, centre + 48); ++k)
        {
            const double x = t - static_cast<double>(k);
            const double sinc =
                std::abs(x) < 1e-12 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
            sum += line[static_cast<std::size_t>(k)] * sinc;
        }
        return std::abs(sum);
    };
    const double fine = 0.01;
    double top = 0.0;
    double centre = static_cast<double>(peak);
    for (double t = static_cast<double>(peak) - 1.0; t <= static_cast<double>(peak) + 1.0; t += fine)
        if (at(t) > top)
        {
            top = at(t);
            centre = t;
        }
    const double half = top / std::sqrt(2.0);
    double lo = centre;
    while (lo > centre - 10.0 && at(lo) > half)
        lo -= fine;
    double hi = centre;
    while (hi < centre + 10.0 && at(hi) > half)
        hi += fine;
    return (hi - lo) * step;
}

// A shorter track for the runs that test keys and failures.
const std::pair<std::string, std::string> kFewPings{"num_pings = 64;", "num_pings = 8;"};

} // namespace

TEST(ImagingSasRun, ExampleWritesTheOrvaneImage)
{
    TempFolder tmp;
    const SProgramResult r = RunSasExample(tmp, {});
    ASSERT_EQ(r.m_ExitCode, 0) << SasLog(tmp.path());
    const std::string log = SasLog(tmp.path());
    for (const char* entry :
         {"Starting beamformer", "Beamforming complete in", "Writing beamformed data to image.h5",
          "Beamforming/writing completed in", "Simulation completed in"})
        EXPECT_TRUE(Contains(log, entry)) << entry;
    const std::string file = (tmp.path() / "image.h5").string();
    ASSERT_TRUE(fs::exists(file));

    const std::string header = SasDump({"-H", file});
    for (const char* part :
         {"DATATYPE \"H5S_COMPLEX\" H5T_COMPOUND", "DATATYPE \"H5S_NAVIGATION\" H5T_COMPOUND",
          "DATATYPE \"H5S_TIME\" H5T_COMPOUND", "DATATYPE \"H5S_CHANNELINFO\" H5T_COMPOUND", "H5T_ENUM {",
          "\"FORWARD LOOKING\"  5;", "ATTRIBUTE \"UUID\"",
          "128-bit little-endian unsigned integer 128-bit precision", "DATASET \"PingDataPhase\"",
          "DATASET \"x_coords\"", "DATASET \"y_coords\""})
        EXPECT_TRUE(Contains(header, part)) << part << "\n" << header;
    // Text attributes are fixed-length, as long as their text ("2.0", "UNCLASSIFIED").
    EXPECT_TRUE(Contains(SasDump({"-H", "-a", "/FileVersion", file}), "STRSIZE 3;"));
    EXPECT_TRUE(Contains(SasDump({"-H", "-a", "/Platform/Classification", file}), "STRSIZE 12;"));

    // PingData and PingDataPhase: (rows, cols, 1), rows = 64 pings x (16 - 4) new positions + the last
    // 4 overlapping ones = 772, cols = (30 - 10) m x 2 / 1500 m/s x 20 kHz = 533.
    for (const char* name : {"PingData", "PingDataPhase"})
        EXPECT_TRUE(Contains(SasDump({"-H", "-d", std::string("/Sonar/Sensor1/Data1/") + name, file}),
                             "SIMPLE { ( 772, 533, 1 ) / ( 772, 533, 1 ) }"))
            << name;
    EXPECT_TRUE(Contains(SasDump({"-d", "/Beamformer", file}), "\"TALVORIN omega-k\""));
    EXPECT_TRUE(Contains(SasDump({"-a", "/Sonar/Sensor1/Beamformer", file}), "\"omega-k\""));
    EXPECT_TRUE(Contains(SasDump({"-a", "/StaveData/FileName", file}), "\"imaging-sas-staves.h5\""));
    // The starboard receiver gives channel type 2.
    EXPECT_TRUE(Contains(SasDump({"-d", "/Sonar/Sensor1/Data1/ChannelInfo", file}), "STARBOARD"));

    // The brightest pixel is the point target. Its slant range is 20 m (level with the sonar, 20 m to
    // starboard); along track it lies beside the middle of the synthetic aperture, whose phase
    // centres run from -0.075 m (ping 0, element 0: half of -0.15 m) to 63 x 0.12 + 0.075 m =
    // 7.635 m, middle 3.78 m = the target's y, so at 0 on the image's centred axis. The image cells
    // are c / 2 fs = 1500 / 40000 = 3.75 cm in range and D / 2 = 1 cm along track.
    H5::H5File h5(file, H5F_ACC_RDONLY);
    std::vector<float> magnitude(772 * 533);
    h5.openDataSet("/Sonar/Sensor1/Data1/PingData").read(magnitude.data(), H5::PredType::NATIVE_FLOAT);
    std::vector<double> x(533);
    std::vector<double> y(772);
    h5.openDataSet("/Sonar/Sensor1/Data1/x_coords").read(x.data(), H5::PredType::NATIVE_DOUBLE);
    h5.openDataSet("/Sonar/Sensor1/Data1/y_coords").read(y.data(), H5::PredType::NATIVE_DOUBLE);
    const auto peak = static_cast<std::size_t>(
        std::distance(magnitude.begin(), std::max_element(magnitude.begin(), magnitude.end())));
    const std::size_t row = peak / 533;
    const std::size_t col = peak % 533;
    EXPECT_NEAR(x[col], 20.0, 0.0375) << "row " << row << ", column " << col;
    EXPECT_NEAR(y[row], 0.0, 0.01) << "row " << row << ", column " << col;
    // Within the cell, the peak of the range profile through the brightest pixel: the vertex of the
    // parabola through the logarithms of the three magnitudes around it (exact for a Gaussian main
    // lobe). The target stands at 20 m; the image puts it within 4 mm of that.
    ASSERT_GT(col, 0u);
    ASSERT_LT(col + 1, x.size());
    const double below = std::log(magnitude[peak - 1]);
    const double at = std::log(magnitude[peak]);
    const double above = std::log(magnitude[peak + 1]);
    const double offset = 0.5 * (below - above) / (below - 2.0 * at + above);
    const double range = x[col] + offset * (x[col + 1] - x[col]);
    EXPECT_NEAR(range, 20.0, 0.004) << "column " << col << " at " << x[col] << " m, offset " << offset;

    // The resolutions the example's comments state, as -3 dB widths of the target's image, within
    // 15 %: 6.8 cm in range, 1.9 cm along track. Along track the aperture is the track of the phase
    // centres, L = 7.71 m: a uniformly weighted aperture gives 0.886 lambda R / 2L =
    // 0.886 x 0.015 x 20 / 15.42 = 1.72 cm, which the beamformer's window widens by about a tenth.
    std::vector<float> phase(772 * 533);
    h5.openDataSet("/Sonar/Sensor1/Data1/PingDataPhase").read(phase.data(), H5::PredType::NATIVE_FLOAT);
    const auto pixel = [&](std::size_t r, std::size_t c)
    { return std::polar<double>(magnitude[r * 533 + c], phase[r * 533 + c]); };
    std::vector<std::complex<double>> alongRange(533);
    for (std::size_t c = 0; c < 533; ++c)
        alongRange[c] = pixel(row, c);
    std::vector<std::complex<double>> alongTrack(772);
    for (std::size_t r = 0; r < 772; ++r)
        alongTrack[r] = pixel(r, col);
    const double rangeWidth = MinusThreeDbWidth(alongRange, col, x[1] - x[0]);
    const double alongWidth = MinusThreeDbWidth(alongTrack, row, y[1] - y[0]);
    EXPECT_NEAR(rangeWidth, 0.068, 0.15 * 0.068);
    EXPECT_NEAR(alongWidth, 0.019, 0.15 * 0.019);
    EXPECT_NEAR(alongWidth, 0.0172, 0.15 * 0.0172);
}

// The channel record of the image, read as a user's HDF5 program reads it (its numeric fields by name).
struct SChannelRecord
{
    float m_Range = 0.0F;
    float m_RangeDelay = 0.0F;
    double m_Frequency = 0.0;
    double m_AlongTrackResolution = 0.0;
    double m_AcrossTrackResolution = 0.0;
    double m_SlantRange = 0.0;
    std::uint8_t m_MotionCorrected = 9;
};

// Every beamformer's channel record against the axes the image file holds and the run's set-up worked
// by hand: 8 pings of 16 elements 2 cm apart, 4 overlapping, so 0.12 m between pings and phase centres
// 1 cm apart; staves from 10 m at 40 kHz decimated by 2 (20 kHz), so range cells c / 2 fs = 3.75 cm.
TEST(ImagingSasRun, ChannelRecordAgreesWithTheImageAxesForEveryBeamformer)
{
    struct SRow
    {
        const char* m_Type;
        std::size_t m_Rows;
        double m_AlongTrack; // the step between rows: m, or degrees for look angles
        std::size_t m_RowsPerPosition;
    };
    const SRow rows[] = {
        // Omega-k: 4 + 8 x 12 phase centres, 1 cm apart.
        {"type = \"wk\";", 100, 0.01, 1},
        // Magnitude: the stave rows, 8 pings x 16 elements; the 16 rows of a ping share its position.
        {"type = \"magnitude\";", 128, 0.12, 16},
        // Phase shift: 5 look angles from -10 to 10 degrees.
        {"type = \"phase\"; num_angles = 5; min_angle = -10.0; max_angle = 10.0;", 5, 5.0, 1},
    };
    for (const SRow& row : rows)
    {
        TempFolder tmp;
        const SProgramResult r = RunSasExample(tmp, {kFewPings, {"type = \"wk\";", row.m_Type}});
        ASSERT_EQ(r.m_ExitCode, 0) << row.m_Type << "\n" << SasLog(tmp.path());
        const std::string file = (tmp.path() / "image.h5").string();
        H5::H5File h5(file, H5F_ACC_RDONLY);
        const auto axis = [&h5](const char* name)
        {
            H5::DataSet set = h5.openDataSet(std::string("/Sonar/Sensor1/Data1/") + name);
            std::vector<double> values(static_cast<std::size_t>(set.getSpace().getSimpleExtentNpoints()));
            set.read(values.data(), H5::PredType::NATIVE_DOUBLE);
            return values;
        };
        const std::vector<double> x = axis("x_coords");
        const std::vector<double> y = axis("y_coords");
        ASSERT_EQ(y.size(), row.m_Rows) << row.m_Type;
        ASSERT_GE(x.size(), 2U) << row.m_Type;

        H5::CompType type(sizeof(SChannelRecord));
        type.insertMember("Range", HOFFSET(SChannelRecord, m_Range), H5::PredType::NATIVE_FLOAT);
        type.insertMember("RangeDelay", HOFFSET(SChannelRecord, m_RangeDelay), H5::PredType::NATIVE_FLOAT);
        type.insertMember("Frequency", HOFFSET(SChannelRecord, m_Frequency), H5::PredType::NATIVE_DOUBLE);
        type.insertMember("AlongTrackResolution", HOFFSET(SChannelRecord, m_AlongTrackResolution),
                          H5::PredType::NATIVE_DOUBLE);
        type.insertMember("AcrossTrackResolution", HOFFSET(SChannelRecord, m_AcrossTrackResolution),
                          H5::PredType::NATIVE_DOUBLE);
        type.insertMember("SlantRange", HOFFSET(SChannelRecord, m_SlantRange), H5::PredType::NATIVE_DOUBLE);
        type.insertMember("MotionCorrected", HOFFSET(SChannelRecord, m_MotionCorrected),
                          H5::PredType::NATIVE_UINT8);
        H5::DataSet records = h5.openDataSet("/Sonar/Sensor1/Data1/ChannelInfo");
        ASSERT_EQ(records.getSpace().getSimpleExtentNpoints(), 1) << row.m_Type;
        SChannelRecord c;
        records.read(&c, type);

        // Range: the first and last range of the image and its cell.
        EXPECT_FLOAT_EQ(c.m_RangeDelay, 10.0F) << row.m_Type;
        EXPECT_DOUBLE_EQ(x.front(), 10.0) << row.m_Type;
        EXPECT_FLOAT_EQ(c.m_Range, static_cast<float>(x.back())) << row.m_Type;
        EXPECT_DOUBLE_EQ(c.m_SlantRange, x.back()) << row.m_Type;
        EXPECT_DOUBLE_EQ(c.m_Frequency, 20000.0) << row.m_Type;
        EXPECT_NEAR(c.m_AcrossTrackResolution, 0.0375, 1e-12) << row.m_Type;
        EXPECT_NEAR(x[1] - x[0], 0.0375, 1e-9) << row.m_Type;
        EXPECT_EQ(c.m_MotionCorrected, 0) << row.m_Type;
        // Along track: the step between distinct rows of the axis written, as worked by hand.
        EXPECT_NEAR(c.m_AlongTrackResolution, row.m_AlongTrack, 1e-9) << row.m_Type;
        for (std::size_t i = 0; i + 1 < y.size(); ++i)
        {
            const bool bSame = (i + 1) % row.m_RowsPerPosition != 0;
            EXPECT_NEAR(y[i + 1] - y[i], bSame ? 0.0 : row.m_AlongTrack, 1e-9)
                << row.m_Type << ": rows " << i << " and " << i + 1;
        }
        // The receiver looks to starboard.
        EXPECT_TRUE(Contains(SasDump({"-d", "/Sonar/Sensor1/Data1/ChannelInfo", file}), "STARBOARD"))
            << row.m_Type;
    }
}

TEST(ImagingSasRun, PhaseShiftConfigurationOfTheReadmeImagesTheTarget)
{
    // One ping at the start of the track, 121 look angles from -30 to 30 degrees. The target lies
    // 20 m to starboard and 3.78 m ahead: slant range sqrt(20^2 + 3.78^2) = 20.354 m, look angle
    // asin(3.78 / 20.354) = 10.70 degrees off broadside. One image cell is 3.75 cm in range and 0.5
    // degrees in angle; the 16 elements 2 cm apart resolve lambda / 32 cm = 2.7 degrees.
    TempFolder tmp;
    const SProgramResult r = RunSasExample(
        tmp, {{"num_pings = 64;", "num_pings = 1;"},
              {"type = \"wk\";", "type = \"phase\"; num_angles = 121; min_angle = -30.0; max_angle = 30.0;"},
              {"output_file = \"image.h5\";", "output_file = \"sector.h5\";"}});
    ASSERT_EQ(r.m_ExitCode, 0) << r.m_Stdout;
    EXPECT_FALSE(Contains(r.m_Stdout, "only the last")) << r.m_Stdout;
    const std::string file = (tmp.path() / "sector.h5").string();
    EXPECT_TRUE(Contains(SasDump({"-H", "-d", "/Sonar/Sensor1/Data1/PingData", file}),
                         "SIMPLE { ( 121, 533, 1 ) / ( 121, 533, 1 ) }"));
    H5::H5File h5(file, H5F_ACC_RDONLY);
    std::vector<float> magnitude(121 * 533);
    h5.openDataSet("/Sonar/Sensor1/Data1/PingData").read(magnitude.data(), H5::PredType::NATIVE_FLOAT);
    std::vector<double> x(533);
    std::vector<double> angle(121);
    h5.openDataSet("/Sonar/Sensor1/Data1/x_coords").read(x.data(), H5::PredType::NATIVE_DOUBLE);
    h5.openDataSet("/Sonar/Sensor1/Data1/y_coords").read(angle.data(), H5::PredType::NATIVE_DOUBLE);
    const auto peak = static_cast<std::size_t>(
        std::distance(magnitude.begin(), std::max_element(magnitude.begin(), magnitude.end())));
    EXPECT_NEAR(x[peak % 533], 20.354, 0.0375);
    EXPECT_NEAR(std::abs(angle[peak / 533]), 10.70, 0.5);
}

// Arrays set deep on the platform (in 30 m of water, the track 10 m deep): the T/R correction's ranges
// pass the phase centre's height inside the window, where they used to fold back and every channel was
// refused after the pings. One ping, the magnitude beamformer: the image is written, one row a channel.
TEST(ImagingSasRun, ArraysOffsetBelowTheTrackAreImaged)
{
    struct SCase
    {
        const char* m_Name;
        std::pair<std::string, std::string> m_Offset;
    };
    const SCase cases[] = {
        {"receiver 15 m down", {"decimate = 2;", "decimate = 2; position = [5.0, 0.0, 15.0];"}},
        {"receiver 18 m down", {"decimate = 2;", "decimate = 2; position = [5.0, 0.0, 18.0];"}},
        {"receiver 20 m ahead and 20 m down",
         {"decimate = 2;", "decimate = 2; position = [20.0, 0.0, 20.0];"}},
        {"projector 19 m down", {"elem_height = 0.02;", "elem_height = 0.02; position = [5.0, 0.0, 19.0];"}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        TempFolder tmp;
        const SProgramResult r = RunSasExample(
            tmp,
            {{"num_pings = 64;", "num_pings = 1;"}, {"type = \"wk\";", "type = \"magnitude\";"}, c.m_Offset});
        ASSERT_EQ(r.m_ExitCode, 0) << SasLog(tmp.path());
        EXPECT_FALSE(Contains(SasLog(tmp.path()), "Interpolation")) << SasLog(tmp.path());
        const std::string file = (tmp.path() / "image.h5").string();
        ASSERT_TRUE(fs::exists(file));
        EXPECT_TRUE(Contains(SasDump({"-H", "-d", "/Sonar/Sensor1/Data1/PingData", file}),
                             "SIMPLE { ( 16, 533, 1 ) / ( 16, 533, 1 ) }"));
    }
}

TEST(ImagingSasRun, AgcOnlyWritesItsKeysBackAndMakesNoImage)
{
    TempFolder tmp;
    const SProgramResult r = RunSasExample(tmp,
                                           {kFewPings,
                                            {"agc = false;", "agc = true;"},
                                            {"beamform = true;", "beamform = false;"},
                                            {"tr_correction = true;", ""}},
                                           "config = { archive = \"archived.cfg\"; };\n");
    ASSERT_EQ(r.m_ExitCode, 0) << SasLog(tmp.path());
    EXPECT_TRUE(Contains(SasLog(tmp.path()), "Sim image - AGC power not specified. Using default of 1.5"));
    const std::string archive = ReadWhole(tmp.path() / "archived.cfg");
    EXPECT_TRUE(Contains(archive, "power = 1.5")) << archive;
    EXPECT_TRUE(Contains(archive, "tr_correction = true")) << archive;
    EXPECT_FALSE(fs::exists(tmp.path() / "image.h5"));
    EXPECT_FALSE(Contains(SasLog(tmp.path()), "Starting beamformer"));
}

TEST(ImagingSasRun, PostProcessingFailuresEndWith4)
{
    struct SCase
    {
        std::vector<std::pair<std::string, std::string>> m_Edits;
        std::string m_Error;
        // An image that could not be written is refused at set-up, before the run starts.
        bool m_bAtSetUp = false;
    };
    const std::vector<SCase> cases = {
        {{kFewPings, {"type = \"wk\";", ""}}, "Sim image - Beamformer type not specified"},
        {{kFewPings, {"type = \"wk\";", "type = \"Delay And Sum\";"}},
         "Sim image - Beamformer type of \"Delay And Sum\" is unknown (postprocess.beamformer.type); the "
         "beamformers "
         "are \"phase shift\", \"wk\""},
        {{kFewPings, {"\"image.h5\"", "\"missing/image.txt\""}},
         "Output files - \"missing/image.txt\" is in a folder that does not exist; the run could not write "
         "it "
         "(postprocess.beamformer.output_file)",
         true},
        {{kFewPings, {"\"image.h5\"", "\"missing/image.json\""}},
         "Output files - \"missing/image.json\" is in a folder that does not exist; the run could not write "
         "it (postprocess.beamformer.output_file)",
         true},
    };
    for (const SCase& c : cases)
    {
        TempFolder tmp;
        const SProgramResult r = RunSasExample(tmp, c.m_Edits);
        EXPECT_EQ(r.m_ExitCode, 4) << c.m_Error;
        const std::string log = SasLog(tmp.path());
        EXPECT_TRUE(Contains(log, c.m_Error)) << c.m_Error << "\n" << log;
        EXPECT_EQ(Contains(log, "Running simulation failed"), !c.m_bAtSetUp) << c.m_Error;
        if (c.m_bAtSetUp)
        {
            EXPECT_FALSE(fs::exists(tmp.path() / "imaging-sas-staves.h5")) << "no staves before the refusal";
        }
    }
}

TEST(ImagingSasRun, JsonImageParses)
{
    TempFolder tmp;
    const SProgramResult r = RunSasExample(tmp, {kFewPings, {"\"image.h5\"", "\"image.json\""}});
    ASSERT_EQ(r.m_ExitCode, 0) << SasLog(tmp.path());
    std::ifstream in(tmp.path() / "image.json");
    const auto json = nlohmann::json::parse(in, nullptr, false);
    ASSERT_FALSE(json.is_discarded());
    EXPECT_EQ(json["beamformer"], "omega-k");
    ASSERT_FALSE(json["data"].empty());
    EXPECT_EQ(json["data"].size(), json["y_coords"].size());
    EXPECT_EQ(json["data"][0].size(), 2 * json["x_coords"].size());
}
