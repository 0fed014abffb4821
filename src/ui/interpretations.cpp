#include "ui/interpretations.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "base/keys.h"
#include "datafile/merge.h"
#include "datafile/number_text.h"
#include "datafile/sample_records.h"
#include "graphics/interpretations_screen.h"
#include "graphics/text_layer.h"
#include "ui/fit_display.h"
#include "ui/key_help.h"
#include "ui/store.h"

namespace torvelim {

namespace {

// One entry of the list: a record of the data file, or a fit of this run.
struct Entry {
    const StoredRecord* record = nullptr;  // none for a fit of this run
    // A fit of this run, copied: the saves of the run grow while the screen stands.
    std::optional<StoredInterpretation> fit;
    RecordRemoval removal;  // a record's removal as ENTER saves it
};

// Whether a removal waiting in "TORVELIM.$$1" names the record, saved in this run or left by one
// that broke off.
bool markedForRemoval(const std::vector<RecordRemoval>& waiting, const RecordRemoval& removal) {
    return std::any_of(waiting.begin(), waiting.end(), [&](const RecordRemoval& other) {
        return sameRemovedRecord(other, removal);
    });
}

InterpretationLine lineOf(const StoredInterpretation& fit) {
    InterpretationLine line;
    line.plane = fit.plane;
    line.declination = fit.declination;
    line.inclination = fit.inclination;
    line.mad = fit.mad;
    line.points = fit.points;
    line.steps = fit.steps;
    return line;
}

InterpretationsView viewOf(const Store& store, const std::vector<Entry>& entries,
                           const std::vector<RecordRemoval>& waiting) {
    InterpretationsView view;
    view.sampleLabel = store.catalogue.entry(store.currentSample).label;
    for (const Entry& entry : entries) {
        if (entry.fit) {
            InterpretationLine line = lineOf(*entry.fit);
            line.fresh = true;
            view.lines.push_back(line);
            continue;
        }
        const StoredRecord& record = *entry.record;
        InterpretationLine line;
        if (record.reading.interpretation) {
            line = lineOf(*record.reading.interpretation);
        } else {
            line.plane = record.plane;
            line.readable = false;
            line.steps = record.bytes;
        }
        line.removing = markedForRemoval(waiting, entry.removal);
        view.lines.push_back(line);
    }
    return view;
}

// M: the marks on exactly the entries whose labels the interpretation lists ("CENTRO" for the
// origin entry of an anchored fit), compared as the fits save them: upper-cased, without the
// blanks around them.
void markStepsOf(StepSeries& steps, const StoredInterpretation& fit) {
    std::set<std::string> labels;
    for (const std::string& label : stepLabelsOf(fit.steps))
        labels.insert(toUpper(trimBlanks(label)));
    for (int index = 1; index <= steps.pointCount; ++index) {
        StepEntry& entry = steps.entry(index);
        entry.marked = labels.count(toUpper(trimBlanks(entry.label))) > 0;
    }
}

const StoredInterpretation* interpretationOf(const Entry& entry) {
    if (entry.fit) return &*entry.fit;
    return entry.record->reading.interpretation ? &*entry.record->reading.interpretation : nullptr;
}

}  // namespace

InterpretationsOutcome runInterpretationsScreen(Store& store) {
    const SampleEntry& sample = store.catalogue.entry(store.currentSample);
    const std::optional<std::vector<StoredRecord>> records =
        readStoredRecords(*store.files, store.dataFileName, store.catalogue.dataFileStatus, sample);
    if (!records) return {false, showMessageUntilKey(store, interpretationsUnreadableMessage)};

    const std::string label = toUpper(sample.label);
    std::vector<Entry> entries;
    for (const StoredRecord& record : *records) {
        Entry entry;
        entry.record = &record;
        entry.removal = {false, record.place, sample.ordinal, store.catalogue.dataFileIdentity,
                         label, record.bytes};
        entries.push_back(entry);
    }
    for (const SavedFitUndo& save : store.savesOfRun)
        if ((save.kind == SavedKind::line || save.kind == SavedKind::plane) &&
            save.sampleLabel == label && save.sampleOrdinal == sample.ordinal)
            entries.push_back({nullptr, save.fit, {}});

    // What the merge would remove now; kept up to date with the removals saved on the screen.
    std::vector<RecordRemoval> waiting = waitingRemovals(*store.files, store.dataFileName);

    const Screen before = store.screen;
    const int count = static_cast<int>(entries.size());
    int cursor = 0, first = 0;
    std::string message;
    for (;;) {
        InterpretationsView view = viewOf(store, entries, waiting);
        first = pageStartFor(cursor, first);
        view.cursor = cursor;
        view.first = first;
        drawInterpretationsScreen(store.screen, view);
        if (!message.empty()) {
            placeCursor(store.screen, 23, 1);
            showText(store.screen, message);
            message.clear();
        }
        const std::string key = waitForKey(store.screen);
        const std::string command = toUpper(key);
        if (asksForKeyHelp(key)) {
            showKeyHelp(store, KeyHelp::interpretations);
        } else if (key == keyUp || key == keyDown) {
            if (count > 0) cursor = std::clamp(cursor + (key == keyUp ? -1 : 1), 0, count - 1);
        } else if (key == keyEnter) {
            if (count == 0 || !entries[static_cast<size_t>(cursor)].record) continue;
            RecordRemoval removal = entries[static_cast<size_t>(cursor)].removal;
            removal.keep = markedForRemoval(waiting, removal);
            if (saveRecordRemoval(store, removal) != SaveResult::saved) {
                message = unsavableRemovalMessage;
            } else if (removal.keep) {
                // The keep record cancels every removal of the record saved before it.
                std::erase_if(waiting, [&](const RecordRemoval& other) {
                    return sameRemovedRecord(other, removal);
                });
            } else {
                waiting.push_back(removal);
            }
        } else if (command == "M") {
            if (count == 0) continue;
            const StoredInterpretation* fit =
                interpretationOf(entries[static_cast<size_t>(cursor)]);
            if (!fit) continue;
            markStepsOf(store.steps, *fit);
            store.screen = before;
            return {true, ""};
        } else {
            store.screen = before;
            return {false, key};
        }
    }
}

}  // namespace torvelim
