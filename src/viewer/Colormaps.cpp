#include "viewer/Colormaps.h"

#include "core/Files.h"
#include "core/Logger.h"
#include "core/Resources.h"
#include "core/StringUtilities.h"
#include "numerics/ConvenienceEigen.h"
#include "viewer/ColormapTables.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>

namespace talv::gui
{

namespace
{

struct SBuiltin
{
    const char* m_Name;
    const float (*m_Table)[3];
};

// Selectable names in the order GetColormapNames lists them ("grey" is an alias of "gray").
constexpr SBuiltin kBuiltins[] = {
    {"acton", colormap_acton},
    {"batlow", colormap_batlow},
    {"bone", colormap_bone},
    {"broc", colormap_broc},
    {"cividis", colormap_cividis},
    {"copper", colormap_copper},
    {"gray", colormap_gray},
    {"green", colormap_green},
    {"hot", colormap_hot},
    {"inferno", colormap_inferno},
    {"magma", colormap_magma},
    {"ocean", colormap_ocean},
    {"ocean deep", colormap_cmoceandeep},
    {"oslo", colormap_oslo},
    {"penn state", colormap_pennstate_blue},
    {"penn state yellow", colormap_pennstate_yellow},
    {"pink", colormap_pink},
    {"plasma", colormap_plasma},
    {"sepia", colormap_sepia},
    {"turbo", colormap_turbo},
    {"vik", colormap_vik},
    {"viridis", colormap_viridis},
};

constexpr const char* kInverted = " inverted";

// The custom maps and their loaded flag. The lock keeps a request on the viewer thread and one
// on the main thread from loading or appending at once.
std::mutex& CustomMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<NamedColormap<mRGB>>& CustomList()
{
    static std::vector<NamedColormap<mRGB>> list;
    return list;
}

bool& CustomLoaded()
{
    static bool loaded = false;
    return loaded;
}

std::vector<mRGB> FromTable(const float (*table)[3])
{
    std::vector<mRGB> out(256);
    for (std::size_t i = 0; i < 256; ++i)
        out[i] = mRGB{table[i][0], table[i][1], table[i][2]};
    return out;
}

const float (*FindBuiltin(const std::string& name))[3]
{
    for (const SBuiltin& builtin : kBuiltins)
    {
        const std::string base = builtin.m_Name;
        if (CaseInsStringCompare(name, base) || CaseInsStringCompare(name, base + kInverted))
            return builtin.m_Table;
    }
    if (CaseInsStringCompare(name, "grey") || CaseInsStringCompare(name, std::string("grey") + kInverted))
        return colormap_gray;
    return nullptr;
}

// c 255 rounded to the nearest whole number, taken modulo 256; a product beyond the int range gives
// 0. Rounding keeps a table entry's last printed digit from moving the byte: gray's entry i is
// stored as i/255 to six digits, and truncating gave i - 1 for about half of them.
std::uint8_t ColourByte(float c)
{
    const double v = std::round(static_cast<double>(c) * 255.0);
    if (!(std::abs(v) < 2147483648.0))
        return 0;
    return static_cast<std::uint8_t>(static_cast<int>(v) & 0xff);
}

// One custom map file: nothing for a file that cannot be opened (silently) or is not a valid map
// (logged by name).
std::optional<NamedColormap<mRGB>> ReadColormapFile(const std::string& path)
{
    ReadStream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return ParseColormap(text.str(), path);
}

// Loads the folder with the lock held.
void LoadCustomLocked()
{
    if (CustomLoaded())
        return;
    CustomLoaded() = true;
    LocateResourceFolder();
    const std::string folder = AppendFileToFolder(ResourceFolder(), "colormaps");
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return;
    std::vector<std::string> files;
    try
    {
        files = ListFilenames(folder, ".*\\.json$");
    }
    catch (const std::filesystem::filesystem_error& e)
    {
        LogWarningFmt("Colour maps - Could not list {}: {}", folder, e.what());
        return;
    }
    for (const std::string& file : files)
        if (auto map = ReadColormapFile(file))
            CustomList().push_back(std::move(*map));
}

} // namespace

std::optional<NamedColormap<mRGB>> ParseColormap(const std::string& text, const std::string& source)
{
    NamedColormap<mRGB> map;
    try
    {
        const nlohmann::json doc = nlohmann::json::parse(text);
        if (!doc.is_object() || !doc.contains("name") || !doc.contains("data") || !doc["name"].is_string() ||
            !(doc["data"].is_array() || doc["data"].is_object()))
        {
            LogWarningFmt("Colour maps - {} must hold a \"name\" string and a \"data\" list; skipped",
                          source);
            return std::nullopt;
        }
        map.name = doc["name"].get<std::string>();
        const auto representable = [](const nlohmann::json& v)
        {
            if (!v.is_number())
                return false;
            const double d = v.get<double>();
            return std::isfinite(d) && std::abs(d) <= std::numeric_limits<float>::max();
        };
        for (const auto& element : doc["data"])
        {
            if (!element.is_array() || element.size() != 3 ||
                !std::all_of(element.begin(), element.end(), representable))
                continue;
            map.colours.push_back(mRGB{static_cast<float>(element[0].get<double>()),
                                       static_cast<float>(element[1].get<double>()),
                                       static_cast<float>(element[2].get<double>())});
        }
    }
    catch (const nlohmann::json::exception& e)
    {
        LogWarningFmt("Colour maps - {} is not a valid colour map ({}); skipped", source, e.what());
        return std::nullopt;
    }
    map.normalise = true;
    return map;
}

std::size_t ColormapIndex(double value, std::size_t count)
{
    if (count == 0 || std::isnan(value) || value < 0.0)
        return 0;
    if (value > 1.0)
        return count - 1;
    return std::min(count - 1, static_cast<std::size_t>(value * static_cast<double>(count - 1)));
}

void TryLoadCustomColormaps()
{
    const std::lock_guard lock(CustomMutex());
    LoadCustomLocked();
}

void TryLoadNamedColormap(const std::string& path)
{
    auto map = ReadColormapFile(path);
    if (!map)
        return;
    const std::lock_guard lock(CustomMutex());
    CustomList().push_back(std::move(*map));
}

const std::vector<NamedColormap<mRGB>>& CustomColormaps()
{
    return CustomList();
}

std::vector<mRGB> GetColormap(const std::string& name)
{
    const std::lock_guard lock(CustomMutex());
    LoadCustomLocked();
    std::vector<mRGB> result;
    if (const auto* table = FindBuiltin(name))
    {
        result = FromTable(table);
    }
    else
    {
        for (const auto& custom : CustomList())
            if (CaseInsStringCompare(custom.name, name))
                result = custom.colours;
    }
    if (result.empty())
        result = FromTable(colormap_gray);
    const std::string suffix = "inverted";
    if (name.size() > suffix.size() && CaseInsStringCompare(name.substr(name.size() - suffix.size()), suffix))
        std::reverse(result.begin(), result.end());
    return result;
}

std::vector<std::string> GetColormapNames()
{
    const std::lock_guard lock(CustomMutex());
    LoadCustomLocked();
    std::vector<std::string> names;
    for (const SBuiltin& builtin : kBuiltins)
        names.emplace_back(builtin.m_Name);
    for (const auto& custom : CustomList())
        names.push_back(custom.name);
    return names;
}

std::vector<mRGBA> GetColormapRGBA(const std::string& name)
{
    std::vector<mRGBA> out;
    for (const mRGB& c : GetColormap(name))
        out.push_back(mRGBA{c.r, c.g, c.b, 1.0f});
    return out;
}

mRGB GetColor(double value, const std::vector<mRGB>& colormap)
{
    if (colormap.empty())
        return {};
    const mRGB& c = colormap[ColormapIndex(value, colormap.size())];
    return mRGB{c.r * 255.0f, c.g * 255.0f, c.b * 255.0f};
}

bool InstallColormap(const std::string& name, const std::vector<mRGB>& colours, const bool& normalise)
{
    const auto names = GetColormapNames();
    if (std::find(names.begin(), names.end(), name) != names.end())
        return false;
    const std::lock_guard lock(CustomMutex());
    CustomList().push_back(NamedColormap<mRGB>{name, colours, normalise});
    return true;
}

namespace
{

// Looks every pixel up in the map in one parallel pass over the columns: `value(i, j)` gives the
// value scaled to [0, 1], `alpha(i, j)` the opacity. The map's bytes are worked out once.
template <typename Value, typename Alpha>
std::vector<std::uint8_t> LookUp(Eigen::Index rows, Eigen::Index cols, const std::vector<mRGB>& map,
                                 Value value, Alpha alpha)
{
    std::vector<std::uint8_t> out(static_cast<std::size_t>(rows * cols) * 4, 0);
    if (map.empty())
        return out;
    std::vector<std::array<std::uint8_t, 3>> bytes(map.size());
    for (std::size_t k = 0; k < map.size(); ++k)
        bytes[k] = {ColourByte(map[k].r), ColourByte(map[k].g), ColourByte(map[k].b)};
    // Blocks of columns: the values are read down the columns and the pixels written along the
    // rows, both a few cache lines at a time.
    constexpr Eigen::Index kBlock = 64;
    const Eigen::Index blocks = (cols + kBlock - 1) / kBlock;
#pragma omp parallel for schedule(static)
    for (Eigen::Index b = 0; b < blocks; ++b)
    {
        const Eigen::Index j0 = b * kBlock;
        const Eigen::Index j1 = std::min(cols, j0 + kBlock);
        for (Eigen::Index i = 0; i < rows; ++i)
        {
            std::uint8_t* px = out.data() + static_cast<std::size_t>(i * cols + j0) * 4;
            for (Eigen::Index j = j0; j < j1; ++j, px += 4)
            {
                const auto& c = bytes[ColormapIndex(value(i, j), bytes.size())];
                px[0] = c[0];
                px[1] = c[1];
                px[2] = c[2];
                px[3] = alpha(i, j);
            }
        }
    }
    return out;
}

// Smallest and largest value of f over the matrix, values that are not numbers left out.
template <typename F> std::pair<double, double> Limits(Eigen::Index rows, Eigen::Index cols, F f)
{
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
#pragma omp parallel for schedule(static) reduction(min : lo) reduction(max : hi)
    for (Eigen::Index j = 0; j < cols; ++j)
        for (Eigen::Index i = 0; i < rows; ++i)
        {
            const double v = f(i, j);
            if (v < lo)
                lo = v;
            if (v > hi)
                hi = v;
        }
    return {lo, hi};
}

} // namespace

std::vector<std::uint8_t> ConvertToImageData(const Eigen::MatrixXd& m, const std::string& name)
{
    // Stretched by the matrix's own limits; a matrix of equal values gives values that are not
    // numbers, which take entry 0.
    // Plain names, not a structured binding: clang 14 cannot capture a binding in a lambda.
    const std::pair<double, double> limits =
        Limits(m.rows(), m.cols(), [&m](Eigen::Index i, Eigen::Index j) { return m(i, j); });
    const double lo = limits.first;
    const double range = limits.second - lo;
    return LookUp(
        m.rows(), m.cols(), GetColormap(name),
        [&m, lo, range](Eigen::Index i, Eigen::Index j) { return (m(i, j) - lo) / range; },
        [](Eigen::Index, Eigen::Index) { return std::uint8_t{255}; });
}

std::vector<std::uint8_t> ConvertToImageData(const Eigen::MatrixXf& m, const std::string& name)
{
    return ConvertToImageData(math::convertMatDouble(m), name);
}

std::vector<std::uint8_t> ConvertToImageData(const std::vector<double>& values, unsigned width,
                                             unsigned height, const std::string& name)
{
    if (static_cast<std::uint64_t>(width) * height != values.size())
    {
        LogErrorFmt("Debug to image file - Width and height dimensions do not match up with data");
        return {};
    }
    return ConvertToImageData(math::convertVec(values, height, width), name);
}

template <typename Matrix, typename Scalar>
std::vector<std::uint8_t> ConvertToImageDataT(const Matrix& m, const std::string& name, Scalar min,
                                              Scalar max, Scalar transparent)
{
    if (!(min < max))
    {
        LogErrorFmt("Converting to image data - min val must be less than max val");
        return {};
    }
    bool normalise = true;
    {
        const std::lock_guard lock(CustomMutex());
        for (const auto& custom : CustomList())
            if (custom.name == name)
                normalise = custom.normalise;
    }
    // Clamp, stretch by the clamped data's own range (unless the map says not to, or the range is
    // 1e-15 or less) and look up, in one pass once the range is known.
    const auto clamped = [&m, min, max](Eigen::Index i, Eigen::Index j)
    { return static_cast<double>(std::clamp(m(i, j), min, max)); };
    auto [lo, hi] = Limits(m.rows(), m.cols(), clamped);
    const bool stretch = normalise && hi - lo > 1e-15;
    const double range = stretch ? hi - lo : 1.0;
    const double offset = stretch ? lo : 0.0;
    return LookUp(
        m.rows(), m.cols(), GetColormap(name),
        [&clamped, offset, range](Eigen::Index i, Eigen::Index j)
        { return (clamped(i, j) - offset) / range; },
        [&m, transparent](Eigen::Index i, Eigen::Index j)
        { return m(i, j) == transparent ? std::uint8_t{0} : std::uint8_t{255}; });
}

template std::vector<std::uint8_t>
ConvertToImageDataT<Eigen::MatrixXf, float>(const Eigen::MatrixXf&, const std::string&, float, float, float);
template std::vector<std::uint8_t> ConvertToImageDataT<Eigen::MatrixXd, double>(const Eigen::MatrixXd&,
                                                                                const std::string&, double,
                                                                                double, double);

std::vector<std::uint8_t> ConvertToImageData(const Eigen::MatrixXf& m, const std::string& name, float min,
                                             float max, float transparent)
{
    return ConvertToImageDataT(m, name, min, max, transparent);
}

std::vector<std::uint8_t> ConvertToImageData(const Eigen::MatrixXd& m, const std::string& name, double min,
                                             double max, double transparent)
{
    return ConvertToImageDataT(m, name, min, max, transparent);
}

} // namespace talv::gui
