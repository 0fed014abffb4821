// Speed of the sample loader on a generated data file of about 100 MB, or on the file that
// TORVELIM_BENCH_DATA_FILE names (tools/bench passes its 1 GB file): the loader goes straight
// to the byte where the catalogue found the sample, so the last sample of a large file loads
// as fast as the first. A generated file is written into a fresh temporary folder, which is
// also the current directory of the run, and removed at the end.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_folder.h"
#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "datafile/loader.h"
#include "generated_data_file.h"
#include "ui/store.h"

namespace {

constexpr std::uint64_t targetBytes = 100'000'000;

struct LoaderFixture : torvelim::bench::BenchFolder {
    torvelim::Store store;
    std::uint64_t fileBytes = 0;

    LoaderFixture() {
        if (const char* given = std::getenv("TORVELIM_BENCH_DATA_FILE")) {
            store.dataFileName = given;
        } else {
            torvelim::bench::writeGeneratedDataFile("DADOS.DAT", targetBytes, 7);
            store.dataFileName = "DADOS.DAT";
        }
        fileBytes = std::filesystem::file_size(store.dataFileName);
        store.files = &torvelim::systemFileSystem();
        store.catalogue = torvelim::buildCatalogue(*store.files, store.dataFileName);
    }
};

LoaderFixture& fixture() {
    static LoaderFixture instance;
    return instance;
}

void loadLastSample(benchmark::State& state) {
    LoaderFixture& f = fixture();
    const int last = f.store.catalogue.sampleCount();
    for (auto _ : state) {
        auto refused = torvelim::loadSampleInto(f.store, last);
        benchmark::DoNotOptimize(refused);
        if (refused) state.SkipWithError("the last sample was refused");
    }
    state.counters["samples"] = last;
    state.counters["file_MB"] = static_cast<double>(f.fileBytes) / 1e6;
    state.counters["record"] = static_cast<double>(f.store.catalogue.entry(last).recordNumber);
}

void loadFirstSample(benchmark::State& state) {
    LoaderFixture& f = fixture();
    for (auto _ : state) {
        auto refused = torvelim::loadSampleInto(f.store, 1);
        benchmark::DoNotOptimize(refused);
    }
}

BENCHMARK(loadLastSample)->Unit(benchmark::kMicrosecond);
BENCHMARK(loadFirstSample)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
