// torvelim --import FORMAT FILE... --out DATAFILE [--collection NAME] [--frame F] [--force]:
// a new data file from the files of a magnetometer's format (import_formats.h). The collection
// is named by --collection, else by the reader, else by the first input file's name without
// its folder and extension.
#include <ostream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/import_formats.h"
#include "base/failure.h"
#include "datafile/imported_data_file.h"

namespace torvelim {

namespace {

// Parses the arguments in one pass, hands the input files to the chosen format's reader, settles
// the collection's name and writes the data file. The usage checks all come before the reader is
// called, so a mistyped command throws UsageError before any file is read or written. The counts
// are printed only once the write has returned.
const char* const importUsage =
    "--import takes a format, input files, --out DATAFILE, and optionally --collection NAME, "
    "--frame specimen|geographic|tilt and --force";

ImportFrame frameNamed(const std::string& name) {
    if (name == "specimen") return ImportFrame::specimen;
    if (name == "geographic") return ImportFrame::geographic;
    if (name == "tilt") return ImportFrame::tilt;
    throw UsageError("--frame takes specimen, geographic or tilt: " + name);
}

std::string formatNames(const std::vector<ImportFormat>& formats) {
    std::string names;
    for (const ImportFormat& format : formats) {
        if (!names.empty()) names += ", ";
        names += format.name;
    }
    return names;
}

// The name of a file without its folder and its last extension: "data/BG01.sam" gives "BG01".
std::string baseName(const std::string& path) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is kept.
    std::string name = path.substr(path.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    // A dot in first place is no extension: ".sam" stays ".sam" instead of becoming empty, while
    // "BG01.a.sam" gives "BG01.a".
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

}  // namespace

int importCommand(const std::vector<std::string>& arguments, std::ostream& out, FileSystem& files,
                  const std::vector<ImportFormat>& formats) {
    if (arguments.empty()) throw UsageError(importUsage);
    const ImportFormat* format = nullptr;
    // format points into the caller's vector, which must stay unchanged until read is called
    // below.
    for (const ImportFormat& known : formats)
        if (known.name == arguments[0]) format = &known;
    if (!format)
        throw UsageError("--import reads the formats " + formatNames(formats) + ", not " +
                         arguments[0]);
    std::vector<std::string> inputs;
    std::string outName, collectionName;
    ImportFrame frame = ImportFrame::geographic;
    bool force = false;
    for (size_t at = 1; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        const bool hasValue = at + 1 < arguments.size();
        if (argument == "--out" || argument == "--collection" || argument == "--frame") {
            if (!hasValue) throw UsageError(argument + " needs a value");
            // Stepping at here consumes the value, so the loop does not take it for an input file.
            // A repeated option replaces the earlier value.
            const std::string& value = arguments[++at];
            if (argument == "--out")
                outName = value;
            else if (argument == "--collection")
                collectionName = value;
            else
                frame = frameNamed(value);
        } else if (argument == "--force") {
            force = true;
        } else if (argument.size() > 1 && argument[0] == '-' && argument[1] == '-') {
            throw UsageError("unknown option of --import: " + argument);
        } else {
            // Only two leading dashes mark an option, so "-x.sam" is an input file. The order is
            // kept, as the first input may name the collection.
            inputs.push_back(argument);
        }
    }
    // An empty --out value counts as a missing one. Past this check inputs.front() is valid.
    if (inputs.empty() || outName.empty()) throw UsageError(importUsage);

    ImportedCollection collection = format->read(files, inputs, frame);
    // An empty --collection value acts as if the option were absent.
    if (!collectionName.empty())
        collection.name = collectionName;
    else if (collection.name.empty())
        collection.name = baseName(inputs.front());
    writeImportedDataFile(files, collection, outName, force);

    // Steps are summed over the specimens of all sites: two specimens with 8 and 12 steps print "2
    // specimens, 20 steps".
    size_t specimens = 0, steps = 0;
    for (const ImportedSite& site : collection.sites)
        for (const ImportedSpecimen& specimen : site.specimens) {
            ++specimens;
            steps += specimen.steps.size();
        }
    out << specimens << " specimens, " << steps << " steps: " << outName << "\n";
    return exitSuccess;
}

}  // namespace torvelim
