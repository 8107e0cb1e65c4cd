#pragma once

// The sea floor from a user height map: a height-map file (text or HDF5) or a HeightMap handed over
// through the programming interface. The map's own grid becomes the sea-floor grid, optionally
// resampled first onto the steps set with SetResolution.

#include "environment/Bathymetry.h"
#include "environment/HeightmapFile.h"

#include <cstdint>

namespace talv
{

// Description of a programming-interface height map.
struct talvHeightmap
{
    double x0{0.0}; // first x coordinate, m
    double y0{0.0}; // first y coordinate, m
    double dx{0.0}; // x step, m
    double dy{0.0}; // y step, m
    std::uint32_t nx{0};
    std::uint32_t ny{0};
};

// A height map held in memory; row r of the heights belongs to the (ny - 1 - r)-th y coordinate.
class HeightMap
{
public:
    // Takes the heights when the matrix is ny rows by nx columns; otherwise logs an error and
    // changes nothing.
    bool Load(const talvHeightmap& desc, const Eigen::MatrixXd& heights);
    explicit operator bool() const { return m_bLoaded; }
    explicit operator HeightmapData() const;

private:
    bool m_bLoaded{false};
    std::int32_t m_NumX{0};
    std::int32_t m_NumY{0};
    double m_X0{0.0};
    double m_Y0{0.0};
    double m_Dx{0.0};
    double m_Dy{0.0};
    Eigen::MatrixXd m_Heights;
};

class BathymetryUser : public Bathymetry
{
public:
    std::string Name() const override { return "User-defined"; }

    bool ReadFile(const std::string& file, bool resample, const std::string& key = {});
    bool SetHeightmap(const HeightMap* map);
    // Adopts a height map: it must hold at least two x and two y coordinates with positive steps
    // and a heights matrix of one row per y and one column per x coordinate.
    bool UseData(HeightmapData data, bool resample);
    bool Generate() override;
    bool UpdateWorldCoords() override;
    std::tuple<std::vector<double>, std::vector<double>, Eigen::MatrixXd> GetUniformGrid() const override;
    int DetermineFileType(const std::string& file) const;

    // The keys that gave the steps of SetResolution, named when resampling onto them is refused.
    std::string m_ResolutionKeys;
    bool m_bIsDepth{false}; // the adopted map held depths (positive down)
    double m_DepthRef{0.0}; // reference depth turning such depths into relative heights
};

// Resamples the record in place onto the steps dx and dy (nothing happens when its steps already
// match within a relative 1e-6). False when the record cannot be resampled.
bool ResampleBathy(HeightmapData& data, double dx, double dy);

namespace math
{
// start, start + step, ... up to the first value not below end; empty when start > end or
// step <= 0.
std::vector<double> linspaceStep(double start, double step, double end);
} // namespace math

} // namespace talv
