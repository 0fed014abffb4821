// The 80 x 25 text layer: characters drawn into their 8 x 8 cells of the raster, the text cursor,
// and the wrap of texts that do not fit into the rest of a row.
//
// A character in column 80 leaves the cursor just past the row's end; the next character, or the
// line end of showLine, takes it to column 1 of the next row, so a text that fills a row to its
// end and then ends its line does not leave a blank row. When the cursor moves on from row 25
// the picture scrolls up by one text row, as a character screen does; the program's own texts
// never reach that point.
#include "graphics/text_layer.h"

#include <algorithm>
#include <string>

#include "base/failure.h"
#include "datafile/number_text.h"
#include "graphics/glyphs.h"

namespace torvelim {

namespace {

constexpr int textRows = 25;
constexpr int textColumns = 80;
constexpr int cellSize = 8;

void nextRow(Screen& screen) {
    screen.cursorColumn = 1;
    if (screen.cursorRow < textRows) {
        ++screen.cursorRow;
    } else {
        screen.raster.scrollUp(cellSize);
        screen.cursorRow = textRows;
    }
}

// The glyph replaces every pixel of the cell under the cursor.
// A cell is one byte of the raster in each of its rows.
void drawCharacter(Screen& screen, unsigned char code) {
    const TextGlyph& glyph = textGlyph(code);
    int left = cellSize * (screen.cursorColumn - 1), top = cellSize * (screen.cursorRow - 1);
    if (left >= 0 && left + cellSize <= Raster::width && top >= 0 &&
        top + cellSize <= Raster::height) {
        for (int row = 0; row < cellSize; ++row)
            screen.raster.storeBits(left, top + row, glyph[row], 0xFF);
        return;
    }
    for (int row = 0; row < cellSize; ++row)
        for (int column = 0; column < cellSize; ++column)
            screen.raster.set(left + column, top + row, (glyph[row] >> (7 - column)) & 1);
}

}  // namespace

void placeCursor(Screen& screen, int row, int column) {
    if (row < 1 || row > textRows || column < 1 || column > textColumns)
        fail("Illegal function call: text position row " + std::to_string(row) + ", column " +
             std::to_string(column));
    screen.cursorRow = row;
    screen.cursorColumn = column;
}

void showText(Screen& screen, const std::string& text) {
    const int roomInRow = std::max(textColumns - screen.cursorColumn + 1, 0);
    if (screen.cursorColumn != 1 && text.size() > static_cast<size_t>(roomInRow)) nextRow(screen);
    for (char character : text) {
        if (screen.cursorColumn > textColumns) nextRow(screen);
        drawCharacter(screen, static_cast<unsigned char>(character));
        ++screen.cursorColumn;
    }
}

void showLine(Screen& screen, const std::string& text) {
    showText(screen, text);
    nextRow(screen);
}

void showNumber(Screen& screen, double value) {
    showText(screen, numberText(value) + " ");
}

void showNumber(Screen& screen, float value) {
    showText(screen, numberText(value) + " ");
}

void showFixed(Screen& screen, double value) {
    showText(screen, oneDecimalText(value));
}

}  // namespace torvelim
