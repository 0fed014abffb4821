// torvelim --list DATAFILE: the sample catalogue as tab-separated text, one line per entry,
// made by the same catalogue pass as the interactive run. It only reads: no lock is taken and
// no scratch file is created. The site number is written as the analysis screen and the merge
// write it, in double precision.
#include <bit>
#include <charconv>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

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
    // The lines are made on the threads that read the file; each run of entries starts its own
    // look-up of the site text, which neighbouring samples nearly always share.
    EntryText text;
    text.format = [](std::span<const SampleEntry> entries, std::uint64_t firstIndex,
                     std::string& lines) {
        double lastSite = 0;
        std::string lastSiteText = trimLeadingBlanks(numberText(lastSite));
        std::uint64_t index = firstIndex;
        char number[24];
        for (const SampleEntry& entry : entries) {
            if (std::bit_cast<std::uint64_t>(entry.siteNumber) !=
                std::bit_cast<std::uint64_t>(lastSite)) {
                lastSite = entry.siteNumber;
                lastSiteText = trimLeadingBlanks(numberText(lastSite));
            }
            lines.append(number, std::to_chars(number, number + sizeof number, index++).ptr);
            lines += '\t';
            lines += entry.label;
            lines += '\t';
            lines.append(number,
                         std::to_chars(number, number + sizeof number, entry.recordNumber).ptr);
            lines += '\t';
            lines += lastSiteText;
            lines += '\n';
        }
    };
    text.write = [&out](std::string_view lines) {
        out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
    };
    CataloguePieces afterChecking;
    afterChecking.stepsChecked = reading == RecordReading::checked;
    writeCatalogue(files, dataFileName, reading, text, afterChecking);
    out.flush();
    return exitSuccess;
}

}  // namespace torvelim
