// World viewer: scene data on the processor side and the hand-off from the simulation thread.

#include "core/Logger.h"
#include "environment/Altimetry.h"
#include "environment/Bathymetry.h"
#include "numerics/Rotations.h"
#include "targets/Target.h"
#include "targets/Triangle.h"
#include "viewer/WorldDisplayOpenGL.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <array>
#include <cmath>

namespace talv::gl
{

namespace
{

// The six vertices of a cell's two triangles as (row, column) offsets from its first corner.
constexpr std::array<std::array<unsigned, 2>, 6> kCellCorners{
    {{0, 0}, {1, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 1}}};

// Swaps y and z and negates both. The matrix is its own inverse (T x T is the identity), which
// GenVehicleTransform relies on. Its determinant is -1, so it is a reflection: triangles mapped
// through it keep their vertex order but reverse their winding.
Eigen::Matrix3d DisplayT()
{
    Eigen::Matrix3d t;
    t << 1, 0, 0, 0, 0, -1, 0, -1, 0;
    return t;
}

// Display position of a world point.
Eigen::Vector3f ToDisplay(double x, double y, double z)
{
    return Eigen::Vector3f(static_cast<float>(x), static_cast<float>(-z), static_cast<float>(-y));
}

// A zero-length vector, such as the cross product of a degenerate cell, comes back unchanged
// instead of being divided by its zero length.
Eigen::Vector3f Normalised(const Eigen::Vector3f& n)
{
    return n.squaredNorm() > 0.0f ? Eigen::Vector3f(n.normalized()) : n;
}

// Normals of every cell of a grid in display axes; the bottom's point up for a level field, the
// surface's down.
void CellNormals(const std::vector<double>& xs, const std::vector<double>& ys, const Eigen::MatrixXf& values,
                 bool bottom, std::vector<Eigen::Vector3f>& normals)
{
    const std::size_t nx = xs.size();
    const std::size_t ny = ys.size();
    // Normals are stored with a stride of nx, one slot for each grid point, although there is one
    // fewer cell than points along each axis. The slots of the last row and last column therefore
    // stay zero, and readers must index with i * nx + j.
    normals.assign(nx * ny, Eigen::Vector3f::Zero());
    const auto p = [&](std::size_t a, std::size_t b)
    { return ToDisplay(xs[b], ys[a], values(static_cast<Eigen::Index>(a), static_cast<Eigen::Index>(b))); };
    // Writing the bound as i + 1 < ny keeps the unsigned arithmetic from wrapping when the grid is
    // empty.
    for (std::size_t i = 0; i + 1 < ny; ++i)
        for (std::size_t j = 0; j + 1 < nx; ++j)
        {
            const Eigen::Vector3f p00 = p(i, j);
            const Eigen::Vector3f d11 = p(i + 1, j + 1) - p00;
            const Eigen::Vector3f d10 = p(i + 1, j) - p00;
            // Only corners (0,0), (1,1) and (1,0) enter the normal, and both triangles of the cell
            // share it. For a level cell, d11 = (dx, 0, -dy) and d10 = (0, 0, -dy), so d11 x d10 =
            // (0, dx*dy, 0), which points up; swapping the operands turns it down.
            normals[i * nx + j] = Normalised(bottom ? d11.cross(d10) : d10.cross(d11));
        }
}

// CellNormals takes double coordinates while the members keep floats, so UpdateSurface converts
// the stored axes through this.
template <typename T> std::vector<double> Widen(const std::vector<T>& v)
{
    return std::vector<double>(v.begin(), v.end());
}

} // namespace

// Passing the identity returns T itself, which is how AddGeometry and GenVehicleTransform obtain
// it.
Eigen::Matrix3d CoordConvMat(const Eigen::Matrix3d& m)
{
    return DisplayT() * m;
}

Eigen::Matrix3f CoordConvMat(const Eigen::Matrix3f& m)
{
    return DisplayT().cast<float>() * m;
}

WorldDisplay::WorldDisplay()
{
    // Start pose until the first SetVehiclePos: 10 below the zero level with a yaw of 90 degrees.
    // The direction is derived from the same angles so that the two agree.
    m_Vehicle.m_Pos = Eigen::Vector3d(0.0, 0.0, 10.0);
    m_Vehicle.m_Yaw = Angle(90.0);
    m_Vehicle.m_Direction =
        math::RotationMatrix3DOF(Angle(0.0), Angle(0.0), Angle(90.0)) * Eigen::Vector3d::UnitX();
    m_Breadcrumbs.reserve(100);
    m_CameraPos = m_DefaultCameraPos;
}

WorldDisplay::~WorldDisplay()
{
    // The GL and window teardown is needed only after initialisation; an object used just for its
    // scene data skips it.
    if (m_bInitialised)
        Shutdown();
}

// Samples a height field on a regular grid and derives the cell normals. The output arguments are
// written only after every depth lookup has succeeded, so a false return leaves the caller's
// previous grid intact.
template <typename Field>
bool WorldDisplay::GridFromField(const Field& field, const char* what, std::vector<float>& xs,
                                 std::vector<float>& ys, Eigen::MatrixXf& values,
                                 std::vector<Eigen::Vector3f>& normals, bool bottom)
{
    double dx = 0.0;
    double dy = 0.0;
    double xmin = 0.0;
    double ymin = 0.0;
    double xmax = 0.0;
    double ymax = 0.0;
    // The qualified call selects HeightField's own Dimensions even if the concrete field type
    // declares another.
    field.HeightField::Dimensions(dx, dy, xmin, ymin, xmax, ymax);
    // The floor on the spacing prevents division by zero below and limits how dense the display
    // grid gets.
    dx = std::max(dx, 0.05);
    dy = std::max(dy, 0.05);
    const double fx = (xmax - xmin) / dx;
    const double fy = (ymax - ymin) / dy;
    // Counts beyond what a display grid can hold are refused like counts below 2.
    constexpr double kMaxPoints = 1e8;
    // The negated comparisons also reject NaN, which a plain fx < 2.0 would let through. The test
    // has to come before the casts, because converting an out-of-range double to an integer is
    // undefined.
    if (!(fx >= 2.0) || !(fy >= 2.0) || fx * fy > kMaxPoints)
    {
        LogWarningFmt("World viewer - {} does not have enough points", what);
        return false;
    }
    // The count is truncated and the spacing then stretched to fit. For an extent of 0 to 10 with
    // a spacing of 3, fx is 3.33, nx is 3 and dx becomes 3.33, giving points at 0, 3.33 and 6.67.
    // The last point thus lies one step short of the maximum.
    const auto nx = static_cast<std::size_t>(fx);
    const auto ny = static_cast<std::size_t>(fy);
    dx = (xmax - xmin) / static_cast<double>(nx);
    dy = (ymax - ymin) / static_cast<double>(ny);
    std::vector<double> gx(nx);
    std::vector<double> gy(ny);
    for (std::size_t j = 0; j < nx; ++j)
        gx[j] = xmin + static_cast<double>(j) * dx;
    for (std::size_t i = 0; i < ny; ++i)
        gy[i] = ymin + static_cast<double>(i) * dy;
    // Rows run along y and columns along x, the same layout the ping map uses.
    Eigen::MatrixXf grid(static_cast<Eigen::Index>(ny), static_cast<Eigen::Index>(nx));
    for (std::size_t i = 0; i < ny; ++i)
        for (std::size_t j = 0; j < nx; ++j)
        {
            double z = 0.0;
            if (!field.Z(gx[j], gy[i], z, eReverbInterp::Bilinear))
                return false;
            grid(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = static_cast<float>(z);
        }
    CellNormals(gx, gy, grid, bottom, normals);
    xs.assign(gx.begin(), gx.end());
    ys.assign(gy.begin(), gy.end());
    values = std::move(grid);
    return true;
}

// Fixes the grid that the ping map, target cells and default surface are built on, so it has to
// precede DefaultAltimetry, SetPingMap and ComputeTargetCells.
bool WorldDisplay::AddBathymetry(const std::shared_ptr<Bathymetry>& bathymetry)
{
    if (!bathymetry ||
        !GridFromField(*bathymetry, "bathymetry", m_GridX, m_GridY, m_Depths, m_BottomNormals, true))
        return false;
    const std::lock_guard lock(m_Mutex);
    // A map of ones shows the floor at full intensity until the first ping arrives, and its shape
    // is what SetPingMap checks incoming maps against.
    m_PingMap = Eigen::MatrixXd::Ones(m_Depths.rows(), m_Depths.cols());
    m_Bathymetry = bathymetry;
    return true;
}

bool WorldDisplay::AddAltimetry(const std::shared_ptr<Altimetry>& altimetry)
{
    if (!altimetry ||
        !GridFromField(*altimetry, "bathymetry", m_SurfaceX, m_SurfaceY, m_Heights, m_SurfaceNormals, false))
        return false;
    // Two triangles a cell: 4 x 3 points make 3 x 2 cells and 12 triangles. The subtractions
    // cannot wrap, since GridFromField refuses grids with fewer than 2 points along an axis.
    m_SurfaceTriCount = 2 * static_cast<int>((m_SurfaceX.size() - 1) * (m_SurfaceY.size() - 1));
    m_Altimetry = altimetry;
    const std::lock_guard lock(m_Mutex);
    // BuildSurfaceMesh takes no lock itself, so it may run while the non-recursive mutex is held.
    m_SurfaceMesh = BuildSurfaceMesh();
    return true;
}

bool WorldDisplay::DefaultAltimetry()
{
    m_SurfaceX = m_GridX;
    m_SurfaceY = m_GridY;
    m_Heights = Eigen::MatrixXf::Zero(m_Depths.rows(), m_Depths.cols());
    m_SurfaceNormals.assign(m_GridX.size() * m_GridY.size(), Eigen::Vector3f(0.0f, -1.0f, 0.0f));
    // Without an altimetry, UpdateSurface returns early and the level surface stays as it is.
    m_Altimetry.reset();
    // The size test comes first because subtracting 1 from an empty vector's unsigned size would
    // wrap to a huge count.
    m_SurfaceTriCount = m_GridX.size() < 2 || m_GridY.size() < 2
                            ? 0
                            : 2 * static_cast<int>((m_GridX.size() - 1) * (m_GridY.size() - 1));
    const std::lock_guard lock(m_Mutex);
    m_SurfaceMesh = BuildSurfaceMesh();
    return true;
}

bool WorldDisplay::UpdateSurface()
{
    // Having nothing to refresh counts as success; a false return is kept for a failed height
    // lookup, which leaves the previous heights and mesh in place.
    if (!m_Altimetry || !m_bSurfaceCreated)
        return true;
    // The heights and normals are worked out first; the shared mesh is replaced under the lock.
    Eigen::MatrixXf heights(static_cast<Eigen::Index>(m_SurfaceY.size()),
                            static_cast<Eigen::Index>(m_SurfaceX.size()));
    for (std::size_t i = 0; i < m_SurfaceY.size(); ++i)
        for (std::size_t j = 0; j < m_SurfaceX.size(); ++j)
        {
            double z = 0.0;
            if (!m_Altimetry->Z(m_SurfaceX[j], m_SurfaceY[i], z, eReverbInterp::Bilinear))
                return false;
            heights(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = static_cast<float>(z);
        }
    std::vector<Eigen::Vector3f> normals;
    CellNormals(Widen(m_SurfaceX), Widen(m_SurfaceY), heights, false, normals);
    // The new heights and normals must be in the members before BuildSurfaceMesh runs, because it
    // reads them from there.
    m_Heights = std::move(heights);
    m_SurfaceNormals = std::move(normals);
    std::vector<float> mesh = BuildSurfaceMesh();
    const std::lock_guard lock(m_Mutex);
    // Swapping keeps the time under the lock short. The old mesh ends up in the local vector,
    // which was declared before the lock and so is freed after the mutex is released.
    m_SurfaceMesh.swap(mesh);
    m_bUpdatePending = true;
    return true;
}

bool WorldDisplay::AddGeometry(const std::vector<targets::Triangle>& triangles,
                               const Eigen::Matrix3d& rotation, const Eigen::Vector3d& position,
                               const gui::mRGBA& colour)
{
    // A display vertex is T(R p + o) = (T R) p + T o, so the combined rotation and the offset are
    // computed once for all triangles. A position of (10, 20, 5) gives the offset (10, -5, -20).
    const Eigen::Matrix3d tr = CoordConvMat(rotation);
    const Eigen::Vector3d offset = CoordConvMat(Eigen::Matrix3d(Eigen::Matrix3d::Identity())) * position;
    std::vector<targets::Triangle> out;
    out.reserve(triangles.size());
    for (const targets::Triangle& t : triangles)
        out.emplace_back(tr * t.P1() + offset, tr * t.P2() + offset, tr * t.P3() + offset);
    // Geometry and colour are appended together so that the same index refers to the same object
    // in both lists.
    m_Geometry.push_back(std::move(out));
    m_TargetColours.push_back(colour);
    return true;
}

bool WorldDisplay::AddGeometry(const std::vector<targets::TriangleBasic>& triangles,
                               const Eigen::Matrix3d& rotation, const Eigen::Vector3d& position,
                               const gui::mRGBA& colour)
{
    std::vector<targets::Triangle> full;
    full.reserve(triangles.size());
    for (const targets::TriangleBasic& t : triangles)
        full.emplace_back(t);
    return AddGeometry(full, rotation, position, colour);
}

// The target must not be null. Its triangles and position are read once here, so the stored
// geometry is a snapshot of its placement at this call.
bool WorldDisplay::AddTarget(const std::shared_ptr<targets::Target>& target, const gui::mRGBA& colour)
{
    const Eigen::Vector3d position = target->WorldPosition();
    AddGeometry(target->Triangles(true), target->TargetToWorld(), position, colour);
    // Kept in world axes, unlike the geometry, because ComputeTargetCells compares it with the
    // grid's x and y.
    m_TargetPositions.push_back(position);
    m_Targets.push_back(target);
    return true;
}

void WorldDisplay::Clear()
{
    m_Geometry.clear();
    m_TargetColours.clear();
}

void WorldDisplay::SetWorldLimits(double xmin, double, double ymin, double, double zmin, double zmax)
{
    // With depths from 0 to 40 and a ymin of -100, the camera sits at display height -20 and
    // display z 100. The unnamed maxima do not affect it.
    m_DefaultCameraPos = Eigen::Vector3f(static_cast<float>(xmin), static_cast<float>(-(zmin + zmax) / 2.0),
                                         static_cast<float>(-ymin));
    m_CameraPos = m_DefaultCameraPos;
}

// The caller must hold m_Mutex; locking here would deadlock, as SetVehiclePos already owns it.
// Each point adds one entry to m_Breadcrumbs and three floats to the vertex list, so the two must
// be changed together.
void WorldDisplay::AddBreadcrumbLocked(const Eigen::Vector3d& position)
{
    m_Breadcrumbs.push_back(position);
    const Eigen::Vector3f d = ToDisplay(position.x(), position.y(), position.z());
    m_BreadcrumbVertices.insert(m_BreadcrumbVertices.end(), {d.x(), d.y(), d.z()});
}

bool WorldDisplay::SetVehiclePos(const Dof& pose)
{
    const std::lock_guard lock(m_Mutex);
    // Pose and path point change under one lock, so a reader holding it sees the path end at the
    // current pose. The path grows with every call, even for an unchanged pose, until
    // ClearBreadcrumbs.
    m_Vehicle = pose;
    AddBreadcrumbLocked(pose.m_Pos);
    m_bUpdatePending = true;
    return true;
}

void WorldDisplay::ClearBreadcrumbs()
{
    const std::lock_guard lock(m_Mutex);
    m_Breadcrumbs.clear();
    m_BreadcrumbVertices.clear();
}

std::size_t WorldDisplay::BreadcrumbCount() const
{
    const std::lock_guard lock(m_Mutex);
    return m_Breadcrumbs.size();
}

std::vector<float> WorldDisplay::BreadcrumbVertices() const
{
    const std::lock_guard lock(m_Mutex);
    return m_BreadcrumbVertices;
}

Dof WorldDisplay::VehiclePose() const
{
    const std::lock_guard lock(m_Mutex);
    return m_Vehicle;
}

bool WorldDisplay::SetPingMap(const Eigen::MatrixXd& map)
{
    const std::lock_guard lock(m_Mutex);
    // Before AddBathymetry the held map is 0 x 0, so any non-empty map is turned away here.
    if (map.rows() != m_PingMap.rows() || map.cols() != m_PingMap.cols())
    {
        if (!m_bPingMapShapeLogged)
            LogWarningFmt("World viewer - ping map of {} x {} ignored: the sea-floor grid is {} x {}",
                          map.rows(), map.cols(), m_PingMap.rows(), m_PingMap.cols());
        m_bPingMapShapeLogged = true;
        // An ignored map still reports success, so the return value does not tell the caller
        // whether the map was taken.
        return true;
    }
    m_PingMap = map;
    // An empty map can pass the shape test while no sea floor is loaded, and maxCoeff must not be
    // called on an empty matrix.
    m_PingMapMax = map.size() > 0 ? static_cast<float>(map.maxCoeff()) : 1.0f;
    m_bUpdatePending = true;
    return true;
}

Eigen::MatrixXd WorldDisplay::PingMap() const
{
    const std::lock_guard lock(m_Mutex);
    return m_PingMap;
}

float WorldDisplay::PingMapMax() const
{
    const std::lock_guard lock(m_Mutex);
    return m_PingMapMax;
}

void WorldDisplay::ComputeTargetCells()
{
    m_TargetCells.clear();
    // The step is taken from the first two points, so both axes need at least two. The cell list
    // then stays empty, and TargetIntensity answers 1 for each target.
    if (m_GridX.size() < 2 || m_GridY.size() < 2)
        return;
    const double dx = static_cast<double>(m_GridX[1]) - m_GridX[0];
    const double dy = static_cast<double>(m_GridY[1]) - m_GridY[0];
    const auto cell = [](double offset, double step, std::size_t count)
    {
        // Truncation picks the cell: an offset of 7.5 with a step of 2 gives 3. Targets outside
        // the grid are clamped to its edge. NaN is replaced and the clamp done in double before
        // the cast, because converting NaN or an out-of-range value to int is undefined.
        const double c = std::trunc(offset / step);
        const double hi = static_cast<double>(count - 1);
        return static_cast<int>(std::isnan(c) ? 0.0 : std::clamp(c, 0.0, hi));
    };
    for (const Eigen::Vector3d& p : m_TargetPositions)
        m_TargetCells.push_back(
            {cell(p.x() - m_GridX[0], dx, m_GridX.size()), cell(p.y() - m_GridY[0], dy, m_GridY.size())});
}

// Takes m_Mutex itself, so it must not be called with the lock held. BuildIntensities sizes its
// output from the cell counts set here, so this has to run first.
std::vector<float> WorldDisplay::BuildBottomMesh()
{
    const auto nx = static_cast<unsigned>(m_GridX.size());
    const auto ny = static_cast<unsigned>(m_GridY.size());
    {
        const std::lock_guard lock(m_Mutex);
        // There is one cell fewer than points, and the count is also held within the ping map. A
        // grid of 5 x 4 points gives 4 x 3 cells, hence 72 vertices and 576 floats.
        m_CellsX = nx == 0 ? 0 : std::min(static_cast<unsigned>(m_PingMap.cols()), nx - 1);
        m_CellsY = ny == 0 ? 0 : std::min(static_cast<unsigned>(m_PingMap.rows()), ny - 1);
    }
    std::vector<float> mesh;
    mesh.reserve(static_cast<std::size_t>(m_CellsX) * m_CellsY * 6 * 8);
    // A single cell along an axis takes texture coordinate 0 there.
    const float su = m_CellsX > 1 ? 1.0f / static_cast<float>(m_CellsX - 1) : 0.0f;
    // Dividing by the cell count less one makes the coordinate run from exactly 0 in the first
    // cell to 1 in the last: 4 cells get 0, 1/3, 2/3 and 1. All six vertices of a cell share one
    // coordinate pair.
    const float sv = m_CellsY > 1 ? 1.0f / static_cast<float>(m_CellsY - 1) : 0.0f;
    for (unsigned i = 0; i < m_CellsY; ++i)
        for (unsigned j = 0; j < m_CellsX; ++j)
        {
            // The stride is nx, not m_CellsX, to match how CellNormals lays the normals out.
            const Eigen::Vector3f& n = m_BottomNormals[static_cast<std::size_t>(i) * nx + j];
            const float u = static_cast<float>(j) * su;
            const float v = static_cast<float>(i) * sv;
            for (const auto& [di, dj] : kCellCorners)
            {
                const unsigned a = i + di;
                const unsigned b = j + dj;
                const float depth = m_Depths(static_cast<Eigen::Index>(a), static_cast<Eigen::Index>(b));
                mesh.insert(mesh.end(), {m_GridX[b], -depth, -m_GridY[a], n.x(), n.y(), n.z(), u, v});
            }
        }
    return mesh;
}

// Works from the surface members alone and does not lock, so callers may hold m_Mutex. A grid
// without a full cell yields an empty mesh.
std::vector<float> WorldDisplay::BuildSurfaceMesh() const
{
    std::vector<float> mesh;
    const std::size_t nx = m_SurfaceX.size();
    const std::size_t ny = m_SurfaceY.size();
    if (nx < 2 || ny < 2)
        return mesh;
    mesh.reserve((nx - 1) * (ny - 1) * 6 * 6);
    for (std::size_t i = 0; i + 1 < ny; ++i)
        for (std::size_t j = 0; j + 1 < nx; ++j)
        {
            const Eigen::Vector3f& n = m_SurfaceNormals[i * nx + j];
            for (const auto& [di, dj] : kCellCorners)
            {
                const std::size_t a = i + di;
                const std::size_t b = j + dj;
                const float h = m_Heights(static_cast<Eigen::Index>(a), static_cast<Eigen::Index>(b));
                mesh.insert(mesh.end(), {m_SurfaceX[b], -h, -m_SurfaceY[a], n.x(), n.y(), n.z()});
            }
        }
    return mesh;
}

namespace
{
// The divisor of the ping map: its maximum, or 1 when that is not positive and finite.
double PingMapDivisor(float maximum)
{
    // An all-zero map is divided by 1 and gives intensities of 0, where dividing by its maximum
    // would give NaN.
    return std::isfinite(maximum) && maximum > 0.0f ? static_cast<double>(maximum) : 1.0;
}
} // namespace

std::vector<float> WorldDisplay::BuildIntensities(const Eigen::MatrixXd& pingMap, float maximum) const
{
    std::vector<float> out(static_cast<std::size_t>(m_CellsX) * m_CellsY * 6, 1.0f);
    // The corner offsets reach one row and column past the cell index, so 3 cells need 4 map rows.
    // A smaller map leaves the intensities at 1 instead of being read out of bounds.
    if (!m_bShowBeamPattern || pingMap.rows() < static_cast<Eigen::Index>(m_CellsY) + 1 ||
        pingMap.cols() < static_cast<Eigen::Index>(m_CellsX) + 1)
        return out;
    const double divisor = PingMapDivisor(maximum);
    // Cells and corners are walked in the same order as in BuildBottomMesh, so value k belongs to
    // vertex k; changing one loop means changing the other. A map value of 0.5 with a maximum of 2
    // gives 0.25. Results are not clamped, so negative map values stay negative.
    std::size_t k = 0;
    for (unsigned i = 0; i < m_CellsY; ++i)
        for (unsigned j = 0; j < m_CellsX; ++j)
            for (const auto& [di, dj] : kCellCorners)
                out[k++] = static_cast<float>(pingMap(i + di, j + dj) / divisor);
    return out;
}

float WorldDisplay::TargetIntensity(std::size_t target, const Eigen::MatrixXd& pingMap, float maximum) const
{
    if (!m_bShowBeamPattern || target >= m_TargetCells.size())
        return 1.0f;
    // Cells are stored column first, while the matrix is indexed row first.
    const auto [col, row] = m_TargetCells[target];
    if (row >= pingMap.rows() || col >= pingMap.cols())
        return 1.0f;
    return static_cast<float>(pingMap(row, col) / PingMapDivisor(maximum));
}

std::array<float, 16> WorldDisplay::GenVehicleTransform() const
{
    Dof pose;
    {
        const std::lock_guard lock(m_Mutex);
        // Copying the pose lets the matrix work run without the lock. The caller must not already
        // hold m_Mutex.
        pose = m_Vehicle;
    }
    const Eigen::Matrix3d t = CoordConvMat(Eigen::Matrix3d(Eigen::Matrix3d::Identity()));
    // Since T is its own inverse, T R T is the same rotation expressed in display axes. The two
    // reflections cancel, so the result is still a proper rotation; it applies to model vertices
    // already given in display axes.
    const Eigen::Matrix3d r = t * math::RotationMatrix3DOF(pose.m_Roll, pose.m_Pitch, pose.m_Yaw) * t;
    std::array<float, 16> m{};
    // Column-major storage puts row rr of column c at c * 4 + rr, so row 1 of column 2 lands at
    // index 9. Elements 3, 7 and 11 keep the zeros from the initialiser.
    for (int c = 0; c < 3; ++c)
        for (int rr = 0; rr < 3; ++rr)
            m[static_cast<std::size_t>(c * 4 + rr)] = static_cast<float>(r(rr, c));
    const Eigen::Vector3f d = ToDisplay(pose.m_Pos.x(), pose.m_Pos.y(), pose.m_Pos.z());
    // The fourth column holds the translation: a vehicle at world (10, 20, 5) is placed at (10,
    // -5, -20).
    m[12] = d.x();
    m[13] = d.y();
    m[14] = d.z();
    m[15] = 1.0f;
    return m;
}

} // namespace talv::gl
