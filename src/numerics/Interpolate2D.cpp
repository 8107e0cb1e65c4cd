/*
 * Resamples a matrix given on an evenly spaced grid, with x running along its columns and y along
 * its rows. The templates do the bilinear and linear work for both double and float, and the
 * public overloads only choose the type. Each call checks axes and range, turns a coordinate into
 * a cell index by dividing by the grid step, and then blends or copies samples. Failed checks are
 * logged and give an empty matrix, while empty queries give one silently. Callers must pass evenly
 * spaced grid axes and ascending queries, because only the first step and the end entries are
 * examined.
 */
#include "numerics/Interpolate2D.h"

#include "core/Logger.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

namespace talv::math
{

namespace
{

// Cell index trunc(t) held to [0, last]: queries on the last grid line, or a nearest lookup
// that adds half a unit there, stay inside the matrix.
inline Eigen::Index Cell(double t, Eigen::Index last)
{
    // The negated test sends NaN to cell 0 too, before it can reach the integer conversion, which
    // is undefined for it.
    if (!(t >= 0.0))
    {
        return 0;
    }
    // Limiting happens in floating point first, so a huge t is never converted. With last = 3, t =
    // 2.9 gives 2 and t = 3.5 gives 3.
    return std::min(static_cast<Eigen::Index>(std::min(std::trunc(t), static_cast<double>(last))), last);
}

template <typename Vec> bool AxisUsable(const Vec& axis, Eigen::Index count)
{
    // The order matters: axis[1] is read only once the size is known to be at least two. Demanding
    // a positive first step also keeps the later divisions by it away from zero.
    return axis.size() == count && count >= 2 && axis[1] > axis[0];
}

template <typename Mat, typename Vec>
bool GridUsable(const Mat& Z, const Vec& x, const Vec& y, const Vec& xq, const Vec& yq)
{
    if (!AxisUsable(x, Z.cols()) || !AxisUsable(y, Z.rows()))
    {
        LogErrorFmt("InterpolateBilinear - Grid coordinates do not match the matrix");
        return false;
    }
    // Reads the first and last query, so callers must rule out empty queries beforehand. Stated as
    // what must hold and then negated, it also rejects NaN at either end.
    if (!(x[0] <= xq[0] && y[0] <= yq[0] && xq[xq.size() - 1] <= x[x.size() - 1] &&
          yq[yq.size() - 1] <= y[y.size() - 1]))
    {
        LogErrorFmt("InterpolateBilinear - Requested entry out of bounds");
        return false;
    }
    return true;
}

template <typename Mat, typename Vec>
Mat InterpolateBilinear2DT(const Mat& Z, const Vec& x, const Vec& y, const Vec& xq, const Vec& yq)
{
    using Scalar = typename Mat::Scalar;
    if (xq.size() == 0 || yq.size() == 0 || !GridUsable(Z, x, y, xq, yq))
    {
        return Mat();
    }
    const Scalar dx = x[1] - x[0];
    const Scalar dy = y[1] - y[0];
    const Eigen::Index lastCol = Z.cols() - 1;
    const Eigen::Index lastRow = Z.rows() - 1;
    const Eigen::Index nq = yq.size();
    // Sized before the parallel loop; each iteration writes only row i, so the threads need no
    // locking.
    Mat R(yq.size(), xq.size());
#pragma omp parallel for schedule(static)
    for (Eigen::Index i = 0; i < nq; ++i)
    {
        const Eigen::Index i0 = Cell((yq[i] - y[0]) / dy, lastRow);
        // On the last grid line there is no next row, so the same row is used twice and its weight
        // ty is 0 up to rounding.
        const Eigen::Index i1 = i0 + 1 <= lastRow ? i0 + 1 : i0;
        // Fraction of the way from row i0 to the next. For y = {0, 10, 20}, a query at 15 gives i0
        // = 1 and ty = 0.5.
        const Scalar ty = (yq[i] - (static_cast<Scalar>(i0) * dy + y[0])) / dy;
        for (Eigen::Index j = 0; j < xq.size(); ++j)
        {
            const Eigen::Index j0 = Cell((xq[j] - x[0]) / dx, lastCol);
            const Eigen::Index j1 = j0 + 1 <= lastCol ? j0 + 1 : j0;
            const Scalar tx = (xq[j] - (static_cast<Scalar>(j0) * dx + x[0])) / dx;
            // Blends along x within both rows, then along y. With upper row 0, 10 and lower row
            // 20, 30, tx = 0.5 and ty = 0.25 give 0.25 * 25 + 0.75 * 5 = 10.
            R(i, j) = ty * (tx * Z(i1, j1) + (1 - tx) * Z(i1, j0)) +
                      (1 - ty) * (tx * Z(i0, j1) + (1 - tx) * Z(i0, j0));
        }
    }
    return R;
}

// Interpolates along x only: each row of Z is handled by itself and the row count is kept, so no y
// axis is needed.
template <typename Mat, typename Vec> Mat InterpolateLinear2DT(const Mat& Z, const Vec& x, const Vec& xq)
{
    using Scalar = typename Mat::Scalar;
    if (xq.size() == 0)
    {
        return Mat();
    }
    if (!AxisUsable(x, Z.cols()))
    {
        LogErrorFmt("InterpolateLinear2D - Grid coordinates do not match the matrix");
        return Mat();
    }
    if (!(x[0] <= xq[0] && xq[xq.size() - 1] <= x[x.size() - 1]))
    {
        LogErrorFmt("InterpolateLinear2D - Requested entry out of bounds");
        return Mat();
    }
    const Scalar dx = x[1] - x[0];
    const Eigen::Index lastCol = Z.cols() - 1;
    const Eigen::Index rows = Z.rows();
    Mat R(Z.rows(), xq.size());
#pragma omp parallel for schedule(static)
    for (Eigen::Index r = 0; r < rows; ++r)
    {
        for (Eigen::Index k = 0; k < xq.size(); ++k)
        {
            const Eigen::Index j0 = Cell((xq[k] - x[0]) / dx, lastCol);
            const Eigen::Index j1 = j0 + 1 <= lastCol ? j0 + 1 : j0;
            const Scalar t = (xq[k] - (static_cast<Scalar>(j0) * dx + x[0])) / dx;
            // t is 0 on column j0 and approaches 1 towards j1, so a query on a grid line returns
            // that column's sample, up to rounding.
            R(r, k) = t * Z(r, j1) + (1 - t) * Z(r, j0);
        }
    }
    return R;
}

} // namespace

Eigen::MatrixXd InterpolateBilinear2D(const Eigen::MatrixXd& Z, const Eigen::VectorXd& x,
                                      const Eigen::VectorXd& y, const Eigen::VectorXd& xq,
                                      const Eigen::VectorXd& yq)
{
    return InterpolateBilinear2DT(Z, x, y, xq, yq);
}

Eigen::MatrixXf InterpolateBilinear2D(const Eigen::MatrixXf& Z, const Eigen::VectorXf& x,
                                      const Eigen::VectorXf& y, const Eigen::VectorXf& xq,
                                      const Eigen::VectorXf& yq)
{
    return InterpolateBilinear2DT(Z, x, y, xq, yq);
}

Eigen::MatrixXd InterpolateNearest2D(const Eigen::MatrixXd& Z, const Eigen::VectorXd& x,
                                     const Eigen::VectorXd& y, const Eigen::VectorXd& xq,
                                     const Eigen::VectorXd& yq)
{
    // The range check uses the queries as given, before the half unit is added below, so Cell
    // still has to limit the shifted index.
    if (xq.size() == 0 || yq.size() == 0 || !GridUsable(Z, x, y, xq, yq))
    {
        return Eigen::MatrixXd();
    }
    const double dx = x[1] - x[0];
    const double dy = y[1] - y[0];
    Eigen::MatrixXd R(yq.size(), xq.size());
    for (Eigen::Index i = 0; i < yq.size(); ++i)
    {
        // Half a coordinate unit (not half a step) is added before truncation.
        const Eigen::Index row = Cell((yq[i] + 0.5 - y[0]) / dy, Z.rows() - 1);
        for (Eigen::Index j = 0; j < xq.size(); ++j)
        {
            // Copies one sample without blending, so the result holds only values already present
            // in Z.
            R(i, j) = Z(row, Cell((xq[j] + 0.5 - x[0]) / dx, Z.cols() - 1));
        }
    }
    return R;
}

Eigen::MatrixXd InterpolateLinear2D(const Eigen::MatrixXd& Z, const Eigen::VectorXd& x,
                                    const Eigen::VectorXd& xq)
{
    return InterpolateLinear2DT(Z, x, xq);
}

Eigen::MatrixXf InterpolateLinear2D(const Eigen::MatrixXf& Z, const Eigen::VectorXf& x,
                                    const Eigen::VectorXf& xq)
{
    return InterpolateLinear2DT(Z, x, xq);
}

Eigen::MatrixXf ResampleBilinear2D(const Eigen::MatrixXf& M, std::uint64_t rows, std::uint64_t cols)
{
    // Source and target axes both cover 0 to 1, so the corners of the two matrices coincide. Going
    // from 3 to 5 columns, the second target column lies at 0.25, halfway between source columns 0
    // and 1. A source with fewer than two rows or columns has no step and gives an empty matrix.
    const Eigen::VectorXf y = linspaceEig(0.0f, 1.0f, static_cast<int>(M.rows()));
    const Eigen::VectorXf yq = linspaceEig(0.0f, 1.0f, static_cast<int>(rows));
    const Eigen::VectorXf x = linspaceEig(0.0f, 1.0f, static_cast<int>(M.cols()));
    const Eigen::VectorXf xq = linspaceEig(0.0f, 1.0f, static_cast<int>(cols));
    return InterpolateBilinear2D(M, x, y, xq, yq);
}

} // namespace talv::math
