// torvelim --list DATAFILE: the sample catalogue as tab-separated text, one line per entry,
// made by the same catalogue pass as the interactive run. It only reads: no lock is taken and
// no scratch file is created. The site number is written as the analysis screen and the merge
// write it, in double precision.
#include <cstdint>
#include <ostream>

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
    const SampleCatalogue catalogue = buildCatalogue(files, dataFileName, reading);
    out << header << std::flush;
    requireSamples(files, dataFileName, catalogue);
    for (int index = 1; index <= catalogue.sampleCount(); ++index) {
        const SampleEntry& entry = catalogue.entry(index);
        out << index << '\t' << entry.label << '\t' << entry.recordNumber << '\t'
            << trimLeadingBlanks(numberText(entry.siteNumber)) << '\n';
    }
    out.flush();
    return exitSuccess;
}

}  // namespace torvelim
