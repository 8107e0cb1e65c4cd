/*
 * Turns three checked edge lengths into a closed box surface with two triangles per face. SetDims
 * stores the lengths and InitMesh reads them, so new dimensions appear only in a mesh built after
 * the call.
 */
#include "targets/TargetBox.h"

#include "core/Logger.h"

#include <cmath>
#include <utility>

namespace talv::targets
{

TargetBox::TargetBox()
{
    m_Name = "Box";
    m_bUseTris = true;
}

TargetBox::~TargetBox() = default;

bool TargetBox::SetDims(const Length& width, const Length& height, const Length& depth)
{
    const std::pair<double, const char*> sizes[] = {
        {width.m(), "width"}, {height.m(), "height"}, {depth.m(), "depth"}};
    // All three values are tested before any is stored, so a refused call keeps the previous box.
    for (const auto& [v, key] : sizes)
    {
        if (!(v > 0.0) || !std::isfinite(v))
        {
            LogErrorFmt("Box dimensions must all be positive ({} m given){}", v, KeyNote(key));
            return false;
        }
    }
    m_Width = width.m();
    m_Height = height.m();
    m_Depth = depth.m();
    return true;
}

void TargetBox::Dims(Length& width, Length& height, Length& depth) const
{
    width = Length(m_Width);
    height = Length(m_Height);
    depth = Length(m_Depth);
}

bool TargetBox::InitMesh()
{
    // Height runs along z and depth along y: width 2, height 4, depth 1 puts corners at x = ±1, y
    // = ±0.5, z = ±2.
    const double x = m_Width / 2.0;
    const double y = m_Depth / 2.0;
    const double z = m_Height / 2.0;
    // A corner by its three signs.
    auto c = [&](int sx, int sy, int sz) { return Vector3d(sx * x, sy * y, sz * z); };
    // Vertex order sets the outward side. With half sizes of 1, the first triangle's edges (2,0,0)
    // and (2,0,2) have the cross product (0,-4,0), pointing out of the y = -d/2 face.
    const std::vector<Triangle> triangles{
        Triangle(c(-1, -1, -1), c(1, -1, -1), c(1, -1, 1)),  // y = -d/2
        Triangle(c(-1, -1, -1), c(1, -1, 1), c(-1, -1, 1)),  //
        Triangle(c(1, 1, -1), c(-1, 1, -1), c(-1, 1, 1)),    // y = +d/2
        Triangle(c(1, 1, -1), c(-1, 1, 1), c(1, 1, 1)),      //
        Triangle(c(-1, -1, 1), c(1, -1, 1), c(1, 1, 1)),     // z = +h/2
        Triangle(c(-1, -1, 1), c(1, 1, 1), c(-1, 1, 1)),     //
        Triangle(c(-1, -1, -1), c(1, 1, -1), c(1, -1, -1)),  // z = -h/2
        Triangle(c(-1, -1, -1), c(-1, 1, -1), c(1, 1, -1)),  //
        Triangle(c(-1, -1, -1), c(-1, -1, 1), c(-1, 1, -1)), // x = -w/2
        Triangle(c(-1, -1, 1), c(-1, 1, 1), c(-1, 1, -1)),   //
        Triangle(c(1, -1, -1), c(1, 1, -1), c(1, 1, 1)),     // x = +w/2
        Triangle(c(1, -1, -1), c(1, 1, 1), c(1, -1, 1)),     //
    };
    return SetTriangles(triangles);
}

} // namespace talv::targets
