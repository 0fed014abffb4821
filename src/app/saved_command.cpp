// torvelim --saved DATAFILE: every direction ("DIR") and plane ("PLA") record of the data file as
// one JSON object a line, in file order, each with the label of the sample record before it. A
// record whose fields cannot be read is reported with its record number and what is wrong, and
// the listing goes on. It only reads: no lock is taken and no scratch file is created.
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
#include "datafile/stored_interpretation.h"
#include "datafile/text_file.h"

namespace torvelim {

namespace {

std::string stepsArray(const std::string& steps) {
    std::string array = "[";
    for (const std::string& label : stepLabelsOf(steps)) {
        if (array.size() > 1) array += ',';
        array += jsonString(label);
    }
    return array + "]";
}

// The JSON line of one DIR (plane false) or PLA record; the fields stand after the keyword.
std::string savedLine(TextFile& in, const std::optional<std::string>& sample, bool plane,
                      std::uint64_t record) {
    const StoredInterpretationReading reading = readStoredInterpretation(in, plane);
    const std::string sampleText = sample ? jsonString(*sample) : "null";
    if (!reading.interpretation)
        return "{\"sample\":" + sampleText + ",\"record\":" + std::to_string(record) +
               ",\"error\":" + jsonString(reading.error) + "}";
    const StoredInterpretation& fit = *reading.interpretation;
    std::string line = "{\"sample\":" + sampleText + ",\"kind\":\"" + (plane ? "plane" : "line") +
                       "\",\"dec\":" + jsonNumber(fit.declination) +
                       ",\"inc\":" + jsonNumber(fit.inclination) +
                       ",\"mad\":" + jsonNumber(fit.mad);
    if (plane) line += ",\"n\":" + jsonNumber(fit.points);
    return line + ",\"steps\":" + stepsArray(fit.steps) + "}";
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
                    sample = sampleLabelUnderBlock(collectionName, blockName,
                                                   readSampleRecord(in).sampleName);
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
