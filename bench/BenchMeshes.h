#pragma once
// Meshes shared by the benchmarks.

#include "targets/Triangle.h"

#include <Eigen/Core>

#include <cmath>
#include <numbers>
#include <vector>

namespace talv::bench
{

// A sphere about the origin on an nLon x nLat latitude-longitude grid: 2 nLon nLat triangles, wound so
// that their normals point outward.
inline std::vector<targets::Triangle> LatLongSphere(double radius, int nLon, int nLat)
{
    auto p = [&](int i, int j)
    {
        const double theta = std::numbers::pi * i / nLat;
        const double phi = 2.0 * std::numbers::pi * j / nLon;
        return Eigen::Vector3d(radius * std::sin(theta) * std::cos(phi),
                               radius * std::sin(theta) * std::sin(phi), radius * std::cos(theta));
    };
    std::vector<targets::Triangle> tris;
    tris.reserve(std::size_t(2) * std::size_t(nLon) * std::size_t(nLat));
    for (int i = 0; i < nLat; ++i)
        for (int j = 0; j < nLon; ++j)
        {
            tris.emplace_back(p(i, j), p(i + 1, j + 1), p(i + 1, j));
            tris.emplace_back(p(i, j), p(i, j + 1), p(i + 1, j + 1));
        }
    return tris;
}

} // namespace talv::bench
