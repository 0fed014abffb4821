// The catalogue pass: entries, labels, record numbers, site numbers, exclusion, the scratch
// file of saved fits, and the failures of the pass.
#include "datafile/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "datafile/faulty_file_system.h"
#include "datafile/file_system.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::fileExists;
using testing::readBytes;
using testing::ScratchFolder;
using testing::writeBytes;
using namespace std::string_literals;

std::string lines(const std::vector<std::string>& records) {
    std::string bytes;
    for (const auto& record : records) bytes += record + "\r\n";
    return bytes;
}

struct Expected {
    std::string label;
    std::uint64_t recordNumber;
    double siteNumber;
};

void expectEntries(const SampleCatalogue& catalogue, const std::vector<Expected>& expected) {
    ASSERT_EQ(catalogue.sampleCount(), static_cast<int>(expected.size()));
    for (int index = 1; index <= catalogue.sampleCount(); ++index) {
        SCOPED_TRACE(index);
        const SampleEntry& entry = catalogue.entry(index);
        EXPECT_EQ(entry.label, expected[index - 1].label);
        EXPECT_EQ(entry.recordNumber, expected[index - 1].recordNumber);
        EXPECT_EQ(entry.siteNumber, expected[index - 1].siteNumber);
        EXPECT_EQ(entry.selected, 0);
    }
}

SampleCatalogue catalogueOf(const std::string& bytes,
                            RecordReading reading = RecordReading::checked) {
    writeBytes("DATA.DAT", bytes);
    return buildCatalogue(systemFileSystem(), "DATA.DAT", reading);
}

const std::string collection = "COL, PB, 1, Serra";
const std::string site = "SIT, 5, 15, 3, 87, -23, 30, 15, -46, 10, 5, 6.56, -2.25";
const std::string block = "BLO, 012, 1, 14, 5, 30, 2.44, 4.66, 1";
std::string sample(const std::string& name, const std::string& tag = "B") {
    return "AMO, " + name + ", 2.2, 10.8, N, " + tag + ", 0, 0, C, 0, 0";
}

TEST(Catalogue, FourLinesGiveOneEntry) {
    ScratchFolder folder;
    expectEntries(catalogueOf(lines({collection, site, block, sample("3A")})), {{"PB12-3A", 4, 5}});
}

// The pass only reads the data file: the saved-fit file is the interactive run's (run_locks.h).
TEST(Catalogue, EmptyFileGivesNoEntryAndCreatesNoFile) {
    ScratchFolder folder;
    expectEntries(catalogueOf(""), {});
    EXPECT_FALSE(fileExists("TORVELIM.$$1"));
}

TEST(Catalogue, ExistingScratchFileKeepsItsContent) {
    ScratchFolder folder;
    const std::string saved = "\"PB12-3A\" 12.5 -45.6 3.2 \"NRM,10\"\r\n\x1A";
    writeBytes("TORVELIM.$$1", saved);
    catalogueOf(lines({collection, block, sample("3A")}));
    EXPECT_EQ(readBytes("TORVELIM.$$1"), saved);
}

TEST(Catalogue, RecordsAreCountedWhateverTheirKind) {
    ScratchFolder folder;
    expectEntries(catalogueOf(lines({
                      collection,                                 // 1
                      site,                                       // 2
                      block,                                      // 3
                      sample("1"),                                // 4
                      "LAV, NRM, 12.5, 45.1, 3.5",                // 5
                      "",                                         // 6: an empty line is a record
                      "\"DIR\" 12.5,-45.6 3.2 \"NRM,10\"",        // 7
                      "FIM",                                      // 8
                      sample("2", "XXX"),                         // 9: counted, not catalogued
                      "FIM, 0",                                   // 10
                      sample("3", "xxx"),                         // 11: lower case is catalogued
                      "Amostra, 4, 1, 1, N, B, 0, 0, C, 0, 0",    // 12
                      "SIT, 7.5, 1, 1, 1, 1,0,0, 2,0,0, 0, 0",    // 13
                      "cil, 2.50, 0,0,0,0,0,0,0",                 // 14
                      "amo, 5, 1, 1, N, B, 0, 0, C, 0, 0",        // 15
                      "COL, \"Pedra Branca\", 2, \"\"",           // 16
                      "BPB, 12B, 0,0,0,0,0,0,0",                  // 17
                      sample("3"),                                // 18
                      sample("3"),                                // 19: same label, second entry
                      "BLO, ABC, 0,0,0,0,0,0,0",                  // 20
                      "AMO, \"6 b\", 1, 1, N, B, 0, 0, C, 0, 0",  // 21
                      "XYZ 1 2 3",                                // 22
                      "BPC, -3, 0,0,0,0,0,0,0",                   // 23
                      sample("7"),                                // 24
                  })),
                  {{"PB12-1", 4, 5},
                   {"PB12-3", 11, 5},
                   {"PB12-4", 12, 5},
                   {"PB2.5-5", 15, 7.5},
                   {"Pedra Branca12-3", 18, 7.5},
                   {"Pedra Branca12-3", 19, 7.5},
                   {"Pedra Branca0-6 b", 21, 7.5},
                   {"Pedra Branca-3-7", 24, 7.5}});
}

TEST(Catalogue, SampleBeforeAnyContextAndEndRecordsWithoutComma) {
    ScratchFolder folder;
    expectEntries(catalogueOf(lines({sample("3A"), "LAV, NRM, 1, 2, 3", "FIM", sample("3B")})),
                  {{"0-3A", 1, 0}, {"0-3B", 4, 0}});
}

TEST(Catalogue, KeywordsWithoutCommaAndLastLineWithoutLineEnd) {
    ScratchFolder folder;
    expectEntries(catalogueOf("\"COL\" \"PB\" 1 \"x\"\r\n\"BLO\" \"7\" 1 14,05 30 2.4,4.7 1 \r\n"
                              "\"AMO\" \"1\" 2.2 10.8 \"N\" \"B\",0,0 \"C\",0,0\r\nFIM"),
                  {{"PB7-1", 3, 0}});
}

TEST(Catalogue, ManySamplesBeyondTheOldCapacity) {
    ScratchFolder folder;
    std::vector<std::string> records = {collection, block};
    for (int i = 1; i <= 2000; ++i) {
        records.push_back(sample(std::to_string(i)));
        records.push_back("LAV, NRM, 12.5, 45.1, 3.5");
        records.push_back("FIM");
    }
    SampleCatalogue catalogue = catalogueOf(lines(records));
    ASSERT_EQ(catalogue.sampleCount(), 2000);
    EXPECT_EQ(catalogue.entry(2000).label, "PB12-2000");
    EXPECT_EQ(catalogue.entry(2000).recordNumber, 2u + 3u * 1999u + 1u);
}

// Read leniently, as records were always read.
TEST(Catalogue, ExtraAndMissingFieldsShiftTheCount) {
    ScratchFolder folder;
    // One extra field: it is read as the keyword of a record of its own.
    expectEntries(
        catalogueOf(lines({"COL, PB, 1, x, extra", block, sample("1")}), RecordReading::lenient),
        {{"PB12-1", 4, 0}});
    // One field too few: the record takes it from the next line.
    expectEntries(
        catalogueOf(lines({"COL, PB, 1", "x", block, sample("1")}), RecordReading::lenient),
        {{"PB12-1", 3, 0}});
    // A quote left open runs on to the next quote, over line ends.
    expectEntries(catalogueOf(lines({"COL, \"PB, 1, x", "\", 1, y", block, sample("1")}),
                              RecordReading::lenient),
                  {{"PB, 1, x\r\n12-1", 3, 0}});
}

struct MisfitCase {
    std::string record;  // the second line, after a collection record
    std::string found;   // what the failure line says from the kind on; "" for a record that fits
};

// Checked reading: a record that does not fit its kind stops the pass at that record, however
// the rest of the file goes on.
TEST(Catalogue, RecordThatDoesNotFitItsKindStopsThePass) {
    const std::vector<MisfitCase> cases = {
        {"COL, PB, 1, x, extra", "(COL): more fields than the 3 of COL"},
        {"COL, PB, 1", "(COL): 2 fields where COL has 3"},
        {"COL, PB, 1, x,", "(COL): more fields than the 3 of COL"},
        {"COL, PB, 1,", ""},  // an empty comment: fits
        {"COL", "(COL): no fields where COL has 3"},
        {"BLO, 12, 1, 14, 5, 30, 2.44, 4.66", "(BLO): 7 fields where BLO has 8"},
        {"Bloco, 12, 1, 14, 5, 30, 2.44, 4.66, 1, 0", "(BLO): more fields than the 8 of BLO"},
        {"BLO, 12, 1, 14, 5x, 30, 2.44, 4.66, 1", "(BLO): field 4 is not a number: \"5x\""},
        {"BLO, 12, 1, 14, , 30, 2.44, 4.66, 1", "(BLO): field 4 is not a number: \"\""},
        {"BLO, 12, 1.2.3, 14, 5, 30, 2.44, 4.66, 1", "(BLO): field 2 is not a number: \"1.2.3\""},
        {"AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0", "(AMO): 9 fields where AMO has 10"},
        {"AMO, \"3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0",
         "(AMO): field 1 opens a quote that does not close on its line"},
        {"\"Observacao amostra quebrada",
         "(OBS): the keyword opens a quote that does not close "
         "on its line"},
        {"SIT, 5, 15, 3, 87, -23", "(SIT): field 5 runs over the line end"},
        {"SIT, 5, 15, 3, 87, -23, 30, 15, -46, 10, 5, 6.56", "(SIT): 11 fields where SIT has 12"},
        // An empty field in front of a degree text makes the comma part of it.
        {"SIT, 5, 15, 3, 87, -23, 30, 15,,-46, 10, 5, 6.56, -2.25",
         "(SIT): field 8 is not a number: \",-46\""},
        {"SIT, 5, 15, 3, 87, N, 30, 15, -46, 10, 5, 6.56, -2.25",
         "(SIT): field 5 is not a number: \"N\""},
        {"LAV, NRM, 12.5, 45.1", "(LAV): 3 fields where LAV has 4"},
        {"LAV, NRM, 12.5, 45.1, 3.5, 9", "(LAV): more fields than the 4 of LAV"},
        {"LAV, NRM, 12.5, N, 3.5", "(LAV): field 3 is not a number: \"N\""},
        {"LAV, NRM, 12.5, 45\n\r1, 3.5", "(LAV): field 3 runs over the line end"},
        {", AMO", "(empty line): more on the line of an empty keyword"},
        {"Nota\n\r1, 2", "(NOT): the keyword runs over the line end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.record));
        ScratchFolder folder;
        try {
            SampleCatalogue catalogue =
                catalogueOf(lines({collection, c.record, block, sample("1"), "FIM"}));
            if (c.found.empty()) {
                expectEntries(catalogue, {{"PB12-1", 4, 0}});
                continue;
            }
            ADD_FAILURE() << "no failure";
        } catch (const FatalError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Record does not fit its kind: DATA.DAT, record 2 " + c.found);
        }
    }
}

// The reader takes the data file in pieces of 256 KiB: a record that fits, or one that does
// not, is read the same wherever a piece ends, in front of it, inside it or right behind its CR.
TEST(Catalogue, RecordsAcrossTheEndOfTheReadersPiece) {
    const std::size_t piece = 256 * 1024;
    const std::string head = lines({collection, block, sample("1")});
    const std::string step = "LAV, 10, 1.5, 2.5, 3.5\r\n";
    const std::vector<MisfitCase> cases = {
        {"LAV, NRM, 12.5, N, 3.5", "(LAV): field 3 is not a number: \"N\""},
        {"LAV, NRM, 12.5, 45.1", "(LAV): 3 fields where LAV has 4"},
        {"AMO, \"3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0",
         "(AMO): field 1 opens a quote that does not close on its line"},
        {sample("2"), ""},
        {sample("2", "XXX"), ""},
    };
    for (const auto& c : cases) {
        for (std::size_t before : {0, 1, 2, 5, 21, 22, 23, 24, 30}) {
            SCOPED_TRACE(::testing::PrintToString(c.record) + " " + std::to_string(before));
            ScratchFolder folder;
            // Steps, then a line of free text that makes the record start `before` bytes in
            // front of the end of the first piece.
            const std::size_t steps = (piece - head.size() - before) / step.size() - 1;
            std::string bytes = head;
            for (std::size_t i = 0; i < steps; ++i) bytes += step;
            const std::size_t padding = piece - before - bytes.size() - 2;
            ASSERT_GE(padding, 2u);
            bytes += "N" + std::string(padding - 1, 'x') + "\r\n";
            ASSERT_EQ(bytes.size(), piece - before);
            const std::uint64_t record = 3 + steps + 2;
            bytes += c.record + "\r\n" + step + "FIM\r\n";
            try {
                SampleCatalogue found = catalogueOf(bytes);
                if (c.found.empty()) {
                    if (c.record == sample("2"))
                        expectEntries(found, {{"PB12-1", 3, 0}, {"PB12-2", record, 0}});
                    else
                        expectEntries(found, {{"PB12-1", 3, 0}});
                    EXPECT_EQ(found.entries.back().byteOffset,
                              c.record == sample("2") ? piece - before
                                                      : lines({collection, block}).size());
                    continue;
                }
                ADD_FAILURE() << "no failure";
            } catch (const FatalError& error) {
                EXPECT_EQ(std::string(error.what()),
                          "Record does not fit its kind: DATA.DAT, record " +
                              std::to_string(static_cast<long long>(record)) + " " + c.found);
            }
        }
    }
}

// What the checked reading accepts: the merge's normalised form, free text after the keyword
// of other records, number forms of every kind, and records without a final line end.
TEST(Catalogue, CheckedReadingAcceptsRecordsThatFit) {
    ScratchFolder folder;
    expectEntries(
        catalogueOf(
            lines({"\"COL\" \"PB\" 1 \"Serra\"", "\"SIT\" 5 15,3,87 -23,30,15 -46,10,5 6.6,-2.2",
                   "\"BLO\" \"12\" 1 14,05 30 2.4,4.7 1 ",
                   "\"AMO\" \"3A\" 2.2 10.8 \"N\" \"B\",0,0 \"C\",0,0",
                   "\"DIR\" 12.5,-45.6 3.2 \"NRM,10\"", "\"LAV\"  NRM, 12.5, 45.1, 3.5",
                   "Observacao amostra \"quebrada no transporte", "", "\"FIM\"  0",
                   "BLO, \"1\", +1, &H1F, &o17, -.5, 1E3, 2d-2, 3e",
                   "AMO, 3B, 1, 1, \"\", B, 0, 0, 5\" core, 0, 0", "LAV, 10, 10.1, 40.2, 2.5"}) +
            "FIM, 0"),
        {{"PB12-3A", 4, 5}, {"PB1-3B", 11, 5}});
}

TEST(Catalogue, BlockNameBeyondSinglePrecisionMattersOnlyToTheLabelOfASample) {
    ScratchFolder folder;
    // No catalogued sample follows the first block record: its name is never made a number.
    expectEntries(catalogueOf(lines({"BLO, 1E39, 0,0,0,0,0,0,0", sample("1", "XXX"),
                                     "BLO, 7, 0,0,0,0,0,0,0", sample("2")})),
                  {{"7-2", 4, 0}});
}

struct FailureCase {
    std::string bytes;
    std::string message;
    RecordReading reading = RecordReading::checked;
};

TEST(Catalogue, FailuresNameFileAndRecord) {
    const std::vector<FailureCase> cases = {
        {lines({collection, "AMO, 1, 2"}), "Input past end of file: DATA.DAT, record 2",
         RecordReading::lenient},
        {collection + "\r\nSIT, 1, 2", "Input past end of file: DATA.DAT, record 2",
         RecordReading::lenient},
        {lines({collection, "AMO, 1, 2"}),
         "Record does not fit its kind: DATA.DAT, record 2 (AMO): 2 fields where AMO has 10"},
        {collection + "\r\nSIT, 1, 2",
         "Record does not fit its kind: DATA.DAT, record 2 (SIT): 2 fields where SIT has 12"},
        {"FIM,", "Input past end of file: DATA.DAT, record 1"},
        {lines({collection}) + "   ", "Input past end of file: DATA.DAT, record 2"},
        {lines({"BLO, 1E39, 0,0,0,0,0,0,0", sample("1")}), "Overflow: DATA.DAT, record 2"},
        {lines({collection, "COL, PB, 1E999, x"}), "Overflow: DATA.DAT, record 2"},
        {lines({"SIT, 1, 1, 1, 1, 1,0,0, 2,0,0, 0, 1e39"}), "Overflow: DATA.DAT, record 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        ScratchFolder folder;
        try {
            catalogueOf(c.bytes, c.reading);
            ADD_FAILURE() << "no failure";
        } catch (const FatalError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
        EXPECT_FALSE(fileExists("TORVELIM.$$1"));
    }
}

// Where each sample record starts, its sample name, and its place among the entries of its
// label (compared upper-cased, samples tagged XXX not counted); the repeated labels.
TEST(Catalogue, OffsetsNamesAndOrdinalsOfTheSamples) {
    ScratchFolder folder;
    // Byte offsets written out: 19 + 57 + 39 bytes of context lines (CR LF included).
    const std::string bytes =
        lines({collection, site, block, sample("3A"), "FIM", sample("3a", "XXX"), "COL, pb, 2, x",
               sample("3a"), "  " + sample("4B"), sample("3A")});
    const SampleCatalogue catalogue = catalogueOf(bytes);
    struct Wanted {
        std::uint64_t offset;
        const char* name;
        int ordinal;
    };
    const std::vector<Wanted> wanted = {
        {115, "3A", 1}, {219, "3a", 2}, {260, "4B", 1}, {303, "3A", 3}};
    ASSERT_EQ(catalogue.sampleCount(), 4);
    for (int index = 1; index <= 4; ++index) {
        SCOPED_TRACE(index);
        const SampleEntry& entry = catalogue.entry(index);
        EXPECT_EQ(entry.byteOffset, wanted[index - 1].offset);
        EXPECT_EQ(entry.sampleName(), wanted[index - 1].name);
        EXPECT_EQ(entry.ordinal, wanted[index - 1].ordinal);
        EXPECT_EQ(bytes.compare(entry.byteOffset, 4, index == 3 ? "  AM" : "AMO,"), 0);
    }
    EXPECT_EQ(catalogue.repeatedLabels, 1);
    EXPECT_EQ(catalogue.firstRepeatedLabel, "pb12-3a");
    EXPECT_EQ(catalogue.dataFileIdentity,
              (std::filesystem::canonical(folder.path()) / "DATA.DAT").string());
    EXPECT_EQ(catalogue.dataFileStatus.size, bytes.size());

    const SampleCatalogue single =
        catalogueOf(lines({collection, block, sample("1A"), sample("2A")}));
    EXPECT_EQ(single.repeatedLabels, 0);
    EXPECT_EQ(single.entry(2).ordinal, 1);
}

// Thousands of labels, some of them again and again in other letter cases: every entry's
// ordinal is its count among the entries so far of its upper-cased label, as a plain map counts.
TEST(Catalogue, OrdinalsOfManyLabels) {
    ScratchFolder folder;
    std::vector<std::string> records = {collection, block};
    std::vector<std::string> names;
    for (int k = 1; k <= 5000; ++k) {
        std::string name = k % 7 == 0 ? "r" + std::to_string(k % 50) : "S" + std::to_string(k);
        if (k % 3 == 0) name = "R" + name.substr(1);
        names.push_back(name);
        records.push_back(sample(name));
    }
    const SampleCatalogue catalogue = catalogueOf(lines(records));
    ASSERT_EQ(catalogue.sampleCount(), 5000);
    std::map<std::string, int> seen;
    int repeated = 0;
    for (int k = 1; k <= 5000; ++k) {
        std::string upper = names[k - 1];
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const int expected = ++seen[upper];
        if (expected == 2) ++repeated;
        ASSERT_EQ(catalogue.entry(k).ordinal, expected) << k;
    }
    EXPECT_EQ(catalogue.repeatedLabels, repeated);
    EXPECT_GT(repeated, 40);
}

// The same over pieces of the file read on several threads, with the labels under collections
// and blocks that change: each ordinal, the number of repeated labels and the first of them
// (the label of the first entry that repeats one, as written), as a plain map counts them.
TEST(CatalogueInPieces, OrdinalsAndRepeatedLabelsOverManyPieces) {
    ScratchFolder folder;
    std::vector<std::string> records;
    std::vector<std::string> labels;
    std::string prefix;  // of the labels under the last collection and block
    for (int k = 1; k <= 3000; ++k) {
        if (k % 500 == 1) {
            prefix = k % 1000 == 1 ? "PB3-" : "pb3-";
            records.push_back("COL, " + prefix.substr(0, 2) + ", 1, x");
            records.push_back("BLO, 03, 1, 14, 5, 30, 2.44, 4.66, 1");
        }
        std::string name = k % 11 == 0 ? (k % 2 == 0 ? "A" : "a") + std::to_string(k % 40)
                                       : "S" + std::to_string(k);
        records.push_back(sample(name));
        records.push_back("LAV, NRM, 1, 2, 3");
        labels.push_back(prefix + name);
    }
    ASSERT_EQ(labels.size(), 3000u);
    std::map<std::string, int> seen;
    std::vector<int> ordinals;
    int repeated = 0;
    std::string firstRepeated;
    for (const std::string& label : labels) {
        std::string upper = label;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ordinals.push_back(++seen[upper]);
        if (ordinals.back() == 2 && repeated++ == 0) firstRepeated = label;
    }
    ASSERT_GT(repeated, 30);
    writeBytes("DATA.DAT", lines(records));
    for (std::size_t pieceBytes : {64, 333, 4096, 50'000}) {
        SCOPED_TRACE(pieceBytes);
        const SampleCatalogue catalogue =
            buildCatalogue(systemFileSystem(), "DATA.DAT", RecordReading::checked, {pieceBytes, 4});
        ASSERT_EQ(catalogue.sampleCount(), 3000);
        for (int k = 1; k <= 3000; ++k) {
            ASSERT_EQ(catalogue.entry(k).label, labels[k - 1]) << k;
            ASSERT_EQ(catalogue.entry(k).ordinal, ordinals[k - 1]) << k;
        }
        EXPECT_EQ(catalogue.repeatedLabels, repeated);
        EXPECT_EQ(catalogue.firstRepeatedLabel, firstRepeated);
    }
}

// The data file's name in a saved fit: bytes that would end or break a quoted text are written
// as %XX.
TEST(Catalogue, IdentityOfTheDataFileReadsBackAsOneQuotedText) {
    ScratchFolder folder;
    const std::string name = "a \"b\" 100%\r.DAT";
    writeBytes(name, "");
    const std::string folderName = std::filesystem::canonical(folder.path()).string();
    EXPECT_EQ(dataFileIdentity(systemFileSystem(), name), folderName + "/a %22b%22 100%25%0D.DAT");
    EXPECT_THROW(dataFileIdentity(systemFileSystem(), "MISSING.DAT"), FatalError);
}

TEST(Catalogue, MissingDataFileTouchesNothing) {
    ScratchFolder folder;
    try {
        buildCatalogue(systemFileSystem(), "DATA.DAT");
        FAIL() << "no failure";
    } catch (const FatalError& error) {
        EXPECT_STREQ(error.what(), "File not found: DATA.DAT");
    }
    EXPECT_FALSE(fileExists("TORVELIM.$$1"));
}

// Every operation of the pass failing in turn ends in one failure line, never in a wrong
// catalogue, and leaves the data file as it was.
TEST(Catalogue, EveryFileFailureEndsInAFailureLine) {
    const std::string bytes = lines({collection, site, block, sample("3A"), "FIM"});
    int operations = 0;
    {
        ScratchFolder folder;
        writeBytes("DATA.DAT", bytes);
        FaultyFileSystem files(systemFileSystem());
        EXPECT_EQ(buildCatalogue(files, "DATA.DAT").sampleCount(), 1);
        operations = files.totalCount();
    }
    ASSERT_GE(operations, 3);
    for (int ordinal = 1; ordinal <= operations; ++ordinal) {
        SCOPED_TRACE(ordinal);
        ScratchFolder folder;
        writeBytes("DATA.DAT", bytes);
        FaultyFileSystem files(systemFileSystem());
        files.failAnyOperation(ordinal);
        EXPECT_THROW(buildCatalogue(files, "DATA.DAT"), FatalError);
        EXPECT_EQ(readBytes("DATA.DAT"), bytes);
    }
}

// Random files made of the bytes that matter to the field rules and of whole keywords: each
// ends in a catalogue or in one of the defined failures of the pass.
TEST(Catalogue, RandomBytesEndInACatalogueOrADefinedFailure) {
    const std::vector<std::string> pieces = {
        "COL",  "SIT", "BLO", "AMO", "LAV",  "FIM",  "XXX",
        ",",    " ",   "\"",  "\r",  "\n",   "\r\n", std::string(1, '\0'),
        "\x1a", "\t",  "1",   "-",   ".",    "E",    "D",
        "9e99", "&H",  "&O7", "x",   "\xff", "1e39", "1e400"};
    std::mt19937 random(2024);
    int catalogues = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        const int length = static_cast<int>(random() % 60);
        for (int i = 0; i < length; ++i) bytes += pieces[random() % pieces.size()];
        SCOPED_TRACE(::testing::PrintToString(bytes));
        ScratchFolder folder;
        try {
            catalogueOf(bytes);
            ++catalogues;
        } catch (const FatalError& error) {
            const std::string message = error.what();
            const bool defined =
                message.rfind("Input past end of file: DATA.DAT, record ", 0) == 0 ||
                message.rfind("Overflow: DATA.DAT, record ", 0) == 0 ||
                message.rfind("Record does not fit its kind: DATA.DAT, record ", 0) == 0;
            ASSERT_TRUE(defined) << message;
        }
    }
    EXPECT_GT(catalogues, 100);
}

// What a pass gives: every field of every entry, the repeated labels, or the failure line.
std::string passOutcome(const std::string& bytes, const CataloguePieces& pieces) {
    writeBytes("DATA.DAT", bytes);
    try {
        const SampleCatalogue catalogue =
            buildCatalogue(systemFileSystem(), "DATA.DAT", RecordReading::checked, pieces);
        std::string outcome = std::to_string(catalogue.repeatedLabels) + " repeated, first " +
                              catalogue.firstRepeatedLabel + "\n";
        for (const SampleEntry& entry : catalogue.entries)
            outcome += entry.label + "|" + std::to_string(entry.recordNumber) + "|" +
                       std::to_string(entry.siteNumber) + "|" + std::to_string(entry.byteOffset) +
                       "|" + std::string(entry.sampleName()) + "|" + std::to_string(entry.ordinal) +
                       "\n";
        return outcome;
    } catch (const FatalError& failure) {
        return std::string("failure: ") + failure.what();
    }
}

// What the pass that hands each entry over gives: every field of every entry as it was handed
// over, in the order handed over, or the failure line.
std::string streamedOutcome(const std::string& bytes, const CataloguePieces& pieces) {
    writeBytes("DATA.DAT", bytes);
    std::string outcome;
    try {
        streamCatalogue(
            systemFileSystem(), "DATA.DAT", RecordReading::checked,
            [&](const SampleEntry& entry) {
                outcome += entry.label + "|" + std::to_string(entry.recordNumber) + "|" +
                           std::to_string(entry.siteNumber) + "|" +
                           std::to_string(entry.byteOffset) + "|" +
                           std::string(entry.sampleName()) + "|" + std::to_string(entry.ordinal) +
                           "|" + std::to_string(entry.selected) + "\n";
            },
            pieces);
        return outcome;
    } catch (const FatalError& failure) {
        return outcome + "failure: " + failure.what();
    }
}

// What the pass that writes a text for the entries writes: each entry's index and fields as
// streamedOutcome gives them, or the failure line after what was written.
std::string writtenOutcome(const std::string& bytes, const CataloguePieces& pieces) {
    writeBytes("DATA.DAT", bytes);
    std::string outcome;
    EntryText text;
    text.format = [](std::span<const SampleEntry> entries, std::uint64_t firstIndex,
                     std::string& lines) {
        for (const SampleEntry& entry : entries)
            lines += std::to_string(firstIndex++) + "|" + entry.label + "|" +
                     std::to_string(entry.recordNumber) + "|" + std::to_string(entry.siteNumber) +
                     "|" + std::to_string(entry.byteOffset) + "|" +
                     std::string(entry.sampleName()) + "|" + std::to_string(entry.ordinal) + "|" +
                     std::to_string(entry.selected) + "\n";
    };
    text.write = [&](std::string_view lines) { outcome += lines; };
    try {
        writeCatalogue(systemFileSystem(), "DATA.DAT", RecordReading::checked, text, pieces);
        return outcome;
    } catch (const FatalError& failure) {
        return outcome + "failure: " + failure.what();
    }
}

// The lines of a streamedOutcome, each behind its index from 1.
std::string numberedLines(const std::string& outcome) {
    std::string numbered;
    int index = 0;
    std::size_t at = 0;
    for (std::size_t end; (end = outcome.find('\n', at)) != std::string::npos; at = end + 1)
        numbered += std::to_string(++index) + "|" + outcome.substr(at, end + 1 - at);
    return numbered + outcome.substr(at);
}

// The checked pass cut into pieces on several threads gives what the reading from start to end
// gives (the pass on one thread, whose results the tests above pin), wherever the pieces
// end: in front of a record, inside it, between its CR and LF; on records that fit and on each
// kind of record that does not, on records over several lines and on the bytes that end a file.
TEST(CatalogueInPieces, GivesWhatTheReadingFromStartToEndGives) {
    const std::string body =
        lines({collection, site, block, sample("1"), "LAV, NRM, 1, 2, 3", "", sample("2", "XXX"),
               "LAV, 10, 1, 2, 3", "FIM", "BLO, 13, 1, 14, 5, 30, 2.44, 4.66, 1", sample("1"),
               "\"DIR\" 12.5,-45.6 3.2 \"NRM,10,20MT\"", sample("3")});
    // The collection only at the start; blocks and sites that change from sample to sample.
    std::vector<std::string> manyBlocks = {collection};
    for (int k = 1; k <= 60; ++k) {
        if (k % 4 == 1)
            manyBlocks.push_back("SIT, " + std::to_string(k) +
                                 ".5, 15, 3, 87, -23, 30, 15, -46, 10, 5, 6.56, -2.25");
        if (k % 3 == 1)
            manyBlocks.push_back("BLO, " + std::to_string(k) + ", 1, 14, 5, 30, 2.44, 4.66, 1");
        manyBlocks.push_back(sample(std::to_string(k % 7) + "A", k % 10 == 0 ? "XXX" : "B"));
        manyBlocks.push_back("LAV, NRM, 1, 2, 3");
        manyBlocks.push_back("FIM");
    }
    const std::string oneCollection = lines(manyBlocks);
    struct PieceCase {
        const char* name;
        std::string bytes;
    };
    const std::vector<PieceCase> cases = {
        {"records that fit", body + body + body},
        {"LF after LF", body + "\n" + body + "\r\n\n" + body},
        {"a lone CR", body + "\r" + body},
        {"a record that does not fit at the end", body + body + "LAV, NRM, 12.5, N, 3.5\r\n"},
        {"a record that does not fit in the middle",
         body + "SIT, 5, 15, 3, 87, -23\r\n" + body + "COL, PB\r\n" + body},
        {"a sample that does not fit", body + "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0\r\n" + body},
        {"no line end at the end", body + body + sample("9")},
        {"a Ctrl-Z in the middle", body + "LAV, 1\x1a" + body},
        {"a Ctrl-Z behind a line end", body + body + "\x1a" + body},
        {"zero bytes", body + "REM \0\0 x\r\n"s + body + "LAV, 1\0, 2, 3, 4\r\n"s + body},
        {"a quote over a line end in a free record", body + "REM \"a\r\nb\"\r\n" + body},
        {"a long record", body + "REM " + std::string(150'000, 'r') + "\r\n" + body},
        {"a long sample name", body + sample(std::string(70'000, 'n')) + "\r\n" + body},
        {"a sample without a name", body + "AMO,, 2.2, 10.8, N, B, 0, 0, C, 0, 0\r\n" + body},
        {"a block name beyond single precision",
         body + "BLO, 1e39, 1, 14, 5, 30, 2.44, 4.66, 1\r\n" +
             lines({"LAV, 1, 1, 2, 3", sample("7")}) + body},
        {"a block name beyond single precision before an excluded sample",
         body + "BLO, 1e39, 1, 14, 5, 30, 2.44, 4.66, 1\r\n" +
             lines({"LAV, 1, 1, 2, 3", sample("7", "XXX"), "FIM", block, sample("8")}) + body},
        {"one collection record for samples over many pieces", oneCollection},
        {"only context records", lines({collection, site, block, collection, site})},
        {"nothing", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string expected = passOutcome(c.bytes, {c.bytes.size() + 1, 1});
        const std::string streamed = streamedOutcome(c.bytes, {c.bytes.size() + 1, 1});
        // The texts written are those of the entries handed over, one by one.
        const std::string written = numberedLines(streamed);
        EXPECT_EQ(writtenOutcome(c.bytes, {c.bytes.size() + 1, 1}), written);
        // A file the pass accepts gives the same again when its step lines are passed over.
        const bool accepted = expected.rfind("failure: ", 0) != 0;
        // The pass that only counts counts the entries, or stops with the same failure.
        std::string counted;
        try {
            counted = std::to_string(countCatalogueEntries(systemFileSystem(), "DATA.DAT",
                                                           RecordReading::checked, {64, 4}));
        } catch (const FatalError& failure) {
            counted = std::string("failure: ") + failure.what();
        }
        const auto entryLines = std::count(expected.begin(), expected.end(), '\n') - 1;
        EXPECT_EQ(counted, accepted ? std::to_string(entryLines) : expected);
        if (accepted) {
            EXPECT_EQ(passOutcome(c.bytes, {c.bytes.size() + 1, 1, true}), expected);
        }
        for (std::size_t pieceBytes : {1, 2, 3, 5, 8, 13, 40, 97, 1000, 100'000}) {
            // Pieces of a byte or two in the files of long records would only take time.
            if (c.bytes.size() / pieceBytes > 3000) continue;
            SCOPED_TRACE(pieceBytes);
            EXPECT_EQ(passOutcome(c.bytes, {pieceBytes, 4}), expected);
            EXPECT_EQ(streamedOutcome(c.bytes, {pieceBytes, 4}), streamed);
            EXPECT_EQ(writtenOutcome(c.bytes, {pieceBytes, 4}), written);
            if (accepted) {
                EXPECT_EQ(passOutcome(c.bytes, {pieceBytes, 4, true}), expected);
                EXPECT_EQ(streamedOutcome(c.bytes, {pieceBytes, 4, true}), streamed);
                EXPECT_EQ(writtenOutcome(c.bytes, {pieceBytes, 4, true}), written);
            }
        }
    }
}

// Random files of the bytes that matter to the field rules and of whole records, in pieces of
// a few bytes on several threads: the same catalogue or the same failure as on one thread.
TEST(CatalogueInPieces, RandomFilesGiveWhatTheReadingFromStartToEndGives) {
    const std::vector<std::string> parts = {collection + "\r\n",
                                            site + "\r\n",
                                            block + "\r\n",
                                            sample("4") + "\r\n",
                                            sample("5", "XXX") + "\r\n",
                                            "LAV, 1, 2, 3, 4\r\n",
                                            "FIM\r\n",
                                            "\r\n",
                                            "COL",
                                            "AMO",
                                            "LAV",
                                            ",",
                                            " ",
                                            "\"",
                                            "\r",
                                            "\n",
                                            std::string(1, '\0'),
                                            "\x1a",
                                            "1",
                                            "x",
                                            "1e39"};
    std::mt19937 random(77);
    int failures = 0;
    for (int round = 0; round < 200; ++round) {
        std::string bytes;
        const int length = static_cast<int>(random() % 80);
        for (int i = 0; i < length; ++i) {
            // Mostly whole records, so that many files get far before anything stops them.
            const std::size_t part = random() % 4 != 0 ? random() % 8 : random() % parts.size();
            bytes += parts[part];
        }
        SCOPED_TRACE(::testing::PrintToString(bytes));
        ScratchFolder folder;
        const std::string expected = passOutcome(bytes, {bytes.size() + 1, 1});
        if (expected.rfind("failure: ", 0) == 0) ++failures;
        const bool accepted = expected.rfind("failure: ", 0) != 0;
        for (std::size_t pieceBytes : {29, 64, 150}) {
            ASSERT_EQ(passOutcome(bytes, {pieceBytes, 3}), expected) << pieceBytes;
            if (accepted) {
                ASSERT_EQ(passOutcome(bytes, {pieceBytes, 3, true}), expected) << pieceBytes;
            }
        }
    }
    EXPECT_GT(failures, 20);
    EXPECT_LT(failures, 190);
}

}  // namespace
}  // namespace torvelim
