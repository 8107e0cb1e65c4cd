#pragma once
// Helpers of the target tests: a target kind whose mesh is a given triangle list, an environment with
// a chosen water depth, and a display that records how it is driven.

#include "environment/Environment.h"
#include "targets/Point.h"
#include "targets/Rectangle.h"
#include "targets/Target.h"
#include "viewer/DisplayTarget.h"

#include <functional>
#include <string>
#include <vector>

namespace talv::test
{

// InitMesh installs `mesh` (or fails when asked to) and counts its calls.
class MeshTarget : public targets::Target
{
public:
    explicit MeshTarget(std::vector<targets::Triangle> triangles = {}, std::string name = "Mesh")
        : mesh(std::move(triangles))
    {
        m_Name = std::move(name);
    }
    bool InitMesh() override
    {
        ++initMeshCalls;
        if (fail)
            return false;
        SetTriangles(mesh);
        return true;
    }
    double CachedRadius() const { return m_BoundingRadius; }

    std::vector<targets::Triangle> mesh;
    int initMeshCalls{0};
    bool fail{false};
};

// Water depth given by a function of the horizontal position.
class DepthEnvironment : public Environment
{
public:
    explicit DepthEnvironment(std::function<double(double, double)> f) : depth(std::move(f)) {}
    double WaterDepth(double x, double y) const override { return depth(x, y); }
    std::function<double(double, double)> depth;
};

// Records every call as a line of text.
class RecordingDisplay : public targets::IDisplayTarget
{
public:
    void Clear() override { calls.push_back("Clear"); }
    bool InitGeometry(const std::vector<targets::Point>& p) override
    {
        calls.push_back("Points " + std::to_string(p.size()));
        return true;
    }
    bool InitGeometry(const std::vector<targets::Rectangle>& r) override
    {
        calls.push_back("Rectangles " + std::to_string(r.size()));
        return true;
    }
    bool InitGeometry(const std::vector<targets::Triangle>& t) override
    {
        calls.push_back("Triangles " + std::to_string(t.size()));
        return true;
    }
    bool SetRotation(const Eigen::Matrix3d& m) override
    {
        rotation = m;
        calls.push_back("SetRotation");
        return true;
    }
    bool SetName(std::string name) override
    {
        calls.push_back("SetName " + name);
        return true;
    }
    bool SetColor(const gui::mRGBA& c) override
    {
        color = c;
        calls.push_back("SetColor");
        return true;
    }
    bool ShowLoop() override
    {
        calls.push_back("ShowLoop");
        return true;
    }
    bool Shutdown() override
    {
        calls.push_back("Shutdown");
        return true;
    }

    std::vector<std::string> calls;
    Eigen::Matrix3d rotation{Eigen::Matrix3d::Zero()};
    gui::mRGBA color{};
};

} // namespace talv::test
