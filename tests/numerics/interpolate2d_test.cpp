/*
 * Checks interpolation on matrices whose rows follow y and whose columns follow x, the resampling
 * of a matrix to a new size, and an evenly spaced vector. The bilinear and nearest functions take
 * the matrix, the grid x and y, then the query x and y, and give one row per query y and one
 * column per query x. A request outside the grid yields an empty matrix and a logged error, so the
 * tests look for size 0 and count messages.
 */
#include "numerics/Interpolate2D.h"

#include "support/LogCapture.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

using namespace talv::math;
using talv::test::LogCapture;

namespace
{

// Lets grids and queries be written as braced lists at the call.
Eigen::VectorXd Vec(std::initializer_list<double> v)
{
    Eigen::VectorXd r(static_cast<Eigen::Index>(v.size()));
    Eigen::Index i = 0;
    for (double e : v)
    {
        r[i++] = e;
    }
    return r;
}

// Z(i, j) = value at (x[j], y[i]) for the 2 by 2 grid [[0, 10], [20, 30]].
Eigen::MatrixXd Square()
{
    Eigen::MatrixXd z(2, 2);
    // Eigen's comma form fills row by row whatever the storage order, so 0, 10 is the row at y =
    // 0.
    z << 0, 10, 20, 30;
    return z;
}

} // namespace

TEST(InterpolateBilinear2D, CornersCentreAndEdges)
{
    const Eigen::MatrixXd r =
        InterpolateBilinear2D(Square(), Vec({0, 1}), Vec({0, 1}), Vec({0, 0.5, 1}), Vec({0, 0.5, 1}));
    ASSERT_EQ(r.rows(), 3);
    ASSERT_EQ(r.cols(), 3);
    EXPECT_DOUBLE_EQ(r(1, 1), 15.0); // mean of the four corners
    EXPECT_DOUBLE_EQ(r(2, 2), 30.0);
    // This corner and the next one differ, so swapped axes would be noticed.
    EXPECT_DOUBLE_EQ(r(0, 2), 10.0); // (x = 1, y = 0)
    EXPECT_DOUBLE_EQ(r(2, 0), 20.0); // (x = 0, y = 1)
    EXPECT_DOUBLE_EQ(r(0, 1), 5.0);
}

TEST(InterpolateBilinear2D, ReproducesAPlaneOnALargerGrid)
{
    // z = 2x + 3y + 1 sampled at x = 0..4 step 0.5, y = 10..12 step 1 is reproduced exactly.
    const Eigen::VectorXd x = Eigen::VectorXd::LinSpaced(9, 0.0, 4.0);
    const Eigen::VectorXd y = Vec({10, 11, 12});
    Eigen::MatrixXd z(3, 9);
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 9; ++j)
        {
            z(i, j) = 2 * x[j] + 3 * y[i] + 1;
        }
    }
    // The upper edges x = 4 and y = 12 count as inside, although no cell begins there.
    const Eigen::VectorXd xq = Vec({0.1, 1.3, 3.99, 4.0});
    const Eigen::VectorXd yq = Vec({10.0, 10.7, 12.0});
    const Eigen::MatrixXd r = InterpolateBilinear2D(z, x, y, xq, yq);
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            EXPECT_NEAR(r(i, j), 2 * xq[j] + 3 * yq[i] + 1, 1e-12);
        }
    }
    // eval() turns each cast expression into a plain matrix or vector. The tolerance is wider
    // because a float near 35.7 carries only about seven digits.
    const Eigen::MatrixXf rf =
        InterpolateBilinear2D(z.cast<float>().eval(), x.cast<float>().eval(), y.cast<float>().eval(),
                              xq.cast<float>().eval(), yq.cast<float>().eval());
    EXPECT_NEAR(rf(1, 1), 2 * 1.3 + 3 * 10.7 + 1, 1e-4);
}

TEST(InterpolateBilinear2D, OutOfBoundsQueryIsRefused)
{
    LogCapture log;
    // Only the first query lies below the grid; the whole request is refused.
    const Eigen::MatrixXd r =
        InterpolateBilinear2D(Square(), Vec({0, 1}), Vec({0, 1}), Vec({-0.1, 0.5}), Vec({0.5}));
    EXPECT_EQ(r.size(), 0);
    EXPECT_EQ(log.Count(talv::eLogType::Error, "InterpolateBilinear - Requested entry out of bounds"), 1);
    // This time y is out of range, 1.2 against an end of 1.
    EXPECT_EQ(InterpolateBilinear2D(Square(), Vec({0, 1}), Vec({0, 1}), Vec({0.5}), Vec({1.2})).size(), 0);
    // Coordinates that do not fit the matrix are refused too.
    EXPECT_EQ(InterpolateBilinear2D(Square(), Vec({0, 1, 2}), Vec({0, 1}), Vec({0.5}), Vec({0.5})).size(), 0);
    // The common start of the messages is counted: one for each of the three refused requests.
    EXPECT_EQ(log.Count(talv::eLogType::Error, "InterpolateBilinear -"), 3);
}

TEST(InterpolateNearest2D, NearestSampleHeldInsideTheMatrix)
{
    Eigen::MatrixXd z(2, 3);
    z << 1, 2, 3, 4, 5, 6;
    const Eigen::MatrixXd r =
        InterpolateNearest2D(z, Vec({0, 1, 2}), Vec({0, 1}), Vec({0, 0.4, 0.6, 2}), Vec({0.3, 1}));
    ASSERT_EQ(r.rows(), 2);
    ASSERT_EQ(r.cols(), 4);
    // The query y = 0.3 goes to row 0, and x = 0.4 truncates from 0.9 to column 0.
    EXPECT_EQ(r(0, 0), 1.0);
    EXPECT_EQ(r(0, 1), 1.0);
    EXPECT_EQ(r(0, 2), 2.0);
    EXPECT_EQ(r(0, 3), 3.0); // trunc(2.5) = 2 is the last column
    EXPECT_EQ(r(1, 2), 5.0);
    // Step 0.25: the last grid line would index one past the matrix without holding.
    Eigen::MatrixXd s(1 + 1, 3);
    s << 1, 2, 3, 4, 5, 6;
    const Eigen::MatrixXd q =
        InterpolateNearest2D(s, Vec({0, 0.25, 0.5}), Vec({0, 0.25}), Vec({0.5}), Vec({0.25}));
    // Held at row 1 and column 2, the last sample.
    EXPECT_EQ(q(0, 0), 6.0);
    LogCapture log;
    EXPECT_EQ(InterpolateNearest2D(z, Vec({0, 1, 2}), Vec({0, 1}), Vec({2.5}), Vec({0})).size(), 0);
    // The nearest function logs under the InterpolateBilinear text, so that is what has to be
    // counted.
    EXPECT_EQ(log.Count(talv::eLogType::Error, "InterpolateBilinear - Requested entry out of bounds"), 1);
}

TEST(InterpolateLinear2D, EveryRowAlongX)
{
    Eigen::MatrixXd z(2, 3);
    z << 0, 10, 20, 5, 5, 0;
    // Rows are interpolated separately and their number stays. In row 1, x = 3 lies halfway
    // between 5 and 0, which gives 2.5.
    const Eigen::MatrixXd r = InterpolateLinear2D(z, Vec({0, 2, 4}), Vec({1, 3, 4}));
    ASSERT_EQ(r.rows(), 2);
    ASSERT_EQ(r.cols(), 3);
    EXPECT_DOUBLE_EQ(r(0, 0), 5.0);
    EXPECT_DOUBLE_EQ(r(0, 1), 15.0);
    EXPECT_DOUBLE_EQ(r(0, 2), 20.0);
    EXPECT_DOUBLE_EQ(r(1, 1), 2.5);
    const Eigen::MatrixXf rf =
        InterpolateLinear2D(z.cast<float>().eval(), Eigen::VectorXf(Vec({0, 2, 4}).cast<float>()),
                            Eigen::VectorXf(Vec({3}).cast<float>()));
    EXPECT_FLOAT_EQ(rf(1, 0), 2.5f);
    LogCapture log;
    // x = 1 would be valid, but the single query at 5 refuses the whole request.
    EXPECT_EQ(InterpolateLinear2D(z, Vec({0, 2, 4}), Vec({1, 5})).size(), 0);
    EXPECT_EQ(log.Count(talv::eLogType::Error, "InterpolateLinear2D - Requested entry out of bounds"), 1);
}

TEST(ResampleBilinear2D, KeepsCornersAndAveragesTheCentre)
{
    Eigen::MatrixXf m(2, 2);
    m << 1, 3, 5, 11;
    // The new points span the old matrix from corner to corner, so three along a side fall at 0,
    // 0.5 and 1.
    const Eigen::MatrixXf r = ResampleBilinear2D(m, 3, 3);
    ASSERT_EQ(r.rows(), 3);
    ASSERT_EQ(r.cols(), 3);
    EXPECT_FLOAT_EQ(r(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(r(0, 2), 3.0f);
    EXPECT_FLOAT_EQ(r(2, 0), 5.0f);
    EXPECT_FLOAT_EQ(r(2, 2), 11.0f);
    EXPECT_FLOAT_EQ(r(1, 1), 5.0f); // (1 + 3 + 5 + 11) / 4
    EXPECT_FLOAT_EQ(r(0, 1), 2.0f);
    // The size is given as rows, then columns. The two rows stay as they are, and the five columns
    // fall at 0, 0.25, 0.5, 0.75 and 1.
    const Eigen::MatrixXf wide = ResampleBilinear2D(m, 2, 5);
    ASSERT_EQ(wide.cols(), 5);
    EXPECT_FLOAT_EQ(wide(1, 1), 6.5f); // a quarter of the way from 5 to 11
}

TEST(LinspaceEig, EdgeCases)
{
    // Both ends are included, so five values make four steps of 0.25.
    const Eigen::VectorXf v = linspaceEig(0.0f, 1.0f, 5);
    ASSERT_EQ(v.size(), 5);
    EXPECT_FLOAT_EQ(v[1], 0.25f);
    EXPECT_EQ(v[4], 1.0f);
    // An end below the start gives an empty vector, as does a count of zero.
    EXPECT_EQ(linspaceEig(1.0f, 0.0f, 5).size(), 0);
    EXPECT_EQ(linspaceEig(0.0f, 1.0f, 0).size(), 0);
    // With one value there is no step to divide the range by; the start is returned.
    const Eigen::VectorXf one = linspaceEig(2.0f, 3.0f, 1);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0], 2.0f);
}
