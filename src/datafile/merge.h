// The end of the run: the saved fits folded into the data file as direction records.
#pragma once

namespace torvelim {

struct Store;

// The scratch file of the fits saved with G, in the current folder.
inline constexpr const char* savedFitsFileName = "TORVELIM.$$1";
// How the name of every scratch file begins: the new content of the data file while it is
// written, in the data file's folder, and the new "TORVELIM.$$1" (scratch_file.h).
inline constexpr const char* replacementFileName = "TORVELIM.$$2";

// Rewrites the data file with the fits of "TORVELIM.$$1" when there are any, removes the
// scratch files and returns the screen to text mode. The data file is replaced crash-safely:
// when anything fails, the data file and "TORVELIM.$$1" stay as they were, the scratch file is
// removed and the failure is fatal (one line, exit status 1).
void mergeResults(Store& store);

}  // namespace torvelim
