// Speed of the MagIC export and import: a data file of N specimens of 20 steps each (one saved
// line each, ten specimens a site, one collection) written as the five tables, and the tables
// read back into a data file. Both stream through their input, so the time should grow in
// proportion to N; Google Benchmark fits the complexity over N = 1000 .. 10000.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "datafile/file_system.h"
#include "datafile/imported_data_file.h"
#include "datafile/magic_export.h"
#include "datafile/magic_import.h"

namespace {

// The seed is fixed, so a given number of specimens always yields the same file, and the export
// and import benchmarks start from equal data.
void writeDataFile(const std::filesystem::path& path, int specimens) {
    std::mt19937 random(2026);
    std::uniform_real_distribution<double> unit(0, 1);
    std::ofstream out(path, std::ios::binary);
    char line[200];
    out << "COL, PB, 1, \"gerado\"\r\n";
    for (int s = 0; s < specimens; ++s) {
        // Specimens 0 to 9 fall under site and block 1, and specimen 10 opens number 2.
        if (s % 10 == 0) {
            std::snprintf(line, sizeof line,
                          "SIT, %d, 15, 3, 87, -23, 30, 15, -46, 10, 5, 503.60, 3.66\r\n",
                          s / 10 + 1);
            out << line;
            std::snprintf(line, sizeof line, "BLO, %d, 3, 5, 44, 345, 22.57, 18.98, 1\r\n",
                          s / 10 + 1);
            out << line;
        }
        std::snprintf(line, sizeof line, "AMO, %dA, 2.2, 10.8, N, B, 146, 47, C, 0, 0\r\n", s);
        out << line;
        // The four steps named here are among those written below (k = 4, 5, 6 and 8); CENTRO has
        // no LAV line of its own.
        out << "\"DIR\" 12.5,-45.6 3.2 \"20MT,25MT,30MT,40MT,CENTRO\"\r\n";
        out << "LAV, NRM, 10.5, 44.1, 5.1\r\n";
        // With the NRM line above, these 19 lines make 20 steps, 5MT to 95MT, the intensity
        // falling from 4.8 to 1.2. The factor 20 in both SetItemsProcessed calls depends on this
        // count.
        for (int k = 1; k < 20; ++k) {
            std::snprintf(line, sizeof line, "LAV, %dMT, %.1f, %.1f, %.3f\r\n", 5 * k,
                          unit(random) * 360, unit(random) * 180 - 90, 5 - 0.2 * k);
            out << line;
        }
        out << "FIM, 0\r\n";
    }
}

class TempFolder {
  public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "torvelim-bench-XXXXXX").string();
        // mkdtemp replaces the X's in place and creates the folder. On failure path_ stays empty,
        // which the benchmarks test before use and the destructor takes as nothing to remove.
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        if (!path_.empty()) std::filesystem::remove_all(path_);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

void removeTables(const std::filesystem::path& folder) {
    // Removing a file that does not exist is not an error here, so a table that was not written
    // does no harm.
    for (const char* table : torvelim::magicTableFiles) std::filesystem::remove(folder / table);
}

void exportBenchmark(benchmark::State& state) {
    TempFolder folder;
    if (folder.path().empty()) return state.SkipWithError("cannot make a temporary folder");
    const int specimens = static_cast<int>(state.range(0));
    const std::string data = (folder.path() / "BENCH.DAT").string();
    writeDataFile(data, specimens);
    const std::filesystem::path tables = folder.path() / "tables";
    std::filesystem::create_directory(tables);
    for (auto _ : state) {
        torvelim::writeMagicTables(torvelim::systemFileSystem(), data, tables.string());
        // Deleting the tables is kept out of the time, and each export starts with none of them in
        // the folder.
        state.PauseTiming();
        removeTables(tables);
        state.ResumeTiming();
    }
    state.SetComplexityN(specimens);
    // Items are steps, so the reported rate is steps per second.
    state.SetItemsProcessed(state.iterations() * specimens * 20);
}

void importBenchmark(benchmark::State& state) {
    TempFolder folder;
    if (folder.path().empty()) return state.SkipWithError("cannot make a temporary folder");
    const int specimens = static_cast<int>(state.range(0));
    const std::string data = (folder.path() / "BENCH.DAT").string();
    writeDataFile(data, specimens);
    const std::filesystem::path tables = folder.path() / "tables";
    std::filesystem::create_directory(tables);
    // The tables to read come from the exporter, run once before the timed loop, so a change in
    // what it writes also changes what this benchmark measures.
    torvelim::writeMagicTables(torvelim::systemFileSystem(), data, tables.string());
    const std::string back = (folder.path() / "BACK.DAT").string();
    for (auto _ : state) {
        const torvelim::ImportedCollection collection = torvelim::readMagicFolder(
            torvelim::systemFileSystem(), {tables.string()}, torvelim::ImportFrame::geographic);
        torvelim::writeImportedDataFile(torvelim::systemFileSystem(), collection, back, true);
    }
    state.SetComplexityN(specimens);
    state.SetItemsProcessed(state.iterations() * specimens * 20);
}

// Range takes both ends and the powers of the multiplier between them, so the sizes are 1250,
// 2048, 4096, 8192 and 10000 rather than doublings of 1250.
BENCHMARK(exportBenchmark)
    ->RangeMultiplier(2)
    ->Range(1250, 10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(importBenchmark)
    ->RangeMultiplier(2)
    ->Range(1250, 10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
