/*
 * Works on stave matrices and images by rows, columns or elements, mostly in place. The matched
 * filter transforms the replica once, then takes each row through forward transform, product and
 * backward transform in a scratch buffer. The gain and clipping routines change the caller's
 * matrix directly, and the range axes come from one helper that differs only in the step it is
 * given.
 */
#include "processing/DataOperations.h"

#include "core/Logger.h"
#include "numerics/ConvenienceEigen.h"
#include "processing/FFTPlans.h"

#include <fftw3.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace talv
{

namespace
{

using sigproc::internal::AlignedBuffer;
using sigproc::internal::AllocAligned;

constexpr double kTwoPi = 6.283185307179586476925;

std::vector<double> RangeStep(double step, unsigned n)
{
    // Each value is k times the step rather than a running sum, so rounding does not build up
    // along the axis.
    std::vector<double> r(n);
    for (unsigned k = 0; k < n; ++k)
        r[k] = static_cast<double>(k) * step;
    return r;
}

} // namespace

bool MatchedFilter(const std::vector<std::complex<double>>& replica, Eigen::MatrixXcd& data, double start,
                   double centre)
{
    const auto n = static_cast<std::size_t>(data.cols());
    const std::size_t length = replica.size();
    if (length == 0 || data.size() == 0)
    {
        LogErrorFmt("Matched filter - Signal and data size must be > 0");
        return false;
    }
    if (length > n)
    {
        LogErrorFmt("Matched filter - Signal length currently must be less than data size");
        return false;
    }
    // Both plans come from the shared cache; checking them first means a failure leaves every row
    // untouched.
    void* forward = sigproc::internal::SharedPlan(1, n, 0, FFTW_FORWARD, true);
    // The last argument asks for an in-place plan, which has to match the ExecuteInPlace calls
    // below.
    void* backward = sigproc::internal::SharedPlan(1, n, 0, FFTW_BACKWARD, true);
    AlignedBuffer spectrum = AllocAligned(n);
    if (forward == nullptr)
    {
        LogErrorFmt("MatchedFilter - FFT failed");
        return false;
    }
    if (backward == nullptr)
    {
        LogErrorFmt("MatchedFilter - Inverse FFT failed");
        return false;
    }
    // The replica is transformed once; its conjugated spectrum serves every row.
    std::copy(replica.begin(), replica.end(), spectrum.get());
    // Padding to the row length makes the correlation circular: a pulse that runs past the last
    // column continues at column 0.
    std::fill(spectrum.get() + length, spectrum.get() + n, std::complex<double>(0.0, 0.0));
    sigproc::internal::ExecuteInPlace(forward, spectrum.get());
    // Conjugated, and advanced by the replica's start: bin k at frequency nu (cycles per sample, the
    // alias of k / N nearest the band centre) turns by e^(i 2 pi nu start).
    const bool shift = start != 0.0 && std::isfinite(start) && std::isfinite(centre);
    for (std::size_t k = 0; k < n; ++k)
    {
        // Multiplying by the conjugate correlates instead of convolving, which puts the peak at
        // the pulse's first sample.
        spectrum[k] = std::conj(spectrum[k]);
        if (shift)
        {
            const double nu0 = static_cast<double>(k) / static_cast<double>(n);
            // With centre 0, bin 0.75 becomes -0.25; with centre 1.2, bin 0.1 becomes 1.1. The
            // choice matters only for a fractional start, since whole turns cancel for an integer
            // one.
            const double nu = nu0 + std::round(centre - nu0);
            spectrum[k] *= std::polar(1.0, kTwoPi * nu * start);
        }
    }

    // Rows are independent: each thread filters its own rows with its own work vector.
    const Eigen::Index rows = data.rows();
    const Eigen::Index cols = data.cols();
#pragma omp parallel
    {
        // Allocated inside the parallel region so that each thread has its own buffer; the plans
        // are shared, which FFTW permits for execution on separate arrays.
        AlignedBuffer work = AllocAligned(n);
#pragma omp for schedule(static)
        for (Eigen::Index r = 0; r < rows; ++r)
        {
            for (Eigen::Index c = 0; c < cols; ++c)
                work[static_cast<std::size_t>(c)] = data(r, c);
            sigproc::internal::ExecuteInPlace(forward, work.get());
            for (std::size_t k = 0; k < n; ++k)
                work[k] *= spectrum[k];
            // FFTW does not divide by n, so the factor N stays in the result.
            sigproc::internal::ExecuteInPlace(backward, work.get());
            for (Eigen::Index c = 0; c < cols; ++c)
                data(r, c) = work[static_cast<std::size_t>(c)];
        }
    }
    return true;
}

bool AGC(Eigen::MatrixXcd& data, const std::vector<double>& ranges, double power)
{
    // The smaller count bounds the loop, so surplus ranges are ignored. A range of 0, the first
    // value of both axes below, clears its column for a positive power.
    const auto cols = std::min<Eigen::Index>(data.cols(), static_cast<Eigen::Index>(ranges.size()));
#pragma omp parallel for schedule(static) if (data.size() > 100000)
    for (Eigen::Index j = 0; j < cols; ++j)
        data.col(j) *= std::pow(ranges[static_cast<std::size_t>(j)], power);
    return true;
}

Eigen::MatrixXf ClipDataIP(Eigen::MatrixXf& image, float factor)
{
    if (image.size() == 0)
        return image;
    // The mean is taken before anything is clipped. Values 1, 1, 1, 5 with factor 1.5 have mean 2
    // and threshold 3, so 5 becomes 3; a second call would start from the lower mean 1.5.
    const float threshold = math::mean(image) * factor;
    const Eigen::Index cols = image.cols();
#pragma omp parallel for schedule(static)
    for (Eigen::Index c = 0; c < cols; ++c)
    {
        for (Eigen::Index r = 0; r < image.rows(); ++r)
        {
            if (image(r, c) > threshold)
                image(r, c) = threshold;
        }
    }
    return image;
}

Eigen::MatrixXf ClipData(const Eigen::MatrixXf& image, float factor)
{
    Eigen::MatrixXf copy = image;
    ClipDataIP(copy, factor);
    return copy;
}

std::vector<double> RangeVector(const Speed& c, double fs, unsigned n)
{
    return RangeStep(c.mps() / fs, n);
}

std::vector<double> RangeVectorTwoWay(const Speed& c, double fs, unsigned n)
{
    // The sound covers the range twice, so c = 1500 m/s and fs = 100000 Hz give steps of 0.0075 m,
    // not 0.015 m.
    return RangeStep(0.5 * c.mps() / fs, n);
}

} // namespace talv
