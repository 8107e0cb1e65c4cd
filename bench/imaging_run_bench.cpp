// The whole example imaging run (examples/imaging.cfg: a side-scan sonar over a flat sand floor with a
// box and a sphere in its swath, accurate sea-floor reverberation over the whole swath, staves not
// written), here with 32 receiver elements and 16 pings, at 1, 2, 4, 6 and 8 threads; the counter
// "s_per_ping" is the mean wall time of one ping and "cpu_per_ping" the process CPU time per ping,
// taken between the ends of the first and the last ping so that the set-up (height field, occlusion
// scene, eigenrays) is left out (their ratio shows threads that spin while they wait). The variants switch
// one contribution off at a time (sea-floor reverberation, targets, transmit signal), so the differences show
// where a ping's time goes. Aim: parallel efficiency (single-thread time / (threads x time)) of 0.9 or more
// at 8 threads.
//
// BM_SasFloor runs bench/imaging-sas-floor.cfg: the synthetic-aperture example over a flat sea floor
// mapped at 2 cm (about a million cells, accurate reverberation, 16 receiver elements, 4 pings), at 1,
// 2, 4 and 8 threads, with the same counters.

#include <benchmark/benchmark.h>

#include "config/Config.h"
#include "core/Logger.h"
#include "simulation/SimImage.h"

#include <omp.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace
{

const std::string kExample = (std::filesystem::path(TALV_SOURCE_DIR) / "examples" / "imaging.cfg").string();
const std::string kSasFloor =
    (std::filesystem::path(TALV_SOURCE_DIR) / "bench" / "imaging-sas-floor.cfg").string();

double ProcessCpuSeconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

enum eVariant : int
{
    eAll = 0,
    eNoBottom = 1,
    eNoTargets = 2,
    eNoSignal = 3,
};

int ThreadsOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? omp_get_num_procs() : static_cast<int>(state.range(0));
}

// Process CPU time at the end of every ping: the engine logs "Ping number ..." right after each one.
class PingCpuClock : public talv::LoggerCallback
{
public:
    PingCpuClock() { talv::Logger::Instance().RegisterCallback(this); }
    ~PingCpuClock() override { talv::Logger::Instance().ClearCallback(this); }
    PingCpuClock(const PingCpuClock&) = delete;
    PingCpuClock& operator=(const PingCpuClock&) = delete;
    void Receive(talv::eLogType, std::string text) override
    {
        if (text.rfind("Ping number ", 0) == 0)
            m_Ends.push_back(ProcessCpuSeconds());
    }
    // CPU seconds from the end of the first ping to the end of the last, and the pings in between.
    double Seconds() const { return m_Ends.size() < 2 ? 0.0 : m_Ends.back() - m_Ends.front(); }
    std::size_t Pings() const { return m_Ends.size() < 2 ? 0 : m_Ends.size() - 1; }

private:
    std::vector<double> m_Ends;
};

// Runs the configuration `file` as changed by adjust(config) once per iteration and sets the counters
// s_per_ping, cpu_per_ping and threads.
template <class Adjust>
void RunImaging(benchmark::State& state, const std::string& file, int threads, Adjust&& adjust)
{
    talv::LogToScreen(false);
    double seconds = 0.0;
    double cpu = 0.0;
    std::size_t pings = 0;
    std::size_t cpuPings = 0;
    for (auto _ : state)
    {
        auto config = std::make_shared<talv::config::Config>();
        if (!config->LoadConfig(file))
        {
            state.SkipWithError("benchmark configuration not found");
            return;
        }
        config->SetKeyString("output.file", "none");
        config->SetKeyInt("calc.num_threads", threads);
        adjust(*config);
        talv::SimImage engine(config);
        if (!engine.Init())
        {
            state.SkipWithError("imaging set-up failed");
            return;
        }
        PingCpuClock clock;
        if (!engine.Run())
        {
            state.SkipWithError("imaging run failed");
            return;
        }
        cpu += clock.Seconds();
        cpuPings += clock.Pings();
        const auto durations = engine.PingDurations();
        seconds += std::accumulate(durations.begin(), durations.end(), 0.0);
        pings += durations.size();
    }
    state.counters["s_per_ping"] = pings ? seconds / static_cast<double>(pings) : 0.0;
    state.counters["cpu_per_ping"] = cpuPings ? cpu / static_cast<double>(cpuPings) : 0.0;
    state.counters["threads"] = threads;
}

void BM_ImagingExample(benchmark::State& state)
{
    const auto variant = static_cast<eVariant>(state.range(1));
    RunImaging(state, kExample, ThreadsOf(state),
               [variant](talv::config::Config& config)
               {
                   config.SetKeyInt("sonars.receiver.num_elem_hor", 32);
                   config.SetKeyInt("platforms.num_pings", 16);
                   if (variant == eNoBottom)
                       config.SetKeyBool("calc.bottom_reverb", false);
                   if (variant == eNoTargets)
                       config.SetKeyBool("calc.target_scatter", false);
                   if (variant == eNoSignal)
                   {
                       config.SetKeyBool("calc.apply_signal", false);
                       config.SetKeyInt("sonars.receiver.decimate", 1);
                   }
               });
}

void BM_SasFloor(benchmark::State& state)
{
    RunImaging(state, kSasFloor, ThreadsOf(state), [](talv::config::Config&) {});
}

} // namespace

// Threads, variant.
BENCHMARK(BM_ImagingExample)
    ->Args({1, eAll})
    ->Args({2, eAll})
    ->Args({4, eAll})
    ->Args({6, eAll})
    ->Args({8, eAll})
    ->Args({1, eNoBottom})
    ->Args({1, eNoTargets})
    ->Args({1, eNoSignal})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Threads.
BENCHMARK(BM_SasFloor)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);
