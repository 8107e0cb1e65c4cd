/*
 * Builds complex sequences whose real part is the input and whose negative frequencies are zero.
 * InitAnalyticSignal1D prepares a transform for one length, and the AnalyticSignal1D methods check
 * their sizes against it before running Convert on each sequence. All conversions share the
 * transform's two buffers, so one object must not convert in two threads at once. The free
 * functions set up a temporary object for a single call.
 */
#include "processing/Transforms.h"

#include "core/Logger.h"
#include "processing/FFT.h"

#include <algorithm>

namespace talv
{

// Constructor and destructor are defined here because the header only declares FFT, and destroying
// a std::unique_ptr needs the complete type.
Transforms::Transforms() = default;
Transforms::~Transforms() = default;

bool Transforms::InitAnalyticSignal1D(unsigned n)
{
    if (n == 0)
    {
        LogErrorFmt("Analytic signal - Length of 0 not allowed");
        return false;
    }
    auto fft = std::make_unique<FFT>(n);
    if (fft->Length() != n || fft->GetInPtr() == nullptr || fft->GetOutPtr() == nullptr)
    {
        return false;
    }
    std::fill_n(fft->GetInPtr(), n, std::complex<double>());
    std::fill_n(fft->GetOutPtr(), n, std::complex<double>());
    // The member is replaced only after the new transform has passed its checks, so a refused call
    // leaves the earlier transform and length in use.
    m_Fft = std::move(fft);
    m_Length = n;
    return true;
}

bool Transforms::InitAnalyticSignal2D(unsigned rows, unsigned cols)
{
    m_Rows = rows;
    m_Cols = cols;
    return true;
}

// Needs a successful InitAnalyticSignal1D, since m_Fft is used without a test. Both transforms
// read a and write b, so the altered spectrum is put back into a before the second one. For n = 8,
// bins 1 to 3 double, 0 and 4 are kept and 5 to 7 are cleared; for n = 7, bins 1 to 3 double and 4
// to 6 are cleared.
void Transforms::Convert(const double* x, std::ptrdiff_t stride, std::complex<double>* y)
{
    const unsigned n = m_Length;
    std::complex<double>* a = m_Fft->GetInPtr();
    std::complex<double>* b = m_Fft->GetOutPtr();
    for (unsigned k = 0; k < n; ++k)
    {
        a[k] = {x[k * stride], 0.0};
    }
    m_Fft->Transform(FFTDir::Forward);
    // Bin 0 keeps weight 1; so does the Nyquist bin n/2 of an even length. Every other positive bin
    // doubles and the negative bins vanish, so that the real part of the result is x again. For odd
    // n the positive bins are 1 .. (n-1)/2 and all of them double.
    const unsigned h = n / 2;
    const unsigned lastDoubled = (n % 2 == 0) ? h - 1 : h;
    for (unsigned k = 1; k <= lastDoubled && k < n; ++k)
    {
        a[k] = 2.0 * b[k];
    }
    a[0] = b[0];
    if (n % 2 == 0 && h > 0)
    {
        a[h] = b[h];
    }
    // For an even n this range begins at the Nyquist bin, which was just stored and must be passed
    // over.
    for (unsigned k = lastDoubled + 1; k < n; ++k)
    {
        if (!(n % 2 == 0 && k == h))
        {
            a[k] = 0.0;
        }
    }
    m_Fft->Transform(FFTDir::Backward);
    // The backward transform is unscaled, so the division by n happens here.
    const double scale = 1.0 / n;
    for (unsigned k = 0; k < n; ++k)
    {
        y[k] = b[k] * scale;
    }
}

bool Transforms::AnalyticSignal1D(const std::vector<double>& x, std::vector<std::complex<double>>& y)
{
    if (!m_Fft || x.size() != m_Length || y.size() != x.size())
    {
        LogErrorFmt("Analytic signal - Input of {} values, output of {}, prepared for {}", x.size(), y.size(),
                    m_Length);
        return false;
    }
    Convert(x.data(), 1, y.data());
    return true;
}

bool Transforms::AnalyticSignal1D(const Eigen::MatrixXd& x, Eigen::MatrixXcd& y)
{
    if (!m_Fft || x.rows() != static_cast<Eigen::Index>(m_Length) || y.rows() != x.rows() ||
        y.cols() != x.cols())
    {
        LogErrorFmt("Analytic signal - Input of {} rows, output of {} rows, prepared for {}", x.rows(),
                    y.rows(), m_Length);
        return false;
    }
    for (Eigen::Index c = 0; c < x.cols(); ++c)
    {
        // Eigen stores these matrices column by column, so a column is contiguous and the stride
        // is 1.
        Convert(x.col(c).data(), 1, y.col(c).data());
    }
    return true;
}

bool Transforms::AnalyticSignal2D(const Eigen::MatrixXd& /*x*/, Eigen::MatrixXcd& /*y*/)
{
    return false;
}

std::vector<std::complex<double>> AnalyticSignal1D(const std::vector<double>& x)
{
    if (x.empty())
    {
        return {};
    }
    Transforms t;
    std::vector<std::complex<double>> y(x.size());
    if (!t.InitAnalyticSignal1D(static_cast<unsigned>(x.size())) || !t.AnalyticSignal1D(x, y))
    {
        return {};
    }
    return y;
}

Eigen::MatrixXcd AnalyticSignal2D(const Eigen::MatrixXd& x)
{
    Eigen::MatrixXcd y = Eigen::MatrixXcd::Zero(x.rows(), x.cols());
    if (x.size() == 0)
    {
        return y;
    }
    Transforms t;
    if (!t.InitAnalyticSignal1D(static_cast<unsigned>(x.rows())) || !t.AnalyticSignal1D(x, y))
    {
        // Failure gives a 0 x 0 matrix, while an empty input returned above keeps its own row and
        // column counts.
        return Eigen::MatrixXcd();
    }
    return y;
}

} // namespace talv
