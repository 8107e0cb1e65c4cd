/*
 * Builds a torus from an inner and an outer radius: the tube radius is half their difference and
 * the ring radius their mean. InitMesh covers it with tangent rectangles on a fixed grid and gives
 * them to the base class. Ray tests do not use that mesh; Intersect solves the torus equation
 * numerically and treats -1 as a miss. Both read the stored radii, so after SetRadii the mesh
 * matches the ray test only once InitMesh has run again.
 */
#include "targets/TargetTorus.h"

#include "core/Logger.h"
#include "targets/Geometry.h"

#include <cmath>

namespace talv::targets
{

TargetTorus::TargetTorus()
{
    m_Name = "Torus";
    m_bUseRects = true;
    m_SubdivideSize = 0.05;
}

TargetTorus::~TargetTorus() = default;

bool TargetTorus::SetRadii(double inner, double outer)
{
    if (!(inner > 0.0) || !(outer > 0.0) || !std::isfinite(inner) || !std::isfinite(outer))
    {
        // When both radii are bad, the message names the inner one.
        const bool innerBad = !(inner > 0.0) || !std::isfinite(inner);
        LogErrorFmt("Torus - Inner and outer radius must be > 0 ({} m given){}", innerBad ? inner : outer,
                    KeyNote(innerBad ? "inner_radius" : "outer_radius"));
        return false;
    }
    if (inner >= outer)
    {
        LogErrorFmt("Torus - Outer radius must be larger than inner ({} m, inner {} m){}", outer, inner,
                    KeyNote("outer_radius"));
        return false;
    }
    m_RadiusInner = inner;
    m_RadiusOuter = outer;
    return true;
}

bool TargetTorus::InitMesh()
{
    // SetRadii refuses such a pair, but the radii are protected members, so a derived class can
    // set them directly.
    if (m_RadiusInner >= m_RadiusOuter)
    {
        LogErrorFmt("Torus - Invalid geometry. Inner radius ({}) must be less than outer radius ({}).",
                    m_RadiusInner, m_RadiusOuter);
        return false;
    }
    const double r = (m_RadiusOuter - m_RadiusInner) / 2.0;
    const double R = (m_RadiusInner + m_RadiusOuter) / 2.0;
    const double step = 0.03490658503988659; // 2 degrees
    std::vector<Rectangle> rectangles;
    rectangles.reserve(180 * 180);
    for (int i = 0; i < 180; ++i)
    {
        const double phi = i * step;
        const double cp = std::cos(phi);
        const double sp = std::sin(phi);
        for (int j = 0; j < 180; ++j)
        {
            const double theta = j * step;
            const double ct = std::cos(theta);
            const double st = std::sin(theta);
            const double rho = R + r * ct;
            // The centre lies on the surface, with one edge around the axis and one around the
            // tube, each as long as its 2 degree arc. Radii 0.75 and 1 give r = 0.125 and R =
            // 0.875, so the outermost facet has rho = 1 and measures about 0.0349 by 0.0044.
            rectangles.emplace_back(Vector3d(rho * cp, rho * sp, r * st),
                                    Vector3d(rho * step * Vector3d(-sp, cp, 0)),
                                    Vector3d(r * step * Vector3d(-st * cp, -st * sp, ct)));
        }
    }
    return SetRectangles(rectangles);
}

double TargetTorus::ComputeIntersectTorus(const Ray& ray) const
{
    const Ray local = WorldToTargetRay(ray);
    // The expansion below takes the t^2 coefficient of |P|^2 as 1, which holds only for a unit
    // direction.
    const Vector3d u = local.m_Direction.normalized();
    const Vector3d& o = local.m_Origin;
    const double t0 = IntersectCylinder(m_RadiusOuter, m_RadiusOuter - m_RadiusInner, Ray(o, u));
    if (!(t0 > 0.0))
        return -1.0;

    const double r = (m_RadiusOuter - m_RadiusInner) / 2.0;
    const double R = (m_RadiusInner + m_RadiusOuter) / 2.0;
    // With P = o + t u: |P|^2 + R^2 - r^2 = t^2 + 2 a t + b and Px^2 + Py^2 = c2 t^2 + 2 c1 t + c0, so
    // f(t) = (t^2 + 2 a t + b)^2 - 4 R^2 (c2 t^2 + 2 c1 t + c0).
    const double a = o.dot(u);
    const double b = o.squaredNorm() + R * R - r * r;
    const double c2 = u.x() * u.x() + u.y() * u.y();
    const double c1 = o.x() * u.x() + o.y() * u.y();
    const double c0 = o.x() * o.x() + o.y() * o.y();
    const double k = 4.0 * R * R;
    double t = t0;
    for (int step = 0; step < 50; ++step)
    {
        const double g = t * t + 2.0 * a * t + b;
        const double f = g * g - k * (c2 * t * t + 2.0 * c1 * t + c0);
        const double df = 2.0 * g * (2.0 * t + 2.0 * a) - k * (2.0 * c2 * t + 2.0 * c1);
        // If df is 0 the step becomes infinite or NaN, which never passes the test below, so the
        // loop runs out and reports a miss.
        const double dt = -f / df;
        t += dt;
        // The tolerance grows with distance and outer radius: at t = 10 and outer radius 1, a step
        // below 1e-4 ends the search.
        if (std::abs(t) * (m_RadiusOuter * 1e-5) > std::abs(dt))
            return t;
    }
    return -1.0;
}

bool TargetTorus::Intersect(const Ray& ray, double& t)
{
    t = ComputeIntersectTorus(ray);
    return t != -1.0;
}

} // namespace talv::targets
