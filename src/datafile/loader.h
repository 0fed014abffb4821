// Loading one sample's steps from the data file into the step series.
#pragma once

#include <optional>
#include <string>

#include "datafile/step_series.h"
#include "paleo/marked_set.h"

namespace torvelim {

struct Store;

// Loads catalogue entry sampleIndex of store.catalogue into store.steps (steps, vectors,
// difference vectors, "CENTRO" entry, default marks, cursor, header values). Returns the reason
// when the sample cannot be worked on (no step record, or more steps than the series holds);
// the series is then not to be drawn (its pointCount is 0). Every load also clears
// store.currentFit: the freshly loaded sample has no fit of its own yet. Fatal file failures end
// the program as usual. The reasons are the texts below. The load goes straight to where the
// catalogue found the sample record and confirms that the sample is there; when the data file
// changed since the catalogue was made, or the record there is not that sample, nothing is
// loaded and the reason is dataFileChangedReason: the catalogue is to be read again.
inline constexpr const char* noStepsReason = "no step record";
inline constexpr const char* tooManyStepsReason = "more than 39 steps";
inline constexpr const char* dataFileChangedReason = "the data file changed";
std::optional<std::string> loadSample(Store& store, int sampleIndex);

// Entry index of the series as a point of the marked set: its vector and the plotting copies
// north = x, east = y, up = -z.
MarkedPoint markedPointOf(int index, const StepEntry& entry);

// The marked entries of the series in step order, as the fits take them: per entry its index,
// its vector and the plotting copies north = x, east = y, up = -z. firstMarkedIndex is the first
// marked entry, or previousFirstMarkedIndex when nothing is marked.
MarkedSet markedSetOf(const StepSeries& steps, int previousFirstMarkedIndex);

}  // namespace torvelim
