#include <gtest/gtest.h>

#include "environment/PerlinNoise.h"

#include <cmath>

using siv::BasicPerlinNoise;

TEST(PerlinNoise, ZeroOnLatticePoints)
{
    // Improved noise is a sum of gradient dot offset terms, and every offset vanishes at a lattice
    // point, so the noise is 0 there whatever the seed.
    BasicPerlinNoise<double> noise(12345u);
    for (int x = -3; x <= 3; ++x)
    {
        for (int y = -3; y <= 3; ++y)
        {
            EXPECT_EQ(noise.noise2D(x, y), 0.0) << x << ", " << y;
        }
    }
}

TEST(PerlinNoise, SameSeedSameNoiseOtherSeedOtherNoise)
{
    BasicPerlinNoise<double> a(7u), b(99u);
    b.reseed(7u);
    BasicPerlinNoise<double> c(8u);
    int differ = 0;
    for (int i = 0; i < 50; ++i)
    {
        const double x = 0.37 * i + 0.11, y = 0.23 * i + 0.5;
        EXPECT_EQ(a.noise2D(x, y), b.noise2D(x, y));
        differ += a.noise2D(x, y) != c.noise2D(x, y);
    }
    EXPECT_GT(differ, 40);
}

TEST(PerlinNoise, BoundedAndNotTrivial)
{
    BasicPerlinNoise<double> noise(2024u);
    double lo = 0, hi = 0;
    for (int i = 0; i < 200; ++i)
    {
        for (int j = 0; j < 200; ++j)
        {
            const double v = noise.noise2D(i * 0.173, j * 0.211);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    // Improved noise stays within [-1, 1]; the samples must also spread over a good part of it.
    EXPECT_GE(lo, -1.0);
    EXPECT_LE(hi, 1.0);
    EXPECT_LT(lo, -0.3);
    EXPECT_GT(hi, 0.3);
}

TEST(PerlinNoise, ContinuousAcrossCellBorders)
{
    BasicPerlinNoise<double> noise(5u);
    for (double x : {0.999999, 1.999999, -0.000001})
    {
        EXPECT_NEAR(noise.noise2D(x, 0.4), noise.noise2D(x + 2e-6, 0.4), 1e-4);
    }
}

TEST(PerlinNoise, GradientAtLatticeMatchesSlope)
{
    // Near a lattice point the noise is g . offset, with g one of the twelve edge gradients whose
    // x and y components are 0 or +-1; the slope along x is therefore 0 or +-1.
    BasicPerlinNoise<double> noise(31u);
    const double h = 1e-7;
    const double slope = (noise.noise2D(2 + h, 3) - noise.noise2D(2 - h, 3)) / (2 * h);
    const double rounded = std::round(slope);
    EXPECT_NEAR(slope, rounded, 1e-6);
    EXPECT_LE(std::abs(rounded), 1.0);
}
