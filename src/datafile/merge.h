// The end of the run: the saved fits folded into the data file as direction records.
#pragma once

namespace torvelim {

struct Store;

// Rewrites the data file with the fits of "TORVELIM.$$1" when there are any, removes the
// scratch files and returns the screen to text mode. The data file is replaced crash-safely.
void mergeResults(Store& store);

}  // namespace torvelim
