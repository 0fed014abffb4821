// The check that a data file gave samples to work on, shared by every form that reads one.
#include <cerrno>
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

}  // namespace

// True only when the first 65536 bytes hold a line feed and not one CR LF pair. A single pair is
// enough for false, so "a\nb\r\n" gives false, and so does an empty file or one without a line
// feed.
bool linesEndInLineFeedAlone(FileSystem& files, const std::string& dataFileName) {
    OpenResult opened = files.open(dataFileName, OpenMode::read);
    if (opened.error == ENOENT || opened.error == ENOTDIR) fail("File not found: " + dataFileName);
    if (opened.error)
        fail("File open failed: " + dataFileName + " (" + describeFileError(opened.error) + ")");
    std::string bytes(bytesLookedAt, '\0');
    std::size_t count = 0;
    if (FileError error = opened.file->readAt(0, bytes.data(), bytes.size(), count))
        fail("Disk read failed: " + dataFileName + " (" + describeFileError(error) + ")");
    opened.file->close();
    bytes.resize(count);
    return bytes.find('\n') != std::string::npos && bytes.find("\r\n") == std::string::npos;
}

// Ends in fail in either case; the file is opened again only to choose the wording, so the advice
// to convert appears just when the line ends call for it.
void failForNoSamples(FileSystem& files, const std::string& dataFileName) {
    std::string line = "no sample records in " + dataFileName;
    if (linesEndInLineFeedAlone(files, dataFileName))
        line += "; its lines end in LF alone, the program reads CR LF: convert it with unix2dos";
    fail(line);
}

void requireSamples(FileSystem& files, const std::string& dataFileName,
                    const SampleCatalogue& catalogue) {
    if (catalogue.sampleCount() == 0) failForNoSamples(files, dataFileName);
}

// Runs before the records are read, and only for checked reading; with any other reading the &&
// stops first and the file is not opened here.
void refuseLineFeedOnlyFile(FileSystem& files, const std::string& dataFileName,
                            RecordReading reading) {
    if (reading == RecordReading::checked && linesEndInLineFeedAlone(files, dataFileName))
        failForNoSamples(files, dataFileName);
}

}  // namespace torvelim
