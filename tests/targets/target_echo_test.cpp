// A target's echo into the receivers' traces: one contribution per facet, element pair and ray pair,
// its sample and phase, the culling of far targets, deep facets and blocked source legs, and the
// independence of the result from the thread count.
#include "targets/Target.h"
#include "targets/TargetList.h"

#include "TargetTestKinds.h"
#include "environment/Environment.h"
#include "platform/Arrays.h"
#include "platform/MotionStationary.h"
#include "platform/PingConstTime.h"
#include "platform/Platform.h"
#include "platform/TransducerKinds.h"
#include "propagation/Eigenrays.h"
#include "propagation/OcclusionEmbree.h"
#include "support/LogCapture.h"
#include "targets/TargetBox.h"
#include "targets/TargetIcosphere.h"
#include "targets/TargetPoint.h"

#include <gtest/gtest.h>
#include <numbers>
#include <omp.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

using namespace talv;
using talv::test::Water;
using namespace talv::targets;
using talv::test::LogCapture;

namespace
{

// A stationary mount at `where` with one omnidirectional projector (source level sl, frequency f) and
// n omnidirectional receivers (a single one, or a row 5 cm apart).
struct Rig
{
    explicit Rig(const Eigen::Vector3d& where, std::size_t receivers = 1, double sl = 1000.0, double f = 12e3)
    {
        auto still = std::make_shared<StationaryMotionController>();
        EXPECT_TRUE(still->SetDof(Dof(where, Angle(0.0), Angle(0.0), Angle(0.0))));
        EXPECT_TRUE(still->Init());
        platform = std::make_shared<Stationary>(still, std::make_shared<PingConstTime>(still));
        auto projector = std::make_shared<ProjectorOmni>();
        EXPECT_TRUE(projector->SetSL(sl));
        EXPECT_TRUE(projector->SetFrequency(f));
        auto projectors = std::make_shared<ProjectorArraySingle>(TransducerList{projector});
        EXPECT_TRUE(projectors->Init());
        TransducerList elements;
        for (std::size_t i = 0; i < receivers; ++i)
        {
            auto r = std::make_shared<ReceiverOmni>();
            EXPECT_TRUE(r->SetFrequency(f));
            elements.push_back(r);
        }
        std::shared_ptr<ReceiverArray> array;
        if (receivers == 1)
        {
            array = std::make_shared<ReceiverArraySingle>(elements);
        }
        else
        {
            auto row = std::make_shared<ReceiverArrayLinear>(elements);
            EXPECT_TRUE(row->SetElemHorSpacing(0.05));
            array = row;
        }
        EXPECT_TRUE(array->Init());
        platform->SetProjectors(projectors);
        platform->SetReceivers(array);
        EXPECT_TRUE(platform->Init());
        // Straight lines at 1500 m/s.
        table = std::make_shared<Eigenrays>();
        table->SetIsUsingEigenrays(false);
        EXPECT_TRUE(table->SetSoundSpeed(Speed(1500.0)));
    }

    std::shared_ptr<Stationary> platform;
    std::shared_ptr<Eigenrays> table;
};

// Per-receiver sample buffers and their trace views.
struct Traces
{
    Traces(std::size_t receivers, std::uint64_t n, double fs, double tmin)
        : data(receivers, std::vector<std::complex<double>>(n))
    {
        for (auto& d : data)
            views.push_back(SEchoTrace{d.data(), 1, n, tmin, 1.0 / fs});
    }
    std::vector<std::size_t> NonZero(std::size_t r) const
    {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < data[r].size(); ++i)
            if (data[r][i] != 0.0)
                out.push_back(i);
        return out;
    }

    std::vector<std::vector<std::complex<double>>> data;
    std::vector<SEchoTrace> views;
};

// A scatterer that counts its calls and keeps the last source point it was given; amplitude 1.
class CountingScatterer : public Scatterer
{
public:
    bool Scatter(const Vector3d& s, const Vector3d&, double, std::complex<double>& g) const override
    {
        ++calls;
        lastSource = s;
        g = 1.0;
        return true;
    }
    bool ScatterTS(const Vector3d&, const Vector3d&, double, std::complex<double>& g) const override
    {
        g = 1.0;
        return true;
    }
    mutable std::atomic<int> calls{0};
    mutable Vector3d lastSource{Vector3d::Zero()};
};

// A 10 m x 10 m plate across the x axis at x = `x`, centred on y = 0, z = 10.
std::vector<Triangle> PlateAtX(double x)
{
    const Eigen::Vector3d a(x, -5, 5), b(x, 5, 5), c(x, 5, 15), d(x, -5, 15);
    return {Triangle(a, b, c), Triangle(a, c, d)};
}

} // namespace

TEST(TargetEcho, PointTargetAt150m)
{
    // Projector and receiver at (0, 0, 10), a 0 dB point 150 m away: two-way time 300 / 1500 = 0.2 s,
    // amplitude S (1/150)(1/150).
    const double S = 1000.0;
    const double f = 12e3;
    Rig rig(Eigen::Vector3d(0, 0, 10), 1, S, f);
    TargetPoint point;
    ASSERT_TRUE(point.SetTS(0.0));
    point.SetEnvironment(Water(100.0));
    point.SetPosition(Eigen::Vector3d(150, 0, 10), eZOrigin::Surface);
    ASSERT_TRUE(point.Init());

    struct Case
    {
        double tmin;
        std::size_t idx;
        double dtFromSample; // t - idx dt - tmin
    };
    const double fs = 1e4; // dt = 0.1 ms
    const Case cases[] = {
        // (0.2 - 0.01234) / 1e-4 = 1876.6: the nearest sample 1877, 0.04 ms before it.
        {0.01234, 1877, -0.00004},
        // (0.2 - 0.01236) / 1e-4 = 1876.4: sample 1876, 0.04 ms after it.
        {0.01236, 1876, 0.00004},
        // Arrival 0.05 ms before the first sample: sample 0 with a negative carrier phase.
        {0.20005, 0, -0.00005},
    };
    for (const Case& c : cases)
    {
        Traces traces(1, 4096, fs, c.tmin);
        ASSERT_TRUE(
            point.ComputeMonostatic(false, traces.views, rig.table, nullptr, rig.platform.get(), 1000.0));
        ASSERT_EQ(traces.NonZero(0), std::vector<std::size_t>{c.idx}) << c.tmin;
        const double phase = 2 * std::numbers::pi * f * c.dtFromSample;
        const std::complex<double> expected = S / (150.0 * 150.0) * std::polar(1.0, phase);
        EXPECT_NEAR(std::abs(traces.data[0][c.idx] - expected), 0.0, 1e-9 * std::abs(expected)) << c.tmin;
    }
    // An arrival at or after the end of the window is dropped: N dt after tmin is 0.2 s exactly.
    Traces late(1, 1000, fs, 0.1);
    ASSERT_TRUE(point.ComputeMonostatic(false, late.views, rig.table, nullptr, rig.platform.get(), 1000.0));
    EXPECT_TRUE(late.NonZero(0).empty());
}

TEST(TargetEcho, FarAwayBoundary)
{
    // A 4 m square (bounding radius 2 m): at 127 m from the projector it is 125 m away, not above
    // 1.25 x 100 m; at 127.5 m it is culled.
    test::MeshTarget target(
        {Triangle(Eigen::Vector3d(-2, -2, 0), Eigen::Vector3d(2, -2, 0), Eigen::Vector3d(2, 2, 0)),
         Triangle(Eigen::Vector3d(-2, -2, 0), Eigen::Vector3d(2, 2, 0), Eigen::Vector3d(-2, 2, 0))});
    target.SetEnvironment(Water(100.0));
    ASSERT_TRUE(target.Init());
    ASSERT_DOUBLE_EQ(target.BoundingSphereRadius(), 2.0);
    const Eigen::Vector3d sonar(0, 0, 10);
    target.SetPosition(Eigen::Vector3d(127, 0, 10), eZOrigin::Surface);
    EXPECT_FALSE(target.FarAway(sonar, 100.0));
    target.SetPosition(Eigen::Vector3d(127.5, 0, 10), eZOrigin::Surface);
    EXPECT_TRUE(target.FarAway(sonar, 100.0));
    // A culled target adds nothing; the same within reach adds its echo.
    TargetPoint point;
    point.SetEnvironment(Water(100.0));
    point.SetPosition(Eigen::Vector3d(50, 0, 10), eZOrigin::Surface);
    ASSERT_TRUE(point.Init());
    Rig rig(sonar);
    Traces near(1, 2000, 1e4, 0.0);
    ASSERT_TRUE(point.ComputeMonostatic(false, near.views, rig.table, nullptr, rig.platform.get(), 100.0));
    EXPECT_EQ(near.NonZero(0).size(), 1u);
    Traces far(1, 2000, 1e4, 0.0);
    ASSERT_TRUE(point.ComputeMonostatic(false, far.views, rig.table, nullptr, rig.platform.get(), 30.0));
    EXPECT_TRUE(far.NonZero(0).empty());
}

TEST(TargetEcho, EveryReceiverRayMeetsEverySourceRay)
{
    // A source table whose cell holds two rays and a receiver table whose cell holds three: six pairs.
    auto cellTable = [](int rays)
    {
        auto t = std::make_shared<Eigenrays>();
        EXPECT_TRUE(t->SetRanges(Length(0.0), Length(1000.0)));
        EXPECT_TRUE(t->SetDepths(Length(0.0), Length(1000.0)));
        EXPECT_TRUE(t->SetSoundSpeed(Speed(1500.0)));
        t->Resize(1, 1);
        for (int k = 0; k < rays; ++k)
        {
            SEigenray ray;
            ray.m_PathLength = 100.0 + 10.0 * k;
            ray.m_TravelTime = ray.m_PathLength / 1500.0;
            ray.m_Amplitude = 0.01;
            ray.m_SoundSpeed = 1500.0;
            (*t)(0, 0, 0).push_back(ray);
        }
        return t;
    };
    Rig rig(Eigen::Vector3d(0, 0, 10));
    test::MeshTarget target;
    target.SetEnvironment(Water(100.0));
    target.SetPosition(Eigen::Vector3d(100, 0, 10), eZOrigin::Surface);
    ASSERT_TRUE(target.Init());
    CountingScatterer facet;
    const std::vector<Scatterer*> list{&facet};
    Traces traces(1, 50000, 1e5, 0.0);
    ASSERT_TRUE(target.ComputeScatterers(list, 0, 0, traces.views[0], cellTable(2), cellTable(3),
                                         rig.platform.get(), false, 1000.0));
    EXPECT_EQ(facet.calls.load(), 6);
    // With straight lines there is one pair per element pair, and the source image point is the
    // projector (in the target frame: z flipped about the target's position).
    CountingScatterer single;
    const std::vector<Scatterer*> one{&single};
    ASSERT_TRUE(target.ComputeScatterers(one, 0, 0, traces.views[0], rig.table, rig.table, rig.platform.get(),
                                         false, 1000.0));
    EXPECT_EQ(single.calls.load(), 1);
    EXPECT_TRUE(single.lastSource.isApprox(Eigen::Vector3d(-100, 0, 0), 1e-9))
        << single.lastSource.transpose();
}

TEST(TargetEcho, FacetBelowTheFloorIsSkipped)
{
    // The target's origin lies 2 m above a 50 m floor; a facet 3 m below the origin is under the floor.
    Rig rig(Eigen::Vector3d(0, 0, 10));
    for (const double z : {-3.0, 3.0})
    {
        auto target = std::make_shared<test::MeshTarget>();
        target->SetEnvironment(Water(50.0));
        target->SetPosition(Eigen::Vector3d(80, 0, 2), eZOrigin::Bottom);
        ASSERT_TRUE(target->Init());
        target->SetUseTris(false);
        target->SetPoints({Point(Eigen::Vector3d(0, 0, z), 2.0)});
        Traces traces(1, 4000, 1e4, 0.0);
        ASSERT_TRUE(
            target->ComputeMonostatic(false, traces.views, rig.table, nullptr, rig.platform.get(), 1000.0));
        EXPECT_EQ(traces.NonZero(0).size(), z < 0 ? 0u : 1u) << z;
    }
}

TEST(TargetEcho, OcclusionOnlyBetweenFacetAndSource)
{
    Rig rig(Eigen::Vector3d(0, 0, 10));
    auto run = [&](const std::vector<Triangle>* plate, bool occlusionOn)
    {
        auto occlusion = std::make_shared<OcclusionEmbree>();
        EXPECT_TRUE(occlusion->Init());
        if (plate)
        {
            EXPECT_TRUE(occlusion->AddTriangles(*plate));
        }
        EXPECT_TRUE(occlusion->Finalize());
        TargetPoint point;
        point.SetEnvironment(Water(100.0));
        point.SetPosition(Eigen::Vector3d(150, 0, 10), eZOrigin::Surface);
        point.SetUseOcclusion(occlusionOn);
        point.SetOcclusion(occlusion);
        EXPECT_TRUE(point.Init());
        Traces traces(1, 4096, 1e4, 0.0);
        EXPECT_TRUE(
            point.ComputeMonostatic(false, traces.views, rig.table, nullptr, rig.platform.get(), 1000.0));
        return traces.data[0];
    };
    const auto reference = run(nullptr, false);
    ASSERT_NE(std::count(reference.begin(), reference.end(), std::complex<double>(0.0)), 4096);
    // An empty scene changes nothing.
    EXPECT_EQ(run(nullptr, true), reference);
    // A plate halfway between sonar and target silences it.
    const auto between = PlateAtX(75.0);
    const auto blocked = run(&between, true);
    EXPECT_EQ(std::count(blocked.begin(), blocked.end(), std::complex<double>(0.0)), 4096);
    // A plate behind the sonar, or behind the target, does not.
    const auto behindSonar = PlateAtX(-20.0);
    EXPECT_EQ(run(&behindSonar, true), reference);
    const auto behindTarget = PlateAtX(170.0);
    EXPECT_EQ(run(&behindTarget, true), reference);
}

TEST(TargetEcho, SameResultForOneAndManyThreads)
{
    Rig rig(Eigen::Vector3d(0, 0, 10), 4);
    TargetIcosphere sphere;
    ASSERT_TRUE(sphere.SetRadius(1.5));
    sphere.SetEnvironment(Water(100.0));
    sphere.SetPosition(Eigen::Vector3d(40, 5, 20), eZOrigin::Surface);
    sphere.SetUseDiffuse(true);
    ASSERT_TRUE(sphere.Init());
    ASSERT_GT(sphere.NumTris(), 100u);
    auto run = [&](int threads)
    {
        const int before = omp_get_max_threads();
        omp_set_num_threads(threads);
        Traces traces(4, 2000, 2e4, 0.04);
        EXPECT_TRUE(
            sphere.ComputeMonostatic(false, traces.views, rig.table, nullptr, rig.platform.get(), 1000.0));
        omp_set_num_threads(before);
        return traces.data;
    };
    const auto one = run(1);
    const auto many = run(4);
    double peak = 0.0;
    for (const auto& r : one)
        for (const auto& v : r)
            peak = std::max(peak, std::abs(v));
    ASSERT_GT(peak, 0.0);
    for (std::size_t r = 0; r < one.size(); ++r)
        for (std::size_t i = 0; i < one[r].size(); ++i)
            ASSERT_NEAR(std::abs(one[r][i] - many[r][i]), 0.0, 1e-12 * peak) << r << " " << i;
}

TEST(TargetEcho, DiffusePhaseBeyondTheTableIsZero)
{
    Rig rig(Eigen::Vector3d(0, 0, 10));
    auto make = [](bool phasesSized)
    {
        auto box = std::make_shared<TargetBox>();
        box->SetEnvironment(Water(100.0));
        box->SetPosition(Eigen::Vector3d(30, 0, 10), eZOrigin::Surface);
        box->SetDiffuseRandomPhase(false);
        box->SetUseSpecular(false);
        if (phasesSized)
            box->SetUseDiffuse(true);
        EXPECT_TRUE(box->Init());
        // Switched on after Init: the phase table is still empty.
        box->SetUseDiffuse(true);
        EXPECT_EQ(box->DiffusePhases().size(), phasesSized ? 12u : 0u);
        return box;
    };
    Traces sized(1, 1000, 1e4, 0.0);
    Traces empty(1, 1000, 1e4, 0.0);
    ASSERT_TRUE(
        make(true)->ComputeMonostatic(false, sized.views, rig.table, nullptr, rig.platform.get(), 1000.0));
    ASSERT_TRUE(
        make(false)->ComputeMonostatic(false, empty.views, rig.table, nullptr, rig.platform.get(), 1000.0));
    ASSERT_FALSE(sized.NonZero(0).empty());
    EXPECT_EQ(sized.data, empty.data);
}

TEST(TargetEcho, SpecularAndDiffuseSwitches)
{
    Rig rig(Eigen::Vector3d(0, 0, 10));
    // A triangle 20 m ahead facing the sonar (target frame z up is world -z; the normal is turned to -x).
    const std::vector<Triangle> facing{
        Triangle(Eigen::Vector3d(0, -1, -1), Eigen::Vector3d(0, 1, 1), Eigen::Vector3d(0, 1, -1))};
    auto run = [&](bool specular, bool diffuse, const std::vector<Triangle>& mesh)
    {
        test::MeshTarget t(mesh);
        t.SetEnvironment(Water(100.0));
        t.SetPosition(Eigen::Vector3d(20, 0, 10), eZOrigin::Surface);
        t.SetUseSpecular(specular);
        t.SetUseDiffuse(diffuse);
        t.SetDiffuseRandomPhase(false);
        EXPECT_TRUE(t.Init());
        Traces traces(1, 1000, 1e4, 0.0);
        EXPECT_TRUE(t.ComputeMonostatic(false, traces.views, rig.table, nullptr, rig.platform.get(), 1000.0));
        return traces.data[0];
    };
    const auto both = run(true, true, facing);
    const auto specularOnly = run(true, false, facing);
    const auto diffuseOnly = run(false, true, facing);
    ASSERT_FALSE(std::all_of(specularOnly.begin(), specularOnly.end(), [](auto v) { return v == 0.0; }));
    ASSERT_FALSE(std::all_of(diffuseOnly.begin(), diffuseOnly.end(), [](auto v) { return v == 0.0; }));
    for (std::size_t i = 0; i < both.size(); ++i)
        EXPECT_NEAR(std::abs(both[i] - specularOnly[i] - diffuseOnly[i]), 0.0, 1e-12 * std::abs(both[i]))
            << i;
    // Facing away: neither term.
    const std::vector<Triangle> away{Triangle(facing[0].P1(), facing[0].P3(), facing[0].P2())};
    const auto none = run(true, true, away);
    EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](auto v) { return v == 0.0; }));
}

TEST(TargetEcho, MissingServicesAndFixedAnswers)
{
    LogCapture log;
    Rig rig(Eigen::Vector3d(0, 0, 10), 2);
    TargetPoint point;
    point.SetPosition(Eigen::Vector3d(50, 0, 10), eZOrigin::Surface);
    ASSERT_TRUE(point.Init());
    Traces traces(2, 100, 1e4, 0.0);
    EXPECT_FALSE(point.ComputeMonostatic(false, traces.views, rig.table, nullptr, rig.platform.get(), 100.0));
    EXPECT_EQ(log.Count(eLogType::Error, "Target - Environment is not set; no echo computed for Point"), 1);
    point.SetEnvironment(Water(100.0));
    EXPECT_FALSE(point.ComputeMonostatic(false, std::span(traces.views).first(1), rig.table, nullptr,
                                         rig.platform.get(), 100.0));
    EXPECT_TRUE(log.HasError("Target - 1 received signals for 2 receivers"));
    EXPECT_FALSE(point.ComputeMonostatic(false, traces.views, nullptr, nullptr, rig.platform.get(), 100.0));
    EXPECT_FALSE(point.ComputeMonostatic(false, traces.views, rig.table, nullptr, nullptr, 100.0));
    // Verbose: one line per element pair, receivers outer.
    ASSERT_TRUE(point.ComputeMonostatic(true, traces.views, rig.table, nullptr, rig.platform.get(), 100.0));
    EXPECT_TRUE(log.Has(eLogType::Normal, "Target scattering: projector #1/1, receiver #2/2"));
    EXPECT_FALSE(point.ComputeBistatic(0.0, 0.0, nullptr));
    EXPECT_TRUE(log.HasError("Bistatic target scattering lacking code"));
    EXPECT_EQ(point.GetRandBtmBounce(3, 1, 2), std::make_pair(0.0, 1.0));
    // Target strength of a 0 dB point between points 10 m and 20 m away: 1 / (10 x 20).
    const std::complex<double> ts =
        point.ComputeTS(1e4, Eigen::Vector3d(10, 0, 0), Eigen::Vector3d(0, 20, 0));
    EXPECT_NEAR(std::abs(ts - 1.0 / 200.0), 0.0, 1e-15);
}

TEST(TargetEcho, ListHandsTheRequestOn)
{
    LogCapture log;
    Rig rig(Eigen::Vector3d(0, 0, 10));
    TargetList list;
    Traces traces(1, 4096, 1e4, 0.0);
    EXPECT_FALSE(
        list.ComputeMonostatic(false, 0, traces.views, rig.table, nullptr, rig.platform.get(), nullptr, 1e3));
    EXPECT_TRUE(log.HasError("Target list - Target number 0 out of bounds (0 total targets)"));
    auto point = std::make_shared<TargetPoint>();
    point->SetEnvironment(Water(100.0));
    point->SetPosition(Eigen::Vector3d(150, 0, 10), eZOrigin::Surface);
    ASSERT_TRUE(point->Init());
    list.AddTarget(point);
    ASSERT_TRUE(
        list.ComputeMonostatic(false, 0, traces.views, rig.table, nullptr, rig.platform.get(), nullptr, 1e3));
    EXPECT_EQ(traces.NonZero(0), std::vector<std::size_t>{2000});
}
