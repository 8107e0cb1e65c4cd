/*
 * Checks the ray offset and bathymetry settings of an occlusion model, and the answers of the
 * variant that blocks no ray. Each test starts from a fresh object and reads its defaults first,
 * so that a refused value can be seen to leave the earlier ones in place.
 */
#include "propagation/OcclusionNone.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace talv
{
namespace
{

TEST(Occlusion, RayOffsetRefusesNegativeAndSetsBoth)
{
    OcclusionNone occ;
    EXPECT_EQ(occ.BottomRayOffset(), 0.05);
    EXPECT_EQ(occ.TargetRayOffset(), 0.01);

    test::LogCapture log;
    EXPECT_FALSE(occ.SetRayOffset(Length(-0.1)));
    // NaN compares false with everything, so a plain test for a value below zero would let it
    // through.
    EXPECT_FALSE(occ.SetRayOffset(Length(std::nan(""))));
    EXPECT_TRUE(log.Empty());
    EXPECT_EQ(occ.BottomRayOffset(), 0.05);
    EXPECT_EQ(occ.TargetRayOffset(), 0.01);

    EXPECT_TRUE(occ.SetRayOffset(Length(0.2)));
    EXPECT_EQ(occ.BottomRayOffset(), 0.2);
    EXPECT_EQ(occ.TargetRayOffset(), 0.2);
    EXPECT_TRUE(occ.SetRayOffset(Length(0.0)));
    EXPECT_EQ(occ.TargetRayOffset(), 0.0);
}

TEST(Occlusion, ResampleSettingRefusesNonPositiveSize)
{
    OcclusionNone occ;
    EXPECT_FALSE(occ.ResampleBathymetry());
    EXPECT_EQ(occ.BathymetryMinSize(), 0.04);

    test::LogCapture log;
    EXPECT_FALSE(occ.SetResampleBathymetry(true, 0.0));
    EXPECT_TRUE(log.HasError("Embree - Bathymetry resize limit must be >0 - 0 m given"));
    // The switch and the size are taken together or not at all: a refused size leaves resampling
    // off too.
    EXPECT_FALSE(occ.SetResampleBathymetry(true, std::nan("")));
    EXPECT_FALSE(occ.ResampleBathymetry());
    EXPECT_EQ(occ.BathymetryMinSize(), 0.04);

    EXPECT_TRUE(occ.SetResampleBathymetry(true, 0.5));
    EXPECT_TRUE(occ.ResampleBathymetry());
    EXPECT_EQ(occ.BathymetryMinSize(), 0.5);
}

TEST(Occlusion, NoneNeverOccludes)
{
    OcclusionNone occ;
    EXPECT_EQ(occ.Name(), "None");
    EXPECT_TRUE(occ.Init());
    // The ray below meets this triangle at (0, 0, 1), so -1 there means the geometry was ignored,
    // not missed.
    EXPECT_TRUE(occ.AddTriangles(
        std::vector<targets::Triangle>{targets::Triangle({-1, -1, 1}, {1, -1, 1}, {0, 1, 1})}));
    EXPECT_TRUE(occ.AddTriangles(std::vector<targets::TriangleBasic>(3)));
    EXPECT_TRUE(occ.AddTarget(nullptr));
    EXPECT_TRUE(occ.AddBathymetry(nullptr));
    EXPECT_TRUE(occ.Finalize());

    const Ray ray({0, 0, 0}, {0, 0, 1});
    EXPECT_EQ(occ.IsRayOccluded(ray), -1.0);
    // Nonzero starting values show that the call itself writes the zeros.
    std::uint32_t primitive = 7;
    std::uint32_t geometry = 9;
    EXPECT_EQ(occ.IsRayOccluded(ray, primitive, geometry), -1.0);
    EXPECT_EQ(primitive, 0u);
    EXPECT_EQ(geometry, 0u);

    std::vector<float> results{3.0f};
    EXPECT_FALSE(occ.AreRaysOccluded({0, 0, 0}, {0, 0, 1}, results));
    EXPECT_EQ(results[0], 3.0f);
    EXPECT_TRUE(occ.ClearList());
    EXPECT_TRUE(occ.Cleanup());
}

} // namespace
} // namespace talv
