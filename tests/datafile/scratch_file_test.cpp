// Scratch files: names of their own, locked by their writer, gone unless renamed; the removal
// of stale ones takes only unlocked regular files; which names count as scratch names.
#include "datafile/scratch_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "datafile/faulty_file_system.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::fileExists;
using testing::readBytes;
using testing::scratchFilesIn;
using testing::ScratchFolder;
using testing::withScratchNamesPlain;
using testing::writeBytes;

// Whether another open of the file would find it locked (plain flock, outside the code tested).
bool isLocked(const std::string& name) {
    // flock locks belong to an open of the file, not to the process. This second open therefore
    // meets a lock held elsewhere in the same test just as another process would.
    int descriptor = ::open(name.c_str(), O_RDONLY);
    EXPECT_GE(descriptor, 0) << name;
    // LOCK_NB makes flock return at once instead of waiting for the holder. Only EWOULDBLOCK
    // counts as locked; any other error gives false. If the lock is obtained, the close below
    // gives it up again, so asking leaves nothing locked.
    const bool locked = ::flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(descriptor);
    return locked;
}

// An exclusive flock held by the test, as a live run holds its scratch file.
class HeldLock {
  public:
    // The file must exist already, because the open does not create it. Reading access is enough
    // for an exclusive flock.
    explicit HeldLock(const std::string& name) : descriptor_(::open(name.c_str(), O_RDONLY)) {
        EXPECT_EQ(::flock(descriptor_, LOCK_EX | LOCK_NB), 0);
    }
    // Closing the only descriptor of this open ends the lock as well, so no separate unlock is
    // needed.
    ~HeldLock() { ::close(descriptor_); }
    // A copy would close the same descriptor a second time, and the first close would already end
    // the lock under the other object.
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

  private:
    int descriptor_;
};

TEST(ScratchFile, HasANameOfItsOwnIsLockedAndGoesUnlessRenamed) {
    ScratchFolder folder;
    std::filesystem::create_directory("sub");
    // Declared outside the block, because the names are still needed as text while the objects
    // that own the files come and go.
    std::string first, second;
    {
        // An empty folder name stands for the current folder, and the name then has no folder in
        // front of it.
        ScratchFile a(systemFileSystem(), "");
        ScratchFile b(systemFileSystem(), "sub");
        first = a.name();
        second = b.name();
        EXPECT_EQ(first.rfind("TORVELIM.$$2-", 0), 0u) << first;
        EXPECT_EQ(second.rfind("sub/TORVELIM.$$2-", 0), 0u) << second;
        // The bare names are compared without their folders; otherwise "sub/" alone would make the
        // two differ.
        EXPECT_NE(std::filesystem::path(first).filename(),
                  std::filesystem::path(second).filename());
        // The listing covers only the folder asked for, so the file in "sub" does not appear here.
        EXPECT_EQ(scratchFilesIn(), std::vector<std::string>{first});
        EXPECT_TRUE(isLocked(first));
        EXPECT_TRUE(isLocked(second));
        a.text().writeText("new content\r\n");
        a.text().close();
        // The content is read back after close, when all that was written must have reached the
        // file.
        EXPECT_EQ(readBytes(first), "new content\r\n");
    }
    // Leaving the block destroyed both objects, and with them the files that were never renamed.
    EXPECT_TRUE(scratchFilesIn().empty());
    EXPECT_TRUE(scratchFilesIn("sub").empty());
}

TEST(ScratchFile, RenamedItBecomesTheTargetWhichStaysLockedWhileTheLockIsKept) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", "old\r\n");
    std::unique_ptr<FileLock> kept;
    {
        // The block ends the ScratchFile before the checks, which shows that its destructor leaves
        // a renamed file alone.
        ScratchFile scratch(systemFileSystem(), "");
        scratch.text().writeText("new\r\n");
        scratch.text().close();
        // A result of 0 means success. The test stops here otherwise, since the lock would then
        // belong to a file that is not DATA.DAT.
        ASSERT_EQ(scratch.renameTo("DATA.DAT"), 0);
        // Taking the lock out lets it outlive the scratch object. Closing the text earlier has not
        // released it, as the check on DATA.DAT below shows.
        kept = scratch.takeLock();
    }
    EXPECT_EQ(readBytes("DATA.DAT"), "new\r\n");
    EXPECT_TRUE(scratchFilesIn().empty());
    // The lock is tied to the file and not to its name, so after the rename it is found under
    // DATA.DAT.
    EXPECT_TRUE(isLocked("DATA.DAT"));
    kept.reset();
    EXPECT_FALSE(isLocked("DATA.DAT"));
}

// For the cases in which no live run holds a lock; the test then keeps a null pointer, which does
// nothing at its end.
std::unique_ptr<HeldLock> nothing() {
    return nullptr;
}

struct StaleCase {
    const char* what;
    // Makes "TORVELIM.$$2..." entries; returns the lock a live run would hold, if any.
    std::function<std::unique_ptr<HeldLock>()> plant;
    // An empty list means that every planted entry must be gone.
    std::vector<std::string> left;  // the scratch names still there afterwards
};

class StaleScratchFiles : public ::testing::TestWithParam<StaleCase> {};

TEST_P(StaleScratchFiles, OnlyUnlockedRegularFilesAreRemoved) {
    const StaleCase& c = GetParam();
    ScratchFolder folder;
    writeBytes("target", "someone's file\r\n");
    // The mode is set outright, because the one a new file gets depends on the umask of whoever
    // runs the tests. It is compared again at the end.
    ASSERT_EQ(chmod("target", 0600), 0);
    writeBytes("DATA.DAT", "data\r\n");
    writeBytes("TORVELIM.$$1", "fits\r\n");
    // The removal goes by the exact capitals: this name stays, although isScratchFileName accepts
    // it in any case.
    writeBytes("torvelim.$$2", "other case\r\n");
    // Held in a variable up to the end of the test, so that the lock is still in force while the
    // removal runs.
    const std::unique_ptr<HeldLock> held = c.plant();
    removeStaleScratchFiles(systemFileSystem(), "");
    EXPECT_EQ(scratchFilesIn(), c.left);
    EXPECT_EQ(readBytes("target"), "someone's file\r\n");
    EXPECT_EQ(readBytes("DATA.DAT"), "data\r\n");
    EXPECT_EQ(readBytes("TORVELIM.$$1"), "fits\r\n");
    EXPECT_EQ(readBytes("torvelim.$$2"), "other case\r\n");
    struct stat status;
    ASSERT_EQ(stat("target", &status), 0);
    // The mask keeps the permission bits and drops the file type, which st_mode carries as well. A
    // removal that changed the mode through the link would show here.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

INSTANTIATE_TEST_SUITE_P(
    Folder, StaleScratchFiles,
    ::testing::Values(StaleCase{"nothing stale", [] { return nothing(); }, {}},
                      StaleCase{"a plain TORVELIM 2 of a killed run",
                                [] {
                                    writeBytes("TORVELIM.$$2", "half written");
                                    return nothing();
                                },
                                {}},
                      StaleCase{"named scratch files of killed runs",
                                [] {
                                    // Both a file with content and an empty one must go; what is
                                    // in them plays no part.
                                    writeBytes("TORVELIM.$$2-4242-1-0a1b2c3d", "half");
                                    writeBytes("TORVELIM.$$2-4243-7-0ffffffff", "");
                                    return nothing();
                                },
                                {}},
                      StaleCase{"a link to someone's file",
                                [] {
                                    // The link itself stays, and the file it points to keeps its
                                    // content and mode, which the test checks for every case.
                                    std::filesystem::create_symlink("target", "TORVELIM.$$2");
                                    return nothing();
                                },
                                {"TORVELIM.$$2"}},
                      StaleCase{"a FIFO",
                                [] {
                                    // An ordinary open of a FIFO for reading waits until someone
                                    // writes to it. This case would therefore hang, not just fail,
                                    // if the removal opened it that way.
                                    EXPECT_EQ(mkfifo("TORVELIM.$$2", 0600), 0);
                                    return nothing();
                                },
                                {"TORVELIM.$$2"}},
                      StaleCase{"a folder",
                                [] {
                                    // The name begins like that of a scratch file, so only the
                                    // kind of entry keeps the folder from being removed.
                                    std::filesystem::create_directory("TORVELIM.$$2-1");
                                    return nothing();
                                },
                                {"TORVELIM.$$2-1"}},
                      StaleCase{"a live run's file",
                                [] {
                                    writeBytes("TORVELIM.$$2-live", "being written");
                                    // Unlocked next to the locked one: meeting a live file must
                                    // not end the removal before the other stale files are dealt
                                    // with.
                                    writeBytes("TORVELIM.$$2-dead", "left");
                                    // The lock is taken last, because HeldLock opens a file that
                                    // has to be there.
                                    return std::make_unique<HeldLock>("TORVELIM.$$2-live");
                                },
                                {"TORVELIM.$$2-live"}}),
    testing::caseName<StaleCase>);

TEST(StaleScratchFiles, AScratchFileBeingWrittenStays) {
    ScratchFolder folder;
    ScratchFile live(systemFileSystem(), "");
    // The text is left open with part of its content written, as in the middle of a run; the lock
    // of the ScratchFile itself protects it here, not one held by the test.
    live.text().writeText("part");
    writeBytes("TORVELIM.$$2", "stale");
    removeStaleScratchFiles(systemFileSystem(), "");
    EXPECT_EQ(scratchFilesIn(), std::vector<std::string>{live.name()});
}

TEST(StaleScratchFiles, InAnotherFolder) {
    ScratchFolder folder;
    std::filesystem::create_directory("data");
    writeBytes("data/TORVELIM.$$2", "stale");
    writeBytes("TORVELIM.$$2", "stale here");
    // Only the named folder is cleared; the stale file in the current folder must survive.
    removeStaleScratchFiles(systemFileSystem(), "data");
    EXPECT_TRUE(scratchFilesIn("data").empty());
    EXPECT_EQ(scratchFilesIn(), std::vector<std::string>{"TORVELIM.$$2"});
}

// Every operation of the removal failing in turn: a folder that cannot be listed is a failure
// line; any other failure leaves the stale file for a later run and touches nothing else.
TEST(StaleScratchFiles, EveryFailingOperationRemovesNothingElse) {
    // Counted in a run without faults, so that the loop below can make each operation fail once.
    int operations = 0;
    {
        ScratchFolder folder;
        writeBytes("TORVELIM.$$2", "stale");
        FaultyFileSystem files(systemFileSystem());
        removeStaleScratchFiles(files, "");
        operations = files.totalCount();
        EXPECT_TRUE(scratchFilesIn().empty());
    }
    // The checks below rely on this order: operation 1 is the listing, the only one whose failure
    // is reported. A change in the number of operations stops the test here.
    ASSERT_EQ(operations, 6);  // list, open, lock, two identities, remove
    for (int ordinal = 1; ordinal <= operations; ++ordinal) {
        SCOPED_TRACE(ordinal);
        // Each turn starts in a new folder, because a file left by the turn before would hide
        // whether this one removed anything.
        ScratchFolder folder;
        writeBytes("TORVELIM.$$2", "stale");
        writeBytes("DATA.DAT", "data");
        FaultyFileSystem files(systemFileSystem());
        files.failAnyOperation(ordinal);
        std::string message;
        try {
            removeStaleScratchFiles(files, "");
        } catch (const FatalError& error) {
            message = error.what();
        }
        // Proves that the planned fault really happened; otherwise a turn could pass without
        // having tested anything.
        EXPECT_TRUE(files.failed());
        if (ordinal == 1) {
            // The empty folder name appears as "." in the message.
            EXPECT_EQ(message,
                      "Folder read failed: ., looking for stale TORVELIM.$$2 files "
                      "(Input/output error)");
        } else {
            EXPECT_EQ(message, "");
        }
        // The stale file must remain after each of the six faults. A failed lock, for instance, is
        // treated like a lock held by someone else: the file is left where it is.
        EXPECT_EQ(scratchFilesIn(), std::vector<std::string>{"TORVELIM.$$2"});
        EXPECT_EQ(readBytes("DATA.DAT"), "data");
    }
}

// A scratch file whose creation fails part-way is not left behind, and the line names it.
TEST(ScratchFile, AFailedCreationLeavesNoFile) {
    struct Case {
        FileOperation kind;
        std::string message;
    };
    // A read that fails while the file is being created is reported as a failed lock, so the last
    // two cases expect the same line.
    const std::vector<Case> cases = {
        {FileOperation::open, "File open failed: TORVELIM.$$2-* (Input/output error)"},
        {FileOperation::lock, "File lock failed: TORVELIM.$$2-* (Input/output error)"},
        {FileOperation::read, "File lock failed: TORVELIM.$$2-* (Input/output error)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fileOperationName(c.kind));
        ScratchFolder folder;
        FaultyFileSystem files(systemFileSystem());
        // The first operation of this kind fails, which falls inside the constructor; the object
        // never comes to exist, so its destructor cannot do the cleaning up.
        files.failOperation(c.kind, 1);
        std::string message;
        try {
            ScratchFile scratch(files, "");
        } catch (const FatalError& error) {
            message = error.what();
        }
        // The real name differs from run to run, so its changing part is replaced by "*" before
        // the comparison.
        EXPECT_EQ(withScratchNamesPlain(message), c.message);
        EXPECT_TRUE(scratchFilesIn().empty());
    }
}

TEST(ScratchFile, ScratchNamesAreTheProgramsOwnInAnyCase) {
    struct Case {
        const char* name;
        bool scratch;
    };
    // Only the last part of the path decides, and it must begin with the program's name:
    // "data/TORVELIM.$$1" counts, while "TORVELIM.$$2/DATA.DAT" and "XTORVELIM.$$2" do not. Two
    // dollar signs are needed, so "TORVELIM.$1" is no scratch name.
    const std::vector<Case> cases = {
        {"TORVELIM.$$1", true},      {"TORVELIM.$$2", true},
        {"torvelim.$$2", true},      {"TORVELIM.$$2-12-1-0ab", true},
        {"data/TORVELIM.$$1", true}, {"/tmp/Torvelim.$$9", true},
        {"DATA.DAT", false},         {"TORVELIM.DAT", false},
        {"TORVELIM.$1", false},      {"TORVELIM.$$2/DATA.DAT", false},
        {"XTORVELIM.$$2", false},    {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isScratchFileName(c.name), c.scratch) << c.name;
}

}  // namespace
}  // namespace torvelim
