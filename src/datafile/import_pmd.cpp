// PaleoMac .pmd specimen files: a comment line; a header line with the specimen's name and
// "a=" (the azimuth of its x axis), "b=" (how far the x axis rises above the horizontal), "s="
// and "d=" (the bedding's strike and dip), "v=" (the volume, in m3, written "1.0E-05m3"), perhaps a
// date; the column titles (STEP Xc Yc Zc MAG Dg Ig Ds Is a95); then one step a line: the step in
// the first five columns, then the moment's components in the specimen's axes (Am2), the
// magnetisation (A/m), the declination and inclination in geographic coordinates and after the
// bedding correction, and the a95.
//
// The import rotates the components itself, with the header read as the public descriptions of
// the format give it (the MagIC converters' documentation of the .pmd header): the specimen's x
// axis lies at azimuth a and plunges by -b, so that the z axis leans b from the vertical towards
// a (the descriptions that call b the hade of the core agree), and the bedding strikes s
// (right-hand rule) and dips d, towards s + 90. The stored Dg/Ig (and Ds/Is) are then a check:
// where they differ from the rotated components by more than the rounding of the numbers
// involved, the header does not describe the columns (or the convention is not the file's), and
// the import stops rather than write directions of unknown frame.
#include <charconv>
#include <cmath>

#include "base/failure.h"
#include "datafile/magnetometer_formats.h"
#include "datafile/magnetometer_text.h"
#include "datafile/number_text.h"
#include "datafile/records.h"
#include "paleo/directions.h"
#include "paleo/orientation.h"

namespace torvelim {

namespace {

struct PmdHeader {
    std::string name;
    double volume = 0;  // cm3
    SpecimenOrientation orientation;
    // Half a unit in the last digit of a=, b= (together) and of s=, d= (together): how far the
    // written angles may lie from those the stored directions were computed with.
    double orientationRounding = 0, beddingRounding = 0;
};

// The word behind "key=" in the header line.
std::string_view headerValue(std::string_view line, std::string_view key, const std::string& file,
                             int at) {
    const size_t found = line.find(key);
    if (found == std::string_view::npos)
        refuseLine(file, at, "no " + std::string(key) + " in the header line");
    const std::vector<std::string_view> words = wordsOf(line.substr(found + key.size()));
    if (words.empty()) refuseLine(file, at, "no value after " + std::string(key));
    return words.front();
}

PmdHeader readHeader(const TextLine& line, const std::string& file) {
    const std::string_view text = line.text;
    const int at = line.number;
    const size_t a = text.find("a=");
    PmdHeader header;
    header.name = std::string(trimmed(columns(text, 0, a == std::string_view::npos ? 0 : a)));
    if (a == std::string_view::npos || header.name.empty())
        refuseLine(file, at, "not a pmd header line (name, a=, b=, s=, d=, v=)");
    const struct {
        const char* key;
        double low, high;
    } angles[] = {{"a=", 0, 360}, {"b=", 0, 180}, {"s=", 0, 360}, {"d=", 0, 180}};
    double values[4], rounding[4];
    for (int i = 0; i < 4; ++i) {
        const std::string_view field = headerValue(text, angles[i].key, file, at);
        values[i] = numberField(field, file, at, angles[i].key);
        requireRange(values[i], angles[i].low, angles[i].high, file, at, angles[i].key);
        rounding[i] = halfLastDigit(field);
    }
    header.orientation = {values[0], -values[1], values[2] + 90, values[3]};
    header.orientationRounding = rounding[0] + rounding[1];
    // Turning the dip direction by e moves a restored direction by up to 2 e sin(d / 2) <= 2 e.
    header.beddingRounding = 2 * rounding[2] + rounding[3];
    std::string_view volume = headerValue(text, "v=", file, at);
    if (volume.size() > 2 && volume.substr(volume.size() - 2) == "m3") volume.remove_suffix(2);
    const double cubicMetres = numberField(volume, file, at, "v=");
    requireRange(cubicMetres, 0, 1, file, at, "v=");
    header.volume = cubicMetres * 1e6;
    return header;
}

// "NRM", "M020" or "H020" (alternating field, mT), "T300" (degrees), "20mT"; else as written.
std::string pmdStepLabel(std::string_view step) {
    const std::string upper = toUpper(std::string(step));
    if (upper == "NRM") return "NRM";
    double value = 0;
    const auto numberAt = [&](size_t begin, size_t end) {
        const std::string digits = upper.substr(begin, end - begin);
        return !digits.empty() && isNumberText(digits) && parseNumberValue(digits, value);
    };
    if (upper.size() > 1 && (upper[0] == 'M' || upper[0] == 'H') && numberAt(1, upper.size()))
        return alternatingFieldLabel(value);
    if (upper.size() > 1 && upper[0] == 'T' && numberAt(1, upper.size()))
        return thermalLabel(value);
    if (upper.size() > 2 && upper.substr(upper.size() - 2) == "MT" && numberAt(0, upper.size() - 2))
        return alternatingFieldLabel(value);
    return std::string(step);
}

// "10.0", "-16.7": a number for a message, rounded to tenths.
std::string tenths(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    return std::string(text, end.ptr);
}

double degreesBetween(const Vector3& a, const Vector3& b) {
    const double dot = a.x * b.x + a.y * b.y + a.z * b.z;
    const Vector3 c = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    return std::atan2(std::hypot(c.x, c.y, c.z), dot) * 180 / 3.14159265358979323846;
}

// The stored direction (columns `first` and `first` + 1) must be the rotated vector's, within
// the rounding of the components, of the header's angles (`angleRounding`) and of the two
// columns themselves.
void checkStoredDirection(const Vector3& rotated, const std::vector<std::string_view>& words,
                          const double values[], const double rounding[], double angleRounding,
                          int first, const char* const names[], const char* headerFields,
                          const std::string& file, int at) {
    const double length = std::hypot(rotated.x, rotated.y, rotated.z);
    const double componentError = std::hypot(rounding[0], rounding[1], rounding[2]);
    if (componentError >= length) return;  // a vector lost in its rounding has no direction
    const double inclination = values[first + 1];
    const double tolerance =
        std::asin(componentError / length) * 180 / 3.14159265358979323846 + angleRounding +
        rounding[first] * std::cos(inclination * 3.14159265358979323846 / 180) +
        rounding[first + 1] + 1e-9;
    const Vector3 stored = directionToVector(values[first], inclination, 1);
    const double apart = degreesBetween(rotated, stored);
    if (apart <= tolerance) return;
    const Direction d = vectorToDirection(rotated);
    refuseLine(file, at,
               std::string(names[first]) + " " + std::string(words[first]) + " " +
                   names[first + 1] + " " + std::string(words[first + 1]) + " lie " +
                   tenths(apart) + " degrees from Xc Yc Zc rotated with " + headerFields + " (" +
                   tenths(std::fmod(d.declination + 360, 360)) + " " + tenths(d.inclination) + ")");
}

ImportedStep pmdStep(const TextLine& line, const std::string& file, const PmdHeader& header,
                     ImportFrame frame) {
    const int at = line.number;
    const std::string_view step = trimmed(columns(line.text, 0, 5));
    if (step.empty()) refuseLine(file, at, "no step in columns 1-5");
    const std::vector<std::string_view> words = wordsOf(columns(line.text, 5, line.text.size()));
    if (words.size() < 9)
        refuseLine(
            file, at,
            "the line has " + std::to_string(words.size()) + " of the 9 numbers behind its step");
    const char* const names[] = {"Xc", "Yc", "Zc", "MAG", "Dg", "Ig", "Ds", "Is", "a95"};
    double values[9], rounding[9];
    for (int i = 0; i < 9; ++i) {
        values[i] = numberField(words[i], file, at, names[i]);
        rounding[i] = halfLastDigit(words[i]);
    }
    for (int i : {4, 6}) requireRange(values[i], 0, 360, file, at, names[i]);
    for (int i : {5, 7}) requireRange(values[i], -90, 90, file, at, names[i]);
    const Vector3 specimenVector = {values[0], values[1], values[2]};
    if (frame != ImportFrame::specimen) {
        const SpecimenOrientation& o = header.orientation;
        const Vector3 geographic = specimenToGeographic(specimenVector, o.xAzimuth, o.xPlunge);
        checkStoredDirection(geographic, words, values, rounding, header.orientationRounding, 4,
                             names, "a= b=", file, at);
        if (frame == ImportFrame::tilt)
            checkStoredDirection(tiltCorrected(geographic, o.dipDirection, o.dip), words, values,
                                 rounding, header.orientationRounding + header.beddingRounding, 6,
                                 names, "a= b= s= d=", file, at);
    }
    return stepInFrame(pmdStepLabel(step), specimenVector, values[3], header.orientation, frame);
}

}  // namespace

ImportedSpecimen readPmdSpecimen(std::string_view bytes, const std::string& fileName,
                                 ImportFrame frame) {
    const std::vector<TextLine> lines = linesOf(bytes);
    if (lines.size() < 3)
        refuseLine(fileName, static_cast<int>(lines.size()) + 1,
                   "the file ends before its column titles (line 3)");
    const PmdHeader header = readHeader(lines[1], fileName);
    if (toUpper(std::string(trimmed(lines[2].text))).rfind("STEP", 0) != 0)
        refuseLine(fileName, 3, "not the column titles of a pmd file (STEP Xc Yc Zc ...)");
    ImportedSpecimen specimen;
    specimen.blockName = "1";
    specimen.sampleName = header.name;
    specimen.volume = header.volume;
    specimen.source = placeOf(fileName, 2);
    for (size_t i = 3; i < lines.size(); ++i)
        if (!trimmed(lines[i].text).empty())
            specimen.steps.push_back(pmdStep(lines[i], fileName, header, frame));
    return specimen;
}

ImportedCollection readPmdFiles(FileSystem& files, const std::vector<std::string>& inputs,
                                ImportFrame frame) {
    ImportedCollection collection;
    collection.comment = "pmd";
    ImportedSite site;
    site.number = 1;
    for (const std::string& input : inputs)
        site.specimens.push_back(readPmdSpecimen(fileBytes(files, input), input, frame));
    collection.sites.push_back(std::move(site));
    return collection;
}

}  // namespace torvelim
