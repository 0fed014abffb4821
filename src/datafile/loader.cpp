// Loading one sample's steps into the step series: the data file is opened afresh and read from
// the byte where the catalogue found the sample record, which must still be the record of that
// sample (the same sample name, not tagged "XXX") in a file that has not changed since (the
// same file, size and time); the step records up to the
// end of the sample become the entries of the series, each with its vector and the difference
// vector along the demagnetisation path, followed by the "CENTRO" entry at the origin. The
// default marks run from the middle of the series to the last step.
#include "datafile/loader.h"

#include <cstdint>

#include "datafile/catalogue.h"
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

const char* refusalText(LoadRefusal refusal) {
    switch (refusal) {
        case LoadRefusal::noSteps:
            return "no step record";
        case LoadRefusal::tooManySteps:
            return "more than 39 steps";
        case LoadRefusal::dataFileChanged:
            break;
    }
    return "the data file changed";
}

namespace {

// The sample from the byte where the catalogue found its record on, in a file that has not
// changed since the catalogue. `stepsEnded` tells whether the reading went on to the end of
// the steps.
std::variant<StepSeries, LoadRefusal> loadFrom(TextFile& file, const SampleEntry& sample,
                                               bool& stepsEnded) {
    stepsEnded = false;
    StepSeries series;
    const std::uint64_t linesBefore = sample.recordNumber >= 1 ? sample.recordNumber - 1 : 0;
    file.continueAt(sample.byteOffset, linesBefore);

    if (file.atEnd() || recordKind(file.readTextField()) != RecordKind::sample)
        return LoadRefusal::dataFileChanged;
    const SampleRecord record = readSampleRecord(file);
    if (record.sampleName != sample.sampleName() || isExcludedSample(record))
        return LoadRefusal::dataFileChanged;
    series.sampleTag = record.sampleTag;
    series.sampleTagValue1 = record.sampleTagValue1;
    series.sampleTagValue2 = record.sampleTagValue2;
    if (file.atEnd()) return LoadRefusal::noSteps;

    int k = 1;
    std::string keyword = file.readTextField();
    for (;;) {
        if (recordKind(keyword) == RecordKind::step) {
            if (k > maxSteps) return LoadRefusal::tooManySteps;
            StepEntry& step = series.entry(k);
            StepRecord stepRecord = readStepRecord(file);
            step.label = std::move(stepRecord.label);
            step.declination = stepRecord.declination;
            step.inclination = stepRecord.inclination;
            step.intensity = stepRecord.intensity;
            step.marked = false;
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
    stepsEnded = true;

    const int pointCount = k;
    if (pointCount == 1) return LoadRefusal::noSteps;
    series.pointCount = pointCount;

    for (int j = pointCount / 2; j <= pointCount - 1; ++j) series.entry(j).marked = true;

    StepEntry& centro = series.entry(pointCount);
    centro.label = "CENTRO";
    centro.x = centro.y = centro.z = 0;
    centro.marked = false;

    // The difference vectors at the two ends of the path, in this order. A one-step sample
    // keeps the difference to the origin that the first of them gives its step.
    const StepEntry& second = series.entry(2);
    StepEntry& first = series.entry(1);
    setTangentFromVector(first, first.x - second.x, first.y - second.y, first.z - second.z);
    if (pointCount >= 3)
        setTangentFromStep(series.entry(pointCount - 1), series.entry(pointCount - 2));
    setTangentFromStep(centro, series.entry(pointCount - 1));

    series.cursorIndex = pointCount / 2;
    return series;
}

}  // namespace

std::variant<StepSeries, LoadRefusal> loadSample(FileSystem& files, const std::string& dataFileName,
                                                 const FileStatus& catalogued,
                                                 const SampleEntry& sample) {
    TextFile file = TextFile::openInput(files, dataFileName);
    if (dataFileStatusNow(files, dataFileName) != catalogued) return LoadRefusal::dataFileChanged;
    bool stepsEnded = false;
    auto loaded = loadFrom(file, sample, stepsEnded);
    if (stepsEnded) file.close();
    return loaded;
}

SampleLoader::SampleLoader(FileSystem& files, std::string dataFileName, FileStatus catalogued)
    : files_(files), dataFileName_(std::move(dataFileName)), catalogued_(catalogued) {}

SampleLoader::~SampleLoader() = default;

std::variant<StepSeries, LoadRefusal> SampleLoader::load(const SampleEntry& sample) {
    // A file that is not as the catalogue found it, or cannot be asked, takes the way of a
    // single load, which opens it afresh and tells why.
    FileStatus now;
    if (files_.status(dataFileName_, now) != 0 || now != catalogued_) {
        file_.reset();
        return loadSample(files_, dataFileName_, catalogued_, sample);
    }
    if (!file_) {
        file_ = std::make_unique<TextFile>(TextFile::openInput(files_, dataFileName_));
        // Nearly every sample stands in a few kilobytes: each is read afresh from its record
        // on, and no more of the file than that.
        file_->setReadSize(8192);
        if (dataFileStatusNow(files_, dataFileName_) != catalogued_) {
            file_.reset();
            return LoadRefusal::dataFileChanged;
        }
    }
    try {
        bool stepsEnded = false;
        return loadFrom(*file_, sample, stepsEnded);
    } catch (...) {
        file_.reset();  // a failure in the middle of a read leaves no reading to go on from
        throw;
    }
}

}  // namespace torvelim
