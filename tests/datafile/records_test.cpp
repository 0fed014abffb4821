// Record kinds and keyword rules, the fields of each kind, and sample labels.
#include "datafile/records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.h"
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
