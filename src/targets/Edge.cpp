/*
 * Reports no scattering for edges: callers must test the returned flag, because the result
 * argument is never written.
 */
#include "targets/Edge.h"

namespace talv::targets
{

bool Edge::Scatter(const Vector3d&, const Vector3d&, double, std::complex<double>&) const
{
    return false;
}

bool Edge::ScatterTS(const Vector3d& a, const Vector3d& b, double k, std::complex<double>& result) const
{
    // The qualified name bypasses virtual dispatch, so a derived override is not called.
    return Edge::Scatter(a, b, k, result);
}

bool Edge::DiffuseScatter(const Vector3d&, const Vector3d&, double, double, eDiffuseType,
                          std::complex<double>&) const
{
    return false;
}

double Edge::RayIntersects(const Vector3d&, const Vector3d&)
{
    return 0.0;
}

} // namespace talv::targets
