// The records of "TORVELIM.$$1" as the merge reads them: the field readers for every record, and
// the direct reading of the saved lines and planes that have the shape the save command writes.
#include "datafile/saved_fit_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "base/failure.h"
#include "datafile/merge.h"
#include "datafile/number_text.h"
#include "datafile/record_removal.h"

namespace torvelim {

namespace {

template <typename Real>
Real roundedToTenths(Real value, const TextFile& file, std::uint64_t record) {
    Real tenths = 0;
    if (!tenthsOf(value, tenths))
        fail("Overflow: " + file.name() + ", record " + std::to_string(record) + " (" +
             numberText(value) + " does not fit in tenths, -3276.8 .. 3276.7)");
    return tenths;
}

// Whether a number field holds a count: a whole number of 1 or more.
bool isCount(double value) {
    return value >= 1 && value <= 1e9 && value == std::floor(value);
}

// A removal or keep record after its first field (record_removal.h).
void readRemoval(TextFile& saved, std::uint64_t line, const std::string& dataFile,
                 SavedRecord& removal) {
    auto unreadable = [&] {
        fail(std::string("Saved removal unreadable: ") + saved.name() + ", record " +
             std::to_string(line));
    };
    auto onItsLine = [&] {
        if (saved.fieldEndedLine() || saved.atEnd()) unreadable();
    };
    onItsLine();
    const double place = saved.readNumberField();
    onItsLine();
    const double ordinal = saved.readNumberField();
    onItsLine();
    const std::string identity = saved.readTextField();
    onItsLine();
    const std::string label = saved.readTextField();
    onItsLine();
    const std::string bytes = saved.readTextField();
    if (saved.lastQuoteOpen() || !isCount(place) || !isCount(ordinal)) unreadable();
    if (!percentDecoded(bytes, removal.removedBytes)) unreadable();
    saved.skipRestOfLine();
    removal.label = toUpper(label);
    removal.ordinal = static_cast<int>(ordinal);
    removal.place = static_cast<int>(place);
    removal.otherDataFile = identity != dataFile;
}

// A saved line or plane after its first field, `label` (savedPlaneMark for a plane).
void readFit(TextFile& saved, std::uint64_t line, const std::string& dataFile, std::string label,
             SavedRecord& fit) {
    const bool plane = fit.kind == SavedRecord::Kind::plane;
    // Every field but the last must have one behind it on its line: a record cut short
    // would otherwise take its fields from the next record.
    auto unreadable = [&] {
        fail(std::string("Saved fit unreadable: ") + saved.name() + ", record " +
             std::to_string(line) + " (neither a saved line nor a saved plane)");
    };
    auto onItsLine = [&] {
        if (saved.fieldEndedLine() || saved.atEnd()) unreadable();
    };
    onItsLine();
    double declination = saved.readNumberField();
    onItsLine();
    double inclination = saved.readNumberField();
    onItsLine();
    double mad = saved.readNumberField();
    onItsLine();
    std::string steps = saved.readTextField();
    double points = 0;
    if (plane) {
        onItsLine();
        const double ordinal = saved.readNumberField();
        onItsLine();
        const std::string identity = saved.readTextField();
        onItsLine();
        label = saved.readTextField();
        onItsLine();
        points = saved.readNumberField();
        // The number of points of a plane is a count, never the text of another field.
        if (!isCount(points)) unreadable();
        if (!saved.fieldEndedLine()) saved.skipRestOfLine();
        if (!identity.empty() && isCount(ordinal)) {
            fit.ordinal = static_cast<int>(ordinal);
            fit.otherDataFile = identity != dataFile;
        }
    } else if (!saved.fieldEndedLine()) {
        // A record of this version goes on: the sample's ordinal and the data file's identity.
        const double ordinal = saved.readNumberField();
        const bool identityOnItsLine = !saved.fieldEndedLine();
        std::string identity = identityOnItsLine ? saved.readTextField() : std::string();
        saved.skipRestOfLine();
        if (identityOnItsLine && !identity.empty() && isCount(ordinal)) {
            fit.ordinal = static_cast<int>(ordinal);
            fit.otherDataFile = identity != dataFile;
        }
    }
    std::string& lines = fit.directionRecord;
    lines = plane ? "\"PLA\" " : "\"DIR\" ";
    lines += trimmedNumberText(recordTenths(declination, saved, line));
    lines += ',';
    lines += trimmedNumberText(recordTenths(inclination, saved, line));
    lines += numberText(recordTenths(mad, saved, line));
    lines += ' ';
    if (plane) lines += trimmedNumberText(points) + " ";
    lines += '"';
    lines += steps;
    lines += '"';
    lines += "\r\n";
    fit.label = toUpper(label);
}

// The fields of one record as they stand in a run of buffered bytes, taken by the rules of
// TextFile's field readers for the shapes that the save command writes: quoted texts without a
// line end or zero byte in them, number fields of digits, blanks and commas between them. Any
// other byte where a decision depends on it, or the end of the bytes, and the scan gives up:
// what follows the bytes is not known here.
class FieldScan {
  public:
    explicit FieldScan(std::string_view bytes) : bytes_(bytes) {}

    // Whether the last field ended its line (TextFile::fieldEndedLine).
    bool endedLine() const { return endedLine_; }
    // The bytes taken so far, the last line end included.
    std::size_t taken() const { return at_; }

    // A quoted text field, its bytes without the quotes.
    bool quoted(std::string_view& text) {
        skipBlanks();
        if (at_ == bytes_.size() || bytes_[at_] != '"') return false;
        const std::size_t from = at_ + 1;
        const std::size_t close = bytes_.find('"', from);
        if (close == std::string_view::npos) return false;
        text = bytes_.substr(from, close - from);
        for (char byte : text)
            if (byte == '\r' || byte == '\n' || byte == 0) return false;
        at_ = close + 1;
        return afterBlankOrQuote();
    }
    // An unquoted number field: the bytes up to a comma, a blank or a CR.
    bool number(std::string_view& text) {
        skipBlanks();
        const std::size_t from = at_;
        while (at_ < bytes_.size() && !endsNumber(bytes_[at_])) ++at_;
        if (at_ == bytes_.size()) return false;
        text = bytes_.substr(from, at_ - from);
        switch (bytes_[at_]) {
            case ',':
                ++at_;
                endedLine_ = false;
                return true;
            case ' ':
                ++at_;
                return afterBlankOrQuote();
            case '\r':
                return lineEnd();
            default:  // an LF or a zero byte, which a number field treats apart
                return false;
        }
    }
    // The rest of the line and its line end (TextFile::skipRestOfLine).
    bool restOfLine() {
        if (endedLine_) return true;
        const std::size_t cr = bytes_.find('\r', at_);
        if (cr == std::string_view::npos) return false;
        at_ = cr;
        return lineEnd();
    }

  private:
    static bool endsNumber(char byte) {
        return byte == ',' || byte == ' ' || byte == '\r' || byte == '\n' || byte == 0;
    }
    void skipBlanks() {
        while (at_ < bytes_.size() && bytes_[at_] == ' ') ++at_;
    }
    // At a CR: it and an LF directly behind it. Whether an LF follows a CR in the last byte is
    // not known here.
    bool lineEnd() {
        if (at_ + 1 >= bytes_.size()) return false;
        ++at_;
        if (bytes_[at_] == '\n') ++at_;
        endedLine_ = true;
        return true;
    }
    // Behind a blank that ended a number or behind a closing quote: the blanks, then a comma or
    // a line end is taken; any other byte starts the next field.
    bool afterBlankOrQuote() {
        skipBlanks();
        if (at_ == bytes_.size()) return false;
        if (bytes_[at_] == '\r') return lineEnd();
        if (bytes_[at_] == ',') ++at_;
        endedLine_ = false;
        return true;
    }

    std::string_view bytes_;
    std::size_t at_ = 0;
    bool endedLine_ = false;
};

// A number text of the shape oneDecimalText writes: an optional "-", digits, a point and one
// digit; its value in tenths, which must fit in -32768 .. 32767 as a merged value must.
bool tenthsText(std::string_view text, int& tenths) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    if (text.size() < 3 || text[text.size() - 2] != '.') return false;
    int value = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (k == text.size() - 2) continue;
        if (text[k] < '0' || text[k] > '9' || value > 32768) return false;
        value = value * 10 + (text[k] - '0');
    }
    if (value > (negative ? 32768 : 32767)) return false;
    tenths = negative ? -value : value;
    return true;
}

// Digits only, at most `most` of them: their value.
bool digitsText(std::string_view text, std::size_t most, int& value) {
    if (text.empty() || text.size() > most) return false;
    value = 0;
    for (char byte : text) {
        if (byte < '0' || byte > '9') return false;
        value = value * 10 + (byte - '0');
    }
    return true;
}

// The decimal digits of a whole number of 1 or more at `out`; returns the end of them.
char* writeDigits(char* out, std::uint64_t value) {
    char digits[20];
    int count = 0;
    for (; value > 0; value /= 10) digits[count++] = static_cast<char>('0' + value % 10);
    while (count > 0) *out++ = digits[--count];
    return out;
}

// The number text of tenths / 10 as trimmedNumberText writes it, the value at single precision:
// no leading zero, no trailing point, "0" for zero, which keeps no "-". Seven digits hold every
// value in tenths of -3276.8 .. 3276.7 and the single nearest to it shows as that value.
char* writeTenths(char* out, int tenths) {
    if (tenths < 0) *out++ = '-';
    const int magnitude = tenths < 0 ? -tenths : tenths;
    if (magnitude == 0) {
        *out++ = '0';
        return out;
    }
    if (magnitude >= 10) out = writeDigits(out, static_cast<std::uint64_t>(magnitude / 10));
    if (magnitude % 10 != 0) {
        *out++ = '.';
        *out++ = static_cast<char>('0' + magnitude % 10);
    }
    return out;
}

// The number text of the double tenths / 10 as numberText writes it: a blank or "-", then its
// 16 significant digits without a leading zero or trailing zeros. The double nearest to t / 10
// lies less than one unit of the 16th digit away from it (its error is at most 2^-53 of it), so
// those digits are the digits of t / 10 itself, or one unit more or less when the error is half
// a unit or more. 10 x - t is exact in one fused multiply-add: x and t / 10 are that close.
char* writeDoubleTenths(char* out, int tenths) {
    *out++ = tenths < 0 ? '-' : ' ';
    const std::uint64_t magnitude = static_cast<std::uint64_t>(tenths < 0 ? -tenths : tenths);
    if (magnitude == 0) {
        *out++ = '0';
        return out;
    }
    int count = 1;  // digits of t: 1 to 5
    std::uint64_t scale = 1'000'000'000'000'000;
    for (std::uint64_t rest = magnitude; rest >= 10; rest /= 10, scale /= 10) ++count;
    // The 16 digits; the value is digits * 10^(count - 17), so count - 1 of them stand before
    // the point.
    std::uint64_t digits = magnitude * scale;
    const double value = static_cast<double>(magnitude) / 10;
    const double tenfoldError = std::fma(value, 10.0, -static_cast<double>(magnitude));
    // Half a unit of the 16th digit, tenfold: 5 * 10^(count - 17).
    constexpr double halfUnits[] = {5e-16, 5e-15, 5e-14, 5e-13, 5e-12};
    const double halfUnit = halfUnits[count - 1];
    if (tenfoldError >= halfUnit)
        ++digits;
    else if (tenfoldError <= -halfUnit)
        --digits;
    char buffer[16];
    for (int k = 15; k >= 0; --k, digits /= 10) buffer[k] = static_cast<char>('0' + digits % 10);
    int last = 15;
    while (last >= count - 1 && buffer[last] == '0') --last;
    out = std::copy(buffer, buffer + count - 1, out);
    if (last >= count - 1) {
        *out++ = '.';
        out = std::copy(buffer + count - 1, buffer + last + 1, out);
    }
    return out;
}

void assignUpper(std::string& text, std::string_view bytes) {
    text.assign(bytes);
    for (char& byte : text)
        if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 32);
}

}  // namespace

double recordTenths(double value, const TextFile& file, std::uint64_t record) {
    return roundedToTenths(value, file, record);
}

float recordTenths(float value, const TextFile& file, std::uint64_t record) {
    return roundedToTenths(value, file, record);
}

void readSavedRecord(TextFile& saved, const std::string& dataFile, SavedRecord& record) {
    const std::uint64_t line = saved.lineEndsRead() + 1;
    record = SavedRecord();
    record.begin = saved.bytesRead();
    std::string label = saved.readTextField();
    if (label == handOverMark) {
        record.kind = SavedRecord::Kind::handOver;
        record.markCount = saved.readNumberField();
        record.markedDataFile = saved.readTextField();
        record.markedStatus = saved.readTextField();
        saved.skipRestOfLine();
    } else if (label == removalMark || label == keepMark) {
        record.kind = label == keepMark ? SavedRecord::Kind::keep : SavedRecord::Kind::removal;
        readRemoval(saved, line, dataFile, record);
    } else {
        record.kind = label == savedPlaneMark ? SavedRecord::Kind::plane : SavedRecord::Kind::line;
        readFit(saved, line, dataFile, std::move(label), record);
    }
    record.end = saved.bytesRead();
}

// The save command writes a line as
//     "LABEL" ####.# ####.# ####.#  "STEPS" ORDINAL "DATA FILE"  CR LF
// (without the last two fields before this version) and a plane as
//     "*PLANE" ####.# ####.# ####.#  "STEPS" ORDINAL "DATA FILE" "LABEL" POINTS  CR LF
// where ####.# is a number of one decimal (oneDecimalText). Such a record is read here as the
// field readers read it, its fields taken straight from the buffer; any byte the scan does not
// settle, a number in another form or of a value the field readers would refuse, and the record
// is left to them.
bool readSavedFitAsWritten(TextFile& saved, const std::string& dataFile, SavedRecord& record) {
    FieldScan scan(saved.bufferedBytes());
    std::string_view label;
    if (!scan.quoted(label) || scan.endedLine()) return false;
    if (label == std::string_view(handOverMark) || label == removalMark || label == keepMark)
        return false;
    const bool plane = label == savedPlaneMark;
    int tenths[3];
    for (int& value : tenths) {
        std::string_view text;
        if (!scan.number(text) || scan.endedLine() || !tenthsText(text, value)) return false;
    }
    std::string_view steps, identity;
    int ordinal = 0, points = 0;
    if (!scan.quoted(steps)) return false;
    if (plane) {
        std::string_view text;
        if (scan.endedLine() || !scan.number(text) || !digitsText(text, 9, ordinal)) return false;
        if (scan.endedLine() || !scan.quoted(identity)) return false;
        if (scan.endedLine() || !scan.quoted(label)) return false;
        if (scan.endedLine() || !scan.number(text) || !digitsText(text, 6, points) || points < 1)
            return false;
    } else if (!scan.endedLine()) {
        std::string_view text;
        if (!scan.number(text) || !digitsText(text, 9, ordinal)) return false;
        if (!scan.endedLine() && !scan.quoted(identity)) return false;
    }
    if (!scan.restOfLine()) return false;

    record.kind = plane ? SavedRecord::Kind::plane : SavedRecord::Kind::line;
    assignUpper(record.label, label);
    // A record without both the ordinal and the data file names any sample of the label.
    const bool named = !identity.empty() && ordinal >= 1;
    record.ordinal = named ? ordinal : 0;
    record.otherDataFile = named && identity != dataFile;
    record.place = 0;
    record.removedBytes.clear();
    record.markCount = 0;
    record.markedDataFile.clear();
    record.markedStatus.clear();
    // The record up to its steps: at most 6 + 7 + 1 + 7 + 18 + 1 + 6 + 2 bytes.
    char head[64];
    char* out = std::copy_n(plane ? "\"PLA\" " : "\"DIR\" ", 6, head);
    out = writeTenths(out, tenths[0]);
    *out++ = ',';
    out = writeTenths(out, tenths[1]);
    out = writeDoubleTenths(out, tenths[2]);
    *out++ = ' ';
    if (plane) {
        out = writeDigits(out, static_cast<std::uint64_t>(points));
        *out++ = ' ';
    }
    *out++ = '"';
    std::string& lines = record.directionRecord;
    lines.assign(head, out);
    lines += steps;
    lines += "\"\r\n";
    record.begin = saved.bytesRead();
    record.end = record.begin + scan.taken();
    saved.skipScannedLine(scan.taken());
    return true;
}

}  // namespace torvelim
