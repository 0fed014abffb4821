#include "datafile/imported_data_file.h"

#include <cerrno>
#include <cmath>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "base/failure.h"
#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "datafile/number_text.h"
#include "datafile/records.h"
#include "datafile/scratch_file.h"
#include "datafile/text_file.h"

namespace torvelim {

namespace {

[[noreturn]] void refuse(const std::string& source, const std::string& what) {
    fail("Import refused: " + source + ": " + what);
}

// A text the records hold in quotes: it must read back the same, so no quote, no control byte.
bool isQuotableText(std::string_view text) {
    for (const char byte : text) {
        const auto value = static_cast<unsigned char>(byte);
        if (byte == '"' || value < 32 || value == 127) return false;
    }
    return true;
}

void requireName(const std::string& source, const char* what, const std::string& name) {
    if (name.empty()) refuse(source, std::string("empty ") + what);
    if (!isQuotableText(name))
        refuse(source,
               std::string(what) + " " + shownText(name) + " holds a quote or a control byte");
}

// A number text of single precision; the value must be finite and fit.
std::string singleText(const std::string& source, const char* what, double value) {
    if (!std::isfinite(value)) refuse(source, std::string(what) + " is not a finite number");
    if (!fitsSinglePrecision(value))
        refuse(source,
               std::string(what) + " " + numberText(value) + " does not fit single precision");
    return trimmedNumberText(value);
}

// A step label as the step record holds it: bare where it reads back the same (an unquoted
// text runs to its comma), else quoted.
std::string labelField(const std::string& source, const std::string& label) {
    requireName(source, "step label", label);
    if (label.find_first_of(" ,\t") == std::string::npos) return label;
    return "\"" + label + "\"";
}

// A signed angle as degree text, minutes and seconds: "-23,30,14.4" (seconds to hundredths).
std::string degreesMinutesSeconds(double angle) {
    const double hundredths = std::round(std::fabs(angle) * 360000.0);
    const double wholeDegrees = std::floor(hundredths / 360000.0);
    const double rest = hundredths - wholeDegrees * 360000.0;
    const double minutes = std::floor(rest / 6000.0);
    const double seconds = (rest - minutes * 6000.0) / 100.0;
    return std::string(angle < 0 ? "-" : "") + trimmedNumberText(wholeDegrees) + "," +
           trimmedNumberText(minutes) + "," + trimmedNumberText(seconds);
}

std::string siteRecord(const ImportedSite& site, const std::string& source) {
    if (site.number < 0) refuse(source, "site number " + std::to_string(site.number) + " below 0");
    const double latitude = site.latitude.value_or(0);
    const double longitude = site.longitude.value_or(0);
    if (!(latitude >= -90 && latitude <= 90))
        refuse(source, "site latitude " + numberText(latitude) + " outside -90 .. 90");
    if (!(longitude >= -360 && longitude <= 360))
        refuse(source, "site longitude " + numberText(longitude) + " outside -360 .. 360");
    return "\"SIT\"" + numberText(static_cast<double>(site.number)) + " 0,0,0 " +
           degreesMinutesSeconds(latitude) + " " + degreesMinutesSeconds(longitude) + " 0,0\r\n";
}

void appendSpecimen(std::string& bytes, const ImportedSpecimen& specimen) {
    const std::string& source = specimen.source;
    bytes += "\"AMO\" \"" + specimen.sampleName + "\"" + numberText(0.0) + " " +
             singleText(source, "volume", specimen.volume) + " \"\" \"\",0,0 \"\",0,0\r\n";
    for (const ImportedStep& step : specimen.steps) {
        if (!(step.inclination >= -90 && step.inclination <= 90))
            refuse(source, "inclination " + numberText(step.inclination) + " outside -90 .. 90");
        double declination = std::fmod(step.declination, 360.0);
        if (declination < 0) declination += 360;
        bytes += "\"LAV\" " + labelField(source, step.label) + ", " +
                 singleText(source, "declination", declination) + ", " +
                 singleText(source, "inclination", step.inclination) + ", " +
                 singleText(source, "intensity", step.intensity) + "\r\n";
    }
    bytes += "\"FIM\" 0\r\n";
}

std::string withReason(const std::string& what, const std::string& name, FileError error) {
    return what + ": " + name + " (" + describeFileError(error) + ")";
}

size_t specimenCount(const ImportedCollection& collection) {
    size_t count = 0;
    for (const ImportedSite& site : collection.sites) count += site.specimens.size();
    return count;
}

}  // namespace

std::string importedDataFileBytes(const ImportedCollection& collection) {
    const std::string where = "collection " + shownText(collection.name);
    requireName(where, "collection name", collection.name);
    if (!isQuotableText(collection.comment))
        refuse(where, "the comment holds a quote or a control byte");
    std::string bytes = "\"COL\" \"" + collection.name + "\" 1 \"" + collection.comment + "\"\r\n";
    // The first source of every label (upper-cased), for the line that names both.
    std::unordered_map<std::string, const std::string*> sourceOfLabel;
    sourceOfLabel.reserve(specimenCount(collection));
    for (const ImportedSite& site : collection.sites) {
        const std::string& siteSource =
            site.specimens.empty() ? where : site.specimens.front().source;
        bytes += siteRecord(site, siteSource);
        std::optional<std::string> blockName;
        std::string blockText;
        for (const ImportedSpecimen& specimen : site.specimens) {
            requireName(specimen.source, "sample name", specimen.sampleName);
            if (!blockName || *blockName != specimen.blockName) {
                requireName(specimen.source, "block name", specimen.blockName);
                if (!isNumberText(specimen.blockName) ||
                    !blockNumberText(specimen.blockName, blockText))
                    refuse(specimen.source,
                           "block name " + shownText(specimen.blockName) + " is not a number");
                blockName = specimen.blockName;
                bytes += "\"BLO\" \"" + specimen.blockName + "\" 0 0,00 0 0,0 0 \r\n";
            }
            const std::string label =
                toUpper(sampleLabel(collection.name, blockText, specimen.sampleName));
            const auto [found, added] = sourceOfLabel.emplace(label, &specimen.source);
            if (!added)
                refuse(specimen.source, "specimen " + shownText(specimen.sampleName) +
                                            " is there twice (label " + shownText(label) +
                                            ", first at " + *found->second + ")");
            appendSpecimen(bytes, specimen);
        }
    }
    return bytes;
}

void writeImportedDataFile(FileSystem& files, const ImportedCollection& collection,
                           const std::string& outName, bool replaceExisting) {
    const std::string bytes = importedDataFileBytes(collection);
    if (isScratchFileName(outName.substr(outName.find_last_of('/') + 1)))
        fail("Import refused: " + outName + " is the name of a file of the program's own");
    FileStatus existing;
    const FileError missing = files.status(outName, existing);
    if (!missing && !replaceExisting)
        fail("Import refused: " + outName + " exists (--force replaces it)");
    if (missing && missing != ENOENT) fail(withReason("File status failed", outName, missing));

    ScratchFile scratch(files, folderOf(outName));
    TextFile& out = scratch.text();
    out.writeText(bytes);
    out.flushToDisk();
    out.close();
    // Read back as every run reads it before anything is renamed.
    const SampleCatalogue catalogue = buildCatalogue(files, scratch.name());
    if (static_cast<size_t>(catalogue.sampleCount()) != specimenCount(collection) ||
        catalogue.repeatedLabels != 0)
        fail("Import refused: " + outName + " would not list every specimen once");
    // Without --force the rename itself refuses a name that exists, so that a file put there
    // since the check above is never replaced.
    const FileError error =
        replaceExisting ? scratch.renameTo(outName) : scratch.renameToNew(outName);
    if (error == EEXIST && !replaceExisting)
        fail("Import refused: " + outName + " exists (--force replaces it)");
    if (error) fail(withReason("File rename failed", scratch.name() + " to " + outName, error));
    // From here the new data file is complete under its name. As after the merge's rename, a
    // failing flush of the folder is a failure, and the line says what is on disk: should the
    // machine stop before the folder reaches the disk, the rename may be undone.
    if (FileError flush = files.syncFolderOf(outName))
        fail(withReason("Disk flush failed", "folder of " + outName, flush) + "; " + outName +
             " is written and complete, but its folder entry may not be on disk yet");
}

}  // namespace torvelim
