// The world viewer's side of a ping on the simulation thread (SetPingMap, SetVehiclePos,
// UpdateSurface; no window needed) on the side-scan example's ping map of 48 rows by 200 columns,
// to set beside imaging_run_bench's time per ping (aim: at most 1 % of it); and the colour-map
// conversion of a 4096 x 4096 matrix, one parallel pass (counter: pixels per second).

#include <benchmark/benchmark.h>

#include "core/Logger.h"
#include "environment/BathymetryKinds.h"
#include "viewer/Colormaps.h"
#include "viewer/WorldDisplayOpenGL.h"

#include <Eigen/Core>

#include <memory>

namespace
{

void BM_ViewerHandOffPerPing(benchmark::State& state)
{
    talv::LogToScreen(false);
    // A grid of 200 x 48 points, as the example's sea floor gives the ping map.
    auto floor = std::make_shared<talv::BathymetryFlat>();
    floor->SetDimensions(201u, 49u, 0.5, 0.5, 0.0, -12.0);
    floor->Generate();
    floor->SetDepth(20.0);
    talv::gl::WorldDisplay viewer;
    viewer.AddBathymetry(floor);
    viewer.DefaultAltimetry();
    const Eigen::MatrixXd map = Eigen::MatrixXd::Random(48, 200).cwiseAbs();
    talv::Dof pose(Eigen::Vector3d(10, 0, 10), talv::Angle(0), talv::Angle(0), talv::Angle(90));
    std::size_t pings = 0;
    for (auto _ : state)
    {
        viewer.SetPingMap(map);
        viewer.SetVehiclePos(pose);
        viewer.UpdateSurface();
        pose.m_Pos.x() += 0.5;
        if (++pings % 1000 == 0)
        {
            state.PauseTiming();
            viewer.ClearBreadcrumbs();
            state.ResumeTiming();
        }
    }
    state.counters["s_per_ping"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ViewerHandOffPerPing)->Unit(benchmark::kMicrosecond);

void BM_ConvertToImageData4096(benchmark::State& state)
{
    talv::LogToScreen(false);
    const Eigen::MatrixXd m = Eigen::MatrixXd::Random(4096, 4096);
    for (auto _ : state)
    {
        auto bytes = talv::gui::ConvertToImageData(m, "viridis", -0.5, 0.5, 2.0);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["pixels_per_s"] = benchmark::Counter(
        static_cast<double>(m.size()) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConvertToImageData4096)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
