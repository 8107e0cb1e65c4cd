// The imaging engine's side of the world viewer and the ping maps: set-up, the viewer thread, the
// per-ping hand-off, the viewer-only waits and the shut-down; and the target windows.

#include "simulation/SimImage.h"

#include "config/Config.h"
#include "core/Logger.h"
#include "environment/Altimetry.h"
#include "environment/Bathymetry.h"
#include "numerics/Linspace.h"
#include "numerics/Units.h"
#include "platform/Arrays.h"
#include "platform/Platform.h"
#include "simulation/BottomReverb.h"
#include "simulation/Factory.h"
#include "targets/Target.h"
#include "targets/TargetList.h"
#include "viewer/DebugDump.h"
#include "viewer/ViewerRegistry.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace talv
{

namespace
{

// Sleeps in steps that resume after a signal (std::this_thread::sleep_for does).
void SleepMs(std::int64_t ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

// Shows the targets one after another on a single display. Without a target list, or if no display
// can be made, nothing is shown and the result is still true.
bool SimImageBase::DisplayTargets()
{
    LogEntryFmt("Waiting for user to close target window(s)");
    const auto targets =
        m_TargetList ? m_TargetList->GetTargets() : std::vector<std::shared_ptr<targets::Target>>{};
    if (auto display = Factory::CreateDisplay("OpenGL"))
        for (const auto& target : targets)
            target->Display(display);
    return true;
}

// Reads the viewer settings. The modes that change how the run proceeds are reset first, so that a
// run without the viewer cannot inherit them from an earlier set-up.
void SimImage::SetupViewerKeys()
{
    config::Config& cfg = *m_Config;
    m_bWorldViewer = cfg.GetKeyBool("visualization.world_viewer").value_or(false);
    m_bNoCalc = false;
    m_bRepeat = false;
    m_ViewerTimeStep = 0.0;
    if (!m_bWorldViewer)
    {
        // Records why these keys are left unread, so that settings without effect can be explained
        // to the user.
        for (const char* leaf :
             {"auto_close", "show_beampattern", "lambertian", "no_calc", "time_step", "repeat"})
            cfg.NoteNotReadBecause(std::string("visualization.viewer.") + leaf,
                                   "the world viewer is off (visualization.world_viewer is false)");
        return;
    }
    m_bAutoClose = cfg.GetKeyBool("visualization.viewer.auto_close").value_or(true);
    m_bShowBeampattern = cfg.GetKeyBool("visualization.viewer.show_beampattern").value_or(true);
    m_bLambertian = cfg.GetKeyBool("visualization.viewer.lambertian").value_or(false);
    m_bNoCalc = cfg.GetKeyBool("visualization.viewer.no_calc").value_or(false);
    const double step =
        ConfigUnitValue(m_Config, eUnits::Seconds, "visualization.viewer.time_step").value_or(0.0);
    // A negative, infinite or NaN step becomes 0, which means no pause between pings.
    m_ViewerTimeStep = std::isfinite(step) ? std::max(step, 0.0) : 0.0;
    // Repeat is read only in viewer-only mode, which keeps a computing run from looping over its
    // track without end.
    m_bRepeat = m_bNoCalc && cfg.GetKeyBool("visualization.viewer.repeat").value_or(false);
    if (!m_bNoCalc)
        return;
    LogNote("Visualization only mode - sonar simulation disabled");
    const auto dx = GetUnitValue("environment.bottom.bathymetry.dx", eUnits::Meters);
    const auto dy = GetUnitValue("environment.bottom.bathymetry.dy", eUnits::Meters);
    if (dx && dy)
    {
        // The grid is only ever made coarser: 0.01 m is raised to 0.05 m, while 0.2 m stays. The
        // values are written back to the configuration, so later readers of these keys see the
        // limited ones.
        const double rx = std::max(*dx, 0.05);
        const double ry = std::max(*dy, 0.05);
        LogEntryFmt("Bathymetry grid resolution set to {}m x {}m due to visualization-only mode being set",
                    UnitsSI(rx), UnitsSI(ry));
        cfg.SetKeyFloat("environment.bottom.bathymetry.dx", rx);
        cfg.SetKeyFloat("environment.bottom.bathymetry.dy", ry);
    }
}

// Prepares the ping map and its axes for the viewer, the ping files or both, and starts the viewer
// thread if one is wanted. With neither asked for it does nothing and succeeds.
bool SimImage::InitVisualization()
{
    if (!m_bWorldViewer && !m_bPingFiles)
        return true;
    if (!m_bCalcBottomReverb || !m_Bathymetry)
    {
        // Named by the keys that ask for the ping maps: they are made of the sea floor's reverberation.
        const char* asked = m_bWorldViewer && m_bPingFiles
                                ? "visualization.world_viewer, visualization.ping_files"
                            : m_bWorldViewer ? "visualization.world_viewer"
                                             : "visualization.ping_files";
        LogErrorFmt("Bottom calculation must be enabled for visualization ({}; calc.bottom_reverb must be "
                    "true)",
                    asked);
        return false;
    }
    LogEntryFmt("Initializing world visualization");
    double dx = 0.0;
    double dy = 0.0;
    double xmin = 0.0;
    double ymin = 0.0;
    double xmax = 0.0;
    double ymax = 0.0;
    m_Bathymetry->HeightField::Dimensions(dx, dy, xmin, ymin, xmax, ymax);
    dx = std::max(dx, 0.05);
    dy = std::max(dy, 0.05);
    const double fx = (xmax - xmin) / dx;
    const double fy = (ymax - ymin) / dy;
    // A map too large to hold is refused like one too small to draw.
    constexpr double kMaxCells = 1e8;
    // The negated comparisons also refuse NaN, which would pass a plain "less than" test. At 0.05
    // m, a field of 100 m by 50 m has 2000 x 1000 cells and is accepted, while 1 km by 1 km would
    // need 4e8 and is refused. Testing before the casts below also keeps both counts within an
    // int.
    if (!(fx >= 2.0) || !(fy >= 2.0) || fx * fy > kMaxCells)
    {
        LogErrorFmt("World viewer - bathymetry does not have enough points");
        return false;
    }
    const int nx = static_cast<int>(fx);
    const int ny = static_cast<int>(fy);
    // The small inset keeps the outermost map points inside the limits of the bathymetry instead
    // of exactly on its edge.
    m_PingMapX = math::linspace(xmin + 1e-8, xmax - 1e-8, nx);
    m_PingMapY = math::linspace(ymin + 1e-8, ymax - 1e-8, ny);
    // Rows run along y and columns along x.
    m_PingMap = Eigen::MatrixXd::Zero(ny, nx);
    if (m_bWorldViewer)
    {
        m_WorldDisplay = gl::MakeWorldDisplay();
        if (!m_WorldDisplay)
        {
            LogErrorFmt("World viewer - no viewer is available in this program");
            return false;
        }
        // Taken before the thread starts, so that the viewer thread has a pose of its own to begin
        // with and need not read the platform while the pings move it.
        m_ViewerStartPose = m_Platform->DOF();
        // The thread works on this object's members, so the object must outlive it;
        // CloseVisualization joins it.
        m_ViewerThread = std::thread([this] { WorldDisplay(); });
    }
    LogEntryFmt("Finished initializing world visualization");
    return true;
}

// Body of the viewer thread: it builds the scene, opens the window and stays in the display loop
// until that returns. The thread discards the result, so the engine learns of a failure only from
// the finished mark.
bool SimImage::WorldDisplay()
{
    // A reference of its own keeps the viewer alive until this thread has left it.
    const std::shared_ptr<gl::IWorldDisplay> viewer = m_WorldDisplay;
    // Whatever way the thread ends, the viewer is marked finished, which releases a waiting engine.
    struct SFinishOnExit
    {
        gl::IWorldDisplay& m_Viewer;
        ~SFinishOnExit() { m_Viewer.Finish(); }
    } finishOnExit{*viewer};

    if (m_bCalcTarget && m_TargetList)
        for (const auto& target : m_TargetList->GetTargets())
            if (!viewer->AddTarget(target, target->Color()))
                return false;
    if (m_bCalcBottomReverb && !viewer->AddBathymetry(m_Bathymetry))
        return false;
    // Uses the sea surface if one is being computed, otherwise the viewer's default; a failure of
    // the chosen call ends the thread.
    if (m_bCalcSurfaceReverb && m_Altimetry ? !viewer->AddAltimetry(m_Altimetry)
                                            : !viewer->DefaultAltimetry())
        return false;
    if (m_bCalcBottomReverb)
    {
        double dx = 0.0;
        double dy = 0.0;
        double xmin = 0.0;
        double ymin = 0.0;
        double xmax = 0.0;
        double ymax = 0.0;
        m_Bathymetry->HeightField::Dimensions(dx, dy, xmin, ymin, xmax, ymax);
        viewer->SetWorldLimits(xmin, xmax, ymin, ymax, 0.0, m_Bathymetry->Depth());
    }
    viewer->SetVehiclePos(m_ViewerStartPose);
    viewer->SetShowBeampattern(m_bShowBeampattern);
    // The viewer is given the address of the pause flag that the ping loop polls, so the flag must
    // live as long as the viewer does.
    if (!viewer->Init(&m_bViewerPaused))
        return false;
    viewer->ShowLoop();
    viewer->Shutdown();
    return true;
}

// Computes the map of the current ping and hands it to the viewer, to files or to both. It
// succeeds without doing anything when no map is wanted, but an absent or empty projector array
// fails the ping.
bool SimImage::UpdateVisualization()
{
    if (!m_bCalcBottomReverb || !m_BottomReverb || (!m_bWorldViewer && !m_bPingFiles))
        return true;
    if (!m_ProjectorArray || m_ProjectorArray->NumElem() == 0)
        return false;
    // The map is made for the first projector only, even if the array has more.
    if (!m_BottomReverb->VisualizePing(m_ProjectorArray->GetProjector(0), m_PingMap, m_PingMapX, m_PingMapY,
                                       m_bLambertian))
        return false;
    if (m_bWorldViewer && m_WorldDisplay)
    {
        m_WorldDisplay->SetPingMap(m_PingMap);
        m_WorldDisplay->SetVehiclePos(m_Platform->DOF());
        m_WorldDisplay->UpdateSurface();
    }
    if (m_bPingFiles)
    {
        // The axes do not change between pings and are written once. The map files count from 1,
        // so the first ping goes to VisualizationMap-1.txt.
        if (m_PingCounter == 0)
        {
            DebugToFile("VisualizationX.txt", m_PingMapX, false);
            DebugToFile("VisualizationY.txt", m_PingMapY, false);
        }
        DebugToFile(fmt::format("VisualizationMap-{}.txt", m_PingCounter + 1), m_PingMap, false);
    }
    return true;
}

bool SimImage::WaitForWorldViewerReady()
{
    // Computing runs wait too: the viewer thread reads the targets, the sea floor and the sea
    // surface while building its scene, which the pings must not change meanwhile.
    if (!m_WorldDisplay)
        return true;
    // Finished must be tested as well: a viewer that fails while building its scene never starts
    // its loop, and the wait would not end.
    while (!m_WorldDisplay->LoopStarted() && !m_WorldDisplay->Finished())
        SleepMs(100);
    // Tested first, so a viewer that opened and was closed again straight away still counts as
    // having been ready.
    if (m_WorldDisplay->LoopStarted())
        return true;
    // Without its window a viewer-only run has no purpose and fails, while a computing run can
    // still deliver its data.
    if (m_bNoCalc)
    {
        LogErrorFmt("World viewer - the viewer could not open its window");
        return false;
    }
    LogWarningFmt("World viewer - the viewer could not open its window; the simulation goes on without it");
    return true;
}

// Ends the viewer and waits for its thread. It must not be called from the viewer thread, which
// cannot join itself.
bool SimImage::CloseVisualization(bool force)
{
    // Makes repeated calls harmless: a run that has closed the viewer on its way out is closed
    // once more by Run.
    if (!m_WorldDisplay && !m_ViewerThread.joinable())
        return true;
    if (!force)
        LogEntryFmt("Shutting down world visualization");
    // If neither force nor auto-close applies, the viewer is not told to finish, and the join
    // below lasts until the user closes the window.
    if ((force || m_bAutoClose) && m_WorldDisplay)
        m_WorldDisplay->Finish();
    if (m_ViewerThread.joinable())
        m_ViewerThread.join();
    // Released only after the join; from here on the null pointer tells the rest of the engine
    // that there is no viewer.
    m_WorldDisplay.reset();
    return true;
}

} // namespace talv
