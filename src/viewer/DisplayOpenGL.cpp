/*
 * Shows a target in a GLFW window with fixed-function OpenGL. InitGeometry copies the facets and
 * derives a scale; ShowLoop opens the window, compiles the facets into display lists and then
 * waits for events, redrawing when the redraw flag is set. The drawing functions and window
 * callbacks are free functions that reach the state through g_Settings, which must therefore point
 * at the display being shown. Rotation, scale and colours are compiled into the lists, so they
 * have to be set before ShowLoop.
 */
#include "viewer/DisplayOpenGL.h"

#include "core/Logger.h"
#include "numerics/PhysicalTypes.h"
#include "numerics/Rotations.h"
#include "targets/Geometry.h"
#include "targets/Point.h"
#include "targets/Rectangle.h"
#include "targets/Triangle.h"
#include "viewer/GLDriver.h"
#include "viewer/GLHeaders.h"
#include "viewer/MessageBox.h"

#include <algorithm>
#include <cmath>

namespace talv::targets
{

// The settings the free functions work on. It is empty until a display is constructed and again
// after the display that owns them is destroyed; constructing another display moves it there.
std::shared_ptr<SDisplayOpenGL> g_Settings;

namespace
{

// Does not test the pointer: a display must exist when a callback or drawing function runs.
SDisplayOpenGL& S()
{
    return *g_Settings;
}

// The largest absolute limit of a geometry list, 0 for an empty or all-zero list.
template <typename List> double LargestLimit(const List& list)
{
    // Since the largest absolute value is taken, the order of the six limits does not matter:
    // limits from -3 to 2 give 3.
    double lim[6] = {};
    if (list.empty() || !GetLimits(list, lim[0], lim[1], lim[2], lim[3], lim[4], lim[5]))
        return 0.0;
    double m = 0.0;
    for (double v : lim)
        m = std::max(m, std::abs(v));
    return m;
}

// scale = 1.7 / m; geometry whose limits are all 0 (or not finite) keeps the current scale.
template <typename List> void ApplyScaling(const List& list)
{
    // Brings the farthest coordinate to 1.7 display units: a target reaching 3.4 gets the scale
    // 0.5. One scale serves all lists, so the last geometry with usable limits decides it.
    const double m = LargestLimit(list);
    if (m > 0.0 && std::isfinite(m))
        S().scale = 1.7f / static_cast<float>(m);
}

void Vertex(const Eigen::Vector3d& v)
{
    glVertex3d(v.x(), v.y(), v.z());
}

void NormalGL(const Eigen::Vector3d& n)
{
    glNormal3d(n.x(), n.y(), n.z());
}

void ColourGL(const gui::mRGBA& c)
{
    glColor4f(c.r, c.g, c.b, c.a);
}

// Compiles a display list in compile-and-execute mode.
template <typename Draw> unsigned MakeList(Draw draw)
{
    // Needs a current context. Because the commands also run while they are recorded, state
    // changed inside `draw` remains in force afterwards. The name 0 is used elsewhere for "no
    // list".
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE_AND_EXECUTE);
    draw();
    glEndList();
    return list;
}

// Compiles two lists for rectangles or triangles: a line along each normal, and a dot at each
// centre. Lighting is off inside them so that the plain colour shows, and is switched on again at
// the end.
template <typename Facets>
void FacetNormalsAndCentres(const Facets& facets, const Eigen::Matrix3d& c, float scale,
                            const gui::mRGBA& lineColour, unsigned& normalList, unsigned& centreList)
{
    const double s = scale;
    normalList = MakeList(
        [&]
        {
            glDisable(GL_LIGHTING);
            ColourGL(lineColour);
            glBegin(GL_LINES);
            for (const auto& f : facets)
            {
                const Eigen::Vector3d centre = s * (c * f.Center());
                Vertex(centre);
                // The line grows with the facet: an area of 4 gives a length of 2 target units,
                // then scaled like the geometry. The max keeps a negative area from turning the
                // root into NaN.
                Vertex(centre + s * std::sqrt(std::max(f.Area(), 0.0)) * (c * f.Normal()));
            }
            glEnd();
            glEnable(GL_LIGHTING);
        });
    centreList = MakeList(
        [&]
        {
            glDisable(GL_LIGHTING);
            ColourGL(S().color);
            glBegin(GL_POINTS);
            for (const auto& f : facets)
                Vertex(s * (c * f.Center()));
            glEnd();
            glEnable(GL_LIGHTING);
        });
}

} // namespace

DisplayOpenGL::DisplayOpenGL() : m_Settings(std::make_shared<SDisplayOpenGL>())
{
    g_Settings = m_Settings;
}

// The global pointer is cleared only if it still refers to this display; otherwise a display
// created later would lose its settings.
DisplayOpenGL::~DisplayOpenGL()
{
    Shutdown();
    if (g_Settings == m_Settings)
        g_Settings.reset();
}

// Empties the stored facets; the scale and lists already compiled stay as they are.
void DisplayOpenGL::Clear()
{
    m_Settings->points.clear();
    m_Settings->rectangles.clear();
    m_Settings->triangles.clear();
}

bool DisplayOpenGL::InitGeometry(const std::vector<Point>& points)
{
    m_Settings->points = points;
    return CalcScaling(points);
}

bool DisplayOpenGL::InitGeometry(const std::vector<Rectangle>& rectangles)
{
    m_Settings->rectangles = rectangles;
    return CalcScaling(rectangles);
}

bool DisplayOpenGL::InitGeometry(const std::vector<Triangle>& triangles)
{
    m_Settings->triangles = triangles;
    return CalcScaling(triangles);
}

// ApplyScaling writes through the global settings, so this display's are swapped in for the call
// and the previous ones put back. Another display being current is thus not disturbed.
bool DisplayOpenGL::CalcScaling(const std::vector<Point>& points)
{
    const auto keep = g_Settings;
    g_Settings = m_Settings;
    ApplyScaling(points);
    g_Settings = keep;
    return true;
}

bool DisplayOpenGL::CalcScaling(const std::vector<Rectangle>& rectangles)
{
    const auto keep = g_Settings;
    g_Settings = m_Settings;
    ApplyScaling(rectangles);
    g_Settings = keep;
    return true;
}

bool DisplayOpenGL::CalcScaling(const std::vector<Triangle>& triangles)
{
    const auto keep = g_Settings;
    g_Settings = m_Settings;
    ApplyScaling(triangles);
    g_Settings = keep;
    return true;
}

bool DisplayOpenGL::SetRotation(const Eigen::Matrix3d& targetToWorld)
{
    // Negates the z row of the rotation: with the identity, the target's (0,0,1) becomes (0,0,-1).
    m_Settings->rotation = Eigen::Vector3d(1.0, 1.0, -1.0).asDiagonal() * targetToWorld;
    return true;
}

bool DisplayOpenGL::SetName(std::string name)
{
    m_Name = std::move(name);
    return true;
}

bool DisplayOpenGL::SetColor(const gui::mRGBA& color)
{
    // The colour is held twice: the normal lines use m_Colour, while the material, points and
    // centre dots use the settings.
    m_Colour = color;
    m_Settings->color = color;
    return true;
}

// Adds the turn from world to OpenGL axes, (x, y, z) to (x, z, -y). Together with the z sign from
// SetRotation, an identity rotation takes (x, y, z) to (x, -z, -y).
Eigen::Matrix3d DisplayOpenGL::CoordConvMat() const
{
    Eigen::Matrix3d k;
    k << 1, 0, 0, 0, 0, 1, 0, -1, 0;
    return k * m_Settings->rotation;
}

// Restores the view alone: the scale, the colours and the normals switch keep their values.
void ResetDisplay()
{
    S().dragAngles = {0.0, 0.0};
    S().zoom = 1.0f;
    S().panX = 0.0f;
    S().panY = 0.0f;
    S().renderMode = 0;
}

void DisplayOpenGL::Reset()
{
    // Must come first, as ResetDisplay acts on whatever the global pointer refers to.
    g_Settings = m_Settings;
    ResetDisplay();
}

std::string DisplayOpenGL::HelpText()
{
    return "Left click and move the mouse to rotate\n\nF1 = This message\nEscape = Quit\nM = Toggle render "
           "mode\nN = Toggle viewing normals\nR = Reset view\nMouse wheel or +/- = Zoom in/out\nArrow keys = "
           "Translate target";
}

// The order matters: hints act on windows created after them, and GL calls need the context made
// current. On false there is no window, and ShowLoop stops before compiling lists.
bool DisplayOpenGL::InitGL()
{
    gl::LogWindowSystemErrors();
    if (glfwInit() != GLFW_TRUE)
    {
        LogWarningFmt("Display OpenGL - Failed to initialize GLFW");
        return false;
    }
    // Hints persist in GLFW between windows, so they are reset before the ones needed here are
    // set.
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_SAMPLES, 4);
    const std::string title = m_Name + " - Press F1 for information";
    m_Window = glfwCreateWindow(500, 500, title.c_str(), nullptr, nullptr);
    if (m_Window == nullptr)
    {
        glfwTerminate();
        return false;
    }
    glfwSetFramebufferSizeCallback(m_Window, FramebufferSizeCallback);
    glfwSetWindowRefreshCallback(m_Window, WindowRefreshCallback);
    glfwSetCursorPosCallback(m_Window, cursorPosFun);
    glfwSetMouseButtonCallback(m_Window, MouseButtonCallback);
    glfwSetKeyCallback(m_Window, KeyCallback);
    glfwSetScrollCallback(m_Window, ScrollCallback);
    glfwMakeContextCurrent(m_Window);
    gl::KeepGraphicsDriverLoaded();
    glfwSwapInterval(1);
    glfwGetFramebufferSize(m_Window, &m_Settings->width, &m_Settings->height);
    m_Settings->redraw = true;
    // The height is a divisor in the aspect ratio, so it is kept at 1 or more even for a minimised
    // window.
    m_Settings->height = std::max(m_Settings->height, 1);
    glPointSize(4.0f);
    return true;
}

// The axes are in display coordinates, without CoordConvMat. For an identity rotation red is the
// target's x, blue its y and green its -z. Their length of 2.2 reaches beyond geometry scaled to
// 1.7.
bool DisplayOpenGL::CreateAxesList()
{
    m_Settings->axesList = MakeList(
        []
        {
            glDisable(GL_LIGHTING);
            glBegin(GL_LINES);
            glColor4f(1, 0, 0, 1);
            glVertex3d(0, 0, 0);
            glVertex3d(2.2, 0, 0);
            glColor4f(0, 0, 1, 1);
            glVertex3d(0, 0, 0);
            glVertex3d(0, 0, -2.2);
            glColor4f(0, 1, 0, 1);
            glVertex3d(0, 0, 0);
            glVertex3d(0, 2.2, 0);
            glEnd();
            glEnable(GL_LIGHTING);
        });
    return true;
}

bool DisplayOpenGL::CreatePointList()
{
    // Without points the list name stays 0, which drawTarget skips.
    if (m_Settings->points.empty())
        return true;
    const Eigen::Matrix3d c = CoordConvMat();
    const double s = m_Settings->scale;
    m_Settings->pointList = MakeList(
        [&]
        {
            glDisable(GL_LIGHTING);
            ColourGL(m_Settings->color);
            glBegin(GL_POINTS);
            for (const Point& p : m_Settings->points)
                Vertex(s * (c * p.Center()));
            glEnd();
            glEnable(GL_LIGHTING);
        });
    return true;
}

bool DisplayOpenGL::CreateRectList()
{
    if (m_Settings->rectangles.empty())
        return true;
    const Eigen::Matrix3d c = CoordConvMat();
    const double s = m_Settings->scale;
    m_Settings->rectangleList = MakeList(
        [&]
        {
            glBegin(GL_QUADS);
            for (const Rectangle& r : m_Settings->rectangles)
            {
                // The normal is turned but not scaled, so its length does not depend on the
                // target's size.
                const Eigen::Vector3d n = c * r.Normal();
                const Eigen::Vector3d h1 = r.V1() / 2.0;
                const Eigen::Vector3d h2 = r.V2() / 2.0;
                for (const Eigen::Vector3d& corner :
                     {Eigen::Vector3d(r.Center() - h1 - h2), Eigen::Vector3d(r.Center() + h1 - h2),
                      Eigen::Vector3d(r.Center() + h1 + h2), Eigen::Vector3d(r.Center() - h1 + h2)})
                {
                    NormalGL(n);
                    Vertex(s * (c * corner));
                }
            }
            glEnd();
        });
    FacetNormalsAndCentres(m_Settings->rectangles, c, m_Settings->scale, m_Colour,
                           m_Settings->rectangleNormalList, m_Settings->rectangleCentreList);
    return true;
}

bool DisplayOpenGL::CreateTriList()
{
    if (m_Settings->triangles.empty())
        return true;
    const Eigen::Matrix3d c = CoordConvMat();
    const double s = m_Settings->scale;
    m_Settings->triangleList = MakeList(
        [&]
        {
            glBegin(GL_TRIANGLES);
            for (const Triangle& t : m_Settings->triangles)
            {
                const Eigen::Vector3d n = c * t.Normal();
                // P3 comes before P2 because the z sign in SetRotation makes the conversion a
                // mirror for a proper rotation, which reverses the winding. The swap turns it
                // back.
                for (const Eigen::Vector3d* v : {&t.P1(), &t.P3(), &t.P2()})
                {
                    NormalGL(n);
                    Vertex(s * (c * *v));
                }
            }
            glEnd();
        });
    FacetNormalsAndCentres(m_Settings->triangles, c, m_Settings->scale, m_Colour,
                           m_Settings->triangleNormalList, m_Settings->triangleCentreList);
    return true;
}

// Deleting needs the window's context, so without a window the names are just set to 0. Zeroing
// them also makes a second call harmless.
void DisplayOpenGL::DeleteLists()
{
    for (unsigned* list :
         {&m_Settings->axesList, &m_Settings->triangleList, &m_Settings->rectangleList,
          &m_Settings->pointList, &m_Settings->triangleCentreList, &m_Settings->triangleNormalList,
          &m_Settings->rectangleCentreList, &m_Settings->rectangleNormalList})
    {
        if (*list != 0 && m_Window != nullptr)
            glDeleteLists(*list, 1);
        *list = 0;
    }
}

// Blocks until the window is closed. The global pointer is set first because both the reset and
// the callbacks depend on it.
bool DisplayOpenGL::ShowLoop()
{
    g_Settings = m_Settings;
    ResetDisplay();
    if (!InitGL())
        return false;
    CreateAxesList();
    CreatePointList();
    CreateRectList();
    CreateTriList();
    while (glfwWindowShouldClose(m_Window) == 0)
    {
        if (m_Settings->redraw)
        {
            drawAllViews();
            glfwSwapBuffers(m_Window);
            m_Settings->redraw = false;
        }
        // Sleeps until an event arrives. The callbacks run inside this call and set the redraw
        // flag, which the next pass tests, so an idle window costs no drawing.
        glfwWaitEvents();
    }
    // The lists belong to the window's context: they go before it does.
    DeleteLists();
    glfwDestroyWindow(m_Window);
    // Tells later DeleteLists calls, such as the one from the destructor, that no context is left.
    m_Window = nullptr;
    return true;
}

bool DisplayOpenGL::Shutdown()
{
    // Lists of a context already destroyed are only forgotten.
    DeleteLists();
    return true;
}

void drawTarget()
{
    const SDisplayOpenGL& s = S();
    if (s.axesList != 0)
        glCallList(s.axesList);
    // Render mode 2 shows the centre dots in place of the facets, and no normals; modes 0 and 1
    // draw the facets and, if switched on, the normals over them.
    const auto facets = [&s](unsigned list, unsigned centres, unsigned normals)
    {
        if (list == 0)
            return;
        if (s.renderMode == 2)
        {
            glCallList(centres);
            return;
        }
        glCallList(list);
        if (s.showNormals)
            glCallList(normals);
    };
    facets(s.triangleList, s.triangleCentreList, s.triangleNormalList);
    facets(s.rectangleList, s.rectangleCentreList, s.rectangleNormalList);
    if (s.pointList != 0)
        glCallList(s.pointList);
}

void drawScene()
{
    const SDisplayOpenGL& s = S();
    glPushMatrix();
    // The drag angles are degrees, one for each framebuffer pixel moved. The roll about x is
    // applied to the vertices first, then the pitch about y.
    const Eigen::Matrix3d r = math::RotationMatrixYPitch(Angle(-s.dragAngles[0])) *
                              math::RotationMatrixXRoll(Angle(-s.dragAngles[1]));
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topLeftCorner<3, 3>() = r;
    // Eigen stores the matrix column by column, the layout OpenGL expects, so it goes over without
    // transposing. The surrounding push and pop keep the turn out of the caller's matrix.
    glMultMatrixd(m.data());
    ColourGL(s.color);
    const float diffuse[4] = {s.color.r, s.color.g, s.color.b, s.color.a};
    const float specular[4] = {s.specular.r, s.specular.g, s.specular.b, s.specular.a};
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT, GL_SHININESS, s.shininess);
    drawTarget();
    glPopMatrix();
}

void drawAllViews()
{
    const SDisplayOpenGL& s = S();
    const float a = s.height > 0 ? static_cast<float>(s.width) / static_cast<float>(s.height) : 1.0f;
    glClearColor(0.5f, 0.5f, 0.92f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Mode 0 fills the facets and mode 1 shows their outlines; mode 2 also gets line mode, but
    // draws points.
    glPolygonMode(GL_FRONT_AND_BACK, s.renderMode == 0 ? GL_FILL : GL_LINE);
    glDisable(GL_CULL_FACE);
    // A perspective matrix in column order. 4.5107083 is the cotangent of 12.5 degrees, giving a
    // vertical view angle of 25 degrees; entries 10 and 14 put the near plane at 0.1 and the far
    // plane at about 50. Dividing entry 0 by the aspect ratio keeps shapes undistorted in a wide
    // window.
    float proj[16] = {};
    proj[0] = 4.5107083f / a;
    proj[5] = 4.5107083f;
    proj[10] = -1.004008f;
    proj[11] = -1.0f;
    proj[14] = -0.2004008f;
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(proj);
    glViewport(0, 0, s.width, s.height);
    glScissor(0, 0, s.width, s.height);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -9.0f);
    // The eye is 9 + zoom away, 10 after a reset. There the visible half height is 10 / 4.51,
    // about 2.22, so the axes of 2.2 just fit.
    glTranslatef(s.panX, s.panY, -s.zoom);
    if (s.renderMode != 2)
    {
        const float position[4] = {0, 8, 8, 1};
        const float ambient[4] = {0.2f, 0.2f, 0.3f, 1.0f};
        const float white[4] = {1, 1, 1, 1};
        // The position is transformed by the matrix current at this call, before drawScene adds
        // the drag rotation. The target therefore turns under a light that does not turn with it.
        glLightfv(GL_LIGHT1, GL_POSITION, position);
        glLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
        glLightfv(GL_LIGHT1, GL_DIFFUSE, white);
        glLightfv(GL_LIGHT1, GL_SPECULAR, white);
        glEnable(GL_LIGHT1);
        glEnable(GL_LIGHTING);
    }
    drawScene();
    // Needed in mode 2 as well, since the axes list switches lighting on at its end.
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
}

void FramebufferSizeCallback(GLFWwindow*, int width, int height)
{
    S().width = width;
    S().height = std::max(height, 1);
    S().redraw = true;
}

// Draws at once instead of setting the flag, because on some platforms the event wait does not
// return while a window is being resized. Clearing the flag spares the loop a second identical
// frame.
void WindowRefreshCallback(GLFWwindow* window)
{
    drawAllViews();
    glfwSwapBuffers(window);
    S().redraw = false;
}

void MouseButtonCallback(GLFWwindow*, int button, int action, int)
{
    // Any event other than a left press ends the drag, including a press of another button.
    S().leftButtonDown = button == GLFW_MOUSE_BUTTON_LEFT && action == GLFW_PRESS;
}

void cursorPosFun(GLFWwindow* window, double x, double y)
{
    SDisplayOpenGL& s = S();
    int fbWidth = 0;
    int fbHeight = 0;
    if (window != nullptr)
    {
        glfwGetWindowSize(window, &s.windowWidth, &s.windowHeight);
        glfwGetFramebufferSize(window, &fbWidth, &fbHeight);
    }
    // The cursor comes in window units, which differ from pixels on high-density screens: a window
    // 500 wide with a framebuffer of 1000 has ratio 2, so a move of 10 counts as 20. A width of 0
    // falls back to 1.
    const double ratio = s.windowWidth > 0 ? static_cast<double>(fbWidth) / s.windowWidth : 1.0;
    const std::array<double, 2> p{x * ratio, y * ratio};
    if (s.leftButtonDown)
    {
        s.dragAngles[0] += p[0] - s.lastCursor[0];
        // The tilt stops at 90 degrees either way, so the target cannot be turned upside down; the
        // horizontal angle has no limit.
        s.dragAngles[1] = std::clamp(s.dragAngles[1] + p[1] - s.lastCursor[1], -90.0, 90.0);
        s.redraw = true;
    }
    // Stored even when no button is down, so a new drag starts from the current position without a
    // jump.
    s.lastCursor = p;
}

void ScrollCallback(GLFWwindow*, double, double y)
{
    // One wheel step away from the user (y = 1) lowers the zoom by 0.125 and brings the eye
    // nearer, from 10 to 9.875 after a reset.
    S().zoom -= static_cast<float>(y) * 0.125f;
    S().redraw = true;
}

void KeyCallback(GLFWwindow* window, int key, int, int action, int)
{
    SDisplayOpenGL& s = S();
    const bool press = action == GLFW_PRESS;
    // Holding a key repeats only the zoom keys; the switches and the panning act once per press.
    const bool pressOrRepeat = press || action == GLFW_REPEAT;
    switch (key)
    {
    case GLFW_KEY_ESCAPE:
        if (press && window != nullptr)
            glfwSetWindowShouldClose(window, GLFW_TRUE);
        // Leaves without a redraw; ShowLoop sees the close flag after the event wait.
        return;
    case GLFW_KEY_M:
        if (press)
            s.renderMode = (s.renderMode + 1) % 3;
        break;
    case GLFW_KEY_N:
        if (press)
            s.showNormals = !s.showNormals;
        break;
    case GLFW_KEY_R:
        if (press)
            ResetDisplay();
        break;
    case GLFW_KEY_LEFT:
        // The scale is the display size of one target unit, so each press shifts the picture by
        // one unit of the target's coordinates.
        if (press)
            s.panX -= s.scale;
        break;
    case GLFW_KEY_RIGHT:
        if (press)
            s.panX += s.scale;
        break;
    case GLFW_KEY_DOWN:
        if (press)
            s.panY -= s.scale;
        break;
    case GLFW_KEY_UP:
        if (press)
            s.panY += s.scale;
        break;
    case GLFW_KEY_EQUAL:
        if (pressOrRepeat)
            s.zoom -= 0.125f;
        break;
    case GLFW_KEY_MINUS:
        if (pressOrRepeat)
            s.zoom += 0.125f;
        break;
    case GLFW_KEY_F1:
        if (press)
            gui::MsgBox(DisplayOpenGL::HelpText(), false);
        break;
    default:
        // Keys without a function return here and so cause no redraw.
        return;
    }
    s.redraw = true;
}

} // namespace talv::targets
