#pragma once
// Discrete Fourier transforms over FFTW (double precision, complex to complex): a reusable
// fixed-length transform object, one-off vector and matrix transforms, circular convolution and the
// shifts that move the zero frequency to the middle and back.
//
// No forward transform is normalised; only ifft2 and convolve divide by the transform length.
// Plans are made once per size and direction (a process-wide cache guarded by one lock, since the
// FFTW planner is not thread-safe) and executed on fresh aligned buffers, which FFTW allows from
// any thread.

#include <Eigen/Core>

#include <complex>
#include <cstddef>
#include <vector>

namespace talv
{

/// Transform direction, handed to FFTW as the exponent sign. Every value but Forward counts as backward.
enum class FFTDir : int
{
    Forward = -1,
    Backward = 1,
};

/// A transform of fixed length N with its own input and output buffers and one plan per direction.
class FFT
{
public:
    /// Length n (1 when n is 0); measure plans with FFTW_MEASURE (owned by the object) rather than
    /// taking the shared estimated plans.
    explicit FFT(std::size_t n, bool measure = false);
    ~FFT();
    FFT(const FFT&) = delete;
    FFT& operator=(const FFT&) = delete;

    /// Releases what the object holds, then allocates buffers and plans for n points. False with an
    /// error for n = 0 (nothing changes) or a length no plan can have; throws std::bad_alloc when the
    /// buffers or the plans' memory are refused.
    bool Resize(std::size_t n, bool measure);

    /// Input buffer to output buffer in the given direction.
    bool Transform(FFTDir dir);
    /// The first N values of `in` to the first N places of `out`; both must hold at least N values.
    bool Transform(const std::vector<std::complex<double>>& in, std::vector<std::complex<double>>& out,
                   FFTDir dir);
    bool Transform(const Eigen::VectorXcd& in, Eigen::VectorXcd& out, FFTDir dir);

    std::size_t Length() const { return m_Length; }
    std::complex<double>* GetInPtr() { return m_In; }
    std::complex<double>* GetOutPtr() { return m_Out; }

    /// Frees the buffers and the owned plans; a second call does nothing.
    void Destroy();

private:
    std::size_t m_Length = 0;
    std::complex<double>* m_In = nullptr;
    std::complex<double>* m_Out = nullptr;
    void* m_ForwardPlan = nullptr;
    void* m_BackwardPlan = nullptr;
    bool m_bOwnsPlans = false;
};

bool fft(std::vector<std::complex<double>>& in, std::vector<std::complex<double>>& out, FFTDir dir);
bool fft(Eigen::VectorXcd& in, Eigen::VectorXcd& out, FFTDir dir);
bool fftIP(std::vector<std::complex<double>>& x, FFTDir dir);
/// Backward transform in place, not divided by N.
bool ifftIP(std::vector<std::complex<double>>& x);
bool fftIP(Eigen::VectorXcd& x, FFTDir dir);
bool ifftIP(Eigen::VectorXcd& x);

/// Forward 2-D transform.
Eigen::MatrixXcd fft2(const Eigen::MatrixXcd& m);
Eigen::MatrixXcd fft2(const Eigen::MatrixXd& m);
/// Backward 2-D transform divided by rows x columns.
Eigen::MatrixXcd ifft2(const Eigen::MatrixXcd& m);

/// n-point transforms of every column (dim 1) or every row (dim 2), zero padded; an input longer
/// than n along that dimension is cut to n. Any other dim gives an empty matrix.
Eigen::MatrixXcd fft1(const Eigen::MatrixXd& m, int n, int dim);
Eigen::MatrixXcd ifft1(const Eigen::MatrixXcd& m, int n, int dim);

/// N-point circular convolution divided by N; empty (with an error) for empty or unequal inputs.
std::vector<double> convolve(const std::vector<double>& a, const std::vector<double>& b);
std::vector<std::complex<double>> convolve(const std::vector<std::complex<double>>& a,
                                           const std::vector<std::complex<double>>& b);

/// Element k moves to (k + floor(L/2)) mod L along each dimension.
Eigen::VectorXd fftshift(const Eigen::VectorXd& x);
Eigen::VectorXcd fftshift(const Eigen::VectorXcd& x);
Eigen::MatrixXd fftshift(const Eigen::MatrixXd& x);
Eigen::MatrixXcd fftshift(const Eigen::MatrixXcd& x);
std::vector<double> fftshift(const std::vector<double>& x);
std::vector<std::complex<double>> fftshift(const std::vector<std::complex<double>>& x);
/// Element k moves to (k + ceil(L/2)) mod L: undoes fftshift.
Eigen::VectorXd ifftshift(const Eigen::VectorXd& x);
Eigen::VectorXcd ifftshift(const Eigen::VectorXcd& x);
Eigen::MatrixXd ifftshift(const Eigen::MatrixXd& x);
Eigen::MatrixXcd ifftshift(const Eigen::MatrixXcd& x);
std::vector<double> ifftshift(const std::vector<double>& x);
std::vector<std::complex<double>> ifftshift(const std::vector<std::complex<double>>& x);

namespace sigproc::internal
{
/// out((r + rowShift) mod rows, (c + colShift) mod cols) = in(r, c); `out` must be rows x cols.
void circshift(Eigen::MatrixXd& out, const Eigen::MatrixXd& in, int cols, int rows, int colShift,
               int rowShift);
void circshift(Eigen::MatrixXcd& out, const Eigen::MatrixXcd& in, int cols, int rows, int colShift,
               int rowShift);
/// out[(k + shift) mod n] = in[k]; `out` must have the length of `in`.
void circshift(Eigen::VectorXd& out, const Eigen::VectorXd& in, int shift);
void circshift(Eigen::VectorXcd& out, const Eigen::VectorXcd& in, int shift);

/// n-point transform of data in place, unnormalised.
bool fftIPinternal(std::complex<double>* data, std::size_t n, FFTDir dir);
/// 2-D transform of m into out (resized to the shape of m), unnormalised.
bool fftinternal(const Eigen::MatrixXcd& m, int dir, Eigen::MatrixXcd& out);
bool fftinternal(const Eigen::MatrixXd& m, int dir, Eigen::MatrixXcd& out);
Eigen::MatrixXcd fft1internal(const Eigen::MatrixXd& m, int n, int dim, FFTDir dir);
Eigen::MatrixXcd fft1internal(const Eigen::MatrixXcd& m, int n, int dim, FFTDir dir);
} // namespace sigproc::internal

} // namespace talv
