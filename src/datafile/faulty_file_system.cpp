// FaultyFileSystem: counting and failing operations on their way to another FileSystem.
#include "datafile/faulty_file_system.h"

#include <memory>
#include <mutex>

namespace torvelim {

// Stands between a caller and another file system, numbering operations as they pass and stopping
// the chosen one before it reaches the inner object. Both the file system's methods and those of
// the files it opens ask countOperation first; a non-zero answer is returned at once, and 0 lets
// the call go on to the inner object. An opened file is wrapped so that its operations add to the
// same counters as those made by name. The failure is armed with failOperation or
// failAnyOperation, the later call replacing the earlier.
const char* fileOperationName(FileOperation kind) {
    switch (kind) {
        case FileOperation::open:
            return "open";
        case FileOperation::read:
            return "read";
        case FileOperation::write:
            return "write";
        case FileOperation::sync:
            return "sync";
        case FileOperation::rename:
            return "rename";
        case FileOperation::remove:
            return "remove";
        case FileOperation::lock:
            return "lock";
    }
    // Reached only by a value outside the enumerators; without a default case, compilers can warn
    // when a new enumerator is not handled above.
    return "?";
}

namespace {

// Forwards to the file it owns, but keeps only a reference to the file system, whose counters and
// partial-write setting it consults at each call.
class FaultyFile final : public OpenFile {
  public:
    FaultyFile(FaultyFileSystem& owner, std::unique_ptr<OpenFile> inner)
        : owner_(owner), inner_(std::move(inner)) {}

    FileError readAt(std::uint64_t offset, char* bytes, std::size_t capacity,
                     std::size_t& count) override {
        // Cleared before counting, so that an injected failure also reports no bytes read.
        count = 0;
        if (FileError error = owner_.countOperation(FileOperation::read)) return error;
        return inner_->readAt(offset, bytes, capacity, count);
    }
    FileError writeAt(std::uint64_t offset, const char* bytes, std::size_t count) override {
        if (FileError error = owner_.countOperation(FileOperation::write)) {
            // Half is rounded down: 5 bytes pass on 2, and a single byte passes on none. The inner
            // result is dropped because the caller must see the injected error.
            if (owner_.partialWrites() && count > 1) inner_->writeAt(offset, bytes, count / 2);
            return error;
        }
        return inner_->writeAt(offset, bytes, count);
    }
    // One write, as the system file makes it; failing, it passes on the first half of the bytes.
    FileError writeGatheredAt(std::uint64_t offset,
                              std::span<const std::string_view> texts) override {
        if (FileError error = owner_.countOperation(FileOperation::write)) {
            if (owner_.partialWrites()) {
                // Half of the joined length, not of each text: "abc", "de", "fgh" make 8 bytes, so
                // 4 pass on, "abc" at the offset and "d" 3 bytes behind it.
                std::size_t half = 0;
                for (const std::string_view text : texts) half += text.size();
                half /= 2;
                for (std::string_view text : texts) {
                    if (half == 0) break;
                    text = text.substr(0, half);
                    // Goes straight to the inner file, so these pieces are not counted as further
                    // writes. If one fails, the rest are left out and the injected error is still
                    // returned.
                    if (inner_->writeAt(offset, text.data(), text.size())) break;
                    offset += text.size();
                    half -= text.size();
                }
            }
            return error;
        }
        return inner_->writeGatheredAt(offset, texts);
    }
    FileError size(std::uint64_t& bytes) override {
        // Shares the read ordinals with readAt: after one size call, the first readAt is read
        // number 2.
        if (FileError error = owner_.countOperation(FileOperation::read)) return error;
        return inner_->size(bytes);
    }
    FileError truncate(std::uint64_t bytes) override {
        // A failing cut leaves the length as it was, even with partial writes set.
        if (FileError error = owner_.countOperation(FileOperation::write)) return error;
        return inner_->truncate(bytes);
    }
    // Passed on uncounted, as this hint has no result through which a failure could be reported.
    void startWriteBack(std::uint64_t offset, std::uint64_t count) override {
        inner_->startWriteBack(offset, count);
    }
    void releaseCache(std::uint64_t offset, std::uint64_t count) override {
        inner_->releaseCache(offset, count);
    }
    FileError sync() override {
        if (FileError error = owner_.countOperation(FileOperation::sync)) return error;
        return inner_->sync();
    }
    FileError close() override { return inner_->close(); }
    FileError lock(std::unique_ptr<FileLock>& lock) override {
        if (FileError error = owner_.countOperation(FileOperation::lock)) return error;
        return inner_->lock(lock);
    }
    FileError identity(FileIdentity& identity) override {
        if (FileError error = owner_.countOperation(FileOperation::read)) return error;
        return inner_->identity(identity);
    }

  private:
    FaultyFileSystem& owner_;
    std::unique_ptr<OpenFile> inner_;
};

}  // namespace

// The counters are not reset, so the ordinal must lie beyond the present count to take effect:
// after 3 writes, ordinal 5 fails the second write from now. An ordinal of 0 or less turns failing
// off.
void FaultyFileSystem::failOperation(FileOperation kind, int ordinal, FileError error) {
    anyKind_ = false;
    failingKind_ = kind;
    failingOrdinal_ = ordinal;
    failingError_ = error;
    failed_ = false;
}

void FaultyFileSystem::failAnyOperation(int ordinal, FileError error) {
    anyKind_ = true;
    failingOrdinal_ = ordinal;
    failingError_ = error;
    failed_ = false;
}

// A zero result means "go ahead", so the armed error must be non-zero to stop an operation.
FileError FaultyFileSystem::countOperation(FileOperation kind) {
    const std::lock_guard lock(mutex_);
    // The enumerator's value is the index, so the enumerators must stay within 0 to
    // fileOperationKinds - 1.
    int& ofKind = counts_[static_cast<int>(kind)];
    ++ofKind;
    ++total_;
    // Equality with a growing counter makes one arming fail a single operation. For open, write,
    // read, write, ordinal 2 stops the last when armed for writes, but the first write when armed
    // for any kind.
    bool hit =
        failingOrdinal_ > 0 &&
        (anyKind_ ? total_ == failingOrdinal_ : kind == failingKind_ && ofKind == failingOrdinal_);
    if (!hit) return 0;
    failed_ = true;
    return failingError_;
}

OpenResult FaultyFileSystem::open(const std::string& name, OpenMode mode, Links links) {
    // Counted before the inner open, so a failing open neither creates nor empties the file.
    if (FileError error = countOperation(FileOperation::open)) return {nullptr, error};
    OpenResult result = inner_.open(name, mode, links);
    // A failed inner open has no file to wrap, and its error is returned unchanged.
    if (result.file) result.file = std::make_unique<FaultyFile>(*this, std::move(result.file));
    return result;
}

FileError FaultyFileSystem::size(const std::string& name, std::uint64_t& bytes) {
    if (FileError error = countOperation(FileOperation::read)) return error;
    return inner_.size(name, bytes);
}

FileError FaultyFileSystem::remove(const std::string& name) {
    if (FileError error = countOperation(FileOperation::remove)) return error;
    return inner_.remove(name);
}

FileError FaultyFileSystem::rename(const std::string& from, const std::string& to) {
    if (FileError error = countOperation(FileOperation::rename)) return error;
    return inner_.rename(from, to);
}

FileError FaultyFileSystem::renameNoReplace(const std::string& from, const std::string& to) {
    if (FileError error = countOperation(FileOperation::rename)) return error;
    return inner_.renameNoReplace(from, to);
}

FileError FaultyFileSystem::syncFolderOf(const std::string& name) {
    // Shares the sync ordinals with the files' own sync: one file flush followed by this makes it
    // sync number 2.
    if (FileError error = countOperation(FileOperation::sync)) return error;
    return inner_.syncFolderOf(name);
}

FileError FaultyFileSystem::copyPermissions(const std::string& from, const std::string& to) {
    if (FileError error = countOperation(FileOperation::write)) return error;
    return inner_.copyPermissions(from, to);
}

FileError FaultyFileSystem::identity(const std::string& name, FileIdentity& identity) {
    if (FileError error = countOperation(FileOperation::read)) return error;
    return inner_.identity(name, identity);
}

FileError FaultyFileSystem::listFolder(const std::string& folder, std::vector<std::string>& names) {
    if (FileError error = countOperation(FileOperation::read)) return error;
    return inner_.listFolder(folder, names);
}

FileError FaultyFileSystem::status(const std::string& name, FileStatus& status) {
    if (FileError error = countOperation(FileOperation::read)) return error;
    return inner_.status(name, status);
}

FileError FaultyFileSystem::resolvedPath(const std::string& name, std::string& path) {
    if (FileError error = countOperation(FileOperation::read)) return error;
    return inner_.resolvedPath(name, path);
}

}  // namespace torvelim
