/*
 * Evens out the level of an image along its columns by dividing every sample by a smoothed mean
 * profile of its channel. TvgInternal settles the row layout, takes the profiles, has
 * SmoothProfiles smooth them and then divides in place. A single channel uses a mean that leaves
 * out outlier rows, while several channels use the plain mean. The public functions are float and
 * double entries to the same templates, and no state is kept between calls.
 */
#include "processing/TVG.h"

#include "numerics/ConvenienceEigen.h"
#include "processing/FFT.h"

#include <omp.h>

#include <atomic>
#include <cmath>
#include <vector>

namespace talv
{

namespace
{

// The box is applied twice, which gives a triangle of 2 * 100 - 1 = 199 bins reaching 99 bins to
// each side. The padding in SmoothProfiles is derived from this length.
constexpr int kBoxLength = 100;
constexpr double kOutlierSigmas = 25.0;

// Channels are interleaved by row: with C = 3, ping 2 of channel 1 is read from row 1 + 2 * 3 = 7.
// The matrix must hold at least P * C rows, and P = 0 would give 0 / 0, which is not a number.
template <typename M> Eigen::MatrixXd MeanPerChannel(const M& data, int P, int C)
{
    const Eigen::Index cols = data.cols();
    Eigen::MatrixXd mean = Eigen::MatrixXd::Zero(std::max(C, 0), cols);
    for (int k = 0; k < C; ++k)
    {
#pragma omp parallel for schedule(static)
        for (Eigen::Index i = 0; i < cols; ++i)
        {
            double sum = 0.0;
            for (int p = 0; p < P; ++p)
                sum += static_cast<double>(data(k + static_cast<Eigen::Index>(p) * C, i));
            mean(k, i) = sum / static_cast<double>(P);
        }
    }
    return mean;
}

// Works in two passes, since the deviations need the finished column means. Each thread writes
// only its own columns, so the loops need no locking.
template <typename M> std::pair<Eigen::MatrixXd, Eigen::MatrixXd> MeanStdDev(const M& data, int P)
{
    const Eigen::Index cols = data.cols();
    Eigen::MatrixXd mean(1, cols);
    Eigen::MatrixXd sd(1, cols);
#pragma omp parallel for schedule(static)
    for (Eigen::Index i = 0; i < cols; ++i)
    {
        double sum = 0.0;
        for (int p = 0; p < P; ++p)
            sum += static_cast<double>(data(p, i));
        mean(0, i) = sum / static_cast<double>(P);
    }
#pragma omp parallel for schedule(static)
    for (Eigen::Index i = 0; i < cols; ++i)
    {
        double sum = 0.0;
        for (int p = 0; p < P; ++p)
        {
            const double d = static_cast<double>(data(p, i)) - mean(0, i);
            sum += d * d;
        }
        // One ping divides by 0: the deviation is then not a number and no row is an outlier.
        sd(0, i) = std::sqrt(sum / static_cast<double>(P - 1));
    }
    return {mean, sd};
}

template <typename M> Eigen::MatrixXd MeanRejectOutliers(const M& data, int P)
{
    // Plain names, not a structured binding: clang 14 cannot share a binding with an OpenMP region.
    const std::pair<Eigen::MatrixXd, Eigen::MatrixXd> stats = MeanStdDev(data, P);
    const Eigen::MatrixXd& mean = stats.first;
    const Eigen::MatrixXd& sd = stats.second;
    const double sigma = math::mean(Eigen::MatrixXd(sd));
    const Eigen::Index cols = data.cols();
    // One byte per row, because std::vector<bool> packs its flags into shared words and threads
    // marking neighbouring rows would then race.
    std::vector<unsigned char> outlier(static_cast<std::size_t>(std::max(P, 0)), 0);
    std::atomic<Eigen::Index> outliers{0};
#pragma omp parallel for schedule(static)
    for (int p = 0; p < P; ++p)
    {
        for (Eigen::Index i = 0; i < cols; ++i)
        {
            if (static_cast<double>(data(p, i)) > mean(0, i) + kOutlierSigmas * sigma)
            {
                outlier[static_cast<std::size_t>(p)] = 1;
                // The break that follows makes each row count once, however many of its samples
                // are too high.
                ++outliers;
                break;
            }
        }
    }
    const Eigen::Index rows = data.rows();
    // With every row rejected the divisor below would be 0, so the plain mean is used.
    if (outliers.load() == rows)
        return mean;
    Eigen::MatrixXd kept(1, cols);
    // TvgInternal calls this with P equal to the row count, so the divisor is then the number of
    // rows kept.
    const auto divisor = static_cast<double>(rows - outliers.load());
#pragma omp parallel for schedule(static)
    for (Eigen::Index i = 0; i < cols; ++i)
    {
        double sum = 0.0;
        for (int p = 0; p < P; ++p)
        {
            if (outlier[static_cast<std::size_t>(p)] == 0)
                sum += static_cast<double>(data(p, i));
        }
        kept(0, i) = sum / divisor;
    }
    return kept;
}

template <typename M> void TvgInternal(M& data, int P, int C)
{
    if (C <= 0 || data.cols() == 0)
        return;
    // The rows of a beamformed image need not be pings x channels (omega-k with overlap, a fan of
    // look angles): such an image is one channel with one "ping" per row.
    if (P <= 0 || data.rows() != static_cast<Eigen::Index>(P) * C)
    {
        // For example, P = 10 and C = 4 with a matrix of 50 rows becomes P = 50 and C = 1.
        P = static_cast<int>(data.rows());
        C = 1;
    }
    // A matrix without rows arrives here with P = 0 and has nothing to scale.
    if (P <= 0)
        return;
    const Eigen::MatrixXd profiles = C <= 1 ? MeanRejectOutliers(data, P) : MeanPerChannel(data, P, C);
    const Eigen::MatrixXd smooth = imaging::internal::SmoothProfiles(profiles);
    using Scalar = typename M::Scalar;
    const Eigen::Index cols = data.cols();
#pragma omp parallel for schedule(static)
    for (int p = 0; p < P; ++p)
    {
        for (int k = 0; k < C; ++k)
        {
            const Eigen::Index row = static_cast<Eigen::Index>(p) * C + k;
            for (Eigen::Index i = 0; i < cols; ++i)
            {
                // The small offset keeps a profile of zero from causing a division by zero: a
                // sample of 0 then stays 0.
                const float denom = static_cast<float>(smooth(k, i)) + 1e-8F;
                data(row, i) = static_cast<Scalar>(data(row, i) / static_cast<Scalar>(denom));
            }
        }
    }
}

} // namespace

namespace imaging::internal
{

Eigen::MatrixXd SmoothProfiles(const Eigen::MatrixXd& profiles)
{
    const Eigen::Index n = profiles.cols();
    const Eigen::Index channels = profiles.rows();
    if (n == 0 || channels == 0)
        return profiles;
    // Zero padding of at least twice the kernel's half width keeps far range from wrapping into
    // near range; the last row (ones over the swath) gives the kernel weight each bin receives.
    const auto length = static_cast<int>(n + 2 * (kBoxLength - 1));
    // The extra row of ones goes through the same transforms as the profiles, so its result is
    // exactly the weight to divide out near the ends. With n = 1000 each row is padded to 1198
    // values.
    Eigen::MatrixXd rows(channels + 1, n);
    rows.topRows(channels) = profiles;
    rows.row(channels).setOnes();
    const Eigen::MatrixXd box = Eigen::MatrixXd::Constant(1, kBoxLength, 1.0 / kBoxLength);
    const Eigen::MatrixXcd boxSpectrum = fft1(box, length, 2);
    Eigen::MatrixXcd spectrum = fft1(rows, length, 2);
    // Multiplying by the squared magnitude applies the box and its mirror image together. The
    // phase cancels, so the profile is smoothed without being shifted along the bins.
    for (Eigen::Index r = 0; r < spectrum.rows(); ++r)
        spectrum.row(r).array() *= boxSpectrum.row(0).array().abs2();
    // The backward transform is not divided by its length.
    const Eigen::MatrixXd conv = ifft1(spectrum, length, 2).real() / static_cast<double>(length);
    Eigen::MatrixXd smooth(channels, n);
    for (Eigen::Index i = 0; i < n; ++i)
    {
        // The weight is close to 1 in the middle of a long row and about 0.505 at its first bin,
        // where half the triangle falls outside. The factor n stays in the result: a constant
        // profile of 2 over 1000 bins gives 2000, and TvgInternal turns samples of 2 into 0.001.
        const double weight = conv(channels, i);
        for (Eigen::Index k = 0; k < channels; ++k)
            smooth(k, i) = static_cast<double>(n) * conv(k, i) / weight;
    }
    return smooth;
}

} // namespace imaging::internal

void TVG_IP_internal(Eigen::MatrixXf& data, int P, int C)
{
    TvgInternal(data, P, C);
}

void TVG_IP_internal(Eigen::MatrixXd& data, int P, int C)
{
    TvgInternal(data, P, C);
}

void TVG_IP(Eigen::MatrixXf& data, int P, int C)
{
    TVG_IP_internal(data, P, C);
}

void TVG_IP(Eigen::MatrixXd& data, int P, int C)
{
    TVG_IP_internal(data, P, C);
}

Eigen::MatrixXf TVG(const Eigen::MatrixXf& data, int P, int C)
{
    Eigen::MatrixXf copy = data;
    TVG_IP_internal(copy, P, C);
    return copy;
}

// This and the functions below call the templates directly, without the layout fallback of
// TvgInternal, so P and C must fit the matrix.
Eigen::MatrixXd MeanRangeBinPerChannel(const Eigen::MatrixXf& data, int P, int C)
{
    return MeanPerChannel(data, P, C);
}

Eigen::MatrixXd MeanRangeBinPerChannel(const Eigen::MatrixXd& data, int P, int C)
{
    return MeanPerChannel(data, P, C);
}

std::pair<Eigen::MatrixXd, Eigen::MatrixXd> MeanStdDevRangeBinPerChannel(const Eigen::MatrixXf& data, int P)
{
    return MeanStdDev(data, P);
}

std::pair<Eigen::MatrixXd, Eigen::MatrixXd> MeanStdDevRangeBinPerChannel(const Eigen::MatrixXd& data, int P)
{
    return MeanStdDev(data, P);
}

Eigen::MatrixXd MeanRangeBinPerChannelRejectOutliers(const Eigen::MatrixXf& data, int P)
{
    return MeanRejectOutliers(data, P);
}

Eigen::MatrixXd MeanRangeBinPerChannelRejectOutliers(const Eigen::MatrixXd& data, int P)
{
    return MeanRejectOutliers(data, P);
}

} // namespace talv
