// The CIT format of 2G cryogenic magnetometers. A .sam file describes one site: an optional
// first line "CIT", a comment line, a line with the site's latitude (degrees north), longitude
// (degrees east) and magnetic declination, then one line per specimen whose first word names
// the specimen's file, in the .sam file's folder.
//
// A specimen file has a line with its locality, name and a comment; a line whose last five
// numbers are the core plate's strike and dip, the bedding's strike and dip and the volume
// (cm3); then one step a line, in columns (0-based, end excluded): the treatment 0-2 ("NRM",
// "AF", "TT" or another code) and its level 2-6 (AF in millitesla, TT in degrees C, as the
// format's public description gives the demagnetisation level and its MagIC converters read it),
// the geographic and bedding-corrected directions 6-30 (not used), the magnetisation 30-39
// (emu/cm3), an error angle 39-46, and the declination and inclination in the core's own axes 46-51
// and 51-58.
//
// The orientation (as converters of the format document it): the specimen's x axis lies at the
// core plate's strike + declination - 90 and plunges by minus the plate's dip; the bedding dips
// towards its strike + declination + 90.
#include <cerrno>
#include <cmath>

#include "base/failure.h"
#include "datafile/file_system.h"
#include "datafile/magnetometer_formats.h"
#include "datafile/magnetometer_text.h"
#include "datafile/number_text.h"
#include "datafile/records.h"
#include "datafile/scratch_file.h"
#include "paleo/directions.h"

namespace torvelim {

namespace {

constexpr size_t citStepLength = 58;  // through the core inclination

struct SamSite {
    double latitude = 0, longitude = 0, declination = 0;
    std::vector<std::pair<std::string, int>> specimens;  // file name, line of the .sam
};

SamSite readSam(std::string_view bytes, const std::string& samName) {
    const std::vector<TextLine> lines = linesOf(bytes);
    size_t next = 0;
    if (!lines.empty()) {
        const std::string format = toUpper(std::string(trimmed(lines[0].text)));
        if (format == "CIT") {
            next = 1;
        } else if (format == "2G" || format == "APP" || format == "JRA") {
            refuseLine(samName, 1,
                       "the specimen files are in the " + format +
                           " format; only CIT specimen files are read");
        }
    }
    ++next;  // the comment line
    if (next >= lines.size())
        refuseLine(samName, static_cast<int>(lines.size()) + 1,
                   "the file ends before its latitude, longitude and declination");
    const TextLine& place = lines[next];
    const std::vector<std::string_view> words = wordsOf(place.text);
    if (words.size() < 3)
        refuseLine(samName, place.number,
                   "the line has " + std::to_string(words.size()) +
                       " of the 3 numbers latitude, longitude and declination");
    SamSite site;
    site.latitude = numberField(words[0], samName, place.number, "latitude");
    site.longitude = numberField(words[1], samName, place.number, "longitude");
    site.declination = numberField(words[2], samName, place.number, "declination");
    requireRange(site.latitude, -90, 90, samName, place.number, "latitude");
    requireRange(site.longitude, -360, 360, samName, place.number, "longitude");
    requireRange(site.declination, -360, 360, samName, place.number, "declination");
    for (size_t i = next + 1; i < lines.size(); ++i) {
        const std::vector<std::string_view> named = wordsOf(lines[i].text);
        if (!named.empty()) site.specimens.emplace_back(std::string(named[0]), lines[i].number);
    }
    if (site.specimens.empty())
        refuseLine(samName, static_cast<int>(lines.size()), "no specimen files named");
    return site;
}

// "NRM", "AF  20" (mT), "TT 350" (degrees); any other treatment as written.
std::string citStepLabel(std::string_view treatment, const std::string& file, int line) {
    const std::string type = toUpper(std::string(columns(treatment, 0, 2)));
    const std::string_view level = trimmed(columns(treatment, 2, 6));
    if (toUpper(std::string(trimmed(treatment))).rfind("NRM", 0) == 0) return "NRM";
    if ((type == "AF" || type == "TT") && !level.empty()) {
        const double value = numberField(level, file, line, "treatment level");
        return type == "AF" ? alternatingFieldLabel(value) : thermalLabel(value);
    }
    return std::string(trimmed(treatment));
}

ImportedSpecimen readCitSpecimen(std::string_view bytes, const std::string& file,
                                 const SamSite& site, int siteNumber, const std::string& name,
                                 const std::string& source, ImportFrame frame) {
    const std::vector<TextLine> lines = linesOf(bytes);
    if (lines.size() < 2)
        refuseLine(file, static_cast<int>(lines.size()) + 1,
                   "the file ends before its orientation line");
    const TextLine& head = lines[1];
    const std::vector<std::string_view> words = wordsOf(head.text);
    if (words.size() < 5)
        refuseLine(file, head.number,
                   "the orientation line has " + std::to_string(words.size()) +
                       " of its 5 numbers (core strike and dip, bedding strike and dip, volume)");
    const size_t last = words.size() - 1;
    const double plateStrike = numberField(words[last - 4], file, head.number, "core strike");
    const double plateDip = numberField(words[last - 3], file, head.number, "core dip");
    const double beddingStrike = numberField(words[last - 2], file, head.number, "bedding strike");
    const double beddingDip = numberField(words[last - 1], file, head.number, "bedding dip");
    const double volume = numberField(words[last], file, head.number, "volume");
    requireRange(plateStrike, 0, 360, file, head.number, "core strike");
    requireRange(plateDip, 0, 180, file, head.number, "core dip");
    requireRange(beddingStrike, 0, 360, file, head.number, "bedding strike");
    requireRange(beddingDip, 0, 180, file, head.number, "bedding dip");
    requireRange(volume, 0, 1e6, file, head.number, "volume");
    SpecimenOrientation orientation;
    orientation.xAzimuth = plateStrike + site.declination - 90;
    orientation.xPlunge = -plateDip;
    orientation.dipDirection = beddingStrike + site.declination + 90;
    orientation.dip = beddingDip;

    ImportedSpecimen specimen;
    specimen.blockName = std::to_string(siteNumber);
    specimen.sampleName = name;
    specimen.volume = volume;
    specimen.source = source;
    for (size_t i = 2; i < lines.size(); ++i) {
        const TextLine& line = lines[i];
        if (trimmed(line.text).empty()) continue;
        if (line.text.size() < citStepLength)
            refuseLine(file, line.number,
                       "the line ends at column " + std::to_string(line.text.size()) +
                           ", before its core inclination (columns 52-58)");
        const double magnetisation =
            numberField(columns(line.text, 30, 39), file, line.number, "magnetisation");
        const double declination =
            numberField(columns(line.text, 46, 51), file, line.number, "core declination");
        const double inclination =
            numberField(columns(line.text, 51, 58), file, line.number, "core inclination");
        requireRange(declination, 0, 360, file, line.number, "core declination");
        requireRange(inclination, -90, 90, file, line.number, "core inclination");
        requireRange(magnetisation, 0, 1e30, file, line.number, "magnetisation");
        // emu/cm3 to A/m.
        const double intensity = magnetisation * 1000;
        specimen.steps.push_back(stepInFrame(
            citStepLabel(columns(line.text, 0, 6), file, line.number),
            directionToVector(declination, inclination, 1), intensity, orientation, frame));
    }
    return specimen;
}

}  // namespace

ImportedSite readCitSite(std::string_view samBytes, const std::string& samName,
                         const SpecimenFileBytes& specimenBytes, int siteNumber,
                         ImportFrame frame) {
    const SamSite sam = readSam(samBytes, samName);
    ImportedSite site;
    site.number = siteNumber;
    site.latitude = sam.latitude;
    site.longitude = sam.longitude;
    const std::string folder = folderOf(samName);
    for (const auto& [name, line] : sam.specimens) {
        const std::string path = folder.empty() ? name : folder + "/" + name;
        const std::optional<std::string> bytes = specimenBytes(name);
        if (!bytes) refuseLine(samName, line, "no specimen file " + shownText(path));
        site.specimens.push_back(
            readCitSpecimen(*bytes, path, sam, siteNumber, name, placeOf(samName, line), frame));
    }
    return site;
}

ImportedCollection readCitFiles(FileSystem& files, const std::vector<std::string>& inputs,
                                ImportFrame frame) {
    ImportedCollection collection;
    collection.comment = "cit";
    int number = 0;
    for (const std::string& input : inputs) {
        const std::string folder = folderOf(input);
        const auto specimenBytes = [&](const std::string& name) -> std::optional<std::string> {
            const std::string path = folder.empty() ? name : folder + "/" + name;
            FileStatus status;
            if (files.status(path, status) == ENOENT) return std::nullopt;
            return fileBytes(files, path);
        };
        collection.sites.push_back(
            readCitSite(fileBytes(files, input), input, specimenBytes, ++number, frame));
    }
    return collection;
}

}  // namespace torvelim
