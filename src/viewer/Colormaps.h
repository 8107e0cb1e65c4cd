#pragma once
// The colour-map registry: 22 built-in maps of 256 entries, each also selectable reversed by
// appending " inverted", custom maps read once from the "colormaps" folder of the resources, maps
// installed at run time, and the conversion of values into RGBA bytes through a named map. Names
// are matched without regard to ASCII letter case.

#include "viewer/Colors.h"

#include <Eigen/Core>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talv::gui
{

/// One registered map: its name, its colours (entry 0 for the lowest value) and whether the
/// conversion with limits stretches the clamped data to [0, 1] before the lookup.
template <typename T> struct NamedColormap
{
    std::string name;
    std::vector<T> colours;
    bool normalise{true};
};

/// The map of that name, copied; gray for an unknown name (reversed when the name ends in
/// "inverted").
std::vector<mRGB> GetColormap(const std::string& name);
/// The 22 built-in names, then the custom maps' names in their order.
std::vector<std::string> GetColormapNames();
/// GetColormap with alpha 1.
std::vector<mRGBA> GetColormapRGBA(const std::string& name);
/// The entry that `value` selects, each component times 255.
mRGB GetColor(double value, const std::vector<mRGB>& colormap);
/// False when the name is exactly one of GetColormapNames; otherwise appends the map.
bool InstallColormap(const std::string& name, const std::vector<mRGB>& colours, const bool& normalise);
/// Loads the custom folder once per process; later calls do nothing.
void TryLoadCustomColormaps();
/// Reads one custom colour-map file; a file that is not a valid map is logged by name and skipped.
void TryLoadNamedColormap(const std::string& path);
/// A custom map from the text of its file; nothing, after an error naming `source`, when the text is
/// not JSON or lacks a "name" string or a "data" list. Entries that are not three finite numbers are
/// skipped.
std::optional<NamedColormap<mRGB>> ParseColormap(const std::string& text, const std::string& source);
/// The registered custom maps (tests and the name list).
const std::vector<NamedColormap<mRGB>>& CustomColormaps();

/// Index of the entry a value selects in a map of `count` entries: 0 below 0 or for a value that
/// is not a number, the last above 1, otherwise trunc(v (count - 1)).
std::size_t ColormapIndex(double value, std::size_t count);

/// RGBA bytes, pixel (i, j) at (i cols + j) 4: the matrix normalised by its own minimum and
/// maximum, looked up in the named map, alpha 255.
std::vector<std::uint8_t> ConvertToImageData(const Eigen::MatrixXf& m, const std::string& name);
std::vector<std::uint8_t> ConvertToImageData(const Eigen::MatrixXd& m, const std::string& name);
/// The values, row after row, as a height x width matrix; empty after an error when the sizes
/// do not match.
std::vector<std::uint8_t> ConvertToImageData(const std::vector<double>& values, unsigned width,
                                             unsigned height, const std::string& name);
/// Values clamped to [min, max], stretched unless the map says not to, alpha 0 where the input
/// equals `transparent`. Empty after an error when min is not below max.
std::vector<std::uint8_t> ConvertToImageData(const Eigen::MatrixXf& m, const std::string& name, float min,
                                             float max, float transparent);
std::vector<std::uint8_t> ConvertToImageData(const Eigen::MatrixXd& m, const std::string& name, double min,
                                             double max, double transparent);
template <typename Matrix, typename Scalar>
std::vector<std::uint8_t> ConvertToImageDataT(const Matrix& m, const std::string& name, Scalar min,
                                              Scalar max, Scalar transparent);

} // namespace talv::gui
