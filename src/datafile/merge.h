// The end of the run: the saved fits folded into the data file as direction records.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "datafile/record_removal.h"

namespace torvelim {

class FileSystem;
class RunLocks;

// The scratch file of the fits saved with G, in the current folder.
inline constexpr const char* savedFitsFileName = "TORVELIM.$$1";
// How the name of every scratch file begins: the new content of the data file while it is
// written, in the data file's folder, and the new "TORVELIM.$$1" (scratch_file.h).
inline constexpr const char* replacementFileName = "TORVELIM.$$2";

// The first field of a saved plane record in "TORVELIM.$$1". A sample label always holds a "-"
// and this one does not, so a merge that knows only line records never places it after a sample
// and keeps it. The merge writes it as a plane record ("PLA") after its sample.
inline constexpr const char* savedPlaneMark = "*PLANE";

struct MergeOutcome {
    int fitsKeptForOtherDataFiles = 0;  // left in "TORVELIM.$$1" for a run on their own file
};

// Rewrites the data file with the fits of "TORVELIM.$$1" that belong to it when there are any,
// and without the records its removals name (record_removal.h), and keeps the others in
// "TORVELIM.$$1" (or removes it). `copyingStarts` is called once, when
// there are saved fits to fold in, before anything is read of them, so that the caller can say
// so. The data file is replaced crash-safely and every fit ends up in it exactly once, whatever
// fails and wherever the program stops, once a later run has merged (see merge.cpp); the locks
// of the files renamed into place pass to `locks`. A failure is fatal (one line, exit status 1)
// and leaves no scratch file.
// The removals in "TORVELIM.$$1" that the merge of the data file would carry out now, where their
// records stand as named (record_removal.h): those not cancelled by a keep record and not carried
// out already by a merge whose last steps did not finish, in the order saved. "TORVELIM.$$1" is
// read as the merge reads it, and a record it cannot read stops the program as the merge does.
std::vector<RecordRemoval> waitingRemovals(FileSystem& files, const std::string& dataFileName);

// How the rewrite cuts the data file into pieces for several threads: each of about `bytes`
// bytes, its ends looked for up to `reach` bytes (less than `bytes`) behind their nominal
// places, at first `firstRead` bytes of it read behind its nominal end. A file shorter than two
// pieces is rewritten from start to end on one thread. The bytes written are the same however
// the file is cut.
struct MergePieces {
    std::size_t bytes = std::size_t{1} << 20;
    std::size_t reach = std::size_t{1} << 18;
    std::size_t firstRead = std::size_t{1} << 14;
};

MergeOutcome mergeResults(FileSystem& files, const std::string& dataFileName, RunLocks& locks,
                          const std::function<void()>& copyingStarts,
                          const MergePieces& pieces = {});

}  // namespace torvelim
