// The run of the interactive program: catalogue, selection, the selected samples one at a time,
// and the merge. Each phase starts only when the previous one has finished.
#include <iostream>
#include <thread>

#include "app/commands.h"
#include "app/sample_figure.h"
#include "base/failure.h"
#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "datafile/loader.h"
#include "datafile/merge.h"
#include "datafile/number_text.h"
#include "datafile/run_locks.h"
#include "graphics/analysis_screen.h"
#include "graphics/drawing.h"
#include "graphics/text_layer.h"
#include "ui/command_loop.h"
#include "ui/figure_request.h"
#include "ui/fit_display.h"
#include "ui/selection_screen.h"
#include "ui/store.h"

namespace torvelim {

namespace {

// The first selected sample from store.currentSample on; false when none is left.
bool findSelectedSample(Store& store) {
    while (store.currentSample <= store.lastSampleIndex &&
           !store.catalogue.entry(store.currentSample).selected)
        ++store.currentSample;
    return store.currentSample <= store.lastSampleIndex;
}

// The reasons of the loader as the screen says them.
std::string reasonOnScreen(LoadRefusal refusal) {
    if (refusal == LoadRefusal::noSteps) return "nenhuma etapa";
    if (refusal == LoadRefusal::tooManySteps) return "mais de 39 etapas";
    return refusalText(refusal);
}

// A sample that cannot be worked on: its label and the reason on row 23 of a cleared screen,
// until a key comes.
void showRefusal(Store& store, LoadRefusal reason) {
    Screen& screen = store.screen;
    clearScreen(screen);
    std::string line = "Amostra " + toUpper(store.catalogue.entry(store.currentSample).label) +
                       " ignorada: " + reasonOnScreen(reason);
    placeCursor(screen, 23, promptColumn);
    showText(screen, line.substr(0, 80 - promptColumn + 1));  // kept on its row
    waitForKey(screen);
}

// How many times in a row the catalogue is read again for one load before the run gives up on
// a data file that keeps changing.
constexpr int catalogueRereads = 3;

// The catalogue read again from the changed data file. The selection carries over by label and
// ordinal; the current sample becomes the same sample in the new catalogue or, when it is gone,
// the next one of the old catalogue that is still there.
void rereadCatalogue(Store& store) {
    SampleCatalogue changed = buildCatalogue(*store.files, store.dataFileName, store.reading);
    const SampleCatalogue& before = store.catalogue;
    int current = changed.sampleCount() + 1;
    for (int index = before.sampleCount(); index >= 1; --index) {
        const int same = sameSampleIn(changed, before, index);
        if (same == 0) continue;
        if (before.entry(index).selected) changed.entry(same).selected = true;
        if (index >= store.currentSample) current = same;
    }
    store.catalogue = std::move(changed);
    store.currentSample = current;
    store.lastSampleIndex = store.catalogue.sampleCount();
}

// The user hears that the data file changed, on row 23 of a cleared screen, until a key comes.
void showCatalogueReread(Store& store) {
    Screen& screen = store.screen;
    clearScreen(screen);
    placeCursor(screen, 23, promptColumn);
    showText(screen, "O arquivo de dados mudou: a lista de amostras foi lida de novo");
    waitForKey(screen);
}

void workOnSelectedSamples(Store& store) {
    store.currentSample = 1;
    int rereads = 0;
    // Each drawing starts from the layout of the one before, whatever sample that was.
    AnalysisLayout layout;
    while (findSelectedSample(store)) {
        const std::optional<LoadRefusal> refusal = loadSampleInto(store, store.currentSample);
        if (refusal == LoadRefusal::dataFileChanged) {
            if (++rereads > catalogueRereads)
                fail("Data file keeps changing: " + store.dataFileName + " (read " +
                     std::to_string(catalogueRereads) + " times again)");
            rereadCatalogue(store);
            showCatalogueReread(store);
            continue;
        }
        rereads = 0;
        if (refusal) {
            showRefusal(store, *refusal);
            ++store.currentSample;  // on as with P
            continue;
        }
        SampleExit exit;
        do {
            layout = drawAnalysisScreen(store.screen, &store.catalogue.entry(store.currentSample),
                                        store.steps, layout);
            exit = runCommandLoop(store, layout);
        } while (exit == SampleExit::Redraw);
        if (exit == SampleExit::Finish) return;
    }
}

// Samples that share a label are told apart by their place among the samples of the label; the
// user hears of them once, before the selection screen says it again.
void noteRepeatedLabels(const Store& store) {
    const SampleCatalogue& catalogue = store.catalogue;
    if (catalogue.repeatedLabels == 0) return;
    *store.notices << "Warning: " << store.dataFileName << ": " << catalogue.repeatedLabels
                   << (catalogue.repeatedLabels == 1 ? " label stands" : " labels stand")
                   << " on more than one sample (the first: " << catalogue.firstRepeatedLabel
                   << "); a saved fit goes only to the sample it was made on\n";
}

// The end of the run: the saved fits folded into the data file, with the message on the prompt
// rows while that goes on, then the screen back in text mode and the run's locks released.
void mergeSavedFits(Store& store) {
    const MergeOutcome outcome = mergeResults(*store.files, store.dataFileName, store.locks,
                                              [&store] { showCopyingMessage(store.screen); });
    const int kept = outcome.fitsKeptForOtherDataFiles;
    if (kept > 0 && store.notices)
        *store.notices << "Kept " << kept << (kept == 1 ? " fit" : " fits")
                       << " of another data file in " << savedFitsFileName << "\n";
    setTextMode(store.screen);
    // Nothing reads the catalogue again. Its entries, one allocation per label, are let go of on
    // a thread of their own while the locks are released: the release of the replaced data
    // file's lock frees that file, which waits for the disk on one that discards freed blocks.
    // Freed during the merge instead, they would hold up its own allocations.
    const std::jthread releaseCatalogue(
        [entries = std::move(store.catalogue.entries)]() mutable { entries = {}; });
    store.catalogue.entries.clear();
    store.locks = RunLocks();
}

}  // namespace

int interactiveCommand(const std::string& dataFileName, Display& display, RecordReading reading) {
    return interactiveCommand(dataFileName, display, systemFileSystem(), std::cerr, reading);
}

int interactiveCommand(const std::string& dataFileName, Display& display, FileSystem& files) {
    return interactiveCommand(dataFileName, display, files, std::cerr);
}

int interactiveCommand(const std::string& dataFileName, Display& display, FileSystem& files,
                       std::ostream& notices, RecordReading reading) {
    Store store;
    store.dataFileName = dataFileName;
    store.files = &files;
    store.notices = &notices;
    store.screen.display = &display;
    store.writeFigure = [&files](const FigureRequest& request) {
        return writeRequestedFigure(files, request);
    };

    store.locks = RunLocks::take(*store.files, store.dataFileName);
    store.reading = reading;
    refuseLineFeedOnlyFile(*store.files, store.dataFileName, reading);
    store.catalogue = buildCatalogue(*store.files, store.dataFileName, reading);
    requireSamples(*store.files, store.dataFileName, store.catalogue);
    noteRepeatedLabels(store);
    setGraphicsMode(store.screen);
    runSelectionScreen(store);
    workOnSelectedSamples(store);
    mergeSavedFits(store);
    return exitSuccess;
}

}  // namespace torvelim
