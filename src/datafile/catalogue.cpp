// The catalogue pass: one reading of the whole data file that lists its samples, and the
// making sure that the scratch file of saved fits exists.
#include "datafile/catalogue.h"

#include <unordered_map>

#include "app/failure.h"
#include "datafile/number_text.h"
#include "datafile/records.h"
#include "datafile/text_file.h"

namespace torvelim {

namespace {

[[noreturn]] void failToIdentify(const std::string& dataFileName, FileError error) {
    fail("Disk read failed: " + dataFileName + " (" + describeFileError(error) + ")");
}

}  // namespace

FileStatus dataFileStatusNow(FileSystem& files, const std::string& dataFileName) {
    FileStatus status;
    if (FileError error = files.status(dataFileName, status)) failToIdentify(dataFileName, error);
    return status;
}

std::string dataFileIdentity(FileSystem& files, const std::string& dataFileName) {
    std::string path;
    if (FileError error = files.resolvedPath(dataFileName, path))
        failToIdentify(dataFileName, error);
    static const char digits[] = "0123456789ABCDEF";
    std::string identity;
    for (char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127 || c == '"' || c == '%') {
            identity += '%';
            identity += digits[byte >> 4];
            identity += digits[byte & 15];
        } else {
            identity += c;
        }
    }
    return identity;
}

int sameSampleIn(const SampleCatalogue& to, const SampleCatalogue& from, int index) {
    const SampleEntry& wanted = from.entry(index);
    const std::string label = toUpper(wanted.label);
    for (int j = 1; j <= to.sampleCount(); ++j) {
        const SampleEntry& candidate = to.entry(j);
        if (candidate.ordinal == wanted.ordinal && toUpper(candidate.label) == label) return j;
    }
    return 0;
}

namespace {

SampleCatalogue catalogueOf(FileSystem& files, TextFile& data, const std::string& dataFileName);

}  // namespace

SampleCatalogue buildCatalogue(FileSystem& files, const std::string& dataFileName) {
    TextFile data = TextFile::openInput(files, dataFileName);
    // Creates the file when it is missing; fits saved by an earlier run stay in it.
    TextFile::openAppend(files, "TORVELIM.$$1").close();
    return catalogueOf(files, data, dataFileName);
}

SampleCatalogue readCatalogue(FileSystem& files, const std::string& dataFileName) {
    TextFile data = TextFile::openInput(files, dataFileName);
    return catalogueOf(files, data, dataFileName);
}

namespace {

SampleCatalogue catalogueOf(FileSystem& files, TextFile& data, const std::string& dataFileName) {
    SampleCatalogue catalogue;
    // The status before the file is read: a change during the pass shows in a later status.
    catalogue.dataFileStatus = dataFileStatusNow(files, dataFileName);
    catalogue.dataFileIdentity = dataFileIdentity(files, dataFileName);
    std::unordered_map<std::string, int> entriesOfLabel;  // upper-cased label: entries so far
    std::string collectionName;
    std::string blockName;
    std::string blockText = "0";  // the number text of blockName, made for the first sample
    bool blockTextMade = true;
    double siteNumber = 0;
    double recordCounter = 0;
    while (!data.atEnd()) {
        ++recordCounter;
        const std::uint64_t recordStart = data.bytesRead();
        const std::string keyword = data.readTextField();
        switch (recordKind(keyword)) {
            case RecordKind::collection:
                collectionName = readCollectionRecord(data).collectionName;
                break;
            case RecordKind::site:
                siteNumber = readSiteRecord(data).siteNumber;
                break;
            case RecordKind::block:
                blockName = readBlockRecord(data).blockName;
                blockTextMade = false;
                break;
            case RecordKind::sample: {
                const std::uint64_t record = data.lineEndsRead() + 1;
                SampleRecord sample = readSampleRecord(data);
                if (isExcludedSample(sample)) break;
                // Only a label needs the block name as a number, so a name beyond single
                // precision stops the pass only when a catalogued sample follows it.
                if (!blockTextMade) {
                    if (!blockNumberText(blockName, blockText))
                        fail("Overflow: " + dataFileName + ", record " + std::to_string(record));
                    blockTextMade = true;
                }
                SampleEntry& entry = catalogue.entries.emplace_back();
                entry.label = collectionName + blockText + "-" + sample.sampleName;
                entry.recordNumber = recordCounter;
                entry.selected = 0;
                entry.siteNumber = siteNumber;
                entry.byteOffset = recordStart;
                entry.sampleName = std::move(sample.sampleName);
                entry.ordinal = ++entriesOfLabel[toUpper(entry.label)];
                if (entry.ordinal == 2 && catalogue.repeatedLabels++ == 0)
                    catalogue.firstRepeatedLabel = entry.label;
                break;
            }
            case RecordKind::empty:
                break;
            case RecordKind::step:
            case RecordKind::other:
                data.skipRestOfLine();
                break;
        }
    }
    data.close();
    return catalogue;
}

}  // namespace

}  // namespace torvelim
