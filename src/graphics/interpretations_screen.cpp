/*
 * Draws one page of interpretations as a two-row-per-entry text list beside an equal-area net. The
 * net takes every readable entry, not just those on the page. The caller owns the cursor and page
 * start: pageStartFor turns a moved cursor into the start to store in the view, and drawing reads
 * the view without changing it. The screen is cleared first, so each call repaints everything.
 */
#include "graphics/interpretations_screen.h"

#include <algorithm>

#include "datafile/number_text.h"
#include "graphics/drawing.h"
#include "graphics/sample_views.h"
#include "graphics/text_layer.h"

namespace torvelim {

namespace {

constexpr int listWidth = 52;  // columns 1 .. 52; the net stands right of them

void showAt(Screen& screen, int row, int column, const std::string& text) {
    placeCursor(screen, row, column);
    // Cuts the text at column 80: from column 55 at most 26 characters remain, and a start past 80
    // gives an empty string, not a negative length.
    showText(screen, text.substr(0, static_cast<size_t>(std::max(0, 80 - column + 1))));
}

std::string stateText(const InterpretationLine& line) {
    // A fresh entry reads "nova" even when unreadable; the removal mark is appended to either word
    // or stands alone.
    std::string state = line.fresh ? "nova" : line.readable ? "" : "ilegivel";
    if (line.removing) state += state.empty() ? "remover" : " remover";
    return state;
}

void drawListLine(Screen& screen, const InterpretationLine& line, int row, bool underCursor) {
    if (underCursor) showAt(screen, row, 1, ">");
    if (line.readable) {
        // "reta " carries a trailing blank to match "plano", so the numbers of both kinds line up.
        std::string values = line.plane ? "plano" : "reta ";
        values += oneDecimalText(line.declination) + oneDecimalText(line.inclination) +
                  oneDecimalText(line.mad);
        if (line.plane) {
            const std::string n = trimBlanks(trimmedNumberText(line.points));
            // Right-aligns the count in four columns: "12" gets two blanks, while four or more
            // characters get one blank and may run wider.
            values += std::string(n.size() < 4 ? 4 - n.size() : 1, ' ') + n;
        }
        showAt(screen, row, 3, values);
    } else {
        showAt(screen, row, 3, line.plane ? "plano" : "reta");
    }
    showAt(screen, row, 34, stateText(line));
    // 48 characters, filling columns 5 to 52, so long step lists stop short of the net.
    const std::string steps = line.steps.substr(0, listWidth - 5 + 1);
    showAt(screen, row + 1, 5, steps);
}

void drawNetOf(Screen& screen, const PlotFrame& net, const InterpretationsView& view) {
    drawEqualAreaOutline(screen, net);
    for (const InterpretationLine& line : view.lines) {
        if (!line.readable) continue;
        if (line.plane) {
            drawEqualAreaGreatCircle(screen, net, line.declination, line.inclination);
        } else {
            const NetPosition at = projectEqualArea(line.declination, line.inclination);
            drawEqualAreaLineMarker(
                screen, {finitePixel(net.pixelX(at.east)), finitePixel(net.pixelY(at.north))},
                line.inclination >= 0);
        }
    }
}

}  // namespace

// Scrolls only as far as needed: with nine per page, cursor 12 and first 0 give 4, showing entries
// 4 to 12.
int pageStartFor(int cursor, int first) {
    if (cursor < first) return cursor;
    if (cursor >= first + interpretationsPerPage) return cursor - interpretationsPerPage + 1;
    return std::max(first, 0);
}

PlotFrame drawInterpretationsScreen(Screen& screen, const InterpretationsView& view) {
    clearScreen(screen);
    showAt(screen, 1, 1, "Interpretacoes de " + view.sampleLabel);
    showAt(screen, 1, 55, "Rede de igual area");
    showAt(screen, 3, 3, "tipo    DEC   INC   MAD   N");
    const int count = static_cast<int>(view.lines.size());
    if (count == 0) showAt(screen, firstInterpretationRow, 3, "Nenhuma interpretacao");
    const int last = std::min(count, view.first + interpretationsPerPage);
    // view.first indexes the lines directly, so it must not be negative. With an empty list the
    // loop does not run.
    for (int k = view.first; k < last; ++k)
        drawListLine(screen, view.lines[static_cast<size_t>(k)],
                     firstInterpretationRow + 2 * (k - view.first), k == view.cursor);
    if (count > interpretationsPerPage)
        showAt(screen, 3, 34,
               std::to_string(view.first + 1) + " a " + std::to_string(last) + " de " +
                   std::to_string(count));
    PlotFrame net;
    // Cells come before extents, because the mapping is computed from the pixel edges set here.
    setFrameCells(net, interpretationsNetCells);
    setFrameExtents(net, -1, 1, -1, 1);
    drawNetOf(screen, net, view);
    showAt(screen, 18, 55, "quadrado: reta");
    showAt(screen, 19, 55, "arco maximo: plano");
    showAt(screen, 20, 55, "cheio/solido: inferior");
    showAt(screen, 21, 55, "aberto/pontos: superior");
    showAt(screen, 24, 1, "<ENTER> remove/mantem  (M)arca as etapas  ? teclas  outra tecla: volta");
    return net;
}

}  // namespace torvelim
