/*
 * Exercises TargetList from the empty list to loaded scenes: culling, deletion, null services,
 * initialisation with recentring, geometry warnings and depths over a height field. Lists are
 * filled either by Load from configuration text, with the target creator and services set on the
 * list first, or by AddTarget with hand-built meshes. Many checks read the captured log, so
 * message wording is part of what is tested. Deletion and geometry messages number targets from
 * one, while the calls index from zero.
 */
#include "targets/TargetList.h"

#include "TargetTestKinds.h"
#include "environment/BathymetryKinds.h"
#include "propagation/OcclusionNone.h"
#include "support/ConfigText.h"
#include "support/LogCapture.h"
#include "targets/Geometry.h"

#include <gtest/gtest.h>

#include <memory>

using namespace talv;
using talv::test::Water;
using namespace talv::targets;
using talv::test::LogCapture;
using talv::test::MeshTarget;

namespace
{

// A unit square (two triangles) centred at (cx, cy, 0), normals up.
std::vector<Triangle> Square(double cx, double cy)
{
    // The corners run counter-clockwise seen from +z. Both triangles share the diagonal a-c and
    // have area 0.5, so the area centroid is exactly (cx, cy, 0), which the recentring test relies
    // on.
    const Eigen::Vector3d a(cx - 0.5, cy - 0.5, 0), b(cx + 0.5, cy - 0.5, 0), c(cx + 0.5, cy + 0.5, 0),
        d(cx - 0.5, cy + 0.5, 0);
    return {Triangle(a, b, c), Triangle(a, c, d)};
}

} // namespace

TEST(TargetList, EmptyList)
{
    LogCapture log;
    TargetList list;
    EXPECT_EQ(list.NumTargets(), 0u);
    EXPECT_TRUE(list.InitAll());
    EXPECT_TRUE(list.CheckGeometries());
    // This has to precede the lookup below, which writes an error to the same log.
    EXPECT_TRUE(log.Empty());
    EXPECT_FALSE(list.GetTarget(0));
    EXPECT_TRUE(log.HasError("Target list - Target number 0 out of bounds (0 total targets)"));
    EXPECT_TRUE(list.DeleteAllTargets());
}

TEST(TargetList, Culling)
{
    TargetList list;
    auto at = [](double x, double y, const std::string& name = "Mesh")
    {
        // The mesh is empty and the depth fixed, so only the horizontal position and the name can
        // change the culling result.
        auto t = std::make_shared<MeshTarget>(std::vector<Triangle>{}, name);
        t->SetPosition(Eigen::Vector3d(x, y, 5.0), eZOrigin::Surface);
        return t;
    };
    // Off: nothing is culled, a target named "Linear" included.
    EXPECT_FALSE(list.ShouldCull(at(-500.0, 0.0).get()));
    EXPECT_FALSE(list.ShouldCull(at(0.0, 0.0, "Linear").get()));
    // The 1 m margin widens the box on every side: x is kept from -1 to 101 and y from -1 to 51.
    list.SetCulling(true, SBoundingBox<double>{0.0, 100.0, 0.0, 50.0}, Length(1.0));
    struct Case
    {
        double x, y;
        bool culled;
    };
    // The widened limits are inclusive: x = -1.0 is kept and -1.0001 is culled, and y = 51.0 is
    // kept while 51.5 is culled.
    const Case cases[] = {{-1.0, 10.0, false},  {-1.0001, 10.0, true}, {101.0, 10.0, false},
                          {101.01, 10.0, true}, {50.0, 51.0, false},   {50.0, 51.5, true},
                          {50.0, -1.0, false},  {50.0, -1.5, true}};
    for (const Case& c : cases)
        EXPECT_EQ(list.ShouldCull(at(c.x, c.y).get()), c.culled) << c.x << ", " << c.y;
    // (50, 10) lies well inside the box, so with culling on it is the name alone that gets this
    // target culled.
    EXPECT_TRUE(list.ShouldCull(at(50.0, 10.0, "Linear").get()));
    EXPECT_FALSE(list.ShouldCull(nullptr));
}

TEST(TargetList, DeleteKeepsOrderAndFlags)
{
    LogCapture log;
    TargetList list;
    list.SetTargetCreator(test::CreateTestTarget);
    list.SetEnvironment(Water(50.0));
    // Three loaded targets; only the second and third are flagged for recentring.
    ASSERT_TRUE(list.Load(test::SharedConfigFromText(R"(targets: {
        a: { model = "Box"; };
        b: { model = "Point"; ts = 0.0; recenter = true; };
        c: { model = "Torus"; recenter = true; }; };)")));
    // These pointers are kept to check identity later, because deleting the first target shifts
    // the others down by one index.
    const auto b = list.GetTarget(1);
    const auto c = list.GetTarget(2);
    // Index 3 is one past the end; the message reports it as #4, and nothing is removed.
    EXPECT_FALSE(list.DeleteTarget(2u + 1u));
    EXPECT_TRUE(log.HasError("Requested to delete target #4, but target list only has 3 entries"));
    EXPECT_TRUE(list.DeleteTarget(0u));
    EXPECT_TRUE(log.Has(eLogType::Normal, "Target list - deleting target #1"));
    ASSERT_EQ(list.NumTargets(), 2u);
    EXPECT_EQ(list.GetTarget(0), b);
    EXPECT_EQ(list.GetTarget(1), c);
    // The flags moved with their targets.
    EXPECT_EQ(list.RecenterFlags(), (std::vector<bool>{true, true}));
    // Deletion by pointer looks for that very object, so a fresh target is not found. This is
    // logged as a normal message, not an error, but still returns false.
    EXPECT_FALSE(list.DeleteTarget(std::make_shared<MeshTarget>()));
    EXPECT_TRUE(log.Has(eLogType::Normal, "Target list - Target to delete was not found in list"));
    // The target loaded third now sits at index 1, hence #2 in the message.
    EXPECT_TRUE(list.DeleteTarget(c));
    EXPECT_TRUE(log.Has(eLogType::Normal, "Target list - deleting target #2"));
    EXPECT_EQ(list.RecenterFlags(), (std::vector<bool>{true}));
    EXPECT_FALSE(list.DeleteTarget(2u));
    EXPECT_TRUE(log.HasError("Requested to delete target #3, but target list only has 1 entries"));
}

TEST(TargetList, ServicesRefuseNull)
{
    LogCapture log;
    TargetList list;
    EXPECT_FALSE(list.SetOcclusion(nullptr));
    EXPECT_TRUE(log.HasError("Target list - Null pointer passed to occlusion"));
    EXPECT_FALSE(list.SetGeoLocation(nullptr));
    EXPECT_TRUE(log.HasError("Target list - Null pointer passed as geolocation"));
    // An empty pointer after a valid one keeps the valid one: the loaded target still gets it.
    auto occlusion = std::make_shared<OcclusionNone>();
    ASSERT_TRUE(list.SetOcclusion(occlusion));
    EXPECT_FALSE(list.SetOcclusion(nullptr));
    list.SetTargetCreator(test::CreateTestTarget);
    ASSERT_TRUE(list.Load(test::SharedConfigFromText(R"(targets: { a: { model = "Box"; }; };)")));
    EXPECT_EQ(list.GetTarget(0)->GetOcclusion(), occlusion);
}

TEST(TargetList, InitAllGoesOnAndRecentresFlaggedTargets)
{
    LogCapture log;
    TargetList list;
    // Both flagged meshes lie away from the origin, so it shows whether recentring took place.
    auto failing = std::make_shared<MeshTarget>(Square(3.0, 0.0), "Failing");
    auto offCentre = std::make_shared<MeshTarget>(Square(3.0, -2.0), "Off");
    auto plain = std::make_shared<MeshTarget>(Square(3.0, 0.0), "Plain");
    auto config =
        test::SharedConfigFromText("targets: { a: { recenter = true; }; b: { recenter = true; }; };");
    // The flags come from the configuration through SetCommon, by position.
    ASSERT_TRUE(list.SetCommon(failing, config, "targets.a.", 0));
    // The last argument is the position the flag is stored under. It must match the order of the
    // AddTarget calls below, or the flag would reach another target.
    ASSERT_TRUE(list.SetCommon(offCentre, config, "targets.b.", 1));
    list.AddTarget(failing);
    list.AddTarget(offCentre);
    list.AddTarget(plain); // no flag
    failing->fail = true;
    // One failure makes the overall result false, but the loop still reaches the targets behind
    // it.
    EXPECT_FALSE(list.InitAll());
    // The failing target stays dirty and is not recentred; the others were initialised.
    EXPECT_TRUE(failing->IsDirty());
    EXPECT_FALSE(failing->RecenterOnInit());
    EXPECT_FALSE(offCentre->IsDirty());
    EXPECT_FALSE(plain->IsDirty());
    // The centroid was (3, -2, 0) before recentring; the unflagged mesh below keeps its own at (3,
    // 0, 0).
    EXPECT_TRUE(GetCentroidArea(offCentre->Triangles(true)).isZero(1e-12));
    EXPECT_TRUE(GetCentroidArea(plain->Triangles(true)).isApprox(Eigen::Vector3d(3.0, 0.0, 0.0)));
    // The bounding radius is that of the recentred mesh (largest box-face distance 0.5).
    EXPECT_DOUBLE_EQ(offCentre->BoundingSphereRadius(), 0.5);
    // A later rebuild keeps the recentred mesh.
    offCentre->Dirty();
    ASSERT_TRUE(offCentre->Init());
    EXPECT_TRUE(GetCentroidArea(offCentre->Triangles(true)).isZero(1e-12));
    EXPECT_TRUE(list.InitAll() == false); // the failing one still fails
    EXPECT_TRUE(GetCentroidArea(offCentre->Triangles(true)).isZero(1e-12));
}

TEST(TargetList, GeometryCheckWarnings)
{
    LogCapture log;
    TargetList list;
    list.SetEnvironment(Water(50.0));
    list.SetTargetCreator(test::CreateTestTarget);
    // A 1 m box 40 m deep in 50 m of water: lowest point 40.5 m, 9.5 m above the floor.
    ASSERT_TRUE(list.Load(test::SharedConfigFromText(
        R"(targets: { a: { model = "Box"; pos = [0.0, 0.0, 40.0]; zref = "surface"; }; };)")));
    auto big = std::make_shared<MeshTarget>(Square(20.0, 0.0), "Big");
    // This lone triangle stretches the mesh to about 40 m across. It has half the area of the
    // square at x = 20, so the area centroid ends up near x = 6.8 instead of 0.
    big->mesh.push_back(
        Triangle(Eigen::Vector3d(-20, 0, 0), Eigen::Vector3d(-19, 0, 0), Eigen::Vector3d(-20, 1, 0)));
    // This target does not come through Load, so the test gives it an environment and initialises
    // it by hand.
    big->SetEnvironment(Water(50.0));
    ASSERT_TRUE(big->Init());
    list.AddTarget(big);
    EXPECT_TRUE(list.CheckGeometries());
    EXPECT_TRUE(log.HasWarning("Target #1 (Box) is above the bottom by 9.5 m"));
    // A single warning for the box means that it triggers neither the size nor the centring check.
    EXPECT_EQ(log.Count(eLogType::Warning, "Target #1 "), 1);
    EXPECT_TRUE(log.HasWarning("Target #2 (Big) may be unusually large"));
    EXPECT_TRUE(log.HasWarning("Target #2 (Big) may not be centered"));
}

TEST(TargetList, BottomReferenceFollowsTheHeightField)
{
    // Ripples of 2 m around a 50 m floor: at x = 0 the crest, 48 m deep.
    auto floor = std::make_shared<BathymetrySine>();
    // 41 samples 0.25 m apart starting at -5 cover -5 to 5 m on both axes, so the later query at x
    // = 100 falls outside.
    ASSERT_TRUE(floor->SetDimensions(41u, 41u, 0.25, 0.25, -5.0, -5.0));
    ASSERT_TRUE(floor->SetHeight(2.0));
    ASSERT_TRUE(floor->SetSpacing(8.0));
    ASSERT_TRUE(floor->SetOrientation(Angle(90.0)));
    ASSERT_TRUE(floor->SetPhase(Angle(90.0)));
    ASSERT_TRUE(floor->Generate());
    ASSERT_TRUE(floor->SetDepth(50.0));
    double z = 0.0;
    ASSERT_TRUE(floor->Z(0.0, 0.0, z, eReverbInterp::Bilinear));
    // Confirms the crest depth, 50 - 2 = 48 m, before the target checks below build on it.
    ASSERT_NEAR(z, 48.0, 1e-9);

    TargetList list;
    list.SetEnvironment(Water(50.0));
    // The height field is set before Load, so the bottom reference in the configuration can be
    // resolved against it.
    list.SetBathymetry(floor);
    list.SetTargetCreator(test::CreateTestTarget);
    ASSERT_TRUE(list.Load(test::SharedConfigFromText(
        R"(targets: { a: { model = "Box"; pos = [0.0, 0.0, 0.5]; zref = "bottom"; }; };)")));
    const auto box = list.GetTarget(0);
    // 0.5 m above the crest, not above the flat 50 m.
    EXPECT_NEAR(box->WorldPosition().z(), 47.5, 1e-9);
    EXPECT_NEAR(box->WaterDepth(), 48.0, 1e-9);
    // Outside the height field the environment's depth is used.
    EXPECT_NEAR(box->WaterDepthAt(100.0, 0.0), 50.0, 1e-12);
    // Without a height field nothing changes.
    TargetList flat;
    flat.SetEnvironment(Water(50.0));
    flat.SetTargetCreator(test::CreateTestTarget);
    ASSERT_TRUE(flat.Load(test::SharedConfigFromText(
        R"(targets: { a: { model = "Box"; pos = [0.0, 0.0, 0.5]; zref = "bottom"; }; };)")));
    // With the flat floor the same configuration gives 50 - 0.5 = 49.5 m, 2 m deeper than over the
    // crest.
    EXPECT_DOUBLE_EQ(flat.GetTarget(0)->WorldPosition().z(), 49.5);
}
