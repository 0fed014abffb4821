// Speed of the catalogue pass: one reading of a generated data file of about 100 MB, reported
// as bytes processed per second (the pass should stream at 200 MB/s or more on one core); the
// same pass over a file of the compact records a merge writes (no blank between fields), the
// one a run that merges reads at its start; and the pass writing a line of text for each
// entry, as --list does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <string_view>

#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "datafile/records.h"
#include "generated_data_file.h"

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

// A scratch folder holding the generated data file, the current folder while it lasts.
class BenchFolder {
  public:
    // The records as a laboratory types them, or the compact ones a merge writes.
    enum class Records { typed, compact };
    explicit BenchFolder(benchmark::State& state, Records records = Records::typed) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "torvelim-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            state.SkipWithError("cannot make a temporary folder");
            return;
        }
        folder_ = pattern;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);  // "TORVELIM.$$1" goes here
        if (records == Records::typed) {
            dataFile_ = generateDataFile(folder_ / "BENCH.DAT", 100u << 20);
        } else {
            dataFile_ = (folder_ / "BENCH.DAT").string();
            torvelim::bench::writeGeneratedDataFile(dataFile_, 100'000'000, 11);
        }
    }
    ~BenchFolder() {
        if (folder_.empty()) return;
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }
    bool made() const { return !folder_.empty(); }
    const std::string& dataFile() const { return dataFile_; }
    std::int64_t bytes() const {
        return static_cast<std::int64_t>(std::filesystem::file_size(dataFile_));
    }

  private:
    std::filesystem::path folder_;
    std::filesystem::path previous_;
    std::string dataFile_;
};

void catalogueBenchmark(benchmark::State& state, BenchFolder::Records records) {
    const BenchFolder folder(state, records);
    if (!folder.made()) return;
    int samples = 0;
    for (auto _ : state) {
        torvelim::SampleCatalogue catalogue =
            torvelim::buildCatalogue(torvelim::systemFileSystem(), folder.dataFile());
        samples = catalogue.sampleCount();
        benchmark::DoNotOptimize(samples);
    }
    state.SetBytesProcessed(state.iterations() * folder.bytes());
    state.counters["samples"] = samples;
    state.counters["MB"] = static_cast<double>(folder.bytes()) / 1e6;
}

// The scan of the records of the compact file in memory on one thread, one record after another
// as a piece of the pass scans them (a record the scan leaves is passed over to its line end):
// the time per record, of which nearly all are steps.
void recordScanBenchmark(benchmark::State& state) {
    const BenchFolder folder(state, BenchFolder::Records::compact);
    if (!folder.made()) return;
    std::ifstream in(folder.dataFile(), std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string_view bytes = file;
    std::size_t records = 0;
    for (auto _ : state) {
        torvelim::ScannedRecord scanned;
        for (std::size_t at = 0; at < bytes.size(); ++records) {
            if (torvelim::scanCheckedRecord(bytes.substr(at), scanned, false)) {
                at += scanned.length;
                continue;
            }
            const std::size_t cr = bytes.find('\r', at);
            if (cr == std::string_view::npos) break;
            at = cr + 1 + (cr + 1 < bytes.size() && bytes[cr + 1] == '\n' ? 1 : 0);
        }
        benchmark::DoNotOptimize(records);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(records));
}

// The pass writing each entry's index, label and record number, the text thrown away.
void writtenCatalogueBenchmark(benchmark::State& state) {
    const BenchFolder folder(state);
    if (!folder.made()) return;
    torvelim::EntryText text;
    text.format = [](std::span<const torvelim::SampleEntry> entries, std::uint64_t firstIndex,
                     std::string& lines) {
        for (const torvelim::SampleEntry& entry : entries) {
            lines += std::to_string(firstIndex++);
            lines += '\t';
            lines += entry.label;
            lines += '\t';
            lines += std::to_string(entry.recordNumber);
            lines += '\n';
        }
    };
    std::size_t written = 0;
    text.write = [&written](std::string_view lines) { written += lines.size(); };
    for (auto _ : state) {
        torvelim::writeCatalogue(torvelim::systemFileSystem(), folder.dataFile(),
                                 torvelim::RecordReading::checked, text);
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(state.iterations() * folder.bytes());
    state.counters["MB"] = static_cast<double>(folder.bytes()) / 1e6;
}

BENCHMARK_CAPTURE(catalogueBenchmark, typed, BenchFolder::Records::typed)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
// CPU of all the pass's threads beside the time it takes.
BENCHMARK_CAPTURE(catalogueBenchmark, compact, BenchFolder::Records::compact)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(recordScanBenchmark)->Unit(benchmark::kMillisecond);
BENCHMARK(writtenCatalogueBenchmark)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
