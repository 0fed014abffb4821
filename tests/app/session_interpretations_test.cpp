// The I screen in whole runs: the built program with key scripts, and the run flow in this
// process where the screen matters. The data file stands in the form the merge writes, so that a
// merge that removes nothing leaves it byte for byte as it was.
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

using testing::merged3A::head;
using testing::merged3A::storedLine;
using testing::merged3A::storedPlane;

const std::string steps = crlf({
    "\"LAV\" NRM, 12.5, 45.1, 3.5",
    "\"LAV\" 10, 10.1, 40.2, 2.5",
    "\"FIM\" 0",
});
const std::string example = head + storedLine + storedPlane + steps;

// What R and G save on NRM, 10 and the origin, as the README's --fit example gives the fit. The
// default marks (NRM and 10) are too few for R.
const std::string anchoredLine = storedLine;

struct SessionCase {
    const char* name;
    std::string script;
    std::string merged;  // the data file after the run, written out by hand
};

TEST(InterpretationsSession, RemovesKeepsAndMarksEndToEnd) {
    const std::vector<SessionCase> cases = {
        {"ENTER on the stored line", "ENTER C I ENTER F", head + storedPlane + steps},
        {"ENTER on the stored plane", "ENTER C I DOWN ENTER F", head + storedLine + steps},
        {"both", "ENTER C I ENTER DOWN ENTER F", head + steps},
        {"ENTER twice keeps the record", "ENTER C I ENTER ENTER F", example},
        {"D undoes the removal", "ENTER C I ENTER Z D F", example},
        {"D undoes the keep, the removal stands", "ENTER C I ENTER ENTER Z D F",
         head + storedPlane + steps},
        {"D twice undoes both", "ENTER C I ENTER ENTER Z D D F", example},
        {"up on the first record stays there", "ENTER C I UP ENTER F", head + storedPlane + steps},
        {"down past the last record stays there", "ENTER C I DOWN DOWN DOWN ENTER F",
         head + storedLine + steps},
        {"ENTER on a fit of this run does nothing", "ENTER C UP ENTER A R G I DOWN DOWN ENTER F",
         head + anchoredLine + storedLine + storedPlane + steps},
        {"the key that leaves is carried out", "ENTER C UP ENTER A I ENTER R G F",
         head + anchoredLine + storedPlane + steps},
        {"M sets the marks to the stored steps", "ENTER C I M R G F",
         head + anchoredLine + storedLine + storedPlane + steps},
        {"without M the default marks, too few for R", "ENTER C I Z R G F", example},
        {"M on the new fit", "ENTER C UP ENTER A R G UP ENTER A I DOWN DOWN M R G F",
         head + anchoredLine + anchoredLine + storedLine + storedPlane + steps},
        {"lower-case i and m", "ENTER C i m R G F",
         head + anchoredLine + storedLine + storedPlane + steps},
    };
    for (const SessionCase& test : cases) {
        SCOPED_TRACE(test.name);
        ScratchFolder folder;
        writeBytes("DATA.DAT", example);
        const Exit exit = runKeys(test.script);
        EXPECT_EQ(exit.status, 0) << exit.error;
        EXPECT_EQ(readBytes("DATA.DAT"), test.merged);
        EXPECT_FALSE(fileExists(savedFitsFileName));
        EXPECT_TRUE(testing::scratchFilesIn().empty());
    }
}

// The removal record as it stands in TORVELIM.$$1, written out by hand.
std::string removalOfStoredLine(const char* mark = "*REMOVE") {
    return "\"" + std::string(mark) + "\" 1 1 \"" +
           std::filesystem::canonical("DATA.DAT").string() +
           "\" \"PB12-3A\" \"%22DIR%22 11.6,43.5 2.5 %22NRM,10,CENTRO%22\"\r\n";
}

// A run broken off after a removal leaves it on disk; the next run carries it out once.
TEST(InterpretationsSession, RunBrokenOffAfterARemovalThenTheNextRunAppliesItOnce) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", example);
    Exit exit = runKeys("ENTER C I ENTER DOWN ENTER ENTER");
    EXPECT_EQ(exit.status, 3) << exit.error;
    EXPECT_EQ(readBytes("DATA.DAT"), example);
    const std::string planeRemoval =
        "\"PB12-3A\" \"%22PLA%22 267.6,14.4 .1 3 %22NRM,10,CENTRO%22\"";
    const std::string identity = std::filesystem::canonical("DATA.DAT").string();
    EXPECT_EQ(readBytes(savedFitsFileName),
              removalOfStoredLine() + "\"*REMOVE\" 2 1 \"" + identity + "\" " + planeRemoval +
                  "\r\n\"*KEEP\" 2 1 \"" + identity + "\" " + planeRemoval + "\r\n");
    exit = runKeys("ENTER C F");
    EXPECT_EQ(exit.status, 0) << exit.error;
    EXPECT_EQ(readBytes("DATA.DAT"), head + storedPlane + steps);
    EXPECT_FALSE(fileExists(savedFitsFileName));
    exit = runKeys("ENTER C F");
    EXPECT_EQ(exit.status, 0) << exit.error;
    EXPECT_EQ(readBytes("DATA.DAT"), head + storedPlane + steps);
}

// The record was edited between the runs: the removal takes nothing and stays as it was saved.
TEST(InterpretationsSession, RemovalOfARecordChangedMeanwhileRemovesNothingAndIsKept) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", example);
    Exit exit = runKeys("ENTER C I ENTER");
    EXPECT_EQ(exit.status, 3) << exit.error;
    const std::string edited =
        head + "\"DIR\" 11.6,43.5 2.4 \"NRM,10,CENTRO\"\r\n" + storedPlane + steps;
    writeBytes("DATA.DAT", edited);
    exit = runKeys("ENTER C F");
    EXPECT_EQ(exit.status, 0) << exit.error;
    EXPECT_EQ(readBytes("DATA.DAT"), edited);
    EXPECT_EQ(readBytes(savedFitsFileName), removalOfStoredLine());
}

// The I screen reads TORVELIM.$$1 as the merge does: a record of no known kind stops the run
// there with the merge's line, and nothing is written.
TEST(InterpretationsSession, SavedRecordOfNoKnownKindStopsTheRunAtTheIScreen) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", example);
    const std::string cut = "\"PB12-3A\"  12.5 -45.6\r\n";
    writeBytes(savedFitsFileName, cut);
    const Exit exit = runKeys("ENTER C I ENTER F");
    EXPECT_EQ(exit.status, 1);
    EXPECT_EQ(exit.error,
              "Saved fit unreadable: TORVELIM.$$1, record 1 (neither a saved line nor a saved "
              "plane)\n");
    EXPECT_EQ(readBytes("DATA.DAT"), example);
    EXPECT_EQ(readBytes(savedFitsFileName), cut);
}

bool shows(const Raster& raster, int row, int column, const std::string& text) {
    return testing::sameTextCells(raster, testing::textPicture(row, column, text), row, column,
                                  column - 1 + static_cast<int>(text.size()));
}

// The list as it stands on the screen: two rows a record, the cursor, the state of each.
TEST(InterpretationsScreen, ListsTheRecordsAndTheFitsOfTheRun) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", head + storedLine + "\"PLA\" 1,2 x 3 \"A\"\r\n" + storedPlane + steps);
    // Select, mark the origin, R G (a new line), I, ENTER on the first record, DOWN, Z leaves, F.
    TestDisplay keys(
        {keyEnter, "C", keyUp, keyEnter, "A", "R", "", "G", "I", keyEnter, keyDown, "Z", "F"});
    EXPECT_EQ(interactiveCommand("DATA.DAT", keys), exitSuccess);
    ASSERT_EQ(keys.atPoll.size(), 13u);
    const Raster& first = keys.atPoll[9];  // the I screen as it came up
    EXPECT_TRUE(shows(first, 1, 1, "Interpretacoes de PB12-3A"));
    EXPECT_TRUE(shows(first, 3, 3, "tipo    DEC   INC   MAD   N"));
    EXPECT_TRUE(shows(first, 4, 1, "> reta   11.6  43.5   2.5"));
    EXPECT_TRUE(shows(first, 5, 1, "    NRM,10,CENTRO"));
    EXPECT_TRUE(shows(first, 6, 1, "  plano"));
    EXPECT_TRUE(shows(first, 6, 34, "ilegivel"));
    EXPECT_TRUE(shows(first, 7, 5, "\"PLA\" 1,2 x 3 \"A\""));
    EXPECT_TRUE(shows(first, 8, 1, "  plano 267.6  14.4   0.1   3"));
    EXPECT_TRUE(shows(first, 10, 1, "  reta   11.6  43.5   2.5"));
    EXPECT_TRUE(shows(first, 10, 34, "nova"));
    EXPECT_TRUE(shows(first, 11, 5, "NRM,10,CENTRO"));
    const Raster& marked = keys.atPoll[10];  // after ENTER on the first record
    EXPECT_TRUE(shows(marked, 4, 34, "remover"));
    // The fit of the run still listed after the removal was saved beside it.
    EXPECT_TRUE(shows(marked, 10, 1, "  reta   11.6  43.5   2.5"));
    EXPECT_TRUE(shows(marked, 11, 5, "NRM,10,CENTRO"));
    EXPECT_TRUE(shows(marked, 4, 1, ">"));
    const Raster& moved = keys.atPoll[11];  // after DOWN
    EXPECT_TRUE(shows(moved, 4, 1, "  reta"));
    EXPECT_TRUE(shows(moved, 6, 1, "> plano"));
    EXPECT_TRUE(shows(moved, 4, 34, "remover"));
    // Z left the screen: the analysis screen exactly as it was before I.
    EXPECT_TRUE(keys.atPoll[12] == keys.atPoll[8]);
    // The first record went, the unreadable one stayed.
    EXPECT_EQ(readBytes("DATA.DAT"),
              head + anchoredLine + "\"PLA\" 1,2 x 3 \"A\"\r\n" + storedPlane + steps);
}

// ENTER on an unreadable record marks it for removal like any other record of the data file.
TEST(InterpretationsScreen, UnreadableRecordCanBeRemoved) {
    ScratchFolder folder;
    const std::string unreadable = "\"PLA\" 1,2 x 3 \"A\"\r\n";
    writeBytes("DATA.DAT", head + unreadable + storedLine + steps);
    TestDisplay keys({keyEnter, "C", "I", keyEnter, "F"});
    EXPECT_EQ(interactiveCommand("DATA.DAT", keys), exitSuccess);
    EXPECT_EQ(readBytes("DATA.DAT"), head + storedLine + steps);
}

// A list longer than a page scrolls with the cursor; the range shown stands on row 3.
TEST(InterpretationsScreen, LongListScrolls) {
    ScratchFolder folder;
    std::string records;
    for (int k = 1; k <= 12; ++k)
        records += "\"DIR\" " + std::to_string(k) + ",2 3 \"S" + std::to_string(k) + "\"\r\n";
    writeBytes("DATA.DAT", head + records + steps);
    std::vector<std::string> script = {keyEnter, "C", "I"};
    for (int k = 0; k < 11; ++k) script.push_back(keyDown);
    script.push_back(keyUp);
    script.push_back("Z");
    script.push_back("F");
    TestDisplay keys(script);
    EXPECT_EQ(interactiveCommand("DATA.DAT", keys), exitSuccess);
    ASSERT_EQ(keys.atPoll.size(), script.size());
    EXPECT_TRUE(shows(keys.atPoll[3], 3, 34, "1 a 9 de 12"));
    EXPECT_TRUE(shows(keys.atPoll[3], 21, 5, "S9"));
    EXPECT_TRUE(shows(keys.atPoll[11], 3, 34, "1 a 9 de 12"));  // cursor on the 9th
    EXPECT_TRUE(shows(keys.atPoll[11], 20, 1, ">"));
    EXPECT_TRUE(shows(keys.atPoll[12], 3, 34, "2 a 10 de 12"));  // on the 10th
    EXPECT_TRUE(shows(keys.atPoll[12], 20, 1, "> reta   10.0"));
    EXPECT_TRUE(shows(keys.atPoll[14], 3, 34, "4 a 12 de 12"));  // on the 12th
    EXPECT_TRUE(shows(keys.atPoll[14], 21, 5, "S12"));
    EXPECT_TRUE(shows(keys.atPoll[15], 3, 34, "4 a 12 de 12"));  // up: on the 11th
    EXPECT_TRUE(shows(keys.atPoll[15], 18, 1, ">"));
    EXPECT_EQ(readBytes("DATA.DAT"), head + records + steps);
}

// ? on the I screen lists its keys until a key, which is not carried out; the I screen stays.
TEST(InterpretationsScreen, KeyListOfItsOwn) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", example);
    TestDisplay keys({keyEnter, "C", "I", "?", "F", keyEnter, "Z", "F"});
    EXPECT_EQ(interactiveCommand("DATA.DAT", keys), exitSuccess);
    ASSERT_EQ(keys.atPoll.size(), 8u);
    EXPECT_TRUE(shows(keys.atPoll[4], 2, 3, "Teclas da tela de interpretacoes"));
    EXPECT_TRUE(shows(keys.atPoll[4], 5, 3,
                      "<ENTER>            marca para remover do arquivo dos dados, ou desmarca"));
    EXPECT_TRUE(shows(keys.atPoll[4], 6, 3,
                      "M                  marca as etapas da interpretacao e volta a analise"));
    EXPECT_TRUE(keys.atPoll[5] == keys.atPoll[3]);  // F closed the list only
    EXPECT_EQ(readBytes("DATA.DAT"), head + storedPlane + steps);
}

// What D says on row 23 when it undoes a keep and a removal.
TEST(InterpretationsScreen, UndoSaysWhatWasUndone) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", example);
    TestDisplay keys({keyEnter, "C", "I", keyEnter, keyEnter, "Z", "D", "", "D", "", "F"});
    EXPECT_EQ(interactiveCommand("DATA.DAT", keys), exitSuccess);
    ASSERT_EQ(keys.atPoll.size(), 11u);
    EXPECT_TRUE(shows(keys.atPoll[7], 23, 6, "Desfeito: cancelamento da remocao de PB12-3A"));
    EXPECT_TRUE(shows(keys.atPoll[9], 23, 6, "Desfeito: remocao de PB12-3A"));
    EXPECT_EQ(readBytes("DATA.DAT"), example);
    EXPECT_FALSE(fileExists(savedFitsFileName));
}

// The key list of the analysis screen names I.
TEST(InterpretationsScreen, AnalysisKeyListNamesI) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", example);
    TestDisplay keys({keyEnter, "C", "?", "Z", "F"});
    EXPECT_EQ(interactiveCommand("DATA.DAT", keys), exitSuccess);
    ASSERT_EQ(keys.atPoll.size(), 5u);
    EXPECT_TRUE(
        shows(keys.atPoll[3], 14, 3,
              "I                  retas e planos gravados; <ENTER> remove/mantem, M marca"));
}

// The data file changed behind the run: the I screen lists nothing and row 23 says why until a
// key, which is then carried out.
TEST(InterpretationsScreen, DataFileChangedDuringTheRun) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", example);
    const std::string changed = example + "\"FIM\" 0\r\n";
    TestDisplay keys({keyEnter, "C", "I", "", "F"});
    int polls = 0;
    keys.onPoll = [&] {
        if (++polls == 3) writeBytes("DATA.DAT", changed);
    };
    EXPECT_EQ(interactiveCommand("DATA.DAT", keys), exitSuccess);
    ASSERT_EQ(keys.atPoll.size(), 5u);
    EXPECT_TRUE(shows(keys.atPoll[3], 23, 6, "Arquivo dos dados mudou: interpretacoes nao lidas"));
    EXPECT_EQ(readBytes("DATA.DAT"), changed);
}

// A label with a double quote cannot be saved in a removal record: row 23 of the I screen says
// so until the next key and nothing is saved.
TEST(InterpretationsScreen, LabelWithAQuoteIsNotSaved) {
    ScratchFolder folder;
    const std::string data = crlf({"COL, PB, 1, Serra", "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
                                   "AMO, 3\"A, 2.2, 10.8, N, B, 0, 0, C, 0, 0",
                                   "\"DIR\" 11.6,43.5 2.5 \"NRM,10,CENTRO\"",
                                   "LAV, NRM, 12.5, 45.1, 3.5", "LAV, 10, 10.1, 40.2, 2.5"});
    writeBytes("DATA.DAT", data);
    TestDisplay keys({keyEnter, "C", "I", keyEnter, "Z", "F"});
    EXPECT_EQ(interactiveCommand("DATA.DAT", keys), exitSuccess);
    ASSERT_EQ(keys.atPoll.size(), 6u);
    EXPECT_TRUE(shows(keys.atPoll[4], 23, 1, "Rotulo com aspas: remocao nao gravada"));
    EXPECT_TRUE(shows(keys.atPoll[4], 4, 34, "       "));
    EXPECT_EQ(readBytes("DATA.DAT"), data);
    EXPECT_FALSE(fileExists(savedFitsFileName));
}

// A removal left by a run that broke off shows as marked; ENTER keeps the record again.
TEST(InterpretationsScreen, RemovalOfAnEarlierRunShowsAsMarked) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", example);
    writeBytes(savedFitsFileName, removalOfStoredLine());
    TestDisplay keys({keyEnter, "C", "I", keyEnter, "Z", "F"});
    EXPECT_EQ(interactiveCommand("DATA.DAT", keys), exitSuccess);
    ASSERT_EQ(keys.atPoll.size(), 6u);
    EXPECT_TRUE(shows(keys.atPoll[3], 4, 34, "remover"));
    EXPECT_TRUE(shows(keys.atPoll[3], 6, 34, "       "));
    EXPECT_TRUE(shows(keys.atPoll[4], 4, 34, "       "));
    EXPECT_EQ(readBytes("DATA.DAT"), example);
    EXPECT_FALSE(fileExists(savedFitsFileName));
}

// A sample without stored records or fits of the run says so.
TEST(InterpretationsScreen, EmptyList) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", head + steps);
    TestDisplay keys({keyEnter, "C", "I", keyEnter, "M", "Z", "F"});
    EXPECT_EQ(interactiveCommand("DATA.DAT", keys), exitSuccess);
    ASSERT_EQ(keys.atPoll.size(), 7u);
    EXPECT_TRUE(shows(keys.atPoll[3], 4, 3, "Nenhuma interpretacao"));
    EXPECT_TRUE(keys.atPoll[5] == keys.atPoll[3]);  // ENTER and M did nothing
    EXPECT_EQ(readBytes("DATA.DAT"), head + steps);
}

}  // namespace
}  // namespace torvelim
