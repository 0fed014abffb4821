// The DIR and PLA records behind a sample record, as the I screen lists them: their place among
// the records behind the sample, their bytes and their fields, an unreadable one among them, and
// nothing of the steps or of the next sample.
#include "datafile/sample_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::crlf;
using testing::ScratchFolder;
using testing::writeBytes;

const std::string dataFile = crlf({
    "COL, PB, 1, Serra",
    "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
    "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0",
    "\"DIR\" 11.6,43.5 2.5 \"NRM,10,CENTRO\"",
    "Nota: refeita",
    "pla, 76.6, 10, 19.4, 9, \"30MT,40MT\"",
    "",
    "\"PLA\" 1,2 x 3 \"A\"",
    "\"DIR\" 5,6 7 \"B",
    "Direcao, 1,2 3 \"C\"",
    "LAV, NRM, 12.5, 45.1, 3.5",
    "\"DIR\" 9,9 9 \"AMONG STEPS\"",
    "FIM, 0",
    "AMO, 4A, 2.2, 10.8, N, B, 0, 0, C, 0, 0",
    "\"DIR\" 1,1 1 \"4A\"",
    "LAV, NRM, 12.5, 45.1, 3.5",
});

struct Expected {
    int place;
    std::uint64_t recordNumber;
    std::string bytes;
    bool plane;
    bool readable;
    double declination, inclination, mad, points;
    std::string steps;
};

TEST(SampleRecords, ListsTheDirectionAndPlaneRecordsBehindTheSample) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", dataFile);
    const SampleCatalogue catalogue = buildCatalogue(systemFileSystem(), "DATA.DAT");
    const auto records = readStoredRecords(systemFileSystem(), "DATA.DAT", catalogue.dataFileStatus,
                                           catalogue.entry(1));
    ASSERT_TRUE(records);
    // Places count every record behind the sample record, the note and the empty line too; the
    // keyword "Direcao" is a direction record by its first three letters, as --saved reads it.
    const std::vector<Expected> expected = {
        {1, 4, "\"DIR\" 11.6,43.5 2.5 \"NRM,10,CENTRO\"", false, true, 11.6, 43.5, 2.5, 0,
         "NRM,10,CENTRO"},
        {3, 6, "pla, 76.6, 10, 19.4, 9, \"30MT,40MT\"", true, true, 76.6, 10, 19.4, 9, "30MT,40MT"},
        {5, 8, "\"PLA\" 1,2 x 3 \"A\"", true, false, 0, 0, 0, 0, ""},
        {6, 9, "\"DIR\" 5,6 7 \"B", false, false, 0, 0, 0, 0, ""},
        {7, 10, "Direcao, 1,2 3 \"C\"", false, true, 1, 2, 3, 0, "C"},
    };
    ASSERT_EQ(records->size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        const StoredRecord& record = (*records)[k];
        const Expected& e = expected[k];
        EXPECT_EQ(record.place, e.place);
        EXPECT_EQ(record.recordNumber, e.recordNumber);
        EXPECT_EQ(record.bytes, e.bytes);
        EXPECT_EQ(record.plane, e.plane);
        ASSERT_EQ(record.reading.interpretation.has_value(), e.readable) << record.reading.error;
        if (!e.readable) {
            EXPECT_FALSE(record.reading.error.empty());
            continue;
        }
        const StoredInterpretation& fit = *record.reading.interpretation;
        EXPECT_EQ(fit.declination, e.declination);
        EXPECT_EQ(fit.inclination, e.inclination);
        EXPECT_EQ(fit.mad, e.mad);
        EXPECT_EQ(fit.points, e.points);
        EXPECT_EQ(fit.steps, e.steps);
    }

    const auto second = readStoredRecords(systemFileSystem(), "DATA.DAT", catalogue.dataFileStatus,
                                          catalogue.entry(2));
    ASSERT_TRUE(second);
    ASSERT_EQ(second->size(), 1u);
    EXPECT_EQ((*second)[0].bytes, "\"DIR\" 1,1 1 \"4A\"");
    EXPECT_EQ((*second)[0].place, 1);
}

TEST(SampleRecords, NoneWhenTheDataFileChangedSinceTheCatalogue) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", dataFile);
    const SampleCatalogue catalogue = buildCatalogue(systemFileSystem(), "DATA.DAT");
    writeBytes("DATA.DAT", "COL, PB, 1, Serra\r\n" + dataFile);
    EXPECT_FALSE(readStoredRecords(systemFileSystem(), "DATA.DAT",
                                   dataFileStatusNow(systemFileSystem(), "DATA.DAT"),
                                   catalogue.entry(1)));
    EXPECT_FALSE(readStoredRecords(systemFileSystem(), "DATA.DAT", catalogue.dataFileStatus,
                                   catalogue.entry(1)));
}

// The last record of the file may lack its line end; the record ends the list there.
TEST(SampleRecords, LastRecordWithoutItsLineEnd) {
    ScratchFolder folder;
    writeBytes("DATA.DAT",
               crlf({"COL, PB, 1, Serra", "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
                     "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0", "LAV, NRM, 12.5, 45.1, 3.5", "FIM",
                     "AMO, 3B, 2.2, 10.8, N, B, 0, "
                     "0, C, 0, 0",
                     "LAV, NRM, 12.5, 45.1, 3.5"}) +
                   "AMO, 3C, 2.2, 10.8, N, B, 0, 0, C, 0, 0\r\n\"DIR\" 1,2 3 \"A\"");
    const SampleCatalogue catalogue = buildCatalogue(systemFileSystem(), "DATA.DAT");
    ASSERT_EQ(catalogue.sampleCount(), 3);
    const auto none = readStoredRecords(systemFileSystem(), "DATA.DAT", catalogue.dataFileStatus,
                                        catalogue.entry(1));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    const auto last = readStoredRecords(systemFileSystem(), "DATA.DAT", catalogue.dataFileStatus,
                                        catalogue.entry(3));
    ASSERT_TRUE(last);
    ASSERT_EQ(last->size(), 1u);
    EXPECT_EQ((*last)[0].bytes, "\"DIR\" 1,2 3 \"A\"");
}

}  // namespace
}  // namespace torvelim

namespace torvelim {
namespace {

// Fields that a reader would take from behind the line end (a line feed before the CR): the
// record is unreadable and the next one is read from its own line.
TEST(SampleRecords, FieldsThatRunOnOverTheLineEndMakeTheRecordUnreadable) {
    testing::ScratchFolder folder;
    testing::writeBytes("DATA.DAT",
                        testing::crlf({"COL, PB, 1, Serra", "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
                                       "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0",
                                       "\"PLA\" 267,.6 44.1, 0, 0,\n", "0 \"DIR\" 1,2 3 \"A\"",
                                       "\"DIR\" 4,5 6 \"B\"", "LAV, NRM, 12.5, 45.1, 3.5"}));
    const SampleCatalogue catalogue =
        buildCatalogue(systemFileSystem(), "DATA.DAT", RecordReading::lenient);
    const auto records = readStoredRecords(systemFileSystem(), "DATA.DAT", catalogue.dataFileStatus,
                                           catalogue.entry(1));
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ((*records)[0].bytes, "\"PLA\" 267,.6 44.1, 0, 0,\n");
    EXPECT_FALSE((*records)[0].reading.interpretation);
    EXPECT_EQ((*records)[1].place, 3);
    EXPECT_EQ((*records)[1].bytes, "\"DIR\" 4,5 6 \"B\"");
    ASSERT_TRUE((*records)[1].reading.interpretation);
    EXPECT_EQ((*records)[1].reading.interpretation->steps, "B");
}

}  // namespace
}  // namespace torvelim
