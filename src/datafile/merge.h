// The end of the run: the saved fits folded into the data file as direction records.
#pragma once

namespace torvelim {

struct Store;

// The scratch file of the fits saved with G, in the current folder.
inline constexpr const char* savedFitsFileName = "TORVELIM.$$1";
// How the name of every scratch file begins: the new content of the data file while it is
// written, in the data file's folder, and the new "TORVELIM.$$1" (scratch_file.h).
inline constexpr const char* replacementFileName = "TORVELIM.$$2";

// Rewrites the data file with the fits of "TORVELIM.$$1" that belong to it when there are any,
// keeps the others in "TORVELIM.$$1" (or removes it) and returns the screen to text mode. The
// data file is replaced crash-safely and every fit ends up in it exactly once, whatever fails
// and wherever the program stops, once a later run has merged (see merge.cpp). A failure is
// fatal (one line, exit status 1) and leaves no scratch file.
void mergeResults(Store& store);

}  // namespace torvelim
