/*
 * Computes how a flat triangular facet scatters a wave and where a ray meets it. SetVertices
 * stores the corners and PropertiesCalc derives edges, area, centre and normal, which the other
 * methods rely on, so the derived values must be refreshed whenever a corner changes. Scatter and
 * ScatterTS form incident and outgoing wave vectors, reject directions on the wrong side of the
 * facet and multiply an amplitude by PhaseIntegral, which uses DFunc for its difference quotient.
 * The corner order decides which side is the front.
 */
#include "targets/Triangle.h"

#include "numerics/SpecialFunctions.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>

namespace talv::targets
{

namespace
{
// Derivative of sin(x)/x: (x cos x - sin x) / x^2, by its Taylor series near 0 where the closed form
// cancels.
double SincDerivative(double x)
{
    if (std::abs(x) < 0.1)
    {
        const double x2 = x * x;
        return x * (-1.0 / 3.0 + x2 * (1.0 / 30.0 + x2 * (-1.0 / 840.0 + x2 / 45360.0)));
    }
    return (x * std::cos(x) - std::sin(x)) / (x * x);
}

// k times the unit vector along d; a zero d stays zero.
Vector3d WaveVector(const Vector3d& d, double k)
{
    const double len2 = d.squaredNorm();
    return len2 > 0.0 ? Vector3d(d * (k / std::sqrt(len2))) : Vector3d(k * d);
}
} // namespace

Triangle::Triangle(const Vector3d& p1, const Vector3d& p2, const Vector3d& p3)
{
    SetVertices(p1, p2, p3);
}

Triangle::Triangle(const TriangleBasic& t)
{
    // The normal stored in t is not used; it is derived again from the corner order.
    SetVertices(Vector3d(t.p1[0], t.p1[1], t.p1[2]), Vector3d(t.p2[0], t.p2[1], t.p2[2]),
                Vector3d(t.p3[0], t.p3[1], t.p3[2]));
}

bool Triangle::SetVertices(const Vector3d& p1, const Vector3d& p2, const Vector3d& p3)
{
    m_P1 = p1;
    m_P2 = p2;
    m_P3 = p3;
    PropertiesCalc();
    return true;
}

void Triangle::PropertiesCalc()
{
    m_T12 = m_P2 - m_P1;
    m_T23 = m_P3 - m_P2;
    m_T31 = m_P1 - m_P3;
    m_E13 = m_P3 - m_P1;
    m_Origin = m_P1;
    m_Area = 0.5 * m_T12.cross(m_E13).norm();
    m_Center = (m_P1 + m_P2 + m_P3) / 3.0;
    m_Normal = UnitNormal(m_P1, m_P2, m_P3);
}

// Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1); swapping two corners reverses the normal.
Vector3d Triangle::UnitNormal(const Vector3d& p1, const Vector3d& p2, const Vector3d& p3)
{
    const Vector3d cross = (p2 - p1).cross(p3 - p1);
    const double len2 = cross.squaredNorm();
    // A degenerate triangle keeps its zero normal.
    return len2 > 0.0 ? Vector3d(cross / std::sqrt(len2)) : cross;
}

TriangleBasic Triangle::MakeBasic(const Vector3d& p1, const Vector3d& p2, const Vector3d& p3)
{
    // Worked out in double precision, before the corners are narrowed to float.
    const Vector3d n = UnitNormal(p1, p2, p3);
    TriangleBasic b;
    for (int i = 0; i < 3; ++i)
    {
        b.p1[i] = static_cast<float>(p1[i]);
        b.p2[i] = static_cast<float>(p2[i]);
        b.p3[i] = static_cast<float>(p3[i]);
        b.normal[i] = static_cast<float>(n[i]);
    }
    return b;
}

double Triangle::MaxEdgeLength() const
{
    return std::max({m_T12.norm(), m_T23.norm(), m_T31.norm()});
}

double Triangle::DFunc(double a, double b) const
{
    const double sum = a + b;
    if (sum > -1e-8 && sum < 1e-8)
    {
        // Sinc is even, so the quotient is a divided difference of Sinc between a/2 and -b/2; as the
        // two meet it tends to half the derivative at their midpoint.
        return 0.5 * SincDerivative((a - b) / 4.0);
    }
    return (math::Sinc(a / 2.0) - math::Sinc(b / 2.0)) / sum;
}

// Equals i times the area average of exp(i q.(x - P1)) over the triangle, so its phase refers to
// the first corner. For q = 0 the edge phases vanish, s is i and g is 0, and the result is i.
std::complex<double> Triangle::PhaseIntegral(const Vector3d& q) const
{
    const double a12 = m_T12.dot(q);
    const double a23 = m_T23.dot(q);
    const double a31 = m_T31.dot(q);
    const std::complex<double> s =
        math::Sinc(a31 / 2.0) *
        std::complex<double>(-math::Sinc(a23 / 4.0) * std::sin(a23 / 4.0), math::Sinc(a23 / 2.0));
    const double g = 2.0 * DFunc(a12, a31);
    return (s + g) * std::polar(1.0, a12 / 2.0);
}

bool Triangle::Scatter(const Vector3d& s, const Vector3d& r, double k, std::complex<double>& result) const
{
    const Vector3d ki = WaveVector(m_Center - s, k);
    const Vector3d ks = WaveVector(r - m_Center, k);
    // The incident wave must run against the normal and the outgoing one along it. A degenerate
    // triangle has a zero normal, so it fails here and scatters nothing.
    if (m_Normal.dot(ki) >= 0.0 || m_Normal.dot(ks) <= 0.0)
    {
        result = 0.0;
        return false;
    }
    const Vector3d q = ki - ks;
    const double amp = -m_Area * m_Normal.dot(q) / kFourPi;
    // The last factor moves the phase reference from the first corner to the centre.
    result = amp * PhaseIntegral(q) * std::polar(1.0, (m_Origin - m_Center).dot(q));
    return true;
}

bool Triangle::ScatterTS(const Vector3d& a, const Vector3d& b, double k, std::complex<double>& result) const
{
    // Here a points from the target back along the incoming path, hence the minus sign, while b
    // points along the outgoing one.
    const Vector3d ki = -WaveVector(a, k);
    const Vector3d ks = WaveVector(b, k);
    if (m_Normal.dot(ki) >= 0.0 || m_Normal.dot(ks) <= 0.0)
    {
        result = 0.0;
        return false;
    }
    const Vector3d q = ki - ks;
    const double amp = m_Area * m_Normal.dot(q) / kFourPi;
    // The phase refers to the frame origin, which gives triangles at different places a common
    // reference.
    result = amp * PhaseIntegral(q) * std::polar(1.0, m_Origin.dot(q));
    return true;
}

bool Triangle::DiffuseScatter(const Vector3d& s, const Vector3d& r, double /*k*/, double radius,
                              eDiffuseType type, std::complex<double>& result) const
{
    return PlaneDiffuseScatter(m_Area, s, r, radius, type, result);
}

double Triangle::Intersects(const Ray& ray) const
{
    constexpr double kEps = 1e-7;
    const Vector3d& o = ray.m_Origin;
    const Vector3d& d = ray.m_Direction;
    const Vector3d p = d.cross(m_E13);
    const double det = m_T12.dot(p);
    // Apart from its sign, det is twice the area times the part of d along the normal, so edge-on
    // rays and degenerate triangles leave before the divisions. Both signs pass, so either face
    // can be hit.
    if (det > -kEps && det < kEps)
    {
        return -1.0;
    }
    const Vector3d tv = o - m_P1;
    const double u = tv.dot(p) / det;
    if (u < 0.0 || u > 1.0)
    {
        return -1.0;
    }
    const Vector3d qv = tv.cross(m_T12);
    const double v = d.dot(qv) / det;
    if (v < 0.0 || u + v > 1.0)
    {
        return -1.0;
    }
    // For corners (0,0,0), (1,0,0), (0,1,0) and a ray from (0.25,0.25,2) along (0,0,-1), det is 1,
    // u and v are 0.25 and t is 2. The distance is in units of the length of d.
    const double t = m_E13.dot(qv) / det;
    return t > kEps ? t : -1.0;
}

TriangleBasic Triangle::Basic() const
{
    return MakeBasic(m_P1, m_P2, m_P3);
}

} // namespace talv::targets
