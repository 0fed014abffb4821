// Speed of the catalogue pass: one reading of a generated data file of about 100 MB, reported
// as bytes processed per second (the pass should stream at 200 MB/s or more on one core).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "datafile/catalogue.h"
#include "datafile/file_system.h"

namespace {

// A data file of realistic records: collections, sites and blocks now and then, samples of
// 6 to 20 steps each closed by an end record, a saved direction record here and there.
std::string generateDataFile(const std::filesystem::path& path, std::size_t targetBytes) {
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::ofstream out(path, std::ios::binary);
    std::string chunk;
    std::size_t written = 0;
    char line[200];
    for (int sample = 0; written < targetBytes; ++sample) {
        if (sample % 400 == 0) {
            std::snprintf(line, sizeof line, "COL, C%d, %d, \"Serra do Mar, diques\"\r\n",
                          sample / 400, sample / 400 + 1);
            chunk += line;
        }
        if (sample % 40 == 0) {
            std::snprintf(line, sizeof line,
                          "SIT, %d, 15, 3, 87, -23, 30, 15, -46, 10, 5, 503.60, 3.66\r\n",
                          sample / 40 + 1);
            chunk += line;
        }
        if (sample % 8 == 0) {
            std::snprintf(line, sizeof line, "BLO, %02d, 3, 5, 44, 345, 22.57, 18.98, 1\r\n",
                          sample / 8 % 100);
            chunk += line;
        }
        std::snprintf(line, sizeof line, "AMO, %dA, 2.2, 10.8, N, %s, 146, 47, C, 0, 0\r\n",
                      sample % 8 + 1, sample % 50 == 0 ? "XXX" : "B");
        chunk += line;
        if (sample % 10 == 0) chunk += "\"DIR\" 12.5,-45.6 3.2 \"NRM,10,20MT\"\r\n";
        const int steps = 6 + static_cast<int>(uniform(random) * 15);
        for (int step = 0; step < steps; ++step) {
            std::snprintf(line, sizeof line, "LAV, %dMT, %.1f, %.1f, %.3f\r\n", step * 5,
                          uniform(random) * 360, uniform(random) * 180 - 90, uniform(random) * 10);
            chunk += line;
        }
        chunk += "FIM\r\n";
        if (chunk.size() > (1 << 20)) {
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            written += chunk.size();
            chunk.clear();
        }
    }
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    return path.string();
}

void catalogueBenchmark(benchmark::State& state) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "torvelim-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    const std::filesystem::path folder = pattern;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);  // "TORVELIM.$$1" goes here
    const std::string dataFile = generateDataFile(folder / "BENCH.DAT", 100u << 20);
    const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(dataFile));

    int samples = 0;
    for (auto _ : state) {
        torvelim::SampleCatalogue catalogue =
            torvelim::buildCatalogue(torvelim::systemFileSystem(), dataFile);
        samples = catalogue.sampleCount();
        benchmark::DoNotOptimize(samples);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["samples"] = samples;
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;

    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
}

BENCHMARK(catalogueBenchmark)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
