// torvelim --list DATAFILE: the sample catalogue as tab-separated text, one line per entry,
// made by the same catalogue pass as the interactive run. It only reads: no lock is taken and
// no scratch file is created. The site number is written as the analysis screen and the merge
// write it, in double precision.
#include <bit>
#include <charconv>
#include <cstdint>
#include <ostream>
#include <string>

#include "app/commands.h"
#include "base/failure.h"
#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "datafile/number_text.h"

namespace torvelim {

int listCommand(const std::string& dataFileName, std::ostream& out, RecordReading reading) {
    FileSystem& files = systemFileSystem();
    const char* const header = "index\tlabel\trecord\tsite\n";
    // A file without samples is listed as its header before the line that says so.
    if (reading == RecordReading::checked && linesEndInLineFeedAlone(files, dataFileName)) {
        out << header << std::flush;
        failForNoSamples(files, dataFileName);
    }
    // The whole pass first, entries only counted, so that a file the pass refuses lists
    // nothing; then the entries are written as a second pass finds them, so that a file of any
    // size is listed in little memory.
    const int sampleCount = countCatalogueEntries(files, dataFileName, reading);
    out << header << std::flush;
    if (sampleCount == 0) failForNoSamples(files, dataFileName);
    std::string lines;
    int index = 0;
    double lastSite = 0;
    std::string lastSiteText = trimLeadingBlanks(numberText(lastSite));
    auto writeLines = [&] {
        out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
        lines.clear();
    };
    CataloguePieces afterChecking;
    afterChecking.stepsChecked = reading == RecordReading::checked;
    streamCatalogue(
        files, dataFileName, reading,
        [&](const SampleEntry& entry) {
            // Neighbouring samples nearly always share their site.
            if (std::bit_cast<std::uint64_t>(entry.siteNumber) !=
                std::bit_cast<std::uint64_t>(lastSite)) {
                lastSite = entry.siteNumber;
                lastSiteText = trimLeadingBlanks(numberText(lastSite));
            }
            char number[24];
            lines.append(number, std::to_chars(number, number + sizeof number, ++index).ptr);
            lines += '\t';
            lines += entry.label;
            lines += '\t';
            lines.append(number,
                         std::to_chars(number, number + sizeof number, entry.recordNumber).ptr);
            lines += '\t';
            lines += lastSiteText;
            lines += '\n';
            if (lines.size() >= 1 << 16) writeLines();
        },
        afterChecking);
    writeLines();
    out.flush();
    return exitSuccess;
}

}  // namespace torvelim
