#pragma once
// The world viewer: an interactive 3-D window showing an imaging run's sea floor (lit, textured and
// coloured by the current ping's beam-pattern map), sea surface, targets, vehicle and vehicle path
// under a sky box. One object serves one run. The engine's viewer thread builds the scene, opens the
// window and runs the render loop; the simulation thread posts the ping map, the pose and the surface
// refresh each ping. Everything the two threads share is guarded by the viewer's mutex (ping map,
// surface mesh, pose, path) or is an atomic flag.
//
// Display coordinates: a world point (x, y, z with z positive down) is drawn at (x, -z, -y).

#include "platform/Pose.h"
#include "viewer/Colors.h"
#include "viewer/Skybox.h"
#include "viewer/ViewerRegistry.h"

#include <Eigen/Core>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct GLFWwindow;

namespace talv
{
class Altimetry;
class Bathymetry;
namespace targets
{
class Target;
class Triangle;
struct TriangleBasic;
} // namespace targets
} // namespace talv

namespace talv::gl
{

/// T x M, T turning world axes into display axes (rows (1, 0, 0), (0, 0, -1), (0, -1, 0)).
Eigen::Matrix3d CoordConvMat(const Eigen::Matrix3d& m);
Eigen::Matrix3f CoordConvMat(const Eigen::Matrix3f& m);

/// Column-major perspective matrix: vertical field of view in degrees, near 0.5, far 3000.
std::array<float, 16> GenProjMatrix(float fov, float aspect);
/// Right-handed look-at matrix, column-major.
std::array<float, 16> LookAt(const Eigen::Vector3f& eye, const Eigen::Vector3f& centre,
                             const Eigen::Vector3f& up);

/// One GLSL program made from a vertex and a fragment text.
class Shader
{
public:
    /// True when both texts compile and the program links; the program name is kept either way.
    bool Create(const std::string& vertex, const std::string& fragment);
    /// Compile status of a shader ("VERTEX", "FRAGMENT") or link status of a program ("PROGRAM").
    static bool CheckCompile(unsigned name, const std::string& kind);
    unsigned Program() const { return m_Program; }
    void Release();

private:
    unsigned m_Program = 0;
};

extern const char* const bottom_vertex_shader;
extern const char* const bottom_fragment_shader;
extern const char* const surface_vertex_shader;
extern const char* const surface_fragment_shader;
extern const char* const target_vertex_shader;
extern const char* const target_fragment_shader;
extern const char* const vehicle_vertex_shader;
extern const char* const vehicle_fragment_shader;
extern const char* const breadcrumb_vertex_shader;
extern const char* const breadcrumb_fragment_shader;

/// GLFW key codes the viewer answers.
enum eViewerKey : int
{
    eKeySpace = 32,
    eKeyMinus = 45,
    eKeyEqual = 61,
    eKeyA = 65,
    eKeyB = 66,
    eKeyD = 68,
    eKeyE = 69,
    eKeyF = 70,
    eKeyG = 71,
    eKeyK = 75,
    eKeyM = 77,
    eKeyO = 79,
    eKeyP = 80,
    eKeyQ = 81,
    eKeyR = 82,
    eKeyS = 83,
    eKeyV = 86,
    eKeyW = 87,
    eKeyEscape = 256,
    eKeyRight = 262,
    eKeyLeft = 263,
    eKeyDown = 264,
    eKeyUp = 265,
    eKeyPause = 284,
    eKeyF1 = 290,
    eKeyLeftShift = 340,
    eKeyLeftControl = 341,
    eKeyRightShift = 344,
    eKeyRightControl = 345,
};

class WorldDisplay : public IWorldDisplay
{
public:
    WorldDisplay();
    ~WorldDisplay() override;
    WorldDisplay(const WorldDisplay&) = delete;
    WorldDisplay& operator=(const WorldDisplay&) = delete;

    // --- Scene (viewer thread, before Init) ---------------------------------------------------
    bool AddTarget(const std::shared_ptr<targets::Target>& target, const gui::mRGBA& colour) override;
    bool AddGeometry(const std::vector<targets::Triangle>& triangles, const Eigen::Matrix3d& rotation,
                     const Eigen::Vector3d& position, const gui::mRGBA& colour);
    bool AddGeometry(const std::vector<targets::TriangleBasic>& triangles, const Eigen::Matrix3d& rotation,
                     const Eigen::Vector3d& position, const gui::mRGBA& colour);
    /// The sea-floor grid, depths and normals; false when the grid is too small or a depth lookup fails.
    bool AddBathymetry(const std::shared_ptr<Bathymetry>& bathymetry) override;
    bool AddAltimetry(const std::shared_ptr<Altimetry>& altimetry) override;
    /// A level surface at height 0 over the sea-floor grid.
    bool DefaultAltimetry() override;
    void Clear();
    /// Default camera at (x minimum, minus the mean depth limit, minus y minimum) in display axes.
    void SetWorldLimits(double xmin, double xmax, double ymin, double ymax, double zmin,
                        double zmax) override;
    void SetShowBeampattern(bool show) override { m_bShowBeamPattern = show; }

    // --- Hand-off (simulation thread) ----------------------------------------------------------
    /// Copies the pose and adds it to the path.
    bool SetVehiclePos(const Dof& pose) override;
    /// Copies a ping map of the grid's shape (rows along y, columns along x) and its largest value;
    /// a map of another shape is ignored (logged once).
    bool SetPingMap(const Eigen::MatrixXd& map) override;
    /// Recomputes the sea-surface mesh from the held altimetry once the surface is drawn.
    bool UpdateSurface() override;
    void ClearBreadcrumbs() override;
    /// Ends the render loop; an end asked for before Init still holds, so that an engine closing
    /// early never waits for a window that opens afterwards.
    void Finish() override
    {
        m_bCloseRequested = true;
        m_bFinished = true;
    }
    bool Finished() const override { return m_bFinished; }
    bool LoopStarted() const override { return m_bLoopStarted; }

    // --- Window and loop (viewer thread) -------------------------------------------------------
    bool Init(std::atomic<bool>* pause) override;
    bool InitGL();
    bool ShowLoop() override;
    bool Shutdown() override;

    /// One frame outside the loop: applies a pending update and draws (tests and screenshots).
    bool RenderFrame();
    /// The frame buffer's RGB bytes, rows from the bottom (the OpenGL order).
    std::vector<std::uint8_t> ReadPixels(int& width, int& height) const;

    // --- Input, views and camera (viewer thread) -----------------------------------------------
    void KeyCallback(int key, int scancode, int action, int mods);
    void MouseButtonCallback(int button, int action, int mods);
    void MouseCallback(double x, double y);
    void ScrollCallback(double xoffset, double yoffset);
    void WindowFocusCallback(int focused) { m_bFocused = focused != 0; }
    void FramebufferSizeCallback(int width, int height);
    void WindowRefreshCallback();
    /// Held keys, once per frame, with GLFW's key state.
    void ProcessInput();
    /// Held keys with a given key state (`pressed(key)`).
    void ProcessInput(const std::function<bool(int)>& pressed);
    std::string ViewString() const;
    void OverheadView();
    void AboveVehicleView();
    void JustAboveVehicleView();
    void UpdateVehicleView();
    void ResetVehicleView() { m_ViewMode = 0; }
    void Reset();
    void ResetDisplay() { Reset(); }
    void CalcAspectRatio();
    void SetFov(double degrees);
    void UpdateProjMatrix();
    /// The help text of F1.
    static std::string HelpText();

    // --- State read by the engine and the tests ------------------------------------------------
    int ViewMode() const { return m_ViewMode; }
    int RenderMode() const { return m_RenderMode; }
    const Eigen::Vector3f& CameraPosition() const { return m_CameraPos; }
    const Eigen::Vector3f& CameraFront() const { return m_Front; }
    float Yaw() const { return m_Yaw; }
    float Pitch() const { return m_Pitch; }
    float Fov() const { return m_Fov; }
    float AspectRatio() const { return m_AspectRatio; }
    float MovementSpeed() const { return m_MovementSpeed; }
    bool CursorReleased() const { return m_bCursorReleased; }
    bool CloseRequested() const { return m_bCloseRequested; }
    bool ShowBeamPattern() const { return m_bShowBeamPattern; }
    bool ShowSeaSurface() const { return m_bShowSeaSurface; }
    bool ShowSkybox() const { return m_bShowSkybox; }
    bool ShowBreadcrumbs() const { return m_bShowBreadcrumbs; }
    bool PlainBottomTexture() const { return m_bPlainTexture; }
    bool UpdatePending() const { return m_bUpdatePending; }
    void SetFrameDelta(float seconds) { m_DeltaTime = seconds; }
    int Width() const { return m_Width; }
    int Height() const { return m_Height; }

    const std::vector<float>& GridX() const { return m_GridX; }
    const std::vector<float>& GridY() const { return m_GridY; }
    const Eigen::MatrixXf& Depths() const { return m_Depths; }
    const std::vector<Eigen::Vector3f>& BottomNormals() const { return m_BottomNormals; }
    const std::vector<Eigen::Vector3f>& SurfaceNormals() const { return m_SurfaceNormals; }
    const Eigen::MatrixXf& Heights() const { return m_Heights; }
    int SurfaceTriangleCount() const { return m_SurfaceTriCount; }
    const std::vector<std::array<int, 2>>& TargetCells() const { return m_TargetCells; }
    const std::vector<std::vector<targets::Triangle>>& Geometry() const { return m_Geometry; }
    std::size_t BreadcrumbCount() const;
    /// Copies of the data the render loop reads under the viewer's lock.
    Eigen::MatrixXd PingMap() const;
    float PingMapMax() const;
    std::vector<float> BreadcrumbVertices() const;
    Dof VehiclePose() const;

    /// The ping-map cell (column, row) of every target, measured from the first grid point.
    void ComputeTargetCells();
    /// Sea-floor mesh of 8 floats a vertex (position, cell normal, texture coordinates), six vertices
    /// a cell; sets the cell counts.
    std::vector<float> BuildBottomMesh();
    /// Sea-surface mesh of 6 floats a vertex (position, cell normal).
    std::vector<float> BuildSurfaceMesh() const;
    /// One intensity a bottom vertex: the ping map over its maximum (a maximum that is not positive
    /// and finite divides by 1), or 1 everywhere with the beam pattern hidden.
    std::vector<float> BuildIntensities(const Eigen::MatrixXd& pingMap, float maximum) const;
    /// Intensity of a target: its cell's ping-map value over the maximum, 1 without a cell or with
    /// the beam pattern hidden.
    float TargetIntensity(std::size_t target, const Eigen::MatrixXd& pingMap, float maximum) const;
    /// Column-major 4x4 vehicle transform: translation to the display position times Ry(yaw)
    /// Rz(pitch) Rx(-roll).
    std::array<float, 16> GenVehicleTransform() const;
    /// The look-at view of the current camera.
    std::array<float, 16> ViewMatrix() const;
    unsigned CellsX() const { return m_CellsX; }
    unsigned CellsY() const { return m_CellsY; }

private:
    template <typename Field>
    bool GridFromField(const Field& field, const char* what, std::vector<float>& xs, std::vector<float>& ys,
                       Eigen::MatrixXf& values, std::vector<Eigen::Vector3f>& normals, bool bottom);
    void AddBreadcrumbLocked(const Eigen::Vector3d& position);
    void RecomputeFront();
    void SetCursorCaptured(bool captured);
    void RequestClose();

    // GL objects and drawing (viewer thread, context current).
    bool CreateShaders();
    bool CreateDefaultBottomTexture();
    bool CreateBottomTexture();
    bool CreateBottom();
    bool CreateSurface();
    bool CreateTargets();
    bool CreateVehicle();
    bool CreateBreadcrumbs();
    bool ApplyPendingUpdate();
    bool UpdateBuffers();
    bool UpdateLightPos();
    bool UpdateVehiclePos();
    void DrawScene();
    void DrawBottom();
    void DrawSurface();
    void DrawTargets();
    void DrawVehicle();
    void DrawBreadcrumbs();
    void DrawSkybox();
    void SetCommonUniforms(const Shader& shader, int& projLoc, int& viewLoc);

    // Window and state.
    GLFWwindow* m_Window = nullptr;
    std::string m_Title = "TALVORIN World";
    bool m_bInitialised = false;
    std::atomic<bool> m_bUpdatePending{true};
    std::atomic<bool> m_bFinished{false};
    std::atomic<bool> m_bLoopStarted{false};
    std::atomic<bool> m_bCloseRequested{false};
    std::atomic<bool>* m_Pause = nullptr;
    bool m_bShowBeamPattern = true;
    bool m_bShowSeaSurface = true;
    bool m_bShowSkybox = true;
    bool m_bShowBreadcrumbs = true;
    bool m_bPlainTexture = true;
    int m_Width = 1024;
    int m_Height = 768;
    float m_DeltaTime = 0.0f;
    double m_LastFrame = 0.0;
    mutable std::mutex m_Mutex;

    // Pose (under the mutex).
    Dof m_Vehicle;

    // Camera.
    int m_ViewMode = 0;
    int m_RenderMode = 0;
    Eigen::Vector3f m_DefaultCameraPos{0.0f, 0.0f, 3.0f};
    Eigen::Vector3f m_CameraPos{0.0f, 0.0f, 3.0f};
    Eigen::Vector3f m_Front{0.707f, 0.0f, -0.707f};
    Eigen::Vector3f m_Up{0.0f, 1.0f, 0.0f};
    float m_Yaw = -45.0f;
    float m_Pitch = 0.0f;
    float m_LastX = 0.0f;
    float m_LastY = 0.0f;
    bool m_bFirstMouse = true;
    bool m_bCursorReleased = false;
    float m_Fov = 45.0f;
    float m_AspectRatio = 1.0f;
    float m_MovementSpeed = 10.0f;
    bool m_bFocused = true;

    // Sea floor.
    std::shared_ptr<Bathymetry> m_Bathymetry;
    std::vector<float> m_GridX;
    std::vector<float> m_GridY;
    Eigen::MatrixXf m_Depths;
    std::vector<Eigen::Vector3f> m_BottomNormals;
    Eigen::MatrixXd m_PingMap; // under the mutex
    float m_PingMapMax = 1.0f; // under the mutex
    bool m_bPingMapShapeLogged = false;
    unsigned m_CellsX = 0;
    unsigned m_CellsY = 0;

    // Sea surface.
    std::vector<float> m_SurfaceX;
    std::vector<float> m_SurfaceY;
    Eigen::MatrixXf m_Heights;
    std::vector<Eigen::Vector3f> m_SurfaceNormals;
    std::shared_ptr<Altimetry> m_Altimetry;
    std::vector<float> m_SurfaceMesh; // under the mutex
    int m_SurfaceTriCount = 0;
    std::atomic<bool> m_bSurfaceCreated{false};

    // Targets.
    std::vector<std::shared_ptr<targets::Target>> m_Targets;
    std::vector<Eigen::Vector3d> m_TargetPositions;
    std::vector<std::array<int, 2>> m_TargetCells;
    std::vector<gui::mRGBA> m_TargetColours;
    std::vector<std::vector<targets::Triangle>> m_Geometry;

    // Vehicle path (under the mutex).
    std::vector<Eigen::Vector3d> m_Breadcrumbs;
    std::vector<float> m_BreadcrumbVertices;

    // OpenGL objects (0 = none).
    struct SDrawable
    {
        unsigned m_Vao = 0;
        unsigned m_Buffer = 0;
        Shader m_Shader;
        int m_ProjLoc = -1;
        int m_ViewLoc = -1;
        int m_IntensityLoc = -1;
        int m_ToWorldLoc = -1;
        int m_Count = 0;
    };
    SDrawable m_Bottom;
    unsigned m_IntensityBuffer = 0;
    unsigned m_PlainTexture = 0;
    unsigned m_BottomTexture = 0;
    SDrawable m_Surface;
    std::vector<SDrawable> m_TargetDrawables;
    SDrawable m_VehicleDrawable;
    SDrawable m_Path;
    Skybox m_Skybox;
    std::vector<float> m_Intensities;
    std::vector<float> m_TargetIntensities;
};

} // namespace talv::gl
