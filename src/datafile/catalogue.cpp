// The catalogue pass: one reading of the whole data file that lists its samples.
#include "datafile/catalogue.h"

#include <optional>
#include <unordered_map>

#include "base/failure.h"
#include "datafile/number_text.h"
#include "datafile/record_removal.h"
#include "datafile/records.h"
#include "datafile/text_file.h"

namespace torvelim {

namespace {

char upperCase(char byte) {
    return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
}

bool sameUpperCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upperCase(a[i]) != upperCase(b[i])) return false;
    return true;
}

// The entries of each label (compared upper-cased) that the pass has met, in an open-addressing
// table of small slots (the label's hash and its first entry): a catalogue of hundreds
// of thousands of samples, nearly all of them of labels of their own, costs no allocation per
// entry and few cache misses. The entries of a label after its first are counted beside it.
class LabelCounter {
  public:
    // The place of entry `index` (0-based) among the entries of its label met so far.
    int ordinalOf(const std::vector<SampleEntry>& entries, size_t index) {
        if ((used_ + 1) * 2 > slots_.size()) grow();
        const std::string& label = entries[index].label;
        const std::uint64_t hash = hashOf(label);
        const auto check = static_cast<std::uint32_t>(hash >> 32);
        const auto low = static_cast<std::uint32_t>(hash);
        for (size_t at = low & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
            Slot& slot = slots_[at];
            if (slot.entry == 0) {
                slot = {check, static_cast<std::uint32_t>(index + 1), low};
                ++used_;
                return 1;
            }
            if (slot.check == check && sameUpperCase(entries[slot.entry - 1].label, label))
                return ++repeats_[slot.entry - 1] + 1;
        }
    }

  private:
    struct Slot {
        std::uint32_t check = 0;  // the upper half of the label's hash
        std::uint32_t entry = 0;  // the label's first entry, from 1; 0: a free slot
        std::uint32_t low = 0;    // the lower half, where the slot belongs: growing the table
                                  // needs no look at the labels, spread over the memory
    };
    static std::uint64_t hashOf(const std::string& label) {
        std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
        for (char byte : label) {
            hash ^= static_cast<unsigned char>(upperCase(byte));
            hash *= 1099511628211ull;
        }
        return hash ^ (hash >> 29);
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
        for (const Slot& slot : old) {
            if (slot.entry == 0) continue;
            size_t at = slot.low & (slots_.size() - 1);
            while (slots_[at].entry != 0) at = (at + 1) & (slots_.size() - 1);
            slots_[at] = slot;
        }
    }
    std::vector<Slot> slots_;
    size_t used_ = 0;
    std::unordered_map<size_t, int> repeats_;  // first entry of a label: entries after it
};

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
    return percentEncoded(path);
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

SampleCatalogue catalogueOf(FileSystem& files, TextFile& data, const std::string& dataFileName,
                            bool checked);

}  // namespace

SampleCatalogue buildCatalogue(FileSystem& files, const std::string& dataFileName,
                               RecordReading reading) {
    TextFile data = TextFile::openInput(files, dataFileName);
    const bool checked = reading == RecordReading::checked;
    if (checked) data.setOpenQuote(TextFile::OpenQuote::endsAtLineEnd);
    return catalogueOf(files, data, dataFileName, checked);
}

namespace {

SampleCatalogue catalogueOf(FileSystem& files, TextFile& data, const std::string& dataFileName,
                            bool checked) {
    SampleCatalogue catalogue;
    // The status before the file is read: a change during the pass shows in a later status.
    catalogue.dataFileStatus = dataFileStatusNow(files, dataFileName);
    catalogue.dataFileIdentity = dataFileIdentity(files, dataFileName);
    LabelCounter entriesOfLabel;
    std::string collectionName;
    std::string blockName;
    std::string blockText = "0";  // the number text of blockName, made for the first sample
    bool blockTextMade = true;
    double siteNumber = 0;
    std::uint64_t recordCounter = 0;
    auto addEntry = [&](std::string sampleName, std::uint64_t recordNumber,
                        std::uint64_t byteOffset) {
        SampleEntry& entry = catalogue.entries.emplace_back();
        entry.label = sampleLabel(collectionName, blockText, sampleName);
        entry.recordNumber = recordNumber;
        entry.selected = 0;
        entry.siteNumber = siteNumber;
        entry.byteOffset = byteOffset;
        entry.sampleName = std::move(sampleName);
        entry.ordinal = entriesOfLabel.ordinalOf(catalogue.entries, catalogue.entries.size() - 1);
        if (entry.ordinal == 2 && catalogue.repeatedLabels++ == 0)
            catalogue.firstRepeatedLabel = entry.label;
    };
    ScannedRecord scanned;
    while (!data.atEnd()) {
        ++recordCounter;
        const std::uint64_t recordStart = data.bytesRead();
        const std::uint64_t lineEndsBefore = data.lineEndsRead();
        // Nearly every record is read at once from the buffer; the others field by field.
        if (checked && scanCheckedRecord(data.bufferedBytes(), scanned)) {
            const RecordKind kind = recordKind(scanned.keyword);
            if (kind == RecordKind::sample && scanned.sampleTag != "XXX") {
                if (!blockTextMade) {
                    if (!blockNumberText(blockName, blockText))
                        fail("Overflow: " + dataFileName + ", record " +
                             std::to_string(lineEndsBefore + 1));
                    blockTextMade = true;
                }
                addEntry(std::string(scanned.sampleName), recordCounter, recordStart);
            }
            data.skipScannedLine(scanned.length);
            continue;
        }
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
                addEntry(std::move(sample.sampleName), recordCounter, recordStart);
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

}  // namespace

}  // namespace torvelim
