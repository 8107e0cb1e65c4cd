#include "processing/OmegaK.h"

#include "core/Logger.h"
#include "numerics/Interpolants.h"
#include "numerics/Linspace.h"
#include "numerics/SpecialFunctions.h"
#include "platform/SignalFinal.h"
#include "processing/FFTPlans.h"
#include "processing/Window.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace talv
{

namespace
{

constexpr double kTwoPi = 2.0 * std::numbers::pi;

using sigproc::internal::AlignedBuffer;
using sigproc::internal::AllocAligned;

// Index in the unshifted matrix of element i of its fftshift (shift floor(n/2)).
Eigen::Index Unshifted(Eigen::Index i, Eigen::Index n)
{
    return (i + n - n / 2) % n;
}

// Number of receiver elements along track.
int ElementsAlongTrack(const SBeamformerParams& p)
{
    return std::max(p.recvElemHor, 1);
}

// Counts of a limit pair as a signed number (0 or less when nothing lies between them).
Eigen::Index Count(const std::tuple<std::uint64_t, std::uint64_t>& limits)
{
    return static_cast<Eigen::Index>(std::get<1>(limits)) + 1 -
           static_cast<Eigen::Index>(std::get<0>(limits));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Helpers

Eigen::MatrixXcd ZeroPad(const Eigen::MatrixXcd& m)
{
    Eigen::MatrixXcd out = Eigen::MatrixXcd::Zero(3 * m.rows(), m.cols());
    out.middleRows(m.rows(), m.rows()) = m;
    return out;
}

Eigen::MatrixXcd RemoveZeroPad(const Eigen::MatrixXcd& m, std::size_t X)
{
    const auto x = static_cast<Eigen::Index>(X);
    if (2 * x > m.rows())
        return {};
    return m.middleRows(x, x);
}

Eigen::MatrixXcd RemoveOverlapping(const Eigen::MatrixXcd& m, int N, int V)
{
    if (N / 2 < V || N <= 0 || V < 0)
    {
        LogErrorFmt("Invalid amount of overlapping elements: {} out of {}", V, N);
        return m;
    }
    const Eigen::Index pings = m.rows() / N;
    const Eigen::Index kept = N - V;
    if (pings == 0)
        return m;
    Eigen::MatrixXcd out(V + kept * pings, m.cols());
    for (Eigen::Index p = 0; p < pings; ++p)
        out.middleRows(p * kept, kept) = m.middleRows(p * N, kept);
    out.bottomRows(V) = m.bottomRows(V);
    return out;
}

std::tuple<std::uint64_t, std::uint64_t> FindLimits(const std::vector<double>& v, double lo, double hi)
{
    const auto first = static_cast<std::uint64_t>(std::lower_bound(v.begin(), v.end(), lo) - v.begin());
    const auto notAbove = static_cast<std::uint64_t>(std::upper_bound(v.begin(), v.end(), hi) - v.begin());
    return {first, notAbove - 1};
}

namespace imaging::internal
{

bool Fft2IP(Eigen::MatrixXcd& m, FFTDir dir)
{
    const Eigen::Index rows = m.rows();
    const Eigen::Index cols = m.cols();
    if (rows == 0 || cols == 0)
        return true;
    const int sign = dir == FFTDir::Forward ? FFTW_FORWARD : FFTW_BACKWARD;
    void* colPlan = sigproc::internal::SharedPlan(1, static_cast<std::size_t>(rows), 0, sign, true);
    void* rowPlan = sigproc::internal::SharedPlan(1, static_cast<std::size_t>(cols), 0, sign, true);
    if (colPlan == nullptr || rowPlan == nullptr)
    {
        LogErrorFmt("FFT - Could not create a transform plan of {} x {} points", rows, cols);
        return false;
    }
    bool ok = true;
    // Columns are contiguous in Eigen's storage: one column per iteration through an aligned buffer.
#pragma omp parallel
    {
        AlignedBuffer buf = AllocAligned(static_cast<std::size_t>(rows));
#pragma omp for schedule(static)
        for (Eigen::Index c = 0; c < cols; ++c)
        {
            if (!buf)
            {
#pragma omp atomic write
                ok = false;
                continue;
            }
            std::copy_n(m.col(c).data(), rows, buf.get());
            sigproc::internal::ExecuteInPlace(colPlan, buf.get());
            std::copy_n(buf.get(), rows, m.col(c).data());
        }
    }
    // Rows are strided: a block of neighbouring rows is gathered at once, so each column's values
    // are read from one cache line.
    constexpr Eigen::Index kBlock = 8;
    const Eigen::Index blocks = (rows + kBlock - 1) / kBlock;
#pragma omp parallel
    {
        AlignedBuffer buf = AllocAligned(static_cast<std::size_t>(cols * kBlock));
#pragma omp for schedule(static)
        for (Eigen::Index b = 0; b < blocks; ++b)
        {
            if (!buf)
            {
#pragma omp atomic write
                ok = false;
                continue;
            }
            const Eigen::Index r0 = b * kBlock;
            const Eigen::Index count = std::min(kBlock, rows - r0);
            for (Eigen::Index c = 0; c < cols; ++c)
                for (Eigen::Index i = 0; i < count; ++i)
                    buf[static_cast<std::size_t>(i * cols + c)] = m(r0 + i, c);
            for (Eigen::Index i = 0; i < count; ++i)
                sigproc::internal::ExecuteInPlace(rowPlan, buf.get() + i * cols);
            for (Eigen::Index c = 0; c < cols; ++c)
                for (Eigen::Index i = 0; i < count; ++i)
                    m(r0 + i, c) = buf[static_cast<std::size_t>(i * cols + c)];
        }
    }
    if (!ok)
        LogErrorFmt("FFT - Could not allocate memory");
    return ok;
}

void StoltMap(Eigen::MatrixXcd& S, const std::vector<double>& k, const std::vector<double>& ku, double kc,
              const std::vector<double>& g)
{
    const Eigen::Index rows = S.rows();
    const Eigen::Index cols = S.cols();
#pragma omp parallel
    {
        std::vector<double> x(static_cast<std::size_t>(cols));
        std::vector<std::complex<double>> values(static_cast<std::size_t>(cols));
        std::vector<std::complex<double>> mapped(static_cast<std::size_t>(cols));
#pragma omp for schedule(dynamic, 16)
        for (Eigen::Index u = 0; u < rows; ++u)
        {
            const double kuU = ku[static_cast<std::size_t>(u)];
            for (Eigen::Index n = 0; n < cols; ++n)
            {
                const double kn = k[static_cast<std::size_t>(n)];
                x[static_cast<std::size_t>(n)] = std::sqrt(4.0 * kn * kn - kuU * kuU) - 2.0 * kc;
                values[static_cast<std::size_t>(n)] = S(u, n);
            }
            math::InterpCubic1Dc spline;
            if (!spline.SetData(x, values))
                continue;
            spline.Data(g, mapped, math::eExtrapZero);
            for (Eigen::Index n = 0; n < cols; ++n)
                S(u, n) = mapped[static_cast<std::size_t>(n)];
        }
    }
}

} // namespace imaging::internal

// ---------------------------------------------------------------------------------------------
// Beamformer

double BeamformerOmegaK::AlongTrackStep() const
{
    // One element: consecutive rows are consecutive pings.
    if (ElementsAlongTrack(m_Params) <= 1)
        return m_Params.deltaPing;
    return m_Params.halfElemSpacing;
}

BeamformResult BeamformerOmegaK::Beamform(const Eigen::MatrixXcd& data, const SBeamformerParams& params)
{
    m_Params = params;
    const SBeamformerParams& p = m_Params;
    const double dx = AlongTrackStep();
    if (!(p.sampleFreq > 0.0) || !(p.soundSpeed > 0.0) || !(dx > 0.0) || !std::isfinite(dx) ||
        !std::isfinite(p.sampleFreq) || !std::isfinite(p.soundSpeed))
    {
        LogErrorFmt(
            "ω-k Beamformer: sampling frequency ({} Hz), sound speed ({} m/s) and along-track spacing "
            "({} m) must be above 0",
            p.sampleFreq, p.soundSpeed, dx);
        return {};
    }
    if (!(p.centreFreq >= 0.5 * p.bandwidth) || !std::isfinite(p.centreFreq) || !std::isfinite(p.bandwidth))
    {
        LogErrorFmt("ω-k Beamformer: the band reaches below 0 Hz (centre frequency {} Hz, bandwidth {} Hz)",
                    p.centreFreq, p.bandwidth);
        return {};
    }
    const int n = ElementsAlongTrack(p);
    const int v = p.sasOverlap;
    // An overlap that is refused below leaves every row in place.
    const int removed = v > 0 && v <= n / 2 ? v : 0;
    if (n > 1)
    {
        // The rows of consecutive pings continue the along-track sequence only when the platform
        // moves (N - V) element half-steps per ping.
        const double expected = static_cast<double>(n - removed) * dx;
        if (std::abs(p.deltaPing - expected) > 0.01 * expected)
            LogWarningFmt("ω-k Beamformer: ping spacing {} m differs from the {} m that {} new positions of "
                          "{} m need; the image will not focus",
                          p.deltaPing, expected, n - removed, dx);
    }

    Eigen::MatrixXcd work = data;
    if (!p.basebanded)
        BasebandIP(work, p.centreFreq, p.sampleFreq);
    if (v > 0)
        work = RemoveOverlapping(work, n, v);
    const auto x = static_cast<std::size_t>(work.rows());
    if (p.padAlongTrack)
        work = ZeroPad(work);
    auto [image, range, alongTrack] = OmegaK(work);
    if (p.padAlongTrack && image.size() > 0)
    {
        image = RemoveZeroPad(image, x);
        alongTrack = math::slice(alongTrack, x, 2 * x - 1);
    }
    return {std::move(image), std::move(range), std::move(alongTrack)};
}

BeamformResult BeamformerOmegaK::OmegaK(const Eigen::MatrixXcd& s0) const
{
    const SBeamformerParams& p = m_Params;
    const Eigen::Index R = s0.rows();
    const Eigen::Index C = s0.cols();
    if (R == 0 || C == 0)
        return {};
    const double fs = p.sampleFreq;
    const double c = p.soundSpeed;
    const double fc = p.centreFreq;
    const double B = p.bandwidth;
    const double dx = AlongTrackStep();
    const double rangeStart = p.rangeMin;

    // 1-3: axes. Column j lies at rangeStart + j c / (2 fs); the reference range is the middle one.
    const std::vector<double> t = math::linspace(0.0, static_cast<double>(C - 1) / fs, static_cast<int>(C));
    const double r0 = (t.back() + t.front()) * c * 0.25;
    const double h = (t.back() - t.front()) * c * 0.5 * 0.5;
    const double reference = r0 + rangeStart;
    std::vector<double> f = math::linspace(-0.5 * fs, 0.5 * fs, static_cast<int>(C));
    const auto fLimits = FindLimits(f, -0.5 * B, 0.5 * B);
    std::vector<double> ku = math::linspace(-0.5 * kTwoPi / dx, 0.5 * kTwoPi / dx, static_cast<int>(R));

    // 4-6: the band kept.
    const double kmin = (fc - 0.5 * B) * kTwoPi / c;
    auto uLimits = FindLimits(ku, -2.0 * kmin, 2.0 * kmin);
    if (ku.size() == 1)
    {
        uLimits = {0, 0};
        LogWarningFmt("ω-k Beamformer: ku limits incorrect (is there only one measured return time series?)");
    }
    const std::uint64_t uLo = std::get<0>(uLimits);
    const std::uint64_t fLo = std::get<0>(fLimits);
    ku = math::slice(ku, uLo, std::get<1>(uLimits));
    f = math::slice(f, fLo, std::get<1>(fLimits));
    const double kc = kTwoPi * fc / c;
    const Eigen::Index rowsKept = std::max<Eigen::Index>(Count(uLimits), 0);
    const Eigen::Index colsKept = std::max<Eigen::Index>(Count(fLimits), 0);

    // 7: wavenumbers and the output grid.
    std::vector<double> k(f.size());
    std::vector<double> g(f.size());
    for (std::size_t i = 0; i < f.size(); ++i)
    {
        k[i] = (f[i] + fc) * (kTwoPi / c);
        g[i] = (f[i] + fc) * (2.0 * kTwoPi / c) - 2.0 * kc;
    }

    // 8-9: the spectrum, centred, of which only the kept band is taken out of the work matrix.
    Eigen::MatrixXcd work(R, C);
#pragma omp parallel for schedule(static)
    for (Eigen::Index col = 0; col < C; ++col)
    {
        const Eigen::Index from = Unshifted(col, C);
        for (Eigen::Index r = 0; r < R; ++r)
            work(r, col) = s0(Unshifted(r, R), from);
    }
    if (!imaging::internal::Fft2IP(work, FFTDir::Forward))
        return {};
    Eigen::MatrixXcd S(rowsKept, colsKept);
    const double forwardScale = dx / fs;
#pragma omp parallel for schedule(static)
    for (Eigen::Index n = 0; n < colsKept; ++n)
    {
        const Eigen::Index from = Unshifted(static_cast<Eigen::Index>(fLo) + n, C);
        for (Eigen::Index u = 0; u < rowsKept; ++u)
            S(u, n) = work(Unshifted(static_cast<Eigen::Index>(uLo) + u, R), from) * forwardScale;
    }

    // 10-12: aperture correction, reference phase and amplitude.
#pragma omp parallel for schedule(static)
    for (Eigen::Index u = 0; u < rowsKept; ++u)
    {
        const double kuU = ku[static_cast<std::size_t>(u)];
        const double aperture =
            math::Sinc(p.projectorWidth * kuU / 4.0) * math::Sinc(kuU * p.receiverWidth / 4.0);
        const double scale = aperture == 0.0 ? 1.0 : 1.0 / aperture;
        for (Eigen::Index n = 0; n < colsKept; ++n)
        {
            const double kn = k[static_cast<std::size_t>(n)];
            const double phase = std::sqrt(4.0 * kn * kn - kuU * kuU) * reference - kn * 2.0 * reference;
            S(u, n) *= scale * std::sqrt(kn / kc) * std::polar(1.0, phase);
        }
    }

    // 13: Stolt mapping.
    imaging::internal::StoltMap(S, k, ku, kc, g);

    // 14: Hamming along ku, rectangle along kx over the mapped support.
    if (!ku.empty() && !k.empty())
    {
        const double kLo = k.front();
        const double kHi = k.back();
        const double kuHi = ku.back();
        const auto wLimits = FindLimits(ku, -(2.0 * kuHi) * 0.5, (2.0 * kuHi) * 0.5);
        const auto xLimits = FindLimits(g, (2.0 * kLo - 2.0 * kc) - 1e-12,
                                        (std::sqrt(4.0 * kHi * kHi - kuHi * kuHi) - 2.0 * kc) + 1e-12);
        const Eigen::Index wCount = Count(wLimits);
        const Eigen::Index xCount = Count(xLimits);
        if (wCount <= 0 || xCount <= 0)
        {
            LogWarningFmt("ω-k Beamformer: Ignoring the 0-dimension window");
        }
        else
        {
            const std::vector<double> hamming =
                Window(static_cast<std::size_t>(wCount), eWindowType::Hamming);
            const auto w0 = static_cast<Eigen::Index>(std::get<0>(wLimits));
            const auto x0 = static_cast<Eigen::Index>(std::get<0>(xLimits));
#pragma omp parallel for schedule(static)
            for (Eigen::Index n = 0; n < colsKept; ++n)
            {
                const bool inX = n >= x0 && n < x0 + xCount;
                for (Eigen::Index u = 0; u < rowsKept; ++u)
                {
                    const bool inU = u >= w0 && u < w0 + wCount;
                    S(u, n) *= inX && inU ? hamming[static_cast<std::size_t>(u - w0)] : 0.0;
                }
            }
        }
    }
    else
    {
        LogWarningFmt("ω-k Beamformer: Ignoring the 0-dimension window");
    }

    // 15-16: the full spectrum, placed straight where ifftshift puts it, back to the image plane.
    work.setZero();
    const Eigen::Index rowShift = (R + 1) / 2;
    const Eigen::Index colShift = (C + 1) / 2;
#pragma omp parallel for schedule(static)
    for (Eigen::Index n = 0; n < colsKept; ++n)
    {
        const Eigen::Index to = (static_cast<Eigen::Index>(fLo) + n + colShift) % C;
        for (Eigen::Index u = 0; u < rowsKept; ++u)
            work((static_cast<Eigen::Index>(uLo) + u + rowShift) % R, to) = S(u, n);
    }
    S.resize(0, 0);
    if (!imaging::internal::Fft2IP(work, FFTDir::Backward))
        return {};
    const double backwardScale = fs / dx / static_cast<double>(R * C);
    Eigen::MatrixXcd image(R, C);
#pragma omp parallel for schedule(static)
    for (Eigen::Index col = 0; col < C; ++col)
    {
        const Eigen::Index to = (col + colShift) % C;
        for (Eigen::Index r = 0; r < R; ++r)
            image((r + rowShift) % R, to) = work(r, col) * backwardScale;
    }

    // 17: axes. Along track, R positions Δx apart centred on 0.
    std::vector<double> range = math::linspace(r0 - h + rangeStart, h + r0 + rangeStart, static_cast<int>(C));
    const double half = static_cast<double>(R - 1) * dx * 0.5;
    std::vector<double> alongTrack = math::linspace(-half, half, static_cast<int>(R));
    return {std::move(image), std::move(range), std::move(alongTrack)};
}

} // namespace talv
