// The machine's FileSystem: only regular files are opened, a symbolic link is followed or
// refused as asked, a new file is never one that was there, locks keep two opens apart, and the
// identity and folder listing the locks rely on.
#include "datafile/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::readBytes;
using testing::ScratchFolder;
using testing::writeBytes;

FileSystem& files() {
    return systemFileSystem();
}

struct Planted {
    const char* what;
    void (*make)();  // puts something at the name "X" in the current folder
};

// The contents must not be empty: the rename test takes an empty text to mean that there are no
// bytes to compare.
void plantRegularFile() {
    writeBytes("X", "contents\r\n");
}
// An ASSERT leaves only this function, not the test that called it, and needs a void return type.
void plantFifo() {
    ASSERT_EQ(mkfifo("X", 0644), 0);
}
void plantFolder() {
    std::filesystem::create_directory("X");
}
// A link gives access to a device without the rights needed to create one. Opened with
// Links::follow, the name leads to the device, so the check has to look at what was reached and
// not at the name.
void plantDeviceLink() {
    std::filesystem::create_symlink("/dev/zero", "X");
}
// The tests look for the name "target" and its contents to see that the file behind the link is
// unchanged.
void plantLinkToFile() {
    writeBytes("target", "target contents\r\n");
    std::filesystem::create_symlink("target", "X");
}
// The tests check that "nowhere" stays missing, as an open that followed this link and created
// files would make it.
void plantDanglingLink() {
    std::filesystem::create_symlink("nowhere", "X");
}

// The plant function runs inside the test, in its scratch folder. The expected error is a system
// error number or one of the two refusals that describeFileError words itself.
struct OpenCase {
    const char* what;
    void (*plant)();
    OpenMode mode;
    Links links;
    FileError expected;  // 0: opened
};

class OpeningWhatIsThere : public ::testing::TestWithParam<OpenCase> {};

// Opening a FIFO would wait for a writer, /dev/zero would never end: neither is opened, in any
// mode, and neither is changed.
TEST_P(OpeningWhatIsThere, OpensRegularFilesOnly) {
    const OpenCase& c = GetParam();
    // The folder comes before the planting, since the plant functions use names relative to the
    // current folder.
    ScratchFolder folder;
    c.plant();
    OpenResult opened = files().open("X", c.mode, c.links);
    EXPECT_EQ(opened.error, c.expected) << describeFileError(opened.error);
    // A file comes back exactly when the error is 0, so callers may test either.
    EXPECT_EQ(opened.file != nullptr, c.expected == 0);
    // Only the cases with a link to a file have a target. It must be intact after a followed read,
    // a refused open and a createNew alike.
    if (std::filesystem::exists("target")) {
        EXPECT_EQ(readBytes("target"), "target contents\r\n");
    }
}

// The mode decides which reason wins. A FIFO gives notARegularFile when an existing file is wanted
// but EEXIST under createNew, where the name being taken is enough. A dangling link opened for
// update gives symbolicLinkRefused, not ENOENT, and a folder keeps the system's own EISDIR.
INSTANTIATE_TEST_SUITE_P(
    Names, OpeningWhatIsThere,
    ::testing::Values(
        OpenCase{"regular file read", plantRegularFile, OpenMode::read, Links::follow, 0},
        OpenCase{"FIFO read", plantFifo, OpenMode::read, Links::follow, notARegularFile},
        OpenCase{"FIFO replaced", plantFifo, OpenMode::replace, Links::follow, notARegularFile},
        OpenCase{"FIFO updated", plantFifo, OpenMode::update, Links::refuse, notARegularFile},
        OpenCase{"folder read", plantFolder, OpenMode::read, Links::follow, EISDIR},
        OpenCase{"dev zero read", plantDeviceLink, OpenMode::read, Links::follow, notARegularFile},
        OpenCase{"link followed", plantLinkToFile, OpenMode::read, Links::follow, 0},
        OpenCase{"link refused read", plantLinkToFile, OpenMode::read, Links::refuse,
                 symbolicLinkRefused},
        OpenCase{"link refused update", plantLinkToFile, OpenMode::update, Links::refuse,
                 symbolicLinkRefused},
        OpenCase{"dangling link refused update", plantDanglingLink, OpenMode::update, Links::refuse,
                 symbolicLinkRefused},
        OpenCase{"regular file read and written", plantRegularFile, OpenMode::readWrite,
                 Links::follow, 0},
        OpenCase{"FIFO read and written", plantFifo, OpenMode::readWrite, Links::follow,
                 notARegularFile},
        OpenCase{"new over a file", plantRegularFile, OpenMode::createNew, Links::refuse, EEXIST},
        OpenCase{"new over a link", plantLinkToFile, OpenMode::createNew, Links::refuse, EEXIST},
        OpenCase{"new over a dangling link", plantDanglingLink, OpenMode::createNew, Links::refuse,
                 EEXIST},
        OpenCase{"new over a FIFO", plantFifo, OpenMode::createNew, Links::refuse, EEXIST}),
    testing::caseName<OpenCase>);

TEST(FileSystem, ARefusedNameIsLeftAsItWas) {
    ScratchFolder folder;
    plantDanglingLink();
    EXPECT_EQ(files().open("X", OpenMode::createNew, Links::refuse).error, EEXIST);
    // Update creates a missing file, so following the link here would create "nowhere"; the
    // refusal has to come before that.
    EXPECT_EQ(files().open("X", OpenMode::update, Links::refuse).error, symbolicLinkRefused);
    // The link still leads nowhere: nothing was created behind it.
    EXPECT_TRUE(std::filesystem::is_symlink("X"));
    EXPECT_FALSE(std::filesystem::exists("nowhere"));
}

// Only update creates a missing file among the modes that open an existing one.
TEST(FileSystem, AMissingFileIsCreatedOnlyWhenAskedFor) {
    ScratchFolder folder;
    EXPECT_EQ(files().open("X", OpenMode::read).error, ENOENT);
    EXPECT_EQ(files().open("X", OpenMode::readWrite).error, ENOENT);
    // Checked before the update below, which creates the file and would hide one left by the two
    // failed opens.
    EXPECT_FALSE(std::filesystem::exists("X"));
    EXPECT_EQ(files().open("X", OpenMode::update, Links::refuse).error, 0);
    EXPECT_TRUE(std::filesystem::exists("X"));
}

// Lets the free name be a case like the others, so the test can call the plant function without a
// null check.
void plantNothing() {}

struct NoReplaceCase {
    const char* what;
    void (*plant)();     // what is at "X" before the rename of "NEW" to "X"
    FileError expected;  // 0: renamed
};

class RenamingToANewName : public ::testing::TestWithParam<NoReplaceCase> {};

// A rename that must not replace moves the file only to a name that nothing has; otherwise
// both names stay as they were, whatever is at the target (a link is not followed).
TEST_P(RenamingToANewName, MovesOnlyToAFreeName) {
    ScratchFolder folder;
    writeBytes("NEW", "new contents\r\n");
    // Taken before the rename and compared after it: equal identities show that the file itself
    // was moved and not copied into a new one.
    FileIdentity before;
    ASSERT_EQ(files().identity("NEW", before), 0);
    GetParam().plant();
    // symlink_status looks at the link itself. A plain exists would follow the dangling link and
    // report that nothing was planted.
    const bool planted = std::filesystem::exists(std::filesystem::symlink_status("X"));
    // Only a regular file is read. Reading a FIFO would wait for a writer, and a folder has no
    // bytes; for these and for links the text stays empty and the comparison below is left out.
    const std::string plantedBytes =
        std::filesystem::is_regular_file(std::filesystem::symlink_status("X")) ? readBytes("X")
                                                                               : "";
    EXPECT_EQ(files().renameNoReplace("NEW", "X"), GetParam().expected);
    if (GetParam().expected == 0) {
        EXPECT_FALSE(std::filesystem::exists("NEW"));
        EXPECT_EQ(readBytes("X"), "new contents\r\n");
        FileIdentity after;
        ASSERT_EQ(files().identity("X", after), 0);
        EXPECT_EQ(after, before);
    } else {
        // Makes sure that the refusal had a cause: without something at "X" the case would prove
        // nothing.
        ASSERT_TRUE(planted);
        EXPECT_EQ(readBytes("NEW"), "new contents\r\n");
        if (!plantedBytes.empty()) {
            EXPECT_EQ(readBytes("X"), plantedBytes);
        }
        EXPECT_FALSE(std::filesystem::exists("nowhere"));
    }
}

// Every kind of occupant gives the same EEXIST, even a folder or a link that leads nowhere.
INSTANTIATE_TEST_SUITE_P(Cases, RenamingToANewName,
                         ::testing::Values(NoReplaceCase{"free name", plantNothing, 0},
                                           NoReplaceCase{"regular file", plantRegularFile, EEXIST},
                                           NoReplaceCase{"dangling link", plantDanglingLink,
                                                         EEXIST},
                                           NoReplaceCase{"link to a file", plantLinkToFile, EEXIST},
                                           NoReplaceCase{"folder", plantFolder, EEXIST},
                                           NoReplaceCase{"FIFO", plantFifo, EEXIST}),
                         testing::caseName<NoReplaceCase>);

TEST(FileSystem, RefusalsHaveReasonsOfTheirOwn) {
    EXPECT_EQ(describeFileError(notARegularFile), "not a regular file");
    EXPECT_EQ(describeFileError(symbolicLinkRefused), "a symbolic link, which is not followed");
}

TEST(FileSystem, ANewFileIsEmptyAndWritable) {
    ScratchFolder folder;
    OpenResult opened = files().open("NEW", OpenMode::createNew, Links::refuse);
    ASSERT_EQ(opened.error, 0);
    ASSERT_EQ(opened.file->writeAt(0, "abc", 3), 0);
    // The result of the close is checked because an error in writing can be reported as late as
    // that.
    ASSERT_EQ(opened.file->close(), 0);
    EXPECT_EQ(readBytes("NEW"), "abc");
}

// The texts of a gathered write stand one behind the other from its offset on, however many
// there are (more than the system takes in one call among them) and however long.
TEST(FileSystem, AGatheredWriteWritesTheTextsJoined) {
    struct GatherCase {
        const char* what;
        std::string before;
        std::uint64_t offset;
        std::vector<std::string> texts;
    };
    std::vector<std::string> many;
    // Text i has i % 7 letters, so 7 is empty, 8 is "b" and 9 is "cc". Of the 3000 texts 429 are
    // empty; the other 2571 are still more than the 1024 pieces Linux takes in one call, so
    // leaving out the empty ones does not avoid a second call.
    for (int i = 0; i < 3000; ++i)
        many.push_back(std::string(static_cast<size_t>(i % 7), "abcdefg"[i % 7]));
    // The offsets lie inside the old contents or right at their end, so no case leaves a gap.
    // Writing "abc" at 3 over "0123456789" must give "012abc6789": the bytes behind the write stay
    // and the file is not cut.
    const std::vector<GatherCase> cases = {
        {"no texts", "kept", 2, {}},
        {"empty texts only", "kept", 4, {"", "", ""}},
        {"one text over the middle of the file", "0123456789", 3, {"abc"}},
        {"texts with empty ones among them behind the end", "0123", 4, {"ab", "", "cd", ""}},
        {"3000 short texts", "", 0, many},
        {"a long text between short ones", "x", 1, {"<", std::string(3'000'000, 'L'), ">"}},
    };
    for (const GatherCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        writeBytes("F", c.before);
        OpenResult opened = files().open("F", OpenMode::update, Links::refuse);
        ASSERT_EQ(opened.error, 0);
        // The views point into the strings of the case, which outlive the write.
        const std::vector<std::string_view> texts(c.texts.begin(), c.texts.end());
        ASSERT_EQ(opened.file->writeGatheredAt(c.offset, texts), 0);
        ASSERT_EQ(opened.file->close(), 0);
        std::string joined;
        for (const std::string& text : c.texts) joined += text;
        std::string after = c.before;
        // The file grows only if the write ends behind its old end: "0123" with 4 bytes at 4
        // becomes 8 long, while 3 bytes at 3 leave a file of 10 at 10.
        after.resize(std::max<std::size_t>(after.size(), c.offset + joined.size()));
        after.replace(c.offset, joined.size(), joined);
        // EXPECT_EQ would print both strings on a mismatch, three million bytes each in the last
        // case.
        EXPECT_TRUE(readBytes("F") == after);
    }
}

// Locks are checked with flock from outside the code under test as well.
bool lockedElsewhere(const std::string& name) {
    // A flock lock belongs to one opening of the file, so a new open is kept out by a lock held in
    // the same process.
    int descriptor = ::open(name.c_str(), O_RDONLY);
    EXPECT_GE(descriptor, 0);
    // LOCK_NB answers at once instead of waiting. errno is read before the close, which could
    // change it. If the file was free, the probe holds the lock itself for a moment, until the
    // close gives it up.
    bool locked = ::flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(descriptor);
    return locked;
}

TEST(FileSystem, ALockKeepsOtherOpensOutUntilItGoes) {
    ScratchFolder folder;
    writeBytes("F", "x");
    OpenResult first = files().open("F", OpenMode::read);
    ASSERT_TRUE(first.file);
    std::unique_ptr<FileLock> lock;
    ASSERT_EQ(first.file->lock(lock), 0);
    ASSERT_TRUE(lock);
    EXPECT_TRUE(lockedElsewhere("F"));

    OpenResult second = files().open("F", OpenMode::read);
    std::unique_ptr<FileLock> secondLock;
    // Refused at once, not waited for; waiting would hang here, as the holder is this same thread.
    EXPECT_EQ(second.file->lock(secondLock), EWOULDBLOCK);
    EXPECT_FALSE(secondLock);

    // The lock outlives the close of the file it was taken on.
    first.file->close();
    first.file.reset();
    EXPECT_TRUE(lockedElsewhere("F"));
    lock.reset();
    EXPECT_FALSE(lockedElsewhere("F"));
    // The file opened before the release can be locked now: a refused attempt does not spoil it
    // for a later one.
    EXPECT_EQ(second.file->lock(secondLock), 0);
}

TEST(FileSystem, ALockTakenElsewhereIsSeen) {
    ScratchFolder folder;
    writeBytes("F", "x");
    int descriptor = ::open("F", O_RDONLY);
    ASSERT_EQ(::flock(descriptor, LOCK_EX), 0);
    OpenResult opened = files().open("F", OpenMode::update);
    std::unique_ptr<FileLock> lock;
    EXPECT_EQ(opened.file->lock(lock), EWOULDBLOCK);
    ::close(descriptor);
    // Closing the only descriptor of that opening has released its lock, so the same open file
    // gets it on the second try.
    EXPECT_EQ(opened.file->lock(lock), 0);
}

TEST(FileSystem, IdentityTellsFilesApartAndFollowsLinks) {
    ScratchFolder folder;
    writeBytes("A", "a");
    writeBytes("B", "b");
    std::filesystem::create_symlink("A", "L");
    struct stat status;
    ASSERT_EQ(::stat("A", &status), 0);
    FileIdentity a, b, link, open;
    ASSERT_EQ(files().identity("A", a), 0);
    ASSERT_EQ(files().identity("B", b), 0);
    ASSERT_EQ(files().identity("L", link), 0);
    EXPECT_EQ(a.inode, static_cast<std::uint64_t>(status.st_ino));
    EXPECT_EQ(a.device, static_cast<std::uint64_t>(status.st_dev));
    EXPECT_NE(a, b);
    EXPECT_EQ(a, link);
    OpenResult opened = files().open("A", OpenMode::read);
    ASSERT_EQ(opened.file->identity(open), 0);
    // The identity of an open file and that of its name agree as long as the name still leads to
    // this file, which makes comparing the two meaningful.
    EXPECT_EQ(open, a);
    // A rename over the name makes the name lead to another file.
    std::filesystem::rename("B", "A");
    FileIdentity renamed;
    ASSERT_EQ(files().identity("A", renamed), 0);
    // The identity goes with the file and not with the name: "A" now has the one that "B" had.
    EXPECT_EQ(renamed, b);
    EXPECT_EQ(files().identity("MISSING", renamed), ENOENT);
}

TEST(FileSystem, ListsTheNamesOfAFolder) {
    ScratchFolder folder;
    std::filesystem::create_directory("sub");
    writeBytes("sub/TORVELIM.$$2", "");
    writeBytes("sub/DATA.DAT", "");
    // A folder inside is listed by name like a file, and its own contents are not gone into.
    std::filesystem::create_directory("sub/inner");
    std::vector<std::string> names;
    ASSERT_EQ(files().listFolder("sub", names), 0);
    // A folder gives its names in no fixed order. Sorted by bytes, capitals come before small
    // letters, so "inner" is last.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DATA.DAT", "TORVELIM.$$2", "inner"}));
    EXPECT_EQ(files().listFolder("missing", names), ENOENT);
}

}  // namespace
}  // namespace torvelim
