// Loading a sample into the run's store: a fresh load clears the fit of the sample, a loaded
// series leaves the slots above it as they were, and a refused one leaves no series to draw.
#include "ui/store.h"

#include <gtest/gtest.h>

#include <string>

#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::ScratchFolder;
using testing::writeBytes;

// Sample 3A with four steps (labels 10 .. 40), sample 4B with one (50), sample 5C with none.
const std::string dataFile =
    "COL,\"PB\",1,\"teste\"\r\nBLO,\"012\",1,2,30,4,5.5,6.5,7\r\n"
    "AMO,\"3A\",2.2,11,\"nota\",\"TAG\",1.5,2.5,\"T2\",0,0\r\n"
    "LAV,\"10\",11,22.25,99E-3\r\nLAV,\"20\",12,24.25,98E-3\r\n"
    "LAV,\"30\",13,26.25,97E-3\r\nLAV,\"40\",14,28.25,96E-3\r\nFIM\r\n"
    "AMO,\"4B\",2.2,11,\"nota\",\"UM\",1,2,\"T2\",0,0\r\nLAV,\"50\",15,30.25,95E-3\r\nFIM\r\n"
    "AMO,\"5C\",2.2,11,\"nota\",\"NADA\",1,2,\"T2\",0,0\r\nFIM\r\n";

// The data file has to be written before buildCatalogue reads it. The folder is declared first and
// so is destroyed last, after the store.
struct LoadedStore {
    ScratchFolder folder;
    Store store;
    LoadedStore() {
        writeBytes("DADOS.DAT", dataFile);
        store.dataFileName = "DADOS.DAT";
        store.files = &systemFileSystem();
        store.catalogue = buildCatalogue(*store.files, store.dataFileName);
    }
};

TEST(StoreLoading, ClearsTheFitOfTheSample) {
    LoadedStore loaded;
    loaded.store.currentFit.sampleIndex = 1;
    loaded.store.currentFit.sampleLabel = "3A";
    loaded.store.currentFit.stepLabels = {"10", "20"};
    // nullopt means the sample was loaded. The fit set above belongs to this same sample 1, so the
    // test shows that loading a sample again also drops its fit.
    ASSERT_EQ(loadSampleInto(loaded.store, 1), std::nullopt);
    EXPECT_EQ(loaded.store.currentFit.sampleIndex, 0);
    EXPECT_TRUE(loaded.store.currentFit.sampleLabel.empty());
    EXPECT_TRUE(loaded.store.currentFit.stepLabels.empty());
}

// Sample 1 fills slots 1 to 4 with its steps and slot 5 with CENTRO. Sample 2 then writes 50 and
// CENTRO into slots 1 and 2 only. pointCount includes the CENTRO entry, so it is 2 for one step,
// and slots above it hold leftovers of the earlier series.
TEST(StoreLoading, SlotsAboveTheSeriesKeepWhatTheyHeld) {
    LoadedStore loaded;
    ASSERT_EQ(loadSampleInto(loaded.store, 1), std::nullopt);
    ASSERT_EQ(loadSampleInto(loaded.store, 2), std::nullopt);
    const StepSeries& steps = loaded.store.steps;
    EXPECT_EQ(steps.pointCount, 2);
    EXPECT_EQ(steps.sampleTag, "UM");
    EXPECT_EQ(steps.entry(1).label, "50");
    EXPECT_EQ(steps.entry(2).label, "CENTRO");
    EXPECT_EQ(steps.entry(3).label, "30");
    EXPECT_EQ(steps.entry(4).label, "40");
    EXPECT_EQ(steps.entry(5).label, "CENTRO");
}

// The refusal sets the count and the cursor to 0 but does not wipe the slots: slot 1 still holds
// 10 from sample 1. Code that reads the series must therefore go by pointCount, not by what a slot
// contains.
TEST(StoreLoading, ARefusedSampleLeavesNoSeriesAndNoFit) {
    LoadedStore loaded;
    ASSERT_EQ(loadSampleInto(loaded.store, 1), std::nullopt);
    loaded.store.currentFit.sampleIndex = 1;
    EXPECT_EQ(loadSampleInto(loaded.store, 3), LoadRefusal::noSteps);
    EXPECT_EQ(loaded.store.steps.pointCount, 0);
    EXPECT_EQ(loaded.store.steps.cursorIndex, 0);
    EXPECT_EQ(loaded.store.currentFit.sampleIndex, 0);
    EXPECT_EQ(loaded.store.steps.entry(1).label, "10");
}

TEST(StoreLoading, AChangedDataFileIsRefusedForTheCatalogueToBeReadAgain) {
    LoadedStore loaded;
    // The new line is appended after the last sample, so the records of sample 1 keep their place
    // and content. The load is refused all the same: a change elsewhere in the file is enough.
    writeBytes("DADOS.DAT", dataFile + "COL,\"PC\",2,\"outra\"\r\n");
    EXPECT_EQ(loadSampleInto(loaded.store, 1), LoadRefusal::dataFileChanged);
    EXPECT_EQ(loaded.store.steps.pointCount, 0);
}

}  // namespace
}  // namespace torvelim
