#pragma once

// The sea floor of a run: a height field on a regular nX x nY horizontal grid. Every sample holds a
// relative height h (m, positive up), its world depth z = D - h below the surface (D the nominal
// depth, z positive down), a unit normal and two random roughness values (magnitude and phase) that
// the bottom reverberation multiplies into each cell's echo. Arrays are indexed ix + iy * nX.
//
// The lookups (GetIndex, Z, ZRand, ZIndex, ZRandIndex, IndicesToCoords, CoordsFromIndex,
// GetGridEntries, RelativeAngle) only read the object and may be called from many threads at once;
// everything that changes it runs on one thread.

#include "environment/HeightField.h"
#include "numerics/PhysicalTypes.h"
#include "targets/Triangle.h"

#include <Eigen/Core>

#include <string>
#include <tuple>
#include <vector>

namespace talv
{

class Bathymetry : public HeightField
{
public:
    Bathymetry();
    ~Bathymetry() override;

    virtual std::string Name() const = 0;

    // Bytes a sample of the grid takes: four single-precision fields (relative height, depth, random
    // magnitude and phase) and the normal.
    static constexpr double kBytesPerSample = 4 * sizeof(float) + 3 * sizeof(double);

    // Grid by counts: the upper limits are the last sample's coordinates.
    virtual bool SetDimensions(unsigned nX, unsigned nY, double dx, double dy, double xmin, double ymin);
    // Grid by steps and limits: nX = trunc((xmax - xmin) / dx) + 1; the stored upper limits lie one
    // step beyond the last sample.
    virtual bool SetDimensions(double dx, double dy, double xmin, double ymin, double xmax, double ymax);
    // Steps only (the user height map resamples its input with them).
    virtual bool SetResolution(const Length& dx, const Length& dy);
    using HeightField::Dimensions;
    void Dimensions(double& dx, double& dy, SBoundingBox<double>& box) const;
    virtual bool Repeats() const { return false; }
    // Fills the relative heights and finishes with DefaultGen.
    virtual bool Generate() = 0;
    // x coordinates, y coordinates, relative heights as nY rows by nX columns.
    virtual std::tuple<std::vector<double>, std::vector<double>, Eigen::MatrixXd> GetUniformGrid() const = 0;
    // Two triangles per grid cell; their normals point toward +z.
    virtual std::vector<targets::Triangle> Triangles() const;
    virtual std::vector<targets::TriangleBasic> TrianglesBasic() const;
    // Writes the relative heights as a height-map file (form by extension).
    virtual bool WriteFile(const std::string& file) const;
    // Grazing angle at the sample under q of the line from that sample to p (negative below the
    // local surface); the angle argument is not used here.
    virtual Angle RelativeAngle(const Angle& angle, const Eigen::Vector3d& p, const Eigen::Vector2d& q) const;
    virtual bool UpdateWorldCoords();
    virtual bool GenNormals();
    virtual bool DefaultGen(bool random);

    // Sample nearest to the point (each sample stands for the cell reaching half a step either side).
    bool GetIndex(double x, double y, unsigned& k) const;
    // World depth at the point.
    bool Z(double x, double y, double& z, eReverbInterp interp) const;
    // World depth and roughness at the point (bilinear: the phase is that of the lower-left sample).
    bool ZRand(double x, double y, double& z, double& magnitude, double& phase, eReverbInterp interp) const;
    // Never wraps.
    bool CoordsFromIndex(int ix, int iy, double& x, double& y) const;
    // Indices and coordinates of the samples in a box; the indices may leave the grid only with wrap
    // in repeat mode.
    bool GetGridEntries(double x0, double x1, double y0, double y1, std::vector<double>& xs,
                        std::vector<double>& ys, int& ix0, int& ix1, int& iy0, int& iy1, bool wrap) const;
    bool GetGridEntries(double x0, double x1, double y0, double y1, std::vector<double>& xs,
                        std::vector<double>& ys, SBoundingBox<int>& box, bool wrap) const;
    void GetXYCoords(std::vector<double>& xs, std::vector<double>& ys) const;

    double Depth() const { return m_Depth; }
    bool SetDepth(double depth);
    bool SetDepth(const Length& depth);
    const std::vector<float>& GetRandomMag(std::size_t& nX, std::size_t& nY) const;
    bool SetDefaultRandom(bool random);
    void LogMemorySize() const;

    // Arms the once-only out-of-range warnings again (they are shared by every sea floor).
    static void ResetRangeWarnings();

protected:
    double m_Depth{0.0};
    // The world depths z = D - h are the base's m_Z.
    std::vector<float> m_RelHeight;

    // Clip mode: false (with the once-only warning) for a point outside the limits. Repeat mode:
    // the point is wrapped. False also for a position that is not a number.
    bool Locate(double& x, double& y, OnceFlag& flag) const;
    // The corners of the cell at (ix, iy) of the grid mesh, in the vertex order of the meshes.
    void CellTriangles(std::size_t ix, std::size_t iy, Eigen::Vector3d v[6]) const;
    // Relative heights as an nY x nX matrix.
    Eigen::MatrixXd RelHeightMatrix() const;
};

} // namespace talv
