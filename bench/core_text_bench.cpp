// Throughput of the log entry path and of the text-reading helpers used by the data-file readers.
#include "core/Files.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>

namespace
{
// Measures log writing and number parsing. The first benchmark appends numbered entries to a
// temporary file, with the argument switching flushing off or on; the second splits an in-memory
// table into words and converts them.
void BM_LogEntryToFile(benchmark::State& state)
{
    const std::string file = (std::filesystem::temp_directory_path() / "talv_bench_log.txt").string();
    talv::Logger log(file);
    log.ToScreen(false);
    log.SetFlushes(state.range(0) != 0);
    log.Create(file);
    int i = 0;
    for (auto _ : state)
        log.WriteEntry(talv::eLogType::Normal, "Ping " + std::to_string(++i) + " of the run");
    // Closed before removal, since Windows refuses to delete a file that is still open.
    log.Close();
    std::filesystem::remove(file);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogEntryToFile)->Arg(0)->Arg(1);

void BM_ReadNumberTable(benchmark::State& state)
{
    // A two-column table of depth and sound speed with mixed line endings.
    std::string text;
    for (int i = 0; i < state.range(0); ++i)
        text += std::to_string(i * 0.5) + "  " + std::to_string(1500.0 - i * 0.01) + (i % 2 ? "\r\n" : "\n");
    for (auto _ : state)
    {
        // Reading exhausts the stream, so each pass starts a new one.
        std::istringstream in(text);
        std::string line;
        double sum = 0;
        // The comma reads first and then tests for the end, so a line whose read hits the end is
        // not parsed. Every row above ends in a newline.
        while (talv::GetLine(in, line), !in.eof())
        {
            for (const std::string& word : talv::SplitString(line))
            {
                double v = 0;
                if (talv::ConvertStrToDbl(word, v))
                    sum += v;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadNumberTable)->Arg(10000);
} // namespace
