// The bytes of a piece of a file held in memory, as an open file that a TextFile reads or
// writes, so that a piece of the data file and of its rewrite can be worked on apart, on a
// thread of its own, with the program's own readers and writers.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "datafile/file_system.h"

namespace torvelim {

// Reads from bytes held in memory as from a file that holds just them: false when `offset`
// stands at or behind their end, and nothing is read.
inline bool readHeldBytes(std::string_view held, std::uint64_t offset, char* bytes,
                          std::size_t capacity, std::size_t& count) {
    count = 0;
    if (offset >= held.size()) return false;
    const auto at = static_cast<std::size_t>(offset);
    count = std::min(capacity, held.size() - at);
    std::memcpy(bytes, held.data() + at, count);
    return true;
}

// The bytes of a piece as an open file for reading, whose end is the piece's: any attempt to
// read behind it is noted, as the last record may go on there. Or an empty file written to.
class PieceFile final : public OpenFile {
  public:
    explicit PieceFile(std::string bytes = {}) : bytes_(std::move(bytes)) {}
    FileError readAt(std::uint64_t offset, char* bytes, std::size_t capacity,
                     std::size_t& count) override {
        if (!readHeldBytes(bytes_, offset, bytes, capacity, count)) readBehind_ = true;
        return 0;
    }
    FileError writeAt(std::uint64_t offset, const char* bytes, std::size_t count) override {
        if (offset != bytes_.size()) return EINVAL;
        bytes_.append(bytes, count);
        return 0;
    }
    FileError size(std::uint64_t& bytes) override {
        bytes = bytes_.size();
        return 0;
    }
    FileError truncate(std::uint64_t) override { return EBADF; }
    FileError sync() override { return 0; }
    FileError close() override { return 0; }
    FileError lock(std::unique_ptr<FileLock>&) override { return EBADF; }
    FileError identity(FileIdentity&) override { return EBADF; }
    // Kept up to date while the file is read, so that a reader may watch it.
    const bool& readBehind() const { return readBehind_; }
    std::uint64_t length() const { return bytes_.size(); }
    std::string& bytes() { return bytes_; }

  private:
    std::string bytes_;
    bool readBehind_ = false;
};

}  // namespace torvelim
