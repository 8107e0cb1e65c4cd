#pragma once

#include "targets/Scatterer.h"
#include "targets/Triangle.h"

#include <array>

namespace talv::targets
{

// Rectangular facet held as its centre and two full edge vectors. The corners, in order, are
// c - V1/2 - V2/2, c + V1/2 - V2/2, c + V1/2 + V2/2, c - V1/2 + V2/2; the normal is V1 x V2 normalised.
class Rectangle : public Scatterer
{
public:
    Rectangle() = default;
    Rectangle(const Vector3d& center, const Vector3d& v1, const Vector3d& v2);
    // Corners in order; corners that do not form a rectangle leave it zero.
    Rectangle(const Vector3d& p1, const Vector3d& p2, const Vector3d& p3, const Vector3d& p4);

    bool SetData(const Vector3d& center, const Vector3d& v1, const Vector3d& v2);
    // Consecutive corners; false (rectangle unchanged) when they do not form a rectangle.
    bool SetVertices(const Vector3d& p1, const Vector3d& p2, const Vector3d& p3, const Vector3d& p4);

    const Vector3d& V1() const { return m_V1; }
    const Vector3d& V2() const { return m_V2; }
    double Area() const { return m_Area; }
    double MaxEdgeLength() const;

    // Coherent echo; answers only when the front face looks at both points (false leaves the
    // result untouched).
    bool Scatter(const Vector3d& s, const Vector3d& r, double k, std::complex<double>& result) const override;
    // The coherent echo with spherical spreading of both legs and the two-way phase from the centre.
    bool ScatterTS(const Vector3d& s, const Vector3d& r, double k,
                   std::complex<double>& result) const override;
    bool DiffuseScatter(const Vector3d& s, const Vector3d& r, double k, double radius, eDiffuseType type,
                        std::complex<double>& result) const override;
    // Ray intersection with the front face only.
    double Intersects(const Ray& ray) const override;
    // The rectangle as two triangles covering it, (P1, P2, P3) and (P1, P3, P4) of the corners in
    // order, each with the rectangle's normal: for a consumer that takes triangles only.
    std::array<Triangle, 2> SplitTriangles() const;

protected:
    Vector3d m_V1{Vector3d::Zero()};
    Vector3d m_V2{Vector3d::Zero()};
    double m_Area{0.0};

private:
    // Shared part of both echo forms: j A k g a1 a2 / (4 pi) and the two distances; false, nothing
    // written, when the facet does not face both points.
    bool Coherent(const Vector3d& s, const Vector3d& r, double k, std::complex<double>& amp, double& distS,
                  double& distR) const;
};

// True when the corner at b is right: |(b - c).(b - a)| / (|b - c| |b - a|) < 1e-5.
bool IsOrthogonal(const Vector3d& a, const Vector3d& b, const Vector3d& c);
// Coplanar within 1e-5 m^3 and right-angled at P2, P3 and P4.
bool CheckPointsFormRectangle(const Vector3d& p1, const Vector3d& p2, const Vector3d& p3, const Vector3d& p4);
// Corners to centre and edge vectors (V1 = P2 - P1, V2 = P4 - P1).
bool ConvertRectRepresentation1(const Vector3d& p1, const Vector3d& p2, const Vector3d& p3,
                                const Vector3d& p4, Vector3d& center, Vector3d& v1, Vector3d& v2);
// Centre and edge vectors to the four corners.
bool ConvertRectRepresentation2(const Vector3d& center, const Vector3d& v1, const Vector3d& v2, Vector3d& p1,
                                Vector3d& p2, Vector3d& p3, Vector3d& p4);
// True when p and a lie on the same side of the line through b and c (on the line counts).
bool SameSide(const Vector3d& p, const Vector3d& a, const Vector3d& b, const Vector3d& c);

} // namespace talv::targets
