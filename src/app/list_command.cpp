// torvelim --list DATAFILE: the sample catalogue as tab-separated text, one line per entry,
// made by the same catalogue pass as the interactive run (so "TORVELIM.$$1" is created too).
#include <cstdint>
#include <ostream>

#include "app/commands.h"
#include "app/failure.h"
#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "datafile/number_text.h"

namespace torvelim {

int listCommand(const std::string& dataFileName, std::ostream& out, RecordReading reading) {
    const SampleCatalogue catalogue = buildCatalogue(systemFileSystem(), dataFileName, reading);
    out << "index\tlabel\trecord\tsite\n";
    for (int index = 1; index <= catalogue.sampleCount(); ++index) {
        const SampleEntry& entry = catalogue.entry(index);
        out << index << '\t' << entry.label << '\t'
            << static_cast<std::uint64_t>(entry.recordNumber) << '\t'
            << trimmedNumberText(entry.siteNumber) << '\n';
    }
    out.flush();
    return exitSuccess;
}

}  // namespace torvelim
