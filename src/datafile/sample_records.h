// The records that stand behind a sample record in the data file, up to its first step, the end
// of the sample or the next sample: where the merge writes the sample's fits (DIR and PLA
// records), which the I screen lists and a removal names by their place there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/stored_interpretation.h"

namespace torvelim {

class FileSystem;
class TextFile;
struct FileStatus;
struct SampleEntry;

// Whether a record of this keyword ends the records behind a sample: a step, a sample, a
// collection, site or block record, or the whole keyword FIM.
bool endsRecordsBehindSample(std::string_view keyword);

// The record at the reading position as it stands in the file, without its line end; its
// keyword in `keyword`. The reading goes on behind its line.
std::string recordLineAt(TextFile& in, std::string& keyword);

// A DIR (plane false) or PLA record behind a sample record.
struct StoredRecord {
    int place = 0;                   // among the records behind the sample record, from 1
    std::uint64_t recordNumber = 0;  // its line in the data file
    std::string bytes;               // as it stands, without its line end
    bool plane = false;
    StoredInterpretationReading reading;
};

// The DIR and PLA records behind the record of catalogue entry `sample`, in file order, read
// as the merge reads the data file (a quote left open ends at its line end). None when the
// data file changed since the catalogue found it with status `catalogued`, or the sample record
// is not there. File failures are fatal.
std::optional<std::vector<StoredRecord>> readStoredRecords(FileSystem& files,
                                                           const std::string& dataFileName,
                                                           const FileStatus& catalogued,
                                                           const SampleEntry& sample);

}  // namespace torvelim
