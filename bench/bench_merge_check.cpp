// Speed of the proof of a rewrite, read on one thread from start to end: a generated data file
// of about 20 MB against the rewrite a merge makes of it (the inserted direction records left
// out again, so that no saved fit is needed), and the number readings that the proof of its
// sample records makes most. The files are made once in a fresh temporary folder, removed at
// the end; the figure is bytes of the old file per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench_folder.h"
#include "datafile/file_system.h"
#include "datafile/merge.h"
#include "datafile/merge_check.h"
#include "datafile/number_text.h"
#include "datafile/run_locks.h"
#include "generated_data_file.h"

namespace {

constexpr std::uint64_t targetBytes = 20'000'000;

std::string bytesOf(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct CheckFixture : torvelim::bench::BenchFolder {
    std::uint64_t fileBytes = 0;

    CheckFixture() {
        const int samples = torvelim::bench::writeGeneratedDataFile("OLD.DAT", targetBytes, 11);
        torvelim::bench::writeSavedFits(torvelim::savedFitsFileName, samples, 100);
        std::filesystem::copy_file("OLD.DAT", "MERGED.DAT");
        torvelim::RunLocks locks;
        torvelim::mergeResults(torvelim::systemFileSystem(), "MERGED.DAT", locks, [] {});
        // The rewrite without the lines the merge inserted: the old file has no DIR record.
        const std::string merged = bytesOf("MERGED.DAT");
        std::string rewrite;
        for (std::size_t start = 0; start < merged.size();) {
            std::size_t end = merged.find('\n', start);
            end = end == std::string::npos ? merged.size() : end + 1;
            if (merged.compare(start, 6, "\"DIR\" ") != 0)
                rewrite.append(merged, start, end - start);
            start = end;
        }
        std::ofstream("NEW.DAT", std::ios::binary) << rewrite;
        fileBytes = std::filesystem::file_size("OLD.DAT");
    }
};

void checkOfARewriteOf20Megabytes(benchmark::State& state) {
    static CheckFixture fixture;
    for (auto _ : state)
        torvelim::checkRewrite(torvelim::systemFileSystem(), "OLD.DAT", "NEW.DAT", {});
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture.fileBytes));
}
BENCHMARK(checkOfARewriteOf20Megabytes)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The number texts of sample records as a laboratory and the rewrite write them.
void numberValuesOfSampleFields(benchmark::State& state) {
    const char* const texts[] = {"2.2", "11", "239.3", "6.1", "0", "-47", "650.55", "12.25"};
    for (auto _ : state) {
        for (const char* text : texts) {
            double value = 0;
            benchmark::DoNotOptimize(torvelim::parseNumberValue(text, value));
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * std::size(texts)));
}
BENCHMARK(numberValuesOfSampleFields);

}  // namespace

BENCHMARK_MAIN();
