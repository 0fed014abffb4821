// The steps of the sample being worked on: entries 1 .. pointCount - 1 are its step records in
// file order, entry pointCount is the "CENTRO" entry at the origin. Slot 0 holds no step; slots
// above pointCount keep what an earlier sample left there and are not read.
#pragma once

#include <array>
#include <string>

#include "paleo/marked_set.h"
#include "paleo/step_choice.h"

namespace torvelim {

inline constexpr int maxStepEntries = 40;  // 39 steps and the "CENTRO" entry
inline constexpr int maxSteps = maxStepEntries - 1;

struct StepEntry {
    std::string label;
    double declination = 0;
    float inclination = 0;
    double intensity = 0;
    double x = 0, y = 0, z = 0;  // north, east, down
    bool marked = false;
    double tangentX = 0, tangentY = 0, tangentZ = 0;  // difference vector along the path
    double tangentDeclination = 0;
    float tangentInclination = 0;
    double tangentLength = 0;
};

struct StepSeries {
    std::array<StepEntry, maxStepEntries + 1> entries{};  // index 0 .. 40
    int pointCount = 0;                                   // N + 1
    int cursorIndex = 0;                                  // entry under the step cursor
    std::string sampleTag;
    double sampleTagValue1 = 0, sampleTagValue2 = 0;

    StepEntry& entry(int index) { return entries.at(static_cast<size_t>(index)); }
    const StepEntry& entry(int index) const { return entries.at(static_cast<size_t>(index)); }
};

// Entry index of the series as a point of the marked set: its vector and the plotting copies
// north = x, east = y, up = -z.
MarkedPoint markedPointOf(int index, const StepEntry& entry);

// The marked entries of the series in step order, as the screen shows them and the fits take
// them: per entry its index, its vector and the plotting copies. firstMarkedIndex is the first
// marked entry, or previousFirstMarkedIndex when nothing is marked.
MarkedSet markedSetOf(const StepSeries& steps, int previousFirstMarkedIndex);

// The suggested run of the series' steps (entries 1 .. pointCount - 1), by chooseComponentSteps.
StepChoiceOutcome chooseStepsOf(const StepSeries& steps);
// Entry index of the choice's first and last step.
inline int firstEntryOf(const StepChoice& choice) {
    return choice.first + 1;
}
inline int lastEntryOf(const StepChoice& choice) {
    return choice.last + 1;
}
// Marks the suggested steps, and the origin entry when the choice is anchored; unmarks the rest.
void markChosenSteps(StepSeries& steps, const StepChoice& choice);

}  // namespace torvelim
