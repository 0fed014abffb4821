// The command loop of one sample: a blinking cursor on the step list and on the entry's points
// in all three plots, ENTER toggling the entry's mark, and the one-letter commands of the menu
// line, and C, D, E, I and X beside them (save the plane, undo the last save, the sample's
// views, the interpretations, the figure files). Each pass draws the cursor in two phases (cursor
// on and markers off, then cursor off and markers on), polls one key and dispatches it through the
// tests below in a fixed order.
#include "ui/command_loop.h"

#include <optional>
#include <string>

#include "base/keys.h"
#include "datafile/number_text.h"
#include "graphics/analysis_screen.h"
#include "graphics/drawing.h"
#include "graphics/plot_frame.h"
#include "graphics/sample_views.h"
#include "graphics/step_list.h"
#include "ui/figure_request.h"
#include "ui/fit_display.h"
#include "ui/interpretations.h"
#include "ui/key_help.h"
#include "ui/store.h"

namespace torvelim {

namespace {

// The pixel of a point of the entry in one of the plots.
struct PointPixel {
    double x = 0, y = 0;
};

// Where entry J stands in the plots: both projections in each vector diagram and its tangent
// direction on the stereonet.
struct EntryPoints {
    PointPixel mainHorizontal, mainVertical;
    PointPixel markedHorizontal, markedVertical;
    PointPixel net;
    bool netLowerHemisphere = false;
    bool inMarkedDiagram = false;
};

EntryPoints entryPoints(const Store& store, const AnalysisLayout& layout, int index) {
    const StepEntry& entry = store.steps.entry(index);
    const DiagramPoint& plotted = layout.components.at(static_cast<size_t>(index));
    auto at = [](const PlotFrame& frame, double u, double v) {
        return PointPixel{frame.pixelX(u), frame.pixelY(v)};
    };
    EntryPoints points;
    points.mainHorizontal = at(layout.mainFrame, plotted.east, plotted.north);
    points.mainVertical = at(layout.mainFrame, plotted.east, plotted.up);
    points.markedHorizontal = at(layout.markedFrame, plotted.east, plotted.north);
    points.markedVertical = at(layout.markedFrame, plotted.east, plotted.up);
    const NetPixel& net = layout.netPixels.at(static_cast<size_t>(index));
    points.net = {net.x, net.y};
    points.netLowerHemisphere = entry.tangentInclination >= 0;
    points.inMarkedDiagram = entry.marked && index >= layout.marked.firstMarkedIndex;
    return points;
}

// The arrow of the step cursor in the five left pixels of the entry's mark cell.
void plotCursorArrow(Screen& screen, int index, int colour) {
    CellPixel cell = markCellPixel(index);
    drawCursorArrow(screen, static_cast<float>(cell.x), static_cast<float>(cell.y), colour);
}

// The marker's circle and its bar, each in its own colour.
void drawCircleAndBar(Screen& screen, PointPixel point, int circleColour, int barColour) {
    float x = pixelCoordinate(point.x), y = pixelCoordinate(point.y);
    drawEllipse(screen, x, y, 2, circleColour);
    drawLine(screen, pixelCoordinate(point.x - 1), y, pixelCoordinate(point.x + 1), y, barColour);
}

// Phase 1: the cursor lit, the entry's markers erased.
void drawCursorOn(Screen& screen, int index, const EntryPoints& points) {
    plotCursorArrow(screen, index, 1);
    drawCircleAndBar(screen, points.mainHorizontal, 0, 0);
    drawCircleAndBar(screen, points.mainVertical, 0, 0);
    if (points.inMarkedDiagram) {
        drawCircleAndBar(screen, points.markedHorizontal, 0, 0);
        drawCircleAndBar(screen, points.markedVertical, 0, 0);
    }
    drawCircleAndBar(screen, points.net, 0, points.netLowerHemisphere ? 1 : 0);
}

// Phase 2: the cursor dark, the entry's markers and its x mark drawn.
void drawCursorOff(Screen& screen, int index, const EntryPoints& points, int mark) {
    plotCursorArrow(screen, index, 0);
    drawPointMarker(screen, points.mainHorizontal.x, points.mainHorizontal.y, true);
    drawPointMarker(screen, points.mainVertical.x, points.mainVertical.y, false);
    if (points.inMarkedDiagram) {
        drawPointMarker(screen, points.markedHorizontal.x, points.markedHorizontal.y, true);
        drawPointMarker(screen, points.markedVertical.x, points.markedVertical.y, false);
    }
    drawPointMarker(screen, points.net.x, points.net.y, points.netLowerHemisphere);
    drawMarkGlyph(screen, index, mark);
}

// One pass of the cursor: both phases, the display idling between them, then one poll.
std::string blinkAndReadKey(Store& store, const AnalysisLayout& layout) {
    Screen& screen = store.screen;
    int index = store.steps.cursorIndex;
    EntryPoints points = entryPoints(store, layout, index);
    drawCursorOn(screen, index, points);
    idle(screen);
    drawCursorOff(screen, index, points, store.steps.entry(index).marked ? 1 : 0);
    return readKey(screen);
}

int nextEntry(int index, int count) {
    return index < count ? index + 1 : 1;
}

int previousEntry(int index, int count) {
    return index > 1 ? index - 1 : count;
}

// V: the nearest selected sample before the current one, where the search of the sample loop
// then starts; sample 1 when none is selected before it, so that the search finds the current
// sample again.
int startOfBackwardSearch(const Store& store) {
    int k = store.currentSample - 2;
    while (k >= 1 && !store.catalogue.entry(k + 1).selected) --k;
    return k + 1;
}

// R: the fit of the marked set of the last drawing, shown until a key comes; returns that key.
std::string fitAndShow(Store& store, const MarkedSet& marked) {
    std::optional<PrincipalComponents> fit = fitPrincipalComponents(marked);
    if (!fit) return showMessageUntilKey(store, noFitMessage);
    rememberFitOfCurrentSample(store, fit->line, marked, fit->plane);
    return showFitResults(store, fit->line, fit->plane, marked.markedCount());
}

// S: the figures of the suggested run, or why there is none, in the words of row 23.
std::string suggestionMessage(const StepSeries& steps, const StepChoiceOutcome& outcome) {
    if (!outcome.choice) {
        if (steps.pointCount - 1 < 3) return "Sem sugestao: menos de 3 etapas";
        return "Sem sugestao: nenhuma sequencia de 3 etapas alinhadas";
    }
    const StepChoice& choice = *outcome.choice;
    return "Sugestao: " + trimBlanks(steps.entry(firstEntryOf(choice)).label) + "-" +
           trimBlanks(steps.entry(lastEntryOf(choice)).label) +
           (choice.anchored ? " ancorada" : " livre") + " MAD " +
           trimBlanks(oneDecimalText(choice.mad)) + " DANG " +
           trimBlanks(oneDecimalText(choice.dang));
}

// E: the equal-area net and the intensity decay of the sample, with the fit of R on this sample
// since it was loaded, until a key; then the analysis screen exactly as it was. Returns the key.
std::string showSampleViews(Store& store) {
    const Screen before = store.screen;
    std::optional<SampleViewFit> fit;
    if (store.currentFit.sampleIndex != 0 && store.currentFit.sampleIndex == store.currentSample)
        fit = SampleViewFit{store.currentFit.line, store.currentFit.plane};
    drawSampleViews(store.screen, store.steps, fit ? &*fit : nullptr);
    std::string key = waitForKey(store.screen);
    store.screen = before;
    return key;
}

}  // namespace

SampleExit runCommandLoop(Store& store, const AnalysisLayout& layout) {
    StepSeries& steps = store.steps;
    // A key that removed a display on rows 23 and 24 is dispatched without a cursor pass.
    std::optional<std::string> carriedKey;
    if (store.messageAfterRedraw) {
        const std::string message = *store.messageAfterRedraw;
        store.messageAfterRedraw.reset();
        carriedKey = showMessageUntilKey(store, message);
    }
    for (;;) {
        std::string key = carriedKey ? *carriedKey : blinkAndReadKey(store, layout);
        carriedKey.reset();
        const std::string command = toUpper(key);
        const int count = steps.pointCount;
        int& cursor = steps.cursorIndex;

        if (asksForKeyHelp(key)) {
            showKeyHelp(store, KeyHelp::analysis);
            continue;
        }
        if (key == keyDown || store.advanceAfterToggle) {
            store.advanceAfterToggle = false;
            cursor = nextEntry(cursor, count);
        }
        if (key == keyUp) cursor = previousEntry(cursor, count);
        if (key == keyRight || key == "+") cursor = nextEntry(cursor, count);
        if (key == keyLeft || key == "-") cursor = previousEntry(cursor, count);
        if (key == keyEnter) {
            StepEntry& entry = steps.entry(cursor);
            entry.marked = !entry.marked;
            store.advanceAfterToggle = true;
        }
        if (command == "G") {
            if (saveLastLineFit(store) == SaveResult::unreadable) {
                carriedKey = showMessageUntilKey(store, unsavableMessage);
                continue;
            }
        }
        if (command == "C") {
            const SaveResult result = saveLastPlaneFit(store);
            if (result != SaveResult::saved) {
                carriedKey = showMessageUntilKey(
                    store, result == SaveResult::noFit ? noPlaneMessage : unsavablePlaneMessage);
                continue;
            }
        }
        if (command == "D") {
            carriedKey = showMessageUntilKey(store, undoLastSave(store));
            continue;
        }
        if (command == "E") {
            carriedKey = showSampleViews(store);
            continue;
        }
        if (command == "X") {
            carriedKey = showMessageUntilKey(store, writeFigureOfCurrentSample(store));
            continue;
        }
        if (command == "I") {
            const InterpretationsOutcome outcome = runInterpretationsScreen(store);
            if (outcome.redraw) return SampleExit::Redraw;
            carriedKey = outcome.key;
            continue;
        }
        if (command == "A") return SampleExit::Redraw;
        if (command == "S") {
            const StepChoiceOutcome outcome = chooseStepsOf(steps);
            if (!outcome.choice) {
                carriedKey = showMessageUntilKey(store, suggestionMessage(steps, outcome));
                continue;
            }
            markChosenSteps(steps, *outcome.choice);
            store.messageAfterRedraw = suggestionMessage(steps, outcome);
            return SampleExit::Redraw;
        }
        if (command == "P") {
            ++store.currentSample;
            return SampleExit::Next;
        }
        if (command == "V" && store.currentSample > 1) {
            store.currentSample = startOfBackwardSearch(store);
            return SampleExit::Back;
        }
        if (command == "F") return SampleExit::Finish;
        if (command == "R" && layout.marked.markedCount() >= 3)
            carriedKey = fitAndShow(store, layout.marked);
    }
}

}  // namespace torvelim
