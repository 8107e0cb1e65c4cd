#pragma once

// The display that shows nothing: it only notes the sizes of the lists it is given (verbose log).

#include "viewer/DisplayTarget.h"

namespace talv::targets
{

class DisplayNull : public IDisplayTarget
{
public:
    void Clear() override {}
    bool InitGeometry(const std::vector<Point>& points) override;
    bool InitGeometry(const std::vector<Rectangle>& rectangles) override;
    bool InitGeometry(const std::vector<Triangle>& triangles) override;
    bool SetRotation(const Eigen::Matrix3d&) override { return true; }
    bool SetName(std::string) override { return true; }
    bool SetColor(const gui::mRGBA&) override { return true; }
    bool ShowLoop() override { return true; }
    bool Shutdown() override { return true; }
};

} // namespace talv::targets
