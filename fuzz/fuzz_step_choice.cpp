// The step choice on arbitrary steps: the first byte says how the rest is read, as raw doubles
// (NaN, infinities, the largest values) or as 16-bit whole numbers (exact zeros, equal steps,
// lines), three to a step and 39 steps at most. The choice must be a run of at least 3 of the
// steps with finite figures, or none with a reason.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "paleo/step_choice.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace torvelim;
    if (size == 0) return 0;
    const std::vector<double> values = fuzzing::valuesAfterFirstByte(data, size, 39 * 3);
    std::vector<Vector3> steps;
    for (std::size_t k = 0; k + 3 <= values.size(); k += 3)
        steps.push_back(Vector3{values[k], values[k + 1], values[k + 2]});

    const StepChoiceOutcome outcome = chooseComponentSteps(steps);
    if (!outcome.choice) {
        if (outcome.why.empty()) fuzzing::finding("no choice and no reason");
        return 0;
    }
    const StepChoice& choice = *outcome.choice;
    if (choice.first < 0 || choice.last >= static_cast<int>(steps.size()) || choice.stepCount() < 3)
        fuzzing::finding("the run is not one of at least 3 of the steps");
    if (choice.anchored != (choice.last == static_cast<int>(steps.size()) - 1))
        fuzzing::finding("anchored is not the same as reaching the last step");
    for (const double figure :
         {choice.mad, choice.dang, choice.freeLine.x, choice.freeLine.y, choice.freeLine.z,
          choice.anchoredLine.x, choice.anchoredLine.y, choice.anchoredLine.z})
        if (!std::isfinite(figure)) fuzzing::finding("a figure that is not finite");
    if (choice.mad < 0 || choice.mad > 90 || choice.dang < 0 || choice.dang > 180)
        fuzzing::finding("MAD or DANG outside its range");
    if (!outcome.why.empty()) fuzzing::finding("a choice with a reason against it");
    return 0;
}
