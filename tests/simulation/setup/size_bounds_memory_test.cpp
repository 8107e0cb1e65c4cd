// The set-up's memory check: a size within the run's memory budget passes, one beyond it is refused
// with a message naming the size, the budget, the limit that sets it and the keys.

#include "simulation/setup/SizeBounds.h"

#include "core/os/MemoryBudget.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using talv::FitsInMemory;
using talv::test::LogCapture;

TEST(SizeBoundsMemory, SizesAgainstTheRunsBudget)
{
    const talv::os::SMemoryBudget budget = talv::os::RunMemoryBudget();
    const double bound = talv::RunMemoryBound();
    // What this process holds moves a little between two readings; the cases keep well clear of it.
    ASSERT_NEAR(bound, static_cast<double>(budget.m_Bytes), 0.05 * bound + 64.0 * 1024 * 1024);
    struct SCase
    {
        const char* m_Label;
        double m_Bytes;
        bool m_bFits;
        // The size as the message gives it, when it does not hang on the machine.
        std::string m_Needs;
    };
    const std::vector<SCase> cases{
        {"nothing", 0.0, true, ""},
        {"a third of the budget", bound / 3.0, true, ""},
        {"three times the budget", bound * 3.0, false, ""},
        {"beyond any byte count", 1.0e30, false, "1e+30 bytes"},
        {"infinite", std::numeric_limits<double>::infinity(), false, "inf bytes"},
        {"not a number", std::nan(""), false, "nan bytes"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Label);
        LogCapture log;
        EXPECT_EQ(FitsInMemory("Part", "A buffer", c.m_Bytes, "key.a, key.b"), c.m_bFits);
        if (c.m_bFits)
        {
            EXPECT_TRUE(log.Empty());
            continue;
        }
        ASSERT_EQ(log.Size(), 1u);
        const std::string& text = log.Entries().front().second;
        EXPECT_TRUE(text.starts_with("Part - A buffer needs " + c.m_Needs)) << text;
        EXPECT_NE(text.find("; at most "), std::string::npos) << text;
        EXPECT_TRUE(text.ends_with(" (" + talv::os::MemoryBoundText(budget) + ") (key.a, key.b)")) << text;
    }
}

// One formatter gives every memory figure: a tenth of a megabyte or more in MB, below it in KiB, below
// 1 KiB in bytes, so that no need or bound reads "0.0 MB".
TEST(SizeBoundsMemory, EveryFigureReadsInAUnitThatShowsIt)
{
    constexpr double kKiB = 1024.0;
    constexpr double kMiB = 1024.0 * kKiB;
    const struct
    {
        double m_Bytes;
        const char* m_Text;
    } cases[] = {
        {0.0, "0 bytes"},
        {312.0, "312 bytes"},
        {1023.0, "1023 bytes"},
        {1024.0, "1.0 KiB"},
        {1536.0, "1.5 KiB"},
        {51200.0, "50.0 KiB"},
        {104857.0, "102.4 KiB"},
        {0.1 * kMiB, "0.1 MB"},
        {1.25 * kMiB + 1.0, "1.3 MB"},
        {2047.0 * kMiB, "2047.0 MB"},
        {20.0 * 1024.0 * kMiB, "20.0 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(talv::MemoryText(c.m_Bytes), c.m_Text) << c.m_Bytes;
}

// A need and its bound that would read alike get the decimals that tell them apart, in their unit.
TEST(SizeBoundsMemory, ANeedAndABoundThatWouldReadAlikeAreToldApart)
{
    constexpr double kKiB = 1024.0;
    constexpr double kMiB = 1024.0 * kKiB;
    const struct
    {
        double m_Need;
        double m_Bound;
        const char* m_NeedText;
        const char* m_BoundText;
    } cases[] = {
        {0.2 * kMiB, 0.19 * kMiB, "0.20 MB", "0.19 MB"},
        {0.2 * kMiB, 0.1999 * kMiB, "0.2000 MB", "0.1999 MB"},
        {2048.0, 2047.0, "2.000 KiB", "1.999 KiB"},
        {1.5 * kMiB, 1.0 * kMiB, "1.5 MB", "1.0 MB"},
        {1000.0, 999.0, "1000 bytes", "999 bytes"},
    };
    for (const auto& c : cases)
    {
        const auto [need, bound] = talv::MemoryTexts(c.m_Need, c.m_Bound);
        EXPECT_EQ(need, c.m_NeedText) << c.m_Need;
        EXPECT_EQ(bound, c.m_BoundText) << c.m_Bound;
    }
}
