/*
 * Holds a target's facets, pose and echo switches and makes them ready for scattering and ray
 * tests. The facets as supplied are kept apart from the scattering lists, which may hold split
 * pieces, and views of pointers over the scattering lists must be refilled when those lists
 * change. Many setters mark the target dirty; Init then reruns the mesh step, the optional
 * recentring and the bounding radius before it refreshes depth, orientation, diffuse phases and
 * occlusion. Facets stay in the target's own axes, and world rays are brought into them. Set
 * angles, subdivision and facet size before adding facets, since rotating and splitting happen
 * during the add, and call Init before tracing.
 */
#include "targets/Target.h"

#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "environment/Bathymetry.h"
#include "environment/Environment.h"
#include "numerics/PhysicalRanges.h"
#include "numerics/Random.h"
#include "numerics/Rotations.h"
#include "propagation/Occlusion.h"
#include "targets/Geometry.h"
#include "targets/Subdivision.h"
#include "viewer/DisplayTarget.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace talv::targets
{

namespace
{

// Lists longer than this have their scatterer view filled by an OpenMP team.
constexpr std::int64_t kParallelViewSize = 1 << 18;

// Entry i of the view points at facet i of the list.
template <typename T> void PointAt(std::vector<T>& facets, std::vector<Scatterer*>& view)
{
    // The view holds raw addresses into the vector's storage, and growing the vector can move that
    // storage. The functions below that grow a list therefore refill the whole view, not just the
    // new entries.
    view.resize(facets.size());
    for (std::size_t i = 0; i < facets.size(); ++i)
        view[i] = &facets[i];
}

template <typename T>
void ResizeWithView(std::vector<T>& facets, std::vector<Scatterer*>& view, std::size_t n)
{
    // Shrinking drops the tail and growing appends default facets; the view is refilled after the
    // resize because the old addresses may be gone.
    facets.resize(n);
    PointAt(facets, view);
}

} // namespace

// Both directions start from the same matrix and keep it until InitOrientation builds them from
// the angles.
Target::Target() : m_TargetToWorld(math::MatrixNegateZ()), m_WorldToTarget(math::MatrixNegateZ()) {}

Target::~Target() = default;

// Being dirty makes the next Init run the mesh step and measure the bounding radius again.
bool Target::SetUseTris(bool on)
{
    m_bUseTris = on;
    Dirty();
    return true;
}

bool Target::SetUseRects(bool on)
{
    m_bUseRects = on;
    Dirty();
    return true;
}

bool Target::SetUsePoints(bool on)
{
    m_bUsePoints = on;
    Dirty();
    return true;
}

bool Target::SetUseEdges(bool on)
{
    m_bUseEdges = on;
    Dirty();
    return true;
}

// The flag is read while facets are being added, so the lists already filled are not split or
// merged by this call.
bool Target::SetUseSubdivide(bool on)
{
    m_bUseSubdivide = on;
    Dirty();
    return true;
}

// Does not mark the target dirty: Init reads this flag on every call, outside the block that
// depends on the dirty state.
bool Target::SetUseOcclusion(bool on)
{
    m_bUseOcclusion = on;
    return true;
}

bool Target::SetUseShadow(bool on)
{
    m_bUseShadow = on;
    return true;
}

bool Target::SetUseSpecular(bool on)
{
    m_bUseSpecular = on;
    return true;
}

// Takes full effect at the next Init, which sizes and fills the phase list only while this flag is
// on.
bool Target::SetUseDiffuse(bool on)
{
    m_bUseDiffuse = on;
    return true;
}

// Read by InitDiffusePhase, so phases already drawn stay in place until Init runs again.
bool Target::SetDiffuseRandomPhase(bool on)
{
    m_bDiffuseRandomPhase = on;
    return true;
}

bool Target::SetDiffuseType(eDiffuseType type)
{
    m_DiffuseType = type;
    return true;
}

std::string Target::KeyNote(const char* key) const
{
    // Without a key prefix the message gets no note. The talv:: qualifier is needed because this
    // member hides the free function of the same name.
    return m_KeyPrefix.empty() ? std::string() : talv::KeyNote(m_KeyPrefix + key);
}

bool Target::SetDiffuseRadius(double radius)
{
    // Written as a negated comparison so that NaN, which fails every comparison, is refused too;
    // the second test refuses infinity. Zero is accepted.
    if (!(radius >= 0.0) || !std::isfinite(radius))
    {
        LogErrorFmt("Target - Diffuse radius must be ≥0 ({} provided){}", radius, KeyNote("diffuse_radius"));
        return false;
    }
    m_DiffuseRadius = radius;
    return true;
}

bool Target::SetSubdivideSize(const Length& size)
{
    // Zero is refused here, unlike for the diffuse radius: halving an edge would never bring it
    // down to a threshold of zero.
    if (!(size.m() > 0.0) || !std::isfinite(size.m()))
    {
        LogErrorFmt("Target - Attempted to set out of range subdivision value ({} m given; above 0 m){}",
                    size.m(), KeyNote("maxfacetsize"));
        return false;
    }
    m_SubdivideSize = size.m();
    Dirty();
    return true;
}

bool Target::SetScaleEcho(double dB)
{
    // Only attenuation is accepted: 0 dB and -6 dB pass, while +3 dB, NaN and minus infinity leave
    // the old value in place.
    if (!(dB <= 0.0) || !std::isfinite(dB))
    {
        LogWarningFmt("Target - Attempted to set out of range echo value ({} dB)", dB);
        return false;
    }
    m_ScaleEcho = dB;
    return true;
}

bool Target::SetColor(const gui::mRGBA& color)
{
    for (const float c : {color.r, color.g, color.b, color.a})
    {
        // The negated form also catches NaN. All four channels are checked before the assignment,
        // so a refused colour leaves the old one whole.
        if (!(c >= 0.0f && c <= 1.0f))
        {
            LogWarningFmt("Target color specified is invalid");
            return false;
        }
    }
    m_Color = color;
    return true;
}

bool Target::SetTime(const Time& t)
{
    m_Time = t;
    return true;
}

bool Target::SetEnvironment(std::shared_ptr<Environment> environment)
{
    if (!environment)
    {
        LogErrorFmt("Target - Null pointer passed as environment");
        return false;
    }
    m_Environment = std::move(environment);
    return true;
}

bool Target::SetOcclusion(std::shared_ptr<IOcclusion> occlusion)
{
    if (!occlusion)
    {
        LogErrorFmt("Target - Null pointer passed as occlusion checker");
        return false;
    }
    m_Occlusion = std::move(occlusion);
    return true;
}

// Null is accepted here, unlike for the environment and the occlusion checker, and removes the
// current object.
bool Target::SetBuried(std::shared_ptr<BottomPenetration> buried)
{
    m_Buried = std::move(buried);
    return true;
}

bool Target::CopyProperties(Target*)
{
    LogErrorFmt("Target - Copy properties not implemented");
    return false;
}

// The position is kept as given together with its z reference, and the world position is derived
// from the pair. Position therefore returns the z that was set, WorldPosition the converted one.
bool Target::SetPosition(const Eigen::Vector3d& position, eZOrigin zRef)
{
    m_Position = position;
    m_ZRef = zRef;
    UpdateDepth();
    return true;
}

bool Target::Position(Eigen::Vector3d& position, eZOrigin& zRef) const
{
    position = m_Position;
    zRef = m_ZRef;
    return true;
}

bool Target::Position(SPoint& position, eZOrigin& zRef) const
{
    position = SPoint{m_Position.x(), m_Position.y(), m_Position.z()};
    zRef = m_ZRef;
    return true;
}

// Not const, because each call derives the position again from the current depth. The result
// refers to the member, so later updates show through it.
const Eigen::Vector3d& Target::WorldPosition()
{
    UpdateDepth();
    return m_WorldPosition;
}

double Target::WaterDepthAt(double x, double y) const
{
    double z = 0.0;
    // Bathymetry comes first, but a lookup that succeeds with a NaN or infinite depth is passed
    // over in favour of the environment. With neither source the last stored depth is returned.
    if (m_Bathymetry && m_Bathymetry->Z(x, y, z, eReverbInterp::Bilinear) && std::isfinite(z))
        return z;
    if (m_Environment)
        return m_Environment->WaterDepth(x, y);
    return m_WaterDepth;
}

void Target::UpdateDepth()
{
    if (m_ZRef != eZOrigin::Surface)
    {
        // Looked up under the horizontal position held before this update.
        if (m_Environment || m_Bathymetry)
            m_WaterDepth = WaterDepthAt(m_WorldPosition.x(), m_WorldPosition.y());
        else
            LogErrorFmt("Target - Environment is not set");
    }
    m_WorldPosition = m_Position;
    // For this reference z counts upwards from the bottom while world z is a depth: in 50 m of
    // water a z of 2 gives 50 - 2 = 48. Other references pass z through unchanged.
    if (m_ZRef == eZOrigin::Bottom)
        m_WorldPosition.z() = m_WaterDepth - m_Position.z();
}

// Stores the angles only; the matrices used by the transforms follow when InitOrientation runs in
// Init.
bool Target::SetRotations(const Angle& roll, const Angle& pitch, const Angle& yaw)
{
    m_Roll = roll;
    m_Pitch = pitch;
    m_Yaw = yaw;
    Dirty();
    return true;
}

bool Target::SetRoll(const Angle& roll)
{
    m_Roll = roll;
    Dirty();
    return true;
}

bool Target::SetPitch(const Angle& pitch)
{
    m_Pitch = pitch;
    Dirty();
    return true;
}

bool Target::SetYaw(const Angle& yaw)
{
    m_Yaw = yaw;
    Dirty();
    return true;
}

void Target::InitOrientation()
{
    m_TargetToWorld = math::RotationMatrixToWorld(m_Roll, m_Pitch, m_Yaw);
    // The transpose of a rotation matrix is its inverse, so the two members must always be set as
    // a pair or a round trip would not return to its start.
    m_WorldToTarget = m_TargetToWorld.transpose();
}

Eigen::Vector3d Target::TargetToWorldPosition(const Eigen::Vector3d& p) const
{
    // Uses the stored world position without refreshing the depth, which keeps the method const.
    return m_TargetToWorld * p + m_WorldPosition;
}

void Target::TargetToWorldPosition(const Eigen::Vector3d& p, Eigen::Vector3d& out) const
{
    out = TargetToWorldPosition(p);
}

Eigen::Vector3d Target::WorldToTargetPosition(const Eigen::Vector3d& p) const
{
    // Exact reverse of the forward transform: the offset is removed first, while the point is
    // still in world axes, and the rotation is undone after that.
    return m_WorldToTarget * (p - m_WorldPosition);
}

void Target::WorldToTargetPosition(const Eigen::Vector3d& p, Eigen::Vector3d& out) const
{
    out = WorldToTargetPosition(p);
}

Eigen::Vector3d Target::TargetToWorldDirection(const Eigen::Vector3d& d) const
{
    // Directions are turned but not shifted, so the target's position has no part in them.
    return m_TargetToWorld * d;
}

void Target::TargetToWorldDirection(const Eigen::Vector3d& d, Eigen::Vector3d& out) const
{
    out = TargetToWorldDirection(d);
}

Eigen::Vector3d Target::WorldToTargetDirection(const Eigen::Vector3d& d) const
{
    return m_WorldToTarget * d;
}

void Target::WorldToTargetDirection(const Eigen::Vector3d& d, Eigen::Vector3d& out) const
{
    out = WorldToTargetDirection(d);
}

Ray Target::TargetToWorldRay(const Ray& ray) const
{
    return Ray(TargetToWorldPosition(ray.m_Origin), TargetToWorldDirection(ray.m_Direction));
}

void Target::TargetToWorldRay(const Ray& ray, Ray& out) const
{
    out = TargetToWorldRay(ray);
}

// Rotation and shift keep lengths, so a ray parameter found on the local ray marks the same point
// on the world ray. Intersect relies on this when it hands t back unconverted.
Ray Target::WorldToTargetRay(const Ray& ray) const
{
    return Ray(WorldToTargetPosition(ray.m_Origin), WorldToTargetDirection(ray.m_Direction));
}

void Target::WorldToTargetRay(const Ray& ray, Ray& out) const
{
    out = WorldToTargetRay(ray);
}

// Resizes the scattering list and its view; the supplied list is not touched.
void Target::CreateTriangles(std::size_t n)
{
    ResizeWithView(m_Triangles, m_TriScatterers, n);
}

void Target::CreateRectangles(std::size_t n)
{
    ResizeWithView(m_Rectangles, m_RectScatterers, n);
}

void Target::CreatePoints(std::size_t n)
{
    ResizeWithView(m_Points, m_PointScatterers, n);
}

void Target::CreateEdges(std::size_t n)
{
    ResizeWithView(m_Edges, m_EdgeScatterers, n);
}

// With rotation on init the angles are worked into the vertices as they are added, so they must be
// set beforehand. Init later zeroes the angles, which keeps the matrices from applying them as
// well.
void Target::RotateOnAdd(std::vector<Triangle>& triangles) const
{
    if (!m_bRotationsOnInit)
        return;
    const Eigen::Matrix3d r = math::RotationMatrix3DOF(m_Roll, m_Pitch, m_Yaw);
    for (Triangle& t : triangles)
        t.SetVertices(r * t.P1(), r * t.P2(), r * t.P3());
}

void Target::RotateOnAdd(std::vector<Rectangle>& rectangles) const
{
    if (!m_bRotationsOnInit)
        return;
    // Rectangles turn like triangles: centre and edge vectors by the same rotation.
    const Eigen::Matrix3d r = math::RotationMatrix3DOF(m_Roll, m_Pitch, m_Yaw);
    for (Rectangle& rect : rectangles)
        rect.SetData(r * rect.Center(), r * rect.V1(), r * rect.V2());
}

void Target::RebuildTriangleViews()
{
    const std::int64_t n = std::int64_t(m_Triangles.size());
    // Sized before the loop, so that each thread writes only to its own existing slots and needs
    // no locking.
    m_TriScatterers.resize(m_Triangles.size());
    // A team only pays for itself on long lists: a parallel region costs more than setting a few
    // thousand pointers, and far more when the machine is busy.
#pragma omp parallel for schedule(static) if (n > kParallelViewSize)
    for (std::int64_t i = 0; i < n; ++i)
        m_TriScatterers[std::size_t(i)] = &m_Triangles[std::size_t(i)];
}

// Brings the supplied triangles from index first on into the scattering list, split or as they
// are. Earlier triangles are already there and would be counted twice if the range began at 0.
// False means the facet bound stopped the split.
bool Target::FillScatteringTriangles(std::size_t first)
{
    bool filled = true;
    if (m_bUseSubdivide && m_Name != "Linear")
    {
        const Subdivision rule(m_SubdivideSize, true);
        // Room for every piece at once: a list grown piece by piece would hold its old and new storage
        // together at each step, half again beyond what the set-up counts for it.
        std::uint64_t pieces = 0;
        // With a size of 0.1 m, a longest edge of 0.35 m needs two halvings (0.175, 0.0875) and
        // counts as 16 pieces. The sum stops once it passes the bound, since the reservation is
        // capped there anyway.
        for (std::size_t i = first; i < m_TrianglesSupplied.size() && pieces <= kMaxSubdividedFacets; ++i)
            pieces += rule.Pieces(m_TrianglesSupplied[i].MaxEdgeLength());
        m_Triangles.reserve(m_Triangles.size() + std::size_t(std::min(pieces, kMaxSubdividedFacets)));
        filled = rule.AddAll(m_TrianglesSupplied, first, m_Triangles);
        LogEntryFmt("Target - # triangles: before subdivision = {} | after = {}",
                    NumberWithCommas(m_TrianglesSupplied.size()), NumberWithCommas(m_Triangles.size()));
    }
    else
    {
        m_Triangles.insert(m_Triangles.end(), m_TrianglesSupplied.begin() + std::ptrdiff_t(first),
                           m_TrianglesSupplied.end());
    }
    // Done even when the split stopped early: the list then holds the pieces added so far, and its
    // storage may have moved.
    RebuildTriangleViews();
    Dirty();
    return filled;
}

bool Target::AddTriangles(const std::vector<Triangle>& triangles)
{
    if (triangles.empty())
        LogWarningFmt("Target - Setting triangle list to 0 size");
    std::vector<Triangle> copy(triangles);
    RotateOnAdd(copy);
    // Taken before the insert, so it is the index of the first new triangle: with 10 held and 5
    // added, filling starts at 10.
    const std::size_t first = m_TrianglesSupplied.size();
    m_TrianglesSupplied.insert(m_TrianglesSupplied.end(), copy.begin(), copy.end());
    return FillScatteringTriangles(first);
}

bool Target::SetTriangles(const std::vector<Triangle>& triangles)
{
    // Both lists are emptied before the argument is read, so the argument must not be one of them.
    // RecenterTarget passes a separate copy.
    m_Triangles.clear();
    m_TrianglesSupplied.clear();
    return AddTriangles(triangles);
}

bool Target::SetTrianglesOwn(std::vector<Triangle>&& triangles)
{
    m_Triangles.clear();
    m_TrianglesSupplied.clear();
    if (triangles.empty())
        LogWarningFmt("Target - Setting triangle list to 0 size");
    // Takes over the caller's storage instead of copying it, which spares a second full list for
    // large meshes. The clear after it gives the caller a vector that is certainly empty, as a
    // moved-from one is only valid but unspecified.
    m_TrianglesSupplied = std::move(triangles);
    triangles.clear();
    if (m_bRotationsOnInit)
    {
        LogWarningFmt("Target {} using rotations on init", m_Name);
        RotateOnAdd(m_TrianglesSupplied);
    }
    return FillScatteringTriangles(0);
}

bool Target::AddRectangles(const std::vector<Rectangle>& rectangles)
{
    if (rectangles.empty())
        LogWarningFmt("Target - Setting rectangle list to 0 size");
    std::vector<Rectangle> copy(rectangles);
    RotateOnAdd(copy);
    m_RectanglesSupplied.insert(m_RectanglesSupplied.end(), copy.begin(), copy.end());
    bool filled = true;
    if (m_bUseSubdivide)
    {
        const Subdivision rule(m_SubdivideSize, true);
        // Only the new rectangles in copy are split, hence index 0; the pieces are appended behind
        // those of earlier calls.
        filled = rule.AddAll(copy, 0, m_Rectangles);
        LogEntryFmt("Target - # rectangles before subdivision = {}, after = {}", m_RectanglesSupplied.size(),
                    m_Rectangles.size());
    }
    else
    {
        m_Rectangles.insert(m_Rectangles.end(), copy.begin(), copy.end());
    }
    PointAt(m_Rectangles, m_RectScatterers);
    Dirty();
    return filled;
}

bool Target::SetRectangles(const std::vector<Rectangle>& rectangles)
{
    m_Rectangles.clear();
    m_RectanglesSupplied.clear();
    return AddRectangles(rectangles);
}

bool Target::AddPoints(const std::vector<Point>& points)
{
    if (points.empty())
        LogWarningFmt("Target - Setting points list to 0 size");
    // Points have no supplied list and are not split, so this one list serves every use.
    m_Points.insert(m_Points.end(), points.begin(), points.end());
    PointAt(m_Points, m_PointScatterers);
    Dirty();
    return true;
}

bool Target::SetPoints(const std::vector<Point>& points)
{
    m_Points.clear();
    return AddPoints(points);
}

bool Target::SetEdges(const std::vector<Edge>& edges)
{
    if (edges.empty())
        LogWarningFmt("Target - Setting edges list to 0 size");
    m_Edges = edges;
    PointAt(m_Edges, m_EdgeScatterers);
    Dirty();
    return true;
}

// Lists and views are emptied together, since a view left filled would point at destroyed facets.
void Target::DeleteAllScatterers()
{
    m_Rectangles.clear();
    m_Triangles.clear();
    m_Points.clear();
    m_Edges.clear();
    m_RectScatterers.clear();
    m_TriScatterers.clear();
    m_PointScatterers.clear();
    m_EdgeScatterers.clear();
}

bool Target::Limits(double& xmin, double& xmax, double& ymin, double& ymax, double& zmin, double& zmax) const
{
    constexpr double big = std::numeric_limits<double>::max();
    // The box starts inverted, minimum at the largest double and maximum at its negative, so the
    // first real coordinate replaces the start value. Without any facet to measure, callers must
    // be ready for limits that are still inverted.
    xmin = ymin = zmin = big;
    xmax = ymax = zmax = -big;
    auto merge = [&](const auto& list)
    {
        double l[6] = {big, -big, big, -big, big, -big};
        GetLimits(list, l[0], l[1], l[2], l[3], l[4], l[5]);
        xmin = std::min(xmin, l[0]);
        xmax = std::max(xmax, l[1]);
        ymin = std::min(ymin, l[2]);
        ymax = std::max(ymax, l[3]);
        zmin = std::min(zmin, l[4]);
        zmax = std::max(zmax, l[5]);
    };
    merge(m_Edges);
    merge(m_Points);
    merge(m_Rectangles);
    merge(m_Triangles);
    return true;
}

double Target::BoundingSphereRadius()
{
    // The stored radius counts only while the target is clean. While it is dirty each call walks
    // all the lists again, and the flag is left for Init to clear.
    if (!m_bDirty)
        return m_BoundingRadius;
    double l[6];
    Limits(l[0], l[1], l[2], l[3], l[4], l[5]);
    double radius = 0.0;
    for (const double v : l)
        radius = std::max(radius, std::abs(v));
    m_BoundingRadius = radius;
    return radius;
}

// Tests the supplied facets, which are fewer than the split pieces and cover the same surface. The
// t returned belongs to the first hit in list order, triangles before rectangles, and not
// necessarily to the nearest one. On a miss t is -1.
bool Target::Intersect(const Ray& ray, double& t)
{
    const Ray local = WorldToTargetRay(ray);
    t = -1.0;
    if (IntersectSphere(local, BoundingSphereRadius()) == -1.0)
        return false;
    if (m_bUseTris)
    {
        for (const Triangle& tri : m_TrianglesSupplied)
        {
            const double hit = tri.Intersects(local);
            // Strictly positive, so both the -1 of a miss and a facet touching the ray's origin
            // are passed over.
            if (hit > 0.0)
            {
                t = hit;
                return true;
            }
        }
    }
    if (m_bUseRects)
    {
        for (const Rectangle& rect : m_RectanglesSupplied)
        {
            const double hit = rect.Intersects(local);
            if (hit > 0.0)
            {
                t = hit;
                return true;
            }
        }
    }
    return false;
}

// The sphere sits at the target's world position, which is the origin of the local axes. The
// radius is the caller's, so no bounding radius is measured and the method can be const.
bool Target::IntersectCentredSphere(const Ray& worldRay, double radius, double& t) const
{
    const Ray local(WorldToTargetPosition(worldRay.m_Origin), WorldToTargetDirection(worldRay.m_Direction));
    t = IntersectSphere(local, radius);
    return t != -1.0;
}

// Diffuse echo goes off along with the facet kinds, so a later Init draws no phases; the specular,
// shadow and occlusion switches keep their state.
void Target::UsePointsOnly()
{
    m_bUseTris = false;
    m_bUseRects = false;
    m_bUseEdges = false;
    m_bUsePoints = true;
    m_bUseDiffuse = false;
}

bool Target::Init()
{
    if (m_bDirty)
    {
        // Leaves before Clean, so a failed target stays dirty and the next Init tries the mesh
        // again.
        if (!InitMesh())
            return false;
        if (m_bRecenterOnInit)
        {
            RecenterTarget(this);
            // The recentred lists mark the target dirty again: the radius below is theirs.
            Dirty();
        }
        // Called for the value it stores. It has to run while the target is still dirty, as a
        // clean target would get the old radius back.
        BoundingSphereRadius();
    }
    if (m_ZRef != eZOrigin::Surface)
    {
        if (m_Environment || m_Bathymetry)
        {
            m_WaterDepth = WaterDepthAt(m_WorldPosition.x(), m_WorldPosition.y());
            UpdateDepth();
        }
        else
        {
            // Missing depth data does not fail Init; the target goes on with the world position it
            // already has.
            LogWarningFmt("Target - Depth information not updated");
        }
    }
    if (m_bRotationsOnInit)
    {
        Dirty();
        // Must come before InitOrientation, which would otherwise build matrices that turn facets
        // already rotated when they were added.
        m_Roll = Angle(0.0);
        m_Pitch = Angle(0.0);
        m_Yaw = Angle(0.0);
    }
    InitOrientation();
    // Runs after the mesh step and recentring because the number of phases follows the final list
    // sizes.
    if (m_bUseDiffuse)
        InitDiffusePhase();
    if (m_bUseOcclusion)
    {
        if (m_Occlusion)
        {
            // The offset is copied here, so a checker set after Init passes on its offset only at
            // the next Init.
            m_RayOffset = m_Occlusion->TargetRayOffset();
        }
        else
        {
            LogEntryFmt("Target occlusion set to default of none");
            // The switch stays off afterwards: supplying a checker later is not enough,
            // SetUseOcclusion must be called again too.
            m_bUseOcclusion = false;
        }
    }
    // Comes last because steps above mark the target dirty themselves.
    Clean();
    return true;
}

void Target::SetRecenterOnInit(bool on)
{
    // Only the change from off to on calls for new work. Switching off does not move facets back
    // that were already shifted.
    if (on && !m_bRecenterOnInit)
        Dirty();
    m_bRecenterOnInit = on;
}

void Target::InitDiffusePhase()
{
    // One phase per facet index, shared by triangle i and rectangle i: 100 triangles and 40
    // rectangles need 100 entries, not 140.
    const std::size_t n = std::max(m_Rectangles.size(), m_Triangles.size());
    m_DiffusePhase.resize(n);
    if (!m_bDiffuseRandomPhase)
    {
        // Written out explicitly because resize keeps existing entries, which may be random phases
        // from an earlier Init.
        std::fill(m_DiffusePhase.begin(), m_DiffusePhase.end(), 0.0);
        return;
    }
    Random rng;
    rng.SetUniformParams(0.0, 2.0 * std::numbers::pi);
    for (double& phase : m_DiffusePhase)
        phase = rng.GetUniform();
}

// Draws the supplied facets rather than their split pieces, in target axes, with the attitude
// passed separately. The attitude shown is thus the one from the last InitOrientation.
bool Target::Display(std::shared_ptr<IDisplayTarget> display)
{
    if (!display)
    {
        LogErrorFmt("Target - Null pointer passed as display");
        return false;
    }
    display->Clear();
    display->SetName(m_Name);
    display->SetColor(m_Color);
    display->InitGeometry(m_Points);
    display->InitGeometry(m_RectanglesSupplied);
    display->InitGeometry(m_TrianglesSupplied);
    display->SetRotation(m_TargetToWorld);
    display->ShowLoop();
    display->Shutdown();
    return true;
}

bool RecenterTarget(Target* target)
{
    if (target == nullptr)
    {
        LogErrorFmt("Recenter target was passed a null pointer");
        return false;
    }
    // Taken once, by value, before any list changes, and from the triangles alone. Every kind of
    // scatterer moves by this same vector, which keeps their relative places: with c = (2, 0, 0) a
    // vertex at (3, 0, 0) goes to (1, 0, 0). The target's position is not adjusted, so it then
    // marks where c was.
    const Eigen::Vector3d c = GetCentroidArea(target->Triangles(true));
    if (!target->Triangles(true).empty())
    {
        std::vector<Triangle> copy(target->Triangles(true));
        for (Triangle& t : copy)
            t.SetVertices(t.P1() - c, t.P2() - c, t.P3() - c);
        // The setter fills the scattering list and view again, and fails if the pieces pass the
        // facet bound. The remaining kinds are then left unshifted.
        if (!target->SetTriangles(copy))
            return false;
    }
    if (!target->Rectangles(true).empty())
    {
        std::vector<Rectangle> copy(target->Rectangles(true));
        // A shift changes the centre only; the edge vectors are differences between corners and
        // stay the same.
        for (Rectangle& r : copy)
            r.SetData(r.Center() - c, r.V1(), r.V2());
        if (!target->SetRectangles(copy))
            return false;
    }
    if (!target->Points().empty())
    {
        std::vector<Point> copy(target->Points());
        for (Point& p : copy)
            p.SetCenter(p.Center() - c);
        target->SetPoints(copy);
    }
    if (!target->Edges().empty())
    {
        std::vector<Edge> copy(target->Edges());
        for (Edge& e : copy)
            e.SetCenter(e.Center() - c);
        target->SetEdges(copy);
    }
    return true;
}

bool RecenterTarget(const std::shared_ptr<Target>& target)
{
    return RecenterTarget(target.get());
}

} // namespace talv::targets
