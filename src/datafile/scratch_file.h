// Scratch files: the new content of a file, written under a name of its own beside the file it
// is to replace, then renamed over it.
//
// A scratch file is named "TORVELIM.$$2-PID-N-RANDOM" and created with O_EXCL, so that no open
// can reach a file or a symbolic link someone else put at that name. Its writer holds an
// exclusive lock on it from its creation on, which tells a live run's file from one a killed
// run left: removeStaleScratchFiles takes only those it can lock. Until it is renamed or
// removed, its name is kept where a handler of SIGHUP, SIGINT and SIGTERM finds it, so that
// such a signal removes the half-written file before it ends the program.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "datafile/file_system.h"
#include "datafile/text_file.h"

namespace torvelim {

class ScratchFile {
  public:
    // Creates a new scratch file in `folder` ("" for the current folder) and opens it for
    // writing; a failure is fatal with one line naming the file.
    ScratchFile(FileSystem& files, const std::string& folder);
    // Removes the file unless it was renamed.
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& name() const { return name_; }
    TextFile& text() { return *text_; }
    // Renames the (closed) file over `target`. From then on the file is `target`'s, and the
    // lock taken at its creation is a lock on `target`: takeLock hands it on.
    FileError renameTo(const std::string& target);
    // As renameTo, but only to a name nothing has: EEXIST when `target` exists, whenever it
    // came there, and the scratch file stays (and goes with this object).
    FileError renameToNew(const std::string& target);
    std::unique_ptr<FileLock> takeLock() { return std::move(lock_); }

  private:
    FileSystem& files_;
    std::string name_;
    int signalSlot_ = -1;
    std::unique_ptr<FileLock> lock_;
    std::optional<TextFile> text_;
    bool renamed_ = false;
};

// Removes the scratch files in `folder` ("" for the current folder) that runs killed part-way
// left: only regular files (a symbolic link there is never followed nor removed), and only
// those no live run holds locked.
void removeStaleScratchFiles(FileSystem& files, const std::string& folder);

// Whether a file name (its last part) is, or could be, the name of a scratch file of the
// program ("TORVELIM.$$1", "TORVELIM.$$2...", in any case).
bool isScratchFileName(const std::string& name);

// The file a merge replaces: the data file itself, or the file a symbolic link of that name
// leads to, so that the link stays a link and its file gets the new content.
std::string fileToReplace(const std::string& dataFileName);

// The folder of a file name: "" for a name without a folder.
std::string folderOf(const std::string& name);

}  // namespace torvelim
