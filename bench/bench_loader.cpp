// Speed of the sample loader on a generated data file of about 100 MB: loading the last sample
// means skipping every line before it, so the figure is the loader's streaming rate. The file
// is written into a fresh temporary folder, which is also the current directory of the run
// (the catalogue pass creates its scratch file there), and removed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "datafile/loader.h"
#include "generated_data_file.h"
#include "ui/store.h"

namespace {

constexpr std::uint64_t targetBytes = 100'000'000;

struct LoaderFixture {
    std::filesystem::path folder;
    std::filesystem::path previous;
    torvelim::Store store;
    std::uint64_t fileBytes = 0;

    LoaderFixture() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "torvelim-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        folder = pattern;
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        torvelim::bench::writeGeneratedDataFile("DADOS.DAT", targetBytes, 7);
        fileBytes = std::filesystem::file_size("DADOS.DAT");
        store.dataFileName = "DADOS.DAT";
        store.files = &torvelim::systemFileSystem();
        store.catalogue = torvelim::buildCatalogue(*store.files, store.dataFileName);
    }
    ~LoaderFixture() {
        std::error_code ignored;
        std::filesystem::current_path(previous, ignored);
        std::filesystem::remove_all(folder, ignored);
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
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.fileBytes));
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

BENCHMARK(loadLastSample)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(loadFirstSample)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
