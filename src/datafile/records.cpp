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

namespace {

int fieldCountOf(const std::string& keyword) {
    switch (recordKind(keyword)) {
        case RecordKind::collection:
            return 3;
        case RecordKind::site:
            return 12;
        case RecordKind::block:
            return 8;
        case RecordKind::sample:
            return 10;
        case RecordKind::step:
            return 4;
        case RecordKind::empty:
            return 0;
        case RecordKind::other:
            break;
    }
    return -1;
}

// The fields of one record, read in order and, with a check, checked one by one.
class FieldReader {
  public:
    FieldReader(TextFile& file, FieldObserver* check) : file_(file), check_(check) {}
    std::string text() {
        std::string value = file_.readTextField();
        if (check_) check_->afterField(file_, FieldObserver::Field::text);
        return value;
    }
    double number() {
        double value = file_.readNumberField();
        if (check_) check_->afterField(file_, FieldObserver::Field::number);
        return value;
    }
    float single() {
        float value = file_.readSingleField();
        if (check_) check_->afterField(file_, FieldObserver::Field::number);
        return value;
    }
    std::string degree() {
        std::string value = file_.readDegreeText();
        if (check_) check_->afterField(file_, FieldObserver::Field::degree);
        return value;
    }

  private:
    TextFile& file_;
    FieldObserver* check_;
};

}  // namespace

RecordCheck::RecordCheck(const TextFile& file, const std::string& keyword,
                         std::uint64_t lineEndsBefore)
    : fileName_(file.name()),
      keyword_(keyword),
      record_(lineEndsBefore + 1),
      lineEnds_(lineEndsBefore),
      fieldCount_(fieldCountOf(keyword)) {
    if (file.lastQuoteOpen()) refuse("the keyword opens a quote that does not close on its line");
    checkLineEnds(file, false);
    if (fieldCount_ > 0 && file.fieldEndedLine())
        refuse("no fields where " + kind() + " has " + std::to_string(fieldCount_));
    if (fieldCount_ == 0 && !file.fieldEndedLine()) refuse("more on the line of an empty keyword");
}

std::string RecordCheck::kind() const {
    return keyword_.empty() ? "empty line" : shownText(keywordPrefix(keyword_));
}

void RecordCheck::refuse(const std::string& what) const {
    fail("Record does not fit its kind: " + fileName_ + ", record " + std::to_string(record_) +
         " (" + kind() + "): " + what);
}

// A field that ends its line has consumed exactly its own line end (none at the end of the
// file); any other field none.
void RecordCheck::checkLineEnds(const TextFile& file, bool degree) {
    const std::uint64_t allowed = !degree && file.fieldEndedLine() ? 1 : 0;
    if (file.lineEndsRead() - lineEnds_ > allowed)
        refuse((fieldsRead_ == 0 ? std::string("the keyword")
                                 : "field " + std::to_string(fieldsRead_)) +
               " runs over the line end");
    lineEnds_ = file.lineEndsRead();
}

void RecordCheck::afterField(const TextFile& file, Field field) {
    ++fieldsRead_;
    auto number = [this] { return std::to_string(fieldsRead_); };
    if (field == Field::text && file.lastQuoteOpen())
        refuse("field " + number() + " opens a quote that does not close on its line");
    if (field == Field::number && !isNumberText(file.lastNumberText()))
        refuse("field " + number() + " is not a number: \"" + shownText(file.lastNumberText()) +
               "\"");
    checkLineEnds(file, field == Field::degree);
    // A degree text ends at its comma, never at the line end.
    const bool endedLine = field != Field::degree && file.fieldEndedLine();
    if (fieldsRead_ < fieldCount_ && endedLine)
        refuse(number() + " fields where " + kind() + " has " + std::to_string(fieldCount_));
    if (fieldsRead_ == fieldCount_ && !endedLine)
        refuse("more fields than the " + std::to_string(fieldCount_) + " of " + kind());
}

CollectionRecord readCollectionRecord(TextFile& file, FieldObserver* check) {
    FieldReader fields(file, check);
    CollectionRecord record;
    record.collectionName = fields.text();
    record.collectionNumber = fields.number();
    record.collectionComment = fields.text();
    return record;
}

SiteRecord readSiteRecord(TextFile& file, FieldObserver* check) {
    FieldReader fields(file, check);
    SiteRecord record;
    record.siteNumber = fields.number();
    record.day = fields.number();
    record.month = fields.number();
    record.year = fields.number();
    record.latitudeDegrees = fields.degree();
    record.latitudeMinutes = fields.number();
    record.latitudeSeconds = fields.number();
    record.longitudeDegrees = fields.degree();
    record.longitudeMinutes = fields.number();
    record.longitudeSeconds = fields.number();
    record.siteValue1 = fields.number();
    record.siteValue2 = fields.single();
    return record;
}

BlockRecord readBlockRecord(TextFile& file, FieldObserver* check) {
    FieldReader fields(file, check);
    BlockRecord record;
    record.blockName = fields.text();
    record.blockValue1 = fields.number();
    record.blockWhole = fields.number();
    record.blockMinutes = fields.number();
    record.blockValue2 = fields.number();
    record.blockValue3 = fields.number();
    record.blockValue4 = fields.number();
    record.blockValue5 = fields.number();
    return record;
}

SampleRecord readSampleRecord(TextFile& file, FieldObserver* check) {
    FieldReader fields(file, check);
    SampleRecord record;
    record.sampleName = fields.text();
    record.sampleLength = fields.number();
    record.sampleVolume = fields.number();
    record.sampleNote = fields.text();
    record.sampleTag = fields.text();
    record.sampleTagValue1 = fields.number();
    record.sampleTagValue2 = fields.number();
    record.secondTag = fields.text();
    record.secondTagValue1 = fields.number();
    record.secondTagValue2 = fields.number();
    return record;
}

StepRecord readStepRecord(TextFile& file, FieldObserver* check) {
    FieldReader fields(file, check);
    StepRecord record;
    record.label = fields.text();
    record.declination = fields.number();
    record.inclination = fields.single();
    record.intensity = fields.number();
    return record;
}

void checkStepRecord(TextFile& file, RecordCheck& check) {
    file.readTextField();
    check.afterField(file, FieldObserver::Field::text);
    for (int field = 0; field < 3; ++field) {
        file.skipNumberField();
        check.afterField(file, FieldObserver::Field::number);
    }
}

MergeForm mergeForm(const TextFile& file, const std::string& keyword) {
    if (file.lastQuoteOpen()) return MergeForm::copiedWhole;
    switch (recordKind(keyword)) {
        case RecordKind::collection:
            return MergeForm::collection;
        case RecordKind::site:
            return MergeForm::site;
        case RecordKind::block:
            return MergeForm::block;
        case RecordKind::sample:
            return MergeForm::sample;
        case RecordKind::step:
            return MergeForm::restCopied;
        case RecordKind::empty:
            return MergeForm::empty;
        case RecordKind::other:
            break;
    }
    if (keyword.size() >= 3 && (prefixIs(keyword, "FIM") || prefixIs(keyword, "DIR")))
        return MergeForm::restCopied;
    return MergeForm::copiedWhole;
}

std::string shownText(const std::string& text) {
    std::string result;
    for (unsigned char byte : text.substr(0, 40))
        result += byte < 32 || byte > 126 ? '?' : static_cast<char>(byte);
    if (text.size() > 40) result += "...";
    return result;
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

}  // namespace torvelim
