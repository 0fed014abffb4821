// The run of the interactive program: catalogue, selection, the selected samples one at a time,
// and the merge. Each phase starts only when the previous one has finished.
#include "app/commands.h"
#include "app/failure.h"
#include "app/store.h"
#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "datafile/loader.h"
#include "datafile/merge.h"
#include "datafile/number_text.h"
#include "graphics/analysis_screen.h"
#include "graphics/drawing.h"
#include "graphics/text_layer.h"
#include "ui/command_loop.h"
#include "ui/fit_display.h"
#include "ui/selection_screen.h"

namespace torvelim {

namespace {

// The first selected sample from store.currentSample on; false when none is left.
bool findSelectedSample(Store& store) {
    while (store.currentSample <= store.lastSampleIndex &&
           store.catalogue.entry(store.currentSample).selected == 0)
        ++store.currentSample;
    return store.currentSample <= store.lastSampleIndex;
}

// The reasons of the loader as the screen says them.
std::string reasonOnScreen(const std::string& reason) {
    if (reason == noStepsReason) return "nenhuma etapa";
    if (reason == tooManyStepsReason) return "mais de 39 etapas";
    return reason;
}

// A sample that cannot be worked on: its label and the reason on row 23 of a cleared screen,
// until a key comes.
void showRefusal(Store& store, const std::string& reason) {
    Screen& screen = store.screen;
    clearScreen(screen);
    std::string line = "Amostra " + toUpper(store.catalogue.entry(store.currentSample).label) +
                       " ignorada: " + reasonOnScreen(reason);
    placeCursor(screen, 23, promptColumn);
    showText(screen, line.substr(0, 80 - promptColumn + 1));  // kept on its row
    waitForKey(screen);
}

void workOnSelectedSamples(Store& store) {
    store.currentSample = 1;
    while (findSelectedSample(store)) {
        if (auto refusal = loadSample(store, store.currentSample)) {
            showRefusal(store, *refusal);
            ++store.currentSample;  // on as with P
            continue;
        }
        SampleExit exit;
        do {
            drawAnalysisScreen(store);
            exit = runCommandLoop(store);
        } while (exit == SampleExit::Redraw);
        if (exit == SampleExit::Finish) return;
    }
}

}  // namespace

int interactiveCommand(const std::string& dataFileName, Display& display, RecordReading reading) {
    return interactiveCommand(dataFileName, display, systemFileSystem(), reading);
}

int interactiveCommand(const std::string& dataFileName, Display& display, FileSystem& files,
                       RecordReading reading) {
    Store store;
    store.dataFileName = dataFileName;
    store.files = &files;
    store.screen.display = &display;

    store.catalogue = buildCatalogue(*store.files, store.dataFileName, reading);
    setGraphicsMode(store.screen);
    hideKeyLegend(store.screen);
    runSelectionScreen(store);
    workOnSelectedSamples(store);
    mergeResults(store);
    return exitSuccess;
}

}  // namespace torvelim
