// Speed of the automatic step choice on a synthetic two-component sample of 39 steps (the most
// a sample holds), with 2 degrees of angular noise.
#include <benchmark/benchmark.h>

#include <random>

#include "paleo/step_choice.h"
#include "synthetic_samples.h"

namespace {

void chooseOn39Steps(benchmark::State& state) {
    std::mt19937_64 random(7);
    const torvelim::bench::SyntheticSample sample =
        torvelim::bench::makeSyntheticSample(39, torvelim::bench::SyntheticSettings{}, random);
    for (auto _ : state) {
        torvelim::StepChoiceOutcome outcome = torvelim::chooseComponentSteps(sample.steps);
        benchmark::DoNotOptimize(outcome);
    }
}

}  // namespace

BENCHMARK(chooseOn39Steps)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
