// Evaluation of the automatic step choice on synthetic two-component samples: over thousands of
// samples, how often the line fitted to the suggested steps (through the origin when the
// suggestion is anchored) lies within 3 and within 5 degrees of the true stable component,
// beside the same figures for the loader's default marks (the second half of the steps, fitted
// as a free line), and for the true stable steps themselves (the bound that noise sets).
// Arguments: [samples per case] [seed] [degreesPerStep] [maxMad] [maxDang] [dangWeight].
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <vector>

#include "paleo/pca.h"
#include "paleo/step_choice.h"
#include "synthetic_samples.h"

namespace {

using namespace torvelim;

double degreesFromTrue(const std::optional<PrincipalComponents>& fit, const Vector3& truth) {
    if (!fit) return 180;
    const Vector3 u = directionToVector(fit->line.declination, fit->line.inclination, 1);
    const double cosine = u.x * truth.x + u.y * truth.y + u.z * truth.z;
    return std::acos(std::fmax(-1.0, std::fmin(1.0, cosine))) * DEG;
}

MarkedSet markedRun(const std::vector<Vector3>& steps, int first, int last, bool withOrigin) {
    MarkedSet marked;
    for (int k = first; k <= last; ++k) {
        MarkedPoint p;
        p.stepIndex = k + 1;
        p.x = steps[k].x;
        p.y = steps[k].y;
        p.z = steps[k].z;
        marked.points.push_back(p);
    }
    if (withOrigin) marked.points.push_back(MarkedPoint{});
    return marked;
}

struct Tally {
    int samples = 0, within3 = 0, within5 = 0, none = 0;
    void add(double degrees, bool answered) {
        ++samples;
        within3 += degrees <= 3;
        within5 += degrees <= 5;
        none += !answered;
    }
    double percent(int count) const { return 100.0 * count / samples; }
};

}  // namespace

int main(int argc, char** argv) {
    const int perCase = argc > 1 ? std::atoi(argv[1]) : 10000;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1;
    std::printf(
        "samples of 8 to 20 steps, stable component over at least 4 steps, angular noise "
        "2 degrees per axis, relative intensity noise 2 %%\n");
    std::printf("%-22s %-16s %9s %9s %9s\n", "case", "marks", "<= 3 deg", "<= 5 deg", "no run");
    for (const bool spurious : {false, true}) {
        std::mt19937_64 random(seed);
        bench::SyntheticSettings settings;
        settings.spurious = spurious;
        Tally chosen, defaults, oracle;
        for (int i = 0; i < perCase; ++i) {
            const int stepCount = 8 + static_cast<int>(random() % 13);
            const bench::SyntheticSample sample =
                bench::makeSyntheticSample(stepCount, settings, random);
            StepChoiceLimits limits;
            if (argc > 3) limits.degreesPerStep = std::atof(argv[3]);
            if (argc > 4) limits.maxMad = std::atof(argv[4]);
            if (argc > 5) limits.maxDang = std::atof(argv[5]);
            if (argc > 6) limits.dangWeight = std::atof(argv[6]);
            const StepChoiceOutcome outcome = chooseComponentSteps(sample.steps, limits);
            std::optional<PrincipalComponents> fit;
            if (outcome.choice)
                fit = fitPrincipalComponents(markedRun(sample.steps, outcome.choice->first,
                                                       outcome.choice->last,
                                                       outcome.choice->anchored));
            chosen.add(degreesFromTrue(fit, sample.stable), outcome.choice.has_value());
            // The loader marks entries pointCount / 2 .. N of the N + 1 entries (1-based).
            const int firstDefault = (stepCount + 1) / 2 - 1;
            defaults.add(degreesFromTrue(fitPrincipalComponents(markedRun(
                                             sample.steps, firstDefault, stepCount - 1, false)),
                                         sample.stable),
                         true);
            oracle.add(degreesFromTrue(
                           fitPrincipalComponents(markedRun(
                               sample.steps, stepCount - sample.stableSteps, stepCount - 1, true)),
                           sample.stable),
                       true);
        }
        const char* name = spurious ? "one spurious step" : "no spurious step";
        std::printf("%-22s %-16s %8.1f%% %8.1f%% %8.1f%%\n", name, "suggested",
                    chosen.percent(chosen.within3), chosen.percent(chosen.within5),
                    chosen.percent(chosen.none));
        std::printf("%-22s %-16s %8.1f%% %8.1f%% %9s\n", name, "loader default",
                    defaults.percent(defaults.within3), defaults.percent(defaults.within5), "-");
        std::printf("%-22s %-16s %8.1f%% %8.1f%% %9s\n", name, "true steps",
                    oracle.percent(oracle.within3), oracle.percent(oracle.within5), "-");
    }
    return 0;
}
