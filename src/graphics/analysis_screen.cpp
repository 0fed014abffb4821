// The analysis screen of the current sample, drawn from nothing: header, titles, the tangent
// stereonet, the step list, both vector diagrams and the prompt lines. While drawing it derives
// what the command loop and the fits rely on: the plotting components of every entry, the
// marked set, the mappings of the diagrams and the stereonet pixels.
#include "graphics/analysis_screen.h"

#include <algorithm>
#include <array>

#include "datafile/loader.h"
#include "datafile/number_text.h"
#include "graphics/drawing.h"
#include "graphics/plot_frame.h"
#include "graphics/step_list.h"
#include "graphics/stereonet.h"
#include "graphics/text_layer.h"
#include "graphics/vector_diagram.h"
#include "ui/store.h"

namespace torvelim {

namespace {

void showHeader(Store& store) {
    Screen& screen = store.screen;
    double siteNumber = 0;
    std::string label;
    if (store.currentSample >= 1 && store.currentSample <= store.catalogue.sampleCount()) {
        const SampleEntry& sample = store.catalogue.entry(store.currentSample);
        siteNumber = sample.siteNumber;
        label = sample.label;
    }
    showText(screen, "    ");
    showNumber(screen, siteNumber);
    showText(screen, "        ");
    showText(screen, toUpper(label));
    showText(screen, "    ");
    showText(screen, "\"");
    showText(screen, store.steps.sampleTag);
    showText(screen, "\"");
    showText(screen, "    ");
    showNumber(screen, store.steps.sampleTagValue1);
    showNumber(screen, store.steps.sampleTagValue2);
    showLine(screen, "");
}

void showTitles(Screen& screen) {
    placeCursor(screen, 1, 59);
    showLine(screen, "Etapas marcadas (x)");
    placeCursor(screen, 13, 56);
    showLine(screen, "Tangente         ao ponto");
}

// One pass over the entries: the step list, the plotting components, the extents of the
// all-entries diagram and, for the marked entries, their marks, the marked set and the extents
// of the marked-entry diagram.
void listEntries(Store& store, int count) {
    Screen& screen = store.screen;
    MarkedSet& marked = store.marked;
    marked.points.clear();
    if (count < 1) startExtents(store.mainFrame, 0, 0);
    for (int i = 1; i <= count; ++i) {
        StepEntry& entry = store.steps.entry(i);
        drawStepLabel(screen, i, entry.label);
        entry.east = entry.y;
        entry.north = entry.x;
        entry.up = -entry.z;
        if (i == 1) startExtents(store.mainFrame, entry.east, entry.north);
        widenExtents(store.mainFrame, entry.east, entry.north, entry.up);
        if (entry.marked == 0) continue;

        drawMarkGlyph(screen, i, entry.marked);
        const MarkedPoint& point = marked.points.emplace_back(markedPointOf(i, entry));
        if (marked.markedCount() == 1) {
            startExtents(store.markedFrame, point.east, point.north);
            marked.firstMarkedIndex = i;
        }
        widenExtents(store.markedFrame, point.east, point.north, point.up);
    }
}

void showPromptLines(Screen& screen) {
    placeCursor(screen, 23, 6);
    showLine(screen, "Mude as marcas (x) usando <ENTER> e as teclas de flechas");
    placeCursor(screen, 24, 6);
    showText(screen, "(A)tualiza  (R)egressao  (G)rava ultima reta  (P)roxima  (V)olta  (F)im");
}

}  // namespace

void drawPointMarker(Screen& screen, double x, double y, bool solid) {
    float px = pixelCoordinate(x), py = pixelCoordinate(y);
    drawEllipse(screen, px, py, 2, 1);
    drawLine(screen, pixelCoordinate(x - 1), py, pixelCoordinate(x + 1), py, solid ? 1 : 0);
}

void drawAnalysisScreen(Store& store) {
    Screen& screen = store.screen;
    int count = std::clamp(store.steps.pointCount, 0, maxStepEntries);

    setGraphicsMode(screen);
    clearScreen(screen);
    showHeader(store);
    showTitles(screen);
    drawStereonet(screen, store.netFrame, store.steps);

    setFrameCells(store.mainFrame, mainFrameCells);
    setFrameCells(store.markedFrame, markedFrameCells);
    listEntries(store, count);
    completeExtents(store.mainFrame);
    completeExtents(store.markedFrame);

    drawDiagramAxes(screen, store.mainFrame);
    drawDiagramAxes(screen, store.markedFrame);

    std::array<DiagramPoint, maxStepEntries + 1> points;
    for (int i = 1; i <= count; ++i) {
        const StepEntry& entry = store.steps.entry(i);
        points[i - 1] = {entry.east, entry.north, entry.up};
    }
    drawDiagramPoints(screen, store.mainFrame, std::span(points.data(), count));
    int markedCount = store.marked.markedCount();
    for (int k = 0; k < markedCount; ++k) {
        const MarkedPoint& point = store.marked.points[k];
        points[k] = {point.east, point.north, point.up};
    }
    drawDiagramPoints(screen, store.markedFrame, std::span(points.data(), markedCount));

    showPromptLines(screen);
}

}  // namespace torvelim
