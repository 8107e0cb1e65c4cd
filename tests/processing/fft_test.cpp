/*
 * Checks the Fourier transform layer against sums written out directly: vector functions, the FFT
 * object with its own buffers, shared plans, matrix transforms, circular convolution and spectrum
 * shifts. NaiveDft gives the reference and ExpectNear compares vectors with it. Forward uses the
 * negative exponent and backward the positive one. Scaling differs by function: the vector, object
 * and fft1/ifft1 forms leave the backward result unscaled, while ifft2 and convolve return
 * normalised values. The plan tests count plans that outlive a single call, so the lengths used
 * elsewhere in the process matter to them.
 */
#include "processing/FFT.h"
#include "processing/FFTPlans.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <thread>
#include <vector>

namespace
{

using talv::FFTDir;
using cd = std::complex<double>;
using talv::test::LogCapture;

// Direct sum X[k] = sum_n x[n] e^(sign i 2 pi k n / N), the definition the transforms must match.
std::vector<cd> NaiveDft(const std::vector<cd>& x, int sign)
{
    // Pass sign -1 for forward and +1 for backward. The sum is not divided by n in either case,
    // and its cost grows as n squared, so keep the lengths small.
    const std::size_t n = x.size();
    std::vector<cd> out(n);
    for (std::size_t k = 0; k < n; ++k)
    {
        cd sum = 0.0;
        for (std::size_t j = 0; j < n; ++j)
        {
            // The integer product k * j becomes a double before the division; dividing integers
            // would truncate the angle to whole turns.
            const double a =
                sign * 2.0 * std::numbers::pi * static_cast<double>(k * j) / static_cast<double>(n);
            sum += x[j] * cd(std::cos(a), std::sin(a));
        }
        out[k] = sum;
    }
    return out;
}

// The size assertion leaves only this helper, which prevents reading past the shorter vector; the
// calling test carries on. The tolerance is absolute and applies to the real and imaginary parts
// separately.
void ExpectNear(const std::vector<cd>& a, const std::vector<cd>& b, double tol = 1e-12)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_NEAR(a[i].real(), b[i].real(), tol) << "index " << i;
        EXPECT_NEAR(a[i].imag(), b[i].imag(), tol) << "index " << i;
    }
}

TEST(FftVector, ForwardOfFourPointsMatchesHandSum)
{
    // X[1] = 1 + 2(-i) + 3(-1) + 4(i) = -2 + 2i; X[2] = 1 - 2 + 3 - 4 = -2.
    std::vector<cd> x{1, 2, 3, 4};
    ASSERT_TRUE(talv::fftIP(x, FFTDir::Forward));
    ExpectNear(x, {cd(10, 0), cd(-2, 2), cd(-2, 0), cd(-2, -2)});
}

TEST(FftVector, BackwardIsUnnormalisedWithPositiveSign)
{
    // X[1] = 1 + 2(i) + 3(-1) + 4(-i) = -2 - 2i.
    std::vector<cd> x{1, 2, 3, 4};
    ASSERT_TRUE(talv::ifftIP(x));
    // Compared with the forward result, bins 1 and 3 change places. Bin 0 stays 10 rather than
    // 2.5, which shows that no factor 1/4 is applied.
    ExpectNear(x, {cd(10, 0), cd(-2, -2), cd(-2, 0), cd(-2, 2)});
}

TEST(FftVector, OddLengthMatchesDirectSumAndRoundTripsToNTimesInput)
{
    // Seven is odd and prime, so neither a half-rate bin nor a split into shorter transforms can
    // be relied on.
    const std::vector<cd> x{{1, -1}, {0.5, 2}, {-3, 0}, {0, 0.25}, {2, 2}, {-1, 1}, {4, -0.5}};
    std::vector<cd> y = x;
    ASSERT_TRUE(talv::fftIP(y, FFTDir::Forward));
    ExpectNear(y, NaiveDft(x, -1));
    ASSERT_TRUE(talv::ifftIP(y));
    std::vector<cd> nx = x;
    for (auto& v : nx)
        v *= 7.0;
    ExpectNear(y, nx);

    // Assigning the map to a vector copies the values, so the in-place transforms leave x intact
    // for the comparison below.
    Eigen::VectorXcd e = Eigen::Map<const Eigen::VectorXcd>(x.data(), 7);
    ASSERT_TRUE(talv::fftIP(e, FFTDir::Forward));
    ASSERT_TRUE(talv::ifftIP(e));
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(std::abs(e[i] - 7.0 * x[static_cast<std::size_t>(i)]), 0.0, 1e-12);
}

TEST(FftVector, AnyDirectionOtherThanForwardIsBackward)
{
    std::vector<cd> x{1, 2, 3, 4};
    // The value 7 names neither direction and must act as backward, with the positive exponent,
    // rather than fail.
    ASSERT_TRUE(talv::fftIP(x, static_cast<FFTDir>(7)));
    ExpectNear(x, NaiveDft({1, 2, 3, 4}, +1));
}

TEST(FftVector, OutOfPlaceFormsResizeTheirOutput)
{
    std::vector<cd> in{{1, 0}, {0, 1}, {2, -1}, {3, 3}, {-1, 0}};
    // Starts at the wrong length on purpose; the call must grow it from 2 to 5 elements.
    std::vector<cd> out(2);
    ASSERT_TRUE(talv::fft(in, out, FFTDir::Forward));
    ExpectNear(out, NaiveDft(in, -1));

    Eigen::VectorXcd ein = Eigen::Map<Eigen::VectorXcd>(in.data(), 5);
    Eigen::VectorXcd eout;
    ASSERT_TRUE(talv::fft(ein, eout, FFTDir::Backward));
    const auto expected = NaiveDft(in, +1);
    ASSERT_EQ(eout.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(std::abs(eout[i] - expected[static_cast<std::size_t>(i)]), 0.0, 1e-12);

    // An empty input counts as success and clears the output, which still holds five values from
    // the first call.
    std::vector<cd> empty;
    ASSERT_TRUE(talv::fft(empty, out, FFTDir::Forward));
    EXPECT_TRUE(out.empty());
}

TEST(FftObject, ZeroLengthBecomesOneWithWorkingPlans)
{
    // The constructor raises a length of 0 to 1, unlike Resize, which refuses it. A one-point
    // transform returns its input, hence the exact comparison.
    talv::FFT f(0, false);
    EXPECT_EQ(f.Length(), 1u);
    f.GetInPtr()[0] = cd(3, -2);
    ASSERT_TRUE(f.Transform(FFTDir::Forward));
    EXPECT_EQ(f.GetOutPtr()[0], cd(3, -2));
}

TEST(FftObject, MeasuredAndEstimatedPlansGiveTheDirectSum)
{
    const std::vector<cd> x{{1, 2}, {3, -1}, {0, 0}, {-2, 5}, {1, 1}, {0.5, -0.5}};
    // The flag may affect how a plan is chosen but not the numbers it produces.
    for (bool measure : {false, true})
    {
        talv::FFT f(x.size(), measure);
        // Sized beforehand: the object works at its fixed length and refuses vectors that are too
        // short, whereas the free functions resize their output.
        std::vector<cd> out(x.size());
        ASSERT_TRUE(f.Transform(x, out, FFTDir::Forward));
        ExpectNear(out, NaiveDft(x, -1));
        Eigen::VectorXcd ein = Eigen::Map<const Eigen::VectorXcd>(x.data(), 6);
        Eigen::VectorXcd eout(6);
        ASSERT_TRUE(f.Transform(ein, eout, FFTDir::Backward));
        const auto back = NaiveDft(x, +1);
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(std::abs(eout[i] - back[static_cast<std::size_t>(i)]), 0.0, 1e-12);
    }
}

TEST(FftObject, ResizeToZeroIsRefusedAndDestroyTwiceIsHarmless)
{
    LogCapture log;
    talv::FFT f(8, false);
    // A refused resize leaves the object as it was, with its length of 8 and its buffers.
    EXPECT_FALSE(f.Resize(0, false));
    EXPECT_TRUE(log.HasError("FFT - Length of 0 not allowed"));
    EXPECT_EQ(f.Length(), 8u);
    EXPECT_NE(f.GetInPtr(), nullptr);
    f.Destroy();
    f.Destroy();
    EXPECT_EQ(f.GetInPtr(), nullptr);
    EXPECT_EQ(f.GetOutPtr(), nullptr);
    // After Destroy both buffers are null, and Transform reports failure instead of using them.
    EXPECT_FALSE(f.Transform(FFTDir::Forward));
}

TEST(FftObject, TooShortVectorsAreRefused)
{
    talv::FFT f(4, false);
    // Only the input is too short, so the refusal must come from checking it and not the output.
    std::vector<cd> in(3), out(4);
    EXPECT_FALSE(f.Transform(in, out, FFTDir::Forward));
}

TEST(FftPlans, OnePlanPerSizeAndDirectionIsReused)
{
    std::vector<cd> x(37, cd(1, 0));
    talv::fftIP(x, FFTDir::Forward);
    // Counted after a first transform, so it does not matter whether earlier tests had already
    // planned this length forward.
    const std::size_t count = talv::sigproc::internal::SharedPlanCount();
    for (int i = 0; i < 5; ++i)
    {
        talv::fftIP(x, FFTDir::Forward);
    }
    EXPECT_EQ(talv::sigproc::internal::SharedPlanCount(), count);
    talv::ifftIP(x);
    // The backward direction needs a plan of its own. This holds only while nothing earlier in the
    // process runs a shared backward transform of length 37; otherwise the count would not rise.
    EXPECT_EQ(talv::sigproc::internal::SharedPlanCount(), count + 1);
}

TEST(FftPlans, ConcurrentTransformsOfNewSizesAgreeWithTheDirectSum)
{
    // Each thread plans sizes no other test uses, so planning and execution overlap.
    std::vector<std::thread> threads;
    // One int per thread lets each write its own element without a race; std::vector<bool> packs
    // its bits together and would not allow that.
    std::vector<int> ok(4, 0);
    for (int t = 0; t < 4; ++t)
    {
        // The loop variable t is captured by value because it changes while the threads run. The
        // reference to ok stays valid, since the threads are joined before it goes out of scope.
        threads.emplace_back(
            [t, &ok]
            {
                bool good = true;
                // Starting at 101 + t and stepping by 4 gives the threads disjoint lengths: thread
                // 0 takes 101, 105, ... 137 and thread 3 takes 104, ... 136. Together they cover
                // 101 to 139 once each.
                for (int n = 101 + t; n < 140; n += 4)
                {
                    std::vector<cd> x(static_cast<std::size_t>(n));
                    for (int i = 0; i < n; ++i)
                        x[static_cast<std::size_t>(i)] = cd(std::sin(i + t), std::cos(2 * i));
                    std::vector<cd> y = x;
                    talv::fftIP(y, FFTDir::Forward);
                    // Compared within 1e-9 rather than 1e-12, since the direct sum adds over a
                    // hundred terms at angles of up to hundreds of radians and gathers more
                    // rounding error.
                    const auto ref = NaiveDft(x, -1);
                    for (std::size_t i = 0; i < y.size(); ++i)
                        good = good && std::abs(y[i] - ref[i]) < 1e-9;
                }
                ok[static_cast<std::size_t>(t)] = good ? 1 : 0;
            });
    }
    for (auto& th : threads)
        th.join();
    // Read only after the joins, which make each thread's write visible here.
    EXPECT_EQ(ok, std::vector<int>(4, 1));
}

TEST(Fft2, MatchesDoubleSumAndRoundTrips)
{
    // X(k, l) = sum_r sum_c m(r, c) e^(-i 2 pi (k r / R + l c / C)).
    Eigen::MatrixXcd m(2, 3);
    // Values fill row by row, so the first row is 1, 2 + i, -i. The unequal dimensions expose
    // swapped rows and columns.
    m << cd(1, 0), cd(2, 1), cd(0, -1), cd(-1, 2), cd(3, 0), cd(0.5, 0.5);
    const Eigen::MatrixXcd f = talv::fft2(m);
    ASSERT_EQ(f.rows(), 2);
    ASSERT_EQ(f.cols(), 3);
    for (int k = 0; k < 2; ++k)
        for (int l = 0; l < 3; ++l)
        {
            // The divisors below are written 2.0 and 3.0 because k * r / 2 in integers would drop
            // the half turn.
            cd sum = 0.0;
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 3; ++c)
                    sum += m(r, c) * std::polar(1.0, -2.0 * std::numbers::pi * (k * r / 2.0 + l * c / 3.0));
            EXPECT_NEAR(std::abs(f(k, l) - sum), 0.0, 1e-12);
        }
    // Returns m itself and not 6 m: ifft2 divides by the number of elements, unlike ifftIP.
    EXPECT_TRUE(talv::ifft2(f).isApprox(m, 1e-12));
}

TEST(Fft2, RealInputHasZeroImaginaryParts)
{
    Eigen::MatrixXd m(3, 2);
    m << 1, 2, 3, 4, 5, 6;
    const Eigen::MatrixXcd f = talv::fft2(m);
    // The real overload must agree with the complex one given zero imaginary parts; the spectrum
    // itself is complex in general.
    EXPECT_TRUE(f.isApprox(talv::fft2(Eigen::MatrixXcd(m.cast<cd>())), 1e-14));
    // The zero-frequency bin is the sum of all elements.
    EXPECT_NEAR(f(0, 0).real(), 21.0, 1e-12);
    // A matrix without rows gives an empty result.
    EXPECT_TRUE(talv::fft2(Eigen::MatrixXd(0, 3)).size() == 0);
}

TEST(Fft1, ColumnsAreZeroPaddedAndRowsTransformedAlongTheirLength)
{
    Eigen::MatrixXd m(3, 2);
    m << 1, -1, 2, 0.5, 3, 4;
    // The second argument is the transform length and the third the dimension: 1 runs down the
    // columns, 2 along the rows. Three rows are extended with zeros to eight.
    const Eigen::MatrixXcd cols = talv::fft1(m, 8, 1);
    ASSERT_EQ(cols.rows(), 8);
    ASSERT_EQ(cols.cols(), 2);
    for (int c = 0; c < 2; ++c)
    {
        std::vector<cd> padded(8, 0.0);
        for (int r = 0; r < 3; ++r)
            padded[static_cast<std::size_t>(r)] = m(r, c);
        const auto ref = NaiveDft(padded, -1);
        for (int k = 0; k < 8; ++k)
            EXPECT_NEAR(std::abs(cols(k, c) - ref[static_cast<std::size_t>(k)]), 0.0, 1e-12);
    }

    const Eigen::MatrixXcd rows = talv::ifft1(m.cast<cd>(), 2, 2);
    ASSERT_EQ(rows.rows(), 3);
    ASSERT_EQ(rows.cols(), 2);
    // Two-point backward transform: (a + b, a - b).
    EXPECT_NEAR(std::abs(rows(2, 0) - cd(7, 0)), 0.0, 1e-12);
    // Row 2 holds (3, 4), giving 3 + 4 = 7 and 3 - 4 = -1; a scaled inverse would have given 3.5
    // and -0.5.
    EXPECT_NEAR(std::abs(rows(2, 1) - cd(-1, 0)), 0.0, 1e-12);

    // A dimension of 3 is answered with an empty matrix.
    EXPECT_EQ(talv::fft1(m, 8, 3).size(), 0);
}

TEST(Fft1, LongerInputIsCutToTheTransformLength)
{
    Eigen::MatrixXd m(4, 1);
    // The two 100s lie beyond the length of 2 and must be dropped: bin 0 is 1 + 2 = 3, where
    // including them would give 203.
    m << 1, 2, 100, 100;
    const Eigen::MatrixXcd f = talv::fft1(m, 2, 1);
    ASSERT_EQ(f.rows(), 2);
    EXPECT_NEAR(std::abs(f(0, 0) - cd(3, 0)), 0.0, 1e-12);
    EXPECT_NEAR(std::abs(f(1, 0) - cd(-1, 0)), 0.0, 1e-12);
}

TEST(Convolve, IsCircularAndNormalised)
{
    const std::vector<double> a{1, 2, 3};
    const auto ident = talv::convolve(a, std::vector<double>{1, 0, 0});
    // A unit impulse at index 1 delays by one sample and wraps the last value to the front, giving
    // (3, 1, 2). Without the division by the length the values would be three times as large.
    const auto shifted = talv::convolve(a, std::vector<double>{0, 1, 0});
    ASSERT_EQ(ident.size(), 3u);
    ASSERT_EQ(shifted.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(ident[i], a[i], 1e-12);
        EXPECT_NEAR(shifted[i], (std::vector<double>{3, 1, 2})[i], 1e-12);
    }
    const auto c = talv::convolve(std::vector<cd>{cd(0, 1), 0}, std::vector<cd>{cd(0, 1), 1});
    // (i, 0) circularly convolved with (i, 1): (i*i, i*1) = (-1, i).
    ASSERT_EQ(c.size(), 2u);
    EXPECT_NEAR(std::abs(c[0] - cd(-1, 0)), 0.0, 1e-12);
    EXPECT_NEAR(std::abs(c[1] - cd(0, 1)), 0.0, 1e-12);
}

TEST(Convolve, UnequalOrEmptyInputsAreRefused)
{
    LogCapture log;
    EXPECT_TRUE(talv::convolve(std::vector<double>{1, 2, 3}, std::vector<double>{1, 2, 3, 4}).empty());
    EXPECT_TRUE(talv::convolve(std::vector<cd>{}, std::vector<cd>{}).empty());
    // Unequal lengths and two empty inputs share one message, so two calls make two entries.
    EXPECT_EQ(
        log.Count(talv::eLogType::Error, "Convolve - Input vectors must have size > 0 and be the same size"),
        2);
}

TEST(FftShift, OddAndEvenLengths)
{
    // fftshift moves element 0 to index floor(n / 2), here 2, and ifftshift moves it back. For odd
    // lengths they are not interchangeable: a second fftshift would give (1, 2, 3, 4, 0). For even
    // lengths both swap the halves.
    EXPECT_EQ(talv::fftshift(std::vector<double>{0, 1, 2, 3, 4}), (std::vector<double>{3, 4, 0, 1, 2}));
    EXPECT_EQ(talv::ifftshift(std::vector<double>{3, 4, 0, 1, 2}), (std::vector<double>{0, 1, 2, 3, 4}));
    EXPECT_EQ(talv::fftshift(std::vector<double>{0, 1, 2, 3}), (std::vector<double>{2, 3, 0, 1}));
    EXPECT_EQ(talv::ifftshift(std::vector<double>{0, 1, 2, 3}), (std::vector<double>{2, 3, 0, 1}));
    EXPECT_TRUE(talv::fftshift(std::vector<double>{}).empty());

    Eigen::VectorXd v(5);
    v << 0, 1, 2, 3, 4;
    Eigen::VectorXd expected(5);
    expected << 3, 4, 0, 1, 2;
    // Shifting only moves values, so exact equality is the right test.
    EXPECT_EQ(talv::fftshift(v), expected);
    EXPECT_EQ(talv::ifftshift(expected), v);

    const std::vector<cd> c{cd(0, 1), cd(1, 1), cd(2, 1)};
    EXPECT_EQ(talv::fftshift(c), (std::vector<cd>{cd(2, 1), cd(0, 1), cd(1, 1)}));
    Eigen::VectorXcd ec = Eigen::Map<const Eigen::VectorXcd>(c.data(), 3);
    EXPECT_EQ(talv::ifftshift(talv::fftshift(ec)), ec);
}

TEST(FftShift, MatricesShiftBothDimensions)
{
    Eigen::MatrixXd m(2, 3);
    m << 0, 1, 2, 10, 11, 12;
    // Rows shift by 1, columns by 1 (floor(3/2)).
    Eigen::MatrixXd expected(2, 3);
    expected << 12, 10, 11, 2, 0, 1;
    EXPECT_EQ(talv::fftshift(m), expected);
    EXPECT_EQ(talv::ifftshift(expected), m);

    // A single element has a shift of zero in both dimensions and must come back unchanged.
    Eigen::MatrixXcd one(1, 1);
    one << cd(4, 5);
    EXPECT_EQ(talv::fftshift(one), one);
    EXPECT_EQ(talv::ifftshift(one), one);

    // Wide enough for the parallel column loop.
    Eigen::MatrixXcd wide = Eigen::MatrixXcd::Random(3, 1201);
    EXPECT_EQ(talv::ifftshift(talv::fftshift(wide)), wide);
    // Element (0, 0) goes to row floor(3 / 2) = 1 and column floor(1201 / 2) = 600. The round trip
    // above would also pass if both functions did nothing, so this fixes the actual position.
    EXPECT_EQ(talv::fftshift(wide)(1, 600), wide(0, 0));
}

} // namespace
