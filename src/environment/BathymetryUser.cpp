/*
 * Turns a height map from a file or from memory into a sea floor. Both sources end in UseData,
 * which checks the map, resamples it if asked, sizes the grid and copies the values in with the
 * rows turned round. Generate comes after that and derives the missing half: depths from heights,
 * or heights from depths when the map holds depths. Resampling uses the steps already stored in
 * the grid, so they have to be set before the file is read.
 */
#include "environment/BathymetryUser.h"

#include "core/DataFile.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "numerics/Interpolate2D.h"
#include "numerics/Linspace.h"

#include <cmath>

namespace talv
{

bool HeightMap::Load(const talvHeightmap& desc, const Eigen::MatrixXd& heights)
{
    // Columns run along x and rows along y. A mismatch returns before any member changes, so an
    // earlier map survives.
    if (heights.cols() != Eigen::Index(desc.nx) || heights.rows() != Eigen::Index(desc.ny))
    {
        LogErrorFmt("Inconsistent heightmap parameters");
        return false;
    }
    m_Heights = heights;
    m_bLoaded = true;
    m_NumX = static_cast<std::int32_t>(desc.nx);
    m_NumY = static_cast<std::int32_t>(desc.ny);
    m_X0 = desc.x0;
    m_Y0 = desc.y0;
    m_Dx = desc.dx;
    m_Dy = desc.dy;
    return true;
}

HeightMap::operator HeightmapData() const
{
    HeightmapData data;
    // The last coordinate lies nx - 1 steps from the first: x0 = 0, dx = 5 and 4 columns give 0,
    // 5, 10, 15.
    const std::vector<double> xs = math::linspace(m_X0, m_X0 + (m_NumX - 1) * m_Dx, m_NumX);
    const std::vector<double> ys = math::linspace(m_Y0, m_Y0 + (m_NumY - 1) * m_Dy, m_NumY);
    data.xCoords = Eigen::Map<const Eigen::VectorXd>(xs.data(), Eigen::Index(xs.size()));
    data.yCoords = Eigen::Map<const Eigen::VectorXd>(ys.data(), Eigen::Index(ys.size()));
    data.heights = m_Heights;
    // A map from memory is taken as relative heights, so the nominal depth applies to it.
    data.isDepth = false;
    data.depthRef = 0.0;
    return data;
}

namespace math
{
std::vector<double> linspaceStep(double start, double step, double end)
{
    if (start > end || !(step > 0.0))
    {
        return {};
    }
    if (start == end)
    {
        return {start};
    }
    // Rounding up means the last value can pass end: from 0 to 10 in steps of 3 gives 5 values, 0,
    // 3, 6, 9 and 12. ResampledCoords trims that.
    const auto n = static_cast<std::size_t>(std::ceil((end - start) / step)) + 1;
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        v[i] = start + double(i) * step;
    }
    return v;
}
} // namespace math

namespace
{
bool StepsMatch(double a, double b)
{
    // The last test compares the difference with the mean of the two steps: 10 and 10.000005
    // differ by 5e-7 of the mean and count as equal.
    return a == b || std::abs(a + b) < 1e-10 || std::abs((b - a) / ((a + b) / 2.0)) <= 1e-6;
}

// New coordinates from the first old one in steps of step, not beyond the last old one. A value a
// rounding error beyond the last old coordinate is pulled back onto it rather than dropped.
Eigen::VectorXd ResampledCoords(const Eigen::VectorXd& old, double step)
{
    const double last = old[old.size() - 1];
    std::vector<double> v = math::linspaceStep(old[0], step, last);
    if (!v.empty() && v.back() > last)
    {
        // With step 0.1 and last 0.3 the final value comes out as 0.30000000000000004 and is set
        // to 0.3. With step 3 and last 10 it is 12, which is dropped, so the grid ends at 9.
        if (v.back() - last <= 1e-9 * step)
        {
            v.back() = last;
        }
        else
        {
            v.pop_back();
        }
    }
    // The return type owns its data, so the values are copied out before v is destroyed.
    return Eigen::Map<const Eigen::VectorXd>(v.data(), Eigen::Index(v.size()));
}
} // namespace

bool ResampleBathy(HeightmapData& data, double dx, double dy)
{
    if (data.xCoords.size() < 2 || data.yCoords.size() < 2)
    {
        return false;
    }
    const double cx = data.xCoords[1] - data.xCoords[0];
    const double cy = data.yCoords[1] - data.yCoords[0];
    // Matching steps leave the data untouched and avoid needless interpolation. The old spacing is
    // judged from the first two coordinates only.
    if (StepsMatch(cx, dx) && StepsMatch(cy, dy))
    {
        return true;
    }
    const Eigen::VectorXd xs = ResampledCoords(data.xCoords, dx);
    const Eigen::VectorXd ys = ResampledCoords(data.yCoords, dy);
    // Happens when a step is longer than the map's extent, since only the first coordinate is then
    // left.
    if (xs.size() < 2 || ys.size() < 2)
    {
        LogErrorFmt("User bathymetry - Resampling steps {} and {} leave fewer than two samples", dx, dy);
        return false;
    }
    // The rows of a height map run from the largest y down; interpolation wants y increasing, so
    // the rows are turned round for it and back afterwards. The new grid may end short of the old
    // one, so interpolating the stored order directly would shift the map in y.
    const Eigen::MatrixXd up = data.heights.colwise().reverse();
    const Eigen::MatrixXd resampled = math::InterpolateBilinear2D(up, data.xCoords, data.yCoords, xs, ys);
    if (resampled.rows() != ys.size() || resampled.cols() != xs.size())
    {
        LogErrorFmt("User bathymetry - Resampling failed");
        return false;
    }
    // Restores the largest-y-first row order that UseData expects when it copies.
    data.heights = resampled.colwise().reverse();
    data.xCoords = xs;
    data.yCoords = ys;
    return true;
}

bool BathymetryUser::ReadFile(const std::string& file, bool resample, const std::string& key)
{
    if (!FileExists(file))
    {
        LogErrorFmt("Bathymetry file {} does not exist{}", file, KeyNote(key));
        return false;
    }
    LogEntryFmt("Reading user bathymetry file {}", file);
    std::optional<HeightmapData> data = HeightmapReader(file, key);
    if (!data)
    {
        return false;
    }
    return UseData(std::move(*data), resample);
}

bool BathymetryUser::SetHeightmap(const HeightMap* map)
{
    if (map == nullptr)
    {
        LogErrorFmt("User bathymetry - No bathymetry specified");
        return false;
    }
    // A map from memory keeps its own spacing.
    return UseData(static_cast<HeightmapData>(*map), false);
}

// Takes the map by value because resampling rewrites it. The object itself is unchanged until
// SetDimensions, so a map refused by the checks before it leaves the previous floor in place.
bool BathymetryUser::UseData(HeightmapData data, bool resample)
{
    const auto nX = data.xCoords.size();
    const auto nY = data.yCoords.size();
    if (nX < 2 || nY < 2)
    {
        LogErrorFmt(
            "User bathymetry - Height map needs at least two x and two y coordinates ({} and {} given)", nX,
            nY);
        return false;
    }
    const double dx = data.xCoords[1] - data.xCoords[0];
    const double dy = data.yCoords[1] - data.yCoords[0];
    // Needs both axes increasing, and refuses NaN steps too. Only the first two coordinates of
    // each axis are looked at.
    if (!(dx > 0.0) || !(dy > 0.0))
    {
        LogErrorFmt("User bathymetry - Height map steps must be > 0 ({} and {} given)", dx, dy);
        return false;
    }
    if (data.heights.rows() != nY || data.heights.cols() != nX)
    {
        LogErrorFmt("User bathymetry - Height map of {} x {} values does not match {} x {} coordinates",
                    data.heights.cols(), data.heights.rows(), nX, nY);
        return false;
    }
    if (!CheckHeightmapValues(data, "user bathymetry"))
    {
        return false;
    }
    if (resample)
    {
        // The resampled map is held to what a map file may hold, before anything is allocated.
        const double nx = std::floor((data.xCoords[nX - 1] - data.xCoords[0]) / m_Grid.dx) + 1.0;
        const double ny = std::floor((data.yCoords[nY - 1] - data.yCoords[0]) / m_Grid.dy) + 1.0;
        // The counts are kept as doubles so that a tiny step cannot overflow them: 1000 m in steps
        // of 0.5 gives 2001. The negated test also refuses a NaN product.
        if (!(nx * ny <= static_cast<double>(kMaxHeightmapCells)))
        {
            LogErrorFmt("User bathymetry - Resampling the map in steps of {} and {} m gives {} x {} samples; at "
                        "most {}{}",
                        m_Grid.dx, m_Grid.dy, CountText(nx), CountText(ny),
                        CountText(static_cast<double>(kMaxHeightmapCells)), KeyNote(m_ResolutionKeys));
            return false;
        }
        if (!ResampleBathy(data, m_Grid.dx, m_Grid.dy))
        {
            return false;
        }
    }
    const auto newNX = data.xCoords.size();
    const auto newNY = data.yCoords.size();
    // Must come before the copy, since it sizes both m_Z and m_RelHeight. The steps now come from
    // the map itself and replace those used for resampling.
    if (!SetDimensions(static_cast<unsigned>(newNX), static_cast<unsigned>(newNY),
                       data.xCoords[1] - data.xCoords[0], data.yCoords[1] - data.yCoords[0], data.xCoords[0],
                       data.yCoords[0]))
    {
        return false;
    }
    // Only one of the two arrays is filled here; UpdateWorldCoords derives the other during
    // Generate.
    std::vector<float>& target = data.isDepth ? m_Z : m_RelHeight;
    for (Eigen::Index k = 0; k < newNY; ++k)
    {
        for (Eigen::Index ix = 0; ix < newNX; ++ix)
        {
            // Map rows start at the largest y and the grid at the smallest: with 3 rows, k = 0
            // reads row 2 and k = 2 reads row 0.
            target[std::size_t(ix + k * newNX)] = static_cast<float>(data.heights(newNY - 1 - k, ix));
        }
    }
    m_bInitialised = true;
    m_bIsDepth = data.isDepth;
    if (m_bIsDepth)
    {
        m_DepthRef = data.depthRef;
    }
    return true;
}

bool BathymetryUser::Generate()
{
    // The heights are sized with the grid even when the map holds depths, so this test serves both
    // forms.
    if (m_RelHeight.empty())
    {
        LogErrorFmt("User bathymetry - No bathymetry specified");
        return false;
    }
    return DefaultGen(false);
}

bool BathymetryUser::UpdateWorldCoords()
{
    // A depth map keeps its own reference: with 40, a stored depth of 38 gives h = 2, and calling
    // SetDepth later changes neither value. A height map follows the nominal depth as in the base
    // class.
    const float d = static_cast<float>(m_bIsDepth ? m_DepthRef : m_Depth);
    const std::size_t n = std::min(m_RelHeight.size(), m_Z.size());
    for (std::size_t k = 0; k < n; ++k)
    {
        if (m_bIsDepth)
        {
            m_RelHeight[k] = d - m_Z[k];
        }
        else
        {
            m_Z[k] = d - m_RelHeight[k];
        }
    }
    return true;
}

std::tuple<std::vector<double>, std::vector<double>, Eigen::MatrixXd> BathymetryUser::GetUniformGrid() const
{
    // Gives relative heights for both forms of map, so for a depth map they are valid only after
    // Generate. The matrix is built afresh on each call.
    return {m_Grid.xCoords, m_Grid.yCoords, RelHeightMatrix()};
}

int BathymetryUser::DetermineFileType(const std::string& /*file*/) const
{
    return 0;
}

} // namespace talv
