#pragma once

#include "targets/Scatterer.h"

namespace talv::targets
{

// Light single-precision triangle of sea-floor meshes: the three vertices (x, y, z each, in order)
// followed by the unit normal.
struct TriangleBasic
{
    float p1[3]{};
    float p2[3]{};
    float p3[3]{};
    float normal[3]{};
};
static_assert(sizeof(TriangleBasic) == 12 * sizeof(float), "TriangleBasic is twelve packed floats");

// Triangular facet. The vertex order fixes the normal's side: the normal points to the side from
// which P1, P2, P3 appear counter-clockwise in a right-handed frame.
class Triangle : public Scatterer
{
public:
    Triangle() = default;
    Triangle(const Vector3d& p1, const Vector3d& p2, const Vector3d& p3);
    // Takes the nine vertex values; the stored normal is not read but derived again.
    explicit Triangle(const TriangleBasic& t);

    bool SetVertices(const Vector3d& p1, const Vector3d& p2, const Vector3d& p3);
    // Derives edges, origin, area, centroid and unit normal from the vertices.
    void PropertiesCalc();

    const Vector3d& P1() const { return m_P1; }
    const Vector3d& P2() const { return m_P2; }
    const Vector3d& P3() const { return m_P3; }
    const Vector3d& T12() const { return m_T12; }
    const Vector3d& T23() const { return m_T23; }
    const Vector3d& T31() const { return m_T31; }
    const Vector3d& E13() const { return m_E13; }
    double Area() const { return m_Area; }
    double MaxEdgeLength() const;

    // Coherent physical-optics echo; answers only when the triangle faces both points (either way
    // false sets the result to 0).
    bool Scatter(const Vector3d& s, const Vector3d& r, double k, std::complex<double>& result) const override;
    // Target-strength form: a points from the target towards the source, b towards the receiver;
    // the phase is referred to the coordinate origin.
    bool ScatterTS(const Vector3d& a, const Vector3d& b, double k,
                   std::complex<double>& result) const override;
    bool DiffuseScatter(const Vector3d& s, const Vector3d& r, double k, double radius, eDiffuseType type,
                        std::complex<double>& result) const override;
    // Ray-triangle intersection; both faces count, an origin on the triangle does not.
    double Intersects(const Ray& ray) const override;
    // (Sinc(a/2) - Sinc(b/2)) / (a + b), taken at its limit where a + b vanishes.
    double DFunc(double a, double b) const;

    // The vertices as floats followed by the unit normal.
    TriangleBasic Basic() const;
    // The light triangle of three vertices with the normal a Triangle of them derives, computed
    // without building one.
    static TriangleBasic MakeBasic(const Vector3d& p1, const Vector3d& p2, const Vector3d& p3);
    // The unit normal of (p2 - p1) x (p3 - p1); zero for a degenerate triangle.
    static Vector3d UnitNormal(const Vector3d& p1, const Vector3d& p2, const Vector3d& p3);

protected:
    // j times the mean of exp(j q.(x - P1)) over the triangle, for the phase gradient q.
    std::complex<double> PhaseIntegral(const Vector3d& q) const;

    Vector3d m_P1{Vector3d::Zero()};
    Vector3d m_P2{Vector3d::Zero()};
    Vector3d m_P3{Vector3d::Zero()};
    Vector3d m_T12{Vector3d::Zero()};    // P2 - P1
    Vector3d m_T23{Vector3d::Zero()};    // P3 - P2
    Vector3d m_T31{Vector3d::Zero()};    // P1 - P3
    Vector3d m_E13{Vector3d::Zero()};    // P3 - P1
    Vector3d m_Origin{Vector3d::Zero()}; // phase reference vertex (P1)
    double m_Area{0.0};
};

} // namespace talv::targets
