/*
 * Compares analytic signals with closed forms through the free vector function, the free matrix
 * function and a Transforms object that is set up once for a length and then reused. Cosine
 * supplies real inputs with a whole number of cycles, whose analytic signal is exactly a complex
 * exponential. Very short inputs are checked against the input itself or a hand-worked spectrum,
 * because there the zero-frequency and half-rate bins decide the result.
 */
#include <gtest/gtest.h>

#include "processing/Transforms.h"

#include <cmath>
#include <complex>
#include <vector>

using talv::AnalyticSignal1D;
using talv::AnalyticSignal2D;
using talv::Transforms;

namespace
{
const double kPi = std::acos(-1.0);

// Callers pass whole cycles below n / 2, so the energy sits in bins m and n - m alone. A
// fractional count would leak into other bins and the result would no longer be a pure
// exponential.
std::vector<double> Cosine(unsigned n, double cycles)
{
    std::vector<double> x(n);
    for (unsigned k = 0; k < n; ++k)
    {
        x[k] = std::cos(2 * kPi * cycles * k / n);
    }
    return x;
}
} // namespace

TEST(AnalyticSignal, CosineBecomesComplexExponential)
{
    // cos(2 pi m k / n) has the analytic signal exp(i 2 pi m k / n) for 0 < m < n/2, even or odd n.
    struct Case
    {
        unsigned n;
        double cycles;
    };
    // Length 17 with 8 cycles uses the highest bin below n / 2 = 8.5, the one an off-by-one in the
    // doubled range would miss.
    for (const Case c : {Case{16, 3}, Case{15, 4}, Case{17, 8}, Case{9, 1}})
    {
        const std::vector<std::complex<double>> y = AnalyticSignal1D(Cosine(c.n, c.cycles));
        ASSERT_EQ(y.size(), c.n);
        for (unsigned k = 0; k < c.n; ++k)
        {
            const std::complex<double> expected = std::polar(1.0, 2 * kPi * c.cycles * k / c.n);
            EXPECT_NEAR(y[k].real(), expected.real(), 1e-12) << "n=" << c.n << " k=" << k;
            EXPECT_NEAR(y[k].imag(), expected.imag(), 1e-12) << "n=" << c.n << " k=" << k;
        }
    }
}

TEST(AnalyticSignal, RealPartIsTheInputForOddLengths)
{
    // n = 3: bins 0 and 1 survive, bin 1 doubled, bin 2 cleared. x = (1, 2, 4):
    // X0 = 7, X1 = 1 + 2 w + 4 w^2 with w = exp(-i 2 pi / 3): X1 = -2 + i sqrt(3).
    // y[k] = (X0 + 2 X1 exp(i 2 pi k / 3)) / 3.
    const std::vector<double> x{1.0, 2.0, 4.0};
    const std::vector<std::complex<double>> y = AnalyticSignal1D(x);
    ASSERT_EQ(y.size(), 3u);
    const std::complex<double> x0(7.0, 0.0), x1(-2.0, std::sqrt(3.0));
    for (int k = 0; k < 3; ++k)
    {
        const std::complex<double> expected = (x0 + 2.0 * x1 * std::polar(1.0, 2 * kPi * k / 3)) / 3.0;
        EXPECT_NEAR(y[k].real(), expected.real(), 1e-12);
        EXPECT_NEAR(y[k].imag(), expected.imag(), 1e-12);
        // If bin 1 were taken for a half-rate bin and not doubled, y[0] would have real part (7 -
        // 2) / 3 = 1.67 instead of 1.
        EXPECT_NEAR(y[k].real(), x[k], 1e-12);
    }
}

TEST(AnalyticSignal, ShortAndEmptyInputs)
{
    EXPECT_TRUE(AnalyticSignal1D(std::vector<double>{}).empty());
    // With one or two samples no bin lies strictly between zero and half the sampling rate, so
    // nothing is doubled or cleared and the imaginary part is zero.
    for (const std::vector<double>& x : {std::vector<double>{2.5}, std::vector<double>{1.0, -3.0}})
    {
        const std::vector<std::complex<double>> y = AnalyticSignal1D(x);
        ASSERT_EQ(y.size(), x.size());
        for (std::size_t k = 0; k < x.size(); ++k)
        {
            EXPECT_NEAR(y[k].real(), x[k], 1e-15);
            EXPECT_NEAR(y[k].imag(), 0.0, 1e-15);
        }
    }
}

TEST(AnalyticSignal, TransformsObjectReusedAndChecked)
{
    Transforms t;
    ASSERT_TRUE(t.InitAnalyticSignal1D(16));
    std::vector<std::complex<double>> y(16);
    for (double m : {1.0, 5.0})
    {
        ASSERT_TRUE(t.AnalyticSignal1D(Cosine(16, m), y));
        // Sample 1 separates the two passes: sin(2 pi / 16) = 0.38 for m = 1 and 0.92 for m = 5,
        // so a result left over from the first pass fails.
        EXPECT_NEAR(y[1].imag(), std::sin(2 * kPi * m / 16), 1e-12);
    }
    std::vector<std::complex<double>> shortY(15);
    // The object refuses an output or input that differs from the length it was set up for; the
    // caller sizes the output.
    EXPECT_FALSE(t.AnalyticSignal1D(Cosine(16, 1), shortY));
    EXPECT_FALSE(t.AnalyticSignal1D(Cosine(15, 1), y));
    Eigen::MatrixXcd out;
    // Setting up the 1D transform does not enable the 2D one.
    EXPECT_FALSE(t.AnalyticSignal2D(Eigen::MatrixXd::Zero(4, 4), out));
    Transforms none;
    EXPECT_FALSE(none.InitAnalyticSignal1D(0));
}

TEST(AnalyticSignal, MatrixColumnsConvertedSeparately)
{
    // Column 0 a cosine of 3 cycles, column 1 one of 5: each becomes its own exponential.
    Eigen::MatrixXd x(16, 2);
    const std::vector<double> c3 = Cosine(16, 3), c5 = Cosine(16, 5);
    for (int k = 0; k < 16; ++k)
    {
        x(k, 0) = c3[k];
        x(k, 1) = c5[k];
    }
    const Eigen::MatrixXcd y = AnalyticSignal2D(x);
    ASSERT_EQ(y.rows(), 16);
    ASSERT_EQ(y.cols(), 2);
    for (int k = 0; k < 16; ++k)
    {
        // A transform along the rows would have length 2 and give zero imaginary parts, so these
        // sines also fix the direction.
        EXPECT_NEAR(y(k, 0).imag(), std::sin(2 * kPi * 3 * k / 16), 1e-12);
        EXPECT_NEAR(y(k, 1).imag(), std::sin(2 * kPi * 5 * k / 16), 1e-12);
    }
}
