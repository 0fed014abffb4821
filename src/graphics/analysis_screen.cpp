// The analysis screen of the current sample, drawn from nothing: header, titles, the tangent
// stereonet, the step list, both vector diagrams and the prompt lines. The layout it returns
// holds what the command loop and the fits rely on: the plotting components of every entry, the
// marked set, the mappings of the diagrams and the stereonet pixels.
#include "graphics/analysis_screen.h"

#include <algorithm>
#include <array>

#include "datafile/catalogue.h"
#include "datafile/number_text.h"
#include "graphics/drawing.h"
#include "graphics/plot_frame.h"
#include "graphics/step_list.h"
#include "graphics/stereonet.h"
#include "graphics/text_layer.h"
#include "graphics/vector_diagram.h"

namespace torvelim {

namespace {

void showHeader(Screen& screen, const SampleEntry* sample, const StepSeries& steps) {
    double siteNumber = 0;
    std::string label;
    if (sample) {
        siteNumber = sample->siteNumber;
        label = sample->label;
    }
    showText(screen, "    ");
    showNumber(screen, siteNumber);
    showText(screen, "        ");
    showText(screen, toUpper(label));
    showText(screen, "    ");
    showText(screen, "\"");
    showText(screen, steps.sampleTag);
    showText(screen, "\"");
    showText(screen, "    ");
    showNumber(screen, steps.sampleTagValue1);
    showNumber(screen, steps.sampleTagValue2);
    showLine(screen, "");
}

void showTitles(Screen& screen) {
    placeCursor(screen, 1, 59);
    showLine(screen, "Etapas marcadas (x)");
    placeCursor(screen, 13, 56);
    showLine(screen, "Tangente         ao ponto");
}

// The step list with the marks, the plotting components and the extents of the all-entries
// diagram; then the marked set and the extents of the marked-entry diagram.
void listEntries(Screen& screen, const StepSeries& steps, int count, AnalysisLayout& layout) {
    if (count < 1) startExtents(layout.mainFrame, 0, 0);
    for (int i = 1; i <= count; ++i) {
        const StepEntry& entry = steps.entry(i);
        drawStepLabel(screen, i, entry.label);
        DiagramPoint& point = layout.components[i];
        point = {entry.y, entry.x, -entry.z};
        if (i == 1) startExtents(layout.mainFrame, point.east, point.north);
        widenExtents(layout.mainFrame, point.east, point.north, point.up);
        if (entry.marked) drawMarkGlyph(screen, i, 1);
    }
    layout.marked = markedSetOf(steps, layout.marked.firstMarkedIndex);
    const std::vector<MarkedPoint>& marked = layout.marked.points;
    for (size_t k = 0; k < marked.size(); ++k) {
        if (k == 0) startExtents(layout.markedFrame, marked[k].east, marked[k].north);
        widenExtents(layout.markedFrame, marked[k].east, marked[k].north, marked[k].up);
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

AnalysisLayout drawAnalysisScreen(Screen& screen, const SampleEntry* sample,
                                  const StepSeries& steps, const AnalysisLayout& previous) {
    AnalysisLayout layout = previous;
    int count = std::clamp(steps.pointCount, 0, maxStepEntries);

    setGraphicsMode(screen);
    clearScreen(screen);
    showHeader(screen, sample, steps);
    showTitles(screen);
    drawStereonet(screen, layout.netFrame, steps, layout.netPixels);

    setFrameCells(layout.mainFrame, mainFrameCells);
    setFrameCells(layout.markedFrame, markedFrameCells);
    listEntries(screen, steps, count, layout);
    completeExtents(layout.mainFrame);
    completeExtents(layout.markedFrame);

    drawDiagramAxes(screen, layout.mainFrame);
    drawDiagramAxes(screen, layout.markedFrame);

    drawDiagramPoints(screen, layout.mainFrame,
                      std::span(layout.components.data() + 1, static_cast<size_t>(count)));
    std::array<DiagramPoint, maxStepEntries + 1> points;
    int markedCount = layout.marked.markedCount();
    for (int k = 0; k < markedCount; ++k) {
        const MarkedPoint& point = layout.marked.points[k];
        points[k] = {point.east, point.north, point.up};
    }
    drawDiagramPoints(screen, layout.markedFrame, std::span(points.data(), markedCount));

    showPromptLines(screen);
    return layout;
}

}  // namespace torvelim
