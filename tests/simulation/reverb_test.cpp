// Sea-floor and sea-surface reverberation: the fast-mode layout, the ray-direction filters, the
// modes, the accurate area, the shadow test, the ping map and the agreement between thread counts.
#include "simulation/BottomReverb.h"
#include "simulation/ReverbCommon.h"
#include "simulation/SurfaceReverb.h"

#include "environment/Surface.h"
#include "propagation/Occlusion.h"

#include "simulation/ReverbRig.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>

namespace talv
{
namespace
{

using test::FlatFloor;
using test::LogCapture;
using test::SReverbRig;

constexpr double kC = 1500.0;

// Index of the first sample with a non-zero value in bin 0, or -1.
long FirstNonZero(const ReceivedSignal& s)
{
    const Eigen::MatrixXcd& d = s.GetDopplerSignal();
    for (Eigen::Index k = 0; k < d.cols(); ++k)
        if (d(0, k) != std::complex<double>())
            return long(k);
    return -1;
}

double Energy(const ReceivedSignal& s)
{
    return s.GetDopplerSignal().squaredNorm();
}

// A sea-surface model whose strength is 1e-3 at any positive frequency and 0 at 0 Hz.
class SurfaceNeedsFrequency : public Surface
{
public:
    std::string Name() const override { return "Test"; }
    void Reflection(double, const Angle&, double& magnitude, double& phase) const override
    {
        magnitude = 1.0;
        phase = 0.0;
    }
    double RmsHeight() const override { return 0.0; }
    double ScatterStrength(double f, const Angle&, const Angle&, const HorAngle&) const override
    {
        return f > 0.0 ? 1e-3 : 0.0;
    }
};

// An occluder reporting one hit at a fixed distance along every ray (or none for a negative value).
class FixedHit : public IOcclusion
{
public:
    explicit FixedHit(double t) : m_T(t) {}
    std::string Name() const override { return "Fixed"; }
    bool Init() override { return true; }
    bool ClearList() override { return true; }
    bool Finalize() override { return true; }
    bool Cleanup() override { return true; }
    bool AddTriangles(const std::vector<targets::Triangle>&) override { return true; }
    bool AddTriangles(const std::vector<targets::TriangleBasic>&) override { return true; }
    bool AddTarget(std::shared_ptr<targets::Target>) override { return true; }
    bool AddBathymetry(std::shared_ptr<Bathymetry>) override { return true; }
    double IsRayOccluded(const Ray&) const override { return m_T; }
    double IsRayOccluded(const Ray& ray, std::uint32_t&, std::uint32_t&) const override
    {
        return IsRayOccluded(ray);
    }
    bool AreRaysOccluded(const std::vector<float>&, const std::vector<float>&,
                         std::vector<float>&) const override
    {
        return true;
    }

private:
    double m_T;
};

std::shared_ptr<BottomLambertian> Lambert()
{
    auto b = std::make_shared<BottomLambertian>();
    b->SetBackwardLambertParam(0.01);
    return b;
}

TEST(ReverbFastGeometry, LayoutFromTheWindowAndResolutions)
{
    // c = 1500, window [0, 0.1] s, dt = 1e-4, floor 30 m under a projector at 10 m, width 0.1 m, beam
    // 0.88 rad, B = 1000 Hz, cross-range resolution 0.1 m:
    // rMax = 1.2 * 750 * 0.1 = 90; rMin = max(0.1, 0 - 20) = 0.1; Ymax = min(90, max(0.2, 1 * 75)) = 75;
    // ds = 0.075, dR = 0.75, W = floor(0.75 / 0.075 + 0.1) = 10, dr = 0.75;
    // rows = floor(89.9 / 0.75) = 119, columns = floor(150 / 0.1) = 1500; area = 0.1 * dr = 0.075;
    // g = 1 / sqrt(10) (ten samples of a tenth of the area each).
    const reverb::SFastGeometry g =
        reverb::FastGeometry(kC, 0.0, 0.1, 1e-4, 30.0, 10.0, 0.1, 0.88, 1000.0, 0.1);
    EXPECT_DOUBLE_EQ(g.m_RMax, 90.0);
    EXPECT_DOUBLE_EQ(g.m_RMin, 0.1);
    EXPECT_DOUBLE_EQ(g.m_YMax, 75.0);
    EXPECT_EQ(g.m_W, 10);
    EXPECT_NEAR(g.m_Dr, 0.75, 1e-12);
    EXPECT_EQ(g.m_NumRange, 119);
    EXPECT_EQ(g.m_NumCross, 1500);
    EXPECT_NEAR(g.m_G, 1.0 / std::sqrt(10.0), 1e-15);
    EXPECT_NEAR(g.m_Area, 0.075, 1e-15);
}

TEST(ReverbFastGeometry, PatchPhasesDifferWithinACell)
{
    // Points 5 cm apart (patches of one 0.25 m cell) draw phases spread over the whole turn; the same
    // point draws the same phase again.
    double sumCos = 0, sumSin = 0;
    int n = 0;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
        {
            const double ph = reverb::PatchPhase(10.0 + 0.05 * i, -3.0 + 0.05 * j);
            EXPECT_GE(ph, 0.0);
            EXPECT_LT(ph, 6.283185307179586);
            sumCos += std::cos(ph);
            sumSin += std::sin(ph);
            ++n;
        }
    // The mean phasor of 400 independent phases is about 1 / sqrt(400) = 0.05 long; coherent ones give 1.
    EXPECT_LT(std::hypot(sumCos, sumSin) / n, 0.2);
    EXPECT_EQ(reverb::PatchPhase(12.3, 4.5), reverb::PatchPhase(12.3, 4.5));
}

TEST(ReverbFastGeometry, SamplesPerPatchFollowTheLargestSize)
{
    // W = floor(max(0.05, cross, ds, dR) / ds + 0.1), never below 1; ds = 750 dt.
    struct Case
    {
        double dt, bandwidth, cross;
        int w;
    };
    const Case cases[] = {
        {1e-5, 1e6, 0.001, 6},  // ds 0.0075, dR 0.00075: 5 cm wins, 0.05 / 0.0075 + 0.1 = 6.77
        {1e-5, 1e6, 0.2, 26},   // cross-range 0.2 wins: 26.77
        {1e-5, 1e4, 0.001, 10}, // dR 0.075 wins: 10.1
        {1e-3, 1e6, 0.001, 1},  // ds 0.75 itself: 1.1
    };
    for (const Case& c : cases)
    {
        const reverb::SFastGeometry g =
            reverb::FastGeometry(kC, 0.0, 0.1, c.dt, 30, 10, 0.1, 0.1, c.bandwidth, c.cross);
        EXPECT_EQ(g.m_W, c.w) << c.dt << " " << c.bandwidth << " " << c.cross;
        EXPECT_DOUBLE_EQ(g.m_Dr, c.w * 750.0 * c.dt);
    }
}

TEST(ReverbFastGeometry, RangeLimits)
{
    // A late window start: 0.8 * 750 * 0.05 - 20 = 10 m nearest row; 0.02 s: 12 - 20 < 0.1, clamped.
    EXPECT_DOUBLE_EQ(reverb::FastGeometry(kC, 0.05, 0.1, 1e-4, 30, 10, 0.1, 0.5, 1000, 0.1).m_RMin, 10.0);
    EXPECT_DOUBLE_EQ(reverb::FastGeometry(kC, 0.02, 0.1, 1e-4, 30, 10, 0.1, 0.5, 1000, 0.1).m_RMin, 0.1);
    // rMax = 1.2 * 750 * 0.1 = 90 <= rMin = 0.8 * 750 * 0.2 - 20 = 100: no rows.
    EXPECT_EQ(reverb::FastGeometry(kC, 0.2, 0.1, 1e-4, 30, 10, 0.1, 0.5, 1000, 0.1).m_NumRange, 0);
}

TEST(ReverbAccurate, ReachOfTheLastSample)
{
    double reach = -1;
    // (750 * 0.05)^2 - 20^2 = 1406.25 - 400.
    ASSERT_TRUE(reverb::AccurateReach(kC, 0.05, 30, 10, reach));
    EXPECT_DOUBLE_EQ(reach, std::sqrt(1006.25));
    // The window ends after 15 m of two-way range, before the floor 20 m away.
    EXPECT_FALSE(reverb::AccurateReach(kC, 0.02, 30, 10, reach));
    EXPECT_EQ(reach, 0.0);
}

TEST(BottomReverb, FlatFloorEchoStartsAtTheNadirTime)
{
    // Floor at 30 m, projector and receiver at 10 m: two-way nadir time 2 * 20 / 1500 = 26.667 ms,
    // 266.67 samples at 10 kHz, so the nearest sample 267; nothing earlier.
    for (const auto mode : {BottomReverb::eAccurate, BottomReverb::eFast})
    {
        SReverbRig rig(Eigen::Vector3d(0, 0, 10), 1, 10000.0, 0.0, 0.04, 30.0);
        BottomReverb reverb;
        ASSERT_TRUE(reverb.Init(Lambert(), FlatFloor(-40, 40, -40, 40, 0.25), rig.grid,
                                std::make_shared<OcclusionNone>()));
        reverb.SetMode(mode);
        reverb.SetDotCheck(false);
        ASSERT_TRUE(reverb.ComputeReverbMonostatic(false, rig.signals, rig.rays, rig.platform));
        // (Fast mode's first row lies 0.1 m out along the look direction: slant 20.0002 m, the same
        // sample.)
        EXPECT_EQ(FirstNonZero(rig.signals->Signal(0)), 267) << mode;
    }
}

TEST(BottomReverb, FastPatchesStopAtTheLastSample)
{
    // Cross-range resolution 1 m: W = floor(1 / 0.075 + 0.1) = 13 samples per patch at 10 kHz. The
    // window (300 samples) ends while the floor's echo goes on, so the last patches are cut at sample
    // 299 and the last sample holds echo.
    SReverbRig rig(Eigen::Vector3d(0, 0, 10), 1, 10000.0, 0.0, 0.03, 30.0);
    BottomReverb reverb;
    ASSERT_TRUE(reverb.Init(Lambert(), FlatFloor(-60, 60, -60, 60, 0.5), rig.grid,
                            std::make_shared<OcclusionNone>()));
    reverb.SetMode(BottomReverb::eFast);
    ASSERT_TRUE(reverb.SetCrossRes(1.0));
    ASSERT_TRUE(reverb.ComputeReverbMonostatic(false, rig.signals, rig.rays, rig.platform));
    const Eigen::MatrixXcd& d = rig.signals->Signal(0).GetDopplerSignal();
    ASSERT_EQ(d.cols(), 300);
    EXPECT_NE(d(0, 299), std::complex<double>());
    // The nadir echo at 266.67 samples: the nearest sample 267.
    EXPECT_EQ(FirstNonZero(rig.signals->Signal(0)), 267);

    // A window of one sample: rMax = 1.2 * 750 * 1e-4 = 0.09 m, inside the 0.1 m nearest row. No rows,
    // nothing added, true.
    SReverbRig late(Eigen::Vector3d(0, 0, 10), 1, 10000.0, 0.0, 1e-4, 30.0);
    ASSERT_TRUE(reverb.ComputeReverbMonostatic(false, late.signals, late.rays, late.platform));
    EXPECT_EQ(Energy(late.signals->Signal(0)), 0.0);
}

TEST(BottomReverb, OneAndEightThreadsAgree)
{
    for (const auto mode : {BottomReverb::eAccurate, BottomReverb::eFast})
    {
        Eigen::MatrixXcd results[2];
        int slot = 0;
        for (const int threads : {1, 8})
        {
            SReverbRig rig(Eigen::Vector3d(0, 0, 10), 2, 10000.0, 0.0, 0.04, 30.0);
            BottomReverb reverb;
            ASSERT_TRUE(reverb.Init(Lambert(), FlatFloor(-40, 40, -40, 40, 0.5), rig.grid,
                                    std::make_shared<OcclusionNone>()));
            reverb.SetMode(mode);
            const int before = omp_get_max_threads();
            omp_set_num_threads(threads);
            ASSERT_TRUE(reverb.ComputeReverbMonostatic(false, rig.signals, rig.rays, rig.platform));
            omp_set_num_threads(before);
            results[slot++] = rig.signals->Signal(1).GetDopplerSignal();
        }
        ASSERT_GT(results[0].norm(), 0.0);
        EXPECT_LE((results[0] - results[1]).norm(), 1e-12 * results[0].norm());
    }
}

TEST(BottomReverb, ElementsTogetherMatchEachElementAlone)
{
    // Three receivers 0.1 m apart, the first a directional piston: computed together they share the
    // projector side of every cell, and each element must still get exactly the sums it gets alone
    // (one thread: the same order of additions). The piston makes element 0 differ from the others,
    // so a value of one element left over for the next would show.
    auto piston = std::make_shared<ReceiverRectangular>();
    ASSERT_TRUE(piston->SetWidth(Length(0.05)));
    ASSERT_TRUE(piston->SetHeight(Length(0.05)));
    const int before = omp_get_max_threads();
    omp_set_num_threads(1);
    SReverbRig together(Eigen::Vector3d(0, 0, 10), 3, 10000.0, 0.0, 0.04, 30.0, piston);
    BottomReverb reverb;
    ASSERT_TRUE(reverb.Init(Lambert(), FlatFloor(-40, 40, -40, 40, 0.5), together.grid,
                            std::make_shared<OcclusionNone>()));
    reverb.SetDotCheck(false);
    ASSERT_TRUE(reverb.ComputeReverbMonostatic(false, together.signals, together.rays, together.platform));
    for (std::uint64_t r = 0; r < 3; ++r)
    {
        SReverbRig alone(Eigen::Vector3d(0, 0, 10), 3, 10000.0, 0.0, 0.04, 30.0, piston);
        ASSERT_TRUE(
            reverb.ComputeReverb(0, r, alone.signals->Signal(r), alone.rays, alone.rays, alone.platform));
        const Eigen::MatrixXcd& one = alone.signals->Signal(r).GetDopplerSignal();
        ASSERT_GT(one.norm(), 0.0);
        EXPECT_TRUE(one == together.signals->Signal(r).GetDopplerSignal()) << r;
    }
    omp_set_num_threads(before);
    EXPECT_FALSE(together.signals->Signal(0).GetDopplerSignal() ==
                 together.signals->Signal(1).GetDopplerSignal());
}

TEST(ReverbAccurate, StrengthMemoAsksAgainOnlyForNewAngles)
{
    reverb::StrengthMemo memo;
    int calls = 0;
    const auto strength = [&calls](double value)
    {
        return [&calls, value]
        {
            ++calls;
            return value;
        };
    };
    EXPECT_EQ(memo(Angle(10.0), Angle(20.0), strength(1.0)), 1.0);
    EXPECT_EQ(memo(Angle(10.0), Angle(20.0), strength(2.0)), 1.0);
    EXPECT_EQ(memo(Angle(10.0), Angle(20.5), strength(3.0)), 3.0);
    EXPECT_EQ(memo(Angle(10.5), Angle(20.5), strength(4.0)), 4.0);
    EXPECT_EQ(calls, 3);
}

TEST(BottomReverb, RaysMustArriveTravellingDown)
{
    // A projector 5 m below the floor's depth: every straight line to the floor goes up.
    SReverbRig rig(Eigen::Vector3d(0, 0, 35), 1, 10000.0, 0.0, 0.04, 30.0);
    BottomReverb reverb;
    ASSERT_TRUE(reverb.Init(Lambert(), FlatFloor(-40, 40, -40, 40, 0.5), rig.grid,
                            std::make_shared<OcclusionNone>()));
    reverb.SetDotCheck(false);
    for (const auto mode : {BottomReverb::eAccurate, BottomReverb::eFast})
    {
        reverb.SetMode(mode);
        ASSERT_TRUE(reverb.ComputeReverbMonostatic(false, rig.signals, rig.rays, rig.platform));
        EXPECT_EQ(Energy(rig.signals->Signal(0)), 0.0);
    }
}

TEST(BottomReverb, OtherModeValuesComputeNothing)
{
    SReverbRig rig(Eigen::Vector3d(0, 0, 10), 1, 10000.0, 0.0, 0.04, 30.0);
    BottomReverb reverb;
    ASSERT_TRUE(reverb.Init(Lambert(), FlatFloor(-40, 40, -40, 40, 0.5), rig.grid,
                            std::make_shared<OcclusionNone>()));
    ASSERT_TRUE(reverb.SetMode(static_cast<BottomReverb::eCompMode>(2)));
    EXPECT_TRUE(reverb.ComputeReverbMonostatic(false, rig.signals, rig.rays, rig.platform));
    EXPECT_EQ(Energy(rig.signals->Signal(0)), 0.0);
}

TEST(BottomReverb, WindowEndingBeforeTheFloorAddsNothing)
{
    // 10 ms of two-way time reach 7.5 m; the floor is 20 m below.
    SReverbRig rig(Eigen::Vector3d(0, 0, 10), 1, 10000.0, 0.0, 0.01, 30.0);
    BottomReverb reverb;
    ASSERT_TRUE(reverb.Init(Lambert(), FlatFloor(-40, 40, -40, 40, 0.5), rig.grid,
                            std::make_shared<OcclusionNone>()));
    LogCapture log;
    EXPECT_TRUE(reverb.ComputeReverbMonostatic(false, rig.signals, rig.rays, rig.platform));
    EXPECT_EQ(Energy(rig.signals->Signal(0)), 0.0);
    EXPECT_TRUE(log.Texts(eLogType::Error).empty());
}

TEST(BottomReverb, AreaOutsideTheBathymetryIsRefusedWithItsReason)
{
    // Reach sqrt(30^2 - 20^2) = 22.4 m around the origin; the floor lies 100 m away.
    SReverbRig rig(Eigen::Vector3d(0, 0, 10), 1, 10000.0, 0.0, 0.04, 30.0);
    BottomReverb reverb;
    ASSERT_TRUE(reverb.Init(Lambert(), FlatFloor(100, 140, 100, 140, 0.5), rig.grid,
                            std::make_shared<OcclusionNone>()));
    LogCapture log;
    EXPECT_FALSE(reverb.ComputeReverbMonostatic(false, rig.signals, rig.rays, rig.platform));
    EXPECT_EQ(Energy(rig.signals->Signal(0)), 0.0);
    EXPECT_EQ(log.Texts(eLogType::Error).back(),
              "Bottom reverberation - Ensonified area lies outside the bathymetry");
}

TEST(BottomReverb, DotCheckSkipsPatchesBehindTheProjectorFace)
{
    // The projector faces +x (bearing 0, no depression); the floor covers only x < -1. A directional
    // projector's dot check skips that floor (a piston gives nothing behind its face either); an
    // omnidirectional one has no face, and its dot check skips nothing.
    auto piston = std::make_shared<ProjectorRectangular>();
    ASSERT_TRUE(piston->SetWidth(Length(0.01)));
    ASSERT_TRUE(piston->SetHeight(Length(0.01)));
    for (const bool directional : {true, false})
    {
        SReverbRig rig(Eigen::Vector3d(0, 0, 10), 1, 10000.0, 0.0, 0.04, 30.0, nullptr,
                       directional ? std::shared_ptr<Projector>(piston) : nullptr);
        BottomReverb reverb;
        ASSERT_TRUE(reverb.Init(Lambert(), FlatFloor(-30, -1, -30, 30, 0.5), rig.grid,
                                std::make_shared<OcclusionNone>()));
        ASSERT_TRUE(rig.platform->GetProjector(0)->SetAngles(VerAngle(0.0), HorAngle(0.0)));
        ASSERT_GT(rig.platform->GetProjector(0)->NormalWorld().x(), 0.99);
        LogCapture log;
        ASSERT_TRUE(reverb.ComputeReverbMonostatic(false, rig.signals, rig.rays, rig.platform));
        const double culled = Energy(rig.signals->Signal(0));
        // A ping that adds nothing says why.
        EXPECT_EQ(log.Count(eLogType::Warning,
                            "A ping added no reverberation: every sea-floor patch its "
                            "eigenrays reach is shadowed or outside the projector's or the "
                            "receiver's beam"),
                  directional ? 1 : 0);
        reverb.SetDotCheck(false);
        rig.signals->Signal(0).GetDopplerSignal().setZero();
        ASSERT_TRUE(reverb.ComputeReverbMonostatic(false, rig.signals, rig.rays, rig.platform));
        const double kept = Energy(rig.signals->Signal(0));
        if (directional)
        {
            EXPECT_EQ(culled, 0.0);
        }
        else
        {
            EXPECT_GT(kept, 0.0);
            EXPECT_NEAR(culled, kept, 1e-9 * kept) << "the same patches, summed in any order";
        }
    }
}

TEST(BottomReverb, OnlyHitsBetweenPatchAndProjectorShadow)
{
    // Patch 20 m below the projector, test rays start 0.05 m up: a hit counts only when
    // 0 < t < 20 - 0.05.
    const Eigen::Vector3d pt(0, 0, 30), q(0, 0, 10);
    struct Case
    {
        double t;
        bool shadowed;
    };
    for (const Case c :
         {Case{-1.0, false}, Case{5.0, true}, Case{19.9, true}, Case{19.96, false}, Case{40.0, false}})
        EXPECT_EQ(reverb::IsPatchShadowed(FixedHit(c.t), 0.05, pt, q), c.shadowed) << c.t;

    // A target above the sonar (every hit 100 m up the line) leaves the floor lit; one between the
    // floor and the sonar blanks it.
    for (const Case c : {Case{100.0, false}, Case{1.0, true}})
    {
        SReverbRig rig(Eigen::Vector3d(0, 0, 10), 1, 10000.0, 0.0, 0.04, 30.0);
        BottomReverb reverb;
        ASSERT_TRUE(reverb.Init(Lambert(), FlatFloor(-40, 40, -40, 40, 0.5), rig.grid,
                                std::make_shared<FixedHit>(c.t)));
        reverb.SetDotCheck(false);
        ASSERT_TRUE(reverb.ComputeReverbMonostatic(false, rig.signals, rig.rays, rig.platform));
        EXPECT_EQ(Energy(rig.signals->Signal(0)) == 0.0, c.shadowed) << c.t;
    }
}

TEST(BottomReverb, SettersAndInitRefuseMissingModels)
{
    BottomReverb reverb;
    LogCapture log;
    EXPECT_FALSE(reverb.SetBottomModel(nullptr));
    EXPECT_FALSE(reverb.SetBathymetry(nullptr));
    EXPECT_FALSE(reverb.SetGrid(nullptr));
    EXPECT_FALSE(reverb.SetOcclusion(nullptr));
    EXPECT_FALSE(reverb.SetCrossRes(0.0));
    EXPECT_DOUBLE_EQ(reverb.CrossRes(), 0.1);
    EXPECT_FALSE(reverb.Init());
    const auto errors = log.Texts(eLogType::Error);
    const std::vector<std::string> expected{
        "Bottom reverberation - Bottom model is null",
        "Bottom reverberation - Bathymetry model is null",
        "Bottom reverberation - Grid is null",
        "Bottom reverberation - Null pointer passed for occlusion",
        "Bottom reverberation - Cross-track resolution must be >0 (0 given)",
        "Bottom reverberation - null pointers for models"};
    EXPECT_EQ(errors, expected);
    // The nominal depth of the floor becomes the middle of the grid's depth limits.
    auto grid = std::make_shared<Grid>();
    ASSERT_TRUE(grid->SetDepthConst(Length(42.0)));
    auto floor = FlatFloor(0, 4, 0, 4, 1);
    ASSERT_TRUE(reverb.Init(Lambert(), floor, grid, std::make_shared<OcclusionNone>()));
    EXPECT_DOUBLE_EQ(floor->Depth(), 42.0);
}

TEST(BottomReverb, PingMap)
{
    BottomReverb reverb;
    const std::vector<double> xs{0, 10, 20}, ys{-5, 5};
    Eigen::MatrixXd image = Eigen::MatrixXd::Constant(2, 3, 7.0);
    auto proj = std::make_shared<ProjectorOmni>();
    proj->SetPosition(Eigen::Vector3d(0, 0, 10));
    // Without a floor: zeros.
    ASSERT_TRUE(reverb.VisualizePing(proj, image, xs, ys, false));
    EXPECT_EQ(image.norm(), 0.0);
    // Rows and columns swapped: refused.
    Eigen::MatrixXd swapped(3, 2);
    LogCapture log;
    EXPECT_FALSE(reverb.VisualizePing(proj, swapped, xs, ys, false));
    EXPECT_EQ(log.Texts(eLogType::Error).back(), "Ping visualization has incorrect matrix dimensions");
    // Over a floor at 30 m the omnidirectional map is 1 / r, r = sqrt(20^2 + h^2).
    auto grid = std::make_shared<Grid>();
    ASSERT_TRUE(grid->SetDepthConst(Length(30.0)));
    ASSERT_TRUE(
        reverb.Init(Lambert(), FlatFloor(-40, 40, -40, 40, 1), grid, std::make_shared<OcclusionNone>()));
    ASSERT_TRUE(reverb.VisualizePing(proj, image, xs, ys, false));
    EXPECT_NEAR(image(1, 2), 1.0 / std::sqrt(400.0 + 400.0 + 25.0), 1e-12);
    EXPECT_NEAR(image(0, 0), 1.0 / std::sqrt(400.0 + 25.0), 1e-12);
}

TEST(SurfaceReverb, StrengthAskedAtTheProjectorFrequency)
{
    // A model that gives nothing at 0 Hz still lights the surface above a projector at 10 m.
    for (const auto mode : {SurfaceReverb::eAccurate, SurfaceReverb::eFast})
    {
        SReverbRig rig(Eigen::Vector3d(0, 0, 10), 1, 10000.0, 0.0, 0.04, 30.0);
        auto alt = std::make_shared<AltimetryFlat>();
        alt->SetDimensions(0.5, 0.5, -40.0, -40.0, 40.0, 40.0);
        ASSERT_TRUE(alt->Generate());
        SurfaceReverb reverb;
        ASSERT_TRUE(reverb.Init(std::make_shared<SurfaceNeedsFrequency>(), alt, rig.grid,
                                std::make_shared<OcclusionNone>()));
        reverb.SetMode(mode);
        reverb.SetDotCheck(false);
        ASSERT_TRUE(reverb.ComputeReverbMonostatic(false, rig.signals, rig.rays, rig.platform));
        // The surface is 10 m up: first echo at 2 * 10 / 1500 = 13.33 ms, sample 133.
        EXPECT_EQ(FirstNonZero(rig.signals->Signal(0)), 133);
    }
}

TEST(SurfaceReverb, OneAndEightThreadsAgree)
{
    for (const auto mode : {SurfaceReverb::eAccurate, SurfaceReverb::eFast})
    {
        Eigen::MatrixXcd results[2];
        int slot = 0;
        for (const int threads : {1, 8})
        {
            SReverbRig rig(Eigen::Vector3d(0, 0, 10), 2, 10000.0, 0.0, 0.04, 30.0);
            auto alt = std::make_shared<AltimetryFlat>();
            alt->SetDimensions(0.5, 0.5, -40.0, -40.0, 40.0, 40.0);
            ASSERT_TRUE(alt->Generate());
            SurfaceReverb reverb;
            ASSERT_TRUE(reverb.Init(std::make_shared<SurfaceNeedsFrequency>(), alt, rig.grid,
                                    std::make_shared<OcclusionNone>()));
            reverb.SetMode(mode);
            const int before = omp_get_max_threads();
            omp_set_num_threads(threads);
            ASSERT_TRUE(reverb.ComputeReverbMonostatic(false, rig.signals, rig.rays, rig.platform));
            omp_set_num_threads(before);
            results[slot++] = rig.signals->Signal(1).GetDopplerSignal();
        }
        ASSERT_GT(results[0].norm(), 0.0);
        EXPECT_LE((results[0] - results[1]).norm(), 1e-12 * results[0].norm());
    }
}

TEST(SurfaceReverb, RaysMustArriveTravellingUp)
{
    // A projector 5 m above the mean surface: its lines to the surface go down.
    SReverbRig rig(Eigen::Vector3d(0, 0, -5), 1, 10000.0, 0.0, 0.04, 30.0);
    auto alt = std::make_shared<AltimetryFlat>();
    alt->SetDimensions(0.5, 0.5, -40.0, -40.0, 40.0, 40.0);
    ASSERT_TRUE(alt->Generate());
    SurfaceReverb reverb;
    ASSERT_TRUE(reverb.Init(std::make_shared<SurfaceNeedsFrequency>(), alt, rig.grid,
                            std::make_shared<OcclusionNone>()));
    reverb.SetDotCheck(false);
    for (const auto mode : {SurfaceReverb::eAccurate, SurfaceReverb::eFast})
    {
        reverb.SetMode(mode);
        ASSERT_TRUE(reverb.ComputeReverbMonostatic(false, rig.signals, rig.rays, rig.platform));
        EXPECT_EQ(Energy(rig.signals->Signal(0)), 0.0);
    }
    reverb.SetMode(static_cast<SurfaceReverb::eCompMode>(2));
    EXPECT_TRUE(reverb.ComputeReverbMonostatic(false, rig.signals, rig.rays, rig.platform));
}

TEST(SurfaceReverb, AreaOutsideTheAltimetryAndMissingModels)
{
    SReverbRig rig(Eigen::Vector3d(0, 0, 10), 1, 10000.0, 0.0, 0.04, 30.0);
    auto alt = std::make_shared<AltimetryFlat>();
    alt->SetDimensions(0.5, 0.5, 100.0, 100.0, 140.0, 140.0);
    ASSERT_TRUE(alt->Generate());
    SurfaceReverb reverb;
    LogCapture log;
    EXPECT_FALSE(reverb.Init());
    EXPECT_FALSE(reverb.SetAltimetry(nullptr));
    EXPECT_FALSE(reverb.SetCrossRes(-1.0));
    ASSERT_TRUE(reverb.Init(std::make_shared<SurfaceNeedsFrequency>(), alt, rig.grid,
                            std::make_shared<OcclusionNone>()));
    EXPECT_FALSE(reverb.ComputeReverbMonostatic(false, rig.signals, rig.rays, rig.platform));
    const std::vector<std::string> expected{
        "Surface reverberation - null pointers for models", "Bathymetry - Altimetry is null",
        "Bottom - Cross-track resolution must be >0 (-1 given)",
        "Surface reverberation - Ensonified area lies outside the altimetry"};
    EXPECT_EQ(log.Texts(eLogType::Error), expected);
}

} // namespace
} // namespace talv
