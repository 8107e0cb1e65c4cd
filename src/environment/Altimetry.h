#pragma once

// The sea surface of a run: the surface's z (positive down, 0 the mean surface, a crest negative)
// on a regular nX x nY horizontal grid, with a unit normal (pointing out of the water, toward -z)
// and two random roughness values per sample, and a surface time that moving kinds follow.
// Arrays are indexed ix + iy * nX.
//
// The lookups only read the object (apart from the once-only warning flags) and may be called from
// many threads at once; SetTime and generation run on one thread between pings.

#include "environment/HeightField.h"
#include "numerics/PhysicalTypes.h"
#include "targets/Triangle.h"

#include <Eigen/Core>

#include <string>
#include <tuple>
#include <vector>

namespace talv
{

class Ray;

class Altimetry : public HeightField
{
public:
    Altimetry();
    ~Altimetry() override;

    virtual std::string Name() const = 0;

    // Bytes a sample of the grid takes: three single-precision fields (height, random magnitude and
    // phase) and the normal.
    static constexpr double kBytesPerSample = 3 * sizeof(float) + 3 * sizeof(double);

    // Grid by counts; the stored upper limits lie one step beyond the last sample.
    virtual bool SetDimensions(unsigned nX, unsigned nY, double dx, double dy, double xmin, double ymin);
    // Grid by steps and limits: nX = trunc((xmax - xmin) / dx) + 1, upper limits one step beyond.
    virtual bool SetDimensions(double dx, double dy, double xmin, double ymin, double xmax, double ymax);
    virtual bool Repeats() const { return false; }
    virtual bool SetTime(const Time& t);
    virtual bool Generate() = 0;
    // x coordinates, y coordinates, surface z as nY rows by nX columns.
    virtual std::tuple<std::vector<double>, std::vector<double>, Eigen::MatrixXd> GetUniformGrid() const = 0;
    // Writes the surface elevation (the negated z, positive up) as a text height map.
    virtual bool WriteFile(const std::string& file) const;
    // Crossing of the ray with the surface: no crossing gives t = -1 and false.
    virtual bool Intersect(const Ray& ray, double& t) const;
    // Grazing angle (never negative) at the sample under q of the line from that sample to p.
    virtual Angle RelativeAngle(const Angle& angle, const Eigen::Vector3d& p, const Eigen::Vector2d& q) const;
    virtual bool GenTriangles() { return true; }
    virtual bool GenNormals();

    // Cell [x_i, x_i + dx) x [y_j, y_j + dy) holding the point.
    bool GetIndex(double x, double y, unsigned& k) const;
    bool Z(double x, double y, double& z, eReverbInterp interp) const;
    bool ZRand(double x, double y, double& z, double& magnitude, double& phase, eReverbInterp interp) const;
    // Indices are clamped to the grid in clip mode and left as they are in repeat mode.
    bool GetGridEntries(double x0, double x1, double y0, double y1, std::vector<double>& xs,
                        std::vector<double>& ys, int& ix0, int& ix1, int& iy0, int& iy1) const;
    bool GetGridEntries(double x0, double x1, double y0, double y1, std::vector<double>& xs,
                        std::vector<double>& ys, SBoundingBox<int>& box) const;
    bool SetDefaultRandom(bool random);
    // Random fields, triangles, normals; at time 0 also the dimension entry and the output file.
    bool DefaultGen(bool random);

    double GetTime() const { return m_Time; }
    // Arms the once-only out-of-range warnings again (they are shared by every sea surface).
    static void ResetRangeWarnings();

protected:
    std::vector<targets::Triangle> m_Triangles;
    double m_Time{0.0};
};

// A level sea surface at z = 0.
class AltimetryFlat : public Altimetry
{
public:
    std::string Name() const override { return "Flat"; }
    // Redraws the magnitudes (the phases stay 0); the surface does not change.
    bool SetTime(const Time& t) override;
    bool Generate() override;
    std::tuple<std::vector<double>, std::vector<double>, Eigen::MatrixXd> GetUniformGrid() const override;
    // A ray crosses z = 0 when its origin and direction have z of opposite signs; t is the ray
    // parameter of the crossing point, -origin.z / direction.z.
    bool Intersect(const Ray& ray, double& t) const override;
    Angle RelativeAngle(const Angle& angle, const Eigen::Vector3d& p,
                        const Eigen::Vector2d& q) const override;
    // Two triangles at z = 0 over the grid's limits.
    bool GenTriangles() override;
    bool GenNormals() override;
};

// A travelling sinusoid: z = height * sin(k (-x sin(theta) + y cos(theta)) - k c t + phi),
// k = 2 pi / wavelength; the crests run along (cos(theta), sin(theta)) and move along
// (-sin(theta), cos(theta)) at the speed c.
class AltimetrySine : public Altimetry
{
public:
    std::string Name() const override { return "Sine"; }
    // Stores the time and redraws the magnitudes; a moving surface is generated again.
    bool SetTime(const Time& t) override;
    bool Generate() override;
    std::tuple<std::vector<double>, std::vector<double>, Eigen::MatrixXd> GetUniformGrid() const override;

    bool SetHeight(double height, const std::string& key = {})
    {
        return m_Wave.SetHeight(height, "Altimetry sine - Height must be ≥ 0", key);
    }
    bool SetSpacing(double wavelength, const std::string& key = {})
    {
        return m_Wave.SetSpacing(wavelength, "Altimetry sine - Wavelength must be > 0", key);
    }
    bool SetOrientation(const Angle& bearing)
    {
        m_Wave.orientation = bearing;
        return true;
    }
    bool SetPhase(const Angle& phase)
    {
        m_Wave.phase = phase;
        return true;
    }
    bool SetWaveSpeed(const Speed& speed)
    {
        m_Speed = speed.mps();
        return true;
    }
    double Height() const { return m_Wave.height; }
    double Spacing() const { return m_Wave.wavelength; }
    Angle Bearing() const { return m_Wave.orientation; }
    Angle Phase() const { return m_Wave.phase; }
    double GetSpeed() const { return m_Speed; }

private:
    SineWave m_Wave{1.0, 10.0}; // the set-up sets height and wavelength before generating
    double m_Speed{0.0};
    Eigen::MatrixXd m_Surface;
};

} // namespace talv
