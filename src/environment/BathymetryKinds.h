#pragma once

// The flat sea floor and the sinusoidal sand-ripple sea floor.

#include "environment/Bathymetry.h"
#include "numerics/PhysicalTypes.h"

namespace talv
{

// A level sea floor at the nominal depth; meshed as two triangles over the grid's limits.
class BathymetryFlat : public Bathymetry
{
public:
    std::string Name() const override { return "Flat"; }
    bool Generate() override;
    // (xmin, xmax), (ymin, ymax) and a 2 x 2 matrix of zeros.
    std::tuple<std::vector<double>, std::vector<double>, Eigen::MatrixXd> GetUniformGrid() const override;
    // Two triangles at depth D whose normals point toward -z.
    std::vector<targets::Triangle> Triangles() const override;
    std::vector<targets::TriangleBasic> TrianglesBasic() const override;
    // Returns the angle unchanged.
    Angle RelativeAngle(const Angle& angle, const Eigen::Vector3d& p,
                        const Eigen::Vector2d& q) const override;
    bool GenNormals() override;
};

// Sand ripples: h = height * sin(k (-x sin(theta) + y cos(theta)) + phi), k = 2 pi / wavelength;
// the crests run along (cos(theta), sin(theta)).
class BathymetrySine : public Bathymetry
{
public:
    std::string Name() const override { return "Sine"; }
    bool Generate() override;
    std::tuple<std::vector<double>, std::vector<double>, Eigen::MatrixXd> GetUniformGrid() const override;

    bool SetHeight(double height);
    bool SetSpacing(double wavelength);
    bool SetOrientation(const Angle& orientation);
    bool SetPhase(const Angle& phase);
    double Height() const { return m_Height; }
    double Spacing() const { return m_Wavelength; }
    Angle Orientation() const { return m_Orientation; }
    Angle Phase() const { return m_Phase; }

private:
    double m_Height{0.01};
    double m_Wavelength{1.0};
    Angle m_Orientation{};
    Angle m_Phase{};
    Eigen::MatrixXd m_Surface;
};

// Fills M(iy, ix) = height * sin(k (-x sin(theta) + y cos(theta)) - k c t + phi) and copies M row by
// row into the float array. Shared by the sinusoidal sea floor and sea surface.
void SineField(const std::vector<double>& xs, const std::vector<double>& ys, double height, double wavelength,
               double bearingRad, double phaseRad, double speed, double time, Eigen::MatrixXd& m,
               std::vector<float>& values);

} // namespace talv
