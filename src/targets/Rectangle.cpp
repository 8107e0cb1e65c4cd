/*
 * Computes the echo of a flat, one-sided rectangle kept as its centre and two full edge vectors,
 * from which SetData derives the normal and area. Scatter hands on the amplitude from Coherent,
 * and ScatterTS adds travel phase and spreading to it. The ray test and the split into triangles
 * rebuild the corners from centre and edges on each call.
 */
#include "targets/Rectangle.h"

#include "core/Logger.h"
#include "numerics/SpecialFunctions.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>

namespace talv::targets
{

Rectangle::Rectangle(const Vector3d& center, const Vector3d& v1, const Vector3d& v2)
{
    SetData(center, v1, v2);
}

Rectangle::Rectangle(const Vector3d& p1, const Vector3d& p2, const Vector3d& p3, const Vector3d& p4)
{
    SetVertices(p1, p2, p3, p4);
}

bool Rectangle::SetData(const Vector3d& center, const Vector3d& v1, const Vector3d& v2)
{
    m_Center = center;
    m_V1 = v1;
    m_V2 = v2;
    // The edge order picks the front: swapping v1 and v2 flips the side that echoes and that rays
    // can hit.
    SetNormal(v1.cross(v2));
    m_Area = v1.norm() * v2.norm();
    return true;
}

bool Rectangle::SetVertices(const Vector3d& p1, const Vector3d& p2, const Vector3d& p3, const Vector3d& p4)
{
    // Checked before anything is stored, so refused points leave the rectangle as it was.
    if (!CheckPointsFormRectangle(p1, p2, p3, p4))
    {
        LogErrorFmt("Rectangle: Given points do not form a rectangle");
        return false;
    }
    Vector3d center, v1, v2;
    ConvertRectRepresentation1(p1, p2, p3, p4, center, v1, v2);
    return SetData(center, v1, v2);
}

double Rectangle::MaxEdgeLength() const
{
    return std::max(m_V1.norm(), m_V2.norm());
}

bool Rectangle::Coherent(const Vector3d& s, const Vector3d& r, double k, std::complex<double>& amp,
                         double& distS, double& distR) const
{
    const Vector3d ds = s - m_Center;
    const Vector3d dr = r - m_Center;
    // Both points must lie strictly in front of the plane, which also keeps the two distances
    // divided by below from being zero.
    if (m_Normal.dot(ds) <= 0.0 || m_Normal.dot(dr) <= 0.0)
    {
        return false;
    }
    distS = ds.norm();
    distR = dr.norm();
    // In the mirror direction the in-plane parts of the unit vectors cancel, so both sinc
    // arguments are 0 and the amplitude peaks.
    const Vector3d sum = ds / distS + dr / distR;
    const double g = m_Normal.dot(sum);
    const double a1 = math::Sinc(k * m_V1.dot(sum) / 2.0);
    const double a2 = math::Sinc(k * m_V2.dot(sum) / 2.0);
    amp = std::complex<double>(0.0, m_Area * k / kFourPi * g * a1 * a2);
    return true;
}

bool Rectangle::Scatter(const Vector3d& s, const Vector3d& r, double k, std::complex<double>& result) const
{
    double distS = 0.0;
    double distR = 0.0;
    return Coherent(s, r, k, result, distS, distR);
}

bool Rectangle::ScatterTS(const Vector3d& s, const Vector3d& r, double k, std::complex<double>& result) const
{
    std::complex<double> amp;
    double distS = 0.0;
    double distR = 0.0;
    if (!Coherent(s, r, k, amp, distS, distR))
    {
        return false;
    }
    result = std::polar(1.0, k * (distS + distR)) * amp / (distS * distR);
    return true;
}

bool Rectangle::DiffuseScatter(const Vector3d& s, const Vector3d& r, double /*k*/, double radius,
                               eDiffuseType type, std::complex<double>& result) const
{
    return PlaneDiffuseScatter(m_Area, s, r, radius, type, result);
}

double Rectangle::Intersects(const Ray& ray) const
{
    const double den = ray.m_Direction.dot(m_Normal);
    // Only rays running against the normal can hit; near-parallel ones are dropped before the
    // division.
    if (!(den <= -1e-10))
    {
        return -1.0;
    }
    const double t = (m_Center - ray.m_Origin).dot(m_Normal) / den;
    if (t < 0.0)
    {
        return -1.0;
    }
    const Vector3d p = ray.PointAtT(t);
    Vector3d c1, c2, c3, c4;
    ConvertRectRepresentation2(m_Center, m_V1, m_V2, c1, c2, c3, c4);
    // Inside means on the centre's side of all four edges; a point on an edge counts as a hit.
    const bool inside = SameSide(p, m_Center, c1, c2) && SameSide(p, m_Center, c2, c3) &&
                        SameSide(p, m_Center, c3, c4) && SameSide(p, m_Center, c4, c1);
    return inside ? t : -1.0;
}

std::array<Triangle, 2> Rectangle::SplitTriangles() const
{
    Vector3d c1, c2, c3, c4;
    ConvertRectRepresentation2(m_Center, m_V1, m_V2, c1, c2, c3, c4);
    // Both triangles share the diagonal c1-c3 and run round in the sense of v1 x v2, so they face
    // the same way.
    return {Triangle(c1, c2, c3), Triangle(c1, c3, c4)};
}

bool IsOrthogonal(const Vector3d& a, const Vector3d& b, const Vector3d& c)
{
    const Vector3d bc = b - c;
    const Vector3d ba = b - a;
    // Cosine of the angle at b, so edge length does not matter. Coinciding points give 0/0, and
    // the NaN compares false.
    return std::abs(bc.dot(ba)) / (bc.norm() * ba.norm()) < 1e-5;
}

bool CheckPointsFormRectangle(const Vector3d& p1, const Vector3d& p2, const Vector3d& p3, const Vector3d& p4)
{
    if (std::abs((p2 - p1).cross(p3 - p1).dot(p4 - p1)) > 1e-5)
    {
        return false;
    }
    // In a plane, three right angles force the fourth.
    return IsOrthogonal(p1, p2, p3) && IsOrthogonal(p2, p3, p4) && IsOrthogonal(p3, p4, p1);
}

bool ConvertRectRepresentation1(const Vector3d& p1, const Vector3d& p2, const Vector3d& p3,
                                const Vector3d& p4, Vector3d& center, Vector3d& v1, Vector3d& v2)
{
    v1 = p2 - p1;
    v2 = p4 - p1;
    center = (p1 + p2 + p3 + p4) / 4.0;
    return true;
}

bool ConvertRectRepresentation2(const Vector3d& center, const Vector3d& v1, const Vector3d& v2, Vector3d& p1,
                                Vector3d& p2, Vector3d& p3, Vector3d& p4)
{
    const Vector3d h1 = v1 / 2.0;
    const Vector3d h2 = v2 / 2.0;
    // Centre 0 with edges (4,0,0) and (0,2,0) gives (-2,-1,0), (2,-1,0), (2,1,0), (-2,1,0).
    p1 = center - h1 - h2;
    p2 = center + h1 - h2;
    p3 = center + h1 + h2;
    p4 = center - h1 + h2;
    return true;
}

bool SameSide(const Vector3d& p, const Vector3d& a, const Vector3d& b, const Vector3d& c)
{
    const Vector3d cb = c - b;
    return (p - b).cross(cb).dot((a - b).cross(cb)) >= 0.0;
}

} // namespace talv::targets
