#include "datafile/step_series.h"

#include <algorithm>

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
    const int count = std::clamp(steps.pointCount, 0, maxStepEntries);
    for (int index = 1; index <= count; ++index) {
        const StepEntry& entry = steps.entry(index);
        if (!entry.marked) continue;
        if (marked.points.empty()) marked.firstMarkedIndex = index;
        marked.points.push_back(markedPointOf(index, entry));
    }
    return marked;
}

}  // namespace torvelim
