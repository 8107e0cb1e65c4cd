// The post-processing chain: setters, the order of its steps by beamformer name, the AGC range
// vector, the time-varied gain, and the three image file formats with their failures.

#include "core/Logger.h"
#include "output/OrvaneFile.h"
#include "output/StaveParams.h"
#include "platform/Arrays.h"
#include "processing/DataOperations.h"
#include "processing/Magnitude.h"
#include "processing/OmegaK.h"
#include "processing/PhaseShift.h"
#include "processing/SAS-PostProcess.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <H5Cpp.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>

using namespace talv::test;
using talv::PostProcessSas;

namespace
{

/// A beamformer that keeps the data it was handed and returns them as the image, with axes of the
/// image's size (or of the sizes given).
class PostProcessRecordingBeamformer : public talv::Beamformer
{
public:
    // The name given here is what Name() reports, which need not be the key the beamformer was
    // created under: the rig below maps "wk" to "omega-k".
    explicit PostProcessRecordingBeamformer(std::string name) : m_Name(std::move(name)) {}
    std::string Name() const override { return m_Name; }
    talv::BeamformResult Beamform(const Eigen::MatrixXcd& data, const talv::SBeamformerParams&) override
    {
        // The copy is taken before returning, so m_Seen shows the state between the steps ahead of
        // beamforming and those after it. Since the image is the input unchanged, a difference
        // between m_Seen and the final data comes from a later step.
        m_Seen = data;
        // A negative m_XSize takes the length from the columns. Another value gives an x axis that
        // can disagree with the image, which the display test uses to provoke a refusal.
        std::vector<double> x(static_cast<std::size_t>(m_XSize < 0 ? data.cols() : m_XSize));
        std::vector<double> y(static_cast<std::size_t>(data.rows()));
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = 5.0 + 0.5 * static_cast<double>(i);
        for (std::size_t i = 0; i < y.size(); ++i)
            y[i] = 0.25 * static_cast<double>(i);
        return {data, x, y};
    }

    std::string m_Name;
    // Holds the input of the latest call only; each Beamform overwrites it.
    Eigen::MatrixXcd m_Seen;
    // -1 follows the data; set it after SetBeamformer, as each SetBeamformer call on the rig makes
    // a new object with the default.
    long m_XSize = -1;
};

/// Post-processor whose creator makes recording beamformers of any name, the known names giving the
/// real beamformers' names; "unknown" gives none.
struct PostProcessRig
{
    // Shared with the post-processor, so a test can inspect or adjust the beamformer in use. It is
    // null until the first successful SetBeamformer, and a refused name leaves the earlier object
    // here.
    std::shared_ptr<PostProcessRecordingBeamformer> last;
    std::unique_ptr<PostProcessSas> pp;

    // The creator captures this and writes to last whenever pp calls it, so the rig must stay at
    // the address where it was built. Tests keep it as a local and take only a reference to pp.
    PostProcessRig()
    {
        pp = std::make_unique<PostProcessSas>(nullptr,
                                              [this](std::string name) -> std::shared_ptr<talv::Beamformer>
                                              {
                                                  // A null result is how a creator reports a name it
                                                  // does not know; SetBeamformer then fails and the
                                                  // reported name becomes empty.
                                                  if (name == "unknown")
                                                      return nullptr;
                                                  // Names other than "phase" and "wk" pass through as
                                                  // they are, which lets a test choose arbitrary text,
                                                  // such as one with quotes and backslashes.
                                                  const std::string reported = name == "phase" ? "phase shift"
                                                                               : name == "wk"  ? "omega-k"
                                                                                               : name;
                                                  last = std::make_shared<PostProcessRecordingBeamformer>(
                                                      reported);
                                                  return last;
                                              });
    }
};

// Repeatable test data without a constant pattern. The real part depends on the running index r *
// cols + c, so rows differ; the imaginary part depends on the column only. In a 2 x 4 stave,
// element (1, 2) has the real part cos(0.3 * 6).
Eigen::MatrixXcd PostProcessStave(Eigen::Index rows, Eigen::Index cols)
{
    Eigen::MatrixXcd m(rows, cols);
    for (Eigen::Index r = 0; r < rows; ++r)
        for (Eigen::Index c = 0; c < cols; ++c)
            m(r, c) = {std::cos(0.3 * static_cast<double>(r * cols + c)),
                       std::sin(0.7 * static_cast<double>(c))};
    return m;
}

// Speed and sampling give a column spacing of 1500 / (2 * 20000) = 0.0375 m, the step behind the
// gain values expected below. Carrier, baseband flag and the rest keep their defaults unless a
// test sets them.
talv::SBeamformerParams PostProcessParams()
{
    talv::SBeamformerParams p;
    p.soundSpeed = 1500.0;
    p.sampleFreq = 20000.0;
    p.rangeMin = 5.0;
    p.numPings = 2;
    return p;
}

/// The 2 x 3 image of the output fixtures: (r, c) = (r + 0.5 c) + i (c - r) / 4, with one
/// tiny value written in exponent form.
Eigen::MatrixXcd PostProcessFixtureImage()
{
    Eigen::MatrixXcd m(2, 3);
    for (Eigen::Index r = 0; r < 2; ++r)
        for (Eigen::Index c = 0; c < 3; ++c)
            m(r, c) = {static_cast<double>(r) + 0.5 * static_cast<double>(c),
                       static_cast<double>(c - r) / 4.0};
    // Must follow the fill, which gives this element 2 + 0.25i. The small real part forces
    // exponent notation in text, and the magnitude is 2.5 to single precision.
    m(1, 2) = {1e-7, -2.5};
    return m;
}

} // namespace

TEST(PostProcessTest, SettersRefuseBadValues)
{
    LogCapture log;
    PostProcessRig rig;
    PostProcessSas& pp = *rig.pp;
    EXPECT_EQ(pp.GetBeamformerName(), "");
    EXPECT_EQ(pp.GetOutputFile(), "Processed.txt");
    // Refused values must leave the exponent at its default of 1. NaN has its own check because it
    // compares false with everything, so a plain "<= 0" test would let it through.
    EXPECT_FALSE(pp.SetAGC(0.0));
    EXPECT_TRUE(log.HasWarning("AGC exponent of 0 is not >0"));
    EXPECT_FALSE(pp.SetAGC(std::nan("")));
    EXPECT_DOUBLE_EQ(pp.GetAGC(), 1.0);
    EXPECT_TRUE(pp.SetAGC(1.5));
    EXPECT_DOUBLE_EQ(pp.GetAGC(), 1.5);
    EXPECT_FALSE(pp.SetTransmitSignal({}));
    EXPECT_TRUE(log.HasError("Post-processing transmit signal size must be > 0"));
    EXPECT_FALSE(pp.SetOutputFile(""));
    EXPECT_TRUE(log.HasError("Post process - Output filename not specified"));
    EXPECT_EQ(pp.GetOutputFile(), "Processed.txt");
    EXPECT_TRUE(pp.SetBeamformer("wk"));
    EXPECT_EQ(pp.GetBeamformerName(), "omega-k");
    // Unlike the other setters, a refused beamformer does not keep the earlier one: "omega-k" is
    // dropped and the name is empty. The Process call below relies on this to run without a
    // beamformer.
    EXPECT_FALSE(pp.SetBeamformer("unknown"));
    EXPECT_TRUE(log.HasError("Sim image - Beamformer type of \"unknown\" is unknown"));
    EXPECT_EQ(pp.GetBeamformerName(), "");

    Eigen::MatrixXcd data = PostProcessStave(2, 4);
    // The copy proves that a refused Process leaves the caller's matrix untouched, since a
    // successful one overwrites it with the image.
    const Eigen::MatrixXcd before = data;
    EXPECT_FALSE(pp.Process(data, PostProcessParams(), false));
    EXPECT_TRUE(log.HasError("Beamformer not set"));
    EXPECT_EQ(data, before);
}

TEST(PostProcessTest, MatchedFilterOrderByBeamformerName)
{
    // "phase" (reported as "phase shift") filters the image after beamforming; the others filter
    // the staves before.
    TempFolder tmp;
    const std::vector<std::complex<double>> replica{{1.0, 0.0}, {0.5, -0.5}};
    for (const auto& [name, after] :
         std::vector<std::pair<std::string, bool>>{{"phase", true}, {"wk", false}, {"magnitude", false}})
    {
        SCOPED_TRACE(name);
        PostProcessRig rig;
        PostProcessSas& pp = *rig.pp;
        ASSERT_TRUE(pp.SetBeamformer(name));
        pp.SetUseMatchedFilter(true);
        ASSERT_TRUE(pp.SetTransmitSignal(replica));
        ASSERT_TRUE(pp.SetOutputFile(tmp / (name + ".txt")));
        const Eigen::MatrixXcd stave = PostProcessStave(4, 8);
        // The expected result comes from calling the filter directly on a copy, so this test
        // checks where the chain applies it, not the filter's own arithmetic.
        Eigen::MatrixXcd filtered = stave;
        ASSERT_TRUE(talv::MatchedFilter(replica, filtered));
        Eigen::MatrixXcd data = stave;
        ASSERT_TRUE(pp.Process(data, PostProcessParams(), false));
        // What the beamformer received tells the two orders apart: the raw stave if filtering
        // comes after, the filtered one if it comes before.
        EXPECT_TRUE(rig.last->m_Seen.isApprox(after ? stave : filtered));
        // The final data are the same in both orders because the recording beamformer returns its
        // input. This shows that filtering did happen in the "phase" case, where m_Seen alone
        // cannot.
        EXPECT_TRUE(data.isApprox(filtered));
    }
}

TEST(PostProcessTest, MatchedFilterOutputStartsAtThePulseOrigin)
{
    // The replica starts 100 us after the pulse's origin, 2 samples at 20 kHz: a pulse whose origin is
    // at column 5 (its replica in columns 7 to 9) is compressed to a peak at column 5 of N times the
    // replica's energy, 16 x (1 + 0.5 + 1.0625) = 41.
    TempFolder tmp;
    // The squared magnitudes are 1, 0.25 + 0.25 = 0.5 and 0.0625 + 1 = 1.0625, together 2.5625;
    // times the 16 columns this is 41.
    const std::vector<std::complex<double>> replica{{1.0, 0.0}, {0.5, -0.5}, {-0.25, 1.0}};
    PostProcessRig rig;
    PostProcessSas& pp = *rig.pp;
    ASSERT_TRUE(pp.SetBeamformer("wk"));
    pp.SetUseMatchedFilter(true);
    ASSERT_TRUE(pp.SetTransmitSignal(replica, 100e-6));
    ASSERT_TRUE(pp.SetOutputFile(tmp / "image.txt"));
    Eigen::MatrixXcd data = Eigen::MatrixXcd::Zero(2, 16);
    // Column 7 is the origin at 5 plus the start of 100e-6 * 20000 = 2 samples. Ignoring the start
    // would put the peak at 7. Row 1 stays zero.
    for (Eigen::Index m = 0; m < 3; ++m)
        data(0, 7 + m) = replica[static_cast<std::size_t>(m)];
    ASSERT_TRUE(pp.Process(data, PostProcessParams(), false));
    Eigen::Index peak = 0;
    // Read from the beamformer's input, as "omega-k" is filtered before beamforming.
    rig.last->m_Seen.row(0).cwiseAbs().maxCoeff(&peak);
    EXPECT_EQ(peak, 5);
    EXPECT_NEAR(rig.last->m_Seen(0, 5).real(), 41.0, 1e-9);

    // A start of 125 us is 2.5 samples, a fraction taken at the band's frequencies: around the
    // carrier (7 kHz: 0.35 cycles per sample) in passband, around 0 at baseband.
    ASSERT_TRUE(pp.SetTransmitSignal(replica, 125e-6));
    // A varied stave is used here because the comparison covers the whole matrix, not a single
    // peak.
    const Eigen::MatrixXcd stave = PostProcessStave(2, 16);
    for (const bool basebanded : {false, true})
    {
        talv::SBeamformerParams params = PostProcessParams();
        params.centreFreq = 7000.0;
        params.basebanded = basebanded;
        Eigen::MatrixXcd filtered = stave;
        // The shift is 125e-6 * 20000 = 2.5 samples and the carrier 7000 / 20000 = 0.35 cycles per
        // sample. With a fractional shift the band centre affects the phase, so mixing up the two
        // cases would show.
        ASSERT_TRUE(talv::MatchedFilter(replica, filtered, 2.5, basebanded ? 0.0 : 0.35));
        // Process left its image in data, so each pass must start again from the stave.
        data = stave;
        ASSERT_TRUE(pp.Process(data, params, false));
        EXPECT_TRUE(rig.last->m_Seen.isApprox(filtered)) << basebanded;
    }
}

TEST(PostProcessTest, AgcRangesStartAtTheMinimumRange)
{
    // RangeMin 5 m, 1500 m/s, 20 kHz, power 1.5: column j is multiplied by (5 + 0.0375 j)^1.5, so
    // column 0 by 5^1.5 = 11.1803 and column 3 by 5.1125^1.5 = 11.5597.
    TempFolder tmp;
    PostProcessRig rig;
    PostProcessSas& pp = *rig.pp;
    ASSERT_TRUE(pp.SetBeamformer("magnitude"));
    pp.SetUseAGC(true);
    pp.SetAGC(1.5);
    ASSERT_TRUE(pp.SetOutputFile(tmp / "agc.txt"));
    // With ones as input, the values the beamformer sees are the gains themselves.
    Eigen::MatrixXcd data = Eigen::MatrixXcd::Constant(2, 4, {1.0, 0.0});
    ASSERT_TRUE(pp.Process(data, PostProcessParams(), false));
    EXPECT_NEAR(rig.last->m_Seen(0, 0).real(), 11.1803399, 1e-6);
    // Column 3 lies at 5 + 3 * 0.0375 = 5.1125 m. Taking it from row 1 also checks that the gain
    // depends on the column and not on the row.
    EXPECT_NEAR(rig.last->m_Seen(1, 3).real(), 11.5597, 1e-4);

    // With RangeMin 0 column 0 becomes 0.
    talv::SBeamformerParams p = PostProcessParams();
    p.rangeMin = 0.0;
    // The first Process replaced data with its gained image; without a refill the gains would
    // multiply.
    data = Eigen::MatrixXcd::Constant(2, 4, {1.0, 0.0});
    ASSERT_TRUE(pp.Process(data, p, false));
    EXPECT_EQ(rig.last->m_Seen(0, 0), std::complex<double>(0.0, 0.0));
    // Column 1 lies at 0.0375 m, so its gain is 0.0375^1.5, about 0.00726.
    EXPECT_NEAR(rig.last->m_Seen(0, 1).real(), std::pow(0.0375, 1.5), 1e-12);
}

TEST(PostProcessTest, TvgGivesRealImageOfLargestOne)
{
    TempFolder tmp;
    // One ping count agrees with the six rows and one does not, so both ways of relating rows to
    // pings are run with the same expectations.
    for (const std::uint64_t pings : {std::uint64_t{6}, std::uint64_t{4}})
    {
        // 6 pings x 1 element matches the rows; 4 does not (an image of its own rows).
        PostProcessRig rig;
        PostProcessSas& pp = *rig.pp;
        ASSERT_TRUE(pp.SetBeamformer("wk"));
        ASSERT_TRUE(pp.SetOutputFile(tmp / "tvg.txt"));
        talv::SBeamformerParams p = PostProcessParams();
        p.tvg = true;
        p.numPings = pings;
        Eigen::MatrixXcd data = PostProcessStave(6, 300);
        ASSERT_TRUE(pp.Process(data, p, false));
        // Exactly zero, not merely small: the gained image carries no phase.
        EXPECT_EQ(data.imag().cwiseAbs().maxCoeff(), 0.0);
        EXPECT_DOUBLE_EQ(data.real().cwiseAbs().maxCoeff(), 1.0);
    }
}

TEST(PostProcessTest, DisplayDimensionsAndLabel)
{
    TempFolder tmp;
    LogCapture log;
    PostProcessRig rig;
    PostProcessSas& pp = *rig.pp;
    ASSERT_TRUE(pp.SetBeamformer("magnitude"));
    const std::string out = tmp / "shown.txt";
    ASSERT_TRUE(pp.SetOutputFile(out));
    EXPECT_EQ(pp.AlongTrackLabel(), "Along-track distance (m)");
    Eigen::MatrixXcd data = PostProcessStave(2, 4);
    // Display is requested although the rig passes a null first argument to the post-processor;
    // with matching axes the call still succeeds.
    ASSERT_TRUE(pp.Process(data, PostProcessParams(), true));
    // Three x coordinates against four columns make the sizes disagree.
    rig.last->m_XSize = 3;
    data = PostProcessStave(2, 4);
    // The first Process wrote this file. Removing it means that finding it again below can only be
    // due to the second call.
    std::filesystem::remove(out);
    EXPECT_FALSE(pp.Process(data, PostProcessParams(), true));
    EXPECT_TRUE(
        log.HasError("Beamformed data display - Data dimensions must match with x and y coordinates"));
    EXPECT_TRUE(std::filesystem::exists(out)); // written before the display failed
    ASSERT_TRUE(pp.SetBeamformer("phase"));
    EXPECT_EQ(pp.AlongTrackLabel(), "Look angle (deg)");
}

TEST(PostProcessTest, ExternalProcessingNeedsAFolderBeamformer)
{
    LogCapture log;
    // This creator ignores the name and gives the real magnitude beamformer, which works on data
    // in memory rather than on a folder.
    PostProcessSas pp(nullptr, [](std::string) { return std::make_shared<talv::BeamformerMag>(); });
    // The test creates no such folder; the errors expected here and below concern the beamformer,
    // first its absence and then its kind.
    EXPECT_FALSE(pp.ProcessExternal("folder", PostProcessParams()));
    EXPECT_TRUE(log.HasError("Beamformer not set"));
    ASSERT_TRUE(pp.SetBeamformer("magnitude"));
    EXPECT_FALSE(pp.IsExternal());
    EXPECT_FALSE(pp.ProcessExternal("folder", PostProcessParams()));
    EXPECT_TRUE(log.HasError("Internal error - Trying to use an internal beamformer as external"));
}

TEST(PostProcessOutputTest, TextAndJsonMatchFixtures)
{
    TempFolder tmp;
    PostProcessRig rig;
    PostProcessSas& pp = *rig.pp;
    ASSERT_TRUE(pp.SetBeamformer("wk"));
    // The third value needs seven digits, so it shows the rounding to six significant ones:
    // 1234567 is written as 1.23457e+06.
    const std::vector<double> x{5.0, 5.0375, 1234567.0};
    const std::vector<double> y{0.0, 0.2};

    ASSERT_TRUE(pp.SetOutputFile(tmp / "image.txt"));
    ASSERT_TRUE(pp.WriteBeamformed(x, y, PostProcessParams(), PostProcessFixtureImage()));
    // Each value is followed by a space, the last in a row included, and the imaginary part
    // carries its sign even when zero. The coordinates do not appear in this format.
    EXPECT_EQ(ReadAll(tmp / "image.txt"), "0+0i 0.5+0.25i 1+0.5i \n"
                                          "1-0.25i 1.5+0i 1e-07-2.5i \n");

    // The upper-case extension also checks that the choice of format ignores case.
    ASSERT_TRUE(pp.SetOutputFile(tmp / "image.JSON"));
    ASSERT_TRUE(pp.WriteBeamformed(x, y, PostProcessParams(), PostProcessFixtureImage()));
    const std::string expected = "{\n"
                                 "  \"simulation\": \"TALVORIN Imaging\",\n"
                                 "  \"beamformer\": \"omega-k\",\n"
                                 "  \"x_coords\": [ 5, 5.0375, 1.23457e+06 ],\n"
                                 "  \"y_coords\": [ 0, 0.2 ],\n"
                                 "  \"data\":\n"
                                 "  [\n"
                                 "    [ 0,0, 0.5,0.25, 1,0.5 ],\n"
                                 "    [ 1,-0.25, 1.5,0, 1e-07,-2.5 ]\n"
                                 "  ]\n"
                                 "}\n";
    const std::string json = ReadAll(tmp / "image.JSON");
    EXPECT_EQ(json, expected);
    // With exceptions switched off, a syntax error yields a discarded value, so the test fails on
    // the next line instead of throwing.
    const auto parsed = nlohmann::json::parse(json, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded());
    EXPECT_EQ(parsed["data"].size(), 2U);
    // Complex values are flattened to real, imaginary pairs, so column c sits at 2c and 2c + 1:
    // index 5 is the imaginary part of column 2.
    EXPECT_DOUBLE_EQ(parsed["data"][1][5].get<double>(), -2.5);
}

TEST(PostProcessOutputTest, JsonEscapesNamesAndWritesNonFiniteCoordinatesAsNull)
{
    TempFolder tmp;
    PostProcessRig rig;
    PostProcessSas& pp = *rig.pp;
    ASSERT_TRUE(pp.SetBeamformer("quote\"back\\slash"));
    ASSERT_TRUE(pp.SetOutputFile(tmp / "odd.json"));
    Eigen::MatrixXcd image(1, 2);
    image << std::complex<double>(0.5, 1.0), std::complex<double>(2.0, -2.0);
    // The axes deliberately do not fit the 1 x 2 image: none for x and a single NaN for y.
    // WriteBeamformed still succeeds.
    ASSERT_TRUE(pp.WriteBeamformed({}, {std::nan("")}, PostProcessParams(), image));
    const std::string json = ReadAll(tmp / "odd.json");
    EXPECT_NE(json.find("  \"x_coords\": [ ],\n"), std::string::npos);
    const auto parsed = nlohmann::json::parse(json, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << json;
    EXPECT_EQ(parsed["beamformer"].get<std::string>(), "quote\"back\\slash");
    // JSON has no notation for NaN, so null keeps the file parseable and the coordinate's place in
    // the list. An image value that is not finite is refused instead, as the next test shows.
    EXPECT_TRUE(parsed["y_coords"][0].is_null());
    EXPECT_DOUBLE_EQ(parsed["data"][0][3].get<double>(), -2.0);
}

TEST(PostProcessOutputTest, AnImageThatIsNotFiniteNumbersIsNotWritten)
{
    TempFolder tmp;
    PostProcessRig rig;
    PostProcessSas& pp = *rig.pp;
    ASSERT_TRUE(pp.SetBeamformer("wk"));
    // A NaN or an infinite part in any of the three forms; and, for the single-precision ORVANE file
    // only, a finite double beyond the largest float (3.4e38), which it would hold as infinite.
    struct SCase
    {
        const char* file;
        std::complex<double> value;
        const char* message;
    };
    // Only the start of the message; the path and " is not written" are appended where it is
    // checked.
    const char* const kNotFinite = "Post-processing - the image holds values that are not finite numbers; ";
    const SCase cases[] = {
        {"nan.txt", {std::nan(""), 0.0}, kNotFinite},
        {"inf.json", {0.0, -HUGE_VAL}, kNotFinite},
        {"nan.h5", {1.0, std::nan("")}, kNotFinite},
        {"huge.h5",
         {1e39, 0.0},
         "Post-processing - the image holds values that are not finite numbers in single precision; "},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.file);
        // A fresh capture for each case, so a message logged by an earlier one cannot satisfy the
        // check.
        LogCapture log;
        Eigen::MatrixXcd image = PostProcessFixtureImage();
        // The bad value goes into the last element. A writer that checked while writing would
        // already have output the others, which the check for a missing file would catch.
        image(1, 2) = c.value;
        const std::string path = tmp / c.file;
        ASSERT_TRUE(pp.SetOutputFile(path));
        EXPECT_FALSE(pp.WriteBeamformed({1.0, 2.0, 3.0}, {0.0, 1.0}, PostProcessParams(), image));
        EXPECT_TRUE(log.HasError(std::string(c.message) + path + " is not written"));
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // The same large value is a finite double: text and JSON hold it.
    Eigen::MatrixXcd image = PostProcessFixtureImage();
    image(1, 2) = 1e39;
    ASSERT_TRUE(pp.SetOutputFile(tmp / "huge.txt"));
    EXPECT_TRUE(pp.WriteBeamformed({1.0, 2.0, 3.0}, {0.0, 1.0}, PostProcessParams(), image));
}

TEST(PostProcessOutputTest, UnwritableFilesFail)
{
    TempFolder tmp;
    LogCapture log;
    PostProcessRig rig;
    PostProcessSas& pp = *rig.pp;
    ASSERT_TRUE(pp.SetBeamformer("wk"));
    for (const char* name : {"missing/image.txt", "missing/image.json", "missing/image.h5"})
    {
        // The folder "missing" is not created, so opening fails in each of the three writers.
        const std::string path = tmp / name;
        ASSERT_TRUE(pp.SetOutputFile(path));
        EXPECT_FALSE(
            pp.WriteBeamformed({1.0, 2.0, 3.0}, {0.0, 1.0}, PostProcessParams(), PostProcessFixtureImage()));
        // Each names the system's reason: the folder is missing.
        const std::string why = ": no such file or directory";
        // Each format words its failure differently. The text form logs two errors: the dump's own
        // with the system's reason, then a general one.
        if (path.ends_with(".h5"))
            EXPECT_TRUE(log.HasError("HDF5 output - " + path + " could not be created" + why));
        else if (path.ends_with(".json"))
            EXPECT_TRUE(log.HasError("Error writing " + path + why));
        else
        {
            EXPECT_TRUE(log.HasError("Could not open output debug file " + path + why));
            EXPECT_TRUE(log.HasError("Error writing " + path));
        }
    }
    // A stale text image of the same name does not pass for a written one: a folder of that name
    // cannot be replaced by the dump.
    std::filesystem::create_directories(tmp / "stale.txt");
    ASSERT_TRUE(pp.SetOutputFile(tmp / "stale.txt"));
    EXPECT_FALSE(
        pp.WriteBeamformed({1.0, 2.0, 3.0}, {0.0, 1.0}, PostProcessParams(), PostProcessFixtureImage()));
}

TEST(PostProcessOutputTest, ExtensionChoosesTheFormat)
{
    TempFolder tmp;
    PostProcessRig rig;
    PostProcessSas& pp = *rig.pp;
    ASSERT_TRUE(pp.SetBeamformer("wk"));
    for (const char* name : {"a.H5", "b.Hdf5", "c.hdf5", "d.json", "e.dat", "f"})
    {
        // Case is ignored and both HDF5 spellings count; "dat" and a name without an extension
        // fall back to text.
        const std::string path = tmp / name;
        ASSERT_TRUE(pp.SetOutputFile(path));
        ASSERT_TRUE(
            pp.WriteBeamformed({1.0, 2.0, 3.0}, {0.0, 1.0}, PostProcessParams(), PostProcessFixtureImage()));
        // a to c are HDF5, d is JSON, e and f the text dump.
        EXPECT_EQ(H5::H5File::isHdf5(path), name[0] <= 'c') << name;
        EXPECT_EQ(ReadAll(path).substr(0, 1) == "{", name[0] == 'd') << name;
        if (name[0] >= 'e')
        {
            // These are the first seven characters of the text fixture, "0+0i 0.5+0.25i".
            EXPECT_EQ(ReadAll(path).substr(0, 7), "0+0i 0.") << name;
        }
    }
}

TEST(PostProcessOutputTest, OrvaneImageOfTheChain)
{
    TempFolder tmp;
    PostProcessRig rig;
    PostProcessSas& pp = *rig.pp;
    ASSERT_TRUE(pp.SetBeamformer("wk"));
    pp.SetInputFilename("staves.h5");
    const std::string path = tmp / "image.h5";
    ASSERT_TRUE(pp.SetOutputFile(path));
    talv::SBeamformerParams p = PostProcessParams();
    // The transducer list is empty because this test needs only the array's side, from which the
    // channel type follows.
    p.receiverArray = std::make_shared<talv::ReceiverArraySingle>(talv::TransducerList{});
    p.receiverArray->SetSide(talv::eSidePort);
    // One motion and one world-motion entry per ping, added together so that the two lists stay
    // the same length as numPings and the image's two rows.
    for (double t : {0.0, 0.5})
    {
        talv::Motion m;
        m.m_Time = t;
        p.motion.push_back(m);
        talv::MotionWorld w;
        w.m_Heading = talv::Angle(90.0);
        p.motionWorld.push_back(w);
    }
    ASSERT_TRUE(pp.WriteBeamformed({5.0, 5.5, 6.0}, {0.0, 0.2}, p, PostProcessFixtureImage()));
    H5::H5File file(path, H5F_ACC_RDONLY);
    const H5::DataSet bf = file.openDataSet("/Beamformer");
    std::string text;
    bf.read(text, bf.getStrType(), H5::DataSpace(H5S_SCALAR));
    EXPECT_EQ(text, "TALVORIN omega-k");
    // Room for the 2 x 3 image; read() fills the buffer without checking its size, so it must hold
    // the whole data set.
    std::vector<float> mag(6);
    file.openDataSet("/Sonar/Sensor1/Data1/PingData").read(mag.data(), H5::PredType::NATIVE_FLOAT);
    // Row-major: [1][2] is 1e-7 - 2.5i.
    EXPECT_FLOAT_EQ(mag[1 * 3 + 2], 2.5F);
    // The file holds magnitudes, not complex values: 0.5 + 0.25i becomes the root of 0.3125, about
    // 0.559.
    EXPECT_FLOAT_EQ(mag[0 * 3 + 1], std::sqrt(0.25F + 0.0625F));
    talv::ORVANE::ChannelInfo info;
    file.openDataSet("/Sonar/Sensor1/Data1/ChannelInfo").read(&info, talv::ORVANE::ChannelType());
    EXPECT_EQ(info.ChannelType, talv::ORVANE::ChannelInfo::PORT);
    // The first x coordinate and rangeMin are both 5 m here, so this check does not tell which of
    // them is stored.
    EXPECT_FLOAT_EQ(info.RangeDelay, 5.0F);
    EXPECT_EQ(file.openDataSet("/Sonar/Sensor1/Data1/Time").getSpace().getSimpleExtentNpoints(), 2);
    // Sized for the two pings above; adding pings to the test means enlarging this array too.
    talv::ORVANE::NavigationInfo nav[2];
    file.openDataSet("/Platform/Navigation").read(nav, talv::ORVANE::NavigationType());
    // The second ping's yaw is the heading of its world motion, in degrees.
    EXPECT_DOUBLE_EQ(nav[1].Yaw, 90.0);
    EXPECT_DOUBLE_EQ(nav[1].SoundSpeed, 1500.0);
}

TEST(PostProcessOutputTest, ChannelTypeOfTheReceiverSide)
{
    talv::StaveParams params;
    // Without a receiver array the result is 0, not a failure.
    EXPECT_EQ(talv::GetSide(params), 0);
    params.m_ReceiverArray = std::make_shared<talv::ReceiverArraySingle>(talv::TransducerList{});
    // The numbers are the channel types stored in the file. A two-sided array gives 0, the same as
    // having no array, so 0 does not identify the case.
    const std::pair<talv::eSonarSide, int> table[] = {{talv::eSidePort, 1},
                                                      {talv::eSideStarboard, 2},
                                                      {talv::eSideForward, 5},
                                                      {talv::eSideDownward, 3},
                                                      {talv::eSidePortStarboard, 0}};
    for (const auto& [side, type] : table)
    {
        // The same array is changed in place, so GetSide must read the side at each call.
        params.m_ReceiverArray->SetSide(side);
        EXPECT_EQ(talv::GetSide(params), type) << side;
    }
}
