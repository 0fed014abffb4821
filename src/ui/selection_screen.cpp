// The sample selection screen: the labels of the catalogue in pages of 16 columns x 30 rows
// of the tiny font, a blinking arrow cursor in front of one label, ENTER toggling an x mark,
// Page Up and Page Down for the further pages, C to go on with the selected samples.
#include "ui/selection_screen.h"

#include <map>

#include "base/keys.h"
#include "graphics/drawing.h"
#include "graphics/text_layer.h"
#include "graphics/tiny_font.h"
#include "ui/key_help.h"
#include "ui/site_screen_loop.h"
#include "ui/store.h"

namespace torvelim {

namespace {

constexpr int pageSize = 480;
constexpr int gridRows = 30;

const char* const selectionPrompt =
    "Selecione (x) as amostras usando <ENTER> e as teclas de flechas; (C) continua:";

// Shown in place of the prompt until the first key when labels repeat in the catalogue.
std::string repeatedLabelsWarning(const SampleCatalogue& catalogue) {
    std::string line = "Atencao: rotulos repetidos (" + catalogue.firstRepeatedLabel +
                       "); cada reta vai so para a sua amostra";
    if (line.size() > 80) line = "Atencao: rotulos repetidos; cada reta vai so para a sua amostra";
    return line;
}

// Row 1 holds `text` alone.
void showOnFirstRow(Screen& screen, const std::string& text) {
    placeCursor(screen, 1, 1);
    showText(screen, std::string(80, ' '));
    placeCursor(screen, 1, 1);
    showText(screen, text);
}

struct Selection {
    Store& store;
    int pageStart = 1;
    int sampleCursor = 1;
    // Flags toggled on the empty cells after the last label of the catalogue: the cursor can
    // stand there after Page Up. They are never read; they only keep those cells' marks
    // toggling as they do on a label.
    std::map<int, bool> flagsBeyondCatalogue;

    int sampleCount() const { return store.catalogue.sampleCount(); }

    bool& flag(int index) {
        if (index >= 1 && index <= sampleCount()) return store.catalogue.entry(index).selected;
        return flagsBeyondCatalogue[index];
    }

    // Top-left pixel of the mark cell of a catalogue index on the current page.
    void markCell(int index, float& x, float& y) const {
        int offset = index - pageStart;
        x = static_cast<float>(40 * (offset / gridRows));
        y = static_cast<float>(6 * (offset % gridRows) + 12);
    }

    bool cursorCanGoDown() const {
        return sampleCursor + 1 < pageStart + pageSize && sampleCursor < sampleCount();
    }
};

void drawPage(Selection& selection) {
    Screen& screen = selection.store.screen;
    clearScreen(screen);
    showLine(screen, selectionPrompt);
    int column = 2;
    screen.fontCol = column;
    screen.fontRow = 3;
    for (int i = selection.pageStart; i < selection.pageStart + pageSize; ++i) {
        if (screen.fontRow >= 33) {
            screen.fontRow = 3;
            column += 10;
        }
        if (i <= selection.sampleCount())
            drawTinyText(screen, selection.store.catalogue.entry(i).label, column, screen.fontRow);
    }
}

// One pass of the cursor: lit while the display idles, dark while the key is read and handled.
std::string blinkAndReadKey(Selection& selection) {
    Screen& screen = selection.store.screen;
    float x, y;
    selection.markCell(selection.sampleCursor, x, y);
    drawCursorArrow(screen, x, y, 1);
    drawCursorArrow(screen, x, y, 1);
    idle(screen);
    drawCursorArrow(screen, x, y, 0);
    return readKey(screen);
}

}  // namespace

void runSelectionScreen(Store& store) {
    Selection selection{store, 1, 1, {}};
    Screen& screen = store.screen;
    drawPage(selection);
    bool warningShown = store.catalogue.repeatedLabels > 0;
    if (warningShown) showOnFirstRow(screen, repeatedLabelsWarning(store.catalogue));
    for (;;) {
        std::string key = blinkAndReadKey(selection);
        // The first key puts the prompt back and then acts as usual.
        if (warningShown && !key.empty()) {
            showOnFirstRow(screen, selectionPrompt);
            warningShown = false;
        }
        int& cursor = selection.sampleCursor;
        int& pageStart = selection.pageStart;
        int count = selection.sampleCount();

        if (asksForKeyHelp(key)) {
            showKeyHelp(store, KeyHelp::selection);
        } else if (key == keyPageUp && pageStart + pageSize <= count) {
            pageStart += pageSize;
            cursor += pageSize;
            drawPage(selection);
        } else if (key == keyPageDown && pageStart > 1) {
            pageStart -= pageSize;
            cursor -= pageSize;
            drawPage(selection);
        } else if (key == keyLeft && cursor - gridRows >= pageStart) {
            cursor -= gridRows;
        } else if (key == keyRight && cursor + gridRows < pageStart + pageSize &&
                   cursor + gridRows <= count) {
            cursor += gridRows;
        } else if (key == keyUp && cursor - 1 >= pageStart) {
            cursor -= 1;
        } else if (key == keyDown && selection.cursorCanGoDown()) {
            cursor += 1;
        } else if (key == keyEnter) {
            bool& flag = selection.flag(cursor);
            flag = !flag;
            float x, y;
            selection.markCell(cursor, x, y);
            drawXMark(screen, x, y, flag ? 1 : 0);
            if (selection.cursorCanGoDown()) cursor += 1;
        } else if (key == "M" || key == "m") {
            runSiteScreen(store);
        } else if (key == "C" || key == "c") {
            store.lastSampleIndex = count;
            return;
        }
    }
}

}  // namespace torvelim
