// The fit results on rows 23 and 24 and the wait for the key that removes them, and the save
// of the fit of the current sample with G: its record byte for byte, when nothing is saved, and
// what a failing file operation leaves in "TORVELIM.$$1".
#include "ui/fit_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.h"
#include "datafile/faulty_file_system.h"
#include "datafile/file_system.h"
#include "graphics/screen_fixture.h"
#include "graphics/text_layer.h"
#include "support/test_display.h"
#include "support/test_support.h"
#include "ui/store.h"

namespace torvelim {
namespace {

using testing::fileExists;
using testing::readBytes;
using testing::sameTextCells;
using testing::ScratchFolder;
using testing::TestDisplay;
using testing::writeBytes;

// A picture holding only `text` from (row, column).
Raster textAt(int row, int column, const std::string& text) {
    Screen screen;
    placeCursor(screen, row, column);
    showText(screen, text);
    return screen.raster;
}

std::string padded(const std::string& text, size_t width) {
    return text + std::string(width - text.size(), ' ');
}

struct FitScreen {
    explicit FitScreen(std::vector<std::string> keys) : keys(std::move(keys)) {
        store.screen.display = &this->keys;
        SampleEntry sample;
        sample.label = "pb12-3a";
        store.catalogue.entries.push_back(sample);
        store.currentSample = 1;
        // Rows 23 and 24 as the analysis screen leaves them, and a column of text before them.
        for (int row = 22; row <= 25; ++row) {
            placeCursor(store.screen, row, 1);
            showText(store.screen, "#####");
        }
        placeCursor(store.screen, 23, promptColumn);
        showLine(store.screen, promptLine);
        placeCursor(store.screen, 24, promptColumn);
        showText(store.screen, menuLine);
    }
    TestDisplay keys;
    Store store;
};

TEST(FitResults, ShowTheLineAndThePlaneUntilAKeyComes) {
    FitScreen screen({"", "", "g"});
    LineFit line{12.5, -45.6f, 3.2};
    PlaneFit plane{200.0f, 10.5f, 15.75, 3};
    std::string key = showFitResults(screen.store, line, plane, 3);

    EXPECT_EQ(key, "g");
    // Three polls, with the display idling between the empty ones.
    ASSERT_EQ(screen.keys.atPoll.size(), 3u);
    EXPECT_EQ(screen.keys.atIdle.size(), 2u);

    const Raster rowOfLine =
        textAt(23, 6, padded("Melhor reta:    DEC=  12.5   INC= -45.6   MAD=   3.2", 56));
    const Raster rowOfPlane =
        textAt(24, 6, padded("Melhor plano:   DEC= 200.0   INC=  10.5   MAD=  15.8   N= 3 ", 71));
    for (const Raster& shown : screen.keys.atPoll) {
        EXPECT_TRUE(sameTextCells(shown, rowOfLine, 23, 6, 61));
        EXPECT_TRUE(sameTextCells(shown, rowOfPlane, 24, 6, 76));
    }
    // Afterwards the prompt and menu lines are back, and the columns before them untouched.
    const Raster& now = screen.store.screen.raster;
    EXPECT_TRUE(sameTextCells(now, textAt(23, 6, promptLine), 23, 6, 61));
    EXPECT_TRUE(sameTextCells(now, textAt(24, 6, menuLine), 24, 6, 76));
    EXPECT_TRUE(sameTextCells(now, textAt(23, 1, "#####"), 23, 1, 5));
    EXPECT_TRUE(sameTextCells(now, textAt(24, 1, "#####"), 24, 1, 5));
}

TEST(FitResults, NoFitMessageWaitsLikeTheResults) {
    FitScreen screen({"", "R"});
    EXPECT_EQ(showMessageUntilKey(screen.store, noFitMessage), "R");
    ASSERT_EQ(screen.keys.atPoll.size(), 2u);
    const Raster message = textAt(23, 6, padded(noFitMessage, 56));
    EXPECT_TRUE(sameTextCells(screen.keys.atPoll[1], message, 23, 6, 61));
    EXPECT_TRUE(sameTextCells(screen.keys.atPoll[1], textAt(24, 6, menuLine), 24, 6, 76));
    EXPECT_TRUE(sameTextCells(screen.store.screen.raster, textAt(23, 6, promptLine), 23, 6, 61));
}

TEST(FitResults, BreakOffWhileWaiting) {
    FitScreen screen({"", ""});
    EXPECT_THROW(showFitResults(screen.store, LineFit{}, PlaneFit{}, 3), BreakOff);
}

// A store with a loaded sample whose marked set is the entries `marked` (indices).
struct FittedSample {
    FittedSample(const std::vector<std::string>& labels, const std::vector<int>& marked) {
        SampleEntry sample;
        sample.label = "pb12-3a";
        store.catalogue.entries.push_back(sample);
        SampleEntry other;
        other.label = "other";
        other.recordNumber = 9;
        other.selected = 1;
        store.catalogue.entries.push_back(other);
        store.currentSample = 1;
        int index = 0;
        for (const std::string& label : labels) store.steps.entry(++index).label = label;
        store.steps.pointCount = index;
        for (int step : marked) markedSet.points.push_back(MarkedPoint{step, 1, 0, 0, 1, 0, 0});
        store.files = &systemFileSystem();
    }
    Store store;
    MarkedSet markedSet;
};

TEST(SavedFit, RecordOfTheFitWithItsOwnSampleAndSteps) {
    FittedSample sample({" 200", "300 ", "400", "500", "CENTRO"}, {1, 2, 3, 5});
    rememberFitOfCurrentSample(sample.store, LineFit{12.5, -45.6f, 3.2}, sample.markedSet);
    EXPECT_EQ(sample.store.currentFit.sampleIndex, 1);
    EXPECT_EQ(savedFitRecord(sample.store.currentFit),
              "\"PB12-3A\"  12.5 -45.6   3.2  \"200,300,400,CENTRO\"\r\n");
}

// With the data file known, the record also says which sample of the label it is and where.
TEST(SavedFit, RecordNamesTheSampleOrdinalAndTheDataFile) {
    FittedSample sample({"NRM", "10", "CENTRO"}, {1, 2});
    sample.store.catalogue.dataFileIdentity = "/data/a b/PB,1%22.DAT";
    sample.store.catalogue.entry(1).ordinal = 2;
    rememberFitOfCurrentSample(sample.store, LineFit{12.5, -45.6f, 3.2}, sample.markedSet);
    EXPECT_EQ(sample.store.currentFit.sampleOrdinal, 2);
    EXPECT_EQ(savedFitRecord(sample.store.currentFit),
              "\"PB12-3A\"  12.5 -45.6   3.2  \"NRM,10\" 2 \"/data/a b/PB,1%22.DAT\"\r\n");
}

TEST(SavedFit, StepLabelsUpperCasedAndTrimmedOfBlanksOnly) {
    FittedSample sample({" 20mt ", "a b", "\tx ", "CENTRO"}, {1, 2, 3, 4});
    rememberFitOfCurrentSample(sample.store, LineFit{0, 0, 0}, sample.markedSet);
    EXPECT_EQ(sample.store.currentFit.stepLabels,
              (std::vector<std::string>{"20MT", "A B", "\tX", "CENTRO"}));
    EXPECT_EQ(savedFitRecord(sample.store.currentFit),
              "\"PB12-3A\"   0.0   0.0   0.0  \"20MT,A B,\tX,CENTRO\"\r\n");
}

TEST(SavedFit, GAppendsTheRecordAndFlushesIt) {
    ScratchFolder folder;
    const std::string earlier = "\"X-1\"   1.0   2.0   3.0  \"A\"\r\n";
    writeBytes(savedFitsFileName, earlier + "\x1a\x1a");
    FittedSample sample({"NRM", "10", "20", "CENTRO"}, {2, 3, 4});
    FaultyFileSystem files(systemFileSystem());
    sample.store.files = &files;
    rememberFitOfCurrentSample(sample.store, LineFit{181.74, 54.8f, 2.06}, sample.markedSet);
    EXPECT_EQ(saveLastLineFit(sample.store), SaveResult::saved);
    EXPECT_EQ(saveLastLineFit(sample.store), SaveResult::saved);
    const std::string record = "\"PB12-3A\" 181.7  54.8   2.1  \"10,20,CENTRO\"\r\n";
    EXPECT_EQ(readBytes(savedFitsFileName), earlier + record + record);
    EXPECT_EQ(files.count(FileOperation::sync), 2);
}

TEST(SavedFit, NothingSavedWithoutAFitOfTheCurrentSample) {
    ScratchFolder folder;
    writeBytes(savedFitsFileName, "");
    FittedSample sample({"NRM", "10", "20", "CENTRO"}, {2, 3, 4});
    EXPECT_EQ(saveLastLineFit(sample.store), SaveResult::noFit);  // no R since the load
    rememberFitOfCurrentSample(sample.store, LineFit{1, 2, 3}, sample.markedSet);
    sample.store.currentSample = 2;  // the fit belongs to sample 1
    EXPECT_EQ(saveLastLineFit(sample.store), SaveResult::noFit);
    EXPECT_EQ(readBytes(savedFitsFileName), "");
}

TEST(SavedFit, LabelWithAQuoteIsNotSaved) {
    ScratchFolder folder;
    writeBytes(savedFitsFileName, "");
    for (bool inSample : {true, false}) {
        FittedSample sample({"NRM", inSample ? "10" : "1\"0", "20"}, {1, 2, 3});
        if (inSample) sample.store.catalogue.entry(1).label = "PB\"1-A";
        rememberFitOfCurrentSample(sample.store, LineFit{1, 2, 3}, sample.markedSet);
        EXPECT_EQ(saveLastLineFit(sample.store), SaveResult::unreadable);
    }
    EXPECT_EQ(readBytes(savedFitsFileName), "");
}

TEST(SavedFit, FailingFileOperationsOfG) {
    const std::string earlier = "\"X-1\"   1.0   2.0   3.0  \"A\"\r\n";
    const std::string record = "\"PB12-3A\"   1.0   2.0   3.0  \"NRM,10,20\"\r\n";
    const std::vector<FileOperation> kinds = {FileOperation::open, FileOperation::read,
                                              FileOperation::write, FileOperation::sync};
    for (FileOperation kind : kinds) {
        SCOPED_TRACE(fileOperationName(kind));
        ScratchFolder folder;
        writeBytes(savedFitsFileName, earlier);
        FittedSample sample({"NRM", "10", "20"}, {1, 2, 3});
        FaultyFileSystem files(systemFileSystem());
        files.failOperation(kind, 1);
        sample.store.files = &files;
        rememberFitOfCurrentSample(sample.store, LineFit{1, 2, 3}, sample.markedSet);
        EXPECT_THROW(saveLastLineFit(sample.store), FatalError);
        EXPECT_TRUE(files.failed());
        // The record is either not there at all or complete; the earlier fits stay.
        std::string left = readBytes(savedFitsFileName);
        if (kind == FileOperation::sync)
            EXPECT_EQ(left, earlier + record);
        else
            EXPECT_EQ(left, earlier);
    }
}

}  // namespace
}  // namespace torvelim

namespace torvelim {
namespace {

// The message of the merge clears both prompt lines (56 and 71 cells from column 6) and leaves
// the rest of the rows as they were.
TEST(CopyingMessage, StandsOnThePromptRowsOverTheirWholeLength) {
    Screen screen;
    for (int row = 22; row <= 24; ++row) {
        placeCursor(screen, row, 1);
        showText(screen, std::string(80, '#'));
    }
    showCopyingMessage(screen);
    const std::string hashes5(5, '#');
    const std::vector<std::string> expected = {
        std::string(80, '#'),
        hashes5 + "Copiando os resultados..." + std::string(56 - 25, ' ') +
            std::string(80 - 5 - 56, '#'),
        hashes5 + std::string(71, ' ') + std::string(80 - 5 - 71, '#'),
    };
    for (int row = 22; row <= 24; ++row) {
        Screen wanted;
        placeCursor(wanted, row, 1);
        showText(wanted, expected[static_cast<size_t>(row - 22)]);
        EXPECT_TRUE(testing::sameTextCells(screen.raster, wanted.raster, row, 1, 80)) << row;
    }
}

// The plane record: pole and MAD where a line record has its numbers, then the sample's ordinal,
// the data file (empty when not known), the label and the number of points.
TEST(SavedPlane, RecordOfThePlaneWithItsSampleAndSteps) {
    struct Case {
        const char* identity;
        int ordinal;
        std::string record;
    };
    const std::vector<Case> cases = {
        {"", 1, "\"*PLANE\" 267.6  14.4   0.1  \"NRM,10,CENTRO\" 1 \"\" \"PB12-3A\" 3\r\n"},
        {"/data/a b/PB,1.DAT", 2,
         "\"*PLANE\" 267.6  14.4   0.1  \"NRM,10,CENTRO\" 2 \"/data/a b/PB,1.DAT\" \"PB12-3A\" "
         "3\r\n"},
    };
    for (const Case& test : cases) {
        FittedSample sample({"NRM", "10", "CENTRO"}, {1, 2, 3});
        sample.store.catalogue.dataFileIdentity = test.identity;
        sample.store.catalogue.entry(1).ordinal = test.ordinal;
        rememberFitOfCurrentSample(sample.store, LineFit{1, 2, 3}, sample.markedSet,
                                   PlaneFit{267.56f, 14.44f, 0.109, 3});
        EXPECT_EQ(savedPlaneRecord(sample.store.currentFit), test.record);
    }
}

// D takes back the saves of this run from the last, each flushed, and never what the file held
// before; a Ctrl-Z tail that the first save cut stays cut.
TEST(SavedPlane, UndoTakesBackTheSavesOfThisRunOnly) {
    ScratchFolder folder;
    const std::string earlier = "\"X-1\"   1.0   2.0   3.0  \"A\"\r\n";
    writeBytes(savedFitsFileName, earlier + "\x1a\x1a");
    FittedSample sample({"NRM", "10", "CENTRO"}, {1, 2, 3});
    FaultyFileSystem files(systemFileSystem());
    sample.store.files = &files;
    EXPECT_EQ(saveLastPlaneFit(sample.store), SaveResult::noFit);
    EXPECT_EQ(undoLastSave(sample.store), "Nada a desfazer");
    rememberFitOfCurrentSample(sample.store, LineFit{1, 2, 3}, sample.markedSet,
                               PlaneFit{4, 5, 6, 3});
    EXPECT_EQ(saveLastPlaneFit(sample.store), SaveResult::saved);
    EXPECT_EQ(saveLastLineFit(sample.store), SaveResult::saved);
    const std::string plane =
        "\"*PLANE\"   4.0   5.0   6.0  \"NRM,10,CENTRO\" 1 \"\" \"PB12-3A\" 3\r\n";
    const std::string line = "\"PB12-3A\"   1.0   2.0   3.0  \"NRM,10,CENTRO\"\r\n";
    EXPECT_EQ(readBytes(savedFitsFileName), earlier + plane + line);
    const int syncs = files.count(FileOperation::sync);
    EXPECT_EQ(undoLastSave(sample.store), "Desfeito: reta de PB12-3A");
    EXPECT_EQ(readBytes(savedFitsFileName), earlier + plane);
    EXPECT_EQ(files.count(FileOperation::sync), syncs + 1);
    EXPECT_EQ(undoLastSave(sample.store), "Desfeito: plano de PB12-3A");
    EXPECT_EQ(readBytes(savedFitsFileName), earlier);
    EXPECT_EQ(undoLastSave(sample.store), "Nada a desfazer");
    EXPECT_EQ(readBytes(savedFitsFileName), earlier);
}

// A file that is not as the last save left it is not cut: the run stops with one line.
TEST(SavedPlane, UndoRefusesAFileThatChangedBehindTheRun) {
    ScratchFolder folder;
    writeBytes(savedFitsFileName, "");
    FittedSample sample({"NRM", "10", "CENTRO"}, {1, 2, 3});
    rememberFitOfCurrentSample(sample.store, LineFit{1, 2, 3}, sample.markedSet,
                               PlaneFit{4, 5, 6, 3});
    EXPECT_EQ(saveLastPlaneFit(sample.store), SaveResult::saved);
    const std::string changed =
        readBytes(savedFitsFileName) + "\"Y-1\"   1.0   2.0   3.0  \"A\"\r\n";
    writeBytes(savedFitsFileName, changed);
    try {
        undoLastSave(sample.store);
        ADD_FAILURE() << "no failure";
    } catch (const FatalError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("File changed during the run: TORVELIM.$$1 (", 0),
                  0u)
            << error.what();
    }
    EXPECT_EQ(readBytes(savedFitsFileName), changed);
}

}  // namespace
}  // namespace torvelim
