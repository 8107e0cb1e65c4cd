#pragma once

// The display that writes a target's geometry, in the target's own frame, to a JSON file (by default
// "Target.json" in the working folder). Each ShowLoop rewrites the whole file with the lists last
// given.

#include "viewer/DisplayTarget.h"

#include <Eigen/Core>

#include <array>
#include <ostream>
#include <string>
#include <vector>

namespace talv::targets
{

class DisplayJSON : public IDisplayTarget
{
public:
    void Clear() override {}
    bool InitGeometry(const std::vector<Point>& points) override;
    bool InitGeometry(const std::vector<Rectangle>& rectangles) override;
    bool InitGeometry(const std::vector<Triangle>& triangles) override;
    // The file holds target-frame coordinates and no colour: both are ignored.
    bool SetRotation(const Eigen::Matrix3d&) override { return true; }
    bool SetColor(const gui::mRGBA&) override { return true; }
    bool SetName(std::string name) override;
    bool SetFilename(std::string filename);
    // Writes the file; false with an error when it cannot be opened or written.
    bool ShowLoop() override;
    bool Shutdown() override { return true; }

    // The document: the name (escaped), the counts and the lists that are not empty; a coordinate
    // that is not finite is written as null.
    bool WriteJson(std::ostream& out) const;

private:
    std::string m_Filename{"Target.json"};
    std::string m_Name{"Target"};
    // Copies of the geometry as the file needs it: point positions, rectangle corners in order and
    // triangle vertices in order.
    std::vector<Eigen::Vector3d> m_Points;
    std::vector<std::array<Eigen::Vector3d, 4>> m_Rectangles;
    std::vector<std::array<Eigen::Vector3d, 3>> m_Triangles;
};

} // namespace talv::targets
