// PaleoMac .pmd specimen files: a comment line; a header line with the specimen's name and
// "a=" (the azimuth of its x axis), "b=" (the second orientation angle), "s=" and "d=" (the
// bedding's strike and dip), "v=" (the volume, in m3, written "1.0E-05m3"), perhaps a date;
// the column titles (STEP Xc Yc Zc MAG Dg Ig Ds Is a95); then one step a line: the step in
// the first five columns, then the moment's components in the specimen's axes (Am2), the
// magnetisation (A/m), the declination and inclination in geographic coordinates and after the
// bedding correction, and the a95.
//
// The file stores the directions in each frame as PaleoMac computed them from the header's
// orientation and bedding; the import takes them as they are (the specimen frame from the
// components) and checks the header's angles for their ranges.
#include <cmath>

#include "base/failure.h"
#include "datafile/magnetometer_formats.h"
#include "datafile/magnetometer_text.h"
#include "datafile/number_text.h"
#include "datafile/records.h"
#include "paleo/directions.h"

namespace torvelim {

namespace {

struct PmdHeader {
    std::string name;
    double volume = 0;  // cm3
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
    for (const auto& angle : angles) {
        const double value =
            numberField(headerValue(text, angle.key, file, at), file, at, angle.key);
        requireRange(value, angle.low, angle.high, file, at, angle.key);
    }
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

ImportedStep pmdStep(const TextLine& line, const std::string& file, ImportFrame frame) {
    const int at = line.number;
    const std::string_view step = trimmed(columns(line.text, 0, 5));
    if (step.empty()) refuseLine(file, at, "no step in columns 1-5");
    const std::vector<std::string_view> words = wordsOf(columns(line.text, 5, line.text.size()));
    if (words.size() < 9)
        refuseLine(
            file, at,
            "the line has " + std::to_string(words.size()) + " of the 9 numbers behind its step");
    const char* const names[] = {"Xc", "Yc", "Zc", "MAG", "Dg", "Ig", "Ds", "Is", "a95"};
    double values[9];
    for (int i = 0; i < 9; ++i) values[i] = numberField(words[i], file, at, names[i]);
    for (int i : {4, 6}) requireRange(values[i], 0, 360, file, at, names[i]);
    for (int i : {5, 7}) requireRange(values[i], -90, 90, file, at, names[i]);
    ImportedStep result;
    result.label = pmdStepLabel(step);
    result.intensity = values[3];
    if (frame == ImportFrame::specimen) {
        Direction d = vectorToDirection(values[0], values[1], values[2]);
        result.declination = d.declination < 0 ? d.declination + 360 : d.declination;
        result.inclination = d.inclination;
    } else {
        const int first = frame == ImportFrame::geographic ? 4 : 6;
        result.declination = values[first];
        result.inclination = values[first + 1];
    }
    return result;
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
            specimen.steps.push_back(pmdStep(lines[i], fileName, frame));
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
