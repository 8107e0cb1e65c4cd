// The post-processing chain step by step on a 2048 x 4096 basebanded stave, and the ORVANE write of
// the image it forms.
//
// Steps, each on its own copy of the stave: matched filter (a 20-sample replica), AGC (power 1.5),
// omega-k beamforming, time-varied gain with normalisation of the image magnitude, and the ORVANE
// file write (magnitude and phase, one contiguous transfer per dataset). Then the whole of
// PostProcessSas::Process with all of them. Target: writing the image takes no longer than forming
// it; the counter write_over_form of the write benchmark gives that ratio against the omega-k time
// measured once in the fixture.

#include "BenchSonar.h"
#include <benchmark/benchmark.h>

#include "core/Logger.h"
#include "numerics/ConvenienceEigen.h"
#include "numerics/PhysicalTypes.h"
#include "output/OrvaneFile.h"
#include "output/StaveParams.h"
#include "processing/DataOperations.h"
#include "processing/OmegaK.h"
#include "processing/SAS-PostProcess.h"
#include "processing/TVG.h"

#include <chrono>
#include <cmath>
#include <complex>
#include <filesystem>
#include <memory>
#include <vector>

namespace
{

constexpr int kPpRows = 2048;
constexpr int kPpCols = 4096;

talv::SBeamformerParams PpParams()
{
    talv::SBeamformerParams p = BenchSonarParams();
    p.numPings = kPpRows / 2;
    p.rangeMin = 5.0;
    return p;
}

const Eigen::MatrixXcd& PpStave()
{
    static const Eigen::MatrixXcd stave = []
    {
        Eigen::MatrixXcd m(kPpRows, kPpCols);
        for (int c = 0; c < kPpCols; ++c)
            for (int r = 0; r < kPpRows; ++r)
                m(r, c) =
                    std::polar(1.0 + static_cast<double>((r * 7 + c * 13) % 11), 0.37 * r + 0.11 * c * c);
        return m;
    }();
    return stave;
}

std::vector<std::complex<double>> PpReplica()
{
    std::vector<std::complex<double>> s(20);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = std::polar(1.0, 0.05 * static_cast<double>(i * i));
    return s;
}

/// The omega-k image of the stave and the seconds it took, made once.
struct PpImage
{
    Eigen::MatrixXcd image;
    std::vector<double> x;
    std::vector<double> y;
    double seconds = 0.0;
};

const PpImage& FormedImage()
{
    static const PpImage formed = []
    {
        PpImage out;
        talv::BeamformerOmegaK bf;
        const auto start = std::chrono::steady_clock::now();
        auto [image, x, y] = bf.Beamform(PpStave(), PpParams());
        out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        out.image = std::move(image);
        out.x = std::move(x);
        out.y = std::move(y);
        return out;
    }();
    return formed;
}

std::string PpFile(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

void BM_PostMatchedFilter(benchmark::State& state)
{
    const auto replica = PpReplica();
    for (auto _ : state)
    {
        state.PauseTiming();
        Eigen::MatrixXcd data = PpStave();
        state.ResumeTiming();
        benchmark::DoNotOptimize(talv::MatchedFilter(replica, data));
    }
}

void BM_PostAgc(benchmark::State& state)
{
    std::vector<double> ranges = talv::RangeVectorTwoWay(talv::Speed(1500.0), 40e3, kPpCols);
    for (double& r : ranges)
        r += 5.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        Eigen::MatrixXcd data = PpStave();
        state.ResumeTiming();
        benchmark::DoNotOptimize(talv::AGC(data, ranges, 1.5));
    }
}

void BM_PostOmegaK(benchmark::State& state)
{
    talv::BeamformerOmegaK bf;
    for (auto _ : state)
    {
        auto result = bf.Beamform(PpStave(), PpParams());
        benchmark::DoNotOptimize(std::get<0>(result).data());
    }
}

void BM_PostTvg(benchmark::State& state)
{
    const PpImage& formed = FormedImage();
    for (auto _ : state)
    {
        Eigen::MatrixXd magnitude = talv::math::abs(formed.image);
        talv::TVG_IP(magnitude, static_cast<int>(magnitude.rows()), 1);
        talv::math::normalizeIPparallel(magnitude);
        benchmark::DoNotOptimize(magnitude.data());
    }
}

void BM_PostOrvaneWrite(benchmark::State& state)
{
    const PpImage& formed = FormedImage();
    const std::vector<Eigen::MatrixXcf> images{formed.image.cast<std::complex<float>>()};
    const std::string path = PpFile("talv-bench-image.h5");
    talv::StaveParams params;
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        talv::ORVANE::ORVANEfile file(path, "");
        auto stream = file.CreateSensor("Sensor1", "omega-k")->createSensorDS("Data1", images);
        stream->addCoordinateData(formed.x, formed.y);
        stream->BuildChannelInfo(params, formed.x, formed.y, talv::ORVANE::ChannelInfo::STARBOARD);
        file.CreatePlatform();
        benchmark::DoNotOptimize(file.Write(talv::ORVANE::ORVANEfile::MAG_PHASE));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::filesystem::remove(path);
    state.counters["write_over_form"] = seconds / static_cast<double>(state.iterations()) / formed.seconds;
    state.counters["form_s"] = formed.seconds;
}

void BM_PostProcessWhole(benchmark::State& state)
{
    talv::PostProcessSas pp(nullptr, [](std::string) { return std::make_shared<talv::BeamformerOmegaK>(); });
    pp.SetBeamformer("wk");
    pp.SetUseMatchedFilter(true);
    pp.SetTransmitSignal(PpReplica());
    pp.SetUseAGC(true);
    pp.SetAGC(1.5);
    const std::string path = PpFile("talv-bench-process.h5");
    pp.SetOutputFile(path);
    talv::SBeamformerParams params = PpParams();
    params.tvg = true;
    for (auto _ : state)
    {
        state.PauseTiming();
        Eigen::MatrixXcd data = PpStave();
        state.ResumeTiming();
        benchmark::DoNotOptimize(pp.Process(data, params, false));
    }
    std::filesystem::remove(path);
}

// The chain logs each step; the benchmark output stays readable without it.
const bool kPpQuiet = []
{
    talv::Logger::Instance().ToScreen(false);
    return true;
}();

} // namespace

BENCHMARK(BM_PostMatchedFilter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PostAgc)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PostOmegaK)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PostTvg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PostOrvaneWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PostProcessWhole)->Unit(benchmark::kMillisecond)->UseRealTime();
