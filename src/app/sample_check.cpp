// The check that a data file gave samples to work on, shared by every form that reads one.
#include <cstddef>
#include <string>

#include "app/commands.h"
#include "base/failure.h"
#include "datafile/catalogue.h"
#include "datafile/file_system.h"

namespace torvelim {

namespace {

// Enough of the file to tell how its lines end.
constexpr std::size_t bytesLookedAt = 65536;

// Whether the start of the file has line feeds and not one CR LF: a file written on Linux,
// whose lines the program does not see as lines.
bool linesEndInLineFeedAlone(FileSystem& files, const std::string& dataFileName) {
    OpenResult opened = files.open(dataFileName, OpenMode::read);
    if (opened.error) return false;
    std::string bytes(bytesLookedAt, '\0');
    std::size_t count = 0;
    if (opened.file->readAt(0, bytes.data(), bytes.size(), count)) return false;
    opened.file->close();
    bytes.resize(count);
    return bytes.find('\n') != std::string::npos && bytes.find("\r\n") == std::string::npos;
}

}  // namespace

void requireSamples(FileSystem& files, const std::string& dataFileName,
                    const SampleCatalogue& catalogue) {
    if (catalogue.sampleCount() > 0) return;
    std::string line = "no sample records in " + dataFileName;
    if (linesEndInLineFeedAlone(files, dataFileName))
        line += "; its lines end in LF alone, the program reads CR LF: convert it with unix2dos";
    fail(line);
}

}  // namespace torvelim
