// The machine's file system behind the FileSystem interface, with plain POSIX calls.
//
// Reads and writes go to explicit offsets (pread, pwrite); a file that cannot seek (a pipe,
// a terminal) is still served as long as it is read or written strictly in order.
//
// Every open is made with O_NONBLOCK, so that a FIFO or a device at the name cannot hold the
// open up; what is not a regular file is then closed again at once, and O_NONBLOCK is cleared
// on what stays open.
#include "datafile/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace torvelim {

std::string describeFileError(FileError error) {
    if (error == notARegularFile) return "not a regular file";
    if (error == symbolicLinkRefused) return "a symbolic link, which is not followed";
    return std::strerror(error);
}

namespace {

FileIdentity identityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// The lock lives on a duplicate of the file's descriptor: the same open file description, so
// the lock is the file's, yet it stays while the duplicate is open.
class PosixLock final : public FileLock {
  public:
    explicit PosixLock(int descriptor) : descriptor_(descriptor) {}
    ~PosixLock() override {
        ::flock(descriptor_, LOCK_UN);
        ::close(descriptor_);
    }
    PosixLock(const PosixLock&) = delete;
    PosixLock& operator=(const PosixLock&) = delete;

  private:
    int descriptor_;
};

class PosixFile final : public OpenFile {
  public:
    explicit PosixFile(int descriptor) : descriptor_(descriptor) {}
    ~PosixFile() override {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    FileError readAt(std::uint64_t offset, char* bytes, std::size_t capacity,
                     std::size_t& count) override {
        count = 0;
        for (;;) {
            ssize_t got = ::pread(descriptor_, bytes, capacity, static_cast<off_t>(offset));
            // Only a stream keeps its reading position here, so that several threads may read
            // a regular file through one open at once.
            const bool stream = got < 0 && errno == ESPIPE && offset == streamOffset_;
            if (stream) got = ::read(descriptor_, bytes, capacity);
            if (got < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            count = static_cast<std::size_t>(got);
            if (stream) streamOffset_ = offset + count;
            return 0;
        }
    }

    FileError writeAt(std::uint64_t offset, const char* bytes, std::size_t count) override {
        while (count > 0) {
            ssize_t put = ::pwrite(descriptor_, bytes, count, static_cast<off_t>(offset));
            if (put < 0 && errno == ESPIPE && offset == streamOffset_)
                put = ::write(descriptor_, bytes, count);
            if (put < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (put == 0) return EIO;
            bytes += put;
            count -= static_cast<std::size_t>(put);
            offset += static_cast<std::uint64_t>(put);
            streamOffset_ = offset;
        }
        return 0;
    }

    FileError writeGatheredAt(std::uint64_t offset,
                              std::span<const std::string_view> texts) override {
        std::size_t next = 0;           // the first text not written whole
        std::size_t writtenOfNext = 0;  // its bytes written already
        while (next < texts.size()) {
            iovec parts[IOV_MAX];
            int count = 0;
            std::size_t bytes = 0;
            for (std::size_t i = next; i < texts.size() && count < IOV_MAX; ++i) {
                const std::size_t skip = i == next ? writtenOfNext : 0;
                parts[count++] = {const_cast<char*>(texts[i].data() + skip),
                                  texts[i].size() - skip};
                bytes += texts[i].size() - skip;
            }
            const ssize_t put = ::pwritev(descriptor_, parts, count, static_cast<off_t>(offset));
            if (put < 0) {
                if (errno == EINTR) continue;
                // A stream: the texts one by one, as writeAt writes them.
                if (errno == ESPIPE && writtenOfNext == 0)
                    return OpenFile::writeGatheredAt(offset, texts.subspan(next));
                return errno;
            }
            if (put == 0 && bytes > 0) return EIO;
            auto taken = static_cast<std::size_t>(put);
            offset += taken;
            streamOffset_ = offset;
            while (next < texts.size() && taken >= texts[next].size() - writtenOfNext) {
                taken -= texts[next].size() - writtenOfNext;
                ++next;
                writtenOfNext = 0;
            }
            writtenOfNext += taken;
        }
        return 0;
    }

    FileError size(std::uint64_t& bytes) override {
        struct stat status;
        if (::fstat(descriptor_, &status) != 0) return errno;
        bytes = static_cast<std::uint64_t>(status.st_size);
        return 0;
    }

    FileError truncate(std::uint64_t bytes) override {
        while (::ftruncate(descriptor_, static_cast<off_t>(bytes)) != 0)
            if (errno != EINTR) return errno;
        return 0;
    }

    FileError sync() override {
        if (::fsync(descriptor_) == 0) return 0;
        // Pipes and terminals have nothing to flush to a disk.
        return errno == EINVAL ? 0 : errno;
    }

    void startWriteBack(std::uint64_t offset, std::uint64_t count) override {
        // Failures do not matter: sync() still writes everything.
        ::sync_file_range(descriptor_, static_cast<off_t>(offset), static_cast<off_t>(count),
                          SYNC_FILE_RANGE_WRITE);
    }

    void releaseCache(std::uint64_t offset, std::uint64_t count) override {
        // Failures do not matter: the bytes stay on the disk either way.
        ::posix_fadvise(descriptor_, static_cast<off_t>(offset), static_cast<off_t>(count),
                        POSIX_FADV_DONTNEED);
    }

    FileError close() override {
        int descriptor = descriptor_;
        descriptor_ = -1;
        // After an interrupted close the descriptor is gone on Linux; it is not retried.
        if (::close(descriptor) != 0 && errno != EINTR) return errno;
        return 0;
    }

    FileError lock(std::unique_ptr<FileLock>& lock) override {
        int duplicate = ::fcntl(descriptor_, F_DUPFD_CLOEXEC, 0);
        if (duplicate < 0) return errno;
        while (::flock(duplicate, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            FileError error = errno == EAGAIN ? EWOULDBLOCK : errno;
            ::close(duplicate);
            return error;
        }
        lock = std::make_unique<PosixLock>(duplicate);
        return 0;
    }

    FileError identity(FileIdentity& identity) override {
        struct stat status;
        if (::fstat(descriptor_, &status) != 0) return errno;
        identity = identityOf(status);
        return 0;
    }

  private:
    int descriptor_;
    std::uint64_t streamOffset_ = 0;  // where in-order reading or writing has got to
};

class PosixFileSystem final : public FileSystem {
  public:
    using FileSystem::open;
    OpenResult open(const std::string& name, OpenMode mode, Links links) override {
        int flags = O_CLOEXEC | O_NONBLOCK;
        if (links == Links::refuse) flags |= O_NOFOLLOW;
        switch (mode) {
            case OpenMode::read:
                flags |= O_RDONLY;
                break;
            case OpenMode::replace:
                flags |= O_WRONLY | O_CREAT | O_TRUNC;
                break;
            case OpenMode::update:
                flags |= O_RDWR | O_CREAT;
                break;
            case OpenMode::readWrite:
                flags |= O_RDWR;
                break;
            case OpenMode::createNew:
                flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
                break;
        }
        int descriptor;
        do {
            descriptor = ::open(name.c_str(), flags, 0666);
        } while (descriptor < 0 && errno == EINTR);
        if (descriptor < 0) {
            // With O_NOFOLLOW a link at the name fails with ELOOP.
            if (errno == ELOOP && (flags & O_NOFOLLOW) && mode != OpenMode::createNew)
                return {nullptr, symbolicLinkRefused};
            // A FIFO without a reader, opened for writing only, or a device that is not there.
            if (errno == ENXIO) return {nullptr, notARegularFile};
            return {nullptr, errno};
        }
        auto file = std::make_unique<PosixFile>(descriptor);
        struct stat status;
        if (::fstat(descriptor, &status) != 0) return {nullptr, errno};
        if (!S_ISREG(status.st_mode))
            return {nullptr, S_ISDIR(status.st_mode) ? EISDIR : notARegularFile};
        if (::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0)
            return {nullptr, errno};
        return {std::move(file), 0};
    }

    FileError size(const std::string& name, std::uint64_t& bytes) override {
        struct stat status;
        if (::stat(name.c_str(), &status) != 0) return errno;
        bytes = static_cast<std::uint64_t>(status.st_size);
        return 0;
    }

    FileError remove(const std::string& name) override {
        return ::unlink(name.c_str()) == 0 ? 0 : errno;
    }

    FileError rename(const std::string& from, const std::string& to) override {
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }

    FileError renameNoReplace(const std::string& from, const std::string& to) override {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return 0;
        if (errno != EINVAL && errno != ENOSYS) return errno;
        // A file system without the flag: a hard link is never made over an existing name
        // either, and the file keeps its identity (and its lock) under the new name.
        if (::link(from.c_str(), to.c_str()) != 0) return errno;
        if (::unlink(from.c_str()) != 0) {
            const FileError error = errno;
            ::unlink(to.c_str());  // the link just made, so that the file keeps its one name
            return error;
        }
        return 0;
    }

    FileError syncFolderOf(const std::string& name) override {
        size_t slash = name.rfind('/');
        std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : name.substr(0, slash);
        int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0) return errno;
        FileError error = 0;
        // Some file systems cannot flush a folder; there is then nothing more to do.
        if (::fsync(descriptor) != 0 && errno != EINVAL) error = errno;
        ::close(descriptor);
        return error;
    }

    FileError copyPermissions(const std::string& from, const std::string& to) override {
        struct stat status;
        if (::stat(from.c_str(), &status) != 0) return errno;
        return ::chmod(to.c_str(), status.st_mode & 07777) == 0 ? 0 : errno;
    }

    FileError identity(const std::string& name, FileIdentity& identity) override {
        struct stat status;
        if (::stat(name.c_str(), &status) != 0) return errno;
        identity = identityOf(status);
        return 0;
    }

    FileError listFolder(const std::string& folder, std::vector<std::string>& names) override {
        names.clear();
        DIR* listing = ::opendir(folder.c_str());
        if (!listing) return errno;
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(listing);
            if (!entry) break;
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        FileError error = errno;
        ::closedir(listing);
        return error;
    }

    FileError status(const std::string& name, FileStatus& result) override {
        struct stat status;
        if (::stat(name.c_str(), &status) != 0) return errno;
        result.device = static_cast<std::uint64_t>(status.st_dev);
        result.inode = static_cast<std::uint64_t>(status.st_ino);
        result.size = static_cast<std::uint64_t>(status.st_size);
        result.modifiedSeconds = static_cast<std::int64_t>(status.st_mtim.tv_sec);
        result.modifiedNanoseconds = static_cast<std::int64_t>(status.st_mtim.tv_nsec);
        return 0;
    }

    FileError resolvedPath(const std::string& name, std::string& path) override {
        char* resolved = ::realpath(name.c_str(), nullptr);
        if (!resolved) return errno;
        path = resolved;
        std::free(resolved);
        return 0;
    }
};

}  // namespace

FileSystem& systemFileSystem() {
    static PosixFileSystem files;
    return files;
}

}  // namespace torvelim
