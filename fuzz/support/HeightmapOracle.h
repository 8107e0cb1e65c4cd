#pragma once
// Oracle of the height-map targets: an accepted map has at least 2 x 2 finite values of plausible
// size on increasing, evenly spaced coordinates, and the user sea floor adopts it.

#include "environment/BathymetryUser.h"
#include "environment/HeightmapFile.h"
#include "support/FuzzSupport.h"

#include <optional>

namespace talv::fuzz
{

inline void CheckCoords(const Eigen::VectorXd& c)
{
    TALV_FUZZ_CHECK(c.size() >= 2);
    const double step = c[1] - c[0];
    TALV_FUZZ_CHECK(Finite(step) && step > 0.0);
    for (Eigen::Index i = 0; i < c.size(); ++i)
    {
        TALV_FUZZ_CHECK(Finite(c[i]) && std::fabs(c[i]) <= kMaxHeightmapCoordinate);
        TALV_FUZZ_CHECK(i == 0 || c[i] > c[i - 1]);
    }
    // Rebuilt from the first step, the last coordinate must land where the file put it.
    const double last = c[0] + step * static_cast<double>(c.size() - 1);
    TALV_FUZZ_CHECK(std::fabs(last - c[c.size() - 1]) <=
                    1e-3 * step * static_cast<double>(c.size()) + 1e-6 * std::fabs(last));
}

inline void CheckHeightmap(const std::optional<HeightmapData>& data)
{
    if (!data)
    {
        return;
    }
    CheckCoords(data->xCoords);
    CheckCoords(data->yCoords);
    TALV_FUZZ_CHECK(data->heights.rows() == data->yCoords.size());
    TALV_FUZZ_CHECK(data->heights.cols() == data->xCoords.size());
    for (Eigen::Index k = 0; k < data->heights.size(); ++k)
    {
        const double h = data->heights.data()[k];
        TALV_FUZZ_CHECK(Finite(h) && std::fabs(h) <= kMaxHeightmapHeight);
    }
    TALV_FUZZ_CHECK(!data->isDepth && data->depthRef == 0.0);
    // Small maps are adopted by the user sea floor as a run would.
    if (data->heights.size() <= 4096)
    {
        BathymetryUser bathy;
        if (bathy.UseData(*data, false))
        {
            const auto [xs, ys, rel] = bathy.GetUniformGrid();
            TALV_FUZZ_CHECK(static_cast<Eigen::Index>(xs.size()) == data->xCoords.size());
            TALV_FUZZ_CHECK(static_cast<Eigen::Index>(ys.size()) == data->yCoords.size());
            TALV_FUZZ_CHECK(rel.allFinite());
        }
    }
}

} // namespace talv::fuzz
