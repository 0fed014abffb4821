// The check of a rewrite compared in pieces between record boundaries: on files of many samples
// and awkward records it accepts exactly the rewrites that the reading of both files from start
// to end accepts, refuses the others with the same line, and no boundary it is told, right or
// wrong, makes it accept a rewrite that lost or changed a record.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "datafile/faulty_file_system.h"
#include "datafile/file_system.h"
#include "datafile/merge_check.h"
#include "step_line_pair.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::ScratchFolder;
using testing::writeBytes;

constexpr const char* oldReadFailed = "Disk read failed: OLD.DAT (Input/output error)";
constexpr const char* newReadFailed = "Disk read failed: NEW.DAT (Input/output error)";

// An old data file, its rewrite written out by hand line for line, the fits inserted and the
// places behind FIM records where both files start a record, counted while they are built.
struct FilePair {
    std::string oldBytes, newBytes;
    std::vector<InsertedLines> inserted;
    std::vector<RecordBoundary> boundaries;
    std::vector<std::uint64_t> lineOfStep;  // the line in the old file of the 5th step of sample k
};

FilePair generatedPair(int samples) {
    FilePair pair;
    std::uint64_t records = 0;
    auto add = [&](const std::string& before, const std::string& after) {
        pair.oldBytes += before + "\r\n";
        pair.newBytes += after + "\r\n";
        ++records;
    };
    add("COL, PB, 1, Serra", "\"COL\" \"PB\" 1 \"Serra\"");
    add("BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1", "\"BLO\" \"12\" 1 14,05 30 2.4,4.7 1 ");
    for (int k = 0; k < samples; ++k) {
        const std::string name = std::to_string(k) + "A";
        add("AMO, " + name + ", 2.2, 10.8, N, B, 0, 0, C, 0, 0",
            "\"AMO\" \"" + name + "\" 2.2 10.8 \"N\" \"B\",0,0 \"C\",0,0");
        if (k % 7 == 3) {
            const std::string direction = "\"DIR\" 12.5,-45.6 3.2 \"NRM," + name + "\"\r\n";
            pair.newBytes += direction;
            pair.inserted.push_back({records, direction});
        }
        for (int s = 0; s < 10; ++s) {
            if (s == 5) pair.lineOfStep.push_back(records + 1);
            const auto [step, rewritten] = testing::stepLinePair(k, s);
            add(step, rewritten);
        }
        // Awkward records now and then: free text, an empty line, a quote left open.
        if (k % 50 == 7) add("Nota: medida repetida", "Nota: medida repetida");
        if (k % 50 == 21) add("", "");
        if (k % 50 == 33) add("\"Nota sem fim, 1, 2", "\"Nota sem fim, 1, 2");
        if (k % 2 == 0)
            add("FIM", "\"FIM\" ");
        else
            add("FIM, 0", "\"FIM\"  0");
        pair.boundaries.push_back({pair.oldBytes.size(), pair.newBytes.size(), records});
    }
    return pair;
}

// The outcome of a check of OLD.DAT and NEW.DAT as they stand: "" when it passes, else its
// failure line.
std::string outcomeIn(FileSystem& files, const FilePair& pair,
                      const std::vector<RecordBoundary>& boundaries) {
    try {
        checkRewrite(files, "OLD.DAT", "NEW.DAT", pair.inserted, {}, boundaries);
        return "";
    } catch (const FatalError& error) {
        return error.what();
    }
}

std::string outcomeOf(const FilePair& pair, const std::vector<RecordBoundary>& boundaries) {
    ScratchFolder folder;
    writeBytes("OLD.DAT", pair.oldBytes);
    writeBytes("NEW.DAT", pair.newBytes);
    return outcomeIn(systemFileSystem(), pair, boundaries);
}

// Passes every operation on; notes the ranges of each file whose cached bytes the reader said
// it would not need again, and gives the size of a file without its last bytes where told, as
// a file measured before those bytes were added to it.
class WatchedFileSystem final : public testing::ForwardingFileSystem {
  public:
    using Range = std::pair<std::uint64_t, std::uint64_t>;  // from, to (not included)

    // Set before the files are opened.
    std::map<std::string, std::uint64_t> bytesLeftOutOfSize;

    // The released ranges of the file joined where they meet or overlap, in file order.
    std::vector<Range> releasedOf(const std::string& name) {
        const std::lock_guard lock(mutex_);
        std::vector<Range> ranges = released_[name];
        std::sort(ranges.begin(), ranges.end());
        std::vector<Range> joined;
        for (const Range& range : ranges) {
            if (!joined.empty() && range.first <= joined.back().second)
                joined.back().second = std::max(joined.back().second, range.second);
            else
                joined.push_back(range);
        }
        return joined;
    }

    using FileSystem::open;
    OpenResult open(const std::string& name, OpenMode mode, Links links) override {
        OpenResult opened = inner_.open(name, mode, links);
        if (opened.file) {
            const auto leftOut = bytesLeftOutOfSize.find(name);
            opened.file = std::make_unique<WatchedFile>(
                *this, name, leftOut == bytesLeftOutOfSize.end() ? 0 : leftOut->second,
                std::move(opened.file));
        }
        return opened;
    }

  private:
    class WatchedFile final : public OpenFile {
      public:
        WatchedFile(WatchedFileSystem& owner, std::string name, std::uint64_t leftOut,
                    std::unique_ptr<OpenFile> inner)
            : owner_(owner), name_(std::move(name)), leftOut_(leftOut), inner_(std::move(inner)) {}
        FileError readAt(std::uint64_t offset, char* bytes, std::size_t capacity,
                         std::size_t& count) override {
            return inner_->readAt(offset, bytes, capacity, count);
        }
        FileError writeAt(std::uint64_t offset, const char* bytes, std::size_t count) override {
            return inner_->writeAt(offset, bytes, count);
        }
        FileError size(std::uint64_t& bytes) override {
            const FileError error = inner_->size(bytes);
            bytes -= std::min(bytes, leftOut_);
            return error;
        }
        FileError truncate(std::uint64_t bytes) override { return inner_->truncate(bytes); }
        FileError sync() override { return inner_->sync(); }
        void releaseCache(std::uint64_t offset, std::uint64_t count) override {
            const std::lock_guard lock(owner_.mutex_);
            owner_.released_[name_].push_back({offset, offset + count});
            inner_->releaseCache(offset, count);
        }
        FileError close() override { return inner_->close(); }
        FileError lock(std::unique_ptr<FileLock>& lock) override { return inner_->lock(lock); }
        FileError identity(FileIdentity& identity) override { return inner_->identity(identity); }

      private:
        WatchedFileSystem& owner_;
        std::string name_;
        std::uint64_t leftOut_;
        std::unique_ptr<OpenFile> inner_;
    };

    std::mutex mutex_;
    std::map<std::string, std::vector<Range>> released_;
};

// 12,000 samples: about 3.8 MB, several pieces of the check.
constexpr int manySamples = 12000;

std::string refusedStep(std::uint64_t line, const std::string& reads, const std::string& was) {
    return "Merge refused: OLD.DAT, record " + std::to_string(line) +
           " (LAV) would not survive the rewrite: the rest of its line reads \"" + reads +
           "\" instead of \"" + was + "\"; the data file and TORVELIM.$$1 were left as they were";
}

TEST(MergeCheckInPieces, RightRewritePassesWhateverTheBoundaries) {
    const FilePair pair = generatedPair(manySamples);
    ASSERT_GT(pair.oldBytes.size(), 3'000'000u);
    struct BoundaryCase {
        const char* what;
        std::function<std::vector<RecordBoundary>(std::vector<RecordBoundary>)> change;
    };
    const std::vector<BoundaryCase> cases = {
        {"as the file was built", [](auto b) { return b; }},
        {"none", [](auto) { return std::vector<RecordBoundary>{}; }},
        {"the old offsets a byte late",
         [](auto b) {
             for (auto& boundary : b) ++boundary.oldOffset;
             return b;
         }},
        {"the new offsets three bytes early",
         [](auto b) {
             for (auto& boundary : b) boundary.newOffset -= 3;
             return b;
         }},
        {"the records counted one short",
         [](auto b) {
             for (auto& boundary : b) --boundary.recordsBefore;
             return b;
         }},
        {"one boundary inside a step line",
         [](auto b) {
             b[b.size() / 2].oldOffset += 40;
             b[b.size() / 2].newOffset += 40;
             return b;
         }},
        {"out of order",
         [](auto b) {
             std::swap(b[100], b[9000]);
             return b;
         }},
    };
    for (const BoundaryCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(outcomeOf(pair, c.change(pair.boundaries)), "");
    }
}

// The pieces between the boundaries of a right rewrite prove it alone: each file is opened once,
// and the reading from start to end, which opens both again, is not needed.
TEST(MergeCheckInPieces, RightBoundariesNeedNoSecondReading) {
    const FilePair pair = generatedPair(manySamples);
    ScratchFolder folder;
    writeBytes("OLD.DAT", pair.oldBytes);
    writeBytes("NEW.DAT", pair.newBytes);
    FaultyFileSystem files(systemFileSystem());
    checkRewrite(files, "OLD.DAT", "NEW.DAT", pair.inserted, {}, pair.boundaries);
    EXPECT_EQ(files.count(FileOperation::open), 2);
    FaultyFileSystem unhelped(systemFileSystem());
    std::vector<RecordBoundary> late = pair.boundaries;
    for (RecordBoundary& boundary : late) ++boundary.oldOffset;
    checkRewrite(unhelped, "OLD.DAT", "NEW.DAT", pair.inserted, {}, late);
    EXPECT_EQ(unhelped.count(FileOperation::open), 4);
}

TEST(MergeCheckInPieces, WrongRewriteIsRefusedAsFromStartToEnd) {
    const FilePair right = generatedPair(manySamples);
    struct CorruptionCase {
        const char* what;
        std::function<void(FilePair&)> corrupt;
        std::string message;  // the failure line, written out by hand where it is short
    };
    // The value behind the label of the 5th step of sample k.
    const auto step = [](int k) { return std::to_string(k % 360) + ".5"; };
    const auto replaceIn = [](std::string& bytes, const std::string& from, const std::string& to,
                              std::size_t after = 0) {
        const std::size_t at = bytes.find(from, after);
        ASSERT_NE(at, std::string::npos) << from;
        bytes.replace(at, from.size(), to);
    };
    // The 5th step of sample k rewritten with another third value.
    const auto stepChanged = [&](const char* what, int k, const std::string& value) {
        const std::string head = "25, " + step(k) + ", ";
        return CorruptionCase{
            what,
            [=](FilePair& p) {
                replaceIn(p.newBytes, "\"LAV\"  " + head + "45.1", "\"LAV\"  " + head + value,
                          p.boundaries[k - 1].newOffset);
            },
            refusedStep(right.lineOfStep[k], head + value + ", 3.5", head + "45.1, 3.5")};
    };
    const std::vector<CorruptionCase> cases = {
        stepChanged("a step changed in the middle of the file", 6000, "45.2"),
        stepChanged("a step changed in the last piece", 11998, "45.9"),
        {"the first record behind a boundary dropped",
         [&](FilePair& p) {
             const std::uint64_t at = p.boundaries[4000].newOffset;
             p.newBytes.erase(at, p.newBytes.find("\r\n", at) + 2 - at);
         },
         ""},
        {"a record added right in front of a boundary",
         [&](FilePair& p) { p.newBytes.insert(p.boundaries[5500].newOffset, "FIM\r\n"); }, ""},
        {"an inserted fit lost",
         [&](FilePair& p) {
             replaceIn(p.newBytes, "\"DIR\" 12.5,-45.6 3.2 \"NRM,8004A\"\r\n", "");
         },
         ""},
        {"a fit inserted where none was saved",
         [&](FilePair& p) {
             replaceIn(p.newBytes, "\"C\",0,0\r\n", "\"C\",0,0\r\n\"DIR\" 1,2 3 \"NRM\"\r\n",
                       p.boundaries[7000].newOffset);
         },
         ""},
        {"a FIM turned into a free-text line",
         [&](FilePair& p) {
             replaceIn(p.newBytes, "\"FIM\" ", "FINAL", p.boundaries[5000].newOffset);
         },
         ""},
        {"the rewrite cut at a boundary",
         [&](FilePair& p) { p.newBytes.resize(p.boundaries[9000].newOffset); }, ""},
        {"a record added at the end", [&](FilePair& p) { p.newBytes += "\"FIM\" \r\n"; }, ""},
    };
    for (const CorruptionCase& c : cases) {
        SCOPED_TRACE(c.what);
        FilePair wrong = right;
        c.corrupt(wrong);
        const std::string whole = outcomeOf(wrong, {});
        EXPECT_NE(whole, "");
        if (!c.message.empty()) {
            EXPECT_EQ(whole, c.message);
        }
        // The boundaries of the right rewrite, and those of the wrong one moved by the change.
        EXPECT_EQ(outcomeOf(wrong, right.boundaries), whole);
        // Moved by the change: those behind it, and those at it too, which then take a record
        // added there into the piece in front.
        std::size_t firstChange = 0;
        while (firstChange < wrong.newBytes.size() && firstChange < right.newBytes.size() &&
               wrong.newBytes[firstChange] == right.newBytes[firstChange])
            ++firstChange;
        const long long grown = static_cast<long long>(wrong.newBytes.size()) -
                                static_cast<long long>(right.newBytes.size());
        for (const bool atTheChangeToo : {false, true}) {
            std::vector<RecordBoundary> shifted = right.boundaries;
            for (RecordBoundary& boundary : shifted)
                if (boundary.newOffset > firstChange ||
                    (atTheChangeToo && boundary.newOffset == firstChange))
                    boundary.newOffset = static_cast<std::uint64_t>(
                        static_cast<long long>(boundary.newOffset) + grown);
            EXPECT_EQ(outcomeOf(wrong, shifted), whole) << atTheChangeToo;
        }
        // The one boundary at the change alone, moved with it: the pieces on either side of
        // it must not both pass.
        for (std::size_t i = 0; i < right.boundaries.size(); ++i) {
            if (right.boundaries[i].newOffset != firstChange) continue;
            RecordBoundary moved = right.boundaries[i];
            moved.newOffset =
                static_cast<std::uint64_t>(static_cast<long long>(moved.newOffset) + grown);
            EXPECT_EQ(outcomeOf(wrong, {moved}), whole);
            EXPECT_EQ(outcomeOf(wrong, {right.boundaries[i]}), whole);
        }
    }
}

// The threads read their pieces themselves: a read that fails on any of them stops the check
// with the line of the reader, never taken for a piece that could not be proved and quietly
// done again by the reading from start to end, also behind a piece that proves nothing.
TEST(MergeCheckInPieces, ReadFailingOnAnyThreadStopsTheCheck) {
    const FilePair pair = generatedPair(manySamples);
    ScratchFolder folder;
    writeBytes("OLD.DAT", pair.oldBytes);
    writeBytes("NEW.DAT", pair.newBytes);
    // From the middle of the file on, the old offsets a byte late: the pieces in front prove
    // their records, those behind the middle nothing.
    std::vector<RecordBoundary> lateFromTheMiddle = pair.boundaries;
    for (std::size_t i = lateFromTheMiddle.size() / 2; i < lateFromTheMiddle.size(); ++i)
        ++lateFromTheMiddle[i].oldOffset;
    struct BoundaryCase {
        const char* what;
        const std::vector<RecordBoundary>& boundaries;
    };
    for (const BoundaryCase& c :
         {BoundaryCase{"every piece proved", pair.boundaries},
          BoundaryCase{"pieces behind the middle unproved", lateFromTheMiddle}}) {
        SCOPED_TRACE(c.what);
        FaultyFileSystem counted(systemFileSystem());
        ASSERT_EQ(outcomeIn(counted, pair, c.boundaries), "");
        const int reads = counted.count(FileOperation::read);
        ASSERT_GT(reads, 20);
        int stopped = 0;
        // A few more than counted: with pieces unproved, the threads may read more or less.
        for (int ordinal = 1; ordinal <= reads + 10; ++ordinal) {
            SCOPED_TRACE("read #" + std::to_string(ordinal));
            FaultyFileSystem files(systemFileSystem());
            files.failOperation(FileOperation::read, ordinal);
            const std::string outcome = outcomeIn(files, pair, c.boundaries);
            if (!files.failed()) {
                EXPECT_EQ(outcome, "");
                continue;
            }
            EXPECT_TRUE(outcome == oldReadFailed || outcome == newReadFailed) << outcome;
            ++stopped;
        }
        // Every read of the run without failures can be made to fail.
        if (&c.boundaries == &pair.boundaries) {
            EXPECT_EQ(stopped, reads);
        } else {
            EXPECT_GT(stopped, 20);
        }
    }
}

// The old file is about to be replaced: the pieces that prove it let go of its cached bytes,
// all of them in the end, and never of the rewrite's, which the next run reads.
TEST(MergeCheckInPieces, ProvedOldFileIsLetGoOfFromTheCache) {
    const FilePair pair = generatedPair(manySamples);
    ScratchFolder folder;
    writeBytes("OLD.DAT", pair.oldBytes);
    writeBytes("NEW.DAT", pair.newBytes);
    WatchedFileSystem files;
    ASSERT_EQ(outcomeIn(files, pair, pair.boundaries), "");
    const std::vector<WatchedFileSystem::Range> wholeOldFile = {{0, pair.oldBytes.size()}};
    EXPECT_EQ(files.releasedOf("OLD.DAT"), wholeOldFile);
    EXPECT_TRUE(files.releasedOf("NEW.DAT").empty());

    FilePair wrong = pair;
    wrong.newBytes.resize(pair.boundaries[9000].newOffset);
    WatchedFileSystem refusing;
    writeBytes("NEW.DAT", wrong.newBytes);
    EXPECT_NE(outcomeIn(refusing, wrong, pair.boundaries), "");
    EXPECT_TRUE(refusing.releasedOf("NEW.DAT").empty());
}

// A file that holds more than its size said when it was measured (it grew meanwhile) is not
// proved by pieces that end at that size: the bytes behind it are read and judged, as the
// reading from start to end judges them.
TEST(MergeCheckInPieces, BytesBehindTheMeasuredSizeAreNotLeftUnread) {
    const FilePair right = generatedPair(manySamples);
    const std::uint64_t oldLines =
        static_cast<std::uint64_t>(std::count(right.oldBytes.begin(), right.oldBytes.end(), '\r'));
    struct GrownCase {
        const char* what;
        std::string oldTail, newTail;  // added behind the right files, left out of their sizes
        std::string message;           // "" for a rewrite that passes
    };
    const std::vector<GrownCase> cases = {
        {"a record behind the rewrite's size", "", "\"FIM\" \r\n",
         "Merge refused: OLD.DAT, record " + std::to_string(oldLines + 1) +
             " (end of file) would not survive the rewrite: the rewrite goes on behind the last "
             "record; the data file and TORVELIM.$$1 were left as they were"},
        {"a record behind the old file's size", "FIM\r\n", "",
         "Merge refused: OLD.DAT, record " + std::to_string(oldLines + 1) +
             " (FIM) would not survive the rewrite: the rewrite ends before it; the data file "
             "and TORVELIM.$$1 were left as they were"},
        {"the same record behind both sizes", "FIM\r\n", "\"FIM\" \r\n", ""},
    };
    for (const GrownCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        writeBytes("OLD.DAT", right.oldBytes + c.oldTail);
        writeBytes("NEW.DAT", right.newBytes + c.newTail);
        WatchedFileSystem watched;
        watched.bytesLeftOutOfSize = {{"OLD.DAT", c.oldTail.size()}, {"NEW.DAT", c.newTail.size()}};
        FaultyFileSystem files(watched);
        EXPECT_EQ(outcomeIn(files, right, right.boundaries), c.message);
        // The pieces proved nothing: the reading from start to end opened both files again.
        EXPECT_EQ(files.count(FileOperation::open), 4);
    }
}

// ---- The check alongside the rewrite ----

// The check of `pair` made while NEW.DAT is written: the file grows up to each boundary, flushed,
// before the check is told of it, as the rewrite tells it; `named` are the inserted lines the
// rewrite names once it is done. "" when it passes, else its failure line.
std::string outcomeAlongside(FileSystem& files, const FilePair& pair,
                             const std::vector<RecordBoundary>& boundaries,
                             const std::vector<InsertedLines>& named) {
    std::ofstream out("NEW.DAT", std::ios::binary | std::ios::trunc);
    try {
        CheckAlongside alongside(files, "OLD.DAT", "NEW.DAT");
        std::size_t written = 0;
        for (const RecordBoundary& boundary : boundaries) {
            if (boundary.newOffset > pair.newBytes.size()) break;
            out.write(pair.newBytes.data() + written,
                      static_cast<std::streamsize>(boundary.newOffset - written));
            out.flush();
            written = boundary.newOffset;
            alongside.written(boundary, pair.inserted);
        }
        out.write(pair.newBytes.data() + written,
                  static_cast<std::streamsize>(pair.newBytes.size() - written));
        out.close();
        alongside.finish(named, {}, boundaries);
        return "";
    } catch (const FatalError& error) {
        return error.what();
    }
}

// A right rewrite is proved by the pieces compared while it was written and its last piece:
// no second opening of either file, and the old file let go of from the cache.
TEST(CheckAlongsideTheRewrite, RightRewriteNeedsNoSecondReading) {
    const FilePair pair = generatedPair(manySamples);
    ScratchFolder folder;
    writeBytes("OLD.DAT", pair.oldBytes);
    WatchedFileSystem watched;
    FaultyFileSystem files(watched);
    EXPECT_EQ(outcomeAlongside(files, pair, pair.boundaries, pair.inserted), "");
    EXPECT_EQ(files.count(FileOperation::open), 2);
    const std::vector<WatchedFileSystem::Range> wholeOldFile = {{0, pair.oldBytes.size()}};
    EXPECT_EQ(watched.releasedOf("OLD.DAT"), wholeOldFile);
    EXPECT_TRUE(watched.releasedOf("NEW.DAT").empty());
}

// A wrong byte anywhere in the rewrite, or inserted lines named otherwise than the pieces were
// told, is refused with the line of the reading from start to end.
TEST(CheckAlongsideTheRewrite, WrongRewriteIsRefusedAsFromStartToEnd) {
    const FilePair right = generatedPair(manySamples);
    struct WrongCase {
        const char* what;
        std::function<void(FilePair&)> corruptFile;
        std::function<void(std::vector<InsertedLines>&)> changeNamed;
        std::string message;  // the failure line, written out by hand where it is short
    };
    const auto step = [](int k) { return std::to_string(k % 360) + ".5"; };
    const auto replaceIn = [](std::string& bytes, const std::string& from, const std::string& to,
                              std::size_t after = 0) {
        const std::size_t at = bytes.find(from, after);
        ASSERT_NE(at, std::string::npos) << from;
        bytes.replace(at, from.size(), to);
    };
    const auto keepNamed = [](std::vector<InsertedLines>&) {};
    const auto keepFile = [](FilePair&) {};
    // The 5th step of sample k rewritten with another third value of the same length.
    const auto stepChanged = [&](const char* what, int k, const std::string& value) {
        const std::string head = "25, " + step(k) + ", ";
        return WrongCase{
            what,
            [=](FilePair& p) {
                replaceIn(p.newBytes, "\"LAV\"  " + head + "45.1", "\"LAV\"  " + head + value,
                          p.boundaries[k - 1].newOffset);
            },
            keepNamed,
            refusedStep(right.lineOfStep[k], head + value + ", 3.5", head + "45.1, 3.5")};
    };
    const std::vector<WrongCase> cases = {
        stepChanged("a step changed in the first piece", 300, "45.7"),
        stepChanged("a step changed in the middle of the file", 6000, "45.2"),
        stepChanged("a step changed in the last piece", 11998, "45.9"),
        {"an inserted fit lost",
         [&](FilePair& p) {
             replaceIn(p.newBytes, "\"DIR\" 12.5,-45.6 3.2 \"NRM,8004A\"\r\n", "");
         },
         keepNamed, ""},
        {"a record added at the end", [](FilePair& p) { p.newBytes += "\"FIM\" \r\n"; }, keepNamed,
         ""},
        {"the rewrite cut at a boundary",
         [&](FilePair& p) { p.newBytes.resize(p.boundaries[9000].newOffset); }, keepNamed, ""},
        {"an early inserted line named with another text at the end", keepFile,
         [](std::vector<InsertedLines>& named) { named[10].text = "\"DIR\" 1,2 3 \"NRM\"\r\n"; },
         ""},
        {"one more inserted line named at the end", keepFile,
         [](std::vector<InsertedLines>& named) {
             named.insert(named.begin() + 5, {named[5].sampleRecord, "\"DIR\" 1,2 3 \"NRM\"\r\n"});
         },
         ""},
    };
    for (const WrongCase& c : cases) {
        SCOPED_TRACE(c.what);
        FilePair wrong = right;
        c.corruptFile(wrong);
        std::vector<InsertedLines> named = right.inserted;
        c.changeNamed(named);
        ScratchFolder folder;
        writeBytes("OLD.DAT", wrong.oldBytes);
        writeBytes("NEW.DAT", wrong.newBytes);
        FilePair asNamed = wrong;
        asNamed.inserted = named;
        const std::string whole = outcomeIn(systemFileSystem(), asNamed, {});
        EXPECT_NE(whole, "");
        if (!c.message.empty()) {
            EXPECT_EQ(whole, c.message);
        }
        EXPECT_EQ(outcomeAlongside(systemFileSystem(), wrong, right.boundaries, named), whole);
    }
}

// A read that fails on any of the threads that check alongside, or on the calling thread for
// the last piece, stops the check with the line of the reader, never redone quietly.
TEST(CheckAlongsideTheRewrite, ReadFailingOnAnyThreadStopsTheCheck) {
    const FilePair pair = generatedPair(manySamples);
    ScratchFolder folder;
    writeBytes("OLD.DAT", pair.oldBytes);
    FaultyFileSystem counted(systemFileSystem());
    ASSERT_EQ(outcomeAlongside(counted, pair, pair.boundaries, pair.inserted), "");
    const int reads = counted.count(FileOperation::read);
    ASSERT_GT(reads, 20);
    for (int ordinal = 1; ordinal <= reads; ++ordinal) {
        SCOPED_TRACE("read #" + std::to_string(ordinal));
        FaultyFileSystem files(systemFileSystem());
        files.failOperation(FileOperation::read, ordinal);
        const std::string outcome = outcomeAlongside(files, pair, pair.boundaries, pair.inserted);
        ASSERT_TRUE(files.failed());
        EXPECT_TRUE(outcome == oldReadFailed || outcome == newReadFailed) << outcome;
    }
}

}  // namespace
}  // namespace torvelim
