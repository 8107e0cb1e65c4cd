// The imaging engine's side of the world viewer: the ping-map axes, the refusals of the set-up, the
// viewer keys, and whole runs handing pings to a stand-in viewer registered in place of the window
// (one that works, one whose window cannot open).

#include "config/Config.h"
#include "simulation/SimImage.h"
#include "viewer/ViewerRegistry.h"

#include "support/ConfigText.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

using talv::SimImage;
using talv::test::LogCapture;
using talv::test::SharedConfigFromText;

namespace
{

std::string ViewerExampleText(const std::string& extra, bool bottomReverb = true)
{
    std::ifstream in(std::filesystem::path(TALV_SOURCE_DIR) / "examples" / "imaging.cfg");
    std::ostringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    const std::string output = "file = \"imaging-staves.h5\";";
    s.replace(s.find(output), output.size(), "file = \"none\";");
    if (!bottomReverb)
    {
        const std::string on = "bottom_reverb = true;";
        s.replace(s.find(on), on.size(), "bottom_reverb = false;");
    }
    return s + extra;
}

// Records what the engine hands over; its window "opens" unless told otherwise.
class StandInViewer : public talv::gl::IWorldDisplay
{
public:
    explicit StandInViewer(bool opens) : m_bOpens(opens) {}
    bool AddTarget(const std::shared_ptr<talv::targets::Target>&, const talv::gui::mRGBA&) override
    {
        ++m_Targets;
        return true;
    }
    bool AddBathymetry(const std::shared_ptr<talv::Bathymetry>& b) override { return b != nullptr; }
    bool AddAltimetry(const std::shared_ptr<talv::Altimetry>&) override { return true; }
    bool DefaultAltimetry() override { return true; }
    void SetWorldLimits(double, double, double, double, double, double) override {}
    bool SetVehiclePos(const talv::Dof&) override
    {
        ++m_Poses;
        return true;
    }
    void SetShowBeampattern(bool) override {}
    bool Init(std::atomic<bool>* pause) override
    {
        m_Pause = pause;
        return m_bOpens;
    }
    bool ShowLoop() override
    {
        m_bLoopStarted = true;
        while (!m_bFinished)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return true;
    }
    bool Shutdown() override { return true; }
    bool SetPingMap(const Eigen::MatrixXd& map) override
    {
        const std::lock_guard lock(m_Mutex);
        m_Shapes.emplace_back(map.rows(), map.cols());
        return true;
    }
    bool UpdateSurface() override
    {
        ++m_Surfaces;
        return true;
    }
    void ClearBreadcrumbs() override {}
    void Finish() override { m_bFinished = true; }
    bool Finished() const override { return m_bFinished; }
    bool LoopStarted() const override { return m_bLoopStarted; }

    std::vector<std::pair<Eigen::Index, Eigen::Index>> Shapes()
    {
        const std::lock_guard lock(m_Mutex);
        return m_Shapes;
    }

    bool m_bOpens;
    std::atomic<int> m_Targets{0};
    std::atomic<int> m_Poses{0};
    std::atomic<int> m_Surfaces{0};
    std::atomic<bool>* m_Pause = nullptr;
    std::atomic<bool> m_bFinished{false};
    std::atomic<bool> m_bLoopStarted{false};
    std::mutex m_Mutex;
    std::vector<std::pair<Eigen::Index, Eigen::Index>> m_Shapes;
};

// Registers a stand-in for the test's duration.
class ScopedStandIn
{
public:
    explicit ScopedStandIn(bool opens) : m_Viewer(std::make_shared<StandInViewer>(opens))
    {
        m_Previous = talv::gl::SetWorldDisplayMaker([v = m_Viewer] { return v; });
    }
    ~ScopedStandIn() { talv::gl::SetWorldDisplayMaker(m_Previous); }
    StandInViewer& operator*() { return *m_Viewer; }

private:
    std::shared_ptr<StandInViewer> m_Viewer;
    talv::gl::WorldDisplayMaker m_Previous;
};

} // namespace

TEST(SimImageViewer, PingFilesSetUpTheMapAxesInsideTheFloor)
{
    SimImage engine(SharedConfigFromText(ViewerExampleText("visualization = { ping_files = true; };")));
    ASSERT_TRUE(engine.Init());
    ASSERT_TRUE(engine.Setup());
    const auto& xs = engine.PingMapX();
    const auto& ys = engine.PingMapY();
    ASSERT_GE(xs.size(), 2u);
    // The floor spans x from -10 m: the axis starts 1e-8 inside it and is evenly spaced.
    EXPECT_NEAR(xs.front(), -10.0 + 1e-8, 1e-12);
    EXPECT_NEAR(xs[2] - xs[1], xs[1] - xs[0], 1e-9);
    EXPECT_NEAR(ys.front(), -6.0 + 1e-8, 1e-12);
    EXPECT_EQ(engine.PingMap().rows(), static_cast<Eigen::Index>(ys.size()));
    EXPECT_EQ(engine.PingMap().cols(), static_cast<Eigen::Index>(xs.size()));
    EXPECT_FALSE(engine.ViewerOnly());
}

TEST(SimImageViewer, ViewerNeedsTheSeaFloorCalculation)
{
    SimImage engine(
        SharedConfigFromText(ViewerExampleText("visualization = { world_viewer = true; };", false)));
    ASSERT_TRUE(engine.Init());
    LogCapture log;
    EXPECT_FALSE(engine.Setup());
    EXPECT_TRUE(
        log.HasError("Bottom calculation must be enabled for visualization (visualization.world_viewer; "
                     "calc.bottom_reverb must be true)"));
}

TEST(SimImageViewer, ViewerKeysAreReadOnlyWithTheViewer)
{
    {
        // Without the viewer, viewer-only mode stays off.
        SimImage engine(SharedConfigFromText(
            ViewerExampleText("visualization = { world_viewer = false; viewer = { no_calc = true; }; };")));
        ASSERT_TRUE(engine.Init());
        ASSERT_TRUE(engine.Setup());
        EXPECT_FALSE(engine.ViewerOnly());
    }
    // With it, and with no viewer in the program, the set-up says so.
    const auto previous = talv::gl::SetWorldDisplayMaker({});
    SimImage engine(SharedConfigFromText(ViewerExampleText(
        "visualization = { world_viewer = true; viewer = { no_calc = true; time_step = -2.0; }; };")));
    ASSERT_TRUE(engine.Init());
    LogCapture log;
    EXPECT_FALSE(engine.Setup());
    EXPECT_TRUE(engine.ViewerOnly());
    EXPECT_TRUE(log.Has(talv::eLogType::Note, "Visualization only mode - sonar simulation disabled"));
    EXPECT_TRUE(log.HasError("World viewer - no viewer is available in this program"));
    // Viewer-only mode stores no pings, and the run end's check lets it pass.
    EXPECT_TRUE(engine.ValidateRun());
    EXPECT_FALSE(log.HasError("No pings in simulation"));
    talv::gl::SetWorldDisplayMaker(previous);
}

TEST(SimImageViewer, ComputingRunHandsEveryPingToTheViewerAndJoinsIt)
{
    ScopedStandIn viewer(true);
    SimImage engine(SharedConfigFromText(ViewerExampleText("visualization = { world_viewer = true; };")));
    ASSERT_TRUE(engine.Init());
    ASSERT_TRUE(engine.Run());
    // Eight pings of the grid's shape; the scene's targets; the pause flag lent; ended by the run.
    const auto shapes = (*viewer).Shapes();
    ASSERT_EQ(shapes.size(), 8u);
    for (const auto& [rows, cols] : shapes)
    {
        EXPECT_EQ(rows, static_cast<Eigen::Index>(engine.PingMapY().size()));
        EXPECT_EQ(cols, static_cast<Eigen::Index>(engine.PingMapX().size()));
    }
    EXPECT_EQ((*viewer).m_Targets, 2);
    EXPECT_EQ((*viewer).m_Poses, 9); // the start pose and one a ping
    EXPECT_EQ((*viewer).m_Surfaces, 8);
    EXPECT_NE((*viewer).m_Pause, nullptr);
    EXPECT_TRUE((*viewer).Finished());
}

TEST(SimImageViewer, ViewerOnlyRunFailsWhenTheWindowCannotOpen)
{
    ScopedStandIn viewer(false);
    SimImage engine(SharedConfigFromText(
        ViewerExampleText("visualization = { world_viewer = true; viewer = { no_calc = true; }; };")));
    ASSERT_TRUE(engine.Init());
    LogCapture log;
    EXPECT_FALSE(engine.Run());
    EXPECT_TRUE(log.HasError("World viewer - the viewer could not open its window"));
    EXPECT_TRUE((*viewer).Finished());
    EXPECT_TRUE((*viewer).Shapes().empty());
}

TEST(SimImageViewer, ViewerOnlyRunEndsWhenTheViewerEnds)
{
    ScopedStandIn viewer(true);
    SimImage engine(
        SharedConfigFromText(ViewerExampleText("visualization = { world_viewer = true; viewer = { no_calc = "
                                               "true; repeat = true; auto_close = false; }; };")));
    ASSERT_TRUE(engine.Init());
    // The user closes the window after a few pings; with repeat on, only that ends the run.
    std::thread user(
        [&viewer]
        {
            while ((*viewer).Shapes().size() < 12)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            (*viewer).Finish();
        });
    LogCapture log;
    EXPECT_TRUE(engine.Run());
    user.join();
    EXPECT_GE((*viewer).Shapes().size(), 12u);
    EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Reset simulation"));
}
