// Load time of large generated configurations: an eigenray run with one unused group of N small groups,
// and an imaging run's targets as N point targets, each then read key by key as the set-up reads them.
#include "config/Config.h"
#include "core/Logger.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

namespace
{

// The eigenray example's settings and one more group of n members that no run reads.
std::string UnusedGroupText(int n)
{
    std::string text = "simulation = { config_version = 1; type = \"Eigenray\"; };\n"
                       "sonars = { receiver = { position = [500.0, 0.0, 25.0]; }; };\n"
                       "unused =\n{\n";
    // For i = 2 this adds "g2 = { a = 2; };", so every group has a distinct name and a single
    // integer member.
    for (int i = 0; i < n; ++i)
        text += fmt::format("  g{} = {{ a = {}; }};\n", i, i);
    return text + "};\n";
}

std::string PointTargetsText(int n)
{
    // Names count from target1, matching the loop that reads them back. Targets fill rows of 64 in
    // x: i = 65 gives x = 10.25 and y = -4.90.
    std::string text = "simulation = { config_version = 1; type = \"Imaging\"; };\ntargets =\n{\n";
    for (int i = 1; i <= n; ++i)
        text += fmt::format("  target{} = {{ model = \"Point\"; position = [{:.2f}, {:.2f}, 0.5]; "
                            "zref = \"bottom\"; ts = -20.0; }};\n",
                            i, 10.0 + (i % 64) * 0.25, (i / 64) * 0.1 - 5.0);
    return text + "};\n";
}

void BM_LoadUnusedGroup(benchmark::State& state)
{
    // Keeps terminal output out of the measured time.
    talv::LogToScreen(false);
    const std::string text = UnusedGroupText(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        // A new Config per pass means that no pass starts with settings already loaded; its
        // construction and destruction are timed too.
        talv::config::Config config;
        benchmark::DoNotOptimize(config.LoadConfigFromString(text));
        benchmark::DoNotOptimize(config.GetKeyString("simulation.type"));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Each size is four times the last, so a load that scales linearly takes about four times as long
// at each step, and a quadratic one about sixteen.
BENCHMARK(BM_LoadUnusedGroup)
    ->Arg(4096)
    ->Arg(16384)
    ->Arg(65536)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_LoadAndReadPointTargets(benchmark::State& state)
{
    talv::LogToScreen(false);
    const int n = static_cast<int>(state.range(0));
    const std::string text = PointTargetsText(n);
    for (auto _ : state)
    {
        talv::config::Config config;
        benchmark::DoNotOptimize(config.LoadConfigFromString(text));
        double sum = 0;
        for (int i = 1; i <= n; ++i)
        {
            // Each key is looked up by its full path from the root, such as
            // "targets.target7.model", so the cost of finding one member among n is part of the
            // time.
            const std::string prefix = fmt::format("targets.target{}.", i);
            benchmark::DoNotOptimize(config.GetKeyString(prefix + "model"));
            benchmark::DoNotOptimize(config.GetKeyString(prefix + "zref"));
            // A key that yields no value adds zero, so the pass carries on.
            sum += config.GetKeyFloat(prefix + "ts").value_or(0.0);
            sum += config.GetKeyVector3D(prefix + "position").value_or(Eigen::Vector3d::Zero()).sum();
            // The generated targets have no "roll", so this times the lookup of an absent key.
            benchmark::DoNotOptimize(config.KeyExists(prefix + "roll"));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LoadAndReadPointTargets)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
