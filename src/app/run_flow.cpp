// The run of the interactive program: catalogue, selection, the selected samples one at a time,
// and the merge. Each phase starts only when the previous one has finished.
#include "app/commands.h"
#include "app/failure.h"
#include "app/store.h"
#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "datafile/loader.h"
#include "datafile/merge.h"
#include "graphics/analysis_screen.h"
#include "graphics/drawing.h"
#include "ui/command_loop.h"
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

void workOnSelectedSamples(Store& store) {
    store.currentSample = 1;
    while (findSelectedSample(store)) {
        if (auto refusal = loadSample(store, store.currentSample)) {
            ++store.currentSample;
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

int interactiveCommand(const std::string& dataFileName, Display& display) {
    Store store;
    store.dataFileName = dataFileName;
    store.files = &systemFileSystem();
    store.screen.display = &display;

    store.catalogue = buildCatalogue(*store.files, store.dataFileName);
    setGraphicsMode(store.screen);
    hideKeyLegend(store.screen);
    runSelectionScreen(store);
    workOnSelectedSamples(store);
    mergeResults(store);
    return exitSuccess;
}

}  // namespace torvelim
