#pragma once
// Test helpers for poses: component-wise comparison of 3-vectors with a message naming the vector.

#include <Eigen/Core>
#include <gtest/gtest.h>

#include <string>

namespace talv::test
{

inline ::testing::AssertionResult VectorNear(const Eigen::Vector3d& actual, const Eigen::Vector3d& expected,
                                             double tolerance)
{
    if (((actual - expected).array().abs() <= tolerance).all())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.transpose() << ") is not within " << tolerance
                                         << " of (" << expected.transpose() << ")";
}

} // namespace talv::test
