// The locks of an interactive run, taken by name and checked against the name afterwards.
#include "datafile/run_locks.h"

#include <cerrno>

#include "base/failure.h"
#include "datafile/merge.h"
#include "datafile/scratch_file.h"

namespace torvelim {

namespace {

std::string withReason(const std::string& what, const std::string& name, FileError error) {
    return what + ": " + name + " (" + describeFileError(error) + ")";
}

// A rename by another run between the open and the lock makes the name lead to another file;
// a few rounds settle it.
constexpr int lockAttempts = 10;

std::unique_ptr<FileLock> lockByName(FileSystem& files, const std::string& name, OpenMode mode,
                                     Links links) {
    for (int attempt = 0; attempt < lockAttempts; ++attempt) {
        OpenResult opened = files.open(name, mode, links);
        if (!opened.file) {
            if (mode == OpenMode::read && (opened.error == ENOENT || opened.error == ENOTDIR))
                fail("File not found: " + name);
            fail(withReason("File open failed", name, opened.error));
        }
        std::unique_ptr<FileLock> lock;
        FileError error = opened.file->lock(lock);
        if (error == EBADF && mode == OpenMode::read) {
            // Some file systems (NFS) lock only files open for writing; the data file is then
            // opened so, which changes nothing in it.
            opened = files.open(name, OpenMode::readWrite, links);
            if (!opened.file) fail(withReason("File lock failed", name, EBADF));
            error = opened.file->lock(lock);
        }
        if (error) {
            if (error == EWOULDBLOCK) fail("File in use by another run: " + name);
            fail(withReason("File lock failed", name, error));
        }
        FileIdentity locked, named;
        if (FileError failed = opened.file->identity(locked))
            fail(withReason("Disk read failed", name, failed));
        const FileError gone = files.identity(name, named);
        if (gone && gone != ENOENT) fail(withReason("Disk read failed", name, gone));
        if (!gone && named == locked) {
            opened.file->close();
            return lock;
        }
    }
    fail("File in use by another run: " + name);
}

}  // namespace

RunLocks RunLocks::take(FileSystem& files, const std::string& dataFileName) {
    const std::string replaced = fileToReplace(dataFileName);
    for (const std::string& name : {dataFileName, replaced})
        if (isScratchFileName(name))
            fail("Data file refused: " + name + " has the name of a scratch file of the program");
    RunLocks locks;
    // The data file first: a missing one stops the run before "TORVELIM.$$1" is created.
    locks.keep(lockByName(files, dataFileName, OpenMode::read, Links::follow));
    locks.keep(lockByName(files, savedFitsFileName, OpenMode::update, Links::refuse));
    const std::string dataFolder = folderOf(replaced);
    removeStaleScratchFiles(files, dataFolder);
    if (!dataFolder.empty()) removeStaleScratchFiles(files, "");
    return locks;
}

void RunLocks::keep(std::unique_ptr<FileLock> lock) {
    if (lock) locks_.push_back(std::move(lock));
}

}  // namespace torvelim
