// The saved lines and planes of one sample: the DIR and PLA records from its sample record to
// the next sample record (a sample tagged XXX, which the catalogue leaves out, included), each
// with its line in the file, read or with the reason it cannot be.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "datafile/stored_interpretation.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::crlf;
using testing::ScratchFolder;
using testing::writeBytes;

std::string amo(const std::string& name, const std::string& tag = "T") {
    return "AMO,\"" + name + "\",2.2,11,\"\",\"" + tag + "\",0,0,\"\",0,0";
}

// Lines: 1 COL, 2 BLO, 3 DIR before any sample, 4 AMO 1A, 5 DIR, 6 LAV, 7 FIM, 8 PLA after the
// steps, 9 AMO 2B (tagged XXX), 10 DIR of 2B, 11 AMO 3C, 12 LAV, 13 FIM, 14 AMO 4D, 15 empty,
// 16 dir in lower case with a MAD that is no number, 17 LAV, 18 FIM.
std::string fixture() {
    return crlf({"COL,\"PB\",1,\"teste\"", "BLO,\"012\",1,2,30,4,5.5,6.5,7", "DIR,1,2,3,\"NRM\"",
                 amo("1A"), "DIR,11.5,-42,2.5,\"NRM,10,CENTRO\"", "LAV,\"NRM\",10,40,5", "FIM",
                 "PLA,267.6,14.4,0.1,3,\"10,20,30\"", amo("2B", "XXX"), "DIR,5,5,5,\"NRM\"",
                 amo("3C"), "LAV,\"NRM\",10,40,5", "FIM", amo("4D"), "", "dir,10,20,x,\"NRM\"",
                 "LAV,\"NRM\",10,40,5", "FIM"});
}

struct Expected {
    std::uint64_t record;
    bool plane;
    double declination, inclination, mad, points;
    std::string steps;
    std::string error;  // when it cannot be read
};

struct SampleCase {
    const char* what;
    int index;  // in the catalogue: 1A, 3C, 4D
    std::vector<Expected> expected;
};

class StoredOfSampleTest : public ::testing::TestWithParam<SampleCase> {};

TEST_P(StoredOfSampleTest, AreTheRecordsUpToTheNextSampleRecord) {
    ScratchFolder folder;
    writeBytes("DADOS.DAT", fixture());
    const SampleCatalogue catalogue = buildCatalogue(systemFileSystem(), "DADOS.DAT");
    ASSERT_EQ(catalogue.sampleCount(), 3);
    const std::vector<SampleInterpretationRecord> records =
        storedInterpretationsOf(systemFileSystem(), "DADOS.DAT", catalogue.entry(GetParam().index));
    ASSERT_EQ(records.size(), GetParam().expected.size());
    for (size_t k = 0; k < records.size(); ++k) {
        const Expected& expected = GetParam().expected[k];
        EXPECT_EQ(records[k].record, expected.record);
        EXPECT_EQ(records[k].plane, expected.plane);
        EXPECT_EQ(records[k].reading.error, expected.error);
        if (!expected.error.empty()) continue;
        ASSERT_TRUE(records[k].reading.interpretation);
        const StoredInterpretation& read = *records[k].reading.interpretation;
        EXPECT_EQ(read.declination, expected.declination);
        EXPECT_EQ(read.inclination, expected.inclination);
        EXPECT_EQ(read.mad, expected.mad);
        EXPECT_EQ(read.points, expected.points);
        EXPECT_EQ(read.steps, expected.steps);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Samples, StoredOfSampleTest,
    ::testing::Values(SampleCase{"before and after the steps, not the next sample's",
                                 1,
                                 {{5, false, 11.5, -42, 2.5, 0, "NRM,10,CENTRO", ""},
                                  {8, true, 267.6, 14.4, 0.1, 3, "10,20,30", ""}}},
                      SampleCase{"none of its own", 2, {}},
                      SampleCase{"a keyword in lower case and a MAD that is no number",
                                 3,
                                 {{16, false, 0, 0, 0, 0, "", "MAD is not a number: x"}}}),
    testing::caseName<SampleCase>);

TEST(StoredOfChangedFileTest, NoneWhenTheRecordThereIsNoLongerASample) {
    ScratchFolder folder;
    writeBytes("DADOS.DAT", fixture());
    SampleCatalogue catalogue = buildCatalogue(systemFileSystem(), "DADOS.DAT");
    writeBytes("DADOS.DAT", crlf({"COL,\"PB\",1,\"teste\"", "BLO,\"012\",1,2,30,4,5.5,6.5,7",
                                  "DIR,1,2,3,\"NRM\"", "DIR,1,2,3,\"NRM\"", "DIR,1,2,3,\"NRM\""}));
    EXPECT_TRUE(
        storedInterpretationsOf(systemFileSystem(), "DADOS.DAT", catalogue.entry(1)).empty());
}

}  // namespace
}  // namespace torvelim
