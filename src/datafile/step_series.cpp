/*
 * Carries the current sample's steps to the marked set and to the step choice, and brings a choice
 * back as marks. Entries count from 1 but a choice's steps from 0, so indices shift by one between
 * them.
 */
#include "datafile/step_series.h"

#include <algorithm>
#include <vector>

namespace torvelim {

MarkedPoint markedPointOf(int index, const StepEntry& entry) {
    MarkedPoint point;
    point.stepIndex = index;
    point.x = entry.x;
    point.y = entry.y;
    point.z = entry.z;
    point.north = point.x;
    point.east = point.y;
    point.up = -point.z;
    return point;
}

MarkedSet markedSetOf(const StepSeries& steps, int previousFirstMarkedIndex) {
    MarkedSet marked;
    marked.firstMarkedIndex = previousFirstMarkedIndex;
    // Keeps the loop within the table, as entry() throws beyond index 40.
    const int count = std::clamp(steps.pointCount, 0, maxStepEntries);
    for (int index = 1; index <= count; ++index) {
        const StepEntry& entry = steps.entry(index);
        if (!entry.marked) continue;
        if (marked.points.empty()) marked.firstMarkedIndex = index;
        marked.points.push_back(markedPointOf(index, entry));
    }
    return marked;
}

StepChoiceOutcome chooseStepsOf(const StepSeries& steps) {
    std::vector<Vector3> vectors;
    // Leaves out the origin entry: pointCount 5 offers entries 1 to 4, and 0 gives -1, clamped to
    // none.
    const int stepCount = std::clamp(steps.pointCount - 1, 0, maxSteps);
    for (int index = 1; index <= stepCount; ++index) {
        const StepEntry& entry = steps.entry(index);
        vectors.push_back(Vector3{entry.x, entry.y, entry.z});
    }
    return chooseComponentSteps(vectors);
}

void markChosenSteps(StepSeries& steps, const StepChoice& choice) {
    const int count = std::clamp(steps.pointCount, 0, maxStepEntries);
    for (int index = 1; index <= count; ++index) {
        const bool inRun = index >= firstEntryOf(choice) && index <= lastEntryOf(choice);
        // With pointCount 5, a choice of 1 to 2 marks entries 2 and 3; anchored adds entry 5.
        steps.entry(index).marked = inRun || (index == count && choice.anchored);
    }
}

}  // namespace torvelim
