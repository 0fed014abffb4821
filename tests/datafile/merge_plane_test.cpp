// Saved planes in the merge: the plane records ("PLA") after their sample among its direction
// records in the order saved, planes of other data files kept byte for byte, plane records of
// the data file carried through, and a saved record of neither kind stopping the merge before
// anything is replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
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
using testing::writeBytes;

const std::string dataFile = crlf({
    "COL, PB, 1, Serra",
    "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
    "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0",
    "LAV, 30MT, 12.5, 45.1, 3.5",
    "FIM, 0",
    "AMO, 4A, 2.2, 10.8, N, B, 0, 0, C, 0, 0",
    "LAV, 30MT, 12.5, 45.1, 3.5",
    "FIM, 0",
});

const std::string mergedHead = crlf({
    "\"COL\" \"PB\" 1 \"Serra\"",
    "\"BLO\" \"12\" 1 14,05 30 2.4,4.7 1 ",
    "\"AMO\" \"3A\" 2.2 10.8 \"N\" \"B\",0,0 \"C\",0,0",
});
const std::string mergedSteps = crlf({"\"LAV\"  30MT, 12.5, 45.1, 3.5", "\"FIM\"  0"});
const std::string merged4A = "\"AMO\" \"4A\" 2.2 10.8 \"N\" \"B\",0,0 \"C\",0,0\r\n";

std::string here() {
    return std::filesystem::canonical("DATA.DAT").string();
}

std::string lineRecord(const std::string& label, const std::string& numbers,
                       const std::string& steps, const std::string& identity) {
    return "\"" + label + "\"" + numbers + "  \"" + steps + "\" 1 \"" + identity + "\"\r\n";
}

std::string planeRecord(const std::string& label, const std::string& numbers,
                        const std::string& steps, const std::string& identity, int n) {
    return "\"*PLANE\"" + numbers + "  \"" + steps + "\" 1 \"" + identity + "\" \"" + label +
           "\" " + std::to_string(n) + "\r\n";
}

void mergeHere() {
    RunLocks locks;
    mergeResults(systemFileSystem(), "DATA.DAT", locks, [] {});
}

TEST(MergePlanes, PlaneGoesAfterItsSampleInTheOrderSaved) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", dataFile);
    writeBytes(
        savedFitsFileName,
        lineRecord("PB12-3A", "  11.6  43.5   2.5", "NRM,10", here()) +
            planeRecord("PB12-3A", "  76.6  10.0  19.4", "30MT,40MT,50MT,CENTRO", here(), 9) +
            lineRecord("PB12-3A", "   1.0  -2.0   0.5", "A,B", here()) +
            planeRecord("PB12-4A", " 359.9 -89.9   0.1", "X,Y,Z", here(), 3));
    mergeHere();
    EXPECT_EQ(readBytes("DATA.DAT"), mergedHead +
                                         crlf({
                                             "\"DIR\" 11.6,43.5 2.5 \"NRM,10\"",
                                             "\"PLA\" 76.6,10 19.4 9 "
                                             "\"30MT,40MT,50MT,CENTRO\"",
                                             "\"DIR\" 1,-2 .5 \"A,B\"",
                                         }) +
                                         mergedSteps + merged4A +
                                         "\"PLA\" 359.9,-89.9 .1 3 \"X,Y,Z\"\r\n" + mergedSteps);
    EXPECT_FALSE(fileExists(savedFitsFileName));
    EXPECT_TRUE(scratchFilesIn().empty());
}

// Planes that this data file cannot take stay in TORVELIM.$$1 byte for byte, as lines do: one
// of another data file, one of a label it does not have, one under the hand-over mark of another
// data file.
TEST(MergePlanes, PlanesNotForThisDataFileStayByteForByte) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", dataFile);
    const std::string kept =
        planeRecord("PB12-3A", "  10.0  20.0   3.0", "A,B,C", "/elsewhere/B.DAT", 3) +
        planeRecord("ZZ1-1", "  10.0  20.0   3.0", "A,B,C", here(), 3) +
        "\"*PLACED\" 1 \"/elsewhere/B.DAT\" \"1:2:3:4.5\"\r\n" +
        planeRecord("PB12-3A", "  30.0  40.0   5.0", "A,B,C", "/elsewhere/B.DAT", 3);
    writeBytes(savedFitsFileName,
               kept + planeRecord("PB12-3A", "  50.0  60.0   7.0", "D,E,F", here(), 3));
    mergeHere();
    EXPECT_EQ(readBytes("DATA.DAT"), mergedHead + "\"PLA\" 50,60 7 3 \"D,E,F\"\r\n" + mergedSteps +
                                         merged4A + mergedSteps);
    EXPECT_EQ(readBytes(savedFitsFileName), kept);
}

// A record of neither kind (cut short, or edited by hand) would take fields from the record
// behind it: the merge stops on it, naming the file and the record, before anything changes.
TEST(MergePlanes, RecordOfNeitherKindStopsTheMergeBeforeAnythingIsReplaced) {
    struct Case {
        const char* name;
        std::string fits;
        int record;
    };
    ScratchFolder folder;
    writeBytes("DATA.DAT", dataFile);
    const std::string good = lineRecord("PB12-3A", "  11.6  43.5   2.5", "NRM,10", here());
    const std::vector<Case> cases = {
        {"line cut after its numbers", good + "\"PB12-3A\"  11.6  43.5   2.5\r\n" + good, 2},
        {"line cut after the declination", "\"PB12-3A\"  11.6\r\n" + good, 1},
        {"label alone at the end", good + good + "\"PB12-3A\"", 3},
        {"plane without its count",
         "\"*PLANE\"  76.6  10.0  19.4  \"A,B,C\" 1 \"" + here() + "\" \"PB12-3A\"\r\n" + good, 1},
        {"plane cut after its steps", good + "\"*PLANE\"  76.6  10.0  19.4  \"A,B,C\"\r\n", 2},
        {"empty line between records", good + "\r\n" + good, 2},
        {"plane whose count is no count",
         good + "\"*PLANE\"  76.6  10.0  19.4  \"A,B,C\" 1 \"\" \"PB12-3A\" 1e300\r\n", 2},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        writeBytes(savedFitsFileName, test.fits);
        try {
            mergeHere();
            ADD_FAILURE() << "no failure";
        } catch (const FatalError& error) {
            EXPECT_EQ(std::string(error.what()), "Saved fit unreadable: TORVELIM.$$1, record " +
                                                     std::to_string(test.record) +
                                                     " (neither a saved line nor a saved plane)");
        }
        EXPECT_EQ(readBytes("DATA.DAT"), dataFile);
        EXPECT_EQ(readBytes(savedFitsFileName), test.fits);
        EXPECT_TRUE(scratchFilesIn().empty());
    }
}

// Plane records already in the data file, readable or not, are carried through as they stand by
// the merge and read as free text by the checked catalogue.
TEST(MergePlanes, PlaneRecordsOfTheDataFileAreCarriedThrough) {
    ScratchFolder folder;
    const std::vector<std::string> planes = {
        "\"PLA\" 76.6,10 19.4 9 \"30MT,40MT,50MT,CENTRO\"",
        "PLA, x, y, \"open",
        "pla",
        "\"PLA\" 1,2 3",
    };
    std::string data = crlf({"COL, PB, 1, Serra", "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
                             "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0"});
    for (const std::string& plane : planes) data += plane + "\r\n";
    data += crlf({"LAV, 30MT, 12.5, 45.1, 3.5", "FIM, 0"});
    writeBytes("DATA.DAT", data);
    const SampleCatalogue catalogue =
        buildCatalogue(systemFileSystem(), "DATA.DAT", RecordReading::checked);
    ASSERT_EQ(catalogue.sampleCount(), 1);
    EXPECT_EQ(catalogue.entry(1).label, "PB12-3A");

    writeBytes(savedFitsFileName, lineRecord("PB12-3A", "   1.0   2.0   3.0", "A", here()));
    mergeHere();
    std::string expected = mergedHead + "\"DIR\" 1,2 3 \"A\"\r\n";
    for (const std::string& plane : planes) expected += plane + "\r\n";
    EXPECT_EQ(readBytes("DATA.DAT"), expected + mergedSteps);
}

}  // namespace
}  // namespace torvelim
