#include "targets/TargetTS.h"

#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <istream>
#include <new>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>

using namespace talv;
using namespace talv::targets;
using talv::test::LogCapture;
using talv::test::TempFolder;

namespace
{

double Amp(double dB)
{
    return std::pow(10.0, dB / 20.0);
}

std::string File1D(const std::string& counts, const std::string& values)
{
    return "TALVORIN TS 1D Basic Input\n" + counts + values;
}

// A 2-D file whose cell (v, h) holds v + h / 1000 dB.
std::string File2D(int nh, int nv)
{
    std::ostringstream s;
    s << "TALVORIN TS 2D Basic Input\n1\n" << nh << "\n" << nv << "\n0\n360\n-90\n90\n";
    for (int v = 0; v < nv; ++v)
        for (int h = 0; h < nh; ++h)
            s << (v + h / 1000.0) << "\n";
    return s.str();
}

} // namespace

TEST(TargetTS, ConstantTable)
{
    TargetConstTS ts;
    EXPECT_EQ(ts.Name(), "Target Constant");
    EXPECT_DOUBLE_EQ(ts.Response(1e3, HorAngle(10.0), VerAngle(5.0)), 1.0);
    ts.SetTSdB(-20.0);
    EXPECT_NEAR(ts.Response(0.0, HorAngle(0.0), VerAngle(0.0)), 0.1, 1e-15);
    ts.SetTSLinear(2.0);
    // 20 log10 2 = 6.0206 dB.
    EXPECT_NEAR(ts.TSdB(), 6.0206, 1e-4);
    EXPECT_DOUBLE_EQ(ts.Response(5.0, HorAngle(90.0), VerAngle(0.0)), 2.0);
}

TEST(TargetTS, OneDimensionalTableInterpolatesAndWraps)
{
    TempFolder dir;
    // Five angles 0, 90, 180, 270, 360 with -10, -20, -30, -40, -10 dB; CRLF ends and a lower-case
    // header are accepted.
    const std::string file = dir.Write(
        "ts1.txt", "talvorin ts 1d basic input\r\n1\r\n5\r\n0\r\n360\r\n-10\r\n-20\r\n-30\r\n-40\r\n-10\r\n");
    Target1DTS ts;
    EXPECT_EQ(ts.Name(), "Target 1-D");
    // Before loading the table is empty: 0.
    EXPECT_EQ(ts.Response(1.0, HorAngle(45.0), VerAngle(0.0)), 0.0);
    ASSERT_TRUE(ts.LoadTS(file));
    ASSERT_EQ(ts.AnglesDeg().size(), 5u);
    EXPECT_DOUBLE_EQ(ts.AnglesDeg()[1], 90.0);
    EXPECT_DOUBLE_EQ(ts.AnglesDeg()[4], 360.0);
    EXPECT_DOUBLE_EQ(ts.AngleStep(), 90.0);
    // 45 degrees: the mean of the amplitudes at 0 and 90.
    EXPECT_NEAR(ts.Response(0.0, HorAngle(45.0), VerAngle(0.0)), (Amp(-10) + Amp(-20)) / 2.0, 1e-12);
    // -90 wraps to 270.
    EXPECT_NEAR(ts.Response(0.0, HorAngle(-90.0), VerAngle(0.0)), Amp(-40), 1e-12);
    // Frequency and vertical angle play no part.
    EXPECT_NEAR(ts.Response(5e4, HorAngle(180.0), VerAngle(60.0)), Amp(-30), 1e-12);
    EXPECT_EQ(ts.Response(0.0, HorAngle(std::nan("")), VerAngle(0.0)), 0.0);
}

TEST(TargetTS, CountIsTruncated)
{
    Target1DTS ts;
    std::istringstream in(File1D("1\n2.7\n0\n360\n", "0\n-6\n"));
    ASSERT_TRUE(ts.LoadTS(in, in.str().size(), "mem"));
    EXPECT_EQ(ts.TSdB().size(), 2u);
    EXPECT_DOUBLE_EQ(ts.AngleStep(), 360.0);
}

TEST(TargetTS, FileErrors)
{
    struct Case
    {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"TALVORIN TS 2D Basic Input\n1\n2\n0\n360\n1\n2\n",
         "Invalid header in f. This should be \"TALVORIN TS 1D Basic Input\""},
        {File1D("2\n2\n0\n360\n", "1\n2\n"), "Cannot currently handle multiple frequencies"},
        {File1D("1\n1\n0\n360\n", "1\n"), "Number of angles must be greater than 1"},
        {File1D("1\n2\n10\n360\n", "1\n2\n"), "Angle limits must currently be [0, 360]"},
        {File1D("1\n2\n0\n359\n", "1\n2\n"), "Angle limits must currently be [0, 360]"},
        {File1D("1\n3\n0\n360\n", "1\n2\n"), "Could not read entry #3 on line 8 of f"},
        {File1D("1\n3\n0\n360\n", "1\nx\n3\n"), "Could not read entry #2 on line 7 of f"},
        {File1D("1\nabc\n0\n360\n", "1\n2\n"), "Could not read number from line 3 of f"},
        {"TALVORIN TS 1D Basic Input\n1\n2\n", "Issue reading line 4 of f"},
        // Absurd counts: beyond what the file holds, non-finite, beyond single precision.
        {File1D("1\n1e9\n0\n360\n", "1\n2\n"),
         "Number of angles (1000000000) in f is out of range or more than the file holds"},
        {File1D("1\nnan\n0\n360\n", "1\n2\n"),
         "Number of angles (nan) in f is out of range or more than the file holds"},
        {File1D("1\n1e300\n0\n360\n", "1\n2\n"),
         "Number of angles (inf) in f is out of range or more than the file holds"},
        // Negative counts, one beyond the int range: too few angles.
        {File1D("1\n-3\n0\n360\n", "1\n2\n"), "Number of angles must be greater than 1"},
        {File1D("1\n-9e20\n0\n360\n", "1\n2\n"), "Number of angles must be greater than 1"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        Target1DTS ts;
        std::istringstream in(c.text);
        EXPECT_FALSE(ts.LoadTS(in, c.text.size(), "f")) << c.text;
        EXPECT_TRUE(log.HasError(c.error))
            << c.error << " / got: " << (log.Empty() ? "" : log.Entries().back().second);
        EXPECT_EQ(ts.Response(0.0, HorAngle(0.0), VerAngle(0.0)), 0.0);
    }
}

TEST(TargetTS, MissingFile)
{
    LogCapture log;
    TempFolder dir;
    Target1DTS one;
    Target2DTS two;
    EXPECT_FALSE(one.LoadTS(dir / "none.txt"));
    EXPECT_TRUE(log.HasError("Could not open " + (dir / "none.txt")));
    EXPECT_FALSE(two.LoadTS(dir.str()));
    EXPECT_TRUE(log.HasError("Could not open " + dir.str()));
}

TEST(TargetTS, TwoDimensionalCells)
{
    TempFolder dir;
    const std::string file = dir.Write("ts2.txt", File2D(361, 181));
    Target2DTS ts;
    EXPECT_EQ(ts.Name(), "Target 2-D");
    EXPECT_EQ(ts.Response(0.0, HorAngle(45.0), VerAngle(0.0)), 0.0);
    ASSERT_TRUE(ts.LoadTS(file));
    ASSERT_EQ(ts.TSdB().rows(), 181);
    ASSERT_EQ(ts.TSdB().cols(), 361);
    // Horizontal 45.9 -> column 45, vertical -89.5 -> row 0: 0 + 45/1000 dB.
    EXPECT_NEAR(ts.Response(0.0, HorAngle(45.9), VerAngle(-89.5)), Amp(0.045), 1e-12);
    // Vertical 95 clamps to the last row (180), horizontal -5 to column 0.
    EXPECT_NEAR(ts.Response(0.0, HorAngle(-5.0), VerAngle(95.0)), Amp(180.0), 1e-9);
    EXPECT_NEAR(ts.Response(0.0, HorAngle(400.0), VerAngle(0.5)), Amp(90.360), 1e-9);
    EXPECT_NEAR(ts.Response(0.0, HorAngle(std::nan("")), VerAngle(std::nan(""))), Amp(0.0), 1e-15);
}

TEST(TargetTS, TwoDimensionalErrors)
{
    struct Case
    {
        std::string text;
        std::string error;
    };
    const std::string head = "TALVORIN TS 2D Basic Input\n";
    const Case cases[] = {
        {"TALVORIN TS 1D Basic Input\n1\n2\n2\n0\n360\n-90\n90\n1 2 3 4\n",
         "Invalid header in f. This should be \"TALVORIN TS 2D Basic Input\""},
        {head + "1\n2\n1\n0\n360\n-90\n90\n1 2\n", "Number of angles must be greater than 1"},
        {head + "1\n2\n2\n0\n180\n-90\n90\n1 2 3 4\n", "Horizontal angle limits must currently be [0, 360]"},
        {head + "1\n2\n2\n0\n360\n-80\n90\n1 2 3 4\n", "Vertical angle limits must currently be [-90, 90]"},
        {head + "1\n2\n2\n0\n360\n-90\n90\n1 2 3\n", "Could not read entry #(2,2) on line 12 of f"},
        // 100000 x 100000 values cannot fit in this file: refused before anything is allocated.
        {head + "1\n100000\n100000\n0\n360\n-90\n90\n1 2 3 4\n",
         "Number of angles (100000 by 100000) in f is out of range or more than the file holds"},
        {head + "1\n2\n-9e20\n0\n360\n-90\n90\n1 2 3 4\n", "Number of angles must be greater than 1"},
        {head + "1\n-9e20\n2\n0\n360\n-90\n90\n1 2 3 4\n", "Number of angles must be greater than 1"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        Target2DTS ts;
        std::istringstream in(c.text);
        EXPECT_FALSE(ts.LoadTS(in, c.text.size(), "f")) << c.text;
        EXPECT_TRUE(log.HasError(c.error))
            << c.error << " / got: " << (log.Empty() ? "" : log.Entries().back().second);
    }
}

TEST(TargetTS, AFailedReloadKeepsTheTableHeld)
{
    LogCapture log;
    Target1DTS one;
    std::istringstream good1(File1D("1\n3\n0\n360\n", "0\n-6\n-12\n"));
    ASSERT_TRUE(one.LoadTS(good1, good1.str().size(), "good"));
    // Angle limits refused after the counts were read.
    const std::string bad1 = File1D("1\n2\n0\n359\n", "1\n2\n");
    std::istringstream in1(bad1);
    EXPECT_FALSE(one.LoadTS(in1, bad1.size(), "bad"));
    EXPECT_EQ(one.AnglesDeg().size(), 3u);
    EXPECT_DOUBLE_EQ(one.AngleStep(), 180.0);
    // Halfway from 0 dB at 0 deg to -6 dB at 180 deg, interpolated in amplitude.
    EXPECT_NEAR(one.Response(0.0, HorAngle(90.0), VerAngle(0.0)), (1.0 + Amp(-6.0)) / 2.0, 1e-12);

    Target2DTS two;
    const std::string good2 = File2D(361, 181);
    std::istringstream in2(good2);
    ASSERT_TRUE(two.LoadTS(in2, good2.size(), "good"));
    // Two by two angles whose vertical limits are refused: the 1-degree cells stay.
    const std::string bad2 = "TALVORIN TS 2D Basic Input\n1\n2\n2\n0\n360\n-80\n90\n1 2 3 4\n";
    std::istringstream in3(bad2);
    EXPECT_FALSE(two.LoadTS(in3, bad2.size(), "bad"));
    EXPECT_DOUBLE_EQ(two.HorStep(), 1.0);
    EXPECT_DOUBLE_EQ(two.VerStep(), 1.0);
    // Horizontal 45.9 -> column 45, vertical -89.5 -> row 0: 0 + 45/1000 dB.
    EXPECT_NEAR(two.Response(0.0, HorAngle(45.9), VerAngle(-89.5)), Amp(0.045), 1e-12);
}

namespace
{

// A stream buffer that gives `text` and then meets a refused allocation where it would read on (as a
// library's reading can): the stream, told to pass its failures on, lets the refusal through.
class RefusingBuffer : public std::streambuf
{
public:
    explicit RefusingBuffer(std::string text) : m_Text(std::move(text))
    {
        setg(m_Text.data(), m_Text.data(), m_Text.data() + m_Text.size());
    }

protected:
    int_type underflow() override { throw std::bad_alloc(); }

private:
    std::string m_Text;
};

} // namespace

// An allocation refused while a table is read (in its header or among its values) is the run's shortage,
// never a table that could not be read: both readers let it through.
TEST(TargetTS, ARefusalWhileATableIsReadIsTheRunsShortage)
{
    // Reads `text` cut where the refusal comes into a fresh table of the kind given.
    const auto readCut = [](auto table, const std::string& text, std::size_t cut)
    {
        RefusingBuffer buffer(text.substr(0, cut));
        std::istream in(&buffer);
        in.exceptions(std::ios::badbit);
        LogCapture log;
        return table.LoadTS(in, text.size(), "f");
    };
    const std::string text1D = File1D("1\n4\n0\n360\n", "1\n2\n3\n4\n");
    const std::string text2D = File2D(3, 2);
    // In the header's title (26 characters long), and in the last value, two before the text's end.
    for (const bool bValues : {false, true})
    {
        SCOPED_TRACE(bValues ? "among the values" : "in the header");
        EXPECT_THROW(readCut(Target1DTS(), text1D, bValues ? text1D.size() - 2 : 12), std::bad_alloc);
        EXPECT_THROW(readCut(Target2DTS(), text2D, bValues ? text2D.size() - 2 : 12), std::bad_alloc);
    }
}
