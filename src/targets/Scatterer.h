#pragma once

#include <Eigen/Core>

#include <cmath>

namespace talv::targets
{

using Eigen::Vector3d;

// Base of every facet scatterer: a centre and a unit outward normal. The facet kinds add their own
// geometry and their echo laws.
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

protected:
    Vector3d m_Center{Vector3d::Zero()};
    Vector3d m_Normal{Vector3d::Zero()};
};

} // namespace talv::targets
