/*
 * Pins the text fmt gives an Eigen::Vector3d: three coordinates in parentheses, each in the
 * shortest form that reads back as the same double.
 */
#include "numerics/FormatVector.h"

#include <gtest/gtest.h>

TEST(FormatVector, ShortestFormOfEachCoordinate)
{
    EXPECT_EQ(fmt::format("{}", Eigen::Vector3d(1.0, -2.5, 0.1)), "(1, -2.5, 0.1)");
    EXPECT_EQ(fmt::format("at {} m", Eigen::Vector3d(1500.0, 1e-5, 1e16)), "at (1500, 1e-05, 1e+16) m");
    // 0.1 + 0.2 has no shorter text that reads back as the same double.
    EXPECT_EQ(fmt::format("{}", Eigen::Vector3d(0.1 + 0.2, 0, -0.0)), "(0.30000000000000004, 0, -0)");
}

TEST(FormatVector, FormatSpecificationIsRefused)
{
    // fmt::runtime puts the parsing off to run time, so the refusal arrives as an exception.
    EXPECT_THROW((void)fmt::format(fmt::runtime("{:.2f}"), Eigen::Vector3d(1, 2, 3)), fmt::format_error);
}
