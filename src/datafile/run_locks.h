// One run at a time per folder and per data file.
//
// An interactive run holds an exclusive lock on "TORVELIM.$$1" in the current folder (created
// when missing) and on the data file from before its first reading to its end. A second run on
// either says which file is in use and stops before it touches anything. The locks are flock
// locks, which the system drops when the process ends, however it ends.
//
// The merge replaces the data file (and may replace "TORVELIM.$$1") by renaming a scratch file
// over it, so that the name then leads to a new file. The writer of a scratch file holds it
// locked from its creation on (scratch_file.h), and that lock is kept here after the rename: the
// name stays locked across the rename without a moment between. A lock taken on a file that a
// rename has just replaced would guard nothing, so every lock is taken by name, and taken again
// when the name no longer leads to the file locked.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "datafile/file_system.h"

namespace torvelim {

class RunLocks {
  public:
    // Holds no lock (a merge run on its own, by a test or a fuzz target).
    RunLocks() = default;

    // Refuses a data file that has a scratch file's name, locks the data file and
    // "TORVELIM.$$1" (a symbolic link there is refused), then removes the stale scratch files
    // of killed runs from the data file's folder and the current folder. A file held by another
    // run fails with "File in use by another run: NAME"; every failure is fatal, one line.
    static RunLocks take(FileSystem& files, const std::string& dataFileName);

    // Keeps a lock for the rest of the run: that of a scratch file renamed over a locked file.
    void keep(std::unique_ptr<FileLock> lock);

  private:
    std::vector<std::unique_ptr<FileLock>> locks_;
};

}  // namespace torvelim
