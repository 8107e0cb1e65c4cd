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

    bool SetHeight(double height, const std::string& key = {})
    {
        return m_Wave.SetHeight(height, "Bathymetry sine - Height must be >= 0", key);
    }
    bool SetSpacing(double wavelength, const std::string& key = {})
    {
        return m_Wave.SetSpacing(wavelength, "Bathymetry sine - Wavelength must be > 0", key);
    }
    bool SetOrientation(const Angle& orientation)
    {
        m_Wave.orientation = orientation;
        return true;
    }
    bool SetPhase(const Angle& phase)
    {
        m_Wave.phase = phase;
        return true;
    }
    double Height() const { return m_Wave.height; }
    double Spacing() const { return m_Wave.wavelength; }
    Angle Orientation() const { return m_Wave.orientation; }
    Angle Phase() const { return m_Wave.phase; }

private:
    SineWave m_Wave;
    Eigen::MatrixXd m_Surface;
};

} // namespace talv
