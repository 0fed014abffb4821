// Speed of torvelim --import: a generated jr6 file of N specimens of 20 steps each, and a .sam
// file naming 10,000 CIT specimen files of 20 steps, read, rotated into geographic coordinates
// and written as a data file (read back by the catalogue before its rename). The jr6 runs at
// three sizes report their complexity, which should come out as O(N).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "datafile/file_system.h"
#include "datafile/imported_data_file.h"
#include "datafile/magnetometer_formats.h"

namespace {

// Both generators fade the signal by 0.04 a step, so the last of 20 steps keeps 1 - 19 * 0.04 =
// 0.24 of it; more than 25 steps would turn the sign.
constexpr int stepsPerSpecimen = 20;

// The process id keeps simultaneous runs apart. Whatever an earlier run left under the same name
// is removed first, so the folder starts empty.
std::filesystem::path freshFolder(const char* name) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         (std::string(name) + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    // Binary mode keeps the \r\n endings as generated. The temporary stream closes at the end of
    // the statement, so the file is complete when the function returns.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
}

// The steps of a specimen measured one after another, as a spinner's session writes them.
std::string jr6File(int specimens) {
    std::string bytes;
    char line[128];
    for (int specimen = 0; specimen < specimens; ++specimen)
        for (int step = 0; step < stepsPerSpecimen; ++step) {
            const double fading = 1.0 - step * 0.04;
            // The fields have fixed widths and may touch: step 3 has fading 0.88 and writes its
            // three components as " 0.792 0.264-0.176". The remainders vary the orientation angles
            // from specimen to specimen within their ranges.
            std::snprintf(
                line, sizeof line,
                "S%06d   A%-7d%6.3f%6.3f%6.3f  -3%4d%4d%4d%4d   0   0 12  0 12  0   1\r\n",
                specimen, step * 5, 0.9 * fading, 0.3 * fading, -0.2 * fading, specimen % 360,
                specimen % 80, (specimen * 7) % 360, specimen % 60);
            bytes += line;
        }
    return bytes;
}

// The input is generated and written before the timed loop; each iteration then times reading,
// rotation and writing together, with the same output path every time.
void importJr6(benchmark::State& state) {
    const int specimens = static_cast<int>(state.range(0));
    const std::filesystem::path folder = freshFolder("torvelim-bench-jr6");
    const std::string input = (folder / "SITE.jr6").string();
    const std::string output = (folder / "OUT.DAT").string();
    const std::string bytes = jr6File(specimens);
    writeFile(input, bytes);
    for (auto _ : state) {
        torvelim::ImportedCollection collection = torvelim::readJr6Files(
            torvelim::systemFileSystem(), {input}, torvelim::ImportFrame::geographic);
        collection.name = "BG";
        torvelim::writeImportedDataFile(torvelim::systemFileSystem(), collection, output, true);
    }
    // The specimen count is the N of the complexity fit, which works because the number of steps
    // per specimen is constant.
    state.SetComplexityN(specimens);
    state.SetBytesProcessed(static_cast<long>(state.iterations() * bytes.size()));
    std::filesystem::remove_all(folder);
}
BENCHMARK(importJr6)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void importCit(benchmark::State& state) {
    const int specimens = static_cast<int>(state.range(0));
    const std::filesystem::path folder = freshFolder("torvelim-bench-cit");
    std::string sam = "CIT\r\nGenerated site\r\n-23.5 313.8 -21.0\r\n";
    char line[128];
    for (int specimen = 0; specimen < specimens; ++specimen) {
        // Counting from 100000 gives every name the same length, C100000 to C109999 for 10,000
        // specimens.
        const std::string name = "C" + std::to_string(100000 + specimen);
        sam += name + "\r\n";
        std::string file = "BG   " + name + "\r\n";
        std::snprintf(line, sizeof line, " 1.0%6.1f%6.1f%6.1f%6.1f  10.8\r\n",
                      static_cast<double>(specimen % 360), static_cast<double>(specimen % 80),
                      static_cast<double>((specimen * 7) % 360),
                      static_cast<double>(specimen % 60));
        file += line;
        for (int step = 0; step < stepsPerSpecimen; ++step) {
            // The last step, 19, gets the field 950, the moment 5.52E-05 and the direction 36.1,
            // 16.8.
            std::snprintf(line, sizeof line,
                          "AF%4d  31.8 -10.8  34.1  26.0%9.2E    2.1%5.1f %6.1f\r\n", step * 50,
                          2.3e-4 * (1.0 - step * 0.04), 34.2 + step * 0.1, 18.7 - step * 0.1);
            file += line;
        }
        writeFile(folder / name, file);
    }
    const std::string input = (folder / "BG.sam").string();
    // The list goes into the same folder as the specimen files, which it names without a path.
    writeFile(input, sam);
    const std::string output = (folder / "OUT.DAT").string();
    // Only the .sam path is passed in, so the time includes opening each specimen file it names.
    for (auto _ : state) {
        torvelim::ImportedCollection collection = torvelim::readCitFiles(
            torvelim::systemFileSystem(), {input}, torvelim::ImportFrame::geographic);
        collection.name = "BG";
        torvelim::writeImportedDataFile(torvelim::systemFileSystem(), collection, output, true);
    }
    std::filesystem::remove_all(folder);
}
// The library may call the function several times while it settles the iteration count, and each
// call writes the 10,000 small files anew. The run therefore lasts much longer than the reported
// time.
BENCHMARK(importCit)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
