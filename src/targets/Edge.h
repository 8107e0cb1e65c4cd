#pragma once

#include "targets/Scatterer.h"

namespace talv::targets
{

// An edge marker at its centre: it takes part in facet lists, limits and recentring but never
// scatters.
class Edge : public Scatterer
{
public:
    // Both forms: false, result untouched.
    bool Scatter(const Vector3d& s, const Vector3d& r, double k, std::complex<double>& result) const override;
    bool ScatterTS(const Vector3d& a, const Vector3d& b, double k,
                   std::complex<double>& result) const override;
    // False, result untouched.
    bool DiffuseScatter(const Vector3d& s, const Vector3d& r, double k, double radius, eDiffuseType type,
                        std::complex<double>& result) const override;

    static double RayIntersects(const Vector3d& origin, const Vector3d& direction);
};

} // namespace talv::targets
