// The merge keeps every record: free-text lines, open quotes, negative block values, quotes in
// unquoted texts and block minutes of any value survive the rewrite; and the check of the
// rewrite refuses, before anything is replaced, a new content that lost or changed a record.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "datafile/merge.h"
#include "datafile/run_locks.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::crlf;
using testing::fileExists;
using testing::readBytes;
using testing::scratchFilesIn;
using testing::ScratchFolder;
using testing::sourceDir;
using testing::writeBytes;

// Each call gets its own RunLocks and a callback that does nothing, so no test carries lock state
// over from an earlier merge. A refusal leaves this helper as the FatalError that mergeResults
// throws, and the tests catch it themselves.
void merge(FileSystem& files, const std::string& dataFileName = "DATA.DAT") {
    RunLocks locks;
    mergeResults(files, dataFileName, locks, [] {});
}

// The record that G writes for a fit of PB12-3A.
const std::string fitOf3A = "\"PB12-3A\"  12.5 -45.6   3.2  \"NRM,10\"\r\n";
// The direction record that the merge makes from fitOf3A: the name is dropped, because the
// record's place behind its sample line gives it, and a comma joins the first two numbers. Unlike
// fitOf3A it has no line end, so it can stand as one line in a list given to crlf() or be searched
// for in a merged file.
const std::string dirOf3A = "\"DIR\" 12.5,-45.6 3.2 \"NRM,10\"";

// Lines are listed without their ends. crlf() puts CR LF behind every one of them, the last
// included, so a comparison with the merged file also covers the line ends.
struct KeptCase {
    const char* what;
    std::vector<std::string> input;
    std::vector<std::string> output;  // written out by hand
    // The failure of the checked catalogue on the output, "" when it reads back.
    std::string catalogueFailure = "";
};

// Each file, merged with the fit of PB12-3A, keeps every record and reads back by the checked
// catalogue with the sample in its place.
TEST(MergeKeepsRecords, EveryRecordSurvives) {
    // The expected lines follow a few rules. Keywords come out as three capitals in quotes,
    // followed by a blank. For LAV and FIM the first comma is taken away and the rest is copied,
    // so "LAV, NRM" gets two blanks and a bare FIM ends in one. Block minutes from 0 to 59 get two
    // digits (5 becomes 05), and the last two block lengths go to tenths (2.44,4.66 becomes
    // 2.4,4.7). The fit stands directly behind its AMO line, before the sample's steps.
    const std::vector<KeptCase> cases = {
        {"a free-text line is copied whole",
         {"COL, PB, 1, Serra", "Observacao amostra quebrada no transporte",
          "BLO, 12, 1, 14, 5, "
          "30, 2.44, 4.66, 1",
          "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0", "LAV, NRM, 12.5, 45.1, 3.5", "FIM, 0"},
         {"\"COL\" \"PB\" 1 \"Serra\"", "Observacao amostra quebrada no transporte",
          "\"BLO\" \"12\" 1 14,05 30 2.4,4.7 1 ",
          "\"AMO\" \"3A\" 2.2 10.8 \"N\" \"B\",0,0 \"C\",0,0", dirOf3A,
          "\"LAV\"  NRM, 12.5, 45.1, 3.5", "\"FIM\"  0"}},
        {"a quote left open ends at the line end and its line is copied whole",
         {"COL, PB, 1, Serra", "\"Nota sem fim, 1, 2", "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
          "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0", "LAV, NRM, 12.5, 45.1, 3.5",
          "LAV, 10, 10.1, 40.2, 2.5", "FIM, 0", "\"", "AMO, 3B, 2.2, 10.8, N, B, 0, 0, C, 0, 0",
          "LAV, NRM, 1, 2, 3", "FIM"},
         {"\"COL\" \"PB\" 1 \"Serra\"", "\"Nota sem fim, 1, 2",
          "\"BLO\" \"12\" 1 14,05 30 2.4,4.7 1 ",
          "\"AMO\" \"3A\" 2.2 10.8 \"N\" \"B\",0,0 \"C\",0,0", dirOf3A,
          "\"LAV\"  NRM, 12.5, 45.1, 3.5", "\"LAV\"  10, 10.1, 40.2, 2.5", "\"FIM\"  0", "\"",
          "\"AMO\" \"3B\" 2.2 10.8 \"N\" \"B\",0,0 \"C\",0,0", "\"LAV\"  NRM, 1, 2, 3", "\"FIM\" "},
         "Record does not fit its kind: DATA.DAT, record 2 (NOT): the keyword opens a quote that "
         "does not close on its line"},
        {"a rest of the line that starts with an empty field keeps it",
         {"COL, PB, 1, x", "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
          "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0", "FIM,, 0", "DIR ,x"},
         {"\"COL\" \"PB\" 1 \"x\"", "\"BLO\" \"12\" 1 14,05 30 2.4,4.7 1 ",
          "\"AMO\" \"3A\" 2.2 10.8 \"N\" \"B\",0,0 \"C\",0,0", dirOf3A, "\"FIM\",, 0",
          "\"DIR\" x"}},
        {"negative block values keep a blank in front",
         {"COL, PB, 1, Serra", "BLO, 12, 1, 14, 44, -21.5, 2.44, 4.66, -1",
          "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0", "FIM"},
         {"\"COL\" \"PB\" 1 \"Serra\"", "\"BLO\" \"12\" 1 14,44 -21.5 2.4,4.7 -1 ",
          "\"AMO\" \"3A\" 2.2 10.8 \"N\" \"B\",0,0 \"C\",0,0", dirOf3A, "\"FIM\" "}},
        {"texts holding a quote are written bare, ended by a comma",
         {"COL, PB, 1, Serra \"velha\"", "BLO, 1\"2, 1, 14, 5, 30, 2.44, 4.66, 1",
          "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
          "AMO, 3A, 2.2, 10.8, 5\" core, B\", 0, 0, C\", 0, 0", "FIM"},
         {"\"COL\" \"PB\" 1 Serra \"velha\"", "\"BLO\" 1\"2, 1 14,05 30 2.4,4.7 1 ",
          "\"BLO\" \"12\" 1 14,05 30 2.4,4.7 1 ",
          "\"AMO\" \"3A\" 2.2 10.8 5\" core, B\",0,0 C\",0,0", dirOf3A, "\"FIM\" "}},
        {"a collection name holding a quote",
         {"COL, P\"B, 1, x", "COL, PB, 1, x", "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
          "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0"},
         {"\"COL\" P\"B, 1 \"x\"", "\"COL\" \"PB\" 1 \"x\"", "\"BLO\" \"12\" 1 14,05 30 2.4,4.7 1 ",
          "\"AMO\" \"3A\" 2.2 10.8 \"N\" \"B\",0,0 \"C\",0,0", dirOf3A}},
        {"block minutes outside 0 to 59 or not whole are written as they are",
         {"BLO, 12, 1, 14, -5, 30, 2.44, 4.66, 1", "BLO, 12, 1, 14, 150, 30, 2.44, 4.66, 1",
          "BLO, 12, 1, 14, 5.5, 30, 2.44, 4.66, 1", "BLO, 12, 1, 14, 59, 30, 2.44, 4.66, 1",
          "BLO, 12, 1, 14, 0, 30, 2.44, 4.66, 1", "COL, PB, 1, x",
          "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0"},
         {"\"BLO\" \"12\" 1 14,-5 30 2.4,4.7 1 ", "\"BLO\" \"12\" 1 14,150 30 2.4,4.7 1 ",
          "\"BLO\" \"12\" 1 14,5.5 30 2.4,4.7 1 ", "\"BLO\" \"12\" 1 14,59 30 2.4,4.7 1 ",
          "\"BLO\" \"12\" 1 14,00 30 2.4,4.7 1 ", "\"COL\" \"PB\" 1 \"x\"",
          "\"AMO\" \"3A\" 2.2 10.8 \"N\" \"B\",0,0 \"C\",0,0", dirOf3A}},
    };
    // The name PB12-3A is put together from the COL, BLO and AMO records in front of the sample,
    // so every case needs these three with PB, 12 and 3A for the fit to find its place. Where
    // several COL or BLO records precede the sample, the last of each counts, and in the minutes
    // case COL even stands behind the blocks.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        writeBytes("DATA.DAT", crlf(c.input));
        writeBytes(savedFitsFileName, fitOf3A);
        // An ASSERT that fails ends the whole test, so a refusal in one case also stops the cases
        // behind it. The EXPECT checks below only record a failure and go on.
        ASSERT_NO_THROW(merge(systemFileSystem()));
        EXPECT_EQ(readBytes("DATA.DAT"), crlf(c.output));
        // The saved fits are used up by a merge that succeeds. If the file stayed, the next merge
        // would insert the same fits again.
        EXPECT_FALSE(fileExists(savedFitsFileName));
        // The merge and the checked catalogue differ in strictness: the merge copies a line with
        // an open quote whole and succeeds, while the catalogue refuses the same line. Such a case
        // therefore checks the merged bytes first and then the exact refusal, here for record 2,
        // the first of the two lines with an open quote.
        if (!c.catalogueFailure.empty()) {
            try {
                buildCatalogue(systemFileSystem(), "DATA.DAT");
                ADD_FAILURE() << "no failure";
            } catch (const FatalError& error) {
                EXPECT_EQ(std::string(error.what()), c.catalogueFailure);
            }
            continue;
        }
        SampleCatalogue catalogue = buildCatalogue(systemFileSystem(), "DATA.DAT");
        bool found = false;
        // Only the presence of the label is checked, since some cases hold a second sample or
        // other blocks and the place in the catalogue is not the point here.
        for (const SampleEntry& entry : catalogue.entries) found |= entry.label == "PB12-3A";
        EXPECT_TRUE(found);
    }
}

// The merge reads the data file in pieces of 256 KiB: steps and end records are rewritten
// the same wherever a piece ends, in front of one, inside it or right behind its CR.
TEST(MergeKeepsRecords, StepsAcrossTheEndOfTheReadersPiece) {
    using namespace std::string_literals;
    // This has to equal the size of the pieces in which the merge reads. With another value the
    // test would still pass, but the records would no longer stand at the end of a piece.
    const std::size_t piece = 256 * 1024;
    const std::vector<std::string> head = {"COL, PB, 1, Serra",
                                           "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
                                           "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0"};
    const std::vector<std::string> headWritten = {
        "\"COL\" \"PB\" 1 \"Serra\"", "\"BLO\" \"12\" 1 14,05 30 2.4,4.7 1 ",
        "\"AMO\" \"3A\" 2.2 10.8 \"N\" \"B\",0,0 \"C\",0,0", dirOf3A};
    // Each record and its rewrite, written out by hand.
    const std::vector<std::pair<std::string, std::string>> records = {
        {"LAV, 10, 1.5, 2.5, 3.5", "\"LAV\"  10, 1.5, 2.5, 3.5"},
        {"\"LAV\" \"0\",345.2,35.1,1.0000E-03", "\"LAV\" \"0\",345.2,35.1,1.0000E-03"},
        {"Lav,20, 1, 2, 3", "\"LAV\" 20, 1, 2, 3"},
        {"LAV,,20, 1, 2", "\"LAV\",,20, 1, 2"},
        {"LAV, 3\n0, 1, 2, 3", "\"LAV\"  3\n0, 1, 2, 3"},
        {"LAV, 4\0"s
         "0, 1, 2, 3",
         "\"LAV\"  40, 1, 2, 3"},
        {"\"DIR\" 1,2 3 \"NRM\"", "\"DIR\" 1,2 3 \"NRM\""},
        {"FIM", "\"FIM\" "},
        {"fim , 0", "\"FIM\"  0"},
    };
    // The bytes that one round of the records takes in the input, with 2 for each CR LF: 24 + 33 +
    // 17 + 15 + 19 + 19 + 19 + 5 + 9 = 160. The record with a NUL counts in full because the s
    // suffix makes it a std::string of known length instead of text that ends at the NUL. The
    // rewrite drops that NUL, so the step reads 40, but keeps the lone line feed inside the step
    // before it.
    std::size_t cycle = 0;
    for (const auto& record : records) cycle += record.first.size() + 2;
    // Every shift from 0 to 159 moves the records by one more byte, so over the whole loop each
    // byte of the round, CR and LF included, comes to stand at the end of the first piece.
    for (std::size_t shift = 0; shift < cycle; ++shift) {
        SCOPED_TRACE(shift);
        ScratchFolder folder;
        std::vector<std::string> input = head, output = headWritten;
        // A free-text line, copied whole, shifts the records against the end of the piece.
        input.push_back("Nota " + std::string(shift, 'x'));
        // The shifting line is the same in both files. It stands behind the sample, so in the
        // output the inserted direction record comes before it.
        output.push_back(input.back());
        // Whole rounds are added until the input reaches at least one round past the first piece.
        // With shift 0 the lines so far take 105 bytes, and 1639 rounds of 160 make 262345, which
        // is 201 bytes beyond the piece of 262144. The size is that of the input, because it is
        // the old file whose piece ends are being tried.
        for (std::size_t size = crlf(input).size(); size < piece + cycle; size += cycle) {
            for (const auto& [record, written] : records) {
                input.push_back(record);
                output.push_back(written);
            }
        }
        writeBytes("DATA.DAT", crlf(input));
        writeBytes(savedFitsFileName, fitOf3A);
        ASSERT_NO_THROW(merge(systemFileSystem()));
        // ASSERT rather than EXPECT: the files are over 256 KiB, and a fault that showed at many
        // shifts would print the comparison again for each.
        ASSERT_EQ(readBytes("DATA.DAT"), crlf(output));
    }
}

// Fits inserted behind sample records are read back wherever the end of a piece falls: in
// front of a sample record, inside it, or inside the lines inserted behind it.
TEST(MergeKeepsRecords, SamplesAndFitsAcrossTheEndOfTheReadersPiece) {
    const std::size_t piece = 256 * 1024;
    // One sample with its fit takes 112 bytes in the new file once the sample number has four
    // digits: 44 for AMO, 31 for DIR, 29 for LAV and 8 for FIM. Shifts from 0 to 117 in steps of 3
    // run through that whole length, so the end of a piece falls in each of the four lines in
    // turn.
    for (std::size_t shift = 0; shift < 120; shift += 3) {
        SCOPED_TRACE(shift);
        ScratchFolder folder;
        std::vector<std::string> input = {"COL, PB, 1, Serra",
                                          "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
                                          "Nota " + std::string(shift, 'x')};
        std::vector<std::string> output = {"\"COL\" \"PB\" 1 \"Serra\"",
                                           "\"BLO\" \"12\" 1 14,05 30 2.4,4.7 1 ", input.back()};
        std::string fits;
        std::size_t size = 0;
        // Two pieces and more: the piece read second fills the whole buffer.
        for (int sample = 1; size < 2 * piece + 200; ++sample) {
            // The running number keeps the names apart, so each fit belongs to exactly one sample
            // and a fit put behind the wrong one would show in the comparison.
            const std::string name = std::to_string(sample) + "A";
            input.push_back("AMO, " + name + ", 2.2, 10.8, N, B, 0, 0, C, 0, 0");
            input.push_back("LAV, NRM, 12.5, 45.1, 3.5");
            input.push_back("FIM");
            output.push_back("\"AMO\" \"" + name + "\" 2.2 10.8 \"N\" \"B\",0,0 \"C\",0,0");
            output.push_back(dirOf3A);
            output.push_back("\"LAV\"  NRM, 12.5, 45.1, 3.5");
            output.push_back("\"FIM\" ");
            // Every sample gets a fit, so the new file grows by a direction record per sample and
            // its piece ends drift away from those of the old file. A check that reads both side
            // by side has to cope with the two ends falling in different records.
            fits += "\"PB12-" + name + "\"  12.5 -45.6   3.2  \"NRM,10\"\r\n";
            size += input[input.size() - 3].size() + 27 + 5 + 6;  // of the smaller file
        }
        writeBytes("DATA.DAT", crlf(input));
        writeBytes(savedFitsFileName, fits);
        ASSERT_NO_THROW(merge(systemFileSystem()));
        ASSERT_EQ(readBytes("DATA.DAT"), crlf(output));
        EXPECT_FALSE(fileExists(savedFitsFileName));
    }
}

// Merged again without a fit for it, a rewritten file stays as it is.
TEST(MergeKeepsRecords, SecondMergeChangesNothing) {
    // The text is already in the form the merge writes, including the cases that are easy to
    // change twice: a bare text with quotes, minutes of 150, negative values behind a blank, and a
    // direction record inserted earlier, which has to stay single.
    ScratchFolder folder;
    const std::string merged =
        crlf({"\"COL\" \"PB\" 1 Serra \"velha\"", "Observacao amostra quebrada no transporte",
              "\"BLO\" \"12\" 1 14,150 -21.5 2.4,4.7 -1 ",
              "\"AMO\" \"3A\" 2.2 10.8 5\" core, \"B\",0,0 \"C\",0,0", dirOf3A,
              "\"LAV\" NRM, 12.5, 45.1, 3.5", "\"FIM\" 0"});
    writeBytes("DATA.DAT", merged);
    // A fit for a sample that the data file does not have. It gives the merge something to work
    // on, so the data file is rewritten or left for a reason other than an empty list of fits, and
    // nothing may be inserted.
    writeBytes(savedFitsFileName, "\"XX1-1\"   1.0   2.0   3.0  \"A\"\r\n");
    merge(systemFileSystem());
    EXPECT_EQ(readBytes("DATA.DAT"), merged);
}

// The examples file merges with fits for several of its samples and reads back with the same
// catalogue.
TEST(MergeKeepsRecords, DemoFile) {
    ScratchFolder folder;
    const std::string demo = readBytes(sourceDir() / "examples" / "DEMO.DAT");
    writeBytes("DEMO.DAT", demo);
    const SampleCatalogue before = buildCatalogue(systemFileSystem(), "DEMO.DAT");
    // More than three samples make the indices 1, 2 and sampleCount() below three different ones,
    // the last not next to the second. ASSERT is needed because entry() would otherwise be asked
    // for samples that are not there.
    ASSERT_GT(before.sampleCount(), 3);
    std::string fits;
    // entry() counts from 1, so the last sample has the index sampleCount().
    for (int index : {1, 2, before.sampleCount()})
        fits += "\"" + before.entry(index).label + "\"  12.5 -45.6   3.2  \"NRM,10\"\r\n";
    writeBytes(savedFitsFileName, fits);
    merge(systemFileSystem(), "DEMO.DAT");
    EXPECT_FALSE(fileExists(savedFitsFileName));
    const SampleCatalogue after = buildCatalogue(systemFileSystem(), "DEMO.DAT");
    ASSERT_EQ(after.sampleCount(), before.sampleCount());
    // Same count and same labels in the same order: the inserted records must neither add a sample
    // nor move one.
    for (int index = 1; index <= before.sampleCount(); ++index)
        EXPECT_EQ(after.entry(index).label, before.entry(index).label);
}

// The fixtures of hostile bytes that the checked catalogue accepts merge a fit for every one
// of their samples without a refusal, and read back with the same catalogue.
TEST(MergeKeepsRecords, FixturesThatFitTheirKinds) {
    for (const char* name :
         {"nul_bytes.dat", "ctrl_z_after_records.dat", "no_final_line_end.dat", "lone_cr.dat"}) {
        SCOPED_TRACE(name);
        ScratchFolder folder;
        writeBytes("DATA.DAT", readBytes(sourceDir() / "tests" / "fixtures" / "bad_input" / name));
        // Catalogued before the merge, which also shows that the fixture is accepted as it stands.
        // A fixture that the catalogue refuses would end the test here with its exception.
        const SampleCatalogue before = buildCatalogue(systemFileSystem(), "DATA.DAT");
        ASSERT_GT(before.sampleCount(), 0);
        std::string fits;
        // The names come from the catalogue rather than from this test, so the fits match whatever
        // the catalogue reads from the odd bytes. The merge has to read the same labels from them,
        // or the fits would not be inserted.
        for (const SampleEntry& entry : before.entries)
            fits += "\"" + entry.label + "\"   1.0   2.0   3.0  \"NRM\"\r\n";
        writeBytes(savedFitsFileName, fits);
        ASSERT_NO_THROW(merge(systemFileSystem()));
        const SampleCatalogue after = buildCatalogue(systemFileSystem(), "DATA.DAT");
        ASSERT_EQ(after.sampleCount(), before.sampleCount());
        for (int index = 1; index <= before.sampleCount(); ++index)
            EXPECT_EQ(after.entry(index).label, before.entry(index).label);
        // The fits are saved as 1.0 2.0 3.0 and written as 1,2 3, without the zero decimals.
        // Finding one such record shows that the merge did insert something, which equal
        // catalogues alone would not show.
        EXPECT_NE(readBytes("DATA.DAT").find("\"DIR\" 1,2 3 \"NRM\"\r\n"), std::string::npos);
    }
}

// The message is compared in full, with the record number and the reason, so a merge refused for
// another reason does not pass.
struct RefusedCase {
    const char* what;
    std::vector<std::string> input;
    std::string message;  // the failure line up to "; the data file and ..."
};

// A record the rewrite cannot keep stops the merge before anything is replaced: the data file
// and the saved fits stay as they were.
TEST(MergeKeepsRecords, RecordThatCannotBeKeptStopsTheMerge) {
    // Two of these turn on the keyword. "Amostra" and "Fimx" do not act as AMO and FIM when the
    // old file is read, but would be written as those keywords. The step of record 6 would then
    // move from sample 3A to 3B, and the step behind "Fimx" would stand after the end of its list.
    // In the last case the fields are counted behind the keyword, so 7mm is field 10 of AMO.
    const std::vector<RefusedCase> cases = {
        {"a text with a quote that a bare field would trim",
         {"COL, \t \"x\", 1, c", "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
          "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0"},
         "Merge refused: DATA.DAT, record 1: the text \" \"x\"\" holds a \" and cannot be written "
         "so that it reads back the same"},
        {"a keyword normalised to AMO would end the steps of the sample before it",
         {"COL, PB, 1, x", "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
          "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0", "LAV, NRM, 12.5, 45.1, 3.5",
          "Amostra, 3B, 2.2, 10.8, N, B, 0, 0, C, 0, 0", "LAV, 10, 10.1, 40.2, 2.5", "FIM"},
         "Merge refused: DATA.DAT, record 5 (AMO) would not survive the rewrite: written \"AMO\", "
         "its keyword would change the samples that the step of record 6 belongs to"},
        {"a keyword normalised to FIM would end a step list",
         {"COL, PB, 1, x", "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
          "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0", "Fimx, 1", "LAV, 10, 10.1, 40.2, 2.5", "FIM"},
         "Merge refused: DATA.DAT, record 4 (FIM) would not survive the rewrite: written \"FIM\", "
         "its keyword would change the samples that the step of record 5 belongs to"},
        {"a number field whose text would be lost",
         {"COL, PB, 1, x", "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
          "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 7mm"},
         "Merge refused: DATA.DAT, record 3 (AMO) would not survive the rewrite: field 10 holds "
         "\"7mm\", which is not a number and would be lost"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        const std::string data = crlf(c.input);
        writeBytes("DATA.DAT", data);
        writeBytes(savedFitsFileName, fitOf3A);
        try {
            merge(systemFileSystem());
            // ADD_FAILURE records the failure without leaving the test, so the checks on the files
            // below still run when the merge wrongly succeeds. An exception of a type other than
            // FatalError is not caught here and fails the test by itself.
            ADD_FAILURE() << "no failure";
        } catch (const FatalError& error) {
            EXPECT_EQ(std::string(error.what()),
                      c.message + "; the data file and TORVELIM.$$1 were left as they were");
        }
        // The refusal has three sides: the data file keeps its bytes, the saved fits are still
        // there for a later merge, and no scratch file stays behind.
        EXPECT_EQ(readBytes("DATA.DAT"), data);
        EXPECT_EQ(readBytes(savedFitsFileName), fitOf3A);
        EXPECT_TRUE(scratchFilesIn().empty());
    }
}

// A step list saved in quotes that run over line ends would put the lines behind its first one
// into the data file as records of their own (here a sample record).
TEST(MergeKeepsRecords, SavedFitWithALineEndIsNotInserted) {
    ScratchFolder folder;
    const std::string data = crlf({"COL, PB, 1, x", "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
                                   "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0", "FIM"});
    // The quote opened in front of NRM closes only behind the last 0, so this is one saved fit
    // whose step list holds a CR LF. Inserted as it is, it would end the direction record after
    // "NRM," and the rest would read as a sample 9Z.
    const std::string fits =
        "\"PB12-3A\"  12.5 -45.6   3.2  \"NRM,\r\nAMO, 9Z, 1, 1, N, B, 0, 0, "
        "C, 0, 0\"\r\n";
    writeBytes("DATA.DAT", data);
    writeBytes(savedFitsFileName, fits);
    try {
        merge(systemFileSystem());
        ADD_FAILURE() << "no failure";
    } catch (const FatalError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Merge refused: DATA.DAT, record 3 (AMO) would not survive the rewrite: a fit "
                  "saved for it holds a line end and would not read back as one direction record; "
                  "the data file and TORVELIM.$$1 were left as they were");
    }
    EXPECT_EQ(readBytes("DATA.DAT"), data);
    EXPECT_EQ(readBytes(savedFitsFileName), fits);
}

// ---- The check itself, against a rewrite made wrong on purpose ----

using Corruption = std::function<std::string(std::string)>;

// Passes every operation on, but what is written to the replacement file goes through a
// corruption first: the rewrite then produces a wrong new content, as a fault of it would.
class CorruptingFileSystem final : public testing::ForwardingFileSystem {
  public:
    // The inner file system is held by reference through the base class, so it has to outlive this
    // object. The tests pass systemFileSystem().
    CorruptingFileSystem(FileSystem& inner, Corruption corruption)
        : testing::ForwardingFileSystem(inner), corruption_(std::move(corruption)) {}

    using FileSystem::open;
    // Only a file that is newly created and has the replacement name in its own name is wrapped.
    // Reading the data file or the fits, and opening the replacement again to read it, goes to the
    // inner file unchanged. The name is searched for inside the whole text because scratch names
    // carry more than this constant. A failed open has no file to wrap and is returned as it came.
    OpenResult open(const std::string& name, OpenMode mode, Links links) override {
        OpenResult opened = inner_.open(name, mode, links);
        if (opened.file && mode == OpenMode::createNew &&
            name.find(replacementFileName) != name.npos)
            opened.file = std::make_unique<CorruptedFile>(std::move(opened.file), corruption_);
        return opened;
    }

  private:
    // Holds back every write and writes the corrupted whole when the file is synced.
    class CorruptedFile final : public OpenFile {
      public:
        CorruptedFile(std::unique_ptr<OpenFile> inner, Corruption corruption)
            : inner_(std::move(inner)), corruption_(std::move(corruption)) {}
        // Reads and size() see the inner file, which holds none of the written bytes until sync().
        // After the sync they show the corrupted content, which is what the check has to meet.
        FileError readAt(std::uint64_t offset, char* bytes, std::size_t capacity,
                         std::size_t& count) override {
            return inner_->readAt(offset, bytes, capacity, count);
        }
        // Writes may come at any offset. The buffer first grows to the end of the write, with NUL
        // bytes in a gap: 4 bytes at offset 10 of an empty buffer make it 14 long. The write then
        // overwrites its own range and leaves the length alone. The return value 0 stands for
        // success.
        FileError writeAt(std::uint64_t offset, const char* bytes, std::size_t count) override {
            if (held_.size() < offset + count) held_.resize(offset + count);
            held_.replace(offset, count, bytes, count);
            return 0;
        }
        FileError size(std::uint64_t& bytes) override { return inner_->size(bytes); }
        // Acts on the held bytes only. The inner file gets its length in sync().
        FileError truncate(std::uint64_t bytes) override {
            held_.resize(bytes);
            return 0;
        }
        // The corruption needs the whole content, since the text it looks for may be split over
        // several writes. The inner file is emptied first because a corruption can make the
        // content shorter, and old bytes would otherwise stay behind its end. held_ itself is not
        // changed, so a second sync starts again from the true content and does not corrupt it
        // twice.
        FileError sync() override {
            const std::string corrupted = corruption_(held_);
            if (FileError error = inner_->truncate(0)) return error;
            if (FileError error = inner_->writeAt(0, corrupted.data(), corrupted.size()))
                return error;
            return inner_->sync();
        }
        // Bytes written after the last sync, or never synced, are dropped here, so code under test
        // has to sync the replacement file before it closes it.
        FileError close() override { return inner_->close(); }
        FileError lock(std::unique_ptr<FileLock>& lock) override { return inner_->lock(lock); }
        FileError identity(FileIdentity& identity) override { return inner_->identity(identity); }

      private:
        std::unique_ptr<OpenFile> inner_;
        Corruption corruption_;
        std::string held_;
    };

    Corruption corruption_;
};

// Changes the first place where the text occurs and no other, so each case has to choose a text
// whose first occurrence is the one meant. If the text does not occur, the bytes go through
// unchanged, the merge succeeds and the test reports "no failure". The two strings are captured by
// value because the function is called long after the arguments are gone.
Corruption replacing(const std::string& from, const std::string& to) {
    return [from, to](std::string bytes) {
        size_t at = bytes.find(from);
        if (at != std::string::npos) bytes.replace(at, from.size(), to);
        return bytes;
    };
}

// The numbers on the right are the record numbers in the expected messages, so a line added or
// removed here shifts them. The free-text line and the empty line count as records too. Only 3A
// has a saved fit; 3B shows that a sample without one gets no lines inserted.
const std::vector<std::string> checkedFile = {
    "COL, PB, 1, Serra",                                        // 1
    "SIT, 5, 15, 3, 87, -23, 30, 15, -46, 10, 5, 6.56, -2.25",  // 2
    "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",                     // 3
    "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0",                  // 4
    "LAV, NRM, 12.5, 45.1, 3.5",                                // 5
    "Nota: medida repetida",                                    // 6
    "LAV, 10, 10.1, 40.2, 2.5",                                 // 7
    "FIM, 0",                                                   // 8
    "",                                                         // 9
    "AMO, 3B, 2.2, 10.8, N, B, 0, 0, C, 0, 0",                  // 10
    "LAV, NRM, 1, 2, 3",                                        // 11
    "FIM",                                                      // 12
};

struct CorruptionCase {
    const char* what;
    Corruption corruption;
    std::string message;  // from "record" up to "; the data file and ..."
};

TEST(MergeCheck, WrongRewriteIsRefusedAndNothingIsReplaced) {
    // The check compares values as the rewrite rounds them: 4.66 may read 4.7 but not 4.8, and
    // 6.56 may read 6.6 but not 6.5. Record numbers are those of the old file, so the step behind
    // the inserted fit is record 5 although it is the sixth line of the new one. After a dropped
    // line the record is compared with the next one, hence "FIM" for record 7. The cut of 8 bytes
    // in the last case takes exactly the last line: "FIM" in quotes, a blank and CR LF.
    const std::vector<CorruptionCase> cases = {
        {"a text changed", replacing("\"Serra\"", "\"Serrb\""),
         "record 1 (COL) would not survive the rewrite: field 3 reads \"Serrb\" instead of "
         "\"Serra\""},
        {"a number changed", replacing("2.4,4.7", "2.4,4.8"),
         "record 3 (BLO) would not survive the rewrite: field 7 reads 4.8 instead of 4.66"},
        {"a value rounded to tenths wrongly", replacing("6.6,-2.2", "6.5,-2.2"),
         "record 2 (SIT) would not survive the rewrite: field 11 reads 6.5 instead of 6.56"},
        {"a field lost", replacing("\"C\",0,0\r\n\"DIR\"", "\"C\",0\r\n\"DIR\""),
         "record 4 (AMO) would not survive the rewrite: the rewrite does not read back "
         "(Record does not fit its kind: TORVELIM.$$2-*, record 4 (AMO): 9 fields where AMO has "
         "10)"},
        {"a free-text line changed", replacing("Nota: medida", "\"NOT\" "),
         "record 6 (NOT) would not survive the rewrite: its line reads \"\"NOT\"  repetida\" "
         "instead of \"Nota: medida repetida\""},
        {"a line dropped", replacing("\"LAV\"  10, 10.1, 40.2, 2.5\r\n", ""),
         "record 7 (LAV) would not survive the rewrite: it reads back as a record of another "
         "kind, \"FIM\""},
        {"a step changed", replacing("10.1, 40.2", "10.1, 40.3"),
         "record 7 (LAV) would not survive the rewrite: the rest of its line reads \"10, 10.1, "
         "40.3, 2.5\" instead of \"10, 10.1, 40.2, 2.5\""},
        {"an empty line filled", replacing("\r\n\r\n", "\r\nX\r\n"),
         "record 9 (empty line) would not survive the rewrite: it reads back as a record of "
         "another kind, \"X\""},
        {"the inserted fit changed", replacing("\"DIR\" 12.5", "\"DIR\" 12.6"),
         "record 4 (AMO) would not survive the rewrite: the lines inserted behind it do not read "
         "back as they were written"},
        {"the inserted fit lost", replacing(dirOf3A + "\r\n", ""),
         "record 4 (AMO) would not survive the rewrite: the lines inserted behind it do not read "
         "back as they were written"},
        {"the fit inserted a second time",
         replacing(dirOf3A + "\r\n", dirOf3A + "\r\n" + dirOf3A + "\r\n"),
         "record 5 (LAV) would not survive the rewrite: it reads back as a record of another "
         "kind, \"DIR\""},
        {"a record added at the end", [](std::string bytes) { return bytes + "FIM\r\n"; },
         "record 13 (end of file) would not survive the rewrite: the rewrite goes on behind the "
         "last record"},
        {"the last record cut off",
         [](std::string bytes) { return bytes.substr(0, bytes.size() - 8); },
         "record 12 (FIM) would not survive the rewrite: the rewrite ends before it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        const std::string data = crlf(checkedFile);
        writeBytes("DATA.DAT", data);
        writeBytes(savedFitsFileName, fitOf3A);
        // Made anew for each case, with the corruption of that case. It wraps the system file
        // system, so everything except the replacement file is real.
        CorruptingFileSystem files(systemFileSystem(), c.corruption);
        try {
            merge(files);
            ADD_FAILURE() << "no failure";
        } catch (const FatalError& error) {
            // Where a message names the scratch file, the expected text has TORVELIM.$$2-*. The
            // helper brings the real message to that form before the comparison.
            EXPECT_EQ(testing::withScratchNamesPlain(error.what()),
                      "Merge refused: DATA.DAT, " + c.message +
                          "; the data file and TORVELIM.$$1 were left as they were");
        }
        EXPECT_EQ(readBytes("DATA.DAT"), data);
        EXPECT_EQ(readBytes(savedFitsFileName), fitOf3A);
        EXPECT_TRUE(scratchFilesIn().empty());
    }
}

// A step changed in the rewrite is refused wherever it stands against the end of a piece the
// check reads, of the old file or of the new one.
TEST(MergeCheck, ChangedStepAcrossTheEndOfAPieceIsRefused) {
    const std::size_t piece = 256 * 1024;
    const std::vector<std::string> head = {"COL, PB, 1, Serra",
                                           "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
                                           "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0"};
    const std::string step = "LAV, 10, 1.5, 2.5, 3.5";  // 24 bytes a line, 27 rewritten
    // The rewritten head with the fit inserted, written out by hand.
    const std::size_t writtenHead =
        crlf({"\"COL\" \"PB\" 1 \"Serra\"", "\"BLO\" \"12\" 1 14,05 30 2.4,4.7 1 ",
              "\"AMO\" \"3A\" 2.2 10.8 \"N\" \"B\",0,0 \"C\",0,0", dirOf3A})
            .size();
    std::vector<std::size_t> before;  // how many steps stand in front of the changed one
    for (std::size_t k : {piece / 24 - 5, (piece - writtenHead) / 27}) {
        // Four neighbouring counts are tried around each estimate. For the old file k is 262144 /
        // 24 - 5 = 10917, the 5 steps making up for the 98 bytes of the head. With 10918 steps in
        // front, the changed one starts at byte 98 + 10918 * 24 = 262130 and ends at 262154,
        // across the end of the piece at 262144.
        for (std::size_t d = 0; d < 4; ++d) before.push_back(k + d - 1);
    }
    for (std::size_t steps : before) {
        SCOPED_TRACE(steps);
        ScratchFolder folder;
        std::vector<std::string> input = head;
        for (std::size_t i = 0; i < steps; ++i) input.push_back(step);
        // The 77 occurs nowhere else in the file, so replacing() changes this step and not one of
        // the thousands of equal ones.
        input.push_back("LAV, 77, 1.5, 2.5, 3.5");
        for (int i = 0; i < 20; ++i) input.push_back(step);
        input.push_back("FIM");
        const std::string data = crlf(input);
        writeBytes("DATA.DAT", data);
        writeBytes(savedFitsFileName, fitOf3A);
        CorruptingFileSystem files(systemFileSystem(), replacing("77, 1.5", "77, 1.6"));
        try {
            merge(files);
            ADD_FAILURE() << "no failure";
        } catch (const FatalError& error) {
            // The three head records and the steps stand in front of the changed one, so its
            // number is 3 + steps + 1. The inserted direction record is not counted, because the
            // old file does not have it.
            EXPECT_EQ(testing::withScratchNamesPlain(error.what()),
                      "Merge refused: DATA.DAT, record " + std::to_string(3 + steps + 1) +
                          " (LAV) would not survive the rewrite: the rest of its line reads "
                          "\"77, 1.6, 2.5, 3.5\" instead of \"77, 1.5, 2.5, 3.5\"; the data file "
                          "and TORVELIM.$$1 were left as they were");
        }
        EXPECT_EQ(readBytes("DATA.DAT"), data);
        EXPECT_EQ(readBytes(savedFitsFileName), fitOf3A);
    }
}

// Without a corruption the same file system passes the rewrite on whole: the refusals above
// come from the check, not from the wrapper.
TEST(MergeCheck, UncorruptedRewritePasses) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", crlf(checkedFile));
    writeBytes(savedFitsFileName, fitOf3A);
    CorruptingFileSystem files(systemFileSystem(), [](std::string bytes) { return bytes; });
    merge(files);
    const std::string merged = readBytes("DATA.DAT");
    // The search text runs from the end of the AMO line to the start of the first step, which
    // fixes the place of the fit: directly behind its sample and in front of the steps.
    EXPECT_NE(merged.find("\"C\",0,0\r\n" + dirOf3A + "\r\n\"LAV\"  NRM"), std::string::npos);
    EXPECT_FALSE(fileExists(savedFitsFileName));
}

// A saved plane goes in as a plane record behind the line: the check accepts exactly those two
// lines and refuses a rewrite that changes, drops, turns or repeats the plane record.
TEST(MergeCheck, InsertedPlaneRecordsAreCheckedLikeDirections) {
    const std::string planeOf3A = "\"PLA\" 76.6,10 19.4 9 \"30MT,40MT,50MT,CENTRO\"";
    // In a saved plane the sample's name stands next to last, not first as in a direction, and the
    // count 9 comes last. The plane record takes the three angles, the count and the step list;
    // the 1 and the empty text in between do not go into it.
    const std::string fits =
        fitOf3A +
        "\"*PLANE\"  76.6  10.0  19.4  \"30MT,40MT,50MT,CENTRO\" 1 \"\" \"PB12-3A\" 9\r\n";
    const std::string refused =
        "Merge refused: DATA.DAT, record 4 (AMO) would not survive the rewrite: the lines "
        "inserted behind it do not read back as they were written; the data file and "
        "TORVELIM.$$1 were left as they were";
    struct PlaneCase {
        const char* what;
        Corruption corruption;
        std::string message;  // empty: the rewrite passes
    };
    // The lines behind record 4 are compared as a block of two, so a changed, turned or lost plane
    // is reported for record 4. A second copy of the plane stands behind that block, where the
    // first step is expected, and is therefore reported for record 5.
    const std::vector<PlaneCase> cases = {
        {"as written", [](std::string bytes) { return bytes; }, ""},
        {"the plane's count changed", replacing("19.4 9 ", "19.4 8 "), refused},
        {"the plane turned into a direction", replacing("\"PLA\" 76.6", "\"DIR\" 76.6"), refused},
        {"the plane lost", replacing(planeOf3A + "\r\n", ""), refused},
        {"the plane inserted a second time",
         replacing(planeOf3A + "\r\n", planeOf3A + "\r\n" + planeOf3A + "\r\n"),
         "Merge refused: DATA.DAT, record 5 (LAV) would not survive the rewrite: it reads back "
         "as a record of another kind, \"PLA\"; the data file and TORVELIM.$$1 were left as they "
         "were"},
    };
    for (const PlaneCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        const std::string data = crlf(checkedFile);
        writeBytes("DATA.DAT", data);
        writeBytes(savedFitsFileName, fits);
        CorruptingFileSystem files(systemFileSystem(), c.corruption);
        // The case without a corruption runs through the same wrapper and has to pass, with the
        // direction first and the plane second, the order in which they were saved.
        if (c.message.empty()) {
            merge(files);
            EXPECT_NE(
                readBytes("DATA.DAT")
                    .find("\"C\",0,0\r\n" + dirOf3A + "\r\n" + planeOf3A + "\r\n\"LAV\"  NRM"),
                std::string::npos);
            EXPECT_FALSE(fileExists(savedFitsFileName));
            continue;
        }
        try {
            merge(files);
            ADD_FAILURE() << "no failure";
        } catch (const FatalError& error) {
            EXPECT_EQ(testing::withScratchNamesPlain(error.what()), c.message);
        }
        EXPECT_EQ(readBytes("DATA.DAT"), data);
        EXPECT_EQ(readBytes(savedFitsFileName), fits);
        EXPECT_TRUE(scratchFilesIn().empty());
    }
}

}  // namespace
}  // namespace torvelim
