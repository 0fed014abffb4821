// The catalogue pass: one reading of the whole data file that lists its samples, and the
// making sure that the scratch file of saved fits exists.
#include "datafile/catalogue.h"

#include <optional>

#include "app/failure.h"
#include "datafile/records.h"
#include "datafile/text_file.h"

namespace torvelim {

SampleCatalogue buildCatalogue(FileSystem& files, const std::string& dataFileName,
                               RecordReading reading) {
    TextFile data = TextFile::openInput(files, dataFileName);
    const bool checked = reading == RecordReading::checked;
    if (checked) data.setOpenQuote(TextFile::OpenQuote::endsAtLineEnd);
    // Creates the file when it is missing; fits saved by an earlier run stay in it.
    TextFile::openAppend(files, "TORVELIM.$$1").close();

    SampleCatalogue catalogue;
    std::string collectionName;
    std::string blockName;
    std::string blockText = "0";  // the number text of blockName, made for the first sample
    bool blockTextMade = true;
    double siteNumber = 0;
    double recordCounter = 0;
    while (!data.atEnd()) {
        ++recordCounter;
        const std::uint64_t lineEndsBefore = data.lineEndsRead();
        const std::string keyword = data.readTextField();
        std::optional<RecordCheck> check;
        if (checked) check.emplace(data, keyword, lineEndsBefore);
        RecordCheck* const checking = check ? &*check : nullptr;
        switch (recordKind(keyword)) {
            case RecordKind::collection:
                collectionName = readCollectionRecord(data, checking).collectionName;
                break;
            case RecordKind::site:
                siteNumber = readSiteRecord(data, checking).siteNumber;
                break;
            case RecordKind::block:
                blockName = readBlockRecord(data, checking).blockName;
                blockTextMade = false;
                break;
            case RecordKind::sample: {
                const std::uint64_t record = data.lineEndsRead() + 1;
                SampleRecord sample = readSampleRecord(data, checking);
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
                break;
            }
            case RecordKind::empty:
                break;
            case RecordKind::step:
                // The loader reads the steps; the checked pass makes sure it will read them
                // from their own lines.
                if (checking) {
                    checkStepRecord(data, *checking);
                    break;
                }
                data.skipRestOfLine();
                break;
            case RecordKind::other:
                data.skipRestOfLine();
                break;
        }
    }
    data.close();
    return catalogue;
}

}  // namespace torvelim
