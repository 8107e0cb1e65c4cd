#pragma once
// Lookups in matrices sampled on regular grids: bilinear, nearest-sample, linear along rows,
// and whole-matrix resampling.
//
// Grid convention: Z(i, j) is the value at (x[j], y[i]); x has one entry per column, y one
// per row, each at least two entries, increasing and evenly spaced (the step is taken from
// the first two entries). Query vectors xq and yq are ascending; the result R(i, j) is the
// value at (xq[j], yq[i]). An empty matrix signals a refused request (logged).

#include <Eigen/Core>

#include <cstdint>

namespace talv::math
{

Eigen::MatrixXd InterpolateBilinear2D(const Eigen::MatrixXd& Z, const Eigen::VectorXd& x,
                                      const Eigen::VectorXd& y, const Eigen::VectorXd& xq,
                                      const Eigen::VectorXd& yq);
Eigen::MatrixXf InterpolateBilinear2D(const Eigen::MatrixXf& Z, const Eigen::VectorXf& x,
                                      const Eigen::VectorXf& y, const Eigen::VectorXf& xq,
                                      const Eigen::VectorXf& yq);

Eigen::MatrixXd InterpolateNearest2D(const Eigen::MatrixXd& Z, const Eigen::VectorXd& x,
                                     const Eigen::VectorXd& y, const Eigen::VectorXd& xq,
                                     const Eigen::VectorXd& yq);

// Every row of Z interpolated linearly along x at every xq: rows(Z) by |xq|.
Eigen::MatrixXd InterpolateLinear2D(const Eigen::MatrixXd& Z, const Eigen::VectorXd& x,
                                    const Eigen::VectorXd& xq);
Eigen::MatrixXf InterpolateLinear2D(const Eigen::MatrixXf& Z, const Eigen::VectorXf& x,
                                    const Eigen::VectorXf& xq);

// M resampled bilinearly to rows by cols; both grids span the unit square, so the corners
// of M become the corners of the result.
Eigen::MatrixXf ResampleBilinear2D(const Eigen::MatrixXf& M, std::uint64_t rows, std::uint64_t cols);

// n values from a to b (step computed in double precision, the last value exactly b);
// empty for n <= 0 or a > b, {a} for n = 1.
template <typename VecT = Eigen::VectorXf> VecT linspaceEig(float a, float b, int n)
{
    if (n <= 0 || a > b)
    {
        return VecT();
    }
    VecT v(n);
    if (n == 1)
    {
        v[0] = a;
        return v;
    }
    const double step = (static_cast<double>(b) - static_cast<double>(a)) / static_cast<double>(n - 1);
    for (int i = 0; i < n - 1; ++i)
    {
        v[i] = static_cast<typename VecT::Scalar>(static_cast<double>(a) + static_cast<double>(i) * step);
    }
    v[n - 1] = b;
    return v;
}

} // namespace talv::math
