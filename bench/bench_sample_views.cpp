// Speed of drawing the E screen of a sample with 39 steps and a fit: the equal-area net of the
// steps, the fit's line and great circle, and the intensity decay with its labels (target: under
// 1 millisecond per drawing).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "graphics/sample_views.h"
#include "graphics/screen.h"

namespace {

// 39 steps whose directions wander over both hemispheres and whose intensity rises a little
// before it decays, then the origin entry.
torvelim::StepSeries sampleOf39Steps() {
    torvelim::StepSeries steps;
    for (int i = 1; i <= 39; ++i) {
        torvelim::StepEntry& entry = steps.entry(i);
        entry.label = std::to_string(5 * i) + " mT";
        entry.declination = std::fmod(13.0 * i, 360.0);
        entry.inclination = static_cast<float>(70 * std::sin(0.3 * i));
        entry.intensity = 4e-3 * (1 + 0.3 * std::sin(0.2 * i)) * std::exp(-0.08 * i);
    }
    steps.entry(40).label = "CENTRO";
    steps.pointCount = 40;
    return steps;
}

void drawSampleViewsOf39Steps(benchmark::State& state) {
    const torvelim::StepSeries steps = sampleOf39Steps();
    torvelim::SampleViewFit fit;
    fit.line = {200, 35, 3.2};
    fit.plane = {110, 20, 5.5, 12};
    torvelim::Screen screen;
    for (auto _ : state) {
        torvelim::SampleViewsLayout layout = torvelim::drawSampleViews(screen, steps, &fit);
        benchmark::DoNotOptimize(layout);
        benchmark::DoNotOptimize(screen.raster.bits().data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(drawSampleViewsOf39Steps)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
