// The 80 x 25 text layer: cells replaced whole, the cursor, the wrap rules, the number texts and
// the refusal of positions off the screen.
#include "graphics/text_layer.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/failure.h"
#include "graphics/drawing.h"
#include "graphics/glyphs.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

// Whether the cell at (row, column) shows exactly the glyph of `code`.
bool cellShows(const Raster& raster, int row, int column, unsigned char code) {
    // Cells are 8 x 8 pixels counted from 1, so row 3, column 5 starts at pixel (32, 16). Bit 7 of
    // a glyph byte is the leftmost pixel. Dark pixels are compared as well as lit ones, so
    // leftovers of an earlier character make the cell differ.
    const TextGlyph& glyph = textGlyph(code);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (raster.lit(8 * (column - 1) + x, 8 * (row - 1) + y) !=
                bool((glyph[y] >> (7 - x)) & 1))
                return false;
    return true;
}

// The text a row shows from column `first` on, read back from the cells ('?' for no glyph).
std::string rowText(const Raster& raster, int row, int first, int count) {
    std::string text;
    for (int column = first; column < first + count; ++column) {
        char found = '?';
        // The first matching code wins, which is unambiguous only while the printable glyphs all
        // differ; the TextGlyphs tests below check that. A blank cell reads as a space.
        for (int code = 32; code < 127; ++code)
            if (cellShows(raster, row, column, static_cast<unsigned char>(code))) {
                found = static_cast<char>(code);
                break;
            }
        text += found;
    }
    return text;
}

// Relies on the glyph of the space having no lit pixel, which is also checked below.
bool cellDark(const Raster& raster, int row, int column) {
    return cellShows(raster, row, column, ' ');
}

// The surrounding block is lit first, because on a dark screen a character that failed to clear
// its cell would look the same as one that did. The space shows the clearing alone, the A the
// clearing and drawing together.
TEST(TextLayer, ACharacterReplacesAllPixelsOfItsCellAndNothingElse) {
    Screen screen;
    fillBox(screen, 24, 8, 47, 31);  // cells rows 2-4, columns 4-6 lit
    placeCursor(screen, 3, 5);
    showText(screen, " ");
    EXPECT_TRUE(cellDark(screen.raster, 3, 5));
    placeCursor(screen, 3, 5);
    showText(screen, "A");
    EXPECT_TRUE(cellShows(screen.raster, 3, 5, 'A'));
    // The neighbouring cells keep their pixels.
    for (auto [row, column] : {std::pair{2, 5}, {4, 5}, {3, 4}, {3, 6}})
        EXPECT_EQ(screen.raster.lit(8 * column - 4, 8 * row - 4), true) << row << "," << column;
}

TEST(TextLayer, TextGoesFromTheCursorOnAndTheCursorMovesOn) {
    Screen screen;
    placeCursor(screen, 2, 10);
    showText(screen, "Melhor reta:");
    EXPECT_EQ(rowText(screen.raster, 2, 10, 12), "Melhor reta:");
    EXPECT_EQ(screen.cursorRow, 2);
    EXPECT_EQ(screen.cursorColumn, 22);
}

// Filling column 80 does not move anything yet; only the next character goes on to the following
// row. The 100 characters from column 1 split into 80 on row 3 and 20 on row 4, which leaves the
// cursor at column 21.
TEST(TextLayer, AfterColumn80TheNextCharacterGoesToColumn1OfTheNextRow) {
    Screen screen;
    placeCursor(screen, 2, 79);
    showText(screen, "AB");  // fits: columns 79 and 80
    EXPECT_TRUE(cellShows(screen.raster, 2, 80, 'B'));
    showText(screen, "C");
    EXPECT_TRUE(cellShows(screen.raster, 3, 1, 'C'));
    placeCursor(screen, 3, 1);
    showText(screen, std::string(100, 'x'));  // from column 1 a long text is not moved
    EXPECT_EQ(rowText(screen.raster, 3, 1, 80), std::string(80, 'x'));
    EXPECT_EQ(rowText(screen.raster, 4, 1, 21), std::string(20, 'x') + " ");
    EXPECT_EQ(screen.cursorRow, 4);
    EXPECT_EQ(screen.cursorColumn, 21);
}

// A text fits when column + length - 1 is at most 80: from column 75, six characters end at 80 and
// stay, while seven would end at 81 and move as a whole.
struct WrapCase {
    int column;
    int length;
    bool movesToNextRow;
};

void PrintTo(const WrapCase& c, std::ostream* out) {
    *out << "column " << c.column << " length " << c.length;
}

class TextWrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(TextWrap, TextThatDoesNotFitTheRestOfTheRowStartsOnTheNextRow) {
    const auto [column, length, moves] = GetParam();
    Screen screen;
    placeCursor(screen, 4, column);
    showText(screen, std::string(length, 'Z'));
    int startRow = moves ? 5 : 4, startColumn = moves ? 1 : column;
    EXPECT_TRUE(cellShows(screen.raster, startRow, startColumn, 'Z'));
    if (moves) {
        // The text must move whole, so the cell where it would have started stays dark instead of
        // holding its first part.
        EXPECT_TRUE(cellDark(screen.raster, 4, column));
    }
}

// The last case is longer than any row. Moving it would not help, so from column 1 it starts where
// it is and runs on over the rows below.
INSTANTIATE_TEST_SUITE_P(Cases, TextWrap,
                         ::testing::Values(WrapCase{75, 6, false}, WrapCase{75, 7, true},
                                           WrapCase{71, 10, false}, WrapCase{80, 1, false},
                                           WrapCase{80, 2, true}, WrapCase{1, 200, false}),
                         testing::printedName<WrapCase>);

TEST(TextLayer, ShowLineEndsWithTheCursorAtColumn1OfTheNextRow) {
    Screen screen;
    placeCursor(screen, 13, 56);
    // The 25 characters fill columns 56 to 80 exactly, so this also checks that the line end moves
    // down one row, to 14, and not two.
    showLine(screen, "Tangente         ao ponto");
    EXPECT_EQ(rowText(screen.raster, 13, 56, 25), "Tangente         ao ponto");
    EXPECT_EQ(screen.cursorRow, 14);
    EXPECT_EQ(screen.cursorColumn, 1);
}

// After a full row the move to the next row is still pending, and the line end must use up that
// move instead of adding a second one. Otherwise "next" would land on row 5 with a blank row above
// it.
TEST(TextLayer, ALineFillingItsRowToColumn80EndsOnTheNextRowWithoutABlankRow) {
    Screen screen;
    placeCursor(screen, 3, 1);
    showLine(screen, std::string(80, 'y'));
    showLine(screen, "next");
    EXPECT_EQ(rowText(screen.raster, 4, 1, 4), "next");
    EXPECT_EQ(screen.cursorRow, 5);
    // On row 25 the full row does not scroll the picture until more text follows.
    placeCursor(screen, 25, 1);
    showText(screen, std::string(80, 'z'));
    EXPECT_EQ(rowText(screen.raster, 25, 1, 3), "zzz");
    // Row 4 still holding "next" shows that the picture has not scrolled yet; the "!" then
    // triggers it, pushing the z row up to 24 and starting a cleared row 25.
    EXPECT_EQ(rowText(screen.raster, 4, 1, 4), "next");
    showText(screen, "!");
    EXPECT_EQ(rowText(screen.raster, 24, 1, 3), "zzz");
    EXPECT_EQ(rowText(screen.raster, 25, 1, 2), "! ");
}

// The cursor cannot go below row 25, so the picture moves instead: row 25 becomes row 24, a blank
// row comes in at the bottom and the old row 1 is lost.
TEST(TextLayer, MovingOnFromRow25ScrollsThePictureUpOneTextRow) {
    Screen screen;
    placeCursor(screen, 1, 1);
    showText(screen, "top");
    placeCursor(screen, 25, 1);
    showLine(screen, "last");
    EXPECT_EQ(rowText(screen.raster, 24, 1, 4), "last");
    EXPECT_EQ(rowText(screen.raster, 25, 1, 4), "    ");
    EXPECT_EQ(rowText(screen.raster, 1, 1, 3), "   ");  // row 1 went off the top
    EXPECT_EQ(screen.cursorRow, 25);
    EXPECT_EQ(screen.cursorColumn, 1);
}

TEST(TextLayer, PlaceCursorOffTheScreenIsAnIllegalFunctionCall) {
    // Each limit is missed by one, singly, and then both coordinates are far off or only the
    // column is wrong on the last row. The corners (25, 80) and (1, 1) must still be accepted.
    const std::pair<int, int> outside[] = {{0, 1}, {26, 1}, {1, 0}, {1, 81}, {-5, -5}, {25, 81}};
    for (auto [row, column] : outside) {
        Screen screen;
        try {
            placeCursor(screen, row, column);
            ADD_FAILURE() << "no failure for " << row << "," << column;
        } catch (const FatalError& error) {
            // Searching from position 0 only makes this a prefix test, so the message may carry
            // further detail after these words.
            EXPECT_EQ(std::string(error.what()).rfind("Illegal function call", 0), 0u)
                << error.what();
        }
    }
    Screen screen;
    placeCursor(screen, 25, 80);
    EXPECT_EQ(screen.cursorRow, 25);
    EXPECT_EQ(screen.cursorColumn, 80);
    placeCursor(screen, 1, 1);
    EXPECT_EQ(screen.cursorColumn, 1);
}

TEST(TextGlyphs, PrintableCharactersHaveDistinctShapesLeavingTheRightColumnFree) {
    std::set<TextGlyph> shapes;
    for (int code = 32; code < 127; ++code) {
        const TextGlyph& glyph = textGlyph(static_cast<unsigned char>(code));
        shapes.insert(glyph);
        bool anyLit = false;
        for (uint8_t row : glyph) {
            anyLit = anyLit || row != 0;
            // Bit 0 is the rightmost pixel column; keeping it dark leaves a gap between characters
            // in neighbouring cells.
            EXPECT_EQ(row & 1, 0) << "character " << code;
        }
        EXPECT_EQ(anyLit, code != ' ') << "character " << code;
        // Only descenders and the underscore reach the bottom row.
        bool reachesBottom =
            std::string("gjpqy,_").find(static_cast<char>(code)) != std::string::npos;
        EXPECT_EQ(glyph[7] != 0, reachesBottom) << "character " << code;
    }
    // The set drops equal shapes, so 95 entries for codes 32 to 126 mean that no two characters
    // look alike.
    EXPECT_EQ(shapes.size(), 95u);
}

TEST(TextGlyphs, BytesWithoutAShapeShowAnOpenBox) {
    const unsigned char others[] = {0, 13, 31, 127, 128, 200, 255};
    for (unsigned char code : others) {
        const TextGlyph& glyph = textGlyph(code);
        EXPECT_EQ(glyph, textGlyph(0)) << int(code);
        // 0xFE lights the seven left pixels, the top edge of the box; 0x82 lights only the first
        // and seventh, its two sides.
        EXPECT_EQ(glyph[0], 0xFE);
        EXPECT_EQ(glyph[3], 0x82);
    }
}

// A number item has a leading blank or minus sign and a trailing blank, and no zero before the
// point. The fixed texts here are right-aligned in six characters without a trailing blank.
TEST(TextLayer, NumbersShowTheirNumberItemsAndFixedTexts) {
    struct Case {
        void (*show)(Screen&);
        std::string text;
    };
    const Case cases[] = {
        {[](Screen& s) { showNumber(s, 2.5); }, " 2.5 "},
        {[](Screen& s) { showNumber(s, 7.0); }, " 7 "},
        {[](Screen& s) { showNumber(s, -0.25f); }, "-.25 "},
        {[](Screen& s) { showFixed(s, 12.5); }, "  12.5"},
        {[](Screen& s) { showFixed(s, -45.6); }, " -45.6"},
    };
    for (const auto& item : cases) {
        Screen screen;
        placeCursor(screen, 24, 40);
        item.show(screen);
        EXPECT_EQ(rowText(screen.raster, 24, 40, static_cast<int>(item.text.size())), item.text);
        EXPECT_EQ(screen.cursorColumn, 40 + static_cast<int>(item.text.size()));
    }
    // The number item as a whole obeys the wrap rule.
    Screen screen;
    // The item is five characters with its blanks and would end at column 82, so it moves as a
    // whole, leading blank included, to column 1 of row 11.
    placeCursor(screen, 10, 78);
    showNumber(screen, 2.5);
    EXPECT_EQ(rowText(screen.raster, 11, 1, 5), " 2.5 ");
}

}  // namespace
}  // namespace torvelim
