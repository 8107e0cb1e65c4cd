/*
 * Wraps FFTW for vectors and matrices: data are copied into aligned buffers, a cached or owned
 * plan is executed on them, and the result is copied back. The FFT class keeps its buffers and
 * plans for repeated transforms of one length, while the free functions set up what they need per
 * call and take their plans from the shared cache. Transforms are left unscaled except in ifft2
 * and the convolutions, which divide by the number of points. The shifts are plain index rotations
 * and use no plan.
 */
#include "processing/FFT.h"
#include "processing/FFTPlans.h"

#include "core/Logger.h"

#include <fftw3.h>
#include <omp.h>

#include <algorithm>
#include <cstring>

namespace talv
{

namespace
{

fftw_complex* AsFftw(std::complex<double>* p)
{
    // std::complex<double> and fftw_complex are both a real part followed by an imaginary part, so
    // the pointer can be reinterpreted without copying.
    return reinterpret_cast<fftw_complex*>(p);
}

int Sign(FFTDir dir)
{
    return dir == FFTDir::Forward ? FFTW_FORWARD : FFTW_BACKWARD;
}

int Sign(int dir)
{
    // Takes FFTW's own sign convention, where -1 is forward; every other value selects backward.
    return dir == -1 ? FFTW_FORWARD : FFTW_BACKWARD;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// FFT

FFT::FFT(std::size_t n, bool measure)
{
    // A length of 0 is raised to 1 because Resize refuses 0. A plan that cannot be made does not
    // throw here; it shows later as Transform returning false.
    m_Length = n == 0 ? 1 : n;
    Resize(m_Length, measure);
}

FFT::~FFT()
{
    Destroy();
}

// Replaces buffers and plans together, so pointers taken from the object earlier are invalid
// afterwards and the old samples are lost. A length of 0 is refused before anything is released,
// leaving the object usable at its former length.
bool FFT::Resize(std::size_t n, bool measure)
{
    if (n == 0)
    {
        LogErrorFmt("FFT - Length of 0 not allowed");
        return false;
    }
    Destroy();
    m_Length = n;
    // A buffer refused is memory (std::bad_alloc), never a failed transform.
    sigproc::internal::AlignedBuffer in = sigproc::internal::AllocAligned(n);
    sigproc::internal::AlignedBuffer out = sigproc::internal::AllocAligned(n);
    // Ownership passes to the members only when both buffers exist, so a throw in the second
    // allocation still frees the first. From here Destroy must free them.
    m_In = in.release();
    m_Out = out.release();
    if (measure)
    {
        // These plans are made on this object's own buffers and belong to it, which the flag below
        // records for Destroy.
        m_ForwardPlan = sigproc::internal::CreateOwnedPlan1D(n, FFTW_FORWARD, m_In, m_Out);
        m_BackwardPlan = sigproc::internal::CreateOwnedPlan1D(n, FFTW_BACKWARD, m_In, m_Out);
        m_bOwnsPlans = true;
    }
    else
    {
        // Cached plans may serve other transforms of the same length and are not owned here. The
        // last argument, false, matches the separate input and output buffers used by Transform.
        m_ForwardPlan = sigproc::internal::SharedPlan(1, n, 0, FFTW_FORWARD, false);
        m_BackwardPlan = sigproc::internal::SharedPlan(1, n, 0, FFTW_BACKWARD, false);
        m_bOwnsPlans = false;
    }
    // The buffers and a plan that did succeed are kept, so Transform can still run in that one
    // direction.
    if (m_ForwardPlan == nullptr || m_BackwardPlan == nullptr)
    {
        LogErrorFmt("FFT - Could not create a transform plan of {} points", n);
        return false;
    }
    return true;
}

bool FFT::Transform(FFTDir dir)
{
    void* plan = dir == FFTDir::Forward ? m_ForwardPlan : m_BackwardPlan;
    if (plan == nullptr || m_In == nullptr || m_Out == nullptr)
    {
        return false;
    }
    // The plan may have been made on other arrays, so these are passed explicitly; FFTW requires
    // them to have the same alignment and in-place or out-of-place layout as at planning. Forward
    // then backward multiplies the data by the length.
    fftw_execute_dft(static_cast<fftw_plan>(plan), AsFftw(m_In), AsFftw(m_Out));
    return true;
}

bool FFT::Transform(const std::vector<std::complex<double>>& in, std::vector<std::complex<double>>& out,
                    FFTDir dir)
{
    // The output is not resized: it must already hold m_Length values. Longer vectors are
    // accepted, but only their first m_Length elements are read or written.
    if (m_In == nullptr || in.size() < m_Length || out.size() < m_Length)
    {
        return false;
    }
    std::copy_n(in.begin(), m_Length, m_In);
    if (!Transform(dir))
    {
        return false;
    }
    std::copy_n(m_Out, m_Length, out.begin());
    return true;
}

bool FFT::Transform(const Eigen::VectorXcd& in, Eigen::VectorXcd& out, FFTDir dir)
{
    const auto n = static_cast<Eigen::Index>(m_Length);
    if (m_In == nullptr || in.size() < n || out.size() < n)
    {
        return false;
    }
    std::copy_n(in.data(), m_Length, m_In);
    if (!Transform(dir))
    {
        return false;
    }
    std::copy_n(m_Out, m_Length, out.data());
    return true;
}

void FFT::Destroy()
{
    // Destroying a cached plan would leave the cache and its other users with a dead handle.
    if (m_bOwnsPlans)
    {
        sigproc::internal::DestroyOwnedPlan(m_ForwardPlan);
        sigproc::internal::DestroyOwnedPlan(m_BackwardPlan);
    }
    m_ForwardPlan = nullptr;
    m_BackwardPlan = nullptr;
    m_bOwnsPlans = false;
    // fftw_free accepts null, and the pointers are cleared below, so calling Destroy twice is
    // harmless.
    fftw_free(m_In);
    fftw_free(m_Out);
    m_In = nullptr;
    m_Out = nullptr;
}

// ---------------------------------------------------------------------------------------------
// One-off vector transforms

namespace
{

template <typename V> bool FftOutOfPlace(const V& in, V& out, FFTDir dir)
{
    const auto n = static_cast<std::size_t>(in.size());
    // The size is read before this resize and the samples are copied out before the result is
    // written, so in and out may be the same vector.
    out.resize(in.size());
    if (n == 0)
    {
        return true;
    }
    // Buffers are allocated for this call only, while the plan comes from the cache.
    FFT f(n, false);
    if (f.GetInPtr() == nullptr || f.GetOutPtr() == nullptr)
    {
        return false;
    }
    std::copy_n(in.data(), n, f.GetInPtr());
    if (!f.Transform(dir))
    {
        return false;
    }
    std::copy_n(f.GetOutPtr(), n, out.data());
    return true;
}

} // namespace

bool fft(std::vector<std::complex<double>>& in, std::vector<std::complex<double>>& out, FFTDir dir)
{
    return FftOutOfPlace(in, out, dir);
}

bool fft(Eigen::VectorXcd& in, Eigen::VectorXcd& out, FFTDir dir)
{
    return FftOutOfPlace(in, out, dir);
}

bool fftIP(std::vector<std::complex<double>>& x, FFTDir dir)
{
    return sigproc::internal::fftIPinternal(x.data(), x.size(), dir);
}

// No division by the length follows: fftIP and then ifftIP on 8 points returns 8 times the input.
bool ifftIP(std::vector<std::complex<double>>& x)
{
    return sigproc::internal::fftIPinternal(x.data(), x.size(), FFTDir::Backward);
}

bool fftIP(Eigen::VectorXcd& x, FFTDir dir)
{
    return sigproc::internal::fftIPinternal(x.data(), static_cast<std::size_t>(x.size()), dir);
}

bool ifftIP(Eigen::VectorXcd& x)
{
    return sigproc::internal::fftIPinternal(x.data(), static_cast<std::size_t>(x.size()), FFTDir::Backward);
}

// ---------------------------------------------------------------------------------------------
// Matrix transforms

Eigen::MatrixXcd fft2(const Eigen::MatrixXcd& m)
{
    Eigen::MatrixXcd out;
    sigproc::internal::fftinternal(m, -1, out);
    return out;
}

Eigen::MatrixXcd fft2(const Eigen::MatrixXd& m)
{
    Eigen::MatrixXcd out;
    sigproc::internal::fftinternal(m, -1, out);
    return out;
}

Eigen::MatrixXcd ifft2(const Eigen::MatrixXcd& m)
{
    Eigen::MatrixXcd out;
    sigproc::internal::fftinternal(m, 1, out);
    if (out.size() > 0)
    {
        // Undoes the scale of a forward and backward pair, so a 2 x 3 matrix is divided by 6. The
        // size check above skips empty results.
        out /= static_cast<double>(out.rows() * out.cols());
    }
    return out;
}

Eigen::MatrixXcd fft1(const Eigen::MatrixXd& m, int n, int dim)
{
    return sigproc::internal::fft1internal(m, n, dim, FFTDir::Forward);
}

// Unlike ifft2 this leaves the result unscaled, so a caller wanting the original values back
// divides by n.
Eigen::MatrixXcd ifft1(const Eigen::MatrixXcd& m, int n, int dim)
{
    return sigproc::internal::fft1internal(m, n, dim, FFTDir::Backward);
}

// ---------------------------------------------------------------------------------------------
// Convolution

namespace
{

// Takes both vectors by value because they are transformed in place. The product of spectra gives
// a circular convolution: 1, 2, 3 with 0, 1, 0 yields 3, 1, 2. For a linear one the inputs need
// zero padding beforehand.
std::vector<std::complex<double>> ConvolveComplex(std::vector<std::complex<double>> a,
                                                  std::vector<std::complex<double>> b)
{
    if (a.empty() || b.empty() || a.size() != b.size())
    {
        LogErrorFmt("Convolve - Input vectors must have size > 0 and be the same size");
        return {};
    }
    const std::size_t n = a.size();
    if (!sigproc::internal::fftIPinternal(a.data(), n, FFTDir::Forward) ||
        !sigproc::internal::fftIPinternal(b.data(), n, FFTDir::Forward))
    {
        return {};
    }
    for (std::size_t k = 0; k < n; ++k)
    {
        a[k] *= b[k];
    }
    if (!sigproc::internal::fftIPinternal(a.data(), n, FFTDir::Backward))
    {
        return {};
    }
    // Of the three transforms only the forward and backward pair adds a scale, so one division by
    // n is enough.
    for (auto& v : a)
    {
        v /= static_cast<double>(n);
    }
    return a;
}

} // namespace

std::vector<double> convolve(const std::vector<double>& a, const std::vector<double>& b)
{
    const auto c = ConvolveComplex(std::vector<std::complex<double>>(a.begin(), a.end()),
                                   std::vector<std::complex<double>>(b.begin(), b.end()));
    // For real inputs the imaginary parts are only rounding error and are dropped. After a failure
    // c is empty, and so is the result.
    std::vector<double> out(c.size());
    std::transform(c.begin(), c.end(), out.begin(), [](const std::complex<double>& v) { return v.real(); });
    return out;
}

std::vector<std::complex<double>> convolve(const std::vector<std::complex<double>>& a,
                                           const std::vector<std::complex<double>>& b)
{
    return ConvolveComplex(a, b);
}

// ---------------------------------------------------------------------------------------------
// Shifts

namespace
{

template <typename M> M ShiftMatrix(const M& x, bool inverse)
{
    M out = x;
    const int rows = static_cast<int>(x.rows());
    const int cols = static_cast<int>(x.cols());
    if (rows == 0 || cols == 0)
    {
        return out;
    }
    // The two shifts add up to the full size, so each direction undoes the other: 5 rows move by 2
    // and then by 3. For even sizes both are half.
    const int rowShift = inverse ? (rows + 1) / 2 : rows / 2;
    const int colShift = inverse ? (cols + 1) / 2 : cols / 2;
    sigproc::internal::circshift(out, x, cols, rows, colShift, rowShift);
    return out;
}

template <typename V> V ShiftEigenVector(const V& x, bool inverse)
{
    V out = x;
    const int n = static_cast<int>(x.size());
    // The copy above only gives out its size; each element is then overwritten from x.
    sigproc::internal::circshift(out, x, inverse ? (n + 1) / 2 : n / 2);
    return out;
}

template <typename T> std::vector<T> ShiftStdVector(const std::vector<T>& x, bool inverse)
{
    std::vector<T> out(x.size(), T{});
    const std::size_t n = x.size();
    const std::size_t shift = inverse ? (n + 1) / 2 : n / 2;
    // An empty vector skips the loop, so the remainder by n is not evaluated for n = 0.
    for (std::size_t k = 0; k < n; ++k)
    {
        out[(k + shift) % n] = x[k];
    }
    return out;
}

// The shifts must not be negative, since % would then give a negative index, and out must be a
// different matrix from in, already sized to rows by cols.
template <typename M>
void CircShiftMatrix(M& out, const M& in, int cols, int rows, int colShift, int rowShift)
{
    if (rows <= 0 || cols <= 0)
    {
        return;
    }
    // Small matrices are not worth a thread team.
    const int threads = cols > 1000 ? omp_get_max_threads() : 1;
#pragma omp parallel for num_threads(threads)
    for (int c = 0; c < cols; ++c)
    {
        // Different source columns land in different target columns, so threads do not write to
        // the same place.
        const int oc = (c + colShift) % cols;
        for (int r = 0; r < rows; ++r)
        {
            out((r + rowShift) % rows, oc) = in(r, c);
        }
    }
}

// Needs a non-negative shift and separate, equally long vectors. With shift 1, the values 4, 5, 6
// become 6, 4, 5.
template <typename V> void CircShiftVector(V& out, const V& in, int shift)
{
    const int n = static_cast<int>(in.size());
    for (int k = 0; k < n; ++k)
    {
        out[(k + shift) % n] = in[k];
    }
}

} // namespace

// Moves the zero-frequency bin from index 0 to the middle: bins 0, 1, -2, -1 become -2, -1, 0, 1.
Eigen::VectorXd fftshift(const Eigen::VectorXd& x)
{
    return ShiftEigenVector(x, false);
}
Eigen::VectorXcd fftshift(const Eigen::VectorXcd& x)
{
    return ShiftEigenVector(x, false);
}
Eigen::MatrixXd fftshift(const Eigen::MatrixXd& x)
{
    return ShiftMatrix(x, false);
}
Eigen::MatrixXcd fftshift(const Eigen::MatrixXcd& x)
{
    return ShiftMatrix(x, false);
}
std::vector<double> fftshift(const std::vector<double>& x)
{
    return ShiftStdVector(x, false);
}
std::vector<std::complex<double>> fftshift(const std::vector<std::complex<double>>& x)
{
    return ShiftStdVector(x, false);
}
// Brings the middle bin back to index 0: -1, 0, 1 becomes 0, 1, -1. For odd lengths fftshift would
// not do this.
Eigen::VectorXd ifftshift(const Eigen::VectorXd& x)
{
    return ShiftEigenVector(x, true);
}
Eigen::VectorXcd ifftshift(const Eigen::VectorXcd& x)
{
    return ShiftEigenVector(x, true);
}
Eigen::MatrixXd ifftshift(const Eigen::MatrixXd& x)
{
    return ShiftMatrix(x, true);
}
Eigen::MatrixXcd ifftshift(const Eigen::MatrixXcd& x)
{
    return ShiftMatrix(x, true);
}
std::vector<double> ifftshift(const std::vector<double>& x)
{
    return ShiftStdVector(x, true);
}
std::vector<std::complex<double>> ifftshift(const std::vector<std::complex<double>>& x)
{
    return ShiftStdVector(x, true);
}

namespace sigproc::internal
{

void circshift(Eigen::MatrixXd& out, const Eigen::MatrixXd& in, int cols, int rows, int colShift,
               int rowShift)
{
    CircShiftMatrix(out, in, cols, rows, colShift, rowShift);
}

void circshift(Eigen::MatrixXcd& out, const Eigen::MatrixXcd& in, int cols, int rows, int colShift,
               int rowShift)
{
    CircShiftMatrix(out, in, cols, rows, colShift, rowShift);
}

void circshift(Eigen::VectorXd& out, const Eigen::VectorXd& in, int shift)
{
    CircShiftVector(out, in, shift);
}

void circshift(Eigen::VectorXcd& out, const Eigen::VectorXcd& in, int shift)
{
    CircShiftVector(out, in, shift);
}

bool fftIPinternal(std::complex<double>* data, std::size_t n, FFTDir dir)
{
    if (n == 0)
    {
        return true;
    }
    // The caller's memory may lack the alignment the plan relies on, so the transform runs in this
    // buffer. The data are written back only after it has run, so a missing plan leaves them
    // untouched.
    const AlignedBuffer buf = AllocAligned(n);
    void* plan = SharedPlan(1, n, 0, Sign(dir), true);
    if (plan == nullptr)
    {
        LogErrorFmt("FFT - Could not create a transform plan of {} points", n);
        return false;
    }
    std::copy_n(data, n, buf.get());
    fftw_execute_dft(static_cast<fftw_plan>(plan), AsFftw(buf.get()), AsFftw(buf.get()));
    std::copy_n(buf.get(), n, data);
    return true;
}

namespace
{

template <typename M> bool Fft2D(const M& m, int dir, Eigen::MatrixXcd& out)
{
    const Eigen::Index rows = m.rows();
    const Eigen::Index cols = m.cols();
    out.resize(rows, cols);
    const auto n = static_cast<std::size_t>(rows * cols);
    if (n == 0)
    {
        return true;
    }
    const AlignedBuffer a = AllocAligned(n);
    const AlignedBuffer b = AllocAligned(n);
    // The row count goes first because it is the outer, slower dimension of the row-major copies
    // below.
    void* plan =
        SharedPlan(2, static_cast<std::size_t>(rows), static_cast<std::size_t>(cols), Sign(dir), false);
    if (plan == nullptr)
    {
        LogErrorFmt("FFT - Could not create a transform plan of {} x {} points", rows, cols);
        return false;
    }
    // FFTW reads row-major; Eigen stores column-major.
    for (Eigen::Index r = 0; r < rows; ++r)
    {
        for (Eigen::Index c = 0; c < cols; ++c)
        {
            // In a 2 x 3 matrix, element (1, 0) goes to index 3, whereas Eigen stores it at index
            // 1.
            a[r * cols + c] = m(r, c);
        }
    }
    fftw_execute_dft(static_cast<fftw_plan>(plan), AsFftw(a.get()), AsFftw(b.get()));
    for (Eigen::Index r = 0; r < rows; ++r)
    {
        for (Eigen::Index c = 0; c < cols; ++c)
        {
            out(r, c) = b[r * cols + c];
        }
    }
    return true;
}

template <typename M> Eigen::MatrixXcd Fft1D(const M& m, int n, int dim, FFTDir dir)
{
    Eigen::MatrixXcd result;
    // Invalid arguments give a 0 x 0 matrix, while n = 0 gives an empty one that keeps its number
    // of lines.
    if (n < 0 || (dim != 1 && dim != 2))
    {
        return result;
    }
    const auto len = static_cast<Eigen::Index>(n);
    if (dim == 1)
    {
        result.resize(len, m.cols());
    }
    else
    {
        result.resize(m.rows(), len);
    }
    if (n == 0)
    {
        return result;
    }
    // One object serves all lines, since each has the same transform length n.
    FFT f(static_cast<std::size_t>(n), false);
    std::complex<double>* in = f.GetInPtr();
    std::complex<double>* out = f.GetOutPtr();
    if (in == nullptr || out == nullptr)
    {
        return result;
    }
    const Eigen::Index lines = dim == 1 ? m.cols() : m.rows();
    // Each line is fitted to n: a line of 5 samples is followed by 3 zeros for n = 8 and cut to
    // its first 4 for n = 4.
    const Eigen::Index along = std::min(dim == 1 ? m.rows() : m.cols(), len);
    for (Eigen::Index l = 0; l < lines; ++l)
    {
        for (Eigen::Index k = 0; k < along; ++k)
        {
            // Real samples get a zero imaginary part here, so real and complex matrices can use
            // the same complex plan.
            in[k] = dim == 1 ? std::complex<double>(m(k, l)) : std::complex<double>(m(l, k));
        }
        std::fill(in + along, in + len, std::complex<double>(0.0, 0.0));
        f.Transform(dir);
        for (Eigen::Index k = 0; k < len; ++k)
        {
            if (dim == 1)
            {
                result(k, l) = out[k];
            }
            else
            {
                result(l, k) = out[k];
            }
        }
    }
    return result;
}

} // namespace

// The result carries no scale factor for either direction; ifft2 applies its own afterwards.
bool fftinternal(const Eigen::MatrixXcd& m, int dir, Eigen::MatrixXcd& out)
{
    return Fft2D(m, dir, out);
}

bool fftinternal(const Eigen::MatrixXd& m, int dir, Eigen::MatrixXcd& out)
{
    return Fft2D(m, dir, out);
}

Eigen::MatrixXcd fft1internal(const Eigen::MatrixXd& m, int n, int dim, FFTDir dir)
{
    return Fft1D(m, n, dim, dir);
}

Eigen::MatrixXcd fft1internal(const Eigen::MatrixXcd& m, int n, int dim, FFTDir dir)
{
    return Fft1D(m, n, dim, dir);
}

} // namespace sigproc::internal

} // namespace talv
