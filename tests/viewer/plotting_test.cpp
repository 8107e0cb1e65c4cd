// The plotting facade: back-end selection by kind and name, forwarding to the installed back-end,
// the conversions it makes itself, and the do-nothing back-end.

#include "viewer/Plotting.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using talv::IPlotter;
using talv::Plot;
using talv::PlotNone;
using talv::test::LogCapture;

namespace
{

// Records what reaches the back-end; answers `m_bAnswer` to every request.
struct SRecord
{
    std::vector<std::string> m_Calls;
    std::vector<double> m_X;
    std::vector<double> m_Y;
    Eigen::MatrixXd m_Values;
    bool m_bFlag = false;
};

// Stands in for a real back-end: the overrides put their arguments into the SRecord, add a line
// through Note and return the fixed answer. A test can then check both what the facade passed on
// and whether it hands the result back.
class RecordingPlotter : public IPlotter
{
public:
    RecordingPlotter(SRecord& record, bool answer) : m_Record(record), m_bAnswer(answer) {}
    bool SetMarker(std::string m) override { return Note("marker " + m); }
    bool SetXLabel(std::string l) override { return Note("xlabel " + l); }
    bool SetYLabel(std::string l) override { return Note("ylabel " + l); }
    bool SetTitle(std::string t) override { return Note("title " + t); }
    bool SetColormap(std::string c) override { return Note("colormap " + c); }
    bool SetAxisScale(eAxisScale x, eAxisScale y) override
    {
        // The scales are written as enumerator numbers, so Linear with Logarithmic gives "scale 0
        // 1"; renumbering the enum breaks the expected text.
        return Note("scale " + std::to_string(x) + " " + std::to_string(y));
    }
    // Leaves no entry in the call list, unlike the other overrides.
    explicit operator bool() override { return m_bAnswer; }
    bool PlotData(const std::vector<double>& x, const std::vector<double>& y) override
    {
        m_Record.m_X = x;
        m_Record.m_Y = y;
        return Note("curve");
    }
    bool PlotData(const std::vector<double>& x, const std::vector<double>& y, const Eigen::MatrixXd& v,
                  bool flag) override
    {
        m_Record.m_X = x;
        m_Record.m_Y = y;
        m_Record.m_Values = v;
        m_Record.m_bFlag = flag;
        return Note("image");
    }
    bool PlotData(const Eigen::MatrixXd& v) override
    {
        m_Record.m_Values = v;
        return Note("matrix");
    }

private:
    // Entries are appended in call order and not cleared here, so a test that compares the whole
    // list needs a fresh SRecord.
    bool Note(std::string call)
    {
        m_Record.m_Calls.push_back(std::move(call));
        return m_bAnswer;
    }
    // Not owned: the facade takes the plotter over, and the test reads the results from its own
    // SRecord. Declare that record before the plot so that it outlives the back-end.
    SRecord& m_Record;
    bool m_bAnswer;
};

// The facade with a back-end of the test's choosing.
class TestPlot : public Plot
{
public:
    // Hands ownership to the facade; nullptr leaves it without a back-end.
    void Install(std::unique_ptr<IPlotter> backend) { InstallBackend(std::move(backend)); }
};

} // namespace

TEST(Plot, SelectsByNameAndKind)
{
    struct SCase
    {
        const char* m_Name;
        bool m_bResult;
        bool m_bError;
    };
    const SCase cases[] = {
        {"None", true, false},      {"nONe", true, false}, {"Preferred", true, false},
        {"pREFERRED", true, false}, {"", false, true},     {"MATLAB", false, true},
    };
    for (const SCase& c : cases)
    {
        // A new capture for each name, so the error count below is 0 or 1 for this case alone.
        LogCapture log;
        Plot plot;
        EXPECT_EQ(plot.SetPlotter(std::string(c.m_Name)), c.m_bResult) << c.m_Name;
        EXPECT_EQ(log.Count(talv::eLogType::Error), c.m_bError ? 1 : 0) << c.m_Name;
        if (c.m_bError)
        {
            // The message quotes the name as given: the empty name yields two spaces between
            // "type" and "not".
            EXPECT_TRUE(log.HasError(std::string("Plot type ") + c.m_Name + " not available"));
        }
        // Whatever was asked for, a working back-end is installed.
        EXPECT_TRUE(plot.CheckSet());
        EXPECT_TRUE(static_cast<bool>(plot));
        EXPECT_EQ(plot.Name(), "None");
    }
    // Built by kind, the facade reports MATLAB, whereas asking for the same back-end by name above
    // fails and leaves None.
    EXPECT_EQ(Plot(Plot::MATLAB).Name(), "MATLAB");
    EXPECT_EQ(Plot(Plot::Preferred).Name(), "None");
}

TEST(Plot, ForwardsEveryRequestToItsBackend)
{
    // Both answers are needed: with true alone, a facade that ignored the back-end's result and
    // returned true would pass.
    for (const bool answer : {true, false})
    {
        SRecord record;
        TestPlot plot;
        plot.Install(std::make_unique<RecordingPlotter>(record, answer));
        EXPECT_EQ(plot.SetMarker("o"), answer);
        EXPECT_EQ(plot.SetXLabel("range"), answer);
        EXPECT_EQ(plot.SetYLabel("level"), answer);
        EXPECT_EQ(plot.SetTitle("t"), answer);
        EXPECT_EQ(plot.SetColormap("jet"), answer);
        EXPECT_EQ(plot.SetAxisScale(IPlotter::Linear, IPlotter::Logarithmic), answer);
        EXPECT_EQ(static_cast<bool>(plot), answer);
        const Eigen::MatrixXd m = Eigen::MatrixXd::Constant(2, 3, 1.5);
        EXPECT_EQ(plot.PlotData(m), answer);
        EXPECT_EQ(record.m_Values, m);
        // Comparing the whole list pins the order and rules out extra or repeated calls.
        EXPECT_EQ(record.m_Calls,
                  (std::vector<std::string>{"marker o", "xlabel range", "ylabel level", "title t",
                                            "colormap jet", "scale 0 1", "matrix"}));
    }
}

TEST(Plot, ConvertsCurvesAndImages)
{
    SRecord record;
    TestPlot plot;
    plot.Install(std::make_unique<RecordingPlotter>(record, true));

    // y only: x is 0, 1, ..., n-1.
    ASSERT_TRUE(plot.PlotData(std::vector<double>{5, 7, 9}));
    EXPECT_EQ(record.m_X, (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(record.m_Y, (std::vector<double>{5, 7, 9}));

    // Sizes suit the 3 x 2 image below: two x values for its columns, three y values for its rows.
    // The curve call gets the same unequal lengths, which must reach the back-end unchanged.
    const Eigen::VectorXd x = Eigen::Vector2d(0.5, 1.5);
    const Eigen::VectorXd y = Eigen::Vector3d(-1, 0, 1);
    ASSERT_TRUE(plot.PlotData(x, y));
    EXPECT_EQ(record.m_X, (std::vector<double>{0.5, 1.5}));
    EXPECT_EQ(record.m_Y, (std::vector<double>{-1, 0, 1}));

    const Eigen::MatrixXd image = Eigen::MatrixXd::Identity(3, 2);
    ASSERT_TRUE(plot.PlotData(x, y, image, true));
    EXPECT_EQ(record.m_Calls.back(), "image");
    EXPECT_EQ(record.m_Values, image);
    // The flag starts as false in SRecord, so true here can only have come through the call.
    EXPECT_TRUE(record.m_bFlag);
}

TEST(Plot, WithoutBackendEveryRequestWarnsAndFails)
{
    TestPlot plot;
    plot.Install(nullptr);
    // Starts after the back-end is removed, so only the calls below are counted.
    LogCapture log;
    EXPECT_FALSE(plot.CheckSet());
    EXPECT_FALSE(plot.SetTitle("t"));
    EXPECT_FALSE(plot.PlotData(std::vector<double>{1}));
    EXPECT_FALSE(plot.PlotData(Eigen::MatrixXd::Zero(1, 1)));
    EXPECT_FALSE(static_cast<bool>(plot));
    // Five failing calls but four warnings: the count changes if a request warns twice or falls
    // silent.
    EXPECT_EQ(log.Count(talv::eLogType::Warning, "No plotter set"), 4);
}

// Empty and one-element input must be accepted alike, with no back-end state set up first.
TEST(PlotNone, AcceptsEverything)
{
    PlotNone none;
    EXPECT_TRUE(none.SetMarker(""));
    EXPECT_TRUE(none.SetAxisScale(IPlotter::Logarithmic, IPlotter::Linear));
    EXPECT_TRUE(none.PlotData({}, {}));
    EXPECT_TRUE(none.PlotData({1}, {2}, Eigen::MatrixXd::Zero(1, 1), false));
    EXPECT_TRUE(static_cast<bool>(none));
}
