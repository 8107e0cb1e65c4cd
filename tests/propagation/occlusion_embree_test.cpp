#include "propagation/OcclusionEmbree.h"

#include "environment/Bathymetry.h"
#include "core/StringUtilities.h"
#include "support/LogCapture.h"
#include "support/MachineSkip.h"
#include "support/TaskGroup.h"
#include "targets/TargetBox.h"
#include "targets/TargetPoint.h"
#include "targets/TargetSphereUV.h"
#include "targets/TargetTorus.h"

#include "core/os/ControlGroup.h"
#include "core/os/Threads.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <omp.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talv
{
namespace
{

using Eigen::Vector3d;
using targets::Triangle;

// A sea floor on a regular grid whose relative height rises by `slope` per metre of x: the world
// depth of a sample at x is depth - slope * x.
class SlopedFloor : public Bathymetry
{
public:
    double slope{0.0};

    std::string Name() const override { return "Sloped"; }
    bool Generate() override
    {
        for (unsigned iy = 0; iy < m_Grid.nY; ++iy)
            for (unsigned ix = 0; ix < m_Grid.nX; ++ix)
                m_RelHeight[ix + iy * m_Grid.nX] = float(slope * m_Grid.xCoords[ix]);
        m_bInitialised = DefaultGen(false);
        return m_bInitialised;
    }
    std::tuple<std::vector<double>, std::vector<double>, Eigen::MatrixXd> GetUniformGrid() const override
    {
        return {m_Grid.xCoords, m_Grid.yCoords, RelHeightMatrix()};
    }
};

std::shared_ptr<SlopedFloor> MakeFloor(unsigned nx, unsigned ny, double step, double depth,
                                       double slope = 0.0)
{
    auto floor = std::make_shared<SlopedFloor>();
    floor->slope = slope;
    EXPECT_TRUE(floor->SetDimensions(nx, ny, step, step, 0.0, 0.0));
    EXPECT_TRUE(floor->SetDepth(depth));
    EXPECT_TRUE(floor->Generate());
    return floor;
}

// A square of two triangles spanning [-s, s] in x and y at height z.
std::vector<Triangle> Square(double s, double z)
{
    return {Triangle({-s, -s, z}, {s, -s, z}, {s, s, z}), Triangle({-s, -s, z}, {s, s, z}, {-s, s, z})};
}

TEST(OcclusionEmbree, HitAndMiss)
{
    OcclusionEmbree occ;
    EXPECT_EQ(occ.Name(), "Embree");
    test::LogCapture log;
    ASSERT_TRUE(occ.Init());
    EXPECT_TRUE(log.Has(eLogType::Normal, "Occlusion - Initialized Embree"));
    ASSERT_TRUE(occ.AddTriangles(Square(10.0, 10.0)));
    ASSERT_TRUE(occ.Finalize());

    // The plane z = 10 lies 5 direction lengths along (0, 0, 2).
    EXPECT_NEAR(occ.IsRayOccluded(Ray({0, 0, 0}, {0, 0, 2})), 5.0, 1e-5);
    // Pointing away, or passing beside the square: nothing in the way.
    EXPECT_EQ(occ.IsRayOccluded(Ray({0, 0, 0}, {0, 0, -1})), -1.0);
    EXPECT_EQ(occ.IsRayOccluded(Ray({20, 0, 0}, {0, 0, 1})), -1.0);

    std::uint32_t primitive = 0;
    std::uint32_t geometry = 0;
    EXPECT_EQ(occ.IsRayOccluded(Ray({20, 0, 0}, {0, 0, 1}), primitive, geometry), -1.0);
    EXPECT_EQ(primitive, 0xFFFFFFFFu);
    EXPECT_EQ(geometry, 0xFFFFFFFFu);
    // (-5, 5) lies in the second triangle of the square (above its diagonal y = x).
    EXPECT_NEAR(occ.IsRayOccluded(Ray({-5, 5, 0}, {0, 0, 1}), primitive, geometry), 10.0, 1e-5);
    EXPECT_EQ(primitive, 1u);
    EXPECT_EQ(geometry, 0u);
    EXPECT_NEAR(occ.IsRayOccluded(Ray({5, -5, 0}, {0, 0, 1}), primitive, geometry), 10.0, 1e-5);
    EXPECT_EQ(primitive, 0u);
}

TEST(OcclusionEmbree, NearestOfSeveralObjectsAndItsNumber)
{
    OcclusionEmbree occ;
    ASSERT_TRUE(occ.Init());
    test::LogCapture log;
    // Each list given directly is an object of its own (numbers 0 and 1).
    ASSERT_TRUE(occ.AddTriangles(Square(1.0, 20.0)));
    std::vector<targets::TriangleBasic> basic;
    for (const Triangle& t : Square(1.0, 12.0))
        basic.push_back(t.Basic());
    ASSERT_TRUE(occ.AddTriangles(basic));
    EXPECT_EQ(occ.NumObjects(), 2u);
    EXPECT_TRUE(log.Has(eLogType::Normal, "Occlusion Embree - Added 2 triangles for object #1"));
    EXPECT_TRUE(log.Has(eLogType::Normal, "Occlusion Embree - Added 2 triangles for object #2"));
    ASSERT_TRUE(occ.Finalize());

    std::uint32_t primitive = 0;
    std::uint32_t geometry = 0;
    EXPECT_NEAR(occ.IsRayOccluded(Ray({0.5, -0.5, 0}, {0, 0, 1}), primitive, geometry), 12.0, 1e-5);
    EXPECT_EQ(geometry, 1u);
    // From below both squares, going up: the deeper one is met first.
    EXPECT_NEAR(occ.IsRayOccluded(Ray({0.5, -0.5, 30}, {0, 0, -1}), primitive, geometry), 10.0, 1e-5);
    EXPECT_EQ(geometry, 0u);
}

TEST(OcclusionEmbree, EmptyListAddsNothing)
{
    OcclusionEmbree occ;
    test::LogCapture log;
    EXPECT_TRUE(occ.AddTriangles(std::vector<Triangle>{}));
    EXPECT_EQ(occ.NumObjects(), 0u);
    EXPECT_FALSE(occ.IsInitialized());
    EXPECT_TRUE(log.Empty());
}

TEST(OcclusionEmbree, AddingBeforeInitInitialises)
{
    OcclusionEmbree occ;
    test::LogCapture log;
    ASSERT_TRUE(occ.AddTriangles(Square(1.0, 3.0)));
    EXPECT_TRUE(log.HasWarning("Occlusion - Embree must be initialized before adding triangles"));
    EXPECT_TRUE(log.Has(eLogType::Normal, "Occlusion - Initialized Embree"));
    ASSERT_TRUE(occ.Finalize());
    EXPECT_NEAR(occ.IsRayOccluded(Ray({0, 0, 0}, {0, 0, 1})), 3.0, 1e-5);
}

TEST(OcclusionEmbree, LifeCycleWithoutDeviceIsRefused)
{
    OcclusionEmbree occ;
    test::LogCapture log;
    EXPECT_FALSE(occ.ClearList());
    EXPECT_TRUE(log.HasError("Occlusion - Embree must be initialized before clearing list"));
    EXPECT_FALSE(occ.Finalize());
    EXPECT_TRUE(log.HasError("Occlusion - Embree must be initialized before finalizing"));
    // Queries without a scene report nothing in the way instead of touching a missing scene.
    EXPECT_EQ(occ.IsRayOccluded(Ray({0, 0, 0}, {0, 0, 1})), -1.0);
    std::vector<float> results(1, 0.0f);
    EXPECT_TRUE(occ.AreRaysOccluded({0, 0, 0}, {0, 0, 1}, results));
    EXPECT_EQ(results[0], -1.0f);
    EXPECT_TRUE(occ.Cleanup());
}

TEST(OcclusionEmbree, ClearListEmptiesTheScene)
{
    OcclusionEmbree occ;
    ASSERT_TRUE(occ.Init());
    ASSERT_TRUE(occ.AddTriangles(Square(1.0, 3.0)));
    ASSERT_TRUE(occ.Finalize());
    ASSERT_GT(occ.IsRayOccluded(Ray({0, 0, 0}, {0, 0, 1})), 0.0);

    ASSERT_TRUE(occ.ClearList());
    EXPECT_EQ(occ.NumObjects(), 0u);
    ASSERT_TRUE(occ.Finalize());
    EXPECT_EQ(occ.IsRayOccluded(Ray({0, 0, 0}, {0, 0, 1})), -1.0);

    // The cleared scene takes objects again from number 0.
    ASSERT_TRUE(occ.AddTriangles(Square(1.0, 4.0)));
    ASSERT_TRUE(occ.Finalize());
    std::uint32_t primitive = 0;
    std::uint32_t geometry = 9;
    EXPECT_NEAR(occ.IsRayOccluded(Ray({0, 0, 0}, {0, 0, 1}), primitive, geometry), 4.0, 1e-5);
    EXPECT_EQ(geometry, 0u);

    // A second Init discards everything as well.
    ASSERT_TRUE(occ.Init());
    EXPECT_EQ(occ.NumObjects(), 0u);
    ASSERT_TRUE(occ.Finalize());
    EXPECT_EQ(occ.IsRayOccluded(Ray({0, 0, 0}, {0, 0, 1})), -1.0);

    EXPECT_TRUE(occ.Cleanup());
    EXPECT_FALSE(occ.IsInitialized());
    EXPECT_EQ(occ.IsRayOccluded(Ray({0, 0, 0}, {0, 0, 1})), -1.0);
}

TEST(OcclusionEmbree, SeaFloorAtFullResolution)
{
    // 5 x 4 samples 2 m apart: 4 x 3 squares, 24 triangles; depth 50 - 0.5 x.
    auto floor = MakeFloor(5, 4, 2.0, 50.0, 0.5);
    OcclusionEmbree occ;
    ASSERT_TRUE(occ.Init());
    test::LogCapture log;
    ASSERT_TRUE(occ.AddBathymetry(floor));
    EXPECT_TRUE(log.Has(eLogType::Normal, "Occlusion Embree - Added 24 bathymetry triangles (object #1)"));
    EXPECT_EQ(occ.NumObjects(), 1u);
    ASSERT_TRUE(occ.Finalize());

    // Straight down at x = 3: the plane lies at 50 - 1.5 = 48.5.
    std::uint32_t primitive = 0;
    std::uint32_t geometry = 9;
    EXPECT_NEAR(occ.IsRayOccluded(Ray({3.0, 1.0, 0.0}, {0, 0, 1}), primitive, geometry), 48.5, 1e-4);
    EXPECT_EQ(geometry, 0u);
    // Square (1, 0) holds x in [2, 4], y in [0, 2]: triangles 2 and 3.
    EXPECT_TRUE(primitive == 2u || primitive == 3u) << primitive;
    // Outside the grid nothing is hit.
    EXPECT_EQ(occ.IsRayOccluded(Ray({9.0, 1.0, 0.0}, {0, 0, 1})), -1.0);
}

// The library's memory monitor refuses every allocation: the library reports it through its error callback
// and returns, and the call that met it ends the run as out of memory (std::bad_alloc), never as a failed
// geometry (a set-up error), for the sea floor at full resolution, resampled, and a list of triangles.
TEST(OcclusionEmbree, AnAllocationTheLibraryIsRefusedIsOutOfMemory)
{
    const auto refuse = [](void*, std::ptrdiff_t bytes, bool) { return bytes <= 0; };
    const std::vector<std::pair<const char*, std::function<bool(OcclusionEmbree&)>>> adds = {
        {"the sea floor at full resolution",
         [](OcclusionEmbree& occ) { return occ.AddBathymetry(MakeFloor(5, 4, 2.0, 50.0, 0.5)); }},
        {"the sea floor resampled",
         [](OcclusionEmbree& occ)
         {
             occ.SetResampleBathymetry(true, 1.0);
             return occ.AddBathymetry(MakeFloor(5, 4, 2.0, 50.0, 0.5));
         }},
        {"a list of triangles", [](OcclusionEmbree& occ) { return occ.AddTriangles(Square(1.0, 5.0)); }},
    };
    for (const auto& [what, add] : adds)
    {
        SCOPED_TRACE(what);
        OcclusionEmbree occ;
        ASSERT_TRUE(occ.Init());
        occ.MonitorLibraryMemory(refuse, nullptr);
        test::LogCapture log;
        EXPECT_THROW(add(occ), std::bad_alloc);
        EXPECT_FALSE(log.Has(eLogType::Error, "Embree - Failure creating geometry buffers"));
        occ.MonitorLibraryMemory(nullptr, nullptr);
    }
}

TEST(OcclusionEmbree, SeaFloorTrianglesFaceUp)
{
    // The floor's triangles are wound so that, seen from above (z down), their normals (by the
    // vertex order) point up toward the water: -z.
    auto floor = MakeFloor(3, 3, 1.0, 10.0);
    const auto triangles = floor->Triangles();
    ASSERT_FALSE(triangles.empty());
    OcclusionEmbree occ;
    ASSERT_TRUE(occ.Init());
    ASSERT_TRUE(occ.AddBathymetry(floor));
    ASSERT_TRUE(occ.Finalize());
    // Both faces are hit: from above and from below.
    EXPECT_NEAR(occ.IsRayOccluded(Ray({0.7, 0.2, 0.0}, {0, 0, 1})), 10.0, 1e-4);
    EXPECT_NEAR(occ.IsRayOccluded(Ray({0.7, 0.2, 20.0}, {0, 0, -1})), 10.0, 1e-4);
}

TEST(OcclusionEmbree, SeaFloorWithOneRowAddsNothing)
{
    auto floor = MakeFloor(1, 5, 1.0, 10.0);
    OcclusionEmbree occ;
    ASSERT_TRUE(occ.Init());
    test::LogCapture log;
    EXPECT_TRUE(occ.AddBathymetry(floor));
    EXPECT_EQ(occ.NumObjects(), 0u);
    EXPECT_EQ(log.Count(eLogType::Normal, "bathymetry triangles"), 0);
    EXPECT_EQ(log.Count(eLogType::Error), 0);
}

TEST(OcclusionEmbree, ResampledSeaFloor)
{
    // 101 x 101 samples 0.01 m apart over [0, 1]; resampled no finer than 0.04 m: the positions run
    // from 1e-8 to 1 - 1e-8, ceil((1 - 2e-8) / 0.04) + 1 = 26 per axis, 2 * 25 * 25 = 1250
    // triangles.
    auto floor = MakeFloor(101, 101, 0.01, 30.0, 0.2);
    OcclusionEmbree occ;
    ASSERT_TRUE(occ.SetResampleBathymetry(true, 0.04));
    ASSERT_TRUE(occ.Init());
    test::LogCapture log;
    ASSERT_TRUE(occ.AddBathymetry(floor));
    EXPECT_TRUE(log.Has(eLogType::Normal, "Occlusion Embree - Added 1,250 bathymetry triangles (object #1)"));
    EXPECT_EQ(occ.NumObjects(), 1u);
    ASSERT_TRUE(occ.Finalize());
    // A plane stays a plane: depth 30 - 0.2 x.
    EXPECT_NEAR(occ.IsRayOccluded(Ray({0.5, 0.5, 0.0}, {0, 0, 1})), 29.9, 1e-4);

    // At full resolution the same floor has 2 * 100 * 100 triangles.
    OcclusionEmbree full;
    ASSERT_TRUE(full.Init());
    ASSERT_TRUE(full.AddBathymetry(floor));
    EXPECT_TRUE(
        log.Has(eLogType::Normal, "Occlusion Embree - Added 20,000 bathymetry triangles (object #1)"));
}

TEST(OcclusionEmbree, ResampledSeaFloorTooSmall)
{
    auto floor = MakeFloor(1, 5, 1.0, 10.0);
    OcclusionEmbree occ;
    ASSERT_TRUE(occ.SetResampleBathymetry(true, 0.04));
    ASSERT_TRUE(occ.Init());
    test::LogCapture log;
    EXPECT_FALSE(occ.AddBathymetry(floor));
    EXPECT_TRUE(log.HasError("Embree - Bathymetry grid is too small"));
    EXPECT_EQ(occ.NumObjects(), 0u);
}

TEST(OcclusionEmbree, NullSeaFloorIsRefused)
{
    OcclusionEmbree occ;
    test::LogCapture log;
    EXPECT_FALSE(occ.AddBathymetry(nullptr));
    EXPECT_TRUE(log.HasError("Occlusion - Null pointer passed as bathymetry"));
}

TEST(OcclusionEmbree, ObjectsAreNumberedInOrderOfAdding)
{
    OcclusionEmbree occ;
    ASSERT_TRUE(occ.Init());
    test::LogCapture log;
    ASSERT_TRUE(occ.AddTriangles(Square(1.0, 5.0)));
    ASSERT_TRUE(occ.AddTriangles(Square(1.0, 5.0)));
    // Offset in x, so that each object can be hit on its own.
    std::vector<Triangle> moved = Square(1.0, 5.0);
    for (Triangle& t : moved)
        t.SetVertices(t.P1() + Vector3d(10, 0, 0), t.P2() + Vector3d(10, 0, 0), t.P3() + Vector3d(10, 0, 0));
    ASSERT_TRUE(occ.AddTriangles(moved));
    ASSERT_TRUE(occ.AddBathymetry(MakeFloor(3, 3, 10.0, 40.0)));
    EXPECT_EQ(occ.NumObjects(), 4u);
    EXPECT_TRUE(log.Has(eLogType::Normal, "Occlusion Embree - Added 8 bathymetry triangles (object #4)"));
    ASSERT_TRUE(occ.Finalize());

    std::uint32_t primitive = 0;
    std::uint32_t geometry = 0;
    EXPECT_NEAR(occ.IsRayOccluded(Ray({10.2, 0.3, 0}, {0, 0, 1}), primitive, geometry), 5.0, 1e-5);
    EXPECT_EQ(geometry, 2u);
    EXPECT_NEAR(occ.IsRayOccluded(Ray({15, 15, 0}, {0, 0, 1}), primitive, geometry), 40.0, 1e-4);
    EXPECT_EQ(geometry, 3u);
}

std::shared_ptr<targets::TargetBox> PlacedBox(double width, double height, double depth, const Vector3d& at,
                                              double yaw = 0.0)
{
    auto box = std::make_shared<targets::TargetBox>();
    EXPECT_TRUE(box->SetDims(Length(width), Length(height), Length(depth)));
    EXPECT_TRUE(box->SetPosition(at, eZOrigin::Surface));
    EXPECT_TRUE(box->SetRotations(Angle(0.0), Angle(0.0), Angle(yaw)));
    EXPECT_TRUE(box->Init());
    return box;
}

TEST(OcclusionEmbree, TargetsInWorldSpace)
{
    // 4 m along target x, 2 m along y and z, turned 90 degrees: in the world it spans 2 m in x and
    // 4 m in y about (10, 0), and its top face lies 1 m above its centre at 20 m depth.
    auto box = PlacedBox(4.0, 2.0, 2.0, Vector3d(10, 0, 20), 90.0);
    const std::vector<Triangle> world = GetTargetWorldTris(box);
    ASSERT_EQ(world.size(), 12u);
    // The target keeps its own frame.
    EXPECT_EQ(box->Triangles(true)[0].P1(), Vector3d(-2, -1, -1));

    OcclusionEmbree occ;
    ASSERT_TRUE(occ.Init());
    ASSERT_TRUE(occ.AddTarget(box));
    ASSERT_TRUE(occ.Finalize());
    EXPECT_NEAR(occ.IsRayOccluded(Ray({10, 1.5, 0}, {0, 0, 1})), 19.0, 1e-5);
    EXPECT_EQ(occ.IsRayOccluded(Ray({11.5, 0, 0}, {0, 0, 1})), -1.0);
    // From below, the bottom face at 21 m.
    EXPECT_NEAR(occ.IsRayOccluded(Ray({9.5, -1.5, 30}, {0, 0, -1})), 9.0, 1e-5);
}

// The kinds built of rectangles (a UV sphere, a torus) block rays as the kinds built of triangles do:
// each rectangle goes into the scene as two triangles.
TEST(OcclusionEmbree, TargetsOfRectanglesBlockRays)
{
    // A sphere of 2 m radius centred at (0, 0, 20), and a torus of inner radius 1 m and outer 3 m (a
    // tube of radius 1 m about a circle of radius 2 m, axis vertical) centred at (10, 0, 20).
    auto sphere = std::make_shared<targets::TargetSphereUV>();
    ASSERT_TRUE(sphere->SetRadius(2.0));
    ASSERT_TRUE(sphere->SetPosition(Vector3d(0, 0, 20), eZOrigin::Surface));
    auto torus = std::make_shared<targets::TargetTorus>();
    ASSERT_TRUE(torus->SetRadii(1.0, 3.0));
    ASSERT_TRUE(torus->SetPosition(Vector3d(10, 0, 20), eZOrigin::Surface));
    OcclusionEmbree occ;
    ASSERT_TRUE(occ.Init());
    test::LogCapture log;
    std::uint32_t number = 0;
    for (const std::shared_ptr<targets::Target>& target : {std::shared_ptr<targets::Target>(sphere),
                                                          std::shared_ptr<targets::Target>(torus)})
    {
        ASSERT_TRUE(target->Init());
        ASSERT_TRUE(target->Triangles(true).empty());
        ASSERT_FALSE(target->Rectangles(true).empty());
        ASSERT_TRUE(occ.AddTarget(target));
        // Two triangles for each rectangle.
        EXPECT_TRUE(log.Has(eLogType::Normal,
                            fmt::format("Occlusion Embree - Added {} triangles for object #{}",
                                        NumberWithCommas(2 * target->Rectangles(true).size()), ++number)));
    }
    ASSERT_TRUE(occ.Finalize());
    struct SCase
    {
        double x;          // a ray straight down at this x (world y = 0) ...
        double hit;        // ... meets a target at this depth (-1: passes them)
        std::uint32_t object;
    };
    const SCase cases[] = {
        {0.0, 18.0, 0},  // the sphere's top, 2 m above its centre
        {2.5, -1.0, 0},  // beside the sphere
        {12.0, 19.0, 1}, // the tube's top, 1 m above the tube's circle
        {10.0, -1.0, 1}, // through the torus' hole
        {13.5, -1.0, 1}, // beyond its rim
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(fmt::format("x = {}", c.x));
        std::uint32_t primitive = 0;
        std::uint32_t geometry = 0;
        const double t = occ.IsRayOccluded(Ray({c.x, 0, 0}, {0, 0, 1}), primitive, geometry);
        if (c.hit < 0.0)
        {
            EXPECT_EQ(t, -1.0);
            continue;
        }
        // The facets approximate the surface: within a centimetre of it.
        EXPECT_NEAR(t, c.hit, 0.01);
        EXPECT_EQ(geometry, c.object);
    }
}

TEST(OcclusionEmbree, TargetsThenSeaFloorAreNumberedInOrder)
{
    OcclusionEmbree occ;
    ASSERT_TRUE(occ.Init());
    test::LogCapture log;
    ASSERT_TRUE(occ.AddTarget(PlacedBox(1, 1, 1, Vector3d(2, 2, 10))));
    // A target without triangles takes a number and adds nothing.
    ASSERT_TRUE(occ.AddTarget(std::make_shared<targets::TargetPoint>()));
    ASSERT_TRUE(occ.AddTarget(PlacedBox(1, 1, 1, Vector3d(6, 6, 10))));
    ASSERT_TRUE(occ.AddBathymetry(MakeFloor(3, 3, 4.0, 30.0)));
    EXPECT_EQ(occ.NumObjects(), 4u);
    EXPECT_TRUE(log.Has(eLogType::Normal, "Occlusion Embree - Added 12 triangles for object #1"));
    EXPECT_TRUE(log.Has(eLogType::Normal, "Occlusion Embree - Added 12 triangles for object #3"));
    EXPECT_EQ(log.Count(eLogType::Normal, "object #2"), 0);
    EXPECT_TRUE(log.Has(eLogType::Normal, "Occlusion Embree - Added 8 bathymetry triangles (object #4)"));
    ASSERT_TRUE(occ.Finalize());

    std::uint32_t primitive = 0;
    std::uint32_t geometry = 9;
    EXPECT_NEAR(occ.IsRayOccluded(Ray({2, 2, 0}, {0, 0, 1}), primitive, geometry), 9.5, 1e-5);
    EXPECT_EQ(geometry, 0u);
    EXPECT_NEAR(occ.IsRayOccluded(Ray({6, 6, 0}, {0, 0, 1}), primitive, geometry), 9.5, 1e-5);
    EXPECT_EQ(geometry, 2u);
    EXPECT_NEAR(occ.IsRayOccluded(Ray({4, 1, 0}, {0, 0, 1}), primitive, geometry), 30.0, 1e-4);
    EXPECT_EQ(geometry, 3u);

    EXPECT_FALSE(occ.AddTarget(nullptr));
    EXPECT_TRUE(log.HasError("Occlusion - Null pointer passed as target"));
}

TEST(OcclusionEmbree, BatchSizesAreChecked)
{
    OcclusionEmbree occ;
    ASSERT_TRUE(occ.Init());
    ASSERT_TRUE(occ.AddTriangles(Square(1.0, 10.0)));
    ASSERT_TRUE(occ.Finalize());

    const std::vector<float> origins{0, 0, 0, 5, 5, 0};
    const std::vector<float> directions{0, 0, 2, 0, 0, 1};
    std::vector<float> results(2, 0.0f);
    ASSERT_TRUE(occ.AreRaysOccluded(origins, directions, results));
    EXPECT_NEAR(results[0], 5.0f, 1e-5);
    EXPECT_EQ(results[1], -1.0f);

    test::LogCapture log;
    std::vector<float> three(3, 0.0f);
    EXPECT_FALSE(occ.AreRaysOccluded(origins, directions, three));
    EXPECT_TRUE(log.HasError("Embree occlusion - Ray sizes are incorrect"));
    EXPECT_FALSE(occ.AreRaysOccluded(origins, {0, 0, 1}, results));

    std::vector<float> none;
    EXPECT_TRUE(occ.AreRaysOccluded({}, {}, none));
}

// A scene of a sloped floor under a square, and rays from random points at the surface in random,
// mostly downward directions.
struct RandomScene
{
    OcclusionEmbree occ;
    std::vector<float> origins;
    std::vector<float> directions;

    explicit RandomScene(std::size_t n)
    {
        EXPECT_TRUE(occ.Init());
        EXPECT_TRUE(occ.AddTriangles(Square(2.0, 8.0)));
        EXPECT_TRUE(occ.AddBathymetry(MakeFloor(21, 21, 1.0, 20.0, 0.3)));
        EXPECT_TRUE(occ.Finalize());
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> pos(0.0f, 20.0f);
        std::uniform_real_distribution<float> dir(-0.2f, 0.2f);
        for (std::size_t i = 0; i < n; ++i)
        {
            origins.insert(origins.end(), {pos(rng), pos(rng), 0.0f});
            // Every fifth ray points up, away from everything.
            directions.insert(directions.end(), {dir(rng), dir(rng), i % 5 == 4 ? -1.0f : 1.0f});
        }
    }
    Ray RayAt(std::size_t i) const
    {
        return Ray(Vector3d(origins[3 * i], origins[3 * i + 1], origins[3 * i + 2]),
                   Vector3d(directions[3 * i], directions[3 * i + 1], directions[3 * i + 2]));
    }
};

TEST(OcclusionEmbree, BatchAgreesWithSingleQueries)
{
    // 37 rays: two full packets and a partly filled one.
    RandomScene scene(37);
    std::vector<float> results(37, 0.0f);
    ASSERT_TRUE(scene.occ.AreRaysOccluded(scene.origins, scene.directions, results));
    int hits = 0;
    for (std::size_t i = 0; i < results.size(); ++i)
    {
        const double single = scene.occ.IsRayOccluded(scene.RayAt(i));
        EXPECT_NEAR(results[i], single, 1e-4 * std::max(1.0, std::abs(single))) << i;
        hits += single > 0.0 ? 1 : 0;
    }
    // The rays pointing up miss, most others reach the floor or the square.
    EXPECT_GT(hits, 20);
    EXPECT_LE(hits, 37 - 7);
}

TEST(OcclusionEmbree, ConcurrentQueriesAgreeWithSerialOnes)
{
    constexpr std::size_t n = 4000;
    RandomScene scene(n);
    std::vector<double> serial(n);
    for (std::size_t i = 0; i < n; ++i)
        serial[i] = scene.occ.IsRayOccluded(scene.RayAt(i));
    std::vector<double> parallel(n);
    std::vector<std::uint32_t> geometries(n);
#pragma omp parallel for num_threads(4) schedule(dynamic, 16)
    for (std::size_t i = 0; i < n; ++i)
    {
        std::uint32_t primitive = 0;
        parallel[i] = scene.occ.IsRayOccluded(scene.RayAt(i), primitive, geometries[i]);
    }
    EXPECT_EQ(serial, parallel);
}

TEST(OcclusionEmbree, ErrorTexts)
{
    const std::vector<std::pair<int, std::string>> cases{{0, "No error"},
                                                         {1, "Error unknown"},
                                                         {2, "Invalid argument"},
                                                         {3, "Invalid operation"},
                                                         {4, "Out of memory"},
                                                         {5, "Unsupported CPU"},
                                                         {6, "Error cancelled"},
                                                         {7, "Error outside of Embree enum range"},
                                                         {-1, "Error outside of Embree enum range"}};
    for (const auto& [code, text] : cases)
        EXPECT_EQ(EmbreeErrorString(code), text) << code;
}

// The outcomes of a scene built short of tasks, as the exit code of the process that built it.
enum eShortBuild : int
{
    kShortBuildRefused = 10,     // the shortage: a refused thread, said
    kShortBuildOutOfMemory = 11, // a plain out-of-memory
    kShortBuildFailed = 12,      // a failure that is no shortage
    kShortBuildBuilt = 13,       // the scene was built, its threads as many after the build as before it
    kShortBuildNotJoined = 14,   // the group could not be joined or limited
    kShortBuildThreadMade = 15,  // the scene was built, on a thread made by the build
};

// The threads of this process now.
long ThreadsOfThisProcess()
{
    std::error_code ec;
    long threads = 0;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec))
        ++threads;
    return threads;
}

// Sets the task limit of the control group `group` to the tasks it holds now: the process can start no
// thread more. False when the group cannot be read or written.
bool FillTaskLimit(const std::string& group)
{
    std::ifstream current(group + "/pids.current");
    long used = 0;
    return (current >> used) && test::WriteGroupFile(group + "/pids.max", std::to_string(used));
}

// Joins the control group `group`, makes the library's device (before or after the group's task limit is
// set to the tasks the process holds, so that no thread can start), then builds a scene of many triangles.
// Ends the process with the outcome after the occlusion's end, its error entries on standard error.
[[noreturn]] void BuildShortOfTasks(const std::string& group, bool bFullAtSetUp)
{
    if (!test::WriteGroupFile(group + "/cgroup.procs", std::to_string(::getpid())))
        ::_exit(kShortBuildNotJoined);
    test::LogCapture log;
    int outcome = kShortBuildBuilt;
    try
    {
        OcclusionEmbree occlusion;
        if (bFullAtSetUp && !FillTaskLimit(group))
            ::_exit(kShortBuildNotJoined);
        if (!occlusion.Init())
            ::_exit(kShortBuildFailed);
        // Enough triangles that the library builds the scene on its workers.
        std::mt19937 random(84);
        std::uniform_real_distribution<double> at(-500.0, 500.0);
        std::vector<Triangle> triangles;
        for (int i = 0; i < 20000; ++i)
        {
            const Vector3d corner(at(random), at(random), at(random));
            triangles.emplace_back(corner, corner + Vector3d(1.0, 0.0, 0.0),
                                   corner + Vector3d(0.0, 1.0, 0.0));
        }
        if (!occlusion.AddTriangles(triangles))
            ::_exit(kShortBuildFailed);
        if (!bFullAtSetUp && !FillTaskLimit(group))
            ::_exit(kShortBuildNotJoined);
        const long before = ThreadsOfThisProcess();
        outcome = !occlusion.Finalize()                 ? kShortBuildFailed
                  : ThreadsOfThisProcess() == before ? kShortBuildBuilt
                                                     : kShortBuildThreadMade;
    }
    catch (const os::TasksTaken&)
    {
        outcome = kShortBuildRefused;
    }
    catch (const std::system_error&)
    {
        outcome = kShortBuildFailed;
    }
    catch (const std::bad_alloc&)
    {
        outcome = kShortBuildOutOfMemory;
    }
    for (const std::string& text : log.Texts(eLogType::Error))
        std::fprintf(stderr, "%s\n", text.c_str());
    ::_exit(outcome);
}

// The library's workers are all made when the occlusion is set up, and kept: a build after it makes no
// thread, so that tasks another job of the same container takes afterwards (the group's task limit set to
// the tasks the process holds once the device is made) find them there and the scene is built on them. A
// limit already met at the set-up leaves the pool its calling thread alone, and the build makes no thread
// either. Each is built by the test program started anew (no thread of an earlier test, nor the task
// library's state, carried into it); it finds the group made here in its environment.
TEST(OcclusionEmbree, WorkersAreAllMadeAtSetUpAndNoneByABuild)
{
    if (os::UsableCpus() < 2)
        TALV_SKIP_FOR_THIS_MACHINE() << "one CPU to run on: the library builds on the calling thread alone";
    constexpr const char* kGroupVariable = "TALV_TEST_SHORT_BUILD_GROUP";
    std::string why;
    const std::string group = test::TaskGroupForCopy(kGroupVariable, "occlusion", why);
    if (group.empty())
        TALV_SKIP_FOR_THIS_MACHINE() << why;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool bFullAtSetUp : {false, true})
    {
        SCOPED_TRACE(bFullAtSetUp ? "the limit met at the set-up" : "the limit met after the set-up");
        EXPECT_EXIT(BuildShortOfTasks(group, bFullAtSetUp), ::testing::ExitedWithCode(kShortBuildBuilt), "");
    }
    // The builders have ended: the group holds no task and goes.
    EXPECT_TRUE(test::RemoveTaskGroupForCopy(kGroupVariable, group)) << std::strerror(errno);
}

} // namespace
} // namespace talv
