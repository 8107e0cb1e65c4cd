// World viewer: window, render loop, OpenGL objects and drawing (viewer thread, context current).

#include "core/Logger.h"
#include "core/Progress.h"
#include "environment/Bathymetry.h"
#include "numerics/Interpolate2D.h"
#include "numerics/MathFunctions.h"
#include "numerics/PhysicalTypes.h"
#include "targets/Target.h"
#include "targets/Triangle.h"
#include "viewer/DisplayModel.h"
#include "viewer/GLDriver.h"
#include "viewer/GLHeaders.h"
#include "viewer/Images.h"
#include "viewer/WorldDisplayOpenGL.h"

#include <algorithm>
#include <cmath>

namespace talv::gl
{

namespace
{

// Colour components lie in [0, 1]. The surface alone has a fourth value, since DrawScene blends it
// over the rest.
constexpr float kBottomColour[3] = {0.8275f, 0.6196f, 0.3569f};
constexpr float kSurfaceColour[4] = {0.0f, 0.4235f, 0.6784f, 0.35f};
constexpr float kVehicleColour[3] = {247.0f / 255.0f, 204.0f / 255.0f, 2.0f / 255.0f};
constexpr float kPathColour[3] = {0.8633f, 0.5156f, 0.3203f};

// GLFW takes plain functions as callbacks, so the functions below find their object through the
// window's user pointer. InitGL stores it before installing any of them; they use it unchecked.
WorldDisplay* Owner(GLFWwindow* window)
{
    return static_cast<WorldDisplay*>(glfwGetWindowUserPointer(window));
}

void OnFramebufferSize(GLFWwindow* w, int width, int height)
{
    Owner(w)->FramebufferSizeCallback(width, height);
}
void OnRefresh(GLFWwindow* w)
{
    Owner(w)->WindowRefreshCallback();
}
void OnCursor(GLFWwindow* w, double x, double y)
{
    Owner(w)->MouseCallback(x, y);
}
void OnButton(GLFWwindow* w, int button, int action, int mods)
{
    Owner(w)->MouseButtonCallback(button, action, mods);
}
void OnKey(GLFWwindow* w, int key, int scancode, int action, int mods)
{
    Owner(w)->KeyCallback(key, scancode, action, mods);
}
void OnScroll(GLFWwindow* w, double x, double y)
{
    Owner(w)->ScrollCallback(x, y);
}
void OnFocus(GLFWwindow* w, int focused)
{
    Owner(w)->WindowFocusCallback(focused);
}

// Attribute `index` of `count` floats at `offset` floats in vertices of `stride` floats.
void Attribute(GLuint index, GLint count, GLsizei stride, std::size_t offset)
{
    glEnableVertexAttribArray(index);
    // Stride and offset are turned into bytes: vertices of 8 floats lie 32 bytes apart, and an
    // attribute at float 3 starts at byte 12. The call ties the attribute to the buffer bound to
    // GL_ARRAY_BUFFER at this moment and records that in the bound vertex array, so both must be
    // bound beforehand.
    glVertexAttribPointer(index, count, GL_FLOAT, GL_FALSE, stride * static_cast<GLsizei>(sizeof(float)),
                          reinterpret_cast<const void*>(offset * sizeof(float)));
}

GLsizeiptr Bytes(const std::vector<float>& v)
{
    return static_cast<GLsizeiptr>(v.size() * sizeof(float));
}

} // namespace

// --- Shader ------------------------------------------------------------------------------------

bool Shader::Create(const std::string& vertex, const std::string& fragment)
{
    // Refused before any OpenGL object is made, so m_Program keeps its value.
    if (vertex.empty() || fragment.empty())
    {
        LogWarningFmt("Empty strings passed as shader code");
        return false;
    }
    const auto compile = [](GLenum kind, const std::string& text, const char* name)
    {
        const GLuint shader = glCreateShader(kind);
        const char* source = text.c_str();
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return std::pair{shader, CheckCompile(shader, name)};
    };
    // A failure does not stop the sequence: both shaders are compiled and the link is tried, so
    // one call logs all the errors. The three results are joined at the end.
    const auto [vs, ok1] = compile(GL_VERTEX_SHADER, vertex, "VERTEX");
    const auto [fs, ok2] = compile(GL_FRAGMENT_SHADER, fragment, "FRAGMENT");
    m_Program = glCreateProgram();
    glAttachShader(m_Program, vs);
    glAttachShader(m_Program, fs);
    glLinkProgram(m_Program);
    const bool ok3 = CheckCompile(m_Program, "PROGRAM");
    // The linked program no longer needs its shaders. Detaching them first lets the deletion take
    // effect at once.
    glDetachShader(m_Program, fs);
    glDetachShader(m_Program, vs);
    glDeleteShader(vs);
    glDeleteShader(fs);
    // Left in use for the uniform calls that follow. After a failure m_Program still holds the
    // name, and Release has to free it.
    glUseProgram(m_Program);
    return ok1 && ok2 && ok3;
}

bool Shader::CheckCompile(unsigned name, const std::string& kind)
{
    GLint status = 0;
    char log[1024] = {};
    GLsizei length = 0;
    // Shaders and programs need different query functions, and the kind picks them: exactly
    // "PROGRAM" reads the link status, any other text the compile status.
    if (kind != "PROGRAM")
    {
        glGetShaderiv(name, GL_COMPILE_STATUS, &status);
        if (status == 0)
        {
            glGetShaderInfoLog(name, sizeof(log), &length, log);
            LogWarningFmt("OpenGL shader compilation error: {}\n{}", kind,
                          std::string(log, static_cast<std::size_t>(length)));
            return false;
        }
        return true;
    }
    glGetProgramiv(name, GL_LINK_STATUS, &status);
    if (status == 0)
    {
        glGetProgramInfoLog(name, sizeof(log), &length, log);
        LogWarningFmt("OpenGL program linking error: {}\n{}", kind,
                      std::string(log, static_cast<std::size_t>(length)));
        return false;
    }
    return true;
}

void Shader::Release()
{
    if (m_Program != 0)
        glDeleteProgram(m_Program);
    // Zeroed so that a second call does nothing and UpdateProjMatrix skips the drawable.
    m_Program = 0;
}

// --- Life cycle --------------------------------------------------------------------------------

bool WorldDisplay::Init(std::atomic<bool>* pause)
{
    // ShowLoop raises this flag when it ends and also tests it after each frame, so a viewer
    // started again with the flag still up would stop after one frame.
    m_bFinished = false;
    m_Pause = pause;
    Reset();
    if (!InitGL())
        return false;
    if (!CreateShaders())
    {
        // The window goes with the failed set-up: nothing else may use it.
        m_bInitialised = true;
        // Shutdown returns at once unless m_bInitialised is set, which is why the flag goes up
        // before this call even though the set-up failed.
        Shutdown();
        return false;
    }
    ComputeTargetCells();
    m_bInitialised = true;
    return true;
}

bool WorldDisplay::InitGL()
{
    LogWindowSystemErrors();
    if (glfwInit() != GLFW_TRUE)
    {
        LogWarningFmt("Display OpenGL - Failed to initialize GLFW");
        return false;
    }
    glfwWindowHint(GLFW_SAMPLES, 4);
    // Shaders of "#version 410", such as the sky's, need a 4.1 context. macOS gives a core context
    // of this kind only with the forward-compatible flag.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    const std::string title = m_Title + " - Press F1 for information";
    if (const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor()))
    {
        m_Width = mode->width;
        m_Height = mode->height;
    }
    glfwWindowHint(GLFW_MAXIMIZED, GLFW_TRUE);
    m_Window = glfwCreateWindow(m_Width, m_Height, title.c_str(), nullptr, nullptr);
    // Hints stay in force for later windows until reset; without this the next window made in the
    // process would inherit them.
    glfwDefaultWindowHints();
    if (m_Window == nullptr)
    {
        LogWarningFmt("World viewer: Failed to open GLFW window");
        glfwTerminate();
        return false;
    }
    glfwSetWindowUserPointer(m_Window, this);
    glfwSetFramebufferSizeCallback(m_Window, OnFramebufferSize);
    glfwSetWindowRefreshCallback(m_Window, OnRefresh);
    glfwSetCursorPosCallback(m_Window, OnCursor);
    glfwSetMouseButtonCallback(m_Window, OnButton);
    glfwSetKeyCallback(m_Window, OnKey);
    glfwSetScrollCallback(m_Window, OnScroll);
    glfwSetWindowFocusCallback(m_Window, OnFocus);
    // A disabled cursor is hidden and its position is unbounded, so mouse movement does not stop
    // at the window's edge.
    glfwSetInputMode(m_Window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
    // OpenGL calls work on this thread only from here on, and the swap interval below applies to
    // the current context. An interval of 1 makes each buffer swap wait for the display's refresh,
    // which also paces ShowLoop.
    glfwMakeContextCurrent(m_Window);
    KeepGraphicsDriverLoaded();
    glfwSwapInterval(1);
    int width = 0;
    int height = 0;
    // Read back in pixels, because the window was asked for in screen coordinates and the two
    // differ on high-density displays. The height is at least 1 so that the ratio never divides by
    // zero: 1920 by 1080 gives about 1.78.
    glfwGetFramebufferSize(m_Window, &width, &height);
    m_Width = width;
    m_Height = std::max(height, 1);
    m_AspectRatio = static_cast<float>(m_Width) / static_cast<float>(m_Height);
    UpdateProjMatrix();
    glViewport(0, 0, width, height);
    // Empties the error flags left by the set-up, so that a later check, such as the one behind
    // TextureFromImage, does not report an old error as its own.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    glfwFocusWindow(m_Window);
    glPointSize(10.0f);
    return true;
}

bool WorldDisplay::ApplyPendingUpdate()
{
    // Cleared first: a hand-off arriving meanwhile sets it again for the next frame.
    if (!m_bUpdatePending.exchange(false))
        return true;
    // The uploads run here because they need the context, which is current on the viewer thread.
    // If a step returns false, ShowLoop ends and RenderFrame fails. CreateShaders leaves an update
    // pending, so the first frame passes through here as well.
    if (!UpdateLightPos() || !UpdateVehiclePos() || !UpdateBuffers())
        return false;
    UpdateVehicleView();
    return true;
}

bool WorldDisplay::RenderFrame()
{
    if (m_Window == nullptr || !ApplyPendingUpdate())
        return false;
    DrawScene();
    // Waits until the frame is complete. The buffers are not swapped, so ReadPixels can then fetch
    // this frame from the back buffer.
    glFinish();
    return true;
}

std::vector<std::uint8_t> WorldDisplay::ReadPixels(int& width, int& height) const
{
    width = 0;
    height = 0;
    if (m_Window == nullptr)
        return {};
    glfwGetFramebufferSize(m_Window, &width, &height);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    // The default alignment of 4 would pad the rows: at 5 by 2 pixels the second row would start
    // at byte 16 and end at 31, past the 30 bytes reserved.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // OpenGL delivers the bottom row first, so the bytes start at the lower left corner of the
    // picture.
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

bool WorldDisplay::ShowLoop()
{
    const Stopwatch watch;
    m_bLoopStarted = true;
    std::uint64_t frames = 0;
    while (true)
    {
        // Seconds since GLFW was initialised; the difference to the start of the previous frame is
        // the frame's duration.
        const double now = glfwGetTime();
        m_DeltaTime = static_cast<float>(now) - static_cast<float>(m_LastFrame);
        m_LastFrame = static_cast<float>(now);
        ++frames;
        if (!ApplyPendingUpdate())
            break;
        ProcessInput();
        DrawScene();
        glfwSwapBuffers(m_Window);
        // The window callbacks run inside this call, on this thread and between two frames, so
        // they may use OpenGL. What they change shows in the next frame.
        glfwPollEvents();
        // Tested after the swap, so a run whose first update succeeds shows at least one frame
        // even if the end was requested early.
        if (glfwWindowShouldClose(m_Window) != 0 || m_bFinished || m_bCloseRequested)
            break;
    }
    const double seconds = watch.Elapsed();
    LogEntryFmt("World viewer - rendered at {:.1f} frames per second",
                seconds > 0.0 ? static_cast<double>(frames) / seconds : 0.0);
    // The end is published and a pause is lifted: with the loop gone, the viewer could no longer
    // lift it, and a thread waiting on it would hang.
    m_bFinished = true;
    if (m_Pause != nullptr)
        *m_Pause = false;
    return true;
}

bool WorldDisplay::Shutdown()
{
    // Makes a second call, or one without a successful Init, harmless.
    if (!m_bInitialised)
        return true;
    // The deletions below act on the current context. They must also come before
    // glfwDestroyWindow, which destroys that context together with the window.
    glfwMakeContextCurrent(m_Window);
    for (SDrawable* d : {&m_Bottom, &m_Surface, &m_VehicleDrawable, &m_Path})
    {
        if (d->m_Vao != 0)
            glDeleteVertexArrays(1, &d->m_Vao);
        if (d->m_Buffer != 0)
            glDeleteBuffers(1, &d->m_Buffer);
        d->m_Vao = d->m_Buffer = 0;
        d->m_Shader.Release();
    }
    if (m_IntensityBuffer != 0)
        glDeleteBuffers(1, &m_IntensityBuffer);
    m_IntensityBuffer = 0;
    // Targets have only a vertex array and a program to free. CreateTargets already gave up the
    // names of their buffers, whose storage goes with the vertex array.
    for (SDrawable& d : m_TargetDrawables)
    {
        if (d.m_Vao != 0)
            glDeleteVertexArrays(1, &d.m_Vao);
        d.m_Shader.Release();
    }
    m_TargetDrawables.clear();
    m_Skybox.Destroy();
    for (unsigned* texture : {&m_BottomTexture, &m_PlainTexture})
    {
        if (*texture != 0)
            glDeleteTextures(1, texture);
        *texture = 0;
    }
    glfwDestroyWindow(m_Window);
    m_Window = nullptr;
    m_bInitialised = false;
    return true;
}

// --- Window events -----------------------------------------------------------------------------

void WorldDisplay::FramebufferSizeCallback(int width, int height)
{
    m_Width = width;
    // A minimised window can report a height of 0; 1 keeps the division defined, while the
    // viewport below gets the reported size.
    m_Height = std::max(height, 1);
    m_AspectRatio = static_cast<float>(m_Width) / static_cast<float>(m_Height);
    UpdateProjMatrix();
    if (m_Window != nullptr)
        glViewport(0, 0, width, height);
}

void WorldDisplay::WindowRefreshCallback()
{
    if (m_Window == nullptr)
        return;
    // Redraws from the data of the last update, without applying a pending one. GLFW asks for this
    // when the window's content is damaged, on some systems while a resize holds up glfwPollEvents
    // in the loop.
    DrawScene();
    glfwSwapBuffers(m_Window);
}

void WorldDisplay::UpdateProjMatrix()
{
    if (m_Window == nullptr)
        return;
    // The Draw methods refresh only the view matrix, so this must run after each change of m_Fov
    // or m_AspectRatio. The sky is not in the list because DrawSkybox hands it a new projection
    // each time.
    const auto proj = GenProjMatrix(m_Fov, m_AspectRatio);
    const auto set = [&proj](SDrawable& d)
    {
        // A drawable without a program is passed over: InitGL calls this before CreateShaders has
        // made any.
        if (d.m_Shader.Program() == 0)
            return;
        glUseProgram(d.m_Shader.Program());
        glUniformMatrix4fv(d.m_ProjLoc, 1, GL_FALSE, proj.data());
    };
    set(m_Bottom);
    set(m_Surface);
    for (SDrawable& d : m_TargetDrawables)
        set(d);
    set(m_VehicleDrawable);
    set(m_Path);
}

// --- OpenGL objects ----------------------------------------------------------------------------

void WorldDisplay::SetCommonUniforms(const Shader& shader, int& projLoc, int& viewLoc)
{
    // The program stays in use on return, and the callers rely on that when they set their own
    // uniforms, such as "color", straight afterwards. The two locations are handed back so that
    // later updates need no lookup by name.
    glUseProgram(shader.Program());
    const auto view = ViewMatrix();
    viewLoc = glGetUniformLocation(shader.Program(), "view");
    glUniformMatrix4fv(viewLoc, 1, GL_FALSE, view.data());
    const auto proj = GenProjMatrix(m_Fov, m_AspectRatio);
    projLoc = glGetUniformLocation(shader.Program(), "proj");
    glUniformMatrix4fv(projLoc, 1, GL_FALSE, proj.data());
}

bool WorldDisplay::CreateShaders()
{
    CalcAspectRatio();
    // Stops at the first failure; Init then calls Shutdown, which frees whatever was made up to
    // that point.
    if (!CreateDefaultBottomTexture() || !CreateBottomTexture() || !CreateBottom() || !CreateSurface() ||
        !CreateTargets() || !CreateVehicle() || !CreateBreadcrumbs())
        return false;
    // The result is ignored on purpose: without its pictures the sky is simply not drawn and the
    // viewer still runs.
    m_Skybox.Create();
    // Makes the first frame load light, vehicle pose and buffers without waiting for a ping. Until
    // then the path has no points and the intensities are all 1.
    m_bUpdatePending = true;
    return true;
}

bool WorldDisplay::CreateDefaultBottomTexture()
{
    Image sand;
    sand.width = 256;
    sand.height = 256;
    sand.channels = 3;
    sand.size = 256 * 256 * 3;
    sand.data.resize(static_cast<std::size_t>(sand.size));
    for (std::size_t i = 0; i < sand.data.size(); i += 3)
    {
        // The bytes of kBottomColour: 0.8275 * 255 is about 211, 0.6196 * 255 about 158 and 0.3569
        // * 255 about 91. DrawBottom binds this even texture when m_bPlainTexture is set.
        sand.data[i] = 211;
        sand.data[i + 1] = 158;
        sand.data[i + 2] = 91;
    }
    return gui::TextureFromImage(sand, &m_PlainTexture);
}

bool WorldDisplay::CreateBottomTexture()
{
    if (!m_Bathymetry)
        return false;
    std::size_t cols = 0;
    std::size_t rows = 0;
    // The call also fills in cols and rows. The size test below guards the copy loop against
    // reading past the end.
    const std::vector<float>& mags = m_Bathymetry->GetRandomMag(cols, rows);
    if (mags.empty() || cols == 0 || rows == 0 || mags.size() < cols * rows)
        return false;
    // The source is stored row by row, while Eigen's default is column by column, so the elements
    // are copied singly. With 2 rows and 3 columns, m(1, 2) takes mags[1 * 3 + 2], the sixth
    // value.
    Eigen::MatrixXf m(static_cast<Eigen::Index>(rows), static_cast<Eigen::Index>(cols));
    for (std::size_t i = 0; i < rows; ++i)
        for (std::size_t j = 0; j < cols; ++j)
            m(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = mags[i * cols + j];
    double mean = 0.0;
    double sigma = 0.0;
    math::MeanAndStdDev(m, mean, sigma);
    // A sample deviation is undefined for a single value; 0 leads to the substitute spread below.
    if (!std::isfinite(sigma))
        sigma = 0.0;
    // Sizes from GetNextPower2 are capped at the largest texture OpenGL accepts, beyond which the
    // upload would fail. The inner maximum keeps the size positive if the query yields 0.
    const auto maxDim = static_cast<unsigned long>(std::max(gui::MaxTextureDim(), 1));
    const auto r = std::min(maxDim, math::GetNextPower2(static_cast<unsigned long>(rows)));
    const auto c = std::min(maxDim, math::GetNextPower2(static_cast<unsigned long>(cols)));
    const Eigen::MatrixXf resampled = math::ResampleBilinear2D(m, r, c);
    // A roughness of one value everywhere still gets limits in order.
    const double spread = sigma > 0.0 ? sigma : 1.0;
    // The colours span one spread on either side of the mean. The transparent value lies 100 below
    // the lower limit to keep ordinary cells opaque: with a mean of 2 and a sigma of 0.5 the
    // limits are 1.5 and 2.5 and the transparent value is -98.5.
    return gui::TextureFromMatrix(resampled, &m_BottomTexture, "copper", static_cast<float>(mean - spread),
                                  static_cast<float>(mean + spread),
                                  static_cast<float>(mean - spread - 100.0));
}

bool WorldDisplay::CreateBottom()
{
    const std::vector<float> mesh = BuildBottomMesh();
    // m_Count holds triangles, two for each cell; the draw call multiplies by 3. A grid of 10 by
    // 20 cells has 400 triangles and 1200 vertices, hence 1200 intensities.
    m_Bottom.m_Count = static_cast<int>(2 * m_CellsX * m_CellsY);
    m_Intensities.assign(static_cast<std::size_t>(m_Bottom.m_Count) * 3, 1.0f);
    GLuint meshBuffer = 0;
    glGenVertexArrays(1, &m_Bottom.m_Vao);
    glBindVertexArray(m_Bottom.m_Vao);
    glGenBuffers(1, &meshBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, meshBuffer);
    glBufferData(GL_ARRAY_BUFFER, Bytes(mesh), mesh.data(), GL_STATIC_DRAW);
    Attribute(0, 3, 8, 0);
    Attribute(1, 3, 8, 3);
    Attribute(2, 2, 8, 6);
    // The intensities have a buffer of their own, one float a vertex, so that UpdateBuffers can
    // replace them without sending the mesh again. Attribute 3 picks up this buffer because it is
    // the one bound now.
    glGenBuffers(1, &m_IntensityBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, m_IntensityBuffer);
    glBufferData(GL_ARRAY_BUFFER, Bytes(m_Intensities), m_Intensities.data(), GL_STATIC_DRAW);
    Attribute(3, 1, 1, 0);
    // The vertex array keeps the mesh buffer; the name is released now and the storage with it.
    m_Bottom.m_Buffer = meshBuffer;
    // The OpenGL names are stored before this step can fail, so Shutdown still finds and deletes
    // them.
    if (!m_Bottom.m_Shader.Create(bottom_vertex_shader, bottom_fragment_shader))
        return false;
    SetCommonUniforms(m_Bottom.m_Shader, m_Bottom.m_ProjLoc, m_Bottom.m_ViewLoc);
    glUniform3fv(glGetUniformLocation(m_Bottom.m_Shader.Program(), "color"), 1, kBottomColour);
    return true;
}

bool WorldDisplay::CreateSurface()
{
    std::vector<float> mesh;
    {
        // The simulation thread writes the mesh, so it is copied under the lock and the slower
        // OpenGL calls work on the copy.
        const std::lock_guard lock(m_Mutex);
        mesh = m_SurfaceMesh;
    }
    m_Surface.m_Count = m_SurfaceTriCount;
    // Three vertices of 6 floats make 18 floats a triangle. The buffer gets its full size now,
    // because UpdateBuffers overwrites it with glBufferSubData, which cannot enlarge it. Missing
    // triangles become zeros and cover no area.
    mesh.resize(static_cast<std::size_t>(m_SurfaceTriCount) * 18, 0.0f);
    glGenVertexArrays(1, &m_Surface.m_Vao);
    glBindVertexArray(m_Surface.m_Vao);
    glGenBuffers(1, &m_Surface.m_Buffer);
    glBindBuffer(GL_ARRAY_BUFFER, m_Surface.m_Buffer);
    glBufferData(GL_ARRAY_BUFFER, Bytes(mesh), mesh.data(), GL_STATIC_DRAW);
    Attribute(0, 3, 6, 0);
    Attribute(1, 3, 6, 3);
    if (!m_Surface.m_Shader.Create(surface_vertex_shader, surface_fragment_shader))
        return false;
    SetCommonUniforms(m_Surface.m_Shader, m_Surface.m_ProjLoc, m_Surface.m_ViewLoc);
    glUniform4fv(glGetUniformLocation(m_Surface.m_Shader.Program(), "color"), 1, kSurfaceColour);
    m_bSurfaceCreated = true;
    return true;
}

bool WorldDisplay::CreateTargets()
{
    const Eigen::Matrix3d t = CoordConvMat(Eigen::Matrix3d(Eigen::Matrix3d::Identity()));
    for (std::size_t i = 0; i < m_Targets.size(); ++i)
    {
        const auto& target = m_Targets[i];
        const Eigen::Vector3d p = target->WorldPosition();
        // Corners are turned into the viewer's axes first and shifted by the offset afterwards.
        // The result is fixed in the mesh: a target that moves later needs a new mesh, since no
        // matrix places it at draw time.
        const Eigen::Matrix3d tr = t * target->TargetToWorld();
        const Eigen::Vector3d offset = t * p;
        std::vector<float> mesh;
        const auto& tris = target->Triangles(true);
        mesh.reserve(tris.size() * 18);
        for (const targets::Triangle& tri : tris)
        {
            const Eigen::Vector3d a = tr * tri.P1();
            const Eigen::Vector3d b = tr * tri.P2();
            const Eigen::Vector3d c = tr * tri.P3();
            // Taken from the turned corners before the shift, which does not change a normal. The
            // three corners share it, so each face is shaded flat.
            const Eigen::Vector3d n = targets::Triangle::UnitNormal(a, b, c);
            for (const Eigen::Vector3d& v : {a, b, c})
            {
                const Eigen::Vector3d w = v + offset;
                mesh.insert(mesh.end(), {static_cast<float>(w.x()), static_cast<float>(w.y()),
                                         static_cast<float>(w.z()), static_cast<float>(n.x()),
                                         static_cast<float>(n.y()), static_cast<float>(n.z())});
            }
        }
        SDrawable d;
        GLuint buffer = 0;
        glGenVertexArrays(1, &d.m_Vao);
        glBindVertexArray(d.m_Vao);
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, Bytes(mesh), mesh.data(), GL_STATIC_DRAW);
        Attribute(0, 3, 6, 0);
        Attribute(1, 3, 6, 3);
        // The vertex array must be unbound before the buffer is deleted: deletion detaches a
        // buffer from the bound vertex array, whereas an unbound one keeps the storage alive.
        glBindVertexArray(0);
        glDeleteBuffers(1, &buffer);
        const bool ok = d.m_Shader.Create(target_vertex_shader, target_fragment_shader);
        d.m_Count = static_cast<int>(tris.size());
        // Stored before the result is tested, so that Shutdown also frees a target whose shaders
        // failed.
        m_TargetDrawables.push_back(d);
        if (!ok)
            return false;
        // The locations have to be written to the stored element, not to d, from which it was
        // copied.
        SDrawable& kept = m_TargetDrawables.back();
        SetCommonUniforms(kept.m_Shader, kept.m_ProjLoc, kept.m_ViewLoc);
        // A target without an entry in the colour list gets the default colour.
        const gui::mRGBA& colour = i < m_TargetColours.size() ? m_TargetColours[i] : gui::mRGBA{};
        const float rgb[3] = {colour.r, colour.g, colour.b};
        glUniform3fv(glGetUniformLocation(kept.m_Shader.Program(), "color"), 1, rgb);
        kept.m_IntensityLoc = glGetUniformLocation(kept.m_Shader.Program(), "intensity");
    }
    return true;
}

bool WorldDisplay::CreateVehicle()
{
    const DisplayModel model = CreateVehicleModel(Length(1.5), Length(0.15));
    std::vector<float> mesh;
    mesh.reserve(model.Triangles().size() * 18);
    // Each corner repeats the normal of its triangle, giving the same 6-float vertices as the
    // targets.
    for (const targets::TriangleBasic& t : model.Triangles())
        for (const float* v : {t.p1, t.p2, t.p3})
            mesh.insert(mesh.end(), {v[0], v[1], v[2], t.normal[0], t.normal[1], t.normal[2]});
    glGenVertexArrays(1, &m_VehicleDrawable.m_Vao);
    glBindVertexArray(m_VehicleDrawable.m_Vao);
    glGenBuffers(1, &m_VehicleDrawable.m_Buffer);
    glBindBuffer(GL_ARRAY_BUFFER, m_VehicleDrawable.m_Buffer);
    glBufferData(GL_ARRAY_BUFFER, Bytes(mesh), mesh.data(), GL_STATIC_DRAW);
    Attribute(0, 3, 6, 0);
    Attribute(1, 3, 6, 3);
    if (!m_VehicleDrawable.m_Shader.Create(vehicle_vertex_shader, vehicle_fragment_shader))
        return false;
    SetCommonUniforms(m_VehicleDrawable.m_Shader, m_VehicleDrawable.m_ProjLoc, m_VehicleDrawable.m_ViewLoc);
    const GLuint program = m_VehicleDrawable.m_Shader.Program();
    // The vehicle's mesh stays in its own axes and is placed by this matrix alone. It is the
    // identity until UpdateVehiclePos sends the first pose.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    m_VehicleDrawable.m_ToWorldLoc = glGetUniformLocation(program, "to_world");
    glUniformMatrix4fv(m_VehicleDrawable.m_ToWorldLoc, 1, GL_FALSE, identity);
    glUniform3fv(glGetUniformLocation(program, "color"), 1, kVehicleColour);
    m_VehicleDrawable.m_IntensityLoc = glGetUniformLocation(program, "intensity");
    m_VehicleDrawable.m_Count = static_cast<int>(model.Triangles().size());
    return true;
}

bool WorldDisplay::CreateBreadcrumbs()
{
    // With this enabled, the vertex shader's gl_PointSize sets the size of a point.
    glEnable(GL_PROGRAM_POINT_SIZE);
    glGenBuffers(1, &m_Path.m_Buffer);
    glGenVertexArrays(1, &m_Path.m_Vao);
    glBindVertexArray(m_Path.m_Vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_Path.m_Buffer);
    // Records the layout only; the buffer has no storage until UpdateBuffers fills it, and with a
    // count of 0 DrawScene leaves the path out.
    Attribute(0, 3, 3, 0);
    if (!m_Path.m_Shader.Create(breadcrumb_vertex_shader, breadcrumb_fragment_shader))
        return false;
    SetCommonUniforms(m_Path.m_Shader, m_Path.m_ProjLoc, m_Path.m_ViewLoc);
    glUniform3fv(glGetUniformLocation(m_Path.m_Shader.Program(), "color"), 1, kPathColour);
    return true;
}

bool WorldDisplay::UpdateLightPos()
{
    const Dof v = VehiclePose();
    // World coordinates become viewer coordinates as (x, -z, -y): a vehicle at (10, 4, -3) puts
    // the light at (10, 3, -4).
    const float light[3] = {static_cast<float>(v.m_Pos.x()), static_cast<float>(-v.m_Pos.z()),
                            static_cast<float>(-v.m_Pos.y())};
    const auto set = [](const Shader& s, const float* value)
    {
        glUseProgram(s.Program());
        glUniform3fv(glGetUniformLocation(s.Program(), "lightPos"), 1, value);
    };
    set(m_Bottom.m_Shader, light);
    set(m_Surface.m_Shader, light);
    for (const SDrawable& d : m_TargetDrawables)
        set(d.m_Shader, light);
    // The vehicle gets a light one unit away from its own position, as a light at its centre would
    // sit inside the mesh. In the example above the second component is 2 instead of 3.
    const float above[3] = {light[0], static_cast<float>(-(v.m_Pos.z() + 1.0)), light[2]};
    set(m_VehicleDrawable.m_Shader, above);
    return true;
}

bool WorldDisplay::UpdateVehiclePos()
{
    const auto toWorld = GenVehicleTransform();
    glUseProgram(m_VehicleDrawable.m_Shader.Program());
    glUniformMatrix4fv(glGetUniformLocation(m_VehicleDrawable.m_Shader.Program(), "to_world"), 1, GL_FALSE,
                       toWorld.data());
    return true;
}

bool WorldDisplay::UpdateBuffers()
{
    // One consistent copy of what the simulation thread writes.
    Eigen::MatrixXd pingMap;
    float maximum = 1.0f;
    std::vector<float> surface;
    std::vector<float> path;
    {
        // Held just for the copies, so the simulation thread is not kept waiting by the
        // calculations and uploads below.
        const std::lock_guard lock(m_Mutex);
        pingMap = m_PingMap;
        maximum = m_PingMapMax;
        surface = m_SurfaceMesh;
        path = m_BreadcrumbVertices;
    }
    m_Intensities = BuildIntensities(pingMap, maximum);
    // Rebuilt in the order of m_TargetDrawables, because DrawTargets pairs the two lists by index.
    m_TargetIntensities.clear();
    for (std::size_t i = 0; i < m_TargetDrawables.size(); ++i)
        m_TargetIntensities.push_back(TargetIntensity(i, pingMap, maximum));
    glBindBuffer(GL_ARRAY_BUFFER, m_IntensityBuffer);
    // Overwrites in place, so the list must not be longer than the one CreateBottom allocated for,
    // three values a triangle.
    glBufferSubData(GL_ARRAY_BUFFER, 0, Bytes(m_Intensities), m_Intensities.data());
    surface.resize(static_cast<std::size_t>(m_SurfaceTriCount) * 18, 0.0f);
    glBindBuffer(GL_ARRAY_BUFFER, m_Surface.m_Buffer);
    glBufferSubData(GL_ARRAY_BUFFER, 0, Bytes(surface), surface.data());
    glBindVertexArray(m_Path.m_Vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_Path.m_Buffer);
    // The path changes its length, so its storage is allocated anew each time, unlike the two
    // fixed-size buffers above.
    glBufferData(GL_ARRAY_BUFFER, Bytes(path), path.data(), GL_DYNAMIC_DRAW);
    Attribute(0, 3, 3, 0);
    // Counts points here, not triangles: 12 floats are 4 points.
    m_Path.m_Count = static_cast<int>(path.size() / 3);
    glBindVertexArray(0);
    return true;
}

// --- Drawing -----------------------------------------------------------------------------------

void WorldDisplay::DrawScene()
{
    glClearColor(0.3216f, 0.3412f, 0.4275f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Mode 0 fills the triangles and any other mode draws their edges. The setting holds for
    // everything drawn in the frame, the sky included.
    glPolygonMode(GL_FRONT_AND_BACK, m_RenderMode == 0 ? GL_FILL : GL_LINE);
    // Both sides of a triangle are drawn, so the order of its corners does not decide whether it
    // is seen.
    glDisable(GL_CULL_FACE);
    // The opaque parts come first. The sky then fills only the pixels they left free, and the
    // surface goes last because blending needs the finished colours behind it.
    DrawBottom();
    DrawTargets();
    DrawVehicle();
    if (m_bShowBreadcrumbs && m_Path.m_Count > 0)
        DrawBreadcrumbs();
    if (m_bShowSkybox)
        DrawSkybox();
    if (m_bShowSeaSurface)
    {
        glEnable(GL_BLEND);
        // Adds the weighted surface colour to what is there, so the surface can only brighten: 0.4
        // at alpha 0.35 over 0.2 gives 0.34. Blending is switched off again for the opaque parts
        // of the next frame.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        DrawSurface();
        glDisable(GL_BLEND);
    }
}

void WorldDisplay::DrawBottom()
{
    const auto view = ViewMatrix();
    glUseProgram(m_Bottom.m_Shader.Program());
    glUniformMatrix4fv(m_Bottom.m_ViewLoc, 1, GL_FALSE, view.data());
    glActiveTexture(GL_TEXTURE0);
    // Unit 0 is what a sampler uniform reads unless it is set otherwise.
    glBindTexture(GL_TEXTURE_2D, m_bPlainTexture ? m_PlainTexture : m_BottomTexture);
    glBindVertexArray(m_Bottom.m_Vao);
    glDrawArrays(GL_TRIANGLES, 0, 3 * m_Bottom.m_Count);
}

void WorldDisplay::DrawSurface()
{
    const auto view = ViewMatrix();
    glUseProgram(m_Surface.m_Shader.Program());
    glUniformMatrix4fv(m_Surface.m_ViewLoc, 1, GL_FALSE, view.data());
    glBindVertexArray(m_Surface.m_Vao);
    glDrawArrays(GL_TRIANGLES, 0, 3 * m_Surface.m_Count);
}

void WorldDisplay::DrawTargets()
{
    const auto view = ViewMatrix();
    for (std::size_t i = 0; i < m_TargetDrawables.size(); ++i)
    {
        const SDrawable& d = m_TargetDrawables[i];
        glUseProgram(d.m_Shader.Program());
        glUniformMatrix4fv(d.m_ViewLoc, 1, GL_FALSE, view.data());
        // The full intensity of 1 stands in when no value has been computed for this target.
        glUniform1f(d.m_IntensityLoc, i < m_TargetIntensities.size() ? m_TargetIntensities[i] : 1.0f);
        glBindVertexArray(d.m_Vao);
        glDrawArrays(GL_TRIANGLES, 0, 3 * d.m_Count);
    }
}

void WorldDisplay::DrawVehicle()
{
    const auto view = ViewMatrix();
    glUseProgram(m_VehicleDrawable.m_Shader.Program());
    glUniformMatrix4fv(m_VehicleDrawable.m_ViewLoc, 1, GL_FALSE, view.data());
    glBindVertexArray(m_VehicleDrawable.m_Vao);
    glDrawArrays(GL_TRIANGLES, 0, 3 * m_VehicleDrawable.m_Count);
}

void WorldDisplay::DrawBreadcrumbs()
{
    if (m_Path.m_Count == 0)
        return;
    const auto view = ViewMatrix();
    glUseProgram(m_Path.m_Shader.Program());
    glUniformMatrix4fv(m_Path.m_ViewLoc, 1, GL_FALSE, view.data());
    glBindVertexArray(m_Path.m_Vao);
    // One vertex a point, so the count is used without the factor 3 of the triangle meshes.
    glDrawArrays(GL_POINTS, 0, m_Path.m_Count);
}

void WorldDisplay::DrawSkybox()
{
    const auto view = ViewMatrix();
    // The map reads the array in place as a column-major matrix, without a copy; view must
    // therefore live until Draw returns.
    m_Skybox.Draw(GenProjMatrix(m_Fov, m_AspectRatio), Eigen::Map<const Eigen::Matrix4f>(view.data()));
}

} // namespace talv::gl
