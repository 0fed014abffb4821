// Speed of the sample loader on a generated data file of about 100 MB: loading the last sample
// means skipping every line before it, so the figure is the loader's streaming rate. The file
// is written into a fresh temporary folder, which is also the current directory of the run
// (the catalogue pass creates its scratch file there), and removed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "app/store.h"
#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "datafile/loader.h"

namespace {

constexpr std::uint64_t targetBytes = 100'000'000;

// Collections, sites and blocks with samples of 8 to 20 steps, the way a laboratory writes
// them, until the file reaches the target size.
void writeDataFile(const std::string& name) {
    std::ofstream out(name, std::ios::binary);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    std::uint64_t written = 0;
    char line[256];
    auto put = [&](int length) {
        out.write(line, length);
        written += static_cast<std::uint64_t>(length);
    };
    for (int sample = 0; written < targetBytes; ++sample) {
        if (sample % 500 == 0)
            put(std::snprintf(line, sizeof line, "COL,\"PB%d\",%d,\"gerado\"\r\n", sample / 500,
                              sample / 500));
        if (sample % 50 == 0)
            put(std::snprintf(line, sizeof line,
                              "SIT,%d,12,5,1987, -22,30,15, -47,10,5,650.5,12.5\r\n", sample / 50));
        if (sample % 10 == 0)
            put(std::snprintf(line, sizeof line, "BLO,\"%d\",12,3,45,180,12.5,3.5,0\r\n",
                              sample / 10));
        put(std::snprintf(line, sizeof line,
                          "AMO,\"%dA\",2.2,11,\"\",\"AF\",%.1f,%.1f,\"\",0,0\r\n", sample,
                          360 * unit(random), 90 * unit(random)));
        const int steps = 8 + sample % 13;
        double intensity = 1e-3 * (1 + unit(random));
        for (int k = 0; k < steps; ++k) {
            put(std::snprintf(line, sizeof line, "LAV,\"%d\",%.1f,%.1f,%.4E\r\n", k * 5,
                              340 + 20 * unit(random), 30 + 20 * unit(random), intensity));
            intensity *= 0.8;
        }
        put(std::snprintf(line, sizeof line, "FIM\r\n"));
    }
}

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
        writeDataFile("DADOS.DAT");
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
        auto refused = torvelim::loadSample(f.store, last);
        benchmark::DoNotOptimize(refused);
        if (refused) state.SkipWithError("the last sample was refused");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.fileBytes));
    state.counters["samples"] = last;
    state.counters["file_MB"] = static_cast<double>(f.fileBytes) / 1e6;
    state.counters["record"] = f.store.catalogue.entry(last).recordNumber;
}

void loadFirstSample(benchmark::State& state) {
    LoaderFixture& f = fixture();
    for (auto _ : state) {
        auto refused = torvelim::loadSample(f.store, 1);
        benchmark::DoNotOptimize(refused);
    }
}

BENCHMARK(loadLastSample)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(loadFirstSample)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
