/*
 * Builds the figure of one sample from its steps and puts rendered figures on disk. A figure
 * starts from the marked steps; saved fits or the last fit of a request may then take the place of
 * the marks' fit, and the figure's origin records which one it carries. Output goes to a partial
 * file beside the target, is synced and closed, and only then renamed over it. For one file a
 * failure goes through fail; for a request with several files it comes back as text, after the
 * files already replaced are handled by an undo pass.
 */
#include "app/sample_figure.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "base/failure.h"
#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "datafile/number_text.h"
#include "datafile/step_series.h"
#include "datafile/stored_interpretation.h"
#include "paleo/pca.h"
#include "ui/figure_request.h"

namespace torvelim {

FigureSample figureOfMarks(const StepSeries& steps, const std::string& label) {
    FigureSample sample;
    sample.label = label;
    // Entry 0 is the origin and is counted in pointCount, so a pointCount of 5 gives the steps 1
    // to 4.
    const int stepCount = steps.pointCount - 1;
    for (int index = 1; index <= stepCount; ++index) {
        const StepEntry& entry = steps.entry(index);
        sample.steps.push_back({entry.label, {entry.x, entry.y, entry.z}, entry.marked});
    }
    const MarkedSet marked = markedSetOf(steps, 0);
    // With fewer than three marks the fit stays empty, though the marked steps still show as
    // fitted.
    if (marked.markedCount() >= 3) sample.fit = fitPrincipalComponents(marked);
    return sample;
}

// Unreadable records are added to the figure even when the result is false; the origin, the fit
// and the step flags change only once a readable record is there.
bool addSavedFits(FigureSample& figure, FileSystem& files, const std::string& dataFileName,
                  const SampleEntry& sample) {
    for (const SampleInterpretationRecord& record :
         storedInterpretationsOf(files, dataFileName, sample)) {
        if (!record.reading.interpretation) {
            figure.unreadable.push_back({record.record, record.plane, record.reading.error});
            continue;
        }
        const StoredInterpretation& saved = *record.reading.interpretation;
        figure.saved.push_back({saved.plane, saved.declination, saved.inclination, saved.mad,
                                saved.points, stepLabelsOf(saved.steps)});
    }
    if (figure.saved.empty()) return false;
    figure.origin = FitOrigin::saved;
    figure.fit.reset();
    // The flags came from the marks, which say nothing about the steps behind the saved fits;
    // those carry their own step labels.
    for (FigureStep& step : figure.steps) step.fitted = false;
    return true;
}

FigureSample figureOfSavedOrDefault(const StepSeries& steps, FileSystem& files,
                                    const std::string& dataFileName, const SampleEntry& sample) {
    FigureSample figure = figureOfMarks(steps, sample.label);
    // Set before the saved fits are added, because addSavedFits overwrites it with saved when it
    // finds a readable record.
    figure.origin = FitOrigin::defaultMarks;
    addSavedFits(figure, files, dataFileName, sample);
    return figure;
}

namespace {

// The suffix keeps the partial file in the target's own folder, so the rename need not cross file
// systems, and the process number keeps two running programs apart: "a.svg" in process 812 becomes
// "a.svg.part-812".
std::string partialNameOf(const std::string& name) {
    return name + ".part-" + std::to_string(getpid());
}

// Writes the bytes to a new file of that name and flushes them to disk.
FileError writeNewFile(FileSystem& files, const std::string& name, const std::string& bytes) {
    OpenResult opened = files.open(name, OpenMode::createNew, Links::refuse);
    if (opened.error != 0) return opened.error;
    FileError error = opened.file->writeAt(0, bytes.data(), bytes.size());
    // Synced before the caller renames it, so that the final name does not come to stand for data
    // that has not reached the disk.
    if (error == 0) error = opened.file->sync();
    // Closed even after a failed write or sync; the earlier error is the one returned, and a close
    // error counts only when all before it went well.
    const FileError closed = opened.file->close();
    return error != 0 ? error : closed;
}

std::string cannotWrite(const std::string& name, FileError error) {
    return "Cannot write the figure: " + name + " (" + describeFileError(error) + ")";
}

// The bytes of an existing file; none when there is no file of that name.
std::optional<std::string> bytesOf(FileSystem& files, const std::string& name, FileError& error) {
    // An empty optional with error 0 means there is no such file. On any other failure a string
    // still comes back, perhaps incomplete, so callers must look at the error before using it.
    error = 0;
    OpenResult opened = files.open(name, OpenMode::read, Links::follow);
    if (opened.error == ENOENT) return std::nullopt;
    error = opened.error;
    std::string bytes;
    std::uint64_t size = 0;
    if (error == 0) error = opened.file->size(size);
    if (error == 0) {
        bytes.resize(size);
        // One read may return fewer bytes than asked for, so reading goes on from where the last
        // one stopped.
        for (std::size_t have = 0; error == 0 && have < bytes.size();) {
            std::size_t got = 0;
            error = opened.file->readAt(have, bytes.data() + have, bytes.size() - have, got);
            // Without this, a file that shrank after its size was taken would keep the loop
            // running for ever on reads of zero bytes.
            if (error == 0 && got == 0) error = EIO;  // shorter than its size
            have += got;
        }
    }
    if (opened.file) {
        const FileError closed = opened.file->close();
        if (error == 0) error = closed;
    }
    return bytes;
}

}  // namespace

void writeFigureFile(FileSystem& files, const std::string& name, const std::string& bytes) {
    // Refused before anything is written, so an existing figure of that name stays as it was.
    if (bytes.empty()) fail("Cannot draw the figure: " + name);
    const std::string partial = partialNameOf(name);
    FileError error = writeNewFile(files, partial, bytes);
    if (error == 0) error = files.rename(partial, name);
    if (error != 0) {
        files.remove(partial);
        fail(cannotWrite(name, error));
    }
    files.syncFolderOf(name);
}

// Works in stages: render everything, write all partial files, read the old bytes, then rename. No
// target is touched before the last stage. The request's steps and sample must be set, as both are
// dereferenced without a test.
std::optional<std::string> writeRequestedFigure(FileSystem& files, const FigureRequest& request) {
    FigureSample figure = figureOfMarks(*request.steps, request.sample->label);
    // Only the step list of figureOfMarks is wanted here; the fit of the marks is not what the
    // request asks for.
    figure.fit.reset();
    if (request.lastFit) {
        // The steps the fit was fitted to, by their labels as R kept them.
        for (FigureStep& step : figure.steps) {
            step.fitted = false;
            // The step's label is trimmed and upper-cased but the fit's is compared as it stands,
            // so a step "a1 " matches a kept label "A1". Steps that share a label are all flagged.
            for (const std::string& label : request.lastFit->stepLabels)
                if (toUpper(trimBlanks(step.label)) == label) step.fitted = true;
        }
        figure.fit = PrincipalComponents{request.lastFit->line, request.lastFit->plane};
        figure.origin = FitOrigin::lastFit;
    } else {
        for (FigureStep& step : figure.steps) step.fitted = false;
        figure.origin = FitOrigin::none;
        // Reading the saved records can end in fail; it is caught here so that the caller gets a
        // line of text like for the other failures.
        try {
            addSavedFits(figure, files, request.dataFileName, *request.sample);
        } catch (const FatalError& failure) {
            return failure.what();
        }
    }
    std::vector<std::string> contents;
    for (const std::string& name : request.fileNames) {
        const std::optional<FigureFormat> format = figureFormatOf(name);
        // An extension without a format gives empty contents, and so meets the same refusal as a
        // drawing that came out empty.
        contents.push_back(format ? renderFigures({figure}, *format) : "");
        if (contents.back().empty()) return "Cannot draw the figure: " + name;
    }
    // Every new file complete beside its name before any is renamed.
    std::vector<std::string> partials;
    auto removePartials = [&] {
        for (const std::string& partial : partials) files.remove(partial);
    };
    for (size_t k = 0; k < request.fileNames.size(); ++k) {
        const std::string partial = partialNameOf(request.fileNames[k]);
        const FileError error = writeNewFile(files, partial, contents[k]);
        // EEXIST means the partial file was there before this call, so it is not listed for
        // removal. After any other error a half-written file may remain, and it is listed. When
        // the loop completes, partials[k] belongs to fileNames[k], which the renames rely on.
        if (error != EEXIST) partials.push_back(partial);
        if (error != 0) {
            removePartials();
            return cannotWrite(request.fileNames[k], error);
        }
    }
    // The old bytes of each file, to be put back when a later rename fails.
    std::vector<std::optional<std::string>> before;
    // Read before the first rename, since afterwards the old bytes are gone; before[k] stays empty
    // for a name that had no file.
    for (const std::string& name : request.fileNames) {
        FileError error = 0;
        before.push_back(bytesOf(files, name, error));
        if (error != 0) {
            removePartials();
            return cannotWrite(name, error);
        }
    }
    for (size_t k = 0; k < request.fileNames.size(); ++k) {
        const FileError error = files.rename(partials[k], request.fileNames[k]);
        if (error == 0) continue;
        removePartials();
        // Undoes only the renames that succeeded: if the third of three fails, k is 2 and files 0
        // and 1 are put back. A name that had no file before is removed; the others are rewritten
        // through a partial file, whose name the earlier rename has freed.
        for (size_t undone = 0; undone < k; ++undone) {
            const std::string& name = request.fileNames[undone];
            if (!before[undone]) {
                files.remove(name);
                continue;
            }
            const std::string partial = partialNameOf(name);
            if (writeNewFile(files, partial, *before[undone]) != 0 ||
                files.rename(partial, name) != 0)
                files.remove(partial);
        }
        return cannotWrite(request.fileNames[k], error);
    }
    // A request may name no files, and front() on an empty list is undefined.
    if (!request.fileNames.empty()) files.syncFolderOf(request.fileNames.front());
    return std::nullopt;
}

}  // namespace torvelim
