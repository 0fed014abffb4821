/*
 * Cuts magnetometer text into numbered lines and fields, reads the fields as numbers, and turns a
 * measured vector into a step in the frame asked for. The splitting functions return views into
 * the bytes they are given, so the string from fileBytes has to outlive the lines, columns and
 * words taken from it. A number that can't be read or lies out of range goes through refuseLine,
 * which needs the file name and line number handed down with each field.
 */
#include "datafile/magnetometer_text.h"

#include <charconv>
#include <cmath>

#include "base/failure.h"
#include "datafile/number_text.h"
#include "datafile/records.h"
#include "datafile/text_file.h"
#include "paleo/orientation.h"

namespace torvelim {

std::vector<TextLine> linesOf(std::string_view bytes) {
    std::vector<TextLine> lines;
    size_t start = 0;
    int number = 0;
    while (start < bytes.size()) {
        // Either character ends a line, so files with LF, CR LF or CR alone all split. Empty lines
        // are kept, which keeps the numbers true to the file.
        const size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back({bytes.substr(start), ++number});
            break;
        }
        lines.push_back({bytes.substr(start, end - start), ++number});
        start = end + 1;
        // Takes CR LF as one line end; otherwise an empty line would follow each line and the
        // numbers would double.
        if (bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
    }
    return lines;
}

std::string fileBytes(FileSystem& files, const std::string& name) {
    TextFile in = TextFile::openInput(files, name);
    std::string bytes = in.readRemainingBytes();
    in.close();
    return bytes;
}

std::string placeOf(const std::string& file, int line) {
    return file + ", line " + std::to_string(line);
}

void refuseLine(const std::string& file, int line, const std::string& what) {
    fail("Import refused: " + placeOf(file, line) + ": " + what);
}

// Counts from 0 and leaves out end. A short line gives what it has: columns 4 to 10 of "ABCDEF"
// are "EF". end must not be below begin, or the unsigned length wraps.
std::string_view columns(std::string_view line, size_t begin, size_t end) {
    if (begin >= line.size()) return {};
    return line.substr(begin, std::min(end, line.size()) - begin);
}

std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

double numberField(std::string_view field, const std::string& file, int line, const char* name) {
    std::string_view text = trimmed(field);
    // from_chars takes a leading minus but no plus.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Comparing end refuses a number with something after it, such as "12x", and isfinite refuses
    // the "inf" and "nan" that from_chars accepts.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value))
        refuseLine(
            file, line,
            std::string(name) + " is not a number: \"" + shownText(std::string(field)) + "\"");
    return value;
}

void requireRange(double value, double low, double high, const std::string& file, int line,
                  const char* name) {
    // Written as a negation so that a NaN, which fails both comparisons, is refused too. Both
    // bounds are allowed.
    if (!(value >= low && value <= high))
        refuseLine(file, line,
                   std::string(name) + " " + trimmedNumberText(value) + " outside " +
                       trimmedNumberText(low) + " .. " + trimmedNumberText(high));
}

std::vector<std::string_view> wordsOf(std::string_view line) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (true) {
        // A run of blanks separates only once, so no word is empty and a missing value moves the
        // later words forward.
        at = line.find_first_not_of(" \t", at);
        if (at == std::string_view::npos) break;
        size_t end = line.find_first_of(" \t", at);
        if (end == std::string_view::npos) end = line.size();
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

double halfLastDigit(std::string_view field) {
    field = trimmed(field);
    const size_t exponentAt = field.find_first_of("EeDd");
    int exponent = 0;
    if (exponentAt != std::string_view::npos) {
        double value = 0;
        // An exponent that can't be read counts as 0; the limit also keeps the cast to int within
        // range.
        if (parseNumberValue(field.substr(exponentAt + 1), value) && std::abs(value) < 400)
            exponent = static_cast<int>(value);
        field = field.substr(0, exponentAt);
    }
    const size_t point = field.find('.');
    const int decimals =
        point == std::string_view::npos ? 0 : static_cast<int>(field.size() - point - 1);
    // "1.25" has two decimals and gives 0.005; "1.25E-3" gives 0.5 * 10^(-3 - 2) = 0.000005.
    return 0.5 * std::pow(10.0, exponent - decimals);
}

std::string alternatingFieldLabel(double millitesla) {
    return trimmedNumberText(millitesla) + "MT";
}

std::string thermalLabel(double celsius) {
    return trimmedNumberText(celsius) + "C";
}

ImportedStep stepInFrame(std::string label, const Vector3& specimenVector, double intensity,
                         const SpecimenOrientation& orientation, ImportFrame frame) {
    Vector3 v = specimenVector;
    if (frame != ImportFrame::specimen) {
        // Tilt correction needs this rotation first, since the bedding's dip direction is given in
        // geographic coordinates.
        v = specimenToGeographic(v, orientation.xAzimuth, orientation.xPlunge);
        if (frame == ImportFrame::tilt)
            v = tiltCorrected(v, orientation.dipDirection, orientation.dip);
    }
    ImportedStep step;
    step.label = std::move(label);
    const double horizontal = std::hypot(v.x, v.y);
    step.declination = std::atan2(v.y, v.x) * 180 / 3.14159265358979323846;
    // atan2 gives -180 to 180: a vector along negative y comes out as -90 and is stored as 270.
    if (step.declination < 0) step.declination += 360;
    step.inclination = std::atan2(v.z, horizontal) * 180 / 3.14159265358979323846;
    // Taken as given and not from the vector's length, so only the direction of specimenVector
    // matters.
    step.intensity = intensity;
    return step;
}

}  // namespace torvelim
