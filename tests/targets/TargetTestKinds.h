#pragma once
// Helpers of the target tests: a target kind whose mesh is a given triangle list, an environment with
// a chosen water depth, and a display that records how it is driven.

#include "environment/Environment.h"
#include "targets/Point.h"
#include "targets/Rectangle.h"
#include "targets/Target.h"
#include "viewer/DisplayTarget.h"

#include <functional>
#include <memory>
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

// Water of one depth everywhere.
inline std::shared_ptr<Environment> Water(double depth)
{
    return std::make_shared<DepthEnvironment>([depth](double, double) { return depth; });
}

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

#include "targets/TargetBox.h"
#include "targets/TargetGeneric.h"
#include "targets/TargetIcosphere.h"
#include "targets/TargetModel3D.h"
#include "targets/TargetPoint.h"
#include "targets/TargetPointList.h"
#include "targets/TargetSphereUV.h"
#include "targets/TargetTorus.h"

#include <memory>

namespace talv::test
{

// The target kinds by the model factory's names (lower-cased), for loading target lists without the
// factory's library.
inline std::shared_ptr<targets::Target> CreateTestTarget(const std::string& name)
{
    using namespace talv::targets;
    if (name == "generic")
        return std::make_shared<TargetGeneric>();
    if (name == "box")
        return std::make_shared<TargetBox>();
    if (name == "sphere" || name == "icosphere")
        return std::make_shared<TargetIcosphere>();
    if (name == "model3d" || name == "model 3d")
        return std::make_shared<TargetModel3D>();
    if (name == "point")
        return std::make_shared<TargetPoint>();
    if (name == "point list")
        return std::make_shared<TargetPointList>();
    if (name == "uv-sphere" || name == "sphere-uv")
        return std::make_shared<TargetSphereUV>();
    if (name == "torus")
        return std::make_shared<TargetTorus>();
    return nullptr;
}

} // namespace talv::test
