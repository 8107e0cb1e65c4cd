#pragma once
// Oracle of the bottom-profile targets: an accepted profile holds finite values, ranges that start
// at 0 or beyond and never decrease, and depths not below 0; saved in the Bellhop form it reads back
// exactly.

#include "environment/Grid.h"
#include "support/FuzzSupport.h"

namespace talv::fuzz
{

inline void CheckBottomProfile(Grid& grid, bool bPositiveDepths)
{
    const auto& ranges = grid.BottomRanges();
    const auto& depths = grid.BottomDepths();
    TALV_FUZZ_CHECK(ranges.size() >= 2 && ranges.size() == depths.size());
    for (std::size_t i = 0; i < ranges.size(); ++i)
    {
        TALV_FUZZ_CHECK(Finite(ranges[i].m()) && ranges[i].m() >= 0.0);
        TALV_FUZZ_CHECK(i == 0 || ranges[i].m() >= ranges[i - 1].m());
        TALV_FUZZ_CHECK(Finite(depths[i].m()) &&
                        (bPositiveDepths ? depths[i].m() > 0.0 : depths[i].m() >= 0.0));
    }
    TALV_FUZZ_CHECK(Finite(grid.BottomDepth(ranges.front().m())));

    const std::string saved = ScratchFile::Sibling("saved.bty");
    TALV_FUZZ_CHECK(grid.SaveBottom(saved));
    Grid again;
    TALV_FUZZ_CHECK(again.ReadBottom(saved));
    TALV_FUZZ_CHECK(again.BottomRanges().size() == ranges.size());
    for (std::size_t i = 0; i < ranges.size(); ++i)
    {
        TALV_FUZZ_CHECK(again.BottomRanges()[i].m() == ranges[i].m());
        TALV_FUZZ_CHECK(again.BottomDepths()[i].m() == depths[i].m());
    }
    std::error_code ec;
    std::filesystem::remove(saved, ec);
}

} // namespace talv::fuzz
