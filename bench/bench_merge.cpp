// Speed of the results merge: a generated data file of about 100 MB with 10,000 saved fits for
// samples spread over the whole file. Each iteration starts from fresh copies of the data file
// and of "TORVELIM.$$1" (not timed) and merges them, the flush to disk and the rename included;
// the figure is bytes of the data file per second. Everything happens in a fresh temporary
// folder, which is the current directory of the run and is removed at the end.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_folder.h"
#include "datafile/file_system.h"
#include "datafile/merge.h"
#include "datafile/records.h"
#include "datafile/run_locks.h"
#include "datafile/step_line_rewrite.h"
#include "datafile/step_line_scan.h"
#include "generated_data_file.h"

namespace {

constexpr std::uint64_t targetBytes = 100'000'000;
constexpr int savedFits = 10'000;

using torvelim::bench::BenchFolder;

struct MergeFixture : BenchFolder {
    std::uint64_t fileBytes = 0;

    MergeFixture() {
        int samples = torvelim::bench::writeGeneratedDataFile("ORIGINAL.DAT", targetBytes, 11);
        torvelim::bench::writeSavedFits("ORIGINAL.$$1", samples, savedFits);
        fileBytes = std::filesystem::file_size("ORIGINAL.DAT");
    }
};

void BM_MergeOf100MegabytesWith10000Fits(benchmark::State& state) {
    static MergeFixture fixture;
    namespace fs = std::filesystem;
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file("ORIGINAL.DAT", "DADOS.DAT", fs::copy_options::overwrite_existing);
        fs::copy_file("ORIGINAL.$$1", torvelim::savedFitsFileName,
                      fs::copy_options::overwrite_existing);
        torvelim::RunLocks locks;
        state.ResumeTiming();
        torvelim::mergeResults(torvelim::systemFileSystem(), "DADOS.DAT", locks, [] {});
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture.fileBytes));
    state.counters["file_MB"] = static_cast<double>(fixture.fileBytes) / 1e6;
    state.counters["merged_MB"] = static_cast<double>(fs::file_size("DADOS.DAT")) / 1e6;
}
BENCHMARK(BM_MergeOf100MegabytesWith10000Fits)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();  // the flush to disk is part of the merge

// The reading of "TORVELIM.$$1" with 10,000 saved fits as the merge reads it at its start
// (waitingRemovals reads it so), the fits indexed by label and let go of again; beside it a data
// file of one sample, which the reading only names.
void BM_ReadingOf10000SavedFits(benchmark::State& state) {
    struct Folder : BenchFolder {
        Folder() {
            torvelim::bench::writeGeneratedDataFile("DADOS.DAT", 1, 11);
            // As many samples as the 100 MB file holds, so the labels are as long.
            torvelim::bench::writeSavedFits(torvelim::savedFitsFileName, 198'890, savedFits);
        }
    };
    static Folder folder;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            torvelim::waitingRemovals(torvelim::systemFileSystem(), "DADOS.DAT"));
    state.SetBytesProcessed(static_cast<std::int64_t>(
        state.iterations() * std::filesystem::file_size(torvelim::savedFitsFileName)));
}
BENCHMARK(BM_ReadingOf10000SavedFits)->Unit(benchmark::kMillisecond);

// The rewrite of step lines alone, on one thread, over about 1 MB of them as laboratories write
// them: in runs (appendPlainStepLines, as the merge does) and one line at a time (scanned and
// written with appendRestCopied). The figure is bytes of step lines per second.
std::string stepLines() {
    std::string lines;
    for (int i = 0; lines.size() < 1'000'000; ++i)
        lines += "LAV,\"" + std::to_string(i % 20 * 5) + "\"," + std::to_string(i % 360) + "." +
                 std::to_string(i % 10) + ",48.5,1.1941E-03\r\n";
    return lines + "FIM\r\n";
}

void BM_StepLinesInRuns(benchmark::State& state) {
    const std::string lines = stepLines();
    std::string output;
    for (auto _ : state) {
        output.clear();
        for (std::size_t at = 0; at + 5 < lines.size();) {
            const torvelim::PlainStepLines run = torvelim::appendPlainStepLines(
                std::string_view(lines).substr(at), lines.size(), output, std::string::npos);
            if (run.lines == 0) break;
            at += run.bytes;
        }
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_StepLinesInRuns)->Unit(benchmark::kMicrosecond);

void BM_StepLinesOneByOne(benchmark::State& state) {
    const std::string lines = stepLines();
    std::string output;
    torvelim::ScannedRecord scanned;
    for (auto _ : state) {
        output.clear();
        for (std::size_t at = 0;
             torvelim::scanKeywordLineQuickly(std::string_view(lines).substr(at), scanned) &&
             scanned.form == torvelim::MergeForm::restCopied &&
             !torvelim::isEndKeyword(scanned.keyword);
             at += scanned.length)
            torvelim::appendRestCopied(output, scanned.keyword, scanned.rest);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_StepLinesOneByOne)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
