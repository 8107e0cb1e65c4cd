#pragma once

// A target: a placed, oriented collection of facets (triangles, rectangles, points, edges) held in
// the target's own frame (z up). A point p of that frame lies at M p + W in the world (z down), M
// built from roll, pitch and yaw (z flipped) and W the world position. Each kind only builds its mesh
// (InitMesh) and may answer Intersect analytically; everything else lives here.

#include "numerics/PhysicalTypes.h"
#include "numerics/Ray.h"
#include "targets/Edge.h"
#include "targets/Point.h"
#include "targets/Rectangle.h"
#include "targets/TargetEcho.h"
#include "targets/Triangle.h"
#include "viewer/Colors.h"

#include <Eigen/Core>

#include <complex>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace talv
{

class Bathymetry;
class BottomPenetration;
class Eigenrays;
class Environment;
class IOcclusion;
class Platform;

// What the z of a target's position is measured from: a depth below the sea surface, or a height
// above the sea floor.
enum class eZOrigin : std::int32_t
{
    Surface = 0,
    Bottom = 1
};

// A plain position record, metres.
struct SPoint
{
    double x{0.0};
    double y{0.0};
    double z{0.0};
};

} // namespace talv

namespace talv::targets
{

class IDisplayTarget;

class Target
{
public:
    Target();
    virtual ~Target();
    // The scatterer lists point into the facet lists: a target is not copied.
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    virtual bool Moving() const { return false; }
    virtual std::uint32_t NumTris() const { return std::uint32_t(m_TriScatterers.size()); }
    virtual std::string Name() const { return m_Name; }
    // The name the configuration gives the target (its group under "targets"); empty for a target
    // made otherwise. Name() is the kind.
    void SetConfigName(std::string name) { m_ConfigName = std::move(name); }
    const std::string& ConfigName() const { return m_ConfigName; }
    // The group of keys the target is read from ("targets.<name>."), named after a refused value; empty
    // for a target made otherwise.
    void SetKeyPrefix(std::string prefix) { m_KeyPrefix = std::move(prefix); }
    // Hands the supplied geometry, name, colour and orientation to the display and shows it; false with
    // an error for a missing display.
    virtual bool Display(std::shared_ptr<IDisplayTarget> display);
    // Extents in the target frame of all four scattering lists, whatever the use switches.
    virtual bool Limits(double& xmin, double& xmax, double& ymin, double& ymax, double& zmin,
                        double& zmax) const;
    // The largest distance of the extents' box faces from the origin; recomputed only while dirty.
    virtual double BoundingSphereRadius();
    // First supplied facet (in list order, triangles then rectangles) hit by a world ray; t = -1 when
    // none is.
    virtual bool Intersect(const Ray& ray, double& t);
    // Builds the kind's facets.
    virtual bool InitMesh() = 0;

    // Switches; those that change the mesh mark the target dirty.
    bool SetUseTris(bool on);
    bool UseTris() const { return m_bUseTris; }
    bool SetUseRects(bool on);
    bool UseRects() const { return m_bUseRects; }
    bool SetUsePoints(bool on);
    bool UsePoints() const { return m_bUsePoints; }
    bool SetUseEdges(bool on);
    bool UseEdges() const { return m_bUseEdges; }
    bool SetUseSubdivide(bool on);
    bool UseSubdivide() const { return m_bUseSubdivide; }
    bool SetUseOcclusion(bool on);
    bool UseOcclusion() const { return m_bUseOcclusion; }
    bool SetUseShadow(bool on);
    bool UseShadow() const { return m_bUseShadow; }
    bool SetUseSpecular(bool on);
    bool UseSpecular() const { return m_bUseSpecular; }
    bool SetUseDiffuse(bool on);
    bool UseDiffuse() const { return m_bUseDiffuse; }
    bool SetDiffuseRandomPhase(bool on);
    bool DiffuseRandomPhase() const { return m_bDiffuseRandomPhase; }
    // Apply roll, pitch and yaw to the vertices as they are added instead of to the placement.
    void UseRotationsOnInit(bool on) { m_bRotationsOnInit = on; }
    bool RotationsOnInit() const { return m_bRotationsOnInit; }

    bool SetDiffuseType(eDiffuseType type);
    eDiffuseType DiffuseType() const { return m_DiffuseType; }
    // Refuses a negative radius.
    bool SetDiffuseRadius(double radius);
    double DiffuseRadius() const { return m_DiffuseRadius; }
    // Refuses a size that is not positive and finite.
    bool SetSubdivideSize(const Length& size);
    double SubdivideSize() const { return m_SubdivideSize; }
    // Refuses a scale above 0 dB.
    bool SetScaleEcho(double dB);
    double ScaleEcho() const { return m_ScaleEcho; }
    // Refuses a component outside [0, 1].
    bool SetColor(const gui::mRGBA& color);
    gui::mRGBA Color() const { return m_Color; }
    bool SetTime(const Time& t);
    Time GetTime() const { return m_Time; }

    bool SetEnvironment(std::shared_ptr<Environment> environment);
    bool SetOcclusion(std::shared_ptr<IOcclusion> occlusion);
    bool SetBuried(std::shared_ptr<BottomPenetration> buried);
    // The sea-floor height field; when present the water depth under the target comes from it (flat
    // environment depth outside its grid or without one). A null pointer removes it.
    void SetBathymetry(std::shared_ptr<Bathymetry> bathymetry) { m_Bathymetry = std::move(bathymetry); }
    const std::shared_ptr<Bathymetry>& GetBathymetry() const { return m_Bathymetry; }
    // Water depth at a horizontal world position: the height field's, else the environment's, else
    // the depth last used.
    double WaterDepthAt(double x, double y) const;
    const std::shared_ptr<Environment>& GetEnvironment() const { return m_Environment; }
    const std::shared_ptr<IOcclusion>& GetOcclusion() const { return m_Occlusion; }
    double RayOffset() const { return m_RayOffset; }
    double WaterDepth() const { return m_WaterDepth; }

    void Dirty() { m_bDirty = true; }
    void Clean() { m_bDirty = false; }
    bool IsDirty() const { return m_bDirty; }
    // Not offered: error and false, nothing copied.
    bool CopyProperties(Target* other);

    // Placement: x, y and the z of the reference.
    bool SetPosition(const Eigen::Vector3d& position, eZOrigin zRef);
    bool Position(Eigen::Vector3d& position, eZOrigin& zRef) const;
    bool Position(SPoint& position, eZOrigin& zRef) const;
    std::pair<eZOrigin, Eigen::Vector3d> Position() const { return {m_ZRef, m_Position}; }
    eZOrigin DepthType() const { return m_ZRef; }
    // The world position of the target-frame origin, derived again first.
    const Eigen::Vector3d& WorldPosition();
    // Derives the world position from the position (a bottom reference reads the water depth).
    void UpdateDepth();

    bool SetRotations(const Angle& roll, const Angle& pitch, const Angle& yaw);
    bool SetRoll(const Angle& roll);
    bool SetPitch(const Angle& pitch);
    bool SetYaw(const Angle& yaw);
    Angle Roll() const { return m_Roll; }
    Angle Pitch() const { return m_Pitch; }
    Angle Yaw() const { return m_Yaw; }
    // M from roll, pitch and yaw, and its transpose.
    void InitOrientation();
    Eigen::Matrix3d TargetToWorld() const { return m_TargetToWorld; }
    Eigen::Matrix3d WorldToTarget() const { return m_WorldToTarget; }

    // Frame changes with the world position as last derived.
    Eigen::Vector3d TargetToWorldPosition(const Eigen::Vector3d& p) const;
    void TargetToWorldPosition(const Eigen::Vector3d& p, Eigen::Vector3d& out) const;
    Eigen::Vector3d WorldToTargetPosition(const Eigen::Vector3d& p) const;
    void WorldToTargetPosition(const Eigen::Vector3d& p, Eigen::Vector3d& out) const;
    Eigen::Vector3d TargetToWorldDirection(const Eigen::Vector3d& d) const;
    void TargetToWorldDirection(const Eigen::Vector3d& d, Eigen::Vector3d& out) const;
    Eigen::Vector3d WorldToTargetDirection(const Eigen::Vector3d& d) const;
    void WorldToTargetDirection(const Eigen::Vector3d& d, Eigen::Vector3d& out) const;
    Ray TargetToWorldRay(const Ray& ray) const;
    void TargetToWorldRay(const Ray& ray, Ray& out) const;
    Ray WorldToTargetRay(const Ray& ray) const;
    void WorldToTargetRay(const Ray& ray, Ray& out) const;

    // Facet lists: supplied (as given) or scattering (subdivided when subdivision is on).
    const std::vector<Triangle>& Triangles(bool supplied) const
    {
        return supplied ? m_TrianglesSupplied : m_Triangles;
    }
    const std::vector<Rectangle>& Rectangles(bool supplied) const
    {
        return supplied ? m_RectanglesSupplied : m_Rectangles;
    }
    const std::vector<Point>& Points() const { return m_Points; }
    const std::vector<Edge>& Edges() const { return m_Edges; }
    std::uint32_t NumRects() const { return std::uint32_t(m_RectScatterers.size()); }
    std::uint32_t NumPoints() const { return std::uint32_t(m_PointScatterers.size()); }
    std::uint32_t NumEdges() const { return std::uint32_t(m_EdgeScatterers.size()); }
    // The scatterer views the echo computation walks: entry i is facet i of the scattering list.
    const std::vector<Scatterer*>& TriScatterers() const { return m_TriScatterers; }
    const std::vector<Scatterer*>& RectScatterers() const { return m_RectScatterers; }
    const std::vector<Scatterer*>& PointScatterers() const { return m_PointScatterers; }
    const std::vector<Scatterer*>& EdgeScatterers() const { return m_EdgeScatterers; }
    const std::vector<double>& DiffusePhases() const { return m_DiffusePhase; }

    // Resize a scattering list to n (keeping its first facets) and its scatterer view with it.
    void CreateTriangles(std::size_t n);
    void CreateRectangles(std::size_t n);
    void CreatePoints(std::size_t n);
    void CreateEdges(std::size_t n);
    // Appends to the supplied list and, subdivided or not, to the scattering list.
    bool AddTriangles(const std::vector<Triangle>& triangles);
    bool SetTriangles(const std::vector<Triangle>& triangles);
    // As SetTriangles, taking the list's storage (the caller's list is left empty).
    bool SetTrianglesOwn(std::vector<Triangle>&& triangles);
    bool AddRectangles(const std::vector<Rectangle>& rectangles);
    bool SetRectangles(const std::vector<Rectangle>& rectangles);
    bool AddPoints(const std::vector<Point>& points);
    bool SetPoints(const std::vector<Point>& points);
    bool SetEdges(const std::vector<Edge>& edges);
    // Empties the scattering lists and views; the supplied lists stay.
    void DeleteAllScatterers();

    // Builds the mesh when dirty (recentred when asked), refreshes the depth, the orientation, the
    // diffuse phases and the occlusion offset; false when the mesh cannot be built (the target stays
    // dirty).
    bool Init();
    // Every mesh build from now on is recentred (area centroid of the supplied triangles at the
    // origin), so a rebuild keeps the recentred mesh. Switching it on marks the target dirty.
    void SetRecenterOnInit(bool on);
    bool RecenterOnInit() const { return m_bRecenterOnInit; }
    // One phase per scattering triangle or rectangle: uniform in [0, 2 pi) from a fixed seed, or 0.
    void InitDiffusePhase();

    // ---- echo ----

    // The target's echo for one ping: for every receiver element (outer) and projector element
    // (inner) of the platform, each facet kind switched on adds its contributions into the
    // receiver's trace. Both legs use `table`; `buried` goes to the buried hook only. False for a
    // missing platform, table or environment, or fewer traces than receivers (an error each).
    virtual bool ComputeMonostatic(bool verbose, std::span<const SEchoTrace> traces,
                                   const std::shared_ptr<Eigenrays>& table,
                                   const std::shared_ptr<Eigenrays>& buried, const Platform* platform,
                                   double rangeLimit);
    // Contributions of one facet list for projector p and receiver r. True unless a service is
    // missing.
    virtual bool ComputeScatterers(const std::vector<Scatterer*>& list, std::uint64_t p, std::uint64_t r,
                                   const SEchoTrace& trace, const std::shared_ptr<Eigenrays>& sourceTable,
                                   const std::shared_ptr<Eigenrays>& receiverTable, const Platform* platform,
                                   bool diffuse, double rangeLimit);
    // Hook for targets under the sea floor: does nothing.
    virtual bool ComputeScatterersBuried(const std::vector<Scatterer*>& list, std::uint64_t p,
                                         std::uint64_t r, const SEchoTrace& trace,
                                         const std::shared_ptr<Eigenrays>& sourceTable,
                                         const std::shared_ptr<Eigenrays>& receiverTable,
                                         const std::shared_ptr<Eigenrays>& buriedSource,
                                         const std::shared_ptr<Eigenrays>& buriedReceiver,
                                         const Platform* platform, bool diffuse);
    // Beyond reach: the distance from the world position less the bounding radius exceeds 1.25 x limit.
    virtual bool FarAway(const Eigen::Vector3d& point, double limit) const;
    // Whether something blocks the straight line from b (a facet) to a (a source), starting the ray
    // a small offset off b; hits beyond a do not count.
    virtual bool IsOccluded(const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                            const std::vector<Scatterer*>& list, std::uint32_t index) const;
    // Phase (radians) and amplitude factor of the bottom bounces of a ray pair: (0, 1).
    virtual std::pair<double, double> GetRandBtmBounce(std::uint32_t bounces, std::uint32_t sourceRay,
                                                       std::uint32_t receiverRay) const;
    // Target strength sum over the kinds switched on (no caller in a run).
    virtual std::complex<double> ComputeTS(double frequency, const Eigen::Vector3d& a,
                                           const Eigen::Vector3d& b);
    virtual std::complex<double> ComputeTSScatterers(const std::vector<Scatterer*>& list, double frequency,
                                                     const Eigen::Vector3d& a, const Eigen::Vector3d& b);
    // Not offered: an error and false.
    virtual bool ComputeBistatic(double, double, std::complex<double>*);

protected:
    // Ray parameter of a world ray's first hit with a sphere of the radius about the target-frame
    // origin: 0 from inside, -1 for none; t gets it, the result says whether there is a hit.
    bool IntersectCentredSphere(const Ray& worldRay, double radius, double& t) const;
    // Only the point list takes part, without diffuse scattering (the point kinds).
    void UsePointsOnly();
    // " (targets.<name>.{key})" after a refusal of the key's value; nothing without a key prefix.
    std::string KeyNote(const char* key) const;

    bool m_bUseTris{true};
    bool m_bUseRects{true};
    bool m_bUsePoints{true};
    bool m_bUseEdges{true};
    bool m_bUseSubdivide{false};
    bool m_bUseOcclusion{false};
    bool m_bUseShadow{false};
    bool m_bUseSpecular{true};
    bool m_bUseDiffuse{false};
    bool m_bDiffuseRandomPhase{true};
    bool m_bRotationsOnInit{false};
    std::string m_Name;
    std::string m_ConfigName;
    std::string m_KeyPrefix;
    Eigen::Vector3d m_Position{Eigen::Vector3d::Zero()};
    Eigen::Vector3d m_WorldPosition{Eigen::Vector3d::Zero()};
    eZOrigin m_ZRef{eZOrigin::Surface};
    Angle m_Roll;
    Angle m_Pitch;
    Angle m_Yaw;
    Time m_Time;
    eDiffuseType m_DiffuseType{eDiffuseType::GaussianDirectional};
    double m_DiffuseRadius{0.005};
    std::vector<double> m_DiffusePhase;
    double m_SubdivideSize{1.0};
    double m_ScaleEcho{0.0};
    double m_BoundingRadius{1.0e6};
    std::vector<Edge> m_Edges;
    std::vector<Point> m_Points;
    std::vector<Rectangle> m_Rectangles;
    std::vector<Rectangle> m_RectanglesSupplied;
    std::vector<Triangle> m_Triangles;
    std::vector<Triangle> m_TrianglesSupplied;
    std::vector<Scatterer*> m_EdgeScatterers;
    std::vector<Scatterer*> m_PointScatterers;
    std::vector<Scatterer*> m_RectScatterers;
    std::vector<Scatterer*> m_TriScatterers;
    Eigen::Matrix3d m_TargetToWorld;
    Eigen::Matrix3d m_WorldToTarget;
    double m_WaterDepth{10.0};
    std::shared_ptr<Environment> m_Environment;
    std::shared_ptr<BottomPenetration> m_Buried;
    std::shared_ptr<IOcclusion> m_Occlusion;
    std::shared_ptr<Bathymetry> m_Bathymetry;
    bool m_bRecenterOnInit{false};
    double m_RayOffset{0.0};
    gui::mRGBA m_Color{0.5f, 0.4f, 0.4f, 1.0f};
    bool m_bDirty{true};

private:
    // Rotates copies of the added facets when the rotations are applied on adding.
    void RotateOnAdd(std::vector<Triangle>& triangles) const;
    void RotateOnAdd(std::vector<Rectangle>& rectangles) const;
    // Subdivides (or copies) the supplied triangles from index `first` into the scattering list;
    // false after the error entry when the subdivision would pass its facet bound.
    bool FillScatteringTriangles(std::size_t first);
    void RebuildTriangleViews();
};

// Moves the mesh so that the area centroid of its supplied triangles lies at the target-frame
// origin; position and orientation stay. False with an error for a missing target.
bool RecenterTarget(Target* target);
bool RecenterTarget(const std::shared_ptr<Target>& target);

} // namespace talv::targets
