// Whole runs that save planes (C) and undo saves (D): the built program with key scripts, and
// the run flow in this process where row 23 matters. The example sample has two steps; with NRM
// marked besides the default marks (10 and the origin entry) its plane is the plane through the
// origin and both steps, whose pole (267.57, 14.40) follows from the cross product of the two
// step vectors; its MAD is 0.1 in tenths (zero but for the single-precision inclinations).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/commands.h"
#include "base/keys.h"
#include "datafile/merge.h"
#include "graphics/screen_fixture.h"
#include "graphics/text_layer.h"
#include "support/key_runs.h"
#include "support/merged_example.h"
#include "support/test_display.h"
#include "support/test_support.h"
#include "ui/fit_display.h"

namespace torvelim {
namespace {

using testing::crlf;
using testing::Exit;
using testing::fileExists;
using testing::readBytes;
using testing::runKeys;
using testing::ScratchFolder;
using testing::TestDisplay;
using testing::writeBytes;

const std::string example = crlf({
    "COL, PB, 1, Serra",
    "SIT, 5, 15, 3, 87, -23, 30, 15, -46, 10, 5, 6.56, -2.25",
    "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
    "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0",
    "LAV, NRM, 12.5, 45.1, 3.5",
    "LAV, 10, 10.1, 40.2, 2.5",
    "FIM, 0",
});

const std::string& mergedHead = testing::merged3A::head;
const std::string mergedSteps = crlf({
    "\"LAV\"  NRM, 12.5, 45.1, 3.5",
    "\"LAV\"  10, 10.1, 40.2, 2.5",
    "\"FIM\"  0",
});
const std::string& line = testing::merged3A::storedLine;
const std::string& plane = testing::merged3A::storedPlane;

// Selects the sample, marks NRM and fits.
const std::string fitted = "ENTER C UP ENTER A R ";

struct SessionCase {
    const char* name;
    std::string script;
    std::string fitsAfterSample;  // empty: the data file stays as it was
};

TEST(PlaneSession, SavesAndUndoesEndToEnd) {
    const std::vector<SessionCase> cases = {
        {"R C F", fitted + "C F", plane},
        {"R G C F", fitted + "G C F", line + plane},
        {"R C G F", fitted + "C G F", plane + line},
        {"R G D F", fitted + "G D F", ""},
        {"R C D F", fitted + "C D F", ""},
        {"R C G D F", fitted + "C G D F", plane},
        {"R G C D D F", fitted + "G C D D F", ""},
        {"R G C D C F", fitted + "G C D C F", line + plane},
        {"D with nothing saved", "ENTER C D R D F", ""},
        {"C before any R", "ENTER C C F", ""},
        {"lower-case c and d", fitted + "c g d F", plane},
    };
    for (const SessionCase& test : cases) {
        SCOPED_TRACE(test.name);
        ScratchFolder folder;
        writeBytes("DATA.DAT", example);
        const Exit exit = runKeys(test.script);
        EXPECT_EQ(exit.status, 0) << exit.error;
        EXPECT_EQ(readBytes("DATA.DAT"), test.fitsAfterSample.empty()
                                             ? example
                                             : mergedHead + test.fitsAfterSample + mergedSteps);
        EXPECT_FALSE(fileExists(savedFitsFileName));
        EXPECT_TRUE(testing::scratchFilesIn().empty());
    }
}

// D never takes back what an earlier run left in TORVELIM.$$1, and a run broken off after C and
// D leaves exactly the saves not undone for the next run.
TEST(PlaneSession, UndoStopsAtTheRecordsOfEarlierRunsAndSurvivesABreakOff) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", example);
    const std::string earlier = "\"PB12-3A\"  12.5 -45.6   3.2  \"NRM,10\"\r\n";
    writeBytes(savedFitsFileName, earlier);
    Exit exit = runKeys(fitted + "C G D");
    EXPECT_EQ(exit.status, 3) << exit.error;
    EXPECT_EQ(readBytes("DATA.DAT"), example);
    const std::string identity = std::filesystem::canonical("DATA.DAT").string();
    EXPECT_EQ(readBytes(savedFitsFileName),
              earlier + "\"*PLANE\" 267.6  14.4   0.1  \"NRM,10,CENTRO\" 1 \"" + identity +
                  "\" \"PB12-3A\" 3\r\n");

    exit = runKeys("ENTER C D D D F");  // nothing of this run to undo
    EXPECT_EQ(exit.status, 0) << exit.error;
    EXPECT_EQ(readBytes("DATA.DAT"),
              mergedHead + "\"DIR\" 12.5,-45.6 3.2 \"NRM,10\"\r\n" + plane + mergedSteps);
    EXPECT_FALSE(fileExists(savedFitsFileName));
}

// A record of neither kind, left cut short or edited by hand, stops the run at the merge with one
// line before anything is replaced; the fits saved in the run stay behind it.
TEST(PlaneSession, SavedRecordOfNeitherKindStopsTheRunBeforeAnythingIsReplaced) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", example);
    const std::string cut = "\"PB12-3A\"  12.5 -45.6\r\n";
    writeBytes(savedFitsFileName, cut);
    const Exit exit = runKeys(fitted + "C F");
    EXPECT_EQ(exit.status, 1);
    EXPECT_EQ(exit.error,
              "Saved fit unreadable: TORVELIM.$$1, record 1 (neither a saved line nor a saved "
              "plane)\n");
    EXPECT_EQ(readBytes("DATA.DAT"), example);
    const std::string saved = readBytes(savedFitsFileName);
    EXPECT_EQ(saved.rfind(cut + "\"*PLANE\" 267.6  14.4   0.1  \"NRM,10,CENTRO\" 1 \"", 0), 0u)
        << saved;
    EXPECT_TRUE(testing::scratchFilesIn().empty());
}

// What row 23 says after C and D until the next key, which is then carried out.
TEST(PlaneSessionScreen, RowTwentyThreeSaysWhatWasUndone) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", example);
    TestDisplay keys({keyEnter, "C", "C", "", keyUp, keyEnter, "A", "R", "", "C", "G", "D", "", "D",
                      "", "D", "", "F"});
    EXPECT_EQ(interactiveCommand("DATA.DAT", keys), exitSuccess);
    ASSERT_EQ(keys.atPoll.size(), 18u);
    auto shows = [&](size_t poll, const std::string& text) {
        return testing::sameTextCells(keys.atPoll[poll], testing::textPicture(23, 6, text), 23, 6,
                                      5 + static_cast<int>(text.size()));
    };
    EXPECT_TRUE(shows(3, "Nenhuma regressao nesta amostra: plano nao gravado"));
    EXPECT_TRUE(shows(12, "Desfeito: reta de PB12-3A"));
    EXPECT_TRUE(shows(14, "Desfeito: plano de PB12-3A"));
    EXPECT_TRUE(shows(16, "Nada a desfazer"));
    EXPECT_EQ(readBytes("DATA.DAT"), example);
}

}  // namespace
}  // namespace torvelim
