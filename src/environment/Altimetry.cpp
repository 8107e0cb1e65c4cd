/*
 * Holds the sea surface as heights on a grid, in a frame whose z points down, with a random
 * magnitude and phase beside each height. SetDimensions comes first, then Generate writes the
 * heights and hands over to DefaultGen, which fills the random values and builds triangles and
 * normals. Lookups such as ZRand and RelativeAngle then read those arrays through the grid, which
 * wraps the point first when it repeats. The flat surface replaces the general geometry with
 * closed forms, while the sinusoidal one rebuilds its heights as time moves on.
 */
#include "environment/Altimetry.h"

#include "core/Logger.h"
#include "environment/HeightmapFile.h"
#include "numerics/Random.h"
#include "numerics/Ray.h"
#include "numerics/Units.h"

#include <algorithm>
#include <cmath>

namespace talv
{

namespace
{
constexpr const char* kPart = "Altimetry";
// These flags belong to the file, not to an object, so all surfaces share them: a warning given
// for one surface silences the same warning for the others until ResetRangeWarnings.
OnceFlag g_WarnGetIndex;
OnceFlag g_WarnZRand;
OnceFlag g_WarnZRandWrapped;
} // namespace

Altimetry::Altimetry() : HeightField(kPart) {}

Altimetry::~Altimetry() = default;

void Altimetry::ResetRangeWarnings()
{
    g_WarnGetIndex.Reset();
    g_WarnZRand.Reset();
    g_WarnZRandWrapped.Reset();
}

bool Altimetry::SetDimensions(unsigned nX, unsigned nY, double dx, double dy, double xmin, double ymin)
{
    return m_Grid.SetByCounts(kPart, nX, nY, dx, dy, xmin, ymin, true, {&m_Z, &m_RandMag, &m_RandPhase},
                              m_Normals);
}

bool Altimetry::SetDimensions(double dx, double dy, double xmin, double ymin, double xmax, double ymax)
{
    return m_Grid.SetBySteps(kPart, dx, dy, xmin, ymin, xmax, ymax, {&m_Z, &m_RandMag, &m_RandPhase},
                             m_Normals);
}

bool Altimetry::SetTime(const Time& t)
{
    m_Time = t.s();
    return true;
}

// On failure `k` is left unwritten, so callers must test the result before using it. In repeat
// mode a failed lookup gives no warning. The coordinates are copies, so wrapping them does not
// move the caller's point.
bool Altimetry::GetIndex(double x, double y, unsigned& k) const
{
    if (m_Grid.repeat)
    {
        m_Grid.Wrap(x, y);
    }
    if (!m_Grid.InRange(x, y))
    {
        if (!m_Grid.repeat && g_WarnGetIndex.Take())
        {
            LogWarningFmt("Altimetry - (x,y) of ({},{}) out of range ({},{}) to ({},{})", x, y, m_Grid.xmin,
                          m_Grid.ymin, m_Grid.xmax, m_Grid.ymax);
        }
        return false;
    }
    k = static_cast<unsigned>(m_Grid.CellIndex(x, y));
    return true;
}

bool Altimetry::Z(double x, double y, double& z, eReverbInterp interp) const
{
    double magnitude = 0.0, phase = 0.0;
    return ZRand(x, y, z, magnitude, phase, interp);
}

bool Altimetry::ZRand(double x, double y, double& z, double& magnitude, double& phase,
                      eReverbInterp interp) const
{
    if (m_Grid.repeat)
    {
        m_Grid.Wrap(x, y);
    }
    if (!m_Grid.InRange(x, y))
    {
        // Repeating and bounded grids have separate flags, so a warning in one mode does not use
        // up the other's.
        OnceFlag& flag = m_Grid.repeat ? g_WarnZRandWrapped : g_WarnZRand;
        if (flag.Take())
        {
            LogWarningFmt("Altimetry - (x,y) of ({},{}) out of range ({},{}) to ({},{})", x, y, m_Grid.xmin,
                          m_Grid.ymin, m_Grid.xmax, m_Grid.ymax);
        }
        // A miss still gives defined outputs, all zero, which look like a calm surface; only the
        // return value tells them apart.
        z = magnitude = phase = 0.0;
        return false;
    }
    if (interp == eReverbInterp::Nearest)
    {
        Sample(m_Grid.CellIndex(x, y), z, magnitude, phase);
    }
    else
    {
        SampleBilinear(x, y, z, magnitude, phase);
    }
    return true;
}

bool Altimetry::GetGridEntries(double x0, double x1, double y0, double y1, std::vector<double>& xs,
                               std::vector<double>& ys, int& ix0, int& ix1, int& iy0, int& iy1) const
{
    // Repeat mode leaves the indices unclamped; the caller's index lookups wrap them.
    m_Grid.Entries(x0, x1, y0, y1, xs, ys, ix0, ix1, iy0, iy1, !m_Grid.repeat);
    return true;
}

bool Altimetry::GetGridEntries(double x0, double x1, double y0, double y1, std::vector<double>& xs,
                               std::vector<double>& ys, SBoundingBox<int>& box) const
{
    return GetGridEntries(x0, x1, y0, y1, xs, ys, box.x0, box.x1, box.y0, box.y1);
}

bool Altimetry::SetDefaultRandom(bool random)
{
    return FillRandom(random, false, "Reflectivity map size inconsistent with altimetry");
}

bool Altimetry::GenNormals()
{
    ComputeNormals(m_Z, m_Grid, -1.0, m_Normals);
    return true;
}

// The heights must already be in m_Z, since the normals are computed from them and the file is
// written from them.
bool Altimetry::DefaultGen(bool random)
{
    if (!SetDefaultRandom(random) || !GenTriangles())
    {
        return false;
    }
    const bool result = GenNormals();
    if (!result)
    {
        return false;
    }
    // Only the surface at time zero is logged and written, so later time steps do not overwrite
    // the file. A failed write fails the whole generation, although the arrays are already built.
    if (m_Time == 0.0)
    {
        const std::size_t bytes = BytesOf(m_Grid.yCoords) + BytesOf(m_Grid.xCoords) + BytesOf(m_RandPhase) +
                                  BytesOf(m_Triangles) + BytesOf(m_Normals) + BytesOf(m_Z) +
                                  BytesOf(m_RandMag);
        LogEntryFmt(
            "Altimetry dimensions set to x=({:.3f},{:.3f})m and y=({:.3f},{:.3f})m with size {}x{}  [{}B]",
            m_Grid.xmin, m_Grid.xmax, m_Grid.ymin, m_Grid.ymax, m_Grid.nX, m_Grid.nY, UnitsSI(double(bytes)));
        if (!m_OutFile.empty())
        {
            if (!WriteFile(m_OutFile))
            {
                LogErrorFmt("Altimetry - the height map could not be written to {} "
                            "(environment.surface.altimetry.outfile)",
                            m_OutFile);
                return false;
            }
        }
    }
    return result;
}

bool Altimetry::WriteFile(const std::string& file) const
{
    std::vector<float> elevation(m_Z.size());
    for (std::size_t k = 0; k < m_Z.size(); ++k)
    {
        // Heights are stored positive down and written positive up: a crest at z = -0.5 goes out
        // as 0.5.
        elevation[k] = -m_Z[k];
    }
    const Eigen::Map<const Eigen::VectorXd> xs(m_Grid.xCoords.data(), Eigen::Index(m_Grid.xCoords.size()));
    const Eigen::Map<const Eigen::VectorXd> ys(m_Grid.yCoords.data(), Eigen::Index(m_Grid.yCoords.size()));
    return WriteHeightmapTextAs(xs, ys, elevation, file, kPart);
}

bool Altimetry::Intersect(const Ray& /*ray*/, double& t) const
{
    t = -1.0;
    return false;
}

// Gets the angle between the surface and the line from q to p as the arcsine of |normal ·
// direction|; the passed angle is unused. With normal (0, 0, -1) and p 4 m across and 3 m below
// the sample, the direction is (0.8, 0, 0.6), the product -0.6 and the angle about 36.9 degrees. A
// point off the grid, or one without a normal yet, gives 0.
Angle Altimetry::RelativeAngle(const Angle& /*angle*/, const Eigen::Vector3d& p,
                               const Eigen::Vector2d& q) const
{
    unsigned k = 0;
    if (!GetIndex(q.x(), q.y(), k) || k >= m_Normals.size())
    {
        return Angle::FromRad(0.0);
    }
    // The surface normal points out of the water (z up in a z-down frame), so the direction toward p
    // is taken in the same z-down frame: (b, d) with d the depth of p below the sample. Mixing in the
    // sea floor's z-up direction would mirror the slope, swapping the angles of the two faces of a swell.
    const double d = p.z() - m_Z[k];
    Eigen::Vector3d u(p.x() - q.x(), p.y() - q.y(), d);
    const double r = u.norm();
    // When p lies on the sample the vector stays zero, which gives angle 0 instead of a division
    // by zero.
    if (r > 0.0)
    {
        u /= r;
    }
    // Rounding can push the product just above 1, where asin returns NaN, hence the clamp.
    return Angle::FromRad(std::asin(std::clamp(std::abs(m_Normals[k].dot(u)), 0.0, 1.0)));
}

// Flat sea surface

bool AltimetryFlat::SetTime(const Time& t)
{
    m_Time = t.s();
    // Time does not change a flat surface's shape, so heights, triangles and normals are left as
    // they are.
    return SetDefaultRandom(false);
}

bool AltimetryFlat::Generate()
{
    std::fill(m_Z.begin(), m_Z.end(), 0.0f);
    const bool result = DefaultGen(false);
    if (result)
    {
        LogEntryFmt("Altimetry Flat - Finished generating Altimetry");
        m_bInitialised = true;
    }
    return result;
}

std::tuple<std::vector<double>, std::vector<double>, Eigen::MatrixXd> AltimetryFlat::GetUniformGrid() const
{
    return {m_Grid.xCoords, m_Grid.yCoords, Eigen::MatrixXd::Zero(2, 2)};
}

bool AltimetryFlat::Intersect(const Ray& ray, double& t) const
{
    const double oz = ray.m_Origin.z();
    const double dz = ray.m_Direction.z();
    // Opposite signs mean the ray heads towards the plane z = 0, and also that dz is not zero and
    // t is positive: from z = 10 with dz = -0.5, t is 20. A ray that is level, leaving or starting
    // on the plane reports no hit. The grid's horizontal extent is not checked.
    if ((oz < 0.0 && dz > 0.0) || (oz > 0.0 && dz < 0.0))
    {
        t = -oz / dz;
        return true;
    }
    t = -1.0;
    return false;
}

Angle AltimetryFlat::RelativeAngle(const Angle& angle, const Eigen::Vector3d& /*p*/,
                                   const Eigen::Vector2d& /*q*/) const
{
    // The surface is horizontal, so the given angle is already the angle to it.
    return angle;
}

bool AltimetryFlat::GenTriangles()
{
    const double x0 = m_Grid.xmin, x1 = m_Grid.xmax, y0 = m_Grid.ymin, y1 = m_Grid.ymax;
    // Two triangles sharing a diagonal cover the whole extent, however many cells the grid has.
    m_Triangles = {targets::Triangle({x0, y0, 0.0}, {x0, y1, 0.0}, {x1, y1, 0.0}),
                   targets::Triangle({x1, y1, 0.0}, {x1, y0, 0.0}, {x0, y0, 0.0})};
    return true;
}

bool AltimetryFlat::GenNormals()
{
    // One normal per height, so an index from GetIndex fits both arrays.
    m_Normals.assign(m_Z.size(), Eigen::Vector3d(0.0, 0.0, -1.0));
    return true;
}

// Sinusoidal sea surface

bool AltimetrySine::Generate()
{
    // Must run before DefaultGen, which derives the normals from m_Z. The same call is given
    // m_Surface, which GetUniformGrid returns.
    m_Wave.Fill(m_Grid.xCoords, m_Grid.yCoords, m_Speed, m_Time, m_Surface, m_Z);
    if (!DefaultGen(false))
    {
        return false;
    }
    if (m_Time == 0.0)
    {
        LogEntryFmt("Sinusoidal ripples - Finished generating altimetry");
        m_bInitialised = true;
    }
    return true;
}

bool AltimetrySine::SetTime(const Time& t)
{
    m_Time = t.s();
    if (!SetDefaultRandom(false))
    {
        return false;
    }
    // Only a moving wave at a nonzero time is rebuilt here; otherwise the heights stay as they
    // were, so the first surface needs its own call to Generate.
    if (m_Time != 0.0 && m_Speed != 0.0)
    {
        return Generate();
    }
    return true;
}

std::tuple<std::vector<double>, std::vector<double>, Eigen::MatrixXd> AltimetrySine::GetUniformGrid() const
{
    return {m_Grid.xCoords, m_Grid.yCoords, m_Surface};
}

} // namespace talv
