#include "targets/Triangle.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>

namespace talv::targets
{

Triangle::Triangle(const Vector3d& p1, const Vector3d& p2, const Vector3d& p3)
{
    SetVertices(p1, p2, p3);
}

Triangle::Triangle(const TriangleBasic& t)
{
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

Vector3d Triangle::UnitNormal(const Vector3d& p1, const Vector3d& p2, const Vector3d& p3)
{
    const Vector3d cross = (p2 - p1).cross(p3 - p1);
    const double len2 = cross.squaredNorm();
    // A degenerate triangle keeps its zero normal.
    return len2 > 0.0 ? Vector3d(cross / std::sqrt(len2)) : cross;
}

TriangleBasic Triangle::MakeBasic(const Vector3d& p1, const Vector3d& p2, const Vector3d& p3)
{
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

TriangleBasic Triangle::Basic() const
{
    return MakeBasic(m_P1, m_P2, m_P3);
}

} // namespace talv::targets
