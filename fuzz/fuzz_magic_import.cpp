// Fuzz target: the MagIC import of arbitrary tables. The input is split at its first three
// zero bytes into the measurements, specimens, samples and sites tables. The reading must end
// normally or in one failure line, and what it gives must be written as a data file or refused
// by the writer with one line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "datafile/imported_data_file.h"
#include "datafile/magic_import.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace torvelim;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    MagicFolderBytes tables;
    MagicTableBytes* const parts[] = {&tables.measurements, &tables.specimens, &tables.samples,
                                      &tables.sites};
    const char* const names[] = {"measurements.txt", "specimens.txt", "samples.txt", "sites.txt"};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t zero = i < 3 ? rest.find('\0') : std::string_view::npos;
        parts[i]->fileName = names[i];
        parts[i]->present = true;
        parts[i]->bytes = std::string(rest.substr(0, zero));
        rest = zero == std::string_view::npos ? std::string_view() : rest.substr(zero + 1);
    }
    for (const ImportFrame frame : {ImportFrame::specimen, ImportFrame::tilt}) {
        fuzzing::Outcome outcome = fuzzing::guarded([&] {
            for (const ImportedCollection& collection : readMagicCollections(tables, frame))
                importedDataFileBytes(collection);
        });
        fuzzing::require(
            outcome.ending == fuzzing::Ending::normal || outcome.ending == fuzzing::Ending::fatal,
            "the import ended oddly");
    }
    return 0;
}
