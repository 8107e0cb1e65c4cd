// World viewer: keys, mouse, views and camera (viewer thread).

#include "core/Logger.h"
#include "viewer/MessageBox.h"
#include "viewer/WorldDisplayOpenGL.h"

#include <GLFW/glfw3.h>

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace talv::gl
{

namespace
{

constexpr float kDegToRad = static_cast<float>(std::numbers::pi / 180.0);
// Sine and cosine of 89.9 degrees, the steepest pitch the camera takes. RecomputeFront and
// AboveVehicleView use them in place of computing the values.
constexpr float kSinPitchLimit = 0.99999845f;
constexpr float kCosPitchLimit = 0.0017452986f;

// Yaw 0 looks along +x, yaw -90 along -z, and positive pitch looks up along +y. Yaw -45 with pitch
// 0 gives about (0.707, 0, -0.707), the direction Reset stores.
Eigen::Vector3f FrontFrom(float yawDeg, float pitchDeg)
{
    const float yaw = yawDeg * kDegToRad;
    const float pitch = pitchDeg * kDegToRad;
    return Eigen::Vector3f(std::cos(yaw) * std::cos(pitch), std::sin(pitch), std::sin(yaw) * std::cos(pitch))
        .normalized();
}

} // namespace

// Builds an OpenGL perspective matrix in column-major order from a vertical field of view in
// degrees. A fov of 90 gives f = 1, and 45 gives about 2.41, so a narrower angle magnifies.
// Neither fov nor aspect may be zero, as both lead to a division.
std::array<float, 16> GenProjMatrix(float fov, float aspect)
{
    constexpr float kNear = 0.5f;
    constexpr float kFar = 3000.0f;
    const double radians = static_cast<double>(fov) * 0.017453292519943295;
    const float f = 1.0f / std::tan(static_cast<float>(radians / 2.0));
    std::array<float, 16> m{};
    m[0] = f / aspect;
    m[5] = f;
    m[10] = -(kFar + kNear) / (kFar - kNear);
    // Copies the negated eye-space z into w, so the perspective divide shrinks distant points.
    // With m[10] and m[14] it maps the near plane to depth -1 and the far plane to +1.
    m[11] = -1.0f;
    m[14] = -2.0f * kFar * kNear / (kFar - kNear);
    return m;
}

// Column-major view matrix whose rows are the right, up and backward axes, because OpenGL eye
// space looks down -z. The eye must differ from the centre, and up must not be parallel to the
// viewing direction, or the cross product vanishes and leaves no right axis.
std::array<float, 16> LookAt(const Eigen::Vector3f& eye, const Eigen::Vector3f& centre,
                             const Eigen::Vector3f& up)
{
    const Eigen::Vector3f f = (centre - eye).normalized();
    const Eigen::Vector3f s = f.cross(up).normalized();
    const Eigen::Vector3f u = s.cross(f);
    std::array<float, 16> m{};
    m[0] = s.x();
    m[4] = s.y();
    m[8] = s.z();
    m[1] = u.x();
    m[5] = u.y();
    m[9] = u.z();
    m[2] = -f.x();
    m[6] = -f.y();
    m[10] = -f.z();
    // The translation is the eye position projected on each axis and negated, which puts the eye
    // at the origin.
    m[12] = -s.dot(eye);
    m[13] = -u.dot(eye);
    m[14] = f.dot(eye);
    m[15] = 1.0f;
    return m;
}

std::array<float, 16> WorldDisplay::ViewMatrix() const
{
    // Any point ahead of the camera would do as the centre, since LookAt normalises the
    // difference.
    return LookAt(m_CameraPos, m_CameraPos + m_Front, m_Up);
}

std::string WorldDisplay::HelpText()
{
    const char* lines[] = {"F1 = This message",
                           "Escape = Quit",
                           "Move the mouse to rotate view",
                           "Arrow / WASD keys = Move",
                           "Shift = Move faster",
                           "Mouse wheel = Change movement speed",
                           "+/- = Zoom in/out",
                           "Q or Ctrl = Move down",
                           "E or Space = Move up",
                           "",
                           "M = Toggle render mode",
                           "R = Reset view",
                           "O = Switch to overhead view",
                           "V = Switch view (user, vehicle-following, port, or starboard)",
                           "B = Toggle beam pattern",
                           "K = Toggle skybox",
                           "F = Toggle sea surface",
                           "P = Toggle vehicle path points (breadcrumbs)",
                           "G = Toggle showing bottom texture",
                           "Pause = Pauses the simulation (in visualization-only mode)"};
    std::string text;
    for (const char* line : lines)
        (text += line) += '\n';
    return text;
}

void WorldDisplay::RequestClose()
{
    // The flag is set even without a window, so the request is recorded either way.
    m_bCloseRequested = true;
    if (m_Window != nullptr)
        glfwSetWindowShouldClose(m_Window, GLFW_TRUE);
}

void WorldDisplay::SetCursorCaptured(bool captured)
{
    // MouseCallback reads this flag and ignores movement while the cursor is released.
    m_bCursorReleased = !captured;
    if (m_Window != nullptr)
        glfwSetInputMode(m_Window, GLFW_CURSOR, captured ? GLFW_CURSOR_DISABLED : GLFW_CURSOR_NORMAL);
}

void WorldDisplay::KeyCallback(int key, int, int action, int)
{
    // Repeats and releases are dropped, so holding a key flips a toggle once. Keys that act while
    // held are polled in ProcessInput.
    if (action != GLFW_PRESS)
        return;
    switch (key)
    {
    case eKeyEscape:
        RequestClose();
        break;
    case eKeyM:
        m_RenderMode = (m_RenderMode + 1) % 2;
        break;
    case eKeyR:
        Reset();
        break;
    case eKeyV:
        // Cycles 0, 1, 2, 3 and back to 0. UpdateVehicleView returns at once in mode 0, so
        // JustAboveVehicleView has to place the camera for the user-controlled view.
        m_ViewMode = (m_ViewMode + 1) % 4;
        if (m_ViewMode == 0)
            JustAboveVehicleView();
        else
            UpdateVehicleView();
        LogEntryFmt(" Changed view to {}", ViewString());
        break;
    case eKeyO:
        OverheadView();
        break;
    case eKeyB:
        m_bShowBeamPattern = !m_bShowBeamPattern;
        m_bUpdatePending = true;
        break;
    case eKeyG:
        m_bPlainTexture = !m_bPlainTexture;
        m_bUpdatePending = true;
        break;
    case eKeyP:
        m_bShowBreadcrumbs = !m_bShowBreadcrumbs;
        m_bUpdatePending = true;
        break;
    case eKeyK:
        m_bShowSkybox = !m_bShowSkybox;
        break;
    case eKeyF:
        m_bShowSeaSurface = !m_bShowSeaSurface;
        break;
    case eKeyF1:
        SetCursorCaptured(false);
        // Makes the next handled mouse event only record its position, so pointer travel while the
        // cursor was free does not swing the view.
        m_bFirstMouse = true;
        gui::MsgBox(HelpText(), false);
        SetCursorCaptured(true);
        break;
    case eKeyPause:
        if (m_Pause != nullptr)
            *m_Pause = !*m_Pause;
        break;
    default:
        break;
    }
}

void WorldDisplay::ProcessInput()
{
    if (m_Window == nullptr)
        return;
    ProcessInput([this](int key) { return glfwGetKey(m_Window, key) == GLFW_PRESS; });
}

// Takes the key state as a predicate, so the movement logic itself needs no window. Keys are
// tested independently: two directions add up and opposite ones cancel.
void WorldDisplay::ProcessInput(const std::function<bool(int)>& pressed)
{
    if (pressed(eKeyEscape))
        RequestClose();
    // Scaling by the frame time keeps speed independent of frame rate: speed 10 and 0.02 s give a
    // step of 0.2, or 2 with Shift.
    float step = m_MovementSpeed * m_DeltaTime;
    if (pressed(eKeyLeftShift) || pressed(eKeyRightShift))
        step *= 10.0f;
    if (pressed(eKeyW) || pressed(eKeyUp))
    {
        // Each movement key drops back to user control; otherwise the next UpdateVehicleView would
        // overwrite the new position. The camera carries on from where the vehicle view left it.
        m_ViewMode = 0;
        m_CameraPos += m_Front * step;
    }
    if (pressed(eKeyS) || pressed(eKeyDown))
    {
        m_ViewMode = 0;
        m_CameraPos -= m_Front * step;
    }
    // Normalised because the cross product shrinks as the view tilts, to about 0.0017 at 89.9
    // degrees, which would all but stop sideways movement.
    const Eigen::Vector3f right = m_Front.cross(m_Up).normalized();
    if (pressed(eKeyA) || pressed(eKeyLeft))
    {
        m_ViewMode = 0;
        m_CameraPos -= right * step;
    }
    if (pressed(eKeyD) || pressed(eKeyRight))
    {
        m_ViewMode = 0;
        m_CameraPos += right * step;
    }
    if (pressed(eKeyE) || pressed(eKeySpace))
    {
        m_ViewMode = 0;
        // Moves along the world's vertical axis, whatever the pitch.
        m_CameraPos.y() += step;
    }
    if (pressed(eKeyQ) || pressed(eKeyLeftControl) || pressed(eKeyRightControl))
    {
        m_ViewMode = 0;
        m_CameraPos.y() -= step;
    }
    // A smaller angle zooms in. SetFov keeps the range and refreshes the projection.
    if (pressed(eKeyEqual))
        SetFov(static_cast<double>(m_Fov) - 0.25);
    if (pressed(eKeyMinus))
        SetFov(static_cast<double>(m_Fov) + 0.25);
}

// Each left click switches between captured and free cursor.
void WorldDisplay::MouseButtonCallback(int button, int action, int)
{
    if (button != GLFW_MOUSE_BUTTON_LEFT || action != GLFW_PRESS)
        return;
    if (m_bCursorReleased)
    {
        SetCursorCaptured(true);
    }
    else
    {
        SetCursorCaptured(false);
        m_bFirstMouse = true;
    }
}

void WorldDisplay::RecomputeFront()
{
    // At the pitch limit the stored sine and cosine are used, with the sign choosing up or down.
    // The result stays just off vertical, so its cross product with m_Up still yields a right
    // axis.
    if (m_Pitch >= 89.9f || m_Pitch <= -89.9f)
    {
        const float yaw = m_Yaw * kDegToRad;
        const float sign = m_Pitch > 0.0f ? 1.0f : -1.0f;
        m_Front = Eigen::Vector3f(std::cos(yaw) * kCosPitchLimit, sign * kSinPitchLimit,
                                  std::sin(yaw) * kCosPitchLimit)
                      .normalized();
        return;
    }
    m_Front = FrontFrom(m_Yaw, m_Pitch);
}

void WorldDisplay::MouseCallback(double x, double y)
{
    // In the vehicle views UpdateVehicleView sets the direction, so the mouse must not change it.
    if (m_bCursorReleased || m_ViewMode != 0)
        return;
    const auto fx = static_cast<float>(x);
    const auto fy = static_cast<float>(y);
    // Without this, the first event would be measured against a stale position and the view would
    // jump. Here both differences become zero.
    if (m_bFirstMouse)
    {
        m_LastX = fx;
        m_LastY = fy;
        m_bFirstMouse = false;
    }
    m_Yaw += (fx - m_LastX) * 0.01f;
    // Screen y grows downwards, hence the reversed difference. Moving 100 units up raises the
    // pitch by 1 degree.
    m_Pitch += (m_LastY - fy) * 0.01f;
    m_LastX = fx;
    m_LastY = fy;
    m_Pitch = std::clamp(m_Pitch, -89.9f, 89.9f);
    RecomputeFront();
}

void WorldDisplay::ScrollCallback(double, double yoffset)
{
    if (yoffset > 0.0)
        m_MovementSpeed *= 1.2f;
    else
        m_MovementSpeed /= 1.2f;
    // Keeps repeated division from driving the speed towards zero, where movement would stall. One
    // step up from 10 gives 12.
    m_MovementSpeed = std::max(m_MovementSpeed, 0.1f);
}

// The names must stay in step with the mode numbers that UpdateVehicleView acts on.
std::string WorldDisplay::ViewString() const
{
    switch (m_ViewMode)
    {
    case 0:
        return "user-controlled";
    case 1:
        return "vehicle-following";
    case 2:
        return "port";
    case 3:
        return "starboard";
    default:
        return "";
    }
}

void WorldDisplay::Reset()
{
    m_ViewMode = 0;
    m_RenderMode = 0;
    m_CameraPos = m_DefaultCameraPos;
    // Must agree with the yaw and pitch below, because the next mouse movement rebuilds the
    // direction from those angles.
    m_Front = Eigen::Vector3f(0.707f, 0.0f, -0.707f);
    m_Up = Eigen::Vector3f(0.0f, 1.0f, 0.0f);
    m_Yaw = -45.0f;
    m_Pitch = 0.0f;
    m_Fov = 45.0f;
    m_MovementSpeed = 10.0f;
}

// Looks down on the middle of the grid from 0.75 times its longer side. With x from 0 to 100 and y
// from 0 to 40, the camera goes to (50, 75, -20). If either axis is empty, it goes to the origin.
void WorldDisplay::OverheadView()
{
    float cx = 0.0f;
    float cy = 0.0f;
    float span = 0.0f;
    if (!m_GridX.empty() && !m_GridY.empty())
    {
        cx = (m_GridX.front() + m_GridX.back()) / 2.0f;
        cy = (m_GridY.front() + m_GridY.back()) / 2.0f;
        // Relies on both axes being in ascending order; the ends are taken as the extent.
        span = std::max(m_GridX.back() - m_GridX.front(), m_GridY.back() - m_GridY.front());
    }
    // Grid y maps to -z in the OpenGL frame, here and in the vehicle views.
    m_CameraPos = Eigen::Vector3f(cx, 0.75f * span, -cy);
    m_Yaw = -90.0f;
    m_Pitch = -89.9f;
    // Precomputed direction for yaw -90 and pitch -89.9. The slight tilt towards -z puts
    // increasing grid y at the top of the screen.
    m_Front = Eigen::Vector3f(-7.628943e-11f, -0.99999857f, -0.0017452989f);
    m_Fov = 45.0f;
    m_bFirstMouse = true;
    m_ViewMode = 0;
}

void WorldDisplay::AboveVehicleView()
{
    const Dof v = VehiclePose();
    // Vehicle z counts downwards, so it is subtracted: at z = 20 the camera sits at height -13,
    // seven units above the vehicle.
    m_CameraPos = Eigen::Vector3f(static_cast<float>(v.m_Pos.x()), static_cast<float>(7.0 - v.m_Pos.z()),
                                  static_cast<float>(-v.m_Pos.y()));
    // The yaw changes sign because vehicle y becomes -z.
    m_Yaw = static_cast<float>(-v.m_Yaw.deg());
    m_Pitch = -89.9f;
    const float yaw = m_Yaw * kDegToRad;
    m_Front = Eigen::Vector3f(kCosPitchLimit * std::cos(yaw), -kSinPitchLimit, kCosPitchLimit * std::sin(yaw))
                  .normalized();
    m_Fov = 45.0f;
    m_bFirstMouse = true;
}

// Places the camera one unit above the vehicle, looking level along its heading. m_ViewMode is
// left to the caller.
void WorldDisplay::JustAboveVehicleView()
{
    const Dof v = VehiclePose();
    m_CameraPos = Eigen::Vector3f(static_cast<float>(v.m_Pos.x()), static_cast<float>(1.0 - v.m_Pos.z()),
                                  static_cast<float>(-v.m_Pos.y()));
    m_Yaw = static_cast<float>(-v.m_Yaw.deg());
    m_Pitch = 0.0f;
    const float yaw = m_Yaw * kDegToRad;
    m_Front = Eigen::Vector3f(std::cos(yaw), 0.0f, std::sin(yaw)).normalized();
    m_Fov = 45.0f;
    m_bFirstMouse = true;
}

// Reads the pose once per call, so it must be called again for the camera to follow a moving
// vehicle.
void WorldDisplay::UpdateVehicleView()
{
    if (m_ViewMode == 0)
        return;
    const Dof v = VehiclePose();
    const double vx = v.m_Pos.x();
    const double vy = v.m_Pos.y();
    const double vz = v.m_Pos.z();
    if (m_ViewMode == 1)
    {
        const double yr = v.m_Yaw.rad();
        // Adding pi to the heading puts the camera three units behind. A vehicle at the origin
        // with yaw 0 gives about (-3, 0.5, 0), looking along +x.
        m_CameraPos = Eigen::Vector3f(static_cast<float>(vx + 3.0 * std::cos(std::numbers::pi + yr)),
                                      static_cast<float>(0.5 - vz),
                                      static_cast<float>(-(vy + 3.0 * std::sin(std::numbers::pi + yr))));
        m_Yaw = static_cast<float>(-v.m_Yaw.deg());
        m_Pitch = 0.0f;
        const float yaw = m_Yaw * kDegToRad;
        m_Front = Eigen::Vector3f(std::cos(yaw), 0.0f, std::sin(yaw)).normalized();
    }
    else
    {
        m_CameraPos =
            Eigen::Vector3f(static_cast<float>(vx), static_cast<float>(0.5 - vz), static_cast<float>(-vy));
        // With vehicle yaw 0, port gives -90, looking along -z (vehicle +y), and starboard gives
        // +90, the opposite way.
        m_Yaw = static_cast<float>(m_ViewMode == 2 ? -(v.m_Yaw.deg() + 90.0) : -(v.m_Yaw.deg() - 90.0));
        m_Pitch = -10.0f;
        const float yaw = m_Yaw * kDegToRad;
        // The constants are the cosine and sine of 10 degrees and must match m_Pitch above.
        m_Front = Eigen::Vector3f(0.9848077f * std::cos(yaw), -0.17364818f, 0.9848077f * std::sin(yaw))
                      .normalized();
    }
    m_Fov = 45.0f;
    // Lets mouse control resume without a jump once a movement key returns to user control.
    m_bFirstMouse = true;
}

void WorldDisplay::CalcAspectRatio()
{
    // A height of zero, as with a minimised window, falls back to 1 instead of dividing by zero.
    m_AspectRatio = m_Height > 0 ? static_cast<float>(m_Width) / static_cast<float>(m_Height) : 1.0f;
}

void WorldDisplay::SetFov(double degrees)
{
    // The lower bound keeps the tangent in GenProjMatrix above zero. The clamp comes first, so
    // UpdateProjMatrix runs with m_Fov already in range.
    m_Fov = std::clamp(static_cast<float>(degrees), 0.1f, 80.0f);
    UpdateProjMatrix();
}

} // namespace talv::gl
