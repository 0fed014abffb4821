// Record kinds and keyword rules, the fields of each kind, and sample labels.
#include "datafile/records.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "base/failure.h"
#include "datafile/file_system.h"
#include "datafile/text_file.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::ScratchFolder;
using testing::writeBytes;

struct KeywordCase {
    const char* keyword;
    RecordKind kind;
    bool end;     // ends a step list as FIM
    bool sample;  // ends a step list as AMO
};

TEST(RecordKinds, FromTheFirstThreeCharactersAndWholeKeywords) {
    const std::vector<KeywordCase> cases = {
        {"COL", RecordKind::collection, false, false},
        {"Colecao", RecordKind::collection, false, false},
        {"SIT", RecordKind::site, false, false},
        {"sitio", RecordKind::site, false, false},
        {"BLO", RecordKind::block, false, false},
        {"BPB", RecordKind::block, false, false},
        {"cil", RecordKind::block, false, false},
        {"BPCx", RecordKind::block, false, false},
        {"AMO", RecordKind::sample, false, true},
        {"amo", RecordKind::sample, false, true},
        {"Amostra", RecordKind::sample, false, false},
        {"LAV", RecordKind::step, false, false},
        {"Lavagem", RecordKind::step, false, false},
        {"FIM", RecordKind::other, true, false},
        {"fIm", RecordKind::other, true, false},
        {"FIMX", RecordKind::other, false, false},
        {"FIM.", RecordKind::other, false, false},
        {"DIR", RecordKind::other, false, false},
        {"", RecordKind::empty, false, false},
        {"CO", RecordKind::other, false, false},
        {" COL", RecordKind::other, false, false},
        {"\xe7OL", RecordKind::other, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        EXPECT_EQ(recordKind(c.keyword), c.kind);
        EXPECT_EQ(isEndKeyword(c.keyword), c.end);
        EXPECT_EQ(isWholeSampleKeyword(c.keyword), c.sample);
    }
    EXPECT_EQ(keywordPrefix("Amostra"), "AMO");
    EXPECT_EQ(keywordPrefix("lavagem"), "LAV");
    EXPECT_EQ(keywordPrefix("x"), "X");
}

TEST(RecordFields, EachKindReadsItsFieldsAndTakesOneLine) {
    ScratchFolder folder;
    writeBytes("DATA.DAT",
               "COL, PB, 1, Serra do Mar\r\n"
               "SIT, 5, 15, 3, 87, -23, 30, 15, -046, 10, 5, 6.56, -2.25\r\n"
               "BLO, 012, 1, 14, 5, 30, 2.44, 4.66, 1\r\n"
               "AMO, 3A, 2.2, 10.8, N, XXX, 1, 2, C, 3, 4\r\n"
               "LAV, NRM, 12.5, 45.1, 3.5\r\n"
               "\"LAV\" \"10\" 10.1 40.2 2.5\r\n"
               "END");
    TextFile file = TextFile::openInput(systemFileSystem(), "DATA.DAT");

    ASSERT_EQ(recordKind(file.readTextField()), RecordKind::collection);
    CollectionRecord collection = readCollectionRecord(file);
    EXPECT_EQ(collection.collectionName, "PB");
    EXPECT_EQ(collection.collectionNumber, 1);
    EXPECT_EQ(collection.collectionComment, "Serra do Mar");

    ASSERT_EQ(recordKind(file.readTextField()), RecordKind::site);
    SiteRecord site = readSiteRecord(file);
    EXPECT_EQ(site.siteNumber, 5);
    EXPECT_EQ(site.day, 15);
    EXPECT_EQ(site.month, 3);
    EXPECT_EQ(site.year, 87);
    EXPECT_EQ(site.latitudeDegrees, "-23,");
    EXPECT_EQ(site.latitudeMinutes, 30);
    EXPECT_EQ(site.latitudeSeconds, 15);
    EXPECT_EQ(site.longitudeDegrees, "-046,");
    EXPECT_EQ(site.longitudeMinutes, 10);
    EXPECT_EQ(site.longitudeSeconds, 5);
    EXPECT_EQ(site.siteValue1, 6.56);
    EXPECT_EQ(site.siteValue2, -2.25f);

    ASSERT_EQ(recordKind(file.readTextField()), RecordKind::block);
    BlockRecord block = readBlockRecord(file);
    EXPECT_EQ(block.blockName, "012");
    EXPECT_EQ(block.blockValue1, 1);
    EXPECT_EQ(block.blockWhole, 14);
    EXPECT_EQ(block.blockMinutes, 5);
    EXPECT_EQ(block.blockValue2, 30);
    EXPECT_EQ(block.blockValue3, 2.44);
    EXPECT_EQ(block.blockValue4, 4.66);
    EXPECT_EQ(block.blockValue5, 1);

    ASSERT_EQ(recordKind(file.readTextField()), RecordKind::sample);
    SampleRecord sample = readSampleRecord(file);
    EXPECT_EQ(sample.sampleName, "3A");
    EXPECT_EQ(sample.sampleLength, 2.2);
    EXPECT_EQ(sample.sampleVolume, 10.8);
    EXPECT_EQ(sample.sampleNote, "N");
    EXPECT_EQ(sample.sampleTag, "XXX");
    EXPECT_TRUE(isExcludedSample(sample));
    EXPECT_EQ(sample.sampleTagValue1, 1);
    EXPECT_EQ(sample.sampleTagValue2, 2);
    EXPECT_EQ(sample.secondTag, "C");
    EXPECT_EQ(sample.secondTagValue1, 3);
    EXPECT_EQ(sample.secondTagValue2, 4);

    for (const char* label : {"NRM", "10"}) {
        ASSERT_EQ(recordKind(file.readTextField()), RecordKind::step);
        StepRecord step = readStepRecord(file);
        EXPECT_EQ(step.label, label);
        EXPECT_TRUE(file.fieldEndedLine());
    }
    EXPECT_EQ(file.lineEndsRead(), 6u);
    EXPECT_EQ(file.readTextField(), "END");
}

struct ScanCase {
    std::string record;  // the bytes of the record, its line end included
    std::string behind;  // the bytes the buffer holds behind it
    bool read;           // whether the scan reads it (else the field readers do)
    std::string keyword, sampleName, sampleTag;
};

// The scan of a whole record reads what the field readers read, for the records that fit
// their kinds; every other record, and every record whose end it cannot see, it leaves.
TEST(RecordScan, ReadsTheRecordsThatFitTheirKindAndLeavesTheRest) {
    using namespace std::string_literals;
    const std::vector<ScanCase> cases = {
        {"LAV, NRM, 12.5, 45.1, 3.5\r\n", "FIM", true, "LAV", "", ""},
        {"\"LAV\" \"0\",345.2,35.1,1.0000E-03\r\n", "", true, "LAV", "", ""},
        {"lavagem,10, -1.5 , +2., .5\r", "L", true, "lavagem", "", ""},
        {"LAV, NRM, 12.5 45.1 3.5\r\n", "", true, "LAV", "", ""},
        {"LAV, NRM, &H1F, 1e3, 2d-2\r\n", "", true, "LAV", "", ""},
        {"FIM\r\n", "", true, "FIM", "", ""},
        {"\"DIR\" 12.5,-45.6 3.2 \"NRM,10\"\r\n", "", true, "DIR", "", ""},
        {"Observacao amostra \"quebrada\r\n", "", true, "Observacao amostra \"quebrada", "", ""},
        {"\r\n", "LAV", true, "", "", ""},
        {"   \r\n", "", true, "", "", ""},
        {"AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0\r\n", "", true, "AMO", "3A", "B"},
        {"\"AMO\" \"3A\" 2.2 10.8 \"N\" \"XXX\",0,0 \"C\",0,0\r\n", "", true, "AMO", "3A", "XXX"},
        {"Amostra, \t3A , 2.2, 10.8, N,  XXX , 0, 0, C, 0, 0\r\n", "", true, "Amostra", "3A",
         "XXX"},
        // Left to the field readers: records that do not fit their kinds...
        {"LAV 1 2 3 4\r\n", "", false, "", "", ""},
        {"LAV, NRM 12.5 45.1 3.5\r\n", "", false, "", "", ""},
        {"LAV, NRM, 12.5, 45.1\r\n", "", false, "", "", ""},
        {"LAV, NRM, 12.5, 45.1, 3.5, 9\r\n", "", false, "", "", ""},
        {"LAV, NRM, 1.2.3, 45.1, 3.5\r\n", "", false, "", "", ""},
        {"LAV, NRM, , 45.1, 3.5\r\n", "", false, "", "", ""},
        {"LAV, \"NRM, 12.5, 45.1, 3.5\r\n", "\"", false, "", "", ""},
        {"\"LAV\"\r\n", "", false, "", "", ""},
        {", AMO\r\n", "", false, "", "", ""},
        {"AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0\r\n", "", false, "", "", ""},
        {"AMO, 3A, 1D999, 10.8, N, B, 0, 0, C, 0, 0\r\n", "", false, "", "", ""},
        // ... bytes that the field readers drop or count as line ends...
        {"LAV, N\nRM, 12.5, 45.1, 3.5\r\n", "", false, "", "", ""},
        {"LAV, NRM, 12.5, 45\n.1, 3.5\r\n", "", false, "", "", ""},
        {"LAV, N\0RM, 12.5, 45.1, 3.5\r\n"s, "", false, "", "", ""},
        {"\"AMO\" \"3\0A\" 2.2 10.8 \"N\" \"B\",0,0 \"C\",0,0\r\n"s, "", false, "", "", ""},
        // ... the kinds whose numbers need more than a look ...
        {"BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1\r\n", "", false, "", "", ""},
        {"COL, PB, 1, x\r\n", "", false, "", "", ""},
        {"SIT, 5, 15, 3, 87, -23, 30, 15, -46, 10, 5, 6.56, -2.25\r\n", "", false, "", "", ""},
        // ... and records whose end is not in the bytes.
        {"LAV, NRM, 12.5, 45.1, 3.5\r", "", false, "", "", ""},
        {"LAV, NRM, 12.5, 45.1, 3.5", "", false, "", "", ""},
        {"FIM", "", false, "", "", ""},
        {"LAV, \"NRM", "", false, "", "", ""},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.record));
        const std::string bytes = c.record + c.behind;  // the scan's views point into it
        ScannedRecord scanned;
        ASSERT_EQ(scanCheckedRecord(bytes, scanned), c.read);
        if (!c.read) continue;
        EXPECT_EQ(scanned.keyword, c.keyword);
        EXPECT_EQ(scanned.length, c.record.size());
        EXPECT_EQ(scanned.sampleName, c.sampleName);
        EXPECT_EQ(scanned.sampleTag, c.sampleTag);
    }
}

// Step records near the compact shape LAV,"label",number,number,number, changed a byte or two
// at a time: whatever the scan reads at once, the field readers with their checks read the same
// way, to the same length; and the scan still reads most of them at once.
TEST(RecordScan, StepRecordsReadAtOnceAsTheFieldReadersReadThem) {
    using namespace std::string_literals;
    const std::string shape = "LAV,\"10\",341.4,-40.7,1.6509E-03\r\n";
    const std::string bytesUsed = " ,\"\r\n\0.EeDd+-19x\tlAV&H"s;
    std::mt19937 random(4242);
    ScratchFolder folder;
    int readAtOnce = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string record = shape;
        for (int change = 0, changes = 1 + static_cast<int>(random() % 2); change < changes;
             ++change) {
            const std::size_t at = random() % record.size();
            const char byte = bytesUsed[random() % bytesUsed.size()];
            switch (random() % 3) {
                case 0:
                    record[at] = byte;
                    break;
                case 1:
                    record.insert(record.begin() + static_cast<std::ptrdiff_t>(at), byte);
                    break;
                default:
                    record.erase(at, 1);
                    break;
            }
        }
        const std::string bytes = record + "X";
        SCOPED_TRACE(::testing::PrintToString(bytes));
        ScannedRecord scanned;
        if (!scanCheckedRecord(bytes, scanned) || scanned.kind != RecordKind::step) continue;
        ++readAtOnce;
        writeBytes("STEP.DAT", bytes);
        TextFile file = TextFile::openInput(systemFileSystem(), "STEP.DAT");
        file.setOpenQuote(TextFile::OpenQuote::endsAtLineEnd);
        try {
            const std::string keyword = file.readTextField();
            EXPECT_EQ(keyword, scanned.keyword);
            ASSERT_EQ(recordKind(keyword), RecordKind::step);
            RecordCheck check(file, keyword, 0);
            checkStepRecord(file, check);
            EXPECT_EQ(file.bytesRead(), scanned.length);
        } catch (const FatalError& failure) {
            ADD_FAILURE() << "the field readers refuse it: " << failure.what();
        }
    }
    EXPECT_GT(readAtOnce, 300);
}

// A sample record read for the catalogue, which needs none of its numbers, is read or left to
// the field readers exactly as one whose numbers are made: a number beyond the doubles leaves
// it, whatever its form. (A plain number of 309 digits is about 1E308 and fits; 310 do not.)
TEST(RecordScan, SampleNumbersLeftUnmadeDecideAsMadeOnes) {
    const std::string big308 = "1" + std::string(308, '0');
    const std::string big309 = "1" + std::string(309, '0');
    const std::string longSmall = "0." + std::string(400, '0') + "1";
    const struct {
        std::string number;
        bool read;
    } cases[] = {{"2.2", true},     {"-0.5", true},    {big308, true},  {big309, false},
                 {longSmall, true}, {"1D999", false},  {"1E308", true}, {"-1E309", false},
                 {"&HFF", true},    {"1.5E-400", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number.substr(0, 20));
        const std::string bytes = "AMO, 3A, " + c.number + ", 10.8, N, B, 0, 0, C, 0, 0\r\nX";
        for (const bool made : {true, false}) {
            ScannedRecord scanned;
            EXPECT_EQ(scanCheckedRecord(bytes, scanned, made), c.read) << made;
        }
    }
}

struct KeywordLineCase {
    std::string bytes;
    bool read;
    std::string keyword, rest;
    std::size_t length;
};

// The keyword and the rest of its line, as the merge copies them.
TEST(RecordScan, KeywordAndRestOfTheLine) {
    using namespace std::string_literals;
    const std::vector<KeywordLineCase> cases = {
        {"LAV, NRM, 12.5\r\nX", true, "LAV", " NRM, 12.5", 16},
        {"\"LAV\" \"0\",1\r\n", true, "LAV", "\"0\",1", 13},
        {"\"LAV\"   \"0\",1\rX", true, "LAV", "\"0\",1", 14},
        {"LAV,,x\r\n", true, "LAV", ",x", 8},
        {"FIM\r\n", true, "FIM", "", 5},
        {"FIM , 0\r\n", true, "FIM", " 0", 9},
        {"\tDIR  ,x\"y\r\n", true, "DIR", "x\"y", 12},
        {"LAV, a\0b\r\n"s, false, "", "", 0},
        {"LAV, a\r", false, "", "", 0},
        {"LAV, a", false, "", "", 0},
        {"\"LAV, a\r\n", false, "", "", 0},
        {"L\nAV, a\r\n", false, "", "", 0},
    };
    for (const KeywordLineCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        ScannedRecord scanned;
        ASSERT_EQ(scanKeywordLine(c.bytes, scanned), c.read);
        if (!c.read) continue;
        EXPECT_EQ(scanned.keyword, c.keyword);
        EXPECT_EQ(scanned.rest, c.rest);
        EXPECT_EQ(scanned.length, c.length);
    }
}

struct ScannedKindCase {
    std::string line;
    RecordKind kind;
    MergeForm form;
};

// The scan tells the kind of the record and what the merge does with it from its keyword, as
// recordKind and mergeForm do.
TEST(RecordScan, KindAndMergeFormOfTheKeyword) {
    const std::vector<ScannedKindCase> cases = {
        {"LAV, 1\r\n", RecordKind::step, MergeForm::restCopied},
        {"\"lavagem\" 1\r\n", RecordKind::step, MergeForm::restCopied},
        {"fim\r\n", RecordKind::other, MergeForm::restCopied},
        {"FIMX, 0\r\n", RecordKind::other, MergeForm::restCopied},
        {"Direcao, 1\r\n", RecordKind::other, MergeForm::restCopied},
        {"Amostra, 1\r\n", RecordKind::sample, MergeForm::sample},
        {"COL, 1\r\n", RecordKind::collection, MergeForm::collection},
        {"sitio, 1\r\n", RecordKind::site, MergeForm::site},
        {"BPC, 1\r\n", RecordKind::block, MergeForm::block},
        {"Cilindro, 1\r\n", RecordKind::block, MergeForm::block},
        {"\r\n", RecordKind::empty, MergeForm::empty},
        {"FI, 1\r\n", RecordKind::other, MergeForm::copiedWhole},
        {"Nota de campo\r\n", RecordKind::other, MergeForm::copiedWhole},
    };
    for (const ScannedKindCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.line));
        ScannedRecord scanned;
        ASSERT_TRUE(scanKeywordLine(c.line, scanned));
        EXPECT_EQ(scanned.kind, c.kind);
        EXPECT_EQ(scanned.form, c.form);
    }
}

// The rest of the line ends at its CR, and a zero byte in it (which the field readers drop)
// leaves the record to them, wherever in the rest they stand; bytes next to CR and zero in
// value do not count as either.
TEST(RecordScan, RestEndsAtItsCrAndGivesUpAtAZeroByte) {
    using namespace std::string_literals;
    const std::string near =
        "\x8d\x0e\x0c\x01\xff\x80\x7f"
        "a";
    for (std::size_t length = 0; length < 20; ++length) {
        SCOPED_TRACE(length);
        std::string rest;
        for (std::size_t i = 0; i < length; ++i) rest += near[i % near.size()];
        ScannedRecord scanned;
        const std::string line = "LAV," + rest + "\r\n";
        ASSERT_TRUE(scanKeywordLine(line, scanned));
        EXPECT_EQ(scanned.rest, rest);
        EXPECT_EQ(scanned.length, line.size());
        for (std::size_t zero = 0; zero <= length; ++zero) {
            const std::string withZero =
                "LAV," + rest.substr(0, zero) + "\0"s + rest.substr(zero) + "\r\n";
            EXPECT_FALSE(scanKeywordLine(withZero, scanned)) << zero;
        }
        EXPECT_FALSE(scanKeywordLine("LAV," + rest, scanned));
    }
}

TEST(RecordFields, OnlyExactlyXXXExcludes) {
    for (const auto& [tag, excluded] : std::vector<std::pair<const char*, bool>>{
             {"XXX", true}, {"xxx", false}, {"XXXX", false}, {"XX", false}, {"", false}}) {
        SampleRecord sample;
        sample.sampleTag = tag;
        EXPECT_EQ(isExcludedSample(sample), excluded) << tag;
    }
}

TEST(SampleLabels, BlockNumberTextOfTheBlockName) {
    const std::vector<std::vector<std::string>> cases = {
        // collection, block, sample, label
        {"PB", "012", "3A", "PB12-3A"}, {"PB", "07", "1", "PB7-1"},   {"PB", "7", "1", "PB7-1"},
        {"X", "12B", "2", "X12-2"},     {"X", "2.50", "2", "X2.5-2"}, {"X", "ABC", "2", "X0-2"},
        {"", "", "3A", "0-3A"},         {"X", "-3", "a", "X-3-a"},    {"pb", "1 2", "q", "pb12-q"},
    };
    for (const auto& c : cases) {
        std::string blockText;
        ASSERT_TRUE(blockNumberText(c[1], blockText)) << c[1];
        EXPECT_EQ(sampleLabel(c[0], blockText, c[2]), c[3]);
    }
    std::string text = "kept";
    EXPECT_FALSE(blockNumberText("1E39", text));
    EXPECT_FALSE(blockNumberText("1E999", text));
    EXPECT_EQ(text, "kept");
}

}  // namespace
}  // namespace torvelim
