#pragma once

// A back-end that shows one target: its point scatterers, rectangles and triangles in the target's
// own frame, its orientation, name and colour. A target drives it in a fixed order: Clear, SetName,
// SetColor, the three InitGeometry, SetRotation, ShowLoop (which may block until a window is closed),
// Shutdown.

#include "viewer/Colors.h"

#include <Eigen/Core>

#include <string>
#include <vector>

namespace talv::targets
{

class Point;
class Rectangle;
class Triangle;

class IDisplayTarget
{
public:
    virtual ~IDisplayTarget() = default;

    virtual void Clear() = 0;
    virtual bool InitGeometry(const std::vector<Point>& points) = 0;
    virtual bool InitGeometry(const std::vector<Rectangle>& rectangles) = 0;
    virtual bool InitGeometry(const std::vector<Triangle>& triangles) = 0;
    virtual bool SetRotation(const Eigen::Matrix3d& targetToWorld) = 0;
    virtual bool SetName(std::string name) = 0;
    virtual bool SetColor(const gui::mRGBA& color) = 0;
    virtual bool ShowLoop() = 0;
    virtual bool Shutdown() = 0;
};

} // namespace talv::targets
