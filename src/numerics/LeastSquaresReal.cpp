// Real least squares by column-pivoting Householder QR.

#include "numerics/LinearSolvers.h"

#include <Eigen/QR>

namespace talv::math
{

Eigen::VectorXd SolveLeastSquares(const Eigen::MatrixXd& a, const Eigen::VectorXd& b)
{
    return a.colPivHouseholderQr().solve(b);
}

} // namespace talv::math
