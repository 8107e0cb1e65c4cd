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
