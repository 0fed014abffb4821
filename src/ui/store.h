// The store of a run: everything the run keeps, from the catalogue to the fit of the current
// sample. One instance lives for the whole run and is passed by reference to the procedures
// that work on it; nothing of the run is kept in globals. Only ui/ and app/ use it.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "datafile/catalogue.h"
#include "datafile/loader.h"
#include "datafile/run_locks.h"
#include "datafile/step_series.h"
#include "datafile/stored_interpretation.h"
#include "graphics/screen.h"
#include "paleo/pca.h"

namespace torvelim {

class FileSystem;
struct FigureRequest;

// The fit that G (the line) and C (the plane) save: the fit together with the sample it was fitted
// on and the labels of the entries it was fitted to, so that it can never be saved under another
// sample.
struct FittedLine {
    LineFit line;
    PlaneFit plane;       // fitted by the same R to the same steps
    int sampleIndex = 0;  // catalogue index; 0 when there is no fit
    std::string sampleLabel;
    std::vector<std::string> stepLabels;
    // Which sample of its label it was fitted on, and in which data file, so that the merge
    // puts it after that one sample of that file only; no data file: any sample of the label.
    int sampleOrdinal = 1;
    std::string dataFileIdentity;
};

// What one save of this run wrote: a line (G), a plane (C), or on the I screen the removal of a
// record of the data file and the keep record that cancels it.
enum class SavedKind { line, plane, removal, keep };

// One save of this run: where "TORVELIM.$$1" ended before it and after it, and what it saved.
struct SavedFitUndo {
    std::uint64_t lengthBefore = 0;
    std::uint64_t lengthAfter = 0;
    SavedKind kind = SavedKind::line;
    std::string sampleLabel;  // upper-cased
    int sampleOrdinal = 1;
    StoredInterpretation fit;  // a line or a plane, as saved
};

struct Store {
    std::string dataFileName;         // as typed on the command line
    FileSystem* files = nullptr;      // every file goes through it; tests inject failures here
    RunLocks locks;                   // held for the whole run: one run per folder and data file
    std::ostream* notices = nullptr;  // warnings of the run, one line each; none when null
    RecordReading reading = RecordReading::checked;  // also when the catalogue is read again

    SampleCatalogue catalogue;
    int currentSample = 0;
    int lastSampleIndex = 0;

    StepSeries steps;

    bool advanceAfterToggle = false;  // ENTER moves the cursor on at the next pass
    FittedLine currentFit;            // the fit of the current sample since it was loaded, if any
    // Shown on row 23 until a key when the command loop next starts (after S has redrawn).
    std::optional<std::string> messageAfterRedraw;
    // The saves of this run to "TORVELIM.$$1", oldest first, for D to undo from the last.
    std::vector<SavedFitUndo> savesOfRun;

    Screen screen;
    // X: writes the files of a figure request (figure_request.h); the failure as one line, or
    // nothing. Filled by the app, which holds the figures code.
    std::function<std::optional<std::string>(const FigureRequest&)> writeFigure;
};

// Loads catalogue entry sampleIndex into store.steps and clears store.currentFit: the freshly
// loaded sample has no fit of its own yet. A refused sample leaves a series that is not to be
// drawn (pointCount 0, no cursor); on LoadRefusal::dataFileChanged the catalogue is to be read
// again.
std::optional<LoadRefusal> loadSampleInto(Store& store, int sampleIndex);
// What loadSampleInto does with the loaded series (or the refusal) in `kept`, for a run that
// loads samples into series of its own: a refusal leaves a series that is not to be drawn.
std::optional<LoadRefusal> keepLoaded(StepSeries& kept,
                                      std::variant<StepSeries, LoadRefusal> loaded);

}  // namespace torvelim
