/*
 * Checks that an Edge never contributes scattering: its three scatter calls refuse without
 * touching the output, and its ray queries report no hit.
 */
#include <gtest/gtest.h>

#include "targets/Edge.h"

#include <complex>

using Eigen::Vector3d;
using talv::targets::Edge;
using cd = std::complex<double>;

TEST(Edge, NeverScatters)
{
    Edge e;
    e.SetCenter(Vector3d(1, 2, 3));
    EXPECT_EQ(e.Center(), Vector3d(1, 2, 3));
    // A non-zero start value makes the last comparison catch a call that clears f before returning
    // false.
    const cd sentinel(5.0, 6.0);
    cd f = sentinel;
    EXPECT_FALSE(e.Scatter(Vector3d(0, 0, 10), Vector3d(0, 0, 10), 10.0, f));
    EXPECT_FALSE(e.ScatterTS(Vector3d(0, 0, 1), Vector3d(0, 0, 1), 10.0, f));
    EXPECT_FALSE(e.DiffuseScatter(Vector3d(0, 0, 10), Vector3d(0, 0, 10), 10.0, 0.1,
                                  talv::eDiffuseType::GaussianDirectional, f));
    EXPECT_EQ(f, sentinel);
    EXPECT_EQ(Edge::RayIntersects(Vector3d::Zero(), Vector3d(1, 0, 0)), 0.0);
    EXPECT_EQ(e.Intersects(talv::Ray(Vector3d(1, 2, 10), Vector3d(0, 0, -1))), -1.0);
}
