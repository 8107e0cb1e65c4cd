// Text and JSON rows of the processed returns, the transmit signal member of the JSON header and the
// signal output file.

#include "TestImageEngine.h"

#include "SignalStub.h"
#include "config/Config.h"
#include "core/WriteStream.h"
#include "support/ConfigText.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

using cd = std::complex<double>;
using talv::test::LogCapture;
using talv::test::MakePulseSignal;
using talv::test::SharedConfigFromText;
using talv::test::TempFolder;
using talv::test::TestImageEngine;

namespace
{

// Binary mode keeps the line ends as stored, since the tests compare byte for byte. A file that
// cannot be opened gives empty text, which then fails the comparison.
std::string ReadFixture(const std::string& name)
{
    std::ifstream in(std::string(TALV_TEST_DATA_DIR) + "/simulation/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Two elements: 1 - 2i and 0.5, then 0.1 + 0.2i.
void FillReturns(TestImageEngine& engine)
{
    // The elements have two samples and one, so the rows differ in length.
    engine.m_ProcessedReturns = {{cd(1.0, -2.0), cd(0.5, 0.0)}, {cd(0.1, 0.2)}};
}

TEST(TextOutput, ReturnsAsJsonRows)
{
    TestImageEngine engine(SharedConfigFromText(""));
    FillReturns(engine);
    std::ostringstream out;
    ASSERT_TRUE(engine.WriteReturns(out, talv::eOutJSON));
    EXPECT_EQ(out.str(), ReadFixture("returns_rows.json.txt"));
}

TEST(TextOutput, ReturnsAsTextLines)
{
    TestImageEngine engine(SharedConfigFromText(""));
    FillReturns(engine);
    std::ostringstream out;
    ASSERT_TRUE(engine.WriteReturns(out, talv::eOutText));
    EXPECT_EQ(out.str(), ReadFixture("returns_rows.txt"));
}

TEST(TextOutput, JsonRowsKeepThirteenDigitsAndEmptyElements)
{
    TestImageEngine engine(SharedConfigFromText(""));
    // 1/3 and -2/3 show thirteen decimals with rounding: the second ends in 7. The element without
    // samples still gets a row, which keeps row n tied to element n.
    engine.m_ProcessedReturns = {{cd(1.0 / 3.0, -2.0 / 3.0)}, {}};
    std::ostringstream out;
    ASSERT_TRUE(engine.WriteReturns(out, talv::eOutJSON));
    EXPECT_EQ(out.str(), "    [ 0.3333333333333,-0.6666666666667 ],\n    [  ],\n");
}

TEST(TextOutput, JsonRowsWriteValuesThatAreNotFiniteAsNull)
{
    TestImageEngine engine(SharedConfigFromText(""));
    const double inf = std::numeric_limits<double>::infinity();
    // JSON has no NaN or infinity. The replacement is made for each part alone, so 1.5 and 0.25,
    // the finite halves of the same samples, are kept.
    engine.m_ProcessedReturns = {{cd(std::nan(""), 1.5), cd(-inf, 0.25)}};
    std::ostringstream out;
    ASSERT_TRUE(engine.WriteReturns(out, talv::eOutJSON));
    EXPECT_EQ(out.str(), "    [ null,1.5, null,0.25 ],\n");
}

// The stream writes the partial file: it is closed, and the output's name is left alone (an earlier
// file of that name stays; the partial file goes with the failed run).
TEST(TextOutput, APingThatIsNotFiniteNumbersEndsTheOutputAndLeavesTheNamedFile)
{
    TempFolder tmp;
    const std::string file = (tmp.path() / "staves.txt").string();
    TestImageEngine engine(SharedConfigFromText(""));
    // The counter is the number of pings done, so the ping under check is reported as counter + 1,
    // here 3.
    engine.m_PingCounter = 2;
    FillReturns(engine);
    {
        // The finite case comes first: the check returns true, logs no error and leaves the stream
        // open for further pings. The block ends this stream before the loop opens the same name
        // again.
        talv::WriteStream out(file, std::ios::out);
        out << "earlier pings\n";
        LogCapture log;
        EXPECT_TRUE(engine.ProcessedReturnsFinite("Imaging simulation", &out, file));
        EXPECT_EQ(log.Count(talv::eLogType::Error), 0);
        EXPECT_TRUE(out.is_open());
    }
    const double inf = std::numeric_limits<double>::infinity();
    // A NaN or infinite real or imaginary part anywhere, in any element.
    for (const cd bad : {cd(std::nan(""), 0.0), cd(0.0, -inf), cd(inf, 1.0)})
    {
        // The real part names the pass in a failure report: nan, 0, then inf.
        SCOPED_TRACE(bad.real());
        // The bad sample is the last one of the second element, so a check that stopped at the
        // first element or the first sample would miss it.
        engine.m_ProcessedReturns = {{cd(1.0, 0.0)}, {cd(0.5, 0.5), bad}};
        talv::WriteStream out(file, std::ios::out);
        out << "earlier pings\n";
        LogCapture log;
        EXPECT_FALSE(engine.ProcessedReturnsFinite("Imaging simulation", &out, file));
        EXPECT_TRUE(
            log.HasError("Imaging simulation - ping 3 gives stave values that are not finite numbers; "
                         "nothing of it is written and " +
                         file + " is not replaced"));
        EXPECT_FALSE(out.is_open());
        // The line written before the check is still there and nothing of the refused ping follows
        // it.
        EXPECT_EQ(talv::test::ReadAll(file), "earlier pings\n");
    }
}

TEST(TextOutput, OtherFormatsWriteNothing)
{
    TestImageEngine engine(SharedConfigFromText(""));
    FillReturns(engine);
    for (auto format : {talv::eOutNone, talv::eOutHDF5, talv::eOutUndetermined})
    {
        std::ostringstream out;
        // True with no output: a format that has no text rows is not an error for the caller.
        EXPECT_TRUE(engine.WriteReturns(out, format));
        EXPECT_TRUE(out.str().empty());
    }
}

TEST(TextOutput, AFailingStreamIsReported)
{
    TestImageEngine engine(SharedConfigFromText(""));
    FillReturns(engine);
    {
        std::ostringstream out;
        // Set before the call, so the failure lies in the stream's state and not in the data.
        out.setstate(std::ios::badbit);
        LogCapture log;
        EXPECT_FALSE(engine.WriteReturns(out, talv::eOutText));
        EXPECT_TRUE(
            log.HasError("Writing returns - Could not write the processed returns to the output file"));
    }
    // /dev/full is a Linux device; where it does not exist this part is skipped.
    if (std::filesystem::exists("/dev/full"))
    {
        // A full device accepts the bytes into the buffer and fails when they are flushed: the file and
        // the system's reason are named.
        talv::WriteStream full("/dev/full", std::ios::out);
        ASSERT_TRUE(full.is_open());
        LogCapture log;
        // The third argument is the name for the message; the call above gives none and its
        // message ends without a name. The device's error can be reported here only because the
        // rows are flushed before WriteReturns returns.
        EXPECT_FALSE(engine.WriteReturns(full, talv::eOutJSON, "/dev/full"));
        EXPECT_EQ(log.Texts(talv::eLogType::Error),
                  std::vector<std::string>{"Writing returns - Could not write the processed returns to the "
                                           "output file /dev/full: no space left on device"});
    }
}

TEST(TextOutput, SignalMemberOfTheJsonHeader)
{
    TestImageEngine engine(SharedConfigFromText(""));
    // 1, i, -1 at 100 kHz: times 0, 1e-5 and 2e-5 s.
    engine.m_Signal =
        MakePulseSignal({{1.0, 0.0}, {0.0, 1.0}, {-1.0, 0.0}}, 100000.0, 0.001, 10000.0, 2000.0);
    ASSERT_NE(engine.m_Signal, nullptr);
    std::ostringstream out;
    ASSERT_TRUE(engine.WriteSignal(out));
    EXPECT_EQ(out.str(), ReadFixture("signal_member.json.txt"));
}

TEST(TextOutput, SignalMemberNeedsAStreamAndASignal)
{
    TestImageEngine engine(SharedConfigFromText(""));
    std::ostringstream out;
    // One capture spans both calls: a good stream without a signal, then a signal with a failed
    // stream. Both give the same message, hence the count of 2.
    LogCapture log;
    EXPECT_FALSE(engine.WriteSignal(out));
    EXPECT_TRUE(log.HasError("Writing signal input parameters invalid"));

    engine.m_Signal = MakePulseSignal({{1.0, 0.0}}, 1000.0, 0.01);
    std::ostringstream bad;
    bad.setstate(std::ios::failbit);
    EXPECT_FALSE(engine.WriteSignal(bad));
    EXPECT_EQ(log.Count(talv::eLogType::Error, "Writing signal input parameters invalid"), 2);
}

TEST(TextOutput, SignalFileOnlyWhenTheSignalIsApplied)
{
    TempFolder tmp;
    const std::string name = (tmp.path() / "signal.txt").string();
    TestImageEngine engine(
        SharedConfigFromText("sonars = { projector = { signal_output_file = \"" + name + "\"; }; };"));
    engine.m_Signal = MakePulseSignal({{1.0, 0.0}, {0.5, 0.5}}, 1000.0, 0.01);
    // The key names a file throughout; m_bApplySignal alone decides whether it is written.
    // Skipping the file counts as success, so true is returned in both halves.
    engine.m_bApplySignal = false;
    EXPECT_TRUE(engine.WriteSignalFile());
    EXPECT_FALSE(std::filesystem::exists(name));

    engine.m_bApplySignal = true;
    LogCapture log;
    EXPECT_TRUE(engine.WriteSignalFile());
    EXPECT_TRUE(std::filesystem::exists(name));
    EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Writing signal to output file " + name));
}

TEST(TextOutput, NoSignalFileNamedWritesNothing)
{
    TestImageEngine engine(SharedConfigFromText("sonars = { projector = { signal_output_file = \"\"; }; };"));
    engine.m_Signal = MakePulseSignal({{1.0, 0.0}}, 1000.0, 0.01);
    LogCapture log;
    EXPECT_TRUE(engine.WriteSignalFile());
    // The log stays empty: having no file to write is a normal case, not worth even a note.
    EXPECT_TRUE(log.Empty());
}

} // namespace
