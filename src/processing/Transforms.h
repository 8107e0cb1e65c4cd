#pragma once
// Analytic (complex) form of real sequences by the frequency-domain method: transform, keep the
// zero-frequency bin, double the positive-frequency bins, clear the negative ones, transform back.
// A Transforms object keeps the transform of one length so that many sequences of that length are
// converted without new planning.

#include <Eigen/Core>

#include <complex>
#include <memory>
#include <vector>

namespace talv
{

class FFT;

class Transforms
{
public:
    Transforms();
    ~Transforms();
    Transforms(const Transforms&) = delete;
    Transforms& operator=(const Transforms&) = delete;

    /// Buffers and plans for sequences of n values; false (with an error) for n = 0.
    bool InitAnalyticSignal1D(unsigned n);
    /// Kept for shape bookkeeping only: no conversion uses a 2-D transform.
    bool InitAnalyticSignal2D(unsigned rows, unsigned cols);

    /// y (already holding x.size() values) becomes the analytic signal of x; false when x's length
    /// is not the initialised one or y has the wrong size.
    bool AnalyticSignal1D(const std::vector<double>& x, std::vector<std::complex<double>>& y);
    /// Every column of x (each of the initialised length) into the same column of y (same shape).
    bool AnalyticSignal1D(const Eigen::MatrixXd& x, Eigen::MatrixXcd& y);
    /// No 2-D analytic signal is formed: false, nothing done.
    bool AnalyticSignal2D(const Eigen::MatrixXd& x, Eigen::MatrixXcd& y);

    unsigned Length() const { return m_Length; }

private:
    /// Converts m_Length values at x (stride apart) into y.
    void Convert(const double* x, std::ptrdiff_t stride, std::complex<double>* y);

    std::unique_ptr<FFT> m_Fft;
    unsigned m_Length = 0;
    unsigned m_Rows = 0;
    unsigned m_Cols = 0;
};

/// The analytic signal of x, same length; empty for an empty x or when the transform fails.
std::vector<std::complex<double>> AnalyticSignal1D(const std::vector<double>& x);
/// The analytic signal of every column of x, separately.
Eigen::MatrixXcd AnalyticSignal2D(const Eigen::MatrixXd& x);

} // namespace talv
