// Record kinds of the data file and the reading of their fields with the TextFile rules.
#include "datafile/records.h"

#include "base/failure.h"
#include "datafile/number_text.h"
#include "datafile/text_file.h"

namespace torvelim {

std::string keywordPrefix(const std::string& keyword) {
    return toUpper(keyword.substr(0, 3));
}

namespace {

// The first three characters of a keyword of at least three, upper-cased, compared with a
// three-letter word; the catalogue asks this for every record, so nothing is allocated.
bool prefixIs(const std::string& keyword, const char* word) {
    for (int i = 0; i < 3; ++i) {
        char c = keyword[static_cast<size_t>(i)];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != word[i]) return false;
    }
    return true;
}

}  // namespace

RecordKind recordKind(const std::string& keyword) {
    if (keyword.empty()) return RecordKind::empty;
    if (keyword.size() < 3) return RecordKind::other;
    if (prefixIs(keyword, "LAV")) return RecordKind::step;
    if (prefixIs(keyword, "AMO")) return RecordKind::sample;
    if (prefixIs(keyword, "COL")) return RecordKind::collection;
    if (prefixIs(keyword, "SIT")) return RecordKind::site;
    if (prefixIs(keyword, "BLO") || prefixIs(keyword, "BPB") || prefixIs(keyword, "CIL") ||
        prefixIs(keyword, "BPC"))
        return RecordKind::block;
    return RecordKind::other;
}

bool isEndKeyword(const std::string& keyword) {
    return keyword.size() == 3 && prefixIs(keyword, "FIM");
}

bool isWholeSampleKeyword(const std::string& keyword) {
    return keyword.size() == 3 && prefixIs(keyword, "AMO");
}

CollectionRecord readCollectionRecord(TextFile& file) {
    CollectionRecord record;
    record.collectionName = file.readTextField();
    record.collectionNumber = file.readNumberField();
    record.collectionComment = file.readTextField();
    return record;
}

SiteRecord readSiteRecord(TextFile& file) {
    SiteRecord record;
    record.siteNumber = file.readNumberField();
    record.day = file.readNumberField();
    record.month = file.readNumberField();
    record.year = file.readNumberField();
    record.latitudeDegrees = file.readDegreeText();
    record.latitudeMinutes = file.readNumberField();
    record.latitudeSeconds = file.readNumberField();
    record.longitudeDegrees = file.readDegreeText();
    record.longitudeMinutes = file.readNumberField();
    record.longitudeSeconds = file.readNumberField();
    record.siteValue1 = file.readNumberField();
    record.siteValue2 = file.readSingleField();
    return record;
}

BlockRecord readBlockRecord(TextFile& file) {
    BlockRecord record;
    record.blockName = file.readTextField();
    record.blockValue1 = file.readNumberField();
    record.blockWhole = file.readNumberField();
    record.blockMinutes = file.readNumberField();
    record.blockValue2 = file.readNumberField();
    record.blockValue3 = file.readNumberField();
    record.blockValue4 = file.readNumberField();
    record.blockValue5 = file.readNumberField();
    return record;
}

SampleRecord readSampleRecord(TextFile& file) {
    SampleRecord record;
    record.sampleName = file.readTextField();
    record.sampleLength = file.readNumberField();
    record.sampleVolume = file.readNumberField();
    record.sampleNote = file.readTextField();
    record.sampleTag = file.readTextField();
    record.sampleTagValue1 = file.readNumberField();
    record.sampleTagValue2 = file.readNumberField();
    record.secondTag = file.readTextField();
    record.secondTagValue1 = file.readNumberField();
    record.secondTagValue2 = file.readNumberField();
    return record;
}

StepRecord readStepRecord(TextFile& file) {
    StepRecord record;
    record.label = file.readTextField();
    record.declination = file.readNumberField();
    record.inclination = file.readSingleField();
    record.intensity = file.readNumberField();
    return record;
}

bool isExcludedSample(const SampleRecord& sample) {
    return sample.sampleTag == "XXX";
}

bool blockNumberText(const std::string& blockName, std::string& text) {
    double value;
    if (!parseNumberValue(blockName, value) || !fitsSinglePrecision(value)) return false;
    text = trimmedNumberText(value);
    return true;
}

std::string sampleLabel(const std::string& collectionName, const std::string& blockName,
                        const std::string& sampleName) {
    std::string block;
    if (!blockNumberText(blockName, block)) fail("Overflow: block name of sample " + sampleName);
    return collectionName + block + "-" + sampleName;
}

}  // namespace torvelim
