#pragma once

// Dense solvers over Eigen that are costly to compile: each lives in a source file of its own, so
// that a file needing one does not instantiate the others and the three build side by side.

#include <Eigen/Core>

namespace talv::math
{

/// Least-squares solution x of a x = b (column-pivoting Householder QR; exact for a square,
/// well-conditioned a).
Eigen::VectorXd SolveLeastSquares(const Eigen::MatrixXd& a, const Eigen::VectorXd& b);

/// Least-squares solution x of a x = b for complex a and b (column-pivoting Householder QR).
Eigen::VectorXcd SolveLeastSquares(const Eigen::MatrixXcd& a, const Eigen::VectorXcd& b);

/// Roots of the polynomial c_0 + c_1 z + ... + c_n z^n, coefficients in increasing degree
/// (eigenvalues of the balanced companion matrix), in the solver's order.
Eigen::VectorXcd PolynomialRoots(const Eigen::VectorXd& coeffs);

} // namespace talv::math
