// Loading one sample's steps from the data file into the step series.
#pragma once

#include <optional>
#include <string>

namespace torvelim {

struct Store;

// Loads catalogue entry sampleIndex of store.catalogue into store.steps (steps, vectors,
// difference vectors, "CENTRO" entry, default marks, cursor, header values). Returns the reason
// when the sample cannot be worked on (no step record, or more steps than the series holds);
// the series is then not to be drawn. Fatal file failures end the program as usual.
std::optional<std::string> loadSample(Store& store, int sampleIndex);

}  // namespace torvelim
