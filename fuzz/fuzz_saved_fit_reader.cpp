// Fuzz target: the records of an arbitrary "TORVELIM.$$1" as the merge reads them. The direct
// reading of the saved fits as written, with the field readers for what it leaves, must give
// record for record the same fields (byte offsets included) as the field readers alone, and stop
// with the same failure line at the same record.
//
// The first byte of the input sets how many bytes each read of the file asks for (below 128:
// that many plus one, so that records reach across the end of the buffer; else the whole
// buffer); the rest is the file. Fits of the data file name "/d/D.DAT".
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/failure.h"
#include "datafile/file_system.h"
#include "datafile/saved_fit_reader.h"
#include "datafile/text_file.h"
#include "fuzz_support.h"

namespace torvelim {
namespace {

struct Reading {
    std::vector<SavedRecord> records;
    std::string failure;
};

Reading readAll(bool direct, std::size_t readSize) {
    Reading reading;
    fuzzing::Outcome outcome = fuzzing::guarded([&] {
        TextFile saved = TextFile::openInput(systemFileSystem(), "TORVELIM.$$1");
        saved.setReadSize(readSize);
        SavedRecord record;
        while (!saved.atEnd()) {
            if (!direct || !readSavedFitAsWritten(saved, "/d/D.DAT", record))
                readSavedRecord(saved, "/d/D.DAT", record);
            reading.records.push_back(record);
        }
    });
    if (outcome.ending != fuzzing::Ending::normal) {
        fuzzing::require(outcome.ending == fuzzing::Ending::fatal, "the reading ended oddly");
        reading.failure = outcome.message;
    }
    return reading;
}

}  // namespace
}  // namespace torvelim

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace torvelim;
    if (size == 0) return 0;
    fuzzing::freshFolder();
    fuzzing::writeFile("TORVELIM.$$1",
                       std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    const std::size_t readSize = data[0] < 128 ? data[0] + 1u : std::size_t{1} << 20;
    const Reading general = readAll(false, readSize);
    const Reading fast = readAll(true, readSize);
    fuzzing::require(fast.failure == general.failure, "another failure: " + fast.failure +
                                                          " instead of " + general.failure);
    fuzzing::require(fast.records.size() == general.records.size(), "another number of records");
    for (std::size_t k = 0; k < general.records.size(); ++k)
        fuzzing::require(fast.records[k] == general.records[k],
                         "record " + std::to_string(k + 1) + " read otherwise");
    return 0;
}
