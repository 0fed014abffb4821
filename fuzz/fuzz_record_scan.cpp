// Fuzz target: the scans of whole records against the field readers with their checks, on
// arbitrary bytes (cut at the first Ctrl-Z, as the catalogue pass cuts them).
//
// Record after record from the start: a record that scanCheckedRecord reads is read by the
// field readers to the same kind, keyword, length and sample texts; a run of compact step
// records passes over exactly the records that a scan of its own takes one at a time, each a
// step as the field readers read it, whatever patterns the records before left it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "datafile/file_system.h"
#include "datafile/records.h"
#include "datafile/text_file.h"
#include "fuzz_support.h"

namespace {

struct FieldReading {
    bool read = false;
    std::string keyword;
    torvelim::RecordKind kind = torvelim::RecordKind::other;
    std::uint64_t length = 0;
    torvelim::SampleRecord sample;
};

// The record at `offset` of DATA.DAT read field by field as the checked catalogue pass does,
// on a reading of its own.
FieldReading readByFields(std::uint64_t offset) {
    using namespace torvelim;
    FieldReading reading;
    try {
        TextFile file = TextFile::openInput(systemFileSystem(), "DATA.DAT");
        file.setOpenQuote(TextFile::OpenQuote::endsAtLineEnd);
        file.continueAt(offset, 0);
        reading.keyword = file.readTextField();
        RecordCheck check(file, reading.keyword, 0);
        reading.kind = recordKind(reading.keyword);
        if (reading.kind == RecordKind::step) {
            checkStepRecord(file, check);
        } else if (reading.kind == RecordKind::sample) {
            reading.sample = readSampleRecord(file, &check);
        } else if (reading.kind == RecordKind::other) {
            file.skipRestOfLine();
        }
        reading.length = file.bytesRead() - offset;
        reading.read = true;
    } catch (const FatalError&) {
    }
    return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace torvelim;
    using fuzzing::require;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    bytes = bytes.substr(0, bytes.find('\x1a'));
    fuzzing::freshFolder();
    fuzzing::writeFile("DATA.DAT", bytes);

    CompactStepRecords runs;  // its patterns kept from record to record
    std::size_t at = 0;
    while (at < bytes.size()) {
        // The run from here, against a scan of its own one record at a time.
        std::size_t runEnd = at;
        const std::size_t taken = runs.skip(bytes, runEnd, bytes.size());
        std::size_t one = at;
        for (std::size_t record = 0; record <= taken; ++record) {
            CompactStepRecords fresh;
            const std::size_t start = one;
            const std::size_t found = fresh.skip(bytes, one, one + 1);
            if (record == taken) {
                require(found == 0, "a run stopped in front of a compact step record");
                break;
            }
            require(found == 1, "a run took a record that a scan of its own leaves");
            const FieldReading reading = readByFields(start);
            require(
                reading.read && reading.kind == RecordKind::step && reading.length == one - start,
                "a run took a record that the field readers do not read as that step");
        }
        require(one == runEnd, "a run ended elsewhere than its records");
        at = runEnd;
        if (at >= bytes.size()) break;

        ScannedRecord scanned;
        if (scanCheckedRecord(bytes.substr(at), scanned, true)) {
            const FieldReading reading = readByFields(at);
            require(reading.read, "the field readers refuse a record that the scan reads");
            require(reading.kind == scanned.kind && reading.keyword == scanned.keyword &&
                        reading.length == scanned.length,
                    "the field readers read a record otherwise than the scan");
            if (scanned.kind == RecordKind::sample) {
                const SampleRecord sample = sampleRecordOf(scanned);
                require(sample.sampleName == reading.sample.sampleName &&
                            sample.sampleNote == reading.sample.sampleNote &&
                            sample.sampleTag == reading.sample.sampleTag &&
                            sample.secondTag == reading.sample.secondTag,
                        "the texts of a sample record differ from the field readers'");
                const double scannedNumbers[] = {sample.sampleLength,    sample.sampleVolume,
                                                 sample.sampleTagValue1, sample.sampleTagValue2,
                                                 sample.secondTagValue1, sample.secondTagValue2};
                const double readNumbers[] = {
                    reading.sample.sampleLength,    reading.sample.sampleVolume,
                    reading.sample.sampleTagValue1, reading.sample.sampleTagValue2,
                    reading.sample.secondTagValue1, reading.sample.secondTagValue2};
                for (int i = 0; i < 6; ++i)
                    require(scannedNumbers[i] == readNumbers[i] ||
                                (scannedNumbers[i] != scannedNumbers[i] &&
                                 readNumbers[i] != readNumbers[i]),
                            "the numbers of a sample record differ from the field readers'");
                ScannedRecord unmade;
                require(scanCheckedRecord(bytes.substr(at), unmade, false) &&
                            unmade.length == scanned.length,
                        "a sample record read without its numbers reads otherwise");
            }
            at += scanned.length;
            continue;
        }
        // On behind the next line end.
        const std::size_t cr = bytes.find('\r', at);
        if (cr == std::string_view::npos) break;
        at = cr + 1 + (cr + 1 < bytes.size() && bytes[cr + 1] == '\n' ? 1 : 0);
    }
    return 0;
}
