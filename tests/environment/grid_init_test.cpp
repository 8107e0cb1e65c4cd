/*
 * Checks what Grid::Init does with the bottom and surface models and the two interpolants handed
 * to it. Init refuses a null pointer or an interpolant of another kind before it changes anything;
 * otherwise it keeps the shared objects, refreshes the depth extremes and loads the depths into
 * the caller's interpolants, which later depth changes also update. Forward spreading and the
 * constant environment are then checked on a grid initialised this way.
 */
#include "environment/BottomDead.h"
#include "environment/Environment.h"
#include "environment/FakeGrid.h"
#include "environment/SurfaceMirror.h"

#include "numerics/Interpolants.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace talv
{
namespace
{

// Init accepts interpolants of the Constant kind, so this set passes; the refusal test replaces
// one argument at a time.
class GridInit : public ::testing::Test
{
protected:
    std::shared_ptr<Bottom> m_Bottom = std::make_shared<BottomDead>();
    std::shared_ptr<Surface> m_Surface = std::make_shared<SurfaceMirror>();
    std::shared_ptr<math::IInterpolant1D> m_BottomInterp = math::CreateInterpolant1D("Constant");
    std::shared_ptr<math::IInterpolant1D> m_SurfaceInterp = math::CreateInterpolant1D("Constant");
};

TEST_F(GridInit, StoresModelsAndRefreshesTheDepthExtremes)
{
    test::TempFolder dir;
    FakeGrid grid;
    ASSERT_TRUE(grid.ReadBottom(dir.Write("b.txt", "1D 3 5000 0 25 5000 40 10000 60")));
    ASSERT_TRUE(grid.SetSSP({Length(0.0), Length(100.0)}, {1480, 1520}));
    // The one layer counts with the speed at its lower edge, so the mean is 1520 here. Without a
    // mean other than 1500 the check after Init would prove nothing.
    ASSERT_NE(grid.MeanSoundSpeed(), 1500.0);

    ASSERT_TRUE(grid.Init(m_Bottom, m_Surface, m_BottomInterp, m_SurfaceInterp));
    EXPECT_EQ(grid.GetBottom(), m_Bottom);
    EXPECT_EQ(grid.GetSurface(), m_Surface);
    EXPECT_EQ(grid.ZBtmMin(), 25.0);
    EXPECT_EQ(grid.ZBtmMax(), 60.0);
    EXPECT_EQ(grid.MeanSoundSpeed(), 1500.0);
    // The caller's interpolants now carry the grid: the first profile depth and a surface at 0.
    EXPECT_EQ(m_BottomInterp->Data(7000, math::eExtrapZero), 25.0);
    EXPECT_EQ(m_SurfaceInterp->Data(7000, math::eExtrapZero), 0.0);
    // The grid's own water depth follows the profile: 40 + 20 * 4000 / 5000 at 9 km.
    EXPECT_DOUBLE_EQ(grid.BottomDepth(9000), 56.0);

    // Later profile changes reach the same interpolant.
    ASSERT_TRUE(grid.SetDepthConst(Length(33.0)));
    // The grid and the fixture share the interpolant, so no second Init is needed after a depth
    // change.
    EXPECT_EQ(m_BottomInterp->Data(0, math::eExtrapZero), 33.0);
}

TEST_F(GridInit, RefusesMissingPointersAndOtherInterpolantKinds)
{
    struct Case
    {
        bool bottom, surface, bottomInterp, surfaceInterp;
    };
    const Case cases[] = {{false, true, true, true},
                          {true, false, true, true},
                          {true, true, false, true},
                          {true, true, true, false}};
    for (const auto& c : cases)
    {
        FakeGrid grid;
        test::LogCapture log;
        EXPECT_FALSE(grid.Init(c.bottom ? m_Bottom : nullptr, c.surface ? m_Surface : nullptr,
                               c.bottomInterp ? m_BottomInterp : nullptr,
                               c.surfaceInterp ? m_SurfaceInterp : nullptr));
        EXPECT_EQ(log.Count(eLogType::Error, "Grid - Null pointer passed to initialization function"), 1);
        EXPECT_EQ(grid.GetBottom(), nullptr);
        // 200 m is the constructor's value: the pointers are checked before the extremes are
        // refreshed.
        EXPECT_EQ(grid.ZBtmMax(), 200.0);
    }

    FakeGrid grid;
    test::LogCapture log;
    // The bottom interpolant alone is of the wrong kind, and even so the valid surface model is
    // not stored.
    EXPECT_FALSE(grid.Init(m_Bottom, m_Surface, math::CreateInterpolant1D("Linear"), m_SurfaceInterp));
    EXPECT_EQ(
        log.Count(eLogType::Error, "Grid - Bottom and surface interpolants must be of the Constant kind"), 1);
    EXPECT_EQ(grid.GetSurface(), nullptr);
}

TEST_F(GridInit, ForwardSpreadingComesFromTheSurfaceModel)
{
    FakeGrid grid;
    {
        test::LogCapture log;
        // A grid has no surface model until Init; the call then logs an error and returns 0.
        EXPECT_EQ(grid.GetSpreadFwd(1, 2, Angle(30.0)), 0.0);
        EXPECT_EQ(log.Count(eLogType::Error, "Grid - No surface model set"), 1);
    }
    ASSERT_TRUE(grid.Init(m_Bottom, m_Surface, m_BottomInterp, m_SurfaceInterp));
    // |0.128 * b * 3 * sin(30 deg)| / 1000 with b = 2: 0.000384; the first argument is not used.
    EXPECT_NEAR(grid.GetSpreadFwd(99, 2, Angle(30.0)), 0.000384, 1e-15);
    // Below one degree the sine of one degree is used: 0.128 * 2 * 3 * 0.0174524 / 1000.
    EXPECT_NEAR(grid.GetSpreadFwd(0, 2, Angle(0.5)), 0.768 * 0.01745240643728351 / 1000.0, 1e-15);
}

TEST_F(GridInit, EnvironmentHoldsTheModels)
{
    auto grid = std::make_shared<FakeGrid>();
    ASSERT_TRUE(grid->Init(m_Bottom, m_Surface, m_BottomInterp, m_SurfaceInterp));
    ASSERT_TRUE(grid->SetDepthConst(Grid::SRangeExtent{Length(5000.0)}, Grid::SWaterDepth{Length(42.0)}));
    ConstantEnvironment env;
    env.Init(grid, m_Bottom, m_Surface);
    // The environment shares the objects it is given: these comparisons are between pointers, and
    // the water depth of 42 m comes from the grid.
    EXPECT_EQ(env.GetGrid(), grid);
    EXPECT_EQ(env.GetBottom(), m_Bottom);
    EXPECT_EQ(env.GetSurface(), m_Surface);
    EXPECT_EQ(env.WaterDepth(4000, 17), 42.0);
}

} // namespace
} // namespace talv
