#include "datafile/stored_interpretation.h"

#include <cctype>

#include "datafile/catalogue.h"
#include "datafile/number_text.h"
#include "datafile/records.h"
#include "datafile/text_file.h"

namespace torvelim {

namespace {

// Whether a number field holds a decimal number and nothing else ("12.5", "-.2", "1E3"): the
// reader would make 0 of a text, which must not pass for a value.
bool isDecimalNumber(const std::string& text) {
    size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    size_t digits = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at, ++digits;
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
            ++at, ++digits;
    }
    if (digits == 0) return false;
    if (at < text.size() &&
        (text[at] == 'E' || text[at] == 'e' || text[at] == 'D' || text[at] == 'd')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        size_t exponent = 0;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
            ++at, ++exponent;
        if (exponent == 0) return false;
    }
    return at == text.size();
}

// The fields of one DIR or PLA record after its keyword, read on its own line only.
class RecordFields {
  public:
    explicit RecordFields(TextFile& in) : in_(in) {}
    // The next number field; nullopt (and the error noted) when the line has ended or the field
    // holds no number.
    std::optional<double> number(const char* name) {
        if (!present(name)) return std::nullopt;
        const double value = in_.readNumberField();
        if (!isDecimalNumber(trimBlanks(in_.lastNumberText()))) {
            note(std::string(name) + " is not a number: " + shownText(in_.lastNumberText()));
            return std::nullopt;
        }
        return value;
    }
    std::optional<std::string> text(const char* name) {
        if (!present(name)) return std::nullopt;
        std::string value = in_.readTextField();
        if (in_.lastQuoteOpen()) {
            note(std::string("the quote of ") + name + " does not close");
            return std::nullopt;
        }
        return value;
    }
    // Whatever stands behind the last field is an error too; the line is passed in any case.
    void finish(bool read) {
        if (in_.fieldEndedLine() || in_.atEnd()) return;
        const std::string rest = trimBlanks(in_.readRestOfLine());
        if (read && !rest.empty()) note("fields after the steps: " + shownText(rest));
    }
    const std::string& error() const { return error_; }

  private:
    bool present(const char* name) {
        if (!error_.empty()) return false;
        if (in_.fieldEndedLine() || in_.atEnd()) {
            note(std::string("the record ends before its ") + name);
            return false;
        }
        return true;
    }
    void note(const std::string& error) {
        if (error_.empty()) error_ = error;
    }
    TextFile& in_;
    std::string error_;
};

}  // namespace

std::vector<std::string> stepLabelsOf(const std::string& steps) {
    std::vector<std::string> labels;
    if (steps.empty()) return labels;
    size_t start = 0;
    while (true) {
        const size_t comma = steps.find(',', start);
        labels.push_back(steps.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return labels;
}

StoredInterpretationReading readStoredInterpretation(TextFile& in, bool plane) {
    RecordFields fields(in);
    const auto declination = fields.number("declination");
    const auto inclination = fields.number("inclination");
    const auto mad = fields.number("MAD");
    const auto points = plane ? fields.number("number of points") : std::optional<double>(0);
    const auto steps = fields.text("steps");
    fields.finish(steps.has_value());
    StoredInterpretationReading reading;
    if (!fields.error().empty()) {
        reading.error = fields.error();
        return reading;
    }
    reading.interpretation =
        StoredInterpretation{plane, *declination, *inclination, *mad, *points, *steps};
    return reading;
}

std::vector<SampleInterpretationRecord> storedInterpretationsOf(FileSystem& files,
                                                                const std::string& dataFileName,
                                                                const SampleEntry& sample) {
    std::vector<SampleInterpretationRecord> records;
    TextFile in = TextFile::openInput(files, dataFileName);
    // A quote left open ends at its line end, so that it cannot swallow the records behind it.
    in.setOpenQuote(TextFile::OpenQuote::endsAtLineEnd);
    in.continueAt(sample.byteOffset, sample.recordNumber >= 1 ? sample.recordNumber - 1 : 0);
    if (in.atEnd() || recordKind(in.readTextField()) != RecordKind::sample) return records;
    if (!in.fieldEndedLine() && !in.atEnd()) in.skipRestOfLine();
    while (!in.atEnd()) {
        const std::uint64_t record = in.lineEndsRead() + 1;
        const std::string keyword = in.readTextField();
        if (recordKind(keyword) == RecordKind::sample) break;
        const std::string prefix = keyword.size() >= 3 ? keywordPrefix(keyword) : "";
        if (prefix == "DIR" || prefix == "PLA") {
            const bool plane = prefix == "PLA";
            records.push_back({record, plane, readStoredInterpretation(in, plane)});
            continue;
        }
        if (!in.fieldEndedLine() && !in.atEnd()) in.skipRestOfLine();
    }
    in.close();
    return records;
}

}  // namespace torvelim
