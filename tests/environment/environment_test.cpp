/*
 * Checks where an environment gets the water depth and sound speed it reports: from the grid
 * passed to Init(), with the constant environment's own values kept apart behind separate getters.
 * Without a grid the sound speed falls back to a default, while the depth query logs an error and
 * returns zero. The remaining tests cover the geographic origin and setters that keep the old
 * value when they refuse a new one.
 */
#include "environment/Environment.h"

#include "environment/FakeGrid.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace talv
{
namespace
{

TEST(Environment, WaterDepthComesFromTheGrid)
{
    auto grid = std::make_shared<FakeGrid>();
    ConstantEnvironment env;
    env.Init(grid, nullptr, nullptr);
    // The environment's own depth is also 20, so it is the 37.5 set next that tells the two
    // sources apart.
    EXPECT_EQ(env.WaterDepth(0, 0), 20.0);

    // The grid is changed after Init() without a second call, so the environment must read the
    // shared grid at each query.
    ASSERT_TRUE(grid->SetDepthConst(Length(37.5)));
    for (double y : {-500.0, 0.0, 900.0})
    {
        EXPECT_EQ(env.WaterDepth(1200, y), 37.5) << y;
    }

    // A range-dependent profile: 20 m to 100 m over 10 km gives 60 m halfway.
    test::TempFolder dir;
    ASSERT_TRUE(grid->ReadBottom(dir.Write("b.txt", "1D 2 10000 0 20 10000 100")));
    EXPECT_DOUBLE_EQ(env.WaterDepth(5000, 3), 60.0);
    EXPECT_EQ(env.WaterDepth(5000, 3), grid->BottomDepth(5000));
    // The constant environment's own depth is not what the engines see.
    EXPECT_EQ(env.GetWaterDepth(5000, 3), 20.0);
}

TEST(Environment, SoundSpeedFollowsTheGridProfile)
{
    ConstantEnvironment env;
    // The third component is the depth, 25 m, which selects the point on the profile.
    const Eigen::Vector3d p(10, -4, 25);
    // Without a grid: the default water.
    EXPECT_EQ(env.SoundSpeed(p), 1500.0);
    EXPECT_DOUBLE_EQ(env.SoundSlow(p), 0.0006666666666666666);
    EXPECT_DOUBLE_EQ(env.SoundSlow2(p), 4.4444444444444444e-07);

    auto grid = std::make_shared<FakeGrid>();
    ASSERT_TRUE(grid->SetSSP({Length(0.0), Length(100.0)}, {1480, 1520}));
    env.Init(grid, nullptr, nullptr);
    // A quarter of the way from 1480 to 1520.
    EXPECT_DOUBLE_EQ(env.SoundSpeed(p), 1490.0);
    EXPECT_DOUBLE_EQ(env.SoundSlow(p), 1.0 / 1490.0);
    EXPECT_DOUBLE_EQ(env.SoundSlow2(p), 1.0 / (1490.0 * 1490.0));
}

TEST(Environment, WaterDepthBeforeInitIsAnError)
{
    ConstantEnvironment env;
    // The capture must exist before the query, or the error would be missed.
    test::LogCapture log;
    EXPECT_EQ(env.WaterDepth(0, 0), 0.0);
    EXPECT_EQ(log.Count(eLogType::Error, "Environment - No grid set"), 1);
}

TEST(Environment, OriginGeoCoordinates)
{
    ConstantEnvironment env;
    // Starting from 1 shows that the getter really writes the zeros.
    Degrees lat(1.0);
    Degrees lon(1.0);
    Angle bearing;
    env.GetOriginGeoCoor(lat, lon, bearing);
    EXPECT_EQ(lat.deg(), 0.0);
    EXPECT_EQ(lon.deg(), 0.0);

    env.SetOriginGeoCoor(Degrees(57.5), Degrees(-11.25), Angle(30.0));
    env.GetOriginGeoCoor(lat, lon, bearing);
    EXPECT_EQ(lat.deg(), 57.5);
    EXPECT_EQ(lon.deg(), -11.25);
    EXPECT_EQ(bearing.deg(), 30.0);
    EXPECT_DOUBLE_EQ(bearing.rad(), 30.0 * 0.017453292519943295);
}

TEST(ConstantEnvironment, SettersRefuseNonPositiveValues)
{
    ConstantEnvironment env;
    test::LogCapture log;
    // Zero is already refused, so the smallest valid depth lies above it.
    EXPECT_FALSE(env.SetWaterDepth(0));
    EXPECT_EQ(log.Count(eLogType::Warning, "Water depth outside of valid range"), 1);
    EXPECT_EQ(env.GetWaterDepth(0, 0), 20.0);
    EXPECT_TRUE(env.SetWaterDepth(55));
    EXPECT_EQ(env.GetWaterDepth(0, 0), 55.0);

    const Eigen::Vector3d p = Eigen::Vector3d::Zero();
    EXPECT_FALSE(env.SetSoundSpeed(-1));
    EXPECT_EQ(log.Count(eLogType::Warning, "SSP outside of valid range"), 1);
    // The refused -1 leaves the default speed in place.
    EXPECT_EQ(env.GetSoundSpeed(p), 1500.0);
    EXPECT_TRUE(env.SetSoundSpeed(1490));
    EXPECT_EQ(env.GetSoundSpeed(p), 1490.0);
}

} // namespace
} // namespace talv
