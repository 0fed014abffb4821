// The machine's file system behind the FileSystem interface, with plain POSIX calls.
//
// Reads and writes go to explicit offsets (pread, pwrite); a file that cannot seek (a pipe,
// a terminal) is still served as long as it is read or written strictly in order.
#include "datafile/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace torvelim {

std::string describeFileError(FileError error) {
    return std::strerror(error);
}

namespace {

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
            if (got < 0 && errno == ESPIPE && offset == streamOffset_)
                got = ::read(descriptor_, bytes, capacity);
            if (got < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            count = static_cast<std::size_t>(got);
            streamOffset_ = offset + count;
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

    FileError close() override {
        int descriptor = descriptor_;
        descriptor_ = -1;
        // After an interrupted close the descriptor is gone on Linux; it is not retried.
        if (::close(descriptor) != 0 && errno != EINTR) return errno;
        return 0;
    }

  private:
    int descriptor_;
    std::uint64_t streamOffset_ = 0;  // where in-order reading or writing has got to
};

class PosixFileSystem final : public FileSystem {
  public:
    OpenResult open(const std::string& name, OpenMode mode) override {
        int flags = O_CLOEXEC;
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
        }
        int descriptor;
        do {
            descriptor = ::open(name.c_str(), flags, 0666);
        } while (descriptor < 0 && errno == EINTR);
        if (descriptor < 0) return {nullptr, errno};
        struct stat status;
        if (::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
            ::close(descriptor);
            return {nullptr, EISDIR};
        }
        return {std::make_unique<PosixFile>(descriptor), 0};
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
