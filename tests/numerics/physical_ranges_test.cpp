/*
 * Checks that values inside a physical range are accepted in silence and those outside are refused
 * with one logged error. Closed ranges and ranges with an excluded low end go through the same
 * table, and a second test fixes the wording of the refusal.
 */
#include "numerics/PhysicalRanges.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <limits>

using talv::test::LogCapture;

// A closed range keeps both ends; a range open at its low end refuses that end and keeps the top.
TEST(PhysicalRanges, EndsAreKeptOrRefusedAsStated)
{
    // NaN compares false with both bounds, so a check that only asks "below or above?" would let
    // it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct SCase
    {
        bool m_bOpenLow;
        double m_Value;
        bool m_bKept;
    };
    const SCase cases[] = {
        {false, 0.0, true},     {false, 100.0, true},   {false, -1e-9, false}, {false, 100.5, false},
        {false, nan, false},    {true, 0.0, false},     {true, 1e-9, true},    {true, 300.0, true},
        {true, 300.001, false}, {true, -1000.0, false}, {true, nan, false},
    };
    for (const SCase& c : cases)
    {
        // A fresh capture for each case keeps the error count from adding up over the loop.
        LogCapture log;
        // The table depends on these constants: the speed limit must lie from 100 up to below
        // 100.5, the source level limit from 300 up to below 300.001.
        const double hi = c.m_bOpenLow ? talv::kMaxSourceLevel : talv::kMaxPlatformSpeed;
        const bool kept =
            c.m_bOpenLow
                ? talv::InPhysicalRangeAbove("Projector", "Source level", c.m_Value, 0.0, hi, " dB",
                                             "sonars.projector.source_level")
                : talv::InPhysicalRange("Platform", "Speed", c.m_Value, 0.0, hi, " m/s", "platforms.speed");
        EXPECT_EQ(kept, c.m_bKept) << c.m_Value << (c.m_bOpenLow ? " (open low end)" : "");
        EXPECT_EQ(log.Count(talv::eLogType::Error), c.m_bKept ? 0 : 1) << c.m_Value;
    }
}

TEST(PhysicalRanges, RefusalNamesTheKeyAndTheRange)
{
    LogCapture log;
    EXPECT_FALSE(talv::InPhysicalRangeAbove("Projector", "Source level", 0.0, 0.0, 300.0, " dB",
                                            "sonars.projector.source_level"));
    EXPECT_TRUE(log.HasError("Projector - Source level of 0 dB is outside 0 dB (excluded) to 300 dB "
                             "(sonars.projector.source_level)"));
}
