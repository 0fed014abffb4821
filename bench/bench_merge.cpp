// Speed of the results merge: a generated data file of about 100 MB with 10,000 saved fits for
// samples spread over the whole file. Each iteration starts from fresh copies of the data file
// and of "TORVELIM.$$1" (not timed) and merges them, the flush to disk and the rename included;
// the figure is bytes of the data file per second. Everything happens in a fresh temporary
// folder, which is the current directory of the run and is removed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "app/store.h"
#include "datafile/file_system.h"
#include "datafile/merge.h"

namespace {

constexpr std::uint64_t targetBytes = 100'000'000;
constexpr int savedFits = 10'000;

// Collections, sites and blocks with samples of 8 to 20 steps until the file reaches the target
// size; returns the number of samples written. Labels are PB<c><b>-<s>A.
int writeDataFile(const std::string& name) {
    std::ofstream out(name, std::ios::binary);
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0, 1);
    std::uint64_t written = 0;
    char line[256];
    auto put = [&](int length) {
        out.write(line, length);
        written += static_cast<std::uint64_t>(length);
    };
    int sample = 0;
    for (; written < targetBytes; ++sample) {
        if (sample % 500 == 0)
            put(std::snprintf(line, sizeof line, "COL,\"PB%d\",%d,\"gerado\"\r\n", sample / 500,
                              sample / 500));
        if (sample % 50 == 0)
            put(std::snprintf(line, sizeof line,
                              "SIT,%d,12,5,1987, -22,30,15, -47,10,5,650.55,12.25\r\n",
                              sample / 50));
        if (sample % 10 == 0)
            put(std::snprintf(line, sizeof line, "BLO,\"%d\",12,3,5,180,12.55,3.45,0\r\n",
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
    return sample;
}

// 10,000 saved-fit records, as G writes them, for samples spread evenly over the file.
void writeSavedFits(const std::string& name, int samples) {
    std::ofstream out(name, std::ios::binary);
    char line[256];
    for (int fit = 0; fit < savedFits; ++fit) {
        int sample = static_cast<int>(static_cast<long long>(fit) * samples / savedFits);
        int length = std::snprintf(line, sizeof line,
                                   "\"PB%d%d-%dA\" %5.1f %5.1f %5.1f  \"20,25,30,35,CENTRO\"\r\n",
                                   sample / 500, sample / 10, sample, 0.1 * (fit % 3600),
                                   0.1 * (fit % 1800) - 90, 0.1 * (fit % 150));
        out.write(line, length);
    }
}

struct MergeFixture {
    std::filesystem::path folder;
    std::filesystem::path previous;
    std::uint64_t fileBytes = 0;

    MergeFixture() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "torvelim-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        folder = pattern;
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        int samples = writeDataFile("ORIGINAL.DAT");
        writeSavedFits("ORIGINAL.$$1", samples);
        fileBytes = std::filesystem::file_size("ORIGINAL.DAT");
    }
    ~MergeFixture() {
        std::error_code ignored;
        std::filesystem::current_path(previous, ignored);
        std::filesystem::remove_all(folder, ignored);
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
        torvelim::Store store;
        store.dataFileName = "DADOS.DAT";
        store.files = &torvelim::systemFileSystem();
        state.ResumeTiming();
        torvelim::mergeResults(store);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture.fileBytes));
    state.counters["file_MB"] = static_cast<double>(fixture.fileBytes) / 1e6;
    state.counters["merged_MB"] = static_cast<double>(fs::file_size("DADOS.DAT")) / 1e6;
}
BENCHMARK(BM_MergeOf100MegabytesWith10000Fits)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();  // the flush to disk is part of the merge

}  // namespace

BENCHMARK_MAIN();
