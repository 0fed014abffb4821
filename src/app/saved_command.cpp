// torvelim --saved DATAFILE: every direction ("DIR") and plane ("PLA") record of the data file as
// one JSON object a line, in file order, each with the label of the sample record before it. A
// record whose fields cannot be read is reported with its record number and what is wrong, and
// the listing goes on. It only reads: no lock is taken and no scratch file is created.
#include <cctype>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/json_text.h"
#include "base/failure.h"
#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "datafile/merge_check.h"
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

std::string stepsArray(const std::string& steps) {
    std::string array = "[";
    size_t start = 0;
    for (bool first = true; !steps.empty(); first = false) {
        const size_t comma = steps.find(',', start);
        if (!first) array += ',';
        array += jsonString(steps.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return array + "]";
}

// The JSON line of one DIR (plane false) or PLA record; the fields stand after the keyword.
std::string savedLine(TextFile& in, const std::optional<std::string>& sample, bool plane,
                      std::uint64_t record) {
    RecordFields fields(in);
    const auto declination = fields.number("declination");
    const auto inclination = fields.number("inclination");
    const auto mad = fields.number("MAD");
    const auto points = plane ? fields.number("number of points") : std::optional<double>(0);
    const auto steps = fields.text("steps");
    fields.finish(steps.has_value());
    const std::string sampleText = sample ? jsonString(*sample) : "null";
    if (!fields.error().empty())
        return "{\"sample\":" + sampleText + ",\"record\":" + std::to_string(record) +
               ",\"error\":" + jsonString(fields.error()) + "}";
    std::string line = "{\"sample\":" + sampleText + ",\"kind\":\"" + (plane ? "plane" : "line") +
                       "\",\"dec\":" + jsonNumber(*declination) +
                       ",\"inc\":" + jsonNumber(*inclination) + ",\"mad\":" + jsonNumber(*mad);
    if (plane) line += ",\"n\":" + jsonNumber(*points);
    return line + ",\"steps\":" + stepsArray(*steps) + "}";
}

}  // namespace

int savedCommand(const std::string& dataFileName, std::ostream& out, RecordReading reading) {
    FileSystem& files = systemFileSystem();
    refuseLineFeedOnlyFile(files, dataFileName, reading);
    // The catalogue pass checks every record as the interactive run does before anything is
    // listed.
    requireSamples(files, dataFileName, buildCatalogue(files, dataFileName, reading));
    TextFile in = openDataFileForRewrite(files, dataFileName);
    std::string collectionName, blockName;
    std::optional<std::string> sample;  // none before the first sample record
    while (!in.atEnd()) {
        const std::uint64_t record = in.lineEndsRead() + 1;
        const std::string keyword = in.readTextField();
        const bool lineEnded = in.fieldEndedLine();
        const std::string prefix = keyword.size() >= 3 ? keywordPrefix(keyword) : "";
        if (prefix == "DIR" || prefix == "PLA") {
            out << savedLine(in, sample, prefix == "PLA", record) << '\n';
            continue;
        }
        if (!lineEnded && !in.lastQuoteOpen()) {
            switch (recordKind(keyword)) {
                case RecordKind::collection:
                    collectionName = readCollectionRecord(in).collectionName;
                    break;
                case RecordKind::block:
                    blockName = readBlockRecord(in).blockName;
                    break;
                case RecordKind::sample: {
                    const std::string name = readSampleRecord(in).sampleName;
                    std::string block;
                    sample = collectionName +
                             (blockNumberText(blockName, block) ? block : blockName) + "-" + name;
                    break;
                }
                default:
                    break;
            }
        }
        if (!in.fieldEndedLine() && !in.atEnd()) in.skipRestOfLine();
    }
    in.close();
    out.flush();
    return exitSuccess;
}

}  // namespace torvelim
