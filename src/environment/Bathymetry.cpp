/*
 * Holds what the kinds of sea floor share: sizing the grid, looking samples up, deriving depths
 * and normals, meshing and writing. Control starts in a derived kind: once SetDimensions has sized
 * the arrays, its Generate fills the relative heights and calls DefaultGen, which draws the
 * roughness, derives world depths and then normals, and writes the output file if one is named.
 * Lookups by position pass through Locate, which wraps or refuses the point before the arrays are
 * indexed. SetDepth can move the floor afterwards by deriving depths and normals again.
 */
#include "environment/Bathymetry.h"

#include "core/Logger.h"
#include "environment/HeightmapFile.h"
#include "numerics/Random.h"
#include "numerics/Units.h"

#include <cmath>

namespace talv
{

namespace
{
constexpr const char* kPart = "Bathymetry";
// Z and ZRand share g_WarnZRand, so a warning from one silences the other until
// ResetRangeWarnings; GetIndex has a flag of its own.
OnceFlag g_WarnGetIndex;
OnceFlag g_WarnZRand;
} // namespace

Bathymetry::Bathymetry() : HeightField(kPart) {}

Bathymetry::~Bathymetry() = default;

void Bathymetry::ResetRangeWarnings()
{
    g_WarnGetIndex.Reset();
    g_WarnZRand.Reset();
}

bool Bathymetry::SetDimensions(unsigned nX, unsigned nY, double dx, double dy, double xmin, double ymin)
{
    // All sample arrays go in with the grid because the lookups use one index, ix + iy * nX, for
    // every one of them.
    return m_Grid.SetByCounts(kPart, nX, nY, dx, dy, xmin, ymin, false,
                              {&m_RelHeight, &m_Z, &m_RandMag, &m_RandPhase}, m_Normals);
}

bool Bathymetry::SetDimensions(double dx, double dy, double xmin, double ymin, double xmax, double ymax)
{
    return m_Grid.SetBySteps(kPart, dx, dy, xmin, ymin, xmax, ymax,
                             {&m_RelHeight, &m_Z, &m_RandMag, &m_RandPhase}, m_Normals);
}

bool Bathymetry::SetResolution(const Length& dx, const Length& dy)
{
    // Written as !(value > 0) so that a NaN step is refused along with zero and negative ones.
    if (!(dx.m() > 0.0) || !(dy.m() > 0.0))
    {
        LogErrorFmt("Bathymetry dx and dy must be > 0");
        return false;
    }
    // Counts, coordinates and samples keep their old values here. BathymetryUser::UseData reads
    // these two steps as the spacing to resample to, so they must be set before the map is loaded.
    m_Grid.dx = dx.m();
    m_Grid.dy = dy.m();
    return true;
}

void Bathymetry::Dimensions(double& dx, double& dy, SBoundingBox<double>& box) const
{
    dx = m_Grid.dx;
    dy = m_Grid.dy;
    box = {m_Grid.xmin, m_Grid.xmax, m_Grid.ymin, m_Grid.ymax};
}

bool Bathymetry::Locate(double& x, double& y, OnceFlag& flag) const
{
    if (m_Grid.repeat)
    {
        // Wrapping writes to x and y, which are the callers' own by-value copies, so the index
        // computed next uses the wrapped position. The range test afterwards still turns away NaN.
        m_Grid.Wrap(x, y);
        return m_Grid.InRange(x, y);
    }
    if (!m_Grid.InRange(x, y))
    {
        // The flag is taken only after a point has failed the range test, so points inside the
        // grid never use up the one warning.
        if (flag.Take())
        {
            LogWarningFmt("Bathymetry - (x,y) of ({}, {}) out of ranges x = ({}, {}) and y = ({}, {})", x, y,
                          m_Grid.xmin, m_Grid.xmax, m_Grid.ymin, m_Grid.ymax);
        }
        return false;
    }
    return true;
}

bool Bathymetry::GetIndex(double x, double y, unsigned& k) const
{
    if (!Locate(x, y, g_WarnGetIndex))
    {
        return false;
    }
    k = static_cast<unsigned>(m_Grid.NearestIndex(x, y));
    return true;
}

bool Bathymetry::Z(double x, double y, double& z, eReverbInterp interp) const
{
    if (!Locate(x, y, g_WarnZRand))
    {
        // A refused point still gets a defined depth of 0, which equals the mean surface, so
        // callers must test the return value.
        z = 0.0;
        return false;
    }
    if (interp == eReverbInterp::Nearest)
    {
        z = m_Z[m_Grid.NearestIndex(x, y)];
    }
    else
    {
        // Blends the world depths of the samples around the point, so z varies continuously
        // between them instead of stepping from cell to cell.
        z = m_Grid.Bilinear(x, y).Apply(m_Z.data());
    }
    return true;
}

bool Bathymetry::ZRand(double x, double y, double& z, double& magnitude, double& phase,
                       eReverbInterp interp) const
{
    if (!Locate(x, y, g_WarnZRand))
    {
        z = magnitude = phase = 0.0;
        return false;
    }
    if (interp == eReverbInterp::Nearest)
    {
        Sample(m_Grid.NearestIndex(x, y), z, magnitude, phase);
    }
    else
    {
        SampleBilinear(x, y, z, magnitude, phase);
    }
    return true;
}

bool Bathymetry::CoordsFromIndex(int ix, int iy, double& x, double& y) const
{
    // On false, x and y keep whatever the caller had in them.
    if (ix < 0 || iy < 0 || std::size_t(ix) >= m_Grid.xCoords.size() ||
        std::size_t(iy) >= m_Grid.yCoords.size())
    {
        return false;
    }
    x = m_Grid.xCoords[std::size_t(ix)];
    y = m_Grid.yCoords[std::size_t(iy)];
    return true;
}

bool Bathymetry::GetGridEntries(double x0, double x1, double y0, double y1, std::vector<double>& xs,
                                std::vector<double>& ys, int& ix0, int& ix1, int& iy0, int& iy1,
                                bool wrap) const
{
    // The last argument asks for clamping, which is dropped only when the caller wants wrapping
    // and the grid repeats. With wrap set on a clip-mode grid the indices are still clamped.
    m_Grid.Entries(x0, x1, y0, y1, xs, ys, ix0, ix1, iy0, iy1, !(wrap && m_Grid.repeat));
    return true;
}

bool Bathymetry::GetGridEntries(double x0, double x1, double y0, double y1, std::vector<double>& xs,
                                std::vector<double>& ys, SBoundingBox<int>& box, bool wrap) const
{
    return GetGridEntries(x0, x1, y0, y1, xs, ys, box.x0, box.x1, box.y0, box.y1, wrap);
}

void Bathymetry::GetXYCoords(std::vector<double>& xs, std::vector<double>& ys) const
{
    xs = m_Grid.xCoords;
    ys = m_Grid.yCoords;
}

bool Bathymetry::SetDepth(double depth)
{
    // Refuses negative and NaN depths and accepts 0; the old depth stays in force on failure.
    if (!(depth >= 0.0))
    {
        LogErrorFmt("Bathymetry - Depth of {} is invalid", depth);
        return false;
    }
    // Must be stored first, since UpdateWorldCoords reads it. That call is virtual: a user map
    // given as depths works from its own reference instead, so a new nominal depth does not move
    // it.
    m_Depth = depth;
    if (!UpdateWorldCoords())
    {
        return false;
    }
    return GenNormals();
}

bool Bathymetry::SetDepth(const Length& depth)
{
    return SetDepth(depth.m());
}

const std::vector<float>& Bathymetry::GetRandomMag(std::size_t& nX, std::size_t& nY) const
{
    if (m_RandMag.empty() || m_Grid.nX == 0 || m_Grid.nY == 0)
    {
        // Only a warning: the counts and the possibly empty array are still handed back, so the
        // caller has to check the size. The reference is to the member itself and follows later
        // changes to it.
        LogWarningFmt("Uninitialized bathymetry in Bathymetry::GetRandomMag call");
    }
    nX = m_Grid.nX;
    nY = m_Grid.nY;
    return m_RandMag;
}

bool Bathymetry::SetDefaultRandom(bool random)
{
    return FillRandom(random, true, "Reflectivity map size inconsistent with bathymetry");
}

bool Bathymetry::UpdateWorldCoords()
{
    m_Z.resize(m_RelHeight.size());
    const float d = static_cast<float>(m_Depth);
    for (std::size_t k = 0; k < m_RelHeight.size(); ++k)
    {
        // Heights point up and depths down, hence the subtraction: with D = 50, h = 2 gives z = 48
        // and h = -1.5 gives z = 51.5.
        m_Z[k] = d - m_RelHeight[k];
    }
    return true;
}

bool Bathymetry::GenNormals()
{
    // Works from the relative heights, so the nominal depth does not enter the slopes.
    ComputeNormals(m_RelHeight, m_Grid, 1.0, m_Normals);
    return true;
}

bool Bathymetry::DefaultGen(bool random)
{
    // The order matters: for a user map given as depths, UpdateWorldCoords is what fills the
    // relative heights that GenNormals then reads. The first failure stops the chain.
    if (!SetDefaultRandom(random) || !UpdateWorldCoords() || !GenNormals())
    {
        return false;
    }
    LogMemorySize();
    if (!m_OutFile.empty())
    {
        // A failed write fails the whole generation, and the flat, sine and Perlin kinds then do
        // not mark themselves initialised.
        if (!WriteFile(m_OutFile))
        {
            LogErrorFmt("Bathymetry - the height map could not be written to {} "
                        "(environment.bottom.bathymetry.outfile)",
                        m_OutFile);
            return false;
        }
    }
    return true;
}

void Bathymetry::LogMemorySize() const
{
    // Counts the arrays of the base only; the surface matrix that the sine and Perlin kinds keep
    // is not in the sum.
    const std::size_t bytes = BytesOf(m_Grid.xCoords) + BytesOf(m_Grid.yCoords) + BytesOf(m_RelHeight) +
                              BytesOf(m_Normals) + BytesOf(m_RandPhase) + BytesOf(m_RandMag) + BytesOf(m_Z);
    LogEntryFmt(
        "Bathymetry dimensions set to x=({:.3f},{:.3f})m and y=({:.3f},{:.3f})m with size {}x{}  [{}]",
        m_Grid.xmin, m_Grid.xmax, m_Grid.ymin, m_Grid.ymax, m_Grid.nX, m_Grid.nY, ByteSizeString(bytes));
}

Angle Bathymetry::RelativeAngle(const Angle& /*angle*/, const Eigen::Vector3d& p,
                                const Eigen::Vector2d& q) const
{
    unsigned k = 0;
    // The size test covers a grid whose normals have not been generated yet. Both failures give an
    // angle of 0, which a caller cannot tell from true grazing.
    if (!GetIndex(q.x(), q.y(), k) || k >= m_Normals.size())
    {
        return Angle::FromRad(0.0);
    }
    return Angle::FromRad(GrazingAngle(m_Normals[k], m_Z[k], p, q));
}

void Bathymetry::CellTriangles(std::size_t ix, std::size_t iy, Eigen::Vector3d v[6]) const
{
    const auto P = [this](std::size_t i, std::size_t j)
    {
        return Eigen::Vector3d(m_Grid.xmin + double(i) * m_Grid.dx, m_Grid.ymin + double(j) * m_Grid.dy,
                               m_Z[i + j * m_Grid.nX]);
    };
    // Both triangles share the diagonal from (ix, iy) to (ix + 1, iy + 1) and turn the same way,
    // so the normals agree: for a unit cell, (1, 1) x (0, 1) = +1 along z. The caller keeps ix
    // below nX - 1 and iy below nY - 1, as P does not check.
    v[0] = P(ix, iy);
    v[1] = P(ix + 1, iy + 1);
    v[2] = P(ix, iy + 1);
    v[3] = v[1];
    v[4] = v[0];
    v[5] = P(ix + 1, iy);
}

namespace
{
// Meshes every grid cell into two triangles (slots 2c and 2c + 1, c = ix + iy * (nX - 1)), in
// parallel over rows. cell(ix, iy, v) gives the six vertices, fill(t, a, b, c) sets one element.
template <typename T, typename Cell, typename Fill>
std::vector<T> MeshCells(std::size_t nX, std::size_t nY, std::size_t depthCount, Cell cell, Fill fill)
{
    std::vector<T> out;
    if (nX < 2 || nY < 2)
    {
        LogErrorFmt("Bathymetry - Not enough points");
        return out;
    }
    // The cell callback reads the depths unchecked, so a mismatch has to stop here; an empty
    // vector is the sign of failure.
    if (depthCount != nX * nY)
    {
        LogErrorFmt("Bathymetry - Grid size does not match dimensions");
        return out;
    }
    // A 4 x 3 grid has 3 * 2 = 6 cells and so 12 triangles. Sizing up front lets the threads write
    // without locks: cell (1, 1) has c = 1 + 1 * 3 = 4 and owns slots 8 and 9.
    out.resize(2 * (nX - 1) * (nY - 1));
#pragma omp parallel for schedule(static)
    for (long long iyl = 0; iyl < (long long)(nY - 1); ++iyl)
    {
        const auto iy = std::size_t(iyl);
        // Declared inside the parallel loop so that each thread has its own vertices.
        Eigen::Vector3d v[6];
        for (std::size_t ix = 0; ix + 1 < nX; ++ix)
        {
            cell(ix, iy, v);
            const std::size_t c = ix + iy * (nX - 1);
            fill(out[2 * c], v[0], v[1], v[2]);
            fill(out[2 * c + 1], v[3], v[4], v[5]);
        }
    }
    return out;
}
} // namespace

std::vector<targets::Triangle> Bathymetry::Triangles() const
{
    return MeshCells<targets::Triangle>(
        m_Grid.nX, m_Grid.nY, m_Z.size(),
        [this](std::size_t ix, std::size_t iy, Eigen::Vector3d* v) { CellTriangles(ix, iy, v); },
        [](targets::Triangle& t, const Eigen::Vector3d& a, const Eigen::Vector3d& b, const Eigen::Vector3d& c)
        { t.SetVertices(a, b, c); });
}

std::vector<targets::TriangleBasic> Bathymetry::TrianglesBasic() const
{
    // Uses the same cells and slots as Triangles, so element i of both meshes is the same
    // triangle.
    return MeshCells<targets::TriangleBasic>(
        m_Grid.nX, m_Grid.nY, m_Z.size(),
        [this](std::size_t ix, std::size_t iy, Eigen::Vector3d* v) { CellTriangles(ix, iy, v); },
        [](targets::TriangleBasic& t, const Eigen::Vector3d& a, const Eigen::Vector3d& b,
           const Eigen::Vector3d& c) { t = targets::Triangle::MakeBasic(a, b, c); });
}

bool Bathymetry::WriteFile(const std::string& file) const
{
    // The maps view the coordinate vectors without copying them. Relative heights are written, and
    // the nominal depth is not passed on.
    const Eigen::Map<const Eigen::VectorXd> xs(m_Grid.xCoords.data(), Eigen::Index(m_Grid.xCoords.size()));
    const Eigen::Map<const Eigen::VectorXd> ys(m_Grid.yCoords.data(), Eigen::Index(m_Grid.yCoords.size()));
    return HeightmapWriter(xs, ys, m_RelHeight, file);
}

Eigen::MatrixXd Bathymetry::RelHeightMatrix() const
{
    Eigen::MatrixXd m(m_Grid.nY, m_Grid.nX);
    for (std::size_t iy = 0; iy < m_Grid.nY; ++iy)
    {
        for (std::size_t ix = 0; ix < m_Grid.nX; ++ix)
        {
            // Row 0 is the smallest y, the reverse of the row order in HeightmapData. With nX = 4,
            // array entry 6 lands in row 1, column 2.
            m(Eigen::Index(iy), Eigen::Index(ix)) = m_RelHeight[ix + iy * m_Grid.nX];
        }
    }
    return m;
}

} // namespace talv
