// Complex least squares by column-pivoting Householder QR.

#include "numerics/LinearSolvers.h"

#include <Eigen/QR>

namespace talv::math
{

Eigen::VectorXcd SolveLeastSquares(const Eigen::MatrixXcd& a, const Eigen::VectorXcd& b)
{
    return a.colPivHouseholderQr().solve(b);
}

} // namespace talv::math
