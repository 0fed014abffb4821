// A FileSystem for tests and fuzz targets that passes every operation on to another one,
// counts the operations by kind, and makes a chosen one fail the way a real failure would:
// the operation does nothing and reports an error number (EIO unless told otherwise), which
// the text layer turns into its fatal failure line, e.g. "Disk write failed: TORVELIM.$$2".
//
// A typical test runs a procedure once to count its operations, then once for each of them
// with that operation failing, and checks the failure line and what is left on disk.
#pragma once

#include <cerrno>
#include <mutex>
#include <string>

#include "datafile/file_system.h"

namespace torvelim {

// The kinds of operations that are counted. The size, the identity, the status and the
// resolved name of a file and the listing of a folder count as reads; cutting a file and copying
// permission bits count as writes; a rename that must not replace counts as a rename; closing
// is not counted.
enum class FileOperation { open, read, write, sync, rename, remove, lock };
inline constexpr int fileOperationKinds = 7;

const char* fileOperationName(FileOperation kind);

class FaultyFileSystem final : public FileSystem {
  public:
    // Files opened through this object must be closed before it goes.
    explicit FaultyFileSystem(FileSystem& inner) : inner_(inner) {}

    // Makes the ordinal-th operation (from 1, counted since construction) of the kind fail.
    void failOperation(FileOperation kind, int ordinal, FileError error = EIO);
    // Makes the ordinal-th operation of any kind fail.
    void failAnyOperation(int ordinal, FileError error = EIO);

    // A failing write first passes the first half of its bytes on, as a full disk takes part
    // of a write before it refuses the rest.
    void setPartialWrites(bool partial) { partialWrites_ = partial; }
    bool partialWrites() const { return partialWrites_; }

    int count(FileOperation kind) const { return counts_[static_cast<int>(kind)]; }
    int totalCount() const { return total_; }
    // Whether the chosen failure has happened.
    bool failed() const { return failed_; }

    using FileSystem::open;
    OpenResult open(const std::string& name, OpenMode mode, Links links) override;
    FileError size(const std::string& name, std::uint64_t& bytes) override;
    FileError remove(const std::string& name) override;
    FileError rename(const std::string& from, const std::string& to) override;
    FileError renameNoReplace(const std::string& from, const std::string& to) override;
    FileError syncFolderOf(const std::string& name) override;
    FileError copyPermissions(const std::string& from, const std::string& to) override;
    FileError identity(const std::string& name, FileIdentity& identity) override;
    FileError listFolder(const std::string& folder, std::vector<std::string>& names) override;
    FileError status(const std::string& name, FileStatus& status) override;
    FileError resolvedPath(const std::string& name, std::string& path) override;

    // Counts one operation of the kind; returns the error it is to fail with, or 0. Threads
    // that read one file at once are counted one at a time, in the order they come.
    FileError countOperation(FileOperation kind);

  private:
    FileSystem& inner_;
    int counts_[fileOperationKinds] = {};
    int total_ = 0;
    bool anyKind_ = false;
    FileOperation failingKind_ = FileOperation::open;
    int failingOrdinal_ = 0;  // 0: nothing fails
    FileError failingError_ = EIO;
    bool failed_ = false;
    bool partialWrites_ = false;
    std::mutex mutex_;
};

}  // namespace torvelim
