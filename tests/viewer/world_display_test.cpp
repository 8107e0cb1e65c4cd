// World viewer without a window: scene data (grids, normals, meshes, display coordinates, target
// cells), the ping-map hand-off, the camera, views and keys.

#include "viewer/WorldDisplayOpenGL.h"

#include "environment/Altimetry.h"
#include "environment/BathymetryKinds.h"
#include "targets/TargetBox.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using talv::gl::WorldDisplay;
using talv::test::LogCapture;

namespace
{

// A level floor at `depth` with samples every `step` metres over [0, (n - 1) step] in x and y.
std::shared_ptr<talv::BathymetryFlat> WdFlatFloor(unsigned nx, unsigned ny, double step, double depth)
{
    auto b = std::make_shared<talv::BathymetryFlat>();
    EXPECT_TRUE(b->SetDimensions(nx, ny, step, step, 0.0, 0.0));
    EXPECT_TRUE(b->Generate());
    EXPECT_TRUE(b->SetDepth(depth));
    return b;
}

std::shared_ptr<talv::targets::TargetBox> WdBoxAt(double x, double y)
{
    auto box = std::make_shared<talv::targets::TargetBox>();
    EXPECT_TRUE(box->SetDims(talv::Length(1.0), talv::Length(1.0), talv::Length(1.0)));
    EXPECT_TRUE(box->SetPosition(Eigen::Vector3d(x, y, 20.0), talv::eZOrigin::Surface));
    EXPECT_TRUE(box->Init());
    return box;
}

} // namespace

TEST(WorldDisplayScene, FlatFloorGivesLevelMeshAndUpwardNormals)
{
    // Samples 0..10 m every 1 m: the viewer's grid is trunc(10 / 1) = 10 points a side.
    WorldDisplay w;
    ASSERT_TRUE(w.AddBathymetry(WdFlatFloor(11, 11, 1.0, 30.0)));
    ASSERT_EQ(w.GridX().size(), 10u);
    ASSERT_EQ(w.GridY().size(), 10u);
    EXPECT_FLOAT_EQ(w.GridX()[9], 9.0f);
    EXPECT_FLOAT_EQ(w.Depths()(3, 4), 30.0f);
    // Every cell normal of a level floor is display up.
    for (std::size_t k = 0; k < 9; ++k)
        EXPECT_TRUE(w.BottomNormals()[k].isApprox(Eigen::Vector3f(0, 1, 0))) << k;
    EXPECT_EQ(w.PingMap().rows(), 10);
    EXPECT_EQ(w.PingMap().cols(), 10);

    const auto mesh = w.BuildBottomMesh();
    // 9 x 9 cells, 6 vertices of 8 floats each.
    ASSERT_EQ(mesh.size(), 9u * 9u * 6u * 8u);
    EXPECT_EQ(w.CellsX(), 9u);
    for (std::size_t v = 0; v < mesh.size(); v += 8)
        EXPECT_FLOAT_EQ(mesh[v + 1], -30.0f);
    // The second vertex of cell (0, 0) is grid point (1, 1): display (x[1], -30, -y[1]); texture
    // coordinates of cell (i, j) are (j / 8, i / 8).
    EXPECT_FLOAT_EQ(mesh[8], 1.0f);
    EXPECT_FLOAT_EQ(mesh[10], -1.0f);
    const std::size_t cell = (2 * 9 + 3) * 48;
    EXPECT_FLOAT_EQ(mesh[cell + 6], 3.0f / 8.0f);
    EXPECT_FLOAT_EQ(mesh[cell + 7], 2.0f / 8.0f);

    // Without an altimetry the surface lies at 0 facing down.
    ASSERT_TRUE(w.DefaultAltimetry());
    EXPECT_EQ(w.SurfaceTriangleCount(), 2 * 9 * 9);
    EXPECT_TRUE(w.SurfaceNormals()[0].isApprox(Eigen::Vector3f(0, -1, 0)));
    const auto surface = w.BuildSurfaceMesh();
    ASSERT_EQ(surface.size(), 9u * 9u * 6u * 6u);
    EXPECT_EQ(surface[1], 0.0f);
    EXPECT_TRUE(w.UpdateSurface()); // nothing to do without an altimetry
}

TEST(WorldDisplayScene, SloppedFloorNormalsLeanAgainstTheSlope)
{
    // A sine altimetry tilts its cells; the surface normals are unit vectors facing down.
    auto sine = std::make_shared<talv::AltimetrySine>();
    ASSERT_TRUE(sine->SetDimensions(0.5, 0.5, 0.0, 0.0, 7.5, 7.5));
    ASSERT_TRUE(sine->SetHeight(1.0));
    ASSERT_TRUE(sine->SetSpacing(4.0));
    ASSERT_TRUE(sine->Generate());
    WorldDisplay w;
    ASSERT_TRUE(w.AddBathymetry(WdFlatFloor(5, 5, 2.0, 10.0)));
    ASSERT_TRUE(w.AddAltimetry(sine));
    ASSERT_GE(w.SurfaceNormals().size(), 4u);
    bool tilted = false;
    for (std::size_t k = 0; k + 1 < w.SurfaceNormals().size(); ++k)
    {
        const Eigen::Vector3f& n = w.SurfaceNormals()[k];
        if (n.squaredNorm() == 0.0f)
            continue;
        EXPECT_NEAR(n.norm(), 1.0f, 1e-5f);
        EXPECT_LT(n.y(), 0.0f);
        tilted = tilted || std::abs(n.z()) > 1e-3f;
    }
    EXPECT_TRUE(tilted);
}

TEST(WorldDisplayScene, GridsNeedTwoPointsAfterTheStepFloor)
{
    struct SCase
    {
        unsigned n;
        double step;
        bool accepted;
        std::size_t points;
    };
    // Counts give upper limits at the last sample: 3 samples 0.5 apart span 1 m (2 points);
    // 2 samples 0.6 apart span 0.6 m (1 point); 11 samples 0.01 apart span 0.1 m, and with the
    // step raised to 0.05 m that is 2 points, not 10.
    const SCase cases[] = {{3, 0.5, true, 2}, {2, 0.6, false, 0}, {11, 0.01, true, 2}};
    for (const SCase& c : cases)
    {
        LogCapture log;
        WorldDisplay w;
        EXPECT_EQ(w.AddBathymetry(WdFlatFloor(c.n, c.n, c.step, 10.0)), c.accepted) << c.step;
        if (c.accepted)
            EXPECT_EQ(w.GridX().size(), c.points);
        else
            EXPECT_TRUE(log.HasWarning("World viewer - bathymetry does not have enough points"));
    }
}

TEST(WorldDisplayScene, DisplayCoordinatesTurnWorldAxes)
{
    // (x, y, z) with z down is drawn at (x, -z, -y).
    const Eigen::Matrix3d t = talv::gl::CoordConvMat(Eigen::Matrix3d(Eigen::Matrix3d::Identity()));
    EXPECT_TRUE((t * Eigen::Vector3d(1, 2, 3)).isApprox(Eigen::Vector3d(1, -3, -2)));
    const Eigen::Matrix3f tf = talv::gl::CoordConvMat(Eigen::Matrix3f(Eigen::Matrix3f::Identity()));
    EXPECT_TRUE(tf.isApprox(t.cast<float>()));

    WorldDisplay w;
    talv::Dof pose(Eigen::Vector3d(4, 5, 6), talv::Angle(0), talv::Angle(0), talv::Angle(0));
    w.SetVehiclePos(pose);
    const auto crumbs = w.BreadcrumbVertices();
    ASSERT_EQ(crumbs.size(), 3u);
    EXPECT_EQ(crumbs[0], 4.0f);
    EXPECT_EQ(crumbs[1], -6.0f);
    EXPECT_EQ(crumbs[2], -5.0f);
}

TEST(WorldDisplayScene, TargetCellsCountFromTheFirstGridPoint)
{
    // Grid x[0] = 0, 1 m steps: x = 1.5 is column 1, x = 1 (= x[1]) is column 1, far outside
    // clamps to the edges.
    WorldDisplay w;
    ASSERT_TRUE(w.AddBathymetry(WdFlatFloor(11, 11, 1.0, 30.0)));
    const talv::gui::mRGBA red{1, 0, 0, 1};
    ASSERT_TRUE(w.AddTarget(WdBoxAt(1.5, 2.5), red));
    ASSERT_TRUE(w.AddTarget(WdBoxAt(1.0, 0.2), red));
    ASSERT_TRUE(w.AddTarget(WdBoxAt(-50.0, 500.0), red));
    w.ComputeTargetCells();
    ASSERT_EQ(w.TargetCells().size(), 3u);
    EXPECT_EQ(w.TargetCells()[0], (std::array<int, 2>{1, 2}));
    EXPECT_EQ(w.TargetCells()[1], (std::array<int, 2>{1, 0}));
    EXPECT_EQ(w.TargetCells()[2], (std::array<int, 2>{0, 9}));
    // The target's geometry is kept in display coordinates: a box at depth 20 lies around y = -20.
    ASSERT_EQ(w.Geometry().size(), 3u);
    EXPECT_NEAR(w.Geometry()[0][0].P1().y(), -20.0, 1.0);
}

TEST(WorldDisplayHandOff, PingMapsScaleIntensitiesAndWrongShapesAreIgnored)
{
    WorldDisplay w;
    ASSERT_TRUE(w.AddBathymetry(WdFlatFloor(4, 4, 1.0, 10.0))); // 3 x 3 points, 2 x 2 cells
    w.BuildBottomMesh();
    // One value 4, the rest 1: the vertices at that point have intensity 1, the others 0.25.
    Eigen::MatrixXd map = Eigen::MatrixXd::Ones(3, 3);
    map(1, 1) = 4.0;
    w.SetPingMap(map);
    EXPECT_EQ(w.PingMapMax(), 4.0f);
    const auto intensities = w.BuildIntensities(w.PingMap(), w.PingMapMax());
    ASSERT_EQ(intensities.size(), 24u);
    // Cell (0, 0): vertices (0,0), (1,1), (1,0), (1,1), (0,0), (0,1).
    const float cell0[6] = {0.25f, 1.0f, 0.25f, 1.0f, 0.25f, 0.25f};
    for (int k = 0; k < 6; ++k)
        EXPECT_FLOAT_EQ(intensities[static_cast<std::size_t>(k)], cell0[k]) << k;

    // A maximum that is not positive or not finite divides by 1.
    const auto zero = w.BuildIntensities(Eigen::MatrixXd::Constant(3, 3, -2.0), 0.0f);
    EXPECT_FLOAT_EQ(zero[0], -2.0f);
    const auto nan = w.BuildIntensities(map, std::nanf(""));
    EXPECT_FLOAT_EQ(nan[1], 4.0f);

    // Another shape is ignored with one log entry.
    LogCapture log;
    w.SetPingMap(Eigen::MatrixXd::Constant(2, 5, 9.0));
    w.SetPingMap(Eigen::MatrixXd::Constant(2, 5, 9.0));
    EXPECT_EQ(log.Count(talv::eLogType::Warning, "ping map of 2 x 5 ignored"), 1);
    EXPECT_EQ(w.PingMapMax(), 4.0f);

    // Hidden beam pattern: full intensity whatever the map.
    w.SetShowBeampattern(false);
    for (float v : w.BuildIntensities(map, 4.0f))
        EXPECT_EQ(v, 1.0f);
}

TEST(WorldDisplayHandOff, BreadcrumbsGrowUntilCleared)
{
    WorldDisplay w;
    for (int i = 0; i < 150; ++i)
        w.SetVehiclePos(talv::Dof(Eigen::Vector3d(i, 0, 5), talv::Angle(0), talv::Angle(0), talv::Angle(0)));
    EXPECT_EQ(w.BreadcrumbCount(), 150u);
    EXPECT_TRUE(w.UpdatePending());
    w.ClearBreadcrumbs();
    EXPECT_EQ(w.BreadcrumbCount(), 0u);
    EXPECT_TRUE(w.BreadcrumbVertices().empty());
}

TEST(WorldDisplayCamera, ProjectionMatrixHasThePerspectiveTerms)
{
    // fov 90: f = 1 / tan(45 degrees) = 1; aspect 2 gives element 0 = 0.5;
    // element 10 = -(3000.5) / 2999.5 = -1.0003334, element 14 = -2 x 3000 x 0.5 / 2999.5 = -1.0001667.
    const auto m = talv::gl::GenProjMatrix(90.0f, 2.0f);
    EXPECT_NEAR(m[0], 0.5f, 1e-6f);
    EXPECT_NEAR(m[5], 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(m[10], -1.0003334f);
    EXPECT_FLOAT_EQ(m[14], -1.0001667f);
    EXPECT_EQ(m[11], -1.0f);
    EXPECT_EQ(m[15], 0.0f);
}

TEST(WorldDisplayCamera, WorldLimitsPlaceTheDefaultCamera)
{
    WorldDisplay w;
    w.SetWorldLimits(0, 100, -50, 50, 0, 40);
    EXPECT_TRUE(w.CameraPosition().isApprox(Eigen::Vector3f(0, -20, 50)));
    w.SetFrameDelta(1.0f);
    w.ProcessInput([](int key) { return key == talv::gl::eKeyE; });
    EXPECT_FLOAT_EQ(w.CameraPosition().y(), -10.0f); // speed 10 x 1 s
    w.KeyCallback(talv::gl::eKeyR, 0, 1, 0);
    EXPECT_TRUE(w.CameraPosition().isApprox(Eigen::Vector3f(0, -20, 50)));
}

TEST(WorldDisplayCamera, HeldKeysMoveAndZoomWithinLimits)
{
    WorldDisplay w;
    w.SetFrameDelta(0.5f);
    // W moves along front (0.707, 0, -0.707) by 10 x 0.5, ten times that with Shift.
    const Eigen::Vector3f start = w.CameraPosition();
    w.ProcessInput([](int key) { return key == talv::gl::eKeyW || key == talv::gl::eKeyLeftShift; });
    EXPECT_TRUE((w.CameraPosition() - start).isApprox(Eigen::Vector3f(0.707f, 0.0f, -0.707f) * 50.0f));
    for (int i = 0; i < 400; ++i)
        w.ProcessInput([](int key) { return key == talv::gl::eKeyEqual; });
    EXPECT_FLOAT_EQ(w.Fov(), 0.1f);
    for (int i = 0; i < 400; ++i)
        w.ProcessInput([](int key) { return key == talv::gl::eKeyMinus; });
    EXPECT_FLOAT_EQ(w.Fov(), 80.0f);
    w.ProcessInput([](int key) { return key == talv::gl::eKeyEscape; });
    EXPECT_TRUE(w.CloseRequested());
}

TEST(WorldDisplayCamera, MouseLookClampsPitchAndRespectsRelease)
{
    WorldDisplay w;
    w.MouseCallback(100, 100); // first event records only
    EXPECT_FLOAT_EQ(w.Yaw(), -45.0f);
    w.MouseCallback(200, 100); // yaw += 100 x 0.01
    EXPECT_FLOAT_EQ(w.Yaw(), -44.0f);
    w.MouseCallback(200, -100000); // pitch would be +1001
    EXPECT_FLOAT_EQ(w.Pitch(), 89.9f);
    EXPECT_LT(w.CameraFront().y(), 1.0f);
    EXPECT_GT(w.CameraFront().y(), 0.9999f);
    // A left click releases the cursor: mouse movement then changes nothing.
    w.MouseButtonCallback(0, 1, 0);
    EXPECT_TRUE(w.CursorReleased());
    const float yaw = w.Yaw();
    w.MouseCallback(900, 900);
    EXPECT_EQ(w.Yaw(), yaw);
    w.MouseButtonCallback(0, 1, 0);
    EXPECT_FALSE(w.CursorReleased());
    // Scrolling: up multiplies the speed by 1.2, anything else divides, never below 0.1.
    w.ScrollCallback(0, 1);
    EXPECT_FLOAT_EQ(w.MovementSpeed(), 12.0f);
    w.ScrollCallback(0, 0);
    EXPECT_FLOAT_EQ(w.MovementSpeed(), 10.0f);
    for (int i = 0; i < 100; ++i)
        w.ScrollCallback(0, -1);
    EXPECT_FLOAT_EQ(w.MovementSpeed(), 0.1f);
}

TEST(WorldDisplayCamera, ViewKeyCyclesThroughTheFourViews)
{
    WorldDisplay w;
    w.SetVehiclePos(talv::Dof(Eigen::Vector3d(10, 20, 5), talv::Angle(0), talv::Angle(0), talv::Angle(90)));
    LogCapture log;
    for (int i = 0; i < 4; ++i)
        w.KeyCallback(talv::gl::eKeyV, 0, 1, 0);
    EXPECT_EQ(log.Texts(talv::eLogType::Normal),
              (std::vector<std::string>{" Changed view to vehicle-following", " Changed view to port",
                                        " Changed view to starboard", " Changed view to user-controlled"}));
    // Back in the user view the camera sits 1 m above the vehicle, looking along its heading:
    // yaw 90 is world +y, display -z.
    EXPECT_EQ(w.ViewMode(), 0);
    EXPECT_TRUE(w.CameraPosition().isApprox(Eigen::Vector3f(10, -4, -20)));
    EXPECT_NEAR(w.CameraFront().z(), -1.0f, 1e-6f);
    // Moving with a key in a vehicle view returns to the user view.
    w.KeyCallback(talv::gl::eKeyV, 0, 1, 0);
    EXPECT_EQ(w.ViewMode(), 1);
    // Mode 1: 3 m behind (world y 17), 0.5 m above.
    EXPECT_TRUE(w.CameraPosition().isApprox(Eigen::Vector3f(10, -4.5f, -17), 1e-5f));
    w.SetFrameDelta(0.0f);
    w.ProcessInput([](int key) { return key == talv::gl::eKeyA; });
    EXPECT_EQ(w.ViewMode(), 0);
    // Repeats and releases do nothing.
    w.KeyCallback(talv::gl::eKeyM, 0, 2, 0);
    w.KeyCallback(talv::gl::eKeyM, 0, 0, 0);
    EXPECT_EQ(w.RenderMode(), 0);
    w.KeyCallback(talv::gl::eKeyM, 0, 1, 0);
    EXPECT_EQ(w.RenderMode(), 1);
}

TEST(WorldDisplayCamera, ToggleKeysAndPause)
{
    WorldDisplay w;
    std::atomic<bool> pause{false};
    // Pause toggles only once a flag has been lent by Init; without a window Init fails, so the
    // keys are checked on their own.
    w.KeyCallback(talv::gl::eKeyB, 0, 1, 0);
    w.KeyCallback(talv::gl::eKeyF, 0, 1, 0);
    w.KeyCallback(talv::gl::eKeyK, 0, 1, 0);
    w.KeyCallback(talv::gl::eKeyP, 0, 1, 0);
    w.KeyCallback(talv::gl::eKeyG, 0, 1, 0);
    EXPECT_FALSE(w.ShowBeamPattern());
    EXPECT_FALSE(w.ShowSeaSurface());
    EXPECT_FALSE(w.ShowSkybox());
    EXPECT_FALSE(w.ShowBreadcrumbs());
    EXPECT_FALSE(w.PlainBottomTexture());
    w.KeyCallback(talv::gl::eKeyO, 0, 1, 0);
    EXPECT_FLOAT_EQ(w.Pitch(), -89.9f);
    EXPECT_FLOAT_EQ(w.CameraFront().y(), -0.99999857f);
    w.KeyCallback(talv::gl::eKeyEscape, 0, 1, 0);
    EXPECT_TRUE(w.CloseRequested());
    EXPECT_EQ(w.ViewString(), "user-controlled");
    (void)pause;
}

TEST(WorldDisplayCamera, FramebufferOfHeightZeroKeepsAPositiveAspect)
{
    WorldDisplay w;
    w.FramebufferSizeCallback(800, 0);
    EXPECT_EQ(w.Height(), 1);
    EXPECT_FLOAT_EQ(w.AspectRatio(), 800.0f);
}

TEST(WorldDisplayVehicle, YawNinetyFacesDisplayMinusZ)
{
    WorldDisplay w;
    w.SetVehiclePos(talv::Dof(Eigen::Vector3d(1, 2, 3), talv::Angle(0), talv::Angle(0), talv::Angle(90)));
    const auto m = w.GenVehicleTransform();
    // The model's long axis (display x) goes to display -z; the translation is (1, -3, -2).
    EXPECT_NEAR(m[0], 0.0f, 1e-6f);
    EXPECT_NEAR(m[2], -1.0f, 1e-6f);
    EXPECT_NEAR(m[5], 1.0f, 1e-6f);
    EXPECT_EQ(m[12], 1.0f);
    EXPECT_EQ(m[13], -3.0f);
    EXPECT_EQ(m[14], -2.0f);
    EXPECT_EQ(m[15], 1.0f);
}

TEST(WorldDisplayHelp, HelpTextListsEveryKey)
{
    const std::string text = WorldDisplay::HelpText();
    EXPECT_EQ(text.substr(0, 18), "F1 = This message\n");
    EXPECT_NE(text.find("E or Space = Move up\n\nM = Toggle render mode\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 59), "Pause = Pauses the simulation (in visualization-only mode)\n");
}
