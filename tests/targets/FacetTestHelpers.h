#pragma once
// Test helpers for facets: the mean of exp(j q.(x - ref)) over a flat facet by brute-force
// quadrature, an independent value for the closed-form facet echoes; and a table driver for ray
// intersection cases.

#include "numerics/Ray.h"

#include <Eigen/Core>
#include <gtest/gtest.h>

#include <complex>
#include <vector>

namespace talv::test
{

// Triangle p1 + u e1 + v e2 (u, v >= 0, u + v <= 1), cut into n^2 equal sub-triangles, each sampled
// at its centroid. The error falls as 1/n^2.
inline std::complex<double> MeanPhaseTriangle(const Eigen::Vector3d& p1, const Eigen::Vector3d& e1,
                                              const Eigen::Vector3d& e2, const Eigen::Vector3d& q,
                                              const Eigen::Vector3d& ref, int n)
{
    std::complex<double> sum = 0.0;
    const auto add = [&](double u, double v) { sum += std::polar(1.0, q.dot(p1 + u * e1 + v * e2 - ref)); };
    for (int i = 0; i < n; ++i)
    {
        for (int j = 0; j < n - i; ++j)
        {
            add((i + 1.0 / 3.0) / n, (j + 1.0 / 3.0) / n); // upright cell
            if (j < n - i - 1)
            {
                add((i + 2.0 / 3.0) / n, (j + 2.0 / 3.0) / n); // inverted cell
            }
        }
    }
    return sum / (static_cast<double>(n) * n);
}

// Parallelogram p1 + u e1 + v e2 (u, v in [0, 1]) by the midpoint rule on an n x n grid.
inline std::complex<double> MeanPhaseParallelogram(const Eigen::Vector3d& p1, const Eigen::Vector3d& e1,
                                                   const Eigen::Vector3d& e2, const Eigen::Vector3d& q,
                                                   const Eigen::Vector3d& ref, int n)
{
    std::complex<double> sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        for (int j = 0; j < n; ++j)
        {
            sum += std::polar(1.0, q.dot(p1 + (i + 0.5) / n * e1 + (j + 0.5) / n * e2 - ref));
        }
    }
    return sum / (static_cast<double>(n) * n);
}

// Phase gradient q = k_i - k_s of a facet centred at c, lit from s and seen from r.
inline Eigen::Vector3d PhaseGradient(const Eigen::Vector3d& s, const Eigen::Vector3d& r,
                                     const Eigen::Vector3d& c, double k)
{
    return k * (c - s).normalized() - k * (r - c).normalized();
}

// One ray and the ray parameter expected of an intersection (-1 for none).
struct SRayCase
{
    const char* name;
    Eigen::Vector3d o, d;
    double t;
};

// Checks intersect(ray) against every case's parameter.
template <typename F> void ExpectRayCases(const std::vector<SRayCase>& cases, F intersect)
{
    for (const SRayCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(intersect(Ray(c.o, c.d)), c.t, 1e-12);
    }
}

// Expects v to equal e to within tol (Euclidean distance).
inline void ExpectVec(const Eigen::Vector3d& v, const Eigen::Vector3d& e, double tol = 1e-12)
{
    EXPECT_NEAR((v - e).norm(), 0.0, tol) << v.transpose() << " vs " << e.transpose();
}

} // namespace talv::test
