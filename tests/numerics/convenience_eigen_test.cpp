// Matrix and vector helpers, checked against values worked out by hand.

#include "numerics/ConvenienceEigen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace mx = talv::math;
using Eigen::MatrixXcd;
using Eigen::MatrixXd;
using Eigen::MatrixXf;
using Eigen::VectorXd;

namespace
{

// Every real normalising form, copying and in place, serial and parallel, gives `expected`.
void ExpectEveryRealForm(const MatrixXd& m, const MatrixXd& expected)
{
    EXPECT_EQ(mx::normalize(m), expected);
    EXPECT_EQ(mx::normalizeParallel(m), expected);
    MatrixXd ip = m;
    mx::normalizeIP(ip);
    EXPECT_EQ(ip, expected);
    // Starts again from the input; running on the matrix normalised above would let a parallel
    // form that does nothing pass.
    ip = m;
    mx::normalizeIPparallel(ip);
    EXPECT_EQ(ip, expected);
    MatrixXf f = m.cast<float>();
    mx::normalizeIPparallel(f);
    // The comparison is exact, so inputs given to this helper need results that come out the same
    // when computed in single precision and when cast down from double.
    EXPECT_EQ(f, expected.cast<float>());
}

} // namespace

TEST(ConvenienceEigen, NormalizeSpansZeroToOne)
{
    MatrixXd m(2, 2);
    m << 1, 3, 5, 9; // min 1, max 9: (x - 1) / 8
    MatrixXd expected(2, 2);
    expected << 0, 0.25, 0.5, 1;
    // All four results are multiples of 1/4, for example (3 - 1) / 8 = 0.25, so they are exact in
    // both precisions.
    ExpectEveryRealForm(m, expected);
}

// With minimum and maximum equal the span is 0, and dividing by it would give NaN; the input comes
// back as it was instead.
TEST(ConvenienceEigen, NormalizeLeavesConstantMatricesUnchanged)
{
    const MatrixXd c = MatrixXd::Constant(3, 2, 4.5);
    ExpectEveryRealForm(c, c);
}

TEST(ConvenienceEigen, ComplexNormalizeDividesByLargestMagnitude)
{
    MatrixXcd m(1, 2);
    m << std::complex<double>(3, 4), std::complex<double>(1, 0); // |3 + 4i| = 5
    const MatrixXcd n = mx::normalize(m);
    EXPECT_EQ(n(0, 0), std::complex<double>(0.6, 0.8));
    EXPECT_EQ(n(0, 1), std::complex<double>(0.2, 0));
    const MatrixXcd zero = MatrixXcd::Zero(2, 2);
    // The largest magnitude is 0 here, so the matrix is returned unchanged rather than divided
    // into NaN.
    EXPECT_EQ(mx::normalize(zero), zero);
}

// The flat vectors are in row order while Eigen stores matrices by column unless told otherwise,
// so a plain copy of the memory would be wrong: 1 to 6 copied into a 2 x 3 matrix would give a
// first row of 1, 3, 5.
TEST(ConvenienceEigen, RowOrderConversionsAreInverse)
{
    const std::vector<double> flat{1, 2, 3, 4, 5, 6};
    const MatrixXd m = mx::convertVec(flat, 2, 3);
    MatrixXd expected(2, 3);
    expected << 1, 2, 3, 4, 5, 6;
    EXPECT_EQ(m, expected);
    EXPECT_EQ(mx::convertVec(m), flat);
    EXPECT_EQ(mx::convertVecFloat(m), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    // Row 1, column 0 is flat element 1 x 2 + 0 = 2, which holds 3; column order would give 2.
    EXPECT_EQ(mx::convertVec(std::vector<float>{1, 2, 3, 4}, 2, 2)(1, 0), 3.0f);
    const std::vector<std::complex<double>> cflat{{1, 1}, {2, 0}, {3, -1}, {4, 0}};
    const MatrixXcd cm = mx::convertVec(cflat, 2, 2);
    EXPECT_EQ(cm(1, 0), std::complex<double>(3, -1));
    EXPECT_EQ(mx::convertVec(cm), cflat);
}

TEST(ConvenienceEigen, VectorAndPrecisionConversions)
{
    const std::vector<double> v{0.5, -1, 2};
    const VectorXd e = mx::convertVec(v);
    EXPECT_EQ(mx::convertVec(e), v);
    EXPECT_EQ(mx::convertVecDouble(mx::convertVecFloat(e)), e); // all exact in single precision
    MatrixXd m(2, 2);
    m << 0.25, -8, 1e3, 3;
    EXPECT_EQ(mx::convertMatDouble(mx::convertMatFloat(m)), m);
    MatrixXcd c(1, 1);
    c << std::complex<double>(0.5, -0.25);
    EXPECT_EQ(mx::convertMatFloat(c)(0, 0), std::complex<float>(0.5f, -0.25f));
}

TEST(ConvenienceEigen, SampleStandardDeviation)
{
    MatrixXd m(1, 8);
    m << 2, 4, 4, 4, 5, 5, 7, 9; // mean 5, squares sum 32: sqrt(32 / 7) = 2.1380899...
    EXPECT_NEAR(mx::stddev(m), std::sqrt(32.0 / 7.0), 1e-14);
    EXPECT_NEAR(mx::stddev(m), 2.138, 1e-3);
    // The sample form divides by n - 1, so a single value gives 0 / 0.
    EXPECT_TRUE(std::isnan(mx::stddev(MatrixXd::Ones(1, 1))));
    // An empty matrix gives 0, unlike the mean of an empty matrix, which is NaN.
    EXPECT_EQ(mx::stddev(MatrixXd(0, 0)), 0.0);
}

TEST(ConvenienceEigen, Means)
{
    MatrixXd m(2, 3);
    m << 1, 2, 3, 4, 5, 6;
    EXPECT_EQ(mx::mean(m), 3.5);
    EXPECT_EQ(mx::mean(VectorXd(VectorXd::LinSpaced(5, 1, 5))), 3.0);
    // A count of -1 takes all rows, giving one mean per row: (1 + 2 + 3) / 3 = 2 and (4 + 5 + 6) /
    // 3 = 5. A count of 1 stops after the first row.
    EXPECT_EQ(mx::meanRows(m, -1), (VectorXd(2) << 2, 5).finished());
    EXPECT_EQ(mx::meanRows(m, 1), (VectorXd(1) << 2).finished());
    EXPECT_EQ(mx::meanCols(m, -1), (VectorXd(3) << 2.5, 3.5, 4.5).finished());
    EXPECT_TRUE(std::isnan(mx::mean(MatrixXd(0, 0))));
}

TEST(ConvenienceEigen, FloatMeanAccumulatesInDouble)
{
    // 10^7 values of 0.1f summed in single precision drift far from 10^6; in double they do not.
    const MatrixXf m = MatrixXf::Constant(1000, 10000, 0.1f);
    // Near the full total, floats are 0.0625 apart, so a running single-precision sum would grow
    // by 0.125 for each 0.1 added.
    EXPECT_NEAR(mx::mean(m), 0.1f, 1e-7f);
}

TEST(ConvenienceEigen, Slices)
{
    const VectorXd v = VectorXd::LinSpaced(6, 0, 5);
    // Both bounds are inclusive, so 2 to 4 gives three elements. A last index one below the first
    // gives an empty result.
    const VectorXd s = mx::slice<VectorXd>(v, 2, 4);
    EXPECT_EQ(s, (VectorXd(3) << 2, 3, 4).finished());
    EXPECT_EQ(mx::slice<VectorXd>(v, 3, 2).size(), 0);
    MatrixXd m(3, 3);
    m << 1, 2, 3, 4, 5, 6, 7, 8, 9;
    // Rows come first, then columns, each as an inclusive range: rows 1 to 2 and columns 0 to 1.
    EXPECT_EQ(mx::slice<MatrixXd>(m, 1, 2, 0, 1), (MatrixXd(2, 2) << 4, 5, 7, 8).finished());
    const Eigen::VectorXcd c = Eigen::VectorXcd::Constant(4, {1, 2});
    EXPECT_EQ(mx::slice<Eigen::VectorXcd>(c, 0, 1).size(), 2);
}

TEST(ConvenienceEigen, ConstantObjectsNeverEmpty)
{
    EXPECT_EQ(mx::ones(0), VectorXd::Ones(1));
    EXPECT_EQ(mx::zeros(0), VectorXd::Zero(1));
    // One zero dimension reduces the whole matrix to 1 x 1; the other dimension is not kept, so
    // this is not 1 x 5.
    EXPECT_EQ(mx::zeros(0, 5), MatrixXd::Zero(1, 1));
    EXPECT_EQ(mx::ones(2, 0), MatrixXd::Ones(1, 1));
    EXPECT_EQ(mx::ones(2, 3), MatrixXd::Ones(2, 3));
    EXPECT_EQ(mx::zeros(4).size(), 4);
}

// The order of the two tests matters only when low is above high. With low 2 and high 1, -2 and
// 0.5 are below low and become 2, while 3 passes that test and is cut to 1. std::clamp leaves such
// bounds undefined.
TEST(ConvenienceEigen, ClampTestsLowFirst)
{
    MatrixXd m(1, 3);
    m << -2, 0.5, 3;
    EXPECT_EQ(mx::clamp(m, 0.0, 1.0), (MatrixXd(1, 3) << 0, 0.5, 1).finished());
    // low above high: below low gives low, everything else high
    EXPECT_EQ(mx::clamp(m, 2.0, 1.0), (MatrixXd(1, 3) << 2, 2, 1).finished());
    MatrixXf f(1, 2);
    f << -1.f, 0.25f;
    EXPECT_EQ(mx::clamp(f, 0.f, 1.f), (MatrixXf(1, 2) << 0.f, 0.25f).finished());
}

TEST(ConvenienceEigen, ElementWiseFunctions)
{
    MatrixXd m(1, 3);
    m << -4, 1, 100;
    EXPECT_EQ(mx::abs(m), (MatrixXd(1, 3) << 4, 1, 100).finished());
    MatrixXd ip = m;
    mx::absIP(ip); // takes absolute values in place
    EXPECT_EQ(ip, mx::abs(m));
    MatrixXf fp = m.cast<float>();
    mx::absIP(fp);
    EXPECT_EQ(fp, (MatrixXf(1, 3) << 4, 1, 100).finished());

    MatrixXd p(1, 3);
    p << 1, 4, 100;
    EXPECT_EQ(mx::sqrt(p), (MatrixXd(1, 3) << 1, 2, 10).finished());
    EXPECT_EQ(mx::log10(p), (MatrixXd(1, 3) << 0, std::log10(4.0), 2).finished());
    EXPECT_EQ(mx::pow(p, 0.5), mx::sqrt(p));
    EXPECT_EQ(mx::invertComponents(p), (MatrixXd(1, 3) << 1, 0.25, 0.01).finished());
    // Division by zero follows IEEE rules and gives infinity; zeros are not treated specially.
    EXPECT_EQ(mx::invertComponents(MatrixXd::Zero(1, 1))(0, 0), std::numeric_limits<double>::infinity());
    EXPECT_NEAR(mx::exp(MatrixXd::Ones(1, 1))(0, 0), 2.718281828459045, 1e-15);
    // The first element of m is -4, whose square root is NaN; the value is not clamped to zero
    // first.
    EXPECT_TRUE(std::isnan(mx::sqrt(m)(0, 0)));
    EXPECT_EQ(mx::log10(MatrixXd::Zero(1, 1))(0, 0), -std::numeric_limits<double>::infinity());
    {
        using namespace talv::math;
        // Adding a scalar to a matrix is an operator of talv::math. Argument lookup searches only
        // Eigen's namespace for these operands, so the using directive is needed, and the block
        // keeps it from the rest of the test.
        EXPECT_EQ(p + 1.0, (MatrixXd(1, 3) << 2, 5, 101).finished());
        EXPECT_EQ(p - 1.0, (MatrixXd(1, 3) << 0, 3, 99).finished());
    }

    MatrixXcd c(1, 2);
    c << std::complex<double>(3, -4), std::complex<double>(0, 2);
    EXPECT_EQ(mx::abs(c), (MatrixXd(1, 2) << 5, 2).finished());
    EXPECT_EQ(mx::real(c), (MatrixXd(1, 2) << 3, 0).finished());
    EXPECT_EQ(mx::imag(c), (MatrixXd(1, 2) << -4, 2).finished());
    EXPECT_EQ(mx::conj(c)(0, 0), std::complex<double>(3, 4));
    // The transposed row is an Eigen expression; wrapping it in VectorXcd makes a real column
    // vector, so the vector form of abs is the one tested.
    EXPECT_EQ(mx::abs(Eigen::VectorXcd(c.row(0).transpose())), (VectorXd(2) << 5, 2).finished());
}

TEST(ConvenienceEigen, ReductionsAndThreeVectors)
{
    MatrixXd m(2, 2);
    m << 3, -7, 2.5, 11;
    EXPECT_EQ(mx::min(m), -7);
    EXPECT_EQ(mx::max(m), 11);
    EXPECT_EQ(mx::min(MatrixXf(m.cast<float>())), -7.f);
    EXPECT_EQ(mx::norm(Eigen::Vector3d(2, 3, 6)), 7.0); // 4 + 9 + 36 = 49
    EXPECT_EQ(mx::norm(VectorXd((VectorXd(2) << 3, 4).finished())), 5.0);
    // An empty vector has norm 0, the value of an empty sum, and does not fail.
    EXPECT_EQ(mx::norm(VectorXd()), 0.0);
    EXPECT_EQ(mx::negateZ(Eigen::Vector3d(1, 2, 3)), Eigen::Vector3d(1, 2, -3));
    std::ostringstream os;
    // Called by its qualified name because a plain << would find Eigen's own operator, which
    // prints a column vector with one element per line instead of on a single line.
    talv::math::operator<<(os, Eigen::Vector3d(1.5, -2, 0));
    EXPECT_EQ(os.str(), "1.5 -2 0");
}
