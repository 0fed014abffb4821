// Speed of the publication figures: one PDF figure of a sample of 39 steps with its fit and a
// saved line and plane, and a whole-file --plot of the demo data (38 samples, one PDF page each,
// written to a scratch folder). Target: well under 50 ms per sample.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "figures/figure.h"

namespace {

// 39 steps whose directions wander over both hemispheres and whose intensity rises a little
// before it decays, the second half fitted.
torvelim::FigureSample sampleOf39Steps() {
    torvelim::FigureSample sample;
    sample.label = "PB12-1A";
    for (int i = 1; i <= 39; ++i) {
        const double intensity = 4e-3 * (1 + 0.3 * std::sin(0.2 * i)) * std::exp(-0.08 * i);
        sample.steps.push_back({std::to_string(5 * i) + " mT",
                                torvelim::directionToVector(std::fmod(13.0 * i, 360.0),
                                                            70 * std::sin(0.3 * i), intensity),
                                i >= 20});
    }
    torvelim::PrincipalComponents fit;
    fit.line = {200, 35, 3.2};
    fit.plane = {110, 20, 5.5, 20};
    sample.fit = fit;
    sample.saved = {{false, 195, 33, 2.9, 0, {"100 mT", "195 mT"}},
                    {true, 112, 21, 4.8, 20, {"100 mT", "195 mT"}}};
    return sample;
}

void pdfFigureOf39Steps(benchmark::State& state) {
    const std::vector<torvelim::FigureSample> samples = {sampleOf39Steps()};
    for (auto _ : state) {
        std::string bytes = torvelim::renderFigures(samples, torvelim::FigureFormat::pdf);
        benchmark::DoNotOptimize(bytes.data());
        if (bytes.empty()) state.SkipWithError("no figure drawn");
    }
}
BENCHMARK(pdfFigureOf39Steps)->Unit(benchmark::kMillisecond);

// The whole command: catalogue, each sample loaded with its saved fits, drawn and written.
void wholeFilePlotOfTheDemoData(benchmark::State& state) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("torvelim-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string out = (folder / "DEMO.pdf").string();
    const std::string demo = std::string(TORVELIM_SOURCE_DIR) + "/examples/DEMO.DAT";
    for (auto _ : state) {
        std::ostringstream err;
        if (torvelim::plotCommand({demo, "--out", out}, err, torvelim::systemFileSystem()) != 0)
            state.SkipWithError("the plot failed");
    }
    // Samples drawn per second: its inverse is the time per sample.
    const int samples = torvelim::buildCatalogue(torvelim::systemFileSystem(), demo).sampleCount();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * samples);
    std::filesystem::remove_all(folder);
}
BENCHMARK(wholeFilePlotOfTheDemoData)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
