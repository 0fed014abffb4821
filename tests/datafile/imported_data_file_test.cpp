// The data file written from an imported collection: its bytes record by record, its reading
// by the checked catalogue, a later merge that rewrites it as it stands, the refusals of what
// would not read back as the same specimens, and the output that appears whole or not at all.
#include "datafile/imported_data_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/failure.h"
#include "datafile/catalogue.h"
#include "datafile/faulty_file_system.h"
#include "datafile/file_system.h"
#include "datafile/merge.h"
#include "datafile/run_locks.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::caseName;
using testing::crlf;
using testing::fileExists;
using testing::readBytes;
using testing::scratchFilesIn;
using testing::ScratchFolder;
using testing::writeBytes;

ImportedSpecimen specimen(const std::string& block, const std::string& name, double volume,
                          std::vector<ImportedStep> steps, const std::string& source) {
    ImportedSpecimen made;
    made.blockName = block;
    made.sampleName = name;
    made.volume = volume;
    made.steps = std::move(steps);
    made.source = source;
    return made;
}

// Two sites: the first with a location south and west (-23.5040 is 23 deg 30 min 14.4 s), two
// specimens in one block; the second without a location, one specimen in block 2.
ImportedCollection twoSites() {
    ImportedCollection collection;
    collection.name = "BG";
    collection.comment = "cit";
    ImportedSite first;
    first.number = 1;
    first.latitude = -23.504;
    first.longitude = -46.168;
    first.specimens.push_back(specimen(
        "1", "01A", 10.8,
        {{"NRM", 12.5, 45.1, 3.5}, {"20MT", 370.25, -10.5, 0.00125}, {"20MT", -5, 89.999, 1.5e-7}},
        "a.sam, line 3"));
    first.specimens.push_back(specimen("1", "01b", 0, {{"300C", 1, 2, 3}}, "a.sam, line 4"));
    ImportedSite second;
    second.number = 2;
    second.specimens.push_back(specimen("2", "my core", 1, {{"AF 5", 0, 0, 1}}, "b.sam, line 3"));
    collection.sites = {first, second};
    return collection;
}

// Written out by hand from the record layouts: the merge's forms of COL, SIT, BLO and AMO, the
// steps' declinations brought into 0 .. 360 (370.25 is 10.25, -5 is 355), numbers at single
// precision (1.5e-7 is 1.5E-07), a label with a blank in quotes.
const std::string twoSitesBytes = crlf({
    "\"COL\" \"BG\" 1 \"cit\"",
    "\"SIT\" 1 0,0,0 -23,30,14.4 -46,10,4.8 0,0",
    "\"BLO\" \"1\" 0 0,00 0 0,0 0 ",
    "\"AMO\" \"01A\" 0 10.8 \"\" \"\",0,0 \"\",0,0",
    "\"LAV\" NRM, 12.5, 45.1, 3.5",
    "\"LAV\" 20MT, 10.25, -10.5, .00125",
    "\"LAV\" 20MT, 355, 89.999, 1.5E-07",
    "\"FIM\" 0",
    "\"AMO\" \"01b\" 0 0 \"\" \"\",0,0 \"\",0,0",
    "\"LAV\" 300C, 1, 2, 3",
    "\"FIM\" 0",
    "\"SIT\" 2 0,0,0 0,0,0 0,0,0 0,0",
    "\"BLO\" \"2\" 0 0,00 0 0,0 0 ",
    "\"AMO\" \"my core\" 0 1 \"\" \"\",0,0 \"\",0,0",
    "\"LAV\" \"AF 5\", 0, 0, 1",
    "\"FIM\" 0",
});

TEST(ImportedDataFile, RecordsAreTheMergesNormalisedForm) {
    EXPECT_EQ(importedDataFileBytes(twoSites()), twoSitesBytes);
}

// Latitudes and longitudes as degrees, minutes and seconds (to hundredths), the sign on the
// degrees even when they are 0, and a second that rounds up carried into the minutes and degrees.
TEST(ImportedDataFile, SiteLocationsInDegreesMinutesAndSeconds) {
    const struct {
        double latitude, longitude;
        const char* record;
    } cases[] = {
        {-0.5, 0.25, "\"SIT\" 1 0,0,0 -0,30,0 0,15,0 0,0"},
        {45.999999, -179.9999999, "\"SIT\" 1 0,0,0 46,0,0 -180,0,0 0,0"},
        {12.3456, 313.8, "\"SIT\" 1 0,0,0 12,20,44.16 313,48,0 0,0"},
    };
    for (const auto& c : cases) {
        ImportedCollection collection = twoSites();
        collection.sites.resize(1);
        collection.sites[0].latitude = c.latitude;
        collection.sites[0].longitude = c.longitude;
        const std::string bytes = importedDataFileBytes(collection);
        const size_t start = bytes.find("\r\n") + 2;
        EXPECT_EQ(bytes.substr(start, bytes.find("\r\n", start) - start), c.record);
    }
}

TEST(ImportedDataFile, CheckedCatalogueListsEverySpecimenOnce) {
    ScratchFolder folder;
    writeImportedDataFile(systemFileSystem(), twoSites(), "OUT.DAT", false);
    EXPECT_EQ(readBytes("OUT.DAT"), twoSitesBytes);
    const SampleCatalogue catalogue = buildCatalogue(systemFileSystem(), "OUT.DAT");
    ASSERT_EQ(catalogue.sampleCount(), 3);
    EXPECT_EQ(catalogue.entry(1).label, "BG1-01A");
    EXPECT_EQ(catalogue.entry(2).label, "BG1-01b");
    EXPECT_EQ(catalogue.entry(3).label, "BG2-my core");
    EXPECT_EQ(catalogue.entry(3).siteNumber, 2);
    EXPECT_EQ(catalogue.repeatedLabels, 0);
    EXPECT_EQ(scratchFilesIn(), std::vector<std::string>());
}

// A fit saved on the first specimen: the merge rewrites every record as written and puts the
// direction record after its sample.
TEST(ImportedDataFile, MergeRewritesItAsItStands) {
    ScratchFolder folder;
    writeImportedDataFile(systemFileSystem(), twoSites(), "OUT.DAT", false);
    writeBytes(savedFitsFileName, "\"BG1-01A\"  12.5 -45.6   3.2  \"NRM,20MT\"\r\n");
    RunLocks locks;
    mergeResults(systemFileSystem(), "OUT.DAT", locks, [] {});
    std::string expected = twoSitesBytes;
    const std::string sample = "\"AMO\" \"01A\" 0 10.8 \"\" \"\",0,0 \"\",0,0\r\n";
    expected.insert(expected.find(sample) + sample.size(),
                    "\"DIR\" 12.5,-45.6 3.2 \"NRM,20MT\"\r\n");
    EXPECT_EQ(readBytes("OUT.DAT"), expected);
}

struct RefusalCase {
    const char* what;
    void (*spoil)(ImportedCollection&);
    const char* message;
};

const RefusalCase refusalCases[] = {
    {"empty sample name", [](ImportedCollection& c) { c.sites[0].specimens[0].sampleName = ""; },
     "Import refused: a.sam, line 3: empty sample name"},
    {"quote in a sample name",
     [](ImportedCollection& c) { c.sites[0].specimens[1].sampleName = "0\"1"; },
     "Import refused: a.sam, line 4: sample name 0\"1 holds a quote or a control byte"},
    {"block that is not a number",
     [](ImportedCollection& c) { c.sites[1].specimens[0].blockName = "B2"; },
     "Import refused: b.sam, line 3: block name B2 is not a number"},
    {"same label but for letter case",
     [](ImportedCollection& c) { c.sites[0].specimens[1].sampleName = "01a"; },
     "Import refused: a.sam, line 4: specimen 01a is there twice (label BG1-01A, first at a.sam, "
     "line 3)"},
    {"inclination beyond the pole",
     [](ImportedCollection& c) { c.sites[0].specimens[0].steps[1].inclination = 90.5; },
     "Import refused: a.sam, line 3: inclination  90.5 outside -90 .. 90"},
    {"intensity beyond single precision",
     [](ImportedCollection& c) { c.sites[0].specimens[1].steps[0].intensity = 1e300; },
     "Import refused: a.sam, line 4: intensity  1D+300 does not fit single precision"},
    {"intensity not a number",
     [](ImportedCollection& c) { c.sites[0].specimens[0].steps[2].intensity = std::nan(""); },
     "Import refused: a.sam, line 3: intensity is not a finite number"},
    {"latitude beyond the pole", [](ImportedCollection& c) { c.sites[0].latitude = 91; },
     "Import refused: a.sam, line 3: site latitude  91 outside -90 .. 90"},
    {"quote in a step label",
     [](ImportedCollection& c) { c.sites[1].specimens[0].steps[0].label = "5\""; },
     "Import refused: b.sam, line 3: step label 5\" holds a quote or a control byte"},
};

class ImportedDataFileRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Each refusal names the source and leaves no file behind.
TEST_P(ImportedDataFileRefusal, NamesTheSourceAndWritesNothing) {
    ScratchFolder folder;
    ImportedCollection collection = twoSites();
    GetParam().spoil(collection);
    try {
        writeImportedDataFile(systemFileSystem(), collection, "OUT.DAT", false);
        FAIL() << "no refusal";
    } catch (const FatalError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().message);
    }
    EXPECT_FALSE(fileExists("OUT.DAT"));
    EXPECT_EQ(scratchFilesIn(), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Cases, ImportedDataFileRefusal, ::testing::ValuesIn(refusalCases),
                         caseName<RefusalCase>);

TEST(ImportedDataFile, ExistingOutputIsReplacedOnlyWhenAsked) {
    ScratchFolder folder;
    writeBytes("OUT.DAT", "old");
    try {
        writeImportedDataFile(systemFileSystem(), twoSites(), "OUT.DAT", false);
        FAIL() << "no refusal";
    } catch (const FatalError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Import refused: OUT.DAT exists (--force replaces it)");
    }
    EXPECT_EQ(readBytes("OUT.DAT"), "old");
    writeImportedDataFile(systemFileSystem(), twoSites(), "OUT.DAT", true);
    EXPECT_EQ(readBytes("OUT.DAT"), twoSitesBytes);
}

// Puts a file at the output's name just before the scratch file is renamed to it: another
// program's file that appears after the check for an existing output.
class OutputAppearsBeforeTheRename final : public testing::ForwardingFileSystem {
  public:
    FileError rename(const std::string& from, const std::string& to) override {
        plant(to);
        return inner_.rename(from, to);
    }
    FileError renameNoReplace(const std::string& from, const std::string& to) override {
        plant(to);
        return inner_.renameNoReplace(from, to);
    }

  private:
    static void plant(const std::string& to) {
        if (to == "OUT.DAT") writeBytes("OUT.DAT", "another program's\r\n");
    }
};

// The rename itself refuses to replace a file that came while the new one was written, unless
// the import was told to replace.
TEST(ImportedDataFile, AnOutputThatAppearsWhileWritingIsNotReplaced) {
    {
        ScratchFolder folder;
        OutputAppearsBeforeTheRename files;
        try {
            writeImportedDataFile(files, twoSites(), "OUT.DAT", false);
            FAIL() << "no refusal";
        } catch (const FatalError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Import refused: OUT.DAT exists (--force replaces it)");
        }
        EXPECT_EQ(readBytes("OUT.DAT"), "another program's\r\n");
        EXPECT_EQ(scratchFilesIn(), std::vector<std::string>());
    }
    ScratchFolder folder;
    OutputAppearsBeforeTheRename files;
    writeImportedDataFile(files, twoSites(), "OUT.DAT", true);
    EXPECT_EQ(readBytes("OUT.DAT"), twoSitesBytes);
}

// When the folder cannot be flushed after the rename, the file is in place and complete: the
// line says so, as the merge's does.
TEST(ImportedDataFile, AFailedFolderFlushSaysTheFileIsWritten) {
    int syncs = 0;
    {
        ScratchFolder folder;
        FaultyFileSystem counting(systemFileSystem());
        writeImportedDataFile(counting, twoSites(), "OUT.DAT", false);
        syncs = counting.count(FileOperation::sync);
    }
    ScratchFolder folder;
    FaultyFileSystem faulty(systemFileSystem());
    faulty.failOperation(FileOperation::sync, syncs,
                         EIO);  // the last: the folder's, after the rename
    try {
        writeImportedDataFile(faulty, twoSites(), "OUT.DAT", false);
        FAIL() << "no failure";
    } catch (const FatalError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Disk flush failed: folder of OUT.DAT (Input/output error); OUT.DAT is written "
                  "and complete, but its folder entry may not be on disk yet");
    }
    EXPECT_EQ(readBytes("OUT.DAT"), twoSitesBytes);
    EXPECT_EQ(scratchFilesIn(), std::vector<std::string>());
}

// Whichever file operation fails, the output is either absent or complete, and no scratch file
// stays.
TEST(ImportedDataFile, FailureOfAnyOperationLeavesNoPartialOutput) {
    int operations = 0;
    {
        ScratchFolder folder;
        FaultyFileSystem counting(systemFileSystem());
        writeImportedDataFile(counting, twoSites(), "OUT.DAT", false);
        operations = counting.totalCount();
    }
    ASSERT_GT(operations, 5);
    for (int failing = 1; failing <= operations; ++failing) {
        ScratchFolder folder;
        FaultyFileSystem faulty(systemFileSystem());
        faulty.failAnyOperation(failing);
        faulty.setPartialWrites(true);
        try {
            writeImportedDataFile(faulty, twoSites(), "OUT.DAT", false);
        } catch (const FatalError&) {
        }
        EXPECT_TRUE(faulty.failed()) << failing;
        if (fileExists("OUT.DAT")) {
            EXPECT_EQ(readBytes("OUT.DAT"), twoSitesBytes) << failing;
        }
        EXPECT_EQ(scratchFilesIn(), std::vector<std::string>()) << failing;
    }
}

}  // namespace
}  // namespace torvelim
