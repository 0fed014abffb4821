// The locks of a run: both files locked by name, also when a rename replaces the data file
// between its open and its lock; a file system that locks only files open for writing; every
// failure one line, with nothing created or changed.
#include "datafile/run_locks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "base/failure.h"
#include "datafile/faulty_file_system.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::fileExists;
using testing::readBytes;
using testing::ScratchFolder;
using testing::writeBytes;

bool isLocked(const std::string& name) {
    int descriptor = ::open(name.c_str(), O_RDONLY);
    EXPECT_GE(descriptor, 0) << name;
    const bool locked = ::flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(descriptor);
    return locked;
}

std::string failureOf(FileSystem& files, const std::string& dataFile) {
    try {
        RunLocks::take(files, dataFile);
    } catch (const FatalError& error) {
        return error.what();
    }
    return "";
}

TEST(RunLocks, BothFilesAreLockedWhileTheLocksLive) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", "data\r\n");
    {
        RunLocks locks = RunLocks::take(systemFileSystem(), "DATA.DAT");
        EXPECT_TRUE(isLocked("DATA.DAT"));
        ASSERT_TRUE(fileExists("TORVELIM.$$1"));
        EXPECT_EQ(readBytes("TORVELIM.$$1"), "");
        EXPECT_TRUE(isLocked("TORVELIM.$$1"));
    }
    EXPECT_FALSE(isLocked("DATA.DAT"));
    EXPECT_FALSE(isLocked("TORVELIM.$$1"));
    EXPECT_EQ(readBytes("DATA.DAT"), "data\r\n");
}

// Another run's merge renames its new data file over the name just after this run opened the
// old one: a lock on the old file would guard nothing, so the new one is locked.
class RenameAfterFirstOpen : public testing::ForwardingFileSystem {
  public:
    explicit RenameAfterFirstOpen(FileSystem& inner) : testing::ForwardingFileSystem(inner) {}
    using FileSystem::open;
    OpenResult open(const std::string& name, OpenMode mode, Links links) override {
        OpenResult result = inner_.open(name, mode, links);
        if (name == "DATA.DAT" && !renamed_) {
            renamed_ = true;
            EXPECT_EQ(inner_.rename("NEW.DAT", "DATA.DAT"), 0);
        }
        return result;
    }

  private:
    bool renamed_ = false;
};

TEST(RunLocks, ADataFileReplacedBetweenOpenAndLockIsLockedAsItIsNow) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", "old\r\n");
    writeBytes("NEW.DAT", "new\r\n");
    RenameAfterFirstOpen files(systemFileSystem());
    RunLocks locks = RunLocks::take(files, "DATA.DAT");
    EXPECT_EQ(readBytes("DATA.DAT"), "new\r\n");
    EXPECT_TRUE(isLocked("DATA.DAT"));
}

// NFS takes an exclusive lock only on a file open for writing (the lock fails with EBADF).
TEST(RunLocks, AFileSystemThatLocksOnlyFilesOpenForWriting) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", "data\r\n");
    FaultyFileSystem files(systemFileSystem());
    files.failOperation(FileOperation::lock, 1, EBADF);
    RunLocks locks = RunLocks::take(files, "DATA.DAT");
    EXPECT_TRUE(isLocked("DATA.DAT"));
    EXPECT_TRUE(isLocked("TORVELIM.$$1"));
    EXPECT_EQ(readBytes("DATA.DAT"), "data\r\n");
}

TEST(RunLocks, AMissingDataFileCreatesNoSavedFitFile) {
    ScratchFolder folder;
    EXPECT_EQ(failureOf(systemFileSystem(), "DATA.DAT"), "File not found: DATA.DAT");
    EXPECT_FALSE(fileExists("TORVELIM.$$1"));
}

// Every operation of taking the locks failing in turn gives one line naming its file, and
// changes neither file.
TEST(RunLocks, EveryFailingOperationEndsInALineNamingItsFile) {
    int operations = 0;
    {
        ScratchFolder folder;
        writeBytes("DATA.DAT", "data\r\n");
        writeBytes("TORVELIM.$$1", "fits\r\n");
        FaultyFileSystem files(systemFileSystem());
        RunLocks::take(files, "DATA.DAT");
        operations = files.totalCount();
    }
    ASSERT_EQ(operations, 9);  // per file open, lock, two identities; the folder listing
    for (int ordinal = 1; ordinal <= operations; ++ordinal) {
        SCOPED_TRACE(ordinal);
        ScratchFolder folder;
        writeBytes("DATA.DAT", "data\r\n");
        writeBytes("TORVELIM.$$1", "fits\r\n");
        FaultyFileSystem files(systemFileSystem());
        files.failAnyOperation(ordinal);
        const std::string message = failureOf(files, "DATA.DAT");
        EXPECT_TRUE(files.failed());
        EXPECT_EQ(message.find('\n'), std::string::npos);
        const std::string named = ordinal <= 4 ? "DATA.DAT" : ordinal <= 8 ? "TORVELIM.$$1" : ".";
        EXPECT_NE(message.find(named), std::string::npos) << message;
        EXPECT_NE(message.find("Input/output error"), std::string::npos) << message;
        EXPECT_EQ(readBytes("DATA.DAT"), "data\r\n");
        EXPECT_EQ(readBytes("TORVELIM.$$1"), "fits\r\n");
    }
}

}  // namespace
}  // namespace torvelim
