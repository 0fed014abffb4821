// The results merge: the normalised rewrite of every record kind byte for byte, the direction
// records of the saved fits after every sample record of their label (selected or not, once
// each), and the crash-safe replacement of the data file, with failures injected at every
// file operation of the merge.
#include "datafile/merge.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/failure.h"
#include "datafile/faulty_file_system.h"
#include "datafile/file_system.h"
#include "datafile/run_locks.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::caseName;
using testing::crlf;
using testing::fileExists;
using testing::occurrences;
using testing::readBytes;
using testing::scratchFilesIn;
using testing::ScratchFolder;
using testing::withScratchNamesPlain;
using testing::writeBytes;

const std::string workedExample = crlf({
    "COL, PB, 1, Serra",
    "SIT, 5, 15, 3, 87, -23, 30, 15, -46, 10, 5, 6.56, -2.25",
    "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
    "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0",
    "LAV, NRM, 12.5, 45.1, 3.5",
    "LAV, 10, 10.1, 40.2, 2.5",
    "FIM, 0",
});

// The record that G writes for the fit of the worked example.
const std::string workedExampleFit = "\"PB12-3A\"  12.5 -45.6   3.2  \"NRM,10\"\r\n";

const std::string workedExampleMerged = crlf({
    "\"COL\" \"PB\" 1 \"Serra\"",
    "\"SIT\" 5 15,3,87 -23,30,15 -46,10,5 6.6,-2.2",
    "\"BLO\" \"12\" 1 14,05 30 2.4,4.7 1 ",
    "\"AMO\" \"3A\" 2.2 10.8 \"N\" \"B\",0,0 \"C\",0,0",
    "\"DIR\" 12.5,-45.6 3.2 \"NRM,10\"",
    "\"LAV\"  NRM, 12.5, 45.1, 3.5",
    "\"LAV\"  10, 10.1, 40.2, 2.5",
    "\"FIM\"  0",
});

// The merge of a data file (DATA.DAT in the scratch folder) as a run ends it; how often the merge
// said that it starts to copy.
struct MergeRun {
    RunLocks locks;
    int copyingStarted = 0;
    MergeOutcome operator()(FileSystem& files, const std::string& dataFileName = "DATA.DAT") {
        return mergeResults(files, dataFileName, locks, [this] { ++copyingStarted; });
    }
};

MergeOutcome merge(FileSystem& files, const std::string& dataFileName = "DATA.DAT") {
    return MergeRun()(files, dataFileName);
}

std::string fitRecord(const std::string& label, const std::string& line, const std::string& steps) {
    return "\"" + label + "\"" + line + "  \"" + steps + "\"\r\n";
}

TEST(Merge, WorkedExampleByteForByte) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", workedExample);
    writeBytes(savedFitsFileName, workedExampleFit);
    merge(systemFileSystem());
    EXPECT_EQ(readBytes("DATA.DAT"), workedExampleMerged);
    EXPECT_FALSE(fileExists(savedFitsFileName));
    EXPECT_TRUE(scratchFilesIn().empty());
}

TEST(Merge, SecondMergeKeepsTheLinesWithOneBlankAfterCopiedKeywords) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", workedExampleMerged);
    writeBytes(savedFitsFileName, fitRecord("XX1-1", "   1.0   2.0   3.0", "A,B,C"));
    merge(systemFileSystem());
    std::string expected = workedExampleMerged;
    for (const char* keyword : {"\"LAV\"  ", "\"FIM\"  "})
        for (size_t at = expected.find(keyword); at != std::string::npos;
             at = expected.find(keyword, at + 1))
            expected.erase(at + 6, 1);
    EXPECT_EQ(readBytes("DATA.DAT"), expected);
}

TEST(Merge, NoSavedFitLeavesTheDataFileUntouched) {
    ScratchFolder folder;
    // Not in normalised form, and with a lower-case keyword: a rewrite would change it.
    const std::string data = "amo, x, 1,1,n,t,0,0,s,0,0\nLAV 1 2 3 4\r\nFIM\r\n";
    writeBytes("DATA.DAT", data);
    writeBytes(savedFitsFileName, "");
    FaultyFileSystem files(systemFileSystem());
    merge(files);
    EXPECT_EQ(readBytes("DATA.DAT"), data);
    EXPECT_FALSE(fileExists(savedFitsFileName));
    EXPECT_TRUE(scratchFilesIn().empty());
    EXPECT_EQ(files.count(FileOperation::write), 0);
    EXPECT_EQ(files.count(FileOperation::rename), 0);
}

TEST(Merge, MissingSavedFitFileIsFatalAndTouchesNothing) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", workedExample);
    try {
        merge(systemFileSystem());
        FAIL() << "no failure";
    } catch (const FatalError& error) {
        EXPECT_EQ(std::string(error.what()), std::string("File not found: ") + savedFitsFileName);
    }
    EXPECT_EQ(readBytes("DATA.DAT"), workedExample);
}

struct RewriteCase {
    const char* what;
    std::string input;
    std::string output;
};

void PrintTo(const RewriteCase& test, std::ostream* out) {
    *out << test.what;
}

class MergeRewrite : public ::testing::TestWithParam<RewriteCase> {};

// Each case is merged with one saved fit for a label that is not in the file, so the file is
// rewritten without any direction record.
TEST_P(MergeRewrite, WritesTheNormalisedRecord) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", GetParam().input);
    writeBytes(savedFitsFileName, fitRecord("NONE-0", "   1.0   2.0   3.0", "A"));
    merge(systemFileSystem());
    EXPECT_EQ(readBytes("DATA.DAT"), GetParam().output) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    RecordKinds, MergeRewrite,
    ::testing::Values(
        RewriteCase{"keywords by their first three letters, upper-cased",
                    crlf({"Colecao, ab, 2, c", "Amostra, s, 1, 2, n, t, 3, 4, u, 5, 6",
                          "lavagem, 10, 1, 2, 3", "fimx, 1"}),
                    crlf({"\"COL\" \"ab\" 2 \"c\"", "\"AMO\" \"s\" 1 2 \"n\" \"t\",3,4 \"u\",5,6",
                          "\"LAV\"  10, 1, 2, 3", "\"FIM\"  1"})},
        RewriteCase{"block minutes as two digits, values in tenths, a blank before a negative",
                    crlf({
                        "BPB, 07, 1.5, 14, 5, -30, 2.45, -4.66, 0.1",
                        "CIL, x, 0, 3, 30, 1e20, 0.05, 0.04, -2",
                        "BPC,\"q r\",0,0,0,0,-0.25,0.35,0",
                    }),
                    crlf({
                        "\"BPB\" \"07\" 1.5 14,05 -30 2.4,-4.7 .1 ",
                        "\"CIL\" \"x\" 0 3,30 1D+20 0,0 -2 ",
                        "\"BPC\" \"q r\" 0 0,00 0 -.2,.4 0 ",
                    })},
        RewriteCase{"site degree texts as written, values in tenths",
                    crlf({"SIT,1.5,1,2,1999,  -0,30,15, 046,1,2,-0.05,12.35"}),
                    crlf({"\"SIT\" 1.5 1,2,1999 -0,30,15 046,1,2 0,12.4"})},
        RewriteCase{"empty lines kept, FIM alone gets one blank",
                    crlf({"AMO,s,1,2,n,t,3,4,u,5,6", "", "LAV,1,2,3,4", "FIM", "",
                          "AMO,r,1,2,n,t,3,4,u,5,6"}),
                    crlf({"\"AMO\" \"s\" 1 2 \"n\" \"t\",3,4 \"u\",5,6", "", "\"LAV\" 1,2,3,4",
                          "\"FIM\" ", "", "\"AMO\" \"r\" 1 2 \"n\" \"t\",3,4 \"u\",5,6"})},
        RewriteCase{"DIR records with their rest of line, other records whole",
                    crlf({"DIR 1,2 3 \"a,b\"", "X", "no,", "ab   cd"}),
                    // A blank does not end an unquoted text field: the keyword of the first
                    // line is "DIR 1".
                    crlf({"\"DIR\" 2 3 \"a,b\"", "X", "no,", "ab   cd"})},
        RewriteCase{"a Ctrl-Z ends the file", "FIM,1\r\nX\x1a junk\r\n", crlf({"\"FIM\" 1", "X"})}),
    caseName<RewriteCase>);

TEST(Merge, FitsGoAfterEverySampleRecordOfTheirLabelOnceEachInOrder) {
    ScratchFolder folder;
    // Two sample records give the label PB1-A (one written in lower case, one tagged XXX);
    // the store's catalogue is empty: whether a sample was selected plays no part.
    writeBytes("DATA.DAT", crlf({
                               "COL,PB,1,x",
                               "BLO,1,0,0,0,0,0,0,0",
                               "AMO,A,1,1,n,t,0,0,s,0,0",
                               "LAV,1,2,3,4",
                               "DIR 9,9 9 \"OLD\"",
                               "COL,pb,1,x",
                               "BLO,01x,0,0,0,0,0,0,0",
                               "AMO,a,1,1,n,XXX,0,0,s,0,0",
                               "AMO,B,1,1,n,t,0,0,s,0,0",
                           }));
    writeBytes(savedFitsFileName, fitRecord("PB1-A", "  10.0 -20.0   1.5", "1,2,CENTRO") +
                                      fitRecord("PB1-B", "  30.0  40.0   2.5", "3") +
                                      fitRecord("pb1-a", " 359.9  -0.1   0.0", "4"));
    merge(systemFileSystem());
    const std::string firstFit = "\"DIR\" 10,-20 1.5 \"1,2,CENTRO\"";
    const std::string secondFit = "\"DIR\" 359.9,-.1 0 \"4\"";
    EXPECT_EQ(readBytes("DATA.DAT"), crlf({
                                         "\"COL\" \"PB\" 1 \"x\"",
                                         "\"BLO\" \"1\" 0 0,00 0 0,0 0 ",
                                         "\"AMO\" \"A\" 1 1 \"n\" \"t\",0,0 \"s\",0,0",
                                         firstFit,
                                         secondFit,
                                         "\"LAV\" 1,2,3,4",
                                         "\"DIR\" 9 9 \"OLD\"",
                                         "\"COL\" \"pb\" 1 \"x\"",
                                         "\"BLO\" \"01x\" 0 0,00 0 0,0 0 ",
                                         "\"AMO\" \"a\" 1 1 \"n\" \"XXX\",0,0 \"s\",0,0",
                                         firstFit,
                                         secondFit,
                                         "\"AMO\" \"B\" 1 1 \"n\" \"t\",0,0 \"s\",0,0",
                                         "\"DIR\" 30,40 2.5 \"3\"",
                                     }));
}

// A fit that names its sample's ordinal and its data file goes after that one sample record
// (samples tagged XXX are not counted); one of another data file stays in TORVELIM.$$1 byte for
// byte; one without an ordinal goes after every sample record of its label.
TEST(Merge, FitsNamingTheirSampleGoOnlyAfterIt) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", crlf({
                               "COL,PB,1,x",
                               "BLO,1,0,0,0,0,0,0,0",
                               "AMO,A,1,1,n,t,0,0,s,0,0",
                               "AMO,a,1,1,n,XXX,0,0,s,0,0",
                               "AMO,A,1,1,n,t,0,0,s,0,0",
                               "AMO,B,1,1,n,t,0,0,s,0,0",
                           }));
    const std::string here = std::filesystem::canonical(folder.path() / "DATA.DAT").string();
    auto named = [](const std::string& label, const std::string& line, const std::string& steps,
                    int ordinal, const std::string& dataFile) {
        return "\"" + label + "\"" + line + "  \"" + steps + "\" " + std::to_string(ordinal) +
               " \"" + dataFile + "\"\r\n";
    };
    const std::string elsewhere = named("PB1-B", "  50.0  60.0   1.0", "9", 1, here + "X");
    writeBytes(savedFitsFileName, named("PB1-A", "  10.0  20.0   1.0", "1", 2, here) +
                                      fitRecord("PB1-A", "  30.0  40.0   2.0", "2") + elsewhere +
                                      named("PB1-B", "  70.0  80.0   3.0", "3", 1, here));
    const MergeOutcome outcome = merge(systemFileSystem());
    const std::string unnamed = "\"DIR\" 30,40 2 \"2\"";
    EXPECT_EQ(readBytes("DATA.DAT"), crlf({
                                         "\"COL\" \"PB\" 1 \"x\"",
                                         "\"BLO\" \"1\" 0 0,00 0 0,0 0 ",
                                         "\"AMO\" \"A\" 1 1 \"n\" \"t\",0,0 \"s\",0,0",
                                         unnamed,
                                         "\"AMO\" \"a\" 1 1 \"n\" \"XXX\",0,0 \"s\",0,0",
                                         unnamed,
                                         "\"AMO\" \"A\" 1 1 \"n\" \"t\",0,0 \"s\",0,0",
                                         "\"DIR\" 10,20 1 \"1\"",
                                         unnamed,
                                         "\"AMO\" \"B\" 1 1 \"n\" \"t\",0,0 \"s\",0,0",
                                         "\"DIR\" 70,80 3 \"3\"",
                                     }));
    EXPECT_EQ(readBytes(savedFitsFileName), elsewhere);
    EXPECT_EQ(outcome.fitsKeptForOtherDataFiles, 1);

    // Only fits of another data file: the data file is not touched at all.
    const std::string before = readBytes("DATA.DAT");
    const std::string kept = readBytes(savedFitsFileName);
    FaultyFileSystem files(systemFileSystem());
    merge(files);
    EXPECT_EQ(readBytes("DATA.DAT"), before);
    EXPECT_EQ(readBytes(savedFitsFileName), kept);
    EXPECT_EQ(files.count(FileOperation::write), 0);
    EXPECT_EQ(files.count(FileOperation::rename), 0);
}

// A hand-over left in TORVELIM.$$1 by a merge of another data file that did not finish: its mark
// and its fits stay together for that file, also when a sample here has their label.
TEST(Merge, HandOverOfAnotherDataFileStaysWithItsMark) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", workedExample);
    const std::string other = "\"*PLACED\" 1 \"/elsewhere/B.DAT\" \"1:2:3:4.5\"\r\n" +
                              fitRecord("PB12-3A", "   1.0   2.0   3.0", "1");
    writeBytes(savedFitsFileName, other + workedExampleFit);
    const MergeOutcome outcome = merge(systemFileSystem());
    EXPECT_EQ(readBytes("DATA.DAT"), workedExampleMerged);
    EXPECT_EQ(readBytes(savedFitsFileName), other);
    EXPECT_EQ(outcome.fitsKeptForOtherDataFiles, 1);
}

TEST(Merge, FitsOfLabelsNotInTheDataFileStayForALaterRun) {
    ScratchFolder folder;
    // The fits of OTHER1-X were saved while working on another data file of this folder.
    writeBytes("DATA.DAT", workedExample);
    const std::string otherFits = fitRecord("OTHER1-X", "  10.0 -20.0   1.5", "1,2") +
                                  fitRecord("OTHER1-X", " 200.0  30.0   4.5", "3,CENTRO");
    writeBytes(savedFitsFileName, fitRecord("OTHER1-X", "  10.0 -20.0   1.5", "1,2") +
                                      workedExampleFit +
                                      fitRecord("OTHER1-X", " 200.0  30.0   4.5", "3,CENTRO"));
    merge(systemFileSystem());
    EXPECT_EQ(readBytes("DATA.DAT"), workedExampleMerged);
    EXPECT_EQ(readBytes(savedFitsFileName), otherFits);
    EXPECT_TRUE(scratchFilesIn().empty());

    // A failure while the kept fits are written: the data file has the fit, TORVELIM.$$1 its
    // hand-over; the next run keeps the other fits and does not place the fit again.
    writeBytes("DATA.DAT", workedExample);
    writeBytes(savedFitsFileName, workedExampleFit + otherFits);
    FaultyFileSystem failing(systemFileSystem());
    failing.failOperation(FileOperation::rename, 3, EIO);
    EXPECT_THROW(merge(failing), FatalError);
    EXPECT_EQ(readBytes("DATA.DAT"), workedExampleMerged);
    EXPECT_EQ(readBytes(savedFitsFileName).rfind(otherFits + "\"*PLACED\" 1 ", 0), 0u);
    EXPECT_TRUE(scratchFilesIn().empty());
    merge(systemFileSystem());
    EXPECT_EQ(occurrences(readBytes("DATA.DAT"), "\"DIR\""), 1u);
    EXPECT_EQ(readBytes(savedFitsFileName), otherFits);

    // Kept byte for byte, also a record written by hand and one without its line end.
    writeBytes("DATA.DAT", workedExample);
    const std::string byHand = "\"other1-x\", 2.25, -3276.84, 1 ,\"A\"\r\n";
    writeBytes(savedFitsFileName, byHand + workedExampleFit + "\"OTHER1-X\" 1 2 3 \"B\"");
    merge(systemFileSystem());
    EXPECT_EQ(readBytes("DATA.DAT"), workedExampleMerged);
    EXPECT_EQ(readBytes(savedFitsFileName), byHand + "\"OTHER1-X\" 1 2 3 \"B\"\r\n");

    // The data file they belong to receives them.
    writeBytes("OTHER.DAT", crlf({"COL,OTHER,1,x", "BLO,1,0,0,0,0,0,0,0", "AMO,X,1,1,n,t,0,0,s,0,0",
                                  "LAV,1,2,3,4"}));
    writeBytes(savedFitsFileName, otherFits);
    merge(systemFileSystem(), "OTHER.DAT");
    EXPECT_NE(readBytes("OTHER.DAT")
                  .find("\"DIR\" 10,-20 1.5 \"1,2\"\r\n\"DIR\" 200,30 4.5 "
                        "\"3,CENTRO\"\r\n"),
              std::string::npos);
    EXPECT_FALSE(fileExists(savedFitsFileName));
}

TEST(Merge, SavedFitFileIsReadOnce) {
    ScratchFolder folder;
    std::string data;
    std::string fits;
    for (int sample = 1; sample <= 50; ++sample) {
        data += "AMO," + std::to_string(sample) + ",1,1,n,t,0,0,s,0,0\r\nLAV,1,2,3,4\r\n";
        fits += fitRecord("0-" + std::to_string(sample), "   1.0   2.0   3.0", "1");
    }
    writeBytes("DATA.DAT", data);
    writeBytes(savedFitsFileName, fits);
    FaultyFileSystem files(systemFileSystem());
    merge(files);
    // As many opens as for a single sample: the data file and the replacement once each,
    // TORVELIM.$$1 for its length, its fits and its bytes, and its hand-over; then the data
    // file and the replacement once more, read side by side by the check.
    EXPECT_EQ(files.count(FileOperation::open), 8);
    std::string merged = readBytes("DATA.DAT");
    for (int sample = 1; sample <= 50; ++sample)
        EXPECT_NE(merged.find("\"AMO\" \"" + std::to_string(sample) +
                              "\" 1 1 \"n\" \"t\",0,0 \"s\",0,0\r\n\"DIR\" 1,2 3 \"1\"\r\n"),
                  std::string::npos)
            << sample;
}

TEST(Merge, KeepsThePermissionBitsOfTheDataFile) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", workedExample);
    ASSERT_EQ(chmod("DATA.DAT", 0640), 0);
    writeBytes(savedFitsFileName, workedExampleFit);
    merge(systemFileSystem());
    struct stat status;
    ASSERT_EQ(stat("DATA.DAT", &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(readBytes("DATA.DAT"), workedExampleMerged);
}

TEST(Merge, DataFileInAnotherFolderIsReplacedThere) {
    ScratchFolder folder;
    std::filesystem::create_directory("data");
    writeBytes("data/DATA.DAT", workedExample);
    writeBytes(savedFitsFileName, workedExampleFit);
    FaultyFileSystem files(systemFileSystem());
    // The replacement is written in the data file's folder: a failure right after its
    // creation leaves it there to be seen... and removed.
    files.failOperation(FileOperation::write, 1);
    EXPECT_THROW(merge(files, "data/DATA.DAT"), FatalError);
    EXPECT_TRUE(scratchFilesIn("data").empty());
    merge(systemFileSystem(), "data/DATA.DAT");
    EXPECT_EQ(readBytes("data/DATA.DAT"), workedExampleMerged);
    EXPECT_TRUE(scratchFilesIn().empty());
    EXPECT_TRUE(scratchFilesIn("data").empty());
}

TEST(Merge, DataFileBehindASymbolicLinkGetsTheNewContent) {
    ScratchFolder folder;
    std::filesystem::create_directory("real");
    writeBytes("real/DATA.DAT", workedExample);
    std::filesystem::create_symlink("real/DATA.DAT", "DATA.DAT");
    writeBytes(savedFitsFileName, workedExampleFit);
    merge(systemFileSystem());
    EXPECT_TRUE(std::filesystem::is_symlink("DATA.DAT"));
    EXPECT_EQ(readBytes("real/DATA.DAT"), workedExampleMerged);
    EXPECT_TRUE(scratchFilesIn("real").empty());
}

// The caller hears once that the copying starts, before the fits are folded in, and not at all
// when there is nothing to fold in.
TEST(Merge, SaysOnceThatTheCopyingStarts) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", workedExample);
    writeBytes(savedFitsFileName, workedExampleFit);
    MergeRun run;
    run(systemFileSystem());
    EXPECT_EQ(run.copyingStarted, 1);
    writeBytes(savedFitsFileName, "");
    MergeRun nothing;
    nothing(systemFileSystem());
    EXPECT_EQ(nothing.copyingStarted, 0);
}

// The fault-injection runs: the merge of the worked example, with one chosen operation failing.
struct FaultCase {
    FileOperation kind;
    int ordinal;
};

struct Outcome {
    bool failed = false;
    std::string message;
};

Outcome mergeWithFault(const FaultCase& fault, FileError error = EIO) {
    FaultyFileSystem files(systemFileSystem());
    files.failOperation(fault.kind, fault.ordinal, error);
    Outcome outcome;
    try {
        merge(files);
    } catch (const FatalError& failure) {
        outcome.failed = true;
        outcome.message = failure.what();
    }
    EXPECT_TRUE(files.failed());
    return outcome;
}

// The fits as a hand-over leaves them in TORVELIM.$$1 just before the rename of the new data
// file: the mark of the data file, then the fits placed in it.
bool isHandOver(const std::string& fits, const std::string& placed) {
    const std::string mark =
        "\"*PLACED\" 1 \"" + std::filesystem::canonical("DATA.DAT").string() + "\" \"";
    const size_t markEnd = fits.find("\"\r\n");
    return fits.rfind(mark, 0) == 0 && markEnd != std::string::npos &&
           fits.substr(markEnd + 3) == placed;
}

// Every operation of a merge failing in turn, then a merge without failures: the data file is
// the merged one, with the fit exactly once, whichever side of the rename the failure fell.
TEST(MergeFailures, EveryFailingOperationThenTheNextRunPlacesTheFitOnce) {
    // Count the operations of a merge that succeeds.
    int counts[fileOperationKinds] = {};
    {
        ScratchFolder folder;
        writeBytes("DATA.DAT", workedExample);
        writeBytes(savedFitsFileName, workedExampleFit);
        FaultyFileSystem files(systemFileSystem());
        merge(files);
        for (int kind = 0; kind < fileOperationKinds; ++kind)
            counts[kind] = files.count(static_cast<FileOperation>(kind));
    }
    // Content and permissions of the data file, the hand-over; flushes of each file and folder.
    ASSERT_GE(counts[static_cast<int>(FileOperation::write)], 3);
    ASSERT_GE(counts[static_cast<int>(FileOperation::sync)], 5);
    ASSERT_EQ(counts[static_cast<int>(FileOperation::rename)], 2);
    ASSERT_EQ(counts[static_cast<int>(FileOperation::remove)], 1);  // TORVELIM.$$1

    int cases = 0, oldData = 0, newData = 0, handedOver = 0;
    for (int kind = 0; kind < fileOperationKinds; ++kind) {
        for (int ordinal = 1; ordinal <= counts[kind]; ++ordinal) {
            FaultCase fault{static_cast<FileOperation>(kind), ordinal};
            SCOPED_TRACE(std::string(fileOperationName(fault.kind)) + " #" +
                         std::to_string(ordinal));
            ScratchFolder folder;
            writeBytes("DATA.DAT", workedExample);
            writeBytes(savedFitsFileName, workedExampleFit);
            Outcome outcome = mergeWithFault(fault);
            ++cases;
            EXPECT_TRUE(outcome.failed);
            EXPECT_EQ(outcome.message.find('\n'), std::string::npos);
            EXPECT_TRUE(scratchFilesIn().empty());
            ASSERT_TRUE(fileExists(savedFitsFileName));
            const std::string data = readBytes("DATA.DAT");
            const std::string fits = readBytes(savedFitsFileName);
            if (data == workedExample) {
                ++oldData;
            } else {
                EXPECT_EQ(data, workedExampleMerged);
                ++newData;
            }
            // The fit as it was saved, or handed over to the data file with its mark.
            if (fits != workedExampleFit) {
                EXPECT_TRUE(isHandOver(fits, workedExampleFit)) << fits;
                ++handedOver;
            }
            merge(systemFileSystem());
            EXPECT_EQ(readBytes("DATA.DAT"), workedExampleMerged);
            EXPECT_FALSE(fileExists(savedFitsFileName));
        }
    }
    EXPECT_GE(cases, 15);
    // Failures on both sides of the rename, and some with the hand-over on disk.
    EXPECT_GT(oldData, 0);
    EXPECT_GT(newData, 0);
    EXPECT_GT(handedOver, newData);
}

// After the rename, the folder flush or the replacement of TORVELIM.$$1 fails: the next run
// finds the hand-over, sees that the fit is already in the data file, and does not write it again.
TEST(MergeFailures, FailureAfterTheRenameLeavesNoDuplicateForTheNextRun) {
    struct Case {
        const char* what;
        FaultCase fault;
        std::string message;
    };
    const std::string folderFlush =
        "Disk flush failed: folder of DATA.DAT (Input/output error); the data file holds the "
        "merged fits, the next run finishes with TORVELIM.$$1";
    for (const Case& test :
         {Case{"folder flush after the rename", {FileOperation::sync, 5}, folderFlush},
          Case{"removal of TORVELIM.$$1",
               {FileOperation::remove, 1},
               "File delete failed: TORVELIM.$$1 (Input/output error); the data file holds the "
               "merged fits, the next run finishes with TORVELIM.$$1"}}) {
        SCOPED_TRACE(test.what);
        ScratchFolder folder;
        writeBytes("DATA.DAT", workedExample);
        writeBytes(savedFitsFileName, workedExampleFit);
        Outcome outcome = mergeWithFault(test.fault);
        EXPECT_EQ(outcome.message, test.message);
        EXPECT_EQ(readBytes("DATA.DAT"), workedExampleMerged);
        EXPECT_TRUE(isHandOver(readBytes(savedFitsFileName), workedExampleFit));
        // The next run: nothing left to place, the data file is not touched again.
        FaultyFileSystem files(systemFileSystem());
        merge(files);
        EXPECT_EQ(readBytes("DATA.DAT"), workedExampleMerged);
        EXPECT_FALSE(fileExists(savedFitsFileName));
        EXPECT_EQ(files.count(FileOperation::rename), 0);
    }
}

TEST(MergeFailures, MessagesSayWhatFailed) {
    struct Case {
        FaultCase fault;
        FileError error;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{FileOperation::write, 1}, ENOSPC, "Disk full: TORVELIM.$$2-*"},
        {{FileOperation::open, 4}, EACCES, "File open failed: TORVELIM.$$2-* (Permission denied)"},
        {{FileOperation::sync, 1}, EIO, "Disk flush failed: TORVELIM.$$2-* (Input/output error)"},
        {{FileOperation::rename, 1},
         EIO,
         "File rename failed: TORVELIM.$$2-* to TORVELIM.$$1 (Input/output error)"},
    };
    for (const Case& test : cases) {
        ScratchFolder folder;
        writeBytes("DATA.DAT", workedExample);
        writeBytes(savedFitsFileName, workedExampleFit);
        Outcome outcome = mergeWithFault(test.fault, test.error);
        EXPECT_EQ(withScratchNamesPlain(outcome.message), test.message);
        EXPECT_EQ(readBytes("DATA.DAT"), workedExample);
        EXPECT_EQ(readBytes(savedFitsFileName), workedExampleFit);
        EXPECT_TRUE(scratchFilesIn().empty());
    }
    // The rename of the data file itself: the fit is handed over but not in the data file.
    ScratchFolder folder;
    writeBytes("DATA.DAT", workedExample);
    writeBytes(savedFitsFileName, workedExampleFit);
    Outcome outcome = mergeWithFault({FileOperation::rename, 2});
    EXPECT_EQ(withScratchNamesPlain(outcome.message),
              "File rename failed: TORVELIM.$$2-* to DATA.DAT (Input/output error); the next run "
              "places the fits again");
    EXPECT_EQ(readBytes("DATA.DAT"), workedExample);
    EXPECT_TRUE(isHandOver(readBytes(savedFitsFileName), workedExampleFit));
}

// The real file system with a hook after chosen operations, where another program saves the
// data file while the merge runs.
class EditedDuringMerge : public testing::ForwardingFileSystem {
  public:
    // After the operation `after` ("permissions of TORVELIM.$$2-*", the replacement of the data
    // file, or "rename to TORVELIM.$$1", the hand-over) the data file gets the next of
    // `versions`; the last one stays once they are used up.
    EditedDuringMerge(std::string after, std::vector<std::string> versions, bool repeat)
        : after_(std::move(after)), versions_(std::move(versions)), repeat_(repeat) {}
    FileError rename(const std::string& from, const std::string& to) override {
        FileError error = inner_.rename(from, to);
        happened("rename to " + to);
        return error;
    }
    FileError copyPermissions(const std::string& from, const std::string& to) override {
        FileError error = inner_.copyPermissions(from, to);
        happened("permissions of " + withScratchNamesPlain(to));
        return error;
    }
    int edits = 0;

  private:
    void happened(const std::string& operation) {
        if (operation != after_ || (!repeat_ && edits > 0)) return;
        writeBytes("DATA.DAT", versions_[std::min<size_t>(edits, versions_.size() - 1)]);
        ++edits;
    }
    std::string after_;
    std::vector<std::string> versions_;
    bool repeat_;
};

// The worked example saved by an editor with one more step.
std::string editedExample(const std::string& step) {
    std::string edited = workedExample;
    edited.insert(edited.find("FIM"), step + "\r\n");
    return edited;
}

std::string editedExampleMerged(const std::string& step) {
    std::string merged = workedExampleMerged;
    merged.insert(merged.find("\"FIM\""), "\"LAV\" " + step.substr(4) + "\r\n");
    return merged;
}

// Another program saves the data file between the merge's write of the new content and its
// rename: the merge starts over on the saved file, so that the save is not lost.
TEST(MergeFailures, DataFileSavedDuringTheMergeIsMergedAgain) {
    const std::string step = "LAV, 20, 9.1, 38.0, 1.5";
    for (const char* after : {"permissions of TORVELIM.$$2-*", "rename to TORVELIM.$$1"}) {
        SCOPED_TRACE(after);
        ScratchFolder folder;
        writeBytes("DATA.DAT", workedExample);
        writeBytes(savedFitsFileName, workedExampleFit);
        EditedDuringMerge files(after, {editedExample(step)}, false);
        merge(files);
        EXPECT_EQ(files.edits, 1);
        EXPECT_EQ(readBytes("DATA.DAT"), editedExampleMerged(step));
        EXPECT_FALSE(fileExists(savedFitsFileName));
        EXPECT_TRUE(scratchFilesIn().empty());
    }
}

// A data file saved again at every attempt: after three the merge gives up with one line; the
// data file is the last save and TORVELIM.$$1 keeps the fit as it was.
TEST(MergeFailures, DataFileThatKeepsChangingStopsTheMerge) {
    // After the new content is written (once per attempt), or after TORVELIM.$$1 is replaced
    // (by the hand-over and again when it is put back: twice per attempt).
    struct Case {
        const char* after;
        int edits;
        size_t lastVersion;
    };
    for (const Case& test :
         {Case{"permissions of TORVELIM.$$2-*", 3, 2}, Case{"rename to TORVELIM.$$1", 6, 3}}) {
        const char* after = test.after;
        SCOPED_TRACE(after);
        ScratchFolder folder;
        writeBytes("DATA.DAT", workedExample);
        writeBytes(savedFitsFileName, workedExampleFit);
        std::vector<std::string> versions;
        for (int k = 1; k <= 4; ++k)
            versions.push_back(editedExample("LAV, " + std::to_string(k) + "0, 1, 2, 3"));
        EditedDuringMerge files(after, versions, true);
        try {
            merge(files);
            FAIL() << "no failure";
        } catch (const FatalError& error) {
            EXPECT_STREQ(error.what(),
                         "Data file changed during the merge: DATA.DAT (tried 3 times; it and "
                         "TORVELIM.$$1 are as they were)");
        }
        EXPECT_EQ(files.edits, test.edits);
        EXPECT_EQ(readBytes("DATA.DAT"), versions[test.lastVersion]);
        EXPECT_EQ(readBytes(savedFitsFileName), workedExampleFit);
        EXPECT_TRUE(scratchFilesIn().empty());
    }
}

// The merge in a child process that runs as an ordinary user when the tests run as root (who
// may write anywhere): its exit status says how it ended, 0 normal, 1 fatal with the message
// in `message`, 2 anything else.
int mergeAsOrdinaryUser(const std::string& dataFileName, std::string& message) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        int code = 0;
        try {
            merge(systemFileSystem(), dataFileName);
        } catch (const FatalError& error) {
            std::string text = error.what();
            if (write(pipeEnds[1], text.data(), text.size()) < 0) _exit(3);
            code = 1;
        } catch (...) {
            code = 2;
        }
        _exit(code);
    }
    close(pipeEnds[1]);
    char buffer[512];
    ssize_t count;
    while ((count = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        message.append(buffer, static_cast<size_t>(count));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MergeFailures, FolderWithoutWritePermission) {
    ScratchFolder folder;
    ASSERT_EQ(chmod(".", 0777), 0);  // the ordinary user needs to reach the files
    std::filesystem::create_directory("locked");
    writeBytes("locked/DATA.DAT", workedExample);
    writeBytes(savedFitsFileName, workedExampleFit);
    ASSERT_EQ(chmod(savedFitsFileName, 0666), 0);
    ASSERT_EQ(chmod("locked", 0555), 0);
    std::string message;
    EXPECT_EQ(mergeAsOrdinaryUser("locked/DATA.DAT", message), 1);
    EXPECT_EQ(withScratchNamesPlain(message),
              "File open failed: locked/TORVELIM.$$2-* (Permission denied)");
    chmod("locked", 0755);
    EXPECT_EQ(readBytes("locked/DATA.DAT"), workedExample);
    EXPECT_EQ(readBytes(savedFitsFileName), workedExampleFit);
    EXPECT_TRUE(scratchFilesIn("locked").empty());
}

TEST(MergeFailures, ValuesBeyondTenthsStopBeforeAnythingIsReplaced) {
    struct Case {
        std::string data;
        std::string fits;
        std::string messageStart;
    };
    const std::string sample = "AMO,3A,1,1,n,t,0,0,s,0,0\r\n";
    const std::vector<Case> cases = {
        {sample, "\"0-3A\" 1 2 4000 \"1\"\r\n", "Overflow: TORVELIM.$$1, record 1"},
        {sample, fitRecord("0-3A", "   1.0   2.0   3.0", "1") + "\"X\" -3276.95 0 0 \"1\"\r\n",
         "Overflow: TORVELIM.$$1, record 2"},
        {"COL,a,1,b\r\nSIT,1,1,1,1,1,1,1,1,1,1,3276.7,-3276.9\r\n", "",
         "Overflow: DATA.DAT, record 2"},
        {sample + "BLO,1,1,1,1,1,1e300,1,1\r\n", "", "Overflow: DATA.DAT, record 2"},
        {"BLO,1E39,1,1,1,1,1,1,1\r\n" + sample, "", "Overflow: DATA.DAT, record 2"},
    };
    for (const Case& test : cases) {
        ScratchFolder folder;
        writeBytes("DATA.DAT", test.data);
        std::string fits =
            test.fits.empty() ? fitRecord("0-3A", "   1.0   2.0   3.0", "1") : test.fits;
        writeBytes(savedFitsFileName, fits);
        try {
            merge(systemFileSystem());
            ADD_FAILURE() << "no failure for " << test.messageStart;
        } catch (const FatalError& error) {
            EXPECT_EQ(std::string(error.what()).rfind(test.messageStart, 0), 0u) << error.what();
        }
        EXPECT_EQ(readBytes("DATA.DAT"), test.data);
        EXPECT_EQ(readBytes(savedFitsFileName), fits);
        EXPECT_TRUE(scratchFilesIn().empty());
    }
}

// A field written in single precision that does not fit one names the file and the record.
TEST(MergeFailures, ValuesBeyondSinglePrecisionNameTheFileAndTheRecord) {
    struct Case {
        std::string data;
        std::string message;
    };
    const std::string sample = "AMO,3A,1,1,n,t,0,0,s,0,0\r\n";
    const std::vector<Case> cases = {
        {"COL,a,1,b\r\nSIT,1,1D+308,1,1,1,1,1,1,1,1,1,1\r\n" + sample,
         "Overflow: DATA.DAT, record 2 (1D+308 does not fit single precision)"},
        {"COL,a,-5e38,b\r\n" + sample,
         "Overflow: DATA.DAT, record 1 (-5D+38 does not fit single precision)"},
        {sample + "AMO,4A,1,7e38,n,t,0,0,s,0,0\r\n",
         "Overflow: DATA.DAT, record 2 (7D+38 does not fit single precision)"},
        {"BLO,1,1,4e38,1,1,1,1,1\r\n" + sample,
         "Overflow: DATA.DAT, record 1 (4D+38 does not fit single precision)"},
    };
    for (const Case& test : cases) {
        ScratchFolder folder;
        writeBytes("DATA.DAT", test.data);
        const std::string fits = fitRecord("0-3A", "   1.0   2.0   3.0", "1");
        writeBytes(savedFitsFileName, fits);
        try {
            merge(systemFileSystem());
            ADD_FAILURE() << "no failure for " << test.message;
        } catch (const FatalError& error) {
            EXPECT_EQ(std::string(error.what()), test.message);
        }
        EXPECT_EQ(readBytes("DATA.DAT"), test.data);
        EXPECT_EQ(readBytes(savedFitsFileName), fits);
        EXPECT_TRUE(scratchFilesIn().empty());
    }
}

TEST(Merge, BlockNameBeyondSinglePrecisionWithoutASampleBehindIt) {
    ScratchFolder folder;
    writeBytes("DATA.DAT",
               "BLO,1E39,1,1,1,1,1,1,1\r\nBLO,7,1,1,1,1,1,1,1\r\n"
               "AMO,3A,1,1,n,t,0,0,s,0,0\r\n");
    writeBytes(savedFitsFileName, fitRecord("7-3A", "   1.0   2.0   3.0", "1"));
    merge(systemFileSystem());
    EXPECT_EQ(readBytes("DATA.DAT"),
              crlf({"\"BLO\" \"1E39\" 1 1,01 1 1,1 1 ", "\"BLO\" \"7\" 1 1,01 1 1,1 1 ",
                    "\"AMO\" \"3A\" 1 1 \"n\" \"t\",0,0 \"s\",0,0", "\"DIR\" 1,2 3 \"1\""}));
}

TEST(Merge, TenthsAtTheEdgesOfTheirRange) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", "AMO,3A,1,1,n,t,0,0,s,0,0\r\n");
    writeBytes(savedFitsFileName, "\"0-3A\" 3276.74 -3276.84 -2.25 \"1\"\r\n");
    merge(systemFileSystem());
    EXPECT_EQ(readBytes("DATA.DAT"), crlf({"\"AMO\" \"3A\" 1 1 \"n\" \"t\",0,0 \"s\",0,0",
                                           "\"DIR\" 3276.7,-3276.8-2.2 \"1\""}));
}

TEST(Merge, SiteValuesRoundToTenthsInTheirOwnPrecision) {
    ScratchFolder folder;
    // 1.15 read as a single is 1.14999998: widened to a double, 10 v would be 11.4999998 and
    // give 1.1; in single precision 10 v is 11.5, a tie that goes to the even 12, as for the
    // double. 0.35 as a double makes 10 v = 3.5 exactly, and goes to 4.
    writeBytes("DATA.DAT",
               "SIT,5,15,3,87, -23,30,15, -46,10,5, 1.15, 1.15\r\n"
               "SIT,5,15,3,87, -23,30,15, -46,10,5, 0.35, 0.25\r\n");
    writeBytes(savedFitsFileName, workedExampleFit);
    merge(systemFileSystem());
    EXPECT_EQ(readBytes("DATA.DAT"), crlf({"\"SIT\" 5 15,3,87 -23,30,15 -46,10,5 1.2,1.2",
                                           "\"SIT\" 5 15,3,87 -23,30,15 -46,10,5 .4,.2"}));
}

// Many samples whose lengths, volumes and tag values are many different one-decimal numbers,
// far more than the merge keeps texts for, met again and again in a scrambled order: every
// sample record gets the texts of its own values, written out here by hand's rules (the tenths
// as printf writes them, a whole number without its ".0", a fraction without its "0"; the
// length to 16 digits).
TEST(Merge, SampleRecordsOfManyDifferentValuesEachGetTheirOwnTexts) {
    ScratchFolder folder;
    auto text = [](int tenths) {
        char written[32];
        std::snprintf(written, sizeof written, "%d.%d", tenths / 10, tenths % 10);
        std::string shown = written;
        if (shown.size() > 2 && shown.compare(shown.size() - 2, 2, ".0") == 0)
            shown.resize(shown.size() - 2);
        if (shown.compare(0, 2, "0.") == 0) shown.erase(0, 1);
        return shown;
    };
    // The length is kept to 16 digits, as printf's %.16g gives them.
    auto text16 = [](int tenths) {
        char written[32];
        std::snprintf(written, sizeof written, "%.16g", tenths / 10.0);
        std::string shown = written;
        if (shown.compare(0, 2, "0.") == 0) shown.erase(0, 1);
        return shown;
    };
    std::string data = "COL, PB, 1, Serra\r\nBLO, 12, 1, 14, 5, 30, 2.4, 4.7, 1\r\n";
    std::vector<std::string> expected;
    for (int sample = 0; sample < 12000; ++sample) {
        // Values 0.0 to 1999.9 in an order that comes back to earlier ones.
        const int a = (sample * 7919) % 20000, b = (sample * 104729 + 13) % 20000;
        const int c = (sample * 31) % 3600, d = (sample * 17 + 5) % 900;
        data += "AMO, " + std::to_string(sample) + "A, " + text(a) + ", " + text(b) + ", N, B, " +
                text(c) + ", " + text(d) + ", C, " + text(d) + ", " + text(c) +
                "\r\nLAV, NRM, 12.5, 45.1, 3.5\r\nFIM, 0\r\n";
        expected.push_back("\"AMO\" \"" + std::to_string(sample) + "A\" " + text16(a) + " " +
                           text(b) + " \"N\" \"B\"," + text(c) + "," + text(d) + " \"C\"," +
                           text(d) + "," + text(c) + "\r\n");
    }
    writeBytes("DATA.DAT", data);
    writeBytes(savedFitsFileName, fitRecord("PB12-0A", "  12.5 -45.6   3.2", "NRM"));
    merge(systemFileSystem());
    const std::string merged = readBytes("DATA.DAT");
    std::size_t at = 0;
    for (const std::string& line : expected) {
        at = merged.find("\"AMO\" ", at);
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(merged.substr(at, line.size()), line);
        at += line.size();
    }
}

}  // namespace
}  // namespace torvelim
