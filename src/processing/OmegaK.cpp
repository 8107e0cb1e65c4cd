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

// e^{-2 pi i q s / n} for q = 0 ... n-1: the transform-domain factor of a circular shift by s.
Eigen::VectorXcd ShiftTwist(Eigen::Index n, Eigen::Index shift)
{
    Eigen::VectorXcd t(n);
    for (Eigen::Index q = 0; q < n; ++q)
        t(q) = std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>((q * shift) % n) /
                                   static_cast<double>(n));
    return t;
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

int MaxOverlappingElements(int N)
{
    return N / 2;
}

namespace
{
// False, with the error, for an overlap RemoveOverlapping does not take.
bool OverlapTaken(int N, int V)
{
    if (MaxOverlappingElements(N) < V || N <= 0 || V < 0)
    {
        LogErrorFmt("Invalid amount of overlapping elements: {} out of {}", V, N);
        return false;
    }
    return true;
}
} // namespace

Eigen::MatrixXcd RemoveOverlapping(const Eigen::MatrixXcd& m, int N, int V)
{
    if (!OverlapTaken(N, V))
        return m;
    const Eigen::Index pings = m.rows() / N;
    const Eigen::Index kept = N - V;
    if (m.rows() < V)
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

bool Fft2(const Eigen::MatrixXcd& in, Eigen::MatrixXcd& out, FFTDir dir)
{
    const Eigen::Index rows = in.rows();
    const Eigen::Index cols = in.cols();
    if (&out != &in)
        out.resize(rows, cols);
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
    // Columns are contiguous in Eigen's storage: one column per iteration through an aligned buffer. A
    // buffer refused is memory (std::bad_alloc), which ends the run as out of memory from any thread.
#pragma omp parallel
    {
        AlignedBuffer buf = AllocAligned(static_cast<std::size_t>(rows));
#pragma omp for schedule(static)
        for (Eigen::Index c = 0; c < cols; ++c)
        {
            std::copy_n(in.col(c).data(), rows, buf.get());
            sigproc::internal::ExecuteInPlace(colPlan, buf.get());
            std::copy_n(buf.get(), rows, out.col(c).data());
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
            const Eigen::Index r0 = b * kBlock;
            const Eigen::Index count = std::min(kBlock, rows - r0);
            for (Eigen::Index c = 0; c < cols; ++c)
                for (Eigen::Index i = 0; i < count; ++i)
                    buf[static_cast<std::size_t>(i * cols + c)] = out(r0 + i, c);
            for (Eigen::Index i = 0; i < count; ++i)
                sigproc::internal::ExecuteInPlace(rowPlan, buf.get() + i * cols);
            for (Eigen::Index c = 0; c < cols; ++c)
                for (Eigen::Index i = 0; i < count; ++i)
                    out(r0 + i, c) = buf[static_cast<std::size_t>(i * cols + c)];
        }
    }
    return true;
}

void StoltMap(Eigen::MatrixXcd& S, const SStoltParams& sp)
{
    const Eigen::Index rows = S.rows();
    const Eigen::Index cols = S.cols();
    constexpr Eigen::Index kBlock = 8;
    const Eigen::Index blocks = (rows + kBlock - 1) / kBlock;
    const double kc = sp.kc;
    const double ref = sp.reference;
#pragma omp parallel
    {
        const auto n = static_cast<std::size_t>(cols);
        std::vector<std::complex<double>> block(n * kBlock);
        std::vector<double> x(n);
        std::vector<std::complex<double>> values(n);
        std::vector<std::complex<double>> mapped(n);
        math::InterpCubic1Dc spline;
#pragma omp for schedule(dynamic, 4)
        for (Eigen::Index b = 0; b < blocks; ++b)
        {
            const Eigen::Index u0 = b * kBlock;
            const Eigen::Index count = std::min(kBlock, rows - u0);
            for (Eigen::Index c = 0; c < cols; ++c)
                for (Eigen::Index i = 0; i < count; ++i)
                    block[static_cast<std::size_t>(i) * n + static_cast<std::size_t>(c)] = S(u0 + i, c);
            for (Eigen::Index i = 0; i < count; ++i)
            {
                const auto u = static_cast<std::size_t>(u0 + i);
                std::complex<double>* row = block.data() + static_cast<std::size_t>(i) * n;
                const double kuU = sp.ku[u];
                // The two-way element pattern; a zero of it is left alone rather than divided by.
                const double aperture =
                    math::Sinc(sp.projectorWidth * kuU / 4.0) * math::Sinc(kuU * sp.receiverWidth / 4.0);
                const double scale = aperture == 0.0 ? 1.0 : 1.0 / aperture;
                for (std::size_t m = 0; m < n; ++m)
                {
                    const double km = sp.k[m];
                    const double kx = std::sqrt(4.0 * km * km - kuU * kuU);
                    x[m] = kx - 2.0 * kc;
                    values[m] =
                        row[m] * (scale * std::sqrt(km / kc)) * std::polar(1.0, kx * ref - km * 2.0 * ref);
                }
                const double gain = sp.rowGain[u];
                if (spline.SetData(x, values))
                {
                    spline.Data(sp.g, mapped, math::eExtrapZero);
                    for (std::size_t m = 0; m < n; ++m)
                        row[m] = mapped[m];
                }
                else
                {
                    for (std::size_t m = 0; m < n; ++m)
                        row[m] = values[m];
                }
                for (Eigen::Index c = 0; c < cols; ++c)
                {
                    const bool kept = c >= sp.colFirst && c < sp.colFirst + sp.colCount;
                    row[static_cast<std::size_t>(c)] *= kept ? gain : 0.0;
                }
            }
            for (Eigen::Index c = 0; c < cols; ++c)
                for (Eigen::Index i = 0; i < count; ++i)
                    S(u0 + i, c) = block[static_cast<std::size_t>(i) * n + static_cast<std::size_t>(c)];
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

int BeamformerOmegaK::MaxOverlap(int elements) const
{
    return MaxOverlappingElements(elements);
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
    // Data whose overlapping rows cannot be removed give no focused image: the image is refused rather
    // than formed from rows that repeat positions.
    if (v > 0 && !OverlapTaken(n, v))
        return {};
    const int removed = v > 0 ? v : 0;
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

    // The stave is copied only when a step changes it.
    const Eigen::MatrixXcd* source = &data;
    Eigen::MatrixXcd work;
    if (!p.basebanded)
    {
        work = data;
        BasebandIP(work, p.centreFreq, p.sampleFreq);
        source = &work;
    }
    if (v > 0)
    {
        work = RemoveOverlapping(*source, n, v);
        source = &work;
    }
    const auto x = static_cast<std::size_t>(source->rows());
    if (p.padAlongTrack)
    {
        work = ZeroPad(*source);
        source = &work;
    }
    auto [image, range, alongTrack] = OmegaK(*source);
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

    // 8-9: the spectrum of the fftshifted data, itself fftshifted; only the kept band is taken out.
    // Shifting the input by s = floor(n/2) multiplies its transform at index q by e^{-2 pi i q s / n},
    // so the data are transformed as they are and the factor is applied to the band.
    Eigen::MatrixXcd work;
    if (!imaging::internal::Fft2(s0, work, FFTDir::Forward))
        return {};
    const Eigen::VectorXcd rowTwist = ShiftTwist(R, R / 2);
    const Eigen::VectorXcd colTwist = ShiftTwist(C, C / 2);
    Eigen::MatrixXcd S(rowsKept, colsKept);
    const double forwardScale = dx / fs;
#pragma omp parallel for schedule(static)
    for (Eigen::Index n = 0; n < colsKept; ++n)
    {
        const Eigen::Index from = Unshifted(static_cast<Eigen::Index>(fLo) + n, C);
        const std::complex<double> colFactor = colTwist(from) * forwardScale;
        for (Eigen::Index u = 0; u < rowsKept; ++u)
        {
            const Eigen::Index row = Unshifted(static_cast<Eigen::Index>(uLo) + u, R);
            S(u, n) = work(row, from) * rowTwist(row) * colFactor;
        }
    }

    // 10-14: aperture correction, reference phase, Stolt mapping and window, row by row.
    imaging::internal::SStoltParams sp;
    sp.k = k;
    sp.ku = ku;
    sp.g = g;
    sp.kc = kc;
    sp.reference = reference;
    sp.projectorWidth = p.projectorWidth;
    sp.receiverWidth = p.receiverWidth;
    sp.rowGain.assign(ku.size(), 1.0);
    sp.colFirst = 0;
    sp.colCount = colsKept;
    bool windowed = false;
    if (!ku.empty() && !k.empty())
    {
        // Hamming along ku, rectangle along kx over the support the mapping fills.
        const double kLo = k.front();
        const double kHi = k.back();
        const double kuHi = ku.back();
        const auto wLimits = FindLimits(ku, -(2.0 * kuHi) * 0.5, (2.0 * kuHi) * 0.5);
        const auto xLimits = FindLimits(g, (2.0 * kLo - 2.0 * kc) - 1e-12,
                                        (std::sqrt(4.0 * kHi * kHi - kuHi * kuHi) - 2.0 * kc) + 1e-12);
        const Eigen::Index wCount = Count(wLimits);
        const Eigen::Index xCount = Count(xLimits);
        if (wCount > 0 && xCount > 0)
        {
            windowed = true;
            const std::vector<double> hamming =
                Window(static_cast<std::size_t>(wCount), eWindowType::Hamming);
            const auto w0 = static_cast<Eigen::Index>(std::get<0>(wLimits));
            for (Eigen::Index u = 0; u < rowsKept; ++u)
                sp.rowGain[static_cast<std::size_t>(u)] =
                    u >= w0 && u < w0 + wCount ? hamming[static_cast<std::size_t>(u - w0)] : 0.0;
            sp.colFirst = static_cast<Eigen::Index>(std::get<0>(xLimits));
            sp.colCount = xCount;
        }
    }
    if (!windowed)
        LogWarningFmt("ω-k Beamformer: Ignoring the 0-dimension window");
    imaging::internal::StoltMap(S, sp);

    // 15-16: the band in a zero spectrum, ifftshifted, back to the image plane, ifftshifted again.
    // The band is written straight where the first shift puts it; the second shift (by ceil(n/2))
    // is the factor e^{-2 pi i q ceil(n/2) / n} on spectrum index q.
    work.setZero();
    const Eigen::Index rowShift = (R + 1) / 2;
    const Eigen::Index colShift = (C + 1) / 2;
    const Eigen::VectorXcd rowTwistBack = ShiftTwist(R, rowShift);
    const Eigen::VectorXcd colTwistBack = ShiftTwist(C, colShift);
    const double backwardScale = fs / dx / static_cast<double>(R * C);
#pragma omp parallel for schedule(static)
    for (Eigen::Index n = 0; n < colsKept; ++n)
    {
        const Eigen::Index to = (static_cast<Eigen::Index>(fLo) + n + colShift) % C;
        const std::complex<double> colFactor = colTwistBack(to) * backwardScale;
        for (Eigen::Index u = 0; u < rowsKept; ++u)
        {
            const Eigen::Index row = (static_cast<Eigen::Index>(uLo) + u + rowShift) % R;
            work(row, to) = S(u, n) * rowTwistBack(row) * colFactor;
        }
    }
    S.resize(0, 0);
    if (!imaging::internal::Fft2(work, work, FFTDir::Backward))
        return {};
    Eigen::MatrixXcd image = std::move(work);

    // 17: axes. Along track, R positions Δx apart centred on 0.
    std::vector<double> range = math::linspace(r0 - h + rangeStart, h + r0 + rangeStart, static_cast<int>(C));
    const double half = static_cast<double>(R - 1) * dx * 0.5;
    std::vector<double> alongTrack = math::linspace(-half, half, static_cast<int>(R));
    return {std::move(image), std::move(range), std::move(alongTrack)};
}

} // namespace talv
