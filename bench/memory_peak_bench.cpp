// The memory an imaging run says it needs beside what it takes: the real program runs the shipped
// imaging example (side-scan, staves to HDF5) and the synthetic-aperture example (staves, pulse
// compression, motion correction and omega-k to an HDF5 image) as a child, at 8, 64, 600 and 1,200
// pings and at 2 and 8 threads. The counters are the figure the set-up logs ("... needs {figure}
// beside the {held} the process holds"), what the process held then, the child's peak resident size
// (wait4's ru_maxrss), all in MB, and "ratio" = (figure + held) / peak, which the figure keeps in
// [1.0, 1.3]: a change that moves the peak or the figure without the other shows here.
// The per-ping physics (sea-floor reverberation, target echoes) is switched off from 600 pings on:
// it leaves the store and the post-processing the same size and would take minutes a run.
// Measure with a build without sanitizers: their shadow memory is in the peak, not in the figure.

#include "support/ExampleText.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{

struct SExample
{
    const char* m_File;
    const char* m_Log;
    const char* m_Pings; // the ping count's text in the example
};

constexpr SExample kExamples[] = {
    {"imaging.cfg", "imaging.log", "num_pings = 8;"},
    {"imaging-sas.cfg", "imaging-sas.log", "num_pings = 64;"},
};

// The example with its ping and thread counts replaced, the physics off for long runs; empty when
// a text to replace is not in it.
std::string EditedExample(const SExample& example, long pings, long threads)
{
    talv::test::ExampleEdits edits{{example.m_Pings, "num_pings = " + std::to_string(pings) + ";"},
                                   {"num_threads = 2;", "num_threads = " + std::to_string(threads) + ";"}};
    if (pings >= 600)
    {
        edits.emplace_back("bottom_reverb = ", "bottom_reverb = false; #");
        edits.emplace_back("target_scatter = true;", "target_scatter = false;");
    }
    return talv::test::EditedExample(example.m_File, edits);
}

struct SRun
{
    int m_Status = -1;
    double m_PeakMB = 0.0;
};

// The program run on `config` in `folder`, its output to /dev/null; its exit status and peak
// resident size.
SRun RunChild(const fs::path& folder, const std::string& config)
{
    SRun run;
    const pid_t pid = fork();
    if (pid == 0)
    {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
        {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        if (chdir(folder.c_str()) == 0)
            execl(TALV_PROGRAM, TALV_PROGRAM, config.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage
    {
    };
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid)
    {
        run.m_Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.m_PeakMB = static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    }
    return run;
}

// The figure and what the process held, MB, from the set-up's line in the log.
std::optional<std::pair<double, double>> FigureOf(const std::string& log)
{
    static const std::regex line(R"(needs ([0-9.]+) MB beside the ([0-9.]+) MB the process holds)");
    std::smatch m;
    if (!std::regex_search(log, m, line))
        return std::nullopt;
    return std::pair{std::stod(m[1]), std::stod(m[2])};
}

void BM_MemoryPeak(benchmark::State& state)
{
    const SExample& example = kExamples[state.range(0)];
    const long pings = static_cast<long>(state.range(1));
    const long threads = static_cast<long>(state.range(2));
    const std::string text = EditedExample(example, pings, threads);
    if (text.empty())
    {
        state.SkipWithError("the example no longer holds the texts the benchmark replaces");
        return;
    }
    std::string pattern = (fs::temp_directory_path() / "talv-memory-peak-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
    {
        state.SkipWithError("cannot make a folder to run in");
        return;
    }
    const fs::path folder = pattern;
    std::ofstream(folder / "run.cfg", std::ios::binary) << text;

    double figure = 0.0;
    double held = 0.0;
    double peak = 0.0;
    for (auto _ : state)
    {
        const SRun run = RunChild(folder, "run.cfg");
        const auto said = FigureOf(talv::test::ReadWhole(folder / example.m_Log));
        if (run.m_Status != 0 || !said)
        {
            state.SkipWithError(
                ("the run ended " + std::to_string(run.m_Status) + " or logged no figure").c_str());
            break;
        }
        figure = said->first;
        held = said->second;
        peak = run.m_PeakMB;
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    state.counters["figure_MB"] = figure;
    state.counters["held_MB"] = held;
    state.counters["peak_MB"] = peak;
    state.counters["ratio"] = peak > 0.0 ? (figure + held) / peak : 0.0;
}

} // namespace

BENCHMARK(BM_MemoryPeak)
    ->ArgNames({"sas", "pings", "threads"})
    ->ArgsProduct({{0, 1}, {8, 64, 600, 1200}, {2, 8}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
