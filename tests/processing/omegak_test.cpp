// The omega-k beamformer: a synthetic point target focuses at its pixel with the resolution the
// band and the Hamming window give, and the row counts, axes and refusals of its helpers.

#include "processing/OmegaK.h"

#include "processing/FFT.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace
{

using cd = std::complex<double>;
constexpr double kOkPi = std::numbers::pi;

// The point-target scene: D = 0.1 m elements (projector and receiver), along-track spacing 0.05 m,
// 100 kHz centre, 20 kHz band, 40 kHz sampling after basebanding, 1500 m/s.
talv::SBeamformerParams OkParams()
{
    talv::SBeamformerParams p;
    p.sampleFreq = 40e3;
    p.soundSpeed = 1500.0;
    p.centreFreq = 100e3;
    p.bandwidth = 20e3;
    p.basebanded = true;
    p.projectorWidth = 0.1;
    p.receiverWidth = 0.1;
    p.halfElemSpacing = 0.05;
    p.recvElemHor = 2; // two elements 0.1 m apart ...
    p.recvElemVer = 1;
    p.deltaPing = 0.1; // ... moving 0.1 m a ping: every row is a new position 0.05 m on
    return p;
}

double OkSinc(double x)
{
    return x == 0.0 ? 1.0 : std::sin(x) / x;
}

// Basebanded, pulse-compressed echoes of a point at range `r0` abeam of row `row0`: for each row the
// band-limited spectrum of the two-way delay 2 R / c, weighted by the two-way element pattern
// sinc(k D sin(theta) / 2)^2, sampled from the two-way time of `rangeStart`.
Eigen::MatrixXcd OkPointTarget(int rows, int cols, int row0, double r0, double rangeStart)
{
    const auto p = OkParams();
    const double fs = p.sampleFreq;
    const double c = p.soundSpeed;
    const double ts = 2.0 * rangeStart / c;
    Eigen::MatrixXcd stave(rows, cols);
    std::vector<cd> spectrum(static_cast<std::size_t>(cols));
    for (int i = 0; i < rows; ++i)
    {
        const double u = (i - row0) * p.halfElemSpacing;
        const double range = std::sqrt(r0 * r0 + u * u);
        const double sinTheta = u / range;
        const double tau = 2.0 * range / c;
        for (int m = 0; m < cols; ++m)
        {
            const double f = (m <= cols / 2 ? m : m - cols) * fs / cols;
            const double k = 2.0 * kOkPi * (f + p.centreFreq) / c;
            const double pattern = std::pow(OkSinc(k * p.receiverWidth * sinTheta / 2.0), 2.0);
            spectrum[static_cast<std::size_t>(m)] =
                std::abs(f) <= p.bandwidth / 2.0
                    ? pattern * std::polar(1.0, 2.0 * kOkPi * (f * (ts - tau) - p.centreFreq * tau))
                    : cd(0.0, 0.0);
        }
        talv::ifftIP(spectrum);
        for (int j = 0; j < cols; ++j)
            stave(i, j) = spectrum[static_cast<std::size_t>(j)];
    }
    return stave;
}

// -3 dB width in samples of |x| around its peak, the cut band-limited interpolated 16 times by
// zero padding its spectrum.
double OkHalfPowerWidth(const Eigen::VectorXcd& x)
{
    const int n = static_cast<int>(x.size());
    const int up = 16;
    std::vector<cd> s(x.data(), x.data() + n);
    talv::fftIP(s, talv::FFTDir::Forward);
    std::vector<cd> padded(static_cast<std::size_t>(n * up), cd(0.0, 0.0));
    for (int m = 0; m < n; ++m)
    {
        const int f = m <= n / 2 ? m : m - n;
        padded[static_cast<std::size_t>((f + n * up) % (n * up))] = s[static_cast<std::size_t>(m)];
    }
    talv::ifftIP(padded);
    std::vector<double> mag(padded.size());
    for (std::size_t i = 0; i < padded.size(); ++i)
        mag[i] = std::abs(padded[i]);
    const auto peak = static_cast<int>(std::max_element(mag.begin(), mag.end()) - mag.begin());
    const double level = mag[static_cast<std::size_t>(peak)] / std::sqrt(2.0);
    auto crossing = [&](int step)
    {
        int i = peak;
        while (mag[static_cast<std::size_t>((i + step + n * up) % (n * up))] > level)
            i += step;
        const double a = mag[static_cast<std::size_t>((i + n * up) % (n * up))];
        const double b = mag[static_cast<std::size_t>((i + step + n * up) % (n * up))];
        return i + step * (a - level) / (a - b);
    };
    return (crossing(1) - crossing(-1)) / up;
}

struct SOkPeak
{
    Eigen::Index row = 0;
    Eigen::Index col = 0;
    double alongWidth = 0.0; // metres
    double rangeWidth = 0.0; // metres
};

SOkPeak OkFocus(const talv::BeamformResult& result, double dx, double dr)
{
    const Eigen::MatrixXcd& image = std::get<0>(result);
    SOkPeak peak;
    image.cwiseAbs().maxCoeff(&peak.row, &peak.col);
    peak.alongWidth = OkHalfPowerWidth(image.col(peak.col)) * dx;
    peak.rangeWidth = OkHalfPowerWidth(image.row(peak.row).transpose()) * dr;
    return peak;
}

} // namespace

TEST(OmegaK, PointTargetFocusesAtItsPixelWithTheExpectedResolution)
{
    // Along track: the Hamming window over the full wavenumber band 2 pi / dx gives a -3 dB width of
    // 1.30 dx = 0.066 m. In range: the 20 kHz band gives 0.97 c / (2 B) = 0.036 m.
    const double dr = 1500.0 / (2.0 * 40e3); // 0.01875 m
    for (double rangeStart : {0.0, 20.0})
    {
        auto p = OkParams();
        p.rangeMin = rangeStart;
        talv::BeamformerOmegaK bf;
        // The target on a column: 30 m, or 20 + 533 dr = 29.99375 m from 20 m.
        const int col = rangeStart == 0.0 ? 1600 : 533;
        const double r0 = rangeStart + col * dr;
        const auto result = bf.Beamform(OkPointTarget(256, 2048, 128, r0, rangeStart), p);
        const SOkPeak peak = OkFocus(result, 0.05, dr);
        EXPECT_EQ(peak.row, 128) << rangeStart;
        EXPECT_EQ(peak.col, col) << rangeStart;
        EXPECT_NEAR(peak.alongWidth, 0.066, 0.0066) << rangeStart;
        EXPECT_NEAR(peak.rangeWidth, 0.036, 0.0036) << rangeStart;
        const auto& range = std::get<1>(result);
        EXPECT_NEAR(range[static_cast<std::size_t>(col)], r0, 1e-9);
        EXPECT_NEAR(std::get<2>(result)[128], 0.025, 1e-12); // (128 - 127.5) * 0.05
    }
}

TEST(OmegaK, OddSizedImagePeaksAtTheTargetPixel)
{
    auto p = OkParams();
    talv::BeamformerOmegaK bf;
    const auto result = bf.Beamform(OkPointTarget(255, 2047, 100, 1600 * 0.01875, 0.0), p);
    const SOkPeak peak = OkFocus(result, 0.05, 0.01875);
    EXPECT_EQ(peak.row, 100);
    EXPECT_EQ(peak.col, 1600);
}

TEST(OmegaK, RemoveOverlappingKeepsTheNewPositionsOfEachPingAndTheLastOverlap)
{
    // Four elements, one overlapping, three pings: 1 + 3 * 3 = 10 rows.
    Eigen::MatrixXcd m(12, 2);
    for (int r = 0; r < 12; ++r)
        m.row(r).setConstant(cd(r, 0.0));
    const Eigen::MatrixXcd out = talv::RemoveOverlapping(m, 4, 1);
    ASSERT_EQ(out.rows(), 10);
    const int order[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 11};
    for (int r = 0; r < 10; ++r)
        EXPECT_EQ(out(r, 1).real(), order[r]) << r;

    talv::test::LogCapture log;
    const Eigen::MatrixXcd same = talv::RemoveOverlapping(m, 4, 3); // 3 > 4 / 2
    EXPECT_EQ(same, m);
    EXPECT_TRUE(log.HasError("Invalid amount of overlapping elements: 3 out of 4"));
}

TEST(OmegaK, PassbandDataAreBasebandedFirst)
{
    // The same echoes before basebanding (column j times e^{+2 pi i fc j / fs}) give the same image.
    auto p = OkParams();
    const Eigen::MatrixXcd baseband = OkPointTarget(32, 256, 16, 3.0, 0.0);
    Eigen::MatrixXcd passband = baseband;
    for (int j = 0; j < passband.cols(); ++j)
        passband.col(j) *= std::polar(1.0, 2.0 * kOkPi * p.centreFreq * j / p.sampleFreq);
    talv::BeamformerOmegaK bf;
    const Eigen::MatrixXcd a = std::get<0>(bf.Beamform(baseband, p));
    p.basebanded = false;
    const Eigen::MatrixXcd b = std::get<0>(bf.Beamform(passband, p));
    ASSERT_EQ(a.rows(), 32);
    EXPECT_LT((a - b).cwiseAbs().maxCoeff(), 1e-9 * a.cwiseAbs().maxCoeff());
    EXPECT_GT(a.cwiseAbs().maxCoeff(), 0.0);
}

TEST(OmegaK, BandWiderThanTheSamplingKeepsEveryColumn)
{
    // The image's 2-D transform is its (centred) wavenumber spectrum: the columns the band keeps are
    // the ones that are not empty. 64 columns at 40 kHz: a 20 kHz band keeps |f| <= 10 kHz, 32 of
    // them (f = -20 + 40 n / 63 kHz, n = 16 ... 47); a 50 kHz band keeps all 64. In both the
    // rectangle window along kx may drop the highest, where the Stolt mapping at the largest ku no
    // longer reaches.
    for (const auto& [bandwidth, lowest, highest] : {std::tuple{20e3, 31, 32}, std::tuple{50e3, 63, 64}})
    {
        auto p = OkParams();
        p.bandwidth = bandwidth;
        talv::BeamformerOmegaK bf;
        const Eigen::MatrixXcd image = std::get<0>(bf.Beamform(Eigen::MatrixXcd::Identity(16, 64), p));
        ASSERT_EQ(image.cols(), 64);
        const Eigen::VectorXd energy = talv::fft2(image).cwiseAbs2().colwise().sum().transpose();
        const int filled = static_cast<int>((energy.array() > 1e-12 * energy.maxCoeff()).count());
        EXPECT_GE(filled, lowest) << bandwidth;
        EXPECT_LE(filled, highest) << bandwidth;
    }
}

TEST(OmegaK, RowCountsAndAxes)
{
    struct SCase
    {
        int elements, overlap, pings;
        bool pad;
        int rows;
    };
    // V + (N - V) P rows, with and without padding.
    const SCase cases[] = {
        {4, 1, 5, false, 16},
        {4, 1, 5, true, 16},
        {4, 2, 3, false, 8},
        {4, 0, 3, true, 12},
    };
    for (const SCase& c : cases)
    {
        auto p = OkParams();
        p.recvElemHor = c.elements;
        p.sasOverlap = c.overlap;
        p.padAlongTrack = c.pad;
        p.deltaPing = (c.elements - std::min(c.overlap, c.elements / 2)) * p.halfElemSpacing;
        talv::BeamformerOmegaK bf;
        const auto [image, range, along] = bf.Beamform(Eigen::MatrixXcd::Ones(c.elements * c.pings, 64), p);
        EXPECT_EQ(image.rows(), c.rows);
        EXPECT_EQ(image.cols(), 64);
        ASSERT_EQ(along.size(), static_cast<std::size_t>(c.rows));
        // Unpadded: rows positions 0.05 m apart, centred. Padded: the middle third of a 3X-row axis.
        const int total = c.pad ? 3 * c.rows : c.rows;
        const int first = c.pad ? c.rows : 0;
        EXPECT_NEAR(along.front(), (first - 0.5 * (total - 1)) * 0.05, 1e-12);
        EXPECT_NEAR(along.back(), (first + c.rows - 1 - 0.5 * (total - 1)) * 0.05, 1e-12);
        // 64 columns from 0: the last at 63 * 0.01875 m.
        ASSERT_EQ(range.size(), 64u);
        EXPECT_NEAR(range.front(), 0.0, 1e-12);
        EXPECT_NEAR(range.back(), 63 * 0.01875, 1e-12);
    }

    // 100 positions at 0.2 m (a one-element receiver takes the ping spacing): -9.9 to 9.9.
    auto p = OkParams();
    p.recvElemHor = 1;
    p.deltaPing = 0.2;
    p.rangeMin = 20.0;
    talv::BeamformerOmegaK bf;
    const auto [image, range, along] = bf.Beamform(Eigen::MatrixXcd::Ones(100, 16), p);
    ASSERT_EQ(along.size(), 100u);
    EXPECT_NEAR(along.front(), -9.9, 1e-12);
    EXPECT_NEAR(along.back(), 9.9, 1e-12);
    EXPECT_NEAR(range.front(), 20.0, 1e-12);
    EXPECT_NEAR(range.back(), 20.0 + 15 * 0.01875, 1e-12);
}

TEST(OmegaK, WarningsAndRefusals)
{
    {
        talv::test::LogCapture log;
        talv::BeamformerOmegaK bf;
        auto p = OkParams();
        p.recvElemHor = 1;
        p.deltaPing = 0.05;
        const auto [image, range, along] = bf.Beamform(Eigen::MatrixXcd::Ones(1, 32), p);
        EXPECT_EQ(image.rows(), 1);
        EXPECT_EQ(
            log.Count(talv::eLogType::Warning,
                      "ω-k Beamformer: ku limits incorrect (is there only one measured return time series?)"),
            1);
    }
    {
        // 80 kHz band about 30 kHz: the band would reach below 0 Hz.
        talv::test::LogCapture log;
        talv::BeamformerOmegaK bf;
        auto p = OkParams();
        p.centreFreq = 30e3;
        p.bandwidth = 80e3;
        const auto [image, range, along] = bf.Beamform(Eigen::MatrixXcd::Ones(8, 32), p);
        EXPECT_EQ(image.size(), 0);
        EXPECT_EQ(log.Count(talv::eLogType::Error), 1);
    }
    {
        // An array whose ping spacing is not (N - V) dx: warned, still formed.
        talv::test::LogCapture log;
        talv::BeamformerOmegaK bf;
        auto p = OkParams();
        p.deltaPing = 0.2;
        const auto [image, range, along] = bf.Beamform(Eigen::MatrixXcd::Ones(8, 32), p);
        EXPECT_EQ(image.rows(), 8);
        EXPECT_EQ(log.Count(talv::eLogType::Warning, "ping spacing"), 1);
    }
    {
        // 3 of 4 elements overlapping, more than the half the rows can lose: no image, one error, and
        // the bound the set-up holds the key to is that half.
        talv::test::LogCapture log;
        talv::BeamformerOmegaK bf;
        auto p = OkParams();
        p.recvElemHor = 4;
        p.sasOverlap = 3;
        p.deltaPing = 0.05;
        const auto [image, range, along] = bf.Beamform(Eigen::MatrixXcd::Ones(8, 32), p);
        EXPECT_EQ(image.size(), 0);
        EXPECT_EQ(log.Count(talv::eLogType::Error), 1);
        EXPECT_TRUE(log.HasError("Invalid amount of overlapping elements: 3 out of 4"));
        EXPECT_EQ(bf.MaxOverlap(4), 2);
        EXPECT_EQ(bf.MaxOverlap(16), 8);
        EXPECT_EQ(bf.MaxOverlap(17), 8);
    }
}

TEST(OmegaK, HelperLimitsAndPadding)
{
    const std::vector<double> v = {0.0, 1.0, 2.0, 3.0};
    using L = std::tuple<std::uint64_t, std::uint64_t>;
    EXPECT_EQ(talv::FindLimits(v, 0.5, 2.5), L(1, 2));
    EXPECT_EQ(talv::FindLimits(v, 1.0, 2.0), L(1, 2));
    EXPECT_EQ(talv::FindLimits(v, -5.0, 5.0), L(0, 3));
    const auto [first, last] = talv::FindLimits(v, 5.0, 6.0); // nothing inside: last + 1 = first
    EXPECT_EQ(first, 4u);
    EXPECT_EQ(last + 1, first);

    Eigen::MatrixXcd m(2, 3);
    m << cd(1, 0), cd(2, 0), cd(3, 0), cd(4, 0), cd(5, 0), cd(6, 1);
    const Eigen::MatrixXcd padded = talv::ZeroPad(m);
    ASSERT_EQ(padded.rows(), 6);
    EXPECT_EQ(padded.topRows(2).cwiseAbs().maxCoeff(), 0.0);
    EXPECT_EQ(padded.bottomRows(2).cwiseAbs().maxCoeff(), 0.0);
    EXPECT_EQ(talv::RemoveZeroPad(padded, 2), m);
}
