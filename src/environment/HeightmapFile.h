#pragma once

// Height-map files: a regular x-y grid of heights (m, positive up) with its coordinates, in a plain
// text form (".txt") or an HDF5 form (".h5", ".hdf5"). In both forms the data rows run from the
// largest y down to the smallest, while the coordinate lists are stored increasing.

#include <Eigen/Core>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace H5
{
class H5File;
}

namespace talv
{

// What a height-map reader returns. Matrix row r holds the r-th data row of the file, which belongs
// to the y coordinate of index nY - 1 - r.
struct HeightmapData
{
    Eigen::VectorXd xCoords;
    Eigen::VectorXd yCoords;
    Eigen::MatrixXd heights; // yCoords.size() rows by xCoords.size() columns
    bool isDepth{false};     // heights hold depths (positive down)
    double depthRef{0.0};    // reference depth used with isDepth
};

// Largest number of heights (and of coordinates) a height-map file may declare.
inline constexpr std::uint64_t kMaxHeightmapCells = std::uint64_t{1} << 28;
// Largest magnitude of a coordinate and of a height, m.
inline constexpr double kMaxHeightmapCoordinate = 1e9;
inline constexpr double kMaxHeightmapHeight = 1e6;

// Checks the values of a record: coordinates finite, within kMaxHeightmapCoordinate, increasing and
// evenly spaced (the grid is rebuilt from the first two of each list), heights finite and within
// kMaxHeightmapHeight. Logs an error naming the source otherwise.
bool CheckHeightmapValues(const HeightmapData& data, const std::string& source, const std::string& key = {});

// Identifier dataset "/ID" of an HDF5 height map.
inline constexpr const char* kHeightmapId = "TALVORIN Simple Bathymetry";

// Read or write by the file-name extension (".txt", ".h5", ".hdf5", any letter case). Each refusal of a
// file read names `key`, the key that named it, when given.
std::optional<HeightmapData> HeightmapReader(const std::string& file, const std::string& key = {});
// heights: nX * nY values, x fastest, y increasing (entry ix + iy * nX).
bool HeightmapWriter(const Eigen::VectorXd& xCoords, const Eigen::VectorXd& yCoords,
                     const std::vector<float>& heights, const std::string& file);

std::optional<HeightmapData> HeightmapReaderText(const std::string& file, const std::string& key = {});
bool HeightmapWriterText(const Eigen::VectorXd& xCoords, const Eigen::VectorXd& yCoords,
                         const std::vector<float>& heights, const std::string& file);

std::optional<HeightmapData> HeightmapReaderHDF5(const std::string& file, const std::string& key = {});
bool HeightmapWriterHDF5(const Eigen::VectorXd& xCoords, const Eigen::VectorXd& yCoords,
                         const std::vector<float>& heights, const std::string& file);

bool HeightmapHdf5CheckId(const H5::H5File& file, const std::string& key = {});
// Reads a floating-point dataset at the root as Eigen::VectorXd (all elements in order) or
// Eigen::MatrixXd (a rank-2 dataset, element (r, c) = dataset [r][c]); an empty result, with an
// error logged, for any other type or rank.
template <typename T>
T ReadHeightmapDataHDF5(const H5::H5File& file, const std::string& name, const std::string& key = {});
template <>
Eigen::VectorXd ReadHeightmapDataHDF5<Eigen::VectorXd>(const H5::H5File& file, const std::string& name,
                                                       const std::string& key);
template <>
Eigen::MatrixXd ReadHeightmapDataHDF5<Eigen::MatrixXd>(const H5::H5File& file, const std::string& name,
                                                       const std::string& key);

// True when heights has nX * nY entries and nX and nY are both at least 2.
bool DimsMatch(const Eigen::VectorXd& xCoords, const Eigen::VectorXd& yCoords,
               const std::vector<float>& heights);

// The text writer with the name of the reporting part ("Bathymetry", "Altimetry") in its
// messages; the caller has checked the dimensions.
bool WriteHeightmapTextAs(const Eigen::VectorXd& xCoords, const Eigen::VectorXd& yCoords,
                          const std::vector<float>& heights, const std::string& file, const char* part);

namespace math
{
// count values start + i * step, i from 0.
Eigen::VectorXd linspaceStepLenEig(double start, double step, int count);
} // namespace math

} // namespace talv
