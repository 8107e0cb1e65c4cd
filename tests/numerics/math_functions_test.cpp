/*
 * Pins down small numeric helpers and the ray type mainly at their edges: wrap-around of unsigned
 * types, a floor for logarithms, and steps of exactly pi. Most tests run a table of inputs against
 * expected values. Phase unwrapping is checked twice, once on short hand-worked sequences and once
 * by rebuilding a long ramp from its wrapped form.
 */
#include "numerics/MathFunctions.h"
#include "numerics/Ray.h"

#include <gtest/gtest.h>
#include <numbers>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using namespace talv::math;

TEST(MathFunctions, DegreeTrigonometry)
{
    // The tolerance is needed because pi / 180 has no exact double, so even sin 180 may come out
    // as a tiny nonzero value.
    EXPECT_NEAR(cos_deg(60.0), 0.5, 1e-15);
    EXPECT_NEAR(sin_deg(30.0), 0.5, 1e-15);
    EXPECT_NEAR(sin_deg(180.0), 0.0, 1e-15);
    EXPECT_NEAR(cos_deg(-45.0), std::sqrt(0.5), 1e-15);
}

TEST(MathFunctions, NextPowerOfTwo)
{
    struct SCase
    {
        unsigned n;
        unsigned expected;
    };
    const SCase cases[] = {{1, 1},
                           {2, 2},
                           {3, 4},
                           {5, 8},
                           {8, 8},
                           {1000, 1024},
                           {1024, 1024},
                           {1025, 2048},
                           {0x80000000u, 0x80000000u},
                           // n - 1 wraps to all ones, and the sum wraps to 0
                           {0, 0},
                           // above the largest power of two of the type
                           {0x80000001u, 0}};
    // Powers of two map to themselves and other values go up: 5 gives 8. A result of 0 means that
    // no power fits, so callers must check for it before using the result as a size.
    for (const auto& c : cases)
        EXPECT_EQ(GetNextPower2(c.n), c.expected) << c.n;

    EXPECT_EQ(GetNextPower2(1000ul), 1024ul);
    // The shifts by 40 and 63 need a 64-bit unsigned long; they show that the upper half of the
    // wider type takes part.
    EXPECT_EQ(GetNextPower2((1ul << 40) + 1), 1ul << 41);
    EXPECT_EQ(GetNextPower2(0ul), 0ul);
    EXPECT_EQ(GetNextPower2((1ul << 63) + 1), 0ul);
}

TEST(MathFunctions, IsPowerOfTwo)
{
    // Zero counts as a power of two here, so a caller that needs a nonzero value has to test for
    // it separately.
    EXPECT_TRUE(IsPower2(0));
    EXPECT_TRUE(IsPower2(1));
    EXPECT_TRUE(IsPower2(1024));
    EXPECT_FALSE(IsPower2(6));
    EXPECT_FALSE(IsPower2(1023));
}

TEST(MathFunctions, ConvertDB)
{
    struct SCase
    {
        double x;
        double expected;
    };
    // The conversion is 10 log10(x), so 0.001 gives -30. Zero, negative input and NaN give the
    // floor of -300 instead of an infinity or NaN that would spread through later sums.
    const SCase cases[] = {
        {1.0, 0.0},    {100.0, 20.0},  {0.001, -30.0},  {2.0, 3.0102999566398121},
        {0.0, -300.0}, {-1.0, -300.0}, {1e-30, -300.0}, {std::numeric_limits<double>::quiet_NaN(), -300.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(ConvertDB(c.x), c.expected, 1e-12) << c.x;
    // Just above the floor the true value comes through: 10 * (0.30103 - 30) = -296.9897.
    EXPECT_NEAR(ConvertDB(2e-30), -296.98970004336019, 1e-10);
}

TEST(MathFunctions, UnwrapPhaseCorrectsOneTurnPerStep)
{
    struct SCase
    {
        std::vector<double> in;
        std::vector<double> expected;
    };
    const std::vector<SCase> cases = {
        // 3.5 takes 2 pi off the third and fourth element; the next step (-2.5) needs nothing
        {{0, 3, 6.5, 4}, {0, 3, 6.5 - 2 * std::numbers::pi, 4 - 2 * std::numbers::pi}},
        // one correction per step, although the remaining step is still above pi
        {{0, 10}, {0, 10 - 2 * std::numbers::pi}},
        {{0, -4}, {0, -4 + 2 * std::numbers::pi}},
        // a step of exactly pi is left alone
        {{0, std::numbers::pi}, {0, std::numbers::pi}},
        {{0, -std::numbers::pi}, {0, -std::numbers::pi}},
        {{1.0}, {1.0}},
        {{}, {}},
    };
    for (const auto& c : cases)
    {
        // UnwrapPhase changes its argument in place, so the table entry is copied first.
        auto v = c.in;
        UnwrapPhase(v);
        ASSERT_EQ(v.size(), c.expected.size());
        for (std::size_t i = 0; i < v.size(); ++i)
            EXPECT_NEAR(v[i], c.expected[i], 1e-12) << "element " << i;
    }
}

TEST(MathFunctions, UnwrapPhaseRecoversALinearRamp)
{
    // A phase advancing 2.5 rad per sample, wrapped into (-pi, pi], unwraps to the ramp.
    std::vector<double> ramp(200);
    std::vector<double> wrapped(200);
    for (std::size_t i = 0; i < ramp.size(); ++i)
    {
        // The 2.5 rad step is below pi, so one turn per step is enough to restore it. The first
        // sample, 0.3, is already inside (-pi, pi], so the result carries no constant offset of
        // whole turns.
        ramp[i] = 0.3 + 2.5 * static_cast<double>(i);
        wrapped[i] = std::atan2(std::sin(ramp[i]), std::cos(ramp[i]));
    }
    UnwrapPhase(wrapped);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        EXPECT_NEAR(wrapped[i], ramp[i], 1e-9) << i;
}

TEST(Ray, PointsAlongTheUnnormalisedDirection)
{
    // The parameter counts direction lengths, not distance: 1.5 * 2 gives z = 3.
    const talv::Ray ray(Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(0, 0, 2));
    EXPECT_TRUE(ray.PointAtT(1.5).isApprox(Eigen::Vector3d(0, 0, 3)));

    const talv::Ray moved = talv::Ray(Eigen::Vector3d(1, 2, 3), Eigen::Vector3d(1, -1, 0)).RayAtT(2.0);
    EXPECT_TRUE(moved.m_Origin.isApprox(Eigen::Vector3d(3, 0, 3)));
    EXPECT_TRUE(moved.m_Direction.isApprox(Eigen::Vector3d(1, -1, 0)));
}

} // namespace
