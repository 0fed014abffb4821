// The step list of the analysis screen: the labels of all entries in the tiny font down the
// left edge and on along the bottom row, each with a mark cell to its left that shows an x
// when the entry is marked. The command loop uses the same cells for its cursor and redraws
// single marks with the same glyph.
#pragma once

#include <string>

#include "graphics/screen.h"

namespace torvelim {

// The tiny-font cells of entry i: entries 1 to 31 stand in a column from font row 3 (pixel
// y = 12, the top of the all-entries diagram) down to the bottom row 33; entries 32 to 40
// continue along row 33, 40 pixels apart, from x = 44 (the left edge of that diagram).
struct StepListCell {
    int fontRow;
    int labelColumn;
    int markColumn;
};
StepListCell stepListCell(int entryIndex);

// The top-left pixel of entry i's mark cell: (0, 6i + 6) in the column, (40i - 1240, 192) on
// the bottom row. The step cursor of the command loop is drawn there too.
struct CellPixel {
    int x;
    int y;
};
CellPixel markCellPixel(int entryIndex);

// The 3 x 3 x-shaped mark in the middle rows of entry i's mark cell: colour 1 shows it,
// colour 0 removes it.
void drawMarkGlyph(Screen& screen, int entryIndex, int colour);

// The entry's label in its label cell, from its first non-blank character.
void drawStepLabel(Screen& screen, int entryIndex, const std::string& label);

}  // namespace torvelim
