// Per-ping bookkeeping of the engine base: ping times, the stave matrix and the earth-frame motion.

#include "TestImageEngine.h"

#include "numerics/GeoLocation.h"
#include "simulation/ReceivedSignal.h"
#include "support/ConfigText.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <complex>
#include <memory>

using cd = std::complex<double>;
using talv::test::LogCapture;
using talv::test::SharedConfigFromText;
using talv::test::TestImageEngine;

namespace
{

// StorePingTime takes seconds since the start of the run and keeps each ping twice: as given, and
// as a wall clock time in whole milliseconds.
TEST(PingStorage, PingTimesOnTheRunAndWallClocks)
{
    TestImageEngine engine(SharedConfigFromText(""));
    // The start has to be set before the first ping is stored, because it is added to each wall
    // clock time at that moment.
    engine.m_StartTime = talv::EpochTimeMs::FromMs(500);
    engine.StorePingTime(0.0125);
    engine.StorePingTime(2.0);
    ASSERT_EQ(engine.m_PingTimes.size(), 2u);
    EXPECT_DOUBLE_EQ(engine.m_PingTimes[0].s(), 0.0125);
    // 500 + 12.5 ms truncated; 500 + 2000 ms.
    EXPECT_EQ(engine.m_PingClockTimes[0].count(), 512);
    EXPECT_EQ(engine.m_PingClockTimes[1].count(), 2500);
}

// An engine with a 4-element set of 3 samples and a stave store of 10 pings, every value marked.
std::unique_ptr<TestImageEngine> StoredEngine()
{
    auto engine = std::make_unique<TestImageEngine>(SharedConfigFromText(""));
    engine->m_ReceivedSignals = std::make_shared<talv::ReceivedSignals>(4, 3, 1000.0, 0.0);
    engine->m_NumDecimated = 3;
    // SizeReturns takes its shape from the members set above, so it has to follow them: 10 pings x
    // 4 elements = 40 rows, and 3 columns from m_NumDecimated.
    engine->SizeReturns(10);
    // With this flag off, StoreReturns succeeds without writing anything.
    engine->m_bStoreReturns = true;
    return engine;
}

// A tolerance of 0.0 makes isZero demand exact zeros, so leftover memory contents would show.
TEST(PingStorage, SizedStoreIsZeroFilled)
{
    auto engine = StoredEngine();
    ASSERT_EQ(engine->StaveMatrix().rows(), 40);
    ASSERT_EQ(engine->StaveMatrix().cols(), 3);
    EXPECT_TRUE(engine->StaveMatrix().isZero(0.0));
}

// A ping beyond the sized store is not an error. The matrix grows by one ping's rows, and element
// e of ping p stands in row 4 p + e.
TEST(PingStorage, EleventhPingGrowsTheStoreKeepingEarlierRows)
{
    auto engine = StoredEngine();
    // The old rows are filled with a value found nowhere in the new ping, so rows lost or
    // overwritten by the growth would be noticed.
    engine->m_Returns.setConstant(cd(7.0, -7.0));
    engine->m_ProcessedReturns.assign(4, {cd(1, 0), cd(2, 0), cd(3, 0)});
    for (std::uint64_t e = 0; e < 4; ++e)
        engine->m_ProcessedReturns[e][0] = cd(static_cast<double>(e), 1.0);
    // The counter starts at 0, so 10 means the eleventh ping, whose rows are 40 to 43.
    engine->m_PingCounter = 10;
    ASSERT_TRUE(engine->StoreReturns());
    const auto& m = engine->StaveMatrix();
    ASSERT_EQ(m.rows(), 44);
    // This is the last cell of the old store; Eigen's plain resize would not have kept it.
    EXPECT_EQ(m(39, 2), cd(7.0, -7.0));
    for (Eigen::Index e = 0; e < 4; ++e)
    {
        // The first sample carries the element number, so rows stored in the wrong order would be
        // caught.
        EXPECT_EQ(m(40 + e, 0), cd(static_cast<double>(e), 1.0));
        EXPECT_EQ(m(40 + e, 2), cd(3.0, 0.0));
    }
}

TEST(PingStorage, ResizeAddsZeroRowsOnlyWhenGrowing)
{
    auto engine = StoredEngine();
    engine->m_Returns.setConstant(cd(1.0, 1.0));
    engine->ResizeReturns(5); // fewer rows than held: unchanged
    EXPECT_EQ(engine->StaveMatrix().rows(), 40);
    engine->ResizeReturns(12);
    ASSERT_EQ(engine->StaveMatrix().rows(), 48);
    EXPECT_EQ(engine->StaveMatrix()(39, 0), cd(1.0, 1.0));
    // Growing from 10 to 12 pings adds 2 x 4 = 8 rows, which must be zeros and not uninitialised
    // values.
    EXPECT_TRUE(engine->StaveMatrix().bottomRows(8).isZero(0.0));
}

TEST(PingStorage, ColumnMismatchIsRefused)
{
    auto engine = StoredEngine();
    // The store was sized with 3 columns. The count and the samples are both changed to 2, so they
    // agree with each other and only the store differs.
    engine->m_NumDecimated = 2;
    engine->m_ProcessedReturns.assign(4, {cd(1, 0), cd(2, 0)});
    LogCapture log;
    EXPECT_FALSE(engine->StoreReturns());
    EXPECT_TRUE(log.HasError("Stored returns matrix has invalid dimensions"));
    // The refusal comes before any write, so no part of the ping is left in the store.
    EXPECT_TRUE(engine->StaveMatrix().isZero(0.0));
}

TEST(PingStorage, StoringOffKeepsNothing)
{
    auto engine = StoredEngine();
    engine->m_bStoreReturns = false;
    engine->m_ProcessedReturns.assign(4, {cd(1, 0), cd(2, 0), cd(3, 0)});
    // Leaving the returns unstored is a normal outcome, so the result is true.
    EXPECT_TRUE(engine->StoreReturns());
    EXPECT_TRUE(engine->StaveMatrix().isZero(0.0));
}

TEST(PingStorage, MotionInEarthTerms)
{
    TestImageEngine engine(SharedConfigFromText(""));
    // The altitude is the water depth less the vehicle's depth: 100 - 10 = 90 m.
    engine.m_Environment = std::make_shared<talv::test::FlatWater>(100.0);
    // Roll 5, pitch -2 and yaw 30 degrees: the earth-frame record turns the sign of the first two,
    // giving -5 and 2, and makes the heading 90 - 30 = 60.
    talv::Dof dof(Eigen::Vector3d(0.0, 0.0, 10.0), talv::Angle(5.0), talv::Angle(-2.0), talv::Angle(30.0));
    const talv::Motion m(dof, 1.5, 2.0);
    const auto w = engine.ConvertMotionToWorld(m);
    EXPECT_DOUBLE_EQ(w.m_Time, 1.5);
    EXPECT_DOUBLE_EQ(w.m_Depth, 10.0);
    EXPECT_DOUBLE_EQ(w.m_Altitude, 90.0);
    EXPECT_DOUBLE_EQ(w.m_Roll.deg(), -5.0);
    EXPECT_DOUBLE_EQ(w.m_Pitch.deg(), 2.0);
    EXPECT_DOUBLE_EQ(w.m_Speed, 2.0);
    // The default origin with bearing 0: x = y = 0 is the origin itself; heading = 90 - yaw.
    EXPECT_DOUBLE_EQ(w.m_LatLong.lat, 11.3733);
    EXPECT_DOUBLE_EQ(w.m_LatLong.lon, 142.5917);
    EXPECT_DOUBLE_EQ(w.m_Heading.deg(), 60.0);
}

TEST(PingStorage, FarMotionHasItsLongitudeWrapped)
{
    // 9900 km east of the default origin (142.59 E) lies past the antimeridian: the record holds the
    // meridian on the +-180 form, and it is the point 9900 km along the x axis.
    TestImageEngine engine(SharedConfigFromText(""));
    const talv::Motion m(
        talv::Dof(Eigen::Vector3d(9.9e6, 0.0, 10.0), talv::Angle(), talv::Angle(), talv::Angle()), 0.0, 0.0);
    const auto w = engine.ConvertMotionToWorld(m);
    // Unwrapped, the longitude would be above 180; taking off 360 makes it negative, hence the
    // range from -180 to 0.
    EXPECT_GE(w.m_LatLong.lon, -180.0);
    EXPECT_LT(w.m_LatLong.lon, 0.0);
    double x = 0, y = 0;
    // Converting back with a default GeoLocation, which has the engine's default origin, must give
    // the starting point to within a millimetre, so the wrapped longitude still names the same
    // place.
    talv::GeoLocation().ToLocal(w.m_LatLong, x, y);
    EXPECT_NEAR(x, 9.9e6, 1e-3);
    EXPECT_NEAR(y, 0.0, 1e-3);
}

// The world motions are copied into the empty output, which takes their number, while the times
// passed in keep their single entry.
TEST(PingStorage, InsDataIsACopyOfTheWorldMotion)
{
    TestImageEngine engine(SharedConfigFromText(""));
    engine.m_MotionWorld.resize(3);
    engine.m_MotionWorld[2].m_Depth = 12.0;
    std::vector<talv::MotionWorld> ins;
    std::vector<talv::EpochTimeMs> times{talv::EpochTimeMs::FromMs(5)};
    engine.GenInsData(nullptr, ins, times);
    ASSERT_EQ(ins.size(), 3u);
    EXPECT_DOUBLE_EQ(ins[2].m_Depth, 12.0);
    EXPECT_EQ(times.size(), 1u);
}

} // namespace
