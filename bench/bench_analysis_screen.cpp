// Speed of drawing the analysis screen of a sample with 39 steps: header, titles, stereonet,
// step list, both vector diagrams and the prompt lines, with the derived data (target: under
// 200 microseconds per drawing).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "base/display.h"
#include "graphics/analysis_screen.h"
#include "ui/store.h"

namespace {

class QuietDisplay : public torvelim::Display {
  public:
    void setGraphicsMode() override {}
    void setTextMode() override {}
    std::string readKey(const torvelim::Raster&) override { return ""; }
    void idle(const torvelim::Raster&) override {}
};

// A demagnetisation path of 39 steps spiralling in towards the origin, the second half marked,
// tangents wandering over both hemispheres.
void fillSample(torvelim::Store& store) {
    torvelim::SampleEntry sample;
    sample.label = "pmg12-3a";
    sample.siteNumber = 12;
    store.catalogue.entries.push_back(sample);
    store.currentSample = 1;
    store.steps.sampleTag = "AF";
    store.steps.sampleTagValue1 = 2.2;
    store.steps.sampleTagValue2 = 10.5;
    for (int i = 1; i <= 39; ++i) {
        torvelim::StepEntry& entry = store.steps.entry(i);
        double size = 3.5e-3 * (40 - i);
        entry.label = std::to_string(5 * i) + " mT";
        entry.x = size * std::cos(0.2 * i);
        entry.y = size * std::sin(0.2 * i);
        entry.z = size * 0.5 * std::cos(0.1 * i);
        entry.marked = i >= 20;
        entry.tangentDeclination = std::fmod(37.0 * i, 360.0);
        entry.tangentInclination = static_cast<float>(60 * std::sin(0.4 * i));
    }
    torvelim::StepEntry& centro = store.steps.entry(40);
    centro = torvelim::StepEntry{};
    centro.label = "CENTRO";
    centro.tangentDeclination = 120;
    centro.tangentInclination = 30;
    store.steps.pointCount = 40;
    store.steps.cursorIndex = 20;
}

void drawAnalysisScreenOf39Steps(benchmark::State& state) {
    QuietDisplay display;
    auto store = std::make_unique<torvelim::Store>();
    store->screen.display = &display;
    fillSample(*store);
    torvelim::AnalysisLayout layout;
    for (auto _ : state) {
        layout = torvelim::drawAnalysisScreen(store->screen, &store->catalogue.entry(1),
                                              store->steps, layout);
        benchmark::DoNotOptimize(store->screen.raster.bits().data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(drawAnalysisScreenOf39Steps)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
