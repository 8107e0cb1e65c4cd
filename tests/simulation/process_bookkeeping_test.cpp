// Process bookkeeping (one process computing every receiver element) and the phase timings.

#include "simulation/MpiHandler.h"
#include "simulation/TimeSeriesTimings.h"

#include "config/LoadSystem.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <variant>

using talv::MpiHandler;
using talv::TimeSeriesTimings;
using talv::test::LogCapture;

// The bookkeeping is static, so Init sets it for the whole test program. The vectors hold one slot
// per process, indexed by process number.
TEST(MpiHandler, InitDescribesProcessZeroOfOne)
{
    MpiHandler::Init();
    EXPECT_EQ(MpiHandler::m_CurProcess, 0);
    EXPECT_EQ(MpiHandler::m_NumProcesses, 1);
    EXPECT_EQ(MpiHandler::m_StartElem.size(), 1u);
    EXPECT_EQ(MpiHandler::m_EndElem.size(), 1u);
    EXPECT_EQ(MpiHandler::m_NumElem.size(), 1u);
}

TEST(MpiHandler, SplitsElementsAndLogsOneBasedRanges)
{
    struct SCase
    {
        int m_Elements;
        // Index of the last element, inclusive, and so one less than the count.
        int m_End;
        const char* m_Entry;
    };
    // One process takes everything: 0 .. n-1; with none the end is -1 and the count 0.
    const SCase cases[] = {
        {64, 63, "MPI process #1: Calculating elements 1-64 (64 total elements)"},
        {1, 0, "MPI process #1: Calculating elements 1-1 (1 total elements)"},
        {0, -1, "MPI process #1: Calculating elements 1-0 (0 total elements)"},
    };
    for (const SCase& c : cases)
    {
        // Opened before SetNumRecvElem, because that call writes both entries checked below.
        LogCapture log;
        ASSERT_TRUE(MpiHandler::SetNumRecvElem(c.m_Elements));
        EXPECT_EQ(MpiHandler::m_NumRecv, c.m_Elements);
        // Stored indices start at 0 while the log adds 1: 64 elements are 0 to 63 here and 1-64 in
        // the entry.
        EXPECT_EQ(MpiHandler::m_StartElem[0], 0);
        EXPECT_EQ(MpiHandler::m_EndElem[0], c.m_End);
        EXPECT_EQ(MpiHandler::m_NumElem[0], c.m_Elements);
        const auto entries = log.Texts(talv::eLogType::Normal);
        // Asserted, since both entries are indexed next.
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0], "1 MPI process");
        // The trailing line feed of the entry is removed by the logger.
        EXPECT_EQ(entries[1].substr(0, std::string(c.m_Entry).size()), c.m_Entry);
    }
}

namespace
{
// sleep_for blocks for at least the given time, so the timings can be held to lower bounds but not
// to upper ones.
void Wait(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
} // namespace

TEST(TimeSeriesTimings, PhasesKeepTheirOwnTotals)
{
    // The timers are static, so totals left by earlier code have to be cleared first.
    TimeSeriesTimings::Clear();
    TimeSeriesTimings::SwitchType(TimeSeriesTimings::eSetup);
    Wait(20);
    TimeSeriesTimings::SwitchType(TimeSeriesTimings::ePings);
    // Setup has already been left, so this total is final; the exact comparison after the next
    // switch relies on that.
    const double setup = TimeSeriesTimings::GetTime(TimeSeriesTimings::eSetup);
    EXPECT_GE(setup, 0.02);

    // Switching to the current phase again neither stores nor restarts.
    Wait(20);
    TimeSeriesTimings::SwitchType(TimeSeriesTimings::ePings);
    EXPECT_GE(TimeSeriesTimings::CurTime(), 0.02);
    // While running, the current phase's total is brought up to date.
    EXPECT_GE(TimeSeriesTimings::GetTime(TimeSeriesTimings::ePings), 0.02);
    EXPECT_EQ(TimeSeriesTimings::GetTime(TimeSeriesTimings::eAfter), 0.0);

    TimeSeriesTimings::SwitchType(TimeSeriesTimings::eAfter);
    EXPECT_EQ(TimeSeriesTimings::GetTime(TimeSeriesTimings::eSetup), setup);
    // The two 20 ms waits fell in different phases and add up to 40 ms.
    EXPECT_GE(TimeSeriesTimings::TotalTime(), 0.04);

    // Stops the clock, so a later wait must leave the total exactly equal.
    TimeSeriesTimings::Finished();
    const double total = TimeSeriesTimings::TotalTime();
    EXPECT_GE(total, 0.04);
    Wait(5);
    EXPECT_EQ(TimeSeriesTimings::TotalTime(), total);

    // A second run starts from phase 3: switching to 0 stores nothing for phase 3.
    TimeSeriesTimings::Clear();
    EXPECT_EQ(TimeSeriesTimings::m_CurType, TimeSeriesTimings::eAfter);
    TimeSeriesTimings::SwitchType(TimeSeriesTimings::eSetup);
    EXPECT_EQ(TimeSeriesTimings::GetTime(TimeSeriesTimings::ePings), 0.0);
}

// Entries are checked by position, so inserting or moving a pair breaks this test even if its
// value is right.
TEST(SystemParamsTalvSas, HoldsTheThirtyTwoPairsInOrder)
{
    const auto& params = talv::systems::SystemParamsTalvSas;
    ASSERT_EQ(params.size(), 32u);
    EXPECT_EQ(params.front().first, "sonars.projector.model");
    EXPECT_EQ(std::get<std::string>(params.front().second), "Linear Rectangular");
    EXPECT_EQ(params[21].first, "sonars.receiver.num_elem_hor");
    // std::get throws when the variant holds another type, so this also checks that 13 is stored
    // as an int and not as a double.
    EXPECT_EQ(std::get<int>(params[21].second), 13);
    EXPECT_EQ(params[23].first, "sonars.receiver.baseband");
    EXPECT_TRUE(std::get<bool>(params[23].second));
    EXPECT_EQ(params.back().first, "platforms.length");
    EXPECT_EQ(std::get<double>(params.back().second), 0.0);
}
