// FaultyFileSystem: operation counts, failures of a chosen operation, and what the text layer
// makes of them; the copy of a file stays crash-safe whatever operation fails.
#include "datafile/faulty_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "datafile/text_file.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::fileExists;
using testing::readBytes;
using testing::ScratchFolder;
using testing::writeBytes;

// The failure line of a procedure, "" when it ends normally.
std::string failureOf(const std::function<void()>& procedure) {
    // Only FatalError is turned into a line. Anything else thrown passes through to the test
    // framework and fails the test, and "" then never hides it.
    try {
        procedure();
    } catch (const FatalError& error) {
        // what() points into the exception object, so its text is copied into the returned string
        // before the handler ends.
        return error.what();
    }
    return "";
}

// Costs one open, one write and one sync, in this order, which the ordinals in the tests below
// rely on. The short text reaches the disk as a single write, and the close adds no counted
// operation.
void writeScratch(FileSystem& files) {
    TextFile file = TextFile::openOutput(files, "TORVELIM.$$2");
    file.writeText("\"COL\" \"PB\" 1 \"Serra\"\r\n");
    file.flushToDisk();
    file.close();
}

// The lines are dropped; the reading itself is what is counted. The call after the last data that
// finds the end is a read too.
void readData(FileSystem& files) {
    TextFile file = TextFile::openInput(files, "DATA.DAT");
    while (!file.atEnd()) file.readLine();
    file.close();
}

TEST(FaultyFileSystem, CountsOperationsByKind) {
    ScratchFolder folder;
    FaultyFileSystem files(systemFileSystem());
    writeScratch(files);
    EXPECT_EQ(files.count(FileOperation::open), 1);
    EXPECT_EQ(files.count(FileOperation::write), 1);
    EXPECT_EQ(files.count(FileOperation::sync), 1);
    EXPECT_EQ(files.count(FileOperation::read), 0);
    // The text has no line end, so one line runs across all the buffer fills. Three fills for
    // 600'000 bytes also mean that a buffer holds at least 200'000 but fewer than 300'000 bytes.
    writeBytes("DATA.DAT", std::string(600'000, 'x'));  // three buffer fills and the end
    readData(files);
    EXPECT_EQ(files.count(FileOperation::open), 2);
    EXPECT_EQ(files.count(FileOperation::read), 4);
    deleteFile(files, "DATA.DAT");
    EXPECT_EQ(files.count(FileOperation::remove), 1);
    EXPECT_EQ(files.count(FileOperation::rename), 0);
    // In order: opens, write, sync, reads and remove, 9 in all. The total is the sum over the
    // kinds, so an operation counted under two kinds would show here.
    EXPECT_EQ(files.totalCount(), 2 + 1 + 1 + 4 + 1);
    EXPECT_FALSE(files.failed());
}

// The ordinal starts at 1 and counts within the kind, not over all operations. The message is
// compared whole, so the file name in it also proves which step failed.
struct FaultCase {
    FileOperation kind;
    int ordinal;
    FileError error;
    std::string message;
};

TEST(FaultyFileSystem, EachFailureBecomesItsLine) {
    // The error chooses the wording as well as the operation: a write failing with ENOSPC is "Disk
    // full" without a system text, with EIO it is "Disk write failed". Open 1 is the scratch file,
    // so open 2 is DATA.DAT.
    const std::vector<FaultCase> cases = {
        {FileOperation::open, 1, EIO, "File open failed: TORVELIM.$$2 (Input/output error)"},
        {FileOperation::write, 1, EIO, "Disk write failed: TORVELIM.$$2 (Input/output error)"},
        {FileOperation::write, 1, ENOSPC, "Disk full: TORVELIM.$$2"},
        {FileOperation::sync, 1, EIO, "Disk flush failed: TORVELIM.$$2 (Input/output error)"},
        {FileOperation::open, 2, ENOENT, "File not found: DATA.DAT"},
        {FileOperation::read, 2, EIO, "Disk read failed: DATA.DAT (Input/output error)"},
        {FileOperation::remove, 1, EACCES, "File delete failed: DATA.DAT (Permission denied)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        ScratchFolder folder;
        // 300'000 bytes are more than one buffer fill, so the second read is still in the middle
        // of the data.
        writeBytes("DATA.DAT", std::string(300'000, 'x'));
        // A new object for each case starts the counts at zero; with a shared one the ordinals
        // would depend on the cases before.
        FaultyFileSystem files(systemFileSystem());
        files.failOperation(c.kind, c.ordinal, c.error);
        // The first failure throws out of the whole procedure, so the steps after it do not run
        // and exactly one message comes back. Changing the order of the three steps changes what
        // the ordinals in the table mean.
        std::string message = failureOf([&] {
            writeScratch(files);
            readData(files);
            deleteFile(files, "DATA.DAT");
        });
        EXPECT_EQ(message, c.message);
        EXPECT_TRUE(files.failed());
    }
}

TEST(FaultyFileSystem, OnlyTheChosenOperationFails) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", "a\r\nb\r\n");
    FaultyFileSystem files(systemFileSystem());
    // Each readData opens once, so the ordinal picks the second of the three calls. The third one
    // succeeds because the count has gone past 2: a failure strikes once and does not stay.
    files.failOperation(FileOperation::open, 2);
    EXPECT_EQ(failureOf([&] { readData(files); }), "");
    EXPECT_NE(failureOf([&] { readData(files); }), "");
    EXPECT_EQ(failureOf([&] { readData(files); }), "");
}

TEST(FaultyFileSystem, AnyKindCountsEveryOperation) {
    ScratchFolder folder;
    FaultyFileSystem files(systemFileSystem());
    files.failAnyOperation(3);  // open, write, then the sync
    EXPECT_EQ(failureOf([&] { writeScratch(files); }),
              "Disk flush failed: TORVELIM.$$2 (Input/output error)");
    // The failed sync is counted itself, and nothing is counted after it: giving up the file
    // causes no further operation.
    EXPECT_EQ(files.totalCount(), 3);
}

TEST(FaultyFileSystem, AppendedTextIsLostOnlyWhenItsWriteFails) {
    ScratchFolder folder;
    writeBytes("TORVELIM.$$1", "first\r\n\x1A");
    FaultyFileSystem files(systemFileSystem());
    files.failOperation(FileOperation::write, 1);  // the cut at the Ctrl-Z
    EXPECT_EQ(failureOf([&] {
                  TextFile file = TextFile::openAppend(files, "TORVELIM.$$1");
                  file.writeText("second\r\n");
                  file.close();
              }),
              "Disk write failed: TORVELIM.$$1 (Input/output error)");
    // Neither the cut nor the new text has reached the file; its old contents still end with the
    // Ctrl-Z.
    EXPECT_EQ(readBytes("TORVELIM.$$1"), "first\r\n\x1A");
}

// A gathered write is one write: it is counted once, and failing it writes nothing of its texts,
// or with partial writes the first half of their bytes.
TEST(FaultyFileSystem, AGatheredWriteIsOneWrite) {
    // Ten bytes in all. The empty text must neither end the write early nor count as a write of
    // its own.
    const std::vector<std::string_view> texts = {"abcd", "", "ef", "ghij"};
    for (const bool partial : {false, true}) {
        SCOPED_TRACE(partial);
        ScratchFolder folder;
        writeBytes("F", "0123");
        FaultyFileSystem files(systemFileSystem());
        files.setPartialWrites(partial);
        {
            OpenResult opened = files.open("F", OpenMode::update, Links::refuse);
            ASSERT_EQ(opened.error, 0);
            EXPECT_EQ(opened.file->writeGatheredAt(4, texts), 0);
            EXPECT_EQ(files.count(FileOperation::write), 1);
            // Ordinals count from the creation of the object, not from this call. Write 1 is
            // already done, so 2 means the next one.
            files.failOperation(FileOperation::write, 2);
            EXPECT_EQ(opened.file->writeGatheredAt(14, texts), EIO);
            EXPECT_EQ(files.count(FileOperation::write), 2);
            opened.file->close();
        }
        // The first write fills bytes 4 to 13. Half of the failed one is 5 of 10 bytes, "abcde",
        // which takes all of "abcd" and goes on past the empty text into "ef".
        EXPECT_EQ(readBytes("F"), partial ? "0123abcdefghijabcde" : "0123abcdefghij");
    }
}

// The identity of a file: the same file under a link or after a rename, another one for a file
// written in place; both operations count as reads and can fail.
TEST(FaultyFileSystem, StatusAndResolvedNameOfAFile) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", "abc\r\n");
    ASSERT_EQ(symlink("DATA.DAT", "LINK.DAT"), 0);
    struct stat expected;
    ASSERT_EQ(stat("DATA.DAT", &expected), 0);
    FaultyFileSystem files(systemFileSystem());
    FileStatus status, throughLink;
    ASSERT_EQ(files.status("DATA.DAT", status), 0);
    EXPECT_EQ(status.inode, static_cast<std::uint64_t>(expected.st_ino));
    EXPECT_EQ(status.device, static_cast<std::uint64_t>(expected.st_dev));
    EXPECT_EQ(status.size, 5u);
    // Only the part of the time below a second is held in this field, as in tv_nsec.
    EXPECT_EQ(status.modifiedNanoseconds, expected.st_mtim.tv_nsec);
    ASSERT_EQ(files.status("LINK.DAT", throughLink), 0);
    EXPECT_EQ(throughLink, status);
    std::string path;
    ASSERT_EQ(files.resolvedPath("LINK.DAT", path), 0);
    // The scratch folder may itself be reached through a link, so its path is made canonical
    // before the comparison.
    EXPECT_EQ(path, (std::filesystem::canonical(folder.path()) / "DATA.DAT").string());
    ASSERT_EQ(rename("DATA.DAT", "MOVED.DAT"), 0);
    FileStatus moved;
    ASSERT_EQ(files.status("MOVED.DAT", moved), 0);
    EXPECT_EQ(moved, status);
    writeBytes("MOVED.DAT", "abcd\r\n");
    ASSERT_EQ(files.status("MOVED.DAT", moved), 0);
    // The new text has 6 bytes instead of 5, so the size differs even if both writes fall into the
    // same clock tick.
    EXPECT_NE(moved, status);
    EXPECT_EQ(files.status("DATA.DAT", moved), ENOENT);
    // Five status calls and one resolvedPath. The status that found no DATA.DAT is among them, so
    // an operation that fails by itself is counted too.
    EXPECT_EQ(files.count(FileOperation::read), 6);

    files.failOperation(FileOperation::read, 7, EACCES);
    EXPECT_EQ(files.status("MOVED.DAT", moved), EACCES);
    files.failOperation(FileOperation::read, 8, EIO);
    EXPECT_EQ(files.resolvedPath("MOVED.DAT", path), EIO);
}

}  // namespace
}  // namespace torvelim

namespace torvelim {
namespace {

// A rename that must not replace is counted as a rename and fails as one, moving nothing.
TEST(FaultyFileSystem, RenameWithoutReplacingIsCountedAndCanFail) {
    ScratchFolder folder;
    writeBytes("NEW", "x");
    FaultyFileSystem files(systemFileSystem());
    files.failOperation(FileOperation::rename, 1, ENOSPC);
    EXPECT_EQ(files.renameNoReplace("NEW", "DATA.DAT"), ENOSPC);
    EXPECT_TRUE(files.failed());
    EXPECT_FALSE(fileExists("DATA.DAT"));
    // The same call again is rename 2, which is not chosen, and it works because the failed one
    // left NEW in place.
    EXPECT_EQ(files.renameNoReplace("NEW", "DATA.DAT"), 0);
    EXPECT_EQ(readBytes("DATA.DAT"), "x");
    EXPECT_EQ(files.count(FileOperation::rename), 2);
    EXPECT_EQ(files.totalCount(), 2);
}

// The operations that keep two runs apart can fail too; a failed lock holds nothing.
TEST(FaultyFileSystem, LocksIdentitiesAndFolderListingsAreCountedAndCanFail) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", "x");
    FaultyFileSystem files(systemFileSystem());
    files.failOperation(FileOperation::lock, 1, EIO);
    OpenResult opened = files.open("DATA.DAT", OpenMode::read, Links::refuse);
    ASSERT_TRUE(opened.file);
    std::unique_ptr<FileLock> lock;
    EXPECT_EQ(opened.file->lock(lock), EIO);
    EXPECT_FALSE(lock);
    EXPECT_EQ(opened.file->lock(lock), 0);
    EXPECT_TRUE(lock);
    FileIdentity identity;
    EXPECT_EQ(opened.file->identity(identity), 0);
    EXPECT_EQ(files.identity("DATA.DAT", identity), 0);
    std::vector<std::string> names;
    EXPECT_EQ(files.listFolder(".", names), 0);
    EXPECT_EQ(names, std::vector<std::string>{"DATA.DAT"});
    EXPECT_EQ(files.count(FileOperation::lock), 2);
    // Identity by open file, identity by name and the folder listing share the read kind.
    EXPECT_EQ(files.count(FileOperation::read), 3);
    EXPECT_EQ(files.count(FileOperation::open), 1);
    EXPECT_STREQ(fileOperationName(FileOperation::lock), "lock");

    // The lock has to go first: the loop locks the same file through opens of its own and would be
    // refused while this one is held.
    lock.reset();
    // Ordinals over all kinds: open is 1, lock 2, identity of the open file 3, identity by name 4,
    // listing 5, and the second identity of the open file 6.
    for (int ordinal : {4, 5, 6}) {
        FaultyFileSystem failing(systemFileSystem());
        failing.failAnyOperation(ordinal, EACCES);
        OpenResult again = failing.open("DATA.DAT", OpenMode::read);
        std::unique_ptr<FileLock> unused;
        EXPECT_EQ(again.file->lock(unused), 0);  // operation 2
        FileIdentity seen;
        EXPECT_EQ(again.file->identity(seen), 0);  // 3
        // All three calls are made whichever of them fails, so each round also shows that the two
        // others still succeed.
        const FileError byName = failing.identity("DATA.DAT", seen);
        const FileError listing = failing.listFolder(".", names);
        const FileError second = again.file->identity(seen);
        EXPECT_EQ(byName, ordinal == 4 ? EACCES : 0);
        EXPECT_EQ(listing, ordinal == 5 ? EACCES : 0);
        EXPECT_EQ(second, ordinal == 6 ? EACCES : 0);
    }
}

}  // namespace
}  // namespace torvelim
