/*
 * Checks how evenly spaced values and inclusive index slices are built, mostly by exact comparison
 * with whole vectors. Wherever the inputs describe no elements, an empty vector is the expected
 * answer, not an error.
 */
#include "numerics/Linspace.h"

#include <gtest/gtest.h>

using talv::math::linspace;
using talv::math::slice;

TEST(Linspace, EvenValuesWithExactEnds)
{
    EXPECT_EQ(linspace(0.0, 1.0, 5), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    // Equal ends are not an empty range: the value is repeated for the full count.
    EXPECT_EQ(linspace(2.0, 2.0, 3), (std::vector<double>{2, 2, 2}));
    // One value leaves no interval to divide, and it is the start, not the end.
    EXPECT_EQ(linspace(3.0, 7.0, 1), (std::vector<double>{3}));
    EXPECT_EQ(linspace(-1.0, 1.0, 2), (std::vector<double>{-1, 1}));
}

TEST(Linspace, EmptyForNoCountOrDescendingRange)
{
    EXPECT_TRUE(linspace(1.0, 0.0, 5).empty());
    EXPECT_TRUE(linspace(0.0, 1.0, 0).empty());
    EXPECT_TRUE(linspace(0.0, 1.0, -3).empty());
}

TEST(Linspace, LastValueIsExactlyTheEnd)
{
    // With n = 8, 7 * (0.9 / 7) is 0.9000000000000001 in double precision; the last value
    // must still be 0.9.
    const std::vector<double> v = linspace(0.0, 0.9, 8);
    ASSERT_EQ(v.size(), 8u);
    EXPECT_NE(7 * (0.9 / 7), 0.9); // what i * d would have given
    EXPECT_EQ(v.back(), 0.9);
    EXPECT_DOUBLE_EQ(v[1], 0.9 / 7);
}

TEST(Linspace, MixedArgumentsAndSinglePrecision)
{
    EXPECT_EQ(linspace(0, 2.5, 6), (std::vector<double>{0, 0.5, 1, 1.5, 2, 2.5}));
    const std::vector<float> f = linspace(0.0f, 1.0f, 3);
    EXPECT_EQ(f, (std::vector<float>{0.0f, 0.5f, 1.0f}));
}

TEST(Slice, InclusiveRuns)
{
    const std::vector<int> v{10, 11, 12, 13};
    EXPECT_EQ(slice(v, 1, 2), (std::vector<int>{11, 12}));
    EXPECT_EQ(slice(v, 0, 3), v);
    EXPECT_EQ(slice(v, 3, 3), (std::vector<int>{13}));
    EXPECT_TRUE(slice(v, 2, 1).empty());
    // The wrapped index is the largest std::size_t, yet the result must be empty; an ordinary end
    // past the vector, such as 10 below, is cut to the last element instead.
    EXPECT_TRUE(slice(v, 0, static_cast<std::size_t>(-1)).empty()); // to = from - 1 at 0
}

TEST(Slice, EndsPastTheVectorAreCutOff)
{
    const std::vector<double> v{1, 2, 3};
    EXPECT_EQ(slice(v, 1, 10), (std::vector<double>{2, 3}));
    EXPECT_TRUE(slice(v, 5, 7).empty());
}
