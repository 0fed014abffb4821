// The sample selection screen driven by a scripted display: page layout, cursor cells and
// blink, movement limits, ENTER's toggle and advance, paging, and the end with C.
#include "ui/selection_screen.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/keys.h"
#include "graphics/screen_fixture.h"
#include "graphics/text_layer.h"
#include "support/test_display.h"
#include "ui/store.h"

namespace torvelim {
namespace {

using testing::glyphA;
using testing::glyphB;
using testing::litCount;
using testing::sameTextCells;
using testing::TestDisplay;
using testing::tinyGlyphAt;

// The store keeps a pointer to the display in the same object, so a copied SelectionRun would
// still point at the display of the first one; build each run in place. Entries are numbered from
// 1, and each starts with the one-glyph label A, so a test can single out an entry by changing its
// label to B.
struct SelectionRun {
    Store store;
    TestDisplay display;
    explicit SelectionRun(int sampleCount, std::vector<std::string> keys)
        : display(std::move(keys)) {
        store.screen.display = &display;
        for (int i = 1; i <= sampleCount; ++i) {
            SampleEntry entry;
            entry.label = "A";
            entry.recordNumber = i;
            store.catalogue.entries.push_back(entry);
        }
    }
    void label(int index, const std::string& text) { store.catalogue.entry(index).label = text; }
    void run() { runSelectionScreen(store); }
    int selected(int index) { return store.catalogue.entry(index).selected; }
};

std::vector<std::string> repeat(const std::string& key, int times) {
    return std::vector<std::string>(static_cast<size_t>(times), key);
}

// Joins the parts in order, so a long walk can be written as repeats plus single keys: fifteen
// Rights, 29 Downs and one more Down make a script of 45 keys.
std::vector<std::string> keys(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// x and y are the top left pixel of a mark cell, which lies at x = 40 * column and y = 12 + 6 *
// row, both counted from 0. Entry 92, for example, is in column 3, row 1, so at 120, 18.
bool arrowAt(const Raster& r, int x, int y) {
    return r.lit(x, y) && r.lit(x + 1, y + 1) && r.lit(x + 2, y + 2) && r.lit(x + 1, y + 3) &&
           r.lit(x, y + 4);
}
// Stricter than the negation of arrowAt: all five pixels must be dark, so a half-erased arrow
// fails both checks.
bool arrowGone(const Raster& r, int x, int y) {
    return !r.lit(x, y) && !r.lit(x + 1, y + 1) && !r.lit(x + 2, y + 2) && !r.lit(x + 1, y + 3) &&
           !r.lit(x, y + 4);
}
// The five pixels of the x mark, which the arrow never touches.
bool markAt(const Raster& r, int x, int y) {
    return r.lit(x, y + 1) && r.lit(x, y + 3) && r.lit(x + 1, y + 2) && r.lit(x + 2, y + 1) &&
           r.lit(x + 2, y + 3);
}
// Looks only at the mark's own pixels, so it can hold while the arrow is lit in the same cell.
bool markGone(const Raster& r, int x, int y) {
    return !r.lit(x, y + 1) && !r.lit(x, y + 3) && !r.lit(x + 1, y + 2) && !r.lit(x + 2, y + 1) &&
           !r.lit(x + 2, y + 3);
}
// Lit pixels in the three pixel columns of all mark cells of the page.
int litInMarkCells(const Raster& r) {
    // Labels start at x + 4 and stay out of the count. An arrow or a mark adds 5 each, and both in
    // one cell add 10, since they share no pixel.
    int count = 0;
    for (int q = 0; q < 16; ++q) count += litCount(r, 40 * q, 12, 40 * q + 2, 191);
    return count;
}

const std::string prompt =
    "Selecione (x) as amostras usando <ENTER> e as teclas de flechas; (C) continua:";

// Draws the expected text through the same text layer as the screen, so a comparison with it
// checks wording and position, not the shapes of the letters. The raster is returned by value
// because the screen and its display end with this function.
Raster textAt(int row, int column, const std::string& text) {
    TestDisplay display;
    Screen screen;
    screen.display = &display;
    placeCursor(screen, row, column);
    showText(screen, text);
    return screen.raster;
}

TEST(SelectionScreen, PageLayoutOfTheFirstPage) {
    // One entry more than the 16 columns of 30 rows can hold, so the test also sees where the page
    // is cut. The B labels sit on both sides of a column break and of the page end.
    SelectionRun run(481, {"C"});
    run.label(30, "B");
    run.label(31, "B");
    run.label(480, "B");
    run.label(481, "B");
    run.run();
    const Raster& page = run.display.atPoll.back();
    // The prompt has 78 characters; comparing 80 cells also requires the last two of the row to be
    // blank.
    EXPECT_TRUE(sameTextCells(page, textAt(1, 1, prompt), 1, 1, 80));
    EXPECT_EQ(tinyGlyphAt(page, 4, 12), glyphA);
    EXPECT_EQ(tinyGlyphAt(page, 4, 18), glyphA);
    EXPECT_EQ(tinyGlyphAt(page, 4, 186), glyphB);    // entry 30: bottom of the first column
    EXPECT_EQ(tinyGlyphAt(page, 44, 12), glyphB);    // entry 31: top of the second
    EXPECT_EQ(tinyGlyphAt(page, 604, 186), glyphB);  // entry 480: the last cell
    // 480 labels of 10 pixels each and nothing else below the prompt; entry 481 is not here.
    EXPECT_EQ(litCount(page, 0, 8, 639, 199), 4800);
    // The index covers the whole catalogue, not just the 480 entries on the page.
    EXPECT_EQ(run.store.lastSampleIndex, 481);
}

struct CursorCase {
    const char* name;
    int sampleCount;
    std::vector<std::string> keys;
    int x, y;  // the cursor's cell when C is read
};

class CursorTest : public ::testing::TestWithParam<CursorCase> {};

// C is added as the last key, so the last idle and the last poll both show the state after all the
// keys of the case. The arrow is lit in the idle picture and erased again before the key is read,
// which is why the two pictures must differ.
TEST_P(CursorTest, LitWhileIdleDarkWhileReading) {
    const CursorCase& c = GetParam();
    std::vector<std::string> script = c.keys;
    script.push_back("C");
    SelectionRun run(c.sampleCount, script);
    run.run();
    const Raster& lit = run.display.atIdle.back();
    const Raster& dark = run.display.atPoll.back();
    EXPECT_TRUE(arrowAt(lit, c.x, c.y));
    EXPECT_EQ(litInMarkCells(lit), 5) << "one arrow only";
    EXPECT_TRUE(arrowGone(dark, c.x, c.y));
    EXPECT_EQ(litInMarkCells(dark), 0);
    // One idle per pass: the loop never spins without showing the picture.
    EXPECT_EQ(run.display.atIdle.size(), run.display.atPoll.size());
    EXPECT_EQ(run.display.atPoll.size(), script.size());
}

// Right adds 30 to the entry number and needs a label there: with 100 entries the cursor goes 1,
// 31, 61, 91 and stops, as 121 does not exist; with 90 it already stops at 61. With 600 entries
// the page end stops it instead: 451 + 30 is 481, which has a label but belongs to the next page.
// The names become part of the test names, so they must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    Moves, CursorTest,
    ::testing::Values(
        CursorCase{"Start", 100, {}, 0, 12}, CursorCase{"Down", 100, {keyDown}, 0, 18},
        CursorCase{"Right", 100, {keyRight}, 40, 12},
        CursorCase{"ThreeRightsAndDown", 100, keys({repeat(keyRight, 3), {keyDown}}), 120, 18},
        CursorCase{"RightStopsBeforeTheLastLabel", 100, repeat(keyRight, 4), 120, 12},
        CursorCase{"RightNeedsALabel", 90, repeat(keyRight, 3), 80, 12},
        CursorCase{"LeftAtFirstColumnStays", 100, {keyLeft}, 0, 12},
        CursorCase{"UpAtFirstStays", 100, {keyUp}, 0, 12},
        CursorCase{"UpIntoPreviousColumn", 100, {keyRight, keyUp}, 0, 186},
        CursorCase{"DownIntoNextColumn", 100, repeat(keyDown, 30), 40, 12},
        CursorCase{"DownStopsAtLastLabel", 30, repeat(keyDown, 31), 0, 186},
        CursorCase{"DownStopsAtPageEnd", 600,
                   keys({repeat(keyRight, 15), repeat(keyDown, 29), {keyDown}}), 600, 186},
        CursorCase{"RightStopsAtPageEnd", 600, repeat(keyRight, 16), 600, 12},
        CursorCase{"OtherKeysDoNothing", 100, {"X", "", "+", keyPageDown, keyPageUp}, 0, 12}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SelectionScreen, EnterTogglesDrawsTheMarkAndAdvances) {
    SelectionRun run(100, {keyEnter, "C"});
    run.run();
    EXPECT_EQ(run.selected(1), 1);
    EXPECT_EQ(run.selected(2), 0);
    const Raster& dark = run.display.atPoll.back();
    // The mark read row by row, three pixels as one octal digit: 0, 5, 2, 5, 0. The same pixels
    // are listed in markAt.
    EXPECT_EQ(tinyGlyphAt(dark, 0, 12), 05250);
    EXPECT_EQ(litInMarkCells(dark), 5);
    EXPECT_TRUE(arrowAt(run.display.atIdle.back(), 0, 18));
    EXPECT_TRUE(markAt(run.display.atIdle.back(), 0, 12));
}

TEST(SelectionScreen, EnterTwiceUnselectsAndErases) {
    // ENTER has moved the cursor on to entry 2, so Up is needed before the second ENTER can reach
    // entry 1 again.
    SelectionRun run(100, {keyEnter, keyUp, keyEnter, "C"});
    run.run();
    EXPECT_EQ(run.selected(1), 0);
    EXPECT_EQ(litInMarkCells(run.display.atPoll.back()), 0);
    EXPECT_TRUE(arrowAt(run.display.atIdle.back(), 0, 18));
}

TEST(SelectionScreen, EnterOnTheLastLabelStays) {
    SelectionRun run(3, {keyDown, keyDown, keyEnter, "C"});
    run.run();
    EXPECT_EQ(run.selected(3), 1);
    EXPECT_TRUE(arrowAt(run.display.atIdle.back(), 0, 24));
    EXPECT_TRUE(markAt(run.display.atIdle.back(), 0, 24));
}

TEST(SelectionScreen, EnterOnTheLastCellOfThePageStays) {
    SelectionRun run(600, keys({repeat(keyRight, 15), repeat(keyDown, 29), {keyEnter, "C"}}));
    run.run();
    EXPECT_EQ(run.selected(480), 1);
    // Entry 481 exists, so it is the page end and not a lack of labels that holds the cursor on
    // 480.
    EXPECT_EQ(run.selected(481), 0);
    EXPECT_TRUE(arrowAt(run.display.atIdle.back(), 600, 186));
}

TEST(SelectionScreen, SelectionsAcrossTheCatalogue) {
    // The first ENTER selects 1 and advances to 2, Down goes to 3, and the second ENTER selects 3.
    // The small c ends the screen just as C does.
    SelectionRun run(10, {keyEnter, keyDown, keyEnter, "c"});
    run.run();
    std::vector<int> flags;
    for (int i = 1; i <= 10; ++i) flags.push_back(run.selected(i));
    EXPECT_EQ(flags, (std::vector<int>{1, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(run.store.lastSampleIndex, 10);
}

TEST(SelectionScreen, OnePageOnlyFor480) {
    SelectionRun run(480, {keyPageUp, "C"});
    run.run();
    EXPECT_EQ(run.display.atPoll.front(), run.display.atPoll.back());
    EXPECT_TRUE(arrowAt(run.display.atIdle.back(), 0, 12));
}

TEST(SelectionScreen, SecondPageHoldsEntry481Only) {
    SelectionRun run(481, {keyPageUp, keyEnter, keyDown, "C"});
    run.label(481, "B");
    run.run();
    const Raster& page = run.display.atPoll.back();
    EXPECT_EQ(tinyGlyphAt(page, 4, 12), glyphB);
    EXPECT_EQ(litCount(page, 0, 8, 639, 199), 10 + 5);  // the label and its mark
    EXPECT_EQ(run.selected(481), 1);
    EXPECT_TRUE(arrowAt(run.display.atIdle.back(), 0, 12)) << "no label after 481";
}

TEST(SelectionScreen, PageUpBeyondTheLastLabelKeepsFlagsAside) {
    // From entry 200 Page Up lands on 680, an empty cell of the page of 481 to 600.
    SelectionRun run(600, keys({repeat(keyRight, 6),
                                repeat(keyDown, 19),
                                {keyPageUp, keyEnter, keyDown, keyEnter, keyEnter, keyUp, "C"}}));
    run.run();
    const auto& idle = run.display.atIdle;
    // idle[n] is the picture after n keys, since each pass idles once before it reads one. Six
    // Rights lead from 1 to 181, 19 Downs to 200, and Page Up is the 26th key. Adding 480 keeps
    // column 6 and row 19, hence the same pixels 240, 126.
    size_t afterPageUp = 6 + 19 + 1;
    EXPECT_TRUE(arrowAt(idle[afterPageUp], 240, 126));
    EXPECT_TRUE(markAt(idle[afterPageUp + 1], 240, 126)) << "ENTER toggles the empty cell";
    EXPECT_TRUE(arrowAt(idle[afterPageUp + 1], 240, 126)) << "and stays";
    EXPECT_TRUE(arrowAt(idle[afterPageUp + 2], 240, 126)) << "Down does not move";
    EXPECT_TRUE(markGone(idle[afterPageUp + 3], 240, 126)) << "second ENTER removes the mark";
    EXPECT_TRUE(markAt(idle[afterPageUp + 4], 240, 126));
    EXPECT_TRUE(arrowAt(idle.back(), 240, 120)) << "Up moves back towards the labels";
    EXPECT_EQ(run.store.catalogue.sampleCount(), 600);
    for (int i = 1; i <= 600; ++i) EXPECT_EQ(run.selected(i), 0) << i;
    EXPECT_EQ(run.store.lastSampleIndex, 600);
}

TEST(SelectionScreen, FlagsOutliveThePageButMarksAreNotRedrawn) {
    // The cursor goes 1, 2 by ENTER, 482 by Page Up, 483 by ENTER and 3 by Page Down. Entry 3 is
    // the third row, y = 24.
    SelectionRun run(600, {keyEnter, keyPageUp, keyEnter, keyPageDown, "C"});
    run.run();
    EXPECT_EQ(run.selected(1), 1);
    EXPECT_EQ(run.selected(482), 1);
    const Raster& back = run.display.atPoll.back();
    EXPECT_EQ(litInMarkCells(back), 0);
    EXPECT_EQ(tinyGlyphAt(back, 4, 12), glyphA);
    EXPECT_TRUE(arrowAt(run.display.atIdle.back(), 0, 24)) << "Page Down moves by 480";
}

TEST(SelectionScreen, EmptyCatalogue) {
    SelectionRun run(0, {keyEnter, keyDown, keyRight, keyPageUp, "C"});
    run.run();
    // The first poll comes before any key has acted, so this is the page as first drawn. The arrow
    // check on the last idle then shows that none of the keys moved the cursor.
    const Raster& page = run.display.atPoll.front();
    EXPECT_TRUE(sameTextCells(page, textAt(1, 1, prompt), 1, 1, 80));
    EXPECT_EQ(litCount(page, 0, 8, 639, 199), 0);
    EXPECT_EQ(run.store.lastSampleIndex, 0);
    EXPECT_TRUE(arrowAt(run.display.atIdle.back(), 0, 12));
}

TEST(SelectionScreen, LongLabelInTheLastColumnPushesTheColumnDown) {
    SelectionRun run(480, {keyRight, "C"});
    // Entry 451 heads the last column, its label starting at x = 604. At 4 pixels a glyph, nine
    // fit, the ninth at 636; the remaining three go to 604, 608 and 612 one row down.
    run.label(451, "AAAAAAAAAAAA");
    run.label(452, "B");
    run.run();
    const Raster& page = run.display.atPoll.back();
    EXPECT_EQ(tinyGlyphAt(page, 636, 12), glyphA);  // nine glyphs up to the right edge
    EXPECT_EQ(tinyGlyphAt(page, 612, 18), glyphA);  // the other three on the next row
    EXPECT_EQ(tinyGlyphAt(page, 616, 18), 0);
    EXPECT_EQ(tinyGlyphAt(page, 604, 24), glyphB);  // entry 452 one row down
    // The cursor cells stay where the page layout puts them.
    EXPECT_TRUE(arrowAt(run.display.atIdle.back(), 40, 12));
}

TEST(SelectionScreen, EndsOnlyWithC) {
    // Without a C in the script the run must end by BreakOff; a normal return after x or F would
    // fail the test.
    SelectionRun run(5, {keyEnter, "x", "F"});
    EXPECT_THROW(run.run(), BreakOff);
}

}  // namespace
}  // namespace torvelim
