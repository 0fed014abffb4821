#include "app/sample_figure.h"

#include <unistd.h>

#include "base/failure.h"
#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "datafile/step_series.h"
#include "datafile/stored_interpretation.h"
#include "paleo/pca.h"

namespace torvelim {

FigureSample figureOfMarks(const StepSeries& steps, const std::string& label) {
    FigureSample sample;
    sample.label = label;
    const int stepCount = steps.pointCount - 1;
    for (int index = 1; index <= stepCount; ++index) {
        const StepEntry& entry = steps.entry(index);
        sample.steps.push_back({entry.label, {entry.x, entry.y, entry.z}, entry.marked});
    }
    const MarkedSet marked = markedSetOf(steps, 0);
    if (marked.markedCount() >= 3) sample.fit = fitPrincipalComponents(marked);
    return sample;
}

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
    for (FigureStep& step : figure.steps) step.fitted = false;
    return true;
}

FigureSample figureOfSavedOrDefault(const StepSeries& steps, FileSystem& files,
                                    const std::string& dataFileName, const SampleEntry& sample) {
    FigureSample figure = figureOfMarks(steps, sample.label);
    figure.origin = FitOrigin::defaultMarks;
    addSavedFits(figure, files, dataFileName, sample);
    return figure;
}

void writeFigureFile(FileSystem& files, const std::string& name, const std::string& bytes) {
    if (bytes.empty()) fail("Cannot draw the figure: " + name);
    const std::string partial = name + ".part-" + std::to_string(getpid());
    OpenResult opened = files.open(partial, OpenMode::createNew, Links::refuse);
    if (opened.error != 0)
        fail("Cannot write the figure: " + name + " (" + describeFileError(opened.error) + ")");
    FileError error = opened.file->writeAt(0, bytes.data(), bytes.size());
    if (error == 0) error = opened.file->sync();
    const FileError closed = opened.file->close();
    if (error == 0) error = closed;
    if (error == 0) error = files.rename(partial, name);
    if (error != 0) {
        files.remove(partial);
        fail("Cannot write the figure: " + name + " (" + describeFileError(error) + ")");
    }
    files.syncFolderOf(name);
}

}  // namespace torvelim
