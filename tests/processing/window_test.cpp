#include "processing/Window.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace
{

using talv::eWindowType;
using talv::Window;
using talv::test::LogCapture;

void ExpectWindow(const std::vector<double>& w, const std::vector<double>& expected, double tol = 1e-12)
{
    ASSERT_EQ(w.size(), expected.size());
    for (std::size_t i = 0; i < w.size(); ++i)
        EXPECT_NEAR(w[i], expected[i], tol) << "weight " << i;
}

TEST(WindowNames, CaseIsIgnoredAndUnknownNamesGiveNothing)
{
    EXPECT_EQ(talv::WindowNameToType("hAmMiNg"), eWindowType::Hamming);
    EXPECT_EQ(static_cast<int>(*talv::WindowNameToType("HAMMING")), 6);
    EXPECT_EQ(talv::WindowNameToType("none"), eWindowType::Rectangle);
    EXPECT_EQ(talv::WindowNameToType("flat TOP"), eWindowType::FlatTop);
    EXPECT_EQ(talv::WindowNameToType("Blackman-harris"), eWindowType::BlackmanHarris);
    EXPECT_EQ(talv::WindowNameToType("welch"), eWindowType::Welch);
    EXPECT_FALSE(talv::WindowNameToType("").has_value());
    EXPECT_FALSE(talv::WindowNameToType("Blackman").has_value());
    EXPECT_FALSE(talv::WindowNameToType("Hann ").has_value());
}

struct SWindowCase
{
    eWindowType type;
    std::size_t n;
    std::vector<double> expected;
};

// Hand values of the closed forms.
TEST(WindowShapes, ParameterlessTypesAtAFewPoints)
{
    const double third = 1.0 / 3.0;
    const std::vector<SWindowCase> cases{
        {eWindowType::Bartlett, 5, {0, 0.5, 1, 0.5, 0}},
        {eWindowType::Triangle, 4, {0.25, 0.75, 0.75, 0.25}},
        {eWindowType::Triangle, 5, {third, 2 * third, 1, 2 * third, third}},
        {eWindowType::Hann, 3, {0, 1, 0}},
        {eWindowType::Hamming, 3, {0.08, 1, 0.08}},
        // Hann at N1 = 4: 0.5 - 0.5 cos(pi/2 i).
        {eWindowType::Hann, 5, {0, 0.5, 1, 0.5, 0}},
        {eWindowType::Rectangle, 3, {1, 1, 1}},
        // sin(pi i / 4).
        {eWindowType::Sine, 5, {0, std::sqrt(0.5), 1, std::sqrt(0.5), 0}},
        // 1 - ((i - 2)/2)^2.
        {eWindowType::Welch, 5, {0, 0.75, 1, 0.75, 0}},
        // Blackman-Harris ends: 0.35875 - 0.48829 + 0.14128 - 0.01168; middle: the sum of magnitudes.
        {eWindowType::BlackmanHarris, 3, {0.00006, 1.0, 0.00006}},
        // Flat top ends: 0.21557895 - 0.41663158 + 0.277263158 - 0.083578947 + 0.006947368.
        {eWindowType::FlatTop, 3, {-0.000421051, 1.000000003, -0.000421051}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.type));
        ExpectWindow(Window(c.n, c.type), c.expected, 1e-9);
    }
}

TEST(WindowShapes, ParzenFollowsItsTwoPieces)
{
    // n = 8, m = 4, h = 3.5: offsets -3.5 (outer piece) and -0.5 (inner piece).
    const auto w = Window(8, eWindowType::Parzen);
    ASSERT_EQ(w.size(), 8u);
    EXPECT_NEAR(w[0], 2.0 * std::pow(1.0 - 3.5 / 4.0, 3), 1e-12);
    EXPECT_NEAR(w[3], 1.0 - 6.0 * (0.5 / 4.0) * (0.5 / 4.0) * (1.0 - 0.5 / 4.0), 1e-12);
    EXPECT_NEAR(w[7], w[0], 1e-15);
}

TEST(WindowShapes, OneParameterTypes)
{
    // Exponential, tau = 2, n = 5: exp(-|i - 2| / 2).
    ExpectWindow(Window(5, eWindowType::Exponential, 2.0),
                 {std::exp(-1.0), std::exp(-0.5), 1.0, std::exp(-0.5), std::exp(-1.0)});
    // Gaussian sigma 0.5, n = 5, h = 2: t = (i - 2) / 1.
    ExpectWindow(Window(5, eWindowType::Gaussian, 0.5),
                 {std::exp(-2.0), std::exp(-0.5), 1.0, std::exp(-0.5), std::exp(-2.0)});
    // Kaiser alpha 1 (beta = pi): ends I0(0)/I0(pi); weight 1 at x = 2i/N1 - 1 = -0.5 is
    // I0(pi sqrt(0.75))/I0(pi), with I0 from its series sum_k (x/2)^(2k) / (k!)^2.
    const auto i0 = [](double x)
    {
        double term = 1.0, sum = 1.0;
        for (int k = 1; k < 40; ++k)
        {
            term *= (x / 2.0) * (x / 2.0) / (k * k);
            sum += term;
        }
        return sum;
    };
    const auto k = Window(5, eWindowType::Kaiser, 1.0);
    ASSERT_EQ(k.size(), 5u);
    EXPECT_NEAR(k[0], 1.0 / i0(std::numbers::pi), 1e-12);
    EXPECT_NEAR(k[1], i0(std::numbers::pi * std::sqrt(0.75)) / i0(std::numbers::pi), 1e-12);
    EXPECT_NEAR(k[2], 1.0, 1e-15);
    // Tukey 0 is the rectangle, 1 the Hann window; 0.5 at n = 9: d = 4, taper over i < 2.
    ExpectWindow(Window(7, eWindowType::Tukey, 0.0), std::vector<double>(7, 1.0));
    ExpectWindow(Window(7, eWindowType::Tukey, 1.0), Window(7, eWindowType::Hann));
    ExpectWindow(Window(9, eWindowType::Tukey, 0.5), {0, 0.5, 1, 1, 1, 1, 1, 0.5, 0});
    // r is clamped to [0, 1].
    ExpectWindow(Window(7, eWindowType::Tukey, 3.0), Window(7, eWindowType::Hann));
}

TEST(WindowShapes, SingleAndEmptyWindows)
{
    LogCapture log;
    EXPECT_TRUE(Window(0, eWindowType::Hann).empty());
    EXPECT_EQ(Window(1, eWindowType::Chebyshev), std::vector<double>{1.0});
    EXPECT_EQ(Window(1, eWindowType::Taylor, 30, 0), std::vector<double>{1.0});
    EXPECT_TRUE(log.Empty());
}

TEST(WindowShapes, ParameterMismatchAndBoundsAreRefused)
{
    LogCapture log;
    for (auto type :
         {eWindowType::Chebyshev, eWindowType::Exponential, eWindowType::Gaussian, eWindowType::Kaiser,
          eWindowType::Taylor, eWindowType::Tukey, static_cast<eWindowType>(42)})
    {
        EXPECT_TRUE(Window(8, type).empty());
    }
    EXPECT_TRUE(Window(8, eWindowType::Taylor, 30.0).empty());
    EXPECT_EQ(
        log.Count(talv::eLogType::Warning,
                  "Window - Number of parameters does not match type of window. Refer to documentation."),
        8);
    EXPECT_TRUE(Window(8, eWindowType::Exponential, 1e-11).empty());
    EXPECT_TRUE(log.HasError("Exponential window - τ out of bounds - 1e-11 given; at least 1e-10 samples"));
    EXPECT_EQ(Window(8, eWindowType::Gaussian, 0.5).size(), 8u);
    EXPECT_TRUE(Window(8, eWindowType::Gaussian, 0.5000001).empty());
    EXPECT_TRUE(Window(8, eWindowType::Gaussian, 0.0).empty());
    EXPECT_TRUE(log.HasError(
        "Gaussian window - standard deviation out of bounds - 0.5000001 given; above 0, at most 0.5"));
    // Kaiser: I0(πα) is finite up to α = 225 (I0(706.86) is about 1.4e305); beyond, and below 0, refused
    // rather than thrown or passed on as weights that are not numbers.
    const std::vector<double> widest = Window(8, eWindowType::Kaiser, 225.0);
    ASSERT_EQ(widest.size(), 8u);
    for (double weight : widest)
        EXPECT_TRUE(std::isfinite(weight) && weight > 0.0 && weight <= 1.0) << weight;
    for (double alpha : {225.001, 700.0, 1e300, -1.0})
        EXPECT_TRUE(Window(8, eWindowType::Kaiser, alpha).empty()) << alpha;
    EXPECT_TRUE(log.HasError("Kaiser window - α out of bounds - 1e+300 given; 0 to 225"));
    EXPECT_TRUE(Window(8, eWindowType::Taylor, 30.0, 0.0).empty());
    EXPECT_TRUE(Window(8, eWindowType::Taylor, 30.0, -2.0).empty());
    EXPECT_TRUE(log.HasError("Taylor window - nBar must be > 0"));
    std::vector<double> w(4);
    EXPECT_FALSE(talv::TaylorWindow(w, 30, 0));
}

TEST(WindowShapes, ExtraParametersAreIgnoredByTypesThatTakeFewer)
{
    ExpectWindow(Window(6, eWindowType::Hamming, 3.0, 4.0), Window(6, eWindowType::Hamming));
    ExpectWindow(Window(6, eWindowType::Kaiser, 2.0, 9.0), Window(6, eWindowType::Kaiser, 2.0));
}

// Largest side lobe, in dB below the main lobe, of the window's transform sampled finely.
double PeakSideLobeDb(const std::vector<double>& w)
{
    const int samples = 8192;
    std::vector<double> mag(samples);
    for (int k = 0; k < samples; ++k)
    {
        const double om = std::numbers::pi * k / (samples - 1);
        std::complex<double> s = 0.0;
        for (std::size_t i = 0; i < w.size(); ++i)
            s += w[i] * std::polar(1.0, -om * static_cast<double>(i));
        mag[static_cast<std::size_t>(k)] = std::abs(s);
    }
    std::size_t k = 1;
    while (k < mag.size() && mag[k] <= mag[k - 1])
        ++k; // down the main lobe to its first null
    double side = 0.0;
    for (; k < mag.size(); ++k)
        side = std::max(side, mag[k]);
    return 20.0 * std::log10(mag[0] / side);
}

TEST(WindowShapes, ChebyshevIsSymmetricWithUnitPeakAndEqualSideLobes)
{
    for (std::size_t n : {3u, 16u, 33u})
    {
        const auto w = Window(n, eWindowType::Chebyshev, 50.0);
        ASSERT_EQ(w.size(), n);
        EXPECT_DOUBLE_EQ(*std::max_element(w.begin(), w.end()), 1.0);
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_NEAR(w[i], w[n - 1 - i], 1e-12);
        ExpectWindow(Window(n, eWindowType::Chebyshev, -50.0), w);
        // The defining property: every side lobe lies 50 dB below the main lobe.
        EXPECT_NEAR(PeakSideLobeDb(w), 50.0, 0.05) << n;
    }
    // Three points at 40 dB (r = 100): ends (r + 1) / (2 (r - 1)) of the middle.
    ExpectWindow(Window(3, eWindowType::Chebyshev, 40.0), {101.0 / 198.0, 1.0, 101.0 / 198.0});
}

TEST(WindowShapes, TaylorSignOfLevelDoesNotMatterAndNbarOneIsFlat)
{
    ExpectWindow(Window(32, eWindowType::Taylor, -35.0, 4.0), Window(32, eWindowType::Taylor, 35.0, 4.0));
    ExpectWindow(Window(9, eWindowType::Taylor, 35.0, 1.0), std::vector<double>(9, 1.0));
    // A long Taylor window keeps its first side lobes near the design level.
    EXPECT_NEAR(PeakSideLobeDb(Window(256, eWindowType::Taylor, 30.0, 5.0)), 30.0, 0.7);
}

TEST(WindowShapes, TaylorCoefficientForTwoTerms)
{
    // nbar = 2, m = 1: F_1 = -0.5 (-1) (1 - (1/sigma^2) / (0.25 + A^2)), no j != m factor.
    const double sigma = 1.2;
    const double A = 0.8;
    EXPECT_NEAR(talv::TaylorFm(1, 2, sigma, A), 0.5 * (1.0 - (1.0 / 1.44) / (0.25 + 0.64)), 1e-14);
}

TEST(WindowShapes, TaylorCoefficientForThreeTerms)
{
    // nbar = 3, m = 2: F_2 = -0.5 (+1) (1 - (4/sigma^2)/(0.25 + A^2)) (1 - (4/sigma^2)/(2.25 + A^2)) / (1 -
    // 4/1).
    const double sigma = 1.1;
    const double A = 0.5;
    const double s2 = sigma * sigma;
    const double expected = -0.5 * (1.0 - (4.0 / s2) / 0.5) * (1.0 - (4.0 / s2) / 2.5) / (1.0 - 4.0);
    EXPECT_NEAR(talv::TaylorFm(2, 3, sigma, A), expected, 1e-14);
}

TEST(WindowShapes, TaylorWindowOfManyTermsStaysFinite)
{
    // The numerators' and denominators' products alone overflow above an nBar of several hundred;
    // their ratio does not.
    for (double nbar : {1000.0, 2000.0})
    {
        const std::vector<double> w = Window(64, eWindowType::Taylor, 35.0, nbar);
        ASSERT_EQ(w.size(), 64u);
        for (std::size_t i = 0; i < w.size(); ++i)
        {
            EXPECT_TRUE(std::isfinite(w[i])) << nbar << " " << i;
            EXPECT_NEAR(w[i], w[w.size() - 1 - i], 1e-9) << nbar << " " << i;
        }
    }
}

} // namespace
