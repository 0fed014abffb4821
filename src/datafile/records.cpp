// Record kinds of the data file and the reading of their fields with the TextFile rules.
#include "datafile/records.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "base/failure.h"
#include "datafile/number_text.h"
#include "datafile/sample_line_scan.h"
#include "datafile/text_file.h"

namespace torvelim {

std::string keywordPrefix(std::string_view keyword) {
    return toUpper(std::string(keyword.substr(0, 3)));
}

namespace {

// The first three characters of a keyword of at least three, upper-cased, packed into one
// number, so that the kind of every record is found in a few comparisons without allocation.
constexpr std::uint32_t packed(const char* word) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(word[0])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(word[1])) << 8 |
           static_cast<unsigned char>(word[2]);
}

std::uint32_t packedPrefix(std::string_view keyword) {
    char upper[3];
    for (int i = 0; i < 3; ++i) {
        const char c = keyword[static_cast<size_t>(i)];
        upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return packed(upper);
}

bool prefixIs(std::string_view keyword, const char* word) {
    return packedPrefix(keyword) == packed(word);
}

}  // namespace

RecordKind recordKind(std::string_view keyword) {
    if (keyword.empty()) return RecordKind::empty;
    if (keyword.size() < 3) return RecordKind::other;
    switch (packedPrefix(keyword)) {
        case packed("LAV"):
            return RecordKind::step;
        case packed("AMO"):
            return RecordKind::sample;
        case packed("COL"):
            return RecordKind::collection;
        case packed("SIT"):
            return RecordKind::site;
        case packed("BLO"):
        case packed("BPB"):
        case packed("CIL"):
        case packed("BPC"):
            return RecordKind::block;
        default:
            return RecordKind::other;
    }
}

bool isEndKeyword(std::string_view keyword) {
    return keyword.size() == 3 && prefixIs(keyword, "FIM");
}

bool isWholeSampleKeyword(std::string_view keyword) {
    return keyword.size() == 3 && prefixIs(keyword, "AMO");
}

namespace {

int fieldCountOf(std::string_view keyword) {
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
        if (check_) {
            check_->afterField(file_, FieldObserver::Field::degree);
            check_->afterDegreeText(value);
        }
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

void RecordCheck::afterDegreeText(const std::string& text) {
    const std::string_view number = std::string_view(text).substr(0, text.size() - 1);
    if (!isNumberText(number))
        refuse("field " + std::to_string(fieldsRead_) + " is not a number: \"" +
               shownText(std::string(number)) + "\"");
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
    return mergeFormOf(keyword);
}

namespace {

MergeForm mergeFormOf(RecordKind kind, std::string_view keyword) {
    switch (kind) {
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

}  // namespace

MergeForm mergeFormOf(std::string_view keyword) {
    return mergeFormOf(recordKind(keyword), keyword);
}

namespace {

// The field readers of TextFile over the bytes of one line, for the shapes they read without
// a decision that depends on bytes behind the line: each step returns false where the scan
// gives up.
class LineScanner {
  public:
    explicit LineScanner(std::string_view bytes) : bytes_(bytes) {}

    std::size_t at() const { return at_; }
    bool endedLine() const { return endedLine_; }

    // As readTextField: blanks skipped; a quoted text up to its closing quote, then blanks and
    // a separator; or the bytes up to a comma or CR without leading tabs and trailing blanks.
    bool text(std::string_view& value) {
        skipBlanks();
        if (at_ == bytes_.size()) return false;
        if (bytes_[at_] == '"') {
            std::size_t close = at_ + 1;
            while (close < bytes_.size() && bytes_[close] != '"') {
                if (bytes_[close] == '\r' || bytes_[close] == '\0') return false;
                ++close;
            }
            if (close == bytes_.size()) return false;
            value = bytes_.substr(at_ + 1, close - at_ - 1);
            at_ = close + 1;
            return afterBlankOrQuote();
        }
        std::size_t stop = at_;
        while (stop < bytes_.size() && !textEnds(bytes_[stop])) ++stop;
        if (stop == bytes_.size() || bytes_[stop] == '\n' || bytes_[stop] == '\0') return false;
        value = bytes_.substr(at_, stop - at_);
        const std::size_t first = value.find_first_not_of('\t');
        const std::size_t last = value.find_last_not_of(' ');
        // An empty text still points into the bytes: the catalogue takes a name's place there.
        value = first == std::string_view::npos || last == std::string_view::npos || last < first
                    ? value.substr(0, 0)
                    : value.substr(first, last + 1 - first);
        return separator(stop);
    }

    // As skipNumberField: blanks skipped, then the bytes up to a comma, a CR or a blank.
    // `plain` tells whether they are digits with at most one point behind an optional sign,
    // the form of nearly every number.
    bool number(std::string_view& value, bool& plain) {
        skipBlanks();
        std::size_t stop = at_;
        if (stop < bytes_.size() && (bytes_[stop] == '-' || bytes_[stop] == '+')) ++stop;
        bool digit = false, point = false;
        for (; stop < bytes_.size(); ++stop) {
            const char byte = bytes_[stop];
            if (byte >= '0' && byte <= '9') {
                digit = true;
            } else if (byte == '.' && !point) {
                point = true;
            } else {
                break;
            }
        }
        plain = digit && stop < bytes_.size() && numberEnds(bytes_[stop]);
        while (stop < bytes_.size() && !numberEnds(bytes_[stop])) ++stop;
        if (stop == bytes_.size() || bytes_[stop] == '\n' || bytes_[stop] == '\0') return false;
        value = bytes_.substr(at_, stop - at_);
        if (bytes_[stop] != ' ') return separator(stop);
        at_ = stop + 1;
        return afterBlankOrQuote();
    }

    // As readLine from the position: the bytes up to the CR, and the line end.
    bool restOfLine(std::string_view& rest) {
        const std::size_t cr = crOrZero(at_);
        if (cr == bytes_.size() || bytes_[cr] == '\0') return false;
        rest = bytes_.substr(at_, cr - at_);
        return lineEnd(cr);
    }

  private:
    // The first CR or zero byte from `from` on (the size when there is none), eight bytes at a
    // time: a rest of the line is most of a step record.
    std::size_t crOrZero(std::size_t from) const {
        if constexpr (std::endian::native == std::endian::little) {
            constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
            for (; from + 8 <= bytes_.size(); from += 8) {
                std::uint64_t word;
                std::memcpy(&word, bytes_.data() + from, 8);
                const std::uint64_t crs = word ^ (ones * '\r');
                // The lowest marked byte of each term is the first zero byte of its word.
                const std::uint64_t marks =
                    ((word - ones) & ~word & highs) | ((crs - ones) & ~crs & highs);
                if (marks != 0) return from + static_cast<std::size_t>(std::countr_zero(marks) / 8);
            }
        }
        while (from < bytes_.size() && bytes_[from] != '\r' && bytes_[from] != '\0') ++from;
        return from;
    }
    static bool textEnds(char byte) {
        return byte == ',' || byte == '\r' || byte == '\n' || byte == '\0';
    }
    static bool numberEnds(char byte) {
        return byte == ',' || byte == '\r' || byte == '\n' || byte == '\0' || byte == ' ';
    }
    void skipBlanks() {
        while (at_ < bytes_.size() && bytes_[at_] == ' ') ++at_;
    }
    // The comma or CR at `stop` that ends a field.
    bool separator(std::size_t stop) {
        if (bytes_[stop] == '\r') return lineEnd(stop);
        at_ = stop + 1;
        endedLine_ = false;
        return true;
    }
    // Behind a blank or a closing quote: blanks, then a comma, a CR, or the next field.
    bool afterBlankOrQuote() {
        skipBlanks();
        if (at_ == bytes_.size()) return false;
        if (bytes_[at_] == ',' || bytes_[at_] == '\r') return separator(at_);
        endedLine_ = false;
        return true;
    }
    // The CR at `cr` and an LF behind it; the byte behind the CR must be known.
    bool lineEnd(std::size_t cr) {
        if (cr + 1 >= bytes_.size()) return false;
        at_ = cr + 1 + (bytes_[cr + 1] == '\n' ? 1 : 0);
        endedLine_ = true;
        return true;
    }

    std::string_view bytes_;
    std::size_t at_ = 0;
    bool endedLine_ = false;
};

bool scanKeyword(LineScanner& line, ScannedRecord& record) {
    if (!line.text(record.keyword)) return false;
    record.keywordEndedLine = line.endedLine();
    record.kind = recordKind(record.keyword);
    record.form = mergeFormOf(record.kind, record.keyword);
    return true;
}

// A number field as RecordCheck takes it; `value` (when given) as the reader makes it. With
// `valueNeeded` false the value is made only where making it could fail: a plain number of up
// to 300 bytes lies far inside the doubles.
bool checkedNumber(LineScanner& line, double* value, bool valueNeeded = true) {
    std::string_view text;
    bool plain = false;
    if (!line.number(text, plain) || !(plain || isNumberText(text))) return false;
    if (!value || (!valueNeeded && plain && text.size() <= 300)) return true;
    return parseNumberValue(text, *value);
}

}  // namespace

bool scanKeywordLine(std::string_view bytes, ScannedRecord& record) {
    LineScanner line(bytes);
    if (!scanKeyword(line, record)) return false;
    record.rest = std::string_view();
    if (!record.keywordEndedLine && !line.restOfLine(record.rest)) return false;
    record.length = line.at();
    return true;
}

namespace {

bool isDigit(char byte) {
    return byte >= '0' && byte <= '9';
}

const char* skipDigits(const char* p, const char* end) {
    while (p != end && isDigit(*p)) ++p;
    return p;
}

}  // namespace

const char* plainNumber(const char* p, const char* end) {
    if (p != end && (*p == '+' || *p == '-')) ++p;
    const char* const first = p;
    p = skipDigits(p, end);
    bool digit = p != first;
    if (p != end && *p == '.') {
        const char* const afterPoint = ++p;
        p = skipDigits(p, end);
        if (p != afterPoint) digit = true;
    }
    return digit ? p : nullptr;
}

namespace {

// One number of a compact step record from `p` up to the byte that must end it: a plain
// number, then an exponent letter with its sign and digits, the forms the field rules take as
// a number at a look. Behind the ending byte, or null.
const char* compactNumber(const char* p, const char* end, char ending) {
    if (!(p = plainNumber(p, end)) || p == end) return nullptr;
    if (*p == 'E' || *p == 'e' || *p == 'D' || *p == 'd') {
        ++p;
        if (p != end && (*p == '+' || *p == '-')) ++p;
        p = skipDigits(p, end);
        if (p == end) return nullptr;
    }
    return *p == ending ? p + 1 : nullptr;
}

// The shape of nearly every step record, LAV,"label",number,number,number and its line end
// with no blank anywhere, checked in one run over its bytes: `length` is what the field scan
// would give it. False for anything else, which the field scan then reads.
bool compactStepRecord(std::string_view bytes, std::size_t& length) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    if (bytes.size() < 5 || (p[0] | 0x20) != 'l' || (p[1] | 0x20) != 'a' || (p[2] | 0x20) != 'v' ||
        p[3] != ',' || p[4] != '"')
        return false;
    for (p += 5; p != end && *p != '"'; ++p)
        if (*p == '\r' || *p == '\n' || *p == '\0') return false;
    if (p == end || ++p == end || *p != ',') return false;
    if (!(p = compactNumber(p + 1, end, ',')) || !(p = compactNumber(p, end, ',')) ||
        !(p = compactNumber(p, end, '\r')))
        return false;
    if (p == end) return false;  // the byte behind the CR must be known
    length = static_cast<std::size_t>(p - bytes.data()) + (*p == '\n' ? 1 : 0);
    return true;
}

// A sample record in the shape nearly all of them have (scanPlainSampleLine), read as the field
// scan reads it, its numbers made when they are needed (a plain number cannot fail); or false,
// and then the field scan reads it. The record is changed only where it reads one.
bool plainSampleRecord(std::string_view bytes, ScannedRecord& record, bool sampleNumbers) {
    PlainSampleLine line;
    if (!scanPlainSampleLine(bytes, line)) return false;
    record.keyword = bytes.substr(bytes.front() == '"' ? 1 : 0, 3);
    record.keywordEndedLine = false;
    record.kind = RecordKind::sample;
    record.form = MergeForm::sample;
    record.sampleName = line.texts[0];
    record.sampleNote = line.texts[1];
    record.sampleTag = line.texts[2];
    record.secondTag = line.texts[3];
    if (sampleNumbers)
        for (int i = 0; i < 6; ++i) parseNumberValue(line.numbers[i], record.sampleNumbers[i]);
    record.length = line.length;
    return true;
}

constexpr bool wordsAtOnce = std::endian::native == std::endian::little;
constexpr std::uint64_t eachByte(std::uint8_t byte) {
    return 0x0101010101010101u * byte;
}

// 0xff in each byte of `word` that is an ASCII digit: its high bit is clear and its low seven
// bits are 0x30 or more but not 0x3a or more. Both sums stay within their bytes, so every byte
// is told apart on its own.
std::uint64_t digitBytes(std::uint64_t word) {
    const std::uint64_t low = word & eachByte(0x7f);
    const std::uint64_t fromZero = low + eachByte(0x80 - '0');
    const std::uint64_t pastNine = low + eachByte(0x80 - '9' - 1);
    return ((fromZero & ~pastNine & ~word & eachByte(0x80)) >> 7) * 0xff;
}

}  // namespace

// compactStepRecord decides on a digit only that it is one, and on every other byte by what it
// is, and reads no byte behind the LF of a record that ends in CR LF: a record whose bytes
// equal those of such a record, but for digits where that one had digits, is read as that one
// was, to the same length.
bool CompactStepRecords::Pattern::startsWith(const char* bytes, std::size_t available) const {
    if (length == 0 || available < words * 8) return false;
    std::uint64_t differ = 0;
    for (std::size_t i = 0; i < words; ++i) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i * 8, 8);
        // Where the pattern has a digit, only the high half (3) is compared, and a low half of
        // 10 or more carries into the 0x10 bit.
        differ |= ((word ^ expected[i]) & compared[i]) |
                  (((word & eachByte(0x0f)) + eachByte(6)) & digitCarries[i]);
    }
    return differ == 0;
}

// No pattern when the record does not end in CR LF (the byte behind a lone CR decides its
// length), is longer than a pattern holds, or its last word is not all in the bytes.
void CompactStepRecords::Pattern::take(const char* bytes, std::size_t recordLength,
                                       std::size_t available) {
    length = 0;
    const std::size_t recordWords = (recordLength + 7) / 8;
    if (!wordsAtOnce || recordLength < 2 || recordWords > maxWords || available < recordWords * 8 ||
        bytes[recordLength - 2] != '\r' || bytes[recordLength - 1] != '\n')
        return;
    for (std::size_t i = 0; i < recordWords; ++i) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i * 8, 8);
        const std::uint64_t digits = digitBytes(word);
        const std::size_t inRecord = std::min<std::size_t>(recordLength - i * 8, 8);
        const std::uint64_t recordBytes =
            inRecord == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (inRecord * 8)) - 1;
        expected[i] = ((word & ~digits) | (digits & eachByte('0'))) & recordBytes;
        compared[i] = ~(digits & eachByte(0x0f)) & recordBytes;
        digitCarries[i] = digits & eachByte(0x10) & recordBytes;
    }
    words = recordWords;
    length = recordLength;
}

std::size_t CompactStepRecords::skip(std::string_view bytes, std::size_t& at, std::size_t limit) {
    limit = std::min(limit, bytes.size());
    std::size_t records = 0;
    for (; at < limit; ++records) {
        const char* const record = bytes.data() + at;
        const std::size_t available = bytes.size() - at;
        if (patterns_[newest_].startsWith(record, available)) {
            at += patterns_[newest_].length;
            continue;
        }
        if (patterns_[1 - newest_].startsWith(record, available)) {
            newest_ = 1 - newest_;
            at += patterns_[newest_].length;
            continue;
        }
        std::size_t length = 0;
        if (!compactStepRecord(bytes.substr(at), length)) break;
        newest_ = 1 - newest_;
        patterns_[newest_].take(record, length, available);
        at += length;
    }
    return records;
}

bool scanCheckedRecord(std::string_view bytes, ScannedRecord& record, bool sampleNumbers) {
    // Four stores, not a chain of assignments, which reads back what it just stored.
    record.sampleName = {};
    record.sampleNote = {};
    record.sampleTag = {};
    record.secondTag = {};
    if (compactStepRecord(bytes, record.length)) {
        record.keyword = bytes.substr(0, 3);
        record.keywordEndedLine = false;
        record.kind = RecordKind::step;
        record.form = mergeFormOf(record.kind, record.keyword);
        return true;
    }
    // The end record as the merge writes it, alone on its line.
    if (bytes.starts_with("FIM\r\n")) {
        record.keyword = bytes.substr(0, 3);
        record.keywordEndedLine = true;
        record.kind = RecordKind::other;
        record.form = MergeForm::restCopied;
        record.length = 5;
        return true;
    }
    if (plainSampleRecord(bytes, record, sampleNumbers)) return true;
    LineScanner line(bytes);
    if (!scanKeyword(line, record)) return false;
    const RecordKind kind = record.kind;
    if (kind == RecordKind::empty || kind == RecordKind::other) {
        if (kind == RecordKind::empty && !record.keywordEndedLine) return false;
        std::string_view rest;
        if (!record.keywordEndedLine && !line.restOfLine(rest)) return false;
        record.length = line.at();
        return true;
    }
    if (record.keywordEndedLine) return false;
    // The fields of the kind in their order: t a text, n a number; each but the last must
    // end in front of more on the line, the last must end the line.
    const char* fields;
    if (kind == RecordKind::step) {
        fields = "tnnn";
    } else if (kind == RecordKind::sample) {
        fields = "tnnttnntnn";
    } else {
        return false;
    }
    const bool sample = kind == RecordKind::sample;
    std::string_view* const texts[] = {&record.sampleName, &record.sampleNote, &record.sampleTag,
                                       &record.secondTag};
    int textsRead = 0, numbersRead = 0;
    for (int field = 0; fields[field] != 0; ++field) {
        if (fields[field] == 't') {
            std::string_view text;
            if (!line.text(text)) return false;
            if (sample) *texts[textsRead++] = text;
        } else if (!checkedNumber(line, sample ? &record.sampleNumbers[numbersRead++] : nullptr,
                                  sampleNumbers)) {
            return false;
        }
        if (line.endedLine() != (fields[field + 1] == 0)) return false;
    }
    record.length = line.at();
    return true;
}

SampleFields::SampleFields(const SampleRecord& sample)
    : sampleName(sample.sampleName),
      sampleNote(sample.sampleNote),
      sampleTag(sample.sampleTag),
      secondTag(sample.secondTag),
      numbers{sample.sampleLength,    sample.sampleVolume,    sample.sampleTagValue1,
              sample.sampleTagValue2, sample.secondTagValue1, sample.secondTagValue2} {}

SampleFields::SampleFields(const ScannedRecord& scanned)
    : sampleName(scanned.sampleName),
      sampleNote(scanned.sampleNote),
      sampleTag(scanned.sampleTag),
      secondTag(scanned.secondTag) {
    std::copy(std::begin(scanned.sampleNumbers), std::end(scanned.sampleNumbers), numbers);
}

SampleRecord sampleRecordOf(const ScannedRecord& scanned) {
    SampleRecord record;
    record.sampleName = scanned.sampleName;
    record.sampleLength = scanned.sampleNumbers[0];
    record.sampleVolume = scanned.sampleNumbers[1];
    record.sampleNote = scanned.sampleNote;
    record.sampleTag = scanned.sampleTag;
    record.sampleTagValue1 = scanned.sampleNumbers[2];
    record.sampleTagValue2 = scanned.sampleNumbers[3];
    record.secondTag = scanned.secondTag;
    record.secondTagValue1 = scanned.sampleNumbers[4];
    record.secondTagValue2 = scanned.sampleNumbers[5];
    return record;
}

std::string shownText(const std::string& text) {
    std::string result;
    for (unsigned char byte : text.substr(0, 40))
        result += byte < 32 || byte > 126 ? '?' : static_cast<char>(byte);
    if (text.size() > 40) result += "...";
    return result;
}

bool isExcludedSample(const SampleRecord& sample) {
    return isExcludedSampleTag(sample.sampleTag);
}

bool isExcludedSampleTag(std::string_view sampleTag) {
    return sampleTag == "XXX";
}

bool blockNumberText(const std::string& blockName, std::string& text) {
    double value;
    if (!parseNumberValue(blockName, value) || !fitsSinglePrecision(value)) return false;
    text = trimmedNumberText(value);
    return true;
}

}  // namespace torvelim
