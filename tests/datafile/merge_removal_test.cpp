// Removals in the merge: the record a removal names (by its sample, its place behind the sample
// record and its bytes) is left out of the new data file and nothing else changes; a keep record
// cancels it; a removal whose record is not there as named removes nothing and stays in
// TORVELIM.$$1 byte for byte; and a removal takes effect exactly once whatever fails.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "base/failure.h"
#include "datafile/faulty_file_system.h"
#include "datafile/file_system.h"
#include "datafile/merge.h"
#include "datafile/merge_check.h"
#include "datafile/run_locks.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::crlf;
using testing::fileExists;
using testing::readBytes;
using testing::scratchFilesIn;
using testing::ScratchFolder;
using testing::writeBytes;

// A data file in the form the merge writes, so that a merge that removes nothing leaves it as
// it is: two samples of the label PB12-3A, the first with a line and a plane behind it.
const std::string head = crlf({
    "\"COL\" \"PB\" 1 \"Serra\"",
    "\"BLO\" \"12\" 1 14,05 30 2.4,4.7 1 ",
    "\"AMO\" \"3A\" 2.2 10.8 \"N\" \"B\",0,0 \"C\",0,0",
});
// Kept apart from its neighbours so that each case can write out its expected file by leaving out
// exactly this piece. Behind the first sample it is place 1 and the plane is place 2.
const std::string line1 = "\"DIR\" 11.6,43.5 2.5 \"NRM,10,CENTRO\"\r\n";
const std::string plane1 = "\"PLA\" 267.6,14.4 .1 3 \"NRM,10,CENTRO\"\r\n";
// One blank after each keyword is the form that a further merge leaves alone; a keyword copied
// from a raw comma-separated record gets two blanks, which the next merge would shorten.
const std::string steps = crlf({"\"LAV\" NRM, 12.5, 45.1, 3.5", "\"FIM\" 0"});
// Byte for byte the sample record that ends the head, so both give the label PB12-3A and only the
// ordinal in a removal tells them apart: 1 for the first sample, 2 for this one.
const std::string second = "\"AMO\" \"3A\" 2.2 10.8 \"N\" \"B\",0,0 \"C\",0,0\r\n";
const std::string line2 = "\"DIR\" 1,2 3 \"A,B\"\r\n";
const std::string dataFile = head + line1 + plane1 + steps + second + line2 + steps;

// The identity that saved records carry for this data file. DATA.DAT must already exist in the
// scratch folder when this is called, since canonical throws for a path that is not there; the
// tests therefore write it before they build their cases.
std::string here() {
    return std::filesystem::canonical("DATA.DAT").string();
}

// The removal record written out by hand: the record's bytes with each quote as %22 (the
// records here hold no other byte that is written so).
std::string removal(const char* mark, int place, int ordinal, const std::string& record,
                    const std::string& identity, const std::string& label = "PB12-3A") {
    // The record passed in must end in CR LF, because two bytes are cut off whatever they are. A
    // removal names the bytes of its record without the line end.
    std::string bytes = record.substr(0, record.size() - 2);  // without CR LF
    std::string encoded;
    // The bytes stand inside a quoted field, so a bare quote would end it early. The record "A"
    // would be written %22A%22.
    for (char c : bytes) encoded += c == '"' ? std::string("%22") : std::string(1, c);
    return "\"" + std::string(mark) + "\" " + std::to_string(place) + " " +
           std::to_string(ordinal) + " \"" + identity + "\" \"" + label + "\" \"" + encoded +
           "\"\r\n";
}

// A removal for this data file. The place counts the records behind the sample record from 1, and
// the ordinal counts the samples of the label from 1, so (1, 2, line2) names the first record
// behind the second PB12-3A.
std::string remove(int place, int ordinal, const std::string& record) {
    return removal("*REMOVE", place, ordinal, record, here());
}
// Same fields as the removal it cancels; only the mark differs, so place, ordinal and bytes have
// to agree with it.
std::string keep(int place, int ordinal, const std::string& record) {
    return removal("*KEEP", place, ordinal, record, here());
}

// Each call takes its own RunLocks, as a separate run would, so calling it twice stands for a run
// and the next one. The failure tests pass a FaultyFileSystem; the notice that copying starts is
// ignored.
void mergeHere(FileSystem& files = systemFileSystem()) {
    RunLocks locks;
    mergeResults(files, "DATA.DAT", locks, [] {});
}

// One merge from the common data file: what is saved before it, and the exact bytes of both files
// after it.
struct RemovalCase {
    const char* what;
    std::string saved;     // TORVELIM.$$1 before the merge
    std::string merged;    // the data file after it, written out by hand
    std::string keptFits;  // TORVELIM.$$1 after it; empty: removed
};

// A removal that was carried out or cancelled leaves TORVELIM.$$1, whereas one that matches
// nothing stays there. Places refer to the data file as it was before the merge: with a fit saved
// for the sample, the new DIR 10,20 goes in directly behind the sample record, yet the removal of
// place 1 still takes the old DIR 11.6,43.5.
TEST(MergeRemovals, TheNamedRecordGoesAndNothingElseChanges) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", dataFile);
    const std::string otherFile = removal("*REMOVE", 1, 1, line1, "/elsewhere/B.DAT");
    // The cases that keep their removal each get one part of the name wrong. For example, (1, 2,
    // line1) points at place 1 of the second sample, where line2 stands, so the bytes differ and
    // nothing goes.
    const std::vector<RemovalCase> cases = {
        {"the line of the first sample", remove(1, 1, line1),
         head + plane1 + steps + second + line2 + steps, ""},
        {"the plane", remove(2, 1, plane1), head + line1 + steps + second + line2 + steps, ""},
        {"the line of the second sample of the label", remove(1, 2, line2),
         head + line1 + plane1 + steps + second + steps, ""},
        {"both records of the first sample", remove(2, 1, plane1) + remove(1, 1, line1),
         head + steps + second + line2 + steps, ""},
        {"the label in lower case", removal("*REMOVE", 1, 1, line1, here(), "pb12-3a"),
         head + plane1 + steps + second + line2 + steps, ""},
        {"removed twice, once", remove(1, 1, line1) + remove(1, 1, line1),
         head + plane1 + steps + second + line2 + steps, ""},
        {"removed, kept", remove(1, 1, line1) + keep(1, 1, line1), dataFile, ""},
        {"removed, kept, removed again",
         remove(1, 1, line1) + keep(1, 1, line1) + remove(1, 1, line1),
         head + plane1 + steps + second + line2 + steps, ""},
        {"a keep record alone", keep(1, 1, line1), dataFile, ""},
        {"kept, then removed", keep(1, 1, line1) + remove(1, 1, line1),
         head + plane1 + steps + second + line2 + steps, ""},
        {"a keep of another record leaves the removal", remove(1, 1, line1) + keep(2, 1, plane1),
         head + plane1 + steps + second + line2 + steps, ""},
        {"with a fit saved for the sample",
         "\"PB12-3A\"  10.0  20.0   3.0  \"X,Y\" 1 \"" + here() + "\"\r\n" + remove(1, 1, line1),
         head + "\"DIR\" 10,20 3 \"X,Y\"\r\n" + plane1 + steps + second + line2 + steps, ""},
        {"bytes that are not there", remove(1, 2, line1), dataFile, remove(1, 2, line1)},
        {"a place where the record is not", remove(2, 1, line1), dataFile, remove(2, 1, line1)},
        {"a sample that is not there", removal("*REMOVE", 1, 1, line1, here(), "PB12-9Z"), dataFile,
         removal("*REMOVE", 1, 1, line1, here(), "PB12-9Z")},
        {"a third sample of the label", remove(1, 3, line2), dataFile, remove(1, 3, line2)},
        {"another data file", otherFile, dataFile, otherFile},
        {"another data file beside one of this",
         otherFile + remove(1, 1, line1) + keep(1, 1, line1), dataFile, otherFile},
    };
    for (const RemovalCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are written anew for each case, because the merge before it may have
        // rewritten the data file and replaced or deleted TORVELIM.$$1.
        writeBytes("DATA.DAT", dataFile);
        writeBytes(savedFitsFileName, c.saved);
        mergeHere();
        EXPECT_EQ(readBytes("DATA.DAT"), c.merged);
        if (c.keptFits.empty())
            EXPECT_FALSE(fileExists(savedFitsFileName));
        else
            EXPECT_EQ(readBytes(savedFitsFileName), c.keptFits);
        EXPECT_TRUE(scratchFilesIn().empty());
    }
}

struct WaitingCase {
    const char* what;
    std::string saved;
    std::vector<RecordRemoval> waiting;  // written out by hand
};

// The reading side of the same rules: cancelled removals, and those of another data file, are not
// listed, and the order saved is kept.
TEST(MergeRemovals, WaitingRemovalsAreThoseAMergeWouldCarryOut) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", dataFile);
    const std::string lineBytes = line1.substr(0, line1.size() - 2);
    const std::string planeBytes = plane1.substr(0, plane1.size() - 2);
    // The expected bytes are the decoded ones, with plain quotes and no line end, and the leading
    // false says that this is not a keep record.
    const RecordRemoval line{false, 1, 1, here(), "PB12-3A", lineBytes};
    const RecordRemoval plane{false, 2, 1, here(), "PB12-3A", planeBytes};
    // The 1 in the mark is the number of records behind it that belong to the hand-over. A removal
    // directly behind the mark is therefore the other file's, but with a fit in between, the fit
    // uses up that one and the removal waits for this data file.
    const std::string otherMark = "\"*PLACED\" 1 \"/elsewhere/B.DAT\" \"1:2:3:4.5\"\r\n";
    const std::vector<WaitingCase> cases = {
        {"none", "", {}},
        {"two, in the order saved", remove(2, 1, plane1) + remove(1, 1, line1), {plane, line}},
        {"a lower-case label", removal("*REMOVE", 1, 1, line1, here(), "pb12-3a"), {line}},
        {"one kept", remove(1, 1, line1) + remove(2, 1, plane1) + keep(1, 1, line1), {plane}},
        {"kept, then removed again",
         remove(1, 1, line1) + keep(1, 1, line1) + remove(1, 1, line1),
         {line}},
        {"another data file", removal("*REMOVE", 1, 1, line1, "/elsewhere/B.DAT"), {}},
        {"under the hand-over mark of another data file", otherMark + remove(1, 1, line1), {}},
        {"under a mark of this data file whose rename did not take place",
         "\"*PLACED\" 1 \"" + here() + "\" \"1:2:3:4.5\"\r\n" + remove(1, 1, line1),
         {line}},
        {"behind the fits under a mark",
         otherMark + "\"PB12-3A\"  1.0  2.0  3.0  \"A\"\r\n" + remove(1, 1, line1),
         {line}},
    };
    for (const WaitingCase& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(savedFitsFileName, c.saved);
        const std::vector<RecordRemoval> waiting = waitingRemovals(systemFileSystem(), "DATA.DAT");
        // Stops the test when the sizes differ, since the loop below indexes both lists with the
        // same k.
        ASSERT_EQ(waiting.size(), c.waiting.size());
        for (size_t k = 0; k < waiting.size(); ++k) {
            EXPECT_TRUE(sameRemovedRecord(waiting[k], c.waiting[k])) << k;
            EXPECT_FALSE(waiting[k].keep);
        }
        // Asking for the waiting removals only reads: TORVELIM.$$1 must keep its bytes, cancelled
        // pairs and marks included.
        EXPECT_EQ(readBytes(savedFitsFileName), c.saved);
    }
}

// The record as edited meanwhile (another number) is not the record the removal named.
TEST(MergeRemovals, RecordEditedMeanwhileStaysAndTheRemovalIsKept) {
    ScratchFolder folder;
    const std::string edited = "\"DIR\" 11.6,43.5 2.6 \"NRM,10,CENTRO\"\r\n";
    writeBytes("DATA.DAT", head + edited + plane1 + steps);
    // Names the record with 2.5 at place 1 of the first sample, where the file now has 2.6. Sample
    // and place agree, so the bytes alone decide.
    const std::string saved = remove(1, 1, line1);
    writeBytes(savedFitsFileName, saved);
    mergeHere();
    EXPECT_EQ(readBytes("DATA.DAT"), head + edited + plane1 + steps);
    EXPECT_EQ(readBytes(savedFitsFileName), saved);
}

// The readable removal in front makes the broken one record 2, and shows that a removal already
// read is not carried out when a later one cannot be read.
TEST(MergeRemovals, UnreadableRemovalStopsTheMergeBeforeAnythingIsReplaced) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", dataFile);
    const std::string good = remove(1, 1, line1);
    // In order: no field for the bytes, a place of 0 although places start at 1, an ordinal that
    // is not whole, an escape cut after one digit, and a quote that is not closed.
    const std::vector<std::string> broken = {
        "\"*REMOVE\" 1 1 \"" + here() + "\" \"PB12-3A\"\r\n",
        "\"*REMOVE\" 0 1 \"" + here() + "\" \"PB12-3A\" \"x\"\r\n",
        "\"*KEEP\" 1 1.5 \"" + here() + "\" \"PB12-3A\" \"x\"\r\n",
        "\"*REMOVE\" 1 1 \"" + here() + "\" \"PB12-3A\" \"%2\"\r\n",
        "\"*REMOVE\" 1 1 \"" + here() + "\" \"PB12-3A\" \"open\r\n",
    };
    for (const std::string& record : broken) {
        SCOPED_TRACE(record);
        writeBytes("DATA.DAT", dataFile);
        writeBytes(savedFitsFileName, good + record);
        try {
            mergeHere();
            ADD_FAILURE() << "no failure";
        } catch (const FatalError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Saved removal unreadable: TORVELIM.$$1, record 2");
        }
        EXPECT_EQ(readBytes("DATA.DAT"), dataFile);
        EXPECT_EQ(readBytes(savedFitsFileName), good + record);
        EXPECT_TRUE(scratchFilesIn().empty());
    }
}

// Every operation of the merge failing in turn, then a merge without failures. The sample has
// the same line twice: a removal carried out a second time would take the other copy too.
TEST(MergeRemovals, EveryFailingOperationThenTheNextRunRemovesOnce) {
    // Once the first copy is gone, the second stands at place 1 with the same bytes, so the saved
    // removal would match it as well. A repeated removal would show as a file with no DIR record
    // at all.
    const std::string before = head + line1 + line1 + steps;
    const std::string after = head + line1 + steps;
    // A fit of another data file has to outlast the merge, so TORVELIM.$$1 ends by being replaced
    // with what stays instead of being deleted.
    const std::string fit = "\"PB12-3A\"  10.0  20.0   3.0  \"X,Y\" 1 \"/elsewhere/B.DAT\"\r\n";
    // Calls of each kind of operation in a merge without failures, indexed by FileOperation. They
    // bound the ordinals below, so that each of those calls is made to fail once.
    int counts[fileOperationKinds] = {};
    {
        ScratchFolder folder;
        writeBytes("DATA.DAT", before);
        writeBytes(savedFitsFileName, fit + remove(1, 1, line1));
        FaultyFileSystem files(systemFileSystem());
        mergeHere(files);
        EXPECT_EQ(readBytes("DATA.DAT"), after);
        EXPECT_EQ(readBytes(savedFitsFileName), fit);
        for (int kind = 0; kind < fileOperationKinds; ++kind)
            counts[kind] = files.count(static_cast<FileOperation>(kind));
    }
    int cases = 0, oldData = 0, newData = 0;
    for (int kind = 0; kind < fileOperationKinds; ++kind) {
        for (int ordinal = 1; ordinal <= counts[kind]; ++ordinal) {
            SCOPED_TRACE(std::string(fileOperationName(static_cast<FileOperation>(kind))) + " #" +
                         std::to_string(ordinal));
            ScratchFolder folder;
            writeBytes("DATA.DAT", before);
            const std::string saved = fit + remove(1, 1, line1);
            writeBytes(savedFitsFileName, saved);
            FaultyFileSystem files(systemFileSystem());
            files.failOperation(static_cast<FileOperation>(kind), ordinal, EIO);
            // No failing operation may be passed over in silence, not even one after the data file
            // was replaced.
            EXPECT_THROW(mergeHere(files), FatalError);
            ++cases;
            EXPECT_TRUE(scratchFilesIn().empty());
            // The data file old or complete; TORVELIM.$$1 still holds the removal, as saved or
            // under the mark of the hand-over.
            const std::string data = readBytes("DATA.DAT");
            // Old bytes mean that the failure came before the new data file took its place.
            // Otherwise the file must be the complete new one, never something in between.
            if (data == before) {
                ++oldData;
            } else {
                EXPECT_EQ(data, after);
                ++newData;
            }
            // Or, once its replacement went through (only the flush of the folder failed after
            // it), what stays.
            ASSERT_TRUE(fileExists(savedFitsFileName));
            const std::string fits = readBytes(savedFitsFileName);
            // The removal may be gone from TORVELIM.$$1 only when the data file has already lost
            // the record; the other way round it would be lost without having been carried out.
            if (fits.find(remove(1, 1, line1)) == std::string::npos) {
                EXPECT_EQ(data, after);
                EXPECT_EQ(fits, fit);
            }
            // What the I screen would show as marked: the removal while it is still to be
            // carried out, nothing once the data file lost the record.
            const std::vector<RecordRemoval> waiting =
                waitingRemovals(systemFileSystem(), "DATA.DAT");
            // After the data file was replaced, the removal can still stand in TORVELIM.$$1 under
            // its mark, but it no longer counts as waiting.
            EXPECT_EQ(waiting.size(), data == before ? 1u : 0u);
            // The next run must reach the same two files from either state: it carries out the
            // removal if the data file is old, and only finishes with TORVELIM.$$1 if it is new.
            mergeHere();
            EXPECT_EQ(readBytes("DATA.DAT"), after);
            EXPECT_EQ(readBytes(savedFitsFileName), fit);
        }
    }
    // Guards against a loop that tests nothing: there must be enough failing operations, and some
    // on each side of the replacement of the data file.
    EXPECT_GE(cases, 15);
    EXPECT_GT(oldData, 0);
    EXPECT_GT(newData, 0);
}

// The check of the rewrite accepts exactly the records the removals named as missing.
struct CheckCase {
    const char* what;
    std::string rewritten;
    // Each entry is the ordinal of the record in the old file, counted from its start and not from
    // the sample, and its bytes without the line end.
    std::vector<RemovedRecord> removed;
    std::string failure;  // empty: accepted
};

// The old file has seven records: COL, BLO, AMO, DIR 4, PLA 5, LAV 6 and FIM 7. A removed record
// is stepped over in the old file only, so if it is still in the new one, old record 5 is compared
// with the DIR line and the message names 5. A removal of record 9 is noticed only at the end of
// the file, counted as record 8.
TEST(MergeRemovals, CheckAcceptsExactlyTheRemovedRecords) {
    const std::string old = head + line1 + plane1 + steps;
    const std::string lineBytes = line1.substr(0, line1.size() - 2);
    const std::string refused = "Merge refused: OLD.DAT, record ";
    const std::string leftAsTheyWere = "; the data file and TORVELIM.$$1 were left as they were";
    const std::vector<CheckCase> cases = {
        {"the line removed", head + plane1 + steps, {{4, lineBytes}}, ""},
        {"the line missing without a removal",
         head + plane1 + steps,
         {},
         refused +
             "4 (DIR) would not survive the rewrite: it reads back as a record of another "
             "kind, \"PLA\"" +
             leftAsTheyWere},
        {"a removal of other bytes",
         head + plane1 + steps,
         {{4, lineBytes + " "}},
         refused + "4 (DIR) would not survive the rewrite: it was left out as \"" + lineBytes +
             " \" but reads \"" + lineBytes + "\"" + leftAsTheyWere},
        {"a step named as removed",
         head + line1 + plane1 + crlf({"\"FIM\" 0"}),
         {{6, "\"LAV\" NRM, 12.5, 45.1, 3.5"}},
         refused +
             "6 (LAV) would not survive the rewrite: it was left out, and only a DIR or "
             "PLA record may be removed" +
             leftAsTheyWere},
        {"a removed record still there",
         old,
         {{4, lineBytes}},
         refused + "5 (PLA) would not survive the rewrite: its line reads \"" + lineBytes +
             "\" instead of \"" + plane1.substr(0, plane1.size() - 2) + "\"" + leftAsTheyWere},
        {"another record missing beside the removed one",
         head + steps,
         {{4, lineBytes}},
         refused +
             "5 (PLA) would not survive the rewrite: its line reads \"\"LAV\" NRM, 12.5, "
             "45.1, 3.5\" instead of \"" +
             plane1.substr(0, plane1.size() - 2) + "\"" + leftAsTheyWere},
        {"a removal behind the last record",
         old,
         {{9, lineBytes}},
         refused +
             "8 (end of file) would not survive the rewrite: the record removed of record "
             "ordinal 9 was not found" +
             leftAsTheyWere},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        writeBytes("OLD.DAT", old);
        writeBytes("NEW.DAT", c.rewritten);
        try {
            checkRewrite(systemFileSystem(), "OLD.DAT", "NEW.DAT", {}, c.removed);
            // Reached only when the check accepted the rewrite, so a case that expects a refusal
            // fails here and shows the message that did not come.
            EXPECT_EQ(c.failure, "");
        } catch (const FatalError& error) {
            EXPECT_EQ(std::string(error.what()), c.failure);
        }
    }
}

}  // namespace
}  // namespace torvelim
