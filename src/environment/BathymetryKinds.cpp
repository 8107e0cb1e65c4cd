/*
 * Generates the level and the rippled sea floor on a grid that SetDimensions has already sized.
 * Each Generate fills the relative heights, lets DefaultGen derive the rest, and marks the object
 * initialised only if that succeeds. The flat kind replaces the general mesh, normals and angle
 * with direct answers, since it has no slope.
 */
#include "environment/BathymetryKinds.h"

#include "core/Logger.h"

#include <cmath>

namespace talv
{

bool BathymetryFlat::Generate()
{
    std::fill(m_RelHeight.begin(), m_RelHeight.end(), 0.0f);
    if (!DefaultGen(false))
    {
        return false;
    }
    LogEntryFmt("Bathymetry Flat - Finished generating bathymetry");
    m_bInitialised = true;
    return true;
}

std::tuple<std::vector<double>, std::vector<double>, Eigen::MatrixXd> BathymetryFlat::GetUniformGrid() const
{
    // Two coordinates per axis describe a plane fully; the zeros are relative heights, not depths.
    return {{m_Grid.xmin, m_Grid.xmax}, {m_Grid.ymin, m_Grid.ymax}, Eigen::MatrixXd::Zero(2, 2)};
}

std::vector<targets::Triangle> BathymetryFlat::Triangles() const
{
    // The depth is read at the call, so a mesh made after SetDepth lies at the new depth.
    const double x0 = m_Grid.xmin, x1 = m_Grid.xmax, y0 = m_Grid.ymin, y1 = m_Grid.ymax, d = m_Depth;
    return {targets::Triangle({x0, y0, d}, {x0, y1, d}, {x1, y1, d}),
            targets::Triangle({x1, y1, d}, {x1, y0, d}, {x0, y0, d})};
}

std::vector<targets::TriangleBasic> BathymetryFlat::TrianglesBasic() const
{
    std::vector<targets::TriangleBasic> out;
    for (const targets::Triangle& t : Triangles())
    {
        out.push_back(t.Basic());
    }
    return out;
}

Angle BathymetryFlat::RelativeAngle(const Angle& angle, const Eigen::Vector3d& /*p*/,
                                    const Eigen::Vector2d& /*q*/) const
{
    return angle;
}

bool BathymetryFlat::GenNormals()
{
    m_Normals.assign(m_RelHeight.size(), Eigen::Vector3d(0.0, 0.0, 1.0));
    return true;
}

bool BathymetrySine::Generate()
{
    // Fills the matrix that GetUniformGrid returns and the heights that DefaultGen reads, so it
    // has to run first.
    m_Wave.Fill(m_Grid.xCoords, m_Grid.yCoords, 0.0, 0.0, m_Surface, m_RelHeight);
    if (!DefaultGen(false))
    {
        return false;
    }
    LogEntryFmt("Sinusoidal ripples - Finished generating bathymetry");
    m_bInitialised = true;
    return true;
}

std::tuple<std::vector<double>, std::vector<double>, Eigen::MatrixXd> BathymetrySine::GetUniformGrid() const
{
    return {m_Grid.xCoords, m_Grid.yCoords, m_Surface};
}

} // namespace talv
