// Loading one sample's steps into the step series: the data file is opened afresh and read from
// the byte where the catalogue found the sample record, which must still be the record of that
// sample (the same sample name, not tagged "XXX") in a file that has not changed since (the
// same file, size and time); the step records up to the
// end of the sample become the entries of the series, each with its vector and the difference
// vector along the demagnetisation path, followed by the "CENTRO" entry at the origin. The
// default marks run from the middle of the series to the last step.
#include "datafile/loader.h"

#include <cstdint>

#include "app/store.h"
#include "datafile/records.h"
#include "datafile/text_file.h"
#include "paleo/directions.h"

namespace torvelim {

namespace {

void setTangentFromVector(StepEntry& entry, double x, double y, double z) {
    entry.tangentX = x;
    entry.tangentY = y;
    entry.tangentZ = z;
    const Direction d = vectorToDirection(x, y, z);
    entry.tangentDeclination = d.declination;
    entry.tangentInclination = static_cast<float>(d.inclination);
    entry.tangentLength = d.length;
}

// The difference vector is the vector of `source`, and its direction and length are the
// measured values of `source` as the file gives them.
void setTangentFromStep(StepEntry& entry, const StepEntry& source) {
    entry.tangentX = source.x;
    entry.tangentY = source.y;
    entry.tangentZ = source.z;
    entry.tangentDeclination = source.declination;
    entry.tangentInclination = source.inclination;
    entry.tangentLength = source.intensity;
}

}  // namespace

std::optional<std::string> loadSample(Store& store, int sampleIndex) {
    // A fresh load: whatever was fitted before belongs to another loading of the sample.
    store.currentFit = FittedLine{};
    const SampleEntry& sample = store.catalogue.entry(sampleIndex);

    // The series is built beside the store's and replaces it only when the sample loads, so
    // that the slots above the new pointCount keep what they held.
    StepSeries series = store.steps;
    auto refuse = [&store](const char* reason) {
        store.steps.pointCount = 0;
        store.steps.cursorIndex = 0;
        return std::optional<std::string>(reason);
    };

    TextFile file = TextFile::openInput(*store.files, store.dataFileName);
    if (dataFileStatusNow(*store.files, store.dataFileName) != store.catalogue.dataFileStatus)
        return refuse(dataFileChangedReason);
    const std::uint64_t linesBefore =
        sample.recordNumber >= 1 ? static_cast<std::uint64_t>(sample.recordNumber) - 1 : 0;
    file.continueAt(sample.byteOffset, linesBefore);

    if (file.atEnd() || recordKind(file.readTextField()) != RecordKind::sample)
        return refuse(dataFileChangedReason);
    const SampleRecord record = readSampleRecord(file);
    if (record.sampleName != sample.sampleName || isExcludedSample(record))
        return refuse(dataFileChangedReason);
    series.sampleTag = record.sampleTag;
    series.sampleTagValue1 = record.sampleTagValue1;
    series.sampleTagValue2 = record.sampleTagValue2;
    if (file.atEnd()) return refuse(noStepsReason);

    int k = 1;
    std::string keyword = file.readTextField();
    for (;;) {
        if (recordKind(keyword) == RecordKind::step) {
            if (k > maxSteps) return refuse(tooManyStepsReason);
            StepEntry& step = series.entry(k);
            StepRecord stepRecord = readStepRecord(file);
            step.label = std::move(stepRecord.label);
            step.declination = stepRecord.declination;
            step.inclination = stepRecord.inclination;
            step.intensity = stepRecord.intensity;
            step.marked = 0;
            const Vector3 v = directionToVector(step.declination, step.inclination, step.intensity);
            step.x = v.x;
            step.y = v.y;
            step.z = v.z;
            if (k > 2) {
                const StepEntry& before = series.entry(k - 2);
                setTangentFromVector(series.entry(k - 1), before.x - step.x, before.y - step.y,
                                     before.z - step.z);
            }
            ++k;
            keyword = file.atEnd() ? std::string("FIM") : file.readTextField();
        } else if (!file.atEnd() && !isEndKeyword(keyword) && !isWholeSampleKeyword(keyword)) {
            // Any other record between the steps, an empty line included, is passed over; only
            // the whole keywords FIM and AMO end the steps (AMOSTRA or FIMX do not).
            if (!keyword.empty()) file.skipRestOfLine();
            if (file.atEnd()) break;
            keyword = file.readTextField();
        } else {
            break;
        }
    }
    file.close();

    const int pointCount = k;
    if (pointCount == 1) return refuse(noStepsReason);
    series.pointCount = pointCount;

    for (int j = pointCount / 2; j <= pointCount - 1; ++j) series.entry(j).marked = 1;

    StepEntry& centro = series.entry(pointCount);
    centro.label = "CENTRO";
    centro.x = centro.y = centro.z = 0;
    centro.marked = 0;

    // The difference vectors at the two ends of the path, in this order. A one-step sample
    // keeps the difference to the origin that the first of them gives its step.
    const StepEntry& second = series.entry(2);
    StepEntry& first = series.entry(1);
    setTangentFromVector(first, first.x - second.x, first.y - second.y, first.z - second.z);
    if (pointCount >= 3)
        setTangentFromStep(series.entry(pointCount - 1), series.entry(pointCount - 2));
    setTangentFromStep(centro, series.entry(pointCount - 1));

    series.cursorIndex = pointCount / 2;
    store.steps = std::move(series);
    return std::nullopt;
}

MarkedPoint markedPointOf(int index, const StepEntry& entry) {
    MarkedPoint point;
    point.stepIndex = index;
    point.x = entry.x;
    point.y = entry.y;
    point.z = entry.z;
    point.north = point.x;
    point.east = point.y;
    point.up = -point.z;
    return point;
}

MarkedSet markedSetOf(const StepSeries& steps, int previousFirstMarkedIndex) {
    MarkedSet marked;
    marked.firstMarkedIndex = previousFirstMarkedIndex;
    for (int index = 1; index <= steps.pointCount; ++index) {
        const StepEntry& entry = steps.entry(index);
        if (entry.marked == 0) continue;
        if (marked.points.empty()) marked.firstMarkedIndex = index;
        marked.points.push_back(markedPointOf(index, entry));
    }
    return marked;
}

}  // namespace torvelim
