/*
 * Checks the behaviour of Target through MeshTarget, a test kind with a settable mesh, a failure
 * switch and a counter of mesh builds. Setters that affect the mesh mark the target dirty, and
 * Init then builds it, refreshes depth and bounding radius and clears the mark. Triangles and
 * rectangles exist as a supplied list and a scattering list, which may be subdivided; views hold
 * pointers into the scattering lists and must be rebuilt after each change. The target frame has z
 * up and the world frame z down, so even an unrotated target has a flip between them.
 */
#include "targets/Target.h"

#include "propagation/OcclusionNone.h"
#include "support/LogCapture.h"
#include "targets/Edge.h"
#include "targets/TargetTestKinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace talv::targets
{
namespace
{

using Eigen::Matrix3d;
using Eigen::Vector3d;
using test::MeshTarget;

// The matrix is its own inverse, so for an unrotated target it serves in both directions: (1, 2,
// 3) becomes (1, 2, -3) and back.
const Matrix3d kFlipZ = Eigen::Vector3d(1, 1, -1).asDiagonal();

void ExpectNear(const Vector3d& a, const Vector3d& b, double tol = 1e-12)
{
    // The tolerance applies to the length of the difference, not to each component. The vectors
    // are printed because the norm alone would not show which axis is off.
    EXPECT_NEAR((a - b).norm(), 0.0, tol) << a.transpose() << " vs " << b.transpose();
}

// Every view entry points at the matching facet of its scattering list.
void ExpectViewsMatch(const Target& t)
{
    // Sizes are asserted first so the loop cannot index past the facets. Addresses are compared
    // rather than values: a vector that reallocates moves its facets, and a view left from before
    // would point at the old storage. A failed ASSERT leaves only this helper, and the calling
    // test goes on.
    ASSERT_EQ(t.TriScatterers().size(), t.Triangles(false).size());
    for (std::size_t i = 0; i < t.TriScatterers().size(); ++i)
        EXPECT_EQ(t.TriScatterers()[i], &t.Triangles(false)[i]) << i;
    ASSERT_EQ(t.RectScatterers().size(), t.Rectangles(false).size());
    for (std::size_t i = 0; i < t.RectScatterers().size(); ++i)
        EXPECT_EQ(t.RectScatterers()[i], &t.Rectangles(false)[i]) << i;
    ASSERT_EQ(t.PointScatterers().size(), t.Points().size());
    for (std::size_t i = 0; i < t.PointScatterers().size(); ++i)
        EXPECT_EQ(t.PointScatterers()[i], &t.Points()[i]) << i;
    ASSERT_EQ(t.EdgeScatterers().size(), t.Edges().size());
    for (std::size_t i = 0; i < t.EdgeScatterers().size(); ++i)
        EXPECT_EQ(t.EdgeScatterers()[i], &t.Edges()[i]) << i;
}

// Triangle i is a right triangle with 0.5 m legs and its corner at x = i + offset. A different
// offset makes a second batch recognisable after it has been appended.
std::vector<Triangle> SomeTriangles(int n, double offset = 0.0)
{
    std::vector<Triangle> out;
    for (int i = 0; i < n; ++i)
        out.emplace_back(Vector3d(i + offset, 0, 0), Vector3d(i + offset + 0.5, 0, 0),
                         Vector3d(i + offset, 0.5, 0));
    return out;
}

TEST(Target, Defaults)
{
    MeshTarget t;
    EXPECT_TRUE(t.IsDirty());
    EXPECT_TRUE(t.UseTris());
    EXPECT_TRUE(t.UseRects());
    EXPECT_TRUE(t.UsePoints());
    EXPECT_TRUE(t.UseEdges());
    EXPECT_FALSE(t.UseSubdivide());
    EXPECT_FALSE(t.UseOcclusion());
    EXPECT_FALSE(t.UseShadow());
    EXPECT_TRUE(t.UseSpecular());
    EXPECT_FALSE(t.UseDiffuse());
    EXPECT_TRUE(t.DiffuseRandomPhase());
    EXPECT_FALSE(t.RotationsOnInit());
    EXPECT_FALSE(t.Moving());
    EXPECT_EQ(t.DiffuseType(), eDiffuseType::GaussianDirectional);
    EXPECT_EQ(t.DiffuseRadius(), 0.005);
    EXPECT_EQ(t.SubdivideSize(), 1.0);
    EXPECT_EQ(t.ScaleEcho(), 0.0);
    EXPECT_EQ(t.Color(), (gui::mRGBA{0.5f, 0.4f, 0.4f, 1.0f}));
    // Without any rotation only the z flip between the two frames remains.
    EXPECT_EQ(t.TargetToWorld(), kFlipZ);
    EXPECT_EQ(t.WorldToTarget(), kFlipZ);
    // This starting value holds until Init derives a radius from the mesh.
    EXPECT_EQ(t.CachedRadius(), 1.0e6);
    // This depth serves bottom references as long as no environment has been set.
    EXPECT_EQ(t.WaterDepth(), 10.0);
    EXPECT_EQ(t.DepthType(), eZOrigin::Surface);
    EXPECT_EQ(t.NumTris(), 0u);
}

TEST(Target, SettersRefuseOutOfRangeValues)
{
    MeshTarget t;
    test::LogCapture log;

    // Zero is still accepted as an echo scale, as the last call of this group shows; 3 dB is
    // refused and leaves the old value in place.
    EXPECT_FALSE(t.SetScaleEcho(3.0));
    EXPECT_TRUE(log.HasWarning("Target - Attempted to set out of range echo value (3 dB)"));
    // NaN compares false with every number, so a check that only asks whether the value is too
    // large would let it through.
    EXPECT_FALSE(t.SetScaleEcho(std::nan("")));
    EXPECT_EQ(t.ScaleEcho(), 0.0);
    EXPECT_TRUE(t.SetScaleEcho(-6.0));
    EXPECT_EQ(t.ScaleEcho(), -6.0);
    EXPECT_TRUE(t.SetScaleEcho(0.0));

    EXPECT_TRUE(t.SetDiffuseRadius(0.0));
    EXPECT_FALSE(t.SetDiffuseRadius(-1.0));
    EXPECT_TRUE(log.HasError("Target - Diffuse radius must be ≥0 (-1 provided)"));
    EXPECT_FALSE(t.SetDiffuseRadius(std::nan("")));
    // The lower limit is inclusive, so the zero set first was stored, and neither of the refused
    // values replaced it.
    EXPECT_EQ(t.DiffuseRadius(), 0.0);

    // Start from a clean target, so the check below can show that refused sizes do not force a
    // rebuild.
    t.Clean();
    EXPECT_FALSE(t.SetSubdivideSize(Length(0.0)));
    EXPECT_TRUE(
        log.HasError("Target - Attempted to set out of range subdivision value (0 m given; above 0 m)"));
    // Infinity is above 0 m but is refused as well, so the size has to be finite.
    EXPECT_FALSE(t.SetSubdivideSize(Length(std::numeric_limits<double>::infinity())));
    EXPECT_FALSE(t.IsDirty());
    EXPECT_TRUE(t.SetSubdivideSize(Length(0.25)));
    EXPECT_EQ(t.SubdivideSize(), 0.25);
    EXPECT_TRUE(t.IsDirty());

    // Each component must lie within 0 to 1, both ends included. One bad component refuses the
    // whole colour, so the valid ones beside it are not stored either.
    EXPECT_FALSE(t.SetColor(gui::mRGBA{0.1f, 0.2f, 0.3f, 1.5f}));
    EXPECT_TRUE(log.HasWarning("Target color specified is invalid"));
    EXPECT_FALSE(t.SetColor(gui::mRGBA{-0.1f, 0.2f, 0.3f, 1.0f}));
    EXPECT_FALSE(t.SetColor(gui::mRGBA{std::nanf(""), 0.2f, 0.3f, 1.0f}));
    EXPECT_EQ(t.Color(), (gui::mRGBA{0.5f, 0.4f, 0.4f, 1.0f}));
    EXPECT_TRUE(t.SetColor(gui::mRGBA{0.0f, 1.0f, 0.3f, 0.0f}));
    EXPECT_EQ(t.Color(), (gui::mRGBA{0.0f, 1.0f, 0.3f, 0.0f}));

    EXPECT_TRUE(t.SetDiffuseType(eDiffuseType::PointIsotropic));
    EXPECT_EQ(t.DiffuseType(), eDiffuseType::PointIsotropic);
    EXPECT_TRUE(t.SetTime(Time(4.0)));
    EXPECT_EQ(t.GetTime(), Time(4.0));

    EXPECT_FALSE(t.CopyProperties(&t));
    EXPECT_TRUE(log.HasError("Target - Copy properties not implemented"));
}

TEST(Target, MeshSwitchesMarkDirtyOthersDoNot)
{
    MeshTarget t;
    using Setter = bool (Target::*)(bool);
    // These switches decide what the mesh contains, so each has to trigger a rebuild. Subdivision
    // is already off by default, so its case also shows that setting an unchanged value marks the
    // target dirty.
    for (Setter s : {&Target::SetUseTris, &Target::SetUseRects, &Target::SetUsePoints, &Target::SetUseEdges,
                     &Target::SetUseSubdivide})
    {
        t.Clean();
        EXPECT_TRUE((t.*s)(false));
        EXPECT_TRUE(t.IsDirty());
    }
    // These switches leave the built mesh valid, so the target must stay clean and the next Init
    // need not rebuild it.
    for (Setter s : {&Target::SetUseOcclusion, &Target::SetUseShadow, &Target::SetUseSpecular,
                     &Target::SetUseDiffuse, &Target::SetDiffuseRandomPhase})
    {
        t.Clean();
        EXPECT_TRUE((t.*s)(true));
        EXPECT_FALSE(t.IsDirty());
    }
    t.Clean();
    // Orientation counts as a mesh change too, since Init may have to work it into the vertices.
    EXPECT_TRUE(t.SetYaw(Angle(10.0)));
    EXPECT_TRUE(t.IsDirty());
}

TEST(Target, NullServicesAreRefused)
{
    MeshTarget t;
    test::LogCapture log;
    EXPECT_FALSE(t.SetEnvironment(nullptr));
    EXPECT_TRUE(log.HasError("Target - Null pointer passed as environment"));
    EXPECT_FALSE(t.SetOcclusion(nullptr));
    EXPECT_TRUE(log.HasError("Target - Null pointer passed as occlusion checker"));
    EXPECT_FALSE(t.Display(nullptr));
    EXPECT_TRUE(log.HasError("Target - Null pointer passed as display"));
    // Unlike the services above, a null pointer is a valid argument here and the call reports
    // success.
    EXPECT_TRUE(t.SetBuried(nullptr));
    // The refused pointers left the target as it was, with no environment and no occlusion
    // checker.
    EXPECT_EQ(t.GetEnvironment(), nullptr);
    EXPECT_EQ(t.GetOcclusion(), nullptr);
}

TEST(Target, BottomReferenceWithoutEnvironmentKeepsLastDepth)
{
    MeshTarget t;
    test::LogCapture log;
    // The call succeeds although the missing environment is logged as an error. The height of 2 m
    // is taken from the default depth of 10 m, which gives a world z of 8.
    ASSERT_TRUE(t.SetPosition(Vector3d(5, 5, 2), eZOrigin::Bottom));
    EXPECT_TRUE(log.HasError("Target - Environment is not set"));
    ExpectNear(t.WorldPosition(), Vector3d(5, 5, 8));
    EXPECT_EQ(t.DepthType(), eZOrigin::Bottom);

    // Init warns instead of looking the depth up.
    EXPECT_TRUE(t.Init());
    EXPECT_TRUE(log.HasWarning("Target - Depth information not updated"));
}

TEST(Target, BottomReferencedDepth)
{
    // Water depth 50 m + x.
    auto env = std::make_shared<test::DepthEnvironment>([](double x, double) { return 50.0 + x; });
    MeshTarget t(SomeTriangles(1));
    // The environment comes before the position, because a bottom reference asks for the water
    // depth as soon as it is set.
    ASSERT_TRUE(t.SetEnvironment(env));
    ASSERT_TRUE(t.SetPosition(Vector3d(5, 0, 2), eZOrigin::Bottom));
    // The first update looks under the old world position (the origin): 50 m.
    EXPECT_EQ(t.WaterDepth(), 50.0);
    ASSERT_TRUE(t.Init());
    // After Init the depth is that under (5, 0): 55 m, and the target stands 2 m above it.
    EXPECT_EQ(t.WaterDepth(), 55.0);
    // World z is depth, so standing 2 m above a 55 m floor means z = 55 - 2 = 53.
    ExpectNear(t.WorldPosition(), Vector3d(5, 0, 53));

    Vector3d p;
    eZOrigin ref = eZOrigin::Surface;
    // Position returns the coordinates and reference as they were set, here a height of 2 m, and
    // not the world depth of 53 m.
    ASSERT_TRUE(t.Position(p, ref));
    ExpectNear(p, Vector3d(5, 0, 2));
    EXPECT_EQ(ref, eZOrigin::Bottom);
    SPoint sp;
    ASSERT_TRUE(t.Position(sp, ref));
    EXPECT_EQ(sp.x, 5.0);
    EXPECT_EQ(sp.z, 2.0);
    // This form returns the reference first and the position second.
    const auto [zRef, position] = t.Position();
    EXPECT_EQ(zRef, eZOrigin::Bottom);
    ExpectNear(position, Vector3d(5, 0, 2));

    // A surface reference takes z as the depth and reads no water depth.
    ASSERT_TRUE(t.SetPosition(Vector3d(1, 2, 7), eZOrigin::Surface));
    ExpectNear(t.WorldPosition(), Vector3d(1, 2, 7));
}

TEST(Target, FramesTargetUpWorldDown)
{
    MeshTarget t;
    ASSERT_TRUE(t.SetPosition(Vector3d(10, 20, 30), eZOrigin::Surface));
    ASSERT_TRUE(t.Init());
    const Vector3d w(10, 20, 30);
    // The flip is applied before the shift: (1, 2, 3) becomes (1, 2, -3) and then (11, 22, 27).
    ExpectNear(t.TargetToWorldPosition(Vector3d(1, 2, 3)), Vector3d(1, 2, -3) + w);
    ExpectNear(t.WorldToTargetPosition(Vector3d(1, 2, -3) + w), Vector3d(1, 2, 3));
    Vector3d out;
    // Directions are only turned, never shifted, so the target position must not show up in the
    // result.
    t.TargetToWorldDirection(Vector3d(0, 0, 1), out);
    ExpectNear(out, Vector3d(0, 0, -1));

    // Yaw 90 degrees turns target x to world y; target z still points up (world -z).
    ASSERT_TRUE(t.SetRotations(Angle(0.0), Angle(0.0), Angle(90.0)));
    ASSERT_TRUE(t.Init());
    ExpectNear(t.TargetToWorldDirection(Vector3d(1, 0, 0)), Vector3d(0, 1, 0));
    ExpectNear(t.TargetToWorldDirection(Vector3d(0, 1, 0)), Vector3d(-1, 0, 0));
    ExpectNear(t.TargetToWorldDirection(Vector3d(0, 0, 1)), Vector3d(0, 0, -1));
    ExpectNear(t.WorldToTargetDirection(Vector3d(0, 1, 0)), Vector3d(1, 0, 0));
    // Catches the two matrices getting out of step after a change of orientation.
    EXPECT_TRUE((t.TargetToWorld() * t.WorldToTarget()).isApprox(Matrix3d::Identity()));

    // The origin (1, 0, 1) turns to (0, 1, -1) and is shifted to (10, 21, 29). The direction (0,
    // 2, 0) turns to (-2, 0, 0) and keeps its length of 2, as rays are not normalised on the way.
    const Ray world = t.TargetToWorldRay(Ray(Vector3d(1, 0, 1), Vector3d(0, 2, 0)));
    ExpectNear(world.m_Origin, Vector3d(10, 21, 29));
    ExpectNear(world.m_Direction, Vector3d(-2, 0, 0));
    Ray back;
    t.WorldToTargetRay(world, back);
    ExpectNear(back.m_Origin, Vector3d(1, 0, 1));
    ExpectNear(back.m_Direction, Vector3d(0, 2, 0));
    EXPECT_EQ(t.Yaw(), Angle(90.0));
}

TEST(Target, InitBuildsTheMeshOnlyWhileDirty)
{
    MeshTarget t(SomeTriangles(2));
    ASSERT_TRUE(t.Init());
    EXPECT_EQ(t.initMeshCalls, 1);
    EXPECT_FALSE(t.IsDirty());
    EXPECT_EQ(t.NumTris(), 2u);
    // Nothing has changed since the last build, so the counter must stay at 1.
    ASSERT_TRUE(t.Init());
    EXPECT_EQ(t.initMeshCalls, 1);

    // Subdivision was off already, but the setter still marks the target dirty and so forces a
    // second build.
    ASSERT_TRUE(t.SetUseSubdivide(false));
    ASSERT_TRUE(t.Init());
    EXPECT_EQ(t.initMeshCalls, 2);

    t.fail = true;
    t.Dirty();
    EXPECT_FALSE(t.Init());
    // A failed build leaves the mark in place, so a later Init tries again instead of using an
    // incomplete mesh.
    EXPECT_TRUE(t.IsDirty());
}

TEST(Target, InitTakesTheOcclusionOffsetOrFallsBack)
{
    MeshTarget t(SomeTriangles(1));
    ASSERT_TRUE(t.SetUseOcclusion(true));
    test::LogCapture log;
    // Occlusion is on but there is no checker. Init does not fail in this case; it switches
    // occlusion off and logs a normal message.
    ASSERT_TRUE(t.Init());
    EXPECT_TRUE(log.Has(eLogType::Normal, "Target occlusion set to default of none"));
    EXPECT_FALSE(t.UseOcclusion());

    auto occ = std::make_shared<OcclusionNone>();
    ASSERT_TRUE(occ->SetRayOffset(Length(0.3)));
    ASSERT_TRUE(t.SetOcclusion(occ));
    // The switch has to be set again, since the previous Init turned it off.
    ASSERT_TRUE(t.SetUseOcclusion(true));
    ASSERT_TRUE(t.Init());
    EXPECT_TRUE(t.UseOcclusion());
    // The target reports the offset of its checker after Init.
    EXPECT_EQ(t.RayOffset(), 0.3);
}

TEST(Target, BoundingRadiusIsTheFarthestBoxFace)
{
    // x from -1 to 1, y from -2 to 2, z from -0.5 to 3: the largest face distance is 3 (the corner
    // lies farther, at about 3.8).
    MeshTarget t({Triangle({-1, -2, -0.5}, {1, 0, 0}, {0, 2, 3})});
    ASSERT_TRUE(t.Init());
    EXPECT_EQ(t.CachedRadius(), 3.0);
    EXPECT_EQ(t.BoundingSphereRadius(), 3.0);
    double l[6];
    // The limits come as minimum and maximum for x, then y, then z, so index 3 is the largest y
    // and index 4 the smallest z.
    ASSERT_TRUE(t.Limits(l[0], l[1], l[2], l[3], l[4], l[5]));
    EXPECT_EQ(l[0], -1.0);
    EXPECT_EQ(l[3], 2.0);
    EXPECT_EQ(l[4], -0.5);
}

TEST(Target, LimitsCoverEveryListWhateverTheSwitches)
{
    MeshTarget t;
    // Points are switched off on purpose: the point at x = 7 must still widen the limits.
    ASSERT_TRUE(t.SetUsePoints(false));
    ASSERT_TRUE(t.AddPoints({Point(Vector3d(7, 0, 0), 2.0)}));
    // A rectangle is given by its centre and two full side vectors, so sides of 2 m around the
    // centre reach from -1 to 1 in x and y.
    ASSERT_TRUE(t.SetRectangles({Rectangle(Vector3d(0, 0, -4), Vector3d(2, 0, 0), Vector3d(0, 2, 0))}));
    Edge e;
    e.SetCenter(Vector3d(0, -9, 0));
    ASSERT_TRUE(t.SetEdges({e}));
    double l[6];
    ASSERT_TRUE(t.Limits(l[0], l[1], l[2], l[3], l[4], l[5]));
    EXPECT_EQ(l[0], -1.0);
    // The limit is the centre of the point; its size of 2.0 adds nothing.
    EXPECT_EQ(l[1], 7.0);
    EXPECT_EQ(l[2], -9.0);
    EXPECT_EQ(l[3], 1.0);
    EXPECT_EQ(l[4], -4.0);
    EXPECT_EQ(l[5], 0.0);
}

TEST(Target, AddTrianglesAppendsAndRebuildsTheView)
{
    MeshTarget t;
    test::LogCapture log;
    ASSERT_TRUE(t.SetTriangles(SomeTriangles(3)));
    ExpectViewsMatch(t);
    ASSERT_TRUE(t.AddTriangles(SomeTriangles(2, 10.0)));
    EXPECT_EQ(t.Triangles(true).size(), 5u);
    EXPECT_EQ(t.Triangles(false).size(), 5u);
    EXPECT_EQ(t.NumTris(), 5u);
    ExpectViewsMatch(t);
    // Index 3 is the first triangle of the second batch, which shows that new facets go behind the
    // old ones.
    ExpectNear(t.Triangles(false)[3].P1(), Vector3d(10, 0, 0));
    EXPECT_TRUE(t.IsDirty());
    EXPECT_EQ(log.Count(eLogType::Normal, "subdivision"), 0);

    // Adding an empty list succeeds with a warning, and the five triangles already there are kept.
    ASSERT_TRUE(t.AddTriangles({}));
    EXPECT_TRUE(log.HasWarning("Target - Setting triangle list to 0 size"));
    EXPECT_EQ(t.NumTris(), 5u);
}

TEST(Target, EveryListChangeRebuildsTheViews)
{
    MeshTarget t;
    ASSERT_TRUE(t.SetRectangles({Rectangle(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0))}));
    ExpectViewsMatch(t);
    // Adding facets one by one makes the vectors outgrow their storage several times. Pointers
    // taken before such a move would dangle, so the view has to be rebuilt on each call.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(t.AddRectangles({Rectangle(Vector3d(i, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0))}));
    EXPECT_EQ(t.NumRects(), 21u);
    ExpectViewsMatch(t);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(t.AddPoints({Point(Vector3d(i, 0, 0), 2.0)}));
    EXPECT_EQ(t.NumPoints(), 20u);
    ExpectViewsMatch(t);
    // Set replaces the list where Add extends it, so the count drops from 20 to 1.
    ASSERT_TRUE(t.SetPoints({Point(Vector3d(1, 0, 0), 2.0)}));
    EXPECT_EQ(t.NumPoints(), 1u);
    ASSERT_TRUE(t.SetEdges(std::vector<Edge>(4)));
    EXPECT_EQ(t.NumEdges(), 4u);
    ExpectViewsMatch(t);

    // The Create calls bring each list to exactly the given count, whether that means growing it,
    // as with the triangles, or shortening it, as with the points and the edges.
    t.CreateTriangles(7);
    t.CreatePoints(3);
    t.CreateRectangles(30);
    t.CreateEdges(0);
    EXPECT_EQ(t.NumTris(), 7u);
    EXPECT_EQ(t.NumPoints(), 3u);
    // The first point is kept, the others are default points.
    ExpectNear(t.Points()[0].Center(), Vector3d(1, 0, 0));
    EXPECT_EQ(t.Points()[2].Size(), 2.0);
    ExpectViewsMatch(t);

    // Deleting the scatterers must not touch the supplied facets, so their number is noted
    // beforehand.
    const std::size_t supplied = t.Rectangles(true).size();
    t.DeleteAllScatterers();
    EXPECT_EQ(t.NumTris() + t.NumRects() + t.NumPoints() + t.NumEdges(), 0u);
    EXPECT_EQ(t.Rectangles(true).size(), supplied);
    ExpectViewsMatch(t);
}

TEST(Target, SubdivisionFillsTheScatteringList)
{
    // A right triangle with 1 m legs (hypotenuse 1.41 m) split to 0.5 m: quarters have a 0.71 m
    // hypotenuse and are split again; their quarters (0.35 m) are kept: 16 triangles of 1/32 m^2.
    MeshTarget t;
    // Size and switch are set before the triangles, because the splitting happens when the list is
    // handed over.
    ASSERT_TRUE(t.SetSubdivideSize(Length(0.5)));
    ASSERT_TRUE(t.SetUseSubdivide(true));
    test::LogCapture log;
    ASSERT_TRUE(t.SetTriangles({Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0})}));
    // The supplied list keeps the original triangle; the pieces go into the scattering list alone.
    EXPECT_EQ(t.Triangles(true).size(), 1u);
    ASSERT_EQ(t.Triangles(false).size(), 16u);
    double area = 0.0;
    for (const Triangle& tri : t.Triangles(false))
    {
        EXPECT_NEAR(tri.Area(), 1.0 / 32.0, 1e-12);
        area += tri.Area();
    }
    // Splitting must neither lose nor duplicate surface: 16 pieces of 1/32 square metre add up to
    // the original 0.5.
    EXPECT_NEAR(area, 0.5, 1e-12);
    EXPECT_TRUE(log.Has(eLogType::Normal, "Target - # triangles: before subdivision = 1 | after = 16"));
    ExpectViewsMatch(t);

    // A square of 1 m split to 0.6 m: four quarters.
    ASSERT_TRUE(t.SetSubdivideSize(Length(0.6)));
    ASSERT_TRUE(t.SetRectangles({Rectangle(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0))}));
    EXPECT_EQ(t.Rectangles(true).size(), 1u);
    // One halving is enough, as the sides shrink from 1 m to 0.5 m, which is below the limit of
    // 0.6 m.
    EXPECT_EQ(t.Rectangles(false).size(), 4u);
    EXPECT_TRUE(log.Has(eLogType::Normal, "Target - # rectangles before subdivision = 1, after = 4"));
    ExpectViewsMatch(t);
}

TEST(Target, LinearTargetsAreNotSubdivided)
{
    // The name alone exempts this target. With 0.1 m and the switch on, the 1 m triangle below
    // would otherwise be split.
    MeshTarget t({}, "Linear");
    ASSERT_TRUE(t.SetSubdivideSize(Length(0.1)));
    ASSERT_TRUE(t.SetUseSubdivide(true));
    test::LogCapture log;
    ASSERT_TRUE(t.AddTriangles({Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0})}));
    EXPECT_EQ(t.Triangles(true).size(), 1u);
    EXPECT_EQ(t.Triangles(false).size(), 1u);
    EXPECT_EQ(log.Count(eLogType::Normal, "subdivision"), 0);
}

TEST(Target, SetTrianglesOwnTakesTheList)
{
    MeshTarget t;
    std::vector<Triangle> list = SomeTriangles(4);
    ASSERT_TRUE(t.SetTrianglesOwn(std::move(list)));
    EXPECT_TRUE(list.empty()); // NOLINT(bugprone-use-after-move): the list is left empty on purpose
    EXPECT_EQ(t.Triangles(true).size(), 4u);
    // Taking over the list must still fill the scattering list, not just the supplied one.
    EXPECT_EQ(t.Triangles(false).size(), 4u);
    ExpectViewsMatch(t);
}

TEST(Target, RotationsAppliedOnAdding)
{
    MeshTarget t;
    ASSERT_TRUE(t.SetRotations(Angle(0.0), Angle(0.0), Angle(90.0)));
    // The switch has to be on before the facets are added, since the rotation is worked into them
    // at that moment.
    t.UseRotationsOnInit(true);
    ASSERT_TRUE(t.SetTriangles({Triangle({1, 0, 0}, {0, 1, 0}, {0, 0, 1})}));
    // Yaw 90 degrees (not z-flipped): x to y, y to -x.
    ExpectNear(t.Triangles(true)[0].P1(), Vector3d(0, 1, 0), 1e-12);
    ExpectNear(t.Triangles(false)[0].P2(), Vector3d(-1, 0, 0), 1e-12);
    // The centre turns as a position, from (2, 0, 0) to (0, 2, 0), and the side vectors turn along
    // with it.
    ASSERT_TRUE(t.SetRectangles({Rectangle(Vector3d(2, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 0, 1))}));
    ExpectNear(t.Rectangles(true)[0].Center(), Vector3d(0, 2, 0), 1e-12);
    ExpectNear(t.Rectangles(false)[0].V1(), Vector3d(0, 1, 0), 1e-12);

    // Init builds the mesh with the rotation applied, then puts the orientation to zero: the
    // rotation now lives in the vertices.
    t.mesh = {Triangle({1, 0, 0}, {0, 1, 0}, {0, 0, 1})};
    ASSERT_TRUE(t.Init());
    ExpectNear(t.Triangles(true)[0].P1(), Vector3d(0, 1, 0), 1e-12);
    // If the yaw were kept, the matrices would turn vertices that are already turned, and the
    // rotation would count twice.
    EXPECT_EQ(t.Yaw(), Angle(0.0));
    EXPECT_EQ(t.TargetToWorld(), kFlipZ);
}

TEST(Target, RecenterMovesTheMeshToItsAreaCentroid)
{
    auto t = std::make_shared<MeshTarget>();
    // The centroid is the mean of the corners, (1, 1, 0), so every facet should move by (-1, -1,
    // 0).
    ASSERT_TRUE(t->SetTriangles({Triangle({0, 0, 0}, {3, 0, 0}, {0, 3, 0})}));
    // The rectangle lies at z = 5 and keeps that height below, which shows that the centroid is
    // taken from the triangles only while the shift applies to all lists.
    ASSERT_TRUE(t->SetRectangles({Rectangle(Vector3d(1, 1, 5), Vector3d(1, 0, 0), Vector3d(0, 1, 0))}));
    ASSERT_TRUE(t->SetPoints({Point(Vector3d(2, 2, 2), 2.0)}));
    Edge e;
    e.SetCenter(Vector3d(1, 0, 0));
    ASSERT_TRUE(t->SetEdges({e}));
    ASSERT_TRUE(t->SetPosition(Vector3d(4, 4, 4), eZOrigin::Surface));

    ASSERT_TRUE(RecenterTarget(t));
    const Triangle& tri = t->Triangles(true)[0];
    ExpectNear(tri.P1(), Vector3d(-1, -1, 0));
    ExpectNear(tri.P2(), Vector3d(2, -1, 0));
    ExpectNear(tri.P3(), Vector3d(-1, 2, 0));
    ExpectNear(t->Triangles(false)[0].P1(), Vector3d(-1, -1, 0));
    ExpectNear(t->Rectangles(true)[0].Center(), Vector3d(0, 0, 5));
    // Side vectors are directions and must not be shifted with the centre.
    ExpectNear(t->Rectangles(false)[0].V1(), Vector3d(1, 0, 0));
    ExpectNear(t->Points()[0].Center(), Vector3d(1, 1, 2));
    ExpectNear(t->Edges()[0].Center(), Vector3d(0, -1, 0));
    // The position is not adjusted for the shift, so recentring does move the facets in the world.
    ExpectNear(t->WorldPosition(), Vector3d(4, 4, 4));
    ExpectViewsMatch(*t);
    EXPECT_TRUE(t->IsDirty());

    test::LogCapture log;
    // The cast passes a raw Target pointer, whereas the call above passed a shared pointer.
    EXPECT_FALSE(RecenterTarget(static_cast<Target*>(nullptr)));
    EXPECT_TRUE(log.HasError("Recenter target was passed a null pointer"));
}

TEST(Target, IntersectReportsTheFirstSuppliedFacetHit)
{
    MeshTarget t({Triangle({-1, -1, 0}, {1, -1, 0}, {0, 1, 0})});
    // The target position puts its plane z = 0 at a world depth of 20 m, and rays are given in
    // world coordinates.
    ASSERT_TRUE(t.SetPosition(Vector3d(0, 0, 20), eZOrigin::Surface));
    ASSERT_TRUE(t.Init());
    // From the surface straight down (world) the target-frame plane z = 0 lies at depth 20.
    double hit = 0.0;
    EXPECT_TRUE(t.Intersect(Ray(Vector3d(0, 0, 0), Vector3d(0, 0, 1)), hit));
    EXPECT_NEAR(hit, 20.0, 1e-12);
    // Beside the bounding sphere (radius 1): no hit.
    EXPECT_FALSE(t.Intersect(Ray(Vector3d(5, 0, 0), Vector3d(0, 0, 1)), hit));
    // A miss overwrites the distance with -1, so the 20 from the earlier hit does not survive.
    EXPECT_EQ(hit, -1.0);
    // Inside the sphere but beside the triangle.
    EXPECT_FALSE(t.Intersect(Ray(Vector3d(0.9, 0.9, 0), Vector3d(0, 0, 1)), hit));
    EXPECT_EQ(hit, -1.0);
    // Triangles switched off: nothing to hit.
    ASSERT_TRUE(t.SetUseTris(false));
    // The switch takes effect at once, without another Init, although it has also marked the
    // target dirty.
    EXPECT_FALSE(t.Intersect(Ray(Vector3d(0, 0, 0), Vector3d(0, 0, 1)), hit));
}

TEST(Target, DisplayCallOrder)
{
    MeshTarget t(SomeTriangles(1), "Recorded");
    // A size well below the facets makes the scattering lists longer than the supplied ones, so
    // the counts passed to the display tell which lists were used.
    ASSERT_TRUE(t.SetSubdivideSize(Length(0.1)));
    ASSERT_TRUE(t.SetUseSubdivide(true));
    ASSERT_TRUE(t.SetRectangles({Rectangle(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0))}));
    ASSERT_TRUE(t.SetPoints(std::vector<Point>(2)));
    ASSERT_TRUE(t.SetYaw(Angle(30.0)));
    ASSERT_TRUE(t.Init());
    // Without this the expected count of one triangle would prove nothing, as both lists could
    // have the same length.
    ASSERT_GT(t.Triangles(false).size(), 1u);

    auto display = std::make_shared<test::RecordingDisplay>();
    EXPECT_TRUE(t.Display(display));
    // The supplied lists (one rectangle, one triangle), not the subdivided ones.
    const std::vector<std::string> expected{"Clear",       "SetName Recorded", "SetColor",
                                            "Points 2",    "Rectangles 1",     "Triangles 1",
                                            "SetRotation", "ShowLoop",         "Shutdown"};
    // The order matters as much as the calls: facets and rotation have to be in place before
    // ShowLoop, and Shutdown comes last.
    EXPECT_EQ(display->calls, expected);
    EXPECT_EQ(display->rotation, t.TargetToWorld());
    EXPECT_EQ(display->color, t.Color());
}

TEST(Target, DiffusePhasesRepeat)
{
    MeshTarget t(SomeTriangles(5));
    // Eight rectangles against five triangles: the phase list has to be as long as the longest
    // facet list, 8, and not the sum of 13.
    ASSERT_TRUE(t.SetRectangles(std::vector<Rectangle>(8)));
    ASSERT_TRUE(t.SetUseDiffuse(true));
    ASSERT_TRUE(t.Init());
    // This is a copy, so the second draw below cannot change what it is compared with.
    const std::vector<double> first = t.DiffusePhases();
    ASSERT_EQ(first.size(), 8u);
    // Drawing again must give identical phases, so that repeated runs produce the same result.
    t.InitDiffusePhase();
    EXPECT_EQ(t.DiffusePhases(), first);
    bool differ = false;
    for (const double p : first)
    {
        EXPECT_GE(p, 0.0);
        EXPECT_LT(p, 2.0 * std::numbers::pi);
        differ = differ || p != first[0];
    }
    // A generator stuck on one value would pass both the repeat and the range checks, so at least
    // one phase has to differ.
    EXPECT_TRUE(differ);

    ASSERT_TRUE(t.SetDiffuseRandomPhase(false));
    // With random phases off the list keeps its length and holds zeros, so it can still be indexed
    // by facet.
    t.InitDiffusePhase();
    EXPECT_EQ(t.DiffusePhases(), std::vector<double>(8, 0.0));
}

} // namespace
} // namespace talv::targets
