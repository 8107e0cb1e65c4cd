#pragma once
// The interactive target display: one 500 x 500 window a target, drawn with fixed-function OpenGL
// and display lists, turned with the mouse, moved and zoomed with keys, until the user closes it.
// The window callbacks reach the view state through g_Settings, which the most recently constructed
// display owns; one window at a time, on the main thread.

#include "targets/Point.h"
#include "targets/Rectangle.h"
#include "targets/Triangle.h"
#include "viewer/DisplayTarget.h"

#include <array>
#include <memory>
#include <string>

struct GLFWwindow;

namespace talv::targets
{

struct SDisplayOpenGL
{
    int width{640};
    int height{480};
    float zoom{1.0f};
    bool redraw{true};
    bool showNormals{false};
    std::array<double, 2> lastCursor{0.0, 0.0};
    bool leftButtonDown{false};
    std::array<double, 2> dragAngles{0.0, 0.0};
    int windowWidth{0};
    int windowHeight{0};
    unsigned axesList{0};
    unsigned triangleList{0};
    unsigned pointList{0};
    unsigned triangleCentreList{0};
    unsigned triangleNormalList{0};
    unsigned rectangleList{0};
    unsigned rectangleCentreList{0};
    unsigned rectangleNormalList{0};
    int renderMode{0};
    Eigen::Matrix3d rotation{Eigen::Matrix3d::Identity()};
    float scale{1.0f};
    float panX{0.0f};
    float panY{0.0f};
    gui::mRGBA color{1.0f, 0.8f, 0.8f, 1.0f};
    gui::mRGBA specular{0.6f, 0.6f, 0.6f, 1.0f};
    float shininess{5.0f};
    std::vector<Point> points;
    std::vector<Rectangle> rectangles;
    std::vector<Triangle> triangles;
};

extern std::shared_ptr<SDisplayOpenGL> g_Settings;

class DisplayOpenGL : public IDisplayTarget
{
public:
    DisplayOpenGL();
    ~DisplayOpenGL() override;

    void Clear() override;
    bool InitGeometry(const std::vector<Point>& points) override;
    bool InitGeometry(const std::vector<Rectangle>& rectangles) override;
    bool InitGeometry(const std::vector<Triangle>& triangles) override;
    bool CalcScaling(const std::vector<Point>& points);
    bool CalcScaling(const std::vector<Rectangle>& rectangles);
    bool CalcScaling(const std::vector<Triangle>& triangles);
    bool SetRotation(const Eigen::Matrix3d& targetToWorld) override;
    bool SetName(std::string name) override;
    bool SetColor(const gui::mRGBA& color) override;
    /// Opens the window and runs it until closed; false when the window cannot be opened.
    bool ShowLoop() override;
    /// Forgets the display lists (they went with the window's context).
    bool Shutdown() override;
    void Reset();
    /// K x rotation: a target point p is drawn at scale K R' p.
    Eigen::Matrix3d CoordConvMat() const;
    bool InitGL();
    bool CreateAxesList();
    bool CreatePointList();
    bool CreateRectList();
    bool CreateTriList();
    const std::shared_ptr<SDisplayOpenGL>& Settings() const { return m_Settings; }
    /// The F1 help text.
    static std::string HelpText();

private:
    void DeleteLists();

    GLFWwindow* m_Window = nullptr;
    std::string m_Name = "Target";
    gui::mRGBA m_Colour{1.0f, 1.0f, 1.0f, 1.0f};
    std::shared_ptr<SDisplayOpenGL> m_Settings;
};

void ResetDisplay();
void drawAllViews();
void drawScene();
void drawTarget();
void FramebufferSizeCallback(GLFWwindow* window, int width, int height);
void WindowRefreshCallback(GLFWwindow* window);
void cursorPosFun(GLFWwindow* window, double x, double y);
void MouseButtonCallback(GLFWwindow* window, int button, int action, int mods);
void ScrollCallback(GLFWwindow* window, double x, double y);
void KeyCallback(GLFWwindow* window, int key, int scancode, int action, int mods);

} // namespace talv::targets
