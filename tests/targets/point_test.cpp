/*
 * Pins down the point scatterer's contract: size and target strength are two views of one
 * quantity, TS = 20 log10(size / 2), and setting either must update the other. Scatter yields the
 * real amplitude size / 2, while ScatterTS also divides by both path lengths. Each test builds its
 * own Point, so none depends on another's state.
 */
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "targets/Point.h"

#include <cmath>
#include <complex>

using Eigen::Vector3d;
using talv::targets::Point;
using talv::targets::SPointScatterer;
using cd = std::complex<double>;

TEST(Point, SizeAndTargetStrengthAgree)
{
    Point p;
    EXPECT_DOUBLE_EQ(p.Size(), 2.0);
    EXPECT_DOUBLE_EQ(p.TS(), 0.0);
    cd f;
    ASSERT_TRUE(p.Scatter(Vector3d(1, 2, 3), Vector3d(-4, 0, 1), 17.0, f));
    EXPECT_EQ(f, cd(1.0, 0.0));

    // 20 dB: size 2 * 10 = 20, echo amplitude 10.
    EXPECT_TRUE(p.SetTS(20.0));
    EXPECT_NEAR(p.Size(), 20.0, 1e-12);
    ASSERT_TRUE(p.Scatter(Vector3d::Zero(), Vector3d::Zero(), 1.0, f));
    EXPECT_NEAR(f.real(), 10.0, 1e-12);

    // Size 0.2: TS = 20 log10(0.1) = -20 dB.
    EXPECT_TRUE(p.SetSize(0.2));
    EXPECT_NEAR(p.TS(), -20.0, 1e-12);
    Point q(Vector3d(1, 1, 1), 0.02);
    // 20 log10(0.02 / 2) = -40 dB.
    EXPECT_NEAR(q.TS(), -40.0, 1e-12);
    EXPECT_EQ(q.Center(), Vector3d(1, 1, 1));
}

TEST(Point, SizeOutOfBoundsIsRefused)
{
    Point p;
    p.SetTS(6.0);
    const double size = p.Size();
    // NaN compares false with everything, so a plain "size <= 0" rejection would let it through.
    for (double bad : {0.0, -1.0, std::nan("")})
    {
        // A fresh capture per value keeps an earlier warning from satisfying this check.
        talv::test::LogCapture log;
        EXPECT_FALSE(p.SetSize(bad));
        EXPECT_TRUE(log.HasWarning("Point - Size outside of bounds"));
        EXPECT_EQ(p.Size(), size);
        EXPECT_EQ(p.TS(), 6.0);
    }
}

TEST(Point, FromRecord)
{
    const SPointScatterer rec{Vector3d(3, -2, 1), -6.0};
    Point p(rec);
    EXPECT_EQ(p.Center(), Vector3d(3, -2, 1));
    EXPECT_DOUBLE_EQ(p.TS(), -6.0);
    // -6 dB gives amplitude 10^(-6/20) = 10^-0.3, about 0.501, so size is about 1.002.
    EXPECT_NEAR(p.Size(), 2.0 * std::pow(10.0, -0.3), 1e-12);
}

TEST(Point, TargetStrengthFormIsTheEchoOverBothDistances)
{
    // TS 20 dB (echo amplitude 10) at (1, 0, 0); source 4 m and receiver 5 m away: 10 / 20 = 0.5,
    // the echo form's amplitude spread over both legs.
    Point p;
    // Off the origin, so distances wrongly taken from the origin would be 5 and sqrt(26), not 4
    // and 5.
    p.SetCenter(Vector3d(1, 0, 0));
    p.SetTS(20.0);
    cd echo;
    ASSERT_TRUE(p.Scatter(Vector3d(5, 0, 0), Vector3d(1, 5, 0), 3.0, echo));
    cd ts;
    // It writes the result but answers false.
    EXPECT_FALSE(p.ScatterTS(Vector3d(5, 0, 0), Vector3d(1, 5, 0), 3.0, ts));
    EXPECT_NEAR(ts.real(), 0.5, 1e-12);
    EXPECT_EQ(ts.imag(), 0.0);
    EXPECT_NEAR(ts.real(), echo.real() / (4.0 * 5.0), 1e-12);
}

TEST(Point, NoDiffuseEchoAndNoIntersection)
{
    Point p;
    // Nonzero start value, so an untouched output can be told from a zeroed one.
    cd f(2.0, 3.0);
    EXPECT_TRUE(p.DiffuseScatter(Vector3d(0, 0, 1), Vector3d(0, 0, 1), 1.0, 0.1,
                                 talv::eDiffuseType::GaussianIsotropic, f));
    EXPECT_EQ(f, cd(2.0, 3.0));
    EXPECT_EQ(Point::RayIntersects(Vector3d::Zero(), Vector3d(1, 0, 0)), -1.0);
    EXPECT_EQ(p.Intersects(talv::Ray(Vector3d(0, 0, 5), Vector3d(0, 0, -1))), -1.0);
}
