// Fault injection into a whole run: every file operation of a session (catalogue, two loads,
// two saves with G, the merge with its crash-safe replacement of the data file and the keeping
// of a fit that belongs to another data file) is made to fail in turn, through a
// FaultyFileSystem under the run flow. For every failure point:
// - the run ends with one line that names the file and the reason;
// - the data file holds its old content up to the rename that replaces it, and its complete new
//   content after it;
// - "TORVELIM.$$1" keeps the fit of the earlier run and every fit saved with G before the
//   failure; a failure inside G leaves either no trace of that G or its whole record; from the
//   hand-over of the merge on, it holds every fit once and the mark of the new data file;
// - no scratch file ("TORVELIM.$$2...") is left;
// - a later run without failures leaves every fit in the data file exactly once: no loss and no
//   duplicate, whichever side of the rename the failure fell.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/commands.h"
#include "base/display.h"
#include "base/failure.h"
#include "base/keys.h"
#include "datafile/faulty_file_system.h"
#include "datafile/file_system.h"
#include "datafile/merge.h"
#include "support/session_faults.h"
#include "support/test_display.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::CountingKeys;
using testing::crlf;
using testing::fileExists;
using testing::folderless;
using testing::occurrences;
using testing::readBytes;
using testing::savedFits;
using testing::savedFitsNow;
using testing::ScratchFolder;
using testing::writeBytes;

const std::string dataFile = crlf({
    "COL, PB, 1, Serra",
    "SIT, 5, 15, 3, 87, -23, 30, 15, -46, 10, 5, 6.56, -2.25",
    "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
    "AMO, 1A, 2.2, 10.8, N, B, 0, 0, C, 0, 0",
    "LAV, NRM, 195.7, 68.2, 5.0",
    "LAV, 10, 190.4, 67.6, 5.3",
    "LAV, 20, 185.0, 61.8, 5.9",
    "LAV, 30, 184.0, 57.4, 4.9",
    "LAV, 40, 181.9, 56.5, 3.2",
    "FIM, 0",
    "AMO, 2A, 2.2, 10.8, N, B, 0, 0, C, 0, 0",
    "LAV, NRM, 172.3, 71.3, 2.1",
    "LAV, 10, 166.2, 67.6, 2.2",
    "LAV, 20, 177.7, 55.7, 1.5",
    "LAV, 30, 181.4, 48.9, 0.6",
    "FIM",
});

// Left by an earlier run that broke off: a fit of sample 2A, and one of a sample of another
// data file in the same folder, which the merge keeps in "TORVELIM.$$1".
const std::string earlierFit = "\"PB12-2A\" 170.0  60.0   2.0  \"10,20,30\"\r\n";
const std::string otherFit = "\"OTHER1-X\"  10.0 -20.0   1.5  \"1,2\"\r\n";

// Select both samples, go on; on 1A fit and save (G is the key that ends the results), next;
// on 2A fit and save, finish.
const std::vector<std::string> sessionKeys = {keyEnter, keyDown, keyEnter, "C", "R",
                                              "G",      "P",     "R",      "G", "F"};
constexpr int firstSaveKey = 5;
constexpr int secondSaveKey = 8;

// Notes the kind and file of every operation that FaultyFileSystem counts, in the same order.
class OperationLog : public FileSystem {
  public:
    explicit OperationLog(FileSystem& inner) : inner_(inner) {}
    std::vector<std::string> operations;

    using FileSystem::open;
    OpenResult open(const std::string& name, OpenMode mode, Links links) override {
        note("open", name);
        OpenResult result = inner_.open(name, mode, links);
        if (result.file)
            result.file = std::make_unique<LoggedFile>(*this, name, std::move(result.file));
        return result;
    }
    FileError size(const std::string& name, std::uint64_t& bytes) override {
        note("read", name);
        return inner_.size(name, bytes);
    }
    FileError remove(const std::string& name) override {
        note("remove", name);
        return inner_.remove(name);
    }
    FileError rename(const std::string& from, const std::string& to) override {
        note("rename", from + " to " + to);
        return inner_.rename(from, to);
    }
    FileError renameNoReplace(const std::string& from, const std::string& to) override {
        note("rename", from + " to " + to);
        return inner_.renameNoReplace(from, to);
    }
    FileError syncFolderOf(const std::string& name) override {
        note("sync", "folder of " + name);
        return inner_.syncFolderOf(name);
    }
    FileError copyPermissions(const std::string& from, const std::string& to) override {
        note("write", "permissions of " + to);
        return inner_.copyPermissions(from, to);
    }
    FileError identity(const std::string& name, FileIdentity& identity) override {
        note("read", "identity of " + name);
        return inner_.identity(name, identity);
    }
    FileError listFolder(const std::string& folder, std::vector<std::string>& names) override {
        note("read", "folder " + folder);
        return inner_.listFolder(folder, names);
    }
    FileError status(const std::string& name, FileStatus& status) override {
        note("read", "status of " + name);
        return inner_.status(name, status);
    }
    FileError resolvedPath(const std::string& name, std::string& path) override {
        note("read", "resolved name of " + name);
        return inner_.resolvedPath(name, path);
    }

  private:
    class LoggedFile : public OpenFile {
      public:
        LoggedFile(OperationLog& log, std::string name, std::unique_ptr<OpenFile> inner)
            : log_(log), name_(std::move(name)), inner_(std::move(inner)) {}
        FileError readAt(std::uint64_t offset, char* bytes, std::size_t capacity,
                         std::size_t& count) override {
            log_.note("read", name_);
            return inner_->readAt(offset, bytes, capacity, count);
        }
        FileError writeAt(std::uint64_t offset, const char* bytes, std::size_t count) override {
            log_.note("write", name_);
            return inner_->writeAt(offset, bytes, count);
        }
        FileError size(std::uint64_t& bytes) override {
            log_.note("read", name_);
            return inner_->size(bytes);
        }
        FileError truncate(std::uint64_t bytes) override {
            log_.note("write", name_);
            return inner_->truncate(bytes);
        }
        FileError sync() override {
            log_.note("sync", name_);
            return inner_->sync();
        }
        FileError close() override { return inner_->close(); }
        FileError lock(std::unique_ptr<FileLock>& lock) override {
            log_.note("lock", name_);
            return inner_->lock(lock);
        }
        FileError identity(FileIdentity& identity) override {
            log_.note("read", "identity of " + name_);
            return inner_->identity(identity);
        }

      private:
        OperationLog& log_;
        std::string name_;
        std::unique_ptr<OpenFile> inner_;
    };

    void note(const char* kind, const std::string& name) {
        operations.push_back(std::string(kind) + " " + name);
    }
    FileSystem& inner_;
};

struct RunEnd {
    bool failed = false;
    bool brokenOff = false;
    std::string message;
};

RunEnd runSession(FileSystem& files, CountingKeys& keys) {
    RunEnd run;
    try {
        interactiveCommand("DATA.DAT", keys, files);
    } catch (const FatalError& error) {
        run.failed = true;
        run.message = error.what();
    } catch (const BreakOff& error) {
        run.brokenOff = true;
        run.message = error.what();
    }
    return run;
}

// What a session without failures does, seen from the outside.
struct Reference {
    std::vector<std::string> operations;  // "kind file" of operation 1, 2, ...
    std::vector<int> operationsAtPoll;
    std::string mergedData;  // the data file after the session
    std::string allFits;     // "TORVELIM.$$1" just before the merge
    std::string firstSave;   // the record of the first G
    std::string secondSave;  // the record of the second G
    int dataReplacedAt = 0;  // the operation that renames the new data file over the old
    int handedOverAt = 0;    // the operation that puts the hand-over in place of TORVELIM.$$1
};

// The saved fits that a session starts from, and what stays in "TORVELIM.$$1" after it.
struct SessionCase {
    const char* name;
    std::string earlierFits;
    std::string keptFits;  // empty: the file is removed
};

// What the readers see of a file: everything in front of its first Ctrl-Z. The first append
// writes over a Ctrl-Z at the end.
std::string readablePart(const std::string& bytes) {
    return bytes.substr(0, bytes.find('\x1a'));
}

Reference referenceSession(const SessionCase& session) {
    const std::string& earlierFits = session.earlierFits;
    Reference reference;
    {
        // Broken off before F: "TORVELIM.$$1" as the merge will find it.
        ScratchFolder folder;
        writeBytes("DATA.DAT", dataFile);
        writeBytes(savedFitsFileName, earlierFits);
        FaultyFileSystem files(systemFileSystem());
        std::vector<std::string> keys(sessionKeys.begin(), sessionKeys.end() - 1);
        CountingKeys display(keys, files);
        RunEnd run = runSession(files, display);
        EXPECT_TRUE(run.brokenOff) << run.message;
        reference.allFits = savedFits();
    }
    const std::string saves = reference.allFits.substr(readablePart(earlierFits).size());
    const size_t firstEnd = saves.find("\r\n") + 2;
    reference.firstSave = saves.substr(0, firstEnd);
    reference.secondSave = saves.substr(firstEnd);

    ScratchFolder folder;
    writeBytes("DATA.DAT", dataFile);
    writeBytes(savedFitsFileName, earlierFits);
    OperationLog log(systemFileSystem());
    FaultyFileSystem files(log);
    CountingKeys display(sessionKeys, files);
    RunEnd run = runSession(files, display);
    EXPECT_FALSE(run.failed || run.brokenOff) << run.message;
    reference.operations = log.operations;
    if (std::getenv("TORVELIM_SHOW_OPERATIONS"))
        for (size_t i = 0; i < log.operations.size(); ++i)
            std::printf("%3zu %s\n", i + 1, log.operations[i].c_str());
    reference.operationsAtPoll = display.operationsAtPoll;
    reference.mergedData = readBytes("DATA.DAT");
    EXPECT_EQ(savedFitsNow(), session.keptFits.empty() ? "(removed)" : session.keptFits);
    EXPECT_EQ(files.totalCount(), static_cast<int>(log.operations.size()));
    const std::string replacing = std::string("rename ") + replacementFileName + "-";
    auto endsWith = [](const std::string& text, const std::string& end) {
        return text.size() > end.size() &&
               text.compare(text.size() - end.size(), end.size(), end) == 0;
    };
    for (size_t i = 0; i < reference.operations.size(); ++i) {
        const std::string& operation = reference.operations[i];
        if (operation.rfind(replacing, 0) != 0) continue;
        if (endsWith(operation, " to DATA.DAT")) reference.dataReplacedAt = static_cast<int>(i) + 1;
        if (endsWith(operation, std::string(" to ") + savedFitsFileName) &&
            reference.handedOverAt == 0)
            reference.handedOverAt = static_cast<int>(i) + 1;
    }
    return reference;
}

// The lines of a text, each without its line end, sorted.
std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The sample and direction records of a data file in their order: where every fit stands.
std::vector<std::string> samplesAndDirections(const std::string& data) {
    std::vector<std::string> records;
    for (size_t start = 0; start < data.size();) {
        size_t end = data.find("\r\n", start);
        if (end == std::string::npos) end = data.size();
        const std::string line = data.substr(start, end - start);
        if (line.rfind("\"AMO\"", 0) == 0 || line.rfind("\"DIR\"", 0) == 0) records.push_back(line);
        start = end + 2;
    }
    return records;
}

// "TORVELIM.$$1" as the hand-over leaves it: every fit of `allFits` once, in any order, and one
// mark of the data file.
bool isHandOver(const std::string& fits, const std::string& allFits) {
    std::vector<std::string> lines = sortedLines(fits);
    const std::string mark = "\"*PLACED\" ";
    auto marks = std::count_if(lines.begin(), lines.end(),
                               [&](const std::string& line) { return line.rfind(mark, 0) == 0; });
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [&](const std::string& line) { return line.rfind(mark, 0) == 0; }),
                lines.end());
    return marks == 1 && lines == sortedLines(allFits);
}

class FaultInjection : public ::testing::TestWithParam<SessionCase> {};

TEST_P(FaultInjection, EveryFailurePointOfTheSessionKeepsTheDataFileAndTheSavedFits) {
    const SessionCase& session = GetParam();
    const std::string& earlierFits = session.earlierFits;
    const Reference reference = referenceSession(session);
    ASSERT_FALSE(reference.firstSave.empty());
    ASSERT_FALSE(reference.secondSave.empty());
    ASSERT_NE(reference.mergedData, dataFile);
    ASSERT_GT(reference.dataReplacedAt, 0);
    ASSERT_GT(reference.handedOverAt, 0);
    ASSERT_LT(reference.handedOverAt, reference.dataReplacedAt);
    const int operations = static_cast<int>(reference.operations.size());
    ASSERT_GT(operations, reference.dataReplacedAt);
    // Where each G begins and ends: at the poll of its key and at the poll after it.
    const int firstSaveFrom = reference.operationsAtPoll[firstSaveKey];
    const int firstSaveTo = reference.operationsAtPoll[firstSaveKey + 1];
    const int secondSaveFrom = reference.operationsAtPoll[secondSaveKey];
    const int secondSaveTo = reference.operationsAtPoll[secondSaveKey + 1];
    ASSERT_LT(firstSaveFrom, firstSaveTo);
    ASSERT_LT(secondSaveFrom, secondSaveTo);

    int covered[fileOperationKinds] = {};
    int savePoints = 0, mergePoints = 0, fullDiskPoints = 0, handOvers = 0;
    for (int ordinal = 1; ordinal <= operations; ++ordinal) {
        for (FileError error : {EIO, ENOSPC}) {
            const std::string& operation = reference.operations[ordinal - 1];
            if (error == ENOSPC && operation.rfind("write", 0) != 0) continue;
            SCOPED_TRACE("operation " + std::to_string(ordinal) + ": " + operation + ", " +
                         describeFileError(error));
            ScratchFolder folder;
            writeBytes("DATA.DAT", dataFile);
            writeBytes(savedFitsFileName, earlierFits);
            FaultyFileSystem files(systemFileSystem());
            files.failAnyOperation(ordinal, error);
            // A full disk takes part of a write before it refuses the rest.
            files.setPartialWrites(error == ENOSPC);
            CountingKeys display(sessionKeys, files);
            RunEnd run = runSession(files, display);
            ASSERT_TRUE(files.failed());
            const bool inSave = (ordinal > firstSaveFrom && ordinal <= firstSaveTo) ||
                                (ordinal > secondSaveFrom && ordinal <= secondSaveTo);
            if (error == EIO) {
                savePoints += inSave ? 1 : 0;
                mergePoints += ordinal > secondSaveTo ? 1 : 0;
                for (int kind = 0; kind < fileOperationKinds; ++kind)
                    if (operation.rfind(fileOperationName(static_cast<FileOperation>(kind)), 0) ==
                        0)
                        ++covered[kind];
            } else {
                ++fullDiskPoints;
            }

            // One line that says what failed, on which file, and why.
            EXPECT_TRUE(run.failed) << run.message;
            EXPECT_EQ(run.message.find('\n'), std::string::npos);
            const bool namesAFile = run.message.find("DATA.DAT") != std::string::npos ||
                                    run.message.find("TORVELIM.$$") != std::string::npos;
            EXPECT_TRUE(namesAFile) << run.message;
            const bool givesReason =
                run.message.find(describeFileError(error)) != std::string::npos ||
                (error == ENOSPC && run.message.find("Disk full") != std::string::npos);
            EXPECT_TRUE(givesReason) << run.message;

            EXPECT_TRUE(testing::scratchFilesIn().empty());
            const std::string data = readBytes("DATA.DAT");
            if (ordinal <= reference.dataReplacedAt) {
                EXPECT_EQ(data, dataFile);
            } else {
                EXPECT_EQ(data, reference.mergedData);
            }

            // Every fit saved before the failure is in "TORVELIM.$$1"; a G that failed left
            // nothing or its whole record (or only cut the file at its Ctrl-Z).
            const std::string fits = savedFits();
            const std::string readable = readablePart(earlierFits);
            if (ordinal <= firstSaveFrom) {
                EXPECT_EQ(fits, earlierFits);
            } else if (ordinal <= firstSaveTo) {
                EXPECT_TRUE(fits == earlierFits || fits == readable ||
                            fits == readable + reference.firstSave)
                    << fits;
            } else if (ordinal <= secondSaveFrom) {
                EXPECT_EQ(fits, readable + reference.firstSave);
            } else if (ordinal <= secondSaveTo) {
                EXPECT_TRUE(fits == readable + reference.firstSave ||
                            fits == readable + reference.firstSave + reference.secondSave)
                    << fits;
            } else if (ordinal <= reference.handedOverAt) {
                EXPECT_EQ(fits, reference.allFits);
            } else if (!(fits == session.keptFits && ordinal > reference.dataReplacedAt)) {
                // The hand-over (the last step of the merge may have put the kept fits alone).
                EXPECT_TRUE(isHandOver(fits, reference.allFits)) << fits;
                ++handOvers;
            }

            // A run without failures leaves every fit saved before the failure in the data
            // file once.
            FaultyFileSystem clean(systemFileSystem());
            CountingKeys onlyContinue({"C"}, clean);
            RunEnd next = runSession(clean, onlyContinue);
            EXPECT_FALSE(next.failed || next.brokenOff) << next.message;
            const std::string placed = readBytes("DATA.DAT");
            if (ordinal > secondSaveTo) {
                EXPECT_EQ(samplesAndDirections(placed), samplesAndDirections(reference.mergedData));
                // Without fits of another data file, nothing makes the next run rewrite a
                // data file that has them all already.
                if (session.keptFits.empty()) {
                    EXPECT_EQ(placed, reference.mergedData);
                }
            } else if (fits == reference.allFits) {
                EXPECT_EQ(placed, reference.mergedData);
            } else {
                // Every kept fit but the other data file's became a direction record.
                EXPECT_EQ(occurrences(placed, "\"DIR\""),
                          occurrences(fits, "\r\n") - occurrences(session.keptFits, "\r\n"));
            }
            EXPECT_EQ(savedFitsNow(), session.keptFits.empty() ? "(removed)" : session.keptFits);
            EXPECT_TRUE(testing::scratchFilesIn().empty());
        }
    }
    // Both saves and every kind of operation of the merge were made to fail.
    EXPECT_GE(savePoints, 6);
    EXPECT_GE(mergePoints, 10);
    for (FileOperation kind : {FileOperation::open, FileOperation::read, FileOperation::write,
                               FileOperation::sync, FileOperation::rename, FileOperation::lock})
        EXPECT_GT(covered[static_cast<int>(kind)], 0) << fileOperationName(kind);
    // Failures after the hand-over, on both sides of the rename of the data file.
    EXPECT_GE(handOvers, 4);
    // "TORVELIM.$$1" is removed only when all of its fits found their samples.
    if (session.keptFits.empty()) {
        EXPECT_GT(covered[static_cast<int>(FileOperation::remove)], 0);
    }
    std::printf(
        "[ fault injection ] %s: %d failure points (%d in G, %d in the merge, %d of them with "
        "the fits handed over), %d writes failed with a full disk too\n",
        session.name, operations, savePoints, mergePoints, handOvers, fullDiskPoints);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, FaultInjection,
    ::testing::Values(SessionCase{"FitsOfThisDataFile", earlierFit, ""},
                      SessionCase{"AndAFitOfAnotherDataFile", earlierFit + otherFit, otherFit},
                      SessionCase{"EndingInACtrlZ", earlierFit + "\x1a", ""}),
    [](const ::testing::TestParamInfo<SessionCase>& info) { return info.param.name; });

// A run that finds a file locked by another run stops before it writes, renames or removes
// anything, whichever of the two is held.
TEST(FaultInjectionWithALockHeld, TheRunStopsBeforeItChangesAnything) {
    for (const char* held : {savedFitsFileName, "DATA.DAT"}) {
        SCOPED_TRACE(held);
        ScratchFolder folder;
        writeBytes("DATA.DAT", dataFile);
        writeBytes(savedFitsFileName, earlierFit);
        writeBytes(std::string(replacementFileName) + "-1-1-0stale", "left by a killed run");
        const int descriptor = ::open(held, O_RDONLY);
        ASSERT_EQ(::flock(descriptor, LOCK_EX | LOCK_NB), 0);
        FaultyFileSystem files(systemFileSystem());
        CountingKeys display(sessionKeys, files);
        RunEnd run = runSession(files, display);
        ::close(descriptor);
        EXPECT_TRUE(run.failed);
        EXPECT_EQ(run.message, std::string("File in use by another run: ") + held);
        EXPECT_TRUE(display.operationsAtPoll.empty());  // no screen was reached
        for (FileOperation kind : {FileOperation::write, FileOperation::sync, FileOperation::rename,
                                   FileOperation::remove})
            EXPECT_EQ(files.count(kind), 0) << fileOperationName(kind);
        EXPECT_EQ(readBytes("DATA.DAT"), dataFile);
        EXPECT_EQ(readBytes(savedFitsFileName), earlierFit);
        EXPECT_EQ(testing::scratchFilesIn().size(), 1u);
    }
}

}  // namespace
}  // namespace torvelim
