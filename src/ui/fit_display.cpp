// The fit results of R on rows 23 and 24 of the analysis screen, the wait for the key that
// removes them, and the save of the fit of the current sample with G.
#include "ui/fit_display.h"

#include "base/failure.h"
#include "datafile/file_system.h"
#include "datafile/number_text.h"
#include "datafile/text_file.h"
#include "graphics/drawing.h"
#include "graphics/text_layer.h"
#include "ui/store.h"

namespace torvelim {

namespace {

constexpr int resultRow = 23;
constexpr int planeRow = 24;

// The number of blanks that clear each prompt line: the length of the line.
const std::string promptBlanks(std::char_traits<char>::length(promptLine), ' ');
const std::string menuBlanks(std::char_traits<char>::length(menuLine), ' ');

void clearPromptRow(Screen& screen) {
    placeCursor(screen, resultRow, promptColumn);
    showText(screen, promptBlanks);
    // Writing the blanks moved the text cursor; without this the caller's text would start behind
    // them instead of at column 6.
    placeCursor(screen, resultRow, promptColumn);
}

void clearMenuRow(Screen& screen) {
    placeCursor(screen, planeRow, promptColumn);
    showText(screen, menuBlanks);
    placeCursor(screen, planeRow, promptColumn);
}

void restorePromptLines(Screen& screen) {
    clearPromptRow(screen);
    showLine(screen, promptLine);
    clearMenuRow(screen);
    showText(screen, menuLine);
}

// A double quote inside a label would end the label's quoted field early when the merge
// reads the record back.
bool readsBack(const FittedLine& fit) {
    if (fit.sampleLabel.find('"') != std::string::npos) return false;
    for (const std::string& step : fit.stepLabels)
        if (step.find('"') != std::string::npos) return false;
    return true;
}

}  // namespace

std::string waitForKey(Screen& screen) {
    for (;;) {
        std::string key = readKey(screen);
        if (!key.empty()) return key;
        idle(screen);
    }
}

// Only shows the numbers; rememberFitOfCurrentSample is what keeps the fit for G and C. N is
// markedCount as the caller passes it, not plane.n. The key is returned uninterpreted, so P here
// removes the results and can still act as a command.
std::string showFitResults(Store& store, const LineFit& line, const PlaneFit& plane,
                           int markedCount) {
    Screen& screen = store.screen;
    clearPromptRow(screen);
    showText(screen, "Melhor reta:    DEC=");
    showFixed(screen, line.declination);
    showText(screen, "   INC=");
    showFixed(screen, line.inclination);
    showText(screen, "   MAD=");
    showFixed(screen, line.mad);

    clearMenuRow(screen);
    showText(screen, "Melhor plano:   DEC=");
    showFixed(screen, plane.declination);
    showText(screen, "   INC=");
    showFixed(screen, plane.inclination);
    showText(screen, "   MAD=");
    showFixed(screen, plane.mad);
    showText(screen, "   N=");
    showNumber(screen, static_cast<double>(markedCount));

    std::string key = waitForKey(screen);
    restorePromptLines(screen);
    return key;
}

std::string showMessageUntilKey(Store& store, const std::string& message) {
    Screen& screen = store.screen;
    clearPromptRow(screen);
    // The message stays on its row: columns 6 to 80 hold 75 characters.
    showText(screen, message.substr(0, 80 - promptColumn + 1));
    std::string key = waitForKey(screen);
    restorePromptLines(screen);
    return key;
}

// Overwrites the one remembered fit, so a new R replaces the line and plane that G and C would
// save. The index stored here is what both compare with store.currentSample. Step labels are
// looked up through each point's stepIndex, so store.steps must still hold the steps that the
// marked set was built from.
void rememberFitOfCurrentSample(Store& store, const LineFit& line, const MarkedSet& marked,
                                const PlaneFit& plane) {
    FittedLine& fit = store.currentFit;
    fit.line = line;
    fit.plane = plane;
    fit.sampleIndex = store.currentSample;
    const SampleEntry& sample = store.catalogue.entry(store.currentSample);
    fit.sampleLabel = sample.label;
    fit.sampleOrdinal = sample.ordinal;
    fit.dataFileIdentity = store.catalogue.dataFileIdentity;
    // The same object is reused for each fit; without the clear the new labels would follow those
    // of the fit before.
    fit.stepLabels.clear();
    for (const MarkedPoint& point : marked.points)
        fit.stepLabels.push_back(toUpper(trimBlanks(store.steps.entry(point.stepIndex).label)));
}

// Label pb12-3a with steps NRM and T100 gives "PB12-3A", three number fields and "NRM,T100";
// ordinal 2 and identity XY then add 2 "XY". Only the sample label is upper-cased here, as the
// step labels already were when the fit was remembered.
std::string savedFitRecord(const FittedLine& fit) {
    std::string record = "\"" + toUpper(fit.sampleLabel) + "\"";
    record += oneDecimalText(fit.line.declination);
    record += oneDecimalText(static_cast<double>(fit.line.inclination));
    record += oneDecimalText(fit.line.mad);
    record += "  \"";
    for (size_t k = 0; k < fit.stepLabels.size(); ++k) {
        if (k > 0) record += ',';
        record += fit.stepLabels[k];
    }
    record += '"';
    // The sample's place among those of its label and the data file, where they are known.
    if (!fit.dataFileIdentity.empty())
        record += " " + std::to_string(fit.sampleOrdinal) + " \"" + fit.dataFileIdentity + '"';
    record += "\r\n";
    return record;
}

// Unlike the line record, it writes ordinal and identity unconditionally: an unknown identity
// becomes an empty pair of quotes, which keeps the sample label and the point count in their fixed
// places behind it.
std::string savedPlaneRecord(const FittedLine& fit) {
    std::string record = "\"" + std::string(savedPlaneMark) + "\"";
    record += oneDecimalText(static_cast<double>(fit.plane.declination));
    record += oneDecimalText(static_cast<double>(fit.plane.inclination));
    record += oneDecimalText(fit.plane.mad);
    record += "  \"";
    for (size_t k = 0; k < fit.stepLabels.size(); ++k) {
        if (k > 0) record += ',';
        record += fit.stepLabels[k];
    }
    record += "\" " + std::to_string(fit.sampleOrdinal) + " \"" + fit.dataFileIdentity + "\" \"" +
              toUpper(fit.sampleLabel) + "\" " + std::to_string(fit.plane.n) + "\r\n";
    return record;
}

namespace {

// Appends one record to "TORVELIM.$$1", on disk before it returns, and notes where the file
// ended before it so that D can take it back. The length before is the length after less the
// record: the append may have cut a Ctrl-Z tail first.
void appendSavedRecord(Store& store, const std::string& record, SavedFitUndo save) {
    TextFile file = TextFile::openAppend(*store.files, savedFitsFileName, Links::refuse);
    file.writeText(record);
    file.flushToDisk();
    file.close();
    std::uint64_t after = 0;
    if (FileError error = store.files->size(savedFitsFileName, after))
        fail(std::string("Disk read failed: ") + savedFitsFileName + " (" +
             describeFileError(error) + ")");
    // If a 101-byte file ends in a Ctrl-Z that the append cuts, a 50-byte record leaves 150 bytes,
    // and 150 - 50 = 100 is where D must cut; the size measured before the append would be one too
    // many.
    save.lengthBefore = after - record.size();
    save.lengthAfter = after;
    // Noted last, so D's list gains an entry only for a record that is on disk with both of its
    // lengths known.
    store.savesOfRun.push_back(std::move(save));
}

std::string joinedSteps(const std::vector<std::string>& labels) {
    std::string steps;
    for (size_t k = 0; k < labels.size(); ++k) steps += (k > 0 ? "," : "") + labels[k];
    return steps;
}

// The save of the fit of the current sample, with the line or the plane as it was saved.
SavedFitUndo fitSave(const FittedLine& fit, bool plane) {
    SavedFitUndo save;
    save.kind = plane ? SavedKind::plane : SavedKind::line;
    save.sampleLabel = toUpper(fit.sampleLabel);
    save.sampleOrdinal = fit.sampleOrdinal;
    save.fit.plane = plane;
    save.fit.declination = plane ? fit.plane.declination : fit.line.declination;
    save.fit.inclination = plane ? fit.plane.inclination : fit.line.inclination;
    save.fit.mad = plane ? fit.plane.mad : fit.line.mad;
    // A line record carries no number of points, so a line leaves this at 0.
    save.fit.points = plane ? fit.plane.n : 0;
    save.fit.steps = joinedSteps(fit.stepLabels);
    return save;
}

}  // namespace

SaveResult saveLastLineFit(Store& store) {
    const FittedLine& fit = store.currentFit;
    // Index 0 means that there is no fit; any other index must be that of the current sample, so a
    // fit left from another sample is not saved under this one. The fit is not used up: pressing G
    // twice appends two records, and D takes them back one at a time.
    if (fit.sampleIndex == 0 || fit.sampleIndex != store.currentSample) return SaveResult::noFit;
    if (!readsBack(fit)) return SaveResult::unreadable;
    appendSavedRecord(store, savedFitRecord(fit), fitSave(fit, false));
    return SaveResult::saved;
}

SaveResult saveLastPlaneFit(Store& store) {
    const FittedLine& fit = store.currentFit;
    if (fit.sampleIndex == 0 || fit.sampleIndex != store.currentSample) return SaveResult::noFit;
    // The sample label and point count stand behind the identity, so a quote inside it would upset
    // the reading of both.
    if (!readsBack(fit) || fit.dataFileIdentity.find('"') != std::string::npos)
        return SaveResult::unreadable;
    appendSavedRecord(store, savedPlaneRecord(fit), fitSave(fit, true));
    return SaveResult::saved;
}

SaveResult saveRecordRemoval(Store& store, const RecordRemoval& removal) {
    if (removal.sampleLabel.find('"') != std::string::npos ||
        removal.dataFileIdentity.find('"') != std::string::npos)
        return SaveResult::unreadable;
    SavedFitUndo save;
    save.kind = removal.keep ? SavedKind::keep : SavedKind::removal;
    save.sampleLabel = removal.sampleLabel;
    save.sampleOrdinal = removal.sampleOrdinal;
    appendSavedRecord(store, removalRecordText(removal), std::move(save));
    return SaveResult::saved;
}

namespace {

const char* undoneText(SavedKind kind) {
    switch (kind) {
        case SavedKind::line:
            return "reta";
        case SavedKind::plane:
            return "plano";
        case SavedKind::removal:
            return "remocao";
        case SavedKind::keep:
            break;
    }
    return "cancelamento da remocao";
}

}  // namespace

std::string undoLastSave(Store& store) {
    if (store.savesOfRun.empty()) return nothingToUndoMessage;
    // A copy, because pop_back destroys the entry before its kind and label go into the returned
    // message.
    const SavedFitUndo last = store.savesOfRun.back();
    auto failed = [](const std::string& what, FileError error) {
        fail(what + ": " + savedFitsFileName + " (" + describeFileError(error) + ")");
    };
    OpenResult opened = store.files->open(savedFitsFileName, OpenMode::readWrite, Links::refuse);
    if (opened.error) failed("File open failed", opened.error);
    std::uint64_t length = 0;
    if (FileError error = opened.file->size(length)) failed("Disk read failed", error);
    // Undoing works as a chain: if two saves took the file from 100 to 150 and then to 210 bytes,
    // D cuts to 150, which is the lengthAfter the next D expects. With any other length the cut
    // could fall inside a record or drop one that this run did not write.
    if (length != last.lengthAfter)
        fail(std::string("File changed during the run: ") + savedFitsFileName + " (" +
             std::to_string(length) + " bytes where the last save left " +
             std::to_string(last.lengthAfter) + "; nothing undone)");
    if (FileError error = opened.file->truncate(last.lengthBefore))
        failed("Disk write failed", error);
    if (FileError error = opened.file->sync()) failed("Disk flush failed", error);
    if (FileError error = opened.file->close()) failed("File close failed", error);
    // Dropped only after the cut has been synced and the file closed, so until then the list still
    // holds the save.
    store.savesOfRun.pop_back();
    return std::string("Desfeito: ") + undoneText(last.kind) + " de " + last.sampleLabel;
}

// Unlike the other messages it waits for no key and does not put the prompt lines back. Both rows
// are blanked first so that the menu does not stay visible under the text.
void showCopyingMessage(Screen& screen) {
    // 56 and 71: the lengths of the two prompt lines.
    placeCursor(screen, 23, promptColumn);
    showText(screen, std::string(56, ' '));
    placeCursor(screen, 24, promptColumn);
    showText(screen, std::string(71, ' '));
    placeCursor(screen, 23, promptColumn);
    showLine(screen, "Copiando os resultados...");
}

}  // namespace torvelim
