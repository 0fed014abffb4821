// The cells, labels and mark glyphs of the step list.
#include "graphics/step_list.h"

#include "datafile/number_text.h"
#include "graphics/drawing.h"
#include "graphics/plot_frame.h"
#include "graphics/tiny_font.h"

namespace torvelim {

namespace {

// The last entry that still fits into the column; later ones go along the bottom row.
constexpr int lastColumnEntry = 31;

}  // namespace

StepListCell stepListCell(int entryIndex) {
    // The column starts one font row below the pixel row of the diagram's top edge; the bottom
    // row starts at the diagram's left edge (twice its text column in font columns).
    if (entryIndex <= lastColumnEntry) {
        int row = (4 * (mainFrameCells.topRow + 1)) / 3 + entryIndex - 2;
        return {row, 2, 1};
    }
    int labelColumn = 2 * mainFrameCells.leftCol + 10 * entryIndex - 320;
    return {33, labelColumn, labelColumn - 1};
}

CellPixel markCellPixel(int entryIndex) {
    StepListCell cell = stepListCell(entryIndex);
    return {4 * cell.markColumn - 4, 6 * cell.fontRow - 6};
}

void drawMarkGlyph(Screen& screen, int entryIndex, int colour) {
    CellPixel cell = markCellPixel(entryIndex);
    drawXMark(screen, static_cast<float>(cell.x), static_cast<float>(cell.y), colour);
}

void drawStepLabel(Screen& screen, int entryIndex, const std::string& label) {
    StepListCell cell = stepListCell(entryIndex);
    drawTinyText(screen, trimLeadingBlanks(label), cell.labelColumn, cell.fontRow);
}

}  // namespace torvelim
