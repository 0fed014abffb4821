// Fuzz target: the DIR and PLA records behind every sample record of an arbitrary data file, as
// the I screen reads them. The reading ends normally or in one failure line, leaves the file as
// it was, and gives each record at a place behind the sample record that grows from record to
// record, read or reported. (A record's bytes are those the merge reads as the record: a keyword
// whose text runs on over a line end takes the next line in, in both.)
#include <cstddef>
#include <cstdint>
#include <string>

#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "datafile/sample_records.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace torvelim;
    using fuzzing::require;
    const std::string content = fuzzing::freshDataFile(data, size);
    fuzzing::guarded([&] {
        FileSystem& files = systemFileSystem();
        const SampleCatalogue catalogue = buildCatalogue(files, "DATA.DAT", RecordReading::lenient);
        for (int index = 1; index <= catalogue.sampleCount(); ++index) {
            const auto records = readStoredRecords(files, "DATA.DAT", catalogue.dataFileStatus,
                                                   catalogue.entry(index));
            require(records.has_value(), "a catalogued sample was not found where it stands");
            int place = 0;
            for (const StoredRecord& record : *records) {
                require(record.place > place, "the places do not grow");
                place = record.place;
                require(record.reading.interpretation.has_value() != !record.reading.error.empty(),
                        "neither read nor reported");
            }
        }
    });
    require(fuzzing::readFile("DATA.DAT") == content, "the reading changed the data file");
    return 0;
}
