#pragma once

#include "numerics/Ray.h"

#include <Eigen/Core>

#include <cmath>
#include <complex>
#include <cstdint>

namespace talv
{

// Law of a target's diffuse echo. Values other than these four are read as GaussianDirectional.
enum class eDiffuseType : std::int32_t
{
    GaussianIsotropic = 0,
    GaussianDirectional = 1,
    PointIsotropic = 2,
    PointDirectional = 3
};

} // namespace talv

namespace talv::targets
{

using Eigen::Vector3d;

// Base of every facet scatterer: a centre and a unit outward normal. The facet kinds add their own
// geometry and their echo laws. Amplitudes are complex numbers in metres; every scatter and
// intersection operation is const, allocation-free and safe to call from many threads at once.
class Scatterer
{
public:
    Scatterer() = default;
    Scatterer(const Scatterer&) = default;
    Scatterer& operator=(const Scatterer&) = default;
    virtual ~Scatterer() = default;

    virtual bool SetCenter(const Vector3d& c)
    {
        m_Center = c;
        return true;
    }
    virtual const Vector3d& Center() const { return m_Center; }

    // Stores the normal divided by its length; a zero vector is kept as given.
    virtual bool SetNormal(const Vector3d& n)
    {
        const double len2 = n.squaredNorm();
        m_Normal = len2 > 0.0 ? Vector3d(n / std::sqrt(len2)) : n;
        return true;
    }
    virtual const Vector3d& Normal() const { return m_Normal; }

    // Coherent (specular) echo amplitude for a source at s and a receiver at r at wavenumber k
    // (rad/m), the phase referred to the facet centre. False: the facet gives no echo.
    virtual bool Scatter(const Vector3d& s, const Vector3d& r, double k,
                         std::complex<double>& result) const = 0;
    // Target-strength form; what a and b mean depends on the kind.
    virtual bool ScatterTS(const Vector3d& a, const Vector3d& b, double k,
                           std::complex<double>& result) const = 0;
    // Diffuse echo amplitude by the given law with the diffuse radius (m).
    virtual bool DiffuseScatter(const Vector3d& /*s*/, const Vector3d& /*r*/, double /*k*/, double /*radius*/,
                                eDiffuseType /*type*/, std::complex<double>& result) const
    {
        result = 0.0;
        return true;
    }
    // Ray parameter of the hit (origin + t * direction), or -1 for no hit.
    virtual double Intersects(const Ray& /*ray*/) const { return -1.0; }

protected:
    // 4 pi of the physical-optics echo.
    static constexpr double kFourPi = 12.566370614359172;

    // Diffuse law shared by the plane facets (triangle and rectangle) of the given area.
    bool PlaneDiffuseScatter(double area, const Vector3d& s, const Vector3d& r, double radius,
                             eDiffuseType type, std::complex<double>& result) const;

    Vector3d m_Center{Vector3d::Zero()};
    Vector3d m_Normal{Vector3d::Zero()};
};

} // namespace talv::targets
