// The record kinds of the data file and the reading of their fields, shared by the three
// readers of the file: the catalogue, the sample loader and the results merge.
//
// Every record stands on one line and starts with a keyword field; its kind is decided by the
// first three characters of the keyword after toUpper (Amostra, amo and AMO are all sample
// records). The loader ends a sample's steps only on the whole keywords FIM and AMO.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace torvelim {

class TextFile;

enum class RecordKind {
    collection,  // "COL"
    site,        // "SIT"
    block,       // "BLO", "BPB", "CIL", "BPC"
    sample,      // "AMO"
    step,        // "LAV"
    empty,       // an empty keyword: an empty line
    other,       // anything else, "FIM" and "DIR" included
};

// The kind of a record from its keyword.
RecordKind recordKind(std::string_view keyword);
// The first three characters of the keyword after toUpper: what the merge writes in quotes.
std::string keywordPrefix(std::string_view keyword);
// Whether the whole keyword, upper-cased, is "FIM" or "AMO": the two that end a step list.
bool isEndKeyword(std::string_view keyword);
bool isWholeSampleKeyword(std::string_view keyword);

struct CollectionRecord {
    std::string collectionName;
    double collectionNumber = 0;
    std::string collectionComment;
};

struct SiteRecord {
    double siteNumber = 0;
    double day = 0, month = 0, year = 0;
    std::string latitudeDegrees;  // degree text: as written, with its sign and closing comma
    double latitudeMinutes = 0, latitudeSeconds = 0;
    std::string longitudeDegrees;
    double longitudeMinutes = 0, longitudeSeconds = 0;
    double siteValue1 = 0;
    float siteValue2 = 0;
};

struct BlockRecord {
    std::string blockName;
    double blockValue1 = 0;
    double blockWhole = 0;
    double blockMinutes = 0;
    double blockValue2 = 0, blockValue3 = 0, blockValue4 = 0, blockValue5 = 0;
};

struct SampleRecord {
    std::string sampleName;
    double sampleLength = 0, sampleVolume = 0;
    std::string sampleNote;
    std::string sampleTag;
    double sampleTagValue1 = 0, sampleTagValue2 = 0;
    std::string secondTag;
    double secondTagValue1 = 0, secondTagValue2 = 0;
};

struct StepRecord {
    std::string label;
    double declination = 0;
    float inclination = 0;
    double intensity = 0;
};

// The checked reading of one record, from its keyword on: each field of its kind stands on the
// record's own line, no field runs over a line end, every number field holds a number and every
// quote closes on its line. The first field that breaks this stops the program with one line
// naming the file, the record (its line), its kind and what was found, e.g.
// "Record does not fit its kind: DATA.DAT, record 7 (BLO): 7 fields where BLO has 8".
// Told of every field a record reader has read, in their order.
class FieldObserver {
  public:
    enum class Field { text, number, degree };
    virtual void afterField(const TextFile& file, Field field) = 0;
    // After afterField of a degree field, with its text as read (up to and with its comma).
    virtual void afterDegreeText(const std::string& /*text*/) {}

  protected:
    ~FieldObserver() = default;
};

class RecordCheck final : public FieldObserver {
  public:
    // Made right after the keyword was read; `lineEndsBefore` is lineEndsRead() before it. The
    // file and the keyword must outlive the check.
    RecordCheck(const TextFile& file, const std::string& keyword, std::uint64_t lineEndsBefore);
    // The fields the kind has after its keyword: 0 for an empty line, -1 for kinds whose rest
    // of the line is free.
    int fieldCount() const { return fieldCount_; }

    void afterField(const TextFile& file, Field field) override;
    // A degree text must be a number up to its comma: an empty field in front of it (",-46,")
    // would read back as another field once the merge has written it.
    void afterDegreeText(const std::string& text) override;

  private:
    [[noreturn]] void refuse(const std::string& what) const;
    std::string kind() const;
    void checkLineEnds(const TextFile& file, bool degree);

    const std::string& fileName_;
    const std::string& keyword_;
    std::uint64_t record_;
    std::uint64_t lineEnds_;  // lineEndsRead() before the field checked next
    int fieldCount_;
    int fieldsRead_ = 0;
};

// The fields that follow the keyword of each kind, read from the file in their order, each
// shown to the observer when there is one (a RecordCheck, say).
CollectionRecord readCollectionRecord(TextFile& file, FieldObserver* observer = nullptr);
SiteRecord readSiteRecord(TextFile& file, FieldObserver* observer = nullptr);
BlockRecord readBlockRecord(TextFile& file, FieldObserver* observer = nullptr);
SampleRecord readSampleRecord(TextFile& file, FieldObserver* observer = nullptr);
StepRecord readStepRecord(TextFile& file, FieldObserver* observer = nullptr);

// The checked reading of a step record whose values are not needed: its fields are checked and
// dropped.
void checkStepRecord(TextFile& file, RecordCheck& check);

// What the merge does with a record, by its keyword: the four kinds it writes field by field;
// the steps and the whole keywords FIM and DIR, whose rest of the line it copies behind the
// quoted keyword; an empty line; and every other record, which it copies whole.
// A keyword that opened a quote left open on its line (as the reader just read it) makes the
// record one that is copied whole.
enum class MergeForm { collection, site, block, sample, restCopied, empty, copiedWhole };
MergeForm mergeForm(const TextFile& file, const std::string& keyword);
// The same for a keyword whose quote, if it had one, closed on its line.
MergeForm mergeFormOf(std::string_view keyword);

// One record read at once from the bytes of its line as the reader's buffer holds them
// (TextFile::bufferedBytes), for the shapes nearly every record has: the whole line and the
// byte behind its CR in the bytes, no zero byte and no LF in a field, every quote closed on
// the line. A scan either finds exactly what the field readers would read and then leaves
// the record to TextFile::skipScannedLine, or gives up, and the field readers read the
// record from its start instead; so every record that is not of these shapes is read, and
// refused, exactly as before.
struct ScannedRecord {
    std::string_view keyword;             // as readTextField gives it
    RecordKind kind = RecordKind::other;  // recordKind and mergeFormOf of the keyword
    MergeForm form = MergeForm::copiedWhole;
    bool keywordEndedLine = false;
    std::string_view rest;   // what readRestOfLine gives behind the keyword
    std::size_t length = 0;  // of the whole record, its line end included
    // The texts and the numbers of a sample record, from scanCheckedRecord.
    std::string_view sampleName, sampleNote, sampleTag, secondTag;
    double sampleNumbers[6] = {};  // in the order of SampleRecord
};

// The keyword and the rest of its line.
bool scanKeywordLine(std::string_view bytes, ScannedRecord& record);
// The keyword and the fields of the record as the catalogue reads them with a RecordCheck:
// true only for a step, a sample, an empty line or a kind whose rest of the line is free, and
// only when the record fits its kind.
// With `sampleNumbers` false the numbers of a sample record are checked but not all made (the
// catalogue needs none of them); they are then not to be used.
bool scanCheckedRecord(std::string_view bytes, ScannedRecord& record, bool sampleNumbers = true);
// The step records of the compact shape LAV,"label",number,number,number and its line end, no
// blank anywhere (the shape the merge writes), passed over in runs: each is one that
// scanCheckedRecord reads as a step of that length, found without its general machinery.
// Nearly all of them are found at a glance: a record whose bytes equal those of one of the last
// records read here, but for digits where that one had digits, is read as that one was (see
// records.cpp). One object serves one thread, run after run.
class CompactStepRecords {
  public:
    // The records one behind the other from `at` on, each starting in front of `limit`: how
    // many stand there; `at` is moved behind them. A record of any other shape ends the run.
    std::size_t skip(std::string_view bytes, std::size_t& at, std::size_t limit);

  private:
    // The bytes of a record that was read, eight at a time, as a pattern for the ones after.
    struct Pattern {
        static constexpr std::size_t maxWords = 8;
        bool startsWith(const char* bytes, std::size_t available) const;
        void take(const char* bytes, std::size_t length, std::size_t available);
        // Per byte: the bits compared and their value, and 0x10 where a digit stood.
        std::uint64_t expected[maxWords] = {};
        std::uint64_t compared[maxWords] = {};
        std::uint64_t digitCarries[maxWords] = {};
        std::size_t words = 0;
        std::size_t length = 0;  // 0: no pattern
    };
    // Runs of steps alternate between a few shapes (labels of one digit, then of two), so the
    // last two kept.
    Pattern patterns_[2];
    std::size_t newest_ = 0;
};
// The sample record that readSampleRecord reads where scanCheckedRecord read one.
SampleRecord sampleRecordOf(const ScannedRecord& record);

// A plain number from `p` on: a sign and digits with at most one point, the form nearly every
// number has. Behind it, or null.
const char* plainNumber(const char* p, const char* end);

// The fields of a sample record in their order, pointing into the SampleRecord or the scanned
// bytes they were taken from: what the merge writes and compares, without a copy of each text.
struct SampleFields {
    std::string_view sampleName, sampleNote, sampleTag, secondTag;
    double numbers[6] = {};  // in the order of SampleRecord

    SampleFields() = default;
    explicit SampleFields(const SampleRecord& sample);
    explicit SampleFields(const ScannedRecord& scanned);
};

// A text as a failure line shows it: at most 40 bytes, anything unprintable as "?".
std::string shownText(const std::string& text);

// The tag that keeps a sample out of the catalogue: exactly "XXX".
bool isExcludedSample(const SampleRecord& sample);
// The same for a sample record's tag alone.
bool isExcludedSampleTag(std::string_view sampleTag);

// The middle part of a sample label: trimmedNumberText of the block name's numberValue.
// False when that number does not fit single precision (text is then left as it was).
bool blockNumberText(const std::string& blockName, std::string& text);

// The label of a sample: collectionName, the block's number text (blockNumberText of its
// name: block 07 gives 7, 12B gives 12, an empty name 0), "-", sampleName. PB, 12, 3A give
// PB12-3A. The catalogue and the merge both name samples by it, so a saved fit finds its sample.
// makeSampleLabel makes it in `label`, whose storage it reuses.
inline void makeSampleLabel(std::string& label, std::string_view collectionName,
                            std::string_view blockText, std::string_view sampleName) {
    label.clear();
    label.reserve(collectionName.size() + blockText.size() + 1 + sampleName.size());
    label.append(collectionName).append(blockText).append("-").append(sampleName);
}
inline std::string sampleLabel(std::string_view collectionName, std::string_view blockText,
                               std::string_view sampleName) {
    std::string label;
    makeSampleLabel(label, collectionName, blockText, sampleName);
    return label;
}

// The label of a sample as the readers of a catalogued file name it, straight from the block's
// name: a name beyond single precision (which the checked catalogue refuses before any reader
// runs) stands as written.
inline std::string sampleLabelUnderBlock(std::string_view collectionName,
                                         const std::string& blockName,
                                         std::string_view sampleName) {
    std::string blockText;
    if (!blockNumberText(blockName, blockText)) blockText = blockName;
    return sampleLabel(collectionName, blockText, sampleName);
}

}  // namespace torvelim
