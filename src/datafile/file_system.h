// Every file of the program is reached through a FileSystem, so that tests can make any open,
// read, write, flush, rename or delete fail on purpose (see faulty_file_system.h).
//
// The interface is deliberately small and reports failures as error numbers rather than
// throwing: the text layer (text_file.h) turns them into the program's one-line fatal failures,
// naming the operation and the file. The operations are those a crash-safe replacement of the
// data file needs: write a new file beside it, flush it to disk, give it the permission bits
// of the old one, rename it over the old one (or to a name nothing has) and flush the folder; and
// those that keep two runs apart: an exclusive lock on an open file, the identity of a file, the
// names in a folder.
//
// Every file the program opens is a regular file: a FIFO, a device or a socket is refused at
// the open (it could block the run or never end), and so is a folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torvelim {

// What a file operation ended with: 0 for success, otherwise the system's error number (errno).
using FileError = int;

// Errors of the program's own, beside the system's error numbers (which are all positive).
inline constexpr FileError notARegularFile = -1;  // a FIFO, a device or a socket
inline constexpr FileError symbolicLinkRefused = -2;

// The reason of a FileError as a short text, e.g. "No such file or directory".
std::string describeFileError(FileError error);

enum class OpenMode {
    read,       // an existing file, read from its start
    replace,    // created, or emptied when it exists, for writing from its start
    update,     // created when missing, otherwise kept as it is; read and written at any place
    readWrite,  // an existing file, never created; read and written at any place
    // Created, read and written; EEXIST when anything has the name already, a symbolic link
    // included, so that the open can never reach a file someone else put there.
    createNew,
};

// Whether a symbolic link at the name itself is followed to the file it names. A name that
// must not lead elsewhere ("TORVELIM.$$1", a scratch file) is opened with `refuse`: a link
// there fails with symbolicLinkRefused.
enum class Links { follow, refuse };

// Which file a name or an open file is (device and inode): two opens reach the same file
// exactly when their identities are equal.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// An exclusive lock on a file, held until the object goes (also after the file is closed).
class FileLock {
  public:
    virtual ~FileLock() = default;
};

// One open file. Reads and writes name their place in the file, so the caller keeps the
// position; a single read or write moves as many bytes as the caller's buffer holds.
class OpenFile {
  public:
    virtual ~OpenFile() = default;  // closes the file when close() was not called
    // Reads up to `capacity` bytes from `offset` on; `count` is 0 at the end of the file. A
    // regular file may be read by several threads at once.
    virtual FileError readAt(std::uint64_t offset, char* bytes, std::size_t capacity,
                             std::size_t& count) = 0;
    // Writes all `count` bytes at `offset`.
    virtual FileError writeAt(std::uint64_t offset, const char* bytes, std::size_t count) = 0;
    // Writes the texts one behind the other from `offset` on, as writeAt of them joined would,
    // for a writer whose bytes stand in several places: a system file takes them in one call,
    // without their being copied together first.
    virtual FileError writeGatheredAt(std::uint64_t offset,
                                      std::span<const std::string_view> texts) {
        for (const std::string_view text : texts) {
            if (FileError error = writeAt(offset, text.data(), text.size())) return error;
            offset += text.size();
        }
        return 0;
    }
    virtual FileError size(std::uint64_t& bytes) = 0;
    // Cuts the file (or extends it with zero bytes) to `bytes` bytes.
    virtual FileError truncate(std::uint64_t bytes) = 0;
    // Makes what was written reach the disk (fsync).
    virtual FileError sync() = 0;
    // Asks the system to start writing `count` bytes from `offset` on to the disk now, without
    // waiting, so that the later sync has less left to do. Only a hint: it promises nothing, and
    // sync() is what makes the bytes safe.
    virtual void startWriteBack(std::uint64_t offset, std::uint64_t count) {
        (void)offset;
        (void)count;
    }
    // Tells the system that the cached bytes from `offset` on are not needed again, so that it
    // may let go of them now (posix_fadvise DONTNEED): the bytes of a file about to be replaced
    // are let go of on the threads that read them last, not all at once when it goes. Only a
    // hint: what is on the disk is not touched.
    virtual void releaseCache(std::uint64_t offset, std::uint64_t count) {
        (void)offset;
        (void)count;
    }
    virtual FileError close() = 0;
    // Takes an exclusive lock (flock) on the file without waiting: EWOULDBLOCK when another
    // open of the file, in this or another process, holds one.
    virtual FileError lock(std::unique_ptr<FileLock>& lock) = 0;
    virtual FileError identity(FileIdentity& identity) = 0;
};

// What identifies one file and its content on the machine: the file (device and inode) and its
// size and modification time. A file replaced by rename keeps the identity it had under its
// old name; a file written in place changes its size or its time.
struct FileStatus {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const FileStatus&) const = default;
};

struct OpenResult {
    std::unique_ptr<OpenFile> file;  // null when error is not 0
    FileError error = 0;
};

class FileSystem {
  public:
    virtual ~FileSystem() = default;
    virtual OpenResult open(const std::string& name, OpenMode mode, Links links) = 0;
    OpenResult open(const std::string& name, OpenMode mode) {
        return open(name, mode, Links::follow);
    }
    virtual FileError size(const std::string& name, std::uint64_t& bytes) = 0;
    virtual FileError remove(const std::string& name) = 0;
    // Renames `from` to `to`; an existing `to` is replaced in one step.
    virtual FileError rename(const std::string& from, const std::string& to) = 0;
    // Renames `from` to `to` only when nothing has the name `to` (EEXIST otherwise), in one
    // step that no other process can come between: the last step of writing a file that must
    // not replace one put there since it was looked for.
    virtual FileError renameNoReplace(const std::string& from, const std::string& to) = 0;
    // Makes the folder entry of `name` reach the disk (fsync of the folder holding it), as
    // needed after a rename.
    virtual FileError syncFolderOf(const std::string& name) = 0;
    // Gives `to` the permission bits of `from`.
    virtual FileError copyPermissions(const std::string& from, const std::string& to) = 0;
    // The identity of the file a name leads to (a symbolic link is followed).
    virtual FileError identity(const std::string& name, FileIdentity& identity) = 0;
    // The names in a folder ("." and ".." left out), in no particular order.
    virtual FileError listFolder(const std::string& folder, std::vector<std::string>& names) = 0;
    // The identity of the file `name` leads to (a symbolic link is followed).
    virtual FileError status(const std::string& name, FileStatus& status) = 0;
    // The absolute name of the file `name` leads to, every symbolic link resolved.
    virtual FileError resolvedPath(const std::string& name, std::string& path) = 0;
};

// The real file system of the machine (POSIX calls).
FileSystem& systemFileSystem();

}  // namespace torvelim
