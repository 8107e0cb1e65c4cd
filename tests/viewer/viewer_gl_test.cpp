// The viewers under a virtual X server: the shader programs, frames of the world viewer (clear
// colour, sand floor, beam-pattern intensities), a thread imitating the engine posting pings while
// the render loop runs, and the target viewer opening, drawing and closing. Skipped, with a
// message, where no X server can start.

#include "viewer/DisplayOpenGL.h"
#include "viewer/GLDriver.h"
#include "viewer/GLHeaders.h"
#include "viewer/Images.h"
#include "viewer/WorldDisplayOpenGL.h"

#include "core/Resources.h"
#include "environment/BathymetryKinds.h"
#include "targets/TargetBox.h"

#include "support/LogCapture.h"
#include "support/MachineSkip.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using talv::gl::WorldDisplay;
using talv::test::LogCapture;

namespace
{

constexpr int kGlScreenWidth = 320;
constexpr int kGlScreenHeight = 240;

// One server for the whole test program: GLFW keeps its display connection between tests.
talv::test::XvfbServer& GlServer()
{
    static talv::test::XvfbServer server(kGlScreenWidth, kGlScreenHeight);
    return server;
}

class ViewerGL : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!GlServer().Ok())
            TALV_SKIP_FOR_THIS_MACHINE() << "No X server could start (Xvfb)";
        m_Display = std::make_unique<talv::test::ScopedEnv>("DISPLAY", GlServer().Display());
    }
    void TearDown() override
    {
        // Leaves no window system state behind for later tests.
        if (m_Display)
            glfwTerminate();
    }

    std::unique_ptr<talv::test::ScopedEnv> m_Display;
};

std::shared_ptr<talv::BathymetryFlat> GlFlatFloor(unsigned n, double step, double depth)
{
    auto b = std::make_shared<talv::BathymetryFlat>();
    EXPECT_TRUE(b->SetDimensions(n, n, step, step, 0.0, 0.0));
    EXPECT_TRUE(b->Generate());
    EXPECT_TRUE(b->SetDepth(depth));
    return b;
}

// A viewer of a flat 30 m floor, 40 m a side, with the vehicle far above so that the light falls
// straight down.
void GlBuildScene(WorldDisplay& w)
{
    ASSERT_TRUE(w.AddBathymetry(GlFlatFloor(41, 1.0, 30.0)));
    ASSERT_TRUE(w.DefaultAltimetry());
    w.SetWorldLimits(0, 40, 0, 40, 0, 30);
    w.SetVehiclePos(
        talv::Dof(Eigen::Vector3d(20, 20, -3000), talv::Angle(0), talv::Angle(0), talv::Angle(90)));
}

std::array<int, 3> Pixel(const std::vector<std::uint8_t>& rgb, int width, int x, int y)
{
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

// The resource folder the viewer reads its pictures from, for the life of the object.
class ScopedResourceFolder
{
public:
    explicit ScopedResourceFolder(const std::string& folder)
        : m_Old(talv::g_ResFolder), m_bOldFound(talv::g_bResFolderFound)
    {
        talv::g_ResFolder = folder;
        talv::g_bResFolderFound = true;
    }
    ScopedResourceFolder(const ScopedResourceFolder&) = delete;
    ScopedResourceFolder& operator=(const ScopedResourceFolder&) = delete;
    ~ScopedResourceFolder()
    {
        talv::g_ResFolder = m_Old;
        talv::g_bResFolderFound = m_bOldFound;
    }

private:
    std::string m_Old;
    bool m_bOldFound;
};

} // namespace

TEST_F(ViewerGL, AllShaderProgramsCompileAndLink)
{
    ASSERT_EQ(glfwInit(), GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    GLFWwindow* window = glfwCreateWindow(64, 64, "shaders", nullptr, nullptr);
    glfwDefaultWindowHints();
    ASSERT_NE(window, nullptr);
    glfwMakeContextCurrent(window);
    talv::gl::KeepGraphicsDriverLoaded();
    const char* const pairs[][2] = {
        {talv::gl::bottom_vertex_shader, talv::gl::bottom_fragment_shader},
        {talv::gl::surface_vertex_shader, talv::gl::surface_fragment_shader},
        {talv::gl::target_vertex_shader, talv::gl::target_fragment_shader},
        {talv::gl::vehicle_vertex_shader, talv::gl::vehicle_fragment_shader},
        {talv::gl::breadcrumb_vertex_shader, talv::gl::breadcrumb_fragment_shader},
    };
    for (const auto& pair : pairs)
    {
        talv::gl::Shader shader;
        EXPECT_TRUE(shader.Create(pair[0], pair[1])) << pair[0];
        EXPECT_NE(shader.Program(), 0u);
        shader.Release();
    }
    {
        // A syntax error: the vertex compile fails, linking is still tried and fails too.
        LogCapture log;
        talv::gl::Shader broken;
        EXPECT_FALSE(broken.Create("#version 410\nvoid main( { }", talv::gl::target_fragment_shader));
        EXPECT_EQ(log.Count(talv::eLogType::Warning, "OpenGL shader compilation error: VERTEX"), 1);
        EXPECT_EQ(log.Count(talv::eLogType::Warning, "OpenGL program linking error: PROGRAM"), 1);
        EXPECT_NE(broken.Program(), 0u);
        broken.Release();
    }
    {
        LogCapture log;
        talv::gl::Shader empty;
        EXPECT_FALSE(empty.Create(talv::gl::target_vertex_shader, ""));
        EXPECT_TRUE(log.HasWarning("Empty strings passed as shader code"));
        EXPECT_EQ(empty.Program(), 0u);
    }
    glfwDestroyWindow(window);
}

TEST_F(ViewerGL, FramesShowClearColourSandFloorAndBeamPattern)
{
    // A resource folder without sky pictures: the sky stays off with a note.
    const talv::test::TempFolder empty;
    const ScopedResourceFolder resources(empty.path().string());
    WorldDisplay w;
    GlBuildScene(w);
    std::atomic<bool> pause{false};
    LogCapture log;
    ASSERT_TRUE(w.Init(&pause));
    EXPECT_EQ(log.Count(talv::eLogType::Note, "Could not read skybox texture file"), 1);
    w.KeyCallback(talv::gl::eKeyF, 0, 1, 0); // no sea surface in the way

    // The default camera looks level from mid-depth: the upper half of the frame is empty.
    ASSERT_TRUE(w.RenderFrame());
    int width = 0;
    int height = 0;
    auto rgb = w.ReadPixels(width, height);
    ASSERT_EQ(width, kGlScreenWidth);
    ASSERT_EQ(height, kGlScreenHeight);
    EXPECT_EQ(Pixel(rgb, width, width / 2, height - 2), (std::array<int, 3>{82, 87, 109}));

    // Straight down onto the floor, lit from straight above: sand (211, 158, 91) times 1.2 where the
    // ping map holds its maximum, and a quarter of that where it holds a quarter.
    w.KeyCallback(talv::gl::eKeyO, 0, 1, 0);
    Eigen::MatrixXd map = Eigen::MatrixXd::Ones(40, 40);
    map.rightCols(20).setConstant(0.25);
    w.SetPingMap(map);
    ASSERT_TRUE(w.RenderFrame());
    rgb = w.ReadPixels(width, height);
    const auto bright = Pixel(rgb, width, width / 4, height / 2);
    const auto dim = Pixel(rgb, width, 3 * width / 4, height / 2);
    EXPECT_NEAR(bright[0], 253, 3);
    EXPECT_NEAR(bright[1], 190, 3);
    EXPECT_NEAR(bright[2], 109, 3);
    // 1.2 x 0.25 x (211, 158, 91) = (63, 47, 27).
    EXPECT_NEAR(dim[0], 63, 3);
    EXPECT_NEAR(dim[1], 47, 3);
    EXPECT_NEAR(dim[2], 27, 3);

    // With the beam pattern hidden the whole floor is at full intensity.
    w.KeyCallback(talv::gl::eKeyB, 0, 1, 0);
    ASSERT_TRUE(w.RenderFrame());
    rgb = w.ReadPixels(width, height);
    EXPECT_NEAR(Pixel(rgb, width, 3 * width / 4, height / 2)[0], 253, 3);
    EXPECT_TRUE(w.Shutdown());
    EXPECT_TRUE(w.Shutdown()); // twice is harmless
}

TEST_F(ViewerGL, TheShippedSkyFillsTheEmptyViewAndItsKeyHidesIt)
{
    const ScopedResourceFolder resources(std::string(TALV_SOURCE_DIR) + "/resources");
    WorldDisplay w;
    GlBuildScene(w);
    std::atomic<bool> pause{false};
    LogCapture log;
    ASSERT_TRUE(w.Init(&pause));
    EXPECT_EQ(log.Count(talv::eLogType::Note, "Could not read skybox texture file"), 0);
    EXPECT_EQ(log.Count(talv::eLogType::Error), 0);
    w.KeyCallback(talv::gl::eKeyF, 0, 1, 0); // no sea surface in the way
    ASSERT_TRUE(w.ShowSkybox());

    // The default camera looks level: the top row of the frame sees the sky 22.5 degrees up (half the
    // 45 degree field of view), a pale blue between the horizon and the zenith, blue above red.
    ASSERT_TRUE(w.RenderFrame());
    int width = 0;
    int height = 0;
    auto rgb = w.ReadPixels(width, height);
    ASSERT_EQ(width, kGlScreenWidth);
    ASSERT_EQ(height, kGlScreenHeight);
    const std::array<int, 3> clear{82, 87, 109};
    std::size_t skyBlue = 0;
    std::size_t cleared = 0;
    for (int x = 0; x < width; ++x)
    {
        const auto p = Pixel(rgb, width, x, height - 2);
        skyBlue += p[2] > 150 && p[2] > p[0] + 25;
        cleared += p == clear;
    }
    EXPECT_EQ(cleared, 0u);
    EXPECT_GT(skyBlue, static_cast<std::size_t>(width) / 2);

    // The sky key hides it: the clear colour is back.
    w.KeyCallback(talv::gl::eKeyK, 0, 1, 0);
    EXPECT_FALSE(w.ShowSkybox());
    ASSERT_TRUE(w.RenderFrame());
    rgb = w.ReadPixels(width, height);
    for (const int x : {0, width / 2, width - 1})
        EXPECT_EQ(Pixel(rgb, width, x, height - 2), clear) << x;
    EXPECT_TRUE(w.Shutdown());
}

TEST_F(ViewerGL, AnEngineThreadPostsTwentyPingsWhileTheLoopRuns)
{
    auto viewer = std::make_shared<WorldDisplay>();
    GlBuildScene(*viewer);
    std::atomic<bool> pause{true};
    std::atomic<bool> initialised{false};
    std::thread render(
        [&]
        {
            // The viewer thread as the engine runs it; finished on every way out.
            initialised = viewer->Init(&pause);
            if (initialised)
            {
                viewer->ShowLoop();
                viewer->Shutdown();
            }
            viewer->Finish();
        });
    while (!viewer->LoopStarted() && !viewer->Finished())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(initialised);
    for (int ping = 0; ping < 20; ++ping)
    {
        Eigen::MatrixXd map = Eigen::MatrixXd::Constant(40, 40, 0.1);
        map.col(ping).setConstant(1.0);
        viewer->SetPingMap(map);
        viewer->SetVehiclePos(
            talv::Dof(Eigen::Vector3d(ping, 20, 10), talv::Angle(0), talv::Angle(0), talv::Angle(0)));
        viewer->UpdateSurface();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    viewer->Finish();
    render.join();
    EXPECT_TRUE(viewer->Finished());
    // The loop released the lent pause flag when it ended.
    EXPECT_FALSE(pause);
    EXPECT_EQ(viewer->BreadcrumbCount(), 21u);
}

TEST_F(ViewerGL, TargetViewerOpensDrawsAndCloses)
{
    auto box = std::make_shared<talv::targets::TargetBox>();
    ASSERT_TRUE(box->SetDims(talv::Length(2.0), talv::Length(2.0), talv::Length(2.0)));
    ASSERT_TRUE(box->Init());
    auto display = std::make_shared<talv::targets::DisplayOpenGL>();
    display->SetName("TestBox");
    ASSERT_TRUE(display->InitGeometry(box->Triangles(true)));
    // Limits of +-1 m: scale 1.7.
    EXPECT_FLOAT_EQ(display->Settings()->scale, 1.7f);
    std::atomic<bool> sawWindow{false};
    std::thread user(
        [&]
        {
            if (const auto window = GlServer().FindWindow("TestBox - Press F1 for information", 30.0))
            {
                sawWindow = true;
                GlServer().SendKey(*window, "m");
                GlServer().SendKey(*window, "Escape");
            }
        });
    EXPECT_TRUE(display->ShowLoop());
    user.join();
    EXPECT_TRUE(sawWindow);
    // The lists went with the window's context.
    EXPECT_EQ(display->Settings()->triangleList, 0u);
    EXPECT_EQ(display->Settings()->axesList, 0u);
    EXPECT_TRUE(display->Shutdown());
}

TEST_F(ViewerGL, FinishBeforeTheLoopEndsItAfterOneFrame)
{
    // An engine that closes before the viewer thread opened its window must not be kept waiting.
    WorldDisplay w;
    GlBuildScene(w);
    w.Finish();
    std::atomic<bool> pause{true};
    ASSERT_TRUE(w.Init(&pause));
    EXPECT_FALSE(w.Finished());
    EXPECT_TRUE(w.ShowLoop());
    EXPECT_TRUE(w.Finished());
    EXPECT_FALSE(pause);
    EXPECT_TRUE(w.Shutdown());
}

TEST_F(ViewerGL, VehicleAtYawNinetyPointsUpTheScreenFromAbove)
{
    // The overhead view looks straight down with display -z (world +y) up the screen: the vehicle,
    // 1.5 m long and 0.3 m wide, stands tall on the screen at yaw 90 and lies across it at yaw 0.
    // Its pixels are the yellow (247, 204, 2) with almost no blue.
    const auto extent = [](double yawDeg)
    {
        WorldDisplay w;
        w.AddBathymetry(GlFlatFloor(11, 1.0, 5.0));
        w.DefaultAltimetry();
        w.SetVehiclePos(
            talv::Dof(Eigen::Vector3d(4.5, 4.5, 2.0), talv::Angle(0), talv::Angle(0), talv::Angle(yawDeg)));
        std::atomic<bool> pause{false};
        std::array<int, 2> size{0, 0};
        if (!w.Init(&pause))
            return size;
        w.KeyCallback(talv::gl::eKeyF, 0, 1, 0);
        w.KeyCallback(talv::gl::eKeyO, 0, 1, 0);
        if (!w.RenderFrame())
            return size;
        int width = 0;
        int height = 0;
        const auto rgb = w.ReadPixels(width, height);
        int x0 = width, x1 = -1, y0 = height, y1 = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto p = Pixel(rgb, width, x, y);
                if (p[0] > 100 && p[2] * 10 < p[0])
                {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
            }
        w.Shutdown();
        size = {x1 - x0 + 1, y1 - y0 + 1};
        return size;
    };
    const auto ninety = extent(90.0);
    ASSERT_GT(ninety[0], 0);
    EXPECT_GT(ninety[1], 2 * ninety[0]) << ninety[0] << " x " << ninety[1];
    const auto zero = extent(0.0);
    ASSERT_GT(zero[1], 0);
    EXPECT_GT(zero[0], 2 * zero[1]) << zero[0] << " x " << zero[1];
}

TEST_F(ViewerGL, TexturesTakeTightlyPackedRowsAndRefuseOtherChannelCounts)
{
    ASSERT_EQ(glfwInit(), GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(32, 32, "textures", nullptr, nullptr);
    glfwDefaultWindowHints();
    ASSERT_NE(window, nullptr);
    glfwMakeContextCurrent(window);
    talv::gl::KeepGraphicsDriverLoaded();
    // A 5-pixel-wide RGB picture has rows of 15 bytes: read with the default alignment of 4 the
    // rows after the first would be skewed.
    talv::Image image;
    image.width = 5;
    image.height = 3;
    image.channels = 3;
    image.size = 45;
    for (int k = 0; k < 45; ++k)
        image.data.push_back(static_cast<std::uint8_t>(k));
    unsigned texture = 0;
    ASSERT_TRUE(talv::gui::TextureFromImage(image, &texture));
    std::vector<std::uint8_t> back(5 * 3 * 4);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    // Pixel (row 2, column 0) holds bytes 30, 31, 32.
    EXPECT_EQ(back[(2 * 5 + 0) * 4], 30);
    EXPECT_EQ(back[(2 * 5 + 0) * 4 + 2], 32);
    EXPECT_EQ(back[(2 * 5 + 0) * 4 + 3], 255);
    glDeleteTextures(1, &texture);

    LogCapture log;
    image.channels = 2;
    image.size = 30;
    texture = 0;
    EXPECT_FALSE(talv::gui::TextureFromImage(image, &texture));
    EXPECT_FALSE(talv::gui::TextureFromImage(talv::Image{}, &texture));
    EXPECT_EQ(log.Count(talv::eLogType::Warning, "TextureFromImage can only handle 24- and 32-bit images"),
              2);
    EXPECT_EQ(texture, 0u);

    // A 3 x 5 matrix through a colour map: 5 texels wide, 3 high.
    unsigned matrixTexture = 0;
    ASSERT_TRUE(talv::gui::TextureFromMatrix(Eigen::MatrixXf::Random(3, 5).eval(), &matrixTexture, "gray",
                                             -1.0f, 1.0f, 5.0f));
    GLint w = 0;
    GLint h = 0;
    glBindTexture(GL_TEXTURE_2D, matrixTexture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    glDeleteTextures(1, &matrixTexture);
    glfwDestroyWindow(window);
}
