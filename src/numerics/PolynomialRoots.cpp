// Polynomial roots through Eigen's companion-matrix solver.

#include "numerics/LinearSolvers.h"

#include <Eigen/Dense>
#include <unsupported/Eigen/Polynomials>

namespace talv::math
{

Eigen::VectorXcd PolynomialRoots(const Eigen::VectorXd& coeffs)
{
    Eigen::PolynomialSolver<double, Eigen::Dynamic> solver;
    solver.compute(coeffs);
    return solver.roots();
}

} // namespace talv::math
