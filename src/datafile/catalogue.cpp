// The catalogue pass: one reading of the whole data file that lists its samples.
#include "datafile/catalogue.h"

#include "app/failure.h"
#include "datafile/records.h"
#include "datafile/text_file.h"

namespace torvelim {

SampleCatalogue buildCatalogue(FileSystem& files, const std::string& dataFileName) {
    TextFile data = TextFile::openInput(files, dataFileName);

    SampleCatalogue catalogue;
    std::string collectionName;
    std::string blockName;
    std::string blockText = "0";  // the number text of blockName, made for the first sample
    bool blockTextMade = true;
    double siteNumber = 0;
    double recordCounter = 0;
    while (!data.atEnd()) {
        ++recordCounter;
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

}  // namespace torvelim
