// The step list: cells of the entries in the column and on the bottom row, the x-shaped mark
// glyph, the labels from their first non-blank character.
#include "graphics/step_list.h"

#include <gtest/gtest.h>

#include "graphics/screen_fixture.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::glyphA;
using testing::litCount;
using testing::TestDisplay;
using testing::tinyGlyphAt;

// Expected positions for one entry. Font cells are 4 x 6 pixels and counted from 1, so a pixel is
// 4 * (column - 1) or 6 * (row - 1): label column 12 gives x 44 and row 33 gives y 192.
struct CellCase {
    int entry;
    int fontRow, labelColumn, markColumn;
    int labelX, labelY, markX, markY;
};

void PrintTo(const CellCase& c, std::ostream* out) {
    *out << "entry " << c.entry;
}

class StepListCellTest : public ::testing::TestWithParam<CellCase> {};

TEST_P(StepListCellTest, EntryStandsInItsCell) {
    const CellCase& c = GetParam();
    StepListCell cell = stepListCell(c.entry);
    EXPECT_EQ(cell.fontRow, c.fontRow);
    EXPECT_EQ(cell.labelColumn, c.labelColumn);
    EXPECT_EQ(cell.markColumn, c.markColumn);
    CellPixel mark = markCellPixel(c.entry);
    EXPECT_EQ(mark.x, c.markX);
    EXPECT_EQ(mark.y, c.markY);

    // The label is drawn at its pixel, the mark glyph in the cell left of it.
    TestDisplay display;
    Screen screen;
    screen.display = &display;
    drawStepLabel(screen, c.entry, "A");
    EXPECT_EQ(tinyGlyphAt(screen.raster, c.labelX, c.labelY), glyphA);
    // The letter A has ten lit pixels, so a count of ten over the whole raster rules out stray
    // pixels.
    EXPECT_EQ(litCount(screen.raster, 0, 0, 639, 199), 10);
    drawMarkGlyph(screen, c.entry, 1);
    EXPECT_EQ(tinyGlyphAt(screen.raster, c.markX, c.markY), 05250) << "x in rows 1 to 3";
    // The mark adds 2 + 1 + 2 pixels to the label's ten; a smaller total would mean that drawing
    // it had cleared part of the label.
    EXPECT_EQ(litCount(screen.raster, 0, 0, 639, 199), 15);
}

// The cases lie on both sides of the turn at entry 31. Up to there the row is entry + 2; after it
// the row stays 33 and the columns grow by ten per entry, so entry 40 has label column 2 + 10 * 9
// = 92.
INSTANTIATE_TEST_SUITE_P(Entries, StepListCellTest,
                         ::testing::Values(CellCase{1, 3, 2, 1, 4, 12, 0, 12},
                                           CellCase{2, 4, 2, 1, 4, 18, 0, 18},
                                           CellCase{31, 33, 2, 1, 4, 192, 0, 192},
                                           CellCase{32, 33, 12, 11, 44, 192, 40, 192},
                                           CellCase{33, 33, 22, 21, 84, 192, 80, 192},
                                           CellCase{40, 33, 92, 91, 364, 192, 360, 192}),
                         testing::printedName<CellCase>);

TEST(MarkGlyph, ColourZeroRemovesTheMarkOnly) {
    TestDisplay display;
    Screen screen;
    screen.display = &display;
    drawStepLabel(screen, 5, "A");
    drawMarkGlyph(screen, 5, 1);
    CellPixel mark = markCellPixel(5);
    // These three probes tell an x from a filled block: row 1 is lit at its left but dark in the
    // middle, row 2 is lit in the middle.
    EXPECT_TRUE(screen.raster.lit(mark.x, mark.y + 1));
    EXPECT_TRUE(screen.raster.lit(mark.x + 1, mark.y + 2));
    EXPECT_FALSE(screen.raster.lit(mark.x + 1, mark.y + 1));
    drawMarkGlyph(screen, 5, 0);
    EXPECT_EQ(tinyGlyphAt(screen.raster, mark.x, mark.y), 0);
    EXPECT_EQ(tinyGlyphAt(screen.raster, 4, mark.y), glyphA) << "the label stays";
}

TEST(StepLabel, LeadingBlanksAreDropped) {
    TestDisplay display;
    Screen plain, padded;
    plain.display = padded.display = &display;
    // The inner blank must keep its cell, which puts the second A at x 4 + 2 * 4 = 12. Trailing
    // blanks light nothing, so whole rasters can be compared.
    drawStepLabel(plain, 7, "A A");
    drawStepLabel(padded, 7, "   A A  ");
    EXPECT_EQ(plain.raster, padded.raster);
    EXPECT_EQ(tinyGlyphAt(padded.raster, 4, 48), glyphA);
    EXPECT_EQ(tinyGlyphAt(padded.raster, 12, 48), glyphA);
}

TEST(StepLabel, TenCharactersEndLeftOfTheDiagram) {
    TestDisplay display;
    Screen screen;
    screen.display = &display;
    drawStepLabel(screen, 3, "AAAAAAAAAA");
    // The tenth character starts at x 4 + 9 * 4 = 40 and is three pixels wide, so everything from
    // x 44 on must stay dark.
    EXPECT_GT(litCount(screen.raster, 40, 24, 43, 29), 0);
    EXPECT_EQ(litCount(screen.raster, 44, 0, 639, 199), 0);
}

}  // namespace
}  // namespace torvelim
