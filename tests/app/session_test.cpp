// Whole runs without a window: the built program with a key script (torvelim --keys), and the
// run flow in this process on a scripted display where the screen matters. Each run is checked
// by the data file it leaves: the direction records of the saved fits after their samples, with
// the values of the fit of exactly the steps that were fitted, and nothing else changed.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "base/failure.h"
#include "base/keys.h"
#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "datafile/loader.h"
#include "datafile/merge.h"
#include "datafile/number_text.h"
#include "graphics/screen_fixture.h"
#include "graphics/text_layer.h"
#include "paleo/pca.h"
#include "support/key_runs.h"
#include "support/test_display.h"
#include "support/test_support.h"
#include "ui/fit_display.h"
#include "ui/store.h"

namespace torvelim {
namespace {

using testing::caseName;
using testing::crlf;
using testing::Exit;
using testing::fileExists;
using testing::occurrences;
using testing::readBytes;
using testing::runKeys;
using testing::ScratchFolder;
using testing::TestDisplay;
using testing::writeBytes;

const std::string head = crlf({
    "COL, PB, 1, Serra",
    "SIT, 5, 15, 3, 87, -23, 30, 15, -46, 10, 5, 6.56, -2.25",
    "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
});
// Five steps: marks 20, 30, 40 by default, cursor on 20.
const std::string sample1A = crlf({
    "AMO, 1A, 2.2, 10.8, N, B, 0, 0, C, 0, 0",
    "LAV, NRM, 195.7, 68.2, 5.0",
    "LAV, 10, 190.4, 67.6, 5.3",
    "LAV, 20, 185.0, 61.8, 5.9",
    "LAV, 30, 184.0, 57.4, 4.9",
    "LAV, 40, 181.9, 56.5, 3.2",
    "FIM, 0",
});
// Four steps: marks 10, 20, 30, cursor on 10.
const std::string sample2A = crlf({
    "AMO, 2A, 2.2, 10.8, N, B, 0, 0, C, 0, 0",
    "LAV, NRM, 172.3, 71.3, 2.1",
    "LAV, 10, 166.2, 67.6, 2.2",
    "LAV, 20, 177.7, 55.7, 1.5",
    "LAV, 30, 181.4, 48.9, 0.6",
    "FIM",
});
// Three steps: only 10 and 20 marked by default, too few for R.
const std::string sample3A = crlf({
    "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0",
    "LAV, NRM, 10, 20, 3",
    "LAV, 10, 12, 22, 2",
    "LAV, 20, 14, 25, 1",
    "FIM",
});
const std::string threeSamples = head + sample1A + sample2A + sample3A;

// The sample records as the merge writes them.
const std::string merged1A = "\"AMO\" \"1A\" 2.2 10.8 \"N\" \"B\",0,0 \"C\",0,0\r\n";
const std::string merged2A = "\"AMO\" \"2A\" 2.2 10.8 \"N\" \"B\",0,0 \"C\",0,0\r\n";
const std::string merged3A = "\"AMO\" \"3A\" 2.2 10.8 \"N\" \"B\",0,0 \"C\",0,0\r\n";

// Direction records as the save (one decimal) and the merge (tenths) write them. Worked out
// apart from the program, in python3: each step's vector with PI = 3.1415926536 and the
// inclination in single precision, the scatter about the mean of the steps (about the origin
// when CENTRO is among them), its eigenvectors by Jacobi rotations, the line pointing from the
// last step towards the first, MAD = atan(sqrt((l2 + l3) / l1)).
// 1A, steps 20, 30, 40: 190.062061, 67.034792, MAD 6.267496.
const std::string fitOf1A = "\"DIR\" 190.1,67 6.3 \"20,30,40\"\r\n";
// 2A, steps 10, 20, 30: 154.273255, 73.215967, MAD 9.642294.
const std::string fitOf2A = "\"DIR\" 154.3,73.2 9.6 \"10,20,30\"\r\n";

TEST(Session, WorkedExampleFromAnEarlierRun) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", crlf({
                               "COL, PB, 1, Serra",
                               "SIT, 5, 15, 3, 87, -23, 30, 15, -46, 10, 5, 6.56, -2.25",
                               "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
                               "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0",
                               "LAV, NRM, 12.5, 45.1, 3.5",
                               "LAV, 10, 10.1, 40.2, 2.5",
                               "FIM, 0",
                           }));
    writeBytes(savedFitsFileName, "\"PB12-3A\"  12.5 -45.6   3.2  \"NRM,10\"\r\n");
    Exit exit = runKeys("C");
    EXPECT_EQ(exit.status, 0) << exit.error;
    EXPECT_EQ(readBytes("DATA.DAT"), crlf({
                                         "\"COL\" \"PB\" 1 \"Serra\"",
                                         "\"SIT\" 5 15,3,87 -23,30,15 -46,10,5 6.6,-2.2",
                                         "\"BLO\" \"12\" 1 14,05 30 2.4,4.7 1 ",
                                         "\"AMO\" \"3A\" 2.2 10.8 \"N\" \"B\",0,0 \"C\",0,0",
                                         "\"DIR\" 12.5,-45.6 3.2 \"NRM,10\"",
                                         "\"LAV\"  NRM, 12.5, 45.1, 3.5",
                                         "\"LAV\"  10, 10.1, 40.2, 2.5",
                                         "\"FIM\"  0",
                                     }));
    EXPECT_FALSE(fileExists(savedFitsFileName));
    EXPECT_TRUE(testing::scratchFilesIn().empty());
}

TEST(Session, WithoutSavedFitsTheDataFileStaysByteForByte) {
    for (const char* script : {"C", "ENTER C F", "ENTER C R IDLE F", "ENTER ENTER ENTER C P P P",
                               "DOWN DOWN ENTER C R G F"}) {
        SCOPED_TRACE(script);
        ScratchFolder folder;
        writeBytes("DATA.DAT", threeSamples);
        Exit exit = runKeys(script);
        EXPECT_EQ(exit.status, 0) << exit.error;
        EXPECT_EQ(readBytes("DATA.DAT"), threeSamples);
        EXPECT_FALSE(fileExists(savedFitsFileName));
        EXPECT_TRUE(testing::scratchFilesIn().empty());
    }
}

TEST(Session, SelectFitSaveFinish) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", threeSamples);
    Exit exit = runKeys("ENTER C R G F");
    EXPECT_EQ(exit.status, 0) << exit.error;
    std::string data = readBytes("DATA.DAT");
    std::string direction = fitOf1A;
    EXPECT_NE(data.find(merged1A + direction + "\"LAV\"  NRM"), std::string::npos) << data;
    EXPECT_EQ(occurrences(data, "\"DIR\""), 1u);
    EXPECT_NE(data.find(merged2A + "\"LAV\"  NRM"), std::string::npos);
}

struct MarkingCase {
    const char* what;
    std::string script;
    int sample;
    std::string direction;  // the record saved, worked out as those above
};

void PrintTo(const MarkingCase& test, std::ostream* out) {
    *out << test.what;
}

class Marking : public ::testing::TestWithParam<MarkingCase> {};

TEST_P(Marking, SavesTheFitOfTheStepsFitted) {
    const MarkingCase& test = GetParam();
    ScratchFolder folder;
    writeBytes("DATA.DAT", threeSamples);
    Exit exit = runKeys(test.script);
    EXPECT_EQ(exit.status, 0) << exit.error;
    std::string data = readBytes("DATA.DAT");
    const std::string& record = test.sample == 1   ? merged1A
                                : test.sample == 2 ? merged2A
                                                   : merged3A;
    EXPECT_NE(data.find(record + test.direction), std::string::npos) << test.what << "\n" << data;
    EXPECT_EQ(occurrences(data, "\"DIR\""), 1u) << test.what;
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, Marking,
    ::testing::Values(
        MarkingCase{"CENTRO marked, A, R", "ENTER C DOWN DOWN DOWN ENTER A R G F", 1,
                    // 184.131067, 59.489070, MAD 2.415245
                    "\"DIR\" 184.1,59.5 2.4 \"20,30,40,CENTRO\"\r\n"},
        // From 20: Up twice to NRM, Up wraps to CENTRO; ENTER then Up stays on CENTRO, Down
        // wraps to NRM.
        MarkingCase{"cursor wraps, ENTER then Up", "ENTER C UP UP UP ENTER UP DOWN ENTER A R G F",
                    1,
                    // 186.536668, 61.875345, MAD 4.896353
                    "\"DIR\" 186.5,61.9 4.9 \"NRM,20,30,40,CENTRO\"\r\n"},
        // Two marks at the drawing: R does nothing and G has no fit to save, until A.
        MarkingCase{"A rebuilds the marked set", "DOWN DOWN ENTER C UP ENTER R G A R G F", 3,
                    // 8.108134, 17.480815, MAD 1.390073
                    "\"DIR\" 8.1,17.5 1.4 \"NRM,10,20\"\r\n"},
        // After R, 40 is unmarked; G saves what was fitted.
        MarkingCase{"G saves the steps fitted", "ENTER C R DOWN DOWN ENTER G F", 1, fitOf1A},
        // Unmarked 10 and redrawn: V reloads the only selected sample with default marks.
        MarkingCase{"V on the first selected sample reloads it", "DOWN ENTER C ENTER A V R G F", 2,
                    fitOf2A},
        MarkingCase{"P on the last selected sample merges", "DOWN ENTER C R G P", 2, fitOf2A},
        MarkingCase{"lower-case commands", "ENTER C r g f", 1, fitOf1A}),
    caseName<MarkingCase>);

TEST(Session, VOnTheFirstSampleDoesNothing) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", threeSamples);
    // Two marks after A: were V to reload, R would find three marks and G would save.
    Exit exit = runKeys("ENTER C ENTER A V R G F");
    EXPECT_EQ(exit.status, 0) << exit.error;
    EXPECT_EQ(readBytes("DATA.DAT"), threeSamples);
}

TEST(Session, BreakOffKeepsTheFitsForTheNextRun) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", threeSamples);
    Exit exit = runKeys("ENTER ENTER C R G P R G");
    EXPECT_EQ(exit.status, 3);
    EXPECT_NE(exit.error.find("key script ended"), std::string::npos) << exit.error;
    EXPECT_EQ(readBytes("DATA.DAT"), threeSamples);
    EXPECT_EQ(occurrences(readBytes(savedFitsFileName), "\r\n"), 2u);

    exit = runKeys("C");  // nothing selected: the next run merges the fits of the last one
    EXPECT_EQ(exit.status, 0) << exit.error;
    std::string data = readBytes("DATA.DAT");
    EXPECT_NE(data.find(merged1A + fitOf1A), std::string::npos);
    EXPECT_NE(data.find(merged2A + fitOf2A), std::string::npos);
    EXPECT_FALSE(fileExists(savedFitsFileName));
}

TEST(Session, FitsOfSamplesNotSelectedAreWrittenToo) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", threeSamples);
    writeBytes(savedFitsFileName,
               "\"PB12-2A\"  10.0  20.0   3.0  \"10,20,30\"\r\n"
               "\"pb12-3a\"  30.0  40.0   1.0  \"NRM,10,20\"\r\n");
    Exit exit = runKeys("ENTER C F");
    EXPECT_EQ(exit.status, 0) << exit.error;
    std::string data = readBytes("DATA.DAT");
    EXPECT_NE(data.find(merged2A + "\"DIR\" 10,20 3 \"10,20,30\"\r\n\"LAV\""), std::string::npos);
    EXPECT_NE(data.find(merged3A + "\"DIR\" 30,40 1 \"NRM,10,20\"\r\n\"LAV\""), std::string::npos);
    EXPECT_EQ(occurrences(data, "\"DIR\""), 2u);
}

// Samples that share a label: a fit goes only after the sample it was made on, and the run
// warns once on standard error.
struct SharedLabelCase {
    const char* what;
    std::string data;
    std::string script;
    int fittedOccurrence;  // which of the sample records of PB12-1A was fitted, from 1
};

void PrintTo(const SharedLabelCase& test, std::ostream* out) {
    *out << test.what;
}

class SharedLabel : public ::testing::TestWithParam<SharedLabelCase> {};

TEST_P(SharedLabel, TheFitGoesOnlyAfterItsOwnSample) {
    const SharedLabelCase& test = GetParam();
    ScratchFolder folder;
    writeBytes("DATA.DAT", test.data);
    Exit exit = runKeys(test.script);
    EXPECT_EQ(exit.status, 0) << exit.error;
    EXPECT_EQ(exit.error,
              "Warning: DATA.DAT: 1 label stands on more than one sample (the first: PB12-1A); a "
              "saved fit goes only to the sample it was made on\n");
    std::string merged = readBytes("DATA.DAT");
    EXPECT_EQ(occurrences(merged, "\"DIR\""), 1u) << merged;
    size_t fitted = merged.find(merged1A);
    for (int occurrence = 2; occurrence <= test.fittedOccurrence; ++occurrence)
        fitted = merged.find(merged1A, fitted + 1);
    ASSERT_NE(fitted, std::string::npos);
    EXPECT_EQ(merged.find(merged1A + fitOf1A), fitted) << merged;
}

const std::string twoSitesOneLabel = head + sample1A + head + sample1A;
const std::string blocks12And12Point0 =
    head + sample1A + crlf({"BLO, 12.0, 1, 14, 5, 30, 2.44, 4.66, 1"}) + sample1A;

INSTANTIATE_TEST_SUITE_P(
    Session, SharedLabel,
    ::testing::Values(SharedLabelCase{"two sites, both selected, G on the first", twoSitesOneLabel,
                                      "ENTER ENTER C R G F", 1},
                      SharedLabelCase{"two sites, G on the second", twoSitesOneLabel,
                                      "DOWN ENTER C R G F", 2},
                      SharedLabelCase{"blocks 12 and 12.0, G on the second", blocks12And12Point0,
                                      "DOWN ENTER C R G F", 2}),
    caseName<SharedLabelCase>);

// A run on A.DAT broken off after G, then a run on B.DAT in the same folder with a sample of the
// same label: the fit stays for A.DAT, which receives it at its next run.
TEST(Session, AFitOfAnotherDataFileWaitsForItsOwn) {
    ScratchFolder folder;
    const std::string dataA = threeSamples;
    const std::string dataB = head + sample1A;
    writeBytes("A.DAT", dataA);
    writeBytes("B.DAT", dataB);
    Exit exit = runKeys("ENTER C R G", "A.DAT");
    EXPECT_EQ(exit.status, exitBreakOff) << exit.error;
    const std::string fits = readBytes(savedFitsFileName);
    ASSERT_EQ(occurrences(fits, "\r\n"), 1u);

    exit = runKeys("ENTER C F", "B.DAT");
    EXPECT_EQ(exit.status, 0) << exit.error;
    EXPECT_EQ(exit.error, "Kept 1 fit of another data file in TORVELIM.$$1\n");
    EXPECT_EQ(readBytes("B.DAT"), dataB);
    EXPECT_EQ(readBytes(savedFitsFileName), fits);

    exit = runKeys("C", "A.DAT");
    EXPECT_EQ(exit.status, 0) << exit.error;
    EXPECT_EQ(exit.error, "");
    const std::string merged = readBytes("A.DAT");
    EXPECT_NE(merged.find(merged1A + fitOf1A), std::string::npos) << merged;
    EXPECT_EQ(occurrences(merged, "\"DIR\""), 1u);
    EXPECT_FALSE(fileExists(savedFitsFileName));
}

// Fits saved before the data file was known to them (no data file in the record) still go after
// every sample record of their label, once each.
TEST(Session, FitsWithoutADataFileGoToEverySampleOfTheirLabel) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", twoSitesOneLabel);
    writeBytes(savedFitsFileName, "\"PB12-1A\"  10.0  20.0   3.0  \"10,20,30\"\r\n");
    Exit exit = runKeys("C");
    EXPECT_EQ(exit.status, 0) << exit.error;
    const std::string merged = readBytes("DATA.DAT");
    EXPECT_EQ(occurrences(merged, merged1A + "\"DIR\" 10,20 3 \"10,20,30\"\r\n\"LAV\""), 2u)
        << merged;
    EXPECT_EQ(occurrences(merged, "\"DIR\""), 2u);
}

TEST(Session, GSavesNothingForAFitOfAnotherSample) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", threeSamples);
    // R on 1A, P (the key that removes the results) to 2A, G there.
    Exit exit = runKeys("ENTER ENTER C R P G F");
    EXPECT_EQ(exit.status, 0) << exit.error;
    EXPECT_EQ(readBytes("DATA.DAT"), threeSamples);
}

TEST(Session, NoFitPossibleSavesNothing) {
    ScratchFolder folder;
    const std::string data = head +
                             crlf({
                                 "AMO, 9Z, 1, 1, N, B, 0, 0, C, 0, 0",
                                 "LAV, A, 10, 20, 3",
                                 "LAV, B, 10, 20, 3",
                                 "LAV, C, 10, 20, 3",
                                 "LAV, D, 10, 20, 3",
                             }) +
                             sample1A;
    writeBytes("DATA.DAT", data);
    // 9Z first, P to 1A and R there; V (the key that removes the results) back to 9Z, where R
    // finds no fit; G there saves nothing, not even the line of 1A.
    Exit exit = runKeys("DOWN ENTER UP ENTER C P R IDLE V R IDLE G F");
    EXPECT_EQ(exit.status, 0) << exit.error;
    EXPECT_EQ(readBytes("DATA.DAT"), data);
}

TEST(Session, SamplesThatCannotBeLoadedAreSkipped) {
    ScratchFolder folder;
    std::string tooMany = "AMO, 4A, 1, 1, N, B, 0, 0, C, 0, 0\r\n";
    for (int step = 1; step <= 40; ++step)
        tooMany +=
            "LAV, " + std::to_string(step) + ", 10, 20, " + std::to_string(41 - step) + "\r\n";
    const std::string data =
        head + crlf({"AMO, 0A, 1, 1, N, B, 0, 0, C, 0, 0", "FIM"}) + tooMany + sample2A;
    writeBytes("DATA.DAT", data);
    // A key for each of the two refusals, then R and G on 2A.
    Exit exit = runKeys("ENTER ENTER ENTER C X SPACE R G F");
    EXPECT_EQ(exit.status, 0) << exit.error;
    std::string merged = readBytes("DATA.DAT");
    EXPECT_NE(merged.find(merged2A + fitOf2A), std::string::npos) << merged;
    EXPECT_EQ(occurrences(merged, "\"DIR\""), 1u);
}

TEST(Session, NormalisedKeywordsMinutesEmptyLinesAndFimAlone) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", crlf({
                               "Colecao, pb, 1, x",
                               "BPB, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
                               "Amostra, 3a, 2.2, 10.8, N, B, 0, 0, C, 0, 0",
                               "lavagem, NRM, 12.5, 45.1, 3.5",
                               "",
                               "LAV, 10, 10.1, 40.2, 2.5",
                               "FIM",
                               "BLO, 1, 1, 2, 30, 0, 0, 0, 0",
                           }));
    writeBytes(savedFitsFileName, "\"PB12-3A\"  12.5 -45.6   3.2  \"NRM,10\"\r\n");
    Exit exit = runKeys("C");
    EXPECT_EQ(exit.status, 0) << exit.error;
    EXPECT_EQ(readBytes("DATA.DAT"), crlf({
                                         "\"COL\" \"pb\" 1 \"x\"",
                                         "\"BPB\" \"12\" 1 14,05 30 2.4,4.7 1 ",
                                         "\"AMO\" \"3a\" 2.2 10.8 \"N\" \"B\",0,0 \"C\",0,0",
                                         "\"DIR\" 12.5,-45.6 3.2 \"NRM,10\"",
                                         "\"LAV\"  NRM, 12.5, 45.1, 3.5",
                                         "",
                                         "\"LAV\"  10, 10.1, 40.2, 2.5",
                                         "\"FIM\" ",
                                         "\"BLO\" \"1\" 1 2,30 0 0,0 0 ",
                                     }));
}

TEST(Session, AFailingMergeLeavesEverythingAsItWas) {
    struct Case {
        const char* what;
        std::string fits;
        std::string messageStart;
    };
    const std::vector<Case> cases = {
        {"tenths out of range", "\"PB12-1A\"   1.0   2.0  4000  \"20\"\r\n",
         "Overflow: TORVELIM.$$1, record 1"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        ScratchFolder folder;
        writeBytes("DATA.DAT", threeSamples);
        writeBytes(savedFitsFileName, test.fits);
        Exit exit = runKeys("C");
        EXPECT_EQ(exit.status, 1);
        EXPECT_EQ(exit.error.rfind(test.messageStart, 0), 0u) << exit.error;
        EXPECT_EQ(occurrences(exit.error, "\n"), 1u) << exit.error;
        EXPECT_EQ(readBytes("DATA.DAT"), threeSamples);
        EXPECT_EQ(readBytes(savedFitsFileName), test.fits);
    }
}

// The run flow in this process, for what the screen shows.
Raster textAt(int row, int column, const std::string& text) {
    Screen screen;
    placeCursor(screen, row, column);
    showText(screen, text);
    return screen.raster;
}

TEST(SessionScreen, RefusedSampleNamedWithItsReasonUntilAKey) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", head + crlf({"AMO, 0A, 1, 1, N, B, 0, 0, C, 0, 0", "FIM"}) + sample2A);
    TestDisplay keys({keyEnter, keyEnter, "C", "", "", "x", "F"});
    EXPECT_EQ(interactiveCommand("DATA.DAT", keys), exitSuccess);
    // Polls: three on the selection screen, three while the refusal is shown, one on 2A.
    ASSERT_EQ(keys.atPoll.size(), 7u);
    const std::string line = "Amostra PB12-0A ignorada: nenhuma etapa";
    for (size_t poll : {3u, 4u, 5u})
        EXPECT_TRUE(testing::sameTextCells(keys.atPoll[poll], textAt(23, 6, line), 23, 6,
                                           5 + static_cast<int>(line.size())));
    EXPECT_FALSE(testing::sameTextCells(keys.atPoll[6], textAt(23, 6, line), 23, 6, 20));
    EXPECT_EQ(keys.textModes, 1);
}

TEST(SessionScreen, RepeatedLabelsWarnedOnTheFirstRowUntilAKey) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", head + sample1A + head + sample1A);
    TestDisplay keys({"", "", keyDown, "C"});
    std::ostringstream notices;
    EXPECT_EQ(interactiveCommand("DATA.DAT", keys, systemFileSystem(), notices), exitSuccess);
    ASSERT_EQ(keys.atPoll.size(), 4u);
    const std::string warning =
        "Atencao: rotulos repetidos (PB12-1A); cada reta vai so para a sua amostra";
    const std::string prompt =
        "Selecione (x) as amostras usando <ENTER> e as teclas de flechas; (C) continua:";
    for (size_t poll : {0u, 1u, 2u})
        EXPECT_TRUE(testing::sameTextCells(keys.atPoll[poll], textAt(1, 1, warning), 1, 1, 80));
    EXPECT_TRUE(testing::sameTextCells(keys.atPoll[3], textAt(1, 1, prompt), 1, 1, 80));
    EXPECT_NE(notices.str().find("1 label stands on more than one sample"), std::string::npos);

    // Without repeats the prompt is there from the start and nothing is said.
    writeBytes("DATA.DAT", threeSamples);
    TestDisplay plain({"", "C"});
    std::ostringstream quiet;
    EXPECT_EQ(interactiveCommand("DATA.DAT", plain, systemFileSystem(), quiet), exitSuccess);
    EXPECT_TRUE(testing::sameTextCells(plain.atPoll[0], textAt(1, 1, prompt), 1, 1, 80));
    EXPECT_EQ(quiet.str(), "");
}

// Keys from a list; at one poll the data file is written over, as another program would.
class EditingKeys : public TestDisplay {
  public:
    EditingKeys(std::vector<std::string> keys, size_t editAtPoll, std::string newData)
        : TestDisplay(std::move(keys)), editAtPoll_(editAtPoll), newData_(std::move(newData)) {}
    std::string readKey(const Raster& shown) override {
        if (atPoll.size() == editAtPoll_) writeBytes("DATA.DAT", newData_);
        return TestDisplay::readKey(shown);
    }

  private:
    size_t editAtPoll_;
    std::string newData_;
};

// A sample inserted at the top between the catalogue and the load: the catalogue is read again,
// the user is told on row 23, and the sample selected by label is the one loaded and saved.
TEST(SessionScreen, DataFileChangedBeforeALoadIsCataloguedAgain) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", head + sample1A + sample2A);
    const std::string changed = head + sample3A + sample1A + sample2A;
    // Select 2A, go on (the file changes as C is read), the message, R, G, finish.
    EditingKeys keys({keyDown, keyEnter, "C", "x", "R", "G", "F"}, 2, changed);
    std::ostringstream notices;
    EXPECT_EQ(interactiveCommand("DATA.DAT", keys, systemFileSystem(), notices), exitSuccess);
    ASSERT_EQ(keys.atPoll.size(), 7u);
    const std::string message = "O arquivo de dados mudou: a lista de amostras foi lida de novo";
    EXPECT_TRUE(testing::sameTextCells(keys.atPoll[3], textAt(23, 6, message), 23, 6,
                                       5 + static_cast<int>(message.size())));
    EXPECT_FALSE(testing::sameTextCells(keys.atPoll[4], textAt(23, 6, message), 23, 6, 30));
    const std::string merged = readBytes("DATA.DAT");
    EXPECT_NE(merged.find(merged2A + fitOf2A + "\"LAV\""), std::string::npos) << merged;
    EXPECT_EQ(occurrences(merged, "\"DIR\""), 1u);
}

// A data file that changes before every load ends the run with one line; nothing is merged.
TEST(SessionScreen, DataFileThatKeepsChangingEndsTheRun) {
    ScratchFolder folder;
    const std::string data = head + sample1A + sample2A;
    writeBytes("DATA.DAT", data);

    class ChangingFileSystem : public testing::ForwardingFileSystem {
      public:
        using FileSystem::open;
        OpenResult open(const std::string& name, OpenMode mode, Links links) override {
            // Every load finds the data file a byte longer.
            if (name == "DATA.DAT" && mode == OpenMode::read && ++opens > 1) {
                padding += "\r\n";
                writeBytes("DATA.DAT", head + sample1A + sample2A + padding);
            }
            return inner_.open(name, mode, links);
        }
        int opens = 0;
        std::string padding;
    } files;
    TestDisplay keys({keyEnter, "C", "x", "x", "x", "x"});
    std::ostringstream notices;
    try {
        interactiveCommand("DATA.DAT", keys, files, notices);
        FAIL() << "no failure";
    } catch (const FatalError& error) {
        EXPECT_STREQ(error.what(), "Data file keeps changing: DATA.DAT (read 3 times again)");
    }
    EXPECT_EQ(keys.keysLeft(), 1u);  // three messages, then the fourth change ends the run
}

TEST(SessionScreen, NoFitMessageUntilAKey) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", head + crlf({
                                      "AMO, 9Z, 1, 1, N, B, 0, 0, C, 0, 0",
                                      "LAV, A, 10, 20, 3",
                                      "LAV, B, 10, 20, 3",
                                      "LAV, C, 10, 20, 3",
                                      "LAV, D, 10, 20, 3",
                                  }));
    TestDisplay keys({keyEnter, "C", "R", "", "F"});
    EXPECT_EQ(interactiveCommand("DATA.DAT", keys), exitSuccess);
    ASSERT_EQ(keys.atPoll.size(), 5u);
    EXPECT_TRUE(testing::sameTextCells(keys.atPoll[3], textAt(23, 6, noFitMessage), 23, 6,
                                       5 + static_cast<int>(std::string(noFitMessage).size())));
}

}  // namespace
}  // namespace torvelim
